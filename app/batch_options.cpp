// The batch command's command line: one table of options drives the parsing
// and the usage text.
#include "app/batch_options.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/images.hpp"
#include "formats/palformats.hpp"
#include "palette/mapping.hpp"
#include "palette/parallel.hpp"
#include "palette/runner.hpp"
#include "palette/state.hpp"

#if __has_include("hs_version.hpp")
#include "hs_version.hpp"
#elif !defined(HS_VERSION)
// Used when no hs_version.hpp is found and the build defines no HS_VERSION. A header that is found
// is expected to define the macro itself, since this fallback is then skipped and
// batch_version_text needs it.
#define HS_VERSION "unknown"
#endif

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int BATCH_COLOURS_DIGITS = 5;   // -n takes 1 to 5 decimal digits
// Two digits let values such as 41 or 99 through to the range check in batch_take_jobs, which
// refuses them against BATCH_MAX_JOBS.
constexpr int BATCH_JOBS_DIGITS = 2;      // -j takes 1 or 2 decimal digits
constexpr size_t BATCH_MEMORY_DIGITS = 9; // --max-memory takes 1 to 9 digits and a unit
// Nine digits reach 999999999 at most, below INT32_MAX, so a count accepted under this limit fits
// the int32_t fields it is stored in.
constexpr size_t BATCH_COUNT_DIGITS = 9;  // --favour and --group-size take 1 to 9 digits
// Four digits are just enough for the largest weight, 1000; 1001 to 9999 pass the length test and
// fail the range test of batch_whole_number.
constexpr size_t BATCH_WEIGHT_DIGITS = 4; // --weight takes 1 to 4 digits
// 1 MiB, 1048576 bytes: the least SIZE that --max-memory accepts, and also the floor of the
// computed default.
constexpr int64_t BATCH_MIN_MAX_MEMORY = int64_t(1) << 20;
// Counted from 0, so a description's first character is the 27th of its line; longer spellings
// push theirs further right, see batch_usage_text.
constexpr size_t BATCH_HELP_COLUMN = 26;   // where the options' descriptions start
constexpr size_t BATCH_LIST_PIECE = 65536; // bytes of a -@ list read at a time

// Only the fixed text before the option list. batch_usage_text puts the entries of BATCH_OPTIONS
// after it, so a new option needs no edit here unless it changes the synopsis.
constexpr const char *BATCH_USAGE_HEAD =
    "usage: huesmith-batch squeeze -n COLOURS [OPTION ...] IMAGE\n"
    "       huesmith-batch blend   -n COLOURS [OPTION ...] IMAGE IMAGE [IMAGE ...]\n"
    "       huesmith-batch force   -p PALETTE [OPTION ...] IMAGE [IMAGE ...]\n"
    "       huesmith-batch augment -p PALETTE [OPTION ...] IMAGE [IMAGE ...]\n"
    "       huesmith-batch --help | --version\n"
    "Squeeze reduces one image's palette to COLOURS (0 to 99999; above 256\n"
    "counts as 256); blend gives 2 to 40 images one common palette of COLOURS;\n"
    "force fits images to the default palette PALETTE (a palette file, or an\n"
    "image whose palette is taken, or a JASC-PAL, GIMP (.gpl), Adobe (.act),\n"
    "hex list (.hex), Paint.NET (.txt), raw 8-bit (.raw), Quake (.lmp),\n"
    "VGA 6-bit (.pal) or Microsoft RIFF (.pal) palette); augment extends\n"
    "PALETTE by the images' colours while it has room. Force and augment take\n"
    "1 to 40 images, and any number with -k: force then runs them 40 at a\n"
    "time, each group exactly as a run of its own; augment runs the groups in\n"
    "order, each starting from the palette the one before left, and writes the\n"
    "palette file once, at the end. With -k squeeze takes any number of\n"
    "images, each squeezed on its own (its palette file NAME.pal beside it),\n"
    "and blend -q any number, all counted into one palette.\n"
    "\n"
    "Options:\n";

// Fixed text that follows the last option. What it says of "--", of attached values and of "-" as
// an image name describes batch_scan_words and has to change with it.
constexpr const char *BATCH_USAGE_TAIL =
    "Values go in the next word or attached (-n16, --colours=16); \"--\" ends the\n"
    "options; each option but -@ is taken once. An image named \"-\" is a file of\n"
    "that name, not standard input.\n"
    "\n"
    "Images are 256-colour PCX, indexed PNG, GIF (one frame), BMP or LBM files.\n"
    "Without -k each image is written to DIR (default: the current folder) under\n"
    "its default name (S1.pcx, B1.pcx ... B_.pcx, F1.pcx, A1.pcx ..., with the\n"
    "extension of the output's format: S1.png, B1.gif); squeeze,\n"
    "blend and augment also write the palette file S1.pal, B1.pal or A1.pal next\n"
    "to the first output. An output that exists is replaced, unless -N is given.\n"
    "With -k an output that would replace one of the input images (the same\n"
    "file, also through a link) is refused unless --in-place is given. The\n"
    "inputs, the output folder and these refusals are checked before anything\n"
    "is written.\n"
    "\n"
    "Exit status: 0 when everything was written, 1 when a file could not be read\n"
    "or written, 2 for a usage error or a refused input.\n";

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One option: its spellings, its value, and what taking it does. take
// returns 1, or 0 with the outcome filled in.
struct BatchOption {
    char short_name;        // '\0' when there is none
    const char *long_name;  // without the leading "--"
    // Also steers the parser: null makes "--name=VALUE" an error and lets a short option be
    // followed by more letters in the same word, while a name makes the parser fetch a value.
    const char *value_name; // the value's name in the usage; null: no value
    int16_t repeatable;     // 1: may be given any number of times
    // Called by batch_take with a value that is null for a flag or for an optional value left out;
    // the parser has already refused a missing mandatory value, so takers of those need no null
    // check.
    int (*take)(BatchRequest *request, const char *value, BatchOutcome *outcome);
    const char *help;                     // lines after the first start with '\n'
    int16_t value_optional;               // 1: the value may be left out (only --name=VALUE gives
                                          // one; take gets null without it)
    std::string (*help_list)() = nullptr; // the list that ends the help, taken
                                          // from a format table; null: none
};

// ---------------------------------------------------------------------------
// Internal helpers: the options
// ---------------------------------------------------------------------------

// --max-memory's default: 1 GiB, or a quarter of the physical memory when
// that is less (in whole MiB).
static void batch_default_max_memory(BatchRequest *request) {
    // sysconf gives -1 for a quantity it can't tell. In that case the quarter becomes INT64_MAX,
    // which selects the fixed default below.
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    // The cast comes first so that the product is computed in 64 bits even where long has 32.
    const int64_t quarter = pages > 0 && page > 0 ? int64_t(pages) * page / 4 : INT64_MAX;
    if (quarter >= BATCH_DEFAULT_MAX_MEMORY) {
        request->max_memory = BATCH_DEFAULT_MAX_MEMORY;
        request->max_memory_text = "1G";
        return;
    }
    // Rounded down to whole MiB so that the number and its text say the same. With 524288 pages of
    // 4096 bytes (2 GiB) the quarter is 536870912, which gives mib 512 and the text "512M". The
    // max keeps a tiny or rounded-away quarter from becoming 0.
    const int64_t mib = std::max<int64_t>(quarter >> 20, 1);
    request->max_memory = mib << 20;
    request->max_memory_text = std::to_string(mib) + "M";
}

// Fills in a usage error and returns 0, the failure value of the takers and checks, so that they
// can end with "return batch_usage_error(...)". A non-null word is appended after a colon, as in
// "unknown option: --foo"; its text is copied into the message, so a temporary string's c_str()
// may be passed.
static int batch_usage_error(BatchOutcome *outcome, const std::string &problem, const char *word) {
    outcome->status = BATCH_REFUSED;
    // Makes batch_print_outcome add the line that points to the -h text; a list that can't be read
    // leaves it at 0.
    outcome->usage = 1;
    outcome->message = word ? problem + ": " + word : problem;
    return 0;
}

