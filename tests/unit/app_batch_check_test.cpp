// The batch command's checks before work: unreadable and refused inputs,
// missing and unwritable folders, outputs that would replace an input (by
// the same path, another path, a hard link, a symbolic link), outputs written
// twice, existing outputs under -N; and that the checks write nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/batch_check.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

// A folder with three good images a.pcx, b.pcx, c.pcx, a palette p.pal, a
// folder out/ and a plain file plain; the tests run inside it.
class BatchCheck : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string home;
    std::vector<std::string> images = {"a.pcx", "b.pcx", "c.pcx"};

    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        home = cwd;
        ASSERT_EQ(chdir(folder.path.c_str()), 0);
        for (const std::string &name : images)
            write_file(name, pcx(literals({1, 2}), {{}, {4, 4, 4}, {8, 8, 8}}));
        write_text("p.pal", "4 4 4\n255 0 255");
        mkdir("out", 0755);
        write_text("plain", "keep");
    }
    void TearDown() override { ASSERT_EQ(chdir(home.c_str()), 0); }

    // The plan of -k into out/: out/a.pcx, out/b.pcx, out/c.pcx.
    BatchPlan keep_names_plan() {
        BatchPlan plan = {nullptr, &images, {}, 1, 0, 0};
        for (size_t i = 0; i < images.size(); i++)
            plan.outputs.push_back({"out/" + images[i], static_cast<int32_t>(i)});
        return plan;
    }

    // Every name under the folder with its size, in order.
    std::string listing() {
        const std::string command = "cd '" + folder.path + "' && find . | sort | xargs ls -ld";
        std::string text;
        FILE *pipe = popen(command.c_str(), "r");
        char buffer[256];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        if (pipe) pclose(pipe);
        return text;
    }

    // Runs the checks; the folder must be as it was.
    BatchOutcome check(const BatchPlan &plan, int expect_ok) {
        const std::string before = listing();
        BatchOutcome outcome;
        EXPECT_EQ(batch_check(plan, &outcome), expect_ok) << outcome.message;
        EXPECT_EQ(listing(), before) << "the checks changed the folder";
        return outcome;
    }

    // Runs the checks as an ordinary user, in a child process that gives up
    // root if it has it (permissions do not hold for root). Returns the
    // message, or "passed".
    std::string check_as_user(const BatchPlan &plan) {
        chmod(folder.path.c_str(), 0755);
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return "no pipe";
        const pid_t child = fork();
        if (child == 0) {
            close(pipe_ends[0]);
            const int dropped = geteuid() != 0 || (setgid(NOBODY) == 0 && setuid(NOBODY) == 0);
            BatchOutcome outcome;
            const std::string text = !dropped                      ? "could not drop root"
                                     : batch_check(plan, &outcome) ? "passed"
                                                                   : outcome.message;
            const ssize_t written = write(pipe_ends[1], text.data(), text.size());
            _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
        }
        close(pipe_ends[1]);
        std::string text;
        char buffer[256];
        ssize_t got;
        while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return text;
    }

    static constexpr uid_t NOBODY = 65534;
};

TEST_F(BatchCheck, GoodRunsPass) {
    check(keep_names_plan(), 1);
    BatchPlan plan = keep_names_plan();
    plan.palette = "p.pal";
    plan.outputs.push_back({"out/palette.pal", BATCH_NO_SOURCE});
    plan.no_clobber = 1;
    check(plan, 1);
    // Without -k an output may replace an input, as it always could.
    plan = {"p.pal", &images, {{"a.pcx", 1}, {"b.pcx", 0}}, 0, 0, 0};
    check(plan, 1);
    // In place: each output over its own input; a bare name's folder is ".".
    plan = {nullptr, &images, {{"a.pcx", 0}, {"./b.pcx", 1}, {"c.pcx", 2}}, 1, 1, 0};
    check(plan, 1);
    // The palette file may replace the default palette: it was read before.
    plan = {"p.pal", &images, {{"out/a.pcx", 0}, {"p.pal", BATCH_NO_SOURCE}}, 1, 0, 0};
    check(plan, 1);
}

