// A memory bitmap as the screen, for unit tests: Allegro runs without a
// system driver, the workstation draws into the bitmap, input is scripted.
#pragma once
#include <vector>

struct BITMAP;

// Starts Allegro without drivers (once per process), attaches a memory bitmap
// of the mode's size times scale as the window, installs the toolkit's
// pointer hook and copy failure alert as start-up does, opens the screen in
// that mode and resets the scripted input. The bitmap starts filled with
// colour 0 and the colour table holds its 16 default colours; the cursor kind
// is the arrow and the pointer is not hidden. At a scale of 1 the bitmap is
// the screen itself; above 1 the screen is the workstation's own memory
// bitmap (gfx_surface(0)) and the bitmap shows it enlarged.
void test_screen_open(int mode = 0, int scale = 1);
// The memory bitmap that stands for the window (the screen at scale 1).
BITMAP *test_screen();
// The colour index at (x, y) of the screen.
int test_pixel(int x, int y);
// Every pixel of the screen, row by row.
std::vector<int> test_snapshot();
// Counts the pixels of colour c inside the rectangle x1..x2, y1..y2 (inclusive).
int test_count(int x1, int y1, int x2, int y2, int c);