// The number of colours: 1 to 5 decimal digits.
static int batch_take_colours(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // The digits are checked by hand because strtol alone would also take leading blanks, a sign
    // or trailing text. An empty value fails on its length. The cast to unsigned char is needed
    // since isdigit is undefined for negative char values.
    const size_t length = std::strlen(value);
    int digits = length > 0 && length <= BATCH_COLOURS_DIGITS;
    for (size_t i = 0; digits && i < length; i++)
        digits = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
    if (!digits)
        return batch_usage_error(outcome, "COLOURS must be a number from 0 to 99999", value);
    // Five digits give 99999 at most, so neither strtol nor the cast can overflow. Numbers above
    // 256 are stored as given, not cut down here.
    request->colours = static_cast<int32_t>(std::strtol(value, nullptr, 10));
    return 1;
}

// The number of threads: 1 to 40.
static int batch_take_jobs(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const size_t length = std::strlen(value);
    int digits = length > 0 && length <= BATCH_JOBS_DIGITS;
    for (size_t i = 0; digits && i < length; i++)
        digits = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
    // Text that isn't 1 or 2 digits becomes 0, which the range test refuses with the same message
    // as a real 0. "07" is taken as 7.
    const long jobs = digits ? std::strtol(value, nullptr, 10) : 0;
    if (jobs < 1 || jobs > BATCH_MAX_JOBS)
        return batch_usage_error(outcome, "JOBS must be a number from 1 to 40", value);
    request->jobs = static_cast<int16_t>(jobs);
    return 1;
}

// Stores the word as it stands. Nothing is opened or looked up here, so the option can't fail and
// the outcome has no name; whether the operation wants a palette is decided in
// batch_check_request.
static int batch_take_palette(BatchRequest *request, const char *value, BatchOutcome *) {
    request->palette = value;
    return 1;
}

// The folder isn't looked at during parsing. batch_check_request only refuses the option together
// with --in-place.
static int batch_take_folder(BatchRequest *request, const char *value, BatchOutcome *) {
    request->folder = value;
    return 1;
}

// Takes any word; batch_check_request refuses it for an operation without a palette file, and
// batch_check_groups for grouped runs, where one file name couldn't serve several palettes.
static int batch_take_palette_out(BatchRequest *request, const char *value, BatchOutcome *) {
    request->palette_out = value;
    return 1;
}

// A palette format's name, as the palette file is to be written.
static int batch_take_palette_format(BatchRequest *request, const char *value,
                                     BatchOutcome *outcome) {
    // The lookup serves only to refuse an unknown name now; the request keeps the word itself, not
    // the format it was resolved to.
    if (fmt_palette_by_name(value) == FMT_PALETTE_NONE)
        return batch_usage_error(outcome, "FORMAT must be " + fmt_palette_written_names(), value);
    request->palette_format = value;
    return 1;
}

// The image formats' words, as --format takes them: "pcx, png ... or lbm".
static std::string batch_image_format_words() {
    std::string words;
    const auto formats = fmt_image_formats();
    for (size_t i = 0; i < formats.size(); i++) {
        // The separator goes before each word but the first, and the last one gets " or ": three
        // words a, b, c become "a, b or c", a single word stands alone.
        if (i > 0) words += i + 1 == formats.size() ? " or " : ", ";
        words += formats[i].word;
    }
    return words;
}

// The image formats' words and their extensions, for the usage.
static std::string batch_image_format_list() {
    // Collected separated by blanks and put in brackets after the words. The empty string on the
    // first pass is what keeps a leading blank out.
    std::string extensions;
    for (const FmtImageFormat &format : fmt_image_formats())
        extensions += std::string(extensions.empty() ? "" : " ") + format.extension;
    return batch_image_format_words() + " (" + extensions + ")";
}

// The outputs' image format.
static int batch_take_image_format(BatchRequest *request, const char *value,
                                   BatchOutcome *outcome) {
    // The word is looked up in the same format table that supplies the words of the error message,
    // so the two can't disagree on what is accepted.
    const FmtImageFormat *format = fmt_image_format_by_word(value);
    if (!format)
        return batch_usage_error(outcome, "FORMAT must be " + batch_image_format_words(), value);
    // Stored as the kind plus 1, so that 0 can mean that no --format was given;
    // batch_check_request relies on this when it refuses --format with --in-place. Code that reads
    // the field has to subtract the 1 again.
    request->image_format = static_cast<int16_t>(static_cast<int>(format->kind) + 1);
    return 1;
}

// The bit depth of PNG outputs: 8 or auto.
static int batch_take_png_bits(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // The comma operator sets the field and then returns 1. Returning the assignment itself would
    // give 0 here and be taken for a failure.
    if (std::strcmp(value, "8") == 0) return request->png_auto = 0, 1;
    if (std::strcmp(value, "auto") == 0) return request->png_auto = 1, 1;
    return batch_usage_error(outcome, "BITS must be 8 or auto", value);
}

// The bits of a raw default palette: 6 or 8.
static int batch_take_palette_bits(BatchRequest *request, const char *value,
                                   BatchOutcome *outcome) {
    // The comma again makes the return value 1 whatever the constant's value. The field is later
    // tested as nonzero to see whether the option was given.
    if (std::strcmp(value, "6") == 0) return request->palette_bits = PAL_RAW_6_BITS, 1;
    if (std::strcmp(value, "8") == 0) return request->palette_bits = PAL_RAW_8_BITS, 1;
    return batch_usage_error(outcome, "BITS must be 6 or 8", value);
}

// The alpha below which a truecolour pixel is transparent: 0 to 255.
static int batch_take_alpha_cut(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const size_t length = std::strlen(value);
    // One to three digits, so the number is at most 999 and 256 to 999 are left to the range test.
    // Anything else becomes -1 and gets the same message.
    const bool digits =
        length >= 1 && length <= 3 && std::all_of(value, value + length, [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        });
    const long cut = digits ? std::strtol(value, nullptr, 10) : -1;
    if (cut < 0 || cut > FMT_ALPHA_CUT_MAX)
        return batch_usage_error(outcome, "N must be a number from 0 to 255", value);
    // A cut of 0 is a valid choice, so the value alone couldn't tell whether the option was given;
    // the flag does.
    request->alpha_cut_given = 1;
    request->alpha_cut = static_cast<int16_t>(cut);
    return 1;
}

// A list of palette indices that names at least one entry and not all.
static int batch_take_reserve(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // The parser writes the parsed set straight into request->reserved; the text is kept as well,
    // in request->reserve, once both tests have passed.
    if (!pal_parse_reserve_list(value, &request->reserved))
        return batch_usage_error(outcome, "LIST must be indices from 0 to 255 such as 0,16-31,255",
                                 value);
    // With every entry reserved there would be none left for a colour of the images, so such a
    // list is refused here, before any file is read.
    if (pal_count_reserved(request->reserved) == PAL_RESERVE_ENTRIES)
        return batch_usage_error(outcome, "LIST reserves every entry", value);
    request->reserve = value;
    return 1;
}

// The key colour: #RRGGBB or R,G,B.
static int batch_take_key_colour(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // The components go straight into the pins. How the key colour agrees with the fixed colours,
    // the range and the reserved entries is judged later, by pal_check_pins in
    // batch_check_request, when all options are known.
    if (!pal_parse_pin_colour(value, request->pins.key_colour))
        return batch_usage_error(outcome, "COLOUR must be #RRGGBB or R,G,B such as #FF00FF", value);
    request->pins.key_colour_given = 1;
    return 1;
}

// A negative result stands for text that is no index. Index 0 is valid, hence the separate
// key_index_given flag rather than a test of the number.
static int batch_take_key_index(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const int index = pal_parse_pin_index(value);
    if (index < 0) return batch_usage_error(outcome, "INDEX must be from 0 to 255", value);
    request->pins.key_index_given = 1;
    request->pins.key_index = static_cast<int16_t>(index);
    return 1;
}

// Colours at indices; the option may be given again, each adding its own.
static int batch_take_fixed(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // The table marks this option repeatable, so batch_take doesn't refuse a second --fixed, and
    // each list is handed the same pins.
    if (!pal_parse_fixed_list(value, &request->pins))
        return batch_usage_error(
            outcome, "LIST must be INDEX=#RRGGBB items such as 0=#FF00FF,255=#000000", value);
    return 1;
}

// Only the form and bounds of A-B are judged here; its fit with the other pins and the reserved
// entries waits for pal_check_pins.
static int batch_take_range(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    if (!pal_parse_range(value, &request->pins))
        return batch_usage_error(outcome, "RANGE must be A-B, 0 <= A <= B <= 255, such as 16-31",
                                 value);
    return 1;
}

