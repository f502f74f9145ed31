// The parts of a path: the base name, the folder, the extension and a join,
// on names without a folder, with trailing slashes, dot files, no extension
// and "..".
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "formats/path.hpp"

namespace {

struct PathCase {
    const char *path;
    const char *base;
    const char *folder;
    // The offset at which the base name starts, trailing slashes included, while folder drops
    // them: "a//S1" has the folder "a" but the length 3.
    size_t folder_length;
    const char *extension;
};

// A folder made of slashes alone stays "/", and a path without a slash has the folder "." with
// length 0. The extension starts at the last dot of the base name, even if that is its first
// character, so ".profile" is all extension and ".." gives ".".
constexpr PathCase PATH_CASES[] = {
    {"S1.pcx", "S1.pcx", ".", 0, ".pcx"},
    {"out/S1.pcx", "S1.pcx", "out", 4, ".pcx"},
    {"/S1.pcx", "S1.pcx", "/", 1, ".pcx"},
    {"//S1.pcx", "S1.pcx", "/", 2, ".pcx"},
    {"a//b/S1.pcx", "S1.pcx", "a//b", 5, ".pcx"},
    {"a//S1", "S1", "a", 3, ""},
    {"out/", "", "out", 4, ""},
    {"out//", "", "out", 5, ""},
    {"/", "", "/", 1, ""},
    {"", "", ".", 0, ""},
    {".profile", ".profile", ".", 0, ".profile"},
    {"home/.profile", ".profile", "home", 5, ".profile"},
    {"a.tar.gz", "a.tar.gz", ".", 0, ".gz"},
    {"x.gpl/a", "a", "x.gpl", 6, ""},
    {"x.gpl/a.", "a.", "x.gpl", 6, "."},
    {"..", "..", ".", 0, "."},
    {"../S1.pal", "S1.pal", "..", 3, ".pal"},
    {"a/..", "..", "a", 2, "."},
    {"./S1", "S1", ".", 2, ""},
};

TEST(FmtPath, PartsOfEveryKindOfPath) {
    for (const PathCase &c : PATH_CASES) {
        SCOPED_TRACE(std::string("path \"") + c.path + "\"");
        EXPECT_EQ(fmt_path_base(std::string_view(c.path)), c.base);
        // The overload for C strings must agree with the one for views.
        EXPECT_STREQ(fmt_path_base(c.path), c.base);
        EXPECT_EQ(fmt_path_folder(c.path), c.folder);
        EXPECT_EQ(fmt_path_folder_length(c.path), c.folder_length);
        EXPECT_EQ(fmt_path_extension(c.path), c.extension);
    }
}

// One slash at the end of the folder is enough, and further ones are kept: "out//" and "a" give
// "out//a".
TEST(FmtPath, JoinPutsOneSlashBetweenUnlessTheFolderHasItOrIsEmpty) {
    struct JoinCase {
        const char *folder, *name, *joined;
    };
    constexpr JoinCase JOIN_CASES[] = {
        {"", "S1.pcx", "S1.pcx"},
        {"out", "S1.pcx", "out/S1.pcx"},
        {"out/", "S1.pcx", "out/S1.pcx"},
        {"/", "S1.pcx", "/S1.pcx"},
        {"..", "S1.pal", "../S1.pal"},
        {"out//", "a", "out//a"},
        {"out", "", "out/"},
    };
    for (const JoinCase &c : JOIN_CASES) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
        EXPECT_EQ(fmt_path_join(c.folder, std::string_view(c.name)), c.joined);
        char out[32];
        // The buffer version returns 1 when the text fits; the 32 bytes exceed the longest case.
        ASSERT_EQ(fmt_path_join(out, sizeof out, c.folder, c.name), 1);
        EXPECT_STREQ(out, c.joined);
    }
}

TEST(FmtPath, JoinThatDoesNotFitLeavesAnEmptyText) {
    // Filled beforehand, so the empty text afterwards must come from the failed call.
    char out[8] = "garbage";
    EXPECT_EQ(fmt_path_join(out, sizeof out, "folder", "S1.pcx"), 0);
    EXPECT_STREQ(out, "");
    // "out/S1.pcx" has ten characters and needs an eleventh byte for the terminator, so a size of
    // 10 fails below.
    char exact[11];
    EXPECT_EQ(fmt_path_join(exact, sizeof exact, "out", "S1.pcx"), 1) << "ten characters fit";
    EXPECT_STREQ(exact, "out/S1.pcx");
    EXPECT_EQ(fmt_path_join(exact, 10, "out", "S1.pcx"), 0);
}

} // namespace
