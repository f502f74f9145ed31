// Fuzz target "palette": a default palette file as Force and Augment read
// it (Huesmith's palette text, the tail of a PCX file, and the other tools'
// formats the same dispatch reads), then Force and Augment of fixed images.
//
// Input: one byte of options, then the file. Options: bits 0-2 the file's
// name, which picks the reader ("p.pal", "p.pcx", "p.PCX" read as text,
// "p.jasc", "p.gpl", "p.act", "p.hex", "p.txt"); bit 3 keeps the components'
// low bits (the best-quality mode); bit 4 adds a second image; bit 5 reserves
// entries, those i with (i + the next byte) % 16 == 0, and the file begins
// after that byte; bit 6 reads a raw palette as 6 bits, bit 7 as 8 (the
// names ".pal" and ".PCX" also reach the raw and RIFF palettes, by their
// content). Promises: a refused file has a reason and leaves the default
// palette as it was; a format other than Huesmith's text and the PCX tail
// gives at least one colour; Force writes the default palette as read and
// only indices below its length that are not reserved; Augment keeps the
// entries read, keeps every reserved entry and writes no pixel to one,
// writes only indices below its new length, and the palette file it writes
// reads back to the same colours.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "formats/palformats.hpp"
#include "formats/pcx.hpp"
#include "palette/imageset.hpp"
#include "palette/operations.hpp"
#include "palette/palfile.hpp"
#include "palette/reduce.hpp"
#include "palette/rewrite.hpp"
#include "palette/state.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

const char *const NAMES[] = {"p.pal", "p.pcx", "p.PCX", "p.jasc",
                             "p.gpl", "p.act", "p.hex", "p.txt"};
constexpr int NAME_BITS = 0x07;
constexpr int KEEP_LOW_BITS = 1 << 3;
constexpr int SECOND_IMAGE = 1 << 4;
constexpr int RESERVE = 1 << 5;
constexpr int RAW_6_BITS = 1 << 6;
constexpr int RAW_8_BITS = 1 << 7;
constexpr int RESERVE_STEP = 16;

using Bytes = std::vector<uint8_t>;

struct Options {
    const char *name;
    int flags;
    int images;
    bool reserve;
    int reserve_offset;
};

// A PCX of `colours` colours: each index once as a literal and once as a run
// of index % 63 + 1 pixels. Index 0 is black in the first image (Force with a
// palette whose only black is entry 255 makes every such literal two bytes).
Bytes image(int colours, int seed) {
    Bytes file(FMT_PCX_HEADER_SIZE, 0);
    file[FMT_PCX_MANUFACTURER_AT] = FMT_PCX_MANUFACTURER;
    file[FMT_PCX_VERSION_AT] = FMT_PCX_VERSION_5;
    file[FMT_PCX_ENCODING_AT] = FMT_PCX_ENCODING_RLE;
    file[FMT_PCX_BITS_AT] = FMT_PCX_BITS_8;
    file[FMT_PCX_PLANES_AT] = FMT_PCX_PLANES_1;
    for (int i = 0; i < colours; i++) {
        file.push_back(static_cast<uint8_t>(i));
        file.push_back(static_cast<uint8_t>(FMT_PCX_RUN_FLAG | (i % FMT_PCX_MAX_RUN + 1)));
        file.push_back(static_cast<uint8_t>(i));
    }
    file.push_back(FMT_PCX_PALETTE_MARKER);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++)
            file.push_back(
                i == 0 && seed == 0 ? 0 : static_cast<uint8_t>((i * 37 + c * 91 + seed) * 13));
    return file;
}

const Bytes &fixed_image(int slot) {
    static const Bytes images[2] = {image(48, 0), image(32, 5)};
    return images[slot];
}

void take_images(PalEngine &engine, int count) {
    for (int slot = 0; slot < count; slot++) {
        const Bytes &file = fixed_image(slot);
        PalBuffer buffer(static_cast<uint8_t *>(std::malloc(file.size() + 1)));
        if (!buffer) fuzz_fail("no memory for an image");
        std::memcpy(buffer.get(), file.data(), file.size());
        pal_take_image(engine, slot, std::move(buffer), static_cast<int64_t>(file.size()));
    }
    engine.images.count = static_cast<int16_t>(count);
}

bool reserved(PalEngine &engine, int entry) {
    return engine.reserved.entry[entry] != 0;
}

// Reads the default palette from the file as the option says, with the
// entries reserved. Returns whether it was read; a refusal must say why and
// leave the default palette alone.
bool read_default(PalEngine &engine, const Options &o, const uint8_t *file, size_t size) {
    pal_reset(engine);
    if (o.reserve)
        for (int i = 0; i < PAL_RESERVE_ENTRIES; i++)
            engine.reserved.entry[i] = (i + o.reserve_offset) % RESERVE_STEP == 0;
    const DefaultPalette before = engine.default_palette;
    FmtFormatError error = {};
    if (pal_decode_default_palette(engine, o.name, file, static_cast<int32_t>(size), o.flags,
                                   &error)) {
        const FmtPaletteFormat *format =
            fmt_palette_format(fmt_palette_to_read(o.name, file, static_cast<int32_t>(size)));
        if (!format->by_name_rule && engine.default_palette.length < 1)
            fuzz_fail("a palette file read without a colour");
        return true;
    }
    if (!error.problem) fuzz_fail("a refused palette without a reason");
    if (std::memcmp(&before, &engine.default_palette, sizeof before) != 0)
        fuzz_fail("a refused palette changed the default palette");
    return false;
}

