// The operation runner driven by a scripted hook table: each operation calls
// the hooks in the order it defines, stops where it must, and writes the
// palette file next to the first output written.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "palette/palfile.hpp"
#include "palette/rewrite.hpp"
#include "palette/runner.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using Log = std::vector<std::string>;

// Ends in a slash because the fixtures are read by appending a bare file name to it.
const std::string SAMPLES = std::string(HS_SOURCE_DIR) + "/samples/";

// What the hooks answer, and what they were asked.
struct Script {
    std::string folder;              // where inputs are found and outputs go
    std::string palette;             // the default palette's file name
    std::vector<std::string> images; // the image files in order; then the list ends
    int length = 256;
    std::set<int> skipped;      // outputs whose naming is cancelled
    int answer = PAL_RUN_GO_ON; // of the failure hooks
    Log log;
    // The hooks return a C string that points into this member, so the text must outlive the
    // hook's return. A later hand-out overwrites it, and the earlier pointer must not be used
    // after that.
    std::string path; // the path last handed out
    // For the written and name_palette hooks and the settings, which the
    // cases give only when `extended` is set.
    bool extended = false;
    std::string palette_file; // name_palette's answer: "" the given one, "-" none
    int16_t hold_one_image = 0;
    int16_t default_ready = 0;
    std::string spoil; // an image file replaced by shapes.pcx once output 0 is named
    // Must be set before pal_run is called: ask_length and tried dereference it without a check.
    const PalEngine *engine = nullptr; // the engine the run works on
};

// The cast is valid because the tests that call pal_run put the address of a Script in the context
// field of the hook table. A context of another type would be undefined behaviour.
Script &script_of(void *context) {
    return *static_cast<Script *>(context);
}

