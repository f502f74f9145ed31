// Raster copies between memory rasters and the drawing surface: saving and
// restoring screen areas, putting rendered text on the screen.
//
// Uses: gfx/workstation (drawing surface of a handle, clip rectangle),
// gfx/draw (filled box, fill colour), gfx/refresh (marking what was drawn),
// gfx/detail (what a saved area showed of it), gfx/cursor (scaring the
// pointer); Allegro's create_bitmap, blit and masked_blit. A copy that cannot
// get its temporary bitmap reports it upward through the failure handler.
#pragma once
#include "gfx/types.hpp"

constexpr int GFX_COPY_ZERO = 0;        // fill the source rectangle with colour 0
constexpr int GFX_COPY_REPLACE = 3;     // destination := source
constexpr int GFX_COPY_TRANSPARENT = 5; // destination := source where the source is not 0
constexpr int GFX_COPY_ONE = 15;        // fill the source rectangle with colour 1

// Copies between two rasters. rect holds eight values: the source corners
// x1, y1, x2, y2, then the destination corners, all inclusive; they are not
// changed. A form with a null address is the drawing surface of the handle.
//
// Edges: negative top-left corners cut both rectangles alike; a surface side
// is cut to the clip rectangle, the cut carried over to the other side; the
// copied size is the smaller of the two rectangles, at most the smaller form
// width and height. For the copy modes every side is also cut to its own
// raster, so a memory form is never touched outside its width by height.
// The fill modes fill the source rectangle as given (clipped by the filled
// box) on the surface, if the size is not empty, and keep the fill colour.
// Other modes, and sizes that clip to nothing, do nothing. Copies that touch
// the surface scare the pointer; overlapping areas come out as if copied
// through a temporary raster, on the surface and in memory alike.
void gfx_copy_raster(int handle, int mode, const short *rect, const RasterForm *source,
                     const RasterForm *destination);

// Installs the handler that a copy calls when it cannot get its temporary
// bitmap (the ui layer installs one that shows the alert "Uh Oh"); null for
// none. The copy then does nothing else.
void gfx_set_copy_failure_handler(void (*handler)());
// Calls the installed failure handler. A report made while the handler runs
// (the alert saves its own background with a raster copy) is dropped; without
// a handler nothing happens.
void gfx_report_copy_failure();