struct BadInputCase {
    const char *what;
    void (*make)(); // spoils c.pcx, the third input
    int status;
    const char *message;
};

TEST_F(BatchCheck, TheFirstBadInputIsNamed) {
    const BadInputCase cases[] = {
        {"missing", [] { std::remove("c.pcx"); }, 1, "c.pcx: No such file or directory"},
        {"a folder",
         [] {
             std::remove("c.pcx");
             mkdir("c.pcx", 0755);
         },
         1, "c.pcx: Is a directory"},
        {"a named pipe",
         [] {
             std::remove("c.pcx");
             mkfifo("c.pcx", 0644);
         },
         1, "c.pcx: Not a regular file"},
        {"a dangling link",
         [] {
             std::remove("c.pcx");
             symlink("gone.pcx", "c.pcx");
         },
         1, "c.pcx: No such file or directory"},
        {"text", [] { write_text("c.pcx", std::string(2000, 'a')); }, 2,
         "c.pcx: Not a 256 color pcx"},
        {"897 bytes",
         [] {
             Bytes file = pcx(literals({1}), {});
             file.pop_back();
             write_file("c.pcx", file);
         },
         2, "c.pcx: Not a 256 color pcx"},
        {"4 bits per pixel",
         [] {
             Bytes file = pcx(literals({1, 2, 3}), {});
             file[3] = 4;
             write_file("c.pcx", file);
         },
         2, "c.pcx: Not a 256 color pcx"},
    };
    for (const BadInputCase &c : cases) {
        c.make();
        BatchPlan plan = keep_names_plan();
        plan.outputs[0].path = "missing/a.pcx"; // an input problem is named first
        const BatchOutcome outcome = check(plan, 0);
        EXPECT_EQ(outcome.status, c.status) << c.what;
        EXPECT_EQ(outcome.usage, 0) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        std::system("rm -rf c.pcx");
        write_file("c.pcx", pcx(literals({1, 2}), {{}, {4, 4, 4}}));
    }
}

// The pixel data of every image, checked on one thread and on eight: the
// first image in order whose data is short is named, whichever thread
// finds it first.
TEST_F(BatchCheck, ThePixelChecksNameTheFirstShortImageOnAnyThreads) {
    // 2 pixels wide, 4 lines; the short one's data holds one line.
    const auto image = [](std::initializer_list<int> pixels) {
        Bytes file = header();
        file[FMT_PCX_X_MAX_AT] = 1;
        file[FMT_PCX_Y_MAX_AT] = 3;
        file[FMT_PCX_LINE_BYTES_AT] = 2;
        for (uint8_t code : literals(pixels))
            file.push_back(code);
        file.push_back(FMT_PCX_PALETTE_MARKER);
        file.resize(file.size() + FMT_PCX_PALETTE_SIZE, 0);
        return file;
    };
    const Bytes short_file = image({1, 2}), good = image({1, 2, 2, 1, 1, 2, 2, 1});
    std::vector<std::string> many;
    for (int i = 0; i < 12; i++) {
        many.push_back(std::string("m").append(std::to_string(i)).append(".pcx"));
        write_file(many.back(), i == 4 || i == 9 ? short_file : good);
    }
    for (int jobs : {1, 8}) {
        SCOPED_TRACE(jobs);
        BatchPlan plan = {nullptr, &many, {}, 1, 0, 0};
        plan.decode_pixels = 1;
        plan.max_memory = int64_t{1} << 30;
        plan.max_memory_text = "1G";
        plan.jobs = jobs;
        for (int repeat = 0; repeat < 5; repeat++) {
            const BatchOutcome outcome = check(plan, 0);
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.message, "m4.pcx: The pixel data ends before the last line");
        }
        write_file("m4.pcx", good);
        EXPECT_EQ(check(plan, 0).message, "m9.pcx: The pixel data ends before the last line");
        write_file("m9.pcx", good);
        check(plan, 1);
        write_file("m4.pcx", short_file);
        write_file("m9.pcx", short_file);
    }
}

