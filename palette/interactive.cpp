// The palette engine's interactive operations.
#include "palette/interactive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/fileio.hpp"
#include "formats/images.hpp"
#include "formats/palformats.hpp"
#include "formats/path.hpp"
#include "formats/pcx.hpp"
#include "gfx/cursor.hpp"
#include "palette/imageset.hpp"
#include "input/poll.hpp"
#include "palette/messages.hpp"
#include "palette/operations.hpp"
#include "palette/runner.hpp"
#include "palette/state.hpp"
#include "ui/alert.hpp"
#include "ui/input_dialog.hpp"
#include "ui/resource.hpp"
#include "ui/workarea.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int PAL_PROMPT_SIZE = 40;
constexpr int PAL_ALERT_LINE = 32; // characters of an alert line
constexpr const char *PAL_IMAGE_FILTER = "*.pcx";
constexpr const char *PAL_PALETTE_FILTER = "*.pal";
constexpr const char *PAL_DEFAULT_PROMPT = "Load default palette";
constexpr const char *PAL_LENGTH_LABEL = "Colors";
constexpr const char *PAL_LENGTH_TITLE = "Palette Length";
constexpr const char *PAL_VIEW_PROMPT = "View";
constexpr const char *PAL_REPLACE_WORD = "Replace ";
constexpr const char *PAL_REPLACE_BUTTONS = "[Replace|All|Skip]";
constexpr int PAL_REPLACE_YES = 1, PAL_REPLACE_ALL = 2; // the alert's buttons
constexpr int PAL_REPLACE_SKIP = 3;
// The replace alert's keys: each button's initial; Escape skips.
constexpr struct {
    int key, button;
} PAL_REPLACE_KEYS[] = {
    {'r', PAL_REPLACE_YES},
    {'a', PAL_REPLACE_ALL},
    {'s', PAL_REPLACE_SKIP},
    {EVT_KEY_ESCAPE, PAL_REPLACE_SKIP},
};
constexpr int PAL_REPLACE_ICON = 1; // "What?"
constexpr int PAL_ALERT_TEXT_SIZE = (ALERT_LINE_MAX + 1) * ALERT_MAX_LINES + 32;
constexpr int PAL_LEFT_OUT_NAMES = 3; // names an alert of left-out files shows

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

char pal_path[FILESEL_PATH_SIZE];
char pal_name[FILESEL_NAME_SIZE];

// What the work area is given: the outputs of the last command. They stay
// until the next command.
static struct {
    PalWritten records[PAL_MAX_IMAGES]; // 0 .. count - 1 written; records[count] the slot
                                        // being named, its input kept until it is written
    int count;
} pal_outputs;

// What the program above installed: the handlers told of the files written,
// and how the commands run.
static PalWriteWatch pal_watch;
static PalUiChoices pal_choices;

// The files given before the program started (pal_give_files), full paths:
// one for the next view, or the image list of the next Blend, Force or Augment.
static struct {
    std::string view;
    std::vector<std::string> images;
} pal_given;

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
        pal_fail(&failure, PAL_FAILURE_SYSTEM, pal_name, FMT_MSG_NAME_TOO_LONG);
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
// Internal helpers: what the work area is given
// ---------------------------------------------------------------------------

// A new buffer holding the two pieces one after the other, or null when
// memory runs out.
static PalBuffer pal_copy_bytes(const uint8_t *first, int64_t first_size, const uint8_t *second,
                                int64_t second_size) {
    const size_t size = static_cast<size_t>(first_size) + static_cast<size_t>(second_size);
    PalBuffer copy(static_cast<uint8_t *>(std::malloc(size ? size : 1)));
    if (!copy) return copy;
    if (first_size > 0) std::memcpy(copy.get(), first, static_cast<size_t>(first_size));
    if (second_size > 0)
        std::memcpy(copy.get() + first_size, second, static_cast<size_t>(second_size));
    return copy;
}

// What one command's hooks share: the names the images of its slots were
// chosen by, and the image files chosen or given ahead of their slots.
struct PalUiRun {
    char loaded[PAL_MAX_IMAGES][FILESEL_NAME_SIZE];
    FmtFolderLock lock;               // the writing lock of the folder of the output being written
    int replace_all;                  // 1: the user said All, replace without asking
    int begun;                        // 1: the watch was told that this command writes
    int naming;                       // the slot whose output was named last, until written
    std::string palette;              // the palette file's path, as name_palette gave it
    char proposed[FILESEL_NAME_SIZE]; // an output's name under its input's
    std::vector<std::string> queue;   // full paths of the next slots, in their order
    size_t next;                      // the first of them not yet taken
    bool ends;                        // the list of images ends after the queue
    FileselMany many;                 // the image selector's record for this command
};

