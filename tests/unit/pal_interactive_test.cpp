// The interactive operations driven by scripted mouse and keys through the
// real file selector, number dialog and alerts, on a memory screen: they
// write what the batch command writes for the same choices, stop silently on
// cancel, and tell about a refused file.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>

#include "data/system_resource.hpp"
#include "filesel/selector.hpp"
#include "gfx/cursor.hpp"
#include "palette/interactive.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/unit/filesel_fixture.hpp"
#include "tests/unit/pal_interactive_fixture.hpp"
#include "tests/unit/pal_test_images.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"
#include "ui/resource.hpp"

namespace {

using namespace pal_test;

// All input is queued in the script first and eaten by the dialogs once the operation runs, so the
// answers must stand in the order the dialogs ask: input image, number of colours, output name.
// The result is checked byte for byte against the batch command, not against stored files.
TEST_F(PalInteractive, SqueezeWritesWhatTheBatchCommandWrites) {
    copy_sample("photo1.pcx", "photo1.pcx");
    choose_slot(0);
    answer_number("200");
    select(); // S1.pcx
    pal_squeeze();
    ASSERT_TRUE(has("S1.pcx") && has("S1.pal"));
    TempFolder reference;
    // The reference run works in a folder of its own and gets its input by absolute path. Its
    // S1.pcx and S1.pal carry the same names as the interactive ones and would overwrite them in a
    // shared folder, leaving a file compared with itself.
    ASSERT_EQ(batch(reference.path, "squeeze -n 200 '" + files.root + "photo1.pcx'"), 0);
    EXPECT_EQ(read_file(files.root + "S1.pcx"), read_file(reference.file("S1.pcx")));
    EXPECT_EQ(read_file(files.root + "S1.pal"), read_file(reference.file("S1.pal")));
}

// Blend asks for images until a selector is cancelled, then once for the number, then for one
// output name per image. That is why two choices, a cancel, a number and two selects are queued.
TEST_F(PalInteractive, BlendWritesWhatTheBatchCommandWritesAndEndsWithTheArrow) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    choose_slot(0);
    choose_slot(1);
    // This cancel ends the list of images; it does not abandon the operation, as two images are
    // already chosen.
    cancel();
    answer_number("50");
    select(); // B1.pcx
    select(); // B2.pcx
    pal_blend();
    // The cursor kind is global state that outlives the operation, so a busy shape left behind
    // would show in the work area.
    EXPECT_EQ(gfx_cursor_kind, GFX_CURSOR_ARROW);
    TempFolder reference;
    ASSERT_EQ(
        batch(reference.path, "blend -n 50 '" + files.root + "a.pcx' '" + files.root + "b.pcx'"),
        0);
    for (const char *name : {"B1.pcx", "B2.pcx", "B1.pal"})
        EXPECT_EQ(read_file(files.root + name), read_file(reference.file(name))) << name;
    // The outputs share one palette file, named after the first output written, so B1.pal exists
    // and B2.pal must not.
    EXPECT_FALSE(has("B2.pal"));
}

// Nothing is queued after the cancel: a blend of a single image has to end without reaching the
// number dialog, for which there would be no answer.
TEST_F(PalInteractive, BlendWithOneImageAsksNothingMoreAndWritesNothing) {
    copy_sample("photo1.pcx", "photo1.pcx");
    choose_slot(0);
    cancel();
    pal_blend();
    EXPECT_FALSE(has("B1.pcx") || has("B1.pal"));
}

// The palette file follows the first output really written. With B1.pcx refused, the palette has
// to appear as B2.pal, and no B1 file of either kind may be left.
TEST_F(PalInteractive, CancelledFirstOutputPutsThePaletteFileNextToTheNextOne) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    choose_slot(0);
    choose_slot(1);
    cancel();             // the list ends with two images
    answer_number("999"); // counts as 256
    cancel();             // no B1.pcx
    select();             // B2.pcx
    pal_blend();
    EXPECT_FALSE(has("B1.pcx"));
    EXPECT_FALSE(has("B1.pal"));
    EXPECT_TRUE(has("B2.pcx"));
    EXPECT_TRUE(has("B2.pal"));
    // The number typed was 999; the engine must hold the limited value, since a palette has at
    // most 256 entries.
    EXPECT_EQ(pal_engine.target_length, 256);
}

