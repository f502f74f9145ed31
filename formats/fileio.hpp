// Whole-file reading and safe writing for every file format, and the record in
// which the engine reports a refused input or a failed file operation.
//
// Uses: formats/messages (the reasons it gives), formats/path (a target's folder).
#pragma once
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sys/types.h>

constexpr int PAL_FAILURE_NONE = 0;
constexpr int PAL_FAILURE_REFUSED = 1; // the input is not what the operation takes
constexpr int PAL_FAILURE_SYSTEM = 2;  // a file could not be opened, read or written

constexpr int PAL_FAILURE_FILE_SIZE = 512;
constexpr int FMT_TEMP_SIZE = PATH_MAX + 32; // a target's path, its dot and suffix
// A temporary file's name beside its target NAME: "." NAME FMT_TEMP_MARK and
// FMT_TEMP_UNIQUE letters or digits, a form no other file is expected to have.
constexpr const char *FMT_TEMP_MARK = ".huesmith-part-";
constexpr int FMT_TEMP_UNIQUE = 6;
constexpr int PAL_FAILURE_REASON_SIZE = 128;

// Why a call returned 0: the file concerned and the reason in words (for a
// system failure the system's own text).
struct PalFailure {
    int16_t kind;
    char file[PAL_FAILURE_FILE_SIZE];
    char reason[PAL_FAILURE_REASON_SIZE];
};

// Frees a buffer that malloc gave.
struct PalFreeDeleter {
    void operator()(uint8_t *bytes) const { std::free(bytes); }
};
// A malloc'ed byte buffer and its one owner.
using PalBuffer = std::unique_ptr<uint8_t[], PalFreeDeleter>;

// Fills the record; reason null takes the text of the current errno.
void pal_fail(PalFailure *failure, int kind, const char *file, const char *reason);

// Reads the whole file into a new buffer, one byte longer than the file.
// Returns 1 with buffer and size set (an empty file gives a one-byte buffer
// and size 0), or 0 with the failure filled in and *buffer untouched: a file
// of 2 GiB or more gives "File too large", one that does not fit in memory
// "Cannot allocate memory".
int fmt_read_file(const char *path, PalBuffer *buffer, int32_t *size, PalFailure *failure);

// Writes the two pieces one after the other as the file at path. The bytes go
// to a new file in the same folder first, which then replaces the target in
// one step: on any failure the target is as it was and no partial file is
// left. The new file has no name while it is written (O_TMPFILE) and is
// linked to a unique temporary name only for the rename that puts it in
// place, so that even a SIGKILL leaves no named temporary file but in that
// instant; a file system without such files gets a named temporary file
// ("." NAME FMT_TEMP_MARK "XXXXXX", see fmt_remove_stale_temps). After
// fmt_write_set_no_replace(1) the file is put in place only where no file of
// its name exists at that moment (renameat2 RENAME_NOREPLACE, or link where
// the file system lacks it): else "File exists", and the file there is kept.
// A new file gets the usual permissions; a replaced one keeps its own mode,
// and its owner and group where the caller may give them (root may; another
// caller keeps the group when it is one of the caller's). A target that may
// not be written is refused.
// Only a regular file is replaced, or a missing one created. A symbolic link
// is followed where the kernel would follow it on an open (the link is the
// caller's or its folder owner's, or its folder is not both sticky and
// world-writable; else "Link in a shared folder refused"), to a regular file
// or to a missing name in an existing folder. A folder ("Is a directory"),
// a device, a pipe or a socket ("Not a regular file"), at path or at the end
// of its links, is refused. Nothing is written for a refused path.
// Once its bytes are written, the file's write-back to the disk is started
// at once and waited for before the rename, so that the data is on the disk
// before the target is replaced; writes on several threads wait in parallel.
// Safe to call on several threads at once (for different targets); a new
// file's permissions follow the umask as with one thread.
int fmt_write_file(const char *path, const uint8_t *first, int64_t first_size,
                   const uint8_t *second, int64_t second_size, PalFailure *failure);

// Whether fmt_write_file would take path as its target: the same refusals
// (a folder, a device, a pipe, a socket, at path or at the end of its links;
// a link it would not follow; an existing file that may not be written),
// found without writing anything. Returns 1, or 0 with the failure filled in
// (naming path).
int fmt_write_check(const char *path, PalFailure *failure);

