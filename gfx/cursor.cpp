// The mouse pointer and its cursor forms.
#include "gfx/cursor.hpp"

#include <allegro.h>

#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

int16_t gfx_pointer_shown = 0;
int16_t gfx_hide_count = 0;

// ---------------------------------------------------------------------------
// Public functions: visibility
// ---------------------------------------------------------------------------

void gfx_hide_mouse() {
    if (gfx_pointer_shown != 1) return;
    show_mouse(nullptr);
    gfx_pointer_shown = 0;
}

void gfx_show_mouse() {
    if (gfx_pointer_shown != 0 || gfx_handle > 3) return;
    show_mouse(gfx_surface(0));
    gfx_pointer_shown = 1;
}