// shapes.pcx has 13 colours too far apart to merge down to 8.
TEST_F(PalInteractive, ShortReductionIsToldWithTheBatchCommandsFigures) {
    copy_sample("shapes.pcx", "shapes.pcx");
    choose_slot(0);
    answer_number("8");
    // The alert comes up before the output name is asked, so its Enter has to be queued ahead of
    // the select. Swapped, the two answers would go to the wrong dialogs.
    acknowledge(); // the alert
    select();      // S1.pcx
    pal_squeeze();
    // The alert's tree keeps its texts after the alert has closed, so they can be read once the
    // operation is over.
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Well; I tried:");
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 1].spec.string, "13 colours, not 8");
    // The message takes two lines; the third must be hidden, or text from an earlier alert could
    // show there.
    EXPECT_TRUE(alert_tree[ALERT_OBJ_LINE1 + 2].flags & OBJ_FLAG_HIDDEN);
    // Falling short of the number asked is only reported: the output is written all the same.
    EXPECT_TRUE(has("S1.pcx"));
}

// No number or output name is queued: after the alert is acknowledged the operation must end
// without another dialog.
TEST_F(PalInteractive, RefusedImageIsToldAndEndsTheOperation) {
    Bytes bad = pcx(literals({1, 2, 3}), {});
    // Byte 3 of a PCX header is the bits per pixel. With 4 instead of 8 the file is still a PCX,
    // but not one of 256 colours.
    bad[3] = 4;
    write_file(files.root + "bad.pcx", bad);
    choose_slot(0);
    acknowledge(); // "Not a 256 color pcx"
    pal_squeeze();
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Not a 256 color pcx");
    EXPECT_FALSE(has("S1.pcx"));
}

TEST_F(PalInteractive, UnreadableImageIsToldByNameAndReason) {
    // A named pipe is listed by its name like any image, but it has no writer here: a plain
    // blocking open for reading would wait for ever. The operation has to refuse it by its kind.
    ASSERT_EQ(mkfifo((files.root + "pipe.pcx").c_str(), 0644), 0);
    choose_slot(0);
    acknowledge();
    pal_squeeze();
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Can't read");
    const std::string shown = alert_tree[ALERT_OBJ_LINE1 + 1].spec.string;
    // An alert line shows at most 32 characters of the path, and keeps its end, where the file
    // name is. A path of 40 characters is shown from its ninth on; a shorter one is shown whole.
    EXPECT_EQ(shown.size(), std::min<size_t>(32, (files.root + "pipe.pcx").size()));
    EXPECT_EQ((files.root + "pipe.pcx").substr((files.root + "pipe.pcx").size() - shown.size()),
              shown);
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 2].spec.string, "Not a regular file");
    EXPECT_FALSE(has("S1.pcx"));
}

// Force asks for the palette before any image, so one cancel is the whole script and no image may
// have been loaded.
TEST_F(PalInteractive, ForceWithCancelledPaletteStopsAtOnce) {
    cancel();
    pal_force();
    EXPECT_EQ(pal_engine.images.count, 0);
}

TEST_F(PalInteractive, DefaultPaletteSelectorOffersTheOtherToolsFormats) {
    cancel();
    pal_augment();
    // The selector's tree and filter keep what the operation set after the selector closes, so
    // both are read after the cancel. The order matters to other tests, which press these buttons
    // by position.
    EXPECT_EQ(extension_buttons(), "pal,pcx,gpl,act,hex");
    EXPECT_STREQ(filesel_filter, "*.pal");
}

TEST_F(PalInteractive, ForceWithAGimpPaletteFromItsQuickFilterWritesWhatTheBatchCommandWrites) {
    copy_sample("photo1.pcx", "photo1.pcx");
    write_file(files.root + "harbour.gpl",
               read_file(std::string(HS_SOURCE_DIR) + "/tests/fixtures/palettes/harbour.gpl"));
    // Buttons count from 0, so 2 is the third of pal, pcx, gpl, act, hex. The filter leaves
    // harbour.gpl alone in the list and so in slot 0; without it the slot could be another file.
    extension_button(2); // "gpl"
    choose_slot(0);      // harbour.gpl, the only one listed
    choose_slot(0);      // photo1.pcx, under the filter "*.pcx" again
    // Ends the list of images. No number follows, because Force takes its colours from the palette
    // given.
    cancel();
    select(); // F1.pcx
    pal_force();
    ASSERT_TRUE(has("F1.pcx"));
    EXPECT_EQ(pal_engine.default_palette.length, 16);
    TempFolder reference;
    ASSERT_EQ(batch(reference.path,
                    "force -p '" + files.root + "harbour.gpl' '" + files.root + "photo1.pcx'"),
              0);
    EXPECT_EQ(read_file(files.root + "F1.pcx"), read_file(reference.file("F1.pcx")));
}

