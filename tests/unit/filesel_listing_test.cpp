// The directory listing on directory trees built by the tests: reading and
// the fall-back to a parent, sorting, filtering, the slot texts and scrolling,
// and directories whose contents are hostile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "filesel/listing.hpp"
#include "filesel/listing_internal.hpp"
#include "filesel/selector.hpp"
#include "tests/unit/filesel_fixture.hpp"
#include "ui/resource.hpp"

namespace {

using filesel_test::FileTree;
using filesel_test::SelectorTree;

// Reads `dir` with `filter` into a tree of its own; the tests look at the result.
class Listing : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to come first: filling the slots writes into the installed tree, and slot() and
        // disabled() read from it.
        ASSERT_TRUE(tree.install());
        // Reading a directory makes it the working directory of the whole process, so the starting
        // one is remembered for TearDown.
        getcwd(cwd, sizeof cwd);
    }
    // Runs before the fixture's members are destroyed, so the process has left the test's
    // directory by the time FileTree removes it.
    void TearDown() override { ASSERT_EQ(chdir(cwd), 0); }

    // The selector works on the fixture's own buffer through filesel_path, which is how a test can
    // see in `path` where a fall-back ended. Slots are filled from the first entry on, since a
    // read sets the scroll back to 0.
    void read(const std::string &dir, const char *filter) {
        snprintf(path, sizeof path, "%s", dir.c_str());
        filesel_path = path;
        snprintf(filesel_filter, sizeof filesel_filter, "%s", filter);
        filesel_read_directory(0);
        filesel_fill_slots(0);
    }
    // Applies another filter to the entries already read, without asking for the directory again;
    // the slots have to be filled anew for their texts to follow.
    void refilter(const char *filter) {
        snprintf(filesel_filter, sizeof filesel_filter, "%s", filter);
        filesel_apply_filter();
        filesel_fill_slots(0);
    }
    // The full names of the shown list, in order.
    std::vector<std::string> shown() const {
        // Goes through filesel_shown_entry because a place in the shown list is not an entry's own
        // number: the filter leaves entries out. When entries were left out at the cap, the last
        // name is the marker's.
        std::vector<std::string> names;
        for (int p = 0; p < filesel_shown_count; p++)
            names.push_back(filesel_entry(filesel_shown_entry(p))->name);
        return names;
    }
    std::string slot(int s) const { return filesel_tree[FILESEL_OBJ_SLOT_FIRST + s].spec.string; }
    bool disabled(int object) const { return filesel_tree[object].flags & OBJ_FLAG_DISABLED; }

    SelectorTree tree;
    FileTree files;
    char path[FILESEL_PATH_SIZE] = "";
    char cwd[4096] = "";
};

using Names = std::vector<std::string>;

TEST_F(Listing, DirectoriesFirstThenFilesPassingTheFilterInByteOrder) {
    for (const char *f : {"b.pcx", "A.PCX", "a.pcx", "notes", ".hidden"})
        files.file(f);
    files.dir("sub");
    // A.PCX is read but not shown, because letter case counts. The count of 5 below is the four
    // visible files plus the directory, before any filtering.
    read(files.root, "*.pcx");
    EXPECT_EQ(shown(), (Names{"sub", "a.pcx", "b.pcx"}));
    EXPECT_EQ(filesel_entry_count, 5); // .hidden is never read
    EXPECT_EQ(filesel_dir_count, 1);
    EXPECT_EQ(slot(0), "sub");
    // The colours tell the kinds apart: 2 for a directory, 1 for a file.
    EXPECT_EQ(filesel_tree[FILESEL_OBJ_SLOT_FIRST].colours, 2);
    EXPECT_EQ(slot(1), "a.pcx");
    EXPECT_EQ(filesel_tree[FILESEL_OBJ_SLOT_FIRST + 1].colours, 1);
    EXPECT_EQ(slot(3), std::string(FILESEL_SLOT_CHARS, ' ')); // past the end: blank
    refilter("*.*");
    // "*.*" also passes notes, which has no dot. Capitals sort before small letters because the
    // order is that of the bytes: 'A' is 0x41 and 'a' is 0x61.
    EXPECT_EQ(shown(), (Names{"sub", "A.PCX", "a.pcx", "b.pcx", "notes"}));
}

