// What the work area shows at the main loop.
#include "app/preview.hpp"

#include <cstdint>
#include <cstdio>

#include "formats/pcx.hpp"
#include "input/poll.hpp"
#include "palette/interactive.hpp"
#include "ui/workarea.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *PREVIEW_AFTER = "after";
constexpr const char *PREVIEW_BEFORE = "before";
constexpr const char *PREVIEW_VIEWED = "view";
constexpr int PREVIEW_MESSAGE_SIZE = 160;
constexpr const char *PREVIEW_NOT_KEPT = "Out of memory";
constexpr const char *PREVIEW_TOO_LARGE = "Too large to show";
// A viewed image of more pixels is read in bands into the copy the work area
// shows (every factor-th pixel of every factor-th row): about 4 MB at most
// for the whole image instead.
constexpr int64_t PREVIEW_VIEW_MAX_PIXELS = int64_t(1) << 22;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    AppShown shown; // what the work area shows
    int index;      // the record shown (After, Before), else -1
} preview = {AppShown::Blank, -1};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The palette entries shown: up to the highest index a pixel uses.
static int preview_palette_length(const FmtPcxImage &image) {
    const size_t n = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    int highest = 0;
    for (size_t i = 0; i < n && highest < 255; i++)
        if (image.pixels[i] > highest) highest = image.pixels[i];
    return highest + 1;
}

// Shows the image with count palette entries (0: up to the highest index
// its pixels use); frames above 1: the first frame of an animated GIF.
static void preview_show_picture(const FmtPcxImage &image, const char *which, const char *name,
                                 int count = 0, int frames = 1) {
    const WorkImage picture = {image.pixels.get(),
                               image.width,
                               image.height,
                               &image.palette[0][0],
                               count > 0 ? count : preview_palette_length(image),
                               which,
                               name,
                               frames};
    work_show_image(picture);
}

// The step at which the work area shows an image.
static int preview_view_step(int width, int height, int count) {
    return work_layout(width, height, count).factor;
}

// Decodes a kept file and shows it; a file that cannot be decoded (or was
// not kept for want of memory) is named with the reason.
static void preview_show_file(const uint8_t *bytes, int64_t size, const char *which,
                              const char *name, int frames) {
    FmtPcxImage image = {};
    const char *reason = PREVIEW_NOT_KEPT;
    if (bytes && size > INT32_MAX) reason = PREVIEW_TOO_LARGE;
    if (bytes && size <= INT32_MAX &&
        fmt_pcx_decode(bytes, static_cast<int32_t>(size), &image, &reason)) {
        preview_show_picture(image, which, name, 0, frames);
        return;
    }
    char text[PREVIEW_MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "%s: %s: %s", which, name, reason ? reason : "");
    work_show_message(text);
}

// Shows record index, its input (before) or its output.
static void preview_show_written(int index, AppShown side) {
    const PalWritten *record = pal_written(index);
    if (!record) {
        app_preview_keys();
        return;
    }
    preview.shown = side;
    preview.index = index;
    if (side == AppShown::Before) {
        preview_show_file(record->input.get(), record->input_size, PREVIEW_BEFORE,
                          record->input_name, record->frames);
    } else {
        preview_show_file(record->output.get(), record->output_size, PREVIEW_AFTER,
                          record->output_name, record->frames);
    }
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void app_preview_keys() {
    preview.shown = AppShown::Keys;
    preview.index = -1;
    work_show_keys();
}

void app_preview_clear() {
    preview.shown = AppShown::Blank;
    preview.index = -1;
    work_clear();
}

void app_preview_outputs() {
    if (pal_written_count() > 0) {
        preview_show_written(0, AppShown::After);
    } else {
        app_preview_keys();
    }
}

void app_preview_view() {
    FmtPcxImage image = {};
    char name[FILESEL_NAME_SIZE];
    const PalViewFit fit = {.max_pixels = PREVIEW_VIEW_MAX_PIXELS, .step = preview_view_step};
    int count = 0, frames = 1;
    if (!pal_view_choose(&image, name, sizeof name, &fit, &count, &frames)) {
        app_preview_keys();
        return;
    }
    preview.shown = AppShown::Viewed;
    preview.index = -1;
    preview_show_picture(image, PREVIEW_VIEWED, name, count, frames);
}

int app_preview_key(int code) {
    if (preview.shown != AppShown::After && preview.shown != AppShown::Before) return 0;
    if (code == EVT_KEY_SPACE || code == EVT_KEY_TAB) {
        const AppShown other =
            preview.shown == AppShown::After ? AppShown::Before : AppShown::After;
        preview_show_written(preview.index, other);
        return 1;
    }
    const int step = code == EVT_KEY_LEFT ? -1 : code == EVT_KEY_RIGHT ? 1 : 0;
    const int next = preview.index + step;
    if (step == 0 || next < 0 || next >= pal_written_count()) return 0;
    preview_show_written(next, preview.shown);
    return 1;
}

AppShown app_preview_shown() {
    return preview.shown;
}

int app_preview_index() {
    return preview.index;
}
