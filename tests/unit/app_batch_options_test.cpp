// The batch command's command line: what each line asks for, and the message
// and status of each line it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/batch_options.hpp"
#include "palette/parallel.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;

// Parses the words after the program's name.
struct Parsed {
    // The tests hold this to exactly 1 for an accepted line and 0 for a refused one.
    int ok;
    // Its text pointers lead into the words that parse keeps, so they hold until the next call of
    // parse. Read it after a successful parse, since describe follows its operation pointer.
    BatchRequest request;
    BatchOutcome outcome;
};

// Builds an argument vector as main would get it, with the program's name first and a null pointer
// last, runs batch_parse on it and returns the result, the request and the outcome together.
static Parsed parse(const std::vector<std::string> &words) {
    std::vector<std::string> copies = {"huesmith-batch"};
    copies.insert(copies.end(), words.begin(), words.end());
    // Static, so that the strings outlive this call. The next call replaces them, so a test must
    // be done with one request before it parses another line.
    static std::vector<std::string> keep; // the request points into argv
    keep = copies;
    std::vector<char *> argv;
    // The pointers are taken once keep has all its words. Growing it afterwards could move the
    // strings, and a short string carries its characters inside itself, so the pointers would
    // dangle.
    for (std::string &word : keep)
        argv.push_back(word.data());
    // The null pointer ends the vector as C promises for argv[argc]. It is not counted: the count
    // passed below is that of the words, so "-h" alone gives 2.
    argv.push_back(nullptr);
    Parsed parsed;
    parsed.ok =
        batch_parse(static_cast<int>(keep.size()), argv.data(), &parsed.request, &parsed.outcome);
    return parsed;
}

// Stands "-" for an option that was not given, since building a std::string from a null pointer is
// undefined. An option whose value is "-" prints the same.
static std::string text_or_dash(const char *text) {
    return text ? text : "-";
}

// The request in one line: the operation by its output label, then every field.
static std::string describe(const BatchRequest &r) {
    // Help and version return before the operation is followed, because a line such as "-h" names
    // no operation at all.
    if (r.action == BATCH_ACTION_HELP) return "help";
    if (r.action == BATCH_ACTION_VERSION) return "version";
    std::string text = r.operation->output_label;
    // The number is printed as it stands in the request: Force and Augment, which take no -n, show
    // n=-1, which keeps them apart from a Squeeze with -n 0.
    text += " n=" + std::to_string(r.colours) + " p=" + text_or_dash(r.palette) +
            " o=" + text_or_dash(r.folder) + " P=" + text_or_dash(r.palette_out);
    // The table fixes the order of the flags in the text, whatever their order on the command
    // line. A new flag has to be placed here in the order that the expected texts use.
    const struct {
        const char *name;
        int16_t value;
    } flags[] = {{"k", r.keep_names},
                 {"in-place", r.in_place},
                 {"N", r.no_clobber},
                 {"v", r.verbose},
                 {"s", r.summary}};
    for (const auto &flag : flags)
        if (flag.value) text += std::string(" ") + flag.name;
    // Quality is printed after the table's flags, so "-qkp x.pal" reads "k q" and not "q k".
    if (r.quality) text += " q";
    // Tests whether the option was given and not its level, so that --dither=0 still shows as
    // dither=0.00. std::to_string writes six decimals, and the first four characters are enough
    // for levels from 0 to 1: 0.500000 becomes 0.50.
    if (r.dither_given) text += " dither=" + std::to_string(r.dither).substr(0, 4);
    // Prints the LIST as typed and then the number of entries it was parsed into, which checks the
    // parsed set as well as the text: "0,240-255" is 1 + 16 entries, so "(17)".
    if (r.reserve)
        text += std::string(" reserve=") + r.reserve + "(" +
                std::to_string(pal_count_reserved(r.reserved)) + ")";
    // The colon parts the fields from the images, so that an image named "-k" after "--" can't be
    // mistaken for the flag.
    text += " :";
    for (const std::string &image : r.images)
        text += " " + image;
    return text;
}

