// The file selector dialog driven by scripted mouse and keys on a memory
// screen: choosing by double click, right click, Select and typing, browsing,
// the parent button, Cancel, the extension buttons, and the limits of the
// caller's buffers. Every call must leave the working directory as it was.
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "filesel/listing.hpp"
#include "filesel/selector.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/unit/filesel_fixture.hpp"

namespace {

using filesel_test::FileTree;
using filesel_test::SelectorTree;

std::string extension_buttons() {
    std::string s;
    for (int o = FILESEL_OBJ_EXT_FIRST; o <= FILESEL_OBJ_EXT_LAST; o++)
        s += std::string(o > FILESEL_OBJ_EXT_FIRST ? "," : "") + filesel_tree[o].spec.string;
    return s;
}

class ExtensionButtons : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(tree.install()); }
    int remember(const char *filter) {
        strcpy(filesel_filter, filter);
        return filesel_remember_extension();
    }
    SelectorTree tree;
};

TEST_F(ExtensionButtons, NewestExtensionStandsFirst) {
    EXPECT_EQ(remember("*.pcx"), 1);
    EXPECT_EQ(extension_buttons(), "pcx,C  ,H  ,TXT,DOC");
    EXPECT_EQ(remember("*.pal"), 1);
    EXPECT_EQ(extension_buttons(), "pal,pcx,C  ,H  ,TXT");
    EXPECT_EQ(remember("*.pcx"), 1);
    EXPECT_EQ(extension_buttons(), "pcx,pal,C  ,H  ,TXT");
    EXPECT_EQ(remember("photo.TXT"), 1);
    EXPECT_EQ(extension_buttons(), "TXT,pcx,pal,C  ,H  ");
}

TEST_F(ExtensionButtons, LongExtensionsAreKeptAsTwoCharactersAndStar) {
    EXPECT_EQ(remember("*.jpeg"), 1);
    EXPECT_EQ(extension_buttons(), "jp*,C  ,H  ,TXT,DOC");
    EXPECT_EQ(remember("x.jpg"), 1);
    EXPECT_EQ(remember("y.jpeg2000"), 1);
    EXPECT_EQ(extension_buttons(), "jp*,jpg,C  ,H  ,TXT");
}

TEST_F(ExtensionButtons, FiltersWithoutExtensionAreNotRemembered) {
    for (const char *filter : {"*.*", "notes", "", "a.*x", "*.", "x."}) {
        const std::string before = extension_buttons();
        EXPECT_EQ(remember(filter), 0) << filter;
        EXPECT_EQ(extension_buttons(), before) << filter;
    }
}

TEST_F(ExtensionButtons, SetFilterMakesThePatternAndRemembers) {
    EXPECT_EQ(filesel_set_filter("pcx"), 1);
    EXPECT_STREQ(filesel_filter, "*.pcx");
    EXPECT_EQ(extension_buttons(), "pcx,C  ,H  ,TXT,DOC");
    EXPECT_EQ(filesel_set_filter("*"), 0);
    EXPECT_STREQ(filesel_filter, "*.*");
}

// The dialog on the memory screen. The dialog fills the screen, so object
// positions are their positions in the tree.
class Selector : public ::testing::Test, protected filesel_test::SelectorClicks {
  protected:
    void SetUp() override {
        test_screen_open(0);
        script_overrun_limit(2000);
        ASSERT_TRUE(tree.install());
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        strcpy(start, cwd);
        for (const char *f : {"a.pcx", "b.pcx", "notes", "c.txt"})
            files.file(f);
        files.dir("sub");
        files.file("sub/s1.pcx");
        files.file("sub/s2.pcx");
        snprintf(path, sizeof path, "%s", files.root.c_str());
        strcpy(name, "*.pcx");
    }
    void TearDown() override { ASSERT_EQ(chdir(start), 0); }

