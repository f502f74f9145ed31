// Whole-file reading and safe writing.
#include "formats/fileio.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "formats/messages.hpp"
#include "formats/path.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_MAX_LINKS = 40;            // links in a row, the kernel's own limit
constexpr int64_t PAL_WRITE_PIECE = 1 << 20; // bytes per write call
constexpr int PAL_QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int PAL_MAX_WRITES = 64; // writes in progress at once, on all threads

// The states of a place in the table of writes in progress.
constexpr int PAL_ENTRY_FREE = 0;   // no write
constexpr int PAL_ENTRY_BUSY = 1;   // its temporary file is being made or ended:
                                    // fmt_abandon_write waits for it to leave
constexpr int PAL_ENTRY_ACTIVE = 2; // its temporary file exists, named in temp
constexpr int PAL_ENTRY_GONE = 3;   // fmt_abandon_write removed its temporary file

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// The writes in progress, as a signal handler sees them (fmt_abandon_write):
// one place per write, taken by the thread that makes its temporary file.
static struct {
    struct {
        char temp[FMT_TEMP_SIZE]; // its temporary file, valid while ACTIVE
        std::atomic<int> state;   // PAL_ENTRY_*; whoever turns ACTIVE into another
                                  // state ends the file
    } entry[PAL_MAX_WRITES];
    std::atomic<int> abandoned; // 1 once a signal asked for the end of writing
} pal_pending;
static_assert(std::atomic<int>::is_always_lock_free);

// Held around the two umask calls that read the mask: between them the mask
// is 0, which another thread must not read as the mask.
static std::mutex pal_umask_lock;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Writes all of the bytes to the descriptor, a piece at a time; 0 with errno
// set on failure, or EINTR when the write of that entry was abandoned meanwhile.
static int pal_write_all(int fd, int entry, const uint8_t *bytes, int64_t size) {
    while (size > 0) {
        if (pal_pending.entry[entry].state.load() != PAL_ENTRY_ACTIVE) return errno = EINTR, 0;
        const int64_t piece = size < PAL_WRITE_PIECE ? size : PAL_WRITE_PIECE;
        const ssize_t done = write(fd, bytes, static_cast<size_t>(piece));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return 0;
        }
        bytes += done;
        size -= done;
    }
    return 1;
}

// Holds off the quit signals on this thread (hold 1) or lets them in again
// with the mask as it was (hold 0). Keeps errno.
static void pal_hold_quit_signals(int hold, sigset_t *old) {
    const int saved = errno;
    if (hold) {
        sigset_t quit;
        sigemptyset(&quit);
        for (const int sig : PAL_QUIT_SIGNALS)
            sigaddset(&quit, sig);
        pthread_sigmask(SIG_BLOCK, &quit, old);
    } else {
        pthread_sigmask(SIG_SETMASK, old, nullptr);
    }
    errno = saved;
}

// Takes a free place in the table of writes in progress (BUSY); waits for
// one when all are taken.
static int pal_claim_entry() {
    for (;;) {
        for (int i = 0; i < PAL_MAX_WRITES; i++) {
            int expected = PAL_ENTRY_FREE;
            if (pal_pending.entry[i].state.compare_exchange_strong(expected, PAL_ENTRY_BUSY))
                return i;
        }
        sched_yield();
    }
}

// Makes the temporary file from the template (mkstemp) and records it as a
// write in progress, with the quit signals held off on this thread in
// between. Returns the descriptor with *entry its place, or -1 with errno set
// (EINTR once writing was abandoned).
// NOTE: the place is BUSY while the file is made, so that a signal handled on
// another thread waits for the file's name before it removes what is left.
static int pal_begin_temp(char *temp, int *entry) {
    if (pal_pending.abandoned.load()) return errno = EINTR, -1;
    sigset_t old;
    pal_hold_quit_signals(1, &old);
    const int e = pal_claim_entry();
    auto &place = pal_pending.entry[e];
    int fd = -1;
    if (pal_pending.abandoned.load())
        errno = EINTR;
    else
        fd = mkstemp(temp);
    if (fd >= 0) std::memcpy(place.temp, temp, std::strlen(temp) + 1);
    place.state.store(fd >= 0 ? PAL_ENTRY_ACTIVE : PAL_ENTRY_FREE);
    pal_hold_quit_signals(0, &old);
    *entry = e;
    return fd;
}

