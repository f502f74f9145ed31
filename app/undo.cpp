// The undo store.
#include "app/undo.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/path.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *UNDO_FOLDER = "huesmith";

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// One file the current operation is writing or wrote.
struct UndoRecord {
    // Matched as an exact string by undo_before_write and undo_written, so two spellings of one
    // file count as two records.
    std::string path;
    std::string copy; // the copy of the file it replaced; empty: it was created
    // Starts false and is set by undo_written; a record whose write never happened is neither
    // counted nor put back.
    bool written;
};

static struct {
    std::string folder;
    std::vector<UndoRecord> records;
    unsigned copies; // copies made by this process, for their names
} undo;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Makes the cache folder and those above it that are missing. 1, or 0 with errno set.
static int undo_make_folder() {
    const std::string &folder = undo.folder;
    // The errno set here stands in for a failed call's, since the caller reports this failure
    // without a reason text of its own.
    if (folder.empty()) return errno = ENOENT, 0;
    // Starts at 1 so that the leading slash of an absolute path does not give an empty part.
    // "/home/u/.cache" makes "/home", then "/home/u", then the whole, each parent before its
    // child.
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    }
    return 1;
}

// Dropping the records along with the copies is what makes undo_count return 0 afterwards, for
// created files too.
static void undo_remove_copies() {
    for (const UndoRecord &record : undo.records)
        if (!record.copy.empty()) unlink(record.copy.c_str());
    undo.records.clear();
}

// Gives back the one record's file; 1, or 0 with the failure filled in.
static int undo_put_back(const UndoRecord &record, PalFailure *failure) {
    if (record.copy.empty()) {
        // A file that is already gone is the state undo wants, so ENOENT counts as success.
        if (unlink(record.path.c_str()) == 0 || errno == ENOENT) return 1;
        pal_fail(failure, PAL_FAILURE_SYSTEM, record.path.c_str(), nullptr);
        return 0;
    }
    PalBuffer bytes;
    int32_t size = 0;
    PalFailure read_failure = {};
    // The read gets its own failure record, so that the one reported names the user's file and not
    // the copy, and keeps only the reason.
    if (!fmt_read_file(record.copy.c_str(), &bytes, &size, &read_failure)) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, record.path.c_str(), read_failure.reason);
        return 0;
    }
    return fmt_write_file(record.path.c_str(), bytes.get(), size, nullptr, 0, failure);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

std::string undo_cache_folder() {
    const char *cache = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is passed over in favour of HOME.
    if (cache && cache[0] == '/') return fmt_path_join(cache, UNDO_FOLDER);
    const char *home = std::getenv("HOME");
    if (!home || !home[0]) return std::string();
    return fmt_path_join(fmt_path_join(home, ".cache"), UNDO_FOLDER);
}

void undo_set_folder(const std::string &folder) {
    undo.records.clear();
    undo.folder = folder;
}

void undo_begin() {
    undo_remove_copies();
}

int undo_before_write(const char *path, PalFailure *failure) {
    // Copying again would replace the original bytes with what this operation has already written.
    for (const UndoRecord &record : undo.records)
        if (record.path == path) return 1;
    struct stat info = {};
    if (stat(path, &info) != 0) {
        // Only ENOENT shows that the file will be created; after another error its old content is
        // unknown, so the write is refused.
        if (errno != ENOENT) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
        undo.records.push_back(UndoRecord{.path = path, .copy = std::string(), .written = false});
        return 1;
    }
    if (!S_ISREG(info.st_mode)) return 1; // the write refuses it and tells why
    PalBuffer bytes;
    int32_t size = 0;
    PalFailure read_failure = {};
    if (!fmt_read_file(path, &bytes, &size, &read_failure)) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, read_failure.reason);
        return 0;
    }
    if (!undo_make_folder()) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    char name[64];
    // The process id keeps two running programs apart in the shared folder, and the counter, which
    // is never reset, keeps this one's names distinct.
    std::snprintf(name, sizeof name, "copy-%ld-%u", static_cast<long>(getpid()), undo.copies++);
    const std::string copy = fmt_path_join(undo.folder, name);
    PalFailure write_failure = {};
    if (!fmt_write_file(copy.c_str(), bytes.get(), size, nullptr, 0, &write_failure)) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, write_failure.reason);
        return 0;
    }
    // Recorded only once the copy is complete, so a record never names a copy that failed to be
    // written.
    undo.records.push_back(UndoRecord{.path = path, .copy = copy, .written = false});
    return 1;
}

void undo_written(const char *path) {
    for (UndoRecord &record : undo.records)
        if (record.path == path) record.written = true;
}

int undo_count() {
    int n = 0;
    for (const UndoRecord &record : undo.records)
        n += record.written;
    return n;
}

std::vector<PalFailure> undo_run() {
    std::vector<PalFailure> failures;
    for (auto record = undo.records.rbegin(); record != undo.records.rend(); ++record) {
        if (!record->written) continue;
        // Each file has its own failure, and one that fails does not stop the rest.
        PalFailure failure = {};
        if (!undo_put_back(*record, &failure)) failures.push_back(failure);
    }
    // Must follow the loop, which reads both the records and the copies.
    undo_remove_copies();
    return failures;
}

void undo_end() {
    undo_remove_copies();
    // rmdir refuses a folder that still holds something, such as another process's copies, and
    // that result is ignored.
    if (!undo.folder.empty()) rmdir(undo.folder.c_str());
}
