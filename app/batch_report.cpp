// The batch command's report.
#include "app/batch_report.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include <sys/stat.h>

#include "formats/images.hpp"
#include "formats/path.hpp"
#include "formats/pcx.hpp"
#include "palette/parallel.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int REPORT_ENTRIES = 256;
constexpr const char *REPORT_SIZES_DIFFER = "the output's size is not the input's";

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// An image file's pixels as palette indices and its palette.
struct ReportPicture {
    // Rows follow each other without padding, so pixel (x, y) is at y * width + x. Each value is a
    // uint8_t and the palette has 256 rows, so a lookup cannot run past the table.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t palette[REPORT_ENTRIES][3] = {};
    int entries = 0; // the palette's entries the file lists
};

// What one image's measure found.
struct ReportMeasure {
    std::string error; // empty when the numbers hold
    int32_t width = 0, height = 0;
    int64_t colours_before = 0, colours_after = 0;
    // Two different scales: rmse is per channel (0 to 255), largest is the distance between two
    // colours across all three channels (up to sqrt(3 * 255 * 255), about 441.67).
    double rmse = 0.0, largest = 0.0;
    int64_t uses[REPORT_ENTRIES] = {}; // the output's pixels per palette index
    uint8_t palette[REPORT_ENTRIES][3] = {};
    int entries = 0;
};

