// Fonts and text: the built-in records, installing, loading and unloading,
// the byte-order conversion, text output with its effects, labels.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/font_builtin.hpp"
#include "gfx/draw.hpp"
#include "gfx/font.hpp"
#include "gfx/font_internal.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/scratch.hpp"
#include "tests/support/screen.hpp"

namespace {

constexpr int BACKDROP = 5; // screen colour before drawing, never used by text
// Ink, paper and backdrop differ, so a test can tell a set glyph pixel, a cleared cell pixel and
// an untouched one apart.
constexpr int INK = 1;
constexpr int PAPER = 0;

using Bytes = std::vector<uint8_t>;

// The cast carries the sign: the bytes AA AA read as -21846, not 43690.
int read16(const uint8_t *at) {
    return static_cast<int16_t>(at[0] | (at[1] << 8));
}

// Low byte first. Negative values are stored in two's complement, so -3 becomes FD FF and read16
// gives -3 back.
void write16(Bytes &record, int at, int value) {
    record[at] = static_cast<uint8_t>(value & 0xFF);
    record[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// A stored record whose glyphs, codes first to last, all show pattern (one
// string per row, '#' set) and are as wide as its strings.
Bytes make_record(int first, int last, int baseline, const std::vector<std::string> &pattern) {
    // The width is taken from the first string, so all strings of a pattern have to be equally
    // long.
    const int h = static_cast<int>(pattern.size()), w = static_cast<int>(pattern[0].size());
    // Glyphs lie side by side in one bitmap whose rows are rounded up to whole bytes: 11 glyphs of
    // 4 pixels are 44 bits, so 6 bytes.
    const int count = last - first + 1, form_width = (count * w + 7) / 8;
    // Despite its name this is where the bitmap starts, after the header and the offsets. Eleven
    // codes need 12 offsets: 88 + 24 = 112.
    const int table = FONT_HEADER_SIZE + 2 * (count + 1);
    Bytes record(table + form_width * h, 0);
    write16(record, 0, 1);
    std::memcpy(&record[4], "test font", 9);
    write16(record, 36, first);
    write16(record, 38, last);
    write16(record, 40, baseline);
    write16(record, 50, w);
    write16(record, 52, w);
    write16(record, 80, form_width);
    write16(record, 82, h);
    // One offset more than there are glyphs: glyph k runs from offset k to offset k + 1, so the
    // last glyph needs an end as well.
    for (int k = 0; k <= count; k++)
        write16(record, FONT_HEADER_SIZE + 2 * k, k * w);
    for (int g = 0; g < count; g++)
        for (int r = 0; r < h; r++)
            for (int k = 0; k < w; k++)
                if (pattern[r][k] == '#') {
                    // The leftmost pixel is the high bit of its byte: x = 5 sets 0x80 >> 5 = 0x04
                    // in byte 0.
                    const int x = g * w + k;
                    record[table + r * form_width + x / 8] |= 0x80 >> (x % 8);
                }
    return record;
}

// The same record with every 16-bit value in big-endian order and the marker set.
Bytes to_big_endian(Bytes record) {
    // The code range is read before anything is swapped, because the offset loop below needs it in
    // readable order. The record is a copy, so the caller's stays little-endian.
    const int first = read16(&record[36]), last = read16(&record[38]);
    // The marker goes in first because word 66 is the last of the sixteen swapped below. A
    // little-endian read then sees 0x0400 instead of 4, which is how the order is recognised.
    write16(record, 66, read16(&record[66]) | 4);
    auto swap = [&](int at) { std::swap(record[at], record[at + 1]); };
    // Bytes 68 to 79 are not swapped; make_record leaves them zero, so their order makes no
    // difference.
    swap(0), swap(2), swap(80), swap(82);
    for (int k = 0; k < 16; k++)
        swap(36 + 2 * k);
    for (int k = 0; k < last - first + 2; k++)
        swap(FONT_HEADER_SIZE + 2 * k);
    return record;
}

// The pixel of a built-in 8 pixel wide record: glyph code, row, column.
int builtin_bit(const uint8_t *record, int code, int row, int column) {
    // Works for records that begin at code 0 with cells of 8 pixels, so not for the 6x6 font. The
    // bitmap starts at 88 + 2 * 257 = 602.
    const int form_width = read16(record + 80), x = code * 8 + column;
    return (record[602 + row * form_width + x / 8] >> (7 - x % 8)) & 1;
}

std::string write_file(const std::string &name, const Bytes &bytes) {
    const std::string path = test_scratch_file(name);
    FILE *file = std::fopen(path.c_str(), "wb");
    // An empty vector writes nothing but still leaves a file of zero bytes, which the
    // malformed-file test needs.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

// The order fixes the numbers: 8x8 is font 0, 8x16 is font 1 and 6x6 is font 2. The reset comes
// first so that repeated calls do not fill the table.
void install_builtin_fonts() {
    font_reset();
    font_install(gfx_handle, font_8x8_record);
    font_install(gfx_handle, font_8x16_record);
    font_install(gfx_handle, font_6x6_record);
    gfx_select_font(gfx_handle, 0);
}

class Fonts : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        // Painting the whole screen in the backdrop makes each pixel touched by text countable
        // afterwards.
        clear_to_color(test_screen(), BACKDROP);
        install_builtin_fonts();
        gfx_set_text_effects(0, 0);
        gfx_set_text_colour(0, INK);
        gfx_set_fill_colour(0, PAPER);
    }
    void TearDown() override {
        gfx_set_text_effects(0, 0);
        // Reinstalling drops table entries that point into records of `owned`, before the fixture
        // frees them.
        install_builtin_fonts();
    }
    // Installs a test font kept alive by the fixture and makes it current.
    int use_font(Bytes record) {
        // The table keeps pointers into the record, so it is stored here first and installed from
        // its final place. When `owned` grows, the inner vectors are moved and their bytes keep
        // their addresses.
        owned.push_back(std::move(record));
        const int number = font_install(0, owned.back().data());
        gfx_select_font(0, number);
        return number;
    }
    // Pixels of the screen rectangle as rows of '#' (ink), '.' (paper), ' ' (untouched).
    static std::vector<std::string> picture(int x1, int y1, int x2, int y2) {
        std::vector<std::string> rows;
        for (int y = y1; y <= y2; y++) {
            std::string row;
            for (int x = x1; x <= x2; x++) {
                const int c = test_pixel(x, y);
                // A question mark stands for any other colour, so stray output fails a comparison
                // instead of looking like one of the three.
                row += c == INK ? '#' : c == PAPER ? '.' : c == BACKDROP ? ' ' : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }
    std::vector<Bytes> owned{};
};

// ---------------------------------------------------------------------------
// The built-in records
// ---------------------------------------------------------------------------

struct BuiltinCase {
    const uint8_t *record;
    // The size constant the data header declares, and the number of bytes the test expects it to
    // be.
    int size, expected_size;
    const char *name;
    int font_size, cell_w, cell_h, baseline, form_width, flags;
    // Header words compared as they stand: words_a at bytes 42 to 48, words_b at bytes 54 to 64.
    int words_a[4], words_b[6];
};

TEST(FontRecords, BuiltinRecordsCarryTheHeaderValuesAndSizes) {
    const BuiltinCase cases[] = {
        {font_8x8_record,
         FONT_8X8_RECORD_SIZE,
         2650,
         "8x8 system font",
         9,
         8,
         8,
         6,
         256,
         9,
         {6, 4, 1, 1},
         {1, 3, 1, 1, 21845, 21845}},
        {font_8x16_record,
         FONT_8X16_RECORD_SIZE,
         4698,
         "8x16 system font",
         10,
         8,
         16,
         13,
         256,
         8,
         {11, 8, 2, 2},
         {1, 7, 1, 1, 21845, 21845}},
        {font_6x6_record,
         FONT_6X6_RECORD_SIZE,
         1754,
         "6x6 system font",
         8,
         6,
         6,
         4,
         192,
         8,
         {4, 3, 1, 1},
         {0, 3, 1, 1, 21845, -21846}},
    };
    for (const BuiltinCase &c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t *r = c.record;
        EXPECT_EQ(c.size, c.expected_size);
        EXPECT_EQ(read16(r + 0), 1);
        EXPECT_EQ(read16(r + 2), c.font_size);
        EXPECT_STREQ(reinterpret_cast<const char *>(r + 4), c.name);
        // The name field is 32 bytes long from byte 4; a zero in its last byte keeps the name
        // terminated within it.
        EXPECT_EQ(r[4 + 31], 0);
        EXPECT_EQ(read16(r + 36), 0);
        EXPECT_EQ(read16(r + 38), 255);
        EXPECT_EQ(read16(r + 40), c.baseline);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(read16(r + 42 + 2 * k), c.words_a[k]);
        EXPECT_EQ(read16(r + 50), c.cell_w);
        EXPECT_EQ(read16(r + 52), c.cell_w);
        for (int k = 0; k < 6; k++)
            EXPECT_EQ(read16(r + 54 + 2 * k), c.words_b[k]);
        EXPECT_EQ(read16(r + 66), c.flags);
        // Three 32-bit values stored as two words, low word first: the first two give 88, the end
        // of the header, and the third gives 602, where the bitmap begins.
        EXPECT_EQ(read16(r + 68) | read16(r + 70) << 16, 88);
        EXPECT_EQ(read16(r + 72) | read16(r + 74) << 16, 88);
        EXPECT_EQ(read16(r + 76) | read16(r + 78) << 16, 602);
        EXPECT_EQ(read16(r + 80), c.form_width);
        EXPECT_EQ(read16(r + 82), c.cell_h);
        // 256 glyphs have 257 offsets, and with fixed cells offset k is k times the width, so the
        // last is 2048 for the 8 pixel fonts and 1536 for the 6 pixel one.
        for (int k = 0; k <= 256; k++)
            EXPECT_EQ(read16(r + 88 + 2 * k), k * c.cell_w);
        // The header, the offsets and the bitmap fill the record exactly: 602 + 256 * 8 = 2650,
        // 602 + 256 * 16 = 4698 and 602 + 192 * 6 = 1754.
        EXPECT_EQ(602 + c.form_width * c.cell_h, c.size);
        EXPECT_EQ(font_check_record(r, c.size), 1);
    }
}

TEST(FontRecords, BuiltinGlyphsFollowTheCodeLayout) {
    const uint8_t *records[] = {font_8x8_record, font_8x16_record, font_6x6_record};
    for (const uint8_t *r : records) {
        const int form_width = read16(r + 80), h = read16(r + 82), w = read16(r + 52);
        // Counts the set pixels of a glyph. The cell width comes from the record, so 6 pixel
        // glyphs that straddle two bytes are read properly: code 1 begins at bit 6.
        auto lit = [&](int code) {
            int n = 0;
            for (int row = 0; row < h; row++)
                for (int k = 0; k < w; k++) {
                    const int x = code * w + k;
                    n += (r[602 + row * form_width + x / 8] >> (7 - x % 8)) & 1;
                }
            return n;
        };
        SCOPED_TRACE(reinterpret_cast<const char *>(r + 4));
        EXPECT_EQ(lit(0), 0);
        EXPECT_EQ(lit(' '), 0);
        EXPECT_EQ(lit(160), 0);
        // Codes 0, 32 and 160 are blank by design of the layout; any other code without a single
        // pixel would be a glyph that was left out.
        for (int code = 1; code < 256; code++) {
            if (code == ' ' || code == 160) continue;
            EXPECT_GT(lit(code), 0) << "code " << code;
        }
        // Segment digits 0 and 8 differ by the middle bar, 1 is the thinnest.
        EXPECT_GT(lit(16 + 8), lit(16 + 0));
        for (int d = 0; d < 10; d++)
            EXPECT_LE(lit(16 + 1), lit(16 + d));
    }
}

// ---------------------------------------------------------------------------
// The font table
// ---------------------------------------------------------------------------

TEST_F(Fonts, StartupFontsAnswerToNumbersZeroToTwo) {
    EXPECT_EQ(gfx_font_count, 3);
    EXPECT_EQ(gfx_font_index, 0);
    int16_t cw, ch, cellw, cellh;
    const int expected[3][2] = {{8, 8}, {8, 16}, {6, 6}};
    for (int n = 0; n < 3; n++) {
        EXPECT_EQ(gfx_select_font(0, n), n);
        EXPECT_EQ(gfx_text_metrics(&cw, &ch, &cellw, &cellh), 0);
        EXPECT_EQ(cw, expected[n][0]);
        EXPECT_EQ(cellw, expected[n][0]);
        EXPECT_EQ(ch, expected[n][1]);
        EXPECT_EQ(cellh, expected[n][1]);
    }
}

TEST_F(Fonts, InstallLinksThePreviousFontAndPointsIntoTheRecord) {
    gfx_select_font(0, 0);
    const FontHeader *f8 = gfx_font;
    gfx_select_font(0, 1);
    const FontHeader *f16 = gfx_font;
    // The link runs forward, from the font installed first to the one installed after it. The
    // header pointer taken before the second selection is still good here.
    EXPECT_EQ(f8->next, f16);
    EXPECT_EQ(f8->record, font_8x8_record);
    EXPECT_EQ(f8->offsets, font_8x8_record + 88);
    EXPECT_EQ(f8->glyphs, font_8x8_record + 602);
    EXPECT_STREQ(f16->name, "8x16 system font");
}

TEST_F(Fonts, SelectingOutsideTheTableSelectsFontZero) {
    EXPECT_EQ(gfx_select_font(0, 2), 2);
    // The return value is the number really selected, so 0 tells the caller that 3, the first
    // number past the table, was not accepted.
    EXPECT_EQ(gfx_select_font(0, 3), 0);
    EXPECT_EQ(gfx_font_index, 0);
    // Moves away from font 0 again, so that the fallback for -1 is a visible change.
    gfx_select_font(0, 2);
    EXPECT_EQ(gfx_select_font(0, -1), 0);
    EXPECT_EQ(gfx_font->form_height, 8);
}

TEST_F(Fonts, NinthFontIsRefusedAndChangesNothing) {
    Bytes copy(font_6x6_record, font_6x6_record + FONT_6X6_RECORD_SIZE);
    const std::string path = write_file("six.fnt", copy);
    // Five loaded fonts join the three built-in ones and fill all eight places; after that both
    // loading and installing answer -1.
    for (int n = 3; n < 8; n++)
        EXPECT_EQ(font_load(0, path.c_str()), n);
    EXPECT_EQ(font_load(0, path.c_str()), -1);
    EXPECT_EQ(font_install(0, font_6x6_record), -1);
    EXPECT_EQ(gfx_font_count, 8);
}

TEST_F(Fonts, UnloadRenumbersAndKeepsOrMovesTheCurrentFont) {
    // The two fonts differ in height, 4 and 5 rows, so form_height shows which one is current when
    // the numbers shift.
    Bytes a = make_record(32, 126, 3, {"##", "##", "##", "##"});
    Bytes b = make_record(32, 126, 3, {"###", "###", "###", "###", "###"});
    const std::string pa = write_file("a.fnt", a), pb = write_file("b.fnt", b);
    // Unloading returns the number of fonts left, or 0 when it refuses. Number 1 is built in and
    // number 3 does not exist yet.
    EXPECT_EQ(font_unload(0, 1), 0);
    EXPECT_EQ(font_unload(0, 3), 0);
    ASSERT_EQ(font_load(0, pa.c_str()), 3);
    ASSERT_EQ(font_load(0, pb.c_str()), 4);

    // Font b is current as number 4. Removing number 3 below it moves b down to 3, and the index
    // has to follow.
    gfx_select_font(0, 4);
    EXPECT_EQ(font_unload(0, 3), 4);
    EXPECT_EQ(gfx_font_index, 3);
    EXPECT_EQ(gfx_font->form_height, 5) << "the same font stays current under number 3";

    EXPECT_EQ(font_unload(0, 3), 3);
    // With the first loaded font gone, the selection goes back to font 0, not to number 2 just
    // below it.
    EXPECT_EQ(gfx_font_index, 0) << "the first loaded font was current and is gone";
    EXPECT_EQ(gfx_font->form_height, 8);

    ASSERT_EQ(font_load(0, pa.c_str()), 3);
    ASSERT_EQ(font_load(0, pb.c_str()), 4);
    ASSERT_EQ(font_load(0, pa.c_str()), 5);
    // Here another loaded font lies below the removed one, so number 3, the 4-row font, becomes
    // current.
    gfx_select_font(0, 4);
    EXPECT_EQ(font_unload(0, 4), 5);
    EXPECT_EQ(gfx_font_index, 3) << "the font below the removed current one";
    EXPECT_EQ(gfx_font->form_height, 4);
    gfx_select_font(0, 1);
    EXPECT_EQ(font_unload(0, 4), 4);
    EXPECT_EQ(gfx_font_index, 1) << "a font below the removed one stays current";
    // Four fonts are left, numbered 0 to 3, so 4 is out of range and is refused.
    EXPECT_EQ(font_unload(0, 4), 0);
}

TEST_F(Fonts, BigEndianRecordIsConvertedOnInstallation) {
    // Each row has a different pattern, so swapped rows or wrong offsets would change the picture.
    // The range 60 to 70 holds the three characters drawn below.
    const Bytes little = make_record(60, 70, 5, {"#...", "##..", "###.", "####", "#.#.", "...."});
    Bytes big = to_big_endian(little);
    EXPECT_EQ(read16(&big[66]) & FONT_FLAG_BIG_ENDIAN, FONT_FLAG_BIG_ENDIAN);
    // use_font takes a copy, and the conversion happens in that copy; `big` itself keeps its
    // order. The checks therefore look at owned.back().
    use_font(big);
    EXPECT_EQ(gfx_font->flags, 4);
    EXPECT_EQ(gfx_font->first_char, 60);
    EXPECT_EQ(gfx_font->last_char, 70);
    EXPECT_EQ(gfx_font->baseline, 5);
    EXPECT_EQ(gfx_font->form_height, 6);
    EXPECT_EQ(gfx_font->cell_width, 4);
    EXPECT_EQ(gfx_font->font_id, 1);
    EXPECT_EQ(gfx_font->glyphs, owned.back().data() + 88 + 2 * 12);
    // The record itself is now little-endian, offsets included, so it draws
    // like the little-endian original.
    const Bytes &converted = owned.back();
    // Apart from the flag word, which now reads 4, the converted bytes have to equal the
    // little-endian original.
    Bytes expected = little;
    write16(expected, 66, 4);
    EXPECT_EQ(converted, expected);
    gfx_draw_text(0, 10, 20, "<=>");
    const std::vector<std::string> want = {"#...#...#...", "##..##..##..", "###.###.###.",
                                           "############", "#.#.#.#.#.#.", "............"};
    // The baseline is row 5 of the cell and the text is drawn at y = 20, so the cell's top row
    // lands on 15. Three cells of 4 pixels cover columns 10 to 21.
    EXPECT_EQ(picture(10, 15, 21, 20), want);
}

TEST(FontSwap, ExchangesTheTwoBytes) {
    int16_t value = 0x0400;
    font_swap16(&value);
    EXPECT_EQ(value, 4);
    value = static_cast<int16_t>(0x12AB);
    font_swap16(&value);
    // 0xAB12 is negative as a signed 16-bit value, so it is compared unsigned.
    EXPECT_EQ(static_cast<uint16_t>(value), 0xAB12);
}

// ---------------------------------------------------------------------------
// Loading font files: malformed files are refused
// ---------------------------------------------------------------------------

struct BadFile {
    const char *what;
    Bytes bytes;
};

std::vector<BadFile> bad_files() {
    // 96 codes of 4 pixels make 384 bits, or 48 bytes per row, in 3 rows. With 97 offsets the
    // bitmap starts at 88 + 194 = 282 and the record is 426 bytes long.
    const Bytes good = make_record(32, 127, 6, {"####", "#..#", "####"});
    const int table = FONT_HEADER_SIZE, bitmap = table + 2 * 97;
    std::vector<BadFile> cases;
    // Changes one word of a fresh copy of the good record, so that each case has a single reason
    // to be refused.
    auto with = [&](const char *what, int at, int value) {
        Bytes b = good;
        write16(b, at, value);
        cases.push_back({what, b});
    };
    cases.push_back({"empty file", {}});
    // One byte short of the 88-byte header.
    cases.push_back({"shorter than its header", Bytes(good.begin(), good.begin() + 87)});
    cases.push_back({"offset table cut short", Bytes(good.begin(), good.begin() + bitmap - 2)});
    cases.push_back({"bitmap cut short", Bytes(good.begin(), good.end() - 1)});
    with("last_char below first_char", 38, 31);
    with("last_char far past the file", 38, 30000);
    with("first_char far below last_char", 36, -30000);
    // Four rows would need 192 bytes where the bitmap has 144.
    with("bitmap rows past the end", 82, 4);
    with("bitmap rows negative", 82, -3);
    with("no bitmap rows", 82, 0);
    with("bitmap width past the end", 80, 1000);
    with("bitmap width negative", 80, -48);
    // Offset 10 should be 40. With 100 it exceeds offset 11, which is 44, so the glyph would end
    // before it begins.
    with("offsets decrease", table + 2 * 10, 100);
    with("first offset negative", table, -4);
    // A row has 48 * 8 = 384 pixels; 385 is the first value beyond its end.
    with("last offset past the bitmap row", table + 2 * 96, 48 * 8 + 1);
    Bytes big = to_big_endian(good);
    // 127 is stored as 00 7F in big-endian order. Swapped back it is converted to 0x7F00 = 32512,
    // far more codes than the file has offsets for.
    std::swap(big[38], big[39]); // last_char read in the wrong order: past the end
    cases.push_back({"big-endian marker with a little-endian range", big});
    Bytes huge = good;
    // The added zeros come after a complete record, so its length alone is the reason for the
    // refusal.
    huge.resize(40000, 0);
    cases.push_back({"over 32767 bytes", huge});
    return cases;
}

TEST_F(Fonts, MalformedFontFilesAreRefusedAndTheTableIsUnchanged) {
    const Bytes good = make_record(32, 127, 6, {"####", "#..#", "####"});
    // The unchanged record has to pass, otherwise the refusals below would prove nothing about the
    // single change in each case.
    ASSERT_EQ(font_check_record(good.data(), static_cast<int32_t>(good.size())), 1);
    // Font 2 is made current so that a failed load that reset the selection to 0 would be noticed.
    gfx_select_font(0, 2);
    int n = 0;
    for (const BadFile &c : bad_files()) {
        SCOPED_TRACE(c.what);
        const std::string path = write_file("bad" + std::to_string(n++) + ".fnt", c.bytes);
        // Each case is tried both as a file and as bytes in memory; the two ways in must agree.
        EXPECT_EQ(font_load(0, path.c_str()), -1);
        EXPECT_EQ(font_check_record(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 0);
        EXPECT_EQ(gfx_font_count, 3);
        EXPECT_EQ(gfx_font_index, 2);
    }
    EXPECT_EQ(font_load(0, "/nonexistent/dir/font.fnt"), -1);
    // The next good font gets number 3, so none of the refused files used up a place in the table.
    EXPECT_EQ(font_load(0, write_file("good.fnt", good).c_str()), 3);
}

// A record of 205 bytes with codes 0 to 56, glyph rows of no bytes and cells
// of 27904 rows: every string drawn with it used to walk all those rows.
Bytes endless_rows_record() {
    // 57 codes need 58 offsets, which end at 88 + 116 = 204. The bitmap width stays zero, so any
    // number of rows fits in the file and the length check cannot catch the height.
    Bytes record(205, 0);
    write16(record, 38, 56);
    write16(record, 82, 27904);
    return record;
}

TEST_F(Fonts, CellsTallerThanTheScreenOr255RowsAreRefused) {
    const Bytes endless = endless_rows_record();
    EXPECT_EQ(font_check_record(endless.data(), static_cast<int32_t>(endless.size())), 0);
    EXPECT_EQ(font_load(0, write_file("endless.fnt", endless).c_str()), -1);
    // The limit is the smaller of the screen's height and 255: in mode 0 it is 200 rows, while in
    // modes 1 and 2 a cell of 256 rows is refused by the fixed limit.
    struct Case {
        int mode, height, sound;
    } cases[] = {{0, 200, 1}, {0, 201, 0}, {1, 255, 1}, {1, 256, 0}, {2, 256, 0}};
    for (const Case &c : cases) {
        test_screen_open(c.mode);
        Bytes record = endless;
        write16(record, 82, c.height);
        EXPECT_EQ(font_check_record(record.data(), static_cast<int32_t>(record.size())), c.sound)
            << "mode " << c.mode << ", " << c.height << " rows";
    }
    test_screen_open(0);
}

// A font of 200 rows (as tall as the screen) drawn under a 9 by 10 clip: the
// clip shows what the unclipped string shows there, nothing outside it
// changes, and the work is that of the clip's pixels, not of the string's.
TEST_F(Fonts, TextUnderASmallClipLooksOnlyAtTheClippedPixels) {
    std::vector<std::string> pattern;
    for (int r = 0; r < 200; r++) {
        std::string row;
        // The pattern shifts from row to row, so a glyph drawn one row or column off differs from
        // the right one. Row 0 is #.#..#.#.
        for (int k = 0; k < 8; k++)
            row += (r * 7 + k * 3) % 5 < 2 ? '#' : '.';
        pattern.push_back(row);
    }
    // Baseline 150 with text at y = 160 puts the cell top at row 10, so rows 100 to 109 of the
    // clip fall inside the glyphs.
    use_font(make_record(32, 126, 150, pattern));
    const std::string text(255, 'A');
    // The right edge is exclusive and the bottom edge inclusive: columns 100 to 108 and rows 100
    // to 109, hence 9 by 10.
    const CornerRect clip = {100, 100, 109, 109};
    const int effects[] = {0,
                           GFX_TEXT_BOLD,
                           GFX_TEXT_LIGHT,
                           GFX_TEXT_SKEW,
                           GFX_TEXT_UNDERLINE,
                           GFX_TEXT_WIDE,
                           GFX_TEXT_BOLD | GFX_TEXT_SKEW | GFX_TEXT_WIDE | GFX_TEXT_UNDERLINE};
    for (int e : effects) {
        // 255 cells of 8 pixels are 2040 wide, so even from -1900 the string reaches column 139
        // and fills the clip. The other two starts begin near the left edge and just before the
        // clip.
        for (int x : {-1900, 3, 97}) {
            SCOPED_TRACE("effects " + std::to_string(e) + ", x " + std::to_string(x));
            gfx_set_text_effects(0, e);
            clear_to_color(test_screen(), BACKDROP);
            gfx_draw_text(0, x, 160, text.c_str());
            // The unclipped drawing is recorded first and serves as the model for the clipped one.
            const std::vector<std::string> whole = picture(clip.x1, clip.y1, clip.x2 - 1, clip.y2);
            clear_to_color(test_screen(), BACKDROP);
            gfx_set_clip(0, 1, &clip);
            // The counter keeps running between calls, so the work of one drawing is the
            // difference of two readings.
            const uint64_t before = font_pixels_read();
            gfx_draw_text(0, x, 160, text.c_str());
            const uint64_t work = font_pixels_read() - before;
            gfx_set_clip(0, 0, nullptr);
            EXPECT_EQ(picture(clip.x1, clip.y1, clip.x2 - 1, clip.y2), whole);
            EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 9 * 10);
            // Per row: the 9 columns, and the pixel left of each glyph that
            // starts inside (bold reads it).
            EXPECT_LE(work, 10u * (9 + 3));
        }
    }
}

// ---------------------------------------------------------------------------
// Text output
// ---------------------------------------------------------------------------

TEST_F(Fonts, PlainTextCoversExactlyItsCells) {
    // y names the baseline, not the top: the 8x8 font has its baseline at row 6, so the cells
    // cover rows 14 to 21.
    gfx_draw_text(0, 10, 20, "AB");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 16 * 8);
    EXPECT_EQ(test_count(10, 14, 25, 21, BACKDROP), 0);
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 16; k++) {
            const int bit = builtin_bit(font_8x8_record, k < 8 ? 'A' : 'B', r, k % 8);
            EXPECT_EQ(test_pixel(10 + k, 14 + r), bit ? INK : PAPER) << k << "," << r;
        }
}

TEST_F(Fonts, HighCodesDrawTheirOwnGlyphs) {
    // Where char is signed these two bytes are negative, so they have to be taken as codes 233 and
    // 128 to find their glyphs. y = 6 puts the cell top on row 0.
    gfx_draw_text(0, 0, 6, "\xe9\x80");
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(test_pixel(k, r), builtin_bit(font_8x8_record, 0xE9, r, k) ? INK : PAPER);
            EXPECT_EQ(test_pixel(8 + k, r), builtin_bit(font_8x8_record, 0x80, r, k) ? INK : PAPER);
        }
}

TEST_F(Fonts, WideAndSkewedTextCoverTheirStatedWidths) {
    gfx_set_text_effects(0, GFX_TEXT_WIDE);
    gfx_draw_text(0, 10, 20, "AB");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 32 * 8);
    // Each glyph column is drawn twice, so column k lands on 10 + 2k and 11 + 2k. Screen row 17 is
    // glyph row 3.
    for (int k = 0; k < 8; k++) {
        const int bit = builtin_bit(font_8x8_record, 'A', 3, k);
        EXPECT_EQ(test_pixel(10 + 2 * k, 17), bit ? INK : PAPER);
        EXPECT_EQ(test_pixel(11 + 2 * k, 17), bit ? INK : PAPER);
    }

