// Colour reduction. The order of merges is exactly that of a full rescan of all
// pairs for every merge, kept up to date instead of recomputed:
// - while the reduction runs a colour keeps its starting index (its id); a
//   removed colour is only marked dead, so list order stays id order;
// - in each pass every live colour k knows its partner, the first live id
//   j < k of non-zero usage at the pass's distance. Its candidates come sorted
//   from a grid of all colour values (or from a plain scan when the list does
//   not fit the grid), and a partner only ever moves forward among them;
// - a heap holds the pair of every k, keyed by weight sum, usage sum and k;
//   entries whose key went stale are dropped when they come to the top;
// - every colour heads a list of the colours whose partner it is, so that a
//   merge revisits only the pairs whose key it changed;
// - remap tables, the shift of the lists and the stale entries behind the
//   shortened list are written once at the end, from the merge record.
#include "palette/reduce.hpp"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "formats/pcx.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int REDUCE_GRID_SIDE = 64; // component values 0 to 252 in steps of 4
constexpr int REDUCE_GRID_CELLS = REDUCE_GRID_SIDE * REDUCE_GRID_SIDE * REDUCE_GRID_SIDE;
constexpr int REDUCE_MAX_OFFSETS = 4 * PAL_REDUCE_PASSES * PAL_REDUCE_PASSES + 2; // radius 8
constexpr int32_t REDUCE_NONE = -1;
constexpr int REDUCE_KEY_ID_BITS = 14;
constexpr int REDUCE_KEY_USAGE_BITS = 33;
constexpr int64_t REDUCE_KEY_USAGE_BIAS = int64_t(1) << 32; // makes any sum of two int32 >= 0
constexpr uint64_t REDUCE_KEY_NONE = UINT64_MAX;            // the pair cannot merge
static_assert(PAL_MAX_COLOURS <= 1 << REDUCE_KEY_ID_BITS);

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A candidate merge packed into one number whose order is the merge order:
// weight sum (bits 47 up), usage sum plus 2^32 (bits 14 to 46), then the id of
// the colour to drop (bits 0 to 13).
using PairKey = uint64_t;

// What a list entry behind the shortened list holds: the last listed colour as
// it stood when a merge moved the entries down over it.
struct TailEntry {
    uint8_t colour[3];
    int32_t usage;
    uint8_t weight;
};

// Two colours at the distance of the pass, by id.
struct CandidatePair {
    int32_t earlier, later;
};

// A step through the grid: per component, and as a difference of cell numbers.
struct GridOffset {
    int8_t d[3];
    int32_t step;
};

// What one reduction works with, from its start to its result: made for
// each call of pal_reduce and given to every step of it.
struct ReduceWork {
    MergedPalette *merged;                   // the list being reduced
    int32_t start_length;                    // its length before the first merge
    int32_t length;                          // live colours
    int32_t last;                            // highest live id
    int distance;                            // 4 * current pass
    int use_grid;                            // 1: candidates from the grid, 0: plain scan
    uint8_t alive[PAL_MAX_COLOURS];          // 0 once merged away
    int32_t partner[PAL_MAX_COLOURS];        // current partner of a live colour, or REDUCE_NONE
    int32_t cursor[PAL_MAX_COLOURS];         // grid: next candidate position; scan: next id
    int32_t list_start[PAL_MAX_COLOURS + 1]; // candidates of k: list_start[k] .. [k + 1] - 1
    std::vector<CandidatePair> pairs;        // found by the grid, in finding order
    std::vector<int32_t> candidates;         // earlier colours at the pass distance, ascending
    int32_t follower_head[PAL_MAX_COLOURS];  // first colour whose partner this colour is
    int32_t follower_next[PAL_MAX_COLOURS];  // doubly linked through the followers
    int32_t follower_prev[PAL_MAX_COLOURS];
    int32_t parent[PAL_MAX_COLOURS];           // the survivor a dead colour was merged into
    int32_t new_index[PAL_MAX_COLOURS];        // index of a live colour in the final list
    TailEntry tail[PAL_MAX_COLOURS];           // entries behind the final length
    int16_t grid[REDUCE_GRID_CELLS];           // colour value -> id where the occupied bit is set
    uint64_t occupied[REDUCE_GRID_CELLS / 64]; // one bit per grid cell of a live colour
    std::vector<PairKey> heap;                 // candidate pairs, least key on top
};