TEST_F(Listing, ReadingEntersTheDirectoryAndStartsAtTheTop) {
    files.dir("sub");
    files.file("sub/x.pcx");
    // A scroll left over from an earlier directory; without the reset the single entry here would
    // be scrolled out of sight.
    filesel_scroll = 16;
    read(files.root + "sub/", "*.*");
    EXPECT_EQ(filesel_scroll, 0);
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    // getcwd gives no final '/', while the paths of the selector and the test's root end in one.
    EXPECT_EQ(std::string(now) + "/", files.root + "sub/");
    EXPECT_EQ(shown(), (Names{"x.pcx"}));
}

TEST_F(Listing, OnlyTheTextAfterTheLastDotIsMatched) {
    files.file("archive.tar.gz");
    files.file("photo.pcx");
    read(files.root, "*.gz");
    ASSERT_EQ(shown(), (Names{"archive.tar.gz"}));
    EXPECT_EQ(filesel_entry(0)->stem_length, 11); // archive.tar
    EXPECT_STREQ(filesel_entry_extension(filesel_entry(0)), "gz");
    // The extension of archive.tar.gz is gz alone; tar belongs to the stem, so nothing is left to
    // show.
    refilter("*.tar");
    EXPECT_TRUE(shown().empty());
    refilter("photo.pcx"); // the part before the dot plays no part
    EXPECT_EQ(shown(), (Names{"photo.pcx"}));
    refilter("*.p?x");
    EXPECT_EQ(shown(), (Names{"photo.pcx"}));
    // Brackets work as in shell patterns: one character out of the set, here the g of gz.
    refilter("*.[gx]z");
    EXPECT_EQ(shown(), (Names{"archive.tar.gz"}));
}

TEST_F(Listing, FilterWithoutDotMatchesWholeNamesAndEmptyFilterPassesAll) {
    for (const char *f : {"notes", "notes.txt", "a.pcx", "readme"})
        files.file(f);
    files.dir("docs");
    read(files.root, "notes");
    // docs does not match the filter and is shown all the same, as directories pass every filter;
    // otherwise there would be no way down into them.
    EXPECT_EQ(shown(), (Names{"docs", "notes"}));
    // Without a dot in the filter the whole name is compared, dot and extension included. Only
    // a.pcx drops out, having no e.
    refilter("*e*");
    EXPECT_EQ(shown(), (Names{"docs", "notes", "notes.txt", "readme"}));
    refilter("");
    EXPECT_EQ(shown(), (Names{"docs", "a.pcx", "notes", "notes.txt", "readme"}));
    refilter("*.*"); // the empty extension of notes matches "*"
    EXPECT_EQ(shown().size(), 5u);
    refilter("*.PCX"); // letter case counts
    EXPECT_EQ(shown(), (Names{"docs"}));
}

TEST_F(Listing, ExtensionButtonWithBlanksMatchesOnlyThatExtension) {
    files.file("main.C  ");
    files.file("main.c");
    files.file("main.C");
    // The two blanks are part of the extension asked for. They are not trimmed, so main.C, which
    // differs only in the blanks, stays out.
    read(files.root, "*.C  ");
    EXPECT_EQ(shown(), (Names{"main.C  "}));
}

struct SlotCase {
    const char *name;
    const char *shown;
};

TEST_F(Listing, SlotTextsKeepTo18Characters) {
    // A name with an extension stays whole while stem and extension together are under 18
    // characters. Otherwise the stem is cut to 17 less the extension's length, and '~' takes the
    // place of the dot: averyveryverylongname.pcx has 21 + 3, so 14 characters of the stem, '~'
    // and pcx make 18. An extension of 17 would leave no room for the stem, so such a name is
    // simply cut at 18.
    const SlotCase cases[] = {
        {"short.txt", "short.txt"},
        {"averyveryverylongname.pcx", "averyveryveryl~pcx"},
        {"twelve_chars.pcx", "twelve_chars.pcx"},       // 12 + 3 < 18
        {"thirteen_char.pcx", "thirteen_char.pcx"},     // 13 + 3 + dot = 17 characters
        {"fourteen_chars.pcx", "fourteen_chars.pcx"},   // 14 + 3 < 18: 18 characters
        {"fifteen__chars.pcxx", "fifteen__char~pcxx"},  // 14 + 4 = 18: cut
        {"twentycharactername1", "twentycharacternam"}, // no extension: first 18
        {"x.abcdefghijklmnopq", "x.abcdefghijklmnop"},  // extension of 17: first 18
        {"name.", "name."},
    };
    for (const SlotCase &c : cases)
        files.file(c.name);
    read(files.root, "*.*");
    // The entries come back sorted, not in the order of the table, so each one looks up its own
    // case by name. The nine names all fit the slots, which makes the place in the list the slot
    // number.
    for (int p = 0; p < filesel_shown_count; p++) {
        const std::string name = filesel_entry(filesel_shown_entry(p))->name;
        const std::string text = slot(p);
        for (const SlotCase &c : cases)
            if (name == c.name) {
                EXPECT_EQ(text, c.shown) << name;
            }
        EXPECT_LE(text.size(), static_cast<size_t>(FILESEL_SLOT_CHARS)) << name;
    }
    EXPECT_EQ(slot(0), "averyveryveryl~pcx"); // sorted: "a..." before "f..."
}

