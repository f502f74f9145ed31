// Test seams of the resource module: entry points that only the tests and
// the fuzz targets call, beside the module's own interface (ui/resource).
#pragma once
#include <cstddef>
#include <cstdint>

// As res_read_file, from the `length` bytes at `bytes` (a block and anything
// after it): the block is copied into memory the module owns, which res_free
// releases. Returns 0, and nothing changes, when it is not sound or the
// memory cannot be had.
int res_read_memory(const uint8_t *bytes, size_t length);

// Puts the module back as the program starts: every resource is forgotten
// (loaded payloads freed, the records of installed blocks dropped), none is
// current and no fatal handler is installed. Trees fetched before must not
// be used again; a block installed afterwards is checked and converted anew
// from its bytes as they are then.
void res_reset();