    // Runs the selector over the script written so far.
    int16_t run() {
        int16_t result = -1;
        EXPECT_EQ(filesel_choose(path, name, &result, "Test"), 1);
        char now[4096];
        EXPECT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, cwd) << "working directory not restored";
        return result;
    }
    // Slot s (0 to 31) of the two columns.
    static void click_slot(int s, int buttons = 1) { click(slot_x(s), slot_y(s), buttons); }
    static void click_parent() { click(24, 32); }
    static void click_back() { click(15, 190); }
    static void click_button(int o) { click(60 + 32 * (o - FILESEL_OBJ_ALL) + 8, 25); }
    static void type(const char *text) {
        script_key(KEY_ESC, 27);
        for (const char *c = text; *c; c++)
            script_key(0, static_cast<unsigned char>(*c));
    }
    static void edit_path(const char *text) {
        click(100, 15);
        type(text);
    }

    SelectorTree tree;
    FileTree files;
    char path[FILESEL_PATH_SIZE];
    char name[FILESEL_NAME_SIZE];
    char cwd[4096];   // the working directory each call must restore
    char start[4096]; // the one before the test
};

TEST_F(Selector, DoubleClickOnAFileChoosesIt) {
    click_slot(2); // sub, a.pcx, b.pcx
    click_slot(2);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(path), files.root);
    EXPECT_STREQ(name, "b.pcx");
}

TEST_F(Selector, RightClickOnAFileChoosesIt) {
    click_slot(1, 2);
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "a.pcx");
}

TEST_F(Selector, SelectWithoutTypingChoosesTheClickedFile) {
    click_slot(1);
    click_select();
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "a.pcx");
}

TEST_F(Selector, TypedNameFiltersFirstAndIsChosenBySelectAgain) {
    type("notes");
    click_select();
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(filesel_filter, "notes");
    EXPECT_EQ(filesel_shown_count, 2); // sub and notes

    type("notes");
    click_select();
    click_select();
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "notes");
    EXPECT_EQ(std::string(path), files.root);
}

TEST_F(Selector, TypedPathIsBrowsedAndAFileChosenThere) {
    edit_path((files.root + "sub").c_str()); // no final '/': it gets one
    click_select();
    click_slot(0);
    click_slot(0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(path), files.root + "sub/");
    EXPECT_STREQ(name, "s1.pcx");
}

TEST_F(Selector, ClickingADirectoryEntersItAndParentComesBack) {
    click_slot(0);
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::string(path), files.root + "sub/");
    EXPECT_EQ(filesel_shown_count, 2);

    click_parent();
    click_slot(1, 2);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(path), files.root);
    EXPECT_STREQ(name, "a.pcx");
}

TEST_F(Selector, ParentOfTheRootStaysAtTheRoot) {
    strcpy(path, "/");
    click_parent();
    click_parent();
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(path, "/");
}

TEST_F(Selector, CancelLeavesTheBuffersAsEditedAndTheScreenAsBefore) {
    for (int y = 0; y < 200; y++)
        hline(test_screen(), 0, y, 319, y % 7);
    click_slot(1);
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(name, "a.pcx");
    EXPECT_EQ(std::string(path), files.root);
    int changed = 0;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            changed += test_pixel(x, y) != y % 7;
    EXPECT_EQ(changed, 0);
}

TEST_F(Selector, ReturnActsAsSelect) {
    click_slot(2);
    script_key(KEY_ENTER, 13);
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "b.pcx");
}

// Keys by their scancodes, one frame each.
constexpr int UP = KEY_UP, DOWN = KEY_DOWN, HOME = KEY_HOME, END = KEY_END, PGUP = KEY_PGUP,
              PGDN = KEY_PGDN;

void press_keys(const std::vector<int> &scancodes) {
    for (int k : scancodes)
        script_key(k, 0);
}

struct MoveCase {
    const char *name;
    std::vector<int> keys; // Enter follows
    const char *chosen;
    int scroll;
};

