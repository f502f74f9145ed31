// The resource module: checking a stored resource, converting it into
// in-memory records, looking up trees and records, freeing a loaded one.
#include "ui/resource.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ui/alert.hpp"
#include "ui/resource_internal.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr uint8_t RES_LAST_INLINE_TYPE = 27; // types above hold a reference in `spec`
constexpr char RES_TEXT_PLACE = '_';         // one character place of a template
constexpr const char *RES_REFUSED_ALERT = "[1][Can't open resource!][Bummer]";

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// One stored resource converted into in-memory records. The strings stay in
// the stored payload; the records here refer to them.
struct ResImage {
    uint8_t *payload;                 // the stored payload (after the header)
    size_t size;                      // its length in bytes
    std::unique_ptr<uint8_t[]> owned; // header and payload, when the module owns them
    std::vector<TextSpec> texts;      // text records, in stored order
    std::vector<TreeObject> objects;  // object records, in stored order
    std::vector<TreeObject *> trees;  // tree index: the root of each tree
    bool converted;                   // the records above are built
};

// ---------------------------------------------------------------------------
// Module state
// ---------------------------------------------------------------------------

static struct {
    ResourceHeader header; // copy of the current resource's header
    uint8_t *payload;      // the current payload, null before the first install
    int owned;             // 1 when the module owns the payload (file or memory)
    ResImage *image;       // the current payload's records, null until relocated
    // Every conversion made. An installed block's records live for the whole
    // run (trees fetched from it stay valid after another install); a loaded
    // file's records go with res_free.
    std::vector<std::unique_ptr<ResImage>> images;
} res = {};

static void (*res_fatal_handler)() = nullptr; // called after a refused file, if installed

// ---------------------------------------------------------------------------
// Internal helpers: reading the stored format
// ---------------------------------------------------------------------------

static uint16_t res_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
static int16_t res_s16(const uint8_t *p) {
    return static_cast<int16_t>(res_u16(p));
}
static uint32_t res_u32(const uint8_t *p) {
    return static_cast<uint32_t>(res_u16(p)) | static_cast<uint32_t>(res_u16(p + 2)) << 16;
}

static ResourceHeader res_read_header(const uint8_t *p) {
    return {res_u16(p + RES_AT_SIZE),          res_u16(p + RES_AT_TEXT_OFFSET),
            res_u16(p + RES_AT_OBJECT_OFFSET), res_u16(p + RES_AT_INDEX_OFFSET),
            res_s16(p + RES_AT_TEXT_COUNT),    res_s16(p + RES_AT_OBJECT_COUNT),
            res_s16(p + RES_AT_TREE_COUNT)};
}

// The stored object record `index` of a payload (offsets already checked).
static const uint8_t *res_object_at(const uint8_t *payload, const ResourceHeader &h, long index) {
    return payload + h.object_offset + RES_OBJECT_RECORD_SIZE * index;
}

// The stored text record `index` of a payload (offsets already checked).
static const uint8_t *res_text_at(const uint8_t *payload, const ResourceHeader &h, long index) {
    return payload + h.text_offset + RES_TEXT_RECORD_SIZE * index;
}

static bool res_is_edit_type(uint8_t type) {
    return type == OBJ_TYPE_EDIT_TEXT || type == OBJ_TYPE_SCROLL_EDIT_TEXT;
}

static bool res_is_text_type(uint8_t type) {
    return type == OBJ_TYPE_FORMATTED_TEXT || res_is_edit_type(type);
}

// ---------------------------------------------------------------------------
// Internal helpers: checking a stored resource
// ---------------------------------------------------------------------------

// A run of `count` records of `width` bytes from `offset` lies in the payload.
static bool res_run_fits(const ResourceHeader &h, uint32_t offset, int16_t count, int width) {
    return count >= 0 && offset + static_cast<uint32_t>(count) * width <= h.size;
}

// A NUL-terminated string starts at `offset` and ends inside the payload.
static bool res_string_fits(const uint8_t *payload, const ResourceHeader &h, uint32_t offset) {
    return offset < h.size && std::memchr(payload + offset, 0, h.size - offset) != nullptr;
}

// `offset` is the offset of one of a run of records; stores its number.
static bool res_record_number(uint32_t offset, uint32_t first, int16_t count, int width,
                              long *number) {
    if (offset < first || (offset - first) % width != 0) return false;
    *number = (offset - first) / width;
    return *number < count;
}

