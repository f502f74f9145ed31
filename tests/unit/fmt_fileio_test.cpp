// Output files: what a write may replace (a regular file or nothing), which
// symbolic links it follows, and what a quit signal during a write leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/fileio.hpp"
#include "palette/messages.hpp"
#include "tests/support/watch.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";

// What stands in a folder, recursively: each entry's kind, and a regular
// file's bytes or a link's text.
using Listing = std::map<std::string, std::string>;

void list_into(const std::string &root, const std::string &sub, Listing *out) {
    DIR *dir = opendir((root + "/" + sub).c_str());
    if (!dir) return;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string rel = sub.empty() ? name : sub + "/" + name;
        const std::string path = root + "/" + rel;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        std::string &what = (*out)[rel];
        if (S_ISREG(info.st_mode) && info.st_size > 256) {
            what = "file of " + std::to_string(info.st_size) + " bytes";
        } else if (S_ISREG(info.st_mode)) {
            const Bytes bytes = read_file(path);
            what = "file " + std::string(bytes.begin(), bytes.end());
        } else if (S_ISLNK(info.st_mode)) {
            char text[4096] = {};
            what = "link " + std::string(text, std::max<ssize_t>(0, readlink(path.c_str(), text,
                                                                             sizeof text - 1)));
        } else if (S_ISDIR(info.st_mode)) {
            what = "folder";
            list_into(root, rel, out);
        } else {
            what = S_ISFIFO(info.st_mode) ? "fifo" : "other";
        }
    }
    closedir(dir);
}

Listing listing(const std::string &root) {
    Listing out;
    list_into(root, "", &out);
    return out;
}

bool shell_in(const TempFolder &folder, const std::string &commands) {
    return std::system(("cd '" + folder.path + "' && { " + commands + "; } 2>/dev/null").c_str()) ==
           0;
}

struct OutputCase {
    const char *what;
    const char *lay_out;  // shell commands run in a fresh folder
    bool root_only;       // lays out files of another user
    const char *output;   // the path written, in the folder
    const char *reason;   // null: written
    const char *receiver; // where the bytes land when written
};

// Another user, for links planted in shared folders (root changes owners).
#define OTHER "4242:4242"

const OutputCase OUTPUT_CASES[] = {
    {"a new name", "true", false, "out.pcx", nullptr, "out.pcx"},
    {"a regular file", "echo old >out.pcx", false, "out.pcx", nullptr, "out.pcx"},
    {"a link to a regular file", "echo old >real.pcx && ln -s real.pcx out.pcx", false, "out.pcx",
     nullptr, "real.pcx"},
    {"two links to a regular file in another folder",
     "mkdir sub && echo old >sub/real.pcx && ln -s sub/mid out.pcx && ln -s real.pcx sub/mid",
     false, "out.pcx", nullptr, "sub/real.pcx"},
    {"a link to an absolute path", "echo old >real.pcx && ln -s \"$PWD/real.pcx\" out.pcx", false,
     "out.pcx", nullptr, "real.pcx"},
    {"a dangling link into an existing folder", "mkdir sub && ln -s sub/new.pcx out.pcx", false,
     "out.pcx", nullptr, "sub/new.pcx"},
    {"a dangling link into a missing folder", "ln -s none/new.pcx out.pcx", false, "out.pcx",
     "No such file or directory", nullptr},
    {"a pipe", "mkfifo out.pcx", false, "out.pcx", FMT_MSG_NOT_REGULAR, nullptr},
    {"a link to a pipe", "mkfifo pipe && ln -s pipe out.pcx", false, "out.pcx", FMT_MSG_NOT_REGULAR,
     nullptr},
    {"a link to a device", "mknod null c 1 3 && ln -s null out.pcx", true, "out.pcx",
     FMT_MSG_NOT_REGULAR, nullptr},
    {"a folder", "mkdir out.pcx", false, "out.pcx", "Is a directory", nullptr},
    {"a link to a folder", "mkdir sub && ln -s sub out.pcx", false, "out.pcx", "Is a directory",
     nullptr},
    {"a loop of links", "ln -s b out.pcx && ln -s out.pcx b", false, "out.pcx",
     "Too many levels of symbolic links", nullptr},
    {"another user's link in a sticky world-writable folder",
     "echo old >real.pcx && mkdir -m 1777 shared && ln -s ../real.pcx shared/out.pcx && "
     "chown -h " OTHER " shared/out.pcx",
     true, "shared/out.pcx", FMT_MSG_SHARED_LINK, nullptr},
    {"another user's dangling link in a sticky world-writable folder",
     "mkdir -m 1777 shared && ln -s ../new.pcx shared/out.pcx && chown -h " OTHER " shared/out.pcx",
     true, "shared/out.pcx", FMT_MSG_SHARED_LINK, nullptr},
    {"another user's link in a world-writable folder that is not sticky",
     "echo old >real.pcx && mkdir -m 777 shared && ln -s ../real.pcx shared/out.pcx && "
     "chown -h " OTHER " shared/out.pcx",
     true, "shared/out.pcx", nullptr, "real.pcx"},
    {"another user's link in a sticky folder that is not world-writable",
     "echo old >real.pcx && mkdir -m 1775 shared && ln -s ../real.pcx shared/out.pcx && "
     "chown -h " OTHER " shared/out.pcx",
     true, "shared/out.pcx", nullptr, "real.pcx"},
    {"the folder owner's link in a sticky world-writable folder",
     "echo old >real.pcx && mkdir -m 1777 shared && ln -s ../real.pcx shared/out.pcx && "
     "chown -h " OTHER " shared/out.pcx shared",
     true, "shared/out.pcx", nullptr, "real.pcx"},
    {"the caller's own link in a sticky world-writable folder",
     "echo old >real.pcx && mkdir -m 1777 shared && ln -s ../real.pcx shared/out.pcx && "
     "chown " OTHER " shared",
     true, "shared/out.pcx", nullptr, "real.pcx"},
};

