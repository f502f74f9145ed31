// The work area as a user sees it: the command keys at start-up; after an
// operation its output and its input with their palettes, each compared
// pixel for pixel with ImageMagick's decoding of the file scaled by the
// work area's rule; Space, Tab, Left and Right; menus and the about box over
// a picture giving it back exactly; the view command, after which a Blend
// writes what the batch command writes. With HS_SCREENSHOT_DIR set, the
// start-up screen and the pictures are also written there as PNG files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/harness.hpp"
#include "tests/e2e/layout.hpp"
#include "tests/e2e/probes.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int PARK_X = 2, PARK_Y = 197; // the pointer's place while the screen is looked at
const uint32_t BLACK = e2e_rgb6(0, 0, 0);
// photo1.pcx's 256 colours beside the 17 entries the program keeps: each of
// the first 239 gets an entry of its own; of the rest, those equal to one of
// the program's own colours are exact too.
constexpr int PHOTO1_EXACT = 239;

// ---------------------------------------------------------------------------
// The picture a file should give, by ImageMagick and the rule
// ---------------------------------------------------------------------------

// An image as ImageMagick decodes it, with each pixel's palette index: the
// first entry of the file's palette (its last 768 bytes) of the pixel's colour.
struct Decoded {
    int w = 0, h = 0;
    std::vector<int> index;
    uint8_t palette[256][3] = {};
    int length = 0; // entries up to the highest index used
};

