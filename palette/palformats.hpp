// The palette files of other tools: which format a file is in, the readers
// of JASC-PAL, GIMP palettes, Adobe colour tables (.act), hex lists and
// Paint.NET palettes, their writers, and the dispatch that reads a default
// palette or writes the merged palette in any of them (Huesmith's own text
// and the PCX tail through palette/palfile, unchanged).
//
// The readers and writers work on memory buffers and touch no engine state;
// the dispatch functions below them read into the given engine's default
// palette or write from its merged palette, and the path variants add the
// file access.
//
// Uses: palette/palfile (the Huesmith text reader and writer, the default
// palette's length rule), palette/state (the default and the merged
// palette), palette/pcx (the palette tail's size, the component precision),
// palette/fileio (whole-file reading and writing, failure records),
// palette/messages.
#pragma once
#include <cstdint>

#include "palette/fileio.hpp"
#include "palette/state.hpp"

// Palette file formats.
constexpr int PAL_FORMAT_NONE = 0;     // not a format name (pal_format_by_name)
constexpr int PAL_FORMAT_HUESMITH = 1; // Huesmith's own text, terminator rule
constexpr int PAL_FORMAT_PCX = 2;      // the last 768 bytes of a PCX file (read only)
constexpr int PAL_FORMAT_JASC = 3;     // "JASC-PAL", version, count, "R G B" lines
constexpr int PAL_FORMAT_GIMP = 4;     // "GIMP Palette", "R G B name" lines
constexpr int PAL_FORMAT_ACT = 5;      // Adobe colour table: 768 or 772 bytes
constexpr int PAL_FORMAT_HEX = 6;      // "RRGGBB" or "#RRGGBB" lines
constexpr int PAL_FORMAT_PAINTNET = 7; // "AARRGGBB" lines, ';' comments

constexpr int PAL_FORMAT_MAX_COLOURS = 256;

// Reading flags.
constexpr int PAL_READ_KEEP_LOW_BITS = 1 << 0; // store 8-bit components as they are

// The size of the largest file a writer makes (256 GIMP lines with names).
constexpr int PAL_ENCODED_CAPACITY = 16384;

// Why a reader refused a file: the line (1 for the first; 0 for a file that
// is not read by lines, or a problem of the whole file) and a short text
// (one of palette/messages' PAL_MSG_ texts of a bad palette).
struct PalFormatError {
    int32_t line;
    const char *problem;
};

// A palette read from a file of one of the new formats.
struct PalColours {
    uint8_t colour[PAL_FORMAT_MAX_COLOURS][3];
    int16_t count; // the file's own number of colours, 1 to 256
};

// A written palette file.
struct PalEncoded {
    uint8_t bytes[PAL_ENCODED_CAPACITY];
    int32_t size;
};

// ---------------------------------------------------------------------------
// Formats and names
// ---------------------------------------------------------------------------

// The format to read a default palette in: by the first bytes ("JASC-PAL",
// "GIMP Palette" or "; paint.net Palette File", after an optional UTF-8 byte
// order mark), else by the name's extension in any case (".jasc", ".gpl",
// ".act", ".hex", ".txt"), else as ever: PCX when the name ends in a
// lower-case 'x', Huesmith text otherwise. name may be a path; null counts
// as an empty name.
int pal_format_to_read(const char *name, const uint8_t *bytes, int32_t size);

// The format to write a palette in: format_name when it is given (not null),
// else by the name's extension in any case as above; Huesmith text for any
// other name. Returns PAL_FORMAT_NONE for an unknown format name or "pcx".
int pal_format_to_write(const char *name, const char *format_name);

// The format of a name ("pal", "jasc", "gpl", "act", "hex", "txt"; any case),
// PAL_FORMAT_NONE for any other word. "pcx" is not a name: it is not written.
int pal_format_by_name(const char *word);

// The format's name as pal_format_by_name takes it ("pcx" for the PCX tail,
// "" for PAL_FORMAT_NONE or an unknown number).
const char *pal_format_name(int format);

// ---------------------------------------------------------------------------
// Readers and writers of the new formats (memory only)
// ---------------------------------------------------------------------------

// Reads bytes in format (JASC, GIMP, ACT, HEX or PAINTNET) into out: its
// colour entries 0 to count - 1 as the file gives them (8 bits) and the
// count. Lines may end in LF, CR LF or CR; blank lines (blanks and tabs
// only) are skipped. Returns 1, or 0 with *error filled in and out
// unchanged: a component over 255, a missing or extra component, a hex digit
// that is not one, a count that does not match the colours, more than 256
// colours, none at all, or a wrong header or size. Any other format: 0.
int pal_decode_colours(int format, const uint8_t *bytes, int32_t size, PalColours *out,
                       PalFormatError *error);

// Writes colours 0 to count - 1 in format (JASC, GIMP, ACT, HEX or
// PAINTNET), the bytes as they are, into out. title names the palette where
// the format has a place for it (GIMP's "Name:"; null or empty: "Huesmith");
// control characters in it become '_'. An ACT file is always 772 bytes: 256
// entries (zero behind the count), the count and the transparent index 0xFFFF
// (none), both big-endian. Returns 1, or 0 for count outside 0 to 256 or any
// other format (out->size is then 0).
int pal_encode_colours(int format, const uint8_t (*colours)[3], int count, const char *title,
                       PalEncoded *out);

// ---------------------------------------------------------------------------
// The default palette and the merged palette
// ---------------------------------------------------------------------------

// Reads bytes, in the format pal_format_to_read gives for name, into the
// default palette. Huesmith text and the PCX tail read exactly as
// pal_read_default_palette does (the terminator rule sets the length), but
// with PAL_READ_KEEP_LOW_BITS their bytes are kept as they are; a new
// format sets entries 0 to count - 1, with their two low bits cleared unless
// flags has PAL_READ_KEEP_LOW_BITS, and the length to the file's count
// (255, 0, 255 is an ordinary colour there). Entries the file does not supply
// keep what they held. Returns 1, or 0 with *error filled in and the default
// palette unchanged (a PCX tail shorter than 768 bytes: line 0 and "Not a 256
// color pcx").
int pal_decode_default_palette(PalEngine &engine, const char *name, const uint8_t *bytes,
                               int32_t size, int flags, PalFormatError *error);

// Reads the default palette from the file at path as above. Returns 1, or 0
// with the failure filled in: a system failure as pal_read_file reports it,
// or PAL_FAILURE_REFUSED with the reason pal_describe_error gives (the PCX
// tail's refusal keeps its reason "Not a 256 color pcx"); *line (when not
// null) gets the error's line, 0 otherwise.
int pal_read_default_palette_file(PalEngine &engine, const char *path, int flags,
                                  PalFailure *failure, int32_t *line);

// Writes the merged palette to path in format. Huesmith text is written by
// pal_write_palette_to, every listed colour as ever; the other formats take
// the first 256 listed colours at most (an image holds no more). The file is
// replaced in one step (pal_write_file). Returns 1, or 0 with the failure
// filled in (PAL_FAILURE_REFUSED "Palette format not written" for the PCX
// tail or an unknown format, nothing written).
int pal_write_merged_palette(const PalEngine &engine, const char *path, int format,
                             PalFailure *failure);

// The reason text of a refused palette: "Bad palette file, line N: PROBLEM",
// or "Bad palette file: PROBLEM" for line 0, cut to size bytes.
void pal_describe_error(char *out, int size, const PalFormatError &error);

// The part of such a reason behind "Bad palette file" and its ", " or ": "
// ("line N: PROBLEM" or "PROBLEM"), or null for any other reason.
const char *pal_bad_palette_detail(const char *reason);