// sub, a.pcx, b.pcx, then m10.pcx to m49.pcx at positions 3 to 42.
TEST_F(Selector, KeysMoveAHighlightThroughTheListAndEnterChoosesIt) {
    for (int i = 0; i < 40; i++)
        files.file(std::string("m").append(std::to_string(10 + i)).append(".pcx"));
    std::vector<int> downs(34, DOWN);
    const MoveCase cases[] = {
        {"the first Down shows it on the first slot shown, the next moves",
         {DOWN, DOWN},
         "a.pcx",
         0},
        {"Up stops at the top", {DOWN, DOWN, UP, UP, UP, DOWN, DOWN}, "b.pcx", 0},
        {"Down past the second column scrolls by one", downs, "m40.pcx", 16},
        {"End goes to the last entry", {END}, "m49.pcx", 16},
        {"End stays there", {END, DOWN, PGDN}, "m49.pcx", 16},
        {"PageDown moves by a column of 16", {HOME, PGDN, PGDN}, "m39.pcx", 16},
        {"PageUp too, scrolling back", {END, PGUP, PGUP}, "m17.pcx", 0},
        {"PageDown without a highlight starts at the first slot shown", {PGDN}, "m23.pcx", 0},
        {"Home after End", {END, HOME, DOWN}, "a.pcx", 0},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        script_reset();
        strcpy(name, "*.pcx");
        press_keys(c.keys);
        script_key(KEY_ENTER, 13);
        EXPECT_EQ(run(), 1);
        EXPECT_STREQ(name, c.chosen);
        EXPECT_EQ(std::string(path), files.root);
        EXPECT_EQ(filesel_scroll, c.scroll);
    }
}

TEST_F(Selector, EnterOnAHighlightedFolderEntersItAndTheHighlightGoes) {
    press_keys({DOWN});
    script_key(KEY_ENTER, 13); // sub
    script_key(KEY_ENTER, 13); // no highlight in the new listing: Select, the pattern not chosen
    press_keys({DOWN, DOWN});
    script_key(KEY_ENTER, 13);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(path), files.root + "sub/");
    EXPECT_STREQ(name, "s2.pcx");
}

TEST_F(Selector, TheHighlightedSlotIsShownInvertedAndOnlyIt) {
    std::vector<int> before, after;
    int polls = 0;
    // The background of slot 0 (sub) and slot 1 (a.pcx) in the left column.
    auto blank = [](int s) { return test_count(8, 48 + 8 * s, 150, 55 + 8 * s, 0); };
    script_on_poll([&] {
        if (polls == 2) before = {blank(0), blank(1)};
        if (polls == 6) after = {blank(0), blank(1)};
        polls++;
    });
    script_idle(3);
    press_keys({DOWN, DOWN});
    script_idle(3);
    click_cancel();
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_GT(before[1], 500);
    EXPECT_LT(after[1], before[1] / 4) << "the highlighted slot's background takes the ink";
    EXPECT_EQ(after[0], before[0]) << "the slot above stays as it was";
}

TEST_F(Selector, TheWheelScrollsByAColumn) {
    for (int i = 0; i < 60; i++)
        files.file(std::string("m").append(std::to_string(10 + i)).append(".pcx"));
    script_wheel(-1); // towards the user: on
    click_slot(3);
    click_slot(3);
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "m26.pcx");

    script_reset();
    strcpy(name, "*.pcx");
    script_wheel(-5); // stops at 32, where the last column shows
    script_wheel(1);  // back by one
    click_slot(0);
    click_slot(0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(filesel_scroll, 16);
    EXPECT_STREQ(name, "m23.pcx");
}

