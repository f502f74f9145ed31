// Images past the 32-bit sizes and counts, and memory that runs out: an
// output past 2 GiB is sized in 64 bits, pixel counts past 2^31 are exact and
// the merged usage stops at INT32_MAX, and a file or an output that does not
// fit in memory is refused by name instead of crashing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "tests/unit/pal_test_images.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define HS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HS_TEST_ASAN 1
#endif
#endif

namespace {

using namespace pal_test;
using PalLimits = Engine;

const std::string BATCH = std::string(HS_BINARY_DIR) + "/huesmith-batch";

// A slot of `pixels` literal pixels of index 0 (zero pages of calloc: they
// cost no memory until written) with the marker behind them.
void take_zero_image(PalEngine &engine, int64_t pixels) {
    const int64_t size = FMT_PCX_HEADER_SIZE + pixels + FMT_PCX_TAIL_SIZE;
    PalBuffer buffer(static_cast<uint8_t *>(std::calloc(static_cast<size_t>(size) + 1, 1)));
    ASSERT_TRUE(buffer) << "no memory for the test image";
    const Bytes h = header();
    std::memcpy(buffer.get(), h.data(), h.size());
    buffer[FMT_PCX_HEADER_SIZE + pixels] = FMT_PCX_PALETTE_MARKER;
    ImageSlot &slot = engine.images.slot[0];
    slot.buffer = std::move(buffer);
    slot.size = size;
    slot.palette = slot.buffer.get() + size - FMT_PCX_PALETTE_SIZE;
}

// Every literal 0 written as palette index 255 takes two bytes (193, 255):
// 2^30 + 4096 pixels give an output past 2 GiB, which a 32-bit count wraps.
TEST_F(PalLimits, OutputPast2GiBIsSizedIn64Bits) {
    constexpr int64_t pixels = (int64_t(1) << 30) + 4096;
    take_zero_image(engine, pixels);
    engine.images.slot[0].remap[0] = 255;
    const int64_t size = pal_rewritten_size(engine, 0);
    EXPECT_GT(size, int64_t(INT32_MAX));
    EXPECT_EQ(size, FMT_PCX_HEADER_SIZE + 2 * pixels + 1);
}

// Runs of 63 pixels of index 7, 2^31 + 61 pixels in all: more than a 32-bit
// count holds. The count is exact; the merged usage stops at INT32_MAX.
TEST_F(PalLimits, PixelCountPast2To31IsExactAndTheMergedUsageStopsAtInt32Max) {
    constexpr int64_t runs = (int64_t(1) << 31) / FMT_PCX_MAX_RUN + 1;
    const int64_t size = FMT_PCX_HEADER_SIZE + 2 * runs + FMT_PCX_TAIL_SIZE;
    PalBuffer buffer(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1)));
    ASSERT_TRUE(buffer);
    const Bytes h = header();
    std::memcpy(buffer.get(), h.data(), h.size());
    uint8_t *data = buffer.get() + FMT_PCX_HEADER_SIZE;
    for (int64_t i = 0; i < runs; i++)
        data[2 * i] = FMT_PCX_RUN_FLAG | FMT_PCX_MAX_RUN, data[2 * i + 1] = 7;
    std::memset(data + 2 * runs, 0, FMT_PCX_TAIL_SIZE + 1);
    data[2 * runs] = FMT_PCX_PALETTE_MARKER;
    data[2 * runs + 1 + 3 * 7] = 40; // index 7 is (40, 0, 0)

    int64_t histogram[256];
    pal_count_pixels(buffer.get(), size, histogram);
    EXPECT_EQ(histogram[7], runs * FMT_PCX_MAX_RUN);
    EXPECT_GT(histogram[7], int64_t(INT32_MAX));
    EXPECT_EQ(std::count(histogram, histogram + 256, 0), 255);

    pal_take_image(engine, 0, std::move(buffer), size);
    ASSERT_EQ(engine.merged.length, 1);
    EXPECT_EQ(engine.merged.colour[0][0], 40);
    EXPECT_EQ(engine.merged.usage[0], INT32_MAX);
}

