// Many images at once in the real program: files named on the command line
// (one shown as the view command shows it, several the images of the next
// Blend), a file that cannot be read named in an alert, and the image
// selector of Blend taking many files at a time by Ctrl+A, Shift+click and
// Ctrl+click, ended by Done or by Escape, and keeping its scroll position.
// Every output is compared byte for byte with what the batch command writes
// from the same inputs. With HS_SCREENSHOT_DIR set, the selector with marked
// files and the alert of files left out are written there.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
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

constexpr int PARK_X = 2, PARK_Y = 197; // below every button
// The buttons of the selector for many, in the bottom row: "All" 40 wide at
// 28, "Done" 38 wide at 254.
constexpr int ALL_BUTTON_X = 28 + 20, DONE_BUTTON_X = 254 + 19, MANY_BUTTON_Y = SELECT_Y;
// The list of slots, inside its frame.
constexpr int LIST_X1 = 1, LIST_X2 = 318, LIST_Y1 = 45, LIST_Y2 = 178;

// The samples, and as many differently named copies as a test needs.
const char *const SAMPLES[] = {"photo1.pcx", "photo2.pcx", "shapes.pcx", "twins.pcx",
                               "gradient.pcx"};

bool same_area(const Shot &a, const Shot &b, int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; y++)
        for (int x = x1; x <= x2; x++)
            if (a.at(x, y) != b.at(x, y)) return false;
    return true;
}

class ManyImages : public E2eFolderTest {
  protected:
    void start(const std::vector<std::string> &args = {}) {
        ASSERT_TRUE(x.start(e2e_program("huesmith"), args));
        ASSERT_TRUE(x.wait_window()) << x.program_stderr();
        x.move(PARK_X, PARK_Y);
    }
    // The main screen of a program started without files, for main_loop_up.
    void start_plain() {
        start();
        main_screen = x.capture_stable();
    }
    // Copies n samples in as img01.pcx, img02.pcx, ... (the samples in turn).
    std::vector<std::string> numbered_images(int n) {
        std::vector<std::string> names;
        for (int i = 0; i < n; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "img%02d.pcx", i + 1);
            EXPECT_TRUE(x.copy_in(sample(SAMPLES[i % 5]), name));
            names.emplace_back(name);
        }
        return names;
    }
    Shot wait_selector() {
        const Shot s = wait_for(
            [&](const Shot &now) { return selector_up(now) && title_row(now) != last_title; });
        if (s.valid()) last_title = title_row(s);
        return s;
    }
    bool back_at_main_loop() {
        x.move(PARK_X, PARK_Y);
        last_title.clear();
        return wait_for([&](const Shot &s) { return main_loop_up(s, main_screen); }).valid();
    }
    void press_to_leave(int px, int py) {
        EXPECT_TRUE(press_until(
            px, py,
            [&](const Shot &now) { return !selector_up(now) || title_row(now) != last_title; }))
            << "the selector stayed after a press at " << px << ", " << py;
    }
    // Clicks slot s with the modifier held (or none) until the list changes.
    void click_slot(int s, const char *modifier = nullptr) {
        x.move(slot_x(s), slot_y(s));
        const Shot before = x.capture_stable();
        if (modifier) x.hold_key(modifier, true);
        EXPECT_TRUE(press_until(slot_x(s), slot_y(s),
                                [&](const Shot &now) {
                                    return !same_area(now, before, LIST_X1, LIST_Y1, LIST_X2,
                                                      LIST_Y2);
                                }))
            << "slot " << s << " did not change the list";
        if (modifier) x.hold_key(modifier, false);
    }
    // Answers every output's selector as proposed, then quits.
    void name_outputs_and_quit(int outputs) {
        for (int i = 1; i <= outputs; i++) {
            ASSERT_TRUE(wait_selector().valid()) << "no selector for output " << i;
            x.key("Return");
        }
        ASSERT_TRUE(back_at_main_loop());
        x.key("q");
        const int status = x.wait_exit();
        ASSERT_TRUE(exited_with(status, 0)) << x.program_stderr();
    }
    void answer_length(const char *length) {
        ASSERT_TRUE(wait_for(number_dialog_up).valid()) << "no number dialog";
        last_title.clear();
        x.type(length);
        x.key("Return");
    }
    std::map<std::string, std::string> outputs(const std::vector<std::string> &inputs) {
        std::map<std::string, std::string> files = files_of(folder);
        for (const std::string &name : inputs)
            files.erase(name);
        return files;
    }
    std::map<std::string, std::string> batch(std::vector<std::string> args) {
        const fs::path out = fs::path(folder) / ".batch";
        fs::create_directory(out);
        args.insert(args.begin() + 1, {"-o", out.string()});
        const int status =
            run_in(folder, fs::path(folder) / ".batch-stderr", e2e_program("huesmith-batch"), args);
        EXPECT_TRUE(exited_with(status, 0)) << read_bytes(fs::path(folder) / ".batch-stderr");
        return files_of(out);
    }
    void expect_batch_outputs(const std::vector<std::string> &inputs,
                              std::vector<std::string> batch_args) {
        const std::map<std::string, std::string> got = outputs(inputs);
        const std::map<std::string, std::string> want = batch(std::move(batch_args));
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(got.size(), want.size());
        for (const auto &[name, bytes] : want) {
            const auto it = got.find(name);
            ASSERT_NE(it, got.end()) << "the program wrote no " << name;
            EXPECT_TRUE(it->second == bytes) << name << " differs from the batch output";
        }
    }

    Shot main_screen;
    std::vector<uint32_t> last_title;
};

