// The interactive program's command line.
#include "app/options.hpp"

#include <cstring>
#include <vector>

#include "gfx/workstation.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *OPTIONS_SCALE = "--scale";
// The characters of OPTIONS_SCALE without its terminator; the two must change together.
constexpr size_t OPTIONS_SCALE_LENGTH = 7;
constexpr int OPTIONS_SCALE_DIGITS = 2; // GFX_SCALE_MAX has two
static_assert(GFX_SCALE_MAX == 16, "the texts below name the largest factor");

// The factor's limit is the one thing here the build checks. The keys are written out by hand and
// must follow app_dispatch and the key strings of app/menu_options.
constexpr const char *OPTIONS_USAGE =
    "usage: huesmith [--scale N] [FILE...]\n"
    "       huesmith --help | --version\n"
    "Huesmith works on the palettes of 256-colour PCX images: Squeeze reduces\n"
    "one image's palette, Blend gives 2 to 40 images one common palette, Force\n"
    "fits images to a given palette and Augment extends a palette by the colours\n"
    "of images. It shows a screen of 320 by 200 pixels in a window, enlarged by a\n"
    "whole factor, and is worked with the mouse and the keyboard: rest the\n"
    "pointer on a title of the menu bar to drop its menu, click an item to\n"
    "choose it. The keys of the menu items, and v, which has no item:\n"
    "  s  Squeeze     b  Blend     f  Force     a  Augment\n"
    "  h  about Huesmith           q, e  quit\n"
    "  v  view an image in the work area\n"
    "  u  undo the last operation (Edit menu)\n"
    "  x  best quality  0-7  dither  k  keep names  i p n g m l  outputs' format\n"
    "  r o c  distance: rgb, oklab, ciede2000\n"
    "     (Options menu, kept in ~/.config/huesmith/settings)\n"
    "One FILE given is shown in the work area, as v shows it; several are the\n"
    "images of the next Blend, Force or Augment, which then asks for no image.\n"
    "In the work area: Space or Tab shows before or after, Left and Right step\n"
    "through the images written; + (or =) and - zoom from 1 to 16, and while\n"
    "zoomed the arrow keys move the image. The window can be resized and\n"
    "maximised: the screen takes the largest factor that fits.\n"
    "In the alert \"Replace NAME?\": Return or r Replace, a All, s or Escape Skip.\n"
    "Options:\n"
    "  --scale N   enlarge the window N times (1 to 16); by default the largest\n"
    "              factor that leaves 64 pixels of the desktop free each way\n"
    "              (1 on the Linux console)\n"
    "  --help      print this text and exit\n"
    "  --version   print the version and exit\n"
    "  --          every word after it is a FILE\n";

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static std::vector<const char *> options_files; // the last parse's files

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The problem, then the word refused if there is one.
static AppOptions options_refused(AppOptions options, const char *problem, const char *word) {
    // The options come in by value and go back changed. The files are filled in only at the end of
    // a full parse, so a refusal carries none.
    options.action = APP_REFUSED;
    // snprintf cuts a long word to the size of the field, so the text always ends properly.
    std::snprintf(options.problem, sizeof options.problem, "%s%s%s", problem, word ? ": " : "",
                  word ? word : "");
    return options;
}

// The factor N: one or two decimal digits, 1 to GFX_SCALE_MAX. 0 when it is not one.
static int options_factor(const char *text) {
    const size_t length = std::strlen(text);
    // Bounding the length first keeps the value at 99 or less, so the sum below cannot overflow.
    if (length == 0 || length > OPTIONS_SCALE_DIGITS) return 0;
    int value = 0;
    for (size_t i = 0; i < length; i++) {
        // Signs and blanks are refused too, so "+4" is no factor, while "08" gives 8.
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
    }
    // 0 is free to mean a refusal because no valid factor is 0: "00" and "17" both end here as 0.
    return value >= 1 && value <= GFX_SCALE_MAX ? value : 0;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

AppOptions app_parse_options(int argc, const char *const *argv) {
    AppOptions options = {APP_RUN, GFX_SCALE_FROM_DESKTOP, {}, nullptr, 0};
    // The list is shared by all parses, so a new parse ends the use of the files pointer an
    // earlier one returned.
    options_files.clear();
    bool only_files = false;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        // An empty word counts as a file as well: its first character is not '-', so word[1] is
        // not read. The words are not copied, so argv must outlive the result.
        if (only_files || word[0] != '-' || word[1] == '\0') {
            options_files.push_back(word); // "-" too: a file of that name
            continue;
        }
        if (std::strcmp(word, "--") == 0) {
            only_files = true;
            continue;
        }
        // Help and version end the parse at once: "--help --bogus" prints the usage, while
        // "--bogus --help" is refused at its first word.
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            options.action = APP_SHOW_USAGE;
            return options;
        }
        if (std::strcmp(word, "--version") == 0) {
            options.action = APP_SHOW_VERSION;
            return options;
        }
        const char *value = nullptr;
        if (std::strcmp(word, OPTIONS_SCALE) == 0) {
            if (i + 1 >= argc)
                return options_refused(options, "--scale needs a factor from 1 to 16", nullptr);
            // The next word is taken whatever it is and skipped by the loop, so "--scale --help"
            // is refused as a bad factor.
            value = argv[++i];
        } else if (std::strncmp(word, OPTIONS_SCALE, OPTIONS_SCALE_LENGTH) == 0 &&
                   word[OPTIONS_SCALE_LENGTH] == '=') {
            // In "--scale=4" this points at the 4. "--scale=" leaves an empty text, which
            // options_factor refuses, and "--scaled" falls through to the unknown options.
            value = word + OPTIONS_SCALE_LENGTH + 1;
        } else {
            return options_refused(options, "unknown option", word);
        }
        // When the option is given more than once the last factor holds, but each one must be
        // valid.
        options.scale = options_factor(value);
        if (options.scale == 0)
            return options_refused(options, "bad factor for --scale (1 to 16)", value);
    }
    // Taken only after the last push_back, which may move the vector's storage and leave an
    // earlier pointer dangling.
    options.files = options_files.empty() ? nullptr : options_files.data();
    options.file_count = static_cast<int>(options_files.size());
    return options;
}

void app_print_usage(std::FILE *to) {
    // A failed write is not looked at here; main finds it afterwards through the stream's error
    // state when it flushes.
    std::fputs(OPTIONS_USAGE, to);
}
