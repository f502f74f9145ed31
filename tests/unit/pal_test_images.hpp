// Helpers for the palette engine's tests: PCX bytes built from raw codes,
// the engine state reset, images taken from memory, temporary folders.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
    Bytes h(128, 0);
    h[0] = 10, h[1] = 5, h[2] = 1, h[3] = 8, h[65] = 1;
    return h;
}

// A PCX file: header, the data codes as given, the marker byte 12 (unless
// marker is false) and the palette (256 entries, missing ones black).
inline Bytes pcx(const Bytes &codes, const std::vector<Rgb> &palette, bool marker = true) {
    Bytes file = header();
    file.reserve(128 + codes.size() + 769);
    for (uint8_t code : codes)
        file.push_back(code);
    if (marker) file.push_back(12);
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
inline void take(int index, const Bytes &file) {
    EXPECT_EQ(pal_check_pcx(file.data(), static_cast<int32_t>(file.size())), 1);
    uint8_t *buffer = static_cast<uint8_t *>(std::malloc(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    pal_take_image(index, buffer, static_cast<int32_t>(file.size()));
}

// The engine state as at program start.
inline void reset_engine() {
    pal_free_images();
    std::memset(&pal_images, 0, sizeof pal_images);
    std::memset(&pal_merged, 0, sizeof pal_merged);
    std::memset(&pal_default, 0, sizeof pal_default);
    std::memset(pal_histogram, 0, sizeof pal_histogram);
    std::memset(pal_translation, 0, sizeof pal_translation);
    pal_target_length = 0;
    pal_path[0] = pal_name[0] = '\0';
}

inline Rgb merged(int i) {
    return {pal_merged.colour[i][0], pal_merged.colour[i][1], pal_merged.colour[i][2]};
}

inline bool operator==(const Rgb &a, const Rgb &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline std::ostream &operator<<(std::ostream &out, const Rgb &c) {
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// The pixel data of a slot after rewriting: the bytes from 128 to its end.
inline Bytes slot_data(int index) {
    const ImageSlot &slot = pal_images.slot[index];
    return Bytes(slot.buffer + 128, slot.buffer + slot.size);
}

// A fresh folder under the system's temporary folder, removed with its files.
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

// Engine tests start and end with a clean state.
class Engine : public ::testing::Test {
  protected:
    void SetUp() override { reset_engine(); }
    void TearDown() override { reset_engine(); }
};

} // namespace pal_test
