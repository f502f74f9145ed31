// Test seams of the colour table, beside the module's own interface
// (gfx/colour).
#pragma once

// Puts the table back as the program starts: entries 0 to 15 and the default
// triplets the 16 default colours, the rest 0, 0, 0, the used counts 16. The
// hardware palette is left as it is (gfx_apply_palette loads it).
void gfx_colours_reset();