TEST_F(Selector, ATypedFolderNameFollowedBySelectEntersTheFolder) {
    type("sub");
    click_select();
    click_slot(0);
    click_slot(0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(path), files.root + "sub/");
    EXPECT_STREQ(name, "s1.pcx");

    script_reset();
    strcpy(name, "*.pcx");
    type("..");
    script_key(KEY_ENTER, 13);
    click_slot(1, 2);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(std::string(path), files.root);
    EXPECT_STREQ(name, "a.pcx");
}

TEST_F(Selector, ControlCharactersNeverStandInAChosenName) {
    type("x\x03y\x01.pcx");
    click_select();
    click_select();
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "xy.pcx");

    script_reset();
    strcpy(name, "a\x03.pcx"); // a caller's name, chosen as it stands
    click_select();
    click_cancel();
    EXPECT_EQ(run(), 0);
}

TEST_F(Selector, TitleIsCentredAndKeptInsideTheDialog) {
    click_cancel();
    run(); // "Test"
    EXPECT_EQ(filesel_tree[FILESEL_OBJ_TITLE].w, 32);
    EXPECT_EQ(filesel_tree[FILESEL_OBJ_TITLE].x, 144);
    const std::string longer(50, 't');
    int16_t result = -1;
    click_cancel();
    filesel_choose(path, name, &result, longer.c_str());
    EXPECT_EQ(filesel_tree[FILESEL_OBJ_TITLE].w, 320);
    EXPECT_EQ(filesel_tree[FILESEL_OBJ_TITLE].x, 0);
}

TEST_F(Selector, EmptyPathStartsInTheWorkingDirectory) {
    ASSERT_EQ(chdir(files.root.c_str()), 0);
    strcpy(cwd, files.root.c_str());
    cwd[strlen(cwd) - 1] = '\0';
    path[0] = '\0';
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::string(path), files.root);
    EXPECT_STREQ(filesel_filter, "*.pcx");
    EXPECT_STREQ(filesel_tree[FILESEL_OBJ_EXT_FIRST].spec.string, "pcx");
    EXPECT_EQ(filesel_shown_count, 3); // sub, a.pcx, b.pcx
}

struct StartCase {
    const char *path; // below the test's root
    const char *name;
    const char *shown_path;
    const char *filter;
};

TEST_F(Selector, WorkingDirectoryLongerThanAPathIsRestoredAndStartsAtAnAncestor) {
    std::string deep;
    while (files.root.size() + deep.size() < 300)
        deep += std::string(40, 'w') + "/";
    files.dir(deep);
    ASSERT_EQ(chdir((files.root + deep).c_str()), 0);
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    path[0] = '\0';
    click_cancel();
    EXPECT_EQ(run(), 0); // and the 300-character working directory is back
    const std::string shown = path;
    EXPECT_LE(shown.size(), static_cast<size_t>(FILESEL_PATH_MAX));
    EXPECT_EQ((files.root + deep).rfind(shown, 0), 0u) << shown; // an ancestor
    EXPECT_GT(shown.size(), static_cast<size_t>(FILESEL_PATH_MAX - 41));
}

TEST_F(Selector, StartingPathAndFilter) {
    const StartCase cases[] = {
        {"sub/*.pcx", "", "sub/", "*.pcx"}, // the last part is a pattern
        {"sub", "", "sub/", "*.*"},         // a directory without its '/'
        {"notes", "", "", "*.*"},           // a last part without '.': every file
        {"", "", "", "*.*"},
        {"sub/s1.pcx", "p1.pcx", "sub/", "p1.pcx"}, // a file's path: its directory
    };
    for (const StartCase &c : cases) {
        snprintf(path, sizeof path, "%s%s", files.root.c_str(), c.path);
        strcpy(name, c.name);
        click_cancel();
        EXPECT_EQ(run(), 0) << c.path;
        EXPECT_EQ(std::string(path), files.root + c.shown_path) << c.path;
        EXPECT_STREQ(filesel_filter, c.filter) << c.path;
    }
}

