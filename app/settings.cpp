// The program's settings and their file.
#include "app/settings.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "formats/fileio.hpp"
#include "formats/images.hpp"
#include "formats/path.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr std::string_view SETTINGS_KEY_QUALITY = "quality";
constexpr std::string_view SETTINGS_KEY_DITHER = "dither";
constexpr std::string_view SETTINGS_KEY_KEEP_NAMES = "keep-names";
constexpr std::string_view SETTINGS_KEY_FORMAT = "format";
constexpr std::string_view SETTINGS_KEY_DISTANCE = "distance";
constexpr std::string_view SETTINGS_FORMAT_INPUT = "input";
constexpr const char *SETTINGS_FOLDER = "huesmith";
constexpr const char *SETTINGS_FILE = "settings";
constexpr const char *SETTINGS_HEADER = "# Huesmith's settings, written by its Options menu\n";
// Counts the kinds from the value of the last enumerator, so positional has to stay last and the
// values have to run from 0 without a gap. A kind added after it would be refused by
// settings_dither, and app_settings_mode would run without it.
constexpr int SETTINGS_DITHER_KINDS = static_cast<int>(PalDitherKind::positional) + 1;
constexpr int SETTINGS_DISTANCES = static_cast<int>(PalDistance::ciede2000) + 1;
constexpr float SETTINGS_DITHER_FULL = 1.0f; // the menu's dithers are at full strength
constexpr int64_t SETTINGS_MAX_SIZE = 4096;  // a longer file is damaged

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The line's words: a key and a value, or 0 when it has another number of words.
static int settings_split(std::string_view line, std::string_view *key, std::string_view *value) {
    // One slot more than a good line needs: a third word is stored and makes n 3, which the test
    // after the loop refuses. A fourth word returns before it could be written past the array.
    std::string_view words[3];
    int n = 0;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            at++;
        // Blanks at the end of a line bring the scan here, so "quality 1 " still counts two words
        // and not an empty third.
        if (at == line.size()) break;
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            end++;
        if (n == 3) return 0;
        words[n++] = line.substr(at, end - at);
        at = end;
    }
    if (n != 2) return 0;
    *key = words[0];
    *value = words[1];
    return 1;
}

// Only the exact texts "0" and "1" pass; "01" or "yes" makes the whole file count as damaged.
static int settings_flag(std::string_view value, int16_t *out) {
    if (value != "0" && value != "1") return 0;
    *out = static_cast<int16_t>(value == "1");
    return 1;
}

// Compares with the names that app_settings_text writes, so reading and writing cannot drift apart
// in spelling. The comma expression stores the kind and then returns 1; *out is untouched when no
// name matches.
static int settings_dither(std::string_view value, PalDitherKind *out) {
    for (int k = 0; k < SETTINGS_DITHER_KINDS; k++) {
        const PalDitherKind kind = static_cast<PalDitherKind>(k);
        if (value == pal_dither_name(kind)) return *out = kind, 1;
    }
    return 0;
}

static int settings_distance(std::string_view value, PalDistance *out) {
    for (int d = 0; d < SETTINGS_DISTANCES; d++) {
        const PalDistance distance = static_cast<PalDistance>(d);
        if (value == pal_distance_name(distance)) return *out = distance, 1;
    }
    return 0;
}

// Stores the format's kind plus 1, which leaves 0 free for "input": a kind of value 2 is kept as
// 3, and app_settings_text takes the 1 off again. The word of a format that cannot be written is
// refused like an unknown one.
static int settings_format(std::string_view value, int16_t *out) {
    if (value == SETTINGS_FORMAT_INPUT) return *out = 0, 1;
    for (const FmtImageFormat &format : fmt_image_formats())
        if (format.write && value == format.word)
            return *out = static_cast<int16_t>(static_cast<int>(format.kind) + 1), 1;
    return 0;
}