TEST_F(PalInteractive, BadPaletteFileIsToldWithItsLineAndStopsTheOperation) {
    copy_sample("photo1.pcx", "photo1.pcx");
    write_text(files.root + "bad.gpl", "GIMP Palette\n1 2 3\n4 256 6\n");
    // A mark to recognise: a failed read must leave the default palette as it was, so the length
    // has to be 7 again at the end, not 0 or the one good colour before the bad line.
    pal_engine.default_palette.length = 7;
    extension_button(2); // "gpl"
    choose_slot(0);
    acknowledge();
    pal_force();
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Bad palette file");
    const std::string path = files.root + "bad.gpl";
    const std::string shown = alert_tree[ALERT_OBJ_LINE1 + 1].spec.string;
    EXPECT_EQ(shown, path.substr(path.size() - std::min<size_t>(32, path.size())));
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 2].spec.string, "line 3: value above 255");
    EXPECT_EQ(pal_engine.images.count, 0);
    EXPECT_EQ(pal_engine.default_palette.length, 7);
    EXPECT_FALSE(has("F1.pcx"));
}

// ---------------------------------------------------------------------------
// What the work area is given: the outputs written, the view command
// ---------------------------------------------------------------------------

// The bytes of a file as a load keeps them: the palette's low bits cleared.
Bytes as_loaded(Bytes file) {
    // The palette is the last block of the file, so the mask starts that many bytes before the end
    // and leaves header and pixel data alone. For a file shorter than the palette the unsigned
    // start wraps far past the end and nothing is changed.
    for (size_t i = file.size() - FMT_PCX_PALETTE_SIZE; i < file.size(); i++)
        file[i] &= FMT_COMPONENT_MASK;
    return file;
}

// Copies the first size bytes so that they compare with a file's content. The buffer must hold at
// least that many.
Bytes bytes_of(const PalBuffer &buffer, int64_t size) {
    return Bytes(buffer.get(), buffer.get() + size);
}

// The two kept images differ in form: the input has its palette masked as by a load, while the
// output must equal the file on disk bit for bit.
TEST_F(PalInteractive, SqueezeKeepsItsInputAsLoadedAndItsOutputAsWritten) {
    copy_sample("photo1.pcx", "photo1.pcx");
    choose_slot(0);
    answer_number("18");
    select(); // S1.pcx
    pal_squeeze();
    ASSERT_EQ(pal_written_count(), 1);
    const PalWritten *kept = pal_written(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->slot, 0);
    EXPECT_STREQ(kept->input_name, "photo1.pcx");
    EXPECT_STREQ(kept->output_name, "S1.pcx");
    EXPECT_EQ(bytes_of(kept->input, kept->input_size),
              as_loaded(read_file(SAMPLES + "photo1.pcx")));
    EXPECT_EQ(bytes_of(kept->output, kept->output_size), read_file(files.root + "S1.pcx"));
    // With one output kept, only index 0 is valid; an index past the end and a negative one both
    // give null.
    EXPECT_EQ(pal_written(1), nullptr);
    EXPECT_EQ(pal_written(-1), nullptr);
}

// Kept outputs are numbered without gaps, while each slot names the image's place in the
// operation. With the second output cancelled, index 1 holds slot 2, so index and slot must not be
// used for each other.
TEST_F(PalInteractive, OnlyTheOutputsWrittenAreKeptEachWithItsOwnSlot) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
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
    const struct {
        int slot;
        const char *input, *output;
    } want[] = {{0, "a.pcx", "B1.pcx"}, {2, "c.pcx", "B3.pcx"}};
    for (int i = 0; i < 2; i++) {
        const PalWritten *kept = pal_written(i);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->slot, want[i].slot);
        EXPECT_STREQ(kept->input_name, want[i].input);
        EXPECT_STREQ(kept->output_name, want[i].output);
        EXPECT_EQ(bytes_of(kept->input, kept->input_size),
                  as_loaded(read_file(files.root + want[i].input)));
        EXPECT_EQ(bytes_of(kept->output, kept->output_size),
                  read_file(files.root + want[i].output));
    }
}