// Runs a shell command and returns what it printed.
std::string output_of(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

Decoded decode(const fs::path &file) {
    Decoded d;
    const std::string quoted = std::string("'").append(file.string()).append("'");
    if (std::sscanf(output_of("identify -quiet -format '%w %h' " + quoted).c_str(), "%d %d", &d.w,
                    &d.h) != 2)
        return Decoded();
    const std::string rgb = output_of("convert -quiet " + quoted + " -depth 8 rgb:-");
    const std::string bytes = read_bytes(file);
    if (rgb.size() != static_cast<size_t>(d.w) * d.h * 3 || bytes.size() < 768) return Decoded();
    std::memcpy(d.palette, bytes.data() + bytes.size() - 768, 768);
    std::map<uint32_t, int> first;
    for (int i = 255; i >= 0; i--)
        first[(d.palette[i][0] << 16) | (d.palette[i][1] << 8) | d.palette[i][2]] = i;
    for (size_t p = 0; p < rgb.size(); p += 3) {
        const uint32_t c = (static_cast<uint8_t>(rgb[p]) << 16) |
                           (static_cast<uint8_t>(rgb[p + 1]) << 8) |
                           static_cast<uint8_t>(rgb[p + 2]);
        const auto it = first.find(c);
        const int index = it == first.end() ? -1 : it->second;
        d.index.push_back(index);
        d.length = std::max(d.length, index + 1);
    }
    return d;
}

// Where the rule puts a picture: the image scaled down by the smallest whole
// factor that fits above the strip (sides rounded up), centred; the strip's
// swatches in rows of 32 above the text line.
struct Layout {
    int factor, x, y, w, h;
    int columns, rows, swatch_w, strip_x, strip_y;
};

int ceil_div(int a, int b) {
    return (a + b - 1) / b;
}

Layout layout_of(const Decoded &d) {
    Layout l;
    l.columns = std::min(d.length, SWATCH_COLUMNS);
    l.rows = ceil_div(d.length, SWATCH_COLUMNS);
    l.swatch_w = std::min(SWATCH_MAX_W, SCREEN_W / l.columns);
    l.strip_x = (SCREEN_W - l.columns * l.swatch_w) / 2;
    l.strip_y = WORK_TEXT_Y - WORK_MARGIN - l.rows * SWATCH_H;
    const int top = WORK_TOP + WORK_MARGIN, space = l.strip_y - WORK_MARGIN - top;
    l.factor = std::max({1, ceil_div(d.w, SCREEN_W), ceil_div(d.h, space)});
    l.w = ceil_div(d.w, l.factor), l.h = ceil_div(d.h, l.factor);
    l.x = (SCREEN_W - l.w) / 2, l.y = top + (space - l.h) / 2;
    return l;
}

// The text line the work area should show.
std::string text_of(const char *which, const std::string &name, int length, int exact) {
    char text[128];
    if (exact == length)
        std::snprintf(text, sizeof text, "%s: %s, %d colours", which, name.c_str(), length);
    else
        std::snprintf(text, sizeof text, "%s: %s, shown with %d of %d colours", which, name.c_str(),
                      exact, length);
    return text;
}

// Whether a captured colour is exactly the 8-bit colour rgb as a 6-bit
// palette shows it: each component's six high bits, widened by repeating
// its top two.
bool same_colour(uint32_t captured, const uint8_t *rgb) {
    for (int c = 0; c < 3; c++) {
        const int shown = static_cast<int>((captured >> (16 - 8 * c)) & 0xFF);
        if (shown != ((rgb[c] & 0xFC) | (rgb[c] >> 6))) return false;
    }
    return true;
}

// Expects the capture's work area to show the decoded image by the rule:
// every shown pixel in the colour of its entry's swatch, every other pixel
// above the text line black, and the text line as long as its text (with
// "shown with" when a swatch is not exactly its entry's colour). Returns the
// number of swatches shown exactly in their own colour.
int expect_picture(const Shot &s, const Decoded &d, const char *which, const std::string &name) {
    EXPECT_GT(d.length, 0) << name << " was not decoded";
    if (d.length == 0) return 0;
    const Layout l = layout_of(d);
    std::vector<bool> drawn(static_cast<size_t>(SCREEN_W) * SCREEN_H, false);
    auto swatch_at = [&](int i, int *x, int *y) {
        *x = l.strip_x + (i % l.columns) * l.swatch_w;
        *y = l.strip_y + (i / l.columns) * SWATCH_H;
    };
    int exact = 0;
    for (int i = 0; i < d.length; i++) {
        int sx, sy;
        swatch_at(i, &sx, &sy);
        const uint32_t colour = s.at(sx, sy);
        int wrong = 0;
        for (int y = sy; y < sy + SWATCH_H - 1; y++)
            for (int x = sx; x < sx + l.swatch_w - 1; x++) {
                wrong += s.at(x, y) != colour;
                drawn[static_cast<size_t>(y) * SCREEN_W + x] = true;
            }
        EXPECT_EQ(wrong, 0) << name << ": swatch " << i << " is not one colour";
        exact += same_colour(colour, d.palette[i]);
    }
    int wrong = 0;
    for (int j = 0; j < l.h; j++)
        for (int i = 0; i < l.w; i++) {
            const int index = d.index[static_cast<size_t>(j) * l.factor * d.w + i * l.factor];
            int sx, sy;
            swatch_at(index, &sx, &sy);
            wrong += s.at(l.x + i, l.y + j) != s.at(sx, sy);
            drawn[static_cast<size_t>(l.y + j) * SCREEN_W + l.x + i] = true;
        }
    EXPECT_EQ(wrong, 0) << name << ": pixels unlike their swatch";
    int stray = 0;
    for (int y = WORK_TOP; y < WORK_TEXT_Y; y++)
        for (int x = 0; x < SCREEN_W; x++)
            if (!drawn[static_cast<size_t>(y) * SCREEN_W + x]) stray += s.at(x, y) != BLACK;
    EXPECT_EQ(stray, 0) << name << ": pixels drawn outside the image and the strip";
    const std::string text = text_of(which, name, d.length, exact);
    const int cell = text.size() <= SCREEN_W / 8 ? 8 : 6;
    EXPECT_EQ(work_text_cells(s, cell), static_cast<int>(text.size())) << text;
    return exact;
}

// ---------------------------------------------------------------------------
// The picture at the window's resolution, in a window k times the screen
// ---------------------------------------------------------------------------

// Where the window shows an image: image pixel (i, j) from window pixel
// (x + i num / den, y + j num / den) on, num / den window pixels each way.
struct Place {
    int x, y, num, den;
};

// Screen rows above the strip of a palette of `length` entries.
int space_rows(int length) {
    const int rows = ceil_div(length, SWATCH_COLUMNS);
    return WORK_TEXT_Y - WORK_MARGIN - rows * SWATCH_H - WORK_MARGIN - (WORK_TOP + WORK_MARGIN);
}

// The fitting place: the largest whole enlargement (16 at most) that fits the
// view (the screen's width, and the rows above the larger of the two strips),
// else every den-th pixel for the smallest den that fits; centred.
Place fit_place(const Decoded &d, int k, int room_length) {
    const int vw = SCREEN_W * k;
    const int vh = std::min(space_rows(d.length), space_rows(std::max(d.length, room_length))) * k;
    Place p = {0, 0, 1, 1};
    int w = d.w, h = d.h;
    if (d.w <= vw && d.h <= vh) {
        p.num = std::min({vw / d.w, vh / d.h, 16});
        w *= p.num, h *= p.num;
    } else {
        p.den = std::max(ceil_div(d.w, vw), ceil_div(d.h, vh));
        w = ceil_div(d.w, p.den), h = ceil_div(d.h, p.den);
    }
    p.x = (vw - w) / 2;
    p.y = (WORK_TOP + WORK_MARGIN) * k + (vh - h) / 2;
    return p;
}

// Expects the window (captured as it is) to show the decoded image at the
// place given, each pixel in the colour of its entry's swatch, black around
// it in the space above the strip; everything else (the strip, the text
// line, the bar) the screen enlarged, as `scaled` (the capture at one pixel
// per block) has it. The swatches and the text line as expect_picture has
// them. Returns the number of swatches shown exactly in their own colour.
int expect_window_picture(const Shot &window, const Shot &scaled, const Decoded &d,
                          const char *which, const std::string &name, const Place &at, int k) {
    EXPECT_GT(d.length, 0) << name << " was not decoded";
    if (d.length == 0 || window.w != SCREEN_W * k || window.h != SCREEN_H * k) {
        ADD_FAILURE() << name << ": the window is " << window.w << " by " << window.h;
        return 0;
    }
    const Layout l = layout_of(d);
    std::vector<uint32_t> swatch(static_cast<size_t>(d.length));
    int exact = 0;
    for (int i = 0; i < d.length; i++) {
        const int sx = l.strip_x + (i % l.columns) * l.swatch_w;
        const int sy = l.strip_y + (i / l.columns) * SWATCH_H;
        swatch[static_cast<size_t>(i)] = scaled.at(sx, sy);
        exact += same_colour(scaled.at(sx, sy), d.palette[i]);
    }
    const int box_top = (WORK_TOP + WORK_MARGIN) * k;
    const int box_bottom = box_top + space_rows(d.length) * k;
    int wrong_image = 0, wrong_rest = 0;
    for (int y = 0; y < window.h; y++)
        for (int x = 0; x < window.w; x++) {
            if (y < box_top || y >= box_bottom) {
                wrong_rest += window.at(x, y) != scaled.at(x / k, y / k);
                continue;
            }
            const int dx = x - at.x, dy = y - at.y;
            const int i = dx < 0 ? -1 : dx * at.den / at.num;
            const int j = dy < 0 ? -1 : dy * at.den / at.num;
            uint32_t want = BLACK;
            if (i >= 0 && j >= 0 && i < d.w && j < d.h) {
                const int index = d.index[static_cast<size_t>(j) * d.w + i];
                want = index < 0 ? BLACK : swatch[static_cast<size_t>(index)];
            }
            wrong_image += window.at(x, y) != want;
        }
    EXPECT_EQ(wrong_image, 0) << name << ": window pixels of the picture unlike their swatch";
    EXPECT_EQ(wrong_rest, 0) << name << ": window pixels outside the picture unlike the screen";
    const std::string text = text_of(which, name, d.length, exact);
    const int cell = text.size() <= SCREEN_W / 8 ? 8 : 6;
    EXPECT_EQ(work_text_cells(scaled, cell), static_cast<int>(text.size())) << text;
    return exact;
}

// ---------------------------------------------------------------------------
// The program driven through its dialogs
// ---------------------------------------------------------------------------

class Preview : public E2eFolderTest {
  protected:
    explicit Preview(int w = 320, int h = 200) : E2eFolderTest(w, h) {}
    void start(const std::vector<const char *> &samples) {
        for (const char *name : samples)
            ASSERT_TRUE(x.copy_in(sample(name)));
        start_viewed(PARK_X, PARK_Y, &start_screen);
    }
    // Waits for a selector with a prompt of `cells` characters other than the last one's.
    bool wait_selector(int cells) {
        const Shot s = wait_for([&](const Shot &now) {
            return selector_up(now) && title_row(now) != last_title && title_cells(now) == cells;
        });
        last_title = s.valid() ? title_row(s) : std::vector<uint32_t>();
        return s.valid();
    }
    // Squeeze by its key of photo1.pcx to 18 colours, up to the selector
    // for its output.
    void squeeze_photo1() {
        x.key("s");
        ASSERT_TRUE(wait_selector(9)) << "no selector for Squeeze 1";
        choose("photo1.pcx");
        ASSERT_TRUE(wait_for(number_dialog_up).valid()) << "no number dialog";
        x.key("Escape");
        x.type("18");
        x.key("Return");
        ASSERT_TRUE(wait_selector(8)) << "no selector for Squoze 1";
    }
    // Types a name into the selector and chooses it.
    void choose(const std::string &name) {
        x.key("Escape");
        x.type(name);
        x.key("Return");
        x.key("Return");
    }
    // Presses the selector's Cancel and holds it until the selector has gone
    // or shows another prompt.
    void cancel() {
        x.move(CANCEL_X, CANCEL_Y);
        x.button(1, true);
        EXPECT_TRUE(e2e_wait_until(
            [&] {
                const Shot now = x.capture();
                return !selector_up(now) || title_row(now) != last_title;
            },
            DIALOG_MS))
            << "Cancel did not close the selector";
        x.button(1, false);
    }
    // Waits for the main loop with the work area showing a picture (or,
    // with keys set, the start-up screen).
    Shot main_loop(bool keys = false) {
        x.move(PARK_X, PARK_Y);
        last_title.clear();
        return wait_for([&](const Shot &s) {
            return main_loop_up(s, start_screen) && (s.rgb == start_screen.rgb) == keys;
        });
    }
    // Waits for the work area to differ from `shown`, and for the main loop.
    Shot changed_from(const Shot &shown) {
        return wait_for(
            [&](const Shot &s) { return s.rgb != shown.rgb && main_loop_up(s, start_screen); });
    }
    Decoded decoded(const std::string &name) { return decode(fs::path(folder) / name); }
    std::map<std::string, std::string> batch(const std::vector<std::string> &args) {
        const fs::path out = fs::path(folder) / "batch";
        return batch_into(out, args);
    }
    void quit() { quit_program(); }

    void view_fixtures(int k = 1);

    Shot start_screen;
    std::vector<uint32_t> last_title;
};

// Writes a width x height PCX image of count colours one VGA step apart
// (6-bit red 1, 2, 3 ..., green stepping every 62 colours), in stripes, made
// by ImageMagick from a PPM.
bool write_steps(const fs::path &pcx, int count, int width, int height) {
    const fs::path ppm = pcx.string() + ".ppm";
    FILE *f = std::fopen(ppm.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const int i = (x / 2 + y) % count;
            const unsigned char c[3] = {static_cast<unsigned char>((1 + i % 62) << 2),
                                        static_cast<unsigned char>((7 + i / 62) << 2),
                                        static_cast<unsigned char>(33 << 2)};
            std::fwrite(c, 1, 3, f);
        }
    std::fclose(f);
    const std::string command =
        "convert '" + ppm.string() + "' -type Palette 'PCX:" + pcx.string() + "'";
    const bool made = std::system(command.c_str()) == 0;
    fs::remove(ppm);
    return made;
}

// The cells of a line of keys that hold the same letter, and the blanks.
struct KeyLine {
    const char *text;
    std::vector<std::vector<int>> same; // groups of cells of one letter
};

TEST_F(Preview, StartUpShowsTheCommandKeysInTheEightByEightFont) {
    start({});
    e2e_save_if_asked(start_screen, "preview-keys.png");
    const KeyLine lines[] = {
        {"s Squeeze  b Blend  f Force  a Augment", {{5, 6, 8, 15, 26, 35}, {16, 36}, {4, 32}}},
        {"v View  h About  q Quit", {{3, 21}, {13, 20}, {14, 22}}},
    };
    for (int l = 0; l < 2; l++) {
        const std::string text = lines[l].text;
        const int y = KEYS_Y + l * KEYS_PITCH;
        for (size_t c = 0; c < text.size(); c++) {
            const int cx = KEYS_X + 8 * static_cast<int>(c);
            const int white = count(start_screen, cx, y, cx + 7, y + 7, WHITE);
            if (text[c] == ' ')
                EXPECT_EQ(white, 0) << "line " << l << " cell " << c;
            else
                EXPECT_GT(white, 4) << "line " << l << " cell " << c;
        }
        const int end = KEYS_X + 8 * static_cast<int>(text.size());
        EXPECT_EQ(count(start_screen, end, y, SCREEN_W - 1, y + 7, WHITE), 0) << "line " << l;
        for (const auto &group : lines[l].same)
            for (int c : group)
                EXPECT_TRUE(e2e_same_cell(start_screen, KEYS_X + 8 * group[0], KEYS_X + 8 * c, y))
                    << "line " << l << " cells " << group[0] << " and " << c;
        // Lower and upper case differ: "s S", "v V".
        EXPECT_FALSE(e2e_same_cell(start_screen, KEYS_X, KEYS_X + 16, y)) << "line " << l;
    }
    // Left and Right, Space and Tab do nothing while no picture is shown.
    for (const char *key : {"Left", "Right", "space", "Tab"})
        x.key(key);
    EXPECT_EQ(x.capture_stable().rgb, start_screen.rgb);
    quit();
}

TEST_F(Preview, SqueezeShowsItsOutputThenItsInputAndMenusGiveThePictureBack) {
    start({"photo1.pcx"});
    ASSERT_NO_FATAL_FAILURE(squeeze_photo1());
    x.key("Return"); // S1.pcx as proposed
    const Shot after = main_loop();
    ASSERT_TRUE(after.valid()) << "no picture after the Squeeze";
    e2e_save_if_asked(after, "preview-after.png");
    const Decoded output = decoded("S1.pcx");
    EXPECT_EQ(output.length, 18);
    EXPECT_EQ(expect_picture(after, output, "after", "S1.pcx"), 18);

    // Space: the input, with as many colours in their own entry as the table holds.
    x.key("space");
    const Shot before = changed_from(after);
    ASSERT_TRUE(before.valid()) << "Space did not show the input";
    e2e_save_if_asked(before, "preview-before.png");
    const Decoded input = decoded("photo1.pcx");
    EXPECT_EQ(input.length, 256);
    EXPECT_EQ(expect_picture(before, input, "before", "photo1.pcx"), PHOTO1_EXACT);

    // Tab: the output again, exactly as first shown; Left and Right: one slot only.
    x.key("Tab");
    EXPECT_TRUE(changed_from(before).rgb == after.rgb);
    x.key("Right");
    x.key("Left");
    EXPECT_TRUE(x.capture_stable().rgb == after.rgb);

    // The " File" menu over the picture, then away from it: the picture back.
    x.move(MENU_X, MENU_TITLE_Y);
    ASSERT_TRUE(wait_for(menu_open).valid()) << "the menu did not open";
    x.move(200, 120);
    x.move(PARK_X, PARK_Y);
    EXPECT_TRUE(wait_for([&](const Shot &s) { return s.rgb == after.rgb; }).valid())
        << "the menu did not give the picture back";
    // The about box over it, closed by Return.
    x.key("h");
    ASSERT_TRUE(
        wait_for([](const Shot &s) { return white_row(s, ABOUT_X, ABOUT_X2, ABOUT_Y); }).valid())
        << "no about box";
    x.key("Return");
    EXPECT_TRUE(wait_for([&](const Shot &s) { return s.rgb == after.rgb; }).valid())
        << "the about box did not give the picture back";

    // The next command clears it: cancelled at once, it leaves the keys.
    x.key("s");
    ASSERT_TRUE(wait_selector(9)) << "no selector for Squeeze 1";
    cancel();
    const Shot keys = main_loop(true);
    EXPECT_TRUE(keys.valid()) << "the keys did not come back";
    quit();
}

TEST_F(Preview, ViewShowsAFourBitPngExactly) {
    start({"photo2.pcx"});
    const std::string make = "cd '" + folder +
                             "' && convert photo2.pcx -colors 16 -define png:bit-depth=4 "
                             "PNG8:four.png && rm photo2.pcx";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const std::string png = read_bytes(fs::path(folder) / "four.png");
    ASSERT_GT(png.size(), 25u);
    ASSERT_EQ(png[24], 4) << "the PNG is not of 4 bits";
    // What the picture must show: its pixels and palette, as the batch
    // command's conversion to PCX holds them and ImageMagick decodes that.
    const int run = run_in(folder, fs::path(folder) / ".stderr", e2e_program("huesmith-batch"),
                           {"force", "-p", "four.png", "--format", "pcx", "four.png"});
    ASSERT_TRUE(WIFEXITED(run) && WEXITSTATUS(run) == 0)
        << read_bytes(fs::path(folder) / ".stderr");
    x.key("v");
    ASSERT_TRUE(wait_selector(4)) << "no selector for View";
    choose("four.png");
    const Shot viewed = main_loop();
    ASSERT_TRUE(viewed.valid()) << "no picture after View";
    expect_picture(viewed, decoded("F1.pcx"), "view", "four.png");
    quit();
}

// Colours one VGA step apart each get an entry of their own; photo1.pcx's
// 256 colours fill the table and the line says how many are exact. In a
// window k times the screen (k above 1) every window pixel is looked at.
void Preview::view_fixtures(int k) {
    ASSERT_TRUE(write_steps(fs::path(folder) / "steps40.pcx", 40, 80, 60));
    ASSERT_TRUE(write_steps(fs::path(folder) / "steps200.pcx", 200, 300, 120));
    start({"photo1.pcx"});
    const struct {
        const char *name;
        int exact;
    } views[] = {{"steps40.pcx", 40}, {"steps200.pcx", 200}, {"photo1.pcx", PHOTO1_EXACT}};
    Shot shown = start_screen;
    for (const auto &view : views) {
        x.key("v");
        ASSERT_TRUE(wait_selector(4)) << "no selector for View";
        choose(view.name);
        const Shot now = changed_from(shown);
        ASSERT_TRUE(now.valid()) << "no picture of " << view.name;
        const Decoded d = decoded(view.name);
        EXPECT_EQ(d.length, view.name == std::string("photo1.pcx") ? 256 : view.exact);
        if (k > 1) {
            const Shot window = x.capture_window();
            e2e_save_if_asked(window,
                              (std::string("preview-window-") + view.name + ".png").c_str());
            EXPECT_EQ(
                expect_window_picture(window, now, d, "view", view.name, fit_place(d, k, 0), k),
                view.exact)
                << view.name;
        } else {
            EXPECT_EQ(expect_picture(now, d, "view", view.name), view.exact) << view.name;
        }
        shown = now;
        last_title.clear();
    }
    quit();
}

TEST_F(Preview, ViewShowsEveryColourExactlyOrSaysHowManyAre) {
    view_fixtures();
}

// The same in a window five times as large.
class LargeDesktopPreview : public Preview {
  protected:
    LargeDesktopPreview() : Preview(1920, 1080) {}
};

TEST_F(LargeDesktopPreview, ViewShowsEveryColourExactlyAtTheWindowsResolution) {
    view_fixtures(5);
}

// photo1.pcx (80 by 60) squeezed to 18 colours, in the window of factor 5:
// the menu and the about box over it giving it back; before and after in one
// place (the view that the input's 256 colours
// leave: 1600 by 665, 11 times: 880 by 660 at (360, 67)), zoomed alike, and
// still there after a View that was cancelled.
TEST_F(LargeDesktopPreview, BeforeAndAfterTakeOnePlaceZoomAlikeAndOutliveACancelledView) {
    constexpr int K = 5;
    start({"photo1.pcx"});
    ASSERT_NO_FATAL_FAILURE(squeeze_photo1());
    x.key("Return");
    const Shot after = main_loop();
    ASSERT_TRUE(after.valid()) << "no picture after the Squeeze";
    const Decoded output = decoded("S1.pcx"), input = decoded("photo1.pcx");
    const Place fit = {360, 67, 11, 1};
    EXPECT_EQ(fit_place(output, K, input.length).y, fit.y);
    const Shot after_window = x.capture_window();
    e2e_save_if_asked(after_window, "preview-window-after.png");
    EXPECT_EQ(expect_window_picture(after_window, after, output, "after", "S1.pcx", fit, K), 18);

    // The " File" menu and the about box over it, then away: the window as it was.
    x.move(MENU_X, MENU_TITLE_Y);
    ASSERT_TRUE(wait_for(menu_open).valid()) << "the menu did not open";
    x.move(200, 120);
    x.move(PARK_X, PARK_Y);
    EXPECT_TRUE(
        e2e_wait_until([&] { return x.capture_window().rgb == after_window.rgb; }, DIALOG_MS))
        << "the menu did not give the window's picture back";
    x.key("h");
    ASSERT_TRUE(
        wait_for([](const Shot &s) { return white_row(s, ABOUT_X, ABOUT_X2, ABOUT_Y); }).valid())
        << "no about box";
    x.key("Return");
    EXPECT_TRUE(
        e2e_wait_until([&] { return x.capture_window().rgb == after_window.rgb; }, DIALOG_MS))
        << "the about box did not give the window's picture back";

    x.key("space");
    const Shot before = changed_from(after);
    ASSERT_TRUE(before.valid()) << "Space did not show the input";
    expect_window_picture(x.capture_window(), before, input, "before", "photo1.pcx", fit, K);

    // + : 12 times, 960 by 720, its middle row in the middle of the view:
    // from (320, 65 - 28) on.
    x.key("plus");
    const Shot zoomed = changed_from(before);
    ASSERT_TRUE(zoomed.valid()) << "+ did not zoom";
    const Place twelve = {320, 37, 12, 1};
    const Shot zoomed_window = x.capture_window();
    e2e_save_if_asked(zoomed_window, "preview-window-zoomed.png");
    expect_window_picture(zoomed_window, zoomed, input, "before", "photo1.pcx", twelve, K);
    // Down: as far as the bottom edge (55 rows more than the view).
    x.key("Down");
    const Shot moved = changed_from(zoomed);
    ASSERT_TRUE(moved.valid()) << "Down did not move the zoomed picture";
    const Place bottom = {320, 65 - 55, 12, 1};
    expect_window_picture(x.capture_window(), moved, input, "before", "photo1.pcx", bottom, K);
    // Space: the output, zoomed and moved alike.
    x.key("space");
    const Shot after_moved = changed_from(moved);
    ASSERT_TRUE(after_moved.valid());
    expect_window_picture(x.capture_window(), after_moved, output, "after", "S1.pcx", bottom, K);

    // View, cancelled: the output again, at its first view.
    x.key("v");
    ASSERT_TRUE(wait_selector(4)) << "no selector for View";
    cancel();
    const Shot again = main_loop();
    ASSERT_TRUE(again.valid()) << "no picture after the cancelled View";
    EXPECT_TRUE(again.rgb == after.rgb);
    EXPECT_TRUE(x.capture_window().rgb == after_window.rgb);
    x.key("space");
    EXPECT_TRUE(changed_from(again).valid()) << "Space did not show the input after the View";
    quit();
}

// The window resized to 1000 by 700 while a picture is shown: the screen
// three times as large at (20, 50), black around it, and the picture drawn
// again at the window's new resolution.
TEST_F(LargeDesktopPreview, AResizedWindowDrawsThePictureAgainAtItsNewFactor) {
    constexpr int K = 3, X = 20, Y = 50;
    start({"photo1.pcx"});
    x.key("v");
    ASSERT_TRUE(wait_selector(4)) << "no selector for View";
    choose("photo1.pcx");
    const Shot viewed = main_loop();
    ASSERT_TRUE(viewed.valid()) << "no picture after View";
    x.resize_window(1000, 700);
    x.view_placed(K, X, Y);
    x.move(PARK_X, PARK_Y);
    // Outside the space above the strip the window shows the screen as before.
    const int box_top = WORK_TOP + WORK_MARGIN, box_bottom = box_top + space_rows(256);
    auto same_outside = [&](const Shot &s) {
        if (s.w != viewed.w || s.h != viewed.h) return false;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w && (y < box_top || y >= box_bottom); x++)
                if (s.at(x, y) != viewed.at(x, y)) return false;
        return true;
    };
    ASSERT_TRUE(e2e_wait_until([&] { return same_outside(x.capture()); }, 5000))
        << "the screen is not shown at its new place";
    // The pointer off the window, so that nothing but the program's drawing is seen.
    x.view_scaled(0);
    x.move(1900, 1060);
    x.view_placed(K, X, Y);
    const Shot scaled = x.capture_stable();
    const Shot window = x.capture_window();
    ASSERT_EQ(window.w, 1000);
    Shot inner;
    inner.w = SCREEN_W * K, inner.h = SCREEN_H * K;
    int border = 0;
    for (int y = 0; y < window.h; y++)
        for (int x = 0; x < window.w; x++) {
            const bool inside = x >= X && y >= Y && x < X + inner.w && y < Y + inner.h;
            if (inside) inner.rgb.push_back(window.at(x, y));
            border += !inside && window.at(x, y) != BLACK;
        }
    EXPECT_EQ(border, 0) << "the borders are not black";
    e2e_save_if_asked(window, "preview-window-resized.png");
    const Decoded d = decoded("photo1.pcx");
    // 6 times in a view of 960 by 399: 480 by 360 at (240, 39 + 19).
    const Place place = fit_place(d, K, 0);
    EXPECT_EQ(place.num, 6);
    EXPECT_EQ(place.y, 58);
    EXPECT_EQ(expect_window_picture(inner, scaled, d, "view", "photo1.pcx", place, K),
              PHOTO1_EXACT);
    x.move(PARK_X, PARK_Y); // the keys go where the pointer is
    quit();
}