TEST_F(Listing, ScrollButtonsFollowTheNumberOfShownEntries) {
    // 32 files fill the slots exactly, f100 in slot 0 to f131 in slot 31, so neither button has
    // anywhere to go.
    for (int i = 0; i < 32; i++)
        files.file(std::string("f").append(std::to_string(100 + i)));
    read(files.root, "*.*");
    EXPECT_TRUE(disabled(FILESEL_OBJ_BACK));
    EXPECT_TRUE(disabled(FILESEL_OBJ_FORWARD));
    EXPECT_EQ(slot(31), "f131");

    // One entry more than the slots hold is enough to enable the forward button.
    files.file("f132");
    read(files.root, "*.*");
    EXPECT_TRUE(disabled(FILESEL_OBJ_BACK));
    EXPECT_FALSE(disabled(FILESEL_OBJ_FORWARD));
    // Scrolled by 16, slot 0 shows entry 16 (f116) and slot 16 shows entry 32 (f132), the last
    // one. Nothing lies beyond it, so forward goes off and back comes on.
    filesel_scroll = 16;
    filesel_fill_slots(0);
    EXPECT_FALSE(disabled(FILESEL_OBJ_BACK));
    EXPECT_TRUE(disabled(FILESEL_OBJ_FORWARD));
    EXPECT_EQ(slot(0), "f116");
    EXPECT_EQ(slot(16), "f132");
    EXPECT_EQ(slot(17), std::string(FILESEL_SLOT_CHARS, ' '));
}

struct FallbackCase {
    const char *asked; // below the test's root
    const char *shown;
};

// The path itself is rewritten to the directory that was entered, and the working directory
// follows it. a/missing/deeper/ loses two names before a/ can be entered, and gone/ ends at the
// test's root.
TEST_F(Listing, PathThatCannotBeEnteredFallsBackToNearestParent) {
    files.dir("a/b");
    files.file("a/plain.txt");
    const FallbackCase cases[] = {
        {"a/plain.txt/", "a/"},      // through a regular file
        {"a/plain.txt", "a/"},       // a file's full path
        {"a/missing/deeper/", "a/"}, // missing directories
        {"a/b", "a/b/"},             // a directory without its final '/'
        {"a/b/", "a/b/"},
        {"gone/", ""},
    };
    for (const FallbackCase &c : cases) {
        read(files.root + c.asked, "*.*");
        EXPECT_EQ(std::string(path), files.root + c.shown) << c.asked;
        char now[4096];
        ASSERT_NE(getcwd(now, sizeof now), nullptr);
        EXPECT_EQ(std::string(now) + "/", files.root + c.shown) << c.asked;
    }
}

TEST(ListingPath, CuttingTheLastDirectory) {
    const FallbackCase cases[] = {
        {"/a/b/c/", "/a/b/"}, {"/a/", "/"}, {"/a", "/"}, {"/a/b", "/a/"}, {"/", "/"}};
    for (const FallbackCase &c : cases) {
        char p[FILESEL_PATH_SIZE];
        strcpy(p, c.asked);
        // The result tells whether there was anything to cut. It is 0 only for "/", which stays as
        // it is, so a caller that cuts until a directory can be entered has a place to stop.
        EXPECT_EQ(filesel_cut_last_directory(p), strcmp(c.asked, "/") != 0) << c.asked;
        EXPECT_STREQ(p, c.shown) << c.asked;
    }
}

