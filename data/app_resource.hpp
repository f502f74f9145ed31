// The application's own resource, built in: tree 0 the menu bar with its two
// menus, tree 1 the about box. Stored in the resource format and installed
// from memory at start-up.
//
// Uses: ui/types (the stored format).
#pragma once
#include <cstdint>

#include "ui/types.hpp"

constexpr int APP_RESOURCE_PAYLOAD_SIZE = 748;
constexpr int APP_RESOURCE_BLOCK_SIZE = RES_HEADER_SIZE + APP_RESOURCE_PAYLOAD_SIZE;

constexpr int APP_TREE_MENU = 0;
constexpr int APP_TREE_ABOUT = 1;

// The stored block (header and payload) in writable memory, for res_install.
// The menu and about box trees point into its strings.
uint8_t *app_resource_block();
