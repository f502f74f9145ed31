// The colour reduction written out step by step, with a full rescan of every
// pair for each merge: the reference that the fast reduction (palette/reduce)
// must match entry for entry. Cubic in the list length; for tests and
// benchmarks only.
//
// Uses: palette/state (MergedPalette, ImageSet, PAL_END_MARKER).
#pragma once
#include "palette/state.hpp"

// Sum of the absolute differences of red, green and blue of colours a and b.
int oracle_distance(const MergedPalette &merged, int a, int b);
// The first colour j < k with a usage other than 0 at exactly the given
// distance from colour k; -1 when there is none.
int oracle_find_partner(const MergedPalette &merged, int k, int distance);
// Merges the one pair that the scan of pass `pass` (distance 4 * pass) picks,
// updates the remap tables of slots 0 .. images.count - 1 and removes the
// dropped colour. 1 after a merge, 0 when no pair qualifies.
int oracle_merge_pair(MergedPalette &merged, ImageSet &images, int pass);
// Passes 1 to 8 until the length is at most target: 1 when it got there, 0
// when the passes ran out first.
int oracle_reduce(MergedPalette &merged, ImageSet &images, int target);
// The end marker behind a list of fewer than 256 colours, zeros behind it.
void oracle_mark_end(MergedPalette &merged);
