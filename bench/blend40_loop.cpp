// The floor of a whole Blend run: reads, decodes, remaps, re-encodes and
// writes each PCX file given, with a fixed remap and the input's palette, and
// nothing else (no merging, no reduction), on one thread. bench/blend40.sh
// times it beside the batch command. With --sync each file is written as the
// batch command writes it: to a temporary file beside it, flushed to the disk
// (fsync) and renamed over the target; without it, straight to the target.
//
//   blend40_loop [--sync] OUTDIR IMAGE ...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "formats/pcx.hpp"

using Bytes = std::vector<uint8_t>;

static bool loop_read(const char *path, Bytes &bytes) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return ok && bytes.size() >= FMT_PCX_MIN_SIZE;
}

// A 16-bit little-endian header field.
static int loop_get16(const Bytes &file, int at) {
    return file[static_cast<size_t>(at)] | file[static_cast<size_t>(at) + 1] << 8;
}

// Decodes the lines of the image into pixels (bytes per line times height).
static bool loop_decode(const Bytes &file, int line_bytes, int height, Bytes &pixels) {
    pixels.assign(static_cast<size_t>(line_bytes) * height, 0);
    size_t at = FMT_PCX_HEADER_SIZE, out = 0;
    const size_t end = file.size() - FMT_PCX_TAIL_SIZE;
    while (out < pixels.size() && at < end) {
        const uint8_t code = file[at++];
        int count = 1;
        uint8_t value = code;
        if (code >= FMT_PCX_RUN_FLAG) count = code & FMT_PCX_COUNT_MASK, value = file[at++];
        for (int k = 0; k < count && out < pixels.size(); k++)
            pixels[out++] = value;
    }
    return out == pixels.size();
}

static void loop_encode(const Bytes &pixels, int line_bytes, int height, Bytes &out) {
    for (int y = 0; y < height; y++) {
        const uint8_t *line = &pixels[static_cast<size_t>(y) * line_bytes];
        for (int x = 0; x < line_bytes;) {
            int run = 1;
            while (x + run < line_bytes && run < FMT_PCX_MAX_RUN && line[x + run] == line[x])
                run++;
            if (run > 1 || line[x] >= FMT_PCX_RUN_FLAG)
                out.push_back(static_cast<uint8_t>(FMT_PCX_RUN_FLAG | run));
            out.push_back(line[x]);
            x += run;
        }
    }
}

// Writes the bytes to a temporary file beside path, flushes it and renames it.
static bool loop_write_synced(const std::string &path, const Bytes &out) {
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok =
        write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) && fsync(fd) == 0;
    return close(fd) == 0 && ok && rename(temp.c_str(), path.c_str()) == 0;
}

static bool loop_write_plain(const std::string &path, const Bytes &out) {
    FILE *target = std::fopen(path.c_str(), "wb");
    if (!target) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), target) == out.size();
    return std::fclose(target) == 0 && ok;
}

int main(int argc, char **argv) {
    const bool sync = argc > 1 && std::strcmp(argv[1], "--sync") == 0;
    if (sync) argv++, argc--;
    if (argc < 3) {
        std::fputs("usage: blend40_loop [--sync] OUTDIR IMAGE ...\n", stderr);
        return 2;
    }
    uint8_t remap[256];
    for (int i = 0; i < 256; i++)
        remap[i] = static_cast<uint8_t>(255 - i);
    for (int i = 2; i < argc; i++) {
        Bytes file, pixels;
        if (!loop_read(argv[i], file)) return std::perror(argv[i]), 1;
        const int line_bytes = loop_get16(file, FMT_PCX_LINE_BYTES_AT);
        const int height =
            loop_get16(file, FMT_PCX_Y_MAX_AT) - loop_get16(file, FMT_PCX_Y_MIN_AT) + 1;
        if (!loop_decode(file, line_bytes, height, pixels))
            return std::fprintf(stderr, "%s: short\n", argv[i]), 1;
        for (uint8_t &p : pixels)
            p = remap[p];
        Bytes out(file.begin(), file.begin() + FMT_PCX_HEADER_SIZE);
        loop_encode(pixels, line_bytes, height, out);
        out.push_back(FMT_PCX_PALETTE_MARKER);
        out.insert(out.end(), file.end() - FMT_PCX_PALETTE_SIZE, file.end());
        char name[32];
        std::snprintf(name, sizeof name, "/L%02d.pcx", i - 1);
        const std::string path = argv[1] + std::string(name);
        if (!(sync ? loop_write_synced(path, out) : loop_write_plain(path, out)))
            return std::perror(path.c_str()), 1;
    }
    return 0;
}
