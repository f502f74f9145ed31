// The palette files of other tools.
#include "palette/palformats.hpp"

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "palette/messages.hpp"
#include "palette/palfile.hpp"
#include "palette/pcx.hpp"
#include "palette/state.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr std::string_view PAL_UTF8_MARK = "\xEF\xBB\xBF";
// The writers hand data() of these views to %s, which needs a terminating NUL. That holds because
// each view covers a whole string literal; a view cut from a longer text would print too much.
constexpr std::string_view PAL_JASC_SIGNATURE = "JASC-PAL";
constexpr std::string_view PAL_GIMP_SIGNATURE = "GIMP Palette";
constexpr std::string_view PAL_PAINTNET_SIGNATURE = "; paint.net Palette File";
// This label and the next are matched with their capital letters and colon, at the start of a
// trimmed line.
constexpr std::string_view PAL_GIMP_NAME = "Name:";
constexpr std::string_view PAL_GIMP_COLUMNS = "Columns:";
constexpr char PAL_GIMP_COMMENT = '#';
constexpr char PAL_PAINTNET_COMMENT = ';';
constexpr char PAL_HEX_PREFIX = '#';

// Written as it stands; the reader accepts any decimal number in its place.
constexpr const char *PAL_JASC_VERSION = "0100";
// Goes into the header for other programs; the reader here skips that line.
constexpr int PAL_GIMP_COLUMNS_WRITTEN = 16;
constexpr const char *PAL_DEFAULT_TITLE = "Huesmith";
constexpr int PAL_TITLE_MAX = 64; // characters of a written GIMP name

// Adobe colour table: 256 entries of (r, g, b), then optionally the number of
// colours and the transparent index, each a big-endian 16-bit number.
constexpr int32_t PAL_ACT_TABLE_SIZE = 768;
// The 768 bytes of the table plus two 16-bit numbers. The reader tells the two variants apart by
// the file size alone.
constexpr int32_t PAL_ACT_FULL_SIZE = 772;
constexpr int32_t PAL_ACT_COUNT_AT = 768;
constexpr int32_t PAL_ACT_TRANSPARENT_AT = 770;
// Written as the two bytes FF FF; the reader does not look at the transparent index.
constexpr int PAL_ACT_NO_TRANSPARENT = 0xFFFF;

constexpr int PAL_HEX_RGB_DIGITS = 6;
// The two digits in front of the colour are the alpha value, which is checked as hex and then
// dropped.
constexpr int PAL_HEX_ARGB_DIGITS = 8;
constexpr int PAL_COMPONENT_MAX = 255;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// The lines of a text file, one after the other: LF, CR LF or CR ends one.
struct PalLines {
    // A view into the caller's bytes, not a copy, so those bytes have to outlive the reading.
    std::string_view rest;
    // Starts at 0 and goes up with each line taken, blank ones included, so it can be reported as
    // the line of an error.
    int32_t number; // the line last taken, 1 for the first
};

// ---------------------------------------------------------------------------
// Internal helpers: text
// ---------------------------------------------------------------------------

static bool pal_is_blank(char c) {
    // Line ends need no test here, because pal_next_line has cut them off before a line is
    // examined.
    return c == ' ' || c == '\t';
}

static bool pal_is_digit(char c) {
    // A plain range test does not depend on the locale and accepts bytes above 127, which are
    // negative where char is signed.
    return c >= '0' && c <= '9';
}

