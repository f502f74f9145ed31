// The batch command for real jobs, run as a user runs it: outputs that keep
// their names, refusals before anything is written, reports of what was
// done, lists of files, and Force and Augment over more than 40 images,
// compared file by file with runs of at most 40.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

// The characters after the operation's initial in the default names.
constexpr const char *SLOT_NAMES = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

// Frame k: 10 pixels of 5 colours, components multiples of 4 that vary from
// frame to frame, so that frames share some colours and bring new ones.
Bytes frame(int k) {
    // Red is 4 * ((5k + j) % 64), so j alone keeps the five colours of one frame distinct. For k =
    // 1 and j = 0 the colour is 20, 12, 4. As each component wraps at 64, frame k + 64 repeats the
    // colours of frame k: f065 holds the same image as f001.
    std::vector<Rgb> colours;
    for (int j = 0; j < 5; j++)
        colours.push_back({static_cast<uint8_t>(4 * ((k * 5 + j) % 64)),
                           static_cast<uint8_t>(4 * ((k * 3 + j * 11) % 64)),
                           static_cast<uint8_t>(4 * ((k + j * 7) % 64))});
    return pcx(literals({0, 1, 2, 3, 4, 4, 3, 2, 1, 0}), colours);
}

// Three digits with leading zeros make name order the same as number order. Up to k = 999 the name
// takes 8 characters and the terminator, well within the 16.
std::string frame_name(int k) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.pcx", k);
    return name;
}

// The frame names from `from` up to `to` (not included), for the command line.
std::string frame_names(int from, int to) {
    // Each name is followed by a space, the last one too. Callers rely on it: they append further
    // options directly, and the list test turns each space into a line end.
    std::string names;
    for (int k = from; k < to; k++)
        names += frame_name(k) + " ";
    return names;
}

// The slot counts from 0 and must stay below 40, the length of SLOT_NAMES. With 'F', slot 0 gives
// F1.pcx, slot 9 gives FA.pcx and slot 39 gives F_.pcx.
std::string default_name(char initial, int slot) {
    return std::string(1, initial) + SLOT_NAMES[slot] + ".pcx";
}

// The folder the runs work in: frames f001.pcx ... f095.pcx and a default
// palette of 16 colours; every run's messages are checked by the test.
class BatchJob : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so files written by one test are not there
    // for the next.
    TempFolder folder;
    // 95 is two full groups of 40 and a rest of 15, so runs over all the frames cover both a full
    // and a partial last group.
    static constexpr int FRAMES = 95;

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing program is
        // reported once and not as a series of failed runs.
        ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
        for (int k = 1; k <= FRAMES; k++)
            write_file(folder.file(frame_name(k)), frame(k));
        std::string palette;
        for (int i = 0; i < 16; i++)
            palette += std::to_string(16 * i) + " " + std::to_string(252 - 12 * i) + " " +
                       std::to_string((40 * i) % 256) + "\n";
        write_text(folder.file("pal16.pal"), palette + "255 0 255");
        write_text(folder.file("two.pal"), "4 8 12\n16 20 24\n255 0 255");
    }

    // Runs the command and expects exit status 0. The check is not fatal: the run is returned even
    // after a failure, so the caller goes on to compare messages and files. `input` is what the
    // program reads from standard input.
    BatchRun ok(const std::string &arguments, const std::string &input = "") {
        BatchRun run = batch(folder, arguments, input);
        EXPECT_EQ(run.status, 0) << arguments << "\n" << run.err;
        return run;
    }

    // The folders must not exist yet, since mkdir fails on an existing name; tests that repeat a
    // job remove its folders first. A failed ASSERT leaves this helper only, and the calling test
    // goes on.
    void mkdirs(std::initializer_list<const char *> names) {
        for (const char *name : names)
            ASSERT_EQ(mkdir(folder.file(name).c_str(), 0755), 0) << name;
    }

    Bytes file(const std::string &name) { return read_file(folder.file(name)); }
};