// Rewrites every slot; every counted pixel must have an index below limit
// that is not reserved.
void expect_pixels_below(PalEngine &engine, int limit) {
    for (int slot = 0; slot < engine.images.count; slot++) {
        if (!pal_rewrite_image(engine, slot)) fuzz_fail("no memory for the rewrite");
        const ImageSlot &s = engine.images.slot[slot];
        const int64_t end = s.size - 1; // the rewritten image ends in the copied marker
        for (int64_t at = FMT_PCX_HEADER_SIZE; at < end;) {
            const uint8_t code = s.buffer[at];
            const bool run = code >= FMT_PCX_RUN_FLAG;
            const int index = run ? s.buffer[at + 1] : code;
            if ((!run || (code & FMT_PCX_COUNT_MASK) > 0) &&
                (index >= limit || reserved(engine, index)))
                fuzz_fail("a pixel written outside the palette or to a reserved entry");
            at += run ? 2 : 1;
        }
    }
}

void force(PalEngine &engine, const Options &o, const uint8_t *file, size_t size) {
    if (!read_default(engine, o, file, size)) return;
    const int length = engine.default_palette.length;
    if (length < 0 || length > 256) fuzz_fail("a default palette length outside 0 to 256");
    if (length == 0 || !pal_default_has_choice(engine)) return; // the operation stops there
    take_images(engine, o.images);
    pal_force_fit(engine);
    if (std::memcmp(engine.merged.colour, engine.default_palette.colour, FMT_PCX_PALETTE_SIZE) != 0)
        fuzz_fail("Force's palette is not the default palette as read");
    expect_pixels_below(engine, length);
}

// The palette file of the merged palette, read back as a default palette.
void expect_palette_file_reads_back(PalEngine &engine) {
    const MergedPalette &merged = engine.merged;
    for (int i = 0; i < merged.length; i++)
        for (int c = 0; c < 3; c++)
            if (merged.colour[i][c] & FMT_COMPONENT_LOW_BITS) return; // the 8-bit mode's colours
    int32_t size = 0;
    char *text = pal_format_palette(engine, &size);
    if (!text) fuzz_fail("no memory for the palette text");
    std::memset(&engine.default_palette, 0, sizeof engine.default_palette);
    pal_parse_palette_text(engine, reinterpret_cast<const uint8_t *>(text), size);
    std::free(text);
    if (pal_finish_default_palette(engine) != merged.length ||
        std::memcmp(engine.default_palette.colour, merged.colour,
                    static_cast<size_t>(3 * merged.length)) != 0)
        fuzz_fail("the palette file reads back otherwise");
}

void augment(PalEngine &engine, const Options &o, const uint8_t *file, size_t size) {
    if (!read_default(engine, o, file, size)) return;
    const DefaultPalette read = engine.default_palette;
    if (read.length == 0) return; // as in the program, also when every entry is reserved
    take_images(engine, o.images);
    pal_augment_fit(engine);
    pal_mark_end(engine);
    const int length = engine.merged.length;
    if (length != engine.default_palette.length || length < read.length || length > 256)
        fuzz_fail("Augment's length is not the extended default length");
    if (std::memcmp(engine.merged.colour, read.colour, static_cast<size_t>(3 * read.length)))
        fuzz_fail("Augment changed an entry of the default palette");
    for (int i = 0; i < PAL_RESERVE_ENTRIES; i++)
        if (reserved(engine, i) &&
            (i >= length || std::memcmp(engine.merged.colour[i], read.colour[i], 3)))
            fuzz_fail("Augment did not keep a reserved entry");
    expect_pixels_below(engine, length);
    expect_palette_file_reads_back(engine);
}

} // namespace

HS_FUZZ_TARGET(palette) {
    // The target's own engine, put back as at program start after every input.
    static PalEngine &engine = *new PalEngine();
    if (size < 1) return 0;
    const int bits = data[0];
    Options o = {NAMES[bits & NAME_BITS], bits & KEEP_LOW_BITS ? FMT_READ_KEEP_LOW_BITS : 0,
                 bits & SECOND_IMAGE ? 2 : 1, (bits & RESERVE) != 0, 0};
    if (bits & RAW_6_BITS) o.flags |= FMT_READ_RAW_6_BITS;
    if (bits & RAW_8_BITS) o.flags |= FMT_READ_RAW_8_BITS;
    size_t at = 1;
    if (o.reserve) {
        if (size < 2) return 0;
        o.reserve_offset = data[at++];
    }
    force(engine, o, data + at, size - at);
    augment(engine, o, data + at, size - at);
    pal_reset(engine);
    return 0;
}