// The first command leaves one output behind. The second is cancelled at its very first question
// and must still have dropped it, so the clearing cannot wait until something new is written.
TEST_F(PalInteractive, EveryCommandStartsWithNoOutputKept) {
    copy_sample("photo1.pcx", "photo1.pcx");
    choose_slot(0);
    answer_number("100");
    select();
    pal_squeeze();
    ASSERT_EQ(pal_written_count(), 1);
    cancel(); // the default palette of Force
    pal_force();
    EXPECT_EQ(pal_written_count(), 0);
}

TEST_F(PalInteractive, ViewReadsTheChosenFileAndLeavesTheOperationsAsTheyWere) {
    copy_sample("twins.pcx", "twins.pcx");
    // The view shares the file selector and its path and name with the operations. Each of these
    // gets a known value or is copied beforehand, so that any trace left by the view shows.
    std::snprintf(pal_name, sizeof pal_name, "%s", "kept.pcx");
    const std::string path = pal_path;
    // "pal" first among the quick filters: the view's "*.pcx" would put "pcx" there.
    filesel_set_filter("pal");
    const std::string filters = extension_buttons();
    const std::string filter = filesel_filter;
    choose_slot(0);
    FmtPcxImage image = {};
    char name[FILESEL_NAME_SIZE];
    EXPECT_EQ(pal_view_choose(&image, name, sizeof name), 1);
    EXPECT_STREQ(name, "twins.pcx");
    EXPECT_EQ(image.width, 33);
    EXPECT_EQ(image.height, 20);
    EXPECT_EQ(pal_path, path);
    EXPECT_STREQ(pal_name, "kept.pcx");
    EXPECT_EQ(extension_buttons(), filters);
    EXPECT_EQ(filesel_filter, filter);
    EXPECT_EQ(pal_engine.images.count, 0);
    // The image goes to the caller's own structure, not through the engine's first slot.
    EXPECT_EQ(pal_engine.images.slot[0].buffer, nullptr);
}

TEST_F(PalInteractive, ViewCancelledReadsNothing) {
    copy_sample("twins.pcx", "twins.pcx");
    cancel();
    FmtPcxImage image = {};
    char name[FILESEL_NAME_SIZE] = "";
    EXPECT_EQ(pal_view_choose(&image, name, sizeof name), 0);
    // The pixels were null before the call; a cancel must not have allocated any.
    EXPECT_EQ(image.pixels, nullptr);
}

// The view refuses such a file with the operations' own words and returns 0, so a caller can tell
// that the image holds nothing to show.
TEST_F(PalInteractive, ViewOfARefusedFileSaysNotA256ColorPcx) {
    Bytes bad = pcx(literals({1, 2, 3}), {});
    bad[FMT_PCX_BITS_AT] = 4;
    write_file(files.root + "bad.pcx", bad);
    choose_slot(0);
    acknowledge();
    FmtPcxImage image = {};
    char name[FILESEL_NAME_SIZE] = "";
    EXPECT_EQ(pal_view_choose(&image, name, sizeof name), 0);
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Not a 256 color pcx");
}

// A file the operations take (its header passes their check) whose window
// of one pixel has lines of no bytes: its pixels cannot be decoded.
TEST_F(PalInteractive, ViewOfAFileWhosePixelsCannotBeDecodedSaysWhyOnItsLines) {
    write_file(files.root + "odd.pcx", pcx(literals({1, 2, 3}), {}));
    choose_slot(0);
    acknowledge();
    FmtPcxImage image = {};
    char name[FILESEL_NAME_SIZE] = "";
    EXPECT_EQ(pal_view_choose(&image, name, sizeof name), 0);
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1].spec.string, "Can't show");
    const std::string file = files.root + "odd.pcx";
    EXPECT_EQ(file.substr(file.size() - std::min<size_t>(32, file.size())),
              alert_tree[ALERT_OBJ_LINE1 + 1].spec.string);
    // The reason is broken between words over two alert lines: the first part has 31 characters,
    // and adding "pixel" would pass 32.
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 2].spec.string, "The image size does not fit the");
    EXPECT_STREQ(alert_tree[ALERT_OBJ_LINE1 + 3].spec.string, "pixel data");
}

} // namespace
