// The palette engine's state: the set of loaded images, the merged palette
// of the colours they use, the default palette and the length asked for,
// gathered in one record that every step of the engine is given by
// reference. Each record is an engine of its own: two records share no
// state, so that the interactive program's one instance (pal_engine), the
// batch command's and the tests' own engines can run one after the other,
// one between the steps of another, or on different threads at once (one
// engine on one thread at a time, besides the threads of its own runs).
// NOTE: runs at once still share the process's table of files being written
// (formats/fileio, 64 places), where the threads of a run hold each of its
// outputs open until all are written: runs on threads at once that write
// more than 64 outputs between them wait for each other without end.
//
// Uses: formats/fileio (PalBuffer), formats/images (an image's format and
// exact palette), palette/reserve (the reserved entries), palette/distance
// (the best-quality mode's nearest-entry finder), palette/dither (the
// outputs' dither).
#pragma once
#include <cstdint>
#include <memory>

#include "formats/fileio.hpp"
#include "formats/images.hpp"
#include "palette/dither.hpp"
#include "palette/distance.hpp"
#include "palette/pins.hpp"
#include "palette/reserve.hpp"

constexpr int PAL_MAX_IMAGES = 40;                    // image slots 0 to 39
constexpr int PAL_MAX_COLOURS = PAL_MAX_IMAGES * 256; // merged colours 40 images can bring

// The colour (255, 0, 255) that ends a palette of fewer than 256 colours. It is
// never a real merged colour: real components are multiples of 4.
constexpr uint8_t PAL_END_MARKER[3] = {255, 0, 255};

// One image slot.
struct ImageSlot {
    PalBuffer buffer;      // the whole file as read; null until first used;
                           // after rewriting: header, re-encoded data, copied marker, no palette
    int64_t size;          // bytes in buffer (a rewritten image may pass 2 GiB)
    uint8_t *palette;      // buffer + size - 768 after a load: 256 x (r, g, b), low 2 bits clear;
                           // null after rewriting
    int16_t remap[256];    // per palette index used by the image: its merged colour index
    uint64_t digest;       // of the bytes as loaded, kept while the buffer is released
                           // (pal_release_image) to tell the same file when it is read again
    FmtImageOrigin origin; // the file's format; for one other than PCX (whose pixels the
                           // buffer holds as a PCX) its exact palette, transparency, timing
    FmtTruecolourImage direct; // a truecolour file's own pixels while the run keeps them
                               // (engine.truecolour.keep_pixels), with the buffer; else empty
};

struct ImageSet {
    ImageSlot slot[PAL_MAX_IMAGES];
    int16_t count; // slots 0 .. count-1 take part in the current operation (set by the runner)
};

struct MergedPalette {
    uint8_t colour[PAL_MAX_COLOURS][3]; // distinct colours, components multiples of 4;
                                        // the first 256 entries are the output palette
    int32_t usage[PAL_MAX_COLOURS];     // pixels using the colour; never 0 for a listed colour
    uint8_t weight[PAL_MAX_COLOURS];    // merge weight (set by Blend, changed by the reduction)
    int16_t length;                     // number of listed colours
    int16_t first_length;               // length right after slot 0 was loaded
};

struct DefaultPalette {
    uint8_t colour[256][3];
    int16_t length;
    uint8_t exact[256][3]; // the colours as the file gave them, all 8 bits (palette/palfile)
    int16_t exact_length;  // the entries of exact the file gave
};

constexpr int PAL_LOOKUP_KEYS = 64 * 64 * 64; // colours of 6-bit precision

// Where each colour of 6-bit precision first stands in the merged list
// (palette/imageset): an entry counts only when its stamp is the current
// generation; it is rebuilt from the list at every load.
struct PalMergeLookup {
    uint32_t stamp[PAL_LOOKUP_KEYS]; // generation that wrote the entry
    int16_t index[PAL_LOOKUP_KEYS];  // merged index of the colour
    uint32_t generation;             // current generation; 0 is never current
};

// The entries of the output palette that colours may go to in the
// best-quality mode, packed (palette/quality).
struct PalQualityUsable {
    uint8_t colour[256][3];
    int16_t entry[256]; // each one's index in the output palette
    int length;
};

// What the best-quality mode keeps from the load to the output (palette/quality).
struct PalQualityState {
    uint8_t source[PAL_MAX_IMAGES][256][3]; // each slot's palette, all 8 bits
    int64_t counts[PAL_MAX_IMAGES][256];    // each slot's pixels per index
    PalQualityUsable usable;                // set by pal_quality_fit
    std::unique_ptr<PalNearest> nearest;    // of usable's colours (cells), set by pal_quality_fit
};