// Ends a write in progress: when ok, the temporary file replaces the target,
// else it is removed. A write abandoned meanwhile (its file already gone)
// fails with EINTR. Returns ok, or 0 with errno set.
static int pal_end_temp(int entry, const char *temp, const char *target, int ok) {
    sigset_t old;
    pal_hold_quit_signals(1, &old);
    auto &place = pal_pending.entry[entry];
    int expected = PAL_ENTRY_ACTIVE;
    const bool mine = place.state.compare_exchange_strong(expected, PAL_ENTRY_BUSY);
    if (!mine) errno = EINTR, ok = 0;
    if (ok && rename(temp, target) != 0) ok = 0;
    if (mine && !ok) {
        const int saved = errno;
        unlink(temp);
        errno = saved;
    }
    place.state.store(PAL_ENTRY_FREE);
    pal_hold_quit_signals(0, &old);
    return ok;
}

// Whether the kernel would follow the link at path (info from lstat) on an
// open: the link is the caller's or its folder owner's, or the folder is not
// both sticky and world-writable.
static int pal_may_follow(const char *path, const struct stat &info) {
    char folder[PATH_MAX] = ".";
    const int length = static_cast<int>(fmt_path_folder_length(path));
    if (length > 0) std::snprintf(folder, sizeof folder, "%.*s", length, path);
    struct stat dir;
    if (stat(folder, &dir) != 0) return 0;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return !shared || info.st_uid == geteuid() || info.st_uid == dir.st_uid;
}

// Replaces the link's path in place by what the link names (a relative
// name counts from the link's folder). 0 with errno set when it does not fit.
static int pal_follow_link(char *path) {
    char text[PATH_MAX];
    const ssize_t n = readlink(path, text, sizeof text - 1);
    if (n < 0) return 0;
    text[n] = '\0';
    const int folder = text[0] == '/' ? 0 : static_cast<int>(fmt_path_folder_length(path));
    char joined[PATH_MAX];
    const int needed = std::snprintf(joined, sizeof joined, "%.*s%s", folder, path, text);
    if (needed < 0 || needed >= PATH_MAX) return errno = ENAMETOOLONG, 0;
    std::memcpy(path, joined, static_cast<size_t>(needed) + 1);
    return 1;
}

// Where a write to path lands (PATH_MAX bytes at target): path itself, or
// the end of the links from it, under the rules of fmt_write_file. Returns 1,
// or 0 with the failure filled in (naming path).
static int pal_write_target(const char *path, char *target, PalFailure *failure) {
    const int needed = std::snprintf(target, PATH_MAX, "%s", path);
    if (needed < 0 || needed >= PATH_MAX)
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, FMT_MSG_NAME_TOO_LONG), 0;
    const char *reason = nullptr; // null: the text of errno
    for (int links = 0;; links++) {
        struct stat info;
        if (lstat(target, &info) != 0) {
            if (errno == ENOENT) return 1; // a new file: its folder must exist
            break;
        }
        if (S_ISREG(info.st_mode)) return 1;
        if (S_ISDIR(info.st_mode)) {
            errno = EISDIR;
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            reason = FMT_MSG_NOT_REGULAR;
            break;
        }
        if (links == PAL_MAX_LINKS) {
            errno = ELOOP;
            break;
        }
        if (!pal_may_follow(target, info)) {
            reason = FMT_MSG_SHARED_LINK;
            break;
        }
        if (!pal_follow_link(target)) break;
    }
    pal_fail(failure, PAL_FAILURE_SYSTEM, path, reason);
    return 0;
}

