// The batch command against what goes wrong around it: lists of names that
// hold NUL bytes, outputs that appear or fill the disk while it runs, outputs
// that are not files, files of other users and of several names, a SIGKILL in
// the middle of its writes, and two runs writing into one folder at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <grp.h>
#include <cstdlib>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "formats/fileio.hpp"
#include "formats/palformats.hpp"
#include "tests/support/watch.hpp"
#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

constexpr uid_t NOBODY = 65534;
constexpr gid_t NOGROUP = 65534;
// Runs the program as nobody, with no other group.
constexpr const char *AS_NOBODY = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// Image k: 16 pixels of four colours, each frame its own colours.
Bytes small_image(int k) {
    const auto c = [k](int j) {
        return Rgb{static_cast<uint8_t>(8 * k + 4 * j), static_cast<uint8_t>(200 - 4 * k),
                   static_cast<uint8_t>(16 * j)};
    };
    return pcx(literals({0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0}),
               {c(0), c(1), c(2), c(3)});
}

// An image whose data does not compress: `pixels` literal pixels of every
// index below 192 in a scrambled order.
Bytes noisy_image(int pixels) {
    Bytes codes;
    Sequence random{7};
    for (int i = 0; i < pixels; i++)
        codes.push_back(static_cast<uint8_t>(random.next() % 192));
    std::vector<Rgb> colours;
    for (int i = 0; i < 256; i++)
        colours.push_back(
            {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7)});
    return pcx(codes, colours);
}

// The names in the folder (not its subfolders), in order.
std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    while (const dirent *entry = dir ? readdir(dir) : nullptr)
        if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
            names.push_back(entry->d_name);
    if (dir) closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names)
        text += name + " ";
    return text;
}

class BatchRobust : public ::testing::Test {
  protected:
    TempFolder folder;

    void SetUp() override {
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        for (int k = 1; k <= 5; k++)
            write_file(folder.file("i" + std::to_string(k) + ".pcx"), small_image(k));
        std::string palette;
        for (int i = 0; i < 16; i++)
            palette += std::to_string(16 * i) + " " + std::to_string(252 - 12 * i) + " " +
                       std::to_string((40 * i) % 256) + "\n";
        write_text(folder.file("sixteen.pal"), palette + "255 0 255");
        ASSERT_EQ(mkdir(folder.file("out").c_str(), 0755), 0);
    }

    Bytes file(const std::string &name) { return read_file(folder.file(name)); }
};

// find -print0's list on standard input: every name with -0, a name that
// holds a line feed too; without -0 a usage error naming the list and the
// line, and nothing written.
TEST_F(BatchRobust, ANulSeparatedListRunsEveryNameWithNullAndIsRefusedWithout) {
    ASSERT_EQ(rename(folder.file("i5.pcx").c_str(), folder.file("i\n5.pcx").c_str()), 0);
    const std::string list = std::string("i1.pcx\0i2.pcx\0i3.pcx\0\0i4.pcx\0i\n5.pcx\0", 37);
    ASSERT_EQ(mkdir(folder.file("ref").c_str(), 0755), 0);

    BatchRun run = batch(folder, "force -s -k -p sixteen.pal -o out -@ -", list);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("huesmith-batch: standard input: line 1: a NUL byte in a list of "
                            "lines (-0 reads lists separated by NUL bytes)\n",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(joined(names_in(folder.file("out"))), "");

    run = batch(folder, "force -0 -s -k -p sixteen.pal -o out -@ -", list);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "force\t5\t-\t16\t5\n");
    EXPECT_EQ(joined(names_in(folder.file("out"))), "i\n5.pcx i1.pcx i2.pcx i3.pcx i4.pcx ");
    run = batch(folder, "force -k -p sixteen.pal -o ref i1.pcx i2.pcx i3.pcx i4.pcx 'i\n5.pcx'");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char *name : {"i1.pcx", "i4.pcx", "i\n5.pcx"})
        EXPECT_EQ(file(std::string("out/") + name), file(std::string("ref/") + name)) << name;

    // A NUL byte on the third line of a list file, with --null's long form
    // not given: refused, naming the file and the line.
    write_text(folder.file("list.txt"), std::string("i1.pcx\ni2.pcx\ni3\0.pcx\n", 21));
    run = batch(folder, "force -k -p sixteen.pal -o out --files-from=list.txt");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("huesmith-batch: list.txt: line 3: a NUL byte", 0), 0u) << run.err;
}