static bool res_texts_sound(const uint8_t *payload, const ResourceHeader &h) {
    for (int i = 0; i < h.text_count; i++) {
        const uint8_t *rec = res_text_at(payload, h, i);
        if (!res_string_fits(payload, h, res_u32(rec + RES_TEXT_AT_TEXT)) ||
            !res_string_fits(payload, h, res_u32(rec + RES_TEXT_AT_TEMPLATE)))
            return false;
    }
    return true;
}

// The text buffer of an edit field holds its template's places, its present
// text and their terminator. The buffer runs from the text to the end of the
// payload, and no further than the stored length when one is given; a
// scrolling field (whose capacity is that length) must have its whole length
// inside the payload. Strings already checked.
static bool res_edit_buffer_sound(const uint8_t *payload, const ResourceHeader &h,
                                  const uint8_t *rec, uint8_t type) {
    const uint32_t text = res_u32(rec + RES_TEXT_AT_TEXT);
    const char *templ =
        reinterpret_cast<const char *>(payload + res_u32(rec + RES_TEXT_AT_TEMPLATE));
    const long room = static_cast<long>(h.size) - static_cast<long>(text);
    const long length = res_s16(rec + RES_TEXT_AT_LENGTH);
    if (type == OBJ_TYPE_SCROLL_EDIT_TEXT && length > room) return false;
    const long buffer = length > 0 && length < room ? length : room;
    long places = 0;
    for (const char *c = templ; *c; c++)
        places += *c == RES_TEXT_PLACE;
    const long used =
        static_cast<long>(std::strlen(reinterpret_cast<const char *>(payload + text)));
    return places + 1 <= buffer && used + 1 <= buffer;
}

static bool res_specs_sound(const uint8_t *payload, const ResourceHeader &h) {
    for (int i = 0; i < h.object_count; i++) {
        const uint8_t *rec = res_object_at(payload, h, i);
        const uint8_t type = rec[RES_OBJ_AT_TYPE];
        const uint32_t spec = res_u32(rec + RES_OBJ_AT_SPEC);
        long number = 0;
        if (type <= RES_LAST_INLINE_TYPE) continue;
        if (res_is_text_type(type)) {
            if (!res_record_number(spec, h.text_offset, h.text_count, RES_TEXT_RECORD_SIZE,
                                   &number))
                return false;
            if (res_is_edit_type(type) &&
                !res_edit_buffer_sound(payload, h, res_text_at(payload, h, number), type))
                return false;
        } else if (!res_string_fits(payload, h, spec)) {
            return false;
        }
    }
    return true;
}

// The records of a tree run from its root to the first record marked last;
// returns their number, or 0 when the resource's records end before one is.
// NOTE: every scan over a tree (the dialog loop's, Tab's) stops at that mark.
static long res_tree_extent(const uint8_t *payload, const ResourceHeader &h, long root) {
    for (long n = 1; root + n <= h.object_count; n++)
        if (res_object_at(payload, h, root + n - 1)[RES_OBJ_AT_FLAGS] & OBJ_FLAG_LAST) return n;
    return 0;
}

// Walks the children of `index`: each chain from `head` must return to its
// parent, visiting every record at most once in the whole tree.
static bool res_walk_sound(const uint8_t *tree, long extent, long index, std::vector<char> &seen) {
    long child = res_s16(tree + RES_OBJECT_RECORD_SIZE * index + RES_OBJ_AT_HEAD);
    if (child == -1) return true;
    while (child != index) {
        if (child < 0 || child >= extent || seen[child]) return false;
        seen[child] = 1;
        if (!res_walk_sound(tree, extent, child, seen)) return false;
        child = res_s16(tree + RES_OBJECT_RECORD_SIZE * child + RES_OBJ_AT_NEXT);
    }
    return true;
}

// The tree ends with a record marked last, every link of its records (next,
// head, tail) is -1 or an index inside it, and the records reached from the
// root form a tree.
static bool res_tree_sound(const uint8_t *payload, const ResourceHeader &h, long root) {
    constexpr int links[] = {RES_OBJ_AT_NEXT, RES_OBJ_AT_HEAD, RES_OBJ_AT_TAIL};
    const long extent = res_tree_extent(payload, h, root);
    if (extent == 0) return false;
    const uint8_t *tree = res_object_at(payload, h, root);
    for (long i = 0; i < extent; i++) {
        for (int link : links) {
            const long value = res_s16(tree + RES_OBJECT_RECORD_SIZE * i + link);
            if (value < -1 || value >= extent) return false;
        }
    }
    std::vector<char> seen(extent, 0);
    seen[0] = 1;
    return res_walk_sound(tree, extent, 0, seen);
}

