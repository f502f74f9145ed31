// The palette engine's interactive operations.
#include "palette/interactive.hpp"

#include <cstdio>
#include <cstring>

#include "filesel/selector.hpp"
#include "gfx/cursor.hpp"
#include "palette/fileio.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *PAL_TRIED = "Well; I tried";
constexpr int PAL_PROMPT_SIZE = 40;
constexpr int PAL_ALERT_LINE = 32; // characters of an alert line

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

// Tells the user about a failure: "Not a 256 color pcx" for a refused
// image, else what could not be done to which file, and why.
static void pal_alert_failure(const char *doing, const PalFailure &failure) {
    if (failure.kind == PAL_FAILURE_REFUSED) {
        alert_message(failure.reason);
        return;
    }
    char file[PAL_ALERT_LINE + 1], reason[PAL_ALERT_LINE + 1], text[3 * PAL_ALERT_LINE + 32];
    pal_alert_line(file, failure.file);
    pal_alert_line(reason, failure.reason);
    std::snprintf(text, sizeof text, "[0][%s|%s|%s][OK]", doing, file, reason);
    alert_show(1, text);
}

// Asks the selector for a file; on a choice pal_path holds its full path.
// Returns 1 on a choice, 0 on cancel or when the path would not fit.
static int pal_choose(const char *prompt) {
    int16_t chosen = 0;
    filesel_choose(pal_path, pal_name, &chosen, prompt);
    if (!chosen) return 0;
    if (std::strlen(pal_path) + std::strlen(pal_name) >= sizeof pal_path) {
        PalFailure failure = {};
        pal_fail(&failure, PAL_FAILURE_SYSTEM, pal_name, "File name too long");
        pal_alert_failure("Can't use", failure);
        return 0;
    }
    std::strcat(pal_path, pal_name);
    return 1;
}

// Loads images into slots 0, 1, ... until the user cancels, a file is
// refused, or 40 are loaded; returns how many.
static int pal_load_images(const char *label) {
    int count = 0;
    while (count < PAL_MAX_IMAGES && pal_load_image(count, label))
        count++;
    pal_images.count = static_cast<int16_t>(count);
    return count;
}

static void pal_ask_length(int digits) {
    pal_set_target_length(dlg_input_number(digits, "Colors", pal_merged.length, "Palette Length"));
}

// Writes every slot, and the palette file right after the first output that
// was written.
static void pal_write_outputs(const PalOperation &operation) {
    int palette_done = !operation.palette_file;
    for (int slot = 0; slot < pal_images.count; slot++) {
        if (!pal_write_image(slot, operation.output_label) || palette_done) continue;
        pal_write_palette_file();
        palette_done = 1;
    }
}

// ---------------------------------------------------------------------------
// Public functions: the steps that ask the user
// ---------------------------------------------------------------------------

int pal_load_image(int index, const char *label) {
    char prompt[PAL_PROMPT_SIZE];
    std::snprintf(prompt, sizeof prompt, "%s %d", label, index + 1);
    std::strcpy(pal_name, "*.pcx");
    if (!pal_choose(prompt)) return 0;
    PalFailure failure = {};
    if (pal_load_image_file(index, pal_path, &failure)) return 1;
    pal_alert_failure("Can't read", failure);
    return 0;
}

int pal_write_image(int index, const char *label) {
    char prompt[PAL_PROMPT_SIZE];
    std::snprintf(prompt, sizeof prompt, "%s %d", label, index + 1);
    pal_output_name(pal_name, label, index);
    if (!pal_choose(prompt)) return 0;
    PalFailure failure = {};
    if (pal_write_image_to(index, pal_path, &failure)) return 1;
    pal_alert_failure("Can't write", failure);
    return 0;
}

void pal_write_palette_file() {
    char path[PAL_PATH_SIZE];
    PalFailure failure = {};
    if (!pal_palette_file_name(path, sizeof path, pal_path)) return;
    if (!pal_write_palette_to(path, &failure)) pal_alert_failure("Can't write", failure);
}

int pal_load_default_palette() {
    filesel_set_filter("pcx");
    std::strcpy(pal_name, "*.pal");
    if (!pal_choose("Load default palette")) return 0;
    PalFailure failure = {};
    if (!pal_read_default_palette(pal_path, &failure)) {
        pal_alert_failure("Can't read", failure);
        return 0;
    }
    return pal_default.length;
}

// ---------------------------------------------------------------------------
// Public functions: the four commands
// ---------------------------------------------------------------------------

void pal_squeeze() {
    if (!pal_load_image(0, PAL_SQUEEZE.load_label)) return;
    pal_images.count = 1;
    pal_ask_length(PAL_SQUEEZE.field_width);
    if (!pal_squeeze_reduce()) alert_message(PAL_TRIED);
    pal_mark_end();
    pal_write_outputs(PAL_SQUEEZE);
}

void pal_blend() {
    if (pal_load_images(PAL_BLEND.load_label) < PAL_BLEND.min_images) return;
    pal_ask_length(PAL_BLEND.field_width);
    if (pal_blend_needs_reduction()) {
        gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
        if (!pal_blend_reduce()) alert_message(PAL_TRIED);
    }
    gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
    pal_mark_end();
    pal_write_outputs(PAL_BLEND);
}

void pal_force() {
    if (!pal_load_default_palette()) return;
    if (pal_load_images(PAL_FORCE.load_label) == 0) return;
    pal_force_fit();
    pal_write_outputs(PAL_FORCE);
}

void pal_augment() {
    if (!pal_load_default_palette()) return;
    if (pal_load_images(PAL_AUGMENT.load_label) == 0) return;
    pal_augment_fit();
    pal_mark_end();
    pal_write_outputs(PAL_AUGMENT);
}