// ---------------------------------------------------------------------------
// Internal helpers: colours
// ---------------------------------------------------------------------------

static int32_t reduce_saturated(int64_t sum) {
    if (sum > INT32_MAX) return INT32_MAX;
    if (sum < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sum);
}

static int reduce_colour_distance(ReduceWork &work, int a, int b) {
    const uint8_t *x = work.merged->colour[a], *y = work.merged->colour[b];
    return std::abs(x[0] - y[0]) + std::abs(x[1] - y[1]) + std::abs(x[2] - y[2]);
}

static int reduce_grid_cell(const uint8_t *c) {
    constexpr int s = FMT_COMPONENT_SHIFT;
    return ((c[0] >> s) * REDUCE_GRID_SIDE + (c[1] >> s)) * REDUCE_GRID_SIDE + (c[2] >> s);
}

static int32_t reduce_grid_step(int r, int g, int b) {
    return (r * REDUCE_GRID_SIDE + g) * REDUCE_GRID_SIDE + b;
}

static int reduce_grid_holds(ReduceWork &work, int cell) {
    return (work.occupied[cell >> 6] >> (cell & 63)) & 1;
}

static void reduce_grid_release(ReduceWork &work, int cell) {
    work.occupied[cell >> 6] &= ~(uint64_t(1) << (cell & 63));
}

// Enters every colour into the grid. 0 when one has a component that is not a
// multiple of 4 or two are equal: such a list is searched by plain scans.
static int reduce_fill_grid(ReduceWork &work, int length) {
    std::memset(work.occupied, 0, sizeof work.occupied);
    for (int id = 0; id < length; id++) {
        const uint8_t *c = work.merged->colour[id];
        if ((c[0] | c[1] | c[2]) & FMT_COMPONENT_LOW_BITS) return 0;
        int cell = reduce_grid_cell(c);
        if (reduce_grid_holds(work, cell)) return 0;
        work.grid[cell] = static_cast<int16_t>(id);
        work.occupied[cell >> 6] |= uint64_t(1) << (cell & 63);
    }
    return 1;
}

// The grid steps (in units of 4) whose components' absolute values add up to
// radius and whose cell difference is positive: half of the colour values at
// distance 4 * radius, the other half being their opposites. Returns their number.
static int reduce_grid_forward_offsets(int radius, GridOffset *out) {
    int n = 0;
    for (int r = -radius; r <= radius; r++) {
        int rest = radius - std::abs(r);
        for (int g = -rest; g <= rest; g++) {
            int b = rest - std::abs(g);
            for (int sign : {1, -1}) {
                int32_t step = reduce_grid_step(r, g, sign * b);
                if (step > 0) out[n++] = {{int8_t(r), int8_t(g), int8_t(sign * b)}, step};
                if (b == 0) break;
            }
        }
    }
    return n;
}

// Notes every pair of colour k and a live colour at the given grid steps from
// it, as (earlier id, later id), when the earlier one has non-zero usage.
static void reduce_collect_pairs_of(ReduceWork &work, int32_t k, const GridOffset *offsets,
                                    int count, int radius) {
    const uint8_t *c = work.merged->colour[k];
    int at[3] = {c[0] >> 2, c[1] >> 2, c[2] >> 2};
    int inside = 1;
    for (int v : at)
        inside &= v >= radius && v < REDUCE_GRID_SIDE - radius;
    int cell = reduce_grid_cell(c);
    for (int o = 0; o < count; o++) {
        if (!inside) {
            int r = at[0] + offsets[o].d[0], g = at[1] + offsets[o].d[1],
                b = at[2] + offsets[o].d[2];
            if ((r | g | b) < 0 || r >= REDUCE_GRID_SIDE || g >= REDUCE_GRID_SIDE ||
                b >= REDUCE_GRID_SIDE)
                continue;
        }
        int near = cell + offsets[o].step;
        if (!reduce_grid_holds(work, near)) continue;
        int32_t j = work.grid[near], earlier = std::min(j, k), later = std::max(j, k);
        if (work.merged->usage[earlier] != 0) work.pairs.push_back({earlier, later});
    }
}