// Splits at every blank. Two blanks in a row give an empty word between them, one blank at the end
// gives no further word, and an empty line gives no words.
static std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        // The last word has no blank after it. Without this break, npos + 1 would wrap to 0 and
        // the loop would start over from the front of the line for ever.
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

// `count` image names i1.pcx, i2.pcx ...
static std::string images(int count) {
    std::string names;
    // The first name gets no blank before it, so the result can be appended to a line that ends in
    // a blank without making words_of produce an empty word. images(2) is "i1.pcx i2.pcx".
    for (int i = 1; i <= count; i++)
        names += (i > 1 ? " i" : "i") + std::to_string(i) + ".pcx";
    return names;
}

// The line is cut by words_of, so a name with a blank in it can't be written here; such a case
// needs a list of words, as BadLine has.
struct GoodLine {
    std::string line; // words separated by single blanks
    std::string request;
};

// Each line goes through words_of and parse, and the request comes back as text from describe, so
// one string comparison covers the operation, the options and the order of the images. The thread
// count is not part of that text and has its own test below.
TEST(BatchOptions, EachGoodLineGivesItsRequest) {
    // Some cases pin down which word belongs to which option. "-o -k" takes "-k" as the folder,
    // while "-n -h" still asks for help. "--dither 0.5" leaves the level at 1.00 and makes "0.5"
    // an image, since a level has to be attached with "=". In a group, a letter that takes a value
    // uses the rest of the word: "-kvn16" is -k, -v and -n 16.
    const GoodLine cases[] = {
        // Today's lines.
        {"squeeze -n 16 a.pcx", "Squoze n=16 p=- o=- P=- : a.pcx"},
        {"blend -n 200 -o out a.pcx b.pcx", "Blended n=200 p=- o=out P=- : a.pcx b.pcx"},
        {"force -p x.pal a.pcx", "Forced n=-1 p=x.pal o=- P=- : a.pcx"},
        {"augment a.pcx -p x.pcx b.pcx", "Augmented n=-1 p=x.pcx o=- P=- : a.pcx b.pcx"},
        {"squeeze -n 00016 a.pcx", "Squoze n=16 p=- o=- P=- : a.pcx"},
        {"squeeze -n 99999 a.pcx", "Squoze n=99999 p=- o=- P=- : a.pcx"},
        {"squeeze -n 0 -- -x", "Squoze n=0 p=- o=- P=- : -x"},
        {"force -p x.pal - a.pcx", "Forced n=-1 p=x.pal o=- P=- : - a.pcx"},
        // Long forms and attached values.
        {"squeeze --colours 16 a.pcx", "Squoze n=16 p=- o=- P=- : a.pcx"},
        {"squeeze --colours=16 a.pcx", "Squoze n=16 p=- o=- P=- : a.pcx"},
        {"squeeze -n16 a.pcx", "Squoze n=16 p=- o=- P=- : a.pcx"},
        {"force --palette=x.pal --output out a.pcx", "Forced n=-1 p=x.pal o=out P=- : a.pcx"},
        {"force -px.pal -oout a.pcx", "Forced n=-1 p=x.pal o=out P=- : a.pcx"},
        {"blend -n 8 --output=a=b a.pcx b.pcx", "Blended n=8 p=- o=a=b P=- : a.pcx b.pcx"},
        {"force -p x.pal -o -k a.pcx", "Forced n=-1 p=x.pal o=-k P=- : a.pcx"},
        // The new options, alone, grouped and long.
        {"blend -n 16 -k -P shared.pal -o out a.pcx b.pcx",
         "Blended n=16 p=- o=out P=shared.pal k : a.pcx b.pcx"},
        {"augment -p x.pal --palette-out=y.pal a.pcx",
         "Augmented n=-1 p=x.pal o=- P=y.pal : a.pcx"},
        {"force -p x.pal -kNvs a.pcx", "Forced n=-1 p=x.pal o=- P=- k N v s : a.pcx"},
        {"squeeze -kvn16 a.pcx", "Squoze n=16 p=- o=- P=- k v : a.pcx"},
        {"force -p x.pal --keep-names --no-clobber --verbose --summary a.pcx",
         "Forced n=-1 p=x.pal o=- P=- k N v s : a.pcx"},
        {"force -p x.pal -k --in-place a.pcx", "Forced n=-1 p=x.pal o=- P=- k in-place : a.pcx"},
        {"augment -p x.gpl --reserve=0,240-255 a.pcx",
         "Augmented n=-1 p=x.gpl o=- P=- reserve=0,240-255(17) : a.pcx"},
        {"force -p x.pal -- -k --in-place", "Forced n=-1 p=x.pal o=- P=- : -k --in-place"},
        {"squeeze -q -n 16 a.pcx", "Squoze n=16 p=- o=- P=- q : a.pcx"},
        {"blend --quality -n 256 a.pcx b.pcx", "Blended n=256 p=- o=- P=- q : a.pcx b.pcx"},
        {"force -qkp x.pal a.pcx", "Forced n=-1 p=x.pal o=- P=- k q : a.pcx"},
        {"augment -q --dither -p x.pal a.pcx",
         "Augmented n=-1 p=x.pal o=- P=- q dither=1.00 : a.pcx"},
        {"force -p x.pal --dither=0.5 -q a.pcx",
         "Forced n=-1 p=x.pal o=- P=- q dither=0.50 : a.pcx"},
        {"force -q -p x.pal --dither=0 a.pcx", "Forced n=-1 p=x.pal o=- P=- q dither=0.00 : a.pcx"},
        {"force -q -p x.pal --dither=.25 a.pcx",
         "Forced n=-1 p=x.pal o=- P=- q dither=0.25 : a.pcx"},
        {"force -q -p x.pal --dither 0.5", "Forced n=-1 p=x.pal o=- P=- q dither=1.00 : 0.5"},
        {"squeeze -q -n 1 a.pcx", "Squoze n=1 p=- o=- P=- q : a.pcx"},
        // Force and Augment take any number with -k.
        {"force -p x.pal -k " + images(95), "Forced n=-1 p=x.pal o=- P=- k : " + images(95)},
        {"augment -k -p x.pal " + images(41), "Augmented n=-1 p=x.pal o=- P=- k : " + images(41)},
        {"blend -n 4 " + images(40), "Blended n=4 p=- o=- P=- : " + images(40)},
        // Squeeze takes any number with -k, Blend with -q and -k.
        {"squeeze -k -n 5 " + images(41), "Squoze n=5 p=- o=- P=- k : " + images(41)},
        {"blend -qk -n 5 " + images(95), "Blended n=5 p=- o=- P=- k q : " + images(95)},
        // Help and version win wherever they stand before "--".
        {"-h", "help"},
        {"--help", "help"},
        {"shrink -h", "help"},
        {"squeeze -n -h", "help"},
        {"squeeze -x --help", "help"},
        {"--version", "version"},
        {"force -p x.pal a.pcx --version -h", "version"},
        {"force -p x.pal -kh a.pcx", "help"},
        {"force -p x.pal -- -h", "Forced n=-1 p=x.pal o=- P=- : -h"},
    };
    // EXPECT and not ASSERT, so that one failing line doesn't hide the results of those after it.
    for (const GoodLine &c : cases) {
        const Parsed parsed = parse(words_of(c.line));
        EXPECT_EQ(parsed.ok, 1) << c.line << ": " << parsed.outcome.message;
        // A refused line has no request to describe, and describe would follow its operation
        // pointer.
        if (parsed.ok) {
            EXPECT_EQ(describe(parsed.request), c.request) << c.line;
        }
    }
}

