// The GIF codec on giflib: frames and their extension blocks read record by
// record, and written back with one global table.
#include "formats/gif.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr FmtSizeReasons FMT_GIF_SIZE = {
    .empty = "GIF: a frame has no pixels",
    .too_large = "GIF: a frame is larger than 65535 by 65535 or 2^31 pixels",
    .too_short = "GIF: the file is too short for a frame of its size",
};
constexpr const char *FMT_GIF_NOT_GIF = "GIF: not a GIF file";
constexpr const char *FMT_GIF_NO_FRAME = "GIF: the file has no image";
constexpr const char *FMT_GIF_NO_SUCH_FRAME = "GIF: the file has no such frame";
constexpr const char *FMT_GIF_NO_TABLE = "GIF: a frame has no colour table";
constexpr const char *FMT_GIF_INDEX = "GIF: a pixel's index lies outside its colour table";
constexpr const char *FMT_GIF_TOO_FAR = "GIF: a frame reaches beyond 65535 pixels";
constexpr const char *FMT_GIF_WRITE_NO_FRAME = "GIF: no frame to write";
// Holds the text "GIF: " with giflib's own after it; a longer text is cut to 127 characters and
// its end mark.
constexpr size_t FMT_GIF_REASON_SIZE = 128;
constexpr int FMT_GIF_MAX_BITS = 8; // of a colour table's size

// The rows of an interlaced frame come in four passes: from each start,
// every step-th row.
constexpr int FMT_GIF_PASS_START[4] = {0, 4, 2, 1};
constexpr int FMT_GIF_PASS_STEP[4] = {8, 8, 4, 2};

// ---------------------------------------------------------------------------
// Types and module state
// ---------------------------------------------------------------------------

// The bytes giflib reads from.
struct GifSource {
    // Borrowed from the caller: the bytes must stay in place until the decoder is closed, as
    // giflib fetches them piece by piece.
    const uint8_t *bytes;
    // The read position at never passes size, so size - at cannot wrap below zero and is always
    // the number of bytes left.
    size_t size, at;
};

// What a graphic control block said for the next frame.
struct GifControl {
    // These defaults stand for a frame without a control block, so assigning {} is all it takes to
    // forget the last one.
    int transparent = NO_TRANSPARENT_COLOR;
    int32_t delay = 0;
    uint8_t disposal = FMT_GIF_DISPOSE_UNSPECIFIED;
};

struct GifDecoderClose {
    // The close error is dropped, since by then the records have already been read or refused with
    // a reason of their own.
    void operator()(GifFileType *gif) const { DGifCloseFile(gif, nullptr); }
};
struct GifEncoderClose {
    // Runs only when writing is given up: on success fmt_gif_write releases the pointer and closes
    // the file itself, to see the error.
    void operator()(GifFileType *gif) const { EGifCloseFile(gif, nullptr); }
};
struct GifMapFree {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};
using GifDecoder = std::unique_ptr<GifFileType, GifDecoderClose>;
using GifEncoder = std::unique_ptr<GifFileType, GifEncoderClose>;
using GifMap = std::unique_ptr<ColorMapObject, GifMapFree>;

// The text of the last giflib failure's reason, per thread.
static thread_local char gif_reason[FMT_GIF_REASON_SIZE];

// ---------------------------------------------------------------------------
// Internal helpers: reading
// ---------------------------------------------------------------------------

static int gif_refuse_giflib(const char **reason, int error) {
    // giflib gives null for a code it has no text for, and the general words below then stand in.
    // The text goes into a per-thread buffer because the caller keeps the pointer after this
    // function has returned.
    const char *text = GifErrorString(error);
    std::snprintf(gif_reason, sizeof gif_reason, "GIF: %s",
                  text ? text : "the file is damaged or cut short");
    return fmt_refuse(reason, gif_reason);
}

// giflib's read callback. At the end of the data it hands over fewer bytes than asked, or none,
// and giflib takes the short count as a failed read; that is how a file cut short gets noticed.
static int gif_input(GifFileType *gif, GifByteType *out, int length) {
    GifSource *source = static_cast<GifSource *>(gif->UserData);
    const size_t count = std::min(static_cast<size_t>(length), source->size - source->at);
    std::memcpy(out, source->bytes + source->at, count);
    source->at += count;
    return static_cast<int>(count);
}

// Copies the entries, because giflib owns the map and replaces a local one at the next descriptor.
// A null map gives an empty list.
static std::vector<FmtRgb8> gif_colours(const ColorMapObject *map) {
    std::vector<FmtRgb8> colours;
    for (int i = 0; map && i < map->ColorCount; i++) {
        const GifColorType &c = map->Colors[i];
        colours.push_back({.r = c.Red, .g = c.Green, .b = c.Blue});
    }
    return colours;
}