// Keeps the input of the file about to be named (its first slot's image,
// an animated GIF's first frame), as loaded, in the record after the last
// one kept.
static void pal_keep_input(const PalUiRun &run, int index) {
    if (pal_outputs.count >= PAL_MAX_IMAGES || index < 0 || index >= PAL_MAX_IMAGES) return;
    PalWritten &record = pal_outputs.records[pal_outputs.count];
    const int first = pal_image_slot_of(pal_engine, index);
    if (first >= PAL_MAX_IMAGES) return;
    const ImageSlot &slot = pal_engine.images.slot[first];
    record.slot = static_cast<int16_t>(first);
    static_assert(sizeof record.input_name == sizeof run.loaded[0]);
    std::memcpy(record.input_name, run.loaded[index], sizeof record.input_name);
    record.input = pal_copy_bytes(slot.buffer.get(), slot.size, nullptr, 0);
    record.input_size = record.input ? slot.size : 0;
    record.frames = slot.origin.frames;
    record.output.reset();
    record.output_size = 0;
}

// An output image was written: when it is the slot whose input was kept last,
// its record is completed with the file as written and counted. An output
// the run did not hand over whole (a dithered one) is read back from its
// file as PCX bytes (formats/images); slot is the output's then, -1 for
// the palette file, which is not kept.
static void pal_keep_output(const char *path, const PalWrittenImage *image, int slot) {
    if (pal_outputs.count >= PAL_MAX_IMAGES) return;
    PalWritten &record = pal_outputs.records[pal_outputs.count];
    if (record.slot != (image ? image->slot : slot) || record.slot < 0) return;
    std::snprintf(record.output_name, sizeof record.output_name, "%s", fmt_path_base(path));
    if (image) {
        record.output =
            pal_copy_bytes(image->bytes, image->size, image->palette, FMT_PCX_PALETTE_SIZE);
        record.output_size = record.output ? image->size + FMT_PCX_PALETTE_SIZE : 0;
    } else {
        int32_t size = 0;
        FmtImageOrigin origin;
        PalFailure failure = {};
        if (!fmt_image_load_file(path, &record.output, &size, &origin, &failure)) return;
        record.output_size = size;
    }
    pal_outputs.count++;
}

// ---------------------------------------------------------------------------
// Internal helpers: the view command
// ---------------------------------------------------------------------------

// The view command's own selector buffers, so that pal_path and pal_name
// stay as the operations left them.
struct PalViewBuffers {
    char path[FILESEL_PATH_SIZE];
    char name[FILESEL_NAME_SIZE];
    char full[FILESEL_PATH_SIZE];
};

// The selector's filter and the texts of its quick filter buttons.
struct PalSelectorFilters {
    char filter[FILESEL_FILTER_SIZE];
    char buttons[FILESEL_OBJ_EXT_LAST - FILESEL_OBJ_EXT_FIRST + 1][FILESEL_EXT_CHARS + 1];
};

static void pal_save_filters(PalSelectorFilters *saved) {
    std::memcpy(saved->filter, filesel_filter, sizeof saved->filter);
    for (int o = FILESEL_OBJ_EXT_FIRST; o <= FILESEL_OBJ_EXT_LAST; o++)
        std::snprintf(saved->buttons[o - FILESEL_OBJ_EXT_FIRST], sizeof saved->buttons[0], "%s",
                      filesel_tree[o].spec.string);
}

static void pal_restore_filters(const PalSelectorFilters &saved) {
    std::memcpy(filesel_filter, saved.filter, sizeof saved.filter);
    for (int o = FILESEL_OBJ_EXT_FIRST; o <= FILESEL_OBJ_EXT_LAST; o++)
        std::strcpy(filesel_tree[o].spec.string, saved.buttons[o - FILESEL_OBJ_EXT_FIRST]);
}

