// The undo store: replaced files get their bytes back, created ones go, the
// last operation only, the files it cannot put back named, and the cache
// folder gone at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/undo.hpp"
#include "tests/support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_all(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file of bytes that a text copy would not keep.
std::string binary(char seed) {
    std::string bytes;
    for (int i = 0; i < 3000; i++)
        bytes.push_back(static_cast<char>(seed + i * 7));
    bytes[10] = '\0';
    return bytes;
}

class Undo : public ::testing::Test {
  protected:
    void SetUp() override {
        root = test_scratch_file("undo");
        fs::remove_all(root);
        fs::create_directories(root + "/files");
        cache = root + "/cache/huesmith";
        undo_set_folder(cache);
    }
    void TearDown() override {
        undo_end();
        fs::remove_all(root);
    }
    std::string work(const std::string &name) const { return root + "/files/" + name; }
    // The file about to be written, then written with the bytes, as an operation does.
    void write(const std::string &name, const std::string &bytes) {
        PalFailure failure = {};
        ASSERT_EQ(undo_before_write(work(name).c_str(), &failure), 1) << failure.reason;
        write_all(work(name), bytes);
        undo_written(work(name).c_str());
    }
    size_t copies() const {
        if (!fs::exists(cache)) return 0;
        return static_cast<size_t>(std::distance(fs::directory_iterator(cache), {}));
    }
    std::string root, cache;
};

TEST_F(Undo, ReplacedFilesComeBackByteForByteAndCreatedOnesGo) {
    write_all(work("photo.pcx"), binary('a'));
    write_all(work("S1.pal"), "old palette\n");
    undo_begin();
    write("photo.pcx", binary('z'));
    write("S1.pal", "new palette\n");
    write("S2.pcx", binary('q'));
    EXPECT_EQ(undo_count(), 3);
    EXPECT_EQ(copies(), 2u); // the two files replaced, not the one created
    EXPECT_TRUE(undo_run().empty());
    EXPECT_EQ(read_all(work("photo.pcx")), binary('a'));
    EXPECT_EQ(read_all(work("S1.pal")), "old palette\n");
    EXPECT_FALSE(fs::exists(work("S2.pcx")));
    EXPECT_EQ(undo_count(), 0);
    EXPECT_EQ(copies(), 0u);
    EXPECT_TRUE(undo_run().empty()); // nothing left to undo
}

TEST_F(Undo, AFileWrittenTwiceComesBackAsTheOperationFoundIt) {
    write_all(work("kept.pcx"), binary('k'));
    undo_begin();
    write("new.pcx", binary('1'));
    write("new.pcx", binary('2')); // a second output over the first
    write("kept.pcx", binary('3'));
    write("kept.pcx", binary('4'));
    EXPECT_TRUE(undo_run().empty());
    EXPECT_FALSE(fs::exists(work("new.pcx")));
    EXPECT_EQ(read_all(work("kept.pcx")), binary('k'));
}

TEST_F(Undo, OnlyTheLastOperationAndOnlyWhatItWroteIsPutBack) {
    undo_begin();
    write("first.pcx", binary('f'));
    undo_begin(); // the next operation: the first can no longer be undone
    EXPECT_EQ(undo_count(), 0);
    write_all(work("skipped.pcx"), binary('s'));
    PalFailure failure = {};
    // Told but never written (the write failed or was skipped): left alone.
    ASSERT_EQ(undo_before_write(work("skipped.pcx").c_str(), &failure), 1);
    ASSERT_EQ(undo_before_write(work("never.pcx").c_str(), &failure), 1);
    write("second.pcx", binary('2'));
    EXPECT_EQ(undo_count(), 1);
    EXPECT_TRUE(undo_run().empty());
    EXPECT_TRUE(fs::exists(work("first.pcx")));
    EXPECT_FALSE(fs::exists(work("second.pcx")));
    EXPECT_EQ(read_all(work("skipped.pcx")), binary('s'));
}

TEST_F(Undo, FilesThatCannotBePutBackAreNamedAndTheRestIsDone) {
    write_all(work("a.pcx"), binary('a'));
    write_all(work("b.pcx"), binary('b'));
    undo_begin();
    write("a.pcx", binary('A'));
    write("b.pcx", binary('B'));
    write("c.pcx", binary('C'));
    // The copy of a.pcx is lost; c.pcx became a folder with a file in it.
    for (const auto &entry : fs::directory_iterator(cache)) {
        if (read_all(entry.path().string()) == binary('a')) fs::remove(entry.path());
    }
    fs::remove(work("c.pcx"));
    fs::create_directories(work("c.pcx/inside"));
    const std::vector<PalFailure> failures = undo_run();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(std::string(failures[0].file), work("c.pcx")); // the last written first
    EXPECT_EQ(std::string(failures[1].file), work("a.pcx"));
    EXPECT_NE(failures[0].reason[0], '\0');
    EXPECT_EQ(read_all(work("b.pcx")), binary('b'));
    EXPECT_EQ(read_all(work("a.pcx")), binary('A')); // as it was, not half restored
}

TEST_F(Undo, ACopyThatCannotBeMadeKeepsTheFileFromBeingWritten) {
    write_all(work("a.pcx"), binary('a'));
    fs::create_directories(root + "/cache");
    write_all(cache, "a file where the cache folder should be");
    undo_begin();
    PalFailure failure = {};
    EXPECT_EQ(undo_before_write(work("a.pcx").c_str(), &failure), 0);
    EXPECT_EQ(std::string(failure.file), work("a.pcx"));
    EXPECT_NE(failure.reason[0], '\0');
    // A file created needs no copy.
    EXPECT_EQ(undo_before_write(work("new.pcx").c_str(), &failure), 1);
    fs::remove(cache);
}

TEST_F(Undo, TheEndRemovesTheCopiesAndTheCacheFolder) {
    write_all(work("a.pcx"), binary('a'));
    undo_begin();
    write("a.pcx", binary('A'));
    EXPECT_EQ(copies(), 1u);
    undo_end();
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_EQ(read_all(work("a.pcx")), binary('A')); // the end undoes nothing
    // A folder holding something else is left with it.
    fs::create_directories(cache);
    write_all(cache + "/other", "x");
    undo_set_folder(cache);
    undo_begin();
    write("a.pcx", binary('B'));
    undo_end();
    EXPECT_TRUE(fs::exists(cache + "/other"));
    EXPECT_EQ(copies(), 1u);
}

TEST(UndoFolder, TheCopiesAreInTheUsersCacheFolder) {
    const char *old_cache = std::getenv("XDG_CACHE_HOME");
    const std::string saved = old_cache ? old_cache : "";
    setenv("XDG_CACHE_HOME", "/var/tmp/cachehome", 1);
    EXPECT_EQ(undo_cache_folder(), "/var/tmp/cachehome/huesmith");
    setenv("XDG_CACHE_HOME", "not/absolute", 1);
    const char *home = std::getenv("HOME");
    if (home && home[0]) {
        EXPECT_EQ(undo_cache_folder(), std::string(home) + "/.cache/huesmith");
    }
    if (old_cache)
        setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

} // namespace
