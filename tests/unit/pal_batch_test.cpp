// The batch command as a user runs it: good runs, usage errors, refused and
// unreadable inputs, outputs that cannot be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/unit/batch_command.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

TEST(PalBatch, EachOperationWritesItsOutputsAndPaletteFile) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    TempFolder folder;
    const std::string p1 = SAMPLES + "photo1.pcx", p2 = SAMPLES + "photo2.pcx";
    BatchRun run = batch(folder, "squeeze -n 64 " + p1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(folder.file("S1.pcx")) && exists(folder.file("S1.pal")));
    // The folder given to -o is not made by the command: the run fails with 1 until the test
    // creates it, and the same command then succeeds.
    run = batch(folder, "blend -n 200 -o out " + p1 + " " + p2 + " " + SAMPLES + "shapes.pcx");
    EXPECT_EQ(run.status, 1) << "the folder out is not created";
    EXPECT_EQ(run.err, "huesmith-batch: out: No such file or directory\n");
    mkdir(folder.file("out").c_str(), 0755);
    run = batch(folder, "blend -n 200 -o out " + p1 + " " + p2 + " " + SAMPLES + "shapes.pcx");
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char *name : {"out/B1.pcx", "out/B2.pcx", "out/B3.pcx", "out/B1.pal"})
        EXPECT_TRUE(exists(folder.file(name))) << name;
    // Uses the S1.pal that the squeeze above wrote, so the order of these runs matters. Force
    // applies a given palette and therefore writes an image but no palette file of its own.
    run = batch(folder, "force -p S1.pal " + p2);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(folder.file("F1.pcx")));
    EXPECT_FALSE(exists(folder.file("F1.pal")));
    // The palette comes from an image here, so -p takes a pcx as well as a palette file. Unlike
    // force, augment writes the palette it ends up with.
    run = batch(folder, "augment -p " + SAMPLES + "shapes.pcx " + p1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(exists(folder.file("A1.pcx")) && exists(folder.file("A1.pal")));
}

TEST(PalBatch, FallingShortStillWritesEverythingAndSaysSo) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    TempFolder folder;
    // No image can be shown in 0 colours, so the goal is out of reach. That is a message on the
    // error output, not a failure: the status stays 0 and both files are written.
    const BatchRun run = batch(folder, "squeeze -n 0 " + SAMPLES + "shapes.pcx");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(exists(folder.file("S1.pcx")) && exists(folder.file("S1.pal")));
    // The colours reached are those the palette file lists (its last line is
    // the end marker's).
    const std::string palette = slurp(folder.file("S1.pal"));
    const long reached = std::count(palette.begin(), palette.end(), '\n');
    EXPECT_GT(reached, 0);
    // The number expected in the message is counted from the file and not fixed here, so message
    // and file must agree.
    EXPECT_EQ(run.err,
              "huesmith-batch: Well; I tried: " + std::to_string(reached) + " colours, not 0\n");
}

TEST(PalBatch, HelpPrintsTheUsage) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    TempFolder folder;
    const BatchRun run = batch(folder, "-h");
    // Help that was asked for goes to the standard output and counts as success, so the error
    // output has to stay empty.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("huesmith-batch squeeze -n COLOURS"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

// One input to be refused, with the expected status and the reason printed after its name. In
// these cases a file that can be read but is no suitable image gives 2, and a path that cannot be
// read as a file gives 1.
struct BadInput {
    const char *what;
    Bytes bytes;          // the image's contents, unless it is a special path
    const char *argument; // a path in place of the image, or null
    int status;
    const char *reason;
};

// Takes a valid image of three pixels and changes one header byte, so that this byte alone can be
// the reason for the refusal. The offset must lie within the file, as it is not checked.
static Bytes bad_header(int offset, int value) {
    Bytes file = pcx(literals({1, 2, 3}), {});
    file[offset] = static_cast<uint8_t>(value);
    return file;
}