TEST_F(BatchCheck, AnUnreadableThirdInputIsNamed) {
    chmod("out", 0777);
    EXPECT_EQ(check_as_user(keep_names_plan()), "passed");
    chmod("c.pcx", 0);
    const std::string before = listing();
    EXPECT_EQ(check_as_user(keep_names_plan()), "c.pcx: Permission denied");
    EXPECT_EQ(listing(), before);
}

TEST_F(BatchCheck, AMissingOrBadDefaultPaletteIsNamedBeforeTheImages) {
    std::remove("a.pcx");
    BatchPlan plan = keep_names_plan();
    plan.palette = "none.pal";
    BatchOutcome outcome = check(plan, 0);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.message, "none.pal: No such file or directory");
    plan.palette = "out";
    outcome = check(plan, 0);
    EXPECT_EQ(outcome.message, "out: Is a directory");
}

TEST_F(BatchCheck, TheOutputFolderMustBeAWritableFolder) {
    const struct {
        const char *output;
        const char *message;
    } cases[] = {
        {"missing/a.pcx", "missing: No such file or directory"},
        {"missing//a.pcx", "missing: No such file or directory"},
        {"plain/a.pcx", "plain: Not a directory"},
        {"plain/sub/a.pcx", "plain/sub: Not a directory"},
    };
    for (const auto &c : cases) {
        BatchPlan plan = keep_names_plan();
        plan.outputs[1].path = c.output;
        const BatchOutcome outcome = check(plan, 0);
        EXPECT_EQ(outcome.status, 1) << c.output;
        EXPECT_EQ(outcome.message, c.message) << c.output;
    }
    // The palette file's folder counts as well.
    BatchPlan plan = keep_names_plan();
    plan.outputs.push_back({"gone/palette.pal", BATCH_NO_SOURCE});
    EXPECT_EQ(check(plan, 0).message, "gone: No such file or directory");

    chmod("out", 0777);
    EXPECT_EQ(check_as_user(keep_names_plan()), "passed");
    chmod("out", 0555);
    EXPECT_EQ(check_as_user(keep_names_plan()), "out: Permission denied");
}

struct ReplaceCase {
    const char *what;
    void (*make)(); // what stands in out/ before the run
    const char *output;
    const char *message;
};

TEST_F(BatchCheck, AnOutputThatWouldReplaceAnInputIsRefusedWithoutInPlace) {
    const ReplaceCase cases[] = {
        {"the same path", [] {}, "b.pcx",
         "b.pcx: would replace the input b.pcx (only --in-place writes over inputs)"},
        {"a ./ path", [] {}, "./b.pcx",
         "./b.pcx: would replace the input b.pcx (only --in-place writes over inputs)"},
        {"another input", [] {}, "c.pcx",
         "c.pcx: would replace the input c.pcx (only --in-place writes over inputs)"},
        {"a path through the folder", [] {}, "out/../a.pcx",
         "out/../a.pcx: would replace the input a.pcx (only --in-place writes over inputs)"},
        {"a hard link", [] { link("b.pcx", "out/b.pcx"); }, "out/b.pcx",
         "out/b.pcx: would replace the input b.pcx (only --in-place writes over inputs)"},
        {"a symbolic link", [] { symlink("../b.pcx", "out/b.pcx"); }, "out/b.pcx",
         "out/b.pcx: would replace the input b.pcx (only --in-place writes over inputs)"},
        {"a linked folder", [] { symlink("..", "out/up"); }, "out/up/b.pcx",
         "out/up/b.pcx: would replace the input b.pcx (only --in-place writes over inputs)"},
    };
    for (const ReplaceCase &c : cases) {
        std::system("rm -rf out && mkdir out");
        c.make();
        BatchPlan plan = keep_names_plan();
        plan.outputs[1].path = c.output;
        BatchOutcome outcome = check(plan, 0);
        EXPECT_EQ(outcome.status, 2) << c.what;
        EXPECT_EQ(outcome.usage, 0) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
        // The palette file may not replace an input image either.
        plan = keep_names_plan();
        plan.outputs.push_back({c.output, BATCH_NO_SOURCE});
        EXPECT_EQ(check(plan, 0).status, 2) << c.what;
    }
}

