// The LBM codec: the IFF chunks, ByteRun1, and the planar and chunky pixels.
#include "formats/lbm.hpp"

#include <algorithm>
#include <cstring>

#include "formats/byteorder.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr uint8_t FMT_LBM_FORM_ID[4] = {'F', 'O', 'R', 'M'};
constexpr uint8_t FMT_LBM_PBM_ID[4] = {'P', 'B', 'M', ' '};
constexpr uint8_t FMT_LBM_ILBM_ID[4] = {'I', 'L', 'B', 'M'};
constexpr uint8_t FMT_LBM_BMHD_ID[4] = {'B', 'M', 'H', 'D'};
constexpr uint8_t FMT_LBM_CMAP_ID[4] = {'C', 'M', 'A', 'P'};
constexpr uint8_t FMT_LBM_CAMG_ID[4] = {'C', 'A', 'M', 'G'};
constexpr uint8_t FMT_LBM_BODY_ID[4] = {'B', 'O', 'D', 'Y'};
constexpr int FMT_LBM_MAX_PLANES = 8;

constexpr FmtSizeReasons FMT_LBM_SIZE = {
    .empty = "LBM: the image has no pixels",
    .too_large = "LBM: the image is larger than 65535 by 65535 or 2^31 pixels",
    .too_short = "LBM: the BODY ends before the last line",
};
constexpr const char *FMT_LBM_NOT_LBM = "LBM: not an IFF PBM or ILBM file";
constexpr const char *FMT_LBM_CHUNK = "LBM: a chunk runs past the end of the file";
constexpr const char *FMT_LBM_NO_BMHD = "LBM: no BMHD chunk of 20 bytes";
constexpr const char *FMT_LBM_NO_CMAP = "LBM: no CMAP chunk (a palette)";
constexpr const char *FMT_LBM_NO_BODY = "LBM: no BODY chunk";
constexpr const char *FMT_LBM_PLANES = "LBM: not 1 to 8 bit planes (truecolour comes later)";
constexpr const char *FMT_LBM_MASK = "LBM: a mask plane is not read";
constexpr const char *FMT_LBM_COMPRESSION = "LBM: a compression other than none or ByteRun1";
constexpr const char *FMT_LBM_HAM = "LBM: a HAM picture is not indexed";
constexpr const char *FMT_LBM_INDEX = "LBM: a pixel's index lies outside the CMAP";