// Splits text at blanks into alert lines of at most 32 characters, each
// written into out with a '|' in front of it.
static void pal_alert_lines(char *out, size_t size, const char *text) {
    char piece[PAL_ALERT_LINE + 1], line[PAL_ALERT_LINE + 1];
    size_t used = 0;
    out[0] = '\0';
    while (*text && used + 1 < size) {
        size_t n = std::strlen(text);
        if (n > PAL_ALERT_LINE) {
            n = PAL_ALERT_LINE;
            while (n > 0 && text[n] != ' ')
                n--;
            if (n == 0) n = PAL_ALERT_LINE;
        }
        std::snprintf(piece, sizeof piece, "%.*s", static_cast<int>(n), text);
        pal_alert_line(line, piece);
        const int written = std::snprintf(out + used, size - used, "|%s", line);
        if (written < 0) break;
        used += static_cast<size_t>(written);
        text += n;
        while (*text == ' ')
            text++;
    }
}

// Tells why a viewed file cannot be shown.
static void pal_tell_view_failure(const PalFailure &failure) {
    if (failure.kind == PAL_FAILURE_SYSTEM) {
        pal_alert_failure(PAL_MSG_CANT_READ, failure);
    } else if (std::strcmp(failure.reason, FMT_MSG_NOT_256_COLOURS) == 0) {
        alert_message(failure.reason);
    } else {
        char file[PAL_ALERT_LINE + 1], reason[PAL_ALERT_TEXT_SIZE];
        char text[sizeof file + sizeof reason + 32];
        pal_alert_line(file, failure.file);
        pal_alert_lines(reason, sizeof reason, failure.reason);
        std::snprintf(text, sizeof text, "[0][%s|%s%s][OK]", PAL_MSG_CANT_SHOW, file, reason);
        alert_show(1, text);
    }
}

// ---------------------------------------------------------------------------
// Internal helpers: the hooks
// ---------------------------------------------------------------------------

// The default palette's selector offers a quick filter for each palette
// format the table marks, in the table's order: each is put in front of the
// buttons, so they are set from the last to the first.
static const char *pal_ui_choose_default(void *) {
    const std::span<const FmtPaletteFormat> formats = fmt_palette_formats();
    for (auto entry = formats.rbegin(); entry != formats.rend(); ++entry)
        if (entry->quick_filter) filesel_set_filter(entry->extension + 1);
    std::snprintf(pal_name, sizeof pal_name, "%s", PAL_PALETTE_FILTER);
    return pal_choose(PAL_DEFAULT_PROMPT);
}

// The image selectors offer a quick filter for each image format, in the
// table's order (set from the last to the first); the filter is the first's.
static void pal_offer_image_formats() {
    const std::span<const FmtImageFormat> formats = fmt_image_formats();
    for (auto entry = formats.rbegin(); entry != formats.rend(); ++entry)
        filesel_set_filter(entry->extension + 1);
}

// The most images the operation takes.
static int pal_image_limit(const PalOperation &operation) {
    return std::min<int>(operation.max_images, PAL_MAX_IMAGES);
}

// Tells which files did not fit: "Room for N images; left out:" (N more when
// some slots are filled), the first names and how many more.
static void pal_alert_left_out(const std::vector<std::string> &names, int room, bool more) {
    if (names.empty()) return;
    char line[PAL_ALERT_LINE + 1];
    std::string text = "[2][";
    char head[PAL_ALERT_LINE + 1];
    std::snprintf(head, sizeof head,
                  more ? "Room for %d more; left out:" : "Room for %d images; left out:", room);
    text += head;
    const size_t shown = names.size() > PAL_LEFT_OUT_NAMES + 1 ? PAL_LEFT_OUT_NAMES : names.size();
    for (size_t i = 0; i < shown; i++) {
        pal_alert_line(line, std::string(fmt_path_base(names[i].c_str())).c_str());
        text.append("|").append(line);
    }
    if (shown < names.size()) {
        std::snprintf(line, sizeof line, "and %zu more", names.size() - shown);
        text.append("|").append(line);
    }
    text += "][OK]";
    alert_show(1, text.c_str());
}

// The next queued image for slot index: its path in pal_path (as a choice in
// the selector leaves it) and, when its slot had no selector of its own, the
// slot's prompt and the file's name on the work area's text line.
static const char *pal_take_queued(PalUiRun &run, const PalOperation &operation, int index,
                                   bool prompted) {
    const std::string &path = run.queue[run.next++];
    std::snprintf(pal_path, sizeof pal_path, "%s", path.c_str());
    if (!prompted) {
        char line[WORK_TEXT_SIZE];
        std::snprintf(line, sizeof line, "%s %d: %s", operation.load_label, index + 1,
                      fmt_path_base(pal_path));
        work_show_message(line);
    }
    return pal_path;
}