    clear_to_color(test_screen(), BACKDROP);
    gfx_set_text_effects(0, GFX_TEXT_SKEW);
    gfx_draw_text(0, 10, 20, "A");
    // Eight columns plus four for the slant. The top row is shifted by four and the bottom row by
    // none, and the pixels beside the shifted rows are filled with paper.
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 12 * 8);
    for (int k = 0; k < 8; k++) {
        EXPECT_EQ(test_pixel(14 + k, 14), builtin_bit(font_8x8_record, 'A', 0, k) ? INK : PAPER)
            << "row 0 shifted right by 4";
        EXPECT_EQ(test_pixel(10 + k, 21), builtin_bit(font_8x8_record, 'A', 7, k) ? INK : PAPER)
            << "row 7 not shifted";
    }
    clear_to_color(test_screen(), BACKDROP);
    gfx_draw_text(0, 10, 20, "AB");
    // 16 + 4 columns: the slant widens the string once, not each letter.
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 20 * 8);
}

// Effects on a test glyph: one column set, then three clear, four rows.
struct EffectCase {
    const char *what;
    int effects;
    std::vector<std::string> picture; // eight columns from the glyph's left edge
};

TEST_F(Fonts, EffectsAndTheirCombinationsPaintTheStatedPixels) {
    // In the light rows the glyph's own pixel is dropped from rows 1 and 3, while the pixel added
    // by bold or wide stays in all four rows. The underline replaces the last row and goes no
    // further than the cell, slanted with the rest.
    const EffectCase cases[] = {
        {"plain", 0, {"#...    ", "#...    ", "#...    ", "#...    "}},
        {"bold", GFX_TEXT_BOLD, {"##..    ", "##..    ", "##..    ", "##..    "}},
        {"light", GFX_TEXT_LIGHT, {"#...    ", "....    ", "#...    ", "....    "}},
        {"bold light",
         GFX_TEXT_BOLD | GFX_TEXT_LIGHT,
         {"##..    ", ".#..    ", "##..    ", ".#..    "}},
        {"wide", GFX_TEXT_WIDE, {"##......", "##......", "##......", "##......"}},
        {"wide bold",
         GFX_TEXT_WIDE | GFX_TEXT_BOLD,
         {"###.....", "###.....", "###.....", "###....."}},
        {"wide light",
         GFX_TEXT_WIDE | GFX_TEXT_LIGHT,
         {"##......", ".#......", "##......", ".#......"}},
        {"underline", GFX_TEXT_UNDERLINE, {"#...    ", "#...    ", "#...    ", "####    "}},
        {"wide underline",
         GFX_TEXT_WIDE | GFX_TEXT_UNDERLINE,
         {"##......", "##......", "##......", "########"}},
        // Slanted: rows shift by (4 - r) >> 1; the output widens by 4 >> s.
        {"skew", GFX_TEXT_SKEW, {"..#...", ".#....", ".#....", "#....."}},
        {"skew bold", GFX_TEXT_SKEW | GFX_TEXT_BOLD, {"..##.", ".##..", ".##..", "##..."}},
        {"skew wide",
         GFX_TEXT_SKEW | GFX_TEXT_WIDE,
         {"..##........", ".##.........", ".##.........", "##.........."}},
        {"skew underline",
         GFX_TEXT_SKEW | GFX_TEXT_UNDERLINE,
         {"..#....", ".#.....", ".#.....", "#####.."}},
    };
    for (const EffectCase &c : cases) {
        SCOPED_TRACE(c.what);
        clear_to_color(test_screen(), BACKDROP);
        gfx_select_font(0, 0);
        use_font(make_record(65, 90, 3, {"#...", "#...", "#...", "#..."}));
        gfx_set_text_effects(0, c.effects);
        gfx_draw_text(0, 20, 33, "A");
        // The length of the strings is also the width the output may cover; the counts below check
        // that nothing above, below or to the right of it changed.
        const int width = static_cast<int>(c.picture[0].size());
        EXPECT_EQ(picture(20, 30, 19 + width, 33), c.picture);
        EXPECT_EQ(test_count(0, 0, 319, 29, BACKDROP), 320 * 30);
        EXPECT_EQ(test_count(0, 34, 319, 199, BACKDROP), 320 * 166);
        EXPECT_EQ(test_count(20 + width, 30, 319, 33, BACKDROP), 4 * (300 - width));
        // Frees the place for the next case. The table has room for five fonts beside the built-in
        // ones, fewer than there are cases.
        font_unload(0, gfx_font_index);
    }
}