// The words are held as a list so that an empty value, as in -n "", can be written down plainly.
// The message is compared whole, without the program's name in front.
struct BadLine {
    std::vector<std::string> words;
    const char *message;
};

// Beyond the message, each case must be marked as a usage error, which sets it apart from a list
// file that can't be read: that one ends with another status and usage 0.
TEST(BatchOptions, EachBadLineIsAUsageErrorThatSaysWhy) {
    // An error names the spelling that caused it: "-n 4 --colours=5" blames --colours, and "-kx"
    // blames -x alone. The pinned entries are counted against the range: 16-17 has two entries and
    // two --fixed colours fill it, while in 0-1 the reserved entry 1 and the key at its default
    // index 0 do the same. Squeeze with 2 images is told that it takes exactly 1, but with 41 it
    // meets the limit of 40 first.
    const BadLine cases[] = {
        {{}, "no operation given"},
        {{"shrink", "-n", "3", "x.pcx"}, "unknown operation: shrink"},
        {{"-n", "3", "squeeze", "x.pcx"}, "unknown operation: -n"},
        {{"squeeze", "a.pcx"}, "-n COLOURS is required"},
        {{"squeeze", "-n", "1e3", "a.pcx"}, "COLOURS must be a number from 0 to 99999: 1e3"},
        {{"squeeze", "-n", "100000", "a.pcx"}, "COLOURS must be a number from 0 to 99999: 100000"},
        {{"squeeze", "-n", "-5", "a.pcx"}, "COLOURS must be a number from 0 to 99999: -5"},
        {{"squeeze", "-n", "", "a.pcx"}, "COLOURS must be a number from 0 to 99999: "},
        {{"squeeze", "--colours=+5", "a.pcx"}, "COLOURS must be a number from 0 to 99999: +5"},
        {{"squeeze", "-n"}, "option needs a value: -n"},
        {{"squeeze", "a.pcx", "--colours"}, "option needs a value: --colours"},
        {{"squeeze", "--colours=", "a.pcx"}, "option needs a value: --colours"},
        {{"force", "-kp"}, "option needs a value: -p"},
        {{"squeeze", "-x", "3", "a.pcx"}, "unknown option: -x"},
        {{"squeeze", "-n", "3", "-kx", "a.pcx"}, "unknown option: -x"},
        {{"squeeze", "--frob", "a.pcx"}, "unknown option: --frob"},
        {{"squeeze", "--frob=1", "a.pcx"}, "unknown option: --frob"},
        {{"squeeze", "--colour=3", "a.pcx"}, "unknown option: --colour"},
        {{"squeeze", "-n", "3", "--verbose=1", "a.pcx"}, "option takes no value: --verbose"},
        {{"squeeze", "-n", "4", "-n", "5", "a.pcx"}, "option given twice: -n"},
        {{"squeeze", "-n", "4", "--colours=5", "a.pcx"}, "option given twice: --colours"},
        {{"force", "-p", "x", "-o", "a", "-o", "a", "a.pcx"}, "option given twice: -o"},
        {{"force", "-p", "x", "-v", "--verbose", "a.pcx"}, "option given twice: --verbose"},
        {{"force", "-p", "x", "-kk", "a.pcx"}, "option given twice: -k"},
        {{"squeeze", "-n", "5", "a.pcx", "b.pcx"}, "squeeze takes exactly 1 image"},
        {{"squeeze", "-n", "5", "a.pcx", "b.pcx"}, "squeeze takes exactly 1 image"},
        {{"blend", "-n", "5", "a.pcx"}, "takes 2 to 40 images"},
        {words_of("blend -n 5 " + images(41)),
         "too many images (at most 40): use -q for more than 40 images"},
        {words_of("blend -k -n 5 " + images(41)),
         "too many images (at most 40): use -q for more than 40 images"},
        {words_of("blend -q -n 5 " + images(41)), "too many images (at most 40 without -k)"},
        {words_of("squeeze -n 5 " + images(41)), "too many images (at most 40)"},
        {words_of("force -p x.pal " + images(41)), "too many images (at most 40 without -k)"},
        {words_of("augment -p x.pal " + images(50)), "too many images (at most 40 without -k)"},
        {{"augment", "-p", "x.pal"}, "takes 1 to 40 images"},
        {{"force", "-k", "-p", "x.pal"}, "takes at least 1 image"},
        {{"force", "a.pcx"}, "-p PALETTE is required"},
        {{"force", "-p", "x.pal", "-n", "4", "a.pcx"}, "-n is not taken here"},
        {{"blend", "-n", "4", "-p", "x.pal", "a.pcx", "b.pcx"}, "-p is not taken here"},
        {{"force", "-p", "x.pal", "-P", "y.pal", "a.pcx"},
         "-P is not taken here (force writes no palette file)"},
        {{"force", "-p", "x.pal", "--in-place", "a.pcx"}, "--in-place is taken only with -k"},
        {{"force", "-p", "x", "--reserve", "9-3", "a.pcx"},
         "LIST must be indices from 0 to 255 such as 0,16-31,255: 9-3"},
        {{"force", "-p", "x", "--reserve", "0-255", "a.pcx"}, "LIST reserves every entry: 0-255"},
        {{"force", "-p", "x", "--reserve", "0", "--reserve=1", "a.pcx"},
         "option given twice: --reserve"},
        {{"blend", "-n", "4", "--reserve", "0", "--fixed", "0=#FF00FF", "a.pcx", "b.pcx"},
         "a --fixed index is also reserved"},
        {{"squeeze", "-n", "4", "--key-colour", "#FF00F", "a.pcx"},
         "COLOUR must be #RRGGBB or R,G,B such as #FF00FF: #FF00F"},
        {{"squeeze", "-n", "4", "--key-colour", "255,0", "a.pcx"},
         "COLOUR must be #RRGGBB or R,G,B such as #FF00FF: 255,0"},
        {{"squeeze", "-n", "4", "--key-colour", "256,0,0", "a.pcx"},
         "COLOUR must be #RRGGBB or R,G,B such as #FF00FF: 256,0,0"},
        {{"squeeze", "-n", "4", "--key-index", "256", "a.pcx"}, "INDEX must be from 0 to 255: 256"},
        {{"squeeze", "-n", "4", "--fixed", "0=#FF00FF,0=#000000", "a.pcx"},
         "two --fixed colours at one index"},
        {{"squeeze", "-n", "4", "--fixed", "0=#FF00FF", "--fixed", "0=#000000", "a.pcx"},
         "two --fixed colours at one index"},
        {{"squeeze", "-n", "4", "--fixed", "300=#FF00FF", "a.pcx"},
         "LIST must be INDEX=#RRGGBB items such as 0=#FF00FF,255=#000000: 300=#FF00FF"},
        {{"squeeze", "-n", "4", "--fixed", "1=FF00FF", "a.pcx"},
         "LIST must be INDEX=#RRGGBB items such as 0=#FF00FF,255=#000000: 1=FF00FF"},
        {{"squeeze", "-n", "4", "--range", "31-16", "a.pcx"},
         "RANGE must be A-B, 0 <= A <= B <= 255, such as 16-31: 31-16"},
        {{"squeeze", "-n", "4", "--range", "16", "a.pcx"},
         "RANGE must be A-B, 0 <= A <= B <= 255, such as 16-31: 16"},
        {{"squeeze", "-n", "4", "--range", "16-31", "--fixed", "0=#FF00FF", "a.pcx"},
         "a --fixed index lies outside --range"},
        {{"squeeze", "-n", "4", "--range", "16-31", "--key-index", "40", "a.pcx"},
         "--key-index lies outside --range"},
        {{"squeeze", "-n", "4", "--range", "16-31", "--key-colour", "#FF00FF", "a.pcx"},
         "the key's index 0 lies outside --range (give --key-index)"},
        {{"squeeze", "-n", "4", "--key-index", "5", "--fixed", "5=#000000", "a.pcx"},
         "--key-index is also the index of a --fixed colour"},
        {{"force", "-p", "x", "--reserve", "7", "--key-index", "7", "a.pcx"},
         "--key-index is also reserved"},
        {{"squeeze", "-n", "4", "--range", "16-17", "--fixed", "16=#000000,17=#FFFFFF", "a.pcx"},
         "--range is no larger than the entries pinned in it"},
        {{"squeeze", "-n", "4", "--range", "0-1", "--reserve", "1", "--key-colour", "1,2,3",
          "a.pcx"},
         "--range is no larger than the entries pinned in it"},
        {{"force", "-p", "x.pal", "-k", "--in-place", "-o", "out", "a.pcx"},
         "-o is not taken with --in-place"},
        {{"force", "-p", "x.pal", "-k", "--in-place", "-N", "a.pcx"},
         "-N is not taken with --in-place"},
        {{"force", "-p", "x.pal", "--dither", "a.pcx"}, "--dither is taken only with -q"},
        {{"blend", "-n", "8", "--dither=0.5", "a.pcx", "b.pcx"}, "--dither is taken only with -q"},
        {{"squeeze", "-q", "-n", "0", "a.pcx"}, "COLOURS must be at least 1 with -q"},
        {{"blend", "-q", "-n", "00", "a.pcx", "b.pcx"}, "COLOURS must be at least 1 with -q"},
        {{"force", "-q", "-p", "x", "--dither=", "a.pcx"}, "option needs a value: --dither"},
        {{"force", "-q", "-p", "x", "--dither=1.5", "a.pcx"},
         "LEVEL must be a number from 0 to 1: 1.5"},
        {{"force", "-q", "-p", "x", "--dither=-0", "a.pcx"},
         "LEVEL must be a number from 0 to 1: -0"},
        {{"force", "-q", "-p", "x", "--dither=nan", "a.pcx"},
         "LEVEL must be a number from 0 to 1: nan"},
        {{"force", "-q", "-p", "x", "--dither=0.5x", "a.pcx"},
         "LEVEL must be a number from 0 to 1: 0.5x"},
        {{"force", "-q", "-p", "x", "--dither", "--dither=1", "a.pcx"},
         "option given twice: --dither"},
        {{"force", "-q", "-q", "-p", "x", "a.pcx"}, "option given twice: -q"},
    };
    for (const BadLine &c : cases) {
        const Parsed parsed = parse(c.words);
        // Joined for the failure text alone. An empty word shows as an extra blank.
        std::string line;
        for (const std::string &word : c.words)
            line += word + " ";
        EXPECT_EQ(parsed.ok, 0) << line;
        // Status and usage are checked apart because the caller gets both, and a right message
        // with a wrong status would otherwise pass.
        EXPECT_EQ(parsed.outcome.status, BATCH_REFUSED) << line;
        EXPECT_EQ(parsed.outcome.usage, 1) << line;
        EXPECT_EQ(parsed.outcome.message, c.message) << line;
    }
}