// Blend, Force and Augment: the given files first, then the selector for
// many at a time, each choice queued for the slots from index on. The
// list ends after the given files, when the user ends it, or at a name too
// long for a path (told as "Can't use").
static const char *pal_choose_listed_image(PalUiRun &run, const PalOperation &operation,
                                           int index) {
    const int limit = pal_image_limit(operation);
    if (index == 0 && !pal_given.images.empty()) {
        run.queue = std::move(pal_given.images);
        pal_given.images.clear();
        run.next = 0;
        run.ends = true;
        if (run.queue.size() > static_cast<size_t>(limit)) {
            pal_alert_left_out(std::vector<std::string>(run.queue.begin() + limit, run.queue.end()),
                               limit, false);
            run.queue.resize(static_cast<size_t>(limit));
        }
    }
    if (run.next < run.queue.size()) return pal_take_queued(run, operation, index, false);
    if (run.ends || index >= limit) return nullptr;
    pal_offer_image_formats();
    char prompt[PAL_PROMPT_SIZE];
    std::snprintf(prompt, sizeof prompt, "%s %d", operation.load_label, index + 1);
    std::snprintf(pal_name, sizeof pal_name, "%s", PAL_IMAGE_FILTER);
    run.many.limit = limit - index;
    int16_t chosen = 0;
    filesel_choose_many(pal_path, pal_name, &chosen, prompt, &run.many);
    run.ends = run.many.ended != 0;
    pal_alert_left_out(run.many.left_out, limit - index, index > 0);
    run.queue.clear();
    run.next = 0;
    if (!chosen) return nullptr;
    char full[FILESEL_PATH_SIZE];
    for (const std::string &name : run.many.names) {
        if (!fmt_path_join(full, sizeof full, pal_path, name.c_str())) {
            PalFailure failure = {};
            pal_fail(&failure, PAL_FAILURE_SYSTEM, name.c_str(), FMT_MSG_NAME_TOO_LONG);
            pal_alert_failure(PAL_MSG_CANT_USE, failure);
            run.ends = true;
            break;
        }
        run.queue.emplace_back(full);
    }
    if (run.queue.empty()) return nullptr;
    return pal_take_queued(run, operation, index, true);
}

static const char *pal_ui_choose_image(void *context, const PalOperation &operation, int index) {
    PalUiRun &run = *static_cast<PalUiRun *>(context);
    const char *path = nullptr;
    if (operation.kind == PalOperationKind::Squeeze) {
        pal_offer_image_formats();
        path = pal_choose_for_slot(operation.load_label, index, PAL_IMAGE_FILTER);
    } else {
        path = pal_choose_listed_image(run, operation, index);
    }
    if (path && index >= 0 && index < PAL_MAX_IMAGES)
        std::snprintf(run.loaded[index], sizeof run.loaded[index], "%s", fmt_path_base(path));
    return path;
}

static int pal_ui_ask_length(void *, const PalOperation &operation, int current) {
    return dlg_input_number(operation.field_width, PAL_LENGTH_LABEL, current, PAL_LENGTH_TITLE);
}

// The replace alert's key hook: a button's initial (either case) or Escape
// chooses that button.
static int pal_replace_key(void *, int key) {
    const int lower = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
    for (const auto &row : PAL_REPLACE_KEYS)
        if (row.key == lower) return row.button;
    return 0;
}