TEST(PalBatch, BadInputsGetTheirMessageAndStatusAndNothingIsWritten) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    // 128 header bytes, 1 pixel byte, the marker and 768 palette bytes make 898. Dropping the last
    // leaves 897, one too few for even the smallest image.
    Bytes short_file = pcx(literals({1}), {});
    short_file.pop_back();
    const BadInput cases[] = {
        {"empty file", {}, nullptr, 2, "Not a 256 color pcx"},
        {"897 bytes", short_file, nullptr, 2, "Not a 256 color pcx"},
        {"4 bits per pixel", bad_header(3, 4), nullptr, 2, "Not a 256 color pcx"},
        {"3 planes", bad_header(65, 3), nullptr, 2, "Not a 256 color pcx"},
        {"manufacturer 11", bad_header(0, 11), nullptr, 2, "Not a 256 color pcx"},
        {"encoding 0", bad_header(2, 0), nullptr, 2, "Not a 256 color pcx"},
        {"text file", Bytes(2000, 'a'), nullptr, 2, "Not a 256 color pcx"},
        {"missing file", {}, "missing.pcx", 1, "No such file or directory"},
        {"a folder", {}, "folder", 1, "Is a directory"},
    };
    for (const BadInput &c : cases) {
        // The bad input is the last image for each operation. Where a second image or a palette is
        // needed good.pcx provides it, so the message can only be about the bad one.
        for (const char *op : {"squeeze -n 10", "blend -n 10 good.pcx", "force -p good.pcx",
                               "augment -p good.pcx"}) {
            TempFolder folder;
            write_file(folder.file("good.pcx"), pcx(literals({1, 2}), {{}, {4, 4, 4}, {8, 8, 8}}));
            mkdir(folder.file("folder").c_str(), 0755);
            mkdir(folder.file("out").c_str(), 0755);
            // Stands for an earlier result under the very name squeeze would write. It must
            // survive with its contents, which shows that outputs are not opened before the inputs
            // are accepted.
            write_text(folder.file("out/S1.pcx"), "precious");
            const std::string name = c.argument ? c.argument : "bad.pcx";
            if (!c.argument) write_file(folder.file(name), c.bytes);
            const BatchRun run = batch(folder, std::string(op) + " -o out " + name);
            EXPECT_EQ(run.status, c.status) << c.what << " / " << op << ": " << run.err;
            EXPECT_EQ(run.err, "huesmith-batch: " + name + ": " + c.reason + "\n") << c.what;
            EXPECT_EQ(slurp(folder.file("out/S1.pcx")), "precious") << c.what;
            // The folder must still hold one entry, the file put there above, so leftover
            // temporary files would be noticed too.
            EXPECT_EQ(
                std::system(("test $(ls -A '" + folder.file("out") + "' | wc -l) = 1").c_str()), 0)
                << c.what << " / " << op << ": something was written";
        }
    }
}

TEST(PalBatch, RunCodeAsTheLastDataByteIsReadAsThePixelsDefine) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    TempFolder folder;
    // The run's value byte is the marker byte 12: three pixels of index 12.
    write_file(folder.file("in.pcx"), pcx({1, 0xC3}, {{}, {4, 4, 4}}));
    // In a pcx 0xC3 means that the next byte is repeated 3 times, and here that next byte is the
    // palette's marker. The image is thus the pixels 1, 12, 12, 12.
    const BatchRun run = batch(folder, "squeeze -n 256 in.pcx");
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes out = read_file(folder.file("S1.pcx"));
    // (4, 4, 4) is listed first, black second; no marker byte is left to copy.
    ASSERT_EQ(out.size(), 128u + 3 + 768);
    // The pixel of index 1 becomes 0, and the run of three black pixels becomes 0xC3 followed by
    // 1. With these 3 data bytes and no marker the file has 128 + 3 + 768 = 899 bytes.
    EXPECT_EQ(out[128], 0);
    EXPECT_EQ(out[129], 0xC3);
    EXPECT_EQ(out[130], 1);
}

TEST(PalBatch, OutputsThatCannotBeWrittenAreNamedBeforeWork) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    TempFolder folder;
    write_text(folder.file("plain"), "keep");
    const std::string p1 = SAMPLES + "photo1.pcx", p2 = SAMPLES + "photo2.pcx";
    // plain is a file, so no folder can lie beneath it. The message gives the whole path as it was
    // passed to -o.
    BatchRun run = batch(folder, "blend -n 100 -o plain/sub " + p1 + " " + p2);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "huesmith-batch: plain/sub: Not a directory\n");
    EXPECT_EQ(slurp(folder.file("plain")), "keep");
    // -o naming a file, as if it named the output: the hint to -k.
    write_text(folder.file("out.pcx"), "keep");
    run = batch(folder, "squeeze -n 16 -o out.pcx " + p1);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "huesmith-batch: out.pcx: -o takes a folder; use -k to keep names\n");
    EXPECT_EQ(slurp(folder.file("out.pcx")), "keep");

    // B1.pcx cannot be replaced (a folder stands there): refused before
    // work, by name, and nothing is written.
    mkdir(folder.file("B1.pcx").c_str(), 0755);
    // Unlike the unusable folders above, an output that cannot be replaced gives 2. That B2.pcx
    // and the palette file are missing too shows that the check comes before the first write, not
    // when B1.pcx has its turn.
    run = batch(folder, "blend -n 100 " + p1 + " " + p2);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: B1.pcx: Is a directory\n");
    EXPECT_FALSE(exists(folder.file("B2.pcx")));
    EXPECT_FALSE(exists(folder.file("B2.pal")));
    EXPECT_FALSE(exists(folder.file("B1.pal")));
}

