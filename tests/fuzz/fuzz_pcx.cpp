// Fuzz target "pcx": a PCX file as the palette engine loads, counts and
// rewrites it.
//
// Input: the file. A file that fmt_pcx_check refuses ends there. Header byte
// 127 (with bit 0 of byte 126 as its ninth bit) is the palette length asked
// for. The file is squeezed to that length, and blended with itself (slots 0
// and 1); each output is rewritten and loaded again as the program would
// load the file it wrote. Promises: the rewrite is as long as its counting
// pass said; every pixel is written as an index of the output palette; the
// two blended outputs are the same bytes; an output of at least 898 bytes
// passes the check and loads with at most 256 colours and the input's pixels
// (one fewer when the input's last code was a run of one on the marker's
// place that became a literal; that output alone can be 897 bytes, too short
// to load); the output the batch command streams to its file, a piece at a
// time, is the same bytes as the rewrite's. The pixel path
// (formats/pcx) decodes the same file, and what it encodes decodes to
// the same pixels; its line reader gives the same lines, or the same refusal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "formats/pcx.hpp"
#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

constexpr int LENGTH_AT = FMT_PCX_HEADER_SIZE - 1; // the length asked for, low 8 bits
constexpr int LENGTH_HIGH_AT = LENGTH_AT - 1;      // bit 0: its ninth bit

using Bytes = std::vector<uint8_t>;

// A file of this process's own for the streamed output: in TMPDIR, else in
// memory (/dev/shm) where there is such a folder, else in /tmp.
const std::string &output_path() {
    static const std::string path = [] {
        const char *tmpdir = std::getenv("TMPDIR");
        std::string dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
        if (!(tmpdir && *tmpdir) && access("/dev/shm", W_OK) == 0) dir = "/dev/shm";
        return dir + "/hs_fuzz_pcx_" + std::to_string(getpid()) + ".pcx";
    }();
    return path;
}

// What the streaming writer writes for the slot (which it leaves as it is).
Bytes streamed(PalEngine &engine, int slot) {
    PalFailure failure = {};
    if (!pal_stream_image_to(engine, slot, output_path().c_str(), &failure))
        fuzz_fail("the output could not be streamed to its file");
    std::FILE *file = std::fopen(output_path().c_str(), "rb");
    if (!file) fuzz_fail("the streamed output is not there");
    Bytes bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    std::remove(output_path().c_str());
    return bytes;
}

// Calls f(index, pixels) for every code, read as the engine reads them, and
// returns the position where the codes ended.
template <typename F> int64_t each_code(const uint8_t *bytes, int64_t size, F f) {
    const int64_t end = size - FMT_PCX_TAIL_SIZE;
    int64_t at = FMT_PCX_HEADER_SIZE;
    do {
        const uint8_t code = bytes[at];
        const bool run = code >= FMT_PCX_RUN_FLAG;
        f(run ? bytes[at + 1] : code, run ? code & FMT_PCX_COUNT_MASK : 1);
        at += run ? 2 : 1;
    } while (at < end);
    return at;
}

int64_t pixels_of(const uint8_t *bytes, int64_t size) {
    int64_t total = 0;
    each_code(bytes, size, [&](int, int pixels) { total += pixels; });
    return total;
}

void take_copy(PalEngine &engine, int slot, const uint8_t *bytes, int64_t size) {
    PalBuffer buffer(static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size) + 1)));
    if (!buffer) fuzz_fail("no memory for a copy of the input");
    std::memcpy(buffer.get(), bytes, static_cast<size_t>(size));
    pal_take_image(engine, slot, std::move(buffer), size);
}

// Rewrites the slot and returns the output file: the rewritten image and the
// first 256 merged colours as its palette.
Bytes rewrite(PalEngine &engine, int slot) {
    const int64_t predicted = pal_rewritten_size(engine, slot);
    if (!pal_rewrite_image(engine, slot)) fuzz_fail("no memory for the rewrite");
    const ImageSlot &s = engine.images.slot[slot];
    if (s.size != predicted) fuzz_fail("the rewrite differs from its counted size");
    Bytes file(s.buffer.get(), s.buffer.get() + s.size);
    const uint8_t *palette = engine.merged.colour[0];
    file.insert(file.end(), palette, palette + FMT_PCX_PALETTE_SIZE);
    return file;
}

// Every counted pixel of the output has an index of the output palette.
void expect_indices_in_palette(PalEngine &engine, const Bytes &file) {
    const int length = engine.merged.length;
    if (length < 1) return; // no pixel was counted
    const int limit = length < 256 ? length : 256;
    each_code(file.data(), static_cast<int64_t>(file.size()), [&](int index, int pixels) {
        if (pixels > 0 && index >= limit) fuzz_fail("a pixel outside the output palette");
    });
}

