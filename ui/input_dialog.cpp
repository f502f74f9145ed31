// The number input dialog.
#include "ui/input_dialog.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/place.hpp"
#include "ui/resource.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

// Room for the field: the text of the edit loop stays below 256 characters.
constexpr int INPUT_SIZE_MAX = 256;

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

TreeObject *dlg_input_tree = nullptr;

static char input_default_title[] = "Input";
// The title that asks again after 0 or an empty field, as wide as "Palette Length".
static char input_refused_title[] = "Give 1 or more";
static char input_no_text[] = ""; // what the field refers to between calls

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

static int input_text_width(const char *s) {
    return 8 * static_cast<int>(std::strlen(s));
}

// Sizes the box by the title and the template and centres both in it.
static void input_arrange(TreeObject *tree) {
    TreeObject &field = tree[INPUT_OBJ_FIELD];
    TreeObject &title = tree[INPUT_OBJ_TITLE];
    const int templ_w = input_text_width(field.spec.text->templ);
    const int title_w = input_text_width(title.spec.string);
    const int width = (templ_w > title_w ? templ_w : title_w) + 24;
    tree[0].w = static_cast<int16_t>(width);
    field.w = static_cast<int16_t>(templ_w);
    field.x = static_cast<int16_t>((width - templ_w) / 2);
    title.w = static_cast<int16_t>(title_w);
    title.x = static_cast<int16_t>((width - title_w) / 2);
    tree[INPUT_OBJ_RETURN].x = static_cast<int16_t>(width / 2 - 32);
}

// Runs the dialog on the text buffer with the given validation; the buffer
// holds the text as typed afterwards.
static void input_run(std::vector<char> &text, const char *label, const char *title, uint16_t valid,
                      const DlgRunExtras &extras) {
    if (!dlg_input_tree) return;
    const int places = static_cast<int>(text.size()) - 1;
    std::string templ = std::string(label ? label : "") + ": ";
    templ.append(static_cast<size_t>(places), '_');
    TextSpec *spec = dlg_input_tree[INPUT_OBJ_FIELD].spec.text;
    spec->text = text.data();
    spec->templ = templ.data();
    spec->valid = valid;
    // NOTE: the length bounds the field's capacity also when the label itself
    // holds a '_', which the template would count as one more place.
    spec->length = static_cast<int16_t>(text.size());
    dlg_input_tree[INPUT_OBJ_TITLE].spec.string =
        title ? const_cast<char *>(title) : input_default_title;
    input_arrange(dlg_input_tree);
    dlg_show_with(dlg_input_tree, extras);
    // The buffers end with the call; the tree must not keep referring to them.
    spec->text = spec->templ = input_no_text;
    spec->length = 0;
}

// A text buffer of size bytes (1 to INPUT_SIZE_MAX) holding initial, cut to fit.
static std::vector<char> input_buffer(int size, const char *initial) {
    if (size < 1) size = 1;
    if (size > INPUT_SIZE_MAX) size = INPUT_SIZE_MAX;
    std::vector<char> text(static_cast<size_t>(size), '\0');
    if (initial) std::strncpy(text.data(), initial, text.size() - 1);
    return text;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

char *dlg_input_text(int size, const char *label, const char *initial, const char *title) {
    std::vector<char> text = input_buffer(size, initial);
    input_run(text, label, title, TEXT_VALID_ANY, DlgRunExtras{});
    return strdup(text.data());
}

int dlg_input_number(int digits, const char *label, int value, const char *title) {
    char initial[16];
    std::snprintf(initial, sizeof initial, "%d", value);
    const DlgRunExtras extras = {.select_text = true,
                                 .refuse_control = false,
                                 .key = nullptr,
                                 .wheel = nullptr,
                                 .context = nullptr};
    for (;;) {
        std::vector<char> text = input_buffer(digits + 1, initial);
        input_run(text, label, title, TEXT_VALID_DIGITS, extras);
        const int number = std::atoi(text.data());
        if (number != 0 || !dlg_input_tree) return number;
        title = input_refused_title;
    }
}
