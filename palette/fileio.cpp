// Whole-file reading and writing for the palette engine.
#include "palette/fileio.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "palette/messages.hpp"

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Writes all of the bytes to the descriptor; 0 with errno set on failure.
static int pal_write_all(int fd, const uint8_t *bytes, int32_t size) {
    while (size > 0) {
        const ssize_t done = write(fd, bytes, static_cast<size_t>(size));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return 0;
        }
        bytes += done;
        size -= static_cast<int32_t>(done);
    }
    return 1;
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
    const char *slash = std::strrchr(path, '/');
    const int folder = slash ? static_cast<int>(slash - path) + 1 : 0;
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

int pal_write_file(const char *path, const uint8_t *first, int32_t first_size,
                   const uint8_t *second, int32_t second_size, PalFailure *failure) {
    // A link is followed, so that the file it names is the one replaced.
    char resolved[PATH_MAX];
    struct stat info;
    const char *target = path;
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && realpath(path, resolved))
        target = resolved;
    // NOTE: the new file replaces the target by renaming, which the folder
    // allows even where the file itself is protected; a target that could not
    // be opened for writing is refused as such.
    if (access(target, F_OK) == 0 && access(target, W_OK) != 0)
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    char temp[PATH_MAX + 16];
    if (!pal_temp_name(temp, sizeof temp, target))
        return pal_fail(failure, PAL_FAILURE_SYSTEM, path, PAL_MSG_NAME_TOO_LONG), 0;
    const mode_t mode = pal_target_mode(target);
    const int fd = mkstemp(temp);
    if (fd < 0) return pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr), 0;
    int ok = pal_write_all(fd, first, first_size) && pal_write_all(fd, second, second_size) &&
             fchmod(fd, mode) == 0 && fsync(fd) == 0;
    if (close(fd) != 0) ok = 0;
    if (ok && rename(temp, target) != 0) ok = 0;
    if (!ok) {
        pal_fail(failure, PAL_FAILURE_SYSTEM, path, nullptr);
        unlink(temp);
        return 0;
    }
    return 1;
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