// Two images named on the command line are Blend's images: no selector asks
// for them, and the outputs are the batch command's.
TEST_F(ManyImages, TwoFilesGivenAreTheImagesOfTheNextBlend) {
    ASSERT_EQ(
        std::system(("convert '" + sample("photo1.pcx") + "' 'PNG8:" + folder + "/a.png'").c_str()),
        0);
    ASSERT_EQ(
        std::system(("convert '" + sample("photo2.pcx") + "' '" + folder + "/b.gif'").c_str()), 0);
    start({"a.png", "b.gif"});
    // "2 images given: b, f or a takes them" on the text line.
    main_screen = wait_for([](const Shot &s) { return work_text_cells(s, 8) == 36; });
    ASSERT_TRUE(main_screen.valid()) << "the text line does not tell of the files given";
    x.key("b");
    answer_length("64"); // the number dialog comes first: no image selector came
    name_outputs_and_quit(2);
    expect_batch_outputs({"a.png", "b.gif"}, {"blend", "-n", "64", "a.png", "b.gif"});
}

// One file named on the command line is shown as the view command shows it.
TEST_F(ManyImages, OneFileGivenIsShownAsTheViewCommandShowsIt) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    start_plain();
    x.key("v");
    ASSERT_TRUE(wait_selector().valid()) << "no selector for View";
    x.key("Down");
    x.key("Return"); // photo1.pcx, the only file
    ASSERT_TRUE(back_at_main_loop());
    const Shot viewed = x.capture_stable();
    ASSERT_FALSE(same_area(viewed, main_screen, 0, WORK_TOP, SCREEN_W - 1, WORK_BOTTOM));
    x.key("q");
    ASSERT_TRUE(exited_with(x.wait_exit(), 0)) << x.program_stderr();

    start({"photo1.pcx"});
    // The pointer is parked again each time: start-up centres it, maybe
    // after the first parking.
    const Shot given = wait_for([&](const Shot &now) {
        x.move(PARK_X, PARK_Y);
        return same_area(now, viewed, 0, 0, SCREEN_W - 1, WORK_BOTTOM);
    });
    EXPECT_TRUE(given.valid()) << "the file given is not shown as View shows it";
    x.key("q");
    EXPECT_TRUE(exited_with(x.wait_exit(), 0)) << x.program_stderr();
}