// Reads an extension: a graphic control block into control, a loop count
// into the animation; skips everything else.
static int gif_extension(GifFileType *gif, GifControl *control, FmtGifAnimation *animation,
                         const char **reason) {
    // giflib delivers each sub-block with its length in block[0] and its data from block[1] on; a
    // null block marks the end of the extension.
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return gif_refuse_giflib(reason, gif->Error);
    GraphicsControlBlock gcb = {};
    // The length is tested first so that the four data bytes are there to unpack. A block that
    // does not fit leaves the control as it was.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= FMT_GIF_GCB_SIZE &&
        DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
        *control = {.transparent = gcb.TransparentColor,
                    .delay = gcb.DelayTime,
                    .disposal = static_cast<uint8_t>(gcb.DisposalMode)};
    // The first sub-block only names the application; the count comes in a later one, so the match
    // is remembered in loop while the others are read.
    const bool loop = code == APPLICATION_EXT_FUNC_CODE && block &&
                      block[0] == sizeof FMT_GIF_NETSCAPE &&
                      std::memcmp(block + 1, FMT_GIF_NETSCAPE, sizeof FMT_GIF_NETSCAPE) == 0;
    // Every sub-block has to be read even when its content is of no use, or the next record type
    // would be taken from the middle of this extension.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return gif_refuse_giflib(reason, gif->Error);
        // The count is little-endian: data bytes 1, 5, 1 are the id, then 5 | 1 << 8, which is 261
        // loops.
        if (loop && block && block[0] >= FMT_GIF_LOOP_BLOCK_SIZE &&
            block[1] == FMT_GIF_LOOP_BLOCK_ID)
            animation->loops = block[2] | block[3] << 8;
    }
    return 1;
}

// Reads the rows of the frame just described into image, in row order.
static int gif_rows(GifFileType *gif, FmtIndexedImage *image, const char **reason) {
    const int width = image->width, height = image->height;
    image->pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // The row offset is computed in size_t, so that y times width does not overflow an int in a
    // large frame.
    auto row = [&](int y) { return image->pixels.data() + static_cast<size_t>(y) * width; };
    if (!gif->Image.Interlace) {
        for (int y = 0; y < height; y++)
            if (DGifGetLine(gif, row(y), width) == GIF_ERROR)
                return gif_refuse_giflib(reason, gif->Error);
        return 1;
    }
    // The file holds the rows in pass order, and each goes straight to its final place. With 10
    // rows the passes fill 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9: each row exactly
    // once. A pass that starts beyond a low frame's height reads nothing.
    for (int pass = 0; pass < 4; pass++)
        for (int y = FMT_GIF_PASS_START[pass]; y < height; y += FMT_GIF_PASS_STEP[pass])
            if (DGifGetLine(gif, row(y), width) == GIF_ERROR)
                return gif_refuse_giflib(reason, gif->Error);
    return 1;
}

// Reads the frame whose descriptor comes next, with control's values.
static int gif_frame(GifFileType *gif, const GifSource &source, const GifControl &control,
                     FmtGifAnimation *animation, const char **reason) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_refuse_giflib(reason, gif->Error);
    const GifImageDesc &desc = gif->Image;
    // A local table wins over the global one. The descriptor has to be read before this, since
    // that call is what fills gif->Image.
    const ColorMapObject *table = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!table || table->ColorCount < 1) return fmt_refuse(reason, FMT_GIF_NO_TABLE);
    // Bounds the pixels by the bytes left before any are allocated, so a tiny file cannot ask for
    // a huge frame. The source is the very object giflib reads through, so at already stands past
    // the descriptor. With 100 bytes left, at 2730 pixels a byte, the frame may have at most
    // 273000 pixels.
    const int64_t can_hold = static_cast<int64_t>(source.size - source.at) * FMT_GIF_EXPANSION;
    if (!fmt_check_size(desc.Width, desc.Height, can_hold, FMT_GIF_SIZE, reason)) return 0;
    FmtGifFrame frame = {.image = {.width = desc.Width,
                                   .height = desc.Height,
                                   .pixels = {},
                                   .palette = gif_colours(table)},
                         .left = desc.Left,
                         .top = desc.Top,
                         .delay = control.delay,
                         .disposal = control.disposal,
                         .local_table = desc.ColorMap != nullptr};
    // An index past the table names no colour, so it is ignored: 200 with a table of 16 leaves the
    // image without a transparent index.
    if (control.transparent >= 0 && control.transparent < table->ColorCount)
        frame.image.transparent = static_cast<int16_t>(control.transparent);
    if (!gif_rows(gif, &frame.image, reason)) return 0;
    // The LZW code size, not the table's length, limits what a decoded index can be, so the
    // indices are checked after decoding. Code that looks colours up by pixel relies on this.
    if (static_cast<size_t>(fmt_largest_index(frame.image)) >= frame.image.palette.size())
        return fmt_refuse(reason, FMT_GIF_INDEX);
    animation->frames.push_back(std::move(frame));
    return 1;
}