TEST(FmtFileWrite, OnlyARegularFileOrANewOneIsWrittenAndLinksOnlyWhereTheKernelFollowsThem) {
    const uint8_t first[] = {'N', 'E', 'W'}, second[] = {' ', 'T', 'A', 'I', 'L'};
    for (const OutputCase &c : OUTPUT_CASES) {
        if (c.root_only && geteuid() != 0) continue; // owners cannot be changed
        TempFolder folder;
        if (!shell_in(folder, c.lay_out)) {
            // Only creating a device node may be refused (a container without the right).
            EXPECT_STREQ(c.what, "a link to a device") << "cannot lay out " << c.what;
            continue;
        }
        const Listing before = listing(folder.path);
        const std::string path = folder.file(c.output);
        PalFailure failure = {};
        const int written = fmt_write_file(path.c_str(), first, 3, second, 5, &failure);
        Listing expected = before;
        if (c.reason) {
            EXPECT_EQ(written, 0) << c.what;
            EXPECT_EQ(failure.kind, PAL_FAILURE_SYSTEM) << c.what;
            EXPECT_EQ(path, failure.file) << c.what;
            EXPECT_STREQ(failure.reason, c.reason) << c.what;
        } else {
            EXPECT_EQ(written, 1) << c.what << ": " << failure.reason;
            expected[c.receiver] = "file NEW TAIL";
        }
        EXPECT_EQ(listing(folder.path), expected) << c.what;
    }
}

// A name without a folder is a link in the current folder, and what a
// relative link names counts from the link's own folder.
TEST(FmtFileWrite, RelativeNamesAndLinksCountFromTheirFolders) {
    if (geteuid() != 0) GTEST_SKIP() << "owners cannot be changed";
    TempFolder folder;
    ASSERT_TRUE(shell_in(folder,
                         "mkdir -m 1777 shared sub && echo old >sub/real.pcx && "
                         "ln -s sub/real.pcx out.pcx && ln -s ../sub/real.pcx shared/out.pcx "
                         "&& chown -h " OTHER " shared/out.pcx"));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(folder.path.c_str()), 0);
    const uint8_t bytes[] = {'N', 'E', 'W'};
    PalFailure failure = {};
    EXPECT_EQ(fmt_write_file("out.pcx", bytes, 3, nullptr, 0, &failure), 1) << failure.reason;
    EXPECT_EQ(read_file("sub/real.pcx"), (Bytes{'N', 'E', 'W'}));
    ASSERT_EQ(chdir("shared"), 0); // sticky and world-writable, the link another user's
    EXPECT_EQ(fmt_write_file("out.pcx", bytes, 2, nullptr, 0, &failure), 0);
    EXPECT_STREQ(failure.reason, FMT_MSG_SHARED_LINK);
    EXPECT_EQ(read_file("../sub/real.pcx"), (Bytes{'N', 'E', 'W'}));
    ASSERT_EQ(chdir(cwd), 0);
}