// Only notes the list; batch_parse reads the lists after the last word. That way a -0 or -q that
// stands after the -@ still applies to it, and the lists' names come after the images of the
// command line. The pointer is kept, so the argument words must outlive the parsing.
static int batch_take_list(BatchRequest *request, const char *value, BatchOutcome *) {
    request->lists.push_back(value);
    return 1;
}

// A size in bytes: decimal digits and K, M, G or T (of 1024), at least 1M.
static int batch_take_max_memory(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const size_t length = std::strlen(value);
    // Counts the leading digits. The text is valid when they are all of it, or when exactly one
    // character, the unit, follows.
    size_t digits = 0;
    while (digits < length && std::isdigit(static_cast<unsigned char>(value[digits])))
        digits++;
    // -1 marks an unknown unit or trailing text, and 0 a plain number of bytes.
    int shift = -1;
    if (digits == length) shift = 0;
    if (digits + 1 == length) {
        const char *units = "KMGT";
        const char *unit =
            std::strchr(units, std::toupper(static_cast<unsigned char>(value[digits])));
        // Each unit is 10 bits more than the one before: K 10, M 20, G 30, T 40. For "2G" the unit
        // is at position 2, so the shift is 30 and the size 2 << 30 = 2147483648. toupper makes
        // "2g" the same.
        if (unit && *unit) shift = 10 * static_cast<int>(unit - units + 1);
    }
    // An empty value has digits == length == 0 and so a valid shift; the test for at least one
    // digit is what refuses it.
    const int64_t number = digits > 0 && digits <= BATCH_MEMORY_DIGITS
                               ? static_cast<int64_t>(std::strtoll(value, nullptr, 10))
                               : -1;
    const int64_t bytes = shift >= 0 && number >= 0 ? number << shift : -1;
    // One test covers both a malformed text (-1) and a size that is too small: "1024K" is exactly
    // 1048576 and passes, "1023K" is 1047552 and doesn't.
    if (bytes < BATCH_MIN_MAX_MEMORY)
        return batch_usage_error(outcome, "SIZE must be a size of at least 1M such as 512M or 2G",
                                 value);
    request->max_memory = bytes;
    // Keeps the user's own spelling beside the number, as batch_default_max_memory does with "1G".
    request->max_memory_text = value;
    // max_memory holds a default from the start, so only this flag lets batch_check_request see a
    // --max-memory given without --dither.
    request->max_memory_given = 1;
    return 1;
}

// The value of the assignment, 1, doubles as the success result; the other flag takers of this
// form do the same. The flag holds for all lists, wherever it stands among the words.
static int batch_take_null_lists(BatchRequest *request, const char *, BatchOutcome *) {
    return request->null_lists = 1;
}

static int batch_take_no_wait(BatchRequest *request, const char *, BatchOutcome *) {
    return request->no_wait = 1;
}

// Besides the names of the outputs this changes how many images are allowed, see
// batch_request_max_images, and it is the precondition of --in-place, --per-folder and
// --group-size.
static int batch_take_keep_names(BatchRequest *request, const char *, BatchOutcome *) {
    return request->keep_names = 1;
}

// Sets the flag without looking at -k, -o, -N or --format, since those may still follow;
// batch_check_request refuses the bad combinations after the last word.
static int batch_take_in_place(BatchRequest *request, const char *, BatchOutcome *) {
    return request->in_place = 1;
}

// Contradicts --in-place, whose outputs exist by definition; the pair is refused in
// batch_check_request.
static int batch_take_no_clobber(BatchRequest *request, const char *, BatchOutcome *) {
    return request->no_clobber = 1;
}

static int batch_take_verbose(BatchRequest *request, const char *, BatchOutcome *) {
    return request->verbose = 1;
}

static int batch_take_summary(BatchRequest *request, const char *, BatchOutcome *) {
    return request->summary = 1;
}

// More than an output setting: it lifts blend's limit of 40 images when given with -k, permits
// --favour and --weight, turns on NAME:W in lists and rules out 0 COLOURS.
static int batch_take_quality(BatchRequest *request, const char *, BatchOutcome *) {
    return request->quality = 1;
}

// Whether the text is read as a LEVEL rather than a KIND: it does not start
// with a letter, or it is all a number to strtod ("nan", "inf").
static bool batch_is_level(const char *value) {
    // "0.5", ".5" and "-1" all count as levels here, even if they are refused afterwards; this
    // only decides which parser and which error message the text gets.
    if (!std::isalpha(static_cast<unsigned char>(value[0]))) return true;
    char *end = nullptr;
    std::strtod(value, &end);
    // True only when strtod used the whole text. "fs" gives end == value and is a KIND; "nan" is
    // used up and goes on as a LEVEL, to be refused there as not starting with a digit.
    return end != value && *end == '\0';
}

// The dither: KIND[:STRENGTH], or the level of error diffusion (fs), a
// decimal number from 0 to 1; fs at 1 when left out.
static int batch_take_dither(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // The defaults are set before the value is looked at, so a plain --dither ends with fs at full
    // strength. The flag is what --max-memory depends on.
    request->dither_given = 1;
    request->dither = BATCH_DITHER_FULL;
    request->dither_kind = {.kind = PalDitherKind::fs, .strength = BATCH_DITHER_FULL};
    // Null comes from --dither without "=VALUE". The parser doesn't take the next word for this
    // option, so "--dither 0.5" leaves 0.5 to be read as an image name.
    if (!value) return 1;
    if (!batch_is_level(value)) {
        PalDitherError error;
        if (!pal_parse_dither(value, &request->dither_kind, &error))
            return batch_usage_error(outcome, std::string("--dither: ").append(error.text),
                                     nullptr);
        const bool fs = request->dither_kind.kind == PalDitherKind::fs;
        // request->dither is the strength of fs only, and dither_kind describes whichever kind was
        // chosen. "fs:0.5" therefore gives a dither of 0.5, while "bayer4:0.5" gives 0 there and
        // leaves the strength to dither_kind.
        request->dither = fs ? request->dither_kind.strength : 0.0f;
        return 1;
    }
    char *end = nullptr;
    // strtod reports a number out of its range only through errno, which must be cleared first
    // because success doesn't reset it.
    errno = 0;
    const double level = std::strtod(value, &end);
    // strtod would skip blanks and take a sign; requiring a digit, or a point and a digit, at the
    // start shuts those out, and "nan" and "inf" too.
    const bool digits = std::isdigit(static_cast<unsigned char>(value[0])) ||
                        (value[0] == '.' && std::isdigit(static_cast<unsigned char>(value[1])));
    // Written as a negated range so that a value that compares false with everything is refused as
    // well. Both ends, 0 and 1, are allowed.
    if (!digits || *end != '\0' || errno != 0 || !(level >= 0.0 && level <= 1.0))
        return batch_usage_error(outcome, "LEVEL must be a number from 0 to 1", value);
    request->dither = static_cast<float>(level);
    // Both fields have to carry the same strength, just as they do after "fs:STRENGTH".
    request->dither_kind.strength = request->dither;
    return 1;
}

// The parser stores the choice itself and its false result is the only sign of an unknown name.
static int batch_take_distance(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    if (!pal_parse_distance(value, &request->distance))
        return batch_usage_error(outcome, "DISTANCE must be rgb, oklab or ciede2000", value);
    return 1;
}

// The accepted words are known to pal_parse_sort only; the list in this message has to be kept in
// step with it by hand.
static int batch_take_sort(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    if (!pal_parse_sort(value, &request->sort))
        return batch_usage_error(outcome, "ORDER must be hue, lightness, usage or none", value);
    return 1;
}

static int batch_take_drop_unused(BatchRequest *request, const char *, BatchOutcome *) {
    return request->drop_unused = 1;
}

// Asks for what happens anyway. It is recorded so that batch_check_request can refuse it together
// with --drop-unused instead of letting one silently win.
static int batch_take_keep_unused(BatchRequest *request, const char *, BatchOutcome *) {
    return request->keep_unused = 1;
}

// The depths of real targets by their names: bits per component.
struct BatchDepthName {
    const char *name;
    // The bits of one component, a third of the number in the name: "15bit" is 5 for each of red,
    // green and blue.
    uint8_t bits;
};
constexpr BatchDepthName BATCH_DEPTH_NAMES[] = {
    {.name = "9bit", .bits = 3},  {.name = "12bit", .bits = 4}, {.name = "15bit", .bits = 5},
    {.name = "18bit", .bits = 6}, {.name = "24bit", .bits = 8},
};

