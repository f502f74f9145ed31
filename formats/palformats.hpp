// Palette files: which format a file is in, and the readers and writers of
// every format a default palette is read from or a palette written in:
// Huesmith's own text, the palette at the end of a PCX file, JASC-PAL, GIMP
// palettes, Adobe colour tables (.act), hex lists and Paint.NET palettes.
// One table lists them; everything that names the formats takes them from it.
//
// Everything here works on memory buffers of colours; the engine
// (palette/palfile) reads into its default palette and writes its merged
// palette through it.
//
// Uses: formats/fileio (failure records), formats/path (a name's
// extension), formats/pcx (the palette tail's size), formats/messages.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "formats/fileio.hpp"

// Palette file formats.
constexpr int FMT_PALETTE_NONE = 0;     // not a format name (fmt_palette_by_name)
constexpr int FMT_PALETTE_HUESMITH = 1; // Huesmith's own text, terminator rule
constexpr int FMT_PALETTE_PCX =
    2; // a PCX file's last 768 bytes, or another image's palette (read only)
constexpr int FMT_PALETTE_JASC = 3;     // "JASC-PAL", version, count, "R G B" lines
constexpr int FMT_PALETTE_GIMP = 4;     // "GIMP Palette", "R G B name" lines
constexpr int FMT_PALETTE_ACT = 5;      // Adobe colour table: 768 or 772 bytes
constexpr int FMT_PALETTE_HEX = 6;      // "RRGGBB" or "#RRGGBB" lines
constexpr int FMT_PALETTE_PAINTNET = 7; // "AARRGGBB" lines, ';' comments

constexpr int FMT_PALETTE_MAX_COLOURS = 256;
constexpr int FMT_PALETTE_TITLE_MAX = 64; // characters of a written GIMP name

// Reading flags.
constexpr int FMT_READ_KEEP_LOW_BITS = 1 << 0; // store 8-bit components as they are

// The size of the largest file a writer makes (256 GIMP lines with names).
constexpr int FMT_ENCODED_CAPACITY = 16384;

// Why a reader refused a file: the line (1 for the first; 0 for a file that
// is not read by lines, or a problem of the whole file) and a short text
// (one of formats/messages' FMT_MSG_ texts of a bad palette).
struct FmtFormatError {
    int32_t line;
    const char *problem;
};

// A palette read from a file.
struct FmtColours {
    uint8_t colour[FMT_PALETTE_MAX_COLOURS][3];
    int16_t count; // the number of colours read, 0 to 256
};

// A written palette file.
struct FmtEncoded {
    uint8_t bytes[FMT_ENCODED_CAPACITY];
    int32_t size;
};

// ---------------------------------------------------------------------------
// The format table
// ---------------------------------------------------------------------------

// Reads a file's bytes into colours. Huesmith's text and the PCX tail set the
// entries the file supplies and keep the others, the count by the terminator
// rule (fmt_terminated_length); the other formats start from an empty record
// and set their own count.
using FmtPaletteReader = int (*)(const uint8_t *bytes, int32_t size, FmtColours *out,
                                 FmtFormatError *error);
// Writes count colours (0 to 256) into out.
using FmtPaletteWriter = void (*)(FmtEncoded *out, const uint8_t (*colours)[3], int count,
                                  const char *title);

// One palette format.
struct FmtPaletteFormat {
    int16_t format;         // its FMT_PALETTE_ number
    const char *name;       // as --palette-format takes it
    const char *title;      // in words, as the usage names it
    const char *extension;  // the files' extension, with its dot
    const char *signature;  // the first bytes that select it on reading; null: none
    bool by_name_rule;      // chosen by the name rule (PCX when the name ends in a
                            // lower-case 'x', else Huesmith text), not by extension
    FmtPaletteReader read;  // never null
    FmtPaletteWriter write; // null: written another way (Huesmith's text,
                            // fmt_format_palette_text) or not at all (PCX)
    bool wide;              // it can hold more than 256 colours
    bool deep;              // it can hold more than 8 bits per component
    bool quick_filter;      // the default palette's selector offers a button for it
};

// Every palette format, in the order the usage lists their names.
std::span<const FmtPaletteFormat> fmt_palette_formats();

// The table's entry of the format; null for FMT_PALETTE_NONE or an unknown number.
const FmtPaletteFormat *fmt_palette_format(int format);

// Whether palettes are written in the format (all but the PCX tail).
bool fmt_palette_written(const FmtPaletteFormat &format);

// The names a palette is written in, as a list in words: "pal, jasc, gpl,
// act, hex or txt".
std::string fmt_palette_written_names();

// ---------------------------------------------------------------------------
// Formats and names
// ---------------------------------------------------------------------------