// For each byte of a plane, its eight bits as eight bytes of 0 or 1, the
// first pixel's (the top bit) in the lowest byte.
struct LbmSpread {
    uint64_t bytes[256];
};
// Puts bit 7 - k of b into byte k of the entry, so 0x80 gives 1 in the lowest byte and 0x01 gives
// 1 in the highest. lbm_to_pixels can then place eight pixels' bits with one lookup per plane.
constexpr LbmSpread lbm_spread_table() {
    LbmSpread table = {};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            table.bytes[b] |= uint64_t((b >> (7 - k)) & 1) << (8 * k);
    return table;
}
constexpr LbmSpread FMT_LBM_SPREAD = lbm_spread_table();

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A chunk's data inside the file.
struct LbmSpan {
    // Null means that the chunk was not found; a chunk of length 0 has a pointer but no size.
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// The chunks a reader uses, as found.
struct LbmChunks {
    FmtLbmKind kind;
    // These point into the caller's file bytes and own nothing, so they must not outlive that
    // buffer.
    LbmSpan bmhd, cmap, camg, body;
};

// ---------------------------------------------------------------------------
// Internal helpers: reading
// ---------------------------------------------------------------------------

static bool lbm_id_is(const uint8_t *at, const uint8_t (&id)[4]) {
    return std::memcmp(at, id, 4) == 0;
}

// Finds the chunks of the form; a later chunk of the same id wins.
static int lbm_chunks(const uint8_t *bytes, size_t size, LbmChunks *chunks, const char **reason) {
    // This also ensures that the 12 header bytes read below are there.
    if (!fmt_lbm_is(bytes, size)) return fmt_refuse(reason, FMT_LBM_NOT_LBM);
    chunks->kind = lbm_id_is(bytes + FMT_LBM_FORM_TYPE_AT, FMT_LBM_PBM_ID) ? FmtLbmKind::pbm
                                                                           : FmtLbmKind::ilbm;
    // The stored length leaves out the id and the length field themselves, hence the 8. The sum is
    // made in 64 bits because a length near 2^32 would wrap in 32.
    const uint64_t form_end = uint64_t{fmt_be32(bytes + FMT_LBM_FORM_LENGTH_AT)} + 8;
    // A form that claims more than the file holds is cut to the file, and bytes after the form's
    // end are not searched for chunks.
    const size_t end = form_end < size ? static_cast<size_t>(form_end) : size;
    size_t at = FMT_LBM_FORM_HEADER_SIZE;
    // Adding to at, instead of subtracting from end, matters for a form length below 4: with a
    // length of 0, end is 8 while at is 12, and end - at would wrap to a huge value.
    while (at + FMT_LBM_CHUNK_HEADER_SIZE <= end) { // end may lie before at
        const uint8_t *id = bytes + at;
        const uint32_t length = fmt_be32(bytes + at + 4);
        at += FMT_LBM_CHUNK_HEADER_SIZE;
        // The loop condition leaves at no further than end, so the subtraction cannot wrap here.
        if (length > end - at) return fmt_refuse(reason, FMT_LBM_CHUNK);
        const LbmSpan span = {.data = bytes + at, .size = length};
        if (lbm_id_is(id, FMT_LBM_BMHD_ID)) chunks->bmhd = span;
        if (lbm_id_is(id, FMT_LBM_CMAP_ID)) chunks->cmap = span;
        if (lbm_id_is(id, FMT_LBM_CAMG_ID)) chunks->camg = span;
        if (lbm_id_is(id, FMT_LBM_BODY_ID)) chunks->body = span;
        at += length;
        if (length % 2 && at < end) at++; // the pad byte, which the last chunk may lack
    }
    // The required chunks are tested after the walk, so they may stand in any order in the file.
    if (chunks->bmhd.size < FMT_LBM_BMHD_SIZE) return fmt_refuse(reason, FMT_LBM_NO_BMHD);
    if (chunks->cmap.size < 3) return fmt_refuse(reason, FMT_LBM_NO_CMAP);
    // An empty BODY passes here and is refused later by fmt_check_size, since it can hold no
    // pixels.
    if (!chunks->body.data) return fmt_refuse(reason, FMT_LBM_NO_BODY);
    return 1;
}

// The CMAP's entries (at most 256), and for an extra half-brite picture the
// halves of its first 32 after them.
static std::vector<FmtRgb8> lbm_palette(const LbmSpan &cmap, bool half_brite) {
    // The division drops an incomplete last entry: 50 bytes give 16 entries.
    const size_t count = std::min<size_t>(cmap.size / 3, FMT_MAX_COLOURS);
    std::vector<FmtRgb8> palette(count);
    for (size_t i = 0; i < count; i++)
        palette[i] = {.r = cmap.data[3 * i], .g = cmap.data[3 * i + 1], .b = cmap.data[3 * i + 2]};
    if (!half_brite) return palette;
    // A longer CMAP is cut to 32 entries and a shorter one filled up with black, so that the half
    // of entry i lands at index 32 + i. A component of 255 becomes 127.
    palette.resize(FMT_LBM_EHB_BASE);
    for (int i = 0; i < FMT_LBM_EHB_BASE; i++) {
        const FmtRgb8 c = palette[static_cast<size_t>(i)];
        palette.push_back({.r = static_cast<uint8_t>(c.r >> 1),
                           .g = static_cast<uint8_t>(c.g >> 1),
                           .b = static_cast<uint8_t>(c.b >> 1)});
    }
    return palette;
}

// Bytes of one line of the BODY: a PBM's pixels padded to an even count, or
// an ILBM's planes, each padded to 16 bits.
static int64_t lbm_line_bytes(FmtLbmKind kind, int64_t width, int planes) {
    if (kind == FmtLbmKind::pbm) return width + (width & 1);
    // A width of 17 needs two 16-bit words, so 4 bytes a plane and 20 bytes a line with 5 planes.
    return (width + 15) / 16 * 2 * planes;
}

// Expands ByteRun1 data into out (total bytes; runs may cross rows, and what
// goes beyond total is dropped). Returns 1 when the data filled it.
static int lbm_unpack(const LbmSpan &body, uint8_t *out, int64_t total) {
    size_t at = 0;
    int64_t done = 0;
    while (done < total) {
        if (at >= body.size) return 0;
        // The count byte is signed: 0xFE reads as -2, which repeats the next byte 3 times.
        const int n = static_cast<int8_t>(body.data[at++]);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            // A literal must be complete in the BODY even when part of it would be dropped as
            // lying beyond total.
            if (count > body.size - at) return 0;
            const int64_t take = std::min<int64_t>(static_cast<int64_t>(count), total - done);
            std::memcpy(out + done, body.data + at, static_cast<size_t>(take));
            // The input moves on by the whole literal, the output only by what was taken.
            at += count;
            done += take;
        } else if (n != -FMT_LBM_RUN_MAX) {
            // A repeat needs its value byte. A count of -128 skips this branch and costs just its
            // own byte.
            if (at >= body.size) return 0;
            const int64_t take = std::min<int64_t>(1 - n, total - done);
            std::memset(out + done, body.data[at++], static_cast<size_t>(take));
            done += take;
        }
    }
    return 1;
}

