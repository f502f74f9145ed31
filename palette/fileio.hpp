// Whole-file reading and writing for the palette engine, and the record in
// which the engine reports a refused input or a failed file operation.
//
// Uses: palette/messages (the reasons it gives).
#pragma once
#include <cstdint>
#include <cstdlib>
#include <memory>

constexpr int PAL_FAILURE_NONE = 0;
constexpr int PAL_FAILURE_REFUSED = 1; // the input is not what the operation takes
constexpr int PAL_FAILURE_SYSTEM = 2;  // a file could not be opened, read or written

constexpr int PAL_FAILURE_FILE_SIZE = 512;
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
int pal_read_file(const char *path, PalBuffer *buffer, int32_t *size, PalFailure *failure);

// Writes the two pieces one after the other as the file at path. The bytes go
// to a new file in the same folder first, which then replaces the target in
// one step: on any failure the target is as it was and no partial file is
// left. A new file gets the usual permissions, a replaced one keeps its own;
// a target that may not be written is refused.
// Only a regular file is replaced, or a missing one created. A symbolic link
// is followed where the kernel would follow it on an open (the link is the
// caller's or its folder owner's, or its folder is not both sticky and
// world-writable; else "Link in a shared folder refused"), to a regular file
// or to a missing name in an existing folder. A folder ("Is a directory"),
// a device, a pipe or a socket ("Not a regular file"), at path or at the end
// of its links, is refused. Nothing is written for a refused path.
int pal_write_file(const char *path, const uint8_t *first, int64_t first_size,
                   const uint8_t *second, int64_t second_size, PalFailure *failure);

// Abandons the write in progress, if there is one: its temporary file is
// removed and the write fails with EINTR, leaving the target as it was; every
// later write fails the same way (the process is on its way out). Safe in a
// signal handler, on any thread: the front ends call it on SIGINT, SIGTERM
// and SIGHUP.
void pal_abandon_write();

// Joins folder and name into out (size bytes): the folder as it stands when it
// is empty or ends in '/', else with a '/' between. Returns 0 when the result
// would not fit (out then holds an empty text).
int pal_join_path(char *out, int size, const char *folder, const char *name);
