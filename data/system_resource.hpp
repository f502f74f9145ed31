// The toolkit's own resource, built in: tree 0 the file selector, tree 1 the
// alert box, tree 2 the input dialog. Stored in the resource format and
// installed from memory at start-up.
//
// Uses: ui/types (the stored format).
#pragma once
#include <cstdint>

#include "ui/types.hpp"

constexpr int RES_SYSTEM_PAYLOAD_SIZE = 2542;
constexpr int RES_SYSTEM_BLOCK_SIZE = RES_HEADER_SIZE + RES_SYSTEM_PAYLOAD_SIZE;

constexpr int RES_TREE_FILESEL = 0;
constexpr int RES_TREE_ALERT = 1;
constexpr int RES_TREE_INPUT = 2;

// The stored block (header and payload) in writable memory, for res_install.
// Many of its strings are buffers that the dialogs fill at run time.
uint8_t *res_system_block();