// Turns the decoded lines into one index per pixel.
static void lbm_to_pixels(const std::vector<uint8_t> &lines, FmtLbmKind kind, int planes,
                          FmtIndexedImage *image) {
    const int64_t width = image->width, line = lbm_line_bytes(kind, width, planes);
    const int64_t plane_row = (width + 15) / 16 * 2;
    for (int64_t y = 0; y < image->height; y++) {
        const uint8_t *in = lines.data() + y * line;
        uint8_t *out = image->pixels.data() + y * width;
        if (kind == FmtLbmKind::pbm) {
            // Copies width bytes, not line bytes, which leaves out the pad byte of an odd width.
            std::memcpy(out, in, static_cast<size_t>(width));
            continue;
        }
        for (int64_t x = 0; x < width; x += 8) {
            uint64_t eight = 0; // pixel k in byte k
            // Plane p supplies bit p of each index. The table's bytes are 0 or 1 and p is at most
            // 7, so no shift spills into the next pixel's byte. If only planes 0 and 2 have their
            // top bit set, the first pixel becomes 1 | 4 = 5.
            for (int p = 0; p < planes; p++)
                eight |= FMT_LBM_SPREAD.bytes[in[p * plane_row + x / 8]] << p;
            // The last group may be partial: with a width of 10, the group at x = 8 stores two
            // pixels and ignores the row's padding bits.
            for (int64_t k = 0; k < 8 && x + k < width; k++)
                out[x + k] = static_cast<uint8_t>(eight >> (8 * k));
        }
    }
}

// Refuses the modes that the decoding cannot represent. It reads the BMHD by fixed offsets, so
// lbm_chunks must have accepted the chunk's size first.
static int lbm_check_mode(const LbmChunks &chunks, int planes, const char **reason) {
    const uint8_t *bmhd = chunks.bmhd.data;
    if (planes < 1 || planes > FMT_LBM_MAX_PLANES) return fmt_refuse(reason, FMT_LBM_PLANES);
    // An ILBM's mask plane would lengthen each line beyond what lbm_line_bytes counts and shift
    // every later row. A PBM has no separate planes, so the value is let through there.
    if (bmhd[FMT_LBM_BMHD_MASKING_AT] == FMT_LBM_MASK_PLANE && chunks.kind == FmtLbmKind::ilbm)
        return fmt_refuse(reason, FMT_LBM_MASK);
    const uint8_t compression = bmhd[FMT_LBM_BMHD_COMPRESSION_AT];
    if (compression != FMT_LBM_COMPRESSION_NONE && compression != FMT_LBM_COMPRESSION_BYTERUN1)
        return fmt_refuse(reason, FMT_LBM_COMPRESSION);
    // A missing or short CAMG counts as a mode with no flags set.
    const uint32_t camg = chunks.camg.size >= FMT_LBM_CAMG_SIZE ? fmt_be32(chunks.camg.data) : 0;
    if (camg & FMT_LBM_CAMG_HAM) return fmt_refuse(reason, FMT_LBM_HAM);
    return 1;
}

