// Whole-file reading and safe writing.
#include "formats/fileio.hpp"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/file.h>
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
constexpr int PAL_MAX_WRITES = 64;       // writes in progress at once, on all threads
constexpr int PAL_TEMP_TRIES = 100;      // unique names tried for a temporary file's link
constexpr mode_t PAL_TEMP_MODE = 0600;   // an unfinished file is the caller's alone
constexpr time_t PAL_STALE_SECONDS = 60; // a left temporary file older than this is removed
constexpr const char *PAL_PROC_FD = "/proc/self/fd/";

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

// 1: every file is put in place only where no file of its name exists.
static std::atomic<int> pal_no_replace;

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

// Fills the XXXXXX at the end of the template with random letters.
static void pal_fill_unique(char *temp) {
    static constexpr char LETTERS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::minstd_rand random(static_cast<uint32_t>(
        std::random_device{}() ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&random))));
    char *x = temp + std::strlen(temp) - FMT_TEMP_UNIQUE;
    for (int i = 0; i < FMT_TEMP_UNIQUE; i++)
        x[i] = LETTERS[random() % (sizeof LETTERS - 1)];
}

// Makes the temporary file and records it as a write in progress, with the
// quit signals held off on this thread in between: a file without a name
// (O_TMPFILE) in the folder of the template, or where the file system has no
// such files one named by the template (mkstemp; the name then stays in temp).
// Returns the descriptor with *entry its place and *named set, or -1 with
// errno set (EINTR once writing was abandoned).
// NOTE: the place is BUSY while the file is made, so that a signal handled on
// another thread waits for the file's name before it removes what is left.
static int pal_begin_temp(char *temp, int *entry, int *named) {
    if (pal_pending.abandoned.load()) return errno = EINTR, -1;
    sigset_t old;
    pal_hold_quit_signals(1, &old);
    const int e = pal_claim_entry();
    auto &place = pal_pending.entry[e];
    int fd = -1;
    *named = 0;
    if (pal_pending.abandoned.load()) {
        errno = EINTR;
    } else {
        const int length = static_cast<int>(fmt_path_folder_length(temp));
        const std::string folder =
            length > 0 ? std::string(temp, static_cast<size_t>(length)) : ".";
        // NOTE: a nameless file is linked into place through /proc; without
        // /proc the file gets a name from the start.
        static const bool proc = access(PAL_PROC_FD, X_OK) == 0;
        errno = EOPNOTSUPP;
        fd = proc ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, PAL_TEMP_MODE) : -1;
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
            fd = mkstemp(temp);
            *named = fd >= 0;
        }
    }
    place.temp[0] = '\0';
    if (fd >= 0 && *named) std::memcpy(place.temp, temp, std::strlen(temp) + 1);
    place.state.store(fd >= 0 ? PAL_ENTRY_ACTIVE : PAL_ENTRY_FREE);
    pal_hold_quit_signals(0, &old);
    *entry = e;
    return fd;
}

// Puts the named file temp in place at target: replacing it, or under
// no_replace only where target does not exist (EEXIST otherwise). Returns 1,
// or 0 with errno set; temp is gone on success.
static int pal_move_into_place(const char *temp, const char *target, int no_replace) {
    if (!no_replace) return rename(temp, target) == 0;
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return 0;
    // NOTE: a file system without RENAME_NOREPLACE: link fails on an existing
    // target just as surely; the temporary name then goes.
    if (link(temp, target) != 0) return 0;
    unlink(temp);
    return 1;
}

