// The settings file: every setting read back as written, damaged files and
// missing ones giving the defaults (the program's own way, all zero in the
// run mode), the file's place from the environment.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/settings.hpp"
#include "formats/images.hpp"
#include "tests/support/scratch.hpp"

namespace {

namespace fs = std::filesystem;

// Compares field by field, so a setting added to AppSettings must be added here too, or the tests
// below would pass without ever looking at it.
bool same(const AppSettings &a, const AppSettings &b) {
    return a.quality == b.quality && a.dither == b.dither && a.keep_names == b.keep_names &&
           a.image_format == b.image_format && a.distance == b.distance;
}

// Fills every setting with something the tables below do not expect (7, bayer8, oklab) before
// parsing. A field the parser leaves untouched then shows up as a mismatch instead of passing as a
// default.
AppSettings parsed(const std::string &text, int *ok = nullptr) {
    AppSettings out = {.quality = 7,
                       .dither = PalDitherKind::bayer8,
                       .keep_names = 7,
                       .image_format = 7,
                       .distance = PalDistance::oklab};
    // The length goes in without the terminating NUL, so a text whose last line has no line end
    // has to be finished by the size alone.
    const int result = app_settings_parse(text.data(), text.size(), &out);
    if (ok) *ok = result;
    return out;
}

void write_text(const std::string &path, const std::string &text) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a load
    // on the next line sees the whole text. An existing file is emptied first.
    std::ofstream(path, std::ios::binary) << text;
}