// A blocked output found before work: refused by name, exit 2, nothing
// written, the thing in its place left as it was.
TEST_F(BatchRobust, OutputsThatAreNotFilesAreRefusedBeforeWork) {
    struct Case {
        const char *what;
        const char *lay_out; // shell commands in the folder
        const char *message; // after "huesmith-batch: out/F2.pcx: "
    };
    const Case cases[] = {
        {"a pipe", "mkfifo out/F2.pcx", "Not a regular file"},
        {"a folder", "mkdir out/F2.pcx", "Is a directory"},
        {"a link to a pipe", "mkfifo pipe && ln -s ../pipe out/F2.pcx", "Not a regular file"},
        {"a link to a folder", "mkdir sub && ln -s ../sub out/F2.pcx", "Is a directory"},
        {"a link to a device", "ln -s /dev/null out/F2.pcx", "Not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::system(("cd '" + folder.path + "' && rm -rf out pipe sub && mkdir out").c_str());
        ASSERT_EQ(std::system(("cd '" + folder.path + "' && " + c.lay_out).c_str()), 0);
        const std::string before = snapshot(folder);
        const BatchRun run = batch(folder, "force -p sixteen.pal -o out i1.pcx i2.pcx i3.pcx");
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("huesmith-batch: out/F2.pcx: ") + c.message + "\n");
        EXPECT_EQ(snapshot(folder), before);
    }
}