// The list option may be repeated, in either spelling. b.pcx stands after all the lists on the
// command line and still comes before their names; the lists then follow in the order they were
// given.
TEST(BatchOptions, ListsComeAfterTheCommandLineNamesInTheirOrder) {
    TempFolder folder;
    // One list with the edge cases: an empty line adds no image, blanks inside a name are kept,
    // "-" is an ordinary name, and the last line counts though no line feed ends it.
    write_text(folder.file("one.txt"), "l1.pcx\n\nname with blanks.pcx\n-\nl3.pcx");
    write_text(folder.file("two.txt"), "l4.pcx\n");
    // A list without any names is accepted and adds nothing.
    write_text(folder.file("empty.txt"), "");
    const Parsed parsed = parse({"force", "-@", folder.file("one.txt"), "-p", "x.pal", "a.pcx",
                                 "--files-from=" + folder.file("empty.txt"), "-k", "--files-from",
                                 folder.file("two.txt"), "b.pcx"});
    // Stops here on a refusal, since describe needs a filled request.
    ASSERT_EQ(parsed.ok, 1) << parsed.outcome.message;
    EXPECT_EQ(describe(parsed.request),
              "Forced n=-1 p=x.pal o=- P=- k : a.pcx b.pcx l1.pcx name with blanks.pcx - l3.pcx "
              "l4.pcx");
}

