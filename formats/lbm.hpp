// The IFF picture of Deluxe Paint (LBM): a FORM of type "PBM " (chunky, one
// byte per pixel) or "ILBM" (1 to 8 interleaved bit planes), uncompressed or
// ByteRun1, with its palette in a CMAP chunk. Read into an indexed image and
// its form; written in a given form.
//
// Uses: formats/indexed (the records, the result convention, the limits),
// formats/byteorder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/indexed.hpp"

// The container: "FORM", a 32-bit big-endian length of what follows, the
// form's type; then chunks of a 4-byte id, a 32-bit big-endian length and
// the data, padded to an even length.
constexpr size_t FMT_LBM_FORM_HEADER_SIZE = 12;
constexpr size_t FMT_LBM_FORM_LENGTH_AT = 4;
constexpr size_t FMT_LBM_FORM_TYPE_AT = 8;
constexpr size_t FMT_LBM_CHUNK_HEADER_SIZE = 8;

// The BMHD chunk (the bitmap header): 20 bytes, big-endian.
constexpr size_t FMT_LBM_BMHD_SIZE = 20;
constexpr size_t FMT_LBM_BMHD_WIDTH_AT = 0;  // 16-bit
constexpr size_t FMT_LBM_BMHD_HEIGHT_AT = 2; // 16-bit
constexpr size_t FMT_LBM_BMHD_X_AT = 4;      // 16-bit position, not looked at
constexpr size_t FMT_LBM_BMHD_Y_AT = 6;
constexpr size_t FMT_LBM_BMHD_PLANES_AT = 8;       // byte
constexpr size_t FMT_LBM_BMHD_MASKING_AT = 9;      // byte: FMT_LBM_MASK_*
constexpr size_t FMT_LBM_BMHD_COMPRESSION_AT = 10; // byte: FMT_LBM_COMPRESSION_*
constexpr size_t FMT_LBM_BMHD_PAD_AT = 11;
constexpr size_t FMT_LBM_BMHD_TRANSPARENT_AT = 12; // 16-bit: the transparent colour's index
constexpr size_t FMT_LBM_BMHD_X_ASPECT_AT = 14;    // byte
constexpr size_t FMT_LBM_BMHD_Y_ASPECT_AT = 15;    // byte
constexpr size_t FMT_LBM_BMHD_PAGE_WIDTH_AT = 16;  // 16-bit
constexpr size_t FMT_LBM_BMHD_PAGE_HEIGHT_AT = 18; // 16-bit

constexpr uint8_t FMT_LBM_MASK_NONE = 0;
constexpr uint8_t FMT_LBM_MASK_PLANE = 1;       // a mask plane after each line's planes
constexpr uint8_t FMT_LBM_MASK_TRANSPARENT = 2; // the transparent field's colour is see-through
constexpr uint8_t FMT_LBM_MASK_LASSO = 3;       // as none, for a reader
constexpr uint8_t FMT_LBM_COMPRESSION_NONE = 0;
constexpr uint8_t FMT_LBM_COMPRESSION_BYTERUN1 = 1;

// The CAMG chunk's 32-bit Amiga display mode: the two flags that change what
// the pixels mean.
constexpr size_t FMT_LBM_CAMG_SIZE = 4;
constexpr uint32_t FMT_LBM_CAMG_EHB = 0x80;  // extra half-brite: 6 planes, 32 colours and halves
constexpr uint32_t FMT_LBM_CAMG_HAM = 0x800; // hold-and-modify: not indexed
constexpr int FMT_LBM_EHB_PLANES = 6;
constexpr int FMT_LBM_EHB_BASE = 32;

// ByteRun1: a signed count byte n; 0 to 127 copy the next n + 1 bytes, -1 to
// -127 repeat the next byte 1 - n times, -128 does nothing.
constexpr int FMT_LBM_RUN_MAX = 128;
// Bytes ByteRun1 gives per byte of data at most (a repeat: 128 for 2).
constexpr int64_t FMT_LBM_RUN_EXPANSION = 64;

// Whether the bytes begin as an LBM file does ("FORM", then "PBM " or "ILBM").
int fmt_lbm_is(const uint8_t *bytes, size_t size);

// Reads an LBM file from memory into image and (when not null) form. The
// palette is the CMAP's entries as stored (at most 256; old files whose
// values look 6-bit are not scaled); an extra half-brite picture's palette
// is its 32 entries and their halves. The transparent index is the BMHD's
// transparent colour when its masking says so. Chunks other than BMHD, CMAP,
// CAMG and BODY are skipped. Returns 1, or 0 with a reason: not an LBM, a
// chunk past the end of the file, no BMHD, CMAP or BODY, a plane count, mask
// plane, compression or HAM mode that is not read, a size over the limits or
// over what the BODY can hold, a BODY that ends before the last line, or an
// index outside the CMAP.
int fmt_lbm_read(const uint8_t *bytes, size_t size, FmtIndexedImage *image, FmtLbmForm *form,
                 const char **reason);

// Writes the image in the form's kind and compression: BMHD (aspect 1:1,
// page the image's size, masking FMT_LBM_MASK_TRANSPARENT when the image has
// a transparent index), CMAP of exactly the palette's entries, BODY. A PBM
// has 8 planes; an ILBM the form's planes, or more when the palette's length
// needs them (planes outside 1 to 8 count as 8). ByteRun1 encodes each row
// (each plane's row in an ILBM) on its own. Returns 1 with out replaced by
// the file's bytes, or 0 with a reason when the image is not valid.
int fmt_lbm_write(const FmtIndexedImage &image, const FmtLbmForm &form, std::vector<uint8_t> *out,
                  const char **reason);
