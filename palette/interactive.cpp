// The palette engine's interactive operations.
#include "palette/interactive.hpp"

#include <cstdio>
#include <cstring>

#include "gfx/cursor.hpp"
#include "palette/fileio.hpp"
#include "palette/messages.hpp"
#include "palette/operations.hpp"
#include "palette/palformats.hpp"
#include "palette/runner.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_PROMPT_SIZE = 40;
constexpr int PAL_ALERT_LINE = 32; // characters of an alert line
constexpr const char *PAL_IMAGE_FILTER = "*.pcx";
constexpr const char *PAL_PALETTE_FILTER = "*.pal";
// The quick filters offered with the default palette's selector, put in front
// of the extension buttons in this order (so "pcx" stands right behind the
// filter "*.pal" as ever, then "gpl", "act" and "hex").
constexpr const char *PAL_DEFAULT_EXTENSIONS[] = {"hex", "act", "gpl", "pcx"};
constexpr const char *PAL_DEFAULT_PROMPT = "Load default palette";
constexpr const char *PAL_LENGTH_LABEL = "Colors";
constexpr const char *PAL_LENGTH_TITLE = "Palette Length";

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

char pal_path[FILESEL_PATH_SIZE];
char pal_name[FILESEL_NAME_SIZE];

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Copies text into an alert line: at most 32 characters (the end of a longer
// text, which holds the file name), and no character the alert string gives
// a meaning to.
static void pal_alert_line(char *line, const char *text) {
    const size_t length = std::strlen(text);
    const char *from = length > PAL_ALERT_LINE ? text + length - PAL_ALERT_LINE : text;
    int n = 0;
    for (; from[n] != '\0'; n++)
        line[n] = std::strchr("[]|", from[n]) ? '?' : from[n];
    line[n] = '\0';
}

// Tells the user what could not be done to which file, and why.
static void pal_alert_failure(const char *doing, const PalFailure &failure) {
    char file[PAL_ALERT_LINE + 1], reason[PAL_ALERT_LINE + 1], text[3 * PAL_ALERT_LINE + 32];
    pal_alert_line(file, failure.file);
    pal_alert_line(reason, failure.reason);
    std::snprintf(text, sizeof text, "[0][%s|%s|%s][OK]", doing, file, reason);
    alert_show(1, text);
}

// Asks the selector for a file. Returns pal_path holding its full path, or
// null on cancel or when the path would not fit (told as "Can't use").
static const char *pal_choose(const char *prompt) {
    int16_t chosen = 0;
    filesel_choose(pal_path, pal_name, &chosen, prompt);
    if (!chosen) return nullptr;
    if (std::strlen(pal_path) + std::strlen(pal_name) >= sizeof pal_path) {
        PalFailure failure = {};
        pal_fail(&failure, PAL_FAILURE_SYSTEM, pal_name, PAL_MSG_NAME_TOO_LONG);
        pal_alert_failure(PAL_MSG_CANT_USE, failure);
        return nullptr;
    }
    std::strcat(pal_path, pal_name);
    return pal_path;
}

// The selector with the prompt "label N" for slot index, starting from name.
static const char *pal_choose_for_slot(const char *label, int index, const char *name) {
    char prompt[PAL_PROMPT_SIZE];
    std::snprintf(prompt, sizeof prompt, "%s %d", label, index + 1);
    std::snprintf(pal_name, sizeof pal_name, "%s", name);
    return pal_choose(prompt);
}

// ---------------------------------------------------------------------------
// Internal helpers: the hooks
// ---------------------------------------------------------------------------

static const char *pal_ui_choose_default(void *) {
    for (const char *extension : PAL_DEFAULT_EXTENSIONS)
        filesel_set_filter(extension);
    std::snprintf(pal_name, sizeof pal_name, "%s", PAL_PALETTE_FILTER);
    return pal_choose(PAL_DEFAULT_PROMPT);
}

static const char *pal_ui_choose_image(void *, const PalOperation &operation, int index) {
    return pal_choose_for_slot(operation.load_label, index, PAL_IMAGE_FILTER);
}

static int pal_ui_ask_length(void *, const PalOperation &operation, int current) {
    return dlg_input_number(operation.field_width, PAL_LENGTH_LABEL, current, PAL_LENGTH_TITLE);
}

static const char *pal_ui_name_output(void *, const PalOperation &operation, int index,
                                      const char *default_name) {
    return pal_choose_for_slot(operation.output_label, index, default_name);
}

static void pal_ui_tried(void *, int, int) {
    alert_message(PAL_MSG_TRIED);
}

// A refused file: its reason alone, or for a bad palette file "Bad palette
// file" above the file's name and the line with its problem.
static int pal_ui_refused(void *, PalStep step, const PalFailure &failure) {
    const char *detail =
        step == PalStep::ReadDefault ? pal_bad_palette_detail(failure.reason) : nullptr;
    if (!detail) {
        alert_message(failure.reason);
        return PAL_RUN_GO_ON;
    }
    PalFailure told = failure;
    std::snprintf(told.reason, sizeof told.reason, "%s", detail);
    pal_alert_failure(PAL_MSG_BAD_PALETTE, told);
    return PAL_RUN_GO_ON;
}

static int pal_ui_failed(void *, PalStep step, const PalFailure &failure) {
    const bool reading = step == PalStep::ReadDefault || step == PalStep::LoadImage;
    pal_alert_failure(reading ? PAL_MSG_CANT_READ : PAL_MSG_CANT_WRITE, failure);
    return PAL_RUN_GO_ON;
}

static void pal_ui_busy(void *, int on) {
    gfx_mouse_cursor(on ? GFX_CURSOR_BUSY : GFX_CURSOR_ARROW, nullptr);
}

// The selector for every file, the length dialog, alerts and the busy
// cursor; a cancel or a failure goes on as after a cancel.
static const PalHooks PAL_UI_HOOKS = {
    .context = nullptr,
    .choose_default = pal_ui_choose_default,
    .choose_image = pal_ui_choose_image,
    .ask_length = pal_ui_ask_length,
    .name_output = pal_ui_name_output,
    .tried = pal_ui_tried,
    .refused = pal_ui_refused,
    .failed = pal_ui_failed,
    .busy = pal_ui_busy,
    .empty_default = nullptr, // an empty default palette ends the operation silently
    .written = nullptr,
    .name_palette = nullptr, // next to the first output written
    .hold_one_image = 0,
    .default_ready = 0,
    .palette_format = 0, // the program writes its own palette text
};

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_squeeze() {
    pal_run(PAL_SQUEEZE, PAL_UI_HOOKS);
}

void pal_blend() {
    pal_run(PAL_BLEND, PAL_UI_HOOKS);
}

void pal_force() {
    pal_run(PAL_FORCE, PAL_UI_HOOKS);
}

void pal_augment() {
    pal_run(PAL_AUGMENT, PAL_UI_HOOKS);
}
