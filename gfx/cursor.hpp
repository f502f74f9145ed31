// The mouse pointer: whether the toolkit has it on the screen, the nested hide
// count, and the cursor forms.
#pragma once
#include <cstdint>

// 1 after the toolkit showed the pointer, 0 after it hid it; the open command resets it.
extern int16_t gfx_pointer_shown;
// Nesting count of hide requests; while above 0 the input poll leaves the pointer hidden.
extern int16_t gfx_hide_count;

// Takes the pointer off the screen if the toolkit shows it.
void gfx_hide_mouse();
// Puts the pointer on the screen unless it is shown or drawing is redirected.
void gfx_show_mouse();
