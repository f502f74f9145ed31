// The batch command's command line: the table of options, the request record
// it gives, and the usage text made from the same table.
//
// Uses: palette/operations (the four operations' records), palette/state
// (PAL_MAX_IMAGES, the most images one run of the engine holds),
// palette/reserve (the list of reserved entries), palette/pins (the pinned
// entries), palette/parallel (the
// default number of threads).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "palette/operations.hpp"
#include "palette/pins.hpp"
#include "palette/reserve.hpp"

// Exit statuses of the batch command.
constexpr int BATCH_OK = 0;
constexpr int BATCH_FILE_FAILED = 1; // a file could not be read or written
constexpr int BATCH_REFUSED = 2;     // a usage error or a refused input

// What the command line asks for.
constexpr int16_t BATCH_ACTION_RUN = 0;
constexpr int16_t BATCH_ACTION_HELP = 1;    // -h, --help: print the usage, exit 0
constexpr int16_t BATCH_ACTION_VERSION = 2; // --version: print the version, exit 0

constexpr int32_t BATCH_MAX_COLOURS = 99999;
constexpr int32_t BATCH_NO_COLOURS = -1;  // -n was not given
constexpr float BATCH_DITHER_FULL = 1.0f; // --dither without a LEVEL
constexpr int BATCH_MAX_JOBS = 40;        // -j takes 1 to 40 (one thread per image at most)
constexpr int64_t BATCH_DEFAULT_MAX_MEMORY = int64_t(1) << 30; // --max-memory's default: 1 GiB,
                                                               // or a quarter of the memory

constexpr int32_t BATCH_FAVOUR_DEFAULT = 1; // blend favours its first image
constexpr uint32_t BATCH_NO_WEIGHT = 0;     // an image's weight is the default one
constexpr uint32_t BATCH_MAX_WEIGHT = 1000; // --weight and NAME:W take 1 to 1000

// The command line, taken apart. The text pointers point into argv; the image
// names are copies (those read with -@ have no other home).
struct BatchRequest {
    int16_t action;
    const PalOperation *operation;   // null unless action is BATCH_ACTION_RUN
    int32_t colours;                 // -n, or BATCH_NO_COLOURS
    const char *palette;             // -p: the default palette, or null
    const char *folder;              // -o, or null for the current folder
    const char *palette_out;         // -P: the palette file's path, or null
    const char *palette_format;      // --palette-format NAME, or null: by the file's extension
    int16_t palette_bits;            // --palette-bits: 6 or 8, 0: by a raw palette's values
    const char *reserve;             // --reserve LIST, or null
    PalReserved reserved;            // the entries LIST names (none without it)
    int16_t keep_names;              // -k
    int16_t in_place;                // --in-place (only with -k)
    int16_t no_clobber;              // -N
    int16_t verbose;                 // -v
    int16_t summary;                 // -s
    int16_t quality;                 // -q: the best-quality mode
    int16_t dither_given;            // --dither
    float dither;                    // its LEVEL, 0 to 1 (1 when left out); 0 without it
    int16_t jobs;                    // -j: threads for the per-image work (1: none)
    int16_t image_format;            // --format: FmtImageKind + 1; 0: each input's format
    int16_t png_auto;                // --png-bits auto
    int64_t max_memory;              // --max-memory: bytes one image may take in -q --dither
    std::string max_memory_text;     // that limit as given, or the default's (such as "1G")
    int16_t max_memory_given;        // 1: --max-memory was given
    int16_t null_lists;              // -0: the -@ lists are separated by NUL bytes
    int16_t no_wait;                 // --no-wait: fail when another run writes into a folder
    std::vector<const char *> lists; // -@ files in order ("-": standard input)
    std::vector<std::string> images; // command-line names, then the lists' names
    PalPins pins;                    // --key-colour, --key-index, --fixed, --range (none: zero)
    int16_t alpha_cut_given;         // --alpha-cut was given
    int16_t alpha_cut;               // its N: truecolour alpha below it is transparent
    int32_t favour = BATCH_FAVOUR_DEFAULT;     // --favour: the first this many images count ten
                                               // times (blend -q)
    int16_t favour_given = 0;                  // 1: --favour was given
    std::vector<uint32_t> weights;             // per image: --weight or a list's NAME:W (blend -q);
                                               // BATCH_NO_WEIGHT where none was given
    uint32_t pending_weight = BATCH_NO_WEIGHT; // --weight waiting for its image name
    int16_t per_folder = 0;                    // --per-folder: a group per folder of inputs
    int32_t group_size = 0;                    // --group-size: groups of this many images; 0 none
    const char *report = nullptr;              // --report FILE, or null
};