TEST_F(BatchCheck, InPlaceAllowsEachOutputOnlyItsOwnInput) {
    // An input given through a link is its own file too.
    symlink("b.pcx", "b-link.pcx");
    std::vector<std::string> linked = {"a.pcx", "b-link.pcx"};
    BatchPlan plan = {nullptr, &linked, {{"a.pcx", 0}, {"b-link.pcx", 1}}, 1, 1, 0};
    check(plan, 1);
    plan = {nullptr, &images, {{"a.pcx", 0}, {"c.pcx", 1}, {"b.pcx", 2}}, 1, 1, 0};
    BatchOutcome outcome = check(plan, 0);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, "c.pcx: would replace the input c.pcx");
    plan = {
        nullptr, &images, {{"a.pcx", 0}, {"b.pcx", 1}, {"c.pcx", 2}, {"a.pcx", BATCH_NO_SOURCE}},
        1,       1,       0};
    outcome = check(plan, 0);
    EXPECT_EQ(outcome.message,
              "a.pcx: would be written twice (for a.pcx and for the palette file)");
}

TEST_F(BatchCheck, TwoOutputsToOneFileAreRefused) {
    mkdir("in1", 0755);
    mkdir("in2", 0755);
    link("a.pcx", "in1/f.pcx");
    link("b.pcx", "in2/f.pcx");
    std::vector<std::string> same_names = {"in1/f.pcx", "in2/f.pcx"};
    BatchPlan plan = {nullptr, &same_names, {{"out/f.pcx", 0}, {"out/./f.pcx", 1}}, 1, 0, 0};
    BatchOutcome outcome = check(plan, 0);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message,
              "out/./f.pcx: would be written twice (for in1/f.pcx and for in2/f.pcx)");
    // Also when the file exists already, and for the palette file.
    write_text("out/f.pcx", "old");
    plan = {nullptr, &same_names, {{"out/f.pcx", 0}, {"out/g.pcx", 1}, {"out/f.pcx", -1}}, 0, 0, 0};
    outcome = check(plan, 0);
    EXPECT_EQ(outcome.message,
              "out/f.pcx: would be written twice (for in1/f.pcx and for the palette file)");
}

TEST_F(BatchCheck, NoClobberNamesTheFirstOutputThatExists) {
    write_text("out/c.pcx", "old c");
    write_text("out/b.pcx", "old b");
    BatchPlan plan = keep_names_plan();
    plan.no_clobber = 1;
    BatchOutcome outcome = check(plan, 0);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.message, "out/b.pcx: exists already, and -N/--no-clobber keeps it");
    // A link counts as existing even when it leads nowhere.
    std::system("rm out/b.pcx out/c.pcx");
    symlink("nowhere", "out/c.pcx");
    outcome = check(plan, 0);
    EXPECT_EQ(outcome.message, "out/c.pcx: exists already, and -N/--no-clobber keeps it");
    // Without -N the same outputs are fine.
    plan.no_clobber = 0;
    check(plan, 1);
}

TEST_F(BatchCheck, OutputsMeetInputsWhenOneIsTheSameFile) {
    BatchPlan plan = keep_names_plan();
    EXPECT_EQ(batch_outputs_meet_inputs(plan), 0);
    link("c.pcx", "out/c.pcx");
    EXPECT_EQ(batch_outputs_meet_inputs(plan), 1);
    plan = {"p.pal", &images, {{"F1.pcx", 0}, {"p.pal", BATCH_NO_SOURCE}}, 0, 0, 0};
    EXPECT_EQ(batch_outputs_meet_inputs(plan), 0);
    plan.outputs[0].path = "./a.pcx";
    EXPECT_EQ(batch_outputs_meet_inputs(plan), 1);
}

} // namespace