// Links the nameless file fd into place at target. Under no_replace the
// link is made at target itself (EEXIST where a file is there); else at a
// unique temporary name from the template in temp, recorded in place so that
// a signal's clean-up finds it, which then replaces target. Returns 1, or 0
// with errno set and nothing named left.
static int pal_link_into_place(int fd, char *temp, char *place_temp, const char *target,
                               int no_replace) {
    char proc[sizeof "/proc/self/fd/" + 16];
    std::snprintf(proc, sizeof proc, "%s%d", PAL_PROC_FD, fd);
    if (no_replace) return linkat(AT_FDCWD, proc, AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0;
    for (int tries = 0; tries < PAL_TEMP_TRIES; tries++) {
        pal_fill_unique(temp);
        if (linkat(AT_FDCWD, proc, AT_FDCWD, temp, AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return 0;
        }
        std::memcpy(place_temp, temp, std::strlen(temp) + 1);
        if (rename(temp, target) == 0) return 1;
        const int saved = errno;
        unlink(temp);
        errno = saved;
        return 0;
    }
    return errno = EEXIST, 0;
}

// Ends a write in progress: when ok, the temporary file (fd, still open)
// is put in place at the target, else it is removed. A write abandoned
// meanwhile (its file already gone) fails with EINTR. Returns ok, or 0 with
// errno set.
static int pal_end_temp(int entry, int fd, int named, char *temp, const char *target, int ok) {
    sigset_t old;
    pal_hold_quit_signals(1, &old);
    auto &place = pal_pending.entry[entry];
    int expected = PAL_ENTRY_ACTIVE;
    const bool mine = place.state.compare_exchange_strong(expected, PAL_ENTRY_BUSY);
    if (!mine) errno = EINTR, ok = 0;
    const int no_replace = pal_no_replace.load();
    if (ok && named && !pal_move_into_place(temp, target, no_replace)) ok = 0;
    if (ok && !named && !pal_link_into_place(fd, temp, place.temp, target, no_replace)) ok = 0;
    if (mine && !ok && named) {
        const int saved = errno;
        unlink(temp);
        errno = saved;
    }
    place.state.store(PAL_ENTRY_FREE);
    pal_hold_quit_signals(0, &old);
    return ok;
}

// Whether name (in a folder) has the form of a temporary file of this
// module: ".NAME" FMT_TEMP_MARK and FMT_TEMP_UNIQUE letters or digits.
static int pal_is_temp_name(const char *name) {
    const size_t length = std::strlen(name);
    const size_t mark = std::strlen(FMT_TEMP_MARK);
    if (name[0] != '.' || length < 2 + mark + FMT_TEMP_UNIQUE) return 0;
    const char *unique = name + length - FMT_TEMP_UNIQUE;
    if (std::strncmp(unique - mark, FMT_TEMP_MARK, mark) != 0) return 0;
    for (int i = 0; i < FMT_TEMP_UNIQUE; i++)
        if (!std::isalnum(static_cast<unsigned char>(unique[i]))) return 0;
    return 1;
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

// The temporary name beside path: same folder, ".NAME" FMT_TEMP_MARK "XXXXXX".
static int pal_temp_name(char *out, int size, const char *path) {
    const int folder = static_cast<int>(fmt_path_folder_length(path));
    const int needed = std::snprintf(out, static_cast<size_t>(size), "%.*s.%s%sXXXXXX", folder,
                                     path, path + folder, FMT_TEMP_MARK);
    return needed > 0 && needed < size;
}

// The owner and group a replaced file keeps: those of the file at path, or
// -1 for a new file.
static void pal_target_owner(const char *path, uid_t *owner, gid_t *group) {
    struct stat info;
    const int replaced = stat(path, &info) == 0 && S_ISREG(info.st_mode);
    *owner = replaced ? info.st_uid : static_cast<uid_t>(-1);
    *group = replaced ? info.st_gid : static_cast<gid_t>(-1);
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

// The checks of fmt_write_check, with where the write lands (PATH_MAX bytes
// at target).
static int pal_check_target(const char *path, char *target, PalFailure *failure) {
    if (!pal_write_target(path, target, failure)) return 0;
    // NOTE: the new file replaces the target by renaming, which the folder
    // allows even where the file itself is protected; a target that could not
    // be opened for writing is refused as such.
    if (access(target, F_OK) == 0 && access(target, W_OK) != 0)
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    return 1;
}

int fmt_write_check(const char *path, PalFailure *failure) {
    char target[PATH_MAX];
    return pal_check_target(path, target, failure);
}

int fmt_write_begin(const char *path, FmtFileWriter *writer, PalFailure *failure) {
    writer->path = path;
    writer->error = 0;
    writer->fd = -1;
    if (!pal_check_target(path, writer->target, failure)) return 0;
    if (!pal_temp_name(writer->temp, sizeof writer->temp, writer->target))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, FMT_MSG_NAME_TOO_LONG), 0;
    writer->mode = pal_target_mode(writer->target);
    pal_target_owner(writer->target, &writer->owner, &writer->group);
    int named = 0;
    writer->fd = pal_begin_temp(writer->temp, &writer->entry, &named);
    writer->named = static_cast<int16_t>(named);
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
    // NOTE: a replaced file keeps its owner and group where the caller may
    // give them (root, or a group the caller is in); where not, the file is
    // the caller's. The mode is set after, as a change of owner clears the
    // set-id bits.
    if (ok && writer->owner != static_cast<uid_t>(-1) &&
        fchown(writer->fd, writer->owner, writer->group) != 0) {
        [[maybe_unused]] const int group_kept =
            fchown(writer->fd, static_cast<uid_t>(-1), writer->group);
    }
    ok = ok && fchmod(writer->fd, static_cast<mode_t>(writer->mode)) == 0 && fsync(writer->fd) == 0;
    // NOTE: a nameless file is linked into place while it is still open.
    if (!pal_end_temp(writer->entry, writer->fd, writer->named, writer->temp, writer->target, ok))
        ok = 0;
    close(writer->fd); // after fsync, a failed close loses nothing
    writer->fd = -1;
    if (!ok) return pal_fail(failure, PAL_FAILURE_SYSTEM, writer->path, nullptr), 0;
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
                if (place.temp[0] != '\0') unlink(place.temp); // a nameless file goes by itself
                break;
            }
        }
    }
    errno = saved;
}

void fmt_write_set_no_replace(int no_replace) {
    pal_no_replace.store(no_replace ? 1 : 0);
}

int fmt_lock_folder(const char *folder, int wait, FmtFolderLock *lock, PalFailure *failure) {
    lock->release();
    const char *name = folder && *folder ? folder : ".";
    const int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return pal_fail(failure, PAL_FAILURE_SYSTEM, name, nullptr), 0;
    int locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno == EWOULDBLOCK && wait) {
        lock->waited = 1;
        while (!(locked = flock(fd, LOCK_EX) == 0) && errno == EINTR) {}
    }
    if (!locked) {
        const int busy = errno == EWOULDBLOCK;
        pal_fail(failure, PAL_FAILURE_SYSTEM, name, busy ? FMT_MSG_FOLDER_BUSY : nullptr);
        close(fd);
        return 0;
    }
    lock->fd = fd;
    return 1;
}

void FmtFolderLock::release() {
    if (fd >= 0) close(fd);
    fd = -1;
}

int fmt_remove_stale_temps(const char *folder) {
    const char *name = folder && *folder ? folder : ".";
    DIR *dir = opendir(name);
    if (!dir) return 0;
    const int dir_fd = dirfd(dir);
    const time_t now = std::time(nullptr);
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        if (!pal_is_temp_name(entry->d_name)) continue;
        struct stat info;
        if (fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) continue;
        if (now - info.st_mtime <= PAL_STALE_SECONDS) continue;
        removed += unlinkat(dir_fd, entry->d_name, 0) == 0;
    }
    closedir(dir);
    return removed;
}