TEST_F(BatchJob, KeepNamesWritesEachOutputUnderItsInputsNameWithTheDefaultRunsBytes) {
    // The run under default names serves as the reference: image k of the command line lands in
    // slot k - 1, so keep/f002.pcx is compared with default/F2.pcx.
    mkdirs({"default", "keep", "sq", "sqdefault"});
    ok("force -p pal16.pal -o default f001.pcx f002.pcx f003.pcx");
    BatchRun run = ok("force -k -p pal16.pal -o keep f001.pcx f002.pcx f003.pcx");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    for (int k = 1; k <= 3; k++)
        EXPECT_EQ(file("keep/" + frame_name(k)), file("default/" + default_name('F', k - 1))) << k;
    EXPECT_FALSE(exists(folder.file("keep/F1.pcx")));

    // Blend's palette file is palette.pal, Squeeze's the image's name with .pal.
    mkdirs({"blend", "blenddefault"});
    // Both runs get the same images in the same order, as Blend makes one palette for the whole
    // run and its bytes can only be compared for equal input.
    ok("blend -n 8 -o blenddefault f001.pcx f002.pcx f003.pcx");
    ok("blend -k -n 8 -o blend f001.pcx f002.pcx f003.pcx");
    for (int k = 1; k <= 3; k++)
        EXPECT_EQ(file("blend/" + frame_name(k)), file("blenddefault/" + default_name('B', k - 1)));
    EXPECT_EQ(file("blend/palette.pal"), file("blenddefault/B1.pal"));
    ok("squeeze -n 3 -o sqdefault f004.pcx");
    ok("squeeze -k -n 3 -o sq f004.pcx");
    EXPECT_EQ(file("sq/f004.pcx"), file("sqdefault/S1.pcx"));
    EXPECT_EQ(file("sq/f004.pal"), file("sqdefault/S1.pal"));
}

