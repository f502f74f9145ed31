// Colour reduction: shortens the merged palette to a target length by merging
// pairs of near colours, in eight passes of growing distance, and puts the end
// marker behind a list of fewer than 256 colours.
//
// Uses: palette/state (MergedPalette, ImageSet, PAL_END_MARKER, PalEngine),
// formats/pcx (component precision). Never calls the user interface: falling
// short is a result.
#pragma once
#include "palette/state.hpp"

constexpr int PAL_REDUCE_PASSES = 8;    // pass p merges pairs at distance exactly 4 * p
constexpr int PAL_WEIGHT_CEILING = 300; // a pair whose weight sum reaches it never merges

// Merges pairs of colours of `merged` until its length is at most `target`, and
// rewrites every remap entry of slots 0 .. images.count - 1 to follow the list.
// Distance is the sum of the absolute differences of red, green and blue. Pass
// p (1 to 8) takes, for each colour i, only its first earlier colour f of
// non-zero usage at distance 4 * p, and merges the pair of least weight sum
// (below 300), then least usage sum, then lowest i: f survives with the usage
// sum and the weight sum's low 8 bits, i is removed and the entries behind it
// move down. A pass ends when no pair qualifies; the whole run ends as soon as
// the length is at most `target`. Does nothing when it already is.
// Returns 1 when the length is at most `target`, 0 when the eight passes ran
// out first (the caller tells the user "Well; I tried").
// Expects 0 <= length <= PAL_MAX_COLOURS. A usage sum beyond INT32_MAX is
// stored as INT32_MAX instead of wrapping round to a negative count.
// Its working memory (about 1 MB) is made for the call and freed before it
// returns, so that reductions of different lists may run at once.
// NOTE: the result equals a full rescan of all pairs for every merge, including
// the stale entries left behind the shortened list, but costs a few
// milliseconds for 10240 colours instead of minutes.
int pal_reduce(MergedPalette &merged, ImageSet &images, int target);
// pal_reduce on the engine's merged palette and images.
int pal_reduce(PalEngine &engine, int target);

// When the length is at most 255: the end marker (255, 0, 255) into the entry
// at the length and zeros into the 256 entries behind it. The length stays.
void pal_mark_end(MergedPalette &merged);
// pal_mark_end on the engine's merged palette.
void pal_mark_end(PalEngine &engine);
