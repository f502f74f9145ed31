// Test seams of the workstation: a memory bitmap in place of Allegro's
// graphics mode, for the tests, the benchmarks and the tools that draw off
// screen, beside the module's own interface (gfx/workstation).
#pragma once

struct BITMAP;

// Makes a memory bitmap the window, in place of Allegro's graphics mode: the
// open command then uses it instead of setting a mode (tests, off-screen use).
// A bitmap k times the mode's size in both directions (k from 1 to
// GFX_SCALE_MAX) is a window of factor k; any other size fails the open. A
// null argument returns to Allegro's screen.
void gfx_attach_screen(BITMAP *surface);
