// Resources: object trees, text records and strings in one block, stored with
// offsets and turned into references when the block is installed or loaded.
//
// The stored format and its records are in ui/types. Installing reads the
// stored records and builds the in-memory text records, object records and
// tree index beside the block. The stored block itself is never changed; the
// references to strings point into its payload, which therefore must stay
// alive and (for the buffers that the dialogs write into) writable.
//
// Uses: ui/types (the records), ui/resource_format (the stored layout),
// ui/alert (the message for a file that cannot be loaded). A refused file is
// reported upward through the fatal handler. Test seams are in
// ui/resource_internal.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ui/types.hpp"

// Kinds of res_get_address.
constexpr int RES_TREE = 0;
constexpr int RES_OBJECT = 1;
constexpr int RES_TEXT = 2;

// ---------------------------------------------------------------------------
// The resource module: one current resource
// ---------------------------------------------------------------------------

// Checks that a stored resource (header and payload, `length` bytes in all) is
// sound: the payload is at least `size` bytes, every offset and count lies in
// the payload, every string ends before the payload does, every text-field
// object refers to a text record, every tree index entry is the offset of an
// object record, every tree ends with a record marked last, and its links stay
// inside the tree and form a tree. The text buffer of every edit field (from
// its text to the end of the payload, cut to the stored length when that is
// above 0) holds the template's places and the present text, each with the
// terminator; a scrolling field's stored length lies inside the payload.
// Returns 1 if so, 0 otherwise. Reads nothing outside the given bytes.
int res_check(const uint8_t *block, size_t length);

// Makes the resource at `block` (header and payload) current. The payload is
// taken in place, not copied, and stays the caller's. Returns 1, or 0 (and
// nothing changes) when the block is not sound. Installing the same block
// again makes it current again without converting it a second time, so trees
// fetched before keep their addresses and their run-time changes.
int res_install(uint8_t *block);
// Loads a resource file and makes it current (the module owns its payload);
// returns 1. A file that cannot be opened, does not fit in memory or is not a
// sound resource shows the alert "[1][Can't open resource!][Bummer]" and then
// calls the fatal handler, which start-up installs to end the program; without
// a handler (or when it returns) the result is 0 and nothing changes.
int res_load_file(const char *path);
// As res_load_file, but returns 0 without the alert and the handler.
int res_read_file(const char *path);
// Installs the handler that res_load_file calls after refusing a file; null for none.
void res_set_fatal_handler(void (*handler)());
// Turns the current resource's stored offsets into references. Returns 1. The
// install and load calls do this; a second call for the same payload changes nothing.
int res_relocate();
// Fetches by kind: RES_TREE stores the tree's address (ObjectTree) into *out;
// RES_OBJECT copies object record `index` (counted over the whole resource)
// into *out (a TreeObject); RES_TEXT copies text record `index` (a TextSpec).
// Returns 0 and leaves *out untouched for a negative index, an index not below
// the count of its kind, any other kind, or no current resource.
int res_get_address(int kind, int index, void *out);
// The bytes from `text` to the end of the payload that holds it, for a text
// inside the payload of a resource installed or loaded (and not freed); -1
// for any other memory. The dialog loop never edits a text past that end.
long res_text_room(const char *text);
// Frees the current payload if it was loaded from a file or memory (its trees must not be
// used afterwards, and lookups then fail); does nothing for an installed block.
void res_free();