// A link to a directory counts and sorts as a directory. A link to nothing and one to itself
// cannot be followed, yet both are listed, among the files.
TEST_F(Listing, LinksFollowTheirTargetAndBrokenOnesAreFiles) {
    files.dir("real");
    files.link("real", "to_dir");
    files.link("nowhere", "broken");
    files.link("loop", "loop");
    read(files.root, "*.*");
    EXPECT_EQ(filesel_dir_count, 2);
    EXPECT_EQ(shown(), (Names{"real", "to_dir", "broken", "loop"}));
}

TEST_F(Listing, AllEntriesOfALargeDirectoryAreListed) {
    // Counting from 10000 gives every name five digits, so byte order and number order agree.
    for (int i = 0; i < 1000; i++)
        files.file(std::string("n").append(std::to_string(10000 + i)).append(".pcx"));
    files.dir("zdir");
    read(files.root, "*.pcx");
    EXPECT_EQ(filesel_entry_count, 1001);
    ASSERT_EQ(filesel_shown_count, 1001);
    EXPECT_EQ(shown().front(), "zdir");
    EXPECT_EQ(shown().back(), "n10999.pcx");
    // zdir takes place 0, which moves each file one place on: place 992 holds n10991.pcx, and the
    // last place, 1000, falls into slot 8.
    filesel_scroll = 992; // the last page
    filesel_fill_slots(0);
    EXPECT_EQ(slot(0), "n10991.pcx");
    EXPECT_EQ(slot(8), "n10999.pcx");
    EXPECT_TRUE(disabled(FILESEL_OBJ_FORWARD));
}

// The folder that used to list only 32,752 of its entries, in reading order.
TEST_F(Listing, FolderOfFortyThousandEntriesIsListedWholeAndInOrder) {
    constexpr int FILES = 40000, DIRS = 50;
    char name[16];
    for (int i = 0; i < FILES; i++) {
        std::snprintf(name, sizeof name, "f%05d", i);
        const int fd = open((files.root + name).c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0) << name;
        close(fd);
    }
    for (int i = 0; i < DIRS; i++) {
        std::snprintf(name, sizeof name, "d%02d", i);
        ASSERT_EQ(mkdir((files.root + name).c_str(), 0700), 0) << name;
    }
    read(files.root, "*.*");
    // These stop the test, because the loop below expects the 50 directories at the front and the
    // files right behind them.
    ASSERT_EQ(filesel_entry_count, FILES + DIRS);
    ASSERT_EQ(filesel_dir_count, DIRS);
    ASSERT_EQ(filesel_shown_count, FILES + DIRS);
    EXPECT_FALSE(filesel_entries_left_out());
    // Wrong places are only counted, so a broken order gives one failure and not one for each of
    // the 40,050 entries.
    int wrong = 0;
    for (int p = 0; p < filesel_shown_count; p++) {
        if (p < DIRS)
            std::snprintf(name, sizeof name, "d%02d", p);
        else
            std::snprintf(name, sizeof name, "f%05d", p - DIRS);
        wrong += std::strcmp(filesel_entry(filesel_shown_entry(p))->name, name) != 0;
    }
    EXPECT_EQ(wrong, 0);
    // Rounds the last place down to a whole scroll step: 40049 becomes 40048. Less the 50
    // directories that is file 39998, so two files are left for the last page.
    filesel_scroll = (FILES + DIRS - 1) / FILESEL_SCROLL_STEP * FILESEL_SCROLL_STEP;
    filesel_fill_slots(0);
    EXPECT_EQ(slot(0), "f39998");
    EXPECT_EQ(slot(1), "f39999");
    EXPECT_EQ(slot(2), std::string(FILESEL_SLOT_CHARS, ' '));
    EXPECT_TRUE(disabled(FILESEL_OBJ_FORWARD));
}

// Names handed to the listing without a directory: a list of name and kind.
struct NameList {
    std::vector<std::pair<std::string, int>> names;
    size_t next = 0;
    // Called once for each name: it returns 1 with the name and kind filled in, and 0 when the
    // list is used up. The name points into the list's own strings, so the list must not change
    // while the listing reads from it.
    static int give(void *context, const char **name, int *kind) {
        NameList *list = static_cast<NameList *>(context);
        if (list->next >= list->names.size()) return 0;
        *name = list->names[list->next].first.c_str();
        *kind = list->names[list->next].second;
        list->next++;
        return 1;
    }
};

