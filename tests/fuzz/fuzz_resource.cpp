// Fuzz target "resource": a stored resource block, then key codes.
//
// The input is checked as it stands (an exact-size copy, so a read past it is
// caught) and loaded from memory into a block of exactly its stated size. An
// accepted block must load, and every one of its trees (the first
// FUZZ_TREES_MAX distinct ones) is drawn whole and object by object, searched
// at a few points, and run as a dialog: the bytes after the block are typed,
// then long runs of characters, the editing keys and clicks on every edit
// field, then Return (the root is made the default object so that it ends).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "input/poll.hpp"
#include "tests/fuzz/fuzz.hpp"
#include "tests/support/script.hpp"
#include "ui/dialog.hpp"
#include "ui/place.hpp"
#include "ui/place_internal.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"
#include "ui/resource_internal.hpp"
#include "ui/tree.hpp"

namespace {

constexpr int FUZZ_TREES_MAX = 6;    // distinct trees exercised per input
constexpr int FUZZ_OBJECTS_MAX = 64; // objects drawn one by one per tree
constexpr int FUZZ_KEYS_MAX = 96;    // bytes after the block typed as keys
constexpr int FUZZ_FIELDS_MAX = 4;   // edit fields clicked per tree
constexpr int FUZZ_DEEP = 1000;      // a depth no tree reaches

int last_record(const TreeObject *tree) {
    int i = 0;
    while (!(tree[i].flags & OBJ_FLAG_LAST))
        i++;
    return i;
}

bool is_edit_field(const TreeObject &o) {
    return o.type == OBJ_TYPE_EDIT_TEXT || o.type == OBJ_TYPE_SCROLL_EDIT_TEXT;
}

// A key from one byte of the input: the editing keys have codes of their own.
int key_of(uint8_t byte) {
    switch (byte) {
        case 0xF0:
            return EVT_KEY_LEFT;
        case 0xF1:
            return EVT_KEY_RIGHT;
        case 0xF2:
            return EVT_KEY_DELETE;
        case 0xF3:
            return EVT_KEY_BACKSPACE;
        case 0xF4:
            return EVT_KEY_TAB;
        case 0xF5:
            return EVT_KEY_ESCAPE;
        default:
            return byte == EVT_KEY_ENTER ? 'e' : byte;
    }
}

void draw_tree(TreeObject *tree, int last) {
    tree_draw(tree, 0, FUZZ_DEEP, 0, 0, 0, 0);
    for (int i = 0; i <= std::min(last, FUZZ_OBJECTS_MAX - 1); i++)
        tree_draw(tree, i, 2, 0, 0, 0, 0);
    const int points[][2] = {{0, 0}, {160, 100}, {319, 199}, {-1, -1}, {tree[0].x, tree[0].y}};
    for (const auto &p : points)
        tree_find_object(tree, 0, FUZZ_DEEP, p[0], p[1]);
}

void script_dialog(TreeObject *tree, int last, const std::vector<int> &keys) {
    script_reset();
    script_overrun_limit(2000);
    for (int k : keys)
        fuzz_press(k);
    fuzz_type("xxxxxxxxxxxxxxxx");
    for (int k : {EVT_KEY_LEFT, EVT_KEY_LEFT, EVT_KEY_LEFT, int{'q'}, EVT_KEY_TAB})
        fuzz_press(k);
    fuzz_type("-12_3__4567890abcdefABCDEF");
    fuzz_type(std::string(DLG_TEXT_MAX + 4, '_'));
    int16_t x = 0, y = 0, w = 0, h = 0;
    dlg_center(tree, &x, &y, &w, &h);
    int clicked = 0;
    for (int i = 1; i <= last && clicked < FUZZ_FIELDS_MAX; i++) {
        int16_t fx = 0, fy = 0;
        if (!is_edit_field(tree[i]) || !tree_object_offset(tree, i, &fx, &fy)) continue;
        fuzz_click(fx + 1, fy + 1);
        fuzz_type("9z");
        for (int k : {EVT_KEY_BACKSPACE, EVT_KEY_RIGHT, EVT_KEY_DELETE, EVT_KEY_ESCAPE, int{'7'}})
            fuzz_press(k);
        clicked++;
    }
    for (int n = 0; n < 3; n++)
        fuzz_press(EVT_KEY_ENTER);
}

void run_tree(TreeObject *tree, const std::vector<int> &keys) {
    const int last = last_record(tree);
    draw_tree(tree, last);
    if (std::none_of(tree + 1, tree + last + 1, is_edit_field)) return;
    const uint8_t flags = tree[0].flags;
    tree[0].flags |= OBJ_FLAG_DEFAULT;
    script_dialog(tree, last, keys);
    dlg_show(tree);
    tree[0].flags = flags;
    draw_tree(tree, last);
}

} // namespace

HS_FUZZ_TARGET(resource) {
    fuzz_start_toolkit();
    const std::vector<uint8_t> bytes(data, data + size);
    const int sound = res_check(bytes.data(), bytes.size());
    if (res_read_memory(bytes.data(), bytes.size()) != sound) fuzz_fail("load and check disagree");
    if (!sound) return 0;
    const size_t block = RES_HEADER_SIZE + (data[RES_AT_SIZE] | data[RES_AT_SIZE + 1] << 8);
    std::vector<int> keys;
    for (size_t i = block; i < size && keys.size() < FUZZ_KEYS_MAX; i++)
        keys.push_back(key_of(data[i]));
    std::vector<TreeObject *> done;
    for (int k = 0; static_cast<int>(done.size()) < FUZZ_TREES_MAX; k++) {
        TreeObject *tree = nullptr;
        if (!res_get_address(RES_TREE, k, &tree)) break;
        if (std::find(done.begin(), done.end(), tree) != done.end()) continue;
        done.push_back(tree);
        run_tree(tree, keys);
    }
    TextSpec text;
    TreeObject object;
    for (int i : {0, 1, 1000, -1}) {
        res_get_address(RES_TEXT, i, &text);
        res_get_address(RES_OBJECT, i, &object);
    }
    res_free();
    if (dlg_area_count() != 0) fuzz_fail("a dialog left its saved area behind");
    return 0;
}