// The permissions the finished file gets: those of the file it replaces, or
// what a plain create would give under the current umask.
static mode_t pal_target_mode(const char *path) {
    struct stat info;
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    const std::lock_guard<std::mutex> hold(pal_umask_lock);
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary name beside path: same folder, ".NAME.XXXXXX".
static int pal_temp_name(char *out, int size, const char *path) {
    const int folder = static_cast<int>(fmt_path_folder_length(path));
    const int needed = std::snprintf(out, static_cast<size_t>(size), "%.*s.%s.XXXXXX", folder, path,
                                     path + folder);
    return needed > 0 && needed < size;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_fail(PalFailure *failure, int kind, const char *file, const char *reason) {
    if (!failure) return;
    const char *text = reason ? reason : std::strerror(errno);
    failure->kind = static_cast<int16_t>(kind);
    std::snprintf(failure->file, sizeof failure->file, "%s", file ? file : "");
    std::snprintf(failure->reason, sizeof failure->reason, "%s", text);
}

int fmt_read_file(const char *path, PalBuffer *buffer, int32_t *size, PalFailure *failure) {
    // NOTE: O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    struct stat info;
    int ok = fstat(fd, &info) == 0;
    const char *reason = nullptr; // null: the text of errno
    if (ok && S_ISDIR(info.st_mode)) errno = EISDIR, ok = 0;
    if (ok && !S_ISREG(info.st_mode)) reason = FMT_MSG_NOT_REGULAR, ok = 0;
    if (ok && info.st_size > INT32_MAX - 1) errno = EFBIG, ok = 0;
    const int32_t total = ok ? static_cast<int32_t>(info.st_size) : 0;
    PalBuffer bytes(ok ? static_cast<uint8_t *>(std::malloc(static_cast<size_t>(total) + 1))
                       : nullptr);
    if (ok && !bytes) errno = ENOMEM, ok = 0;
    int32_t got = 0;
    while (ok && got < total) {
        const ssize_t done = read(fd, bytes.get() + got, static_cast<size_t>(total - got));
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) ok = 0;
        if (done == 0) errno = EIO, ok = 0; // the file shrank while it was read
        if (done > 0) got += static_cast<int32_t>(done);
    }
    if (!ok) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, reason);
        close(fd);
        return 0;
    }
    close(fd);
    *buffer = std::move(bytes);
    *size = total;
    return 1;
}

int fmt_write_file(const char *path, const uint8_t *first, int64_t first_size,
                   const uint8_t *second, int64_t second_size, PalFailure *failure) {
    FmtFileWriter writer;
    if (!fmt_write_begin(path, &writer, failure)) return 0;
    fmt_write_piece(&writer, first, first_size);
    fmt_write_piece(&writer, second, second_size);
    return fmt_write_end(&writer, failure);
}

int fmt_write_begin(const char *path, FmtFileWriter *writer, PalFailure *failure) {
    writer->path = path;
    writer->error = 0;
    writer->fd = -1;
    if (!pal_write_target(path, writer->target, failure)) return 0;
    // NOTE: the new file replaces the target by renaming, which the folder
    // allows even where the file itself is protected; a target that could not
    // be opened for writing is refused as such.
    if (access(writer->target, F_OK) == 0 && access(writer->target, W_OK) != 0)
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    if (!pal_temp_name(writer->temp, sizeof writer->temp, writer->target))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, FMT_MSG_NAME_TOO_LONG), 0;
    writer->mode = pal_target_mode(writer->target);
    writer->fd = pal_begin_temp(writer->temp, &writer->entry);
    if (writer->fd < 0) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    return 1;
}

int fmt_write_piece(FmtFileWriter *writer, const uint8_t *bytes, int64_t size) {
    if (writer->error) return 0;
    if (pal_write_all(writer->fd, writer->entry, bytes, size)) return 1;
    writer->error = errno;
    return 0;
}

void fmt_write_flush(FmtFileWriter *writer) {
    if (!writer->error) sync_file_range(writer->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int fmt_write_end(FmtFileWriter *writer, PalFailure *failure) {
    int ok = !writer->error;
    if (!ok) errno = writer->error;
    // NOTE: the write-back starts here, while this thread sets the mode, and
    // fsync waits for it; a file system that cannot start it early is left to
    // fsync alone.
    if (ok) sync_file_range(writer->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ok = ok && fchmod(writer->fd, static_cast<mode_t>(writer->mode)) == 0 && fsync(writer->fd) == 0;
    if (close(writer->fd) != 0) ok = 0;
    writer->fd = -1;
    if (!pal_end_temp(writer->entry, writer->temp, writer->target, ok))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, writer->path, nullptr), 0;
    return 1;
}

void fmt_abandon_write() {
    const int saved = errno;
    pal_pending.abandoned.store(1);
    for (auto &place : pal_pending.entry) {
        for (;;) {
            int state = place.state.load();
            if (state == PAL_ENTRY_BUSY) continue; // another thread is making or ending it
            if (state != PAL_ENTRY_ACTIVE) break;
            if (place.state.compare_exchange_strong(state, PAL_ENTRY_GONE)) {
                unlink(place.temp);
                break;
            }
        }
    }
    errno = saved;
}
