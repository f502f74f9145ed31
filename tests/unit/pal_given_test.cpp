// Files given before the program started (its command line) and the image
// selector that takes many files at once, through the real selector, number
// dialog and alerts on a memory screen: the given images fill Blend's slots
// without a selector and end its list, a file that cannot be read is told and
// left out, one file given is the next view's, Squeeze leaves the list to
// the next Blend, and files past the limit are left out with an alert.
#include <gtest/gtest.h>

#include <allegro.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "filesel/selector.hpp"
#include "palette/interactive.hpp"
#include "tests/support/script.hpp"
#include "tests/unit/pal_interactive_fixture.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

class PalGiven : public PalInteractive {
  protected:
    void TearDown() override {
        pal_give_files(nullptr, 0); // nothing given is left for the next test
        PalInteractive::TearDown();
    }
    // Gives the files by their paths; returns how many were kept.
    int give(const std::vector<std::string> &paths) {
        std::vector<const char *> argv;
        for (const std::string &p : paths)
            argv.push_back(p.c_str());
        return pal_give_files(argv.data(), static_cast<int>(argv.size()));
    }
    static void done() { click(273, 190); } // "Done", right of Cancel
    void expect_batch(const std::string &arguments, const std::vector<const char *> &names) {
        TempFolder reference;
        ASSERT_EQ(batch(reference.path, arguments), 0) << arguments;
        for (const char *name : names)
            EXPECT_EQ(read_file(files.root + name), read_file(reference.file(name))) << name;
    }
};

// A missing file among three is told (its alert answered first) and left
// out; the two others are Blend's images, asked for by no selector: the
// script answers only the number dialog and the two outputs.
TEST_F(PalGiven, GivenImagesAreBlendsWithoutASelectorAndAMissingOneIsTold) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    acknowledge(); // Can't read: gone.pcx
    ASSERT_EQ(give({files.root + "a.pcx", files.root + "gone.pcx", files.root + "b.pcx"}), 2);
    answer_number("50");
    select(); // B1.pcx
    select(); // B2.pcx
    pal_blend();
    expect_batch("blend -n 50 '" + files.root + "a.pcx' '" + files.root + "b.pcx'",
                 {"B1.pcx", "B2.pcx", "B1.pal"});
    EXPECT_EQ(pal_engine.images.count, 2);
}

// A relative path is taken from the working folder; Squeeze asks for its
// image in its selector and leaves the given list to the Blend after it.
TEST_F(PalGiven, SqueezeLeavesTheGivenImagesToTheNextBlend) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(files.root.c_str()), 0);
    const int kept = give({"b.pcx", "a.pcx"});
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(kept, 2);
    choose_slot(0); // a.pcx, in the selector "Squeeze 1"
    answer_number("20");
    select(); // S1.pcx
    pal_squeeze();
    EXPECT_TRUE(has("S1.pcx"));
    answer_number("60");
    select(); // B1.pcx
    select(); // B2.pcx
    pal_blend();
    expect_batch("blend -n 60 '" + files.root + "b.pcx' '" + files.root + "a.pcx'",
                 {"B1.pcx", "B2.pcx", "B1.pal"});
}

// One file given is read by the next view without a selector; the view
// after it asks again (and is cancelled here). A folder given is told.
TEST_F(PalGiven, OneFileGivenIsTheNextViewsAndAFolderIsTold) {
    copy_sample("twins.pcx", "twins.pcx");
    acknowledge(); // Can't read: the folder
    ASSERT_EQ(give({files.root, files.root + "twins.pcx"}), 1);
    FmtPcxImage image = {};
    char name[FILESEL_NAME_SIZE];
    EXPECT_EQ(pal_view_choose(&image, name, sizeof name), 1);
    EXPECT_STREQ(name, "twins.pcx");
    EXPECT_EQ(image.width, 33);
    cancel();
    FmtPcxImage again = {};
    EXPECT_EQ(pal_view_choose(&again, name, sizeof name), 0);
}

// 42 files given: the alert names the two past Blend's 40 and they are left out.
TEST_F(PalGiven, GivenImagesPastTheLimitAreToldAndLeftOut) {
    std::vector<std::string> paths;
    std::string arguments = "blend -n 100";
    const char *samples[] = {"photo1.pcx", "photo2.pcx", "shapes.pcx", "twins.pcx"};
    for (int i = 0; i < 42; i++) {
        const std::string name = std::string("i").append(std::to_string(10 + i)).append(".pcx");
        copy_sample(samples[i % 4], name.c_str());
        paths.push_back(files.root + name);
        if (i < 40) arguments.append(" '").append(paths.back()).append("'");
    }
    ASSERT_EQ(give(paths), 42);
    acknowledge(); // Room for 40 images; left out: i50.pcx, i51.pcx
    answer_number("100");
    for (int i = 0; i < 40; i++)
        select();
    pal_blend();
    EXPECT_EQ(pal_engine.images.count, 40);
    expect_batch(arguments, {"B1.pcx", "B1.pal", "BA.pcx", "B_.pcx"});
}

// In the selector of Blend's images, Ctrl+A and Select take every file
// listed at once; the list ends at the limit without another selector.
TEST_F(PalGiven, CtrlAInBlendsSelectorTakesEveryImageListed) {
    copy_sample("photo1.pcx", "a.pcx");
    copy_sample("photo2.pcx", "b.pcx");
    copy_sample("shapes.pcx", "c.pcx");
    script_hold(KEY_LCONTROL, 1);
    script_key(KEY_A, 1);
    script_hold(KEY_LCONTROL, 0);
    select(); // all three
    done();   // the selector of Blender 4 ends the list
    answer_number("70");
    for (int i = 0; i < 3; i++)
        select();
    pal_blend();
    expect_batch("blend -n 70 '" + files.root + "a.pcx' '" + files.root + "b.pcx' '" + files.root +
                     "c.pcx'",
                 {"B1.pcx", "B2.pcx", "B3.pcx", "B1.pal"});
}

// The other prompts keep their one-file selector: in "Load default palette"
// and "Forced 1", Ctrl+A marks nothing, Escape in the empty name field and a
// click where Done would stand end nothing; the palette and the output are
// still chosen in them.
TEST_F(PalGiven, ThePaletteAndOutputSelectorsKeepTheirOneFileBehaviour) {
    copy_sample("twins.pcx", "a.pcx");
    write_text(files.root + "grey.pal", "0 0 0\n84 84 84\n168 168 168\n252 252 252\n255 0 255");
    const auto one_file_keys = [] {
        script_hold(KEY_LCONTROL, 1);
        script_key(KEY_A, 1);
        script_hold(KEY_LCONTROL, 0);
        script_key(KEY_ESC, 27);
        script_key(KEY_ESC, 27);
        done();
    };
    one_file_keys();
    choose_slot(0); // grey.pal
    choose_slot(0); // a.pcx, in the selector for many
    done();
    one_file_keys(); // the proposed F1.pcx is gone from the field
    for (const char c : std::string("F1.pcx"))
        script_key(0, c);
    select(); // the field holds what it held when the selector came: chosen
    pal_force();
    expect_batch("force -p '" + files.root + "grey.pal' '" + files.root + "a.pcx'", {"F1.pcx"});
}

} // namespace