// Passes over the frame whose descriptor comes next without decoding its
// pixels: its descriptor and colour table are checked, its data blocks read
// as they stand.
static int gif_pass_frame(GifFileType *gif, const char **reason) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return gif_refuse_giflib(reason, gif->Error);
    const ColorMapObject *table = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!table || table->ColorCount < 1) return fmt_refuse(reason, FMT_GIF_NO_TABLE);
    // No pixels are stored for this frame, so the bytes left do not matter here; only the general
    // limit on pixels applies.
    if (!fmt_check_size(gif->Image.Width, gif->Image.Height, FMT_MAX_PIXELS, FMT_GIF_SIZE, reason))
        return 0;
    int code_size = 0;
    GifByteType *block = nullptr;
    // The compressed blocks are fetched raw up to the null that ends them, which leaves giflib at
    // the next record. Damage inside the LZW data, or an index outside the table, therefore goes
    // unnoticed in a frame that is passed over.
    if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR)
        return gif_refuse_giflib(reason, gif->Error);
    while (block)
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return gif_refuse_giflib(reason, gif->Error);
    return 1;
}

// Reads the records up to the end: every frame when only is negative, else
// frame only alone (the others passed over); *count the frames met.
static int gif_records(GifFileType *gif, const GifSource &source, FmtGifAnimation *animation,
                       int only, int *count, const char **reason) {
    // Lives across loop turns because a control block is a record of its own, before the frame it
    // describes.
    GifControl control;
    for (*count = 0;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        // A file that ends without its terminator record fails here, even when all its frames were
        // read.
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return gif_refuse_giflib(reason, gif->Error);
        if (type == TERMINATE_RECORD_TYPE) return 1;
        if (type == EXTENSION_RECORD_TYPE && !gif_extension(gif, &control, animation, reason))
            return 0;
        if (type == IMAGE_DESC_RECORD_TYPE) {
            // The loop does not stop at the wanted frame. With only at 2 in a file of 5, frames 0,
            // 1, 3 and 4 are passed over, and *count still ends at 5.
            const bool decoded = only < 0 || *count == only;
            if (decoded ? !gif_frame(gif, source, control, animation, reason)
                        : !gif_pass_frame(gif, reason))
                return 0;
            // A control block holds for one frame. Without this reset, a later frame with none
            // would inherit the delay and transparent index of an earlier one.
            control = {};
            ++*count;
        }
    }
}

// Opens the GIF and reads its records (as gif_records) into animation.
static int gif_read_records(const uint8_t *bytes, size_t size, int only, FmtGifAnimation *animation,
                            int *count, const char **reason) {
    *animation = {};
    if (!fmt_gif_is(bytes, size)) return fmt_refuse(reason, FMT_GIF_NOT_GIF);
    // Declared before the decoder so that it is destroyed after it; giflib keeps its address as
    // the user data of gif_input.
    GifSource source = {.bytes = bytes, .size = size, .at = 0};
    int error = 0;
    GifDecoder gif(DGifOpen(&source, gif_input, &error));
    if (!gif) return gif_refuse_giflib(reason, error);
    // Opening has already read the screen descriptor, so the canvas and global table are known.
    // Loops stay at -1 unless a loop block turns up. Reading goes into this local, so a failure
    // leaves the caller's animation empty rather than half filled.
    FmtGifAnimation read = {.width = gif->SWidth,
                            .height = gif->SHeight,
                            .global = gif_colours(gif->SColorMap),
                            .background = static_cast<uint8_t>(gif->SBackGroundColor),
                            .loops = -1,
                            .frames = {}};
    if (!gif_records(gif.get(), source, &read, only, count, reason)) return 0;
    // A file can be well formed and still go from its header straight to the terminator.
    if (*count == 0) return fmt_refuse(reason, FMT_GIF_NO_FRAME);
    *animation = std::move(read);
    return 1;
}

// ---------------------------------------------------------------------------
// Internal helpers: writing
// ---------------------------------------------------------------------------