static char pal_lower(char c) {
    // Changes ASCII letters alone, so the bytes of UTF-8 characters pass unaltered.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

static bool pal_same_word(std::string_view a, std::string_view b) {
    // Equal sizes are required first, which also keeps b[i] within its text in the loop.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (pal_lower(a[i]) != pal_lower(b[i])) return false;
    return true;
}

static std::string_view pal_skip_blanks(std::string_view text) {
    size_t n = 0;
    // Text of nothing but blanks runs to the end and gives an empty view.
    while (n < text.size() && pal_is_blank(text[n]))
        n++;
    return text.substr(n);
}

static std::string_view pal_trim(std::string_view text) {
    // Cutting the front first means that text of blanks alone is already empty when the end is
    // searched.
    text = pal_skip_blanks(text);
    size_t end = text.size();
    while (end > 0 && pal_is_blank(text[end - 1]))
        end--;
    return text.substr(0, end);
}

static std::string_view pal_text(const uint8_t *bytes, int32_t size) {
    std::string_view text(reinterpret_cast<const char *>(bytes), static_cast<size_t>(size));
    // The mark would otherwise stand in front of the signature and make the comparison with it
    // fail. size must not be negative, as the cast would turn it into a huge length.
    if (text.starts_with(PAL_UTF8_MARK)) text.remove_prefix(PAL_UTF8_MARK.size());
    return text;
}

// Takes the next line into *line. Returns false at the end of the text.
static bool pal_next_line(PalLines *lines, std::string_view *line) {
    // A line end at the very end of the text starts no further line: "a\n" holds one line, not
    // two.
    if (lines->rest.empty()) return false;
    const size_t end = lines->rest.find_first_of("\r\n");
    *line = lines->rest.substr(0, end);
    lines->number++;
    // The last line may lack a line end; it is taken whole and the next call returns false.
    if (end == std::string_view::npos) {
        lines->rest = {};
        return true;
    }
    // CR LF has to count as one line end, or every line of such a file would be followed by an
    // empty one and the numbers would double. For "a\r\nb", end is 1, three characters go and "b"
    // remains.
    const bool crlf =
        lines->rest[end] == '\r' && end + 1 < lines->rest.size() && lines->rest[end + 1] == '\n';
    lines->rest.remove_prefix(end + (crlf ? 2 : 1));
    return true;
}

// Takes the next line that holds more than blanks, trimmed.
static bool pal_next_filled_line(PalLines *lines, std::string_view *line) {
    // Skipped blank lines still advance the line number, so errors name the line an editor shows.
    while (pal_next_line(lines, line)) {
        *line = pal_trim(*line);
        if (!line->empty()) return true;
    }
    return false;
}

// The terminator rule of Huesmith text and the PCX tail, the low bits
// cleared unless the flags keep them.
static void pal_finish_read(PalEngine &engine, int flags) {
    // The entries must have been filled before this, since both functions find the length by
    // searching them for the end marker.
    if (flags & PAL_READ_KEEP_LOW_BITS)
        pal_count_default_palette(engine);
    else
        pal_finish_default_palette(engine);
}

static int pal_refuse(PalFormatError *error, int32_t line, const char *problem) {
    // The caller may pass no error. The result is 0 in any case, so a reader can refuse with a
    // single return statement.
    if (error) *error = {line, problem};
    return 0;
}

// Reads a decimal component after optional blanks from the front of *text,
// which then starts behind it. Returns null, or the problem.
static const char *pal_take_component(std::string_view *text, uint8_t *value) {
    // Works on a copy, so that *text moves on only when a component was read successfully.
    std::string_view rest = pal_skip_blanks(*text);
    if (rest.empty()) return PAL_MSG_MISSING_COMPONENT;
    size_t n = 0;
    int number = 0;
    while (n < rest.size() && pal_is_digit(rest[n])) {
        number = number * 10 + (rest[n] - '0');
        // Holding the value at 256 prevents overflow for digit strings of any length: "300" goes
        // 3, 30, 300 and becomes 256, and a further digit gives at least 2560 and again 256.
        if (number > PAL_COMPONENT_MAX) number = PAL_COMPONENT_MAX + 1; // stays above
        n++;
    }
    // The number has to end at a blank or at the end of the text, so "12a" and "1.5" are refused,
    // and "-1" because it has no digit at its start.
    if (n == 0 || (n < rest.size() && !pal_is_blank(rest[n]))) return PAL_MSG_NOT_A_NUMBER;
    if (number > PAL_COMPONENT_MAX) return PAL_MSG_OVER_255;
    *value = static_cast<uint8_t>(number);
    *text = rest.substr(n);
    return nullptr;
}

static const char *pal_take_rgb(std::string_view *text, uint8_t *rgb) {
    // A problem in a later component leaves the earlier bytes of rgb already written; callers must
    // not use rgb unless null came back.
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
        // Signs and inner blanks are refused as well, while leading zeros do no harm: "0100" gives
        // 100.
        if (!pal_is_digit(c)) return -1;
        count = count * 10 + (c - '0');
        // The cap keeps long digit strings from overflowing and still leaves the result above the
        // limit, so the caller can tell too many from not a number.
        if (count > PAL_FORMAT_MAX_COLOURS) count = PAL_FORMAT_MAX_COLOURS + 1;
    }
    return count;
}

