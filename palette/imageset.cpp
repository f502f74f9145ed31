// The palette engine's shared state, and the loading of images into it.
#include "palette/imageset.hpp"

#include <cassert>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *PAL_NOT_256_COLOURS = "Not a 256 color pcx";
constexpr int PAL_COLOUR_KEYS = 64 * 64 * 64; // colours of 6-bit precision

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

ImageSet pal_images;
MergedPalette pal_merged;
DefaultPalette pal_default;
int32_t pal_histogram[256];
int16_t pal_translation[PAL_MAX_COLOURS];
int16_t pal_target_length;
char pal_path[PAL_PATH_SIZE];
char pal_name[PAL_NAME_SIZE];

// Where each colour of 6-bit precision first stands in the merged list. It
// stands in for the search from index 0 upward: an entry counts only when its
// stamp is the current one, and it is rebuilt from the list at every load, so
// the merge finds the same colour as that search would.
static struct {
    uint32_t stamp[PAL_COLOUR_KEYS]; // generation that wrote the entry
    int16_t index[PAL_COLOUR_KEYS];  // merged index of the colour
    uint32_t generation;             // current generation; 0 is never current
} pal_lookup;

// ---------------------------------------------------------------------------
// Internal helpers
// ---------------------------------------------------------------------------

// The lookup key of a colour, or -1 when a component is not a multiple of 4
// (such entries, left by Force, never equal a loaded colour).
static int pal_colour_key(const uint8_t *rgb) {
    if ((rgb[0] | rgb[1] | rgb[2]) & 3) return -1;
    return (rgb[0] >> 2) << 12 | (rgb[1] >> 2) << 6 | (rgb[2] >> 2);
}

static void pal_lookup_rebuild() {
    if (++pal_lookup.generation == 0) {
        std::memset(pal_lookup.stamp, 0, sizeof pal_lookup.stamp);
        pal_lookup.generation = 1;
    }
    for (int i = 0; i < pal_merged.length; i++) {
        const int key = pal_colour_key(pal_merged.colour[i]);
        if (key < 0 || pal_lookup.stamp[key] == pal_lookup.generation) continue;
        pal_lookup.stamp[key] = pal_lookup.generation;
        pal_lookup.index[key] = static_cast<int16_t>(i);
    }
}

// The merged index of the colour, appending it when it is not listed yet.
static int pal_merge_colour(const uint8_t *rgb, int32_t count) {
    const int key = pal_colour_key(rgb);
    if (pal_lookup.stamp[key] == pal_lookup.generation) {
        const int i = pal_lookup.index[key];
        pal_merged.usage[i] += count;
        return i;
    }
    // 40 slots of 256 colours fill the list exactly, as loading starts at slot 0.
    assert(pal_merged.length < PAL_MAX_COLOURS);
    if (pal_merged.length >= PAL_MAX_COLOURS) return 0;
    const int i = pal_merged.length++;
    std::memcpy(pal_merged.colour[i], rgb, 3);
    pal_merged.usage[i] = count;
    pal_lookup.stamp[key] = pal_lookup.generation;
    pal_lookup.index[key] = static_cast<int16_t>(i);
    return i;
}

// ---------------------------------------------------------------------------
// Public functions: checking and counting
// ---------------------------------------------------------------------------

int pal_check_pcx(const uint8_t *bytes, int32_t size) {
    if (!bytes || size < PAL_PCX_MIN_SIZE) return 0;
    return bytes[0] == 10 && bytes[2] == 1 && bytes[3] == 8 && bytes[65] == 1;
}

void pal_count_pixels(int index) {
    const ImageSlot &slot = pal_images.slot[index];
    const uint8_t *data = slot.buffer;
    const int32_t end = slot.size - (PAL_PCX_PALETTE_SIZE + 1);
    std::memset(pal_histogram, 0, sizeof pal_histogram);
    int32_t at = PAL_PCX_HEADER_SIZE;
    // NOTE: without branches on the code (see the encoder in rewrite.cpp); the
    // byte after a literal is read and not used.
    do {
        const uint8_t code = data[at];
        const bool run = code >= 192;
        pal_histogram[run ? data[at + 1] : code] += run ? code & 0x3F : 1;
        at += run ? 2 : 1;
    } while (at < end);
}

// ---------------------------------------------------------------------------
// Public functions: loading
// ---------------------------------------------------------------------------

void pal_take_image(int index, uint8_t *buffer, int32_t size) {
    ImageSlot &slot = pal_images.slot[index];
    std::free(slot.buffer);
    slot.buffer = buffer;
    slot.size = size;
    pal_count_pixels(index);
    slot.palette = buffer + size - PAL_PCX_PALETTE_SIZE;
    for (int i = 0; i < PAL_PCX_PALETTE_SIZE; i++)
        slot.palette[i] &= 0xFC;
    if (index == 0) pal_merged.length = 0;
    pal_lookup_rebuild();
    // NOTE: merged colour 0 takes the count of palette index 0 once more for
    // every image after the first; for slot 0 the first listed colour
    // overwrites it.
    pal_merged.usage[0] += pal_histogram[0];
    for (int j = 0; j < 256; j++) {
        if (pal_histogram[j] == 0) continue;
        const int i = pal_merge_colour(slot.palette + 3 * j, pal_histogram[j]);
        slot.remap[j] = static_cast<int16_t>(i);
    }
    if (index == 0) pal_merged.first_length = pal_merged.length;
}

int pal_load_image_file(int index, const char *path, PalFailure *failure) {
    uint8_t *buffer = nullptr;
    int32_t size = 0;
    if (!pal_read_file(path, &buffer, &size, failure)) return 0;
    if (!pal_check_pcx(buffer, size)) {
        std::free(buffer);
        pal_fail(failure, PAL_FAILURE_REFUSED, path, PAL_NOT_256_COLOURS);
        return 0;
    }
    pal_take_image(index, buffer, size);
    return 1;
}

void pal_free_images() {
    for (ImageSlot &slot : pal_images.slot) {
        std::free(slot.buffer);
        slot.buffer = nullptr;
        slot.palette = nullptr;
        slot.size = 0;
    }
}