// At the cap the listing keeps the entries that sort first, whatever order
// they come in, and the marker entry ends the shown list, disabled.
TEST_F(Listing, AtTheCapTheFirstEntriesInSortedOrderAreKeptAndTheMarkerFollows) {
    // The cases stand on both sides of the cap: 80 files and 20 directories fit a cap of 100
    // exactly, while a cap of 99 leaves one out. With 120 directories and a cap of 100 no file is
    // kept at all.
    struct CapCase {
        int files, dirs, cap;
        bool left_out;
    } cases[] = {{250, 20, 100, true}, {250, 120, 100, true}, {80, 20, 100, false},
                 {80, 20, 99, true},   {0, 0, 1, false},      {3, 0, 1, true}};
    for (const CapCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.dirs) +
                     " directories, cap " + std::to_string(c.cap));
        NameList list;
        for (int i = 0; i < c.files; i++)
            list.names.push_back({std::string("f").append(std::to_string(1000 + i)).append(".pcx"),
                                  FILESEL_KIND_FILE});
        for (int i = 0; i < c.dirs; i++)
            list.names.push_back(
                {std::string("d").append(std::to_string(1000 + i)), FILESEL_KIND_DIRECTORY});
        // Neither of these two may count towards the cap. With 80 files, 20 directories and a cap
        // of 100 the list holds 102 names, and still nothing is left out.
        list.names.push_back({".hidden", FILESEL_KIND_FILE});
        list.names.push_back({"a_gone_file", FILESEL_KIND_GONE});
        // The expected order, taken before the names are shuffled. They were made in rising order
        // with four digits each, so picking the directories and then the files by first letter is
        // already sorted, and the two extra names match neither letter.
        std::vector<std::string> sorted;
        for (const auto &[name, kind] : list.names)
            if (name[0] == 'd') sorted.push_back(name);
        for (const auto &[name, kind] : list.names)
            if (name[0] == 'f') sorted.push_back(name);
        // Reading order: reversed within each half, the halves interleaved.
        std::reverse(list.names.begin(), list.names.end());
        std::stable_partition(list.names.begin(), list.names.end(),
                              [n = 0](const auto &) mutable { return n++ % 2 == 0; });
        filesel_set_entry_cap(c.cap);
        snprintf(path, sizeof path, "%s", files.root.c_str());
        filesel_path = path;
        snprintf(filesel_filter, sizeof filesel_filter, "*.*");
        filesel_list_names(NameList::give, &list);
        // Put back before the first check that can end the test, so that a failure does not leave
        // the small cap to later tests.
        filesel_set_entry_cap(FILESEL_MAX_ENTRIES);
        const int kept = std::min<int>(c.cap, c.files + c.dirs);
        ASSERT_EQ(filesel_entry_count, kept);
        // Directories sort first, so they are the last to be dropped: 20 of them survive a cap of
        // 100 whole, while of 120 only 100 are kept.
        EXPECT_EQ(filesel_dir_count, std::min(kept, c.dirs));
        EXPECT_EQ(filesel_entries_left_out(), c.left_out ? 1 : 0);
        // The marker is counted among the shown entries but not in filesel_entry_count, which is
        // why the two differ by one when something was left out.
        ASSERT_EQ(filesel_shown_count, kept + (c.left_out ? 1 : 0));
        std::vector<std::string> want(sorted.begin(), sorted.begin() + kept);
        if (c.left_out) want.push_back(FILESEL_MORE_TEXT);
        EXPECT_EQ(shown(), want);
        if (!c.left_out) continue;
        // The marker's slot says so, disabled; entries beside it stay usable.
        const int last = filesel_shown_count - 1;
        // Scrolls to the step that holds the last place, so the marker's slot is the distance from
        // there.
        filesel_scroll = last / FILESEL_SCROLL_STEP * FILESEL_SCROLL_STEP;
        filesel_fill_slots(0);
        const int marker_slot = FILESEL_OBJ_SLOT_FIRST + last - filesel_scroll;
        EXPECT_EQ(filesel_tree[marker_slot].spec.string, std::string(FILESEL_MORE_TEXT));
        EXPECT_TRUE(disabled(marker_slot));
        EXPECT_FALSE(filesel_entry_usable(filesel_entry(filesel_shown_entry(last))));
        // When the marker lands in the first slot of the page there is no entry before it to look
        // at.
        if (last > filesel_scroll) {
            EXPECT_FALSE(disabled(marker_slot - 1));
        }
        // A filter that passes no file keeps the directories and the marker.
        refilter("*.txt");
        // With 20 directories and a cap of 100 this is 21: the kept files are gone, but the marker
        // stays, since the filter cannot bring back what was never kept.
        EXPECT_EQ(filesel_shown_count, filesel_dir_count + 1);
        EXPECT_EQ(shown().back(), FILESEL_MORE_TEXT);
    }
}