// A file that may not be written, and a read-only input under --in-place,
// for a caller that is not root: refused before work by name.
TEST_F(BatchRobust, UnwritableOutputsAndReadOnlyInputsInPlaceAreRefusedBeforeWork) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    ASSERT_EQ(chown(folder.path.c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(std::system(("cd '" + folder.path + "' && chown -R nobody:nogroup . && chmod 0444 " +
                           "i2.pcx && touch out/F3.pcx && chown nobody out/F3.pcx && " +
                           "chmod 0444 out/F3.pcx")
                              .c_str()),
              0);
    std::string before = snapshot(folder);
    BatchRun run = batch(folder, "force -p sixteen.pal -o out i1.pcx i2.pcx i3.pcx", "", AS_NOBODY);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: out/F3.pcx: Permission denied\n");
    EXPECT_EQ(snapshot(folder), before);
    run = batch(folder, "force -k --in-place -p sixteen.pal i1.pcx i2.pcx i3.pcx", "", AS_NOBODY);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: i2.pcx: Permission denied\n");
    EXPECT_EQ(snapshot(folder), before);
}

// A file system of 64 KiB: the first output (an image that does not
// compress) does not fit, the second does (on one thread, so that the first
// has given its space back before the second is written), and the palette file, named after
// the second output, is there already: under -N it is kept ("File exists").
TEST_F(BatchRobust, NoClobberKeepsAPaletteFileNamedOnlyOnceTheFirstOutputFailed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to mount a small file system";
    const std::string disk = folder.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    // Unmounted however the test ends, so that the folder can be removed.
    struct Unmount {
        std::string at;
        ~Unmount() { umount(at.c_str()); }
    } unmount{disk};
    write_file(folder.file("big.pcx"), noisy_image(96 * 1024));
    write_text(disk + "/B2.pal", "precious");
    const BatchRun run = batch(folder, "blend -N -j 1 -n 256 -o disk big.pcx i1.pcx");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("huesmith-batch: disk/B1.pcx: No space left on device\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("huesmith-batch: disk/B2.pal: File exists\n"), std::string::npos)
        << run.err;
    EXPECT_EQ(slurp(disk + "/B2.pal"), "precious");
    EXPECT_TRUE(exists(disk + "/B2.pcx"));
    EXPECT_EQ(joined(names_in(disk)), "B2.pal B2.pcx ");
}

// --in-place as root keeps each image's owner, group and mode: the owner can
// still read it. A file of two names is replaced after a warning, and the
// other name keeps the old bytes.
TEST_F(BatchRobust, ReplacedFilesKeepTheirOwnerGroupAndModeAndLinksAreWarnedOf) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to own files of another user";
    ASSERT_EQ(chown(folder.file("i1.pcx").c_str(), NOBODY, NOGROUP), 0);
    ASSERT_EQ(chmod(folder.file("i1.pcx").c_str(), 0640), 0);
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    ASSERT_EQ(link(folder.file("i2.pcx").c_str(), folder.file("other.pcx").c_str()), 0);
    const Bytes old = file("i2.pcx");
    const BatchRun run = batch(folder, "force -k --in-place -p sixteen.pal i1.pcx i2.pcx");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "huesmith-batch: i2.pcx has 2 links; the others keep the old contents\n");
    EXPECT_NE(file("i2.pcx"), old);
    EXPECT_EQ(file("other.pcx"), old);
    struct stat info;
    ASSERT_EQ(stat(folder.file("i1.pcx").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, NOBODY);
    EXPECT_EQ(info.st_gid, NOGROUP);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The owner, as itself, reads its image.
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(NOGROUP) != 0 || setuid(NOBODY) != 0) _exit(3);
        const int fd = open((folder.file("i1.pcx")).c_str(), O_RDONLY);
        char byte = 0;
        _exit(fd >= 0 && read(fd, &byte, 1) == 1 && byte == 10 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Force of eight large images on eight threads, killed (SIGKILL) while its
// files are being written: no temporary file has a name, so none is left.
TEST_F(BatchRobust, SigkillDuringWritesOnEightThreadsLeavesNoNamedTemporary) {
    constexpr int64_t PIXELS = int64_t(8) << 20;
    std::string palette;
    for (int i = 0; i < 255; i++)
        palette += "252 252 252\n";
    write_text(folder.file("black.pal"), palette + "0 0 0\n");
    std::vector<const char *> names = {"a.pcx", "b.pcx", "c.pcx", "d.pcx",
                                       "e.pcx", "f.pcx", "g.pcx", "h.pcx"};
    for (const char *name : names)
        write_zero_pcx(folder.file(name), PIXELS);
    int killed = 0;
    for (int trial = 0; trial < 4; trial++) {
        std::system(
            ("rm -rf '" + folder.file("out") + "' && mkdir '" + folder.file("out") + "'").c_str());
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            if (chdir(folder.path.c_str()) != 0) _exit(126);
            std::vector<const char *> argv = {BATCH.c_str(), "force",     "-j", "8",
                                              "-p",          "black.pal", "-o", "out"};
            argv.insert(argv.end(), names.begin(), names.end());
            argv.push_back(nullptr);
            execv(BATCH.c_str(), const_cast<char *const *>(argv.data()));
            _exit(127);
        }
        const int writing = wait_nameless_writes(pid, folder.file("out"), 2 + trial % 3, 120000);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!writing || !WIFSIGNALED(status)) continue;
        killed++;
        for (const std::string &name : names_in(folder.file("out")))
            EXPECT_NE(name[0], '.') << name << " is left";
    }
    EXPECT_GT(killed, 0) << "every run ended before its kill";
}

