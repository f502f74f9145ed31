// The palette files of other tools.
#include "formats/palformats.hpp"

#include <cassert>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats/byteorder.hpp"
#include "formats/images.hpp"
#include "formats/messages.hpp"
#include "formats/path.hpp"
#include "formats/pcx.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_PIECE_SIZE = 14; // the text reader's line buffer, terminator included
// fmt_format_palette_text appends this line, without a line feed, to a palette of fewer than 256
// colours. It has to spell the same colour as PAL_END_COLOUR, which fmt_terminated_length looks
// for after reading.
constexpr const char *PAL_TERMINATOR_LINE = "255 0 255";
constexpr int PAL_LINE_MAX = 12; // "252 252 252\n"
// The colour that ends a palette shorter than 256 entries in Huesmith's own text and in the tail
// of a PCX. It is not itself counted as a colour.
constexpr uint8_t PAL_END_COLOUR[3] = {255, 0, 255};

// The UTF-8 byte order mark, which some editors put in front of a text. pal_text drops it so that
// signatures still match at the first character.
constexpr std::string_view PAL_UTF8_MARK = "\xEF\xBB\xBF";
constexpr std::string_view PAL_JASC_SIGNATURE = "JASC-PAL";
constexpr std::string_view PAL_GIMP_SIGNATURE = "GIMP Palette";
constexpr std::string_view PAL_PAINTNET_SIGNATURE = "; paint.net Palette File";
constexpr std::string_view PAL_GIMP_NAME = "Name:";
constexpr std::string_view PAL_GIMP_COLUMNS = "Columns:";
constexpr char PAL_GIMP_COMMENT = '#';
constexpr char PAL_PAINTNET_COMMENT = ';';
constexpr char PAL_HEX_PREFIX = '#';

// Only the writer uses this text. pal_read_jasc accepts any decimal number on the version line.
constexpr const char *PAL_JASC_VERSION = "0100";
constexpr int PAL_GIMP_COLUMNS_WRITTEN = 16;
constexpr const char *PAL_DEFAULT_TITLE = "Huesmith";

// Adobe colour table: 256 entries of (r, g, b), then optionally the number of
// colours and the transparent index, each a big-endian 16-bit number.
constexpr int32_t PAL_ACT_TABLE_SIZE = 768;
constexpr int32_t PAL_ACT_FULL_SIZE = 772;
// Counted from the start of the file. The count is present only when the file has
// PAL_ACT_FULL_SIZE bytes; a file of PAL_ACT_TABLE_SIZE bytes is taken as 256 colours.
constexpr int32_t PAL_ACT_COUNT_AT = 768;
constexpr int32_t PAL_ACT_TRANSPARENT_AT = 770;
// Written as the transparent index to say that there is none. 0xFFFF cannot be confused with an
// entry, as those go from 0 to 255.
constexpr int PAL_ACT_NO_TRANSPARENT = 0xFFFF;

// Raw palettes: 3 bytes a colour, nothing else. A 6-bit component is at most
// 63.
constexpr int32_t PAL_RAW_ENTRY_SIZE = 3;
constexpr int PAL_VGA_MAX = 63;
// The shift from 8 to 6 bits: 255 >> 2 is 63, which is PAL_VGA_MAX.
constexpr int PAL_VGA_SHIFT = 2; // an 8-bit value's 6 high bits

// Microsoft's RIFF palette: "RIFF", the size of what follows, "PAL ", then
// chunks of a 4-byte tag and a little-endian 32-bit size, each padded to an
// even size. The "data" chunk holds a LOGPALETTE: the version 0x0300, the
// number of entries (16 bits each) and 4 bytes an entry (red, green, blue,
// flags).
constexpr std::string_view PAL_RIFF_SIGNATURE = "RIFF";
constexpr std::string_view PAL_RIFF_FORM = "PAL ";
constexpr std::string_view PAL_RIFF_DATA = "data";
constexpr int32_t PAL_RIFF_SIZE_AT = 4;
// Also the origin of the RIFF size, which counts the bytes from here on. The whole file is
// therefore 8 bytes longer than that size says.
constexpr int32_t PAL_RIFF_FORM_AT = 8;
constexpr int32_t PAL_RIFF_CHUNKS_AT = 12;
constexpr int32_t PAL_RIFF_CHUNK_HEADER = 8; // tag and size
constexpr int32_t PAL_RIFF_TAG_SIZE = 4;
constexpr int32_t PAL_RIFF_LOG_HEADER = 4; // version and count
constexpr int32_t PAL_RIFF_COUNT_AT = 2;   // in the LOGPALETTE
constexpr int32_t PAL_RIFF_ENTRY_SIZE = 4;
// Compared and written as a little-endian number, so the file holds the bytes 00 03.
constexpr int PAL_RIFF_VERSION = 0x0300;

constexpr int PAL_HEX_RGB_DIGITS = 6;
// Paint.NET puts two alpha digits before the six of the colour. Reading drops them and writing
// makes them FF.
constexpr int PAL_HEX_ARGB_DIGITS = 8;
constexpr int FMT_COMPONENT_MAX = 255;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The lines of a text file, one after the other: LF, CR LF or CR ends one.
struct PalLines {
    // A view into the caller's bytes, shrinking from the front. Nothing is copied, so the bytes
    // must outlive this and the lines taken from it.
    std::string_view rest;
    // Starts at 0 and also counts blank lines, so that the number in an error message is the one
    // an editor shows.
    int32_t number; // the line last taken, 1 for the first
};

// ---------------------------------------------------------------------------
// Internal helpers: text
// ---------------------------------------------------------------------------

static bool pal_is_blank(char c) {
    return c == ' ' || c == '\t';
}

// A plain range comparison works for bytes above 0x7F as well, where std::isdigit must not be
// given a negative char.
static bool pal_is_digit(char c) {
    return c >= '0' && c <= '9';
}

static char pal_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Ignores the case of ASCII letters only, and does not depend on the locale. Used for extensions
// and format names, so ".GPL" matches ".gpl".
static bool pal_same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (pal_lower(a[i]) != pal_lower(b[i])) return false;
    return true;
}

static std::string_view pal_skip_blanks(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && pal_is_blank(text[n]))
        n++;
    return text.substr(n);
}

// Strips spaces and tabs at both ends. Line ends need no care here, since pal_next_line has
// already cut them off. A line of blanks alone comes out empty.
static std::string_view pal_trim(std::string_view text) {
    text = pal_skip_blanks(text);
    size_t end = text.size();
    while (end > 0 && pal_is_blank(text[end - 1]))
        end--;
    return text.substr(0, end);
}