static int pal_hex_value(char c) {
    if (pal_is_digit(c)) return c - '0';
    // Upper-case and lower-case digits are both accepted: 'F' and 'f' give 'f' - 'a' + 10 = 15.
    const char lower = pal_lower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Reads text as exactly digits hex digits, the last six of them into rgb.
static bool pal_hex_colour(std::string_view text, int digits, uint8_t *rgb) {
    if (static_cast<int>(text.size()) != digits) return false;
    // Every digit is checked before rgb is written, the leading ones that are dropped included. On
    // false, rgb is untouched.
    for (char c : text)
        if (pal_hex_value(c) < 0) return false;
    // Digits must be at least 6. With 8 the first two are passed over, so "FF102030" gives (16,
    // 32, 48).
    const std::string_view colour = text.substr(static_cast<size_t>(digits - PAL_HEX_RGB_DIGITS));
    for (int i = 0; i < 3; i++)
        rgb[i] = static_cast<uint8_t>(pal_hex_value(colour[2 * i]) * 16 +
                                      pal_hex_value(colour[2 * i + 1]));
    return true;
}

// Adds one colour to a palette being read; the problem when it is the 257th.
static const char *pal_add_colour(PalColours *colours, const uint8_t *rgb) {
    // Tested before the copy, as index 256 would lie behind the table.
    if (colours->count >= PAL_FORMAT_MAX_COLOURS) return PAL_MSG_TOO_MANY_COLOURS;
    std::memcpy(colours->colour[colours->count++], rgb, 3);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Internal helpers: the readers (into a scratch palette)
// ---------------------------------------------------------------------------

static int pal_read_jasc(const uint8_t *bytes, int32_t size, PalColours *out,
                         PalFormatError *error) {
    const std::string_view text = pal_text(bytes, size);
    PalLines lines = {text, 0};
    std::string_view line;
    if (!pal_next_line(&lines, &line) || pal_trim(line) != PAL_JASC_SIGNATURE)
        return pal_refuse(error, 1, PAL_MSG_NOT_JASC);
    // The version is checked for being a decimal number, but its value is not compared with the
    // one written.
    if (!pal_next_filled_line(&lines, &line) || pal_count_of(line) < 0)
        return pal_refuse(error, lines.number, PAL_MSG_BAD_VERSION);
    // The text ended before a count came, so the error names the line after the last one.
    if (!pal_next_filled_line(&lines, &line))
        return pal_refuse(error, lines.number + 1, PAL_MSG_BAD_COUNT);
    const int count = pal_count_of(line);
    // Remembered because too few colours are noticed only at the end of the file, when the current
    // line is no longer the one at fault.
    const int32_t count_line = lines.number;
    if (count < 0) return pal_refuse(error, count_line, PAL_MSG_BAD_COUNT);
    if (count > PAL_FORMAT_MAX_COLOURS)
        return pal_refuse(error, count_line, PAL_MSG_TOO_MANY_COLOURS);
    if (count == 0) return pal_refuse(error, count_line, PAL_MSG_NO_COLOURS);
    while (pal_next_filled_line(&lines, &line)) {
        // Tested before the line is parsed, so surplus content behind the last announced colour
        // counts as a mismatch even if it is no colour. out->count has to be 0 at the start, which
        // pal_decode_colours provides.
        if (out->count == count) return pal_refuse(error, lines.number, PAL_MSG_COUNT_MISMATCH);
        uint8_t rgb[3];
        const char *problem = pal_take_rgb(&line, rgb);
        // pal_take_rgb leaves line behind the third number, where only blanks may follow; "1 2 3
        // 4" is refused here.
        if (!problem && !pal_skip_blanks(line).empty()) problem = PAL_MSG_EXTRA_COMPONENT;
        if (!problem) problem = pal_add_colour(out, rgb);
        if (problem) return pal_refuse(error, lines.number, problem);
    }
    // Too many colours were refused inside the loop, so a difference here means too few.
    if (out->count != count) return pal_refuse(error, count_line, PAL_MSG_COUNT_MISMATCH);
    return 1;
}

static bool pal_gimp_skipped(std::string_view line) {
    // front() needs a line that is not empty, which pal_next_filled_line guarantees. Such lines
    // are skipped wherever they stand, not just in the header.
    return line.front() == PAL_GIMP_COMMENT || line.starts_with(PAL_GIMP_NAME) ||
           line.starts_with(PAL_GIMP_COLUMNS);
}

static int pal_read_gimp(const uint8_t *bytes, int32_t size, PalColours *out,
                         PalFormatError *error) {
    const std::string_view text = pal_text(bytes, size);
    PalLines lines = {text, 0};
    std::string_view line;
    // Unlike the header lines after it, the signature is required, and it must be the first line
    // of the text.
    if (!pal_next_line(&lines, &line) || pal_trim(line) != PAL_GIMP_SIGNATURE)
        return pal_refuse(error, 1, PAL_MSG_NOT_GIMP);
    while (pal_next_filled_line(&lines, &line)) {
        if (pal_gimp_skipped(line)) continue;
        uint8_t rgb[3];
        // Behind the third number, a blank or a tab starts the colour's name.
        const char *problem = pal_take_rgb(&line, rgb);
        // What is left of line, the colour's name, is ignored, so a fourth number is not an error
        // here as it is in a JASC file.
        if (!problem) problem = pal_add_colour(out, rgb);
        if (problem) return pal_refuse(error, lines.number, problem);
    }
    if (out->count == 0) return pal_refuse(error, 0, PAL_MSG_NO_COLOURS);
    return 1;
}

// Hex lists and Paint.NET files: one colour a line in hex digits; lines
// starting with comment (when not NUL) are skipped, else a leading '#'.
static int pal_read_hex_lines(std::string_view text, int digits, char comment, PalColours *out,
                              PalFormatError *error) {
    PalLines lines = {text, 0};
    std::string_view line;
    while (pal_next_filled_line(&lines, &line)) {
        if (comment && line.front() == comment) continue;
        // '#' is a prefix only where no comment character is set: "#ff8000" becomes "ff8000" in a
        // hex list, while in a Paint.NET file the same line is refused. A lone "#" becomes empty
        // and fails the digit count.
        if (!comment && line.front() == PAL_HEX_PREFIX) line.remove_prefix(1);
        uint8_t rgb[3];
        const char *problem = pal_hex_colour(line, digits, rgb) ? nullptr : PAL_MSG_NOT_HEX;
        if (!problem) problem = pal_add_colour(out, rgb);
        if (problem) return pal_refuse(error, lines.number, problem);
    }
    if (out->count == 0) return pal_refuse(error, 0, PAL_MSG_NO_COLOURS);
    return 1;
}

static int pal_read_hex(const uint8_t *bytes, int32_t size, PalColours *out,
                        PalFormatError *error) {
    // NUL as the comment character selects the rule with the optional '#', so a hex list has no
    // comment lines.
    return pal_read_hex_lines(pal_text(bytes, size), PAL_HEX_RGB_DIGITS, '\0', out, error);
}

static int pal_read_paintnet(const uint8_t *bytes, int32_t size, PalColours *out,
                             PalFormatError *error) {
    // Eight digits are demanded, so a six-digit colour is refused in this format.
    return pal_read_hex_lines(pal_text(bytes, size), PAL_HEX_ARGB_DIGITS, PAL_PAINTNET_COMMENT, out,
                              error);
}

static int pal_read_act(const uint8_t *bytes, int32_t size, PalColours *out,
                        PalFormatError *error) {
    // A file of 768 bytes carries no count and is taken as 256 colours. One of 772 bytes gives its
    // own: the bytes 00 10 mean 16, and 01 00 mean 256.
    int count = PAL_FORMAT_MAX_COLOURS;
    if (size == PAL_ACT_FULL_SIZE)
        count = bytes[PAL_ACT_COUNT_AT] << 8 | bytes[PAL_ACT_COUNT_AT + 1];
    else if (size != PAL_ACT_TABLE_SIZE)
        return pal_refuse(error, 0, PAL_MSG_ACT_SIZE);
    // The count comes from the file and may be as high as 65535, so it has to be checked before it
    // sizes the copy below.
    if (count > PAL_FORMAT_MAX_COLOURS) return pal_refuse(error, 0, PAL_MSG_TOO_MANY_COLOURS);
    if (count == 0) return pal_refuse(error, 0, PAL_MSG_NO_COLOURS);
    // Only the counted entries are copied; what the table holds behind them is ignored.
    std::memcpy(out->colour, bytes, static_cast<size_t>(count) * 3);
    out->count = static_cast<int16_t>(count);
    return 1;
}

// ---------------------------------------------------------------------------
// Internal helpers: the writers
// ---------------------------------------------------------------------------

// Appends formatted text. The writers' output is bounded well below the
// capacity, so running out is a programmer's mistake.
static void pal_put(PalEncoded *out, const char *format, ...) {
    // The room includes the NUL that vsnprintf writes. That NUL is not counted in size, so the
    // next call overwrites it and it does not become part of the file.
    const size_t room = static_cast<size_t>(PAL_ENCODED_CAPACITY - out->size);
    va_list arguments;
    va_start(arguments, format);
    const int written =
        std::vsnprintf(reinterpret_cast<char *>(out->bytes + out->size), room, format, arguments);
    va_end(arguments);
    assert(written >= 0 && static_cast<size_t>(written) < room);
    // With assertions disabled, text that did not fit is not counted, so size does not run past
    // the capacity.
    if (written > 0 && static_cast<size_t>(written) < room) out->size += written;
}

// The title as a GIMP name line takes it: at most 64 characters, control
// characters replaced.
static void pal_clean_title(char *out, const char *title) {
    // Null and the empty string both take the default, so the name line is not left without a
    // name.
    if (!title || title[0] == '\0') title = PAL_DEFAULT_TITLE;
    int n = 0;
    for (; title[n] != '\0' && n < PAL_TITLE_MAX; n++) {
        // Without the unsigned type, bytes above 127 could be negative, fall below 0x20 and be
        // replaced, which would spoil UTF-8 names.
        const unsigned char c = static_cast<unsigned char>(title[n]);
        out[n] = c < 0x20 || c == 0x7F ? '_' : title[n];
    }
    // out needs 65 bytes, for 64 characters and the NUL.
    out[n] = '\0';
}

static void pal_write_jasc(PalEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    // The count is written ahead of the colours because the reader compares it with the number of
    // colour lines.
    pal_put(w, "%s\r\n%s\r\n%d\r\n", PAL_JASC_SIGNATURE.data(), PAL_JASC_VERSION, count);
    for (int i = 0; i < count; i++)
        pal_put(w, "%d %d %d\r\n", colours[i][0], colours[i][1], colours[i][2]);
}

static void pal_write_gimp(PalEncoded *w, const uint8_t (*colours)[3], int count,
                           const char *title) {
    char name[PAL_TITLE_MAX + 1];
    // A control character such as a line feed in the title would break the name line in two, and
    // the second part would be read as a colour.
    pal_clean_title(name, title);
    // The reader skips the name, the columns and the lone '#', so the colours begin at the fifth
    // line.
    pal_put(w, "%s\n%s %s\n%s %d\n%c\n", PAL_GIMP_SIGNATURE.data(), PAL_GIMP_NAME.data(), name,
            PAL_GIMP_COLUMNS.data(), PAL_GIMP_COLUMNS_WRITTEN, PAL_GIMP_COMMENT);
    // The tab ends the third number for the reader, and what follows is the colour's name. Colour
    // (1, 2, 3) at index 0 gives "  1   2   3", a tab and "Index 0".
    for (int i = 0; i < count; i++)
        pal_put(w, "%3d %3d %3d\tIndex %d\n", colours[i][0], colours[i][1], colours[i][2], i);
}

static void pal_write_act(PalEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    uint8_t *bytes = w->bytes;
    // The table has a fixed size, so entries behind the count have to be filled; they become
    // black. count must be at most 256, which pal_encode_colours checks.
    std::memset(bytes, 0, PAL_ACT_FULL_SIZE);
    std::memcpy(bytes, colours, static_cast<size_t>(count) * 3);
    // High byte first: a count of 16 gives 00 10 and 256 gives 01 00. Always writing the long form
    // lets a palette of fewer than 256 colours keep its length when read back.
    bytes[PAL_ACT_COUNT_AT] = static_cast<uint8_t>(count >> 8);
    bytes[PAL_ACT_COUNT_AT + 1] = static_cast<uint8_t>(count & 0xFF);
    bytes[PAL_ACT_TRANSPARENT_AT] = static_cast<uint8_t>(PAL_ACT_NO_TRANSPARENT >> 8);
    bytes[PAL_ACT_TRANSPARENT_AT + 1] = static_cast<uint8_t>(PAL_ACT_NO_TRANSPARENT & 0xFF);
    w->size = PAL_ACT_FULL_SIZE;
}

static void pal_write_hex(PalEncoded *w, const uint8_t (*colours)[3], int count, const char *) {
    // There is no header and no count, so an empty palette gives an empty text, which the reader
    // refuses for having no colours.
    for (int i = 0; i < count; i++)
        pal_put(w, "%02x%02x%02x\n", colours[i][0], colours[i][1], colours[i][2]);
}

static void pal_write_paintnet(PalEncoded *w, const uint8_t (*colours)[3], int count,
                               const char *) {
    // The first line serves to recognise the format again, since the extension is a common one.
    // Both lines begin with ';' and are skipped by the reader.
    pal_put(w, "%s\r\n; %d colours, written by Huesmith\r\n", PAL_PAINTNET_SIGNATURE.data(), count);
    // FF is the alpha value of a fully opaque colour; (16, 32, 48) is written as FF102030.
    for (int i = 0; i < count; i++)
        pal_put(w, "FF%02X%02X%02X\r\n", colours[i][0], colours[i][1], colours[i][2]);
}

// ---------------------------------------------------------------------------
// Internal helpers: the format table
// ---------------------------------------------------------------------------

using PalReader = int (*)(const uint8_t *bytes, int32_t size, PalColours *out,
                          PalFormatError *error);
using PalWriter = void (*)(PalEncoded *out, const uint8_t (*colours)[3], int count,
                           const char *title);

// A format's name (as an option takes it), the extension that selects it, and
// its reader and writer (null for the two formats of palette/palfile).
struct PalFormatEntry {
    int format;
    const char *name;
    const char *extension; // null: selected by the old rules only
    // Null makes pal_decode_colours refuse the format; pal_decode_default_palette handles those
    // two before it gets there.
    PalReader read;
    // Null makes pal_encode_colours return 0, so the Huesmith text has to be branched off earlier.
    PalWriter write;
};

// Names and extensions are compared without regard to case, and the first match wins, so a new row
// needs a name and an extension not used by another.
constexpr PalFormatEntry PAL_FORMAT_TABLE[] = {
    {PAL_FORMAT_HUESMITH, "pal", nullptr, nullptr, nullptr},
    {PAL_FORMAT_PCX, "pcx", nullptr, nullptr, nullptr},
    {PAL_FORMAT_JASC, "jasc", ".jasc", pal_read_jasc, pal_write_jasc},
    {PAL_FORMAT_GIMP, "gpl", ".gpl", pal_read_gimp, pal_write_gimp},
    {PAL_FORMAT_ACT, "act", ".act", pal_read_act, pal_write_act},
    {PAL_FORMAT_HEX, "hex", ".hex", pal_read_hex, pal_write_hex},
    {PAL_FORMAT_PAINTNET, "txt", ".txt", pal_read_paintnet, pal_write_paintnet},
};

static const PalFormatEntry *pal_format_entry(int format) {
    // The pointer returned goes into the constant table, so it stays valid and is not to be freed.
    for (const PalFormatEntry &entry : PAL_FORMAT_TABLE)
        if (entry.format == format) return &entry;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Internal helpers: names and files
// ---------------------------------------------------------------------------

// The extension of the name's last part, from its last dot ("" for none).
static std::string_view pal_extension(const char *name) {
    if (!name) return {};
    const char *slash = std::strrchr(name, '/');
    // The search starts behind the last slash, so a dot in a directory name is not mistaken for an
    // extension: "a.b/c" has none. A name such as ".gpl" is all extension.
    const char *dot = std::strrchr(slash ? slash + 1 : name, '.');
    return dot ? std::string_view(dot) : std::string_view();
}

static int pal_format_by_extension(const char *name) {
    const std::string_view extension = pal_extension(name);
    // Rows without an extension are passed over, so this gives neither the Huesmith text nor the
    // PCX tail.
    for (const PalFormatEntry &entry : PAL_FORMAT_TABLE)
        if (entry.extension && pal_same_word(extension, entry.extension)) return entry.format;
    return PAL_FORMAT_NONE;
}

static int pal_format_by_signature(const uint8_t *bytes, int32_t size) {
    const std::string_view text = pal_text(bytes, size);
    // Only the beginning is compared here; the reader then demands the whole line. A text starting
    // with "JASC-PALETTE" is thus treated as JASC and refused by that reader, not tried as another
    // format.
    if (text.starts_with(PAL_JASC_SIGNATURE)) return PAL_FORMAT_JASC;
    if (text.starts_with(PAL_GIMP_SIGNATURE)) return PAL_FORMAT_GIMP;
    if (text.starts_with(PAL_PAINTNET_SIGNATURE)) return PAL_FORMAT_PAINTNET;
    return PAL_FORMAT_NONE;
}

// The GIMP name of a palette written to path: its file name without the
// extension.
static void pal_title_of(char *out, int size, const char *path) {
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    // The extension is the end of the name, so subtracting its size leaves the stem: "dir/S1.gpl"
    // gives "S1". For ".gpl" nothing is left, and pal_clean_title puts in the default.
    const int length = static_cast<int>(std::strlen(name) - pal_extension(path).size());
    // The precision cuts off the extension, and snprintf cuts a long stem to size - 1 characters.
    std::snprintf(out, static_cast<size_t>(size), "%.*s", length, name);
}

// ---------------------------------------------------------------------------
// Public functions: formats and names
// ---------------------------------------------------------------------------

int pal_format_to_read(const char *name, const uint8_t *bytes, int32_t size) {
    // Content goes before the name, so a JASC file called "a.pal" is read as JASC.
    const int signed_format = pal_format_by_signature(bytes, size);
    if (signed_format != PAL_FORMAT_NONE) return signed_format;
    // This has to come before the rule for a final 'x' below, or "a.hex" would be taken for a PCX
    // file.
    const int named_format = pal_format_by_extension(name);
    if (named_format != PAL_FORMAT_NONE) return named_format;
    const size_t length = name ? std::strlen(name) : 0;
    // The last resort: a final lower-case 'x' means the PCX tail and all else is Huesmith text,
    // which includes a null or empty name.
    return length > 0 && name[length - 1] == 'x' ? PAL_FORMAT_PCX : PAL_FORMAT_HUESMITH;
}

int pal_format_to_write(const char *name, const char *format_name) {
    // A format asked for by name overrules the extension. An unknown name gives PAL_FORMAT_NONE
    // and not the fallback, so a mistyped option can be reported.
    if (format_name) return pal_format_by_name(format_name);
    const int named_format = pal_format_by_extension(name);
    return named_format != PAL_FORMAT_NONE ? named_format : PAL_FORMAT_HUESMITH;
}

int pal_format_by_name(const char *word) {
    if (!word) return PAL_FORMAT_NONE;
    for (const PalFormatEntry &entry : PAL_FORMAT_TABLE)
        if (entry.format != PAL_FORMAT_PCX && pal_same_word(word, entry.name)) return entry.format;
    return PAL_FORMAT_NONE;
}

const char *pal_format_name(int format) {
    const PalFormatEntry *entry = pal_format_entry(format);
    // An unknown format gives an empty string, not null, so the result can be printed without a
    // test.
    return entry ? entry->name : "";
}

// ---------------------------------------------------------------------------
// Public functions: readers and writers of the new formats
// ---------------------------------------------------------------------------

int pal_decode_colours(int format, const uint8_t *bytes, int32_t size, PalColours *out,
                       PalFormatError *error) {
    const PalFormatEntry *entry = pal_format_entry(format);
    if (!entry || !entry->read) return pal_refuse(error, 0, PAL_MSG_NOT_A_FORMAT);
    // Zeroed because the readers append from count 0. Reading into this scratch palette leaves
    // *out unchanged when a file turns out bad halfway.
    PalColours read = {};
    if (!entry->read(bytes, size, &read, error)) return 0;
    *out = read;
    return 1;
}

int pal_encode_colours(int format, const uint8_t (*colours)[3], int count, const char *title,
                       PalEncoded *out) {
    // Cleared before the checks, since the writers append at size and a refused format should
    // leave nothing to write.
    out->size = 0;
    const PalFormatEntry *entry = pal_format_entry(format);
    // The upper limit protects the fixed tables and the bounded buffer of the writers, which do
    // not check the count themselves.
    if (!entry || !entry->write || count < 0 || count > PAL_FORMAT_MAX_COLOURS) return 0;
    entry->write(out, colours, count, title);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions: the default palette and the merged palette
// ---------------------------------------------------------------------------

int pal_decode_default_palette(PalEngine &engine, const char *name, const uint8_t *bytes,
                               int32_t size, int flags, PalFormatError *error) {
    const int format = pal_format_to_read(name, bytes, size);
    // Huesmith text is never refused: pieces that give no colour are skipped, and the result may
    // be a palette of length 0.
    if (format == PAL_FORMAT_HUESMITH) {
        pal_parse_palette_text(engine, bytes, size);
        pal_finish_read(engine, flags);
        return 1;
    }
    if (format == PAL_FORMAT_PCX) {
        // Checked before the copy, so the start of the tail cannot lie before bytes and the
        // default palette stays as it was.
        if (size < PAL_PCX_PALETTE_SIZE) return pal_refuse(error, 0, PAL_MSG_NOT_256_COLOURS);
        std::memcpy(engine.default_palette.colour, bytes + size - PAL_PCX_PALETTE_SIZE,
                    PAL_PCX_PALETTE_SIZE);
        pal_finish_read(engine, flags);
        return 1;
    }
    PalColours read;
    // The engine is written only after the whole file has been decoded, so an error on the last
    // line changes nothing.
    if (!pal_decode_colours(format, bytes, size, &read, error)) return 0;
    // The two low bits are cleared unless the flag is set; with 0xFF the masking below changes
    // nothing.
    const uint8_t mask = flags & PAL_READ_KEEP_LOW_BITS ? 0xFF : PAL_COMPONENT_MASK;
    for (int i = 0; i < read.count; i++)
        for (int c = 0; c < 3; c++)
            engine.default_palette.colour[i][c] = static_cast<uint8_t>(read.colour[i][c] & mask);
    // The length is the file's own count; no search for the end marker takes place, so (255, 0,
    // 255) does not end these palettes.
    engine.default_palette.length = read.count;
    return 1;
}

int pal_read_default_palette_file(PalEngine &engine, const char *path, int flags,
                                  PalFailure *failure, int32_t *line) {
    // Cleared before the file is opened, so a system failure leaves 0 and not an old value.
    if (line) *line = 0;
    PalBuffer bytes;
    int32_t size = 0;
    if (!pal_read_file(path, &bytes, &size, failure)) return 0;
    PalFormatError error = {};
    if (pal_decode_default_palette(engine, path, bytes.get(), size, flags, &error)) return 1;
    if (line) *line = error.line;
    char reason[PAL_FAILURE_REASON_SIZE];
    // Comparing pointers is enough, because pal_decode_default_palette above stores this same
    // constant.
    if (error.problem == PAL_MSG_NOT_256_COLOURS)
        std::snprintf(reason, sizeof reason, "%s", PAL_MSG_NOT_256_COLOURS);
    else
        pal_describe_error(reason, sizeof reason, error);
    pal_fail(failure, PAL_FAILURE_REFUSED, path, reason);
    return 0;
}

int pal_write_merged_palette(const PalEngine &engine, const char *path, int format,
                             PalFailure *failure) {
    // This branch comes first because Huesmith text has no writer in the table and takes all
    // listed colours.
    if (format == PAL_FORMAT_HUESMITH) return pal_write_palette_to(engine, path, failure);
    const int count = engine.merged.length < PAL_FORMAT_MAX_COLOURS ? engine.merged.length
                                                                    : PAL_FORMAT_MAX_COLOURS;
    char title[PAL_TITLE_MAX + 1];
    pal_title_of(title, sizeof title, path);
    PalEncoded encoded;
    // The palette is encoded completely before pal_write_file is called, so a refused format
    // leaves the path untouched.
    if (!pal_encode_colours(format, engine.merged.colour, count, title, &encoded))
        return pal_fail(failure, PAL_FAILURE_REFUSED, path, PAL_MSG_FORMAT_NOT_WRITTEN), 0;
    return pal_write_file(path, encoded.bytes, encoded.size, nullptr, 0, failure);
}

void pal_describe_error(char *out, int size, const PalFormatError &error) {
    const char *problem = error.problem ? error.problem : "";
    // Line numbers start at 1, so 0 marks an error of the whole file. pal_bad_palette_detail takes
    // these two forms apart and has to be changed together with them.
    if (error.line > 0)
        std::snprintf(out, static_cast<size_t>(size), "%s, line %d: %s", PAL_MSG_BAD_PALETTE,
                      static_cast<int>(error.line), problem);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s: %s", PAL_MSG_BAD_PALETTE, problem);
}

const char *pal_bad_palette_detail(const char *reason) {
    const size_t prefix = std::strlen(PAL_MSG_BAD_PALETTE);
    // Reasons from elsewhere, such as the bare PCX refusal, do not start with the common text and
    // give null.
    if (!reason || std::strncmp(reason, PAL_MSG_BAD_PALETTE, prefix) != 0) return nullptr;
    const char *rest = reason + prefix;
    // The separator is checked one character at a time, so a reason that ends early stops at its
    // NUL and is not read beyond.
    if ((rest[0] != ',' && rest[0] != ':') || rest[1] != ' ') return nullptr;
    return rest + 2;
}
