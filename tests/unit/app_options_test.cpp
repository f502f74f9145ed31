// The interactive program's command line: the factor, the usage and version
// requests, and every refused argument named in one line.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "gfx/workstation.hpp"

namespace {

// One row of the table below: the action decides whether the factor or the problem line is
// compared, so the other of the two does not count.
struct OptionCase {
    std::vector<const char *> args; // after the program's name
    // In a refused row the scale is never compared, so its 0 or DESKTOP has no effect on the
    // result.
    int action, scale;
    const char *problem; // for APP_REFUSED
};

// Puts a program name in front, as main would receive it, so the count passed is one more than the
// words in args. No null pointer follows the last word: the count alone bounds the array, which
// matters for a row that ends in a bare "--scale".
AppOptions parse(const std::vector<const char *> &args) {
    std::vector<const char *> argv = {"huesmith"};
    argv.insert(argv.end(), args.begin(), args.end());
    return app_parse_options(static_cast<int>(argv.size()), argv.data());
}

TEST(Options, EachCommandLineGivesItsActionFactorOrProblem) {
    const int DESKTOP = GFX_SCALE_FROM_DESKTOP;
    // Words are judged from left to right and the first request or error decides: "--version
    // --bogus" gives the version, while "--bogus --help" is refused. A repeated --scale is no
    // error and the last one holds, so 3 then 4 gives 4.
    const OptionCase cases[] = {
        {{}, APP_RUN, DESKTOP, nullptr},
        {{"--scale", "1"}, APP_RUN, 1, nullptr},
        {{"--scale", "5"}, APP_RUN, 5, nullptr},
        {{"--scale", "16"}, APP_RUN, 16, nullptr},
        {{"--scale=2"}, APP_RUN, 2, nullptr},
        {{"--scale", "3", "--scale", "4"}, APP_RUN, 4, nullptr},
        {{"--scale", "07"}, APP_RUN, 7, nullptr},
        {{"--help"}, APP_SHOW_USAGE, DESKTOP, nullptr},
        {{"-h"}, APP_SHOW_USAGE, DESKTOP, nullptr},
        {{"--version"}, APP_SHOW_VERSION, DESKTOP, nullptr},
        {{"--version", "--bogus"}, APP_SHOW_VERSION, DESKTOP, nullptr},
        {{"--help", "--version"}, APP_SHOW_USAGE, DESKTOP, nullptr},
        {{"--bogus", "--help"}, APP_REFUSED, DESKTOP, "unknown option: --bogus"},
        {{"-x"}, APP_REFUSED, DESKTOP, "unknown option: -x"},
        {{"--scal", "2"}, APP_REFUSED, DESKTOP, "unknown option: --scal"},
        {{"--scalex=2"}, APP_REFUSED, DESKTOP, "unknown option: --scalex=2"},
        {{"--scale"}, APP_REFUSED, DESKTOP, "--scale needs a factor from 1 to 16"},
        {{"--scale", "0"}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): 0"},
        {{"--scale", "17"}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): 17"},
        {{"--scale", "-2"}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): -2"},
        {{"--scale", "2x"}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): 2x"},
        {{"--scale", "100"}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): 100"},
        {{"--scale="}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): "},
        {{"--scale", ""}, APP_REFUSED, 0, "bad factor for --scale (1 to 16): "},
    };
    for (const OptionCase &c : cases) {
        // The words joined by blanks, added to each failure message to tell which row failed.
        std::string line;
        for (const char *a : c.args)
            line += std::string(a) + " ";
        const AppOptions o = parse(c.args);
        EXPECT_EQ(o.action, c.action) << line;
        if (c.action == APP_REFUSED) {
            EXPECT_STREQ(o.problem, c.problem) << line;
        } else {
            EXPECT_EQ(o.scale, c.scale) << line;
        }
    }
}

// Every word that is not an option is a file, in the order given among the
// options, and every word after "--"; "-" alone is a file's name.
TEST(Options, WordsThatAreNotOptionsAreTheFilesInTheirOrder) {
    struct FileCase {
        std::vector<const char *> args;
        int action, scale;
        std::vector<std::string> files;
    };
    const int DESKTOP = GFX_SCALE_FROM_DESKTOP;
    // With "a.png --scale 3 b.gif" the 3 is used up as the factor, so the files are a.png and
    // b.gif, side by side though two words stood between them.
    const FileCase cases[] = {
        {{}, APP_RUN, DESKTOP, {}},
        {{"image.pcx"}, APP_RUN, DESKTOP, {"image.pcx"}},
        {{"a.png", "--scale", "3", "b.gif"}, APP_RUN, 3, {"a.png", "b.gif"}},
        {{"--scale=2", "x/y.pcx", "z.lbm", "w.bmp"}, APP_RUN, 2, {"x/y.pcx", "z.lbm", "w.bmp"}},
        {{"--", "--scale", "-h", "-"}, APP_RUN, DESKTOP, {"--scale", "-h", "-"}},
        {{"-", "a.pcx"}, APP_RUN, DESKTOP, {"-", "a.pcx"}},
        {{"a.pcx", "--help"}, APP_SHOW_USAGE, DESKTOP, {}},
    };
    for (const FileCase &c : cases) {
        std::string line;
        for (const char *a : c.args)
            line += std::string(a) + " ";
        const AppOptions o = parse(c.args);
        EXPECT_EQ(o.action, c.action) << line;
        EXPECT_EQ(o.scale, c.scale) << line;
        // The file list is compared for a run alone; the action and factor above are checked in
        // every row.
        if (c.action != APP_RUN) continue;
        // Copied into strings so that the comparison is by content, count and order, not by
        // pointer.
        std::vector<std::string> files;
        for (int i = 0; i < o.file_count; i++)
            files.emplace_back(o.files[i]);
        EXPECT_EQ(files, c.files) << line;
        // The list pointer must be null exactly when no file was named.
        EXPECT_EQ(o.files == nullptr, c.files.empty()) << line;
    }
    const AppOptions refused = parse({"a.pcx", "--bogus"});
    EXPECT_EQ(refused.action, APP_REFUSED);
    EXPECT_STREQ(refused.problem, "unknown option: --bogus");
}

TEST(Options, AnArgumentTooLongForTheProblemLineIsCutNotOverrun) {
    // The word has 502 characters and "unknown option: " adds 16, so the whole line would take
    // 518. The length check below can hold only while APP_PROBLEM_SIZE is at most 519; a larger
    // buffer needs a longer word here.
    const std::string long_word = "--" + std::string(500, 'x');
    const AppOptions o = parse({long_word.c_str()});
    EXPECT_EQ(o.action, APP_REFUSED);
    EXPECT_EQ(std::string(o.problem).size(), static_cast<size_t>(APP_PROBLEM_SIZE - 1));
    // Searching backwards from position 0 can match at the very start only, so this tests the
    // prefix.
    EXPECT_EQ(std::string(o.problem).rfind("unknown option: --xxx", 0), 0u);
}

TEST(Options, TheUsageNamesTheProgramItsKeysAndItsOptions) {
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    ASSERT_NE(out, nullptr);
    app_print_usage(out);
    // The stream sets text and size reliably only once flushed or closed, so it is closed before
    // they are read; the buffer is then the caller's to free.
    std::fclose(out);
    const std::string usage(text, size);
    std::free(text);
    // Each piece is sought on its own, blanks included, so their order in the usage is not tested.
    for (const char *word :
         {"usage: huesmith [--scale N] [FILE...]", "256-colour PCX", "One FILE", "  --  ",
          "Squeeze", "Blend", "Force", "Augment", "--scale N", "--help", "--version",
          "  s  Squeeze", "q, e  quit", "  v  view", "r o c  distance", "+ (or =) and - zoom",
          "the arrow keys move", "can be resized", "r Replace, a All, s or Escape Skip"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
