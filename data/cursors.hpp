// The eight built-in cursor forms, in the order of their kinds
// (GFX_CURSOR_ARROW to GFX_CURSOR_CROSS_OUTLINE of gfx/cursor).
//
// Uses: gfx/types (the form record).
#pragma once
#include "gfx/types.hpp"

extern const CursorForm gfx_cursor_forms[GFX_CURSOR_FORM_COUNT];