// Whether the file at path may be written: a missing one may; over an
// existing regular file the alert "Replace NAME?" asks (unless the user
// said All; anything else there is the write's to refuse),
// then the watch's before handler is asked (a refusal told as "Can't write").
static int pal_may_write(PalUiRun &run, const char *path) {
    struct stat info = {};
    if (stat(path, &info) == 0 && S_ISREG(info.st_mode) && !run.replace_all) {
        constexpr int room = PAL_ALERT_LINE - 9; // "Replace " and "?"
        const char *name = fmt_path_base(path);
        const size_t length = std::strlen(name);
        char line[PAL_ALERT_LINE + 1], text[2 * PAL_ALERT_LINE + 32];
        std::snprintf(line, sizeof line, "%s%s?", PAL_REPLACE_WORD,
                      length > room ? name + length - room : name);
        char shown[PAL_ALERT_LINE + 1];
        pal_alert_line(shown, line);
        std::snprintf(text, sizeof text, "[%d][%s]%s", PAL_REPLACE_ICON, shown,
                      PAL_REPLACE_BUTTONS);
        const int answer =
            alert_show_with(PAL_REPLACE_YES, text, {.key = pal_replace_key, .context = nullptr});
        if (answer == PAL_REPLACE_ALL) run.replace_all = 1;
        if (answer != PAL_REPLACE_YES && answer != PAL_REPLACE_ALL) return 0;
    }
    if (!run.begun && pal_watch.begin) pal_watch.begin(pal_watch.context);
    run.begun = 1;
    PalFailure failure = {};
    if (pal_watch.before && !pal_watch.before(pal_watch.context, path, &failure)) {
        pal_alert_failure(PAL_MSG_CANT_WRITE, failure);
        return 0;
    }
    return 1;
}

// The name proposed for slot index's output under its input's name: the
// input's name without its extension, then the default name's extension.
static const char *pal_kept_name(PalUiRun &run, int index, const char *default_name) {
    if (!pal_choices.keep_names || index < 0 || index >= PAL_MAX_IMAGES || !run.loaded[index][0])
        return default_name;
    const std::string_view input(run.loaded[index]);
    const std::string_view stem = input.substr(0, input.size() - fmt_path_extension(input).size());
    const std::string_view extension = fmt_path_extension(std::string_view(default_name));
    std::snprintf(run.proposed, sizeof run.proposed, "%.*s%.*s", static_cast<int>(stem.size()),
                  stem.data(), static_cast<int>(extension.size()), extension.data());
    return run.proposed;
}

// The output's name from the selector; its folder's writing lock is then
// taken (the one of the output before given back first, and none held while
// the selector is up), so that no batch run writes there while the output
// and the palette file beside it are written. Another writer there is waited
// for under the busy pointer; a folder that cannot be locked is left to the
// write, which tells why. Once the lock is held, the temporary files that a
// killed writer left there go (fmt_remove_stale_temps).
static const char *pal_ui_name_output(void *context, const PalOperation &operation, int index,
                                      const char *default_name) {
    PalUiRun &run = *static_cast<PalUiRun *>(context);
    run.lock.release();
    pal_keep_input(run, index);
    const char *path =
        pal_choose_for_slot(operation.output_label, index, pal_kept_name(run, index, default_name));
    if (!path || !pal_may_write(run, path)) return nullptr;
    run.naming = index;
    const std::string folder(fmt_path_folder(std::string_view(path)));
    PalFailure failure = {};
    if (!fmt_lock_folder(folder.c_str(), 0, &run.lock, &failure) &&
        std::strcmp(failure.reason, FMT_MSG_FOLDER_BUSY) == 0) {
        gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
        fmt_lock_folder(folder.c_str(), 1, &run.lock, &failure);
        gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
    }
    if (run.lock.fd >= 0) fmt_remove_stale_temps(folder.c_str());
    return path;
}

static void pal_ui_written(void *context, const char *path, const PalWrittenImage *image) {
    PalUiRun &run = *static_cast<PalUiRun *>(context);
    pal_keep_output(path, image, run.naming);
    run.naming = -1;
    if (pal_watch.written) pal_watch.written(pal_watch.context, path);
}

// The palette file goes where the runner names it, once it may be written.
static const char *pal_ui_name_palette(void *context, const char *default_path) {
    PalUiRun &run = *static_cast<PalUiRun *>(context);
    run.palette = default_path;
    return pal_may_write(run, run.palette.c_str()) ? run.palette.c_str() : nullptr;
}

// The batch command's line, on two lines: an alert's line holds 32 characters.
static void pal_ui_tried(void *, int reached, int target) {
    char text[2 * ALERT_LINE_MAX];
    std::snprintf(text, sizeof text, "[0][%s:|%d colours, not %d][OK]", PAL_MSG_TRIED, reached,
                  target);
    alert_show(1, text);
}