TEST_F(BatchJob, InPlaceWritesEachOutputOverItsInput) {
    // The inputs are copies in a folder of their own, because the in-place run replaces them.
    mkdirs({"out", "in"});
    for (int k = 1; k <= 3; k++)
        write_file(folder.file("in/" + frame_name(k)), frame(k));
    // A relative link target is resolved from the folder that holds the link, so in/link.pcx leads
    // to in/f002.pcx and not to the frame in the work folder.
    symlink(frame_name(2).c_str(), folder.file("in/link.pcx").c_str());
    // This reference run has to come first: after the in-place run the inputs no longer hold the
    // original frames.
    ok("augment -k -p two.pal -o out in/f001.pcx in/link.pcx in/f003.pcx");
    ok("augment -k --in-place -p two.pal in/f001.pcx in/link.pcx in/f003.pcx");
    EXPECT_EQ(file("in/f001.pcx"), file("out/f001.pcx"));
    EXPECT_EQ(file("in/f002.pcx"), file("out/link.pcx")) << "the link's file is written";
    EXPECT_EQ(file("in/f003.pcx"), file("out/f003.pcx"));
    struct stat info;
    // lstat describes the link itself, where stat would follow it and report the file behind it. A
    // program that replaced the link with a regular file would pass the byte comparison but fail
    // here.
    EXPECT_EQ(lstat(folder.file("in/link.pcx").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
    // Without -o the palette file is expected in the folder the command runs in, not beside the
    // images in in/.
    EXPECT_EQ(file("palette.pal"), file("out/palette.pal"));
}

TEST_F(BatchJob, PaletteOutNamesThePaletteFileWithAndWithoutKeepNames) {
    mkdirs({"a", "b", "c"});
    ok("blend -n 8 -o a f001.pcx f002.pcx");
    ok("blend -n 8 -o b -P shared.pal f001.pcx f002.pcx");
    // The path given to -P is taken from the work folder and not from the -o folder, so the file
    // is shared.pal and not b/shared.pal.
    EXPECT_EQ(file("shared.pal"), file("a/B1.pal"));
    EXPECT_FALSE(exists(folder.file("b/B1.pal")));
    // Naming the palette file must leave the names and bytes of the images as they were.
    EXPECT_EQ(file("b/B2.pcx"), file("a/B2.pcx"));
    ok("augment -k -p two.pal -o c --palette-out=c/grown.pal f001.pcx");
    EXPECT_TRUE(exists(folder.file("c/grown.pal")));
    EXPECT_FALSE(exists(folder.file("c/palette.pal")));
}

// A run that must not start: its status, its one line, and nothing written.
struct RefusedRun {
    const char *what;
    // Prepares the job's folder before the snapshot is taken, so what it creates does not count as
    // written by the run.
    std::function<void(const TempFolder &)> make;
    std::string arguments;
    std::string prefix; // a command that starts the program
    // In the cases below 1 goes with errors of the operating system, such as a missing file or a
    // denied permission, and 2 with refused arguments, outputs or image contents.
    int status;
    // The expected first line on standard error, without the leading "huesmith-batch: ".
    std::string message;
};

TEST_F(BatchJob, RefusedRunsSayWhyAndWriteNothing) {
    // For the cases that need nothing prepared but an empty output folder.
    auto out = [](const TempFolder &f) { mkdir(f.file("out").c_str(), 0755); };
    // Root may read a file whatever its permission bits, so under root the unreadable input would
    // be read after all. This prefix runs the program as user and group 65534, without further
    // groups.
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const RefusedRun cases[] = {
        {"the same path", [](const TempFolder &) {}, "force -k -p pal16.pal f001.pcx f002.pcx", "",
         2, "f001.pcx: would replace the input f001.pcx (only --in-place writes over inputs)"},
        {"a ./ path", [](const TempFolder &) {}, "force -k -p pal16.pal -o ./ f001.pcx f002.pcx",
         "", 2,
         "./f001.pcx: would replace the input f001.pcx (only --in-place writes over inputs)"},
        {"a hard link",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0755);
             // A hard link is a second name for the same file, with a different path and no link
             // to follow. Comparing path texts would miss that writing out/f002.pcx changes the
             // input.
             link(f.file("f002.pcx").c_str(), f.file("out/f002.pcx").c_str());
         },
         "force -k -p pal16.pal -o out f001.pcx f002.pcx", "", 2,
         "out/f002.pcx: would replace the input f002.pcx (only --in-place writes over inputs)"},
        {"a symbolic link",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0755);
             // Resolved from out/, the target is the input f002.pcx one folder up.
             symlink("../f002.pcx", f.file("out/f002.pcx").c_str());
         },
         "blend -k -n 8 -o out f001.pcx f002.pcx", "", 2,
         "out/f002.pcx: would replace the input f002.pcx (only --in-place writes over inputs)"},
        {"no clobber",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0755);
             // Two outputs exist already; the message is expected to name the first of them in the
             // order of the images.
             write_text(f.file("out/f002.pcx"), "old");
             write_text(f.file("out/f003.pcx"), "old");
         },
         "force -k -N -p pal16.pal -o out f001.pcx f002.pcx f003.pcx", "", 2,
         "out/f002.pcx: exists already, and -N/--no-clobber keeps it"},
        {"no clobber, default names",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0755);
             // Here the image names are free and just the palette file is in the way, so
             // --no-clobber has to cover that file as well.
             write_text(f.file("out/B1.pal"), "old");
         },
         "blend --no-clobber -n 8 -o out f001.pcx f002.pcx", "", 2,
         "out/B1.pal: exists already, and -N/--no-clobber keeps it"},
        {"missing output folder", [](const TempFolder &) {},
         "force -k -p pal16.pal -o nowhere f001.pcx f002.pcx", "", 1,
         "nowhere: No such file or directory"},
        {"unreadable third input",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0777);
             // When the run goes as user 65534, that user has to be able to enter the folder;
             // otherwise the refusal would come from the folder and not from f003.pcx.
             chmod(f.path.c_str(), 0755);
             chmod(f.file("f003.pcx").c_str(), 0);
         },
         "force -k -p pal16.pal -o out f001.pcx f002.pcx f003.pcx f004.pcx",
         geteuid() == 0 ? as_nobody : "", 1, "f003.pcx: Permission denied"},
        {"third input missing", out,
         "force -k -p pal16.pal -o out f001.pcx f002.pcx gone.pcx f004.pcx", "", 1,
         "gone.pcx: No such file or directory"},
        {"third input not a PCX",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0755);
             write_text(f.file("text.pcx"), std::string(1000, 't'));
         },
         "augment -k -p two.pal -o out f001.pcx f002.pcx text.pcx", "", 2,
         "text.pcx: Not a 256 color pcx"},
        {"two inputs of one name",
         [](const TempFolder &f) {
             mkdir(f.file("out").c_str(), 0755);
             mkdir(f.file("sub").c_str(), 0755);
             // Without their folders both inputs are called f001.pcx, so with -k both would go to
             // out/f001.pcx.
             write_file(f.file("sub/f001.pcx"), frame(7));
         },
         "force -k -p pal16.pal -o out f001.pcx sub/f001.pcx", "", 2,
         "out/f001.pcx: would be written twice (for f001.pcx and for sub/f001.pcx)"},
        {"an option twice", out, "force -p pal16.pal -o out --palette=pal16.pal f001.pcx", "", 2,
         "option given twice: --palette"},
        {"in place without -k", out, "force --in-place -p pal16.pal f001.pcx", "", 2,
         "--in-place is taken only with -k"},
        {"more than 40 without -k", out, "force -p pal16.pal -o out " + frame_names(1, 42), "", 2,
         "too many images (at most 40 without -k)"},
    };
    for (const RefusedRun &c : cases) {
        // Each case has a folder of its own, so links, permissions and files made for one case
        // cannot affect another.
        TempFolder job;
        // Just f001 to f004 exist here. The case with 41 names (1 up to 42, not included)
        // therefore also shows that too many images are refused before a missing one is reported.
        for (int k = 1; k <= 4; k++)
            write_file(job.file(frame_name(k)), frame(k));
        write_text(job.file("pal16.pal"), "0 0 0\n252 252 252\n255 0 255");
        write_text(job.file("two.pal"), "4 8 12\n16 20 24\n255 0 255");
        c.make(job);
        // Taken after `make` and before the run, so that any difference afterwards comes from the
        // program.
        const std::string before = snapshot(job);
        const BatchRun run = batch(job, c.arguments, "", c.prefix);
        EXPECT_EQ(run.status, c.status) << c.what;
        // Just the first line is compared, and further lines are allowed. If there is no line end,
        // find gives npos and substr takes the whole text, so an empty output fails the
        // comparison.
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "huesmith-batch: " + c.message) << c.what;
        EXPECT_EQ(snapshot(job), before) << c.what << ": something was written";
    }
}

