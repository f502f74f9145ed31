// The four operations' engine steps, free of the user interface: the target
// length, the merge weights, the reductions of Squeeze and Blend, the fitting
// to the default palette of Force and Augment. palette/runner runs them in
// the order each operation defines. Every step works on the engine it is
// given and on nothing else.
//
// Uses: palette/state (the engine), palette/reduce (the reduction).
#pragma once
#include <cstdint>

#include "palette/state.hpp"

enum class PalOperationKind : int16_t { Squeeze, Blend, Force, Augment };

// What distinguishes the operations.
struct PalOperation {
    PalOperationKind kind;
    const char *load_label;   // prompt word when loading an image
    const char *output_label; // prompt word when naming an output; its first
                              // character starts the default output names
    int16_t min_images, max_images;
    int16_t field_width;     // digits of the length dialog; 0: no length is asked
    int16_t palette_file;    // 1 when the operation writes a palette file
    int16_t default_palette; // 1 when the operation starts by reading the default palette
};

// Fields in order: kind, labels, images from and to, field width, palette
// file, default palette.
constexpr PalOperation PAL_SQUEEZE = {
    PalOperationKind::Squeeze, "Squeeze", "Squoze", 1, 1, 3, 1, 0};
constexpr PalOperation PAL_BLEND = {PalOperationKind::Blend, "Blender", "Blended", 2, 40, 5, 1, 0};
constexpr PalOperation PAL_FORCE = {
    PalOperationKind::Force, "To be forced", "Forced", 1, 40, 0, 0, 1};
constexpr PalOperation PAL_AUGMENT = {
    PalOperationKind::Augment, "To be augmented", "Augmented", 1, 40, 0, 1, 1};

constexpr uint8_t PAL_FIRST_IMAGE_WEIGHT = 10; // Blend: colours of the first image
constexpr uint8_t PAL_LATER_IMAGE_WEIGHT = 1;  // Blend: colours later images added

// Sets the target length from the length the user asked for (above 256 counts
// as 256, below 0 as 0) and returns it.
int pal_set_target_length(PalEngine &engine, int asked);

// Squeeze's reduction: clears the weights of the listed colours, so that the
// result does not depend on an earlier Blend, then reduces to the target.
// Returns 1 when the target was reached, 0 when the reduction fell short.
int pal_squeeze_reduce(PalEngine &engine);

// Whether Blend has to reduce: the merged length is above the target.
int pal_blend_needs_reduction(const PalEngine &engine);
// Blend's reduction: weight 10 for the first image's colours and 1 for the
// others, then the reduction to the target. Returns 1 when it was reached.
int pal_blend_reduce(PalEngine &engine);

// The index of the default entry nearest to merged colour k (sum of squared
// differences; an exact match at once, ties to the lowest index), among the
// entries below the default length that are not reserved. Expects at least
// one such entry (pal_default_has_choice).
int pal_nearest_default(const PalEngine &engine, int k);

// Whether some entry below the default length is not reserved: 1 always when
// nothing is reserved and the length is at least 1.
int pal_default_has_choice(const PalEngine &engine);

// The fitting below goes through the engine's table of merged colour ->
// index in the new palette (its translation).

// Force: every merged colour to its nearest default entry (reserved ones
// passed by), the default
// palette's 768 bytes over the first 256 merged colours (length unchanged),
// and the remap entries of slots 0 .. count - 1 translated.
void pal_force_fit(PalEngine &engine);

// Augment: merged colours missing from the default palette are appended to it
// while it has room (an exact match keeps its entry), the rest go to their
// nearest entry; then the default palette over the first 256 merged colours,
// the merged length set to the default length, the remap entries translated.
// Reserved entries take no colour: the exact-match test and the nearest
// search pass them by, an appended colour goes to the first place at or
// behind the length that is not reserved (the length grows over the
// reserved ones), there is room while such a place is left, and at the end
// the length reaches at least to the last reserved entry, so that every
// reserved entry stands unchanged in the output palette.
void pal_augment_fit(PalEngine &engine);