// A refused file: its reason alone, or for a bad palette file "Bad palette
// file" above the file's name and the line with its problem.
static int pal_ui_refused(void *, PalStep step, const PalFailure &failure) {
    const char *detail =
        step == PalStep::ReadDefault ? fmt_bad_palette_detail(failure.reason) : nullptr;
    if (!detail) {
        alert_message(failure.reason);
        return PAL_RUN_GO_ON;
    }
    PalFailure told = failure;
    std::snprintf(told.reason, sizeof told.reason, "%s", detail);
    pal_alert_failure(FMT_MSG_BAD_PALETTE, told);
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

// Runs the command on the program's engine with the selector for every
// file, the length dialog, alerts and the busy cursor; a cancel or a failure
// goes on as after a cancel. The outputs are named one after the other, each
// made whole and kept for the work area as it is written.
static void pal_run_command(const PalOperation &operation) {
    pal_forget_written();
    PalUiRun run = {};
    run.naming = -1;
    const PalHooks hooks = {
        .context = &run,
        .choose_default = pal_ui_choose_default,
        .choose_image = pal_ui_choose_image,
        .ask_length = pal_ui_ask_length,
        .name_output = pal_ui_name_output,
        .tried = pal_ui_tried,
        .refused = pal_ui_refused,
        .failed = pal_ui_failed,
        .busy = pal_ui_busy,
        .empty_default = nullptr, // an empty default palette ends the operation silently
        .written = pal_ui_written,
        .name_palette = pal_ui_name_palette, // next to the first output written
    };
    pal_run(pal_engine, operation, hooks, pal_choices.mode);
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

void pal_squeeze() {
    pal_run_command(PAL_SQUEEZE);
}

void pal_blend() {
    pal_run_command(PAL_BLEND);
}

void pal_force() {
    pal_run_command(PAL_FORCE);
}

void pal_augment() {
    pal_run_command(PAL_AUGMENT);
}

void pal_set_write_watch(const PalWriteWatch *watch) {
    pal_watch = watch ? *watch : PalWriteWatch{};
}

void pal_set_choices(const PalUiChoices &choices) {
    pal_choices = choices;
}

// ---------------------------------------------------------------------------
// Public functions: what the work area is given
// ---------------------------------------------------------------------------

int pal_written_count() {
    return pal_outputs.count;
}

const PalWritten *pal_written(int i) {
    if (i < 0 || i >= pal_outputs.count) return nullptr;
    return &pal_outputs.records[i];
}

void pal_forget_written() {
    for (PalWritten &record : pal_outputs.records) {
        record.input.reset();
        record.output.reset();
        record.input_size = record.output_size = 0;
        record.slot = -1;
        record.frames = 1;
    }
    pal_outputs.count = 0;
}

// ---------------------------------------------------------------------------
// Public functions: the files given
// ---------------------------------------------------------------------------

// The path of a file given, absolute, if it fits the selector's path buffer
// and can be opened for reading as a file; else an empty path, the user told why.
static std::string pal_given_path(const char *given) {
    PalFailure failure = {};
    std::string path = given;
    if (path.empty() || path[0] != '/') {
        char cwd[FILESEL_PATH_SIZE];
        if (getcwd(cwd, sizeof cwd)) path = fmt_path_join(cwd, path);
    }
    if (path.size() >= FILESEL_PATH_SIZE || path[0] != '/') {
        pal_fail(&failure, PAL_FAILURE_SYSTEM, given, FMT_MSG_NAME_TOO_LONG);
        pal_alert_failure(PAL_MSG_CANT_USE, failure);
        return {};
    }
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    const int error = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : -1;
    if (fd >= 0) close(fd);
    if (error == 0) return path;
    pal_fail(&failure, PAL_FAILURE_SYSTEM, given,
             error > 0             ? std::strerror(error)
             : S_ISDIR(st.st_mode) ? std::strerror(EISDIR)
                                   : "Not a file");
    pal_alert_failure(PAL_MSG_CANT_READ, failure);
    return {};
}

int pal_give_files(const char *const *paths, int count) {
    std::vector<std::string> kept;
    for (int i = 0; i < count; i++) {
        std::string path = pal_given_path(paths[i]);
        if (!path.empty()) kept.push_back(std::move(path));
    }
    const int count_kept = static_cast<int>(kept.size());
    pal_given.view.clear();
    pal_given.images.clear();
    if (count_kept == 1)
        pal_given.view = std::move(kept[0]);
    else
        pal_given.images = std::move(kept);
    return count_kept;
}

// Reads the file at path for the view: whole, or for an image of more
// pixels than fit allows, in bands into a copy reduced by fit's step, with
// the busy pointer meanwhile; *count is the palette entries it shows (up to
// the highest index a pixel of the whole image uses). Returns 1, or 0 with
// the failure filled in.
static int pal_view_read(const char *path, const PalViewFit *fit, FmtPcxImage *image, int *count,
                         int *frames, PalFailure *failure) {
    *frames = 1;
    PalBuffer bytes;
    int32_t size = 0;
    if (!fmt_read_file(path, &bytes, &size, failure)) return 0;
    const char *reason = nullptr;
    // An image of another format is shown as the PCX bytes the engine makes of it.
    const FmtImageFormat *format =
        fmt_pcx_sniff(bytes.get(), size) ? nullptr : fmt_image_format_of(bytes.get(), size);
    if (!format && !fmt_pcx_sniff(bytes.get(), size)) format = fmt_image_format_named(path);
    if (format && format->kind != FmtImageKind::pcx) {
        PalBuffer made;
        int32_t made_size = 0;
        FmtImageOrigin origin;
        if (!fmt_image_load_bytes(path, bytes.get(), size, &made, &made_size, &origin, &reason))
            return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
        *frames = origin.frames;
        bytes = std::move(made);
        size = made_size;
    }
    FmtPcxWindow window = {};
    const int large = fit && fmt_pcx_check(bytes.get(), size) &&
                      fmt_pcx_window(bytes.get(), &window) &&
                      int64_t(window.width) * window.height > fit->max_pixels;
    int highest = 0;
    int ok = 0;
    if (large) {
        gfx_mouse_cursor(GFX_CURSOR_BUSY, nullptr);
        ok = fmt_pcx_scan(bytes.get(), size, &window, &highest, &reason) &&
             fmt_pcx_decode_sampled(bytes.get(), size,
                                    fit->step(window.width, window.height, highest + 1), image,
                                    &reason);
        gfx_mouse_cursor(GFX_CURSOR_ARROW, nullptr);
    } else {
        ok = fmt_pcx_decode(bytes.get(), size, image, &reason);
        const int64_t n = ok ? int64_t(image->width) * image->height : 0;
        for (int64_t i = 0; i < n && highest < 255; i++)
            highest = std::max<int>(highest, image->pixels[i]);
    }
    if (!ok) return pal_fail(failure, PAL_FAILURE_REFUSED, path, reason), 0;
    *count = highest + 1;
    return 1;
}

// The view's selector on its own buffers; returns 1 when a file was chosen.
static int pal_view_ask(PalViewBuffers *view) {
    PalSelectorFilters saved;
    pal_save_filters(&saved);
    pal_offer_image_formats();
    int16_t chosen = 0;
    filesel_choose(view->path, view->name, &chosen, PAL_VIEW_PROMPT);
    pal_restore_filters(saved);
    return chosen;
}

int pal_view_choose(FmtPcxImage *image, char *name, int name_size, const PalViewFit *fit,
                    int *count, int *frames) {
    PalViewBuffers pal_view = {};
    static_assert(sizeof pal_view.path == sizeof pal_path);
    std::memcpy(pal_view.path, pal_path, sizeof pal_view.path);
    std::snprintf(pal_view.name, sizeof pal_view.name, "%s", PAL_IMAGE_FILTER);
    PalFailure failure = {};
    if (!pal_given.view.empty()) {
        std::snprintf(pal_view.full, sizeof pal_view.full, "%s", pal_given.view.c_str());
        pal_given.view.clear();
    } else if (!pal_view_ask(&pal_view)) {
        return 0;
    } else if (!fmt_path_join(pal_view.full, sizeof pal_view.full, pal_view.path, pal_view.name)) {
        pal_fail(&failure, PAL_FAILURE_SYSTEM, pal_view.name, FMT_MSG_NAME_TOO_LONG);
        pal_alert_failure(PAL_MSG_CANT_USE, failure);
        return 0;
    }
    int shown = 0, read_frames = 1;
    if (!pal_view_read(pal_view.full, fit, image, &shown, &read_frames, &failure)) {
        pal_tell_view_failure(failure);
        return 0;
    }
    if (count) *count = shown;
    if (frames) *frames = read_frames;
    std::snprintf(name, static_cast<size_t>(name_size), "%s", fmt_path_base(pal_view.full));
    return 1;
}