TEST_F(Listing, HostileNamesAreShownByteByByteAndKeptWhole) {
    const std::string long_file = std::string(200, 'f') + ".pcx";
    const std::string long_dir = std::string(200, 'd');
    const std::string raw = "\xff\xfe\x80name\x01.pcx"; // not UTF-8, a control byte
    files.file(long_file);
    files.dir(long_dir);
    files.file(raw);
    files.dir("locked");
    // Without permissions the directory cannot be entered, but it can still be listed by its
    // parent. FileTree gives the permissions back before it removes the tree.
    chmod((files.root + "locked").c_str(), 0);
    read(files.root, "*.pcx");
    // Bytes compare as unsigned here: as a signed char 0xff would be -1, and the raw name would
    // come before the long file.
    ASSERT_EQ(shown(), (Names{long_dir, "locked", long_file, raw})); // 'f' before 0xff
    EXPECT_EQ(slot(0), std::string(18, 'd'));
    EXPECT_EQ(slot(2), std::string(14, 'f') + "~pcx");
    // The raw name has 12 bytes, so it is shown whole, with the control byte and the bytes above
    // 0x7f unchanged.
    EXPECT_EQ(slot(3), raw);
    // The long directory still fits the path; the long file does not fit a name.
    EXPECT_FALSE(disabled(FILESEL_OBJ_SLOT_FIRST));
    EXPECT_TRUE(disabled(FILESEL_OBJ_SLOT_FIRST + 2));
    EXPECT_FALSE(disabled(FILESEL_OBJ_SLOT_FIRST + 3));
}

TEST_F(Listing, EntriesThatWouldOverflowThePathAreShownDisabled) {
    // A path of 240 characters: a directory of 15 characters and '/' would
    // reach 256, and a file of 16 characters too.
    std::string deep = files.root;
    // Short directories bring the path to at least 230 characters, and a last one of q's fills it
    // up to 240 with its '/'. From a length of 230 that is nine q's and the '/'.
    while (deep.size() < 230)
        deep += "p/";
    deep += std::string(240 - deep.size() - 1, 'q') + "/";
    ASSERT_EQ(deep.size(), 240u);
    files.dir(deep.substr(files.root.size()));
    // The first letters fix the slots: the directories k and l come first, then the files m and n.
    // Each pair has one name that just fits and one that is a character too long.
    files.dir(deep.substr(files.root.size()) + std::string(14, 'k'));
    files.dir(deep.substr(files.root.size()) + std::string(15, 'l'));
    files.file(deep.substr(files.root.size()) + std::string(15, 'm'));
    files.file(deep.substr(files.root.size()) + std::string(16, 'n'));
    read(deep, "*.*");
    ASSERT_EQ(std::string(path), deep);
    ASSERT_EQ(filesel_shown_count, 4);
    // A directory needs one character more than a file of the same length, for the '/' added on
    // entering it. That is why 15 characters are too many for a directory but fit for a file; 255
    // is the longest path accepted.
    EXPECT_FALSE(disabled(FILESEL_OBJ_SLOT_FIRST));     // 240 + 14 + 1 = 255
    EXPECT_TRUE(disabled(FILESEL_OBJ_SLOT_FIRST + 1));  // 240 + 15 + 1 = 256
    EXPECT_FALSE(disabled(FILESEL_OBJ_SLOT_FIRST + 2)); // 240 + 15 = 255
    EXPECT_TRUE(disabled(FILESEL_OBJ_SLOT_FIRST + 3));  // 240 + 16 = 256
}

} // namespace