// One component's bits: a single digit from 3 to 8.
static int batch_depth_bits(const char *text, size_t length, uint8_t *out) {
    // The length is passed in because the parts of "R,G,B" are slices of one string without an end
    // mark of their own. It is tested first, so text[0] isn't read for an empty part such as the
    // middle of "5,,5".
    if (length != 1 || text[0] < '0' + PAL_DEPTH_LEAST_BITS || text[0] > '0' + PAL_DEPTH_MOST_BITS)
        return 0;
    *out = static_cast<uint8_t>(text[0] - '0');
    return 1;
}

// The colour depth: BITS, R,G,B or a name.
static int batch_take_depth(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    // Names are tried before numbers and must match in full; a match sets all three components
    // alike.
    for (const BatchDepthName &name : BATCH_DEPTH_NAMES)
        if (std::strcmp(value, name.name) == 0) {
            std::fill_n(request->depth, 3, name.bits);
            return 1;
        }
    // Parsed into a local array, so that a DEPTH refused halfway, such as "5,6,9", leaves
    // request->depth untouched.
    uint8_t bits[3] = {};
    const char *first = std::strchr(value, ',');
    const char *second = first ? std::strchr(first + 1, ',') : nullptr;
    const bool one = !first && batch_depth_bits(value, std::strlen(value), &bits[0]);
    // Exactly two commas are needed. In "5,6,5" they are at offsets 1 and 3, so the parts have
    // lengths 1, 3 - 1 - 1 = 1 and 1. "5,6" lacks the second comma and "5,6,5,8" has a third; both
    // are refused.
    const bool three =
        first && second && !std::strchr(second + 1, ',') &&
        batch_depth_bits(value, static_cast<size_t>(first - value), &bits[0]) &&
        batch_depth_bits(first + 1, static_cast<size_t>(second - first - 1), &bits[1]) &&
        batch_depth_bits(second + 1, std::strlen(second + 1), &bits[2]);
    if (!one && !three)
        return batch_usage_error(outcome,
                                 "DEPTH must be 3 to 8 bits, R,G,B bits such as 5,6,5, or 9bit, "
                                 "12bit, 15bit, 18bit or 24bit",
                                 value);
    // A single number stands for all three components: "5" means 5,5,5.
    if (one) bits[1] = bits[2] = bits[0];
    std::copy_n(bits, 3, request->depth);
    return 1;
}

// batch_prescan catches -h and --help as whole words, so this is reached for an h among other
// letters, as in "-kh". batch_parse looks at the action again after the scan for that reason.
static int batch_take_help(BatchRequest *request, const char *, BatchOutcome *) {
    request->action = BATCH_ACTION_HELP;
    return 1;
}

static int batch_take_version(BatchRequest *request, const char *, BatchOutcome *) {
    request->action = BATCH_ACTION_VERSION;
    return 1;
}

// A whole number of 1 to `digits` decimal digits from least to most, or -1.
static int64_t batch_whole_number(const char *value, size_t digits, int64_t least, int64_t most) {
    // The length limit comes before the conversion and has to keep the number within int64_t; the
    // callers pass 4 or 9.
    const size_t length = std::strlen(value);
    int ok = length > 0 && length <= digits;
    for (size_t i = 0; ok && i < length; i++)
        ok = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
    const int64_t number = ok ? std::strtoll(value, nullptr, 10) : -1;
    // -1 stands for both bad text and a number out of range. This works only while least is not
    // negative, as otherwise a failed conversion could pass the range test.
    return number >= least && number <= most ? number : -1;
}

// 0 is allowed and means that no image is favoured. Whether N exceeds the number of images can't
// be known until the lists are read, so batch_check_groups tests it.
static int batch_take_favour(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const int64_t favour = batch_whole_number(value, BATCH_COUNT_DIGITS, 0, INT32_MAX);
    if (favour < 0) return batch_usage_error(outcome, "--favour takes a number of images", value);
    request->favour = static_cast<int32_t>(favour);
    request->favour_given = 1;
    return 1;
}

static int batch_take_weight(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const int64_t weight = batch_whole_number(value, BATCH_WEIGHT_DIGITS, 1, BATCH_MAX_WEIGHT);
    if (weight < 0)
        return batch_usage_error(outcome, "WEIGHT must be a number from 1 to 1000", value);
    // The weight waits in pending_weight until batch_take_image gives it to the next image and
    // clears it. The option is repeatable in the table, so this test, not batch_take, refuses
    // "--weight 2 --weight 3 a.png".
    if (request->pending_weight != BATCH_NO_WEIGHT)
        return batch_usage_error(outcome, "--weight given twice before one image", value);
    request->pending_weight = static_cast<uint32_t>(weight);
    return 1;
}

// Also releases force and augment from the need for -p, see batch_check_request, since the palette
// may then come from each folder.
static int batch_take_per_folder(BatchRequest *request, const char *, BatchOutcome *) {
    return request->per_folder = 1;
}

// 0 is refused, which leaves 0 in group_size free to mean that the images aren't cut into runs;
// the checks test group_size > 0.
static int batch_take_group_size(BatchRequest *request, const char *value, BatchOutcome *outcome) {
    const int64_t size = batch_whole_number(value, BATCH_COUNT_DIGITS, 1, INT32_MAX);
    if (size < 0) return batch_usage_error(outcome, "--group-size takes a number of images", value);
    request->group_size = static_cast<int32_t>(size);
    return 1;
}

// The file isn't opened here. batch_check_groups refuses the option together with --in-place.
static int batch_take_report(BatchRequest *request, const char *value, BatchOutcome *) {
    request->report = value;
    return 1;
}

