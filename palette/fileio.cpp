// Whole-file reading and writing for the palette engine.
#include "palette/fileio.hpp"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "palette/messages.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_MAX_LINKS = 40;            // links in a row, the kernel's own limit
constexpr int PAL_TEMP_SIZE = PATH_MAX + 16; // a target's path, its dot and suffix
constexpr int64_t PAL_WRITE_PIECE = 1 << 20; // bytes per write call
constexpr int PAL_QUIT_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

// The write in progress, as a signal handler sees it (pal_abandon_write).
static struct {
    char temp[PAL_TEMP_SIZE];   // its temporary file, valid while active is 1
    std::atomic<int> active;    // 1 from the temporary file's making to its end;
                                // whoever turns it to 0 ends the file
    std::atomic<int> abandoned; // 1 once a signal asked for the end of writing
} pal_pending;
static_assert(std::atomic<int>::is_always_lock_free);

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Writes all of the bytes to the descriptor, a piece at a time; 0 with errno
// set on failure, or EINTR when the write was abandoned meanwhile.
static int pal_write_all(int fd, const uint8_t *bytes, int64_t size) {
    while (size > 0) {
        if (!pal_pending.active.load()) return errno = EINTR, 0;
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

// Makes the temporary file from the template (mkstemp) and records it as the
// write in progress, with the quit signals held off in between. Returns the
// descriptor, or -1 with errno set (EINTR once writing was abandoned).
static int pal_begin_temp(char *temp) {
    if (pal_pending.abandoned.load()) return errno = EINTR, -1;
    sigset_t old;
    pal_hold_quit_signals(1, &old);
    const int fd = mkstemp(temp);
    if (fd >= 0) {
        std::memcpy(pal_pending.temp, temp, std::strlen(temp) + 1);
        pal_pending.active.store(1);
    }
    pal_hold_quit_signals(0, &old);
    return fd;
}

// Ends the write in progress: when ok, the temporary file replaces the
// target, else it is removed. A write abandoned meanwhile (its file already
// gone) fails with EINTR. Returns ok, or 0 with errno set.
static int pal_end_temp(const char *temp, const char *target, int ok) {
    sigset_t old;
    pal_hold_quit_signals(1, &old);
    const int mine = pal_pending.active.exchange(0);
    if (!mine) errno = EINTR, ok = 0;
    if (ok && rename(temp, target) != 0) ok = 0;
    if (mine && !ok) {
        const int saved = errno;
        unlink(temp);
        errno = saved;
    }
    pal_hold_quit_signals(0, &old);
    return ok;
}

// The length of path's folder part, its last '/' included (0: no folder).
static int pal_folder_length(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? static_cast<int>(slash - path) + 1 : 0;
}

// Whether the kernel would follow the link at path (info from lstat) on an
// open: the link is the caller's or its folder owner's, or the folder is not
// both sticky and world-writable.
static int pal_may_follow(const char *path, const struct stat &info) {
    char folder[PATH_MAX] = ".";
    const int length = pal_folder_length(path);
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
    const int folder = text[0] == '/' ? 0 : pal_folder_length(path);
    char joined[PATH_MAX];
    const int needed = std::snprintf(joined, sizeof joined, "%.*s%s", folder, path, text);
    if (needed < 0 || needed >= PATH_MAX) return errno = ENAMETOOLONG, 0;
    std::memcpy(path, joined, static_cast<size_t>(needed) + 1);
    return 1;
}

// Where a write to path lands (PATH_MAX bytes at target): path itself, or
// the end of the links from it, under the rules of pal_write_file. Returns 1,
// or 0 with the failure filled in (naming path).
static int pal_write_target(const char *path, char *target, PalFailure *failure) {
    const int needed = std::snprintf(target, PATH_MAX, "%s", path);
    if (needed < 0 || needed >= PATH_MAX)
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_NAME_TOO_LONG), 0;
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
            reason = PAL_MSG_NOT_REGULAR;
            break;
        }
        if (links == PAL_MAX_LINKS) {
            errno = ELOOP;
            break;
        }
        if (!pal_may_follow(target, info)) {
            reason = PAL_MSG_SHARED_LINK;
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
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The temporary name beside path: same folder, ".NAME.XXXXXX".
static int pal_temp_name(char *out, int size, const char *path) {
    const int folder = pal_folder_length(path);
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

int pal_read_file(const char *path, PalBuffer *buffer, int32_t *size, PalFailure *failure) {
    // NOTE: O_NONBLOCK keeps the open of a named pipe from waiting for a writer.
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    struct stat info;
    int ok = fstat(fd, &info) == 0;
    const char *reason = nullptr; // null: the text of errno
    if (ok && S_ISDIR(info.st_mode)) errno = EISDIR, ok = 0;
    if (ok && !S_ISREG(info.st_mode)) reason = PAL_MSG_NOT_REGULAR, ok = 0;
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

int pal_write_file(const char *path, const uint8_t *first, int64_t first_size,
                   const uint8_t *second, int64_t second_size, PalFailure *failure) {
    char target[PATH_MAX];
    if (!pal_write_target(path, target, failure)) return 0;
    // NOTE: the new file replaces the target by renaming, which the folder
    // allows even where the file itself is protected; a target that could not
    // be opened for writing is refused as such.
    if (access(target, F_OK) == 0 && access(target, W_OK) != 0)
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    char temp[PAL_TEMP_SIZE];
    if (!pal_temp_name(temp, sizeof temp, target))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_NAME_TOO_LONG), 0;
    const mode_t mode = pal_target_mode(target);
    const int fd = pal_begin_temp(temp);
    if (fd < 0) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    int ok = pal_write_all(fd, first, first_size) && pal_write_all(fd, second, second_size) &&
             fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) ok = 0;
    if (!pal_end_temp(temp, target, ok))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    return 1;
}

void pal_abandon_write() {
    const int saved = errno;
    pal_pending.abandoned.store(1);
    if (pal_pending.active.exchange(0) == 1) unlink(pal_pending.temp);
    errno = saved;
}

int pal_join_path(char *out, int size, const char *folder, const char *name) {
    const size_t length = std::strlen(folder);
    const char *between = (length == 0 || folder[length - 1] == '/') ? "" : "/";
    const int needed =
        std::snprintf(out, static_cast<size_t>(size), "%s%s%s", folder, between, name);
    if (needed < 0 || needed >= size) {
        if (size > 0) out[0] = '\0';
        return 0;
    }
    return 1;
}