// A file that does not exist and a folder are each named in an alert; the
// program starts and shows the one file left.
TEST_F(ManyImages, FilesThatCannotBeReadAreNamedAndTheProgramStillStarts) {
    ASSERT_TRUE(x.copy_in(sample("photo1.pcx")));
    fs::create_directory(fs::path(folder) / "sub");
    start({"gone.pcx", "sub", "photo1.pcx"});
    // "Can't read", the name, the reason: the widest is the reason.
    const int missing = static_cast<int>(std::string("No such file or directory").size());
    ASSERT_TRUE(wait_for([&](const Shot &s) { return alert_up(s, missing, 3); }).valid())
        << "no alert for gone.pcx";
    x.key("Return");
    const int directory = static_cast<int>(std::string("Is a directory").size());
    ASSERT_TRUE(wait_for([&](const Shot &s) { return alert_up(s, directory, 3); }).valid())
        << "no alert for the folder sub";
    x.key("Return");
    x.move(PARK_X, PARK_Y);
    const Shot shown = wait_for([&](const Shot &s) {
        constexpr int rows = WORK_TEXT_Y - WORK_TOP;
        return !alert_up(s, directory, 3) &&
               count(s, 0, WORK_TOP, SCREEN_W - 1, WORK_TEXT_Y - 1, 0) < SCREEN_W * rows - 1000;
    });
    EXPECT_TRUE(shown.valid()) << "photo1.pcx is not shown";
    x.key("q");
    EXPECT_TRUE(exited_with(x.wait_exit(), 0)) << x.program_stderr();
}

// 42 images in the folder: Ctrl+A marks them all, Select takes the first 40
// (Blend's limit) and names the two left out; the Blend of 40 takes six key
// presses before its outputs are named.
TEST_F(ManyImages, BlendOfFortyByCtrlAAndSelect) {
    const std::vector<std::string> images = numbered_images(42);
    start_plain();
    x.key("b");
    ASSERT_TRUE(wait_selector().valid()) << "no selector for Blender 1";
    const Shot unmarked = x.capture_stable();
    x.chord("Control_L", "a");
    const Shot marked = wait_for([&](const Shot &now) {
        return selector_up(now) && !same_area(now, unmarked, LIST_X1, LIST_Y1, LIST_X2, LIST_Y2);
    });
    ASSERT_TRUE(marked.valid()) << "Ctrl+A marked nothing";
    e2e_save_if_asked(marked, "many-marked.png");
    // Every slot is marked: the check mark stands where the name began.
    for (int s = 0; s < 32; s++) {
        const int cell_x = slot_x(s) - 40, cell_y = slot_y(s) - 4;
        EXPECT_FALSE(same_area(marked, unmarked, cell_x, cell_y, cell_x + 7, cell_y + 7))
            << "slot " << s << " shows no mark";
    }
    x.key("Return");
    // "Room for 40 images; left out:", img41.pcx, img42.pcx.
    const Shot left_out = wait_for([](const Shot &s) { return alert_up(s, 29, 3); });
    ASSERT_TRUE(left_out.valid()) << "no alert naming the files left out";
    e2e_save_if_asked(left_out, "many-left-out.png");
    x.key("Return");
    answer_length("100");
    name_outputs_and_quit(40);
    std::vector<std::string> args = {"blend", "-n", "100"};
    args.insert(args.end(), images.begin(), images.begin() + 40);
    expect_batch_outputs(images, args);
}

// By keyboard alone: Down and Enter choose one file, End and Enter another,
// Escape empties the name field and Escape again ends the list.
TEST_F(ManyImages, KeyboardOnlyBlendEndsItsListWithEscape) {
    const std::vector<std::string> images = numbered_images(3);
    start_plain();
    x.key("b");
    ASSERT_TRUE(wait_selector().valid()) << "no selector for Blender 1";
    x.key("Down");
    x.key("Return"); // img01.pcx
    ASSERT_TRUE(wait_selector().valid()) << "no selector for Blender 2";
    x.key("End");
    x.key("Return"); // img03.pcx
    ASSERT_TRUE(wait_selector().valid()) << "no selector for Blender 3";
    x.key("Escape"); // the name field's "*.pcx" goes
    x.key("Escape"); // and the list ends
    answer_length("50");
    name_outputs_and_quit(2);
    expect_batch_outputs(images, {"blend", "-n", "50", "img01.pcx", "img03.pcx"});
}