TEST_F(Preview, ViewShowsTheChosenFileAndTheBlendAfterItWritesWhatTheBatchCommandWrites) {
    start({"photo2.pcx", "shapes.pcx", "twins.pcx"});
    x.key("v");
    ASSERT_TRUE(wait_selector(4)) << "no selector for View";
    choose("photo2.pcx");
    const Shot viewed = main_loop();
    ASSERT_TRUE(viewed.valid()) << "no picture after View";
    e2e_save_if_asked(viewed, "preview-view.png");
    expect_picture(viewed, decoded("photo2.pcx"), "view", "photo2.pcx");
    // One picture: Space and the cursor keys change nothing.
    for (const char *key : {"space", "Right"})
        x.key(key);
    EXPECT_TRUE(x.capture_stable().rgb == viewed.rgb);

    x.key("b");
    ASSERT_TRUE(wait_selector(9)) << "no selector for Blender 1";
    choose("twins.pcx");
    ASSERT_TRUE(wait_selector(9)) << "no selector for Blender 2";
    choose("shapes.pcx");
    ASSERT_TRUE(wait_selector(9)) << "no selector for Blender 3";
    cancel(); // the end of the list
    ASSERT_TRUE(wait_for(number_dialog_up).valid()) << "no number dialog";
    x.key("Escape");
    x.type("24");
    x.key("Return");
    for (int slot = 1; slot <= 2; slot++) {
        ASSERT_TRUE(wait_selector(9)) << "no selector for Blended " << slot;
        x.key("Return"); // B1.pcx, B2.pcx as proposed
    }
    const Shot first = main_loop();
    ASSERT_TRUE(first.valid()) << "no picture after the Blend";
    const Decoded b1 = decoded("B1.pcx");
    EXPECT_EQ(expect_picture(first, b1, "after", "B1.pcx"), b1.length);
    // Right: the second slot's output; Space: its input; Left: the first slot's input.
    x.key("Right");
    const Shot second = changed_from(first);
    ASSERT_TRUE(second.valid());
    const Decoded b2 = decoded("B2.pcx");
    EXPECT_EQ(expect_picture(second, b2, "after", "B2.pcx"), b2.length);
    x.key("space");
    const Shot shapes = changed_from(second);
    ASSERT_TRUE(shapes.valid());
    const Decoded shapes_input = decoded("shapes.pcx");
    EXPECT_EQ(expect_picture(shapes, shapes_input, "before", "shapes.pcx"), shapes_input.length);
    x.key("Left");
    const Shot twins = changed_from(shapes);
    ASSERT_TRUE(twins.valid());
    const Decoded twins_input = decoded("twins.pcx");
    EXPECT_EQ(expect_picture(twins, twins_input, "before", "twins.pcx"), twins_input.length);
    quit();

    std::map<std::string, std::string> got = files_of(folder);
    for (const char *input : {"photo2.pcx", "shapes.pcx", "twins.pcx"})
        got.erase(input);
    const std::map<std::string, std::string> want =
        batch({"blend", "-n", "24", "twins.pcx", "shapes.pcx"});
    ASSERT_EQ(want.size(), 3u);
    ASSERT_EQ(got.size(), want.size());
    for (const auto &file : want) {
        ASSERT_TRUE(got.count(file.first)) << file.first << " was not written";
        EXPECT_TRUE(got[file.first] == file.second) << file.first << " differs from the batch's";
    }
}

} // namespace