TEST_F(BatchJob, LongFormsAndAttachedValuesGiveTheSameRun) {
    mkdirs({"a", "b", "c"});
    ok("squeeze -n 3 -o a f005.pcx");
    ok("squeeze --colours=3 --output=b f005.pcx");
    // Values follow the short options without a space, and -- ends the options, so that what comes
    // after it is taken as an image name.
    ok("squeeze -n3 -oc -- f005.pcx");
    for (const char *name : {"S1.pcx", "S1.pal"}) {
        EXPECT_EQ(file(std::string("b/") + name), file(std::string("a/") + name)) << name;
        EXPECT_EQ(file(std::string("c/") + name), file(std::string("a/") + name)) << name;
    }
}

TEST_F(BatchJob, VersionIsTheBuildsProjectVersion) {
    // The expected version is read from the build's own project line, so raising it there needs no
    // change in this test.
    const std::string lists = slurp(std::string(HS_SOURCE_DIR) + "/CMakeLists.txt");
    const std::string key = "project(huesmith VERSION ";
    const size_t at = lists.find(key);
    // Fatal, because the position is used in the arithmetic below and npos would give a
    // meaningless start.
    ASSERT_NE(at, std::string::npos);
    const size_t start = at + key.size();
    // The version ends at the first space or closing parenthesis: "1.2.3 LANGUAGES CXX)" and
    // "1.2.3)" would both give 1.2.3.
    const std::string version = lists.substr(start, lists.find_first_of(" )", start) - start);
    const BatchRun run = ok("--version");
    EXPECT_EQ(run.out, "huesmith-batch " + version + "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(BatchJob, VerboseTellsEachFileWrittenAndSummaryGivesOneLine) {
    mkdirs({"out"});
    BatchRun run = ok("blend -v -s -k -n 300 -o out f001.pcx f002.pcx f003.pcx");
    EXPECT_EQ(run.err, "huesmith-batch: wrote out/f001.pcx\n"
                       "huesmith-batch: wrote out/palette.pal\n"
                       "huesmith-batch: wrote out/f002.pcx\n"
                       "huesmith-batch: wrote out/f003.pcx\n");
    // Nothing to merge: the colours reached are the three frames' distinct ones.
    std::string palette = slurp(folder.file("out/palette.pal"));
    std::string reached = std::to_string(std::count(palette.begin(), palette.end(), '\n'));
    // The summary's fields, parted by tabs, are the operation, the images, the colours asked for,
    // the colours of the palette and the files written. Three images and one palette file make the
    // 4.
    EXPECT_EQ(run.out, "blend\t3\t256\t" + reached + "\t4\n") << "300 counts as 256";
    run = ok("force --summary -p pal16.pal -o out f001.pcx f002.pcx");
    EXPECT_EQ(run.err, "");
    // Force is given no number of colours, hence the "-", and writes no palette file, so two
    // images make two files.
    EXPECT_EQ(run.out, "force\t2\t-\t16\t2\n") << "the default palette's 16 colours";

    // A reduction that falls short says what it reached: the palette file's lines.
    run = ok("squeeze -s -n 0 -o out f001.pcx");
    palette = slurp(folder.file("out/S1.pal"));
    reached = std::to_string(std::count(palette.begin(), palette.end(), '\n'));
    EXPECT_EQ(run.err, "huesmith-batch: Well; I tried: " + reached + " colours, not 0\n");
    EXPECT_EQ(run.out, "squeeze\t1\t0\t" + reached + "\t2\n");
}

TEST_F(BatchJob, AListFromStandardInputComesAfterTheCommandLinesNames) {
    mkdirs({"out", "listed"});
    // f001.pcx comes first although it stands after -@ on the command line, and the empty line in
    // the list is skipped without a message or an error.
    const BatchRun run =
        ok("force -v -k -p pal16.pal -o listed -@ - f001.pcx", "f002.pcx\nf003.pcx\n\nf004.pcx\n");
    EXPECT_EQ(run.err, "huesmith-batch: wrote listed/f001.pcx\n"
                       "huesmith-batch: wrote listed/f002.pcx\n"
                       "huesmith-batch: wrote listed/f003.pcx\n"
                       "huesmith-batch: wrote listed/f004.pcx\n");
    ok("force -k -p pal16.pal -o out f001.pcx f002.pcx f003.pcx f004.pcx");
    for (int k = 1; k <= 4; k++)
        EXPECT_EQ(file("listed/" + frame_name(k)), file("out/" + frame_name(k))) << k;
}

// Force over 95 images with -k, against runs of 40, 40 and 15 under the
// default names; the 95 come from the command line and a list.
TEST_F(BatchJob, ForceOverNinetyFiveImagesIsRunsOfFortyImageByImage) {
    mkdirs({"all", "g0", "g1", "g2"});
    write_text(folder.file("list.txt"), frame_names(31, FRAMES + 1));
    std::string list = slurp(folder.file("list.txt"));
    std::replace(list.begin(), list.end(), ' ', '\n');
    write_text(folder.file("list.txt"), list);
    const BatchRun run =
        ok("force -s -k -p pal16.pal -o all " + frame_names(1, 31) + "-@ list.txt");
    EXPECT_EQ(run.out, "force\t95\t-\t16\t95\n");
    for (int g = 0; g < 3; g++)
        ok("force -p pal16.pal -o g" + std::to_string(g) + " " +
           frame_names(1 + 40 * g, std::min(FRAMES, 40 * (g + 1)) + 1));
    for (int k = 1; k <= FRAMES; k++) {
        const int g = (k - 1) / 40, slot = (k - 1) % 40;
        EXPECT_EQ(
            file("all/" + frame_name(k)),
            file(std::string("g").append(std::to_string(g)).append("/") + default_name('F', slot)))
            << frame_name(k);
    }
}

// Augment over 60 images with -k, against a run of 40 and a run of 20 that
// starts from the palette file the first left; also with reserved entries.
TEST_F(BatchJob, AugmentOverSixtyImagesIsTwoRunsChainedByHand) {
    // The options end in a space because the image names are appended directly to them.
    for (const std::string options : {"", "--reserve 3,10-12 "}) {
        SCOPED_TRACE(options);
        // The second round uses the same folder names, and mkdirs fails on folders that exist.
        std::system(("cd '" + folder.path + "' && rm -rf all hand").c_str());
        mkdirs({"all", "hand"});
        const BatchRun run = ok("augment -s -k -p two.pal -o all " + options + frame_names(1, 61));
        ok("augment -k -p two.pal -o hand " + options + frame_names(1, 41));
        // Read now, because the next run reads this palette file and then writes its own over it.
        const Bytes first_palette = file("hand/palette.pal");
        ok("augment -k -p hand/palette.pal -o hand " + options + frame_names(41, 61));
        // If the second run added no colour, the test would pass without showing that the palette
        // is carried from one group to the next.
        EXPECT_NE(file("hand/palette.pal"), first_palette) << "the second run grows the palette";
        for (int k = 1; k <= 60; k++)
            EXPECT_EQ(file("all/" + frame_name(k)), file("hand/" + frame_name(k))) << frame_name(k);
        EXPECT_EQ(file("all/palette.pal"), file("hand/palette.pal"));
        const std::string palette = slurp(folder.file("all/palette.pal"));
        const long lines = std::count(palette.begin(), palette.end(), '\n');
        // 60 images and one palette file make 61 files written, although the run works in two
        // groups.
        EXPECT_EQ(run.out, "augment\t60\t-\t" + std::to_string(lines) + "\t61\n");
    }
}

// The same jobs on one thread and on eight, with outputs that cannot be
// written in the middle (a folder stands in their place, refused before
// work): the same exit status, the same messages in the same order, the same
// files with the same bytes. Every operation, with and without -k (Force and Augment with -k
// hold one image at a time, and run 95 images in groups), and in place.
TEST_F(BatchJob, OneThreadAndEightGiveTheSameFilesAndMessagesInTheSameOrder) {
    struct Job {
        const char *arguments;            // {OUT} stands for the output folder
        std::vector<std::string> blocked; // outputs that a folder replaces
    };
    const std::string all = frame_names(1, FRAMES + 1);
    const std::string forty = frame_names(1, 41);
    const Job jobs[] = {
        {"blend -v -s -n 8 -o {OUT} ", {"B1.pcx", "B7.pcx", "BZ.pcx"}},
        {"force -v -s -p pal16.pal -o {OUT} ", {"F3.pcx", "F_.pcx"}},
        {"augment -v -s -p pal16.pal -o {OUT} ", {"A1.pcx", "A2.pcx", "AK.pcx"}},
        {"squeeze -v -s -n 3 -o {OUT} f004.pcx", {}},
        {"squeeze -v -s -n 3 -o {OUT} f004.pcx", {"S1.pcx"}},
        {"force -v -s -k -p pal16.pal -o {OUT} ", {"f002.pcx", "f050.pcx", "f095.pcx"}},
        {"augment -v -s -k -p two.pal -o {OUT} ", {"f001.pcx", "f041.pcx", "palette.pal"}},
        {"blend -v -s -k -n 5 -o {OUT} ", {"f020.pcx"}},
    };
    size_t with_files = 0;
    for (const Job &job : jobs) {
        std::string arguments = job.arguments;
        const bool k = arguments.find(" -k ") != std::string::npos;
        if (arguments.back() == ' ') arguments += k && arguments[0] != 'b' ? all : forty;
        SCOPED_TRACE(job.arguments);
        BatchRun runs[2];
        std::string listings[2];
        for (int way = 0; way < 2; way++) {
            const std::string out = way == 0 ? "one" : "eight";
            std::system(("cd '" + folder.path + "' && rm -rf " + out).c_str());
            mkdirs({out.c_str()});
            for (const std::string &name : job.blocked)
                mkdirs({(out + "/" + name).c_str()});
            std::string line = arguments;
            line.replace(line.find("{OUT}"), 5, out);
            const size_t word = line.find(' ');
            line.insert(word, way == 0 ? " -j 1" : " --jobs=8");
            runs[way] = batch(folder, line);
            // Every file with its bytes, in name order.
            std::string text;
            FILE *pipe =
                popen(("cd '" + folder.file(out) + "' && find . -type f | sort").c_str(), "r");
            char name[256];
            while (pipe && std::fgets(name, sizeof name, pipe)) {
                std::string path(name);
                path.pop_back();
                const Bytes bytes = file(out + "/" + path.substr(2));
                text += path + " " + std::string(bytes.begin(), bytes.end()) + "\n";
            }
            if (pipe) pclose(pipe);
            listings[way] = text;
            // The messages name the folder: make them comparable.
            for (size_t at; (at = runs[way].err.find(out + "/")) != std::string::npos;)
                runs[way].err.replace(at, out.size(), "OUT");
        }
        EXPECT_EQ(runs[0].status, job.blocked.empty() ? 0 : 2);
        if (!job.blocked.empty()) {
            EXPECT_EQ(runs[0].err, "huesmith-batch: OUT/" + job.blocked[0] + ": Is a directory\n");
        }
        EXPECT_EQ(runs[1].status, runs[0].status);
        EXPECT_EQ(runs[1].out, runs[0].out);
        EXPECT_EQ(runs[1].err, runs[0].err);
        EXPECT_EQ(listings[1], listings[0]);
        EXPECT_EQ(runs[0].err.find("wrote") != std::string::npos, !listings[0].empty());
        with_files += !listings[0].empty();
    }
    EXPECT_EQ(with_files, 1u) << "only the job without a blocked output writes";

    // In place: each output replaces its own input, one image held at a time.
    std::string copies[2];
    for (int way = 0; way < 2; way++) {
        const std::string in = way == 0 ? "in1" : "in8";
        mkdirs({in.c_str()});
        std::string names;
        for (int f = 1; f <= 45; f++) {
            write_file(folder.file(in + "/" + frame_name(f)), frame(f));
            names += in + "/" + frame_name(f) + " ";
        }
        ok(std::string("augment -k --in-place -p two.pal ") + (way == 0 ? "-j 1 " : "-j8 ") +
           names);
        for (int f = 1; f <= 45; f++) {
            const Bytes bytes = file(in + "/" + frame_name(f));
            copies[way] += std::string(bytes.begin(), bytes.end());
        }
    }
    EXPECT_EQ(copies[1], copies[0]);
}

} // namespace