// Loads the output as the program would load the file it wrote.
void expect_reload(PalEngine &engine, const Bytes &file, const uint8_t *input, int64_t size) {
    const int64_t out_size = static_cast<int64_t>(file.size());
    const bool on_marker = each_code(input, size, [](int, int) {}) == size - FMT_PCX_PALETTE_SIZE;
    if (out_size < FMT_PCX_MIN_SIZE - 1 || (out_size < FMT_PCX_MIN_SIZE && !on_marker))
        fuzz_fail("an output shorter than the layout");
    if (out_size < FMT_PCX_MIN_SIZE) return;
    if (!fmt_pcx_check(file.data(), out_size)) fuzz_fail("an output that the check refuses");
    const int64_t before = pixels_of(input, size), after = pixels_of(file.data(), out_size);
    if (after != before && !(on_marker && after == before - 1))
        fuzz_fail("the output's pixels differ from the input's");
    take_copy(engine, 0, file.data(), out_size);
    if (engine.merged.length > 256) fuzz_fail("an output with more than 256 colours");
}

void squeeze(PalEngine &engine, const uint8_t *data, int64_t size, int length) {
    pal_reset(engine);
    take_copy(engine, 0, data, size);
    engine.images.count = 1;
    pal_set_target_length(engine, length);
    pal_squeeze_reduce(engine);
    pal_mark_end(engine);
    const Bytes stream = streamed(engine, 0);
    const Bytes out = rewrite(engine, 0);
    if (stream != out) fuzz_fail("the streamed output differs from the rewrite");
    expect_indices_in_palette(engine, out);
    expect_reload(engine, out, data, size);
}

void blend_with_itself(PalEngine &engine, const uint8_t *data, int64_t size, int length) {
    pal_reset(engine);
    take_copy(engine, 0, data, size);
    take_copy(engine, 1, data, size);
    engine.images.count = 2;
    pal_set_target_length(engine, length);
    if (pal_blend_needs_reduction(engine)) pal_blend_reduce(engine);
    pal_mark_end(engine);
    const Bytes first = rewrite(engine, 0), second = rewrite(engine, 1);
    if (first != second) fuzz_fail("one image blended with itself gives two outputs");
    expect_indices_in_palette(engine, first);
    expect_reload(engine, first, data, size);
}

// The line reader gives what the decoder gives, or the decoder's refusal
// (memory aside), holding one line.
void lines_agree(const uint8_t *data, int64_t size, const FmtPcxImage &image, int decoded,
                 const char *refusal) {
    FmtPcxLines lines;
    const char *reason = nullptr;
    int ok = fmt_pcx_lines_begin(data, static_cast<int32_t>(size), &lines, &reason);
    std::vector<uint8_t> line(ok ? static_cast<size_t>(lines.line_bytes) : 0);
    for (int32_t y = 0; ok && y < lines.height; y++) {
        ok = fmt_pcx_next_line(&lines, line.data(), &reason);
        if (ok && decoded &&
            std::memcmp(line.data(), image.pixels.get() + int64_t(y) * image.width,
                        static_cast<size_t>(image.width)) != 0)
            fuzz_fail("a line read alone is not the decoder's");
    }
    if (ok != decoded && !(decoded == 0 && refusal && std::strcmp(refusal, "Out of memory") == 0))
        fuzz_fail("the line reader and the decoder disagree on the file");
    if (!ok && decoded == 0 && refusal && reason && std::strcmp(refusal, reason) != 0 &&
        std::strcmp(refusal, "Out of memory") != 0)
        fuzz_fail("the line reader refuses for another reason");
}

void pixel_path(const uint8_t *data, int64_t size) {
    FmtPcxImage image;
    const char *refusal = nullptr;
    const int decoded = fmt_pcx_decode(data, static_cast<int32_t>(size), &image, &refusal);
    lines_agree(data, size, image, decoded, refusal);
    if (!decoded) return;
    std::unique_ptr<uint8_t[]> encoded;
    int32_t encoded_size = 0;
    if (!fmt_pcx_encode(image, image.palette, &encoded, &encoded_size))
        fuzz_fail("a decoded image that does not encode");
    FmtPcxImage again;
    if (!fmt_pcx_decode(encoded.get(), encoded_size, &again, nullptr))
        fuzz_fail("an encoded image that does not decode");
    const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (again.width != image.width || again.height != image.height ||
        std::memcmp(again.pixels.get(), image.pixels.get(), pixels) != 0)
        fuzz_fail("the pixels encoded decode otherwise");
}

} // namespace

HS_FUZZ_TARGET(pcx) {
    // The target's own engine, put back as at program start after every input.
    static PalEngine &engine = *new PalEngine();
    const int64_t bytes = static_cast<int64_t>(size);
    if (!fmt_pcx_check(data, bytes)) return 0;
    const int length = data[LENGTH_AT] | (data[LENGTH_HIGH_AT] & 1) << 8;
    squeeze(engine, data, bytes, length);
    blend_with_itself(engine, data, bytes, length);
    pixel_path(data, bytes);
    pal_reset(engine);
    return 0;
}
