// A choice of many files: the rules of the marks (a click, Ctrl, Shift, All,
// the order and the limit), and the selector for many driven by scripted
// mouse and keys on a memory screen: Ctrl+A, Shift and Ctrl clicks, Select,
// Done, Escape, Cancel, a typed name, and the scroll position kept from one
// call to the next.
#include <gtest/gtest.h>

#include <allegro.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "filesel/listing.hpp"
#include "filesel/marks.hpp"
#include "filesel/selector.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/unit/filesel_fixture.hpp"
#include "ui/types.hpp"

namespace {

using filesel_test::FileTree;
using filesel_test::SelectorTree;

// The marks as a string of the shown positions: '*' marked, '.' markable, ' ' not.
std::string shown(const FileselMarks &marks) {
    std::string s;
    for (size_t p = 0; p < marks.markable.size(); p++)
        s += marks.marked[p] ? '*' : marks.markable[p] ? '.' : ' ';
    return s;
}

struct Click {
    int position, bits;
};
struct MarksCase {
    const char *name;
    std::vector<Click> clicks;
    const char *marked; // shown() after the clicks
    int anchor;
};

// Positions 0 and 1 are folders, 5 a file that cannot be chosen, 2 to 4 and
// 6 to 9 files.
TEST(FileselMarks, ClicksCtrlAndShiftMarkAsTheRulesSay) {
    constexpr int T = FILESEL_MARK_TOGGLE, R = FILESEL_MARK_RANGE;
    const MarksCase cases[] = {
        {"none at first", {}, "  ... ....", -1},
        {"a click marks its file alone", {{3, 0}, {7, 0}}, "  ... .*..", 7},
        {"Ctrl adds and takes away", {{3, 0}, {7, T}, {9, T}, {3, T}}, "  ... .*.*", 3},
        {"Shift marks from the anchor, the unmarkable left out", {{3, 0}, {8, R}}, "  .** ***.", 3},
        {"Shift backwards, replacing the marks", {{9, T}, {6, 0}, {2, R}}, "  *** *...", 6},
        {"a second Shift keeps the anchor", {{4, 0}, {8, R}, {2, R}}, "  *** ....", 4},
        {"Ctrl+Shift adds a range", {{2, 0}, {7, T}, {9, T | R}}, "  *.. .***", 7},
        {"Shift without an anchor marks the file alone", {{8, R}}, "  ... ..*.", 8},
        {"folders, unchoosable files and outside count for nothing",
         {{3, 0}, {0, 0}, {5, T}, {-1, 0}, {10, T}},
         "  .*. ....",
         3},
    };
    for (const MarksCase &c : cases) {
        FileselMarks marks;
        filesel_marks_reset(&marks, {0, 0, 1, 1, 1, 0, 1, 1, 1, 1});
        for (const Click &click : c.clicks)
            filesel_marks_click(&marks, click.position, click.bits);
        EXPECT_EQ(shown(marks), c.marked) << c.name;
        EXPECT_EQ(marks.anchor, c.anchor) << c.name;
        EXPECT_EQ(filesel_marks_count(marks),
                  static_cast<int>(std::count(c.marked, c.marked + strlen(c.marked), '*')))
            << c.name;
    }
}

TEST(FileselMarks, AllMarksEveryMarkableFileAndTheLimitSplitsInListedOrder) {
    FileselMarks marks;
    filesel_marks_reset(&marks, {0, 1, 1, 0, 1, 1, 1});
    EXPECT_EQ(filesel_marks_all(&marks), 5);
    EXPECT_EQ(shown(marks), " ** ***");
    EXPECT_EQ(marks.anchor, 1);
    const FileselMarksTaken three = filesel_marks_taken(marks, 3);
    EXPECT_EQ(three.taken, (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(three.left_out, (std::vector<int32_t>{5, 6}));
    const FileselMarksTaken room = filesel_marks_taken(marks, 40);
    EXPECT_EQ(room.taken, (std::vector<int32_t>{1, 2, 4, 5, 6}));
    EXPECT_TRUE(room.left_out.empty());
    EXPECT_TRUE(filesel_marks_taken(marks, 0).taken.empty());
    // Ctrl clicks in any order are taken in the listed order.
    filesel_marks_reset(&marks, {1, 1, 1, 1});
    for (const int p : {3, 0, 2})
        filesel_marks_click(&marks, p, FILESEL_MARK_TOGGLE);
    EXPECT_EQ(filesel_marks_taken(marks, 2).taken, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(filesel_marks_taken(marks, 2).left_out, (std::vector<int32_t>{3}));
    // A new list has no marks.
    filesel_marks_reset(&marks, {1, 1});
    EXPECT_EQ(filesel_marks_count(marks), 0);
    EXPECT_EQ(filesel_marks_all(&marks), 2);
    filesel_marks_reset(&marks, {});
    EXPECT_EQ(filesel_marks_all(&marks), 0);
    EXPECT_EQ(marks.anchor, -1);
}

// The selector for many on the memory screen. Listed with "*.pcx": sub, then
// a.pcx, b.pcx, m10.pcx ... m49.pcx (positions 1 to 42).
class ManySelector : public ::testing::Test, protected filesel_test::SelectorClicks {
  protected:
    void SetUp() override {
        test_screen_open(0);
        script_overrun_limit(2000);
        ASSERT_TRUE(tree.install());
        ASSERT_NE(getcwd(start, sizeof start), nullptr);
        for (const char *f : {"a.pcx", "b.pcx", "notes"})
            files.file(f);
        for (int i = 0; i < 40; i++)
            files.file(std::string("m").append(std::to_string(10 + i)).append(".pcx"));
        files.dir("sub");
        files.file("sub/s1.pcx");
        many.limit = 40;
    }
    void TearDown() override { ASSERT_EQ(chdir(start), 0); }

    int16_t run() {
        snprintf(path, sizeof path, "%s", files.root.c_str());
        strcpy(name, "*.pcx");
        int16_t result = -1;
        EXPECT_EQ(filesel_choose_many(path, name, &result, "Many", &many), 1);
        char now[4096];
        EXPECT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, start) << "working directory not restored";
        return result;
    }
    static void click_slot(int s, int held = 0) {
        if (held) script_hold(held, 1);
        click(slot_x(s), slot_y(s));
        if (held) script_hold(held, 0);
    }
    static void click_all() { click(48, 190); }
    static void click_done() { click(273, 190); }
    static void ctrl_a() {
        script_hold(KEY_LCONTROL, 1);
        script_key(KEY_A, 1);
        script_hold(KEY_LCONTROL, 0);
    }
    static void escape() { script_key(KEY_ESC, 27); }
    // m10.pcx ... for i from first to last.
    static std::vector<std::string> m(int first, int last) {
        std::vector<std::string> names;
        for (int i = first; i <= last; i++)
            names.push_back(std::string("m").append(std::to_string(i)).append(".pcx"));
        return names;
    }
    static std::vector<std::string> with(std::vector<std::string> front,
                                         const std::vector<std::string> &back) {
        front.insert(front.end(), back.begin(), back.end());
        return front;
    }

    SelectorTree tree;
    FileTree files;
    FileselMany many = {};
    char path[FILESEL_PATH_SIZE];
    char name[FILESEL_NAME_SIZE];
    char start[4096];
};

TEST_F(ManySelector, CtrlAAndSelectTakeEveryFileInListedOrderUpToTheLimit) {
    many.limit = 5;
    ctrl_a();
    click_select();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(many.names, with({"a.pcx", "b.pcx"}, m(10, 12)));
    EXPECT_EQ(many.left_out, m(13, 49));
    EXPECT_EQ(many.ended, 0);
    EXPECT_STREQ(name, "a.pcx");
    EXPECT_EQ(std::string(path), files.root);
}

TEST_F(ManySelector, AllAndDoneTakeEveryFileAndEndTheList) {
    click_all();
    click_done();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(many.names, with({"a.pcx", "b.pcx"}, m(10, 47)));
    EXPECT_EQ(many.left_out, m(48, 49));
    EXPECT_EQ(many.ended, 1);
}

// a.pcx plain, Shift to m11.pcx, Ctrl off b.pcx, Ctrl on m20.pcx: in listed order.
TEST_F(ManySelector, ShiftAndCtrlClicksMarkARangeAndSingleFiles) {
    click_slot(1);
    click_slot(4, KEY_LSHIFT);
    click_slot(2, KEY_LCONTROL);
    click_slot(13, KEY_RCONTROL);
    click_select();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(many.names, (std::vector<std::string>{"a.pcx", "m10.pcx", "m11.pcx", "m20.pcx"}));
    EXPECT_TRUE(many.left_out.empty());
    EXPECT_EQ(many.ended, 0);
}

TEST_F(ManySelector, TheMarkedSlotsCarryTheCheckMarkAndTheNameMovesOneCell) {
    std::string slot_text;
    uint8_t folder_flags = 0, file_flags = 0;
    ctrl_a();
    script_idle(3);
    script_on_poll([&] {
        if (filesel_tree[FILESEL_OBJ_FORWARD].flags & OBJ_FLAG_LAST) return; // not the many tree
        slot_text = filesel_tree[FILESEL_OBJ_SLOT_FIRST + 1].spec.string;
        folder_flags = filesel_tree[FILESEL_OBJ_SLOT_FIRST].flags;
        file_flags = filesel_tree[FILESEL_OBJ_SLOT_FIRST + 1].flags;
    });
    click_cancel();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(slot_text, " a.pcx");
    EXPECT_TRUE(file_flags & OBJ_FLAG_CHECKED);
    EXPECT_FALSE(folder_flags & OBJ_FLAG_CHECKED);
    // The one-file selector's tree has no buttons after its last object, and no marks.
    EXPECT_TRUE(filesel_tree[FILESEL_OBJ_FORWARD].flags & OBJ_FLAG_LAST);
    EXPECT_FALSE(filesel_tree[FILESEL_OBJ_SLOT_FIRST + 1].flags & OBJ_FLAG_CHECKED);
}

struct EndCase {
    const char *name;
    void (*script)();
    int16_t result, ended;
    size_t names;
};

TEST_F(ManySelector, DoneEscapeAndCancelEndTheList) {
    const EndCase cases[] = {
        {"Escape empties the name field, Escape again is Done",
         [] {
             escape();
             escape();
         },
         0, 1, 0},
        {"Done with marks takes them",
         [] {
             click_slot(1);
             click_slot(2, KEY_LCONTROL);
             escape();
             escape();
         },
         1, 1, 2},
        {"Done takes a name typed after the marks alone",
         [] {
             ctrl_a();
             escape();
             for (const char c : std::string("m33.pcx"))
                 script_key(0, c);
             click_done();
         },
         1, 1, 1},
        {"Done takes no pattern typed",
         [] {
             escape();
             for (const char c : std::string("m3*.pcx"))
                 script_key(0, c);
             click_done();
         },
         0, 1, 0},
        {"Cancel takes none of the marks",
         [] {
             ctrl_a();
             click_cancel();
         },
         0, 1, 0},
        {"a double click chooses one file and the list goes on",
         [] {
             ctrl_a();
             click_slot(3);
             click_slot(3);
         },
         1, 0, 1},
    };
    for (const EndCase &c : cases) {
        script_reset();
        c.script();
        many = {};
        many.limit = 40;
        EXPECT_EQ(run(), c.result) << c.name;
        EXPECT_EQ(many.ended, c.ended) << c.name;
        EXPECT_EQ(many.names.size(), c.names) << c.name;
    }
}

// A name typed after marking is Select's, by the one-file rules: it filters,
// then Select chooses it alone.
TEST_F(ManySelector, ANameTypedAfterTheMarksIsChosenAlone) {
    ctrl_a();
    escape();
    for (const char c : std::string("b.pcx"))
        script_key(0, c);
    click_select();
    click_select();
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(many.names, (std::vector<std::string>{"b.pcx"}));
    EXPECT_EQ(many.ended, 0);
}

// A folder typed in the path field after marking is gone to by Select, as
// in any selector; the marks of the folder left go.
TEST_F(ManySelector, AFolderTypedAfterTheMarksIsEnteredBySelect) {
    ctrl_a();
    click(100, 15); // the path field
    escape();
    for (const char c : files.root + "sub/")
        script_key(0, c);
    click_select();
    click_done();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(std::string(path), files.root + "sub/");
    EXPECT_TRUE(many.names.empty());
    EXPECT_EQ(many.ended, 1);
}

// The next call on the same record starts where the first left the list:
// slot 0 then shows m23.pcx (position 16); a new record starts at the top.
TEST_F(ManySelector, TheScrollPositionIsKeptFromOneCallToTheNext) {
    click_forward();
    click_slot(0);
    click_slot(0);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(many.names, (std::vector<std::string>{"m23.pcx"}));
    script_reset();
    click_slot(1);
    click_slot(1);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(many.names, (std::vector<std::string>{"m24.pcx"}));
    many = {};
    many.limit = 40;
    script_reset();
    click_slot(1);
    click_slot(1);
    ASSERT_EQ(run(), 1);
    EXPECT_EQ(many.names, (std::vector<std::string>{"a.pcx"}));
}

} // namespace