// The lists hold 40 names and the command line adds one, so the total of 41 is one past the limit.
// Neither part alone would exceed it, so a check made before the lists are read would miss it.
TEST(BatchOptions, ListedNamesCountTowardsTheLimits) {
    TempFolder folder;
    std::string names;
    // Names f0.pcx to f39.pcx, each ended by a line feed, which makes exactly 40.
    for (int i = 0; i < 40; i++)
        names.append("f").append(std::to_string(i)).append(".pcx\n");
    write_text(folder.file("forty.txt"), names);
    Parsed parsed = parse({"force", "-p", "x.pal", "-@", folder.file("forty.txt"), "a.pcx"});
    EXPECT_EQ(parsed.ok, 0);
    EXPECT_EQ(parsed.outcome.message, "too many images (at most 40 without -k)");
    // Blend gets the message that points to -q, where Force above is told about -k: the advice
    // depends on the operation even when the names come from a list.
    parsed = parse({"blend", "-n", "4", "-@", folder.file("forty.txt"), "a.pcx"});
    EXPECT_EQ(parsed.outcome.message,
              "too many images (at most 40): use -q for more than 40 images");
    // With -k the same 41 names are accepted, which shows that the limit and not the list was the
    // reason for the refusals.
    parsed = parse({"force", "-k", "-p", "x.pal", "-@", folder.file("forty.txt"), "a.pcx"});
    EXPECT_EQ(parsed.ok, 1);
    EXPECT_EQ(parsed.request.images.size(), 41u);
}