TEST_F(Selector, ExtensionButtonFiltersAndFillsTheName) {
    click_button(FILESEL_OBJ_EXT_FIRST + 2); // "H  " after pcx moved to the front
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(name, "*.H  ");
    EXPECT_EQ(filesel_shown_count, 1); // only sub

    click_button(FILESEL_OBJ_ALL);
    click_slot(4, 2); // sub, a.pcx, b.pcx, c.txt, notes
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "notes");
}

TEST_F(Selector, SelectDoesNotChooseAnEmptyNameOrAPattern) {
    click_select(); // "*.pcx": a pattern, not a file
    type("");
    click_select(); // typed: the empty filter lists everything
    click_select(); // nothing to choose
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(filesel_shown_count, 5);
}

// What the user typed or edited is chosen by a second Select whatever it
// holds; the first Select filters by it.
TEST_F(Selector, TypedNameWithPatternCharactersIsChosenBySelectAgain) {
    for (const char *typed : {"img[1].pcx", "what?.pcx", "x*.pcx", "[ab].pcx"}) {
        script_reset();
        snprintf(path, sizeof path, "%s", files.root.c_str());
        strcpy(name, "*.pcx");
        type(typed);
        click_select();
        click_select();
        EXPECT_EQ(run(), 1) << typed;
        EXPECT_STREQ(name, typed);
        EXPECT_EQ(std::string(path), files.root) << typed;
    }
}

struct UntouchedCase {
    const char *what;
    const char *start;     // the caller's name
    void (*steps)();       // before Select, Select and Cancel
    const char *left_name; // the name field at the end
};

// A pattern the selector put into the name field itself (the caller's
// starting name, a filter button's text) names no file: Select, twice, does
// not choose it. Typing the same text over it is no edit.
TEST_F(Selector, PatternTheUserDidNotTypeIsNotChosen) {
    const UntouchedCase cases[] = {
        {"the starting filter", "*.pcx", [] {}, "*.pcx"},
        {"a starting bracket pattern", "[ab].pcx", [] {}, "[ab].pcx"},
        {"the starting filter typed again", "*.pcx", [] { type("*.pcx"); }, "*.pcx"},
        {"a filter button after typing", "*.pcx",
         [] {
             type("img[1].pcx");
             click_button(FILESEL_OBJ_ALL);
         },
         "*.*"},
    };
    for (const UntouchedCase &c : cases) {
        script_reset();
        snprintf(path, sizeof path, "%s", files.root.c_str());
        strcpy(name, c.start);
        c.steps();
        click_select();
        click_select();
        click_cancel();
        EXPECT_EQ(run(), 0) << c.what;
        EXPECT_STREQ(name, c.left_name) << c.what;
    }
}

// The caller's name is chosen by Select at once when it is no pattern (an
// unclosed '[', as in the program's own output name B[.pcx) or when a file of
// that name exists.
TEST_F(Selector, CallersNameThatNamesAFileIsChosenBySelect) {
    files.file("[ab].pcx");
    for (const char *start : {"B[.pcx", "x]y.pcx", "[]", "S1.pcx", "[ab].pcx"}) {
        script_reset();
        snprintf(path, sizeof path, "%s", files.root.c_str());
        strcpy(name, start);
        click_select();
        click_cancel();
        EXPECT_EQ(run(), 1) << start;
        EXPECT_STREQ(name, start);
    }
}

struct ListedFileCase {
    const char *what;
    void (*steps)(const std::string &root); // they end with the choice
    const char *folder;                     // below the root
    const char *name;
};