// Takes one "key value" line into *out; 0 when it is damaged or its key was seen.
static int settings_take(std::string_view line, AppSettings *out, unsigned *seen) {
    // Both are views into the line, so nothing is copied; *out receives only numbers and enum
    // values and does not depend on the text afterwards.
    std::string_view key, value;
    if (!settings_split(line, &key, &value)) return 0;
    // The position in this table is both the key's bit in *seen and its case in the switch below,
    // so the two must be changed together. "keep-names" is k = 2 with bit 4; "format", k = 3, is
    // taken by the default case.
    const std::string_view keys[] = {SETTINGS_KEY_QUALITY, SETTINGS_KEY_DITHER,
                                     SETTINGS_KEY_KEEP_NAMES, SETTINGS_KEY_FORMAT,
                                     SETTINGS_KEY_DISTANCE};
    for (unsigned k = 0; k < std::size(keys); k++) {
        if (key != keys[k]) continue;
        // The bit is set before the value is checked, which does no harm because a bad value ends
        // the whole parse.
        if (*seen & (1u << k)) return 0;
        *seen |= 1u << k;
        switch (k) {
            case 0:
                return settings_flag(value, &out->quality);
            case 1:
                return settings_dither(value, &out->dither);
            case 2:
                return settings_flag(value, &out->keep_names);
            case 4:
                return settings_distance(value, &out->distance);
            default:
                return settings_format(value, &out->image_format);
        }
    }
    return 0;
}

// Makes every folder of path's folder that is missing. 1, or 0 with errno set.
static int settings_make_folders(const std::string &path) {
    const std::string folder(fmt_path_folder(std::string_view(path)));
    // Runs up to and including the folder's full length, so the last folder is made although no
    // slash follows it. For "/home/u/.config" the parts are "/home", "/home/u" and
    // "/home/u/.config", each made before the one inside it.
    for (size_t at = 1; at <= folder.size(); at++) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (part.empty() || part == "/") continue;
        // A part that already exists is the usual case and no failure. New folders are open to
        // their owner only.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int app_settings_parse(const char *text, size_t size, AppSettings *out) {
    // Lines are collected here and copied to *out only after the last one was good, so a damaged
    // line late in the file cannot leave the earlier ones in force.
    AppSettings read = APP_SETTINGS_DEFAULT;
    *out = APP_SETTINGS_DEFAULT;
    if (!text) return size == 0;
    const std::string_view all(text, size);
    unsigned seen = 0;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        // The last line may lack its newline. For "quality 1" end becomes 9 and at 10, past the
        // size, which ends the loop.
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(at, end - at);
        at = end + 1;
        // Accepts files with CR LF line ends; done before the test for an empty line, so that a
        // lone CR counts as empty.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Stands before the comment test, so a zero byte damages the file even inside a comment.
        if (line.find('\0') != std::string_view::npos) return 0;
        // Only a '#' in the first column starts a comment. A line of blanks alone is not empty: it
        // reaches settings_split, has no words and is refused.
        if (line.empty() || line[0] == '#') continue;
        if (!settings_take(line, &read, &seen)) return 0;
    }
    *out = read;
    return 1;
}

std::string app_settings_text(const AppSettings &settings) {
    std::string text(SETTINGS_HEADER);
    text.append(SETTINGS_KEY_QUALITY).append(settings.quality ? " 1\n" : " 0\n");
    text.append(SETTINGS_KEY_DITHER).append(" ").append(pal_dither_name(settings.dither));
    text.append("\n").append(SETTINGS_KEY_KEEP_NAMES).append(settings.keep_names ? " 1\n" : " 0\n");
    text.append(SETTINGS_KEY_FORMAT).append(" ");
    // The format has to be one that can be written: settings_format refuses the word of any other,
    // and the whole file would then read back as the defaults.
    if (settings.image_format > 0)
        text.append(fmt_image_format(static_cast<FmtImageKind>(settings.image_format - 1)).word);
    else
        text.append(SETTINGS_FORMAT_INPUT);
    text.append("\n").append(SETTINGS_KEY_DISTANCE).append(" ");
    return text.append(pal_distance_name(settings.distance)).append("\n");
}