// The command line itself is well formed here, so the outcome is a file failure with usage 0, and
// the message is the list's path followed by the system's error text.
TEST(BatchOptions, AListThatCannotBeReadIsAFileFailure) {
    TempFolder folder;
    // On Linux a folder can be opened for reading and fails when it is read, so this case covers
    // an error that a check of the open alone would not see.
    mkdir(folder.file("folder").c_str(), 0755);
    // The expected messages hold the temporary folder's path and so are put together at run time.
    const struct {
        std::string list;
        std::string message;
    } cases[] = {
        {folder.file("none.txt"), folder.file("none.txt") + ": No such file or directory"},
        {folder.file("folder"), folder.file("folder") + ": Is a directory"},
    };
    for (const auto &c : cases) {
        const Parsed parsed = parse({"force", "-k", "-p", "x.pal", "-@", c.list, "a.pcx"});
        EXPECT_EQ(parsed.ok, 0) << c.list;
        EXPECT_EQ(parsed.outcome.status, BATCH_FILE_FAILED) << c.list;
        EXPECT_EQ(parsed.outcome.usage, 0) << c.list;
        EXPECT_EQ(parsed.outcome.message, c.message);
    }
}

// As the value of -@, "-" means standard input, while the second "-" is an image name. The request
// therefore starts with "-" and ends with the two names read from the stream.
TEST(BatchOptions, DashAsAListIsStandardInput) {
    TempFolder folder;
    write_text(folder.file("names.txt"), "s1.pcx\ns2.pcx\n");
    // Redirects standard input for the whole test process, and nothing here puts it back. The
    // assertion matters: without the redirection, the parse below could wait for input that never
    // comes.
    ASSERT_NE(std::freopen(folder.file("names.txt").c_str(), "r", stdin), nullptr);
    const Parsed parsed = parse({"force", "-k", "-p", "x.pal", "-@", "-", "-", "a.pcx"});
    ASSERT_EQ(parsed.ok, 1) << parsed.outcome.message;
    EXPECT_EQ(describe(parsed.request), "Forced n=-1 p=x.pal o=- P=- k : - a.pcx s1.pcx s2.pcx");
}

