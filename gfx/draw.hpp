// Drawing attributes (text colour, text effects, line colour, fill colour),
// one set for all handles, and the primitives built on them: a clipped filled
// box, a polyline and an inverted box outline.
//
// Uses: gfx/workstation (drawing surface of a handle, clip rectangle),
// gfx/refresh (marking what was drawn), gfx/detail (what it covers),
// gfx/cursor (scaring the pointer); Allegro's rectfill, line and do_line.
#pragma once
#include <cstdint>

#include "gfx/types.hpp"

struct BITMAP;

extern int16_t gfx_text_colour, gfx_text_effects, gfx_line_colour, gfx_fill_colour;

// Each keeps the low 8 bits of its second argument, stores them and returns them.
int gfx_set_text_colour(int handle, int colour);
int gfx_set_text_effects(int handle, int effects);
int gfx_set_line_colour(int handle, int colour);
int gfx_set_fill_colour(int handle, int colour);

// Fills the part of the box (inclusive corners) inside the clip rectangle
// with the fill colour. NOTE: only if x1 < x2 and y1 < y2 after clipping,
// strictly: a box that clips to one pixel wide or high draws nothing.
// Does not hide the pointer.
void gfx_fill_rect(int handle, const CornerRect *box);
// Draws the count - 1 segments between count (x, y) pairs in the line colour,
// both end points of each segment included. Clipped to the surface only (not
// to the clip rectangle); a count of 1 or less draws nothing. Does not hide
// the pointer.
void gfx_polyline(int handle, int count, const short *points);
// Inverts (palette index XOR 1) the one-pixel outline of the box with corners
// (x1, y1) and (x2, y2) on the screen, whatever the handle, with the pointer
// scared around it: top row, right column, left column, bottom row. Not
// clipped to the clip rectangle; pixels outside the screen are left out.
// Drawing the same outline twice restores the screen exactly, for any box.
void gfx_invert_box(int x1, int y1, int x2, int y2);
// The point procedure of the outline: flips bit 0 of the pixel at (x, y);
// d is ignored. Points outside the bitmap are left alone.
void gfx_invert_pixel(BITMAP *bitmap, int x, int y, int d);