// Collects, for every live colour k, the earlier live colours of non-zero
// usage at distance 4 * radius, in ascending order: the noted pairs sorted by
// their later colour, then each colour's list by id.
static void reduce_collect_grid_candidates(ReduceWork &work, int radius) {
    GridOffset offsets[REDUCE_MAX_OFFSETS];
    int count = reduce_grid_forward_offsets(radius, offsets);
    work.pairs.clear();
    for (int32_t k = 0; k < work.start_length; k++)
        if (work.alive[k]) reduce_collect_pairs_of(work, k, offsets, count, radius);
    std::fill(work.list_start, work.list_start + work.start_length + 1, 0);
    for (const CandidatePair &p : work.pairs)
        work.list_start[p.later + 1]++;
    for (int32_t k = 0; k < work.start_length; k++)
        work.list_start[k + 1] += work.list_start[k];
    work.candidates.resize(work.pairs.size());
    std::copy(work.list_start, work.list_start + work.start_length, work.cursor);
    for (const CandidatePair &p : work.pairs)
        work.candidates[work.cursor[p.later]++] = p.earlier;
    for (int32_t k = 0; k < work.start_length; k++)
        std::sort(work.candidates.begin() + work.list_start[k],
                  work.candidates.begin() + work.list_start[k + 1]);
}

static int reduce_usable_partner(ReduceWork &work, int32_t j) {
    return work.alive[j] && work.merged->usage[j] != 0;
}

// The next partner of k after its present one: the first candidate further on
// that is still live and of non-zero usage; REDUCE_NONE when none is left.
static int32_t reduce_next_partner(ReduceWork &work, int32_t k) {
    if (work.use_grid) {
        while (work.cursor[k] < work.list_start[k + 1]) {
            int32_t j = work.candidates[work.cursor[k]++];
            if (reduce_usable_partner(work, j)) return j;
        }
        return REDUCE_NONE;
    }
    while (work.cursor[k] < k) {
        int32_t j = work.cursor[k]++;
        if (reduce_usable_partner(work, j) && reduce_colour_distance(work, j, k) == work.distance)
            return j;
    }
    return REDUCE_NONE;
}

// ---------------------------------------------------------------------------
// Internal helpers: pairs
// ---------------------------------------------------------------------------

static void reduce_follow(ReduceWork &work, int32_t k, int32_t j) {
    work.partner[k] = j;
    if (j == REDUCE_NONE) return;
    work.follower_prev[k] = REDUCE_NONE;
    work.follower_next[k] = work.follower_head[j];
    if (work.follower_head[j] != REDUCE_NONE) work.follower_prev[work.follower_head[j]] = k;
    work.follower_head[j] = k;
}

static void reduce_unfollow(ReduceWork &work, int32_t k) {
    int32_t j = work.partner[k];
    if (j == REDUCE_NONE) return;
    int32_t prev = work.follower_prev[k], next = work.follower_next[k];
    if (prev != REDUCE_NONE)
        work.follower_next[prev] = next;
    else
        work.follower_head[j] = next;
    if (next != REDUCE_NONE) work.follower_prev[next] = prev;
    work.partner[k] = REDUCE_NONE;
}

static PairKey reduce_pack_key(int weight, int64_t usage, int32_t id) {
    uint64_t biased = uint64_t(usage + REDUCE_KEY_USAGE_BIAS);
    return (uint64_t(weight) << (REDUCE_KEY_USAGE_BITS + REDUCE_KEY_ID_BITS)) |
           (biased << REDUCE_KEY_ID_BITS) | uint64_t(id);
}

static int reduce_key_weight(PairKey key) {
    return int(key >> (REDUCE_KEY_USAGE_BITS + REDUCE_KEY_ID_BITS));
}

static int64_t reduce_key_usage(PairKey key) {
    uint64_t biased = (key >> REDUCE_KEY_ID_BITS) & ((uint64_t(1) << REDUCE_KEY_USAGE_BITS) - 1);
    return int64_t(biased) - REDUCE_KEY_USAGE_BIAS;
}