// -j takes 1 to 40 threads in any of the spellings; without it, the
// processors the command may run on, at most 8.
TEST(BatchOptions, JobsTakesOneToFortyAndDefaultsToTheProcessorsUpToEight) {
    // The expected default is asked from the library, so the test holds on a machine with any
    // number of processors; the two checks below keep that value itself within 1 to 8.
    const int processors = pal_default_jobs();
    EXPECT_GE(processors, 1);
    EXPECT_LE(processors, 8);
    // The cases cover the default, both ends of the range and each spelling. "-kvj12" gives -j the
    // rest of its group, 12, and a leading zero is allowed, so "05" is 5.
    const struct {
        std::vector<std::string> words;
        int jobs;
    } good[] = {
        {{"blend", "-n", "4", "a.pcx", "b.pcx"}, processors},
        {{"blend", "-n", "4", "-j", "1", "a.pcx", "b.pcx"}, 1},
        {{"force", "-p", "x.pal", "-j3", "a.pcx"}, 3},
        {{"force", "-p", "x.pal", "--jobs", "40", "a.pcx"}, 40},
        {{"augment", "-kvj12", "-p", "x.pal", "a.pcx"}, 12},
        {{"squeeze", "-n", "4", "--jobs=05", "a.pcx"}, 5},
    };
    for (const auto &c : good) {
        const Parsed parsed = parse(c.words);
        ASSERT_TRUE(parsed.ok) << parsed.outcome.message;
        // The fourth word labels a failure, so each case above must have at least four words.
        EXPECT_EQ(parsed.request.jobs, c.jobs) << c.words[3];
    }
    // 0 and 41 lie just outside the range. "-1" is taken as the value despite its dash. An empty
    // word of its own is also a value, and so gets the message about the number, unlike
    // "--colours=", which is refused for having no value.
    for (const char *value : {"0", "41", "100", "x", "-1", "", "4x"}) {
        const Parsed parsed = parse({"force", "-p", "x.pal", "--jobs", value, "a.pcx"});
        EXPECT_FALSE(parsed.ok) << value;
        EXPECT_EQ(parsed.outcome.status, BATCH_REFUSED) << value;
        EXPECT_EQ(parsed.outcome.message,
                  std::string("JOBS must be a number from 1 to 40: ") + value)
            << value;
    }
    // The two spellings count as one option, and the message names the second one as it was typed.
    const Parsed twice = parse({"force", "-p", "x.pal", "-j", "2", "--jobs=3", "a.pcx"});
    EXPECT_EQ(twice.outcome.message, "option given twice: --jobs");
}

