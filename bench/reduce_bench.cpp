// The colour reduction alone, on merged palettes such as a Blend of 4 to 40
// images of 256 distinct colours each brings, down to 256 colours: the fast
// reduction against the step-by-step reference (tests/support). Compare the
// times of the two at the same length for the speed-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "palette/reduce.hpp"
#include "tests/support/reduce_oracle.hpp"

namespace {

struct Input {
    std::unique_ptr<MergedPalette> merged = std::make_unique<MergedPalette>();
    std::unique_ptr<ImageSet> images = std::make_unique<ImageSet>();
};

// `length` distinct colours drawn from a cube of `side` steps of 4 (64: all
// colours), Blend's weights (10 for the first image's 256, 1 for the rest),
// and one slot per 256 colours whose remap table lists its colours.
Input make_input(int length, int side) {
    Input in;
    std::mt19937 rng(12345);
    std::vector<uint8_t> used(side * side * side, 0);
    MergedPalette &m = *in.merged;
    m.length = int16_t(length);
    for (int i = 0; i < length; i++) {
        uint32_t cell;
        do {
            cell = rng() % (side * side * side);
        } while (used[cell]);
        used[cell] = 1;
        m.colour[i][0] = uint8_t(4 * (cell / (side * side)));
        m.colour[i][1] = uint8_t(4 * (cell / side % side));
        m.colour[i][2] = uint8_t(4 * (cell % side));
        m.usage[i] = int32_t(1 + rng() % 5000);
        m.weight[i] = i < 256 ? 10 : 1;
    }
    ImageSet &s = *in.images;
    s.count = int16_t((length + 255) / 256);
    for (int slot = 0; slot < s.count; slot++)
        for (int e = 0; e < 256; e++)
            s.slot[slot].remap[e] = int16_t(std::min(slot * 256 + e, length - 1));
    return in;
}

// The smallest cube side that the colours fill to about a quarter: images
// whose colours crowd together, so that most merges happen in the first passes.
int dense_side(int length) {
    int side = 2;
    while (side < 64 && side * side * side < 4 * length)
        side++;
    return side;
}

// Argument 0: the merged length; argument 1: 1 for crowded colours, 0 for
// colours over the whole cube (many pairs then lie too far apart to merge).
template <int (*Reduce)(MergedPalette &, ImageSet &, int)>
void reduce_to_256(benchmark::State &state) {
    int length = int(state.range(0));
    Input master = make_input(length, state.range(1) ? dense_side(length) : 64);
    Input work;
    for (auto _ : state) {
        state.PauseTiming();
        *work.merged = *master.merged;
        work.images->count = master.images->count; // a set owns its buffers: copy the remaps
        for (int slot = 0; slot < PAL_MAX_IMAGES; slot++)
            std::memcpy(work.images->slot[slot].remap, master.images->slot[slot].remap,
                        sizeof work.images->slot[slot].remap);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Reduce(*work.merged, *work.images, 256));
    }
    state.counters["final_length"] = work.merged->length;
}

int fast(MergedPalette &m, ImageSet &s, int target) {
    return pal_reduce(m, s, target);
}

BENCHMARK(reduce_to_256<fast>)
    ->Name("Fast")
    ->ArgsProduct({{1000, 4000, 10240}, {1, 0}})
    ->Unit(benchmark::kMillisecond);
// The reference is cubic: 10240 colours take many minutes.
BENCHMARK(reduce_to_256<oracle_reduce>)
    ->Name("Reference")
    ->ArgsProduct({{1000, 2000, 4000}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