// ---------------------------------------------------------------------------
// Internal helpers: writing
// ---------------------------------------------------------------------------

static void lbm_put_chunk(std::vector<uint8_t> &out, const uint8_t (&id)[4],
                          const std::vector<uint8_t> &data) {
    out.insert(out.end(), id, id + 4);
    fmt_put_be32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is not part of the length stored above: a CMAP of one entry records 3 but takes
    // 12 bytes with its header. The FORM's length does include it.
    if (data.size() % 2) out.push_back(0);
}

// Appends the bytes in ByteRun1: runs of 3 or more equal bytes as repeats,
// everything else as literals, each at most 128 long.
static void lbm_pack(const uint8_t *row, size_t length, std::vector<uint8_t> &out) {
    size_t at = 0;
    while (at < length) {
        size_t run = 1;
        while (at + run < length && run < FMT_LBM_RUN_MAX && row[at + run] == row[at])
            run++;
        // A pair stays in the literal, as a repeat of 2 would take two bytes as well and could
        // split a literal, costing another count byte.
        if (run >= 3) {
            // A run of 3 gives 254, which reads back as -2, and a run of 128 gives 129, or -127.
            // The no-operation value -128 cannot arise.
            out.push_back(static_cast<uint8_t>(257 - run)); // -(run - 1)
            out.push_back(row[at]);
            at += run;
            continue;
        }
        // The literal takes at least one byte, because three equal bytes at this position would
        // have gone out as a repeat. So the count below does not go under 0 and the loop advances.
        size_t literal = 0;
        while (at + literal < length && literal < FMT_LBM_RUN_MAX) {
            const size_t i = at + literal;
            // Stops where a repeat can start: 1 2 2 5 5 5 becomes the literal 02 01 02 02 and then
            // the repeat FE 05.
            if (i + 2 < length && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
            literal++;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), row + at, row + at + literal);
        at += literal;
    }
}

