// The menu bar. Until the drawing of object trees exists no bar is ever
// shown, so the waits never track.
#include "input/menubar.hpp"

void menubar_tracker_begin(MenuTracker *tracker) { *tracker = MenuTracker{}; }
void menubar_tracker_end(MenuTracker *tracker) { *tracker = MenuTracker{}; }
int menubar_is_shown() { return 0; }
int menubar_track(MenuTracker *, int, int) { return 0; }
void menubar_close_menu(MenuTracker *tracker) {
    tracker->title = tracker->box = tracker->item = 0;
}
