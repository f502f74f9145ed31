// Test seams of the work area: whether a picture holds table entries and
// forgetting them, beside the module's own interface (ui/workarea).
#pragma once

// 1 while a picture holds table entries (between work_show_image and the next
// clearing), else 0.
int work_holds_colours();

// Forgets the picture's table entries, if any, without drawing and without
// touching the colour table: afterwards no picture holds entries.
void work_reset();