static int gif_output(GifFileType *gif, const GifByteType *bytes, int length) {
    // giflib's write callback: it appends to the vector given as user data and reports the full
    // length, as a smaller number would count as a failed write.
    std::vector<uint8_t> *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A colour table of the palette, padded with black to a power of two.
static GifMap gif_map(const std::vector<FmtRgb8> &palette) {
    // A GIF table's size is stored as a power of two. Five colours go from 1 bit to 3, for 8
    // entries of which the last three are black; one colour still gets 2 entries. The palette may
    // hold at most 256 colours, where the bits stop growing.
    int bits = 1;
    while (bits < FMT_GIF_MAX_BITS && (size_t{1} << bits) < palette.size())
        bits++;
    std::vector<GifColorType> colours(size_t{1} << bits, GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); i++)
        colours[i] = {.Red = palette[i].r, .Green = palette[i].g, .Blue = palette[i].b};
    // giflib copies the colours into its own map, so the local vector may go. The result is null
    // when memory runs out.
    return GifMap(GifMakeMapObject(1 << bits, colours.data()));
}

static int gif_put_loops(GifFileType *gif, int32_t loops) {
    // The count is split low byte first, the reverse of gif_extension: 261 becomes 5, 1.
    const GifByteType block[FMT_GIF_LOOP_BLOCK_SIZE] = {
        FMT_GIF_LOOP_BLOCK_ID, static_cast<GifByteType>(loops & 0xFF),
        static_cast<GifByteType>(loops >> 8 & 0xFF)};
    // Leader, name, count and trailer have to come in this order; the chain stops at the first
    // call that fails, and the caller takes the cause from gif->Error.
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, sizeof FMT_GIF_NETSCAPE, FMT_GIF_NETSCAPE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, FMT_GIF_LOOP_BLOCK_SIZE, block) != GIF_ERROR &&
           EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

static int gif_put_frame(GifFileType *gif, const FmtGifFrame &frame, bool control,
                         const std::vector<FmtRgb8> &global) {
    // The control block has to precede the image descriptor, as it applies to the frame that
    // follows. The disposal has three bits in it, hence the mask; a transparent index of -1 is
    // giflib's value for none.
    if (control) {
        const GraphicsControlBlock gcb = {.DisposalMode = frame.disposal & 7,
                                          .UserInputFlag = false,
                                          .DelayTime = frame.delay,
                                          .TransparentColor = frame.image.transparent};
        GifByteType block[FMT_GIF_GCB_SIZE];
        EGifGCBToExtension(&gcb, block);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, FMT_GIF_GCB_SIZE, block) == GIF_ERROR)
            return 0;
    }
    GifMap local;
    // Palettes are compared entry by entry and in order, before padding, so the same colours in
    // another order still need a local table.
    if (frame.image.palette != global) {
        local = gif_map(frame.image.palette);
        if (!local) return 0;
    }
    // NOTE: giflib drops the previous frame's local table without freeing it
    // when this frame has none; free it first.
    if (!local && gif->Image.ColorMap) {
        // The pointer is cleared as well, because giflib frees the current frame's table when it
        // closes the file and must not meet one already freed.
        GifFreeMapObject(gif->Image.ColorMap);
        gif->Image.ColorMap = nullptr;
    }
    const FmtIndexedImage &image = frame.image;
    if (EGifPutImageDesc(gif, frame.left, frame.top, image.width, image.height, false,
                         local.get()) == GIF_ERROR)
        return 0;
    // giflib takes a writable row and masks the pixels in place, so it gets a copy and the
    // caller's const image stays as it is.
    std::vector<GifPixelType> row(static_cast<size_t>(image.width));
    for (int32_t y = 0; y < image.height; y++) {
        const uint8_t *in = image.pixels.data() + static_cast<size_t>(y) * image.width;
        std::copy(in, in + image.width, row.begin());
        if (EGifPutLine(gif, row.data(), image.width) == GIF_ERROR) return 0;
    }
    return 1;
}

