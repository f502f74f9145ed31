// The fuzz targets' common ground.
#include "tests/fuzz/fuzz.hpp"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "data/system_resource.hpp"
#include "filesel/selector.hpp"
#include "input/poll.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "tests/support/toolkit.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"
#include "ui/resource.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static std::vector<FuzzTarget> &fuzz_registry() {
    // Built on the first call, so a target registering from another file's static initialiser
    // finds a constructed vector whatever order the files are initialised in.
    static std::vector<FuzzTarget> targets;
    return targets;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fuzz_register(const char *name, FuzzEntry entry) {
    fuzz_registry().push_back({name, entry});
    // The value only gives HS_FUZZ_TARGET's static constant an initialiser, which is what makes
    // the registration run.
    return 1;
}

std::vector<FuzzTarget> fuzz_targets() {
    // Sorting a copy leaves the registry in registration order, which can change with the order of
    // static initialisation across files.
    std::vector<FuzzTarget> targets = fuzz_registry();
    std::sort(targets.begin(), targets.end(),
              [](const FuzzTarget &a, const FuzzTarget &b) { return a.name < b.name; });
    return targets;
}

void fuzz_start_toolkit() {
    test_screen_open(0);
    test_install_fonts();
    // The block must be installed before the three lookups below, which set the global trees that
    // targets read, such as alert_tree in the alert target.
    res_install(res_system_block());
    res_get_address(RES_TREE, RES_TREE_FILESEL, &filesel_tree);
    res_get_address(RES_TREE, RES_TREE_ALERT, &alert_tree);
    res_get_address(RES_TREE, RES_TREE_INPUT, &dlg_input_tree);
}

void fuzz_fail(const char *what) {
    // stderr is unbuffered, so the message is out before abort, which need not flush streams.
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

void fuzz_press(int code) {
    switch (code) {
        case EVT_KEY_BACKSPACE:
            return script_key(KEY_BACKSPACE, 8);
        case EVT_KEY_DELETE:
            return script_key(KEY_DEL, 127);
        case EVT_KEY_LEFT:
            return script_key(KEY_LEFT, 0);
        case EVT_KEY_RIGHT:
            return script_key(KEY_RIGHT, 0);
        case EVT_KEY_ENTER:
            return script_key(KEY_ENTER, 13);
        case EVT_KEY_ESCAPE:
            return script_key(KEY_ESC, 27);
        case EVT_KEY_TAB:
            return script_key(KEY_TAB, 9);
        default:
            // A plain character goes in without a scan code: 'A' becomes script_key(0, 65).
            return script_key(0, code & 0xFF);
    }
}

void fuzz_type(const std::string &text) {
    // As unsigned char, byte 0xE9 arrives as 233, not as a negative code.
    for (unsigned char c : text)
        fuzz_press(c);
}

void fuzz_click(int x, int y) {
    script_move(x, y);
    script_buttons(1);
    script_buttons(0);
}