// The write of a large image (a squeeze of black literal pixels to itself)
// is signalled the moment its temporary file is being written: the command
// ends by the signal leaving no temporary file, and the file it would have
// replaced keeps its old bytes.
class BatchQuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(BatchQuitSignal, DuringAWriteRemovesTheTemporaryFileAndKeepsTheTarget) {
    if (!exists(BATCH)) GTEST_SKIP() << "huesmith-batch is not built";
    const int sig = GetParam();
    int64_t pixels = int64_t(64) << 20;
    for (int attempt = 0; attempt < 4; attempt++, pixels *= 2) {
        TempFolder folder;
        write_zero_pcx(folder.file("in.pcx"), pixels);
        write_text(folder.file("S1.pcx"), "precious");
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            if (chdir(folder.path.c_str()) != 0) _exit(126);
            execl(BATCH.c_str(), BATCH.c_str(), "squeeze", "-n", "256", "in.pcx",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        const int writing = wait_nameless_writes(pid, folder.path, 1, 120000);
        if (writing) kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(writing) << "no temporary file was written";
        const std::string temp = "the nameless file";
        const Bytes target = read_file(folder.file("S1.pcx"));
        if (std::string(target.begin(), target.end()) != "precious") continue; // too late
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
        Listing left = listing(folder.path);
        left.erase("in.pcx");
        EXPECT_EQ(left, (Listing{{"S1.pcx", "file precious"}})) << "after " << temp;
        return;
    }
    FAIL() << "every write ended before its signal came";
}

INSTANTIATE_TEST_SUITE_P(IntTermAndHup, BatchQuitSignal,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// Force of four large images on four threads, signalled once two temporary
// files are being written: every temporary file in progress is removed, the
// command ends by the signal, and each target keeps its old bytes or holds
// its whole output (a write that was done before the signal came).
TEST(BatchQuitSignalOnThreads, RemovesEveryTemporaryFileInProgress) {
    if (!exists(BATCH)) GTEST_SKIP() << "huesmith-batch is not built";
    constexpr int64_t PIXELS = int64_t(32) << 20;
    constexpr int64_t OUTPUT = 128 + 2 * PIXELS + 1 + 768; // every pixel a run of one
    for (int attempt = 0; attempt < 4; attempt++) {
        TempFolder folder;
        std::string palette;
        for (int i = 0; i < 255; i++)
            palette += "252 252 252\n";
        write_text(folder.file("black.pal"), palette + "0 0 0\n");
        for (const char *name : {"a.pcx", "b.pcx", "c.pcx", "d.pcx"})
            write_zero_pcx(folder.file(name), PIXELS);
        for (const char *name : {"F1.pcx", "F2.pcx", "F3.pcx", "F4.pcx"})
            write_text(folder.file(name), "precious");
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            if (chdir(folder.path.c_str()) != 0) _exit(126);
            execl(BATCH.c_str(), BATCH.c_str(), "force", "-j", "4", "-p", "black.pal", "a.pcx",
                  "b.pcx", "c.pcx", "d.pcx", static_cast<char *>(nullptr));
            _exit(127);
        }
        const int two = wait_nameless_writes(pid, folder.path, 2, 120000);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(two) << "no two temporary files were written at once";
        if (!WIFSIGNALED(status)) continue; // every write ended before the signal
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        int kept = 0;
        for (const auto &[name, what] : listing(folder.path)) {
            EXPECT_NE(name[0], '.') << name << " is left";
            if (name[0] != 'F') continue;
            kept += what == "file precious";
            EXPECT_TRUE(what == "file precious" ||
                        what == "file of " + std::to_string(OUTPUT) + " bytes")
                << name << ": " << what;
        }
        if (kept < 2) continue; // the writes in progress had ended: try again
        return;
    }
    FAIL() << "the writes ended before their signal came";
}

} // namespace
