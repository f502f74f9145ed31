// The two format tables against everything that names the formats (the
// batch command's usage, its manual page, the bash completion), and every
// format read back as the one that wrote it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_options.hpp"
#include "formats/images.hpp"
#include "formats/palformats.hpp"
#include "formats/pcx.hpp"
#include "palette/palfile.hpp"
#include "palette/state.hpp"
#include "tests/unit/pal_test_images.hpp"

namespace {

using namespace pal_test;
using FormatTables = Engine;

std::string source_text(const std::string &name) {
    std::ifstream file(std::string(HS_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A manual page as it reads: roff's "\-" is a '-'.
std::string manual_text(const char *page = "man/huesmith-batch.1.in") {
    std::string text = source_text(page);
    for (size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
        text.erase(at, 1);
    return text;
}

bool is_word_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether text holds piece with no letter or digit right after it, and, when
// whole_word, none right before it either.
bool holds(const std::string &text, const std::string &piece, bool whole_word) {
    for (size_t at = 0; (at = text.find(piece, at)) != std::string::npos; at++) {
        const size_t end = at + piece.size();
        const bool after = end == text.size() || !is_word_character(text[end]);
        const bool before = !whole_word || at == 0 || !is_word_character(text[at - 1]);
        if (after && before) return true;
    }
    return false;
}

// Whether text holds the extension as one: ".gpl" but not ".gplx".
bool holds_extension(const std::string &text, const std::string &extension) {
    return holds(text, extension, false);
}

// Whether text holds the word on its own.
bool holds_word(const std::string &text, const std::string &word) {
    return holds(text, word, true);
}

// The text between open and the next close behind it, from at; "" when
// there is none.
std::string between(const std::string &text, size_t at, const std::string &open,
                    const std::string &close) {
    const size_t from = text.find(open, at);
    if (from == std::string::npos) return "";
    const size_t to = text.find(close, from + open.size());
    return to == std::string::npos ? "" : text.substr(from + open.size(), to - from - open.size());
}

// The candidates the completion offers in the case of the pattern: the
// extensions of its _filedir '...' or the words of its compgen -W "...".
std::vector<std::string> completion_words(const std::string &pattern) {
    const std::string text = source_text("dist/huesmith-batch.bash-completion");
    const size_t at = text.find(pattern);
    EXPECT_NE(at, std::string::npos) << pattern;
    if (at == std::string::npos) return {};
    const std::string block = text.substr(at, text.find(";;", at) - at);
    std::vector<std::string> words;
    if (const std::string list = between(block, 0, "_filedir '", "'"); !list.empty()) {
        std::stringstream items(list);
        for (std::string word; std::getline(items, word, '|');)
            words.push_back(word);
    } else {
        std::stringstream items(between(block, 0, "compgen -W \"", "\""));
        for (std::string word; items >> word;)
            words.push_back(word);
    }
    return words;
}

// The image extensions of each image position's completion (the lists of
// _filedir 'pcx|...' that start with the first image format's).
std::vector<std::vector<std::string>> completion_image_words() {
    const std::string text = source_text("dist/huesmith-batch.bash-completion");
    std::vector<std::vector<std::string>> lists;
    const std::string call = "_filedir ";
    for (size_t at = 0; (at = text.find(call, at)) != std::string::npos; at += call.size()) {
        std::string rest = text.substr(at + call.size(), text.find('\n', at) - at - call.size());
        if (rest.size() >= 2 && rest.front() == '\'' && rest.back() == '\'')
            rest = rest.substr(1, rest.size() - 2);
        if (rest.empty() ||
            rest.find_first_not_of("abcdefghijklmnopqrstuvwxyz|") != std::string::npos)
            continue;
        std::vector<std::string> words;
        std::stringstream items(rest);
        for (std::string word; std::getline(items, word, '|');)
            words.push_back(word);
        if (words[0] == fmt_image_formats()[0].extension + 1) lists.push_back(words);
    }
    return lists;
}

TEST(FormatTableNames, EveryPaletteFormatIsNamedInTheUsageTheManualAndTheCompletion) {
    const std::string usage = batch_usage_text();
    const std::string manual = manual_text();
    std::vector<std::string> read_extensions, written_extensions, written_names;
    for (const FmtPaletteFormat &format : fmt_palette_formats()) {
        SCOPED_TRACE(format.name);
        const std::string extension = format.extension;
        EXPECT_TRUE(holds_extension(usage, extension));
        EXPECT_TRUE(holds_extension(manual, extension));
        EXPECT_TRUE(holds_word(usage, format.name));
        EXPECT_TRUE(holds_word(manual, format.name));
        if (!format.by_name_rule) {
            EXPECT_NE(usage.find(format.title), std::string::npos);
            EXPECT_NE(manual.find(format.title), std::string::npos);
        }
        read_extensions.push_back(extension.substr(1));
        if (!fmt_palette_written(format)) continue;
        written_extensions.push_back(extension.substr(1));
        written_names.push_back(format.name);
    }
    // A default palette may also be an image of any format (its palette taken).
    for (const FmtImageFormat &format : fmt_image_formats())
        if (std::find(read_extensions.begin(), read_extensions.end(), format.extension + 1) ==
            read_extensions.end())
            read_extensions.push_back(format.extension + 1);
    EXPECT_EQ(completion_words("-p | --palette)"), read_extensions);
    EXPECT_EQ(completion_words("-P | --palette-out)"), written_extensions);
    EXPECT_EQ(completion_words("--palette-format)"), written_names);
    // --palette-format's entry and its refusal list the written formats.
    EXPECT_NE(usage.find("name: " + fmt_palette_written_names() + "\n"), std::string::npos);
    EXPECT_EQ(fmt_palette_written_names(), "pal, jasc, gpl, act, hex or txt");
}

// The interactive program's page names every palette format it reads, and
// the quick filter buttons of the default palette's selector in the table's
// order.
TEST(FormatTableNames, TheInteractiveManualNamesEveryPaletteFormatAndItsQuickFilters) {
    const std::string manual = manual_text("man/huesmith.1.in");
    std::vector<std::string> filters;
    for (const FmtPaletteFormat &format : fmt_palette_formats()) {
        SCOPED_TRACE(format.name);
        EXPECT_TRUE(holds_extension(manual, format.extension));
        if (!format.by_name_rule) {
            EXPECT_NE(manual.find(format.title), std::string::npos);
        }
        if (format.quick_filter) filters.push_back(format.extension + 1);
    }
    // The buttons: the words of the .B and .BR lines between "with the
    // buttons" and "beside it".
    const std::string block = between(manual, 0, "with the buttons\n", "beside it");
    ASSERT_FALSE(block.empty());
    std::vector<std::string> buttons;
    std::stringstream lines(block);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream words(line);
        std::string macro, word;
        if (words >> macro >> word && (macro == ".B" || macro == ".BR")) buttons.push_back(word);
    }
    EXPECT_EQ(buttons, filters) << "the buttons in the table's order";
}

TEST(FormatTableNames, EveryImageFormatIsNamedInTheUsageTheManualAndTheCompletion) {
    const std::string usage = batch_usage_text();
    const std::string manual = manual_text();
    const std::vector<std::vector<std::string>> completed = completion_image_words();
    // After "--" and at the end: both image positions.
    ASSERT_EQ(completed.size(), 2u);
    std::vector<std::string> extensions, words;
    for (const FmtImageFormat &format : fmt_image_formats()) {
        SCOPED_TRACE(format.name);
        EXPECT_TRUE(holds_extension(usage, format.extension));
        EXPECT_TRUE(holds_extension(manual, format.extension));
        EXPECT_TRUE(holds_word(manual, format.name));
        EXPECT_TRUE(holds_word(usage, format.word));
        EXPECT_TRUE(holds_word(manual, format.word));
        EXPECT_EQ(fmt_image_format_named((std::string("x") + format.extension).c_str()), &format);
        EXPECT_EQ(fmt_image_format_by_word(format.word), &format);
        extensions.push_back(format.extension + 1);
        words.push_back(format.word);
    }
    for (const std::vector<std::string> &list : completed)
        EXPECT_EQ(list, extensions) << "the images complete to the table's extensions";
    EXPECT_EQ(completion_words("--format)"), words);
}

TEST_F(FormatTables, EveryWrittenPaletteExtensionReadsBackAsTheFormatThatWroteIt) {
    std::vector<Rgb> colours;
    for (int i = 0; i < 40; i++)
        colours.push_back({uint8_t(4 * i), uint8_t(252 - 4 * i), uint8_t((12 * i) & 0xFC)});
    for (const FmtPaletteFormat &format : fmt_palette_formats()) {
        if (!fmt_palette_written(format)) continue;
        SCOPED_TRACE(format.name);
        pal_reset(engine);
        set_palette(engine.merged.colour, &engine.merged.length, colours);
        TempFolder folder;
        for (const std::string &name : {std::string("A1") + format.extension, std::string("A1")}) {
            const std::string path = folder.file(name);
            // By the name's extension, or by the format's name for any name.
            const int chosen = name == "A1" ? fmt_palette_to_write(path.c_str(), format.name)
                                            : fmt_palette_to_write(path.c_str(), nullptr);
            ASSERT_EQ(chosen, format.format) << name;
            PalFailure failure = {};
            ASSERT_EQ(pal_write_merged_palette(engine, path.c_str(), chosen, &failure), 1)
                << failure.reason;
            const Bytes bytes = read_file(path);
            // The extension, or the signature where the name has none.
            const bool known =
                name != "A1" || format.signature || format.format == FMT_PALETTE_HUESMITH;
            if (!known) continue;
            EXPECT_EQ(
                fmt_palette_to_read(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())),
                format.format)
                << name;
            std::memset(engine.default_palette.colour, 0x11, sizeof engine.default_palette.colour);
            int32_t line = 0;
            ASSERT_EQ(pal_read_default_palette_file(engine, path.c_str(), 0, &failure, &line), 1)
                << failure.reason;
            ASSERT_EQ(engine.default_palette.length, 40) << name;
            for (int i = 0; i < 40; i++)
                ASSERT_EQ(std::memcmp(engine.default_palette.colour[i], &colours[i], 3), 0)
                    << name << " colour " << i;
        }
    }
}

TEST_F(FormatTables, EveryImageFormatReadsBackTheImageItWroteAndItsPaletteTail) {
    for (const FmtImageFormat &format : fmt_image_formats()) {
        SCOPED_TRACE(format.name);
        FmtPcxImage image = {};
        const Bytes model = pcx(literals({1, 2, 3, 200, 200, 7}), {{0, 0, 0}});
        std::memcpy(image.header, model.data(), FMT_PCX_HEADER_SIZE);
        image.width = 6, image.height = 1, image.line_bytes = 6;
        image.header[FMT_PCX_X_MAX_AT] = 5, image.header[FMT_PCX_X_MAX_AT + 1] = 0;
        image.header[FMT_PCX_Y_MAX_AT] = 0, image.header[FMT_PCX_Y_MAX_AT + 1] = 0;
        image.header[FMT_PCX_LINE_BYTES_AT] = 6, image.header[FMT_PCX_LINE_BYTES_AT + 1] = 0;
        image.pixels.reset(new uint8_t[6]{1, 2, 3, 200, 200, 7});
        uint8_t palette[256][3] = {};
        for (int i = 0; i < 256; i++)
            palette[i][0] = uint8_t(i & 0xFC), palette[i][1] = 8, palette[i][2] = 0x40;
        palette[9][0] = 255, palette[9][1] = 0, palette[9][2] = 255; // ends a tail read
        TempFolder folder;
        const std::string path = folder.file(std::string("I1") + format.extension);
        PalFailure failure = {};
        ASSERT_EQ(format.write(path.c_str(), image, palette, &failure), 1) << failure.reason;
        const Bytes bytes = read_file(path);
        EXPECT_EQ(fmt_image_format_of(bytes.data(), static_cast<int64_t>(bytes.size())), &format);
        EXPECT_EQ(fmt_image_format_of(bytes.data(), format.sniff_size - 1), nullptr);
        FmtPcxImage again;
        ASSERT_EQ(format.read(path.c_str(), &again, &failure), 1) << failure.reason;
        ASSERT_EQ(again.width, 6);
        ASSERT_EQ(again.height, 1);
        EXPECT_EQ(Bytes(again.pixels.get(), again.pixels.get() + 6), (Bytes{1, 2, 3, 200, 200, 7}));
        EXPECT_EQ(std::memcmp(again.palette, palette, sizeof palette), 0);
        // The same file read as a default palette: the tail, to the terminator.
        EXPECT_EQ(
            fmt_palette_to_read(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())),
            FMT_PALETTE_PCX);
        int32_t line = 0;
        ASSERT_EQ(pal_read_default_palette_file(engine, path.c_str(), 0, &failure, &line), 1);
        ASSERT_EQ(engine.default_palette.length, 9);
        EXPECT_EQ(std::memcmp(engine.default_palette.colour, palette, 9 * 3), 0);
    }
}

} // namespace