// Listed: sub, a.pcx, b.pcx; sub holds another a.pcx. A file clicked after
// the path field was edited is the file listed, in the folder it was listed in.
TEST_F(Selector, ClickedFileIsTakenFromTheFolderItWasListedIn) {
    files.file("sub/a.pcx");
    const ListedFileCase cases[] = {
        {"double click",
         [](const std::string &root) {
             edit_path((root + "sub/").c_str());
             click_slot(1);
             click_slot(1);
         },
         "", "a.pcx"},
        {"right click",
         [](const std::string &root) {
             edit_path((root + "sub/").c_str());
             click_slot(1, 2);
         },
         "", "a.pcx"},
        {"click then Select",
         [](const std::string &root) {
             edit_path((root + "sub/").c_str());
             click_slot(1);
             click_select();
         },
         "", "a.pcx"},
        {"the path edited between the two clicks",
         [](const std::string &root) {
             click_slot(2);
             edit_path((root + "sub/").c_str());
             click_slot(2);
         },
         "", "b.pcx"},
        {"a folder that does not exist",
         [](const std::string &root) {
             edit_path((root + "nowhere/").c_str());
             click_slot(1);
             click_slot(1);
         },
         "", "a.pcx"},
        {"a relative path",
         [](const std::string &) {
             edit_path("sub/");
             click_slot(2, 2);
         },
         "", "b.pcx"},
        {"another object, Select, then a double click",
         [](const std::string &root) {
             edit_path((root + "sub/").c_str());
             click_slot(20); // a blank slot
             click_select(); // goes to sub: a.pcx, s1.pcx, s2.pcx
             click_slot(1);
             click_slot(1);
         },
         "sub/", "s1.pcx"},
    };
    for (const ListedFileCase &c : cases) {
        script_reset();
        snprintf(path, sizeof path, "%s", files.root.c_str());
        strcpy(name, "*.pcx");
        c.steps(files.root);
        EXPECT_EQ(run(), 1) << c.what;
        EXPECT_EQ(std::string(path), files.root + c.folder) << c.what;
        EXPECT_STREQ(name, c.name) << c.what;
        struct stat st;
        EXPECT_TRUE(stat((std::string(path) + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            << c.what;
    }
}

TEST_F(Selector, FirstClickOnAFilePutsTheListedFolderBackIntoThePathField) {
    edit_path((files.root + "sub/").c_str());
    click_slot(1);
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::string(path), files.root);
    EXPECT_STREQ(name, "a.pcx");
}

// Select after a path typed in an earlier run of the dialog (left by a click
// on a blank slot) goes to that path instead of choosing the name there.
TEST_F(Selector, SelectGoesToAPathTypedBeforeAnotherClick) {
    files.file("sub/a.pcx");
    click_slot(1); // a.pcx
    edit_path((files.root + "sub/").c_str());
    click_slot(20);
    click_select();
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::string(path), files.root + "sub/");
    EXPECT_EQ(filesel_shown_count, 3); // a.pcx, s1.pcx, s2.pcx of sub
}

TEST_F(Selector, BlankSlotDoesNothing) {
    click_slot(20);
    click_slot(20);
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(name, "*.pcx");
}

TEST_F(Selector, ScrollingForgetsTheFirstClick) {
    for (int i = 0; i < 40; i++)
        files.file(std::string("m").append(std::to_string(10 + i)).append(".pcx"));
    click_slot(3);   // a.pcx b.pcx m10 ...: m10.pcx
    click_forward(); // the slot now shows another file
    click_slot(3);   // a first click again: m26.pcx is only named
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_STREQ(name, "m26.pcx");

    click_forward();
    click_back();
    click_slot(3);
    click_slot(3);
    EXPECT_EQ(run(), 1);
    EXPECT_STREQ(name, "m10.pcx");
}

TEST_F(Selector, AppendThatWouldOverflowThePathDoesNothing) {
    std::string deep;
    while (files.root.size() + deep.size() < 230)
        deep += "p/";
    deep += std::string(250 - files.root.size() - deep.size() - 1, 'q') + "/";
    files.dir(deep + "child_dir_long");
    snprintf(path, sizeof path, "%s%s", files.root.c_str(), deep.c_str());
    ASSERT_EQ(strlen(path), 250u);
    click_slot(0);          // 250 + 14 + 1 does not fit
    edit_path("relative/"); // cannot be made absolute within 255
    click_select();
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::string(path), files.root + deep);
    EXPECT_EQ(filesel_shown_count, 1);
}

