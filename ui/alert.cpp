// Alert boxes.
#include "ui/alert.hpp"

#include <cstdio>
#include <cstring>

#include "gfx/raster.hpp"
#include "ui/dialog.hpp"
#include "ui/place.hpp"
#include "ui/render.hpp"
#include "ui/resource.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// The layout, in pixels. The lines keep their stored places (x 8, y 24 and
// every 12 below), so the buttons sit 8 below the last line and the box ends
// 4 below the buttons.
constexpr int ALERT_CELL_W = 8;       // cell width of the 8 by 8 font of lines and buttons
constexpr int ALERT_BUTTON_PAD = 4;   // a button is 4 wider than its text
constexpr int ALERT_ROW_START = 2;    // the button row's width A starts at 2 ...
constexpr int ALERT_BUTTON_GAP = 2;   // ... and grows by each button and 2
constexpr int ALERT_ICON_PAD = 2;     // the icon word counts 2 wider than its text
constexpr int ALERT_LINE_PITCH = 12;  // from one line's top to the next
constexpr int ALERT_BUTTON_Y = 40;    // the button row's y under one line
constexpr int ALERT_HEIGHT = 56;      // the box height for one line
constexpr int ALERT_SIDES = 16;       // the box is 16 wider than its widest part
constexpr int ALERT_MIN_WIDTH = 56;   // and at least 56 wide
constexpr int ALERT_ICON_W = 50;      // the width the icon word is centred as
constexpr int ALERT_BUTTON_INSET = 6; // the outer buttons' distance from the box's edges
constexpr int ALERT_SINGLE_SHIFT = 1; // a single button sits 1 right of (W - A) / 2
constexpr int ALERT_DRAW_DEPTH = 8;   // levels drawn: the whole tree

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// An alert taken apart: what alert_show puts into the tree.
struct AlertContent {
    char icon; // the icon digit
    char lines[ALERT_MAX_LINES][ALERT_LINE_MAX + 1];
    int line_count; // 1 to 5
    char buttons[ALERT_MAX_BUTTONS][ALERT_BUTTON_MAX + 1];
    int button_count; // 1 to 3
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

TreeObject *alert_tree = nullptr;

// Set while an alert is being prepared or shown: the tree is shared, so an
// alert asked for meanwhile (a failing copy of the alert's own background
// reports through an alert) is not shown.
static bool alert_active = false;

// The texts the line and button objects refer to while an alert is up, and
// after it until the next one.
static struct {
    char lines[ALERT_MAX_LINES][ALERT_LINE_MAX + 1];
    char buttons[ALERT_MAX_BUTTONS][ALERT_BUTTON_MAX + 1];
} alert_texts;

// The extras of the alert that is up, and its number of buttons.
static struct {
    AlertExtras extras;
    int button_count;
} alert_call = {.extras = {}, .button_count = 0};

static char alert_icon_what[] = "What?";
static char alert_icon_hmm[] = "Hmm..";
static char alert_icon_stop[] = "Stop!";

// ---------------------------------------------------------------------------
// Internal helpers: taking the string apart
// ---------------------------------------------------------------------------

// Copies one '|'-separated field list up to its ']' (or the string's end)
// into count slots of size characters; returns where the list ended, and
// stores the number of fields (at least 1). Extra text and fields are skipped.
static const char *alert_parse_list(const char *s, char *slots, int count, int size, int *fields) {
    int field = 0, len = 0;
    std::memset(slots, 0, static_cast<size_t>(count * (size + 1)));
    for (; *s && *s != ']'; s++) {
        if (*s == '|') {
            if (field + 1 < count)
                field++, len = 0;
            else
                field = count; // further fields are dropped
            continue;
        }
        if (field < count && len < size) slots[field * (size + 1) + len++] = *s;
    }
    *fields = field < count ? field + 1 : count;
    return s;
}

// Steps over the character c where it stands, and over nothing where it is
// missing; never past the end of the string.
static const char *alert_skip(const char *s, char c) {
    return *s == c ? s + 1 : s;
}

static void alert_parse(const char *text, AlertContent *a) {
    const char *s = alert_skip(text, '[');
    a->icon = '0';
    if (*s && *s != ']') a->icon = *s++;
    s = alert_skip(alert_skip(s, ']'), '[');
    s = alert_parse_list(s, &a->lines[0][0], ALERT_MAX_LINES, ALERT_LINE_MAX, &a->line_count);
    const bool has_buttons = *s == ']' && s[1] == '[';
    if (*s == ']') s = alert_skip(s + 1, '[');
    alert_parse_list(s, &a->buttons[0][0], ALERT_MAX_BUTTONS, ALERT_BUTTON_MAX, &a->button_count);
    if (!has_buttons || (a->button_count == 1 && a->buttons[0][0] == '\0')) {
        std::strcpy(a->buttons[0], "OK");
        a->button_count = 1;
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: arranging the tree
// ---------------------------------------------------------------------------

static char *alert_icon_word(char digit) {
    if (digit == '1') return alert_icon_what;
    if (digit == '2') return alert_icon_hmm;
    return alert_icon_stop;
}

static void alert_set_flag(TreeObject &o, uint8_t flag, bool on) {
    if (on)
        o.flags |= flag;
    else
        o.flags &= static_cast<uint8_t>(~flag);
}

static int alert_text_width(const char *s) {
    return ALERT_CELL_W * static_cast<int>(std::strlen(s));
}

// Lines into the tree; returns the widest of them.
static int alert_place_lines(const AlertContent &a) {
    int widest = 0;
    for (int k = 0; k < ALERT_MAX_LINES; k++) {
        TreeObject &line = alert_tree[ALERT_OBJ_LINE1 + k];
        std::memcpy(alert_texts.lines[k], a.lines[k], sizeof alert_texts.lines[k]);
        line.spec.string = alert_texts.lines[k];
        alert_set_flag(line, OBJ_FLAG_HIDDEN, k >= a.line_count);
        if (k >= a.line_count) continue;
        line.w = static_cast<int16_t>(alert_text_width(alert_texts.lines[k]));
        if (line.w > widest) widest = line.w;
    }
    return widest;
}

// Buttons into the tree, sized and put on their row; returns A, their total
// width with the gaps and the row's start.
static int alert_size_buttons(const AlertContent &a, int default_button) {
    const int last_line = a.line_count - 1;
    int used = ALERT_ROW_START;
    for (int k = 0; k < ALERT_MAX_BUTTONS; k++) {
        TreeObject &button = alert_tree[ALERT_OBJ_BUTTON1 + k];
        alert_set_flag(button, OBJ_FLAG_DEFAULT, false);
        alert_set_flag(button, OBJ_FLAG_HIDDEN, k >= a.button_count);
        if (k >= a.button_count) continue;
        std::memcpy(alert_texts.buttons[k], a.buttons[k], sizeof alert_texts.buttons[k]);
        button.spec.string = alert_texts.buttons[k];
        button.w =
            static_cast<int16_t>(alert_text_width(alert_texts.buttons[k]) + ALERT_BUTTON_PAD);
        used += button.w + ALERT_BUTTON_GAP;
        button.y = static_cast<int16_t>(ALERT_LINE_PITCH * last_line + ALERT_BUTTON_Y);
    }
    // NOTE: only a shown button can be the default; a hidden one would be
    // chosen by Return without ever being seen.
    if (default_button >= 1 && default_button <= a.button_count)
        alert_set_flag(alert_tree[ALERT_OBJ_BUTTON1 + default_button - 1], OBJ_FLAG_DEFAULT, true);
    return used;
}

static void alert_place_buttons(int count, int width, int used) {
    TreeObject *b = &alert_tree[ALERT_OBJ_BUTTON1];
    if (count == 1) {
        b[0].x = static_cast<int16_t>(((width - used) >> 1) + ALERT_SINGLE_SHIFT);
        return;
    }
    b[0].x = ALERT_BUTTON_INSET;
    b[count - 1].x = static_cast<int16_t>(width - b[count - 1].w - ALERT_BUTTON_INSET);
    if (count == 3) b[1].x = static_cast<int16_t>((width >> 1) - (b[1].w >> 1));
}

// Fills and arranges the whole tree for one alert.
static void alert_arrange(const AlertContent &a, int default_button) {
    TreeObject &icon = alert_tree[ALERT_OBJ_ICON];
    icon.spec.string = alert_icon_word(a.icon);
    const int used = alert_size_buttons(a, default_button);
    const int icon_w = alert_text_width(icon.spec.string) + ALERT_ICON_PAD;
    int d = used > icon_w ? used : icon_w;
    const int widest = alert_place_lines(a);
    if (widest > d) d = widest;
    const int width = d + ALERT_SIDES < ALERT_MIN_WIDTH ? ALERT_MIN_WIDTH : d + ALERT_SIDES;
    alert_tree[0].w = static_cast<int16_t>(width);
    alert_tree[0].h = static_cast<int16_t>(ALERT_LINE_PITCH * (a.line_count - 1) + ALERT_HEIGHT);
    icon.x = static_cast<int16_t>((width - ALERT_ICON_W) >> 1);
    alert_place_buttons(a.button_count, width, used);
}

// The key hook of the dialog loop: the caller's answer as the button's object.
static int alert_on_key(void *, int key) {
    const int button = alert_call.extras.key(alert_call.extras.context, key);
    if (button < 1 || button > alert_call.button_count) return DLG_KEY_PASS;
    return ALERT_OBJ_BUTTON1 + button - 1;
}

// Shows the arranged tree and returns the button number chosen.
static int alert_run() {
    alert_active = true;
    int16_t x, y, w, h;
    dlg_center(alert_tree, &x, &y, &w, &h);
    dlg_placement(DLG_SAVE, x, y, w, h);
    tree_draw(alert_tree, 0, ALERT_DRAW_DEPTH, x, y, w, h);
    DlgRunExtras extras = {};
    if (alert_call.extras.key) extras.key = alert_on_key;
    const int chosen = dlg_run_with(alert_tree, 0, extras);
    alert_call.extras = {};
    alert_tree[chosen].flags &= static_cast<uint8_t>(~OBJ_FLAG_SELECTED);
    dlg_placement(DLG_RESTORE, x, y, w, h);
    alert_active = false;
    return chosen - (ALERT_OBJ_BUTTON1 - 1);
}

// ---------------------------------------------------------------------------
// Internal helpers: reporting for the layers below
// ---------------------------------------------------------------------------

// The failure handler of the raster copies.
static void alert_copy_failed() {
    alert_message("Uh Oh");
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int alert_show(int default_button, const char *text) {
    return alert_show_with(default_button, text, AlertExtras{});
}

int alert_show_with(int default_button, const char *text, const AlertExtras &extras) {
    if (!alert_tree || alert_active) return 1;
    AlertContent a;
    alert_parse(text ? text : "", &a);
    alert_arrange(a, default_button);
    alert_call.extras = extras;
    alert_call.button_count = a.button_count;
    return alert_run();
}

int alert_message(const char *message) {
    if (!alert_tree || alert_active) return 1;
    AlertContent a = {};
    a.icon = '0';
    std::snprintf(a.lines[0], sizeof a.lines[0], "%s", message ? message : "");
    a.line_count = 1;
    std::strcpy(a.buttons[0], "OK");
    a.button_count = 1;
    alert_arrange(a, 1);
    alert_run();
    return 1;
}

int alert_error(int number) {
    char text[32];
    std::snprintf(text, sizeof text, "[0][Error %d][OK]", number);
    alert_show(1, text);
    return 1;
}

void alert_hook_copy_failures() {
    gfx_set_copy_failure_handler(alert_copy_failed);
}
