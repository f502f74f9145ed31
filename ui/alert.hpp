// Alert boxes: a small modal dialog described by one string, e.g.
// "[1][Can't open resource!][Bummer]": an icon digit, up to five lines
// separated by '|', and up to three buttons separated by '|'.
//
// Uses: ui/place (centring, saving the area), ui/render (drawing),
// ui/dialog (the loop), gfx/raster (the copy failure handler).
#pragma once

struct TreeObject;

// Objects of the alert tree.
constexpr int ALERT_OBJ_ICON = 1;
constexpr int ALERT_OBJ_LINE1 = 2;   // lines 1 to 5 are objects 2 to 6
constexpr int ALERT_OBJ_BUTTON1 = 7; // buttons 1 to 3 are objects 7 to 9

constexpr int ALERT_MAX_LINES = 5;
constexpr int ALERT_MAX_BUTTONS = 3;
constexpr int ALERT_LINE_MAX = 32;   // characters of a line
constexpr int ALERT_BUTTON_MAX = 10; // characters of a button

// Tree 1 of the system resource; start-up stores it.
extern TreeObject *alert_tree;

// Shows the alert described by text and returns the number (1 to 3) of the
// button chosen; default is the button that Return chooses, 0 (or a number
// past the buttons shown) for none. A
// malformed string is shown as far as it is sound: a line or button that is
// too long is cut, lines past the fifth and buttons past the third are
// dropped, a missing closing bracket ends the string there, and an alert
// without any button text gets the button "OK". The string is never read
// past its end. Without an alert tree, or while another alert is up, nothing
// is shown and the result is 1.
int alert_show(int default_button, const char *text);

// What a caller adds to an alert; a zeroed record adds nothing.
struct AlertExtras {
    // Sees every key first (as ui/dialog's key hook sees it): answers the
    // number of a shown button (1 to 3) to choose it, or anything else to
    // leave the key to the alert (Return chooses the default).
    int (*key)(void *context, int key);
    void *context;
};
// alert_show with the extras; alert_show(default_button, text) is
// alert_show_with(default_button, text, {}).
int alert_show_with(int default_button, const char *text, const AlertExtras &extras);
// The alert "[0][message][OK]" with OK the default; the message is shown
// as it is ('|' and ']' included), cut after 32 characters. Returns 1.
int alert_message(const char *message);
// The alert "[0][Error number][OK]". Returns 1.
int alert_error(int number);

// Makes a raster copy that cannot get its temporary bitmap show the alert
// "Uh Oh" (alert_message), through gfx_set_copy_failure_handler. Start-up
// calls it once.
void alert_hook_copy_failures();