// Sets an environment variable for one test and puts it back after.
class EnvVar {
  public:
    // Only the pointer to the name is kept, so the name has to outlive the object; the tests pass
    // literals. A null value means the variable is to be unset.
    EnvVar(const char *name, const char *value) : name_(name) {
        const char *old = std::getenv(name);
        // An unset variable and one set to the empty text are different states, and the flag lets
        // the destructor put back the right one.
        had_ = old != nullptr;
        // Copied before the change below, because setenv and unsetenv may invalidate the text that
        // getenv pointed to.
        if (had_) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char *name_;
    bool had_;
    std::string old_;
};

TEST(Settings, TextsGiveTheirSettings) {
    const AppSettings D = APP_SETTINGS_DEFAULT;
    // A stored image format is the kind plus 1, which leaves 0 free for "format input", the
    // setting without a format of its own.
    const int PNG = static_cast<int>(FmtImageKind::png) + 1;
    const int BMP = static_cast<int>(FmtImageKind::bmp) + 1;
    // Settings a text does not name come out at their defaults, so the one line "quality 1" gives
    // quality 1 and zero, none or rgb elsewhere. The order of the lines does not matter: the
    // distance may stand before the quality.
    const struct {
        const char *text;
        AppSettings want;
    } cases[] = {
        {"", D},
        {"# nothing but a comment\n\n", D},
        {"quality 1\n",
         {.quality = 1,
          .dither = PalDitherKind::none,
          .keep_names = 0,
          .image_format = 0,
          .distance = PalDistance::rgb}},
        {"quality 1\ndither fs\nkeep-names 1\nformat png\n",
         {.quality = 1,
          .dither = PalDitherKind::fs,
          .keep_names = 1,
          .image_format = int16_t(PNG),
          .distance = PalDistance::rgb}},
        // Blanks around and between the words, a CR before the line end, no last line end.
        {"  format\tbmp \r\ndither   sierra-lite",
         {.quality = 0,
          .dither = PalDitherKind::sierra_lite,
          .keep_names = 0,
          .image_format = int16_t(BMP),
          .distance = PalDistance::rgb}},
        {"format input\n", D},
        {"distance ciede2000\nquality 1\n",
         {.quality = 1,
          .dither = PalDitherKind::none,
          .keep_names = 0,
          .image_format = 0,
          .distance = PalDistance::ciede2000}},
        {"distance rgb\n", D},
    };
    for (const auto &c : cases) {
        int ok = 0;
        const AppSettings got = parsed(c.text, &ok);
        EXPECT_EQ(ok, 1) << c.text;
        EXPECT_TRUE(same(got, c.want)) << c.text;
    }
}

// One bad line discards the good ones as well: "quality 1" followed by "garbage" gives quality 0,
// not 1. A setting named twice counts as damage even with the same value both times, names are
// matched with their letter case, and a dither takes no strength after it.
TEST(Settings, ADamagedTextGivesEveryDefault) {
    const char *damaged[] = {
        "quality 2\n",
        "quality\n",
        "quality 1 1\n",
        "colour red\n",
        "dither floyd\n",
        "dither fs:0.5\n",
        "format jpeg\n",
        "format PNG\n",
        "keep-names yes\n",
        "quality 1\nquality 1\n",
        "format png\nformat gif\n",
        "quality 1\ngarbage\n",
        "=1\n",
        "distance lab\n",
        "distance OKLAB\n",
        "distance oklab\ndistance rgb\n",
    };
    for (const char *text : damaged) {
        int ok = 1;
        const AppSettings got = parsed(text, &ok);
        EXPECT_EQ(ok, 0) << text;
        EXPECT_TRUE(same(got, APP_SETTINGS_DEFAULT)) << text;
    }
    // A NUL inside a line, and bytes past the given size that are never read.
    const std::string with_nul("quality 1\ndither\0fs\n", 20);
    // The 20 bytes are 10 for the first line, 6 for "dither", 1 for the NUL and 3 for "fs" with
    // its line end. Without the explicit count the string would stop at the NUL, and the parser
    // would never meet it.
    AppSettings nul_read = {};
    EXPECT_EQ(app_settings_parse(with_nul.data(), with_nul.size(), &nul_read), 0);
    const char text[] = "quality 1\nqual";
    AppSettings got = {};
    // Size 10 ends just after the first line end. Reading on would meet "qual", a line without a
    // known setting, and the result would be 0.
    EXPECT_EQ(app_settings_parse(text, 10, &got), 1);
    EXPECT_EQ(got.quality, 1);
}

TEST(Settings, EverySettingIsReadBackAsWritten) {
    int combinations = 0;
    // The loops run over the stored numbers, with positional taken as the last dither kind. The
    // format loop includes the size of the format list itself, because the stored values go from 0
    // for the input's format up to the last kind plus 1.
    for (int quality = 0; quality < 2; quality++)
        for (int kind = 0; kind <= static_cast<int>(PalDitherKind::positional); kind++)
            for (int keep = 0; keep < 2; keep++)
                for (int format = 0; format <= static_cast<int>(fmt_image_formats().size());
                     format++)
                    for (int distance = 0; distance < 3; distance++) {
                        const AppSettings s = {.quality = int16_t(quality),
                                               .dither = static_cast<PalDitherKind>(kind),
                                               .keep_names = int16_t(keep),
                                               .image_format = int16_t(format),
                                               .distance = static_cast<PalDistance>(distance)};
                        int ok = 0;
                        // The text is written and parsed in one expression; ok is set by the time
                        // same() runs, so it can be checked right after.
                        EXPECT_TRUE(same(parsed(app_settings_text(s), &ok), s))
                            << app_settings_text(s);
                        EXPECT_EQ(ok, 1);
                        combinations++;
                    }
    // Guards the loop bounds: 2 qualities, 8 dithers, 2 ways of keeping names, the formats plus
    // the input's own, and 3 distances. A dither kind added before positional changes the count
    // and fails here, a reminder to look at the loops.
    EXPECT_EQ(combinations, 2 * 8 * 2 * static_cast<int>(fmt_image_formats().size() + 1) * 3);
}

TEST(Settings, AMissingOrDamagedFileGivesTheDefaultsAndASavedOneComesBack) {
    const std::string folder = test_scratch_file("settings-file");
    fs::remove_all(folder);
    // None of these folders exists yet, so the load meets a missing file and the save further down
    // has to make the whole chain of folders itself.
    const std::string path = folder + "/deeper/huesmith/settings";
    EXPECT_TRUE(same(app_settings_load(path), APP_SETTINGS_DEFAULT));
    // The empty path is what app_settings_path gives when the environment names no place, so
    // loading from it must work like a missing file.
    EXPECT_TRUE(same(app_settings_load(""), APP_SETTINGS_DEFAULT));
    const AppSettings s = {.quality = 1,
                           .dither = PalDitherKind::fs,
                           .keep_names = 1,
                           .image_format = static_cast<int>(FmtImageKind::gif) + 1,
                           .distance = PalDistance::ciede2000};
    std::string reason;
    // Stops the test on failure, since the loads that follow would say nothing without a saved
    // file.
    ASSERT_EQ(app_settings_save(path, s, &reason), 1) << reason;
    EXPECT_TRUE(same(app_settings_load(path), s));
    // The first two lines are good and differ from the defaults; the unknown format has to discard
    // them too.
    write_text(path, "quality 1\ndither fs\nformat tiff\n");
    EXPECT_TRUE(same(app_settings_load(path), APP_SETTINGS_DEFAULT));
    write_text(path, std::string(5000, '#')); // too long to be a settings file
    EXPECT_TRUE(same(app_settings_load(path), APP_SETTINGS_DEFAULT));
    // A folder where the file should be: nothing read, and the save says why.
    fs::remove(path);
    // Takes the place of the file removed just above; the parent folders from the save are still
    // there, so only the last name is in the way.
    fs::create_directory(path);
    EXPECT_TRUE(same(app_settings_load(path), APP_SETTINGS_DEFAULT));
    EXPECT_EQ(app_settings_save(path, s, &reason), 0);
    EXPECT_FALSE(reason.empty());
    fs::remove_all(folder);
}

TEST(Settings, TheFileIsInTheUsersConfigFolder) {
    {
        // Each block is a scope of its own, so both variables are back to their old values before
        // the next block sets them.
        EnvVar config("XDG_CONFIG_HOME", "/somewhere/config");
        EnvVar home("HOME", "/home/someone");
        EXPECT_EQ(app_settings_path(), "/somewhere/config/huesmith/settings");
    }
    {
        EnvVar config("XDG_CONFIG_HOME", "relative/config"); // not absolute: not taken
        EnvVar home("HOME", "/home/someone");
        EXPECT_EQ(app_settings_path(), "/home/someone/.config/huesmith/settings");
    }
    {
        // With neither variable there is no place for the file, and the path is empty rather than
        // relative to the working folder.
        EnvVar config("XDG_CONFIG_HOME", nullptr);
        EnvVar home("HOME", nullptr);
        EXPECT_EQ(app_settings_path(), "");
    }
}

TEST(Settings, TheDefaultsRunTheProgramsOwnWayAndQualityRunsFs) {
    const PalRunMode own = app_settings_mode(APP_SETTINGS_DEFAULT);
    // Gathers the whole-number fields for one loop; the dither strength is a float and the map a
    // structure, so both are checked on their own below.
    const int16_t fields[] = {own.jobs,           own.hold_one_image, own.default_ready,
                              own.palette_format, own.quality,        own.image_format,
                              own.png_auto,       own.palette_bits,   own.stream};
    for (const int16_t field : fields)
        EXPECT_EQ(field, 0);
    EXPECT_EQ(own.dither, 0.0f);
    EXPECT_EQ(pal_map_active(own.map), 0);
    AppSettings s = APP_SETTINGS_DEFAULT;
    s.image_format = static_cast<int>(FmtImageKind::png) + 1;
    // The number passes into the run mode unchanged, so the mode uses the same "kind plus 1" form
    // as the settings.
    EXPECT_EQ(app_settings_mode(s).image_format, s.image_format);
}

// Each dither and distance in each mode, as the batch command runs
// --dither=KIND and --distance with and without -q: fs under rgb in the
// best-quality mode is that mode's own diffusion, every other dither the map's.
TEST(Settings, EveryDitherRunsInBothModesAsTheBatchCommandRunsIt) {
    for (int quality = 0; quality < 2; quality++)
        for (int k = 0; k <= static_cast<int>(PalDitherKind::positional); k++)
            for (int d = 0; d < 3; d++) {
                const AppSettings s = {.quality = int16_t(quality),
                                       .dither = static_cast<PalDitherKind>(k),
                                       .keep_names = 0,
                                       .image_format = 0,
                                       .distance = static_cast<PalDistance>(d)};
                const std::string what = std::string(pal_dither_name(s.dither))
                                             .append(quality ? " -q " : " ")
                                             .append(pal_distance_name(s.distance));
                EXPECT_EQ(app_settings_dither_runs(s, s.dither), 1) << what;
                const PalRunMode mode = app_settings_mode(s);
                // True for a single combination. With quality 1, fs and rgb the mode's dither is
                // 1.0 and the map's is none with strength 0; with ciede2000 instead of rgb the
                // mode's dither is 0.0 and the map carries fs with strength 1.
                const bool own =
                    quality && s.dither == PalDitherKind::fs && s.distance == PalDistance::rgb;
                EXPECT_EQ(mode.quality, quality) << what;
                EXPECT_EQ(mode.dither, own ? 1.0f : 0.0f) << what;
                const PalDitherKind map_kind = own ? PalDitherKind::none : s.dither;
                EXPECT_EQ(mode.map.dither.kind, map_kind) << what;
                EXPECT_EQ(mode.map.dither.strength, map_kind == PalDitherKind::none ? 0.0f : 1.0f)
                    << what;
                EXPECT_EQ(mode.map.distance, s.distance) << what;
                // The settings have nothing to say about sorting, unused colours or depth, so
                // these parts of the map must stay at their zero values in every combination.
                EXPECT_EQ(mode.map.sort, PalSort{}) << what;
                EXPECT_EQ(mode.map.drop_unused, 0) << what;
                for (const uint8_t bits : mode.map.depth)
                    EXPECT_EQ(bits, 0) << what;
            }
}

} // namespace