// What the threads share.
struct ReportWork {
    const std::vector<BatchReportImage> *images;
    // One slot per image, sized before the threads start. Each job writes only the slot of its own
    // index, so no lock is needed; resizing while jobs run would break their references.
    std::vector<ReportMeasure> measures;
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// Reads the image at path in any format; empty when it worked, else why.
static std::string report_read(const std::string &path, ReportPicture *picture) {
    PalBuffer buffer;
    int32_t size = 0;
    FmtImageOrigin origin;
    PalFailure failure = {};
    if (!fmt_image_load_file(path.c_str(), &buffer, &size, &origin, &failure))
        return failure.reason;
    FmtPcxLines lines;
    const char *reason = nullptr;
    if (!fmt_pcx_lines_begin(buffer.get(), size, &lines, &reason)) return reason ? reason : "";
    picture->width = lines.width;
    picture->height = lines.height;
    const size_t width = static_cast<size_t>(lines.width);
    picture->pixels.resize(width * static_cast<size_t>(lines.height));
    // A stored line may be longer than the picture is wide because PCX pads its lines, so each
    // line is decoded into this buffer and only the first width bytes are kept.
    std::vector<uint8_t> line(static_cast<size_t>(lines.line_bytes));
    for (int32_t y = 0; y < lines.height; y++) {
        if (!fmt_pcx_next_line(&lines, line.data(), &reason)) return reason ? reason : "";
        std::memcpy(picture->pixels.data() + width * static_cast<size_t>(y), line.data(), width);
    }
    // The palette is taken from the last bytes of the loaded buffer. The target holds 256 * 3 =
    // 768 bytes, which the copied size must not exceed.
    const uint8_t *tail = buffer.get() + size - FMT_PCX_PALETTE_SIZE;
    std::memcpy(picture->palette, tail, FMT_PCX_PALETTE_SIZE);
    // For an input that was not PCX, the colours in origin.exact replace the first origin.colours
    // rows; rows after those keep what the buffer's tail gave.
    if (origin.kind != FmtImageKind::pcx)
        for (int j = 0; j < origin.colours && j < REPORT_ENTRIES; j++)
            picture->palette[j][0] = origin.exact[j].r, picture->palette[j][1] = origin.exact[j].g,
            picture->palette[j][2] = origin.exact[j].b;
    picture->entries = origin.kind == FmtImageKind::pcx ? REPORT_ENTRIES : origin.colours;
    return {};
}

// The distinct colours the picture's pixels use.
static int64_t report_colours(const ReportPicture &picture) {
    // Marks the used indices first, so the set sees at most 256 insertions however large the
    // picture is. Colours are compared, not indices: if entries 3 and 7 are both (255, 0, 0), both
    // pack to 0xFF0000 and count once.
    bool used[REPORT_ENTRIES] = {};
    for (uint8_t p : picture.pixels)
        used[p] = true;
    std::unordered_set<uint32_t> colours;
    for (int j = 0; j < REPORT_ENTRIES; j++)
        if (used[j])
            colours.insert(uint32_t(picture.palette[j][0]) << 16 |
                           uint32_t(picture.palette[j][1]) << 8 | picture.palette[j][2]);
    return static_cast<int64_t>(colours.size());
}

// Measures one image against its output (a thread's job; context the work).
static void report_measure_job(void *context, int index) {
    ReportWork *work = static_cast<ReportWork *>(context);
    const BatchReportImage &image = (*work->images)[static_cast<size_t>(index)];
    ReportMeasure &measure = work->measures[static_cast<size_t>(index)];
    ReportPicture input, output;
    measure.error = report_read(image.input, &input);
    // The output is read only when the input could be, so the input's error is the one reported if
    // both are bad. On any error the slot's numbers stay zero.
    if (measure.error.empty()) measure.error = report_read(image.output, &output);
    if (!measure.error.empty()) return;
    // The loop below walks both pictures with a single index, which needs equal dimensions; an
    // equal pixel count alone would pair up the wrong pixels.
    if (input.width != output.width || input.height != output.height) {
        measure.error = REPORT_SIZES_DIFFER;
        return;
    }
    measure.width = input.width;
    measure.height = input.height;
    measure.colours_before = report_colours(input);
    measure.colours_after = report_colours(output);
    double sum = 0.0;
    int64_t largest = 0;
    for (size_t i = 0; i < input.pixels.size(); i++) {
        const uint8_t *a = input.palette[input.pixels[i]], *b = output.palette[output.pixels[i]];
        // The squared distance of one pixel: (10, 20, 30) against (13, 16, 30) gives 9 + 16 + 0 =
        // 25. If that were the only pixel, largest would be 5 and rmse sqrt(25 / 3), about 2.8868.
        int64_t squares = 0;
        for (int c = 0; c < 3; c++)
            squares += (int64_t(a[c]) - b[c]) * (int64_t(a[c]) - b[c]);
        sum += static_cast<double>(squares);
        largest = std::max(largest, squares);
        // Counted by index, so two palette entries with the same colour keep separate counts.
        measure.uses[output.pixels[i]]++;
    }
    // Three channel values per pixel. With no pixels the division would be 0 / 0, and the
    // resulting NaN has no form in JSON, hence the zero below.
    const double values = 3.0 * static_cast<double>(input.pixels.size());
    measure.rmse = values > 0 ? std::sqrt(sum / values) : 0.0;
    measure.largest = std::sqrt(static_cast<double>(largest));
    // The output picture is local to this job, so the palette that report_text prints later has to
    // be copied out.
    std::memcpy(measure.palette, output.palette, sizeof measure.palette);
    measure.entries = output.entries;
}

// The text as a JSON string.
static std::string report_quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test for
        // control characters; the unsigned value lets UTF-8 names through unchanged.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

static std::string report_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

static std::string report_text(const std::vector<BatchReportImage> &images,
                               const std::vector<ReportMeasure> &measures, int32_t groups) {
    std::string text = "{\n  \"images\": [";
    for (size_t i = 0; i < images.size(); i++) {
        const ReportMeasure &m = measures[i];
        text += std::string(i ? ",\n    {" : "\n    {") +
                "\"input\": " + report_quoted(images[i].input) +
                ", \"output\": " + report_quoted(images[i].output) +
                ", \"group\": " + std::to_string(images[i].group);
        // A failed image still gets its object, with the error in place of the numbers, so one
        // unreadable file does not cost the others their entries.
        if (!m.error.empty()) {
            text += ", \"error\": " + report_quoted(m.error) + "}";
            continue;
        }
        text += ", \"width\": " + std::to_string(m.width) +
                ", \"height\": " + std::to_string(m.height) +
                ", \"colours_before\": " + std::to_string(m.colours_before) +
                ", \"colours_after\": " + std::to_string(m.colours_after) +
                ", \"rmse\": " + report_number(m.rmse) +
                ", \"largest_error\": " + report_number(m.largest) + "}";
    }
    text += "\n  ],\n  \"palettes\": [";
    // Each group scans the whole image list. An image whose group is not in 0 to groups - 1 is
    // listed above but adds to no palette.
    for (int32_t g = 0; g < groups; g++) {
        const ReportMeasure *first = nullptr;
        int64_t uses[REPORT_ENTRIES] = {};
        for (size_t i = 0; i < images.size(); i++) {
            if (images[i].group != g || !measures[i].error.empty()) continue;
            // The group's palette is that of its first measured image, while the counts are added
            // index by index over all of them. The sums match the printed colours only if the
            // group's outputs share one palette.
            if (!first) first = &measures[i];
            for (int j = 0; j < REPORT_ENTRIES; j++)
                uses[j] += measures[i].uses[j];
        }
        text += std::string(g ? ",\n    {" : "\n    {") + "\"group\": " + std::to_string(g) +
                ", \"entries\": [";
        // A group with no measured image has first null and prints an empty entries list. Entries
        // no pixel uses are printed with a count of 0.
        for (int j = 0; first && j < first->entries; j++) {
            const uint8_t *c = first->palette[j];
            text += std::string(j ? ",\n      " : "\n      ") + "{\"index\": " + std::to_string(j) +
                    ", \"colour\": [" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                    std::to_string(c[2]) + "], \"pixels\": " + std::to_string(uses[j]) + "}";
        }
        text += first && first->entries > 0 ? "\n    ]}" : "]}";
    }
    return text + "\n  ]\n}\n";
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int batch_report_check(const char *path, PalFailure *failure) {
    const std::string folder(fmt_path_folder(std::string_view(path)));
    struct stat info;
    const int found = stat(folder.c_str(), &info) == 0;
    if (!found || !S_ISDIR(info.st_mode)) {
        // Here stat succeeded and set no error, so errno is given one before the system failure is
        // recorded.
        if (found) errno = ENOTDIR;
        pal_fail(failure, PAL_FAILURE_SYSTEM, folder.c_str(), nullptr);
        return 0;
    }
    if (fmt_write_check(path, failure)) return 1;
    // Replaces whatever kind the write check set, so a path that fails it counts as refused, while
    // a folder problem above keeps its system kind.
    failure->kind = PAL_FAILURE_REFUSED;
    return 0;
}

int batch_write_report(const char *path, const std::vector<BatchReportImage> &images,
                       int32_t groups, int jobs, PalFailure *failure) {
    // The work only points at images and lives on this stack frame, so the jobs must be done
    // before the text is built from their measures.
    ReportWork work = {.images = &images, .measures = {}};
    work.measures.resize(images.size());
    pal_parallel_for(static_cast<int>(images.size()), jobs, report_measure_job, &work);
    // The whole text is built before the file is opened. Images that could not be measured do not
    // fail the call; it returns 0 only when beginning or ending the write does.
    const std::string text = report_text(images, work.measures, groups);
    FmtFileWriter writer;
    if (!fmt_write_begin(path, &writer, failure)) return 0;
    fmt_write_piece(&writer, reinterpret_cast<const uint8_t *>(text.data()),
                    static_cast<int64_t>(text.size()));
    return fmt_write_end(&writer, failure);
}
