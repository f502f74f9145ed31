// Raster copies between memory rasters and the drawing surface.
#pragma once
#include "gfx/types.hpp"