// Temporary files of the named form that a killed run left: a later run
// writing into the folder removes the caller's that are older than a minute,
// and keeps a fresh one, another user's, and names of other forms.
TEST_F(BatchRobust, ALaterRunRemovesOldTemporaryFilesOfTheCaller) {
    const std::string out = folder.file("out") + "/";
    const std::string mark = FMT_TEMP_MARK;
    const std::string old_one = ".F1.pcx" + mark + "a1B2c3";
    const std::string fresh = ".F2.pcx" + mark + "Zz9yX8";
    const std::string other_form = ".F1.pcx.a1B2c3";
    const std::string foreign = ".F3.pcx" + mark + "q1w2e3";
    for (const std::string &name : {old_one, fresh, other_form, foreign})
        write_text(out + name, "partial");
    const timeval past[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    for (const std::string &name : {old_one, other_form, foreign})
        ASSERT_EQ(utimes((out + name).c_str(), past), 0);
    const bool as_root = geteuid() == 0;
    if (as_root) {
        ASSERT_EQ(chown((out + foreign).c_str(), NOBODY, NOGROUP), 0);
    }
    const BatchRun run = batch(folder, "force -p sixteen.pal -o out i1.pcx");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> expected = {fresh, other_form, "F1.pcx"};
    if (as_root) expected.push_back(foreign);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(joined(names_in(folder.file("out"))), joined(expected));
}

// Two runs at once into one folder, with different palettes: the folder
// holds one run's complete set of files, and both succeed. A run that may
// not wait is refused at once while the folder is held.
TEST_F(BatchRobust, TwoRunsIntoOneFolderLeaveOneRunsCompleteSet) {
    write_text(folder.file("other.pal"), "0 0 0\n255 255 255\n100 50 25\n255 0 255");
    for (int k = 1; k <= 8; k++)
        write_file(folder.file("n" + std::to_string(k) + ".pcx"), noisy_image(1024 * 1024));
    const std::string images = "n1.pcx n2.pcx n3.pcx n4.pcx n5.pcx n6.pcx n7.pcx n8.pcx";
    for (const char *ref : {"ref1", "ref2"})
        ASSERT_EQ(mkdir(folder.file(ref).c_str(), 0755), 0);
    ASSERT_EQ(batch(folder, "augment -p sixteen.pal -o ref1 " + images).status, 0);
    ASSERT_EQ(batch(folder, "augment -p other.pal -o ref2 " + images).status, 0);
    const std::vector<std::string> outputs = names_in(folder.file("ref1"));
    ASSERT_EQ(outputs.size(), 9u);
    for (int trial = 0; trial < 8; trial++) {
        SCOPED_TRACE(trial);
        std::system(
            ("rm -rf '" + folder.file("out") + "' && mkdir '" + folder.file("out") + "'").c_str());
        const std::string command = "cd '" + folder.path + "' && { '" + BATCH +
                                    "' augment -j 1 -p sixteen.pal -o out " + images + " & '" +
                                    BATCH + "' augment -j 1 -p other.pal -o out " + images +
                                    " & wait %1 && wait %2; }";
        EXPECT_EQ(std::system(command.c_str()), 0) << "a run failed";
        const std::string from = file("out/A1.pal") == file("ref1/A1.pal") ? "ref1/" : "ref2/";
        EXPECT_EQ(names_in(folder.file("out")), outputs);
        for (const std::string &name : outputs)
            EXPECT_EQ(file("out/" + name), file(from + name)) << name << " is not of " << from;
    }

    const int held = open(folder.file("out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const std::string before = snapshot(folder);
    const BatchRun run = batch(folder, "force --no-wait -p sixteen.pal -o out i1.pcx");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "huesmith-batch: out: another run is writing here\n");
    EXPECT_EQ(snapshot(folder), before);
    close(held);
}

// The 216 colours of the web palette (components 0, 51, ... 255), as GIMP's
// Web.gpl holds them: magenta (255, 0, 255) stands at entry 30.
std::vector<Rgb> web_colours() {
    std::vector<Rgb> colours;
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++)
                colours.push_back({static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g),
                                   static_cast<uint8_t>(51 * b)});
    const auto magenta = std::find(colours.begin(), colours.end(), Rgb{255, 0, 255});
    std::iter_swap(colours.begin() + 30, magenta);
    return colours;
}

std::string gimp_text(const std::vector<Rgb> &colours) {
    std::string text = "GIMP Palette\nName: Web\nColumns: 6\n#\n";
    for (const Rgb &c : colours)
        text += std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) +
                "\tcolour\n";
    return text;
}

// The palette file read back by the program's own reader of its format.
FmtColours read_palette(const std::string &path) {
    FmtColours colours = {};
    const Bytes bytes = read_file(path);
    FmtFormatError error = {};
    EXPECT_EQ(fmt_read_palette(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()),
                               &colours, &error, 0),
              1)
        << path;
    return colours;
}