TEST_F(Fonts, UnderlineIsSolidUnderLettersButNotUnderTheSpace) {
    gfx_set_text_effects(0, GFX_TEXT_UNDERLINE);
    gfx_draw_text(0, 10, 20, "A B");
    // The underline takes the cell's last row, 21. The letters start at columns 10 and 26 and the
    // space at 18, where the row stays paper.
    EXPECT_EQ(test_count(10, 21, 17, 21, INK), 8);
    EXPECT_EQ(test_count(18, 21, 25, 21, PAPER), 8);
    EXPECT_EQ(test_count(26, 21, 33, 21, INK), 8);
    for (int k = 0; k < 8; k++)
        EXPECT_EQ(test_pixel(10 + k, 20), builtin_bit(font_8x8_record, 'A', 6, k) ? INK : PAPER);
}

TEST_F(Fonts, TextStopsBeforeTheClipRectanglesRightEdge) {
    // The right edge 14 is itself not drawn, so columns 10 to 13 get the first half of the A and
    // the 306 columns from 14 on stay untouched.
    const CornerRect clip = {0, 0, 14, 199};
    gfx_set_clip(0, 1, &clip);
    gfx_draw_text(0, 10, 20, "AB");
    EXPECT_EQ(test_count(14, 0, 319, 199, BACKDROP), 306 * 200);
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(test_pixel(10 + k, 14 + r),
                      builtin_bit(font_8x8_record, 'A', r, k) ? INK : PAPER);
    // These effects push pixels to the right of where the plain glyph would put them, so the edge
    // has to hold for them as well.
    gfx_set_text_effects(0, GFX_TEXT_WIDE | GFX_TEXT_SKEW | GFX_TEXT_UNDERLINE);
    gfx_draw_text(0, 10, 40, "AB");
    EXPECT_EQ(test_count(14, 0, 319, 199, BACKDROP), 306 * 200);
    // Starting exactly on the exclusive edge, or beyond it, draws nothing.
    gfx_draw_text(0, 14, 60, "AB");
    gfx_draw_text(0, 200, 60, "AB");
    EXPECT_EQ(test_count(14, 0, 319, 199, BACKDROP), 306 * 200);
    gfx_set_clip(0, 0, nullptr);
}