static bool res_trees_sound(const uint8_t *payload, const ResourceHeader &h) {
    for (int k = 0; k < h.tree_count; k++) {
        const uint32_t entry = res_u32(payload + h.index_offset + RES_INDEX_ENTRY_SIZE * k);
        long root = 0;
        if (!res_record_number(entry, h.object_offset, h.object_count, RES_OBJECT_RECORD_SIZE,
                               &root) ||
            !res_tree_sound(payload, h, root))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Internal helpers: converting
// ---------------------------------------------------------------------------

static TreeObject res_convert_object(const uint8_t *rec, ResImage &image, const ResourceHeader &h) {
    TreeObject o = {};
    o.next = res_s16(rec + RES_OBJ_AT_NEXT), o.head = res_s16(rec + RES_OBJ_AT_HEAD);
    o.tail = res_s16(rec + RES_OBJ_AT_TAIL);
    o.type = rec[RES_OBJ_AT_TYPE], o.flags = rec[RES_OBJ_AT_FLAGS];
    o.colours = rec[RES_OBJ_AT_COLOURS], o.font = rec[RES_OBJ_AT_FONT];
    o.frame = static_cast<int8_t>(rec[RES_OBJ_AT_FRAME]), o.fill = rec[RES_OBJ_AT_FILL];
    o.x = res_s16(rec + RES_OBJ_AT_X), o.y = res_s16(rec + RES_OBJ_AT_Y);
    o.w = res_s16(rec + RES_OBJ_AT_W), o.h = res_s16(rec + RES_OBJ_AT_H);
    const uint32_t spec = res_u32(rec + RES_OBJ_AT_SPEC);
    if (o.type <= RES_LAST_INLINE_TYPE)
        o.spec.value = spec;
    else if (res_is_text_type(o.type))
        o.spec.text = &image.texts[(spec - h.text_offset) / RES_TEXT_RECORD_SIZE];
    else
        o.spec.string = reinterpret_cast<char *>(image.payload + spec);
    return o;
}

// Builds the in-memory records of a checked payload.
static void res_convert(ResImage &image, const ResourceHeader &h) {
    uint8_t *b = image.payload;
    for (int i = 0; i < h.text_count; i++) {
        const uint8_t *rec = res_text_at(b, h, i);
        image.texts.push_back({reinterpret_cast<char *>(b + res_u32(rec + RES_TEXT_AT_TEXT)),
                               reinterpret_cast<char *>(b + res_u32(rec + RES_TEXT_AT_TEMPLATE)),
                               res_u16(rec + RES_TEXT_AT_VALID),
                               res_s16(rec + RES_TEXT_AT_LENGTH)});
    }
    for (int i = 0; i < h.object_count; i++)
        image.objects.push_back(res_convert_object(res_object_at(b, h, i), image, h));
    for (int k = 0; k < h.tree_count; k++) {
        const uint32_t entry = res_u32(b + h.index_offset + RES_INDEX_ENTRY_SIZE * k);
        image.trees.push_back(&image.objects[(entry - h.object_offset) / RES_OBJECT_RECORD_SIZE]);
    }
}

static ResImage *res_find_image(const uint8_t *payload) {
    for (auto &image : res.images)
        if (image->payload == payload) return image.get();
    return nullptr;
}

// Makes a checked block current; `owned` holds it when the module owns it.
static int res_make_current(uint8_t *block, std::unique_ptr<uint8_t[]> owned) {
    res.header = res_read_header(block);
    res.payload = block + RES_HEADER_SIZE;
    res.owned = owned != nullptr;
    if (!res_find_image(res.payload)) {
        res.images.push_back(std::make_unique<ResImage>());
        res.images.back()->payload = res.payload;
        res.images.back()->size = res.header.size;
        res.images.back()->owned = std::move(owned);
    }
    return res_relocate();
}

static int res_refuse_file() {
    alert_show(1, RES_REFUSED_ALERT);
    if (res_fatal_handler) res_fatal_handler();
    return 0;
}

// ---------------------------------------------------------------------------
// Public functions: checking, installing, loading
// ---------------------------------------------------------------------------

int res_check(const uint8_t *block, size_t length) {
    if (!block || length < static_cast<size_t>(RES_HEADER_SIZE)) return 0;
    const ResourceHeader h = res_read_header(block);
    const uint8_t *payload = block + RES_HEADER_SIZE;
    if (length - RES_HEADER_SIZE < h.size) return 0;
    if (!res_run_fits(h, h.text_offset, h.text_count, RES_TEXT_RECORD_SIZE) ||
        !res_run_fits(h, h.object_offset, h.object_count, RES_OBJECT_RECORD_SIZE) ||
        !res_run_fits(h, h.index_offset, h.tree_count, RES_INDEX_ENTRY_SIZE))
        return 0;
    return res_texts_sound(payload, h) && res_specs_sound(payload, h) &&
           res_trees_sound(payload, h);
}

int res_install(uint8_t *block) {
    if (!block) return 0;
    if (!res_find_image(block + RES_HEADER_SIZE) &&
        !res_check(block, RES_HEADER_SIZE + res_u16(block + RES_AT_SIZE)))
        return 0;
    return res_make_current(block, nullptr);
}

int res_read_file(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return 0;
    uint8_t header[RES_HEADER_SIZE];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::fclose(file);
        return 0;
    }
    const size_t size = res_u16(header + RES_AT_SIZE);
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[RES_HEADER_SIZE + size]);
    if (!block) {
        std::fclose(file);
        return 0;
    }
    std::memcpy(block.get(), header, sizeof header);
    const size_t got = std::fread(block.get() + RES_HEADER_SIZE, 1, size, file);
    std::fclose(file);
    if (got != size || !res_check(block.get(), RES_HEADER_SIZE + size)) return 0;
    uint8_t *address = block.get();
    return res_make_current(address, std::move(block));
}