// Every option, in the order the usage lists them.
constexpr BatchOption BATCH_OPTIONS[] = {
    {'n', "colours", "COLOURS", 0, batch_take_colours, "the palette length for squeeze and blend",
     0},
    {'p', "palette", "PALETTE", 0, batch_take_palette, "the default palette for force and augment",
     0},
    {'\0', "palette-bits", "BITS", 0, batch_take_palette_bits,
     "read a raw PALETTE (3 bytes a colour, .raw, .lmp or a\n"
     ".pal that is not text) with BITS, 6 or 8, a value; by\n"
     "default 6 when no value is above 63, else 8",
     0},
    {'\0', "reserve", "LIST", 0, batch_take_reserve,
     "keep the images off these entries (such as 0, 0,255\n"
     "or 240-255): force and augment leave PALETTE's there\n"
     "as they are, squeeze and blend leave them black and\n"
     "put their colours around them",
     0},
    {'\0', "key-colour", "COLOUR", 0, batch_take_key_colour,
     "the key colour (#RRGGBB or R,G,B): its pixels make one\n"
     "entry, never merged, at --key-index (default 0); an\n"
     "input's transparency is always such an entry, at its\n"
     "own index unless --key-index moves it",
     0},
    {'\0', "key-index", "INDEX", 0, batch_take_key_index,
     "the key's entry in the output palette (0 to 255)", 0},
    {'\0', "fixed", "LIST", 1, batch_take_fixed,
     "put each colour at its index (such as\n"
     "0=#FF00FF,255=#000000); squeeze and blend count\n"
     "them in COLOURS, and images' colours may go to them",
     0},
    {'\0', "range", "A-B", 0, batch_take_range,
     "put the operation's own colours into entries A to B\n"
     "only (such as 16-31); the other entries are\n"
     "PALETTE's, or black",
     0},
    {'o', "output", "DIR", 0, batch_take_folder, "write the outputs into DIR, an existing folder",
     0},
    {'k', "keep-names", nullptr, 0, batch_take_keep_names,
     "write each output as DIR/NAME, NAME being the input's\n"
     "file name (with --format's extension); the palette\n"
     "file is DIR/NAME.pal (NAME less its image extension)\n"
     "for squeeze, DIR/palette.pal for blend and augment",
     0},
    {'P', "palette-out", "FILE", 0, batch_take_palette_out,
     "write the palette file as FILE (not for force), in the\n"
     "format its extension names: .gpl GIMP, .act Adobe,\n"
     ".hex hex list, .txt Paint.NET, .jasc JASC-PAL, .raw\n"
     "and .lmp 3 bytes a colour, any other Huesmith's own\n"
     "text",
     0},
    {'\0', "palette-format", "FORMAT", 0, batch_take_palette_format,
     "the palette file's FORMAT whatever its name:\n", 0, fmt_palette_written_names},
    {'\0', "format", "FORMAT", 0, batch_take_image_format,
     "write the outputs in FORMAT (default: each in its\n"
     "input's format), their names with its extension;\n"
     "images are read in any of these formats, told by\n"
     "their first bytes, else by their extension:\n",
     0, batch_image_format_list},
    {'\0', "png-bits", "BITS", 0, batch_take_png_bits,
     "PNG outputs at 8 bits per pixel (8, the default) or\n"
     "at the fewest of 1, 2, 4 and 8 that hold the palette\n"
     "(auto)",
     0},
    {'\0', "alpha-cut", "N", 0, batch_take_alpha_cut,
     "truecolour images (PNG, BMP): pixels of alpha below N\n"
     "(0 to 255, default 128) become the image's one\n"
     "transparent entry, the others are opaque",
     0},
    {'\0', "in-place", nullptr, 0, batch_take_in_place,
     "with -k: write each output over its input (through a\n"
     "new file that replaces it); not with -o or -N",
     0},
    {'N', "no-clobber", nullptr, 0, batch_take_no_clobber,
     "refuse to run when any output exists already", 0},
    {'\0', "no-wait", nullptr, 0, batch_take_no_wait,
     "fail at once when another run is writing into an\n"
     "output folder, rather than wait for it to end",
     0},
    {'v', "verbose", nullptr, 0, batch_take_verbose, "say on standard error each file written", 0},
    {'j', "jobs", "JOBS", 0, batch_take_jobs,
     "read, count and write the images on JOBS threads at\n"
     "once (1 to 40; default: the number of processors, at\n"
     "most 8); the outputs and messages are the same",
     0},
    {'s', "summary", nullptr, 0, batch_take_summary,
     "print one line on standard output with these fields\n"
     "separated by tabs: operation, images, colours asked,\n"
     "colours reached, outputs written",
     0},
    {'@', "files-from", "FILE", 1, batch_take_list,
     "read more image names from FILE, one per line (\"-\":\n"
     "standard input), after those on the command line",
     0},
    {'0', "null", nullptr, 0, batch_take_null_lists,
     "the -@ lists' names are separated by NUL bytes (as\n"
     "find -print0 writes them), not by line feeds",
     0},
    {'q', "quality", nullptr, 0, batch_take_quality,
     "the best-quality mode, for images for today's screens:\n"
     "squeeze and blend give exactly COLOURS colours (fewer\n"
     "only when the images have fewer; COLOURS at least 1),\n"
     "chosen by libimagequant with all 8 bits of each\n"
     "component, and never \"Well; I tried\"; force keeps\n"
     "PALETTE's 8 bits; augment fills the room with the\n"
     "colours that lower the error most. Without it the\n"
     "program merges near colours at VGA precision (each\n"
     "component a multiple of 4)",
     0},
    {'\0', "dither", "KIND", 0, batch_take_dither,
     "dither every pixel: KIND[:STRENGTH], KIND one of none\n"
     "(the default), fs, atkinson, sierra-lite (error\n"
     "diffusions), bayer2, bayer4, bayer8 (ordered) or\n"
     "positional (a pattern that stays put in animations),\n"
     "STRENGTH from 0 to 1 (1 when left out); alone: fs;\n"
     "a number from 0 to 1 is fs at that strength. With -q\n"
     "(and rgb) fs is the mode's own diffusion, damped on\n"
     "edges and noise; a colour of the palette is never\n"
     "dithered",
     1},
    {'\0', "max-memory", "SIZE", 0, batch_take_max_memory,
     "with --dither: refuse before work an image whose\n"
     "buffers would take more than SIZE bytes (K, M, G:\n"
     "of 1024; default 1G, or a quarter of the memory\n"
     "when that is less)",
     0},
    {'\0', "favour", "N", 0, batch_take_favour,
     "blend -q: count the first N images' pixels ten times\n"
     "(default 1, the first image; 0: none)",
     0},
    {'\0', "weight", "W", 1, batch_take_weight,
     "blend -q: count the pixels of the image named next W\n"
     "times (1 to 1000); in a -@ list NAME:W does the same",
     0},
    {'\0', "per-folder", nullptr, 0, batch_take_per_folder,
     "with -k: a palette per folder of inputs: blend's and\n"
     "augment's palette.pal beside that folder's outputs,\n"
     "force's and augment's PALETTE (default palette.pal)\n"
     "found in that folder",
     0},
    {'\0', "group-size", "N", 0, batch_take_group_size,
     "with -k: cut the images into runs of N, each with a\n"
     "palette of its own (palette-1.pal ...); a last\n"
     "run of one image joins the one before for blend",
     0},
    {'\0', "report", "FILE", 0, batch_take_report,
     "write FILE as JSON: per image its path, colours\n"
     "before and after, RMSE and largest error against\n"
     "the input; per palette entry its colour and pixels",
     0},
    {'\0', "distance", "DISTANCE", 0, batch_take_distance,
     "the distance of every nearest colour: rgb (the sum of\n"
     "squares, the default), oklab (OKLab) or ciede2000\n"
     "(CIEDE2000 on CIELAB); also the dithers'",
     0},
    {'\0', "depth", "DEPTH", 0, batch_take_depth,
     "make every colour of the output palette one the\n"
     "target shows: BITS (3 to 8) or R,G,B bits a component\n"
     "(5,6,5), or 9bit, 12bit, 15bit, 18bit, 24bit; each\n"
     "component a level as the target expands it (5 bits:\n"
     "v * 8 + v / 4); the images then go to those colours",
     0},
    {'\0', "sort", "ORDER", 0, batch_take_sort,
     "order the output palette: hue (greys first),\n"
     "lightness, usage (the most used first) or none (the\n"
     "default); every pixel keeps its colour, reserved\n"
     "entries their place",
     0},
    {'\0', "drop-unused", nullptr, 0, batch_take_drop_unused,
     "drop the entries of the output palette that no output\n"
     "pixel uses (reserved entries stay)",
     0},
    {'\0', "keep-unused", nullptr, 0, batch_take_keep_unused,
     "keep every entry of the output palette (the default)", 0},
    {'h', "help", nullptr, 0, batch_take_help, "print this text", 0},
    {'\0', "version", nullptr, 0, batch_take_version, "print the program's version", 0},
};
// Taken from the table, so that the seen array of BatchScan grows with it when an option is added.
constexpr int BATCH_OPTION_COUNT = sizeof BATCH_OPTIONS / sizeof BATCH_OPTIONS[0];

// ---------------------------------------------------------------------------
// Internal helpers: parsing
// ---------------------------------------------------------------------------

// Where the words are taken apart: the next word, and which options were seen.
struct BatchScan {
    int argc;
    char *const *argv;
    // Index of the first word not used yet. Fetching an option's value also moves it on, so the
    // value isn't read a second time as an option or image.
    int next;
    // One flag per entry of BATCH_OPTIONS, by the same index, so "-n 16 --colours=8" counts as the
    // same option given twice.
    bool seen[BATCH_OPTION_COUNT];
};

// Force and Augment run more than 40 images in groups when the outputs keep
// their names.
static int batch_takes_more(const PalOperation *operation) {
    return operation->kind == PalOperationKind::Force ||
           operation->kind == PalOperationKind::Augment;
}

// Options without a short name hold '\0' there; the test of name keeps a '\0' from matching the
// first of them.
static int batch_find_short(char name) {
    for (int i = 0; i < BATCH_OPTION_COUNT; i++)
        if (name != '\0' && BATCH_OPTIONS[i].short_name == name) return i;
    return -1;
}

// Takes the name without "--" and compares it whole, so a shortened form such as "--colour" is
// unknown, not an abbreviation.
static int batch_find_long(const std::string &name) {
    for (int i = 0; i < BATCH_OPTION_COUNT; i++)
        if (name == BATCH_OPTIONS[i].long_name) return i;
    return -1;
}

// -h/--help or --version before "--": the first one decides.
static int16_t batch_prescan(int argc, char *const *argv) {
    // Compares whole words only and doesn't know which of them are values, so a "--help" after
    // "-o" asks for the help too. Starting at word 1 lets "--help" stand in place of the
    // operation.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return BATCH_ACTION_HELP;
        if (std::strcmp(argv[i], "--version") == 0) return BATCH_ACTION_VERSION;
    }
    return BATCH_ACTION_RUN;
}

