// The " Edit" and " Options" menus and their keys.
#include "app/menu_options.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/preview.hpp"
#include "app/settings.hpp"
#include "app/undo.hpp"
#include "data/menu_resource.hpp"
#include "formats/images.hpp"
#include "formats/path.hpp"
#include "palette/interactive.hpp"
#include "ui/alert.hpp"
#include "ui/menubar.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int OPT_KEY_UNDO = 'u';
constexpr int OPT_KEY_BEST_QUALITY = 'x';
constexpr int OPT_KEY_KEEP_NAMES = 'k';
// A key's position in the string is its PalDitherKind value, so '0' must stand for the first kind
// and the order must follow the enum.
constexpr char OPT_DITHER_KEYS[APP_MENU_DITHER_COUNT + 1] = "01234567";
// The position is the value kept in image_format. app_dispatch takes its own letters (e, q, h, s,
// b, f, a, v) first, so none of those would ever arrive here as a key.
constexpr char OPT_FORMAT_KEYS[APP_MENU_FORMAT_COUNT + 1] = "ipngml"; // as input, then the table
constexpr char OPT_DISTANCE_KEYS[APP_MENU_DISTANCE_COUNT + 1] = "roc";
constexpr int OPT_LINE = ALERT_LINE_MAX;
// The alert's first line is taken by the heading "Can't undo:", which leaves one line less for
// names.
constexpr int OPT_UNDO_NAMES = ALERT_MAX_LINES - 1; // files named in one alert

// Indexes are cast straight to the enums and to image_format, so menu items and kinds must agree
// in number; a kind added without its item stops the build here.
static_assert(APP_MENU_FORMAT_COUNT == std::size(FMT_IMAGE_FORMATS) + 1);
static_assert(APP_MENU_DITHER_COUNT == static_cast<int>(PalDitherKind::positional) + 1);
static_assert(APP_MENU_DISTANCE_COUNT == static_cast<int>(PalDistance::ciede2000) + 1);

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    TreeObject *menu;
    AppSettings settings;
    std::string path; // the settings file
} opt = {.menu = nullptr, .settings = APP_SETTINGS_DEFAULT, .path = std::string()};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Copies the end of text (at most OPT_LINE characters) into an alert line,
// with '?' for the characters an alert string gives a meaning to.
static void opt_alert_line(char *line, const char *text) {
    const size_t length = std::strlen(text);
    // The end is kept because a long path or reason tells most there: a text 5 characters too long
    // loses its first 5.
    const char *from = length > OPT_LINE ? text + length - OPT_LINE : text;
    int n = 0;
    // The loop stops before the terminator, which strchr would otherwise find in any string. The
    // caller's line needs room for OPT_LINE characters and the final zero.
    for (; from[n] != '\0'; n++)
        line[n] = std::strchr("[]|", from[n]) ? '?' : from[n];
    line[n] = '\0';
}

// The check marks and enabled items of the menus as the settings and the store are.
static void opt_mark_items() {
    TreeObject *tree = opt.menu;
    if (!tree) return;
    const AppSettings &s = opt.settings;
    menubar_enable_item(tree, APP_MENU_UNDO, undo_count() > 0);
    menubar_check_item(tree, APP_MENU_BEST_QUALITY, s.quality);
    for (int k = 0; k < APP_MENU_DITHER_COUNT; k++) {
        const PalDitherKind kind = static_cast<PalDitherKind>(k);
        menubar_check_item(tree, APP_MENU_DITHER_FIRST + k, s.dither == kind);
        // Whether a kind can be chosen depends on the other settings, so this is set anew at every
        // marking and not just once at start-up.
        menubar_enable_item(tree, APP_MENU_DITHER_FIRST + k, app_settings_dither_runs(s, kind));
    }
    menubar_check_item(tree, APP_MENU_KEEP_NAMES, s.keep_names);
    for (int f = 0; f < APP_MENU_FORMAT_COUNT; f++)
        menubar_check_item(tree, APP_MENU_FORMAT_FIRST + f, s.image_format == f);
    for (int d = 0; d < APP_MENU_DISTANCE_COUNT; d++)
        menubar_check_item(tree, APP_MENU_DISTANCE_FIRST + d, static_cast<int>(s.distance) == d);
}

// The settings take effect: the operations get them, the menus show them.
static void opt_apply() {
    pal_set_choices(PalUiChoices{.mode = app_settings_mode(opt.settings),
                                 .keep_names = opt.settings.keep_names});
    opt_mark_items();
}

// The settings changed: they take effect and are saved.
static void opt_changed() {
    // Applied before saving, so that a failed save costs only the setting's place in the file.
    opt_apply();
    std::string reason;
    if (app_settings_save(opt.path, opt.settings, &reason)) return;
    // The fixed parts of the alert string take 33 characters and the line at most OPT_LINE, so the
    // text always fits.
    char line[OPT_LINE + 1], text[2 * OPT_LINE + 48];
    opt_alert_line(line, reason.c_str());
    std::snprintf(text, sizeof text, "[1][Can't save the settings|%s][OK]", line);
    alert_show(1, text);
}

// The undo store's handlers for the files the operations write.
static void opt_watch_begin(void *) {
    undo_begin();
}