int res_read_memory(const uint8_t *bytes, size_t length) {
    if (!res_check(bytes, length)) return 0;
    const size_t size = RES_HEADER_SIZE + res_u16(bytes + RES_AT_SIZE);
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block) return 0;
    std::memcpy(block.get(), bytes, size);
    uint8_t *address = block.get();
    return res_make_current(address, std::move(block));
}

int res_load_file(const char *path) {
    if (!res_read_file(path)) return res_refuse_file();
    return 1;
}

void res_set_fatal_handler(void (*handler)()) {
    res_fatal_handler = handler;
}

// NOTE: the stored block is left as it is; the conversion is made once per
// payload, so a second call (or a second install of the block) changes nothing.
int res_relocate() {
    if (!res.payload) return 1;
    res.image = res_find_image(res.payload);
    if (!res.image->converted) {
        res_convert(*res.image, res.header);
        res.image->converted = true;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions: lookup and freeing
// ---------------------------------------------------------------------------

int res_get_address(int kind, int index, void *out) {
    if (index < 0 || !res.image) return 0;
    if (kind == RES_TREE) {
        if (index >= res.header.tree_count) return 0;
        *static_cast<TreeObject **>(out) = res.image->trees[index];
    } else if (kind == RES_OBJECT) {
        if (index >= res.header.object_count) return 0;
        *static_cast<TreeObject *>(out) = res.image->objects[index];
    } else if (kind == RES_TEXT) {
        if (index >= res.header.text_count) return 0;
        *static_cast<TextSpec *>(out) = res.image->texts[index];
    } else {
        return 0;
    }
    return 1;
}

long res_text_room(const char *text) {
    const auto at = reinterpret_cast<std::uintptr_t>(text);
    for (const auto &image : res.images) {
        const auto start = reinterpret_cast<std::uintptr_t>(image->payload);
        if (at >= start && at < start + image->size)
            return static_cast<long>(start + image->size - at);
    }
    return -1;
}

void res_free() {
    if (!res.owned || !res.image) return;
    for (auto it = res.images.begin(); it != res.images.end(); ++it) {
        if (it->get() == res.image) {
            res.images.erase(it);
            break;
        }
    }
    res.image = nullptr;
    res.payload = nullptr;
    res.owned = 0;
}

// ---------------------------------------------------------------------------
// Test seams
// ---------------------------------------------------------------------------

void res_reset() {
    res.images.clear();
    res.header = {};
    res.payload = nullptr;
    res.owned = 0;
    res.image = nullptr;
    res_fatal_handler = nullptr;
}