// Augment over 41 images (two groups) from a GIMP palette that holds magenta
// at entry 30, in both modes and every palette format written: the palette
// file read back holds all 216 given colours first (with -q exactly, else at
// VGA precision), the second group's carried palette included. Huesmith's
// own text keeps the entry too, and the warning says where a reader stops.
TEST_F(BatchRobust, AugmentCarriesAPaletteThatHoldsMagentaExactlyAcrossGroups) {
    const std::vector<Rgb> web = web_colours();
    write_text(folder.file("Web.gpl"), gimp_text(web));
    std::string images;
    for (int k = 1; k <= 41; k++) {
        const std::string name = std::string("g").append(std::to_string(k)).append(".pcx");
        write_file(folder.file(name), small_image(k));
        images += name + " ";
    }
    for (const char *mode : {"-q", ""}) {
        for (const char *ext : {"gpl", "act", "hex", "txt", "jasc", "pal"}) {
            const std::string quality = mode;
            SCOPED_TRACE(quality + " ." + ext);
            std::system(
                ("rm -rf '" + folder.file("out") + "' && mkdir '" + folder.file("out") + "'")
                    .c_str());
            const std::string palette = std::string("out/palette.") + ext;
            const BatchRun run =
                batch(folder, "augment " + quality + " -k -s -p Web.gpl -o out -P " + palette +
                                  " " + images);
            EXPECT_EQ(run.status, 0) << run.err;
            const bool text = std::string(ext) == "pal";
            EXPECT_EQ(run.err, text && !quality.empty()
                                   ? "huesmith-batch: " + palette +
                                         ": entry 30 is the end marker 255 0 255; this palette "
                                         "text ends there (write -P NAME.gpl or another format "
                                         "to keep it)\n"
                                   : "");
            if (text && !quality.empty()) {
                // Every entry is in the file, magenta on line 31.
                const std::string written = slurp(folder.file(palette));
                EXPECT_NE(written.find("0 204 255\n255 0 255\n"), std::string::npos);
                EXPECT_GE(std::count(written.begin(), written.end(), '\n'), 216);
                continue;
            }
            const FmtColours back = read_palette(folder.file(palette));
            ASSERT_GE(back.count, 216);
            for (int i = 0; i < 216; i++) {
                const Rgb want = quality.empty() ? Rgb{static_cast<uint8_t>(web[i].r & 0xFC),
                                                       static_cast<uint8_t>(web[i].g & 0xFC),
                                                       static_cast<uint8_t>(web[i].b & 0xFC)}
                                                 : web[i];
                const Rgb got = {back.colour[i][0], back.colour[i][1], back.colour[i][2]};
                EXPECT_EQ(got, want) << "entry " << i;
            }
        }
    }
}

