// The program's menu bar, built in as a resource block of its own: one tree,
// the application resource's menu bar (data/app_resource) with two titles
// more, " Edit" and " Options". Their items show their keys as their last
// character. Stored in the resource format and installed from memory at
// start-up, after the application resource, whose about box stays in use.
//
// Uses: ui/types (the stored format).
#pragma once
#include <cstdint>

#include "ui/types.hpp"

constexpr int APP_MENU_PAYLOAD_SIZE = 1447;
constexpr int APP_MENU_BLOCK_SIZE = RES_HEADER_SIZE + APP_MENU_PAYLOAD_SIZE;

constexpr int APP_MENU_TREE = 0;

// Objects of the tree: the first 14 are those of the application resource's
// menu bar; then the new titles, their boxes and their items.
constexpr int APP_MENU_EDIT_TITLE = 14;
constexpr int APP_MENU_OPTIONS_TITLE = 15;
constexpr int APP_MENU_UNDO = 17;
constexpr int APP_MENU_BEST_QUALITY = 19;
// One item per dither kind, in palette/dither's order (none first).
constexpr int APP_MENU_DITHER_FIRST = 20;
constexpr int APP_MENU_DITHER_COUNT = 8;
constexpr int APP_MENU_KEEP_NAMES = 28;
// "as input", then one item per format of formats/images' table, in its order.
constexpr int APP_MENU_FORMAT_FIRST = 29;
constexpr int APP_MENU_FORMAT_COUNT = 6;
// One item per distance, in palette/distance's order (rgb first).
constexpr int APP_MENU_DISTANCE_FIRST = 35;
constexpr int APP_MENU_DISTANCE_COUNT = 3;

// The stored block (header and payload) in writable memory, for res_install.
uint8_t *app_menu_block();
