// What the work area shows at the main loop, on a memory screen: the keys,
// the outputs of an operation run through the real dialogs (after first,
// Space and Tab for before and after, Left and Right across the slots
// written), the view command, and a kept file that cannot be decoded.
#include <gtest/gtest.h>

#include <allegro.h>

#include <climits>
#include <string>
#include <vector>

#include "app/preview.hpp"
#include "formats/images.hpp"
#include "formats/pcx.hpp"
#include "gfx/colour.hpp"
#include "gfx/cursor.hpp"
#include "gfx/refresh.hpp"
#include "input/poll.hpp"
#include "palette/interactive.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "tests/unit/pal_interactive_fixture.hpp"
#include "ui/workarea.hpp"

namespace {

using namespace pal_test;

// The squared 6-bit distance from table entry `entry` to an 8-bit colour.
int distance6(int entry, const uint8_t *rgb) {
    unsigned char shown[3];
    gfx_get_colour(entry, shown);
    int distance = 0;
    for (int c = 0; c < 3; c++) {
        const int d = (shown[c] >> 2) - (rgb[c] >> 2);
        distance += d * d;
    }
    return distance;
}

// The smallest of those distances over the entries a picture can take (1 on).
int nearest6(const uint8_t *rgb) {
    int best = INT_MAX;
    for (int i = 1; i < gfx_get_colour_count(); i++)
        best = std::min(best, distance6(i, rgb));
    return best;
}

// Expects the screen to show the PCX file's image as the work area's rule
// places it, each pixel in its palette entry's exact colour, or, for the
// colours past a full table, in the nearest entry's.
void expect_shows(const Bytes &file) {
    FmtPcxImage image = {};
    ASSERT_EQ(fmt_pcx_decode(file.data(), static_cast<int32_t>(file.size()), &image, nullptr), 1);
    const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    int length = 0;
    for (size_t i = 0; i < n; i++)
        length = std::max(length, image.pixels[i] + 1);
    const WorkLayout l = work_layout(image.width, image.height, length);
    int wrong = 0;
    for (int y = 0; y < l.image.h; y++)
        for (int x = 0; x < l.image.w; x++) {
            const uint8_t v = image.pixels[static_cast<size_t>(y * l.factor) * image.width +
                                           static_cast<size_t>(x * l.factor)];
            wrong += distance6(test_pixel(l.image.x + x, l.image.y + y), image.palette[v]) !=
                     nearest6(image.palette[v]);
        }
    EXPECT_EQ(wrong, 0);
}

class AppPreview : public PalInteractive {
  protected:
    void SetUp() override {
        PalInteractive::SetUp();
        test_install_fonts();
        // The pointer's outline takes its entry as at start-up: 17 entries in use.
        gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
        used_at_start = gfx_get_colour_count();
        ASSERT_EQ(used_at_start, 17);
    }
    void TearDown() override {
        app_preview_clear();
        EXPECT_EQ(gfx_get_colour_count(), used_at_start);
        PalInteractive::TearDown();
    }
    // A Blend of three images whose second output is cancelled: outputs of slots 0 and 2.
    void blend_three() {
        copy_sample("photo1.pcx", "a.pcx");
        copy_sample("shapes.pcx", "b.pcx");
        copy_sample("twins.pcx", "c.pcx");
        choose_slot(0);
        choose_slot(1);
        choose_slot(2);
        cancel();
        answer_number("64");
        select(); // B1.pcx
        cancel(); // no B2.pcx
        select(); // B3.pcx
        pal_blend();
        ASSERT_EQ(pal_written_count(), 2);
    }
    void expect_shown(AppShown shown, int index) {
        EXPECT_EQ(app_preview_shown(), shown);
        EXPECT_EQ(app_preview_index(), index);
    }
    int used_at_start = 0;
};

TEST_F(AppPreview, KeysAtStartAndAfterAnOperationThatWroteNothing) {
    app_preview_keys();
    expect_shown(AppShown::Keys, -1);
    const std::vector<int> keys = test_snapshot();
    cancel(); // the first image of Squeeze
    app_preview_clear();
    expect_shown(AppShown::Blank, -1);
    pal_squeeze();
    app_preview_outputs();
    expect_shown(AppShown::Keys, -1);
    EXPECT_EQ(test_snapshot(), keys);
    for (int code : {EVT_KEY_SPACE, EVT_KEY_TAB, EVT_KEY_LEFT, EVT_KEY_RIGHT})
        EXPECT_EQ(app_preview_key(code), 0) << code;
    EXPECT_EQ(test_snapshot(), keys);
}

TEST_F(AppPreview, OutputsStartWithTheFirstSlotsAfterAndTheKeysMoveThroughThem) {
    blend_three();
    app_preview_outputs();
    expect_shown(AppShown::After, 0);
    expect_shows(read_file(files.root + "B1.pcx"));
    EXPECT_GT(gfx_get_colour_count(), used_at_start);

    struct Step {
        int code, changed;
        AppShown shown;
        int index;
        const char *file; // what the screen then shows
    } steps[] = {
        {EVT_KEY_LEFT, 0, AppShown::After, 0, "B1.pcx"},   // no slot before the first
        {EVT_KEY_RIGHT, 1, AppShown::After, 1, "B3.pcx"},  // the next slot written
        {EVT_KEY_RIGHT, 0, AppShown::After, 1, "B3.pcx"},  // none after it
        {EVT_KEY_SPACE, 1, AppShown::Before, 1, "c.pcx"},  // its input
        {EVT_KEY_LEFT, 1, AppShown::Before, 0, "a.pcx"},   // the same side of the other slot
        {'x', 0, AppShown::Before, 0, "a.pcx"},            // not a key of the work area
        {EVT_KEY_TAB, 1, AppShown::After, 0, "B1.pcx"},    // back to its output
        {EVT_KEY_ESCAPE, 0, AppShown::After, 0, "B1.pcx"}, // nor is Escape
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.file);
        const std::vector<int> before = test_snapshot();
        EXPECT_EQ(app_preview_key(step.code), step.changed);
        expect_shown(step.shown, step.index);
        expect_shows(read_file(files.root + step.file));
        if (!step.changed) {
            EXPECT_EQ(test_snapshot(), before);
        }
    }
}