// Takes option index with its value (null for an option without one);
// spelling is the option as written, for the messages.
static int batch_take(BatchScan *scan, int index, const std::string &spelling, const char *value,
                      BatchRequest *request, BatchOutcome *outcome) {
    // The single way into a taker, for long and short spellings alike, which is why the duplicate
    // test sits here. The option is marked as seen before its value is judged; a refused value
    // ends the parsing anyway.
    const BatchOption &option = BATCH_OPTIONS[index];
    if (scan->seen[index] && !option.repeatable)
        return batch_usage_error(outcome, "option given twice", spelling.c_str());
    scan->seen[index] = true;
    return option.take(request, value, outcome);
}

// The next word as an option's value.
static const char *batch_next_value(BatchScan *scan) {
    // Null means that the words have run out. The next word is taken whatever it looks like, so in
    // "-o -k" the folder is named "-k".
    return scan->next < scan->argc ? scan->argv[scan->next++] : nullptr;
}

// "--name", "--name=value" or "--name value".
static int batch_long_option(BatchScan *scan, const char *word, BatchRequest *request,
                             BatchOutcome *outcome) {
    const char *equals = std::strchr(word, '=');
    // Cut before the "=", so that messages name the option without its value. The caller
    // guarantees the leading "--" that substr drops.
    const std::string spelling = equals ? std::string(word, equals) : std::string(word);
    const int index = batch_find_long(spelling.substr(2));
    if (index < 0) return batch_usage_error(outcome, "unknown option", spelling.c_str());
    const BatchOption &option = BATCH_OPTIONS[index];
    if (!option.value_name && equals)
        return batch_usage_error(outcome, "option takes no value", spelling.c_str());
    const char *value = nullptr;
    // "--dither=" is an error, unlike a plain "--dither": an equals sign announces a value.
    if (option.value_optional && equals && equals[1] == '\0')
        return batch_usage_error(outcome, "option needs a value", spelling.c_str());
    if (option.value_optional) {
        value = equals ? equals + 1 : nullptr;
    } else if (option.value_name) {
        value = equals ? equals + 1 : batch_next_value(scan);
        // An empty value is refused only after "=". An empty word of its own, as in --colours "",
        // goes on to the taker, which judges it.
        if (!value || (equals && *value == '\0'))
            return batch_usage_error(outcome, "option needs a value", spelling.c_str());
    }
    return batch_take(scan, index, spelling, value, request, outcome);
}

// "-k", "-kv", "-n 16", "-n16", "-kn16".
static int batch_short_options(BatchScan *scan, const char *word, BatchRequest *request,
                               BatchOutcome *outcome) {
    for (const char *at = word + 1; *at; at++) {
        // Each letter is reported by itself: an unknown x in "-kx" is shown as "-x".
        const std::string spelling = std::string("-") + *at;
        const int index = batch_find_short(*at);
        if (index < 0) return batch_usage_error(outcome, "unknown option", spelling.c_str());
        const char *value = nullptr;
        if (BATCH_OPTIONS[index].value_name) {
            // The rest of the word is the value if there is any, else the next word. In "-kn16"
            // the k is a flag and n gets "16"; in "-n16k" the value is "16k", which
            // batch_take_colours refuses.
            value = at[1] ? at + 1 : batch_next_value(scan);
            if (!value) return batch_usage_error(outcome, "option needs a value", spelling.c_str());
        }
        if (!batch_take(scan, index, spelling, value, request, outcome)) return 0;
        // The value used up the rest of this word or came from the next one, so no letters are
        // left to read.
        if (value) break;
    }
    return 1;
}

// An image name from the command line, with the --weight before it.
static int batch_take_image(const char *word, BatchRequest *request, BatchOutcome *) {
    request->images.emplace_back(word);
    // Keeps weights parallel to images, one for each; the entry just added gets the pending
    // weight, which may be BATCH_NO_WEIGHT.
    request->weights.resize(request->images.size(), BATCH_NO_WEIGHT);
    request->weights.back() = request->pending_weight;
    // Cleared so that the weight counts for this image alone; one still pending after the last
    // word is reported by batch_check_groups.
    request->pending_weight = BATCH_NO_WEIGHT;
    return 1;
}

// Takes the words after the operation in order and sends each to one of three places: long option,
// short options or image. It stops at the first error, whose outcome the called function has
// filled in.
static int batch_scan_words(int argc, char *const *argv, BatchRequest *request,
                            BatchOutcome *outcome) {
    // Starts at word 2, since word 0 is the program and word 1 the operation, which batch_parse
    // has resolved already.
    BatchScan scan = {argc, argv, 2, {}};
    int options_done = 0;
    while (scan.next < argc) {
        const char *word = argv[scan.next++];
        int ok = 1;
        // The order of the tests matters: "--" alone has to be caught before the test for a long
        // option, which it would also pass. A lone "-" fails the test for short options and
        // becomes an image name.
        if (!options_done && std::strcmp(word, "--") == 0)
            options_done = 1;
        else if (!options_done && std::strncmp(word, "--", 2) == 0)
            ok = batch_long_option(&scan, word, request, outcome);
        else if (!options_done && word[0] == '-' && word[1] != '\0')
            ok = batch_short_options(&scan, word, request, outcome);
        else
            ok = batch_take_image(word, request, outcome);
        if (!ok) return 0;
    }
    return 1;
}