// The address space this process has taken, from /proc/self/status.
int64_t address_space_in_use() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long long kb = -1;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %lld kB", &kb) == 1) break;
    std::fclose(status);
    return kb < 0 ? -1 : int64_t(kb) * 1024;
}

// The program writes each output from its rewritten slot. With no room for
// the rewrite, the write is refused by name with "Cannot allocate memory",
// the slot keeps the image as loaded, and nothing is written. (In a child
// process under an address space limit: 96 MiB more than it has, for a
// rewrite of 128 MiB.)
TEST_F(PalLimits, RewriteWithoutRoomIsRefusedByNameAndLeavesTheSlotAsLoaded) {
#ifdef HS_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than a limit leaves";
#endif
    TempFolder folder;
    const std::string path = folder.file("F1.pcx");
    const pid_t pid = fork();
    if (pid == 0) {
        take_zero_image(engine, int64_t(64) << 20);
        ImageSlot &slot = engine.images.slot[0];
        slot.remap[0] = 255; // every literal 0 becomes two bytes
        const uint8_t *loaded = slot.buffer.get();
        const int64_t size = slot.size;
        const rlim_t room = static_cast<rlim_t>(address_space_in_use() + (int64_t(96) << 20));
        const rlimit limit = {room, room};
        if (!loaded || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        PalFailure failure = {};
        if (pal_write_image_to(engine, 0, path.c_str(), &failure)) _exit(3);
        if (std::strcmp(failure.reason, std::strerror(ENOMEM)) != 0) _exit(4);
        if (path != failure.file) _exit(5);
        if (slot.buffer.get() != loaded || slot.size != size) _exit(6);
        _exit(0);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    // 2: no limit set, 3: written, 4: another reason, 5: another file, 6: slot changed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + folder.path + "')\"").c_str()), 0)
        << "something was written";
}

TEST(PalAddUsage, SumsThatDoNotFitStopAtInt32Max) {
    struct Case {
        int32_t usage;
        int64_t count;
        int32_t sum;
    };
    const Case cases[] = {
        {0, 1, 1},
        {100, 23, 123},
        {INT32_MAX - 1, 1, INT32_MAX},
        {INT32_MAX - 1, 2, INT32_MAX},
        {INT32_MAX, 1, INT32_MAX},
        {5, int64_t(1) << 40, INT32_MAX},
        {INT32_MAX, INT64_MAX - INT32_MAX, INT32_MAX},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pal_add_usage(c.usage, c.count), c.sum) << c.usage << " + " << c.count;
}

// Usage near the top, as many loads of large images leave it (set by hand):
// the next image's pixels, and merged colour 0's extra count of index 0, stop
// at INT32_MAX, and the reduction goes on from there by its own rule.
TEST_F(PalLimits, UsageAddedByLaterImagesStopsAtInt32MaxAndTheReductionKeepsIt) {
    const Bytes file = pcx(literals({0, 0, 1, 1, 1}), {{8, 8, 8}, {12, 8, 8}});
    take(engine, 0, file);
    ASSERT_EQ(engine.merged.length, 2);
    engine.merged.usage[0] = INT32_MAX - 1;
    engine.merged.usage[1] = INT32_MAX - 2;
    take(engine, 1, file);
    EXPECT_EQ(engine.merged.usage[0], INT32_MAX); // + 2, + 2 more for index 0
    EXPECT_EQ(engine.merged.usage[1], INT32_MAX); // + 3
    engine.images.count = 2;
    EXPECT_EQ(pal_reduce(engine, 1), 1);
    EXPECT_EQ(engine.merged.length, 1);
    EXPECT_EQ(engine.merged.usage[0], INT32_MAX);
}

// Runs the batch command in folder with a memory limit: address space
// (ulimit -v) in a plain build; under AddressSanitizer, which reserves a
// huge address space of its own, the allocator's largest allocation instead.
int batch_with_memory(const TempFolder &folder, const std::vector<std::string> &args,
                      int64_t address_space, int largest_mb) {
    const pid_t pid = fork();
    if (pid == 0) {
#ifdef HS_TEST_ASAN
        const char *old = std::getenv("ASAN_OPTIONS");
        const std::string options =
            std::string(old ? old : "") +
            ":allocator_may_return_null=1:max_allocation_size_mb=" + std::to_string(largest_mb);
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        (void)address_space;
#else
        (void)largest_mb;
        const rlimit limit = {static_cast<rlim_t>(address_space),
                              static_cast<rlim_t>(address_space)};
        setrlimit(RLIMIT_AS, &limit);
#endif
        const int err = open(folder.file(".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        if (chdir(folder.path.c_str()) != 0) _exit(126);
        std::vector<char *> argv = {const_cast<char *>(BATCH.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(BATCH.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// What the command told on its error output, less the sanitizer's warning
// lines about the allocations it refused.
std::string command_errors(const TempFolder &folder) {
    const Bytes bytes = read_file(folder.file(".stderr"));
    const std::string text(bytes.begin(), bytes.end());
    std::string told;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, 2, "==") != 0) told += text.substr(at, end - at + 1);
    }
    return told;
}

// A 64 MiB image of black literal pixels, forced to a palette whose only
// black is entry 255: the output takes 128 MiB. It is encoded and written a
// piece at a time, so that room for the input is enough: the output is
// written, byte for byte as without a limit. With no room for the input, the
// input is refused by name, exit status 1, nothing written.
TEST(PalMemory, OutputNeedsNoRoomOfItsOwnAndAFileThatDoesNotFitIsRefusedByName) {
    if (!exists(BATCH)) GTEST_SKIP() << "huesmith-batch is not built";
    constexpr int64_t MIB = int64_t(1) << 20;
    struct Case {
        const char *what;
        int64_t address_space; // plain build
        int largest_mb;        // AddressSanitizer build
        int status;
        const char *message;
    };
    const Case cases[] = {
        {"room for the input only", 160 * MIB, 100, 0, ""},
        {"no room for the input", 48 * MIB, 32, 1,
         "huesmith-batch: in.pcx: Cannot allocate memory\n"},
    };
    for (const Case &c : cases) {
        TempFolder folder;
        write_zero_pcx(folder.file("in.pcx"), 64 * MIB);
        std::string palette;
        for (int i = 0; i < 255; i++)
            palette += "252 252 252\n";
        write_text(folder.file("black.pal"), palette + "0 0 0\n");
        const int status = batch_with_memory(folder, {"force", "-p", "black.pal", "in.pcx"},
                                             c.address_space, c.largest_mb);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status)
            << c.what << ": status " << status;
        EXPECT_EQ(command_errors(folder), c.message) << c.what;
        std::remove(folder.file(".stderr").c_str());
        if (c.status != 0) {
            EXPECT_EQ(
                std::system(
                    ("test \"$(ls -A '" + folder.path + "')\" = \"black.pal\nin.pcx\"").c_str()),
                0)
                << c.what << ": something was written";
            continue;
        }
        // Every black literal became the run of one (193, 255), the marker
        // stayed, the palette is black.pal's.
        const Bytes out = read_file(folder.file("F1.pcx"));
        ASSERT_EQ(out.size(), static_cast<size_t>(128 + 2 * 64 * MIB + 1 + 768)) << c.what;
        const Bytes in = read_file(folder.file("in.pcx"));
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + 128, out.begin()));
        bool runs = true;
        for (int64_t i = 0; runs && i < 64 * MIB; i++)
            runs = out[static_cast<size_t>(128 + 2 * i)] == FMT_PCX_RUN_OF_ONE &&
                   out[static_cast<size_t>(129 + 2 * i)] == 255;
        EXPECT_TRUE(runs) << c.what;
        EXPECT_EQ(out[static_cast<size_t>(128 + 2 * 64 * MIB)], FMT_PCX_PALETTE_MARKER);
        EXPECT_EQ(out[out.size() - 3], 0);
        EXPECT_EQ(out[out.size() - 4], 252);
    }
}

} // namespace