TEST_F(AppPreview, ViewShowsTheChosenImageAloneAndCancelShowsTheKeys) {
    copy_sample("twins.pcx", "twins.pcx");
    choose_slot(0);
    app_preview_view();
    expect_shown(AppShown::Viewed, -1);
    expect_shows(read_file(files.root + "twins.pcx"));
    const std::vector<int> viewed = test_snapshot();
    for (int code : {EVT_KEY_SPACE, EVT_KEY_TAB, EVT_KEY_LEFT, EVT_KEY_RIGHT})
        EXPECT_EQ(app_preview_key(code), 0) << code;
    EXPECT_EQ(test_snapshot(), viewed);
    cancel();
    app_preview_view();
    expect_shown(AppShown::Keys, -1);
    EXPECT_EQ(gfx_get_colour_count(), used_at_start);
}

// What the work area shows of PCX bytes as a picture named name of frames
// frames, with room for a strip of room entries: the screen after it.
std::vector<int> shown_as(const uint8_t *bytes, int32_t size, const char *which, const char *name,
                          int frames, int room = 0) {
    FmtPcxImage image = {};
    EXPECT_EQ(fmt_pcx_decode(bytes, size, &image, nullptr), 1);
    if (!image.pixels) return {};
    int highest = 0;
    for (int64_t i = 0; i < int64_t(image.width) * image.height; i++)
        highest = std::max<int>(highest, image.pixels[i]);
    const WorkImage picture = {image.pixels.get(), image.width, image.height, &image.palette[0][0],
                               highest + 1,        which,       name,         frames};
    work_show_image(picture,
                    {.room_count = room, .view = {.zoom = 0, .centre_x = 0, .centre_y = 0}});
    return test_snapshot();
}