static int32_t reduce_key_id(PairKey key) {
    return int32_t(key & ((1u << REDUCE_KEY_ID_BITS) - 1));
}

// The current key of k's pair; REDUCE_KEY_NONE when it cannot merge.
static PairKey reduce_current_key(ReduceWork &work, int32_t k) {
    int32_t f = work.partner[k];
    if (!work.alive[k] || f == REDUCE_NONE) return REDUCE_KEY_NONE;
    const MergedPalette &m = *work.merged;
    int weight = m.weight[f] + m.weight[k];
    if (weight >= PAL_WEIGHT_CEILING) return REDUCE_KEY_NONE;
    return reduce_pack_key(weight, int64_t(m.usage[f]) + m.usage[k], k);
}

static void reduce_offer(ReduceWork &work, int32_t k) {
    PairKey key = reduce_current_key(work, k);
    if (key == REDUCE_KEY_NONE) return;
    work.heap.push_back(key);
    std::push_heap(work.heap.begin(), work.heap.end(), std::greater<PairKey>());
}

// The least pair whose key is still current; 0 when none is left.
static int reduce_take_best(ReduceWork &work, PairKey *best) {
    while (!work.heap.empty()) {
        std::pop_heap(work.heap.begin(), work.heap.end(), std::greater<PairKey>());
        PairKey top = work.heap.back();
        work.heap.pop_back();
        if (reduce_current_key(work, reduce_key_id(top)) == top) {
            *best = top;
            return 1;
        }
    }
    return 0;
}

// Gives every colour whose partner was j its next partner (j died or its usage
// became 0) and offers the new pairs.
static void reduce_move_followers(ReduceWork &work, int32_t j) {
    int32_t k = work.follower_head[j];
    work.follower_head[j] = REDUCE_NONE;
    while (k != REDUCE_NONE) {
        int32_t next = work.follower_next[k];
        reduce_follow(work, k, reduce_next_partner(work, k));
        reduce_offer(work, k);
        k = next;
    }
}

static void reduce_offer_followers(ReduceWork &work, int32_t j) {
    for (int32_t k = work.follower_head[j]; k != REDUCE_NONE; k = work.follower_next[k])
        reduce_offer(work, k);
}

