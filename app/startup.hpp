// Program entry, start-up and shutdown.
//
// Uses: gfx/workstation, gfx/cursor, gfx/font, input/clock, input/source, input/poll, ui/resource,
// ui/alert, ui/input_dialog, ui/workarea (the line of the files given), filesel/selector,
// palette/imageset, palette/interactive (the kept outputs, the files given), data/ (the built-in
// resources, fonts and cursor forms), app/mainloop; Allegro's install_allegro, install_keyboard,
// install_mouse, install_timer, create_bitmap, destroy_bitmap and allegro_exit; Linux's prctl (the
// timer slack of Allegro's event thread); formats/fileio (a write in progress is abandoned on a
// quit signal).
#pragma once

// The process entry: starts with the window factor scale (1 to 16, or
// GFX_SCALE_FROM_DESKTOP), runs the main loop, shuts down. Never returns.
// The files named (file_count of them, may be 0) are handed to
// palette/interactive's pal_give_files once the main screen is shown; when
// one is kept, the view command shows it at once; when several are, the work
// area's text line says "N images given: b, f or a takes them".
int app_main(int scale, const char *const *files = nullptr, int file_count = 0);
// Installs the handlers through which the lower layers report upward: the
// screen's open command centres the pointer with evt_reset_pointer, a raster
// copy that cannot get its temporary bitmap shows "Uh Oh", and a refused
// resource file ends the program (app_shutdown) after its alert.
// app_startup calls it first.
void app_install_hooks();
// Names the window "Huesmith" (its X class too), brings up Allegro, the input
// drivers, the clock and the screen in the given mode, in a window of the
// factor asked for with gfx_set_scale. Returns 1; when Allegro, a driver or
// the mode cannot be started it prints one line to standard error and ends
// the process with status 1.
int app_startup(int mode);
// Releases what start-up made and ends the process with status 0.
[[noreturn]] void app_shutdown();