// The format to read a default palette in: by the first bytes ("JASC-PAL",
// "GIMP Palette" or "; paint.net Palette File", after an optional UTF-8 byte
// order mark), else by the name's extension in any case (".jasc", ".gpl",
// ".act", ".hex", ".txt"), else by the name rule: PCX when the name ends in
// a lower-case 'x', Huesmith text otherwise. name may be a path; null counts
// as an empty name.
int fmt_palette_to_read(const char *name, const uint8_t *bytes, int32_t size);

// The format to write a palette in: format_name when it is given (not null),
// else by the name's extension in any case as above; Huesmith text for any
// other name. Returns FMT_PALETTE_NONE for an unknown format name or "pcx".
int fmt_palette_to_write(const char *name, const char *format_name);

// The format of a name ("pal", "jasc", "gpl", "act", "hex", "txt"; any case),
// FMT_PALETTE_NONE for any other word. "pcx" is not a name: it is not written.
int fmt_palette_by_name(const char *word);

// The format's name as fmt_palette_by_name takes it ("pcx" for the PCX tail,
// "" for FMT_PALETTE_NONE or an unknown number).
const char *fmt_palette_name(int format);

// ---------------------------------------------------------------------------
// Readers and writers of the formats of other tools
// ---------------------------------------------------------------------------

// Reads bytes in format (JASC, GIMP, ACT, HEX or PAINTNET) into out: its
// colour entries 0 to count - 1 as the file gives them (8 bits) and the
// count. Lines may end in LF, CR LF or CR; blank lines (blanks and tabs
// only) are skipped. Returns 1, or 0 with *error filled in and out
// unchanged: a component over 255, a missing or extra component, a hex digit
// that is not one, a count that does not match the colours, more than 256
// colours, none at all, or a wrong header or size. Any other format: 0.
int fmt_decode_colours(int format, const uint8_t *bytes, int32_t size, FmtColours *out,
                       FmtFormatError *error);

// Writes colours 0 to count - 1 in format (JASC, GIMP, ACT, HEX or
// PAINTNET), the bytes as they are, into out. title names the palette where
// the format has a place for it (GIMP's "Name:"; null or empty: "Huesmith");
// control characters in it become '_'. An ACT file is always 772 bytes: 256
// entries (zero behind the count), the count and the transparent index 0xFFFF
// (none), both big-endian. Returns 1, or 0 for count outside 0 to 256 or any
// other format (out->size is then 0).
int fmt_encode_colours(int format, const uint8_t (*colours)[3], int count, const char *title,
                       FmtEncoded *out);

// The GIMP name of a palette written to path: its file name without the
// extension, cut to size bytes.
void fmt_palette_title_of(char *out, int size, const char *path);

// ---------------------------------------------------------------------------
// Any format
// ---------------------------------------------------------------------------

// Reads bytes, in the format fmt_palette_to_read gives for name, into
// palette: Huesmith text and the PCX tail set the entries they supply and
// keep the others, and the count by the terminator rule; another format sets
// entries 0 to count - 1 (8 bits as the file gives them), keeps the others,
// and sets its own count. Returns 1, or 0 with *error filled in and palette
// unchanged (a PCX tail shorter than 768 bytes: line 0 and "Not a 256 color
// pcx").
int fmt_read_palette(const char *name, const uint8_t *bytes, int32_t size, FmtColours *palette,
                     FmtFormatError *error);

// Reads palette text into colours (256 entries), as pieces of at most 13
// characters (fgets with a 14-byte buffer): a piece beginning with a digit
// gives one entry from its number at the start, after its first blank and
// after the next blank (atoi, low 8 bits); a piece with fewer than two blanks
// is skipped. Stops when 256 entries are filled; the others keep theirs.
void fmt_parse_palette_text(const uint8_t *bytes, int32_t size, uint8_t (*colours)[3]);

// The terminator rule: the entries from 0 on until one is exactly
// (255, 0, 255), at most 256.
int fmt_terminated_length(const uint8_t (*colours)[3]);

// Colours 0 to count - 1 as Huesmith text: one line "%d %d %d" and a line
// feed each, then "255 0 255" without a line feed when count is below 256.
// Returns a malloc'ed buffer and its size in *size, or null with errno
// ENOMEM when there is no memory for it.
char *fmt_format_palette_text(const uint8_t (*colours)[3], int count, int32_t *size);

// The reason text of a refused palette: "Bad palette file, line N: PROBLEM",
// or "Bad palette file: PROBLEM" for line 0, cut to size bytes.
void fmt_describe_error(char *out, int size, const FmtFormatError &error);

// The part of such a reason behind "Bad palette file" and its ", " or ": "
// ("line N: PROBLEM" or "PROBLEM"), or null for any other reason.
const char *fmt_bad_palette_detail(const char *reason);