static void reduce_start_pass(ReduceWork &work, int pass) {
    work.distance = 4 * pass;
    work.heap.clear();
    if (work.use_grid) reduce_collect_grid_candidates(work, pass);
    for (int32_t k = 0; k < work.start_length; k++)
        work.follower_head[k] = REDUCE_NONE;
    for (int32_t k = 0; k < work.start_length; k++) {
        work.partner[k] = REDUCE_NONE;
        if (!work.alive[k]) continue;
        work.cursor[k] = work.use_grid ? work.list_start[k] : 0;
        reduce_follow(work, k, reduce_next_partner(work, k));
        reduce_offer(work, k);
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: merging
// ---------------------------------------------------------------------------

// Notes what the entry at the new end of the list keeps once the entries
// behind `dropped` move down over it.
static void reduce_record_tail(ReduceWork &work, int32_t dropped) {
    const MergedPalette &m = *work.merged;
    TailEntry &t = work.tail[work.length - 1];
    int32_t last = work.last;
    std::memcpy(t.colour, m.colour[last], 3);
    t.usage = last == dropped ? 0 : m.usage[last];
    t.weight = last == dropped ? 0 : m.weight[last];
}

static void reduce_merge(ReduceWork &work, PairKey pair) {
    MergedPalette &m = *work.merged;
    int32_t dropped = reduce_key_id(pair), survivor = work.partner[dropped];
    reduce_record_tail(work, dropped);
    m.weight[survivor] = static_cast<uint8_t>(reduce_key_weight(pair));
    m.usage[survivor] = reduce_saturated(reduce_key_usage(pair));
    m.weight[dropped] = 0;
    m.usage[dropped] = 0;
    reduce_unfollow(work, dropped);
    work.alive[dropped] = 0;
    if (work.use_grid) reduce_grid_release(work, reduce_grid_cell(m.colour[dropped]));
    work.parent[dropped] = survivor;
    work.length--;
    while (work.last > 0 && !work.alive[work.last])
        work.last--;
    reduce_move_followers(work, dropped);
    if (m.usage[survivor] == 0)
        reduce_move_followers(work, survivor);
    else
        reduce_offer_followers(work, survivor);
    reduce_offer(work, survivor);
}

// One pass: merges the least pair while one qualifies. 1 as soon as the length
// is at most target.
static int reduce_run_pass(ReduceWork &work, int pass, int target) {
    reduce_start_pass(work, pass);
    PairKey best;
    while (reduce_take_best(work, &best)) {
        reduce_merge(work, best);
        if (work.length <= target) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Internal helpers: writing the result
// ---------------------------------------------------------------------------

static int32_t reduce_final_survivor(ReduceWork &work, int32_t id) {
    int32_t root = id;
    while (!work.alive[root])
        root = work.parent[root];
    while (!work.alive[id]) {
        int32_t up = work.parent[id];
        work.parent[id] = root;
        id = up;
    }
    return root;
}

// Every remap entry as the merges one by one would have left it. Entries below
// 0 never change; entries past the list drop by one per merge.
static void reduce_rewrite_remaps(ReduceWork &work, ImageSet &images) {
    int count = std::min<int>(images.count, PAL_MAX_IMAGES);
    int32_t merges = work.start_length - work.length;
    for (int slot = 0; slot < count; slot++) {
        for (int16_t &e : images.slot[slot].remap) {
            if (e < 0) continue;
            if (e < work.start_length)
                e = static_cast<int16_t>(work.new_index[reduce_final_survivor(work, e)]);
            else
                e = static_cast<int16_t>(e - merges);
        }
    }
}

static void reduce_compact_lists(ReduceWork &work) {
    MergedPalette &m = *work.merged;
    for (int32_t id = 0; id < work.start_length; id++) {
        int32_t to = work.new_index[id];
        if (!work.alive[id] || to == id) continue;
        std::memcpy(m.colour[to], m.colour[id], 3);
        m.usage[to] = m.usage[id];
        m.weight[to] = m.weight[id];
    }
    for (int32_t t = work.length; t < work.start_length; t++) {
        std::memcpy(m.colour[t], work.tail[t].colour, 3);
        m.usage[t] = work.tail[t].usage;
        m.weight[t] = work.tail[t].weight;
    }
    m.length = static_cast<int16_t>(work.length);
}

static void reduce_write_result(ReduceWork &work, ImageSet &images) {
    int32_t next = 0;
    for (int32_t id = 0; id < work.start_length; id++)
        if (work.alive[id]) work.new_index[id] = next++;
    reduce_rewrite_remaps(work, images);
    reduce_compact_lists(work);
}

static void reduce_begin(ReduceWork &work, MergedPalette &merged) {
    work.merged = &merged;
    work.start_length = merged.length;
    work.length = merged.length;
    work.last = merged.length - 1;
    std::memset(work.alive, 1, merged.length);
    work.use_grid = reduce_fill_grid(work, merged.length);
    if (work.use_grid) work.candidates.reserve(size_t(merged.length) * 16);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_reduce(MergedPalette &merged, ImageSet &images, int target) {
    assert(merged.length >= 0 && merged.length <= PAL_MAX_COLOURS);
    if (merged.length <= target) return 1;
    // NOTE: about 1 MB, too much for a thread's stack; made zero.
    const std::unique_ptr<ReduceWork> owned = std::make_unique<ReduceWork>();
    ReduceWork &work = *owned;
    reduce_begin(work, merged);
    int reached = 0;
    for (int pass = 1; pass <= PAL_REDUCE_PASSES && !reached; pass++)
        reached = reduce_run_pass(work, pass, target);
    if (work.length < work.start_length) reduce_write_result(work, images);
    return reached;
}

int pal_reduce(PalEngine &engine, int target) {
    return pal_reduce(engine.merged, engine.images, target);
}

void pal_mark_end(MergedPalette &merged) {
    if (merged.length < 0 || merged.length > 255) return;
    std::memcpy(merged.colour[merged.length], PAL_END_MARKER, 3);
    std::memset(merged.colour[merged.length + 1], 0, 256 * 3);
}

void pal_mark_end(PalEngine &engine) {
    pal_mark_end(engine.merged);
}