// A PCX of width by height pixels of index 0 in runs of 63, in one stream
// (runs cross the line ends), with `lines` of the height's data only.
Bytes run_image(int32_t width, int32_t height, int32_t lines) {
    Bytes file = header();
    const auto put16 = [&file](int at, int32_t v) {
        file[at] = static_cast<uint8_t>(v & 0xFF);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(FMT_PCX_X_MAX_AT, width - 1);
    put16(FMT_PCX_Y_MAX_AT, height - 1);
    put16(FMT_PCX_LINE_BYTES_AT, width);
    const int64_t total = int64_t(width) * lines;
    file.reserve(file.size() + static_cast<size_t>(total / 63 * 2 + 2) + FMT_PCX_TAIL_SIZE);
    for (int64_t done = 0; done < total; done += 63) {
        const int64_t count = std::min<int64_t>(63, total - done);
        file.push_back(static_cast<uint8_t>(0xC0 + count));
        file.push_back(0);
    }
    file.push_back(FMT_PCX_PALETTE_MARKER);
    file.resize(file.size() + 768, 0);
    return file;
}

// -q --dither on a 32767 by 32767 image (34 MB of runs), in a process that
// may not map more than 1.5 GB: refused before any allocation with the
// limits in its message (the memory's, then libimagequant's own when more
// memory is allowed), exit 2, nothing written; an image within the limit is
// written under the same address-space limit; without --dither the limit is
// not asked for.
TEST_F(BatchRobust, DitherRefusesAnImageBeyondItsMemoryBeforeAnyAllocation) {
    write_file(folder.file("huge.pcx"), run_image(32767, 32767, 32767));
    write_file(folder.file("wide.pcx"), run_image(2000, 2000, 2000));
    write_text(folder.file("two.pal"), "0 0 0\n255 255 255\n");
    // NOTE: AddressSanitizer reserves terabytes of address space up front;
    // its build runs the same cases without the limit.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limited;
#else
    const std::string limited = "ulimit -v 1500000 &&";
#endif
    const std::string before = snapshot(folder);
    struct Case {
        const char *options;
        const char *message;
    };
    const Case cases[] = {
        {"--dither", "huge.pcx: too large for -q (1074 megapixels; at most 346 with --max-memory "
                     "1G)"},
        {"--dither --max-memory 512M",
         "huge.pcx: too large for -q (1074 megapixels; at most 167 with --max-memory 512M)"},
        {"--dither=0.5 --max-memory=2G",
         "huge.pcx: too large for -q (1074 megapixels; at most 704 with --max-memory 2G)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const BatchRun run = batch(
            folder, std::string("force -q ") + c.options + " -p two.pal -o out wide.pcx huge.pcx",
            "", limited);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("huesmith-batch: ") + c.message + "\n");
        EXPECT_EQ(snapshot(folder), before);
    }
    // Without -q the same: the file, the pixels and the decoder's lines or the
    // encoded output; a diffusion's rows of error add too little to show.
    const BatchRun plain =
        batch(folder, "force --dither=bayer4 --max-memory 512M -p two.pal -o out wide.pcx huge.pcx",
              "", limited);
    EXPECT_EQ(plain.status, 2);
    EXPECT_EQ(plain.err, "huesmith-batch: huge.pcx: too large for --dither (1074 megapixels; at "
                         "most 167 with --max-memory 512M)\n");
    EXPECT_EQ(snapshot(folder), before);
    BatchRun run = batch(folder, "force -q --dither -p two.pal -o out wide.pcx", "", limited);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(folder.file("out/F1.pcx")));
    run = batch(folder, "force -q --max-memory 1G -p two.pal -o out wide.pcx");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("huesmith-batch: --max-memory is taken only with --dither\n", 0), 0u);
    for (const char *bad : {"0", "512K", "1.5G", "12X", "G", "9999999999"}) {
        run = batch(folder,
                    std::string("force -q --dither --max-memory ") + bad + " -p two.pal wide.pcx");
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(run.err.rfind(std::string("huesmith-batch: SIZE must be a size of at least 1M "
                                            "such as 512M or 2G: ") +
                                    bad + "\n",
                                0),
                  0u)
            << run.err;
    }
}

// --dither decodes every pixel: an image whose window asks for more lines
// than its data holds is refused before work, naming the input; nothing is
// written for the images before it.
TEST_F(BatchRobust, DitherChecksThePixelDataOfEveryImageBeforeWork) {
    write_file(folder.file("short.pcx"), run_image(64, 64, 40));
    write_file(folder.file("whole.pcx"), run_image(64, 64, 64));
    const std::string before = snapshot(folder);
    const BatchRun run =
        batch(folder, "blend -q --dither -n 8 -o out whole.pcx short.pcx whole.pcx");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: short.pcx: The pixel data ends before the last line\n");
    EXPECT_EQ(snapshot(folder), before);
    // Every kind, in both modes.
    for (const char *options : {"--dither", "--dither=bayer4", "-q --dither=positional",
                                "--dither=atkinson --format png", "--dither=fs --sort usage"}) {
        const BatchRun other =
            batch(folder, std::string("blend ") + options + " -n 8 -o out whole.pcx short.pcx");
        EXPECT_EQ(other.status, 2) << options;
        EXPECT_EQ(other.err,
                  "huesmith-batch: short.pcx: The pixel data ends before the last line\n")
            << options;
        EXPECT_EQ(snapshot(folder), before) << options;
    }
}

} // namespace