TEST_F(Selector, DirectoryLinkedToItselfIsEnteredUntilThePathIsFull) {
    files.link(".", "aaself"); // listed before sub
    for (int i = 0; i < 60; i++)
        click_slot(0);
    click_cancel();
    EXPECT_EQ(run(), 0);
    const std::string shown = path;
    EXPECT_LE(shown.size(), static_cast<size_t>(FILESEL_PATH_MAX));
    EXPECT_GT(shown.size(), static_cast<size_t>(FILESEL_PATH_MAX - 7)); // one more would not fit
    EXPECT_EQ(shown.substr(shown.size() - 7), "aaself/");
}

struct HostileCase {
    const char *what;
    void (*make)(FileTree &);
};

// Each directory is browsed by clicks on its first slots, scrolled and left;
// what comes back must fit the caller's buffers and name a directory.
TEST_F(Selector, HostileDirectoriesAreBrowsedSafely) {
    const HostileCase cases[] = {
        {"long names",
         [](FileTree &t) {
             t.dir(std::string(200, 'd'));
             t.file(std::string(200, 'd') + "/" + std::string(120, 'e') + ".pcx");
             t.file(std::string(200, 'f') + ".pcx");
         }},
        {"bytes that are not UTF-8",
         [](FileTree &t) {
             t.dir("\x80\x81\xfe");
             t.file("\x80\x81\xfe/\xff.pcx");
             t.file("\xc3(\x01.pcx");
         }},
        {"1000 entries",
         [](FileTree &t) {
             for (int i = 0; i < 1000; i++)
                 t.file(std::string("e").append(std::to_string(i)).append(".pcx"));
         }},
        {"an unreadable subdirectory",
         [](FileTree &t) {
             t.dir("aa_locked");
             t.file("aa_locked/inside.pcx");
             chmod((t.root + "aa_locked").c_str(), 0);
         }},
        {"links: a loop, a broken one, one to a directory",
         [](FileTree &t) {
             t.link("aa_loop", "aa_loop");
             t.link("nowhere.pcx", "aa_broken.pcx");
             t.link("/", "aa_root");
         }},
    };
    for (const HostileCase &c : cases) {
        FileTree tree;
        c.make(tree);
        script_reset();
        snprintf(path, sizeof path, "%s", tree.root.c_str());
        strcpy(name, "*.*");
        for (int s : {0, 0, 1, 2})
            click_slot(s);
        click_forward();
        click_forward();
        click_slot(17, 2);
        click_back();
        click_slot(1, 2);
        click_cancel();
        const int16_t result = run();
        EXPECT_TRUE(result == 0 || result == 1) << c.what;
        const size_t p = strnlen(path, FILESEL_PATH_SIZE), n = strnlen(name, FILESEL_NAME_SIZE);
        EXPECT_LE(p, static_cast<size_t>(FILESEL_PATH_MAX)) << c.what;
        EXPECT_LE(n, static_cast<size_t>(FILESEL_NAME_MAX)) << c.what;
        ASSERT_GT(p, 0u) << c.what;
        EXPECT_EQ(path[p - 1], '/') << c.what;
        if (result == 1) {
            EXPECT_LE(p + n, static_cast<size_t>(FILESEL_PATH_MAX)) << c.what;
        }
        struct stat st;
        EXPECT_TRUE(stat(path, &st) == 0 && S_ISDIR(st.st_mode)) << c.what << ": " << path;
    }
}

TEST_F(Selector, OverLongCallerTextsAreCut) {
    memset(name, 'n', sizeof name); // no NUL anywhere
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(strlen(name), static_cast<size_t>(FILESEL_NAME_MAX));
}

} // namespace