// Looks for each part with its exact blanks, so the indentation of options without a short form is
// checked as well, and then walks the text line by line to measure it.
TEST(BatchOptions, UsageListsEveryOptionAndTheExitStatusesWithinEightyColumns) {
    const std::string usage = batch_usage_text();
    for (const char *part :
         {"huesmith-batch squeeze -n COLOURS", "-n, --colours COLOURS", "-p, --palette PALETTE",
          "-o, --output DIR", "-k, --keep-names", "-P, --palette-out FILE", "    --in-place",
          "-N, --no-clobber", "      --reserve LIST", "-v, --verbose", "-j, --jobs JOBS",
          "-s, --summary", "-@, --files-from FILE", "-h, --help", "    --version", "Exit status: 0",
          "not standard input"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    size_t start = 0;
    while (start < usage.size()) {
        const size_t end = usage.find('\n', start);
        // Has to be an ASSERT: if no line feed were found, end + 1 would wrap to 0 and the loop
        // would never finish.
        ASSERT_NE(end, std::string::npos) << "the text ends in a line feed";
        // The length leaves out the line feed and is counted in bytes: a line of 80 passes and one
        // of 81 fails.
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

TEST(BatchOptions, VersionIsTheProgramsNameAndVersionOnOneLine) {
    const std::string version = batch_version_text();
    // With a start position of 0, rfind can match at the very front and nowhere else, which makes
    // this a test of the prefix.
    EXPECT_EQ(version.rfind("huesmith-batch ", 0), 0u);
    // The name, its blank and the line feed make 16 characters, so a longer text must have
    // something in the version's place.
    EXPECT_GT(version.size(), std::string("huesmith-batch \n").size());
    // The first line feed is also the last character, which proves that there is exactly one and
    // that nothing follows it.
    EXPECT_EQ(version.find('\n'), version.size() - 1);
}

} // namespace
