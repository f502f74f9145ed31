// The floor of a whole Blend run: reads, decodes, remaps, re-encodes and
// writes each PCX file given, with a fixed remap and the input's palette, and
// nothing else (no merging, no reduction). bench/blend40.sh times it beside
// the batch command.
//
//   blend40_loop OUTDIR IMAGE ...
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

static bool loop_read(const char *path, Bytes &bytes) {
    FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    const bool ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    std::fclose(file);
    return ok && bytes.size() >= 898;
}

// Decodes the lines of the image into pixels (bytes per line times height).
static bool loop_decode(const Bytes &file, int line_bytes, int height, Bytes &pixels) {
    pixels.assign(static_cast<size_t>(line_bytes) * height, 0);
    size_t at = 128, out = 0;
    const size_t end = file.size() - 769;
    while (out < pixels.size() && at < end) {
        const uint8_t code = file[at++];
        int count = 1;
        uint8_t value = code;
        if (code >= 192) count = code & 63, value = file[at++];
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
            while (x + run < line_bytes && run < 63 && line[x + run] == line[x])
                run++;
            if (run > 1 || line[x] >= 192) out.push_back(static_cast<uint8_t>(192 | run));
            out.push_back(line[x]);
            x += run;
        }
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs("usage: blend40_loop OUTDIR IMAGE ...\n", stderr);
        return 2;
    }
    uint8_t remap[256];
    for (int i = 0; i < 256; i++)
        remap[i] = static_cast<uint8_t>(255 - i);
    for (int i = 2; i < argc; i++) {
        Bytes file, pixels;
        if (!loop_read(argv[i], file)) return std::perror(argv[i]), 1;
        const int line_bytes = file[66] | file[67] << 8;
        const int height = (file[10] | file[11] << 8) - (file[6] | file[7] << 8) + 1;
        if (!loop_decode(file, line_bytes, height, pixels))
            return std::fprintf(stderr, "%s: short\n", argv[i]), 1;
        for (uint8_t &p : pixels)
            p = remap[p];
        Bytes out(file.begin(), file.begin() + 128);
        loop_encode(pixels, line_bytes, height, out);
        out.push_back(12);
        out.insert(out.end(), file.end() - 768, file.end());
        char name[32];
        std::snprintf(name, sizeof name, "/L%02d.pcx", i - 1);
        const std::string path = argv[1] + std::string(name);
        FILE *target = std::fopen(path.c_str(), "wb");
        if (!target || std::fwrite(out.data(), 1, out.size(), target) != out.size())
            return std::perror(path.c_str()), 1;
        std::fclose(target);
    }
    return 0;
}
