// What the work area shows at the main loop.
#include "app/preview.hpp"

#include <cstdint>
#include <cstdio>
#include <utility>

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
// shows (every step-th pixel of every step-th row, at the screen's or the
// window's resolution): about 4 MB at most for the whole image instead.
constexpr int64_t PREVIEW_VIEW_MAX_PIXELS = int64_t(1) << 22;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    AppShown shown;    // what the work area shows
    int index;         // the record shown (After, Before), else -1
    FmtPcxImage image; // the picture shown; the work area reads its pixels
    // The palette lengths of both sides of one record, so that both take one place.
    int lengths_index; // the record they are of, -1 for none
    int after_length, before_length;
    // The record and side shown before the command now running, -1 for none.
    int last_index;
    AppShown last_side;
} preview = {AppShown::Blank, -1, {}, -1, 0, 0, -1, AppShown::After};

constexpr WorkView PREVIEW_FIT = {.zoom = 0, .centre_x = 0.0, .centre_y = 0.0};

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

// Shows the image kept in the state with count palette entries (0: up to
// the highest index its pixels use), placed and looked at by how.
static void preview_show_picture(const char *which, const char *name, int count,
                                 const WorkShow &how) {
    const FmtPcxImage &image = preview.image;
    const WorkImage picture = {image.pixels.get(),
                               image.width,
                               image.height,
                               &image.palette[0][0],
                               count > 0 ? count : preview_palette_length(image),
                               which,
                               name};
    work_show_image(picture, how);
}

// The palette length of a kept file, 0 when it cannot be decoded.
static int preview_file_length(const uint8_t *bytes, int64_t size) {
    FmtPcxImage image = {};
    const char *reason = nullptr;
    if (!bytes || size > INT32_MAX ||
        !fmt_pcx_decode(bytes, static_cast<int32_t>(size), &image, &reason))
        return 0;
    return preview_palette_length(image);
}

// The larger palette length of the two sides of record index.
static int preview_room_count(int index, const PalWritten &record) {
    if (preview.lengths_index != index) {
        preview.after_length = preview_file_length(record.output.get(), record.output_size);
        preview.before_length = preview_file_length(record.input.get(), record.input_size);
        preview.lengths_index = index;
    }
    return preview.after_length > preview.before_length ? preview.after_length
                                                        : preview.before_length;
}

// The step at which the work area shows an image.
static int preview_view_step(int width, int height, int count) {
    return work_sampling_step(width, height, count);
}

// Decodes a kept file and shows it; a file that cannot be decoded (or was
// not kept for want of memory) is named with the reason.
static void preview_show_file(const uint8_t *bytes, int64_t size, const char *which,
                              const char *name, const WorkShow &how) {
    FmtPcxImage image = {};
    const char *reason = PREVIEW_NOT_KEPT;
    if (bytes && size > INT32_MAX) reason = PREVIEW_TOO_LARGE;
    if (bytes && size <= INT32_MAX &&
        fmt_pcx_decode(bytes, static_cast<int32_t>(size), &image, &reason)) {
        work_clear();
        preview.image = std::move(image);
        preview_show_picture(which, name, 0, how);
        return;
    }
    char text[PREVIEW_MESSAGE_SIZE];
    std::snprintf(text, sizeof text, "%s: %s: %s", which, name, reason ? reason : "");
    work_show_message(text);
}

// Shows record index, its input (before) or its output, looked at by view;
// both sides take the same place.
static void preview_show_written(int index, AppShown side, const WorkView &view = PREVIEW_FIT) {
    const PalWritten *record = pal_written(index);
    if (!record) {
        app_preview_keys();
        return;
    }
    preview.shown = side;
    preview.index = index;
    const WorkShow how = {.room_count = preview_room_count(index, *record), .view = view};
    if (side == AppShown::Before) {
        preview_show_file(record->input.get(), record->input_size, PREVIEW_BEFORE,
                          record->input_name, how);
    } else {
        preview_show_file(record->output.get(), record->output_size, PREVIEW_AFTER,
                          record->output_name, how);
    }
}

// The keys that zoom and move the picture: + (or =) and - zoom, the arrow
// keys move a zoomed picture that is larger than the view their way.
// Returns 1 when the key was taken so (*changed says whether the picture
// changed), else 0.
static int preview_view_key(int code, int *changed) {
    if (code == '+' || code == '=' || code == '-') {
        *changed = work_zoom(code == '-' ? -1 : 1);
        return 1;
    }
    if (work_view().zoom == 0) return 0;
    const int dx = code == EVT_KEY_LEFT ? -1 : code == EVT_KEY_RIGHT ? 1 : 0;
    const int dy = code == EVT_KEY_UP ? -1 : code == EVT_KEY_DOWN ? 1 : 0;
    if (dx == 0 && dy == 0) return 0;
    const int moved = work_pan(dx, dy);
    if (moved < 0) return 0;
    *changed = moved;
    return 1;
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
    const bool written = preview.shown == AppShown::After || preview.shown == AppShown::Before;
    preview.last_index = written ? preview.index : -1;
    preview.last_side = written ? preview.shown : AppShown::After;
    preview.shown = AppShown::Blank;
    preview.index = -1;
    work_clear();
    preview.image = FmtPcxImage{};
}

void app_preview_outputs() {
    preview.lengths_index = -1;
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
    int count = 0;
    if (!pal_view_choose(&image, name, sizeof name, &fit, &count)) {
        // The last operation's outputs are still there to be looked at.
        if (preview.last_index >= 0 && pal_written(preview.last_index)) {
            preview_show_written(preview.last_index, preview.last_side);
        } else {
            app_preview_keys();
        }
        return;
    }
    preview.shown = AppShown::Viewed;
    preview.index = -1;
    preview.image = std::move(image);
    preview_show_picture(PREVIEW_VIEWED, name, count, {.room_count = 0, .view = PREVIEW_FIT});
}

int app_preview_key(int code) {
    const bool written = preview.shown == AppShown::After || preview.shown == AppShown::Before;
    int changed = 0;
    if ((written || preview.shown == AppShown::Viewed) && preview_view_key(code, &changed))
        return changed;
    if (!written) return 0;
    if (code == EVT_KEY_SPACE || code == EVT_KEY_TAB) {
        const AppShown other =
            preview.shown == AppShown::After ? AppShown::Before : AppShown::After;
        preview_show_written(preview.index, other, work_view());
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