// Checks the frames; sets the canvas that holds them all.
static int gif_canvas(const FmtGifAnimation &animation, int32_t *width, int32_t *height,
                      const char **reason) {
    if (animation.frames.empty()) return fmt_refuse(reason, FMT_GIF_WRITE_NO_FRAME);
    *width = animation.width;
    *height = animation.height;
    for (const FmtGifFrame &frame : animation.frames) {
        if (!fmt_image_valid(frame.image, reason)) return 0;
        // Added in 64 bits, so a large left or width cannot overflow before the limit is tested. A
        // frame at left 100 with width 50 has its right edge at 150 and widens a canvas of 120 to
        // that.
        const int64_t right = int64_t{frame.left} + frame.image.width;
        const int64_t bottom = int64_t{frame.top} + frame.image.height;
        if (frame.left < 0 || frame.top < 0 || right > FMT_MAX_SIDE || bottom > FMT_MAX_SIDE)
            return fmt_refuse(reason, FMT_GIF_TOO_FAR);
        *width = std::max(*width, static_cast<int32_t>(right));
        *height = std::max(*height, static_cast<int32_t>(bottom));
    }
    // The frames' edges were checked in the loop, so this catches a given canvas that is itself
    // too large.
    if (*width > FMT_MAX_SIDE || *height > FMT_MAX_SIDE) return fmt_refuse(reason, FMT_GIF_TOO_FAR);
    return 1;
}

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int fmt_gif_is(const uint8_t *bytes, size_t size) {
    // The size is tested first, so a buffer shorter than the signature is never read.
    return size >= 6 &&
           (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0);
}

int fmt_gif_read(const uint8_t *bytes, size_t size, FmtGifAnimation *animation,
                 const char **reason) {
    int count = 0;
    return gif_read_records(bytes, size, -1, animation, &count, reason);
}

int fmt_gif_read_frame(const uint8_t *bytes, size_t size, int index, FmtGifAnimation *animation,
                       int *count, const char **reason) {
    *count = 0;
    // Refused before reading, since a negative number means every frame to gif_records.
    if (index < 0) return fmt_refuse(reason, FMT_GIF_NO_SUCH_FRAME);
    if (!gif_read_records(bytes, size, index, animation, count, reason)) return 0;
    // An index past the last frame matches none, so the read succeeds with an empty list. *count
    // keeps the true number of frames in that case.
    if (animation->frames.size() == 1) return 1;
    *animation = {};
    return fmt_refuse(reason, FMT_GIF_NO_SUCH_FRAME);
}

int fmt_gif_count_frames(const uint8_t *bytes, size_t size, int *count, const char **reason) {
    FmtGifAnimation animation;
    // No frame number reaches INT_MAX, so every frame is passed over and just counted.
    return gif_read_records(bytes, size, INT_MAX, &animation, count, reason);
}

int fmt_gif_write(const FmtGifAnimation &animation, std::vector<uint8_t> *out,
                  const char **reason) {
    int32_t width = 0, height = 0;
    if (!gif_canvas(animation, &width, &height, reason)) return 0;
    // Declared before the encoder, whose close still writes to it when an early return destroys
    // both.
    std::vector<uint8_t> file;
    int error = 0;
    GifEncoder gif(EGifOpen(&file, gif_output, &error));
    if (!gif) return gif_refuse_giflib(reason, error);
    // Has to come before the screen descriptor, which writes the version. The extensions put later
    // belong to GIF89a, and giflib cannot foresee them.
    EGifSetGifVersion(gif.get(), true);
    const std::vector<FmtRgb8> &global = animation.frames[0].image.palette;
    const GifMap map = gif_map(global);
    if (!map) return gif_refuse_giflib(reason, E_GIF_ERR_NOT_ENOUGH_MEM);
    // An index past the padded table falls back to 0: background 12 with a table of 8 entries is
    // written as 0.
    const int background = animation.background < map->ColorCount ? animation.background : 0;
    if (EGifPutScreenDesc(gif.get(), width, height, map->BitsPerPixel, background, map.get()) ==
        GIF_ERROR)
        return gif_refuse_giflib(reason, gif->Error);
    // The loop block goes after the screen descriptor and before the first frame, since it speaks
    // for the whole file.
    if (animation.loops >= 0 && !gif_put_loops(gif.get(), animation.loops))
        return gif_refuse_giflib(reason, gif->Error);
    const bool animated = animation.frames.size() > 1;
    for (const FmtGifFrame &frame : animation.frames) {
        const bool control = animated || frame.image.transparent >= 0 || frame.delay > 0 ||
                             frame.disposal != FMT_GIF_DISPOSE_UNSPECIFIED;
        if (!gif_put_frame(gif.get(), frame, control, global))
            return gif_refuse_giflib(reason, gif->Error);
    }
    error = 0;
    // Closing writes the terminator and can fail, so it is done by hand and its error checked
    // before out is replaced. The release keeps the deleter from closing the file a second time.
    if (EGifCloseFile(gif.release(), &error) == GIF_ERROR) return gif_refuse_giflib(reason, error);
    *out = std::move(file);
    return 1;
}
