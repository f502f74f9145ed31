// Writes the sample images: small 256-colour PCX files made from a fixed
// seed, so every run gives the same bytes.
//
//   huesmith-make-samples DIR                 the samples into DIR
//   huesmith-make-samples -n N -s WxH DIR     N noisy photo-like frames of
//                                             one scene, W by H, each with 256
//                                             distinct colours (P01.pcx ...),
//                                             for benchmarks
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/pcx.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr int SAMPLE_DPI = 72;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct SampleImage {
    int width, height;
    std::vector<uint8_t> pixels; // palette indices, row by row
    uint8_t palette[FMT_PCX_PALETTE_SIZE];
};

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// A small deterministic generator (xorshift32).
static uint32_t sample_random(uint32_t *state) {
    uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

static void sample_put16(uint8_t *at, int value) {
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// Encodes one line: runs of up to 63, single pixels of 192 or more as runs of one.
static void sample_encode_line(const uint8_t *line, int length, std::vector<uint8_t> &out) {
    int x = 0;
    while (x < length) {
        int run = 1;
        while (x + run < length && run < FMT_PCX_MAX_RUN && line[x + run] == line[x])
            run++;
        if (run > 1 || line[x] >= FMT_PCX_RUN_FLAG)
            out.push_back(static_cast<uint8_t>(FMT_PCX_RUN_FLAG | run));
        out.push_back(line[x]);
        x += run;
    }
}

// The whole file: header, run-length encoded lines (padded to an even
// length), the marker byte 12 and the palette.
static std::vector<uint8_t> sample_pcx(const SampleImage &image) {
    const int line_bytes = (image.width + 1) & ~1;
    std::vector<uint8_t> out(FMT_PCX_HEADER_SIZE, 0);
    out[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    out[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    out[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    out[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    sample_put16(&out[FMT_PCX_X_MAX_AT], image.width - 1);
    sample_put16(&out[FMT_PCX_Y_MAX_AT], image.height - 1);
    sample_put16(&out[FMT_PCX_H_DPI_AT], SAMPLE_DPI),
        sample_put16(&out[FMT_PCX_V_DPI_AT], SAMPLE_DPI);
    out[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    sample_put16(&out[FMT_PCX_LINE_BYTES_AT], line_bytes);
    sample_put16(&out[FMT_PCX_PALETTE_INFO_AT], FMT_PCX_PALETTE_COLOUR);
    std::vector<uint8_t> line(static_cast<size_t>(line_bytes), 0);
    for (int y = 0; y < image.height; y++) {
        std::memcpy(line.data(), &image.pixels[static_cast<size_t>(y) * image.width],
                    static_cast<size_t>(image.width));
        sample_encode_line(line.data(), line_bytes, out);
    }
    out.push_back(FMT_PCX_PALETTE_MARKER);
    out.insert(out.end(), image.palette, image.palette + FMT_PCX_PALETTE_SIZE);
    return out;
}

static int sample_write(const std::string &folder, const char *name, const SampleImage &image) {
    const std::string path = folder + "/" + name;
    const std::vector<uint8_t> bytes = sample_pcx(image);
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        return 0;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (std::fclose(file) != 0 || written != bytes.size()) {
        std::perror(path.c_str());
        return 0;
    }
    return 1;
}

static SampleImage sample_blank(int width, int height) {
    SampleImage image;
    image.width = width, image.height = height;
    image.pixels.assign(static_cast<size_t>(width) * height, 0);
    std::memset(image.palette, 0, sizeof image.palette);
    return image;
}

static void sample_set_colour(SampleImage &image, int index, int r, int g, int b) {
    image.palette[3 * index] = static_cast<uint8_t>(r);
    image.palette[3 * index + 1] = static_cast<uint8_t>(g);
    image.palette[3 * index + 2] = static_cast<uint8_t>(b);
}

// A palette of 256 distinct colours of 6-bit precision that wanders through
// colour space in small steps, so that neighbouring indices look alike.
static void sample_walk_palette(SampleImage &image, uint32_t *seed) {
    std::vector<uint8_t> used(64 * 64 * 64, 0);
    int c[3] = {static_cast<int>(sample_random(seed) % 64),
                static_cast<int>(sample_random(seed) % 64),
                static_cast<int>(sample_random(seed) % 64)};
    for (int i = 0; i < 256; i++) {
        while (used[(c[0] << 12) | (c[1] << 6) | c[2]]) {
            for (int &v : c)
                v = (v + static_cast<int>(sample_random(seed) % 5) - 2 + 64) % 64;
        }
        used[(c[0] << 12) | (c[1] << 6) | c[2]] = 1;
        // Stored with varied low bits: the engine clears them on loading.
        const int low = static_cast<int>(sample_random(seed) & 3);
        sample_set_colour(image, i, c[0] << 2 | low, c[1] << 2 | low, c[2] << 2 | low);
    }
}

// Smooth waves plus noise, as indices into a wandering palette.
static SampleImage sample_photo(int width, int height, uint32_t seed) {
    SampleImage image = sample_blank(width, height);
    sample_walk_palette(image, &seed);
    const int fx = 3 + static_cast<int>(sample_random(&seed) % 5);
    const int fy = 2 + static_cast<int>(sample_random(&seed) % 5);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const int wave =
                ((x * fx * 256 / width) + (y * fy * 256 / height) + ((x * y) >> 6)) % 512;
            const int base = wave < 256 ? wave : 511 - wave;
            const int noise = static_cast<int>(sample_random(&seed) % 33) - 16;
            const int v = base + noise;
            image.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(v < 0     ? 0
                                                                                    : v > 255 ? 255
                                                                                              : v);
        }
    }
    // Every index at least once, so that all 256 colours are in use.
    for (int i = 0; i < 256 && i < width * height; i++)
        image.pixels[static_cast<size_t>(i) * 7 % (width * height)] = static_cast<uint8_t>(i);
    return image;
}

// A horizontal grey ramp of 64 steps over a vertical red ramp: 256 colours in use.
static SampleImage sample_gradient() {
    SampleImage image = sample_blank(128, 64);
    for (int i = 0; i < 256; i++)
        sample_set_colour(image, i, (i >> 6) * 84, (i & 63) << 2, (i & 63) << 2);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 128; x++)
            image.pixels[static_cast<size_t>(y) * 128 + x] =
                static_cast<uint8_t>((y / 16) << 6 | x / 2);
    return image;
}

// Boxes and rings in 16 colours on a dark ground; indices 16 to 255 unused.
static SampleImage sample_shapes() {
    SampleImage image = sample_blank(96, 64);
    static const uint8_t colours[16][3] = {
        {0, 0, 32},   {255, 255, 255}, {200, 0, 0},     {0, 160, 0},
        {0, 0, 200},  {220, 220, 0},   {0, 200, 200},   {200, 0, 200},
        {128, 64, 0}, {96, 96, 96},    {160, 160, 160}, {255, 128, 0},
        {64, 0, 128}, {0, 96, 64},     {255, 160, 160}, {32, 32, 32}};
    for (int i = 0; i < 16; i++)
        sample_set_colour(image, i, colours[i][0], colours[i][1], colours[i][2]);
    for (int y = 0; y < 64; y++) {
        for (int x = 0; x < 96; x++) {
            int v = 0;
            if (x >= 8 && x < 40 && y >= 8 && y < 30) v = 2 + (x / 8) % 3;
            const int dx = x - 64, dy = y - 36, d = dx * dx + dy * dy;
            if (d < 400 && d >= 144) v = 5 + (d / 60) % 6;
            if (y >= 50 && y < 56) v = 11 + x / 24;
            image.pixels[static_cast<size_t>(y) * 96 + x] = static_cast<uint8_t>(v);
        }
    }
    return image;
}

// Two palette indices per colour for a few colours (equal after the engine
// clears the low bits), and an odd width so every line carries a pad byte.
static SampleImage sample_twins() {
    SampleImage image = sample_blank(33, 20);
    for (int i = 0; i < 8; i++) {
        sample_set_colour(image, 2 * i, 32 * i, 255 - 32 * i, 64);
        sample_set_colour(image, 2 * i + 1, 32 * i + 1, 255 - 32 * i - 2, 67);
    }
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 33; x++)
            image.pixels[static_cast<size_t>(y) * 33 + x] = static_cast<uint8_t>((x + y) % 16);
    return image;
}

static int sample_all(const std::string &folder) {
    return sample_write(folder, "gradient.pcx", sample_gradient()) &&
           sample_write(folder, "shapes.pcx", sample_shapes()) &&
           sample_write(folder, "twins.pcx", sample_twins()) &&
           sample_write(folder, "photo1.pcx", sample_photo(80, 60, 0x1234567)) &&
           sample_write(folder, "photo2.pcx", sample_photo(80, 60, 0x7654321));
}

// A frame of a sequence: the photo of the frame's seed, with the palette of
// the sequence's seed, each colour moved by up to 2 steps of 6-bit precision
// per component (kept distinct), as the frames of one scene differ.
static SampleImage sample_frame(int width, int height, uint32_t scene, uint32_t frame) {
    SampleImage image = sample_photo(width, height, frame);
    SampleImage base = sample_blank(1, 1);
    sample_walk_palette(base, &scene);
    std::vector<uint8_t> used(64 * 64 * 64, 0);
    for (int i = 0; i < 256; i++) {
        int c[3];
        do {
            for (int k = 0; k < 3; k++) {
                const int v = (base.palette[3 * i + k] >> 2) +
                              static_cast<int>(sample_random(&frame) % 5) - 2;
                c[k] = v < 0 ? 0 : v > 63 ? 63 : v;
            }
        } while (used[(c[0] << 12) | (c[1] << 6) | c[2]]);
        used[(c[0] << 12) | (c[1] << 6) | c[2]] = 1;
        sample_set_colour(image, i, c[0] << 2, c[1] << 2, c[2] << 2);
    }
    return image;
}

static int sample_bench(const std::string &folder, int count, int width, int height) {
    for (int i = 0; i < count; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "P%02d.pcx", i + 1);
        if (!sample_write(folder, name,
                          sample_frame(width, height, 0x2545F491u, 0x9E3779B9u * (i + 1))))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Entry point
// ---------------------------------------------------------------------------

int main(int argc, char **argv) {
    if (argc == 2) return sample_all(argv[1]) ? 0 : 1;
    int width = 0, height = 0;
    if (argc == 6 && std::strcmp(argv[1], "-n") == 0 && std::strcmp(argv[3], "-s") == 0 &&
        std::sscanf(argv[4], "%dx%d", &width, &height) == 2 && width > 0 && height > 0 &&
        width <= 4096 && height <= 4096) {
        const int count = std::atoi(argv[2]);
        if (count > 0 && count <= 99) return sample_bench(argv[5], count, width, height) ? 0 : 1;
    }
    std::fputs("usage: huesmith-make-samples DIR\n"
               "       huesmith-make-samples -n COUNT -s WIDTHxHEIGHT DIR\n",
               stderr);
    return 2;
}
