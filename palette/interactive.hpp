// The palette engine's interactive operations: the four commands of the
// menu, and the steps of them that ask the user (the file selector, the
// length dialog) or tell the user (alerts, the busy cursor).
//
// Uses: palette/imageset, palette/operations, palette/reduce,
// palette/rewrite, palette/palfile (the engine core); filesel/selector
// (filesel_choose, filesel_set_filter); ui/input_dialog (dlg_input_number);
// ui/alert (alert_show, alert_message); gfx/cursor (gfx_mouse_cursor).
#pragma once

// The four commands. Each runs one operation to its end; no result.
void pal_squeeze();
void pal_blend();
void pal_force();
void pal_augment();

// Asks for an image file with the prompt "label N" and loads it into the
// slot. Returns 1 when the slot holds it; 0 on cancel or when the file was
// refused ("Not a 256 color pcx") or could not be read (an alert names it).
int pal_load_image(int index, const char *label);

// Asks for the slot's output file, proposing its default name, and unless the
// user cancels rewrites the slot and writes it (an alert names a file that
// cannot be written). Returns 1 when the file was written, 0 otherwise.
int pal_write_image(int index, const char *label);

// Writes the merged palette next to the output at pal_path, under its name
// with the extension pal. An alert names a file that cannot be written.
void pal_write_palette_file();

// Asks for the default palette (a palette file, or a .pcx file whose last
// 768 bytes are taken) and reads it. Returns its new length, 0 on cancel or
// when the file cannot be read (an alert names it).
int pal_load_default_palette();