static int opt_watch_before(void *, const char *path, PalFailure *failure) {
    return undo_before_write(path, failure);
}

static void opt_watch_written(void *, const char *path) {
    undo_written(path);
}

// However the program ends (a quit signal ends it by exit), the copies go.
static void opt_at_exit() {
    // After a normal end app_options_end has already ended the store, so undo_end has to bear a
    // second call.
    undo_end();
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void app_options_start(TreeObject *menu) {
    // A static's initialiser runs once, so starting again does not register the handler twice.
    static const bool at_exit = std::atexit(opt_at_exit) == 0;
    (void)at_exit;
    opt.menu = menu;
    opt.path = app_settings_path();
    opt.settings = app_settings_load(opt.path);
    // Keeps the rule that the chosen kind is one that runs with the other settings. The file keeps
    // its old value until the next change is saved.
    if (!app_settings_dither_runs(opt.settings, opt.settings.dither))
        opt.settings.dither = PalDitherKind::none;
    // The folder is set before the watch goes in, so that the first file written already has a
    // place for its copy.
    undo_set_folder(undo_cache_folder());
    const PalWriteWatch watch = {.context = nullptr,
                                 .begin = opt_watch_begin,
                                 .before = opt_watch_before,
                                 .written = opt_watch_written};
    pal_set_write_watch(&watch);
    opt_apply();
}

// Returns 1 also for a key that belongs here but changes nothing; on 0 app_dispatch hands the key
// to the work area.
int app_options_command(int command) {
    AppSettings &s = opt.settings;
    if (command == OPT_KEY_UNDO) {
        app_options_undo();
        return 1;
    }
    if (command == OPT_KEY_BEST_QUALITY) {
        s.quality = !s.quality;
        // Tested after the switch, since the new quality decides which kinds run.
        if (!app_settings_dither_runs(s, s.dither)) s.dither = PalDitherKind::none;
        opt_changed();
        return 1;
    }
    if (command == OPT_KEY_KEEP_NAMES) {
        s.keep_names = !s.keep_names;
        opt_changed();
        return 1;
    }
    // strchr converts its argument to char: 304 would become 48 and pass for '0', and 0 would find
    // the string's terminator, giving a kind past the last. Both are kept out here.
    if (command <= 0 || command > 255) return 0;
    if (const char *at = std::strchr(OPT_DITHER_KEYS, command)) {
        // For '3' the pointer is 3 past the start, which gives kind 3.
        const PalDitherKind kind = static_cast<PalDitherKind>(at - OPT_DITHER_KEYS);
        // Choosing the current kind again, or one that does not run, writes no settings file, but
        // the key still counts as handled.
        if (app_settings_dither_runs(s, kind) && s.dither != kind) {
            s.dither = kind;
            opt_changed();
        }
        return 1;
    }
    if (const char *at = std::strchr(OPT_FORMAT_KEYS, command)) {
        // For 'n' this gives 2: 0 is "as input", so a format's place in the table is one less than
        // the value.
        s.image_format = static_cast<int16_t>(at - OPT_FORMAT_KEYS);
        opt_changed();
        return 1;
    }
    if (const char *at = std::strchr(OPT_DISTANCE_KEYS, command)) {
        s.distance = static_cast<PalDistance>(at - OPT_DISTANCE_KEYS);
        opt_changed();
        return 1;
    }
    return 0;
}

void app_options_refresh() {
    opt_mark_items();
}

void app_options_undo() {
    if (undo_count() == 0) {
        alert_message("Nothing to undo");
        return;
    }
    // The work area may show images the undo is about to change, so it is cleared first.
    app_preview_clear();
    const std::vector<PalFailure> failures = undo_run();
    // The records of the written files no longer match what is on the disk after the undo, even
    // when some files could not be put back.
    pal_forget_written();
    app_preview_keys();
    opt_mark_items();
    if (failures.empty()) return;
    std::string text = "[1][Can't undo:";
    char line[OPT_LINE + 1];
    if (failures.size() == 1) { // the file and why
        opt_alert_line(line, fmt_path_base(failures[0].file));
        text.append("|").append(line);
        opt_alert_line(line, failures[0].reason);
        text.append("|").append(line).append("][OK]");
        alert_show(1, text.c_str());
        return;
    }
    for (size_t i = 0; i < failures.size() && i < OPT_UNDO_NAMES; i++) {
        // With four name lines and six failures, the fourth line (i = 3) reads "and 3 more"; with
        // exactly four failures it still shows a name.
        const bool last = i + 1 == OPT_UNDO_NAMES && failures.size() > OPT_UNDO_NAMES;
        if (last) {
            std::snprintf(line, sizeof line, "and %zu more", failures.size() - i);
        } else {
            opt_alert_line(line, fmt_path_base(failures[i].file));
        }
        text.append("|").append(line);
    }
    text.append("][OK]");
    alert_show(1, text.c_str());
}

void app_options_end() {
    // The watch goes before the store ends, so that no later write reaches a store that is gone.
    pal_set_write_watch(nullptr);
    pal_set_choices(PalUiChoices{.mode = app_settings_mode(APP_SETTINGS_DEFAULT), .keep_names = 0});
    undo_end();
}

const AppSettings &app_options_settings() {
    return opt.settings;
}