// Pillow's animation of three frames: View, and the before and after views
// of a Blend of it in the program, show its first frame with "frame 1 of 3"
// on the text line; the Blend writes what the batch command writes.
TEST_F(AppPreview, AnAnimatedGifShowsItsFirstFrameAndSaysWhichOfHowMany) {
    const std::string anim = files.root + "anim.gif";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + std::string(HS_SOURCE_DIR) +
                           "/tests/support/codec_oracle.py' make gif-anim '" + anim + "'")
                              .c_str()),
              0);
    copy_sample("twins.pcx", "twins.pcx");
    extension_button(2); // "gif"
    choose_slot(0);
    app_preview_view();
    expect_shown(AppShown::Viewed, -1);
    const std::vector<int> viewed = test_snapshot();
    const Bytes file = read_file(anim);
    PalBuffer first;
    int32_t size = 0;
    FmtImageOrigin origin;
    ASSERT_EQ(fmt_image_load_bytes(anim.c_str(), file.data(), int32_t(file.size()), &first, &size,
                                   &origin, nullptr),
              1);
    EXPECT_EQ(origin.frames, 3);
    EXPECT_EQ(shown_as(first.get(), size, "view", "anim.gif", 3), viewed);
    EXPECT_NE(shown_as(first.get(), size, "view", "anim.gif", 1), viewed) << "the text line";

    extension_button(2);
    choose_slot(0); // anim.gif
    choose_slot(0); // twins.pcx
    cancel();
    answer_number("64");
    select(); // B1.gif
    select(); // B2.pcx
    pal_blend();
    ASSERT_EQ(pal_written_count(), 2);
    EXPECT_EQ(pal_written(0)->frames, 3);
    EXPECT_EQ(pal_written(1)->frames, 1);
    TempFolder reference;
    ASSERT_EQ(batch(reference.path, "blend -n 64 '" + anim + "' '" + files.root + "twins.pcx'"), 0);
    EXPECT_EQ(read_file(files.root + "B1.gif"), read_file(reference.file("B1.gif")));
    EXPECT_EQ(read_file(files.root + "B2.pcx"), read_file(reference.file("B2.pcx")));
    const PalWritten &record = *pal_written(0);
    // The two sides take the room of the longer palette.
    const auto length = [](const uint8_t *bytes, int64_t size) {
        FmtPcxImage image = {};
        EXPECT_EQ(fmt_pcx_decode(bytes, int32_t(size), &image, nullptr), 1);
        int highest = 0;
        for (int64_t i = 0; image.pixels && i < int64_t(image.width) * image.height; i++)
            highest = std::max<int>(highest, image.pixels[i]);
        return highest + 1;
    };
    const int room = std::max(length(record.output.get(), record.output_size),
                              length(record.input.get(), record.input_size));
    app_preview_outputs();
    expect_shown(AppShown::After, 0);
    const std::vector<int> after = test_snapshot();
    EXPECT_EQ(
        shown_as(record.output.get(), int32_t(record.output_size), "after", "B1.gif", 3, room),
        after);
    EXPECT_EQ(app_preview_key(EVT_KEY_SPACE), 1);
    const std::vector<int> before = test_snapshot();
    EXPECT_EQ(
        shown_as(record.input.get(), int32_t(record.input_size), "before", "anim.gif", 3, room),
        before);
}

TEST_F(AppPreview, ViewCancelledAfterAnOperationShowsTheSlotThatWasShown) {
    blend_three();
    app_preview_outputs();
    ASSERT_EQ(app_preview_key(EVT_KEY_RIGHT), 1);
    ASSERT_EQ(app_preview_key(EVT_KEY_SPACE), 1);
    expect_shown(AppShown::Before, 1);
    const std::vector<int> shown = test_snapshot();
    // The main loop's view command: the work area cleared, then the selector.
    app_preview_clear();
    cancel();
    app_preview_view();
    expect_shown(AppShown::Before, 1);
    EXPECT_EQ(test_snapshot(), shown);
    EXPECT_EQ(app_preview_key(EVT_KEY_SPACE), 1);
    expect_shown(AppShown::After, 1);
    expect_shows(read_file(files.root + "B3.pcx"));
}

// On a window five times the screen the picture zooms; Space keeps the zoom
// and the place, and the arrow keys move the zoomed picture instead of
// changing the slot.
TEST_F(AppPreview, OnALargeWindowSpaceKeepsTheZoomAndTheArrowsMoveIt) {
    blend_three();
    test_screen_open(0, 5);
    gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
    ASSERT_EQ(gfx_get_colour_count(), used_at_start);
    app_preview_outputs();
    EXPECT_EQ(work_view().zoom, 0);
    // a.pcx is 80 by 60: 11 times in the 1600 by 665 view that its 256
    // colours leave; + gives 12 times, 720 rows, more than the view.
    ASSERT_EQ(app_preview_key('+'), 1);
    EXPECT_EQ(work_view().zoom, 12);
    ASSERT_EQ(app_preview_key(EVT_KEY_DOWN), 1);
    const WorkView zoomed = work_view();
    EXPECT_GT(zoomed.centre_y, 30.0);
    EXPECT_EQ(app_preview_key(EVT_KEY_SPACE), 1);
    expect_shown(AppShown::Before, 0);
    EXPECT_EQ(work_view().zoom, zoomed.zoom);
    EXPECT_EQ(work_view().centre_x, zoomed.centre_x);
    EXPECT_EQ(work_view().centre_y, zoomed.centre_y);
    EXPECT_EQ(app_preview_key(EVT_KEY_UP), 1);
    ASSERT_EQ(app_preview_key('-'), 1);
    ASSERT_EQ(app_preview_key('-'), 1);
    EXPECT_EQ(work_view().zoom, 10);
    ASSERT_EQ(app_preview_key('='), 1);
    ASSERT_EQ(app_preview_key('='), 1);
    EXPECT_EQ(work_view().zoom, 12);
    // Narrower than the view, the picture has nothing to move sideways:
    // Right shows the next slot, at its fitting view.
    EXPECT_EQ(app_preview_key(EVT_KEY_RIGHT), 1);
    expect_shown(AppShown::Before, 1);
    EXPECT_EQ(work_view().zoom, 0);
    for (int i = 0; i < 20; i++)
        app_preview_key('-');
    EXPECT_EQ(work_view().zoom, 1);
    EXPECT_EQ(app_preview_key(EVT_KEY_DOWN), 0); // 1x is smaller than the view
    EXPECT_EQ(app_preview_key(EVT_KEY_LEFT), 1);
    expect_shown(AppShown::Before, 0);
}