TEST_F(Fonts, ClipRectangleBindsTheOtherEdgesToo) {
    const CornerRect clip = {12, 16, 100, 18};
    gfx_set_clip(0, 1, &clip);
    gfx_draw_text(0, 10, 20, "AB");
    // The text covers columns 10 to 25 and rows 14 to 21; the clip leaves columns 12 to 25 and
    // rows 16 to 18, which is 14 by 3.
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 14 * 3);
    EXPECT_EQ(test_count(12, 16, 25, 18, BACKDROP), 0);
    gfx_set_clip(0, 0, nullptr);
}

TEST_F(Fonts, TopRowsAboveTheScreenAreSkipped) {
    // The cell top is 2 - 6 = -4, so the first four rows are lost and screen row r shows glyph row
    // r + 4.
    gfx_draw_text(0, 10, 2, "A");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 8 * 4);
    for (int r = 0; r < 4; r++)
        for (int k = 0; k < 8; k++)
            EXPECT_EQ(test_pixel(10 + k, r),
                      builtin_bit(font_8x8_record, 'A', r + 4, k) ? INK : PAPER);
    // From y = -2 the last row is -1, just above the screen. The other two strings are far
    // outside, so the count has to stay as it was.
    gfx_draw_text(0, 10, -2, "A");
    gfx_draw_text(0, 10, -200, "A");
    gfx_draw_text(0, -5000, 100, "AAAA");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 8 * 4);
}

