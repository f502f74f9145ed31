// Every stored input of every fuzz target, replayed through the target's own
// entry: the seeds of corpus/<target>/ and the inputs that once found a fault,
// regressions/<target>/. A target ends the process on a broken promise, and
// the sanitizer build catches memory errors, so a pass means every input ran
// clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> stored_inputs(const std::string &target) {
    std::vector<fs::path> files;
    for (const char *kind : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(HS_SOURCE_DIR) / "tests" / "fuzz" / kind / target;
        std::error_code error;
        for (const auto &entry : fs::directory_iterator(dir, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> read_bytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> target_names() {
    std::vector<std::string> names;
    for (const FuzzTarget &t : fuzz_targets())
        names.push_back(t.name);
    return names;
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzReplay, EveryStoredInputRunsClean) {
    FuzzEntry entry = nullptr;
    for (const FuzzTarget &t : fuzz_targets())
        if (t.name == GetParam()) entry = t.entry;
    ASSERT_NE(entry, nullptr);
    const std::vector<fs::path> files = stored_inputs(GetParam());
    ASSERT_FALSE(files.empty()) << "no seeds for " << GetParam();
    for (const fs::path &file : files) {
        SCOPED_TRACE(file.string());
        const std::vector<uint8_t> bytes = read_bytes(file);
        // An exact-size copy on the heap, as libFuzzer hands an input over.
        const std::unique_ptr<uint8_t[]> input(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::copy(bytes.begin(), bytes.end(), input.get());
        EXPECT_EQ(entry(input.get(), bytes.size()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(target_names()),
                         [](const auto &info) { return info.param; });

} // namespace