// Why the command cannot go on: the exit status and one line for standard
// error (without the program's name and the line feed).
struct BatchOutcome {
    int16_t status; // BATCH_FILE_FAILED or BATCH_REFUSED
    int16_t usage;  // 1: a usage error; the pointer to -h follows the line
    std::string message;
};

// The program's name, in front of every message it prints.
constexpr const char *BATCH_NAME = "huesmith-batch";

// The operations by the word that names them on the command line.
struct BatchOperationWord {
    const char *word;
    const PalOperation *operation;
};
constexpr BatchOperationWord BATCH_OPERATION_WORDS[] = {
    {.word = "squeeze", .operation = &PAL_SQUEEZE},
    {.word = "blend", .operation = &PAL_BLEND},
    {.word = "force", .operation = &PAL_FORCE},
    {.word = "augment", .operation = &PAL_AUGMENT},
};

// The operation the word names; null for any other word.
const PalOperation *batch_operation_of(const char *word);

// The word that names the operation of this kind ("squeeze" ...).
const char *batch_operation_word(const PalOperation &operation);

// Takes the command line apart and checks that the options agree with each
// other, with the operation and with the number of images; reads the -@ lists
// (one name per line, empty lines skipped, "-" standard input; with -0 the
// names are separated by NUL bytes; a NUL byte in a list of lines is a usage
// error naming the list and the line). Returns 1 with
// the request filled in, or 0 with the outcome filled in: a usage error
// (status 2, usage 1) or a list that cannot be read (status 1, usage 0).
// -h/--help or --version before "--" give their action whatever else stands
// on the line. Reads no image and writes nothing.
int batch_parse(int argc, char *const *argv, BatchRequest *request, BatchOutcome *outcome);

// Takes one -@ list's bytes apart into names, appended to names: separated
// by line feeds (empty lines skipped), or with null_separated by NUL bytes
// (empty names skipped; line feeds then belong to the names). A name is never
// cut. Returns 0, or for a NUL byte in a list of lines the number of its line
// (from 1), the names before that line appended.
int64_t batch_split_list(const char *bytes, size_t size, int null_separated,
                         std::vector<std::string> *names);

// The usage text for -h, ending in a line feed.
std::string batch_usage_text();

// The line --version prints: "huesmith-batch VERSION" and a line feed.
std::string batch_version_text();

// Prints the outcome to standard error: "huesmith-batch: MESSAGE", then for a
// usage error the pointer to -h.
void batch_print_outcome(const BatchOutcome &outcome);

// The most images a run of the operation takes with the given -k setting:
// the engine's 40, or no limit (INT32_MAX) for Force and Augment with -k,
// which run 40 at a time.
int32_t batch_max_images(const PalOperation *operation, int keep_names);

// The most images the request's operation takes: batch_max_images, and no
// limit for squeeze with -k (each image on its own), for blend with -q and
// -k (streamed into one histogram), and for blend with -k in groups
// (--per-folder, --group-size), whose runs hold 40 each without -q.
int32_t batch_request_max_images(const BatchRequest &request);

// Whether the request asks for weights: --favour, --weight or a list's NAME:W.
int batch_has_weights(const BatchRequest &request);

// The weight of image `index` (0 up) within a run whose first image is
// `first`: its own --weight or NAME:W, else PAL_FIRST_IMAGE_WEIGHT for the
// run's first --favour images (the first one by default), else
// PAL_LATER_IMAGE_WEIGHT.
uint32_t batch_image_weight(const BatchRequest &request, size_t first, size_t index);