// Looks at the file's bytes as characters without copying them. The size must not be negative, or
// the cast would make it a huge length.
static std::string_view pal_text(const uint8_t *bytes, int32_t size) {
    std::string_view text(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size));
    if (text.starts_with(PAL_UTF8_MARK)) text.remove_prefix(PAL_UTF8_MARK.size());
    return text;
}

// Takes the next line into *line. Returns false at the end of the text.
static bool pal_next_line(PalLines *lines, std::string_view *line) {
    if (lines->rest.empty()) return false;
    // When the text does not end in a line end, end is npos, and substr(0, npos) then takes all
    // that is left as the last line.
    const size_t end = lines->rest.find_first_of("\r\n");
    *line = lines->rest.substr(0, end);
    lines->number++;
    if (end == std::string_view::npos) {
        lines->rest = {};
        return true;
    }
    // CR LF has to go as one line end. In "a\r\nb" the CR is at 1 and 3 bytes are removed, leaving
    // "b"; taken singly, the LF would make an empty line more and put every later line number out.
    const bool crlf =
        lines->rest[end] == '\r' && end + 1 < lines->rest.size() && lines->rest[end + 1] == '\n';
    lines->rest.remove_prefix(end + (crlf ? 2 : 1));
    return true;
}

// Takes the next line that holds more than blanks, trimmed.
static bool pal_next_filled_line(PalLines *lines, std::string_view *line) {
    while (pal_next_line(lines, line)) {
        *line = pal_trim(*line);
        if (!line->empty()) return true;
    }
    return false;
}

static int pal_refuse(FmtFormatError *error, int32_t line, const char *problem) {
    if (error) *error = {line, problem};
    return 0;
}

// Reads a decimal component after optional blanks from the front of *text,
// which then starts behind it. Returns null, or the problem.
static const char *pal_take_component(std::string_view *text, uint8_t *value) {
    std::string_view rest = pal_skip_blanks(*text);
    if (rest.empty()) return FMT_MSG_MISSING_COMPONENT;
    size_t n = 0;
    int number = 0;
    while (n < rest.size() && pal_is_digit(rest[n])) {
        number = number * 10 + (rest[n] - '0');
        // Holding the number at 256 keeps a long run of digits from overflowing the int. The next
        // round makes at least 2560 of it, which is cut to 256 again, so it can never fall back
        // into range.
        if (number > FMT_COMPONENT_MAX) number = FMT_COMPONENT_MAX + 1; // stays above
        n++;
    }
    // Tested before the range, so "999x" is reported as not being a number rather than as being
    // over 255.
    if (n == 0 || (n < rest.size() && !pal_is_blank(rest[n]))) return FMT_MSG_NOT_A_NUMBER;
    if (number > FMT_COMPONENT_MAX) return FMT_MSG_OVER_255;
    *value = static_cast<uint8_t>(number);
    *text = rest.substr(n);
    return nullptr;
}

// Takes three components in turn and stops at the first problem. By then rgb may be partly filled,
// so callers use it only when null comes back. Whatever follows the third number stays in *text
// for the caller to judge.
static const char *pal_take_rgb(std::string_view *text, uint8_t *rgb) {
    for (int i = 0; i < 3; i++)
        if (const char *problem = pal_take_component(text, &rgb[i])) return problem;
    return nullptr;
}

// A count line: a decimal number and nothing else. -1 when it is not one;
// counts above 256 come out as 257.
static int pal_count_of(std::string_view text) {
    if (text.empty()) return -1;
    int count = 0;
    for (char c : text) {
        if (!pal_is_digit(c)) return -1;
        count = count * 10 + (c - '0');
        if (count > FMT_PALETTE_MAX_COLOURS) count = FMT_PALETTE_MAX_COLOURS + 1;
    }
    return count;
}