// A path without a slash comes back whole: rfind then gives npos, and npos + 1 wraps round to 0.
std::string base_name(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

const char *step_name(PalStep step) {
    switch (step) {
        case PalStep::ReadDefault:
            return "ReadDefault";
        case PalStep::LoadImage:
            return "LoadImage";
        case PalStep::WriteImage:
            return "WriteImage";
        case PalStep::WritePalette:
            return "WritePalette";
        case PalStep::ReloadImage:
            return "ReloadImage";
        case PalStep::ChoosePalette:
            return "ChoosePalette";
    }
    // Reached by a value outside the cases above. The "?" ends up in the log and makes the
    // comparison with the expected log fail, rather than stopping the test program.
    return "?";
}

// Stores the full path in the script before returning it, since a pointer into a local string
// would dangle as soon as this function returned.
const char *hand_out(Script &s, const std::string &name) {
    s.path = s.folder + "/" + name;
    return s.path.c_str();
}

const char *choose_default(void *context) {
    Script &s = script_of(context);
    s.log.push_back("default");
    return hand_out(s, s.palette);
}

const char *choose_image(void *context, const PalOperation &, int index) {
    Script &s = script_of(context);
    s.log.push_back("image " + std::to_string(index));
    // The null pointer ends the image list. The question is logged before this check, so a list of
    // two files that is read to its end logs "image 0", "image 1" and "image 2".
    if (index >= static_cast<int>(s.images.size())) return nullptr;
    return hand_out(s, s.images[static_cast<size_t>(index)]);
}

int ask_length(void *context, const PalOperation &, int current) {
    Script &s = script_of(context);
    // The runner should offer the merged palette's length as the current value. When it does, the
    // log gets a plain "length", so the cases need not know how many colours their images merge
    // to. Another value is logged with its number and matches no expected log.
    const bool merged = current == s.engine->merged.length;
    s.log.push_back(merged ? "length" : "length of " + std::to_string(current));
    return s.length;
}

// The question is logged before a cancelled name is looked up, so a skipped output still shows in
// the log although no file comes of it.
const char *name_output(void *context, const PalOperation &, int index, const char *name) {
    Script &s = script_of(context);
    s.log.push_back("output " + std::to_string(index) + " " + name);
    // Naming output 0 comes after the images have been loaded, so the swap happens between the
    // first load of a file and a later read of the same file.
    if (index == 0 && !s.spoil.empty())
        write_file(s.folder + "/" + s.spoil, read_file(SAMPLES + "shapes.pcx"));
    return s.skipped.count(index) ? nullptr : hand_out(s, name);
}

void written(void *context, const char *path, const PalWrittenImage *) {
    script_of(context).log.push_back("wrote " + base_name(path));
}

const char *name_palette(void *context, const char *path) {
    Script &s = script_of(context);
    s.log.push_back("palette " + base_name(path));
    // Three answers: "-" gives a null pointer and so no palette file, an empty string passes the
    // runner's own path back unchanged, and another name is placed in the script's folder, which
    // also overwrites the stored path.
    if (s.palette_file == "-") return nullptr;
    return s.palette_file.empty() ? path : hand_out(s, s.palette_file);
}

// The numbers are the merged length the reduction stopped at and the target.
void tried(void *context, int reached, int target) {
    const PalEngine &engine = *script_of(context).engine;
    // Both numbers are checked against the engine at the moment of the call. A mismatch is logged
    // as a different text, so the case fails without having to list the numbers.
    const bool told = reached == engine.merged.length && target == engine.target_length;
    script_of(context).log.push_back(told ? "tried" : "tried, told other numbers");
}

// Differs from failed in the logged word alone. In the cases below, files that exist but have
// unusable contents (bad.pcx, short.pcx) arrive here, while a missing file or a name taken by a
// folder arrives at failed. Both give the script's one answer.
int refused(void *context, PalStep step, const PalFailure &failure) {
    Script &s = script_of(context);
    s.log.push_back(std::string("refused ") + step_name(step) + " " + base_name(failure.file));
    return s.answer;
}

int failed(void *context, PalStep step, const PalFailure &failure) {
    Script &s = script_of(context);
    s.log.push_back(std::string("failed ") + step_name(step) + " " + base_name(failure.file));
    return s.answer;
}

void busy(void *context, int on) {
    script_of(context).log.push_back("busy " + std::to_string(on));
}

void empty_default(void *context, const char *path) {
    script_of(context).log.push_back("empty " + base_name(path));
}

// Every hook missing, and the interactive program's mode: the cases fill in
// what they use.
constexpr PalHooks NO_HOOKS = {.context = nullptr,
                               .choose_default = nullptr,
                               .choose_image = nullptr,
                               .ask_length = nullptr,
                               .name_output = nullptr,
                               .tried = nullptr,
                               .refused = nullptr,
                               .failed = nullptr,
                               .busy = nullptr,
                               .empty_default = nullptr,
                               .written = nullptr,
                               .name_palette = nullptr};
constexpr PalRunMode PROGRAM_MODE = {.jobs = 0,
                                     .hold_one_image = 0,
                                     .default_ready = 0,
                                     .palette_format = 0,
                                     .quality = 0,
                                     .dither = 0,
                                     .image_format = 0,
                                     .png_auto = 0,
                                     .palette_bits = 0,
                                     .alpha_cut_set = 0,
                                     .alpha_cut = 0};

// The cases fill this by position, so a field that is moved or inserted shifts the values after
// it. The two string lists at the end have the same type, and the compiler would not notice if
// they were swapped.
struct RunCase {
    const char *what;
    const PalOperation *operation;
    Script script;
    std::vector<std::string> directories; // names taken by folders: their files cannot be written
    int result;
    Log log;
    std::vector<std::string> written, absent;
};

// Files and engine state last for a whole test, not for one run call. A second run in the same
// test therefore finds the outputs of the first, which matters when choosing what to list as
// written or absent. A new test gets a new fixture object and so a new folder.
class PalRunner : public Engine {
  protected:
    void SetUp() override {
        Engine::SetUp();
        for (const char *sample : {"photo1.pcx", "photo2.pcx", "shapes.pcx", "twins.pcx"})
            write_file(folder.file(sample), read_file(SAMPLES + sample));
        // Built as a well-formed image first; then the one header byte for the bits is changed to
        // 4, which makes the loader refuse it.
        Bytes bad = pcx(literals({1, 2, 3}), {});
        bad[FMT_PCX_BITS_AT] = 4;
        write_file(folder.file("bad.pcx"), bad);
        // Three rows, but a palette of two colours: the row 255 0 255 is not counted, as the
        // length check in the force test shows. For the same reason empty.pal, which holds nothing
        // but that row, reads as empty.
        write_text(folder.file("two.pal"), "4 8 12\n16 20 24\n255 0 255");
        write_text(folder.file("empty.pal"), "255 0 255\n");
        // One byte short of a PCX palette, the largest size that still cannot hold one.
        write_file(folder.file("short.pcx"), Bytes(FMT_PCX_PALETTE_SIZE - 1, 4));
    }

    // Takes the case by value because it fills in the script's folder and engine and the hooks
    // write to its log. The caller's Script stays as it was, with an empty log, and can be used
    // for another run.
    void run(RunCase c) {
        SCOPED_TRACE(c.what);
        // Must come before pal_run, so that the folder is already in the way when the output is
        // opened. mkdir fails if the name exists, so a name left by an earlier run in the same
        // test cannot be listed again. A failed ASSERT leaves this function, not the test that
        // called it.
        for (const std::string &name : c.directories)
            ASSERT_EQ(mkdir(folder.file(name).c_str(), 0755), 0) << name;
        c.script.folder = folder.path;
        c.script.engine = &engine;
        // Without this flag the written and name_palette hooks stay null, which keeps "wrote" and
        // "palette" entries out of the logs of the plain cases.
        const bool x = c.script.extended;
        const PalHooks hooks = {
            .context = &c.script,
            .choose_default = choose_default,
            .choose_image = choose_image,
            .ask_length = ask_length,
            .name_output = name_output,
            .tried = tried,
            .refused = refused,
            .failed = failed,
            .busy = busy,
            .empty_default = empty_default,
            .written = x ? written : nullptr,
            .name_palette = x ? name_palette : nullptr,
        };
        const PalRunMode mode = {.jobs = 0,
                                 .hold_one_image = c.script.hold_one_image,
                                 .default_ready = c.script.default_ready,
                                 .palette_format = 0,
                                 .quality = 0,
                                 .dither = 0,
                                 .image_format = 0,
                                 .png_auto = 0,
                                 .palette_bits = 0,
                                 .alpha_cut_set = 0,
                                 .alpha_cut = 0};
        EXPECT_EQ(pal_run(engine, *c.operation, hooks, mode), c.result);
        // Compares the whole sequence, so an additional, missing or reordered hook call fails the
        // case.
        EXPECT_EQ(c.script.log, c.log);
        for (const std::string &name : c.written)
            EXPECT_TRUE(exists(folder.file(name))) << name << " is missing";
        for (const std::string &name : c.absent)
            EXPECT_FALSE(exists(folder.file(name))) << name << " was written";
    }

    TempFolder folder;
};

// Script fields in order: folder, palette, images, length, skipped, answer.
Script images(std::vector<std::string> files, int length = 256) {
    Script s;
    s.images = std::move(files);
    s.length = length;
    return s;
}

Script with_palette(const char *palette, std::vector<std::string> files) {
    Script s = images(std::move(files));
    s.palette = palette;
    return s;
}

Script skipping(Script s, std::set<int> outputs) {
    s.skipped = std::move(outputs);
    return s;
}

Script answering(Script s, int answer) {
    s.answer = answer;
    return s;
}

// Two files are on offer, but the log has no "image 1": squeeze does not ask for a second image,
// not even to find the end of the list. The answer 64 must arrive in the engine as the target
// length.
TEST_F(PalRunner, SqueezeAsksForOneImageOnlyAndTheLengthBeforeWriting) {
    run({"squeeze",
         &PAL_SQUEEZE,
         images({"photo1.pcx", "photo2.pcx"}, 64),
         {},
         1,
         {"image 0", "length", "output 0 S1.pcx"},
         {"S1.pcx", "S1.pal"},
         {}});
    EXPECT_EQ(engine.images.count, 1);
    EXPECT_EQ(engine.target_length, 64);
}

// No reduction can reach a length of 0, so "tried" has to appear, and before the first output is
// named, while the user can still be told in time. In the blend it falls between "busy 1" and
// "busy 0".
TEST_F(PalRunner, ReductionThatFallsShortIsToldBeforeTheOutputs) {
    run({"squeeze to 0",
         &PAL_SQUEEZE,
         images({"shapes.pcx"}, 0),
         {},
         1,
         {"image 0", "length", "tried", "output 0 S1.pcx"},
         {"S1.pcx", "S1.pal"},
         {}});
    run({"blend to 0",
         &PAL_BLEND,
         images({"photo1.pcx", "photo2.pcx"}, 0),
         {},
         1,
         {"image 0", "image 1", "image 2", "length", "busy 1", "tried", "busy 0", "output 0 B1.pcx",
          "output 1 B2.pcx"},
         {"B1.pcx", "B2.pcx", "B1.pal"},
         {"B2.pal"}});
}

TEST_F(PalRunner, BlendShowsTheBusyCursorOnlyWhenItReducesAndEndsWithTheArrow) {
    run({"reducing",
         &PAL_BLEND,
         images({"photo1.pcx", "photo2.pcx", "shapes.pcx"}, 200),
         {},
         1,
         {"image 0", "image 1", "image 2", "image 3", "length", "busy 1", "busy 0",
          "output 0 B1.pcx", "output 1 B2.pcx", "output 2 B3.pcx"},
         {"B1.pcx", "B2.pcx", "B3.pcx", "B1.pal"},
         {"B2.pal", "B3.pal"}});
    // The two images together fit in 256 colours, so there is no "busy 1", yet the closing "busy
    // 0" still comes. The file lists are empty because B1.pcx and B2.pcx are still there from the
    // first run and finding them would prove nothing.
    run({"short list",
         &PAL_BLEND,
         images({"shapes.pcx", "twins.pcx"}, 256),
         {},
         1,
         {"image 0", "image 1", "image 2", "length", "busy 0", "output 0 B1.pcx",
          "output 1 B2.pcx"},
         {},
         {}});
}

// The count is checked once the list has ended, hence "image 1" in the log of the blend with one
// file. Blend needs two images and squeeze one; with fewer the result is 0 and neither the length
// nor an output name is asked for.
TEST_F(PalRunner, TooFewImagesStopBeforeTheLengthIsAsked) {
    run({"blend of one",
         &PAL_BLEND,
         images({"photo1.pcx"}),
         {},
         0,
         {"image 0", "image 1"},
         {},
         {"B1.pcx", "B1.pal"}});
    run({"squeeze of none", &PAL_SQUEEZE, images({}), {}, 0, {"image 0"}, {}, {"S1.pcx"}});
}

TEST_F(PalRunner, ForceAndAugmentReadTheDefaultPaletteFirst) {
    run({"force",
         &PAL_FORCE,
         with_palette("two.pal", {"photo1.pcx", "photo2.pcx"}),
         {},
         1,
         {"default", "image 0", "image 1", "image 2", "output 0 F1.pcx", "output 1 F2.pcx"},
         {"F1.pcx", "F2.pcx"},
         {"F1.pal"}});
    // Two, not three: the 255 0 255 row of two.pal does not count. Force, run just before, writes
    // no palette file, while augment below does.
    EXPECT_EQ(engine.default_palette.length, 2);
    run({"augment",
         &PAL_AUGMENT,
         with_palette("two.pal", {"shapes.pcx"}),
         {},
         1,
         {"default", "image 0", "image 1", "output 0 A1.pcx"},
         {"A1.pcx", "A1.pal"},
         {}});
}

// Three ways to have no usable default palette, told through three different hooks: an empty one
// through empty_default, a missing file through failed, and a file with unusable contents through
// refused. In these cases the run returns 0 before the first image is asked for.
TEST_F(PalRunner, DefaultPaletteThatIsEmptyOrUnreadableStopsTheOperation) {
    run({"empty",
         &PAL_FORCE,
         with_palette("empty.pal", {"photo1.pcx"}),
         {},
         0,
         {"default", "empty empty.pal"},
         {},
         {"F1.pcx"}});
    run({"missing",
         &PAL_AUGMENT,
         with_palette("missing.pal", {"photo1.pcx"}),
         {},
         0,
         {"default", "failed ReadDefault missing.pal"},
         {},
         {"A1.pcx"}});
    run({"too short for a PCX palette",
         &PAL_FORCE,
         with_palette("short.pcx", {"photo1.pcx"}),
         {},
         0,
         {"default", "refused ReadDefault short.pcx"},
         {},
         {"F1.pcx"}});
}

// With the answer to go on, the refused image acts as the end of the list: shapes.pcx is not asked
// for, and the two images loaded before it are blended. With the answer to stop, the run returns 0
// and writes nothing, even though photo1.pcx had loaded.
TEST_F(PalRunner, RefusedImageEndsTheListOrStopsAsTheHookAnswers) {
    run({"go on",
         &PAL_BLEND,
         images({"photo1.pcx", "photo2.pcx", "bad.pcx", "shapes.pcx"}, 100),
         {},
         1,
         {"image 0", "image 1", "image 2", "refused LoadImage bad.pcx", "length", "busy 1",
          "busy 0", "output 0 B1.pcx", "output 1 B2.pcx"},
         {"B1.pcx", "B2.pcx", "B1.pal"},
         {"B3.pcx"}});
    EXPECT_EQ(engine.images.count, 2);
    run({"stop",
         &PAL_AUGMENT,
         answering(with_palette("two.pal", {"photo1.pcx", "missing.pcx", "shapes.pcx"}),
                   PAL_RUN_STOP),
         {},
         0,
         {"default", "image 0", "image 1", "failed LoadImage missing.pcx"},
         {},
         {"A1.pcx", "A1.pal"}});
}

// Cancelling a name is not a failure: no failure hook is called and the result stays 1. The
// palette file takes its name from output 1, so A2.pal appears and A1.pal does not.
TEST_F(PalRunner, PaletteFileFollowsTheFirstOutputWritten) {
    run({"first output skipped",
         &PAL_AUGMENT,
         skipping(with_palette("two.pal", {"photo1.pcx", "photo2.pcx"}), {0}),
         {},
         1,
         {"default", "image 0", "image 1", "image 2", "output 0 A1.pcx", "output 1 A2.pcx"},
         {"A2.pcx", "A2.pal"},
         {"A1.pcx", "A1.pal"}});
}

// A folder named B1.pcx makes that write fail. The palette file waits for an image that was really
// written, so it becomes B2.pal, and output 2 does not get a second one.
TEST_F(PalRunner, FailedOutputGoesOnAndThePaletteFileFollowsTheNextOneWritten) {
    run({"image fails, go on",
         &PAL_BLEND,
         images({"photo1.pcx", "photo2.pcx", "shapes.pcx"}, 256),
         {"B1.pcx"},
         1,
         {"image 0", "image 1", "image 2", "image 3", "length", "busy 1", "busy 0",
          "output 0 B1.pcx", "failed WriteImage B1.pcx", "output 1 B2.pcx", "output 2 B3.pcx"},
         {"B2.pcx", "B3.pcx", "B2.pal"},
         {"B1.pal", "B3.pal"}});
}

// The image is written before its palette file is tried, so S1.pcx remains and the run still
// returns 1.
TEST_F(PalRunner, FailedPaletteFileIsToldOnceAndTheOutputsGoOn) {
    run({"palette file fails",
         &PAL_SQUEEZE,
         images({"photo1.pcx"}, 100),
         {"S1.pal"},
         1,
         {"image 0", "length", "output 0 S1.pcx", "failed WritePalette S1.pal"},
         {"S1.pcx"},
         {}});
}

// The result is 1 although the hook answered stop. A stop while outputs are written ends the
// remaining ones, so F2.pcx is not even named, whereas a stop while images are loaded makes the
// run return 0.
TEST_F(PalRunner, FailedOutputWithStopEndsTheOutputs) {
    run({"image fails, stop",
         &PAL_FORCE,
         answering(with_palette("two.pal", {"photo1.pcx", "photo2.pcx"}), PAL_RUN_STOP),
         {"F1.pcx"},
         1,
         {"default", "image 0", "image 1", "image 2", "output 0 F1.pcx",
          "failed WriteImage F1.pcx"},
         {},
         {"F2.pcx"}});
}

// The script is chosen to reach the absent hooks: bad.pcx would call refused, and the length 0
// would call tried and busy. With those null the run behaves as if told to go on, and the log
// holds just the questions of the three hooks that are set.
TEST_F(PalRunner, MissingOptionalHooksAreSkipped) {
    // A refusal goes on, "tried" and the busy cursor are not told.
    Script s = images({"photo1.pcx", "photo2.pcx", "bad.pcx"}, 0);
    s.folder = folder.path;
    s.engine = &engine;
    PalHooks hooks = NO_HOOKS;
    hooks.context = &s;
    hooks.choose_image = choose_image;
    hooks.ask_length = ask_length;
    hooks.name_output = name_output;
    EXPECT_EQ(pal_run(engine, PAL_BLEND, hooks, PROGRAM_MODE), 1);
    EXPECT_EQ(s.log, (Log{"image 0", "image 1", "image 2", "length", "output 0 B1.pcx",
                          "output 1 B2.pcx"}));
    EXPECT_TRUE(exists(folder.file("B2.pcx")) && exists(folder.file("B1.pal")));
}

Script extended(Script s) {
    s.extended = true;
    return s;
}

// Fixes the order around the palette file: the image is told as written, then the palette's path
// is asked for, then the palette file is told under the path the hook gave, and output 1 is named
// after that.
TEST_F(PalRunner, EachFileWrittenIsToldAndThePaletteFileGoesWhereTheHookSays) {
    Script s = extended(images({"photo1.pcx", "photo2.pcx"}, 100));
    s.palette_file = "shared.pal";
    run({"elsewhere",
         &PAL_BLEND,
         s,
         {},
         1,
         {"image 0", "image 1", "image 2", "length", "busy 1", "busy 0", "output 0 B1.pcx",
          "wrote B1.pcx", "palette B1.pal", "wrote shared.pal", "output 1 B2.pcx", "wrote B2.pcx"},
         {"B1.pcx", "B2.pcx", "shared.pal"},
         {"B1.pal"}});
    // When the one image cannot be written there is no palette file to place, so name_palette is
    // not called and "palette S1.pal" is missing from the log.
    s = extended(images({"photo1.pcx"}, 100));
    s.palette_file = "-";
    run({"none",
         &PAL_SQUEEZE,
         s,
         {"S1.pcx"},
         1,
         {"image 0", "length", "output 0 S1.pcx", "failed WriteImage S1.pcx"},
         {},
         {"S1.pal"}});
    s.palette_file = "-";
    // The folder made by the run above still holds the name S1.pcx and would make this write fail
    // too. The quotes keep a path with spaces in one piece for the shell.
    std::system(("rmdir '" + folder.file("S1.pcx") + "'").c_str());
    run({"none after a written output",
         &PAL_SQUEEZE,
         s,
         {},
         1,
         {"image 0", "length", "output 0 S1.pcx", "wrote S1.pcx", "palette S1.pal"},
         {"S1.pcx"},
         {"S1.pal"}});
}

// The outputs of a run that holds one image at a time are those of a run
// that holds them all, and nothing is left loaded; on four threads they are
// the same again.
TEST_F(PalRunner, HoldingOneImageAtATimeOrThreadsWriteTheSameOutputs) {
    // photo1.pcx is there twice, so the same file also has to give matching outputs from two
    // different slots.
    const std::vector<std::string> files = {"photo1.pcx", "twins.pcx", "photo2.pcx", "shapes.pcx",
                                            "photo1.pcx"};
    struct Way {
        int16_t hold, jobs;
    };
    // The first entry, with nothing held back and no jobs, is the reference that the other three
    // are compared with.
    constexpr Way WAYS[] = {{0, 0}, {1, 0}, {0, 4}, {1, 4}};
    for (const PalOperation *op : {&PAL_FORCE, &PAL_AUGMENT, &PAL_BLEND, &PAL_SQUEEZE}) {
        std::vector<Bytes> outputs[std::size(WAYS)];
        for (size_t way = 0; way < std::size(WAYS); way++) {
            const int16_t hold = WAYS[way].hold;
            // Clears what the previous way left in the engine, so that each way starts from the
            // same state and a difference can come from hold or jobs alone.
            pal_reset(engine);
            Script s = extended(with_palette("two.pal", files));
            s.length = 60;
            s.hold_one_image = hold;
            s.folder = folder.path;
            s.engine = &engine;
            // The extended flag has no effect here, because it is read by the fixture's run
            // function and this test calls pal_run directly. The written and name_palette hooks
            // stay null.
            PalHooks hooks = NO_HOOKS;
            hooks.context = &s;
            hooks.choose_default = choose_default;
            hooks.choose_image = choose_image;
            hooks.ask_length = ask_length;
            hooks.name_output = name_output;
            PalRunMode mode = PROGRAM_MODE;
            mode.jobs = WAYS[way].jobs;
            mode.hold_one_image = hold;
            ASSERT_EQ(pal_run(engine, *op, hooks, mode), 1) << op->output_label;
            for (int slot = 0; slot < engine.images.count; slot++) {
                char name[PAL_OUTPUT_NAME_SIZE];
                pal_output_name(name, op->output_label, slot);
                outputs[way].push_back(read_file(folder.file(name)));
                // Without the removal, a way that failed to write this image would be compared
                // using the file an earlier way had left.
                std::remove(folder.file(name).c_str());
                if (hold) {
                    // After a run that holds one image at a time, the slots still count the images
                    // but must no longer own pixel buffers.
                    EXPECT_EQ(engine.images.slot[slot].buffer, nullptr) << slot;
                }
            }
            if (op->palette_file) {
                char name[PAL_OUTPUT_NAME_SIZE];
                pal_output_name(name, op->output_label, 0);
                name[3] = 'a', name[4] = 'l'; // "F1.pcx": "F1.pal"
                outputs[way].push_back(read_file(folder.file(name)));
                std::remove(folder.file(name).c_str());
            }
        }
        // Two empty lists would compare equal, so this guards the comparisons below against
        // passing with nothing read.
        EXPECT_FALSE(outputs[0].empty());
        for (size_t way = 1; way < std::size(WAYS); way++)
            EXPECT_EQ(outputs[0], outputs[way])
                << op->output_label << " hold " << WAYS[way].hold << " jobs " << WAYS[way].jobs;
    }
}

TEST_F(PalRunner, AnImageThatChangesBeforeItsOutputIsToldAndItsOutputSkipped) {
    Script s = extended(with_palette("two.pal", {"photo1.pcx", "photo2.pcx", "twins.pcx"}));
    s.hold_one_image = 1;
    // photo2.pcx is replaced as output 0 is named. Holding one image at a time, the runner reads
    // it again for output 1, finds other contents and tells ReloadImage. Output 1 has already been
    // named by then, which is why "output 1 A2.pcx" precedes the failure. The third output still
    // follows and the result stays 1.
    s.spoil = "photo2.pcx";
    run({"photo2 replaced",
         &PAL_AUGMENT,
         s,
         {},
         1,
         {"default", "image 0", "image 1", "image 2", "image 3", "output 0 A1.pcx", "wrote A1.pcx",
          "palette A1.pal", "wrote A1.pal", "output 1 A2.pcx", "failed ReloadImage photo2.pcx",
          "output 2 A3.pcx", "wrote A3.pcx"},
         {"A1.pcx", "A3.pcx", "A1.pal"},
         {"A2.pcx"}});
    // The same file read again is fine when only low bits of its palette
    // differ: the load clears them anyway.
    Bytes twins = read_file(folder.file("twins.pcx"));
    s = extended(with_palette("two.pal", {"twins.pcx"}));
    s.hold_one_image = 1;
    // The last byte of the file belongs to the last palette entry, and the XOR flips its lowest
    // bit. The file is written before the run, so the first load and the later read see the same
    // bytes.
    twins[twins.size() - 1] ^= 1;
    write_file(folder.file("twins-low.pcx"), twins);
    s.spoil.clear();
    s.images = {"twins-low.pcx"};
    run({"low bits",
         &PAL_FORCE,
         s,
         {},
         1,
         {"default", "image 0", "image 1", "output 0 F1.pcx", "wrote F1.pcx"},
         {"F1.pcx"},
         {}});
}

// The script names empty.pal on purpose. If the runner asked for the default palette after all,
// the log would start with "default" and the run would stop with 0.
TEST_F(PalRunner, ADefaultPaletteThatIsReadyIsNotRead) {
    PalFailure failure = {};
    ASSERT_EQ(pal_read_default_palette(engine, folder.file("two.pal").c_str(), &failure), 1);
    Script s = extended(with_palette("empty.pal", {"photo1.pcx"}));
    s.default_ready = 1;
    run({"ready",
         &PAL_FORCE,
         s,
         {},
         1,
         {"image 0", "image 1", "output 0 F1.pcx", "wrote F1.pcx"},
         {"F1.pcx"},
         {}});
    const Bytes out = read_file(folder.file("F1.pcx"));
    // The iterators below step back 768 bytes from the end, which would be undefined on a shorter
    // file.
    ASSERT_GT(out.size(), 768u);
    // The palette is the last 768 bytes, three per colour, so the range from 768 to 762 before the
    // end is six bytes: colours 0 and 1. They must be the two rows of two.pal that were read
    // before the run.
    const Bytes palette(out.end() - 768, out.end() - 762);
    EXPECT_EQ(palette, (Bytes{4, 8, 12, 16, 20, 24}));
}

// What the work area keeps relies on: when an output image is told written,
// the path is the one its naming gave and the image handed over is the
// file's bytes (its palette the file's last 768); the palette file comes
// without one.
void shown_written(void *context, const char *path, const PalWrittenImage *image) {
    Script &s = script_of(context);
    if (!image) {
        s.log.push_back("wrote " + base_name(path) + " alone");
        return;
    }
    Bytes bytes(image->bytes, image->bytes + image->size);
    // The image's bytes come without the palette, so the two are joined to get the contents of the
    // whole file. Reading the file back here also requires it to be complete on disk when the hook
    // is called.
    bytes.insert(bytes.end(), image->palette, image->palette + FMT_PCX_PALETTE_SIZE);
    // The path check relies on no other name being handed out between the naming of this output
    // and this call, since a new name replaces the stored path.
    const bool same = path == s.path && bytes == read_file(path);
    s.log.push_back((same ? "shown " : "not shown ") + base_name(path) + " of slot " +
                    std::to_string(image->slot));
}

// The order depends on the jobs. With 0 or 1 an output is named, written and told before the next
// one is named. With 4 both outputs are named first, but they are still told in slot order, and
// the palette file is told right after the first image.
TEST_F(PalRunner, WrittenOutputImageIsHandedToTheHookAsWritten) {
    for (const int16_t jobs : {0, 1, 4}) {
        SCOPED_TRACE(jobs);
        pal_reset(engine);
        Script s = images({"photo1.pcx", "shapes.pcx"}, 100);
        s.folder = folder.path;
        s.engine = &engine;
        PalHooks hooks = NO_HOOKS;
        hooks.context = &s;
        hooks.choose_image = choose_image;
        hooks.ask_length = ask_length;
        hooks.name_output = name_output;
        hooks.written = shown_written;
        PalRunMode mode = PROGRAM_MODE;
        mode.jobs = jobs;
        EXPECT_EQ(pal_run(engine, PAL_BLEND, hooks, mode), 1);
        // Streamed outputs are not whole in memory: they come without an image.
        const Log expected = jobs == 0   ? Log{"image 0",
                                             "image 1",
                                             "image 2",
                                             "length",
                                             "output 0 B1.pcx",
                                             "shown B1.pcx of slot 0",
                                             "wrote B1.pal alone",
                                             "output 1 B2.pcx",
                                             "shown B2.pcx of slot 1"}
                             : jobs == 1 ? Log{"image 0",
                                               "image 1",
                                               "image 2",
                                               "length",
                                               "output 0 B1.pcx",
                                               "wrote B1.pcx alone",
                                               "wrote B1.pal alone",
                                               "output 1 B2.pcx",
                                               "wrote B2.pcx alone"}
                                         : Log{"image 0",
                                               "image 1",
                                               "image 2",
                                               "length",
                                               "output 0 B1.pcx",
                                               "output 1 B2.pcx",
                                               "wrote B1.pcx alone",
                                               "wrote B1.pal alone",
                                               "wrote B2.pcx alone"};
        EXPECT_EQ(s.log, expected);
    }
}

} // namespace