// B1.pcx leads to a pipe: it is refused by name before work, the pipe is
// left as it is and nothing is written.
TEST(PalBatch, OutputLinkToAPipeIsRefusedByNameBeforeWork) {
    // Skips where the other tests fail, so a missing command is not reported as an error here.
    if (!exists(BATCH)) GTEST_SKIP() << "huesmith-batch is not built";
    TempFolder folder;
    mkdir(folder.file("out").c_str(), 0755);
    // Opening a pipe for writing normally waits for a reader, so a command that simply opened its
    // output could hang here instead of failing.
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0644), 0);
    // The target of a link is resolved from the folder that holds the link, so from out it takes
    // ../ to reach the pipe.
    ASSERT_EQ(symlink("../pipe", folder.file("out/B1.pcx").c_str()), 0);
    const std::string p1 = SAMPLES + "photo1.pcx", p2 = SAMPLES + "photo2.pcx";
    const BatchRun run = batch(folder, "blend -n 100 -o out " + p1 + " " + p2);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: out/B1.pcx: Not a regular file\n");
    struct stat info;
    // Replacing or truncating through the link would have left a plain file or nothing under this
    // name. It must still be a pipe.
    ASSERT_EQ(stat(folder.file("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(std::system(("test $(ls -A '" + folder.file("out") + "' | wc -l) = 1").c_str()), 0)
        << "only the link B1.pcx";
}

// The arguments as typed after the command's name, and the first line expected on the error output
// without the command's name in front.
struct UsageCase {
    std::string arguments;
    const char *message;
};

TEST(PalBatch, UsageErrorsExitWithTwoAndWriteNothing) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    // The space at the end separates the copies when p is repeated, as in the 41 images below, one
    // more than is allowed.
    const std::string p = SAMPLES + "photo1.pcx ";
    std::string forty_one;
    for (int i = 0; i < 41; i++)
        forty_one += p;
    // Neither x.pcx nor x.pal exists in the folder, yet the usage error is what gets reported, so
    // the arguments are judged before any file is opened. 100000 is the first number past the
    // limit, and 1e3 is refused because only plain digits count.
    const UsageCase cases[] = {
        {"", "no operation given"},
        {"shrink -n 3 x.pcx", "unknown operation: shrink"},
        {("squeeze " + p), "-n COLOURS is required"},
        {("squeeze -n 1e3 " + p), "COLOURS must be a number from 0 to 99999: 1e3"},
        {("squeeze -n 100000 " + p), "COLOURS must be a number from 0 to 99999: 100000"},
        {("squeeze -n 5 " + p + p), "squeeze takes exactly 1 image"},
        {("blend -n 5 " + p), "takes 2 to 40 images"},
        {("blend -n 5 " + forty_one),
         "too many images (at most 40): use -q for more than 40 images"},
        {("force " + p), "-p PALETTE is required"},
        {("force -p x.pal -n 4 " + p), "-n is not taken here"},
        {"augment -p x.pal", "takes 1 to 40 images"},
        {("squeeze -x 3 " + p), "unknown option: -x"},
        {"squeeze -n", "option needs a value: -n"},
    };
    for (const UsageCase &c : cases) {
        TempFolder folder;
        const BatchRun run = batch(folder, c.arguments);
        EXPECT_EQ(run.status, 2) << c.arguments;
        // rfind with position 0 can match only at the start, so this tests that the output begins
        // with the message. The hint to -h may follow after other lines.
        EXPECT_EQ(run.err.rfind(std::string("huesmith-batch: ") + c.message + "\n", 0), 0u)
            << c.arguments << "\n"
            << run.err;
        EXPECT_NE(run.err.find("\nhuesmith-batch: run 'huesmith-batch -h' for the usage\n"),
                  std::string::npos);
        EXPECT_EQ(std::system(("test $(ls -A '" + folder.path + "' | wc -l) = 0").c_str()), 0);
    }
}

TEST(PalBatch, EmptyOrMissingDefaultPaletteIsReported) {
    ASSERT_TRUE(exists(BATCH)) << "huesmith-batch is not built";
    TempFolder folder;
    // This single line is not taken as a colour, so the file is readable but holds an empty
    // palette. That gives 2, while the missing file below gives 1.
    write_text(folder.file("empty.pal"), "255 0 255\n");
    const std::string image = SAMPLES + "shapes.pcx";
    BatchRun run = batch(folder, "force -p empty.pal " + image);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "huesmith-batch: empty.pal: Bad palette file: no colours\n");
    run = batch(folder, "augment -p none.pal " + image);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "huesmith-batch: none.pal: No such file or directory\n");
    // In both runs the palette is refused before any image is written.
    EXPECT_FALSE(exists(folder.file("F1.pcx")) || exists(folder.file("A1.pcx")));
}

} // namespace