static int pal_hex_value(char c) {
    if (pal_is_digit(c)) return c - '0';
    const char lower = pal_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Reads text as exactly digits hex digits, the last six of them into rgb.
static bool pal_hex_colour(std::string_view text, int digits, uint8_t *rgb) {
    if (static_cast<int>(text.size()) != digits) return false;
    // All digits are checked before any is converted, the skipped alpha digits too. The -1 of
    // pal_hex_value thus never gets into the sum below, and rgb stays untouched on failure.
    for (char c : text)
        if (pal_hex_value(c) < 0) return false;
    const std::string_view colour = text.substr(static_cast<size_t>(digits - PAL_HEX_RGB_DIGITS));
    for (int i = 0; i < 3; i++)
        rgb[i] = static_cast<uint8_t>(pal_hex_value(colour[2 * i]) * 16 +
                                      pal_hex_value(colour[2 * i + 1]));
    return true;
}

// Adds one colour to a palette being read; the problem when it is the 257th.
static const char *pal_add_colour(FmtColours *colours, const uint8_t *rgb) {
    if (colours->count >= FMT_PALETTE_MAX_COLOURS) return FMT_MSG_TOO_MANY_COLOURS;
    std::memcpy(colours->colour[colours->count++], rgb, 3);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Internal helpers: the readers (into a scratch palette)
// ---------------------------------------------------------------------------

static int pal_read_jasc(const uint8_t *bytes, int32_t size, FmtColours *out,
                         FmtFormatError *error) {
    const std::string_view text = pal_text(bytes, size);
    PalLines lines = {text, 0};
    std::string_view line;
    // Taken with pal_next_line and not as a filled line: the signature must be on the very first
    // line, so a blank line before it is refused.
    if (!pal_next_line(&lines, &line) || pal_trim(line) != PAL_JASC_SIGNATURE)
        return pal_refuse(error, 1, FMT_MSG_NOT_JASC);
    if (!pal_next_filled_line(&lines, &line) || pal_count_of(line) < 0)
        return pal_refuse(error, lines.number, FMT_MSG_BAD_VERSION);
    // The text has ended, so the error names the line after the last one, where the count was
    // expected.
    if (!pal_next_filled_line(&lines, &line))
        return pal_refuse(error, lines.number + 1, FMT_MSG_BAD_COUNT);
    const int count = pal_count_of(line);
    // Kept because lines.number moves on with the colours. If there are too few of them, the error
    // is reported at the line that made the promise.
    const int32_t count_line = lines.number;
    if (count < 0) return pal_refuse(error, count_line, FMT_MSG_BAD_COUNT);
    if (count > FMT_PALETTE_MAX_COLOURS)
        return pal_refuse(error, count_line, FMT_MSG_TOO_MANY_COLOURS);
    if (count == 0) return pal_refuse(error, count_line, FMT_MSG_NO_COLOURS);
    while (pal_next_filled_line(&lines, &line)) {
        // A filled line after the last promised colour is refused at that line, before its content
        // is looked at. Blank lines at the end do no harm, as they are never returned.
        if (out->count == count) return pal_refuse(error, lines.number, FMT_MSG_COUNT_MISMATCH);
        uint8_t rgb[3];
        const char *problem = pal_take_rgb(&line, rgb);
        // Unlike in a GIMP palette, nothing but blanks may follow the third number, so "1 2 3 4"
        // is refused. An earlier problem is kept, as each step runs only while there is none.
        if (!problem && !pal_skip_blanks(line).empty()) problem = FMT_MSG_EXTRA_COMPONENT;
        if (!problem) problem = pal_add_colour(out, rgb);
        if (problem) return pal_refuse(error, lines.number, problem);
    }
    if (out->count != count) return pal_refuse(error, count_line, FMT_MSG_COUNT_MISMATCH);
    return 1;
}

// The line must not be empty, as front() has no meaning then; pal_next_filled_line sees to that.
// The header fields are recognised wherever they stand, not only at the top.
static bool pal_gimp_skipped(std::string_view line) {
    return line.front() == PAL_GIMP_COMMENT || line.starts_with(PAL_GIMP_NAME) ||
           line.starts_with(PAL_GIMP_COLUMNS);
}

static int pal_read_gimp(const uint8_t *bytes, int32_t size, FmtColours *out,
                         FmtFormatError *error) {
    const std::string_view text = pal_text(bytes, size);
    PalLines lines = {text, 0};
    std::string_view line;
    if (!pal_next_line(&lines, &line) || pal_trim(line) != PAL_GIMP_SIGNATURE)
        return pal_refuse(error, 1, FMT_MSG_NOT_GIMP);
    while (pal_next_filled_line(&lines, &line)) {
        if (pal_gimp_skipped(line)) continue;
        uint8_t rgb[3];
        // Behind the third number, a blank or a tab starts the colour's name.
        const char *problem = pal_take_rgb(&line, rgb);
        if (!problem) problem = pal_add_colour(out, rgb);
        if (problem) return pal_refuse(error, lines.number, problem);
    }
    if (out->count == 0) return pal_refuse(error, 0, FMT_MSG_NO_COLOURS);
    return 1;
}

// Hex lists and Paint.NET files: one colour a line in hex digits; lines
// starting with comment (when not NUL) are skipped, else a leading '#'.
static int pal_read_hex_lines(std::string_view text, int digits, char comment, FmtColours *out,
                              FmtFormatError *error) {
    PalLines lines = {text, 0};
    std::string_view line;
    while (pal_next_filled_line(&lines, &line)) {
        if (comment && line.front() == comment) continue;
        // Only one '#' goes. A line that was just "#" is now empty, which pal_hex_colour refuses
        // by its length.
        if (!comment && line.front() == PAL_HEX_PREFIX) line.remove_prefix(1);
        uint8_t rgb[3];
        const char *problem = pal_hex_colour(line, digits, rgb) ? nullptr : FMT_MSG_NOT_HEX;
        if (!problem) problem = pal_add_colour(out, rgb);
        if (problem) return pal_refuse(error, lines.number, problem);
    }
    if (out->count == 0) return pal_refuse(error, 0, FMT_MSG_NO_COLOURS);
    return 1;
}

static int pal_read_hex(const uint8_t *bytes, int32_t size, FmtColours *out,
                        FmtFormatError *error) {
    return pal_read_hex_lines(pal_text(bytes, size), PAL_HEX_RGB_DIGITS, '\0', out, error);
}

static int pal_read_paintnet(const uint8_t *bytes, int32_t size, FmtColours *out,
                             FmtFormatError *error) {
    return pal_read_hex_lines(pal_text(bytes, size), PAL_HEX_ARGB_DIGITS, PAL_PAINTNET_COMMENT, out,
                              error);
}

// The format has no signature, so the size is the only check: 768 bytes mean 256 colours, 772
// bytes carry their own count, and every other size is refused. The transparent index is not read.
static int pal_read_act(const uint8_t *bytes, int32_t size, FmtColours *out,
                        FmtFormatError *error) {
    int count = FMT_PALETTE_MAX_COLOURS;
    if (size == PAL_ACT_FULL_SIZE)
        count = bytes[PAL_ACT_COUNT_AT] << 8 | bytes[PAL_ACT_COUNT_AT + 1];
    else if (size != PAL_ACT_TABLE_SIZE)
        return pal_refuse(error, 0, FMT_MSG_ACT_SIZE);
    // The count comes from the file and may be up to 65535, so it has to be checked before it sets
    // the length of the copy below.
    if (count > FMT_PALETTE_MAX_COLOURS) return pal_refuse(error, 0, FMT_MSG_TOO_MANY_COLOURS);
    if (count == 0) return pal_refuse(error, 0, FMT_MSG_NO_COLOURS);
    std::memcpy(out->colour, bytes, static_cast<size_t>(count) * 3);
    out->count = static_cast<int16_t>(count);
    return 1;
}

// A raw palette of 3 bytes a colour; six: each component v becomes
// v * 4 + v / 16, a byte above 63 is refused.
static int pal_read_raw_bits(const uint8_t *bytes, int32_t size, bool six, FmtColours *out,
                             FmtFormatError *error) {
    if (size == 0) return pal_refuse(error, 0, FMT_MSG_NO_COLOURS);
    if (size % PAL_RAW_ENTRY_SIZE != 0) return pal_refuse(error, 0, FMT_MSG_RAW_SIZE);
    // At most 768 bytes, which also keeps the index i within the 256 entries of out->colour.
    if (size > FMT_PALETTE_MAX_COLOURS * PAL_RAW_ENTRY_SIZE)
        return pal_refuse(error, 0, FMT_MSG_TOO_MANY_COLOURS);
    const int count = size / PAL_RAW_ENTRY_SIZE;
    for (int i = 0; i < count; i++)
        for (int c = 0; c < 3; c++) {
            const uint8_t v = bytes[i * PAL_RAW_ENTRY_SIZE + c];
            if (six && v > PAL_VGA_MAX) return pal_refuse(error, 0, FMT_MSG_OVER_63);
            // Adding the top bits spreads 0 to 63 over the whole of 0 to 255: 63 becomes 252 + 3 =
            // 255 and 32 becomes 128 + 2 = 130. Multiplying by 4 alone would leave white at 252.
            out->colour[i][c] = six ? fmt_vga_to_8_bits(v) : v;
        }
    out->count = static_cast<int16_t>(count);
    return 1;
}

// True for no bytes at all; pal_read_raw_bits refuses the size 0 by itself.
static bool pal_all_6_bits(const uint8_t *bytes, int32_t size) {
    for (int32_t i = 0; i < size; i++)
        if (bytes[i] > PAL_VGA_MAX) return false;
    return true;
}

static int pal_read_raw6(const uint8_t *bytes, int32_t size, FmtColours *out,
                         FmtFormatError *error) {
    return pal_read_raw_bits(bytes, size, true, out, error);
}

static int pal_read_raw8(const uint8_t *bytes, int32_t size, FmtColours *out,
                         FmtFormatError *error) {
    return pal_read_raw_bits(bytes, size, false, out, error);
}

// 6 bits when no byte is above 63, else 8.
static int pal_read_raw(const uint8_t *bytes, int32_t size, FmtColours *out,
                        FmtFormatError *error) {
    return pal_read_raw_bits(bytes, size, pal_all_6_bits(bytes, size), out, error);
}

// Compares without any bounds check. The caller must know that at plus the tag's length lies
// within the bytes.
static bool pal_tag_at(const uint8_t *bytes, int32_t at, std::string_view tag) {
    return std::memcmp(bytes + at, tag.data(), tag.size()) == 0;
}

// Walks the chunks up to the first "data" chunk and reads the palette from it; later chunks are
// not looked at. Positions are 64-bit, because the sizes come from the file and adding a large one
// to a 32-bit position could overflow.
static int pal_read_riff(const uint8_t *bytes, int32_t size, FmtColours *out,
                         FmtFormatError *error) {
    // The size test has to come first: the two tags and the RIFF size between them lie within the
    // first 12 bytes.
    if (size < PAL_RIFF_CHUNKS_AT || !pal_tag_at(bytes, 0, PAL_RIFF_SIGNATURE) ||
        !pal_tag_at(bytes, PAL_RIFF_FORM_AT, PAL_RIFF_FORM))
        return pal_refuse(error, 0, FMT_MSG_NOT_RIFF);
    // The chunks end at the file's end or where the RIFF size says, the
    // sooner.
    const int64_t declared =
        static_cast<int64_t>(fmt_le32(bytes + PAL_RIFF_SIZE_AT)) + PAL_RIFF_FORM_AT;
    const int64_t end = declared < size ? declared : size;
    int64_t at = PAL_RIFF_CHUNKS_AT;
    // Goes on only while a whole chunk header fits before the end. Trailing bytes too few for a
    // header are ignored, and a chunk claiming to reach past the end simply stops the walk.
    while (at + PAL_RIFF_CHUNK_HEADER <= end) {
        const int64_t chunk = fmt_le32(bytes + at + PAL_RIFF_TAG_SIZE);
        const int64_t body = at + PAL_RIFF_CHUNK_HEADER;
        if (!pal_tag_at(bytes, static_cast<int32_t>(at), PAL_RIFF_DATA)) {
            // An odd chunk is followed by a padding byte its size does not count. With a body at
            // 20 and the size 5, the next chunk starts at 20 + 5 + 1 = 26.
            at = body + chunk + (chunk & 1);
            continue;
        }
        // Both limits count: the chunk must claim room for the version and the count, and the file
        // must really hold them before they are read.
        if (chunk < PAL_RIFF_LOG_HEADER || body + PAL_RIFF_LOG_HEADER > end)
            return pal_refuse(error, 0, FMT_MSG_RIFF_SHORT);
        if (fmt_le16(bytes + body) != PAL_RIFF_VERSION)
            return pal_refuse(error, 0, FMT_MSG_RIFF_VERSION);
        const int count = fmt_le16(bytes + body + PAL_RIFF_COUNT_AT);
        if (count == 0) return pal_refuse(error, 0, FMT_MSG_NO_COLOURS);
        if (count > FMT_PALETTE_MAX_COLOURS) return pal_refuse(error, 0, FMT_MSG_TOO_MANY_COLOURS);
        const int64_t entries = body + PAL_RIFF_LOG_HEADER;
        // 256 colours need 4 + 256 * 4 = 1028 bytes. A chunk may be larger, in which case the rest
        // is ignored; a smaller one, or one cut off by the end of the file, is refused.
        const int64_t needed = PAL_RIFF_LOG_HEADER + int64_t{count} * PAL_RIFF_ENTRY_SIZE;
        if (chunk < needed || entries + int64_t{count} * PAL_RIFF_ENTRY_SIZE > end)
            return pal_refuse(error, 0, FMT_MSG_RIFF_SHORT);
        for (int i = 0; i < count; i++)
            std::memcpy(out->colour[i], bytes + entries + i * PAL_RIFF_ENTRY_SIZE, 3);
        out->count = static_cast<int16_t>(count);
        return 1;
    }
    // Reached when the chunks ran out without a "data" chunk.
    return pal_refuse(error, 0, FMT_MSG_RIFF_SHORT);
}

// Copies the next piece as fgets would into piece: up to 13 bytes, ending
// after a line feed. Returns the position behind it.
static int32_t pal_next_piece(const uint8_t *bytes, int32_t size, int32_t at, char *piece) {
    int n = 0;
    while (at < size && n < PAL_PIECE_SIZE - 1) {
        const char c = static_cast<char>(bytes[at++]);
        piece[n++] = c;
        if (c == '\n') break;
    }
    piece[n] = '\0';
    return at;
}

// The low 8 bits of the number at text, as atoi reads it.
static uint8_t pal_number(const char *text) {
    return static_cast<uint8_t>(std::strtol(text, nullptr, 10) & 0xFF);
}

// A text that gives no entry at all is refused; one whose first entry is
// the end marker is read, with the count 0.
static int pal_read_huesmith(const uint8_t *bytes, int32_t size, FmtColours *out,
                             FmtFormatError *error) {
    FmtColours read = *out;
    if (fmt_parse_palette_text(bytes, size, read.colour) == 0)
        return pal_refuse(error, 0, FMT_MSG_NO_COLOURS);
    *out = read;
    // Counted over the whole table and not over the entries just read. If the text has no end
    // marker, the entries kept from before are counted too, up to a marker among them or to 256.
    out->count = static_cast<int16_t>(fmt_terminated_length(out->colour));
    return 1;
}

// Also serves images of other formats, as fmt_palette_to_read sends all images here. For a PCX,
// the palette is the last FMT_PCX_PALETTE_SIZE bytes of the file, so it is found from the end
// without decoding the picture.
static int pal_read_pcx_tail(const uint8_t *bytes, int32_t size, FmtColours *out,
                             FmtFormatError *error) {
    if (fmt_image_other_than_pcx(bytes, size)) {
        // An image of another format: its own palette's entries.
        FmtRgb8 palette[256];
        int count = 0;
        const char *reason = nullptr;
        bool truecolour = false;
        if (!fmt_image_palette(bytes, static_cast<size_t>(size), palette, &count, &reason,
                               &truecolour))
            return pal_refuse(error, 0, reason);
        for (int i = 0; i < count; i++) {
            out->colour[i][0] = palette[i].r;
            out->colour[i][1] = palette[i].g;
            out->colour[i][2] = palette[i].b;
        }
        // A strip's pixels are its colours, (255, 0, 255) among them.
        const int terminated = truecolour ? count : fmt_terminated_length(out->colour);
        out->count = static_cast<int16_t>(terminated < count ? terminated : count);
        return 1;
    }
    // Keeps the start of the copy below from lying before the file's first byte.
    if (size < FMT_PCX_PALETTE_SIZE) return pal_refuse(error, 0, FMT_MSG_NOT_256_COLOURS);
    std::memcpy(out->colour, bytes + size - FMT_PCX_PALETTE_SIZE, FMT_PCX_PALETTE_SIZE);
    out->count = static_cast<int16_t>(fmt_terminated_length(out->colour));
    return 1;
}

// ---------------------------------------------------------------------------
// Internal helpers: the writers
// ---------------------------------------------------------------------------

// Appends formatted text. The writers' output is bounded well below the
// capacity, so running out is a programmer's mistake.
static void pal_put(FmtEncoded *out, const char *format, ...) {
    const size_t room = static_cast<size_t>(FMT_ENCODED_CAPACITY - out->size);
    va_list arguments;
    va_start(arguments, format);
    const int written =
        std::vsnprintf(reinterpret_cast<char *>(out->bytes + out->size), room, format, arguments);
    va_end(arguments);
    assert(written >= 0 && static_cast<size_t>(written) < room);
    if (written > 0 && static_cast<size_t>(written) < room) out->size += written;
}

// The title as a GIMP name line takes it: at most 64 characters, control
// characters replaced.
static void pal_clean_title(char *out, const char *title) {
    if (!title || title[0] == '\0') title = PAL_DEFAULT_TITLE;
    int n = 0;
    for (; title[n] != '\0' && n < FMT_PALETTE_TITLE_MAX; n++) {
        // Through unsigned char, bytes from 0x80 on, such as those of UTF-8 letters, compare as
        // large values and are kept. As a negative char they would look like control characters.
        const unsigned char c = static_cast<unsigned char>(title[n]);
        out[n] = c < 0x20 || c == 0x7F ? '_' : title[n];
    }
    out[n] = '\0';
}

// The last parameter, the title, has no place in this format but is there so that all writers fit
// the table's function type. The signatures can go through %s because their views cover whole
// string literals, which end in NUL.
static void pal_write_jasc(FmtEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    pal_put(w, "%s\r\n%s\r\n%d\r\n", PAL_JASC_SIGNATURE.data(), PAL_JASC_VERSION, count);
    for (int i = 0; i < count; i++)
        pal_put(w, "%d %d %d\r\n", colours[i][0], colours[i][1], colours[i][2]);
}

static void pal_write_gimp(FmtEncoded *w, const uint8_t (*colours)[3], int count,
                           const char *title) {
    char name[FMT_PALETTE_TITLE_MAX + 1];
    pal_clean_title(name, title);
    pal_put(w, "%s\n%s %s\n%s %d\n%c\n", PAL_GIMP_SIGNATURE.data(), PAL_GIMP_NAME.data(), name,
            PAL_GIMP_COLUMNS.data(), PAL_GIMP_COLUMNS_WRITTEN, PAL_GIMP_COMMENT);
    // The tab after the third number starts the colour's name, which pal_read_gimp passes over.
    // Its indices count from 0.
    for (int i = 0; i < count; i++)
        pal_put(w, "%3d %3d %3d\tIndex %d\n", colours[i][0], colours[i][1], colours[i][2], i);
}

// Writes at fixed places from the start of the buffer and sets the size outright, so it must be
// the first thing written. The file always has 772 bytes, whatever the count.
static void pal_write_act(FmtEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    uint8_t *bytes = w->bytes;
    // Clears the whole file first, so the entries behind count come out black instead of holding
    // what the buffer had before.
    std::memset(bytes, 0, PAL_ACT_FULL_SIZE);
    std::memcpy(bytes, colours, static_cast<size_t>(count) * 3);
    bytes[PAL_ACT_COUNT_AT] = static_cast<uint8_t>(count >> 8);
    bytes[PAL_ACT_COUNT_AT + 1] = static_cast<uint8_t>(count & 0xFF);
    bytes[PAL_ACT_TRANSPARENT_AT] = static_cast<uint8_t>(PAL_ACT_NO_TRANSPARENT >> 8);
    bytes[PAL_ACT_TRANSPARENT_AT + 1] = static_cast<uint8_t>(PAL_ACT_NO_TRANSPARENT & 0xFF);
    w->size = PAL_ACT_FULL_SIZE;
}

static void pal_write_hex(FmtEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    for (int i = 0; i < count; i++)
        pal_put(w, "%02x%02x%02x\n", colours[i][0], colours[i][1], colours[i][2]);
}

static void pal_write_paintnet(FmtEncoded *w, const uint8_t (*colours)[3], int count,
                               const char *) {
    // Both header lines start with ';', so pal_read_paintnet passes over them and the count in the
    // second is never read back.
    pal_put(w, "%s\r\n; %d colours, written by Huesmith\r\n", PAL_PAINTNET_SIGNATURE.data(), count);
    for (int i = 0; i < count; i++)
        pal_put(w, "FF%02X%02X%02X\r\n", colours[i][0], colours[i][1], colours[i][2]);
}

static void pal_write_raw(FmtEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    std::memcpy(w->bytes, colours, static_cast<size_t>(count) * PAL_RAW_ENTRY_SIZE);
    w->size = count * PAL_RAW_ENTRY_SIZE;
}

// Each component's 6 high bits, which fmt_vga_to_8_bits gives back exactly
// for the values it makes.
static void pal_write_vga(FmtEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    for (int i = 0; i < count; i++)
        for (int c = 0; c < 3; c++)
            w->bytes[i * PAL_RAW_ENTRY_SIZE + c] =
                static_cast<uint8_t>(colours[i][c] >> PAL_VGA_SHIFT);
    w->size = count * PAL_RAW_ENTRY_SIZE;
}

static void pal_put_bytes(FmtEncoded *w, const void *bytes, int32_t size) {
    assert(w->size + size <= FMT_ENCODED_CAPACITY);
    std::memcpy(w->bytes + w->size, bytes, static_cast<size_t>(size));
    w->size += size;
}

// Writes the low size bytes of value, the lowest first: 0x0300 in 2 bytes becomes 00 03. There is
// no bounds check here; a full RIFF palette takes 24 + 256 * 4 = 1048 bytes in all.
static void pal_put_le(FmtEncoded *w, uint32_t value, int32_t size) {
    for (int32_t i = 0; i < size; i++)
        w->bytes[w->size++] = static_cast<uint8_t>(value >> (8 * i));
}

static void pal_write_riff(FmtEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    // A multiple of 4 for every count, so the chunk never needs the padding byte of an odd size.
    const int32_t data = PAL_RIFF_LOG_HEADER + count * PAL_RIFF_ENTRY_SIZE;
    // The form tag, the chunk's header and its data, but not the first 8 bytes. One colour gives
    // data = 8 and riff = 4 + 8 + 8 = 20, in a file of 28 bytes.
    const int32_t riff = PAL_RIFF_FORM_AT - PAL_RIFF_SIZE_AT + PAL_RIFF_CHUNK_HEADER + data;
    pal_put_bytes(w, PAL_RIFF_SIGNATURE.data(), PAL_RIFF_TAG_SIZE);
    pal_put_le(w, static_cast<uint32_t>(riff), 4);
    pal_put_bytes(w, PAL_RIFF_FORM.data(), PAL_RIFF_TAG_SIZE);
    pal_put_bytes(w, PAL_RIFF_DATA.data(), PAL_RIFF_TAG_SIZE);
    pal_put_le(w, static_cast<uint32_t>(data), 4);
    pal_put_le(w, PAL_RIFF_VERSION, 2);
    pal_put_le(w, static_cast<uint32_t>(count), 2);
    for (int i = 0; i < count; i++) {
        pal_put_bytes(w, colours[i], 3);
        pal_put_le(w, 0, 1); // no flags
    }
}

// ---------------------------------------------------------------------------
// The format table
// ---------------------------------------------------------------------------

// Huesmith's own text and the PCX tail are chosen by the name rule, VGA and
// RIFF palettes by their content, the others by their extension in any case
// or by their signature.
constexpr FmtPaletteFormat FMT_PALETTE_TABLE[] = {
    {.format = FMT_PALETTE_HUESMITH,
     .name = "pal",
     .title = "Huesmith's own text",
     .extension = ".pal",
     .signature = nullptr,
     .by_name_rule = true,
     .by_content = false,
     .read = pal_read_huesmith,
     .write = nullptr,
     .wide = true,
     .deep = false,
     .quick_filter = false},
    {.format = FMT_PALETTE_PCX,
     .name = "pcx",
     .title = "PCX",
     .extension = FMT_PCX_EXTENSION,
     .signature = nullptr,
     .by_name_rule = true,
     .by_content = false,
     .read = pal_read_pcx_tail,
     .write = nullptr,
     .wide = false,
     .deep = false,
     .quick_filter = true},
    {.format = FMT_PALETTE_JASC,
     .name = "jasc",
     .title = "JASC-PAL",
     .extension = ".jasc",
     .signature = PAL_JASC_SIGNATURE.data(),
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_jasc,
     .write = pal_write_jasc,
     .wide = false,
     .deep = false,
     .quick_filter = false},
    {.format = FMT_PALETTE_GIMP,
     .name = "gpl",
     .title = "GIMP",
     .extension = ".gpl",
     .signature = PAL_GIMP_SIGNATURE.data(),
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_gimp,
     .write = pal_write_gimp,
     .wide = false,
     .deep = false,
     .quick_filter = true},
    {.format = FMT_PALETTE_ACT,
     .name = "act",
     .title = "Adobe",
     .extension = ".act",
     .signature = nullptr,
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_act,
     .write = pal_write_act,
     .wide = false,
     .deep = false,
     .quick_filter = true},
    {.format = FMT_PALETTE_HEX,
     .name = "hex",
     .title = "hex list",
     .extension = ".hex",
     .signature = nullptr,
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_hex,
     .write = pal_write_hex,
     .wide = false,
     .deep = false,
     .quick_filter = true},
    {.format = FMT_PALETTE_PAINTNET,
     .name = "txt",
     .title = "Paint.NET",
     .extension = ".txt",
     .signature = PAL_PAINTNET_SIGNATURE.data(),
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_paintnet,
     .write = pal_write_paintnet,
     .wide = false,
     .deep = false,
     .quick_filter = false},
    {.format = FMT_PALETTE_RAW,
     .name = "raw",
     .title = "raw 8-bit",
     .extension = ".raw",
     .signature = nullptr,
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_raw,
     .write = pal_write_raw,
     .wide = false,
     .deep = false,
     .quick_filter = false},
    {.format = FMT_PALETTE_LMP,
     .name = "lmp",
     .title = "Quake",
     .extension = ".lmp",
     .signature = nullptr,
     .by_name_rule = false,
     .by_content = false,
     .read = pal_read_raw,
     .write = pal_write_raw,
     .wide = false,
     .deep = false,
     .quick_filter = false},
    {.format = FMT_PALETTE_VGA,
     .name = "vga",
     .title = "VGA 6-bit",
     .extension = ".pal",
     .signature = nullptr,
     .by_name_rule = false,
     .by_content = true,
     .read = pal_read_raw6,
     .write = pal_write_vga,
     .wide = false,
     .deep = false,
     .quick_filter = false},
    {.format = FMT_PALETTE_RIFF,
     .name = "riff",
     .title = "Microsoft RIFF",
     .extension = ".pal",
     .signature = PAL_RIFF_SIGNATURE.data(),
     .by_name_rule = false,
     .by_content = true,
     .read = pal_read_riff,
     .write = pal_write_riff,
     .wide = false,
     .deep = false,
     .quick_filter = false},
};

std::span<const FmtPaletteFormat> fmt_palette_formats() {
    return FMT_PALETTE_TABLE;
}

// Returns a pointer into the constant table, so it stays valid and must not be freed. Null for a
// number without an entry, FMT_PALETTE_NONE being what the searches below return for that.
const FmtPaletteFormat *fmt_palette_format(int format) {
    for (const FmtPaletteFormat &entry : FMT_PALETTE_TABLE)
        if (entry.format == format) return &entry;
    return nullptr;
}

// Huesmith's own text has no writer in the table, as its text comes from fmt_format_palette_text.
// Without the second test it would be missing from the names a user can choose.
bool fmt_palette_written(const FmtPaletteFormat &format) {
    return format.write || format.format == FMT_PALETTE_HUESMITH;
}

// Goes through the table twice: the first pass counts the names, so that the second knows which
// one is the last and puts " or " before it. Three names a, b and c would give "a, b or c".
std::string fmt_palette_written_names() {
    std::string names;
    int left = 0;
    for (const FmtPaletteFormat &entry : FMT_PALETTE_TABLE)
        left += fmt_palette_written(entry);
    for (const FmtPaletteFormat &entry : FMT_PALETTE_TABLE) {
        if (!fmt_palette_written(entry)) continue;
        if (!names.empty()) names += left == 1 ? " or " : ", ";
        names += entry.name;
        left--;
    }
    return names;
}

// ---------------------------------------------------------------------------
// Internal helpers: names
// ---------------------------------------------------------------------------

static int pal_format_by_extension(const char *name) {
    const std::string_view extension = name ? fmt_path_extension(name) : std::string_view();
    for (const FmtPaletteFormat &entry : FMT_PALETTE_TABLE)
        if (!entry.by_name_rule && !entry.by_content && pal_same_word(extension, entry.extension))
            return entry.format;
    return FMT_PALETTE_NONE;
}

// A RIFF file is taken as a palette only when its form is "PAL " (an Adobe
// table whose first colours spell "RIFF" stays one).
static int pal_format_by_signature(const uint8_t *bytes, int32_t size) {
    const std::string_view text = pal_text(bytes, size);
    for (const FmtPaletteFormat &entry : FMT_PALETTE_TABLE) {
        // Entries without a signature can never match here. The others are compared behind a byte
        // order mark, if there is one.
        if (!entry.signature || !text.starts_with(entry.signature)) continue;
        // Four letters are little proof, as other kinds of files start with "RIFF" as well. The
        // size is tested first because the form tag ends at byte 12.
        if (entry.format == FMT_PALETTE_RIFF &&
            (size < PAL_RIFF_CHUNKS_AT || !pal_tag_at(bytes, PAL_RIFF_FORM_AT, PAL_RIFF_FORM)))
            continue;
        return entry.format;
    }
    return FMT_PALETTE_NONE;
}

// ---------------------------------------------------------------------------
// Public functions: formats and names
// ---------------------------------------------------------------------------

int fmt_palette_to_read(const char *name, const uint8_t *bytes, int32_t size) {
    if (fmt_image_other_than_pcx(bytes, size)) return FMT_PALETTE_PCX; // an image's palette
    const int signed_format = pal_format_by_signature(bytes, size);
    if (signed_format != FMT_PALETTE_NONE) return signed_format;
    const int named_format = pal_format_by_extension(name);
    if (named_format != FMT_PALETTE_NONE) return named_format;
    const size_t length = name ? std::strlen(name) : 0;
    // Must come after the extensions, because ".hex" ends in x too and would otherwise be read as
    // a PCX.
    if (length > 0 && name[length - 1] == 'x') return FMT_PALETTE_PCX;
    if (fmt_palette_is_raw(bytes, size))
        return pal_all_6_bits(bytes, size) ? FMT_PALETTE_VGA : FMT_PALETTE_RAW;
    return FMT_PALETTE_HUESMITH;
}

// True for 1 to 256 whole colours with at least one byte that plain text does not contain: a
// control character other than tab to carriage return, or 0x7F. The bytes 10, 20, 30 are binary
// because of the 20. Bytes from 0x80 on prove nothing, as text may hold them.
bool fmt_palette_is_raw(const uint8_t *bytes, int32_t size) {
    if (size < PAL_RAW_ENTRY_SIZE || size % PAL_RAW_ENTRY_SIZE != 0 ||
        size > FMT_PALETTE_MAX_COLOURS * PAL_RAW_ENTRY_SIZE)
        return false;
    bool binary = false;
    for (int32_t i = 0; i < size && !binary; i++)
        binary = (bytes[i] < '\t' || bytes[i] > '\r') && (bytes[i] < ' ' || bytes[i] == 0x7F);
    return binary && !fmt_image_format_of(bytes, size);
}

// A format given by name wins over the file's extension. If that name is unknown the result is
// FMT_PALETTE_NONE, with no second try by extension. Without one, an extension not in the table
// means Huesmith's own text.
int fmt_palette_to_write(const char *name, const char *format_name) {
    if (format_name) return fmt_palette_by_name(format_name);
    const int named_format = pal_format_by_extension(name);
    return named_format != FMT_PALETTE_NONE ? named_format : FMT_PALETTE_HUESMITH;
}

// Finds only formats that can be written, so "pcx" gives FMT_PALETTE_NONE although the table has
// it. The case of the letters does not matter.
int fmt_palette_by_name(const char *word) {
    if (!word) return FMT_PALETTE_NONE;
    for (const FmtPaletteFormat &entry : FMT_PALETTE_TABLE)
        if (fmt_palette_written(entry) && pal_same_word(word, entry.name)) return entry.format;
    return FMT_PALETTE_NONE;
}

// An unknown format gives an empty string and not null, so the result can be printed directly.
const char *fmt_palette_name(int format) {
    const FmtPaletteFormat *entry = fmt_palette_format(format);
    return entry ? entry->name : "";
}

void fmt_palette_title_of(char *out, int size, const char *path) {
    const std::string_view name = fmt_path_base(std::string_view(path));
    // The extension includes its dot, so "art/sunset.gpl" gives "sunset". The length has to go
    // along as a precision because the name in the path does not end there; a title too long for
    // out is cut.
    const int length = static_cast<int>(name.size() - fmt_path_extension(name).size());
    std::snprintf(out, static_cast<size_t>(size), "%.*s", length, name.data());
}

// ---------------------------------------------------------------------------
// Public functions: reading and writing
// ---------------------------------------------------------------------------

int fmt_decode_colours(int format, const uint8_t *bytes, int32_t size, FmtColours *out,
                       FmtFormatError *error) {
    const FmtPaletteFormat *entry = fmt_palette_format(format);
    if (!entry || entry->by_name_rule) return pal_refuse(error, 0, FMT_MSG_NOT_A_FORMAT);
    // The scratch palette starts with the count 0, which the readers that append need. It also
    // keeps *out unchanged when the file is refused, however far the reader got.
    FmtColours read = {};
    if (!entry->read(bytes, size, &read, error)) return 0;
    *out = read;
    return 1;
}

int fmt_encode_colours(int format, const uint8_t (*colours)[3], int count, const char *title,
                       FmtEncoded *out) {
    // Emptied before the checks, so a refused call leaves no earlier output behind and the writers
    // that append start at the front.
    out->size = 0;
    const FmtPaletteFormat *entry = fmt_palette_format(format);
    // Huesmith's own text and PCX have no writer and end here. The limit on count also matters to
    // the writers, which size their output for at most 256 colours.
    if (!entry || !entry->write || count < 0 || count > FMT_PALETTE_MAX_COLOURS) return 0;
    entry->write(out, colours, count, title);
    return 1;
}

// The reader of a raw palette read with the bits flags gives, else null.
static FmtPaletteReader pal_raw_reader(int format, int flags) {
    if (format != FMT_PALETTE_RAW && format != FMT_PALETTE_LMP && format != FMT_PALETTE_VGA)
        return nullptr;
    // When both flags are set, 6 bits win.
    if (flags & FMT_READ_RAW_6_BITS) return pal_read_raw6;
    if (flags & FMT_READ_RAW_8_BITS) return pal_read_raw8;
    return nullptr;
}

// Chooses the format, then reads in one of three ways: raw with the bit depth forced by flags, by
// the name rule on top of the present palette, or through fmt_decode_colours. In each, *palette
// changes only once the whole file has been accepted.
int fmt_read_palette(const char *name, const uint8_t *bytes, int32_t size, FmtColours *palette,
                     FmtFormatError *error, int flags) {
    const FmtPaletteFormat *entry = fmt_palette_format(fmt_palette_to_read(name, bytes, size));
    if (const FmtPaletteReader raw = pal_raw_reader(entry->format, flags)) {
        FmtColours read = {};
        if (!raw(bytes, size, &read, error)) return 0;
        // Only the entries read are replaced. Those behind them keep their colours, while the
        // count becomes that of the file.
        std::memcpy(palette->colour, read.colour, static_cast<size_t>(read.count) * 3);
        palette->count = read.count;
        return 1;
    }
    if (entry->by_name_rule) {
        // These readers need the present colours to start from, so the scratch palette is a copy
        // and not an empty one.
        FmtColours read = *palette;
        if (!entry->read(bytes, size, &read, error)) return 0;
        *palette = read;
        return 1;
    }
    // Needs no initial value, since fmt_decode_colours fills all of it on success and it is not
    // used otherwise.
    FmtColours read;
    if (!fmt_decode_colours(entry->format, bytes, size, &read, error)) return 0;
    std::memcpy(palette->colour, read.colour, static_cast<size_t>(read.count) * 3);
    palette->count = read.count;
    return 1;
}

// Returns the number of entries filled and leaves the others alone; colours needs room for 256.
// The end marker is stored like any colour and does not stop the reading, so finding the palette's
// length is left to fmt_terminated_length.
int fmt_parse_palette_text(const uint8_t *bytes, int32_t size, uint8_t (*colours)[3]) {
    char piece[PAL_PIECE_SIZE];
    int filled = 0;
    int32_t at = 0;
    while (at < size && filled < FMT_PALETTE_MAX_COLOURS) {
        at = pal_next_piece(bytes, size, at, piece);
        // A piece that does not start with a digit is passed over without an error, and so is one
        // with fewer than two spaces. Comments and empty lines thus need no rule of their own.
        // Tabs do not separate the numbers here.
        if (!std::isdigit(static_cast<unsigned char>(piece[0]))) continue;
        const char *first_blank = std::strchr(piece, ' ');
        const char *second_blank = first_blank ? std::strchr(first_blank + 1, ' ') : nullptr;
        if (!second_blank) continue;
        uint8_t *entry = colours[filled++];
        entry[0] = pal_number(piece);
        entry[1] = pal_number(first_blank + 1);
        entry[2] = pal_number(second_blank + 1);
    }
    return filled;
}

// Returns the index of the first end marker, which is the number of colours before it, or 256 when
// there is none. It may look at all 256 entries, so a shorter array must contain the marker.
int fmt_terminated_length(const uint8_t (*colours)[3]) {
    int length = 0;
    while (length < FMT_PALETTE_MAX_COLOURS && std::memcmp(colours[length], PAL_END_COLOUR, 3) != 0)
        length++;
    return length;
}

char *fmt_format_palette_text(const uint8_t (*colours)[3], int count, int32_t *size) {
    // 12 bytes are enough for the longest line, and the 16 more hold the 9 characters of the end
    // marker and the terminator. With a count of 0 there is still room for both. The caller gets
    // the text from malloc and has to free it.
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(count) * PAL_LINE_MAX + 16));
    if (!text) {
        errno = ENOMEM;
        *size = 0;
        return nullptr;
    }
    int32_t at = 0;
    for (int i = 0; i < count; i++) {
        const uint8_t *c = colours[i];
        at += std::sprintf(text + at, "%d %d %d\n", c[0], c[1], c[2]);
    }
    // A full palette gets no end marker, as its length is already plain from its 256 entries. The
    // marker is written without a line feed, and *size does not count the terminating NUL.
    if (count < FMT_PALETTE_MAX_COLOURS) at += std::sprintf(text + at, "%s", PAL_TERMINATOR_LINE);
    *size = at;
    return text;
}

void fmt_describe_error(char *out, int size, const FmtFormatError &error) {
    const char *problem = error.problem ? error.problem : "";
    if (error.line > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s, line %d: %s", FMT_MSG_BAD_PALETTE,
                      static_cast<int>(error.line), problem);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s: %s", FMT_MSG_BAD_PALETTE, problem);
}

const char *fmt_bad_palette_detail(const char *reason) {
    const size_t prefix = std::strlen(FMT_MSG_BAD_PALETTE);
    if (!reason || std::strncmp(reason, FMT_MSG_BAD_PALETTE, prefix) != 0) return nullptr;
    const char *rest = reason + prefix;
    // The second character is looked at only when the first is ',' or ':', so nothing is read
    // behind the end of a reason that is just the prefix.
    if ((rest[0] != ',' && rest[0] != ':') || rest[1] != ' ') return nullptr;
    return rest + 2;
}
