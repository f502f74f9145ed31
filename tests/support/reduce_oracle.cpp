// The reference colour reduction: each merge rescans every colour against all
// colours before it, then walks every remap entry, then shifts the lists down.
#include "tests/support/reduce_oracle.hpp"

#include <climits>
#include <cstdlib>
#include <cstring>

// Reduces a merged palette by joining one pair of colours at a time until it fits a target length.
// Each merge picks a pair at an exact distance, adds the dropped colour's weight and usage to the
// survivor, repoints the images' remap entries, then closes the gap in the lists. Remaps and lists
// must shift by the same dropped index, or pixels would name the wrong colours.
static int32_t saturated(int64_t sum) {
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

int oracle_distance(const MergedPalette &merged, int a, int b) {
    int sum = 0;
    for (int c = 0; c < 3; c++)
        sum += std::abs(merged.colour[a][c] - merged.colour[b][c]);
    return sum;
}

int oracle_find_partner(const MergedPalette &merged, int k, int distance) {
    for (int j = 0; j < k; j++) {
        if (merged.usage[j] == 0) continue;
        if (oracle_distance(merged, j, k) == distance) return j;
    }
    return -1;
}

// The survivor lies before the dropped colour, so its own index never shifts: with survivor 2 and
// dropped 5, entry 5 becomes 2 and 6 becomes 5.
static void redirect_remaps(ImageSet &images, int survivor, int dropped) {
    int count = images.count < PAL_MAX_IMAGES ? images.count : PAL_MAX_IMAGES;
    for (int slot = 0; slot < count; slot++) {
        for (int16_t &e : images.slot[slot].remap) {
            if (e == dropped)
                e = static_cast<int16_t>(survivor);
            else if (e > dropped)
                e--;
        }
    }
}

static void remove_entry(MergedPalette &merged, int dropped) {
    merged.length--;
    // Length is already one less here: dropping 7 of 10 leaves 9 - 7 = 2 entries to move; dropping
    // the last moves none.
    int behind = merged.length - dropped;
    std::memmove(merged.colour[dropped], merged.colour[dropped + 1], behind * 3);
    std::memmove(&merged.usage[dropped], &merged.usage[dropped + 1], behind * sizeof(int32_t));
    std::memmove(&merged.weight[dropped], &merged.weight[dropped + 1], behind);
}

int oracle_merge_pair(MergedPalette &merged, ImageSet &images, int pass) {
    // Both the start value and the limit: a pair whose weights sum to 300 or more is not merged.
    int best_weight = 300;
    int64_t best_usage = 0;
    int survivor = -1, dropped = -1;
    for (int i = 0; i < merged.length; i++) {
        int f = oracle_find_partner(merged, i, 4 * pass);
        if (f == -1) continue;
        int w = merged.weight[f] + merged.weight[i];
        int64_t u = static_cast<int64_t>(merged.usage[i]) + merged.usage[f];
        // The lightest pair wins, then the least used; on a full tie the earlier i stays.
        if (w < best_weight || (w == best_weight && u < best_usage)) {
            best_weight = w;
            best_usage = u;
            survivor = f;
            dropped = i;
        }
    }
    if (best_weight == 300) return 0;
    merged.weight[survivor] = static_cast<uint8_t>(best_weight);
    merged.weight[dropped] = 0;
    merged.usage[survivor] = saturated(best_usage);
    merged.usage[dropped] = 0;
    redirect_remaps(images, survivor, dropped);
    remove_entry(merged, dropped);
    return 1;
}

int oracle_reduce(MergedPalette &merged, ImageSet &images, int target) {
    if (merged.length <= target) return 1;
    // Distances run 4, 8, up to 32 and must match exactly, so colours 6 apart never merge.
    for (int pass = 1; pass <= 8; pass++) {
        while (oracle_merge_pair(merged, images, pass)) {
            if (merged.length <= target) return 1;
        }
    }
    return 0;
}

void oracle_mark_end(MergedPalette &merged) {
    // At length 255 the marker takes entry 255 and the zeros fill 256 to 511.
    if (merged.length < 0 || merged.length > 255) return;
    std::memcpy(merged.colour[merged.length], PAL_END_MARKER, 3);
    std::memset(merged.colour[merged.length + 1], 0, 256 * 3);
}