// The large image of the tests below: 2399 by 1800, index 250 at (1, 1).
Bytes large_image(const Bytes &h) {
    constexpr int W = 2399, H = 1800;
    FmtPcxImage image;
    std::memcpy(image.header, h.data(), 128);
    image.header[8] = uint8_t((W - 1) & 0xFF), image.header[9] = uint8_t((W - 1) >> 8);
    image.header[10] = uint8_t((H - 1) & 0xFF), image.header[11] = uint8_t((H - 1) >> 8);
    image.header[66] = uint8_t((W + 1) & 0xFF), image.header[67] = uint8_t((W + 1) >> 8);
    image.width = W, image.height = H, image.line_bytes = W + 1;
    image.pixels.reset(new uint8_t[size_t(W) * H]);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            image.pixels[size_t(y) * W + x] = uint8_t((x / 40 + y / 30 * 3) % 60);
    image.pixels[size_t(1) * W + 1] = 250;
    for (int i = 0; i < 256; i++)
        image.palette[i][0] = uint8_t(4 * (i % 64)), image.palette[i][1] = uint8_t(i),
        image.palette[i][2] = uint8_t(255 - i);
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    EXPECT_EQ(fmt_pcx_encode(image, image.palette, &bytes, &size), 1);
    return Bytes(bytes.get(), bytes.get() + size);
}

// In a window five times the screen the reduced copy keeps what the window
// shows: 251 entries leave a view of 1600 by 665, every third pixel of every
// third row fits it (800 by 600, at (400, 65 + 32)).
TEST_F(AppPreview, ViewOfALargeImageOnALargeWindowReadsEveryPixelTheWindowShows) {
    const Bytes file = large_image(header());
    write_file(files.root + "large.pcx", file);
    test_screen_open(0, 5);
    gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
    for (int i = 0; i < 2; i++) { // the first name slot, chosen by a second click
        script_move(5 * 28, 5 * 52);
        script_buttons(1);
        script_idle(1);
        script_buttons(0);
    }
    app_preview_view();
    expect_shown(AppShown::Viewed, -1);
    gfx_refresh();
    FmtPcxImage image = {};
    ASSERT_EQ(fmt_pcx_decode(file.data(), static_cast<int32_t>(file.size()), &image, nullptr), 1);
    int wrong = 0;
    for (int j = 0; j < 600; j++)
        for (int i = 0; i < 800; i++) {
            const uint8_t v = image.pixels[size_t(3 * j) * 2399 + size_t(3 * i)];
            const int entry = getpixel(test_screen(), 400 + i, 97 + j);
            wrong += distance6(entry, image.palette[v]) != nearest6(image.palette[v]);
        }
    EXPECT_EQ(wrong, 0);
}

// An image of more pixels than the view decodes whole (2400 by 1800, lines
// padded to an even length) is read in bands into the reduced copy: the
// screen shows what the whole image shows, every factor-th pixel of every
// factor-th row, with the palette strip up to the highest index used, which
// stands where no sampled pixel is.
TEST_F(AppPreview, ViewOfALargeImageShowsWhatTheWholeImageShows) {
    const Bytes file = large_image(header());
    write_file(files.root + "large.pcx", file);
    choose_slot(0);
    app_preview_view();
    expect_shown(AppShown::Viewed, -1);
    expect_shows(file);
}

// The engine takes a file whose window of one pixel has lines of no bytes;
// its output keeps that header, so neither can be decoded: the text line
// names the picture and the reason, and nothing else is drawn.
TEST_F(AppPreview, KeptFileThatCannotBeDecodedIsNamedWithTheReason) {
    write_file(files.root + "odd.pcx", pcx(literals({1, 2, 3}), {{8, 8, 8}, {4, 4, 4}}));
    choose_slot(0);
    answer_number("256");
    select(); // S1.pcx
    pal_squeeze();
    ASSERT_EQ(pal_written_count(), 1);
    app_preview_outputs();
    expect_shown(AppShown::After, 0);
    EXPECT_EQ(gfx_get_colour_count(), used_at_start);
    EXPECT_EQ(test_count(0, WORK_TOP, 319, WORK_TEXT_TOP - 1, 0), 320 * (WORK_TEXT_TOP - WORK_TOP));
    EXPECT_GT(test_count(0, WORK_TEXT_TOP, 319, WORK_BOTTOM, 1), 0);
    EXPECT_EQ(app_preview_key(EVT_KEY_SPACE), 1);
    expect_shown(AppShown::Before, 0);
}

} // namespace
