// The undo store: what the last operation wrote, so that it can be put back.
// Before a file is written, the store is told its path: a file already there
// is copied into the user's cache folder ($XDG_CACHE_HOME/huesmith, or
// ~/.cache/huesmith), a missing one is noted as created. Once written, the
// file counts as the operation's. Undo puts every such file back, the last
// written first: a created file is removed, a replaced one gets its copy's
// bytes back (in one step, as formats/fileio writes). The copies stay until
// the next operation begins, an undo, or the end of the program, which
// removes the cache folder when nothing else is left in it.
// Nothing here needs a display; one store for the program, on one thread.
//
// Uses: formats/fileio (reading and writing files, failure records),
// formats/path (names).
#pragma once
#include <string>
#include <vector>

#include "formats/fileio.hpp"

// The cache folder's path from the environment: $XDG_CACHE_HOME/huesmith when
// that variable is an absolute path, else $HOME/.cache/huesmith; empty when
// neither is set.
std::string undo_cache_folder();
// Sets the folder the copies go to (start-up gives undo_cache_folder(); the
// tests their own). Forgets the store's records, not its copies.
void undo_set_folder(const std::string &folder);

// A new operation begins: the last one's copies are removed and it can no
// longer be undone.
void undo_begin();
// The file at path is about to be written by the current operation. An
// existing regular file is copied first. Returns 1, or
// 0 with the failure filled in (naming path) when the copy cannot be made:
// the file should then not be written. A path told twice keeps its first
// record (the file as the operation found it).
int undo_before_write(const char *path, PalFailure *failure);
// The file at path told to undo_before_write was written.
void undo_written(const char *path);
// The number of files the last operation wrote (0: nothing to undo).
int undo_count();
// Puts back every file the last operation wrote, the last first, and removes
// the copies; afterwards there is nothing to undo. Returns the files that
// could not be put back, each with its reason (a replaced file whose copy
// cannot be read or written back, a created file that cannot be removed; a
// created file already gone is not a failure).
std::vector<PalFailure> undo_run();
// The end of the program: the copies are removed, and the cache folder with
// them when it is then empty.
void undo_end();