// Shift+click marks a range, Ctrl+click takes one out of it; Select takes
// the marked files in their listed order, and Done ends the list at the next
// selector, which starts scrolled where the first was left.
TEST_F(ManyImages, ShiftAndCtrlClicksMarkFilesAndDoneEndsTheList) {
    const std::vector<std::string> images = numbered_images(40);
    start_plain();
    x.key("b");
    ASSERT_TRUE(wait_selector().valid()) << "no selector for Blender 1";
    // One column on: slots 0 to 15 show img17.pcx to img32.pcx.
    x.move(FORWARD_X, FORWARD_Y);
    const Shot top = x.capture_stable();
    EXPECT_TRUE(press_until(FORWARD_X, FORWARD_Y, [&](const Shot &now) {
        return !same_area(now, top, LIST_X1, LIST_Y1, LIST_X2, LIST_Y2);
    }));
    x.move(PARK_X, PARK_Y);
    const Shot scrolled = x.capture_stable();
    click_slot(0);               // img17.pcx
    click_slot(3, "Shift_L");    // img17.pcx to img20.pcx
    click_slot(1, "Control_L");  // without img18.pcx
    click_slot(20, "Control_L"); // and img37.pcx
    e2e_save_if_asked(x.capture_stable(), "many-clicked.png");
    press_to_leave(SELECT_X, SELECT_Y);
    const Shot next = wait_selector();
    ASSERT_TRUE(next.valid()) << "no selector for Blender 5";
    EXPECT_TRUE(same_area(next, scrolled, LIST_X1, LIST_Y1, LIST_X2, LIST_Y2))
        << "the next selector does not start where the list was scrolled";
    press_to_leave(DONE_BUTTON_X, MANY_BUTTON_Y);
    answer_length("80");
    name_outputs_and_quit(4);
    expect_batch_outputs(images,
                         {"blend", "-n", "80", "img17.pcx", "img19.pcx", "img20.pcx", "img37.pcx"});
}

// The All button marks every file as Ctrl+A does; Done takes them and ends
// the list without another selector.
TEST_F(ManyImages, AllAndDoneTakeEveryFileListedForForce) {
    const std::vector<std::string> images = numbered_images(3);
    {
        std::FILE *pal = std::fopen((fs::path(folder) / "grey.pal").c_str(), "w");
        ASSERT_NE(pal, nullptr);
        std::fputs("0 0 0\n84 84 84\n168 168 168\n252 252 252\n255 0 255", pal);
        std::fclose(pal);
    }
    start_plain();
    x.key("f");
    ASSERT_TRUE(wait_selector().valid()) << "no selector for the default palette";
    x.key("Down");
    x.key("Return"); // grey.pal
    ASSERT_TRUE(wait_selector().valid()) << "no selector for To be forced 1";
    const Shot unmarked = x.capture_stable();
    EXPECT_TRUE(press_until(ALL_BUTTON_X, MANY_BUTTON_Y, [&](const Shot &now) {
        return !same_area(now, unmarked, LIST_X1, LIST_Y1, LIST_X2, LIST_Y2);
    })) << "All marked nothing";
    press_to_leave(DONE_BUTTON_X, MANY_BUTTON_Y);
    name_outputs_and_quit(3);
    std::vector<std::string> inputs = images;
    inputs.push_back("grey.pal");
    expect_batch_outputs(inputs,
                         {"force", "-p", "grey.pal", "img01.pcx", "img02.pcx", "img03.pcx"});
}

} // namespace