// Blend -q: a list's name NAME:W (W digits) that is no file of its own is the
// image NAME counted W times. Fills the weights of the names from first on.
static int batch_list_weights(BatchRequest *request, size_t first, BatchOutcome *outcome) {
    // Done for every operation, before the early return, so that names from lists have a weight
    // entry too.
    request->weights.resize(request->images.size(), BATCH_NO_WEIGHT);
    // Without blend -q a name such as "a.png:3" is kept whole. The lists are read after all words,
    // so quality has its final value here.
    if (request->operation->kind != PalOperationKind::Blend || !request->quality) return 1;
    for (size_t i = first; i < request->images.size(); i++) {
        std::string &name = request->images[i];
        const size_t colon = name.rfind(':');
        // Names without a colon, with nothing before it or with nothing after it are plain names.
        if (colon == std::string::npos || colon == 0 || colon + 1 == name.size()) continue;
        const std::string tail = name.substr(colon + 1);
        if (tail.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat info;
        // An existing file of the full name wins over the NAME:W reading, so a file really called
        // "a.png:3" can still be listed.
        if (stat(name.c_str(), &info) == 0) continue;
        const int64_t weight =
            batch_whole_number(tail.c_str(), BATCH_WEIGHT_DIGITS, 1, BATCH_MAX_WEIGHT);
        // Only digits follow the colon at this point, so "a.png:0" or "a.png:5000" is taken for a
        // mistaken weight and refused rather than looked for as a file.
        if (weight < 0)
            return batch_usage_error(outcome, "WEIGHT must be a number from 1 to 1000",
                                     name.c_str());
        request->weights[i] = static_cast<uint32_t>(weight);
        // Cuts the colon and digits off the stored name: "a.png:3" becomes "a.png" with weight 3.
        name.resize(colon);
    }
    return 1;
}

// Appends the names of one list (batch_split_list). The whole list is read
// before it is taken apart.
static int batch_read_list(const char *path, int null_separated, BatchRequest *request,
                           BatchOutcome *outcome) {
    const bool from_stdin = std::strcmp(path, "-") == 0;
    const char *shown = from_stdin ? "standard input" : path;
    FILE *file = from_stdin ? stdin : std::fopen(path, "rb");
    std::string bytes;
    if (file) {
        // Cleared so that a read error that sets no errno isn't reported with a leftover from an
        // earlier call.
        errno = 0;
        char piece[BATCH_LIST_PIECE];
        size_t got = 0;
        // fread gives 0 both at the end of the file and on an error; ferror below tells them
        // apart.
        while ((got = std::fread(piece, 1, sizeof piece, file)) > 0)
            bytes.append(piece, got);
    }
    const int failed = !file || std::ferror(file);
    // Saved before fclose, which may change errno. The error flag is read before it too, as the
    // stream can't be used once closed.
    const int error = errno;
    // Standard input wasn't opened here and so stays open.
    if (file && !from_stdin) std::fclose(file);
    if (failed) {
        outcome->status = BATCH_FILE_FAILED;
        outcome->usage = 0;
        // EIO stands in when the failure left no errno, so that the message doesn't read as a
        // success.
        outcome->message = std::string(shown) + ": " + std::strerror(error ? error : EIO);
        return 0;
    }
    // Marks where this list's names begin, so that batch_list_weights doesn't cut a ":W" off the
    // images of the command line or of an earlier list.
    const size_t first = request->images.size();
    const int64_t bad_line =
        batch_split_list(bytes.data(), bytes.size(), null_separated, &request->images);
    if (bad_line == 0) return batch_list_weights(request, first, outcome);
    return batch_usage_error(outcome,
                             std::string(shown) + ": line " + std::to_string(bad_line) +
                                 ": a NUL byte in a list of lines (-0 reads lists separated by "
                                 "NUL bytes)",
                             nullptr);
}

// The image count against the operation's limits.
static int batch_check_count(const BatchRequest &request, BatchOutcome *outcome) {
    const PalOperation &op = *request.operation;
    // Held at INT32_MAX so that the cast can't wrap to a negative count.
    const int32_t count = static_cast<int32_t>(std::min<size_t>(request.images.size(), INT32_MAX));
    const int32_t most = batch_request_max_images(request);
    const bool blend = op.kind == PalOperationKind::Blend;
    // Blend without -q gets its own message, which points to -q as the way past 40 images.
    if (count > most && most == PAL_MAX_IMAGES && blend && !request.quality)
        return batch_usage_error(
            outcome, "too many images (at most 40): use -q for more than 40 images", nullptr);
    if (count > PAL_MAX_IMAGES && op.kind == PalOperationKind::Squeeze && most < count)
        return batch_usage_error(outcome, "too many images (at most 40)", nullptr);
    if (count > most && most == PAL_MAX_IMAGES)
        return batch_usage_error(outcome,
                                 batch_takes_more(&op) || blend
                                     ? "too many images (at most 40 without -k)"
                                     : "too many images (at most 40)",
                                 nullptr);
    if (count >= op.min_images && count <= most) return 1;
    // The frames of an animated GIF are images of their own.
    int32_t frames = 0;
    // Looked at only when there are too few names, because this reads the files: one animated GIF
    // can be enough for blend if it has at least min_images frames. With enough names no file is
    // touched.
    for (size_t i = 0; count > 0 && count < op.min_images && i < request.images.size(); i++)
        frames += fmt_image_frame_count(request.images[i].c_str());
    if (count > 0 && frames >= op.min_images && count <= most) return 1;
    char problem[64];
    const char *name = batch_operation_word(op);
    // INT32_MAX means no upper limit, so the count must be too small and only the minimum is
    // named.
    if (most == INT32_MAX)
        std::snprintf(problem, sizeof problem, "takes at least %d image", op.min_images);
    else if (op.min_images == op.max_images)
        std::snprintf(problem, sizeof problem, "%s takes exactly %d image", name, op.min_images);
    else
        std::snprintf(problem, sizeof problem, "takes %d to %d images", op.min_images,
                      op.max_images);
    return batch_usage_error(outcome, problem, nullptr);
}

// The options of weights and groups against the operation and each other.
static int batch_check_groups(const BatchRequest &request, BatchOutcome *outcome) {
    const PalOperation &op = *request.operation;
    const bool blend_q = op.kind == PalOperationKind::Blend && request.quality;
    // A weight still waiting means that no image name came after it on the command line. Names
    // from lists don't take it, since they are added later.
    if (request.pending_weight != BATCH_NO_WEIGHT)
        return batch_usage_error(outcome, "--weight must stand before an image name", nullptr);
    const bool weighted = std::any_of(request.weights.begin(), request.weights.end(),
                                      [](uint32_t w) { return w != BATCH_NO_WEIGHT; });
    // An explicit --favour is judged by its flag rather than its number, so even "--favour 0" is
    // refused outside blend -q.
    if ((request.favour_given || weighted) && !blend_q)
        return batch_usage_error(outcome,
                                 request.favour_given ? "--favour is taken only with blend -q"
                                                      : "--weight is taken only with blend -q",
                                 nullptr);
    // Runs after the lists are read, so their images count. favour was taken as 0 or more, which
    // makes the cast to size_t harmless.
    if (request.favour_given && static_cast<size_t>(request.favour) > request.images.size())
        return batch_usage_error(outcome,
                                 "--favour " + std::to_string(request.favour) +
                                     " is more than the " + std::to_string(request.images.size()) +
                                     " images",
                                 nullptr);
    const bool grouped = request.per_folder || request.group_size > 0;
    if (grouped && op.kind == PalOperationKind::Squeeze)
        return batch_usage_error(
            outcome,
            "--per-folder and --group-size are not taken by squeeze (each image is "
            "its own)",
            nullptr);
    // Several runs need the kept names, as the numbered default names would be the same in each
    // run.
    if (grouped && !request.keep_names)
        return batch_usage_error(outcome,
                                 request.per_folder ? "--per-folder is taken only with -k"
                                                    : "--group-size is taken only with -k",
                                 nullptr);
    if (request.report && request.in_place)
        return batch_usage_error(outcome, "--report is not taken with --in-place", nullptr);
    if (grouped && request.palette_out)
        return batch_usage_error(outcome, "-P is not taken with --per-folder or --group-size",
                                 nullptr);
    // A run shorter than blend's least number of images could never be blended, so the size is
    // refused before any work.
    if (op.kind == PalOperationKind::Blend && request.group_size > 0 &&
        request.group_size < op.min_images)
        return batch_usage_error(outcome, "--group-size must be at least 2 for blend", nullptr);
    // The limit of 40 holds for each run here; the total may be larger, as
    // batch_request_max_images allows.
    if (op.kind == PalOperationKind::Blend && !request.quality &&
        request.group_size > PAL_MAX_IMAGES)
        return batch_usage_error(outcome, "use -q for more than 40 images", nullptr);
    return 1;
}

// Whether the options suit the operation and each other.
static int batch_check_request(const BatchRequest &request, BatchOutcome *outcome) {
    const PalOperation &op = *request.operation;
    // The operation's own table entry decides: one with a field for the colours needs -n, one with
    // a default palette needs -p. The tests below refuse each option both when it is missing and
    // when it has no use.
    const int needs_colours = op.field_width > 0;
    const int needs_palette = op.default_palette;
    // A negative number is the mark of an absent -n, because 0 is a COLOURS the user may ask for.
    if (needs_colours && request.colours < 0)
        return batch_usage_error(outcome, "-n COLOURS is required", nullptr);
    if (!needs_colours && request.colours >= 0)
        return batch_usage_error(outcome, "-n is not taken here", nullptr);
    // --per-folder stands in for -p, as the palette is then looked for in each folder.
    if (needs_palette && !request.palette && !request.per_folder)
        return batch_usage_error(outcome, "-p PALETTE is required", nullptr);
    if (!needs_palette && request.palette)
        return batch_usage_error(outcome, "-p is not taken here", nullptr);
    if (!needs_palette && request.palette_bits)
        return batch_usage_error(outcome, "--palette-bits is not taken here", nullptr);
    const char *problem = nullptr;
    // pal_check_pins has to set problem whenever it returns false, because the message is built
    // from it and a std::string can't be made from null.
    if (!pal_check_pins(request.pins, request.reserved, &problem))
        return batch_usage_error(outcome, problem, nullptr);
    // The count comes before the groups, and both before the output options; with several mistakes
    // only the first one found is reported.
    if (!batch_check_count(request, outcome)) return 0;
    if (!batch_check_groups(request, outcome)) return 0;
    if (!op.palette_file && request.palette_out)
        return batch_usage_error(outcome, "-P is not taken here (force writes no palette file)",
                                 nullptr);
    if (!op.palette_file && request.palette_format)
        return batch_usage_error(
            outcome, "--palette-format is not taken here (force writes no palette file)", nullptr);
    if (request.in_place && !request.keep_names)
        return batch_usage_error(outcome, "--in-place is taken only with -k", nullptr);
    if (request.in_place && request.folder)
        return batch_usage_error(outcome, "-o is not taken with --in-place", nullptr);
    if (request.in_place && request.no_clobber)
        return batch_usage_error(outcome, "-N is not taken with --in-place", nullptr);
    if (request.in_place && request.image_format)
        return batch_usage_error(outcome, "--format is not taken with --in-place", nullptr);
    if (request.drop_unused && request.keep_unused)
        return batch_usage_error(outcome, "--drop-unused is not taken with --keep-unused", nullptr);
    // Tested by the two flags, since max_memory itself is filled with a default in every request.
    if (request.max_memory_given && !request.dither_given)
        return batch_usage_error(outcome, "--max-memory is taken only with --dither", nullptr);
    // 0 COLOURS stays allowed without -q; only the quality mode needs at least one.
    if (request.quality && needs_colours && request.colours == 0)
        return batch_usage_error(outcome, "COLOURS must be at least 1 with -q", nullptr);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int batch_parse(int argc, char *const *argv, BatchRequest *request, BatchOutcome *outcome) {
    *request = {};
    // Has to be negative: batch_check_request takes any value of 0 or more for a given -n.
    request->colours = BATCH_NO_COLOURS;
    request->jobs = static_cast<int16_t>(pal_default_jobs());
    // Set before the words are read, so that --max-memory overwrites it.
    batch_default_max_memory(request);
    *outcome = {};
    // Comes before the argument count and the operation are checked, so a request for help or the
    // version works even when the rest of the command line is wrong.
    request->action = batch_prescan(argc, argv);
    if (request->action != BATCH_ACTION_RUN) return 1;
    if (argc < 2) return batch_usage_error(outcome, "no operation given", nullptr);
    request->operation = batch_operation_of(argv[1]);
    if (!request->operation) return batch_usage_error(outcome, "unknown operation", argv[1]);
    if (!batch_scan_words(argc, argv, request, outcome)) return 0;
    // An -h found inside a group of letters ends here, before any list is read or the request is
    // checked.
    if (request->action != BATCH_ACTION_RUN) {
        // Reset so that the request looks the same as when batch_prescan finds the help, where no
        // operation is set.
        request->operation = nullptr;
        return 1;
    }
    // In the order given, each adding its names after those already there; the first list that
    // fails ends the parsing.
    for (const char *list : request->lists)
        if (!batch_read_list(list, request->null_lists, request, outcome)) return 0;
    return batch_check_request(*request, outcome);
}

// Splits the bytes into names at line feeds, or at NUL bytes when null_separated is set, and
// appends them to names. Returns 0, or the number, from 1, of the line that holds a NUL byte when
// lines are expected. Names found before that line have been appended already, so a caller has to
// give up the whole list then.
int64_t batch_split_list(const char *bytes, size_t size, int null_separated,
                         std::vector<std::string> *names) {
    const char separator = null_separated ? '\0' : '\n';
    int64_t line = 1;
    size_t start = 0;
    // Runs one step past the last byte so that the end counts as a separator; a last name without
    // one isn't lost. The order of the test for the end keeps bytes[size] from being read.
    for (size_t at = 0; at <= size; at++) {
        const bool end = at == size || bytes[at] == separator;
        if (!end) {
            // Reached only when the separator is a line feed, as a NUL would otherwise have ended
            // the name. For "a", line feed, "b", NUL the result is 2.
            if (bytes[at] == '\0') return line;
            continue;
        }
        // Empty names are skipped, whether from blank lines or from the separator that ends the
        // list, yet they count as lines below, so the reported number fits the file.
        if (at > start) names->emplace_back(bytes + start, at - start);
        start = at + 1;
        line++;
    }
    return 0;
}

// Builds the help from BATCH_OPTIONS between the fixed head and tail, so the text lists just the
// options the parser knows, in table order.
std::string batch_usage_text() {
    std::string text = BATCH_USAGE_HEAD;
    for (const BatchOption &option : BATCH_OPTIONS) {
        std::string line = "  ";
        // Four blanks take the place of "-n, ", so that the long names line up whether or not
        // there is a short one.
        line += option.short_name ? std::string("-") + option.short_name + ", " : "    ";
        line += std::string("--") + option.long_name;
        if (option.value_optional)
            line += std::string("[=") + option.value_name + "]";
        else if (option.value_name)
            line += std::string(" ") + option.value_name;
        // Pads to the description column, with at least one blank. "  -n, --colours COLOURS" has
        // 23 characters and grows to 26; "      --palette-format FORMAT" has 29 and grows to 30,
        // so its first line starts further right.
        line.resize(std::max(line.size() + 1, BATCH_HELP_COLUMN), ' ');
        for (const char *at = option.help; *at; at++) {
            line += *at;
            // Indents the following lines of a description, which is why the help texts in the
            // table carry no indentation.
            if (*at == '\n') line += std::string(BATCH_HELP_COLUMN, ' ');
        }
        // The help of such an option ends in a line feed, so the list starts on a line of its own
        // that is already indented. It is asked for only now because it is built from a format
        // table at run time.
        if (option.help_list) line += option.help_list();
        text += line + "\n";
    }
    return text + BATCH_USAGE_TAIL;
}

// Exact match against the table of operation words; null for an unknown word, which batch_parse
// turns into a usage error.
const PalOperation *batch_operation_of(const char *word) {
    for (const BatchOperationWord &entry : BATCH_OPERATION_WORDS)
        if (std::strcmp(word, entry.word) == 0) return entry.operation;
    return nullptr;
}

// The way back from operation to word. It compares kinds rather than addresses, so a copy of an
// operation is recognised too; the result is an empty string, never null, when no entry fits.
const char *batch_operation_word(const PalOperation &operation) {
    for (const BatchOperationWord &entry : BATCH_OPERATION_WORDS)
        if (entry.operation->kind == operation.kind) return entry.word;
    return "";
}

// Starting from a std::string is what makes the plus signs join text, as two character arrays
// can't be added.
std::string batch_version_text() {
    return std::string(BATCH_NAME) + " " + HS_VERSION + "\n";
}

// Writes to standard error, so that standard output stays free for the --summary line. The hint
// about -h appears only for usage errors, not for a file that couldn't be read.
void batch_print_outcome(const BatchOutcome &outcome) {
    std::fprintf(stderr, "%s: %s\n", BATCH_NAME, outcome.message.c_str());
    if (outcome.usage)
        std::fprintf(stderr, "%s: run '%s -h' for the usage\n", BATCH_NAME, BATCH_NAME);
}

// The limit by operation and -k alone; INT32_MAX stands for no limit. Force and augment lose
// theirs with -k, the others keep max_images.
int32_t batch_max_images(const PalOperation *operation, int keep_names) {
    if (keep_names && batch_takes_more(operation)) return INT32_MAX;
    return operation->max_images;
}

// The full rule, which adds the cases that depend on more than -k before falling back to
// batch_max_images. Every case that lifts a limit needs keep_names. Needs request.operation to be
// set.
int32_t batch_request_max_images(const BatchRequest &request) {
    const PalOperationKind kind = request.operation->kind;
    if (request.keep_names && kind == PalOperationKind::Squeeze) return INT32_MAX;
    if (request.keep_names && request.quality && kind == PalOperationKind::Blend) return INT32_MAX;
    // Blend's runs of --per-folder and --group-size keep to 40 images each.
    const bool grouped = request.per_folder || request.group_size > 0;
    // Here the total is unlimited while each run isn't; batch_check_groups refuses a --group-size
    // above 40 without -q.
    if (request.keep_names && grouped && kind == PalOperationKind::Blend) return INT32_MAX;
    return batch_max_images(request.operation, request.keep_names);
}

// True for any --favour, even one that repeats the default, and for any single weighted image,
// whether its weight came from --weight or from a list.
int batch_has_weights(const BatchRequest &request) {
    return request.favour_given || std::any_of(request.weights.begin(), request.weights.end(),
                                               [](uint32_t w) { return w != BATCH_NO_WEIGHT; });
}

// The weight of image index within the run that starts at image first. The explicit weights are
// looked up by the position among all images, first + index, while favour is compared with the
// index inside the run.
uint32_t batch_image_weight(const BatchRequest &request, size_t first, size_t index) {
    const size_t at = first + index;
    // An explicit weight wins over --favour. The bound test lets a request whose weights are
    // shorter than its images fall through to the favour rule.
    if (at < request.weights.size() && request.weights[at] != BATCH_NO_WEIGHT)
        return request.weights[at];
    // With favour 2 the images at index 0 and 1 get the first-image weight and index 2 the later
    // one; with favour 0 none does.
    return index < static_cast<size_t>(request.favour) ? PAL_FIRST_IMAGE_WEIGHT
                                                       : PAL_LATER_IMAGE_WEIGHT;
}