// A write of fmt_write_file's kind made in pieces, for bytes that are made
// while they are written: fmt_write_begin checks the target and makes the
// temporary file, fmt_write_piece appends, fmt_write_end finishes (or
// removes) it. The record is the caller's, on one thread.
struct FmtFileWriter {
    int fd;                   // the temporary file
    int entry;                // its place among the writes in progress
    int error;                // the errno of the first failed piece; 0 while all went well
    uint32_t mode;            // the permissions the finished file gets
    uid_t owner;              // the owner it keeps (that of the file it replaces), or -1
    gid_t group;              // the group it keeps, or -1
    int16_t named;            // 1: the temporary file has a name (temp); 0: none yet
    const char *path;         // the path as given, for the failure record
    char target[PATH_MAX];    // where the file lands (the end of the links from path)
    char temp[FMT_TEMP_SIZE]; // the temporary file's path
};

// Checks path under the rules of fmt_write_file and makes the temporary file
// beside its target. Returns 1 with the writer ready, or 0 with the failure
// filled in and nothing made. path must stay valid until fmt_write_end.
int fmt_write_begin(const char *path, FmtFileWriter *writer, PalFailure *failure);

// Appends the bytes. Returns 1, or 0 once a piece failed (this one or an
// earlier one; the later ones are not written); the failure is told by
// fmt_write_end.
int fmt_write_piece(FmtFileWriter *writer, const uint8_t *bytes, int64_t size);

// Starts the write-back to the disk of what was written so far, without
// waiting for it (nothing when a piece failed, or where the file system
// cannot start it early). fmt_write_end does it too; this is for a writer
// that does other work before it ends the write.
void fmt_write_flush(FmtFileWriter *writer);

// Ends a begun write: when every piece was written, the write-back is
// started, the permissions set, the data waited for and the temporary file
// renamed over the target; else, or when any of these fails, the temporary
// file is removed and the target stays as it was. Returns 1, or 0 with the
// failure filled in (the system's reason, naming the path).
int fmt_write_end(FmtFileWriter *writer, PalFailure *failure);

// Abandons every write in progress, on any thread: their temporary files are
// removed and the writes fail with EINTR, leaving their targets as they were;
// every later write fails the same way (the process is on its way out). Safe
// in a signal handler, on any thread: the front ends call it on SIGINT,
// SIGTERM and SIGHUP. A write that is making or renaming its temporary file
// on another thread at that moment is waited for.
void fmt_abandon_write();

// From now on (no_replace 1), or no longer (0), every write of this module
// puts its file in place only where no file of that name exists (see
// fmt_write_file). Safe on any thread; for the whole process.
void fmt_write_set_no_replace(int no_replace);

// A lock on a folder's writing, held while fd is open; released by
// release() or when the record goes. Not copied.
struct FmtFolderLock {
    int fd = -1;        // the folder's descriptor, locked with flock; -1: none
    int16_t waited = 0; // 1: another holder was waited for

    FmtFolderLock() = default;
    FmtFolderLock(const FmtFolderLock &) = delete;
    FmtFolderLock &operator=(const FmtFolderLock &) = delete;
    FmtFolderLock(FmtFolderLock &&other) noexcept : fd(other.fd), waited(other.waited) {
        other.fd = -1;
    }
    ~FmtFolderLock() { release(); }
    void release();
};

// Takes the writing lock of the folder (an exclusive flock on its
// descriptor; "" or null is the current folder), which every front end takes
// for the folders it writes into, so that one writer at a time writes there.
// A folder that another process holds is waited for (lock->waited then set),
// or with wait 0 refused at once with FMT_MSG_FOLDER_BUSY. Returns 1 with the
// lock held, or 0 with the failure filled in (naming the folder) and none
// held. A lock already held in the record is released first.
int fmt_lock_folder(const char *folder, int wait, FmtFolderLock *lock, PalFailure *failure);

// Removes from the folder the temporary files that writes of this module left
// (a process killed mid-write): regular files whose names have the
// temporary form, that belong to the caller (the effective user) and were
// last changed more than a minute ago. For a caller that holds the folder's
// lock, as no other write is then in progress there. Returns how many went.
int fmt_remove_stale_temps(const char *folder);
