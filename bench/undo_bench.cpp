// The undo store's cost for one replaced file of 1, 16 and 64 MiB: the copy
// kept before the file is written, and the undo that puts it back (both
// written in one step and waited for on the disk, as every write is).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/undo.hpp"

namespace {

namespace fs = std::filesystem;

// A folder of the benchmark's own under the temporary folder, with a file of
// the given size in it and the cache folder beside it.
struct UndoBench {
    explicit UndoBench(int64_t size) {
        root = fs::temp_directory_path() / ("huesmith-undo-bench-" + std::to_string(getpid()));
        fs::create_directories(root);
        file = (root / "image.pcx").string();
        std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
        undo_set_folder((root / "cache").string());
    }
    ~UndoBench() {
        undo_end();
        fs::remove_all(root);
    }
    fs::path root;
    std::string file;
};

void BM_KeepACopy(benchmark::State &state) {
    UndoBench bench(state.range(0) << 20);
    for (auto _ : state) {
        undo_begin();
        PalFailure failure = {};
        benchmark::DoNotOptimize(undo_before_write(bench.file.c_str(), &failure));
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

void BM_KeepACopyAndUndo(benchmark::State &state) {
    UndoBench bench(state.range(0) << 20);
    for (auto _ : state) {
        undo_begin();
        PalFailure failure = {};
        undo_before_write(bench.file.c_str(), &failure);
        undo_written(bench.file.c_str());
        benchmark::DoNotOptimize(undo_run());
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

BENCHMARK(BM_KeepACopy)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeepACopyAndUndo)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