// The lowest bit of each of eight bytes (pixel k in byte k) as one plane
// byte, pixel 0 in the top bit: the multiply moves bit 0 of byte k to bit
// 63 - k, and no two of the products overlap.
static uint8_t lbm_gather(uint64_t eight) {
    // The mask lets lbm_line pass the pixels shifted right by p: bit p of each pixel is then
    // lowest in its byte, and the other bits, including those from the neighbouring byte, are
    // cleared.
    return static_cast<uint8_t>(((eight & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

// One line of BODY bytes for image row y, uncompressed.
static void lbm_line(const FmtIndexedImage &image, FmtLbmKind kind, int planes, int32_t y,
                     std::vector<uint8_t> *line) {
    const int64_t width = image.width;
    const uint8_t *in = image.pixels.data() + y * width;
    // The caller reuses this vector for each row, so it is zeroed to keep old bytes out of the
    // padding.
    line->assign(static_cast<size_t>(lbm_line_bytes(kind, width, planes)), 0);
    if (kind == FmtLbmKind::pbm) {
        std::memcpy(line->data(), in, static_cast<size_t>(width));
        return;
    }
    const int64_t plane_row = (width + 15) / 16 * 2;
    for (int64_t x = 0; x < width; x += 8) {
        uint64_t eight = 0; // pixel k in byte k
        for (int64_t k = 0; k < 8 && x + k < width; k++)
            eight |= uint64_t{in[x + k]} << (8 * k);
        // Index bits from planes upwards are lost here, so the caller must choose enough planes
        // for the largest index.
        for (int p = 0; p < planes; p++)
            (*line)[static_cast<size_t>(p * plane_row + x / 8)] = lbm_gather(eight >> p);
    }
}

// The fields are appended in the order of the FMT_LBM_BMHD_*_AT offsets and must add up to 20
// bytes. The sides fit their 16-bit fields because fmt_lbm_write validates the image first.
static std::vector<uint8_t> lbm_bmhd(const FmtIndexedImage &image, int planes, bool compressed) {
    std::vector<uint8_t> bmhd;
    fmt_put_be16(bmhd, static_cast<uint32_t>(image.width));
    fmt_put_be16(bmhd, static_cast<uint32_t>(image.height));
    fmt_put_be32(bmhd, 0); // x and y
    bmhd.push_back(static_cast<uint8_t>(planes));
    bmhd.push_back(image.transparent >= 0 ? FMT_LBM_MASK_TRANSPARENT : FMT_LBM_MASK_NONE);
    bmhd.push_back(compressed ? FMT_LBM_COMPRESSION_BYTERUN1 : FMT_LBM_COMPRESSION_NONE);
    bmhd.push_back(0); // pad
    // An image without a transparent index stores 0 as well; the masking byte above tells it from
    // one whose index is 0.
    fmt_put_be16(bmhd, static_cast<uint32_t>(image.transparent >= 0 ? image.transparent : 0));
    bmhd.push_back(1); // aspect 1:1
    bmhd.push_back(1);
    fmt_put_be16(bmhd, static_cast<uint32_t>(image.width)); // the page
    fmt_put_be16(bmhd, static_cast<uint32_t>(image.height));
    return bmhd;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_lbm_is(const uint8_t *bytes, size_t size) {
    // The size is tested first, so that neither the id nor the type is read past the end of a
    // short buffer.
    if (size < FMT_LBM_FORM_HEADER_SIZE || !lbm_id_is(bytes, FMT_LBM_FORM_ID)) return 0;
    const uint8_t *type = bytes + FMT_LBM_FORM_TYPE_AT;
    return lbm_id_is(type, FMT_LBM_PBM_ID) || lbm_id_is(type, FMT_LBM_ILBM_ID);
}

int fmt_lbm_read(const uint8_t *bytes, size_t size, FmtIndexedImage *image, FmtLbmForm *form,
                 const char **reason) {
    *image = {};
    // The null spans made here are how lbm_chunks recognises a missing chunk.
    LbmChunks chunks = {};
    if (!lbm_chunks(bytes, size, &chunks, reason)) return 0;
    const uint8_t *bmhd = chunks.bmhd.data;
    const int planes = bmhd[FMT_LBM_BMHD_PLANES_AT];
    // This must come before the line size is computed, which relies on 1 to 8 planes.
    if (!lbm_check_mode(chunks, planes, reason)) return 0;
    const int64_t width = fmt_be16(bmhd + FMT_LBM_BMHD_WIDTH_AT);
    const int64_t height = fmt_be16(bmhd + FMT_LBM_BMHD_HEIGHT_AT);
    const bool packed = bmhd[FMT_LBM_BMHD_COMPRESSION_AT] == FMT_LBM_COMPRESSION_BYTERUN1;
    const int64_t line = lbm_line_bytes(chunks.kind, width, planes);
    const int64_t body = static_cast<int64_t>(chunks.body.size);
    const int64_t can_hold =
        line ? (packed ? body * FMT_LBM_RUN_EXPANSION : body) / line * width : 0;
    if (!fmt_check_size(width, height, can_hold, FMT_LBM_SIZE, reason)) return 0;
    // The check above allows no more lines than can_hold was built from, so this allocation is at
    // most the BODY's size, or 64 times that when packed.
    std::vector<uint8_t> lines(static_cast<size_t>(line * height));
    // The size check took the best possible expansion; whether the data really fills every line
    // shows only here.
    if (packed && !lbm_unpack(chunks.body, lines.data(), line * height))
        return fmt_refuse(reason, FMT_LBM_SIZE.too_short);
    // The size check has shown that an uncompressed BODY has at least this many bytes; any further
    // ones are ignored.
    if (!packed) std::memcpy(lines.data(), chunks.body.data, lines.size());
    const uint32_t camg = chunks.camg.size >= FMT_LBM_CAMG_SIZE ? fmt_be32(chunks.camg.data) : 0;
    const bool half_brite = chunks.kind == FmtLbmKind::ilbm && planes == FMT_LBM_EHB_PLANES &&
                            (camg & FMT_LBM_CAMG_EHB);
    // The result is built apart from *image, so that the refusal below still leaves the caller's
    // record empty.
    FmtIndexedImage read = {.width = static_cast<int32_t>(width),
                            .height = static_cast<int32_t>(height),
                            .pixels = std::vector<uint8_t>(static_cast<size_t>(width * height)),
                            .palette = lbm_palette(chunks.cmap, half_brite)};
    lbm_to_pixels(lines, chunks.kind, planes, &read);
    // The planes can address more colours than the CMAP has: 6 planes without the half-brite flag
    // reach index 63, which a CMAP of 32 entries does not cover.
    if (static_cast<size_t>(fmt_largest_index(read)) >= read.palette.size())
        return fmt_refuse(reason, FMT_LBM_INDEX);
    // A transparent index outside the palette is ignored, not refused, and the image keeps -1. One
    // that is taken is below 256, so it fits 16 signed bits.
    const uint32_t transparent = fmt_be16(bmhd + FMT_LBM_BMHD_TRANSPARENT_AT);
    if (bmhd[FMT_LBM_BMHD_MASKING_AT] == FMT_LBM_MASK_TRANSPARENT &&
        transparent < read.palette.size())
        read.transparent = static_cast<int16_t>(transparent);
    // The form is set only on success; a refused read leaves the caller's values as they were.
    if (form) *form = {.kind = chunks.kind, .planes = planes, .compressed = packed};
    *image = std::move(read);
    return 1;
}

int fmt_lbm_write(const FmtIndexedImage &image, const FmtLbmForm &form, std::vector<uint8_t> *out,
                  const char **reason) {
    // The steps below rely on this: sides that fit 16 bits, a pixel for each position, and indices
    // within the palette.
    if (!fmt_image_valid(image, reason)) return 0;
    int planes = FMT_LBM_MAX_PLANES;
    if (form.kind == FmtLbmKind::ilbm) {
        planes = form.planes >= 1 && form.planes <= FMT_LBM_MAX_PLANES ? form.planes
                                                                       : FMT_LBM_MAX_PLANES;
        // The form's planes are a minimum: 4 planes with 20 palette entries become 5, since 16 <
        // 20 but 32 is enough.
        while (planes < FMT_LBM_MAX_PLANES && (size_t{1} << planes) < image.palette.size())
            planes++;
    }
    // No CAMG is written, so a half-brite picture's 64 entries go out in full, and with 6 planes
    // it reads back as a plain ILBM.
    std::vector<uint8_t> cmap;
    for (const FmtRgb8 &c : image.palette)
        cmap.insert(cmap.end(), {c.r, c.g, c.b});
    std::vector<uint8_t> body, line;
    const size_t plane_row = static_cast<size_t>((image.width + 15) / 16 * 2);
    for (int32_t y = 0; y < image.height; y++) {
        lbm_line(image, form.kind, planes, y, &line);
        if (!form.compressed) {
            body.insert(body.end(), line.begin(), line.end());
        } else if (form.kind == FmtLbmKind::pbm) {
            lbm_pack(line.data(), line.size(), body);
        } else {
            // Packing each plane's row by itself keeps a run from crossing into the next plane,
            // even where the bytes on both sides are equal.
            for (int p = 0; p < planes; p++)
                lbm_pack(line.data() + static_cast<size_t>(p) * plane_row, plane_row, body);
        }
    }
    std::vector<uint8_t> file(FMT_LBM_FORM_ID, FMT_LBM_FORM_ID + 4);
    fmt_put_be32(file, 0); // the length, set below
    const uint8_t(&type)[4] = form.kind == FmtLbmKind::pbm ? FMT_LBM_PBM_ID : FMT_LBM_ILBM_ID;
    file.insert(file.end(), type, type + 4);
    lbm_put_chunk(file, FMT_LBM_BMHD_ID, lbm_bmhd(image, planes, form.compressed));
    lbm_put_chunk(file, FMT_LBM_CMAP_ID, cmap);
    lbm_put_chunk(file, FMT_LBM_BODY_ID, body);
    // Leaves out the id and the length field, matching the 8 that lbm_chunks adds back. It is
    // known only once the chunks and their pad bytes are in place.
    const uint32_t length = static_cast<uint32_t>(file.size() - 8);
    // Stores the highest byte first: a length of 0x1234 becomes 00 00 12 34.
    for (int i = 0; i < 4; i++)
        file[FMT_LBM_FORM_LENGTH_AT + static_cast<size_t>(i)] =
            static_cast<uint8_t>(length >> (24 - 8 * i));
    *out = std::move(file);
    return 1;
}