// The exact 8-bit colour of each colour of 6-bit precision that the
// images of the current operation bring: the first of them, in the order of
// the slots and of their palettes (palette/imageset). An entry counts only
// when its stamp is the current generation, which loading slot 0 moves on.
struct PalExactColours {
    uint32_t stamp[PAL_LOOKUP_KEYS];
    uint8_t rgb[PAL_LOOKUP_KEYS][3];
    uint32_t generation;
};

// How the outputs are written (set by the runner before them).
struct PalOutputPlan {
    int16_t format;   // 0: each in its input's format; else FmtImageKind + 1
    int16_t png_auto; // 1: a PNG at the fewest bits that hold its palette, else 8 bits
    int16_t length;   // the entries of the operation's palette (palette/runner)
    int16_t exact;    // 1: the palette's colours are written as the images' exact colours
};

// How truecolour images are made indexed at their load (palette/imageset's
// pal_truecolour_prepare sets it before the images of a run are loaded).
struct PalTruecolourLoad {
    int16_t alpha_cut_set;  // 0: the default cut (FMT_ALPHA_CUT_DEFAULT)
    int16_t alpha_cut;      // else pixels of alpha below it are transparent
    int16_t nearest_length; // 0: the images' own colours; else (Force) each pixel goes to
    FmtRgb8 nearest[256];   // its nearest of these entries of the default palette,
    uint8_t skip[256];      // leaving out those whose flag is set (the reserved entries)
    int16_t keep_pixels;    // 1: each slot keeps its truecolour pixels with its buffer
};

// How the outputs' pixels reach the output palette beyond the remap tables
// (palette/mapping), set after the palette's choice.
struct PalMapState {
    int16_t quality;                     // 1: the source colours with all 8 bits (-q)
    int16_t dithered;                    // 1: each output is dithered (pal_map_write_dithered)
    PalDither dither;                    // how
    std::unique_ptr<PalNearest> nearest; // the output palette's finder for the dither
    uint8_t final_of[256];               // per entry the dither gives: its place in the order
    PalDistance distance;                // of the best-quality mode's last k-means rounds
    uint8_t depth[3];                    // bits of the target's components (0: 8) for the
                                         // best-quality mode's histogram
    int16_t direct_plain; // 1: the slots that keep truecolour pixels are written from them,
                          // each pixel at its nearest entry (pal_map_direct)
};

// What one operation leaves for the next: nothing is cleared between
// operations except what loading slot 0 resets (the merged length), so
// weights, unused remap entries and the default palette carry over.
struct PalEngine {
    ImageSet images;                      // the images of the current operation, slot 0 up
    MergedPalette merged;                 // their colours; rebuilt by every operation
    DefaultPalette default_palette;       // read by Force and Augment, extended by Augment
    int16_t target_length;                // the palette length asked for by Squeeze and Blend
    PalReserved reserved;                 // default entries Force and Augment give no image colour
                                          // (set by the batch command's --reserve; none by default)
    int16_t translation[PAL_MAX_COLOURS]; // Force, Augment: merged colour -> its index in the
                                          // new palette (palette/operations)
    PalMergeLookup lookup;                // the merge's colour lookup (palette/imageset)
    PalQualityState quality;              // the best-quality mode's images (palette/quality)
    PalExactColours exact;                // the images' exact colours (palette/imageset)
    PalOutputPlan output;                 // how the outputs are written (palette/rewrite)
    PalPins pins;                         // the pinned entries asked for (the batch command's
                                          // --key-colour, --key-index, --fixed, --range)
    PalSlotColours slot_colours;          // the slots' colours as merged (palette/keys)
    PalPinRun pin_run;                    // the run's pins between load and output (palette/keys)
    PalTruecolourLoad truecolour;         // how truecolour images are loaded (palette/imageset)
    PalMapState map;                      // dithering and order of the outputs (palette/mapping)
};
static_assert(PAL_PIN_SLOTS == PAL_MAX_IMAGES);

// The interactive program's engine, written only by the palette engine
// (palette/*) through the functions given it; all zero at program start. The
// batch command and the tests make engines of their own. A PalEngine is
// large (about 2 MB): make others with std::make_unique<PalEngine>(), which
// starts them all zero as at program start.
extern PalEngine pal_engine;

// The engine as at program start: every file buffer freed, everything zero.
void pal_reset(PalEngine &engine);

// Frees the file buffers of all slots (program end); the rest stays.
void pal_free_images(PalEngine &engine);
