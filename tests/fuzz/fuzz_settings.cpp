// Fuzz target "settings": the settings file's text.
//
// Input: the file's bytes. Promises: a text taken gives settings within
// their ranges (quality and keep-names 0 or 1, a dither kind of the table, a
// format of the table that can be written, or 0), and the text written for
// them is taken back as the same settings; a text refused gives every
// default.
#include "app/settings.hpp"
#include "formats/images.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

bool same(const AppSettings &a, const AppSettings &b) {
    return a.quality == b.quality && a.dither == b.dither && a.keep_names == b.keep_names &&
           a.image_format == b.image_format && a.distance == b.distance;
}

} // namespace

HS_FUZZ_TARGET(settings) {
    AppSettings read = {};
    const int ok = app_settings_parse(reinterpret_cast<const char *>(data), size, &read);
    if (!ok) {
        if (!same(read, APP_SETTINGS_DEFAULT)) fuzz_fail("a refused text without the defaults");
        return 0;
    }
    if (read.quality != 0 && read.quality != 1) fuzz_fail("quality out of its range");
    if (read.keep_names != 0 && read.keep_names != 1) fuzz_fail("keep-names out of its range");
    if (static_cast<int>(read.dither) > static_cast<int>(PalDitherKind::positional))
        fuzz_fail("a dither kind outside the table");
    if (read.image_format < 0 || read.image_format > static_cast<int>(fmt_image_formats().size()))
        fuzz_fail("a format outside the table");
    if (static_cast<int>(read.distance) > static_cast<int>(PalDistance::ciede2000))
        fuzz_fail("a distance outside the table");
    const std::string text = app_settings_text(read);
    AppSettings again = {};
    if (!app_settings_parse(text.data(), text.size(), &again) || !same(again, read))
        fuzz_fail("the written text is not read back as the same settings");
    return 0;
}
