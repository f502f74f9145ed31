// The bridge of the interactive operations to the program above: the watch
// told of every file an operation writes (once it may be replaced), a watch
// that refuses a file keeping it from being written, and the choices (run
// mode, Keep names) the operations run with.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/images.hpp"
#include "palette/interactive.hpp"
#include "tests/unit/pal_interactive_fixture.hpp"

namespace {

using namespace pal_test;

// What the watch was told, one line per call: "begin", "before NAME",
// "written NAME" (names without the folder).
struct WatchLog {
    std::vector<std::string> calls;
    std::string refuse; // a name whose before is refused
};

std::string base(const char *path) {
    const std::string p = path;
    return p.substr(p.rfind('/') + 1);
}

class PalReplace : public PalInteractive {
  protected:
    void SetUp() override {
        PalInteractive::SetUp();
        const PalWriteWatch watch = {
            .context = &log,
            .begin = [](void *c) { static_cast<WatchLog *>(c)->calls.push_back("begin"); },
            .before =
                [](void *c, const char *path, PalFailure *failure) {
                    WatchLog &l = *static_cast<WatchLog *>(c);
                    l.calls.push_back("before " + base(path));
                    if (base(path) != l.refuse) return 1;
                    pal_fail(failure, PAL_FAILURE_SYSTEM, path, "No copy");
                    return 0;
                },
            .written =
                [](void *c, const char *path) {
                    static_cast<WatchLog *>(c)->calls.push_back("written " + base(path));
                },
        };
        pal_set_write_watch(&watch);
    }
    void TearDown() override {
        pal_set_write_watch(nullptr);
        pal_set_choices(PalUiChoices{});
        PalInteractive::TearDown();
    }
    WatchLog log;
};

TEST_F(PalReplace, TheWatchIsToldOfEveryFileAfterTheReplaceQuestion) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    const Bytes old = {'o', 'l', 'd'};
    write_file(files.root + "B2.pcx", old);
    choose_slot(1); // listed after B2.pcx
    choose_slot(2);
    cancel();
    answer_number("64");
    select();      // B1.pcx, new
    select();      // B2.pcx, there: the alert asks
    acknowledge(); // Replace
    pal_blend();
    const std::vector<std::string> want = {"begin",         "before B1.pcx",  "written B1.pcx",
                                           "before B1.pal", "written B1.pal", "before B2.pcx",
                                           "written B2.pcx"};
    EXPECT_EQ(log.calls, want);
    EXPECT_NE(read_file(files.root + "B2.pcx"), old);
}

TEST_F(PalReplace, AFileTheWatchRefusesIsNotWrittenAndTheRestGoesOn) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    log.refuse = "B1.pcx";
    choose_slot(0);
    choose_slot(1);
    cancel();
    answer_number("64");
    select();      // B1.pcx: refused
    acknowledge(); // "Can't write", the file, "No copy"
    select();      // B2.pcx
    pal_blend();
    EXPECT_FALSE(has("B1.pcx"));
    EXPECT_TRUE(has("B2.pcx"));
    EXPECT_TRUE(has("B2.pal")); // the palette file follows the first output written
    const std::vector<std::string> want = {"begin",          "before B1.pcx", "before B2.pcx",
                                           "written B2.pcx", "before B2.pal", "written B2.pal"};
    EXPECT_EQ(log.calls, want);
}

TEST_F(PalReplace, ACommandThatWritesNothingTellsTheWatchNothing) {
    copy_sample("photo1.pcx", "a.pcx");
    choose_slot(0);
    answer_number("64");
    cancel(); // no output
    pal_squeeze();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(PalReplace, KeepNamesProposesTheInputsNameWithTheOutputsExtension) {
    copy_sample("photo1.pcx", "photo1.pcx");
    PalUiChoices choices = {};
    choices.keep_names = 1;
    choices.mode.image_format = static_cast<int16_t>(static_cast<int>(FmtImageKind::png) + 1);
    pal_set_choices(choices);
    choose_slot(0);
    answer_number("64");
    select(); // the name proposed
    pal_squeeze();
    EXPECT_TRUE(has("photo1.png"));
    EXPECT_TRUE(has("photo1.pal"));
    EXPECT_FALSE(has("S1.png"));
    TempFolder reference;
    ASSERT_EQ(batch(reference.path, "squeeze -n 64 --format png '" + files.root + "photo1.pcx'"),
              0);
    EXPECT_EQ(read_file(files.root + "photo1.png"), read_file(reference.file("S1.png")));
}

// A dithered output of the best-quality mode, which the run writes without
// handing it over, is kept for the work area as read back from its file:
// the PCX bytes of what was written, the palette file not among them.
TEST_F(PalReplace, ADitheredOutputIsKeptForTheWorkAreaAsWritten) {
    copy_sample("photo1.pcx", "photo1.pcx");
    PalUiChoices choices = {};
    choices.mode.quality = 1;
    choices.mode.dither = 1.0f;
    pal_set_choices(choices);
    choose_slot(0);
    answer_number("32");
    select(); // S1.pcx
    pal_squeeze();
    ASSERT_EQ(pal_written_count(), 1);
    const PalWritten &kept = *pal_written(0);
    EXPECT_STREQ(kept.output_name, "S1.pcx");
    const Bytes file = read_file(files.root + "S1.pcx");
    ASSERT_EQ(kept.output_size, static_cast<int64_t>(file.size()));
    EXPECT_TRUE(std::equal(file.begin(), file.end(), kept.output.get()));
    TempFolder reference;
    ASSERT_EQ(batch(reference.path, "squeeze -n 32 -q --dither '" + files.root + "photo1.pcx'"), 0);
    EXPECT_EQ(file, read_file(reference.file("S1.pcx")));
}

} // namespace