TEST_F(Fonts, TextLeftOfTheScreenShowsOnlyItsVisiblePart) {
    gfx_draw_text(0, -4, 6, "AB");
    // Four of the sixteen columns lie left of the screen, and column 0 shows glyph column 4.
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 12 * 8);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(test_pixel(k, 0), builtin_bit(font_8x8_record, 'A', 0, k + 4) ? INK : PAPER);
}

TEST_F(Fonts, CodesOutsideTheFontEndTheString) {
    use_font(make_record(65, 66, 1, {"##", "##"}));
    // The font has codes 65 and 66. The Z stops the string, so the B after it is not drawn and one
    // cell of 2 by 2 appears.
    gfx_draw_text(0, 10, 11, "AZB");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 4);
    // '@' is 64, just below the first code, and ends the string after two cells: 8 more pixels, 12
    // in all.
    gfx_draw_text(0, 10, 31, "BA@B");
    EXPECT_EQ(test_count(10, 30, 13, 31, INK), 8);
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 12);
    gfx_draw_text(0, 10, 51, "\xff");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 12);
}

TEST_F(Fonts, TextWithoutAFontDrawsNothing) {
    font_reset();
    gfx_draw_text(0, 10, 20, "AB");
    gfx_draw_label(0, 0, 40, 8, GFX_LABEL_CENTRE | GFX_LABEL_CHECK, "abc");
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200);
    // The values start at 1, so the zero sum shows that all four were written without a font.
    int16_t a = 1, b = 1, c = 1, d = 1;
    EXPECT_EQ(gfx_text_metrics(&a, &b, &c, &d), 0);
    EXPECT_EQ(a + b + c + d, 0);
}

