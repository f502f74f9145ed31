// Helpers for the palette engine's tests: PCX bytes built from raw codes,
// images taken from memory, temporary folders.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/pcx.hpp"
#include "palette/imageset.hpp"

namespace pal_test {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

// Lists the colours in a palette's colour table and sets its length.
inline void set_palette(uint8_t (*table)[3], int16_t *length, const std::vector<Rgb> &colours) {
    for (size_t i = 0; i < colours.size(); i++) {
        table[i][0] = colours[i].r;
        table[i][1] = colours[i].g;
        table[i][2] = colours[i].b;
    }
    *length = static_cast<int16_t>(colours.size());
}

// A valid header (manufacturer 10, version 5, encoding 1, 8 bits, one plane).
inline Bytes header() {
    Bytes h(FMT_PCX_HEADER_SIZE, 0);
    h[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    h[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    h[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    h[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    h[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    return h;
}

// A PCX file: header, the data codes as given, the marker byte 12 (unless
// marker is false) and the palette (256 entries, missing ones black).
inline Bytes pcx(const Bytes &codes, const std::vector<Rgb> &palette, bool marker = true) {
    Bytes file = header();
    file.reserve(FMT_PCX_HEADER_SIZE + codes.size() + FMT_PCX_TAIL_SIZE);
    for (uint8_t code : codes)
        file.push_back(code);
    if (marker) file.push_back(FMT_PCX_PALETTE_MARKER);
    for (int i = 0; i < 256; i++) {
        const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : Rgb{0, 0, 0};
        file.push_back(c.r), file.push_back(c.g), file.push_back(c.b);
    }
    return file;
}

// Literal codes for the pixels (each below 192).
inline Bytes literals(std::initializer_list<int> pixels) {
    Bytes codes;
    for (int p : pixels)
        codes.push_back(static_cast<uint8_t>(p));
    return codes;
}

// Puts the bytes into the slot as a load would (they must pass the check).
inline void take(PalEngine &engine, int index, const Bytes &file) {
    EXPECT_EQ(fmt_pcx_check(file.data(), static_cast<int32_t>(file.size())), 1);
    PalBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size())));
    std::memcpy(buffer.get(), file.data(), file.size());
    pal_take_image(engine, index, std::move(buffer), static_cast<int32_t>(file.size()));
}

// Makes the engine hold one image, in slot 0: a PCX file of the colours as
// its palette entries 0, 1, ..., one pixel each.
inline void take_image(PalEngine &engine, const std::vector<Rgb> &colours) {
    Bytes codes;
    for (size_t i = 0; i < colours.size(); i++)
        codes.push_back(static_cast<uint8_t>(i));
    take(engine, 0, pcx(codes, colours));
    engine.images.count = 1;
}

inline Rgb merged(const PalEngine &engine, int i) {
    return {engine.merged.colour[i][0], engine.merged.colour[i][1], engine.merged.colour[i][2]};
}

inline bool operator==(const Rgb &a, const Rgb &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// The pixel data of a slot after rewriting: the bytes from 128 to its end.
inline Bytes slot_data(const PalEngine &engine, int index) {
    const ImageSlot &slot = engine.images.slot[index];
    return Bytes(slot.buffer.get() + FMT_PCX_HEADER_SIZE, slot.buffer.get() + slot.size);
}

// A fresh folder under the system's temporary folder, removed with its files.
// A fixed pseudo-random sequence (the same on every machine).
struct Sequence {
    uint32_t state;
    uint32_t next() { return state = state * 1664525u + 1013904223u, state >> 8; }
    uint8_t byte() { return static_cast<uint8_t>(next()); }
};

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/hs_pal_XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string &name) const { return path + "/" + name; }
};

inline void write_file(const std::string &path, const Bytes &bytes) {
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

inline void write_text(const std::string &path, const std::string &text) {
    write_file(path, Bytes(text.begin(), text.end()));
}

// A PCX file of `pixels` literal pixels of index 0 and an all-black palette,
// written as a sparse file: apart from its header and marker it is a hole,
// which reads as zeros, so a large image costs no disk space.
inline void write_zero_pcx(const std::string &path, int64_t pixels) {
    const Bytes h = header();
    const uint8_t marker = FMT_PCX_PALETTE_MARKER;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(ftruncate(fd, FMT_PCX_HEADER_SIZE + pixels + FMT_PCX_TAIL_SIZE), 0);
    EXPECT_EQ(pwrite(fd, h.data(), h.size(), 0), static_cast<ssize_t>(h.size()));
    EXPECT_EQ(pwrite(fd, &marker, 1, FMT_PCX_HEADER_SIZE + pixels), 1);
    close(fd);
}

inline Bytes read_file(const std::string &path) {
    Bytes bytes;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    return bytes;
}

inline bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Engine tests work on an engine of their own, all zero as at program start
// (the interactive program's pal_engine is not touched).
class Engine : public ::testing::Test {
  protected:
    std::unique_ptr<PalEngine> owned = std::make_unique<PalEngine>();
    PalEngine &engine = *owned;
};

} // namespace pal_test
