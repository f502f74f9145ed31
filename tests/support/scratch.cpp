// A folder of the process's own for the files unit tests write.
#include "tests/support/scratch.hpp"

#include <unistd.h>

#include <filesystem>

namespace {

// mkdtemp makes the folder when the static in test_scratch_folder is first built, and the
// destructor removes it with its contents at normal exit.
struct ScratchFolder {
    std::string path;
    pid_t owner = getpid();
    ScratchFolder() {
        char pattern[] = "/tmp/hs_unit_XXXXXX";
        const char *made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // If mkdtemp failed, path is /tmp itself, and remove_all would delete what other programs
        // keep there.
        if (getpid() == owner && path != "/tmp") std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

const std::string &test_scratch_folder() {
    static const ScratchFolder folder;
    return folder.path;
}

std::string test_scratch_file(const std::string &name) {
    return test_scratch_folder() + "/" + name;
}
