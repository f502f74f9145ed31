// The operation runner driven by a scripted hook table: each operation calls
// the hooks in the order it defines, stops where it must, and writes the
// palette file next to the first output written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "palette/runner.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using Log = std::vector<std::string>;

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
    std::string path; // the path last handed out
};

Script &script_of(void *context) {
    return *static_cast<Script *>(context);
}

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
    }
    return "?";
}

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
    if (index >= static_cast<int>(s.images.size())) return nullptr;
    return hand_out(s, s.images[static_cast<size_t>(index)]);
}

int ask_length(void *context, const PalOperation &, int current) {
    Script &s = script_of(context);
    const bool merged = current == pal_engine.merged.length;
    s.log.push_back(merged ? "length" : "length of " + std::to_string(current));
    return s.length;
}

const char *name_output(void *context, const PalOperation &, int index, const char *name) {
    Script &s = script_of(context);
    s.log.push_back("output " + std::to_string(index) + " " + name);
    return s.skipped.count(index) ? nullptr : hand_out(s, name);
}

void tried(void *context) {
    script_of(context).log.push_back("tried");
}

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

struct RunCase {
    const char *what;
    const PalOperation *operation;
    Script script;
    std::vector<std::string> directories; // names taken by folders: their files cannot be written
    int result;
    Log log;
    std::vector<std::string> written, absent;
};

class PalRunner : public Engine {
  protected:
    void SetUp() override {
        Engine::SetUp();
        for (const char *sample : {"photo1.pcx", "photo2.pcx", "shapes.pcx", "twins.pcx"})
            write_file(folder.file(sample), read_file(SAMPLES + sample));
        Bytes bad = pcx(literals({1, 2, 3}), {});
        bad[PAL_PCX_BITS_AT] = 4;
        write_file(folder.file("bad.pcx"), bad);
        write_text(folder.file("two.pal"), "4 8 12\n16 20 24\n255 0 255");
        write_text(folder.file("empty.pal"), "255 0 255\n");
        write_file(folder.file("short.pcx"), Bytes(PAL_PCX_PALETTE_SIZE - 1, 4));
    }

    void run(RunCase c) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : c.directories)
            ASSERT_EQ(mkdir(folder.file(name).c_str(), 0755), 0) << name;
        c.script.folder = folder.path;
        const PalHooks hooks = {&c.script, choose_default, choose_image, ask_length, name_output,
                                tried,     refused,        failed,       busy,       empty_default};
        EXPECT_EQ(pal_run(*c.operation, hooks), c.result);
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

TEST_F(PalRunner, SqueezeAsksForOneImageOnlyAndTheLengthBeforeWriting) {
    run({"squeeze",
         &PAL_SQUEEZE,
         images({"photo1.pcx", "photo2.pcx"}, 64),
         {},
         1,
         {"image 0", "length", "output 0 S1.pcx"},
         {"S1.pcx", "S1.pal"},
         {}});
    EXPECT_EQ(pal_engine.images.count, 1);
    EXPECT_EQ(pal_engine.target_length, 64);
}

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
    EXPECT_EQ(pal_engine.default_palette.length, 2);
    run({"augment",
         &PAL_AUGMENT,
         with_palette("two.pal", {"shapes.pcx"}),
         {},
         1,
         {"default", "image 0", "image 1", "output 0 A1.pcx"},
         {"A1.pcx", "A1.pal"},
         {}});
}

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
    EXPECT_EQ(pal_engine.images.count, 2);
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

TEST_F(PalRunner, MissingOptionalHooksAreSkipped) {
    // A refusal goes on, "tried" and the busy cursor are not told.
    Script s = images({"photo1.pcx", "photo2.pcx", "bad.pcx"}, 0);
    s.folder = folder.path;
    const PalHooks hooks = {&s,      nullptr, choose_image, ask_length, name_output,
                            nullptr, nullptr, nullptr,      nullptr,    nullptr};
    EXPECT_EQ(pal_run(PAL_BLEND, hooks), 1);
    EXPECT_EQ(s.log, (Log{"image 0", "image 1", "image 2", "length", "output 0 B1.pcx",
                          "output 1 B2.pcx"}));
    EXPECT_TRUE(exists(folder.file("B2.pcx")) && exists(folder.file("B1.pal")));
}

// The wrote hook: told after each output written, with its path, while the
// slot holds the bytes of the file; it may change what the path pointed to.
void wrote(void *context, const PalOperation &, int index, const char *path) {
    Script &s = script_of(context);
    s.log.push_back("wrote " + std::to_string(index) + " " + base_name(path));
    const ImageSlot &slot = pal_engine.images.slot[index];
    Bytes held(slot.buffer.get(), slot.buffer.get() + slot.size);
    held.insert(held.end(), pal_engine.merged.colour[0],
                pal_engine.merged.colour[0] + PAL_PCX_PALETTE_SIZE);
    EXPECT_EQ(held, read_file(path)) << "the slot does not hold what was written";
    s.path = s.folder + "/elsewhere.pcx";
}

TEST_F(PalRunner, WroteIsToldForEveryOutputWrittenBeforeItsPaletteFile) {
    Script s = images({"photo1.pcx", "photo2.pcx", "shapes.pcx"}, 100);
    s.folder = folder.path;
    ASSERT_EQ(mkdir(folder.file("B1.pcx").c_str(), 0755), 0); // B1.pcx cannot be written
    PalHooks hooks = {&s,    choose_default, choose_image, ask_length, name_output,
                      tried, refused,        failed,       nullptr,    empty_default};
    hooks.wrote = wrote;
    EXPECT_EQ(pal_run(PAL_BLEND, hooks), 1);
    EXPECT_EQ(s.log, (Log{"image 0", "image 1", "image 2", "image 3", "length", "output 0 B1.pcx",
                          "failed WriteImage B1.pcx", "output 1 B2.pcx", "wrote 1 B2.pcx",
                          "output 2 B3.pcx", "wrote 2 B3.pcx"}));
    // The palette file is named after B2.pcx although the hook changed its path's text.
    EXPECT_TRUE(exists(folder.file("B2.pal")));
    EXPECT_FALSE(exists(folder.file("elsewhere.pal")));
}

} // namespace