// ---------------------------------------------------------------------------
// Labels
// ---------------------------------------------------------------------------

TEST_F(Fonts, CentredLabelStartsHalfTheSpareWidthIn) {
    gfx_draw_label(0, 0, 40, 8, GFX_LABEL_CENTRE, "abc");
    // (40 - 24) >> 1 = 8, so the three cells cover columns 8 to 31. The cell is as tall as the
    // box, which leaves no vertical shift.
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 24 * 8);
    EXPECT_EQ(test_count(8, 0, 31, 7, BACKDROP), 0);

    clear_to_color(test_screen(), BACKDROP);
    gfx_select_font(0, 2);
    gfx_draw_label(100, 50, 21, 11, GFX_LABEL_CENTRE, "ab");
    EXPECT_EQ(test_count(104, 52, 115, 57, BACKDROP), 0) << "(21 - 12) >> 1 = 4, (11 - 6) >> 1 = 2";
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 12 * 6);
}

TEST_F(Fonts, LabelWiderThanItsBoxStartsLeftOfIt) {
    // The spare space is negative here, and the shift rounds it down: -1 >> 1 is -1, where a
    // division by two would give 0 and put the label one row lower.
    gfx_draw_label(20, 30, 8, 7, GFX_LABEL_CENTRE, "abc");
    // x = 20 + ((8 - 24) >> 1) = 12; y = 30 + ((7 - 8) >> 1) = 29.
    EXPECT_EQ(test_count(12, 29, 35, 36, BACKDROP), 0);
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 24 * 8);
}

TEST_F(Fonts, UncentredLabelPutsTheCellTopAtTheBoxTop) {
    // A label's y is the top of the cell, unlike gfx_draw_text, where it is the baseline. Without
    // centring, the box size does not move the text.
    gfx_draw_label(20, 30, 100, 50, 0, "a");
    EXPECT_EQ(test_count(20, 30, 27, 37, BACKDROP), 0);
    EXPECT_EQ(test_count(0, 0, 319, 199, BACKDROP), 320 * 200 - 64);
}

TEST_F(Fonts, CheckedLabelShowsTheCheckMarkOverItsFirstCell) {
    // The check mark is glyph 8 and takes the whole first cell, paper included, so nothing of the
    // x remains; the y beside it is drawn as usual.
    gfx_draw_label(40, 60, 0, 0, GFX_LABEL_CHECK, "xyz");
    for (int r = 0; r < 8; r++)
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(test_pixel(40 + k, 60 + r),
                      builtin_bit(font_8x8_record, 8, r, k) ? INK : PAPER);
            EXPECT_EQ(test_pixel(48 + k, 60 + r),
                      builtin_bit(font_8x8_record, 'y', r, k) ? INK : PAPER);
        }
}

} // namespace