std::string app_settings_path() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over as if the variable were not set, and HOME decides.
    if (config && config[0] == '/')
        return fmt_path_join(fmt_path_join(config, SETTINGS_FOLDER), SETTINGS_FILE);
    const char *home = std::getenv("HOME");
    if (!home || !home[0]) return std::string();
    return fmt_path_join(fmt_path_join(fmt_path_join(home, ".config"), SETTINGS_FOLDER),
                         SETTINGS_FILE);
}

AppSettings app_settings_load(const std::string &path) {
    AppSettings settings = APP_SETTINGS_DEFAULT;
    if (path.empty()) return settings;
    PalBuffer bytes;
    int32_t size = 0;
    PalFailure failure = {};
    if (!fmt_read_file(path.c_str(), &bytes, &size, &failure)) return settings;
    if (size > SETTINGS_MAX_SIZE) return settings;
    // The result can be ignored, since a damaged text leaves the defaults in settings.
    app_settings_parse(reinterpret_cast<const char *>(bytes.get()), static_cast<size_t>(size),
                       &settings);
    return settings;
}

int app_settings_save(const std::string &path, const AppSettings &settings, std::string *reason) {
    if (path.empty()) {
        if (reason) *reason = "No HOME folder";
        return 0;
    }
    // The reason comes from errno as mkdir left it, so no other call may come between. Folders
    // made before a failure stay.
    if (!settings_make_folders(path)) {
        if (reason) *reason = std::strerror(errno);
        return 0;
    }
    const std::string text = app_settings_text(settings);
    PalFailure failure = {};
    if (!fmt_write_file(path.c_str(), reinterpret_cast<const uint8_t *>(text.data()),
                        static_cast<int64_t>(text.size()), nullptr, 0, &failure)) {
        if (reason) *reason = failure.reason;
        return 0;
    }
    return 1;
}

// The settings are not looked at: the answer depends on the kind alone.
int app_settings_dither_runs(const AppSettings &, PalDitherKind kind) {
    return static_cast<int>(kind) < SETTINGS_DITHER_KINDS;
}

PalRunMode app_settings_mode(const AppSettings &settings) {
    // A kind outside the table counts as no dithering here instead of reaching the engine.
    const bool dithered = settings.dither != PalDitherKind::none &&
                          app_settings_dither_runs(settings, settings.dither);
    // The best-quality mode's own diffusion stands for fs under rgb.
    const bool diffuses = settings.quality && dithered && settings.dither == PalDitherKind::fs &&
                          settings.distance == PalDistance::rgb;
    // At most one of the two dithers is set. Best quality with fs under rgb gives .dither 1 and
    // leaves the map's dither zero; the same under oklab gives .dither 0 and fs at strength 1 in
    // the map, as does fs without best quality.
    PalMapOptions map = {};
    if (dithered && !diffuses)
        map.dither = {.kind = settings.dither, .strength = SETTINGS_DITHER_FULL};
    // Set without dithering too, because the distance also decides the nearest colours.
    map.distance = settings.distance;
    // keep_names has no place in the run mode, so whoever proposes the output names has to read it
    // from the settings. image_format goes over unchanged, still as kind plus 1.
    return PalRunMode{
        .jobs = 0,
        .hold_one_image = 0,
        .default_ready = 0,
        .palette_format = 0, // the program writes its own palette text
        .quality = settings.quality,
        .dither = diffuses ? SETTINGS_DITHER_FULL : 0.0f,
        .image_format = settings.image_format,
        .png_auto = 0,
        .palette_bits = 0,  // a raw palette by its values
        .alpha_cut_set = 0, // truecolour alpha below 128 is transparent
        .alpha_cut = 0,
        .stream = 0,
        .map = map,
    };
}
