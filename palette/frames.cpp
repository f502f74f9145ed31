// The frames of an animated GIF as images of their own.
#include "palette/frames.hpp"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "formats/gif.hpp"
#include "formats/images.hpp"
#include "palette/mapping.hpp"
#include "palette/quality.hpp"
#include "palette/rewrite.hpp"

// ---------------------------------------------------------------------------
// Constants
// ---------------------------------------------------------------------------

constexpr const char *PAL_FRAMES_SQUEEZE =
    "An animated GIF: Squeeze takes one image (Blend, Force and Augment take each frame)";
constexpr const char *PAL_FRAMES_FORMAT = "An animated GIF is written as a GIF only";
constexpr const char *PAL_FRAMES_STREAMED =
    "An animated GIF: -q's Blend of more than 40 images or with --weight takes still images";

// ---------------------------------------------------------------------------
// Public functions
// ---------------------------------------------------------------------------

int pal_frames_fit(const PalOperation &operation, int frames, int slot, int most, int image_format,
                   char *reason) {
    // A still image passes before any other test, so it is accepted here even for Squeeze or when
    // no slot is left, and reason stays unset.
    if (frames <= 1) return 1;
    if (operation.kind == PalOperationKind::Squeeze) {
        std::snprintf(reason, PAL_FAILURE_REASON_SIZE, "%s", PAL_FRAMES_SQUEEZE);
        return 0;
    }
    // The format number is the enumerator plus 1 because 0 is taken by "each in its input's
    // format", which keeps a GIF a GIF.
    if (image_format != 0 && image_format != static_cast<int>(FmtImageKind::gif) + 1) {
        std::snprintf(reason, PAL_FAILURE_REASON_SIZE, "%s", PAL_FRAMES_FORMAT);
        return 0;
    }
    // The caller's bound may be lower than the engine's limit but can't raise it; the message
    // below reports the bound after this cut.
    if (most > PAL_MAX_IMAGES) most = PAL_MAX_IMAGES;
    // With slot 38, 3 frames and most 40, 41 > 40 refuses the file and the message says 2 are
    // left. A slot already past most reports 0, not a negative number.
    if (slot + frames > most) {
        std::snprintf(reason, PAL_FAILURE_REASON_SIZE,
                      "An animated GIF of %d frames; %d of the %d images are left (a frame is "
                      "one image)",
                      frames, most - slot > 0 ? most - slot : 0, most);
        return 0;
    }
    return 1;
}

int pal_frames_streamed(int frames, char *reason) {
    if (frames <= 1) return 1;
    std::snprintf(reason, PAL_FAILURE_REASON_SIZE, "%s", PAL_FRAMES_STREAMED);
    return 0;
}

int pal_frame_make(const PalEngine &engine, int index, int quality, float dither, const char *path,
                   FmtGifFrame *frame, PalFailure *failure) {
    const FmtImageOrigin &origin = engine.images.slot[index].origin;
    // The frame is built in a local and moved out at the end, so a failed output leaves *frame as
    // it was.
    FmtGifFrame made;
    // The order decides: a mapping dither wins over the quality dither, and quality with dither 0
    // falls through to the plain output.
    const int ok = pal_map_dithered(engine)
                       ? pal_map_dither_indexed(engine, index, path, &made.image, failure)
                   : quality && dither > 0
                       ? pal_quality_dither_image(engine, index, path, dither, &made.image, failure)
                       : pal_output_image(engine, index, path, &made.image, failure);
    if (!ok) return 0;
    made.left = origin.left;
    made.top = origin.top;
    made.delay = origin.delay;
    made.disposal = origin.disposal;
    *frame = std::move(made);
    return 1;
}

int pal_frames_write(const PalEngine &engine, int first, std::vector<FmtGifFrame> *frames,
                     const char *path, PalFailure *failure) {
    // Canvas, loop count and background are read from the first frame's slot alone and stand for
    // the whole file.
    const FmtImageOrigin &origin = engine.images.slot[first].origin;
    size_t longest = 0;
    for (const FmtGifFrame &frame : *frames)
        longest = frame.image.palette.size() > longest ? frame.image.palette.size() : longest;
    // Every palette is the first entries of the output palette: the longest
    // holds them all.
    for (FmtGifFrame &frame : *frames)
        for (const FmtGifFrame &other : *frames)
            if (other.image.palette.size() == longest) {
                // Palettes of 4, 16 and 9 entries all become the one of 16. Entries are only added
                // at the end, so the pixel indices still name the same colours.
                frame.image.palette = other.image.palette;
                break;
            }
    FmtGifAnimation animation;
    animation.width = origin.canvas_width;
    animation.height = origin.canvas_height;
    animation.loops = origin.loops;
    animation.background = origin.background;
    // The frames are only lent to the animation: they move back after encoding, whether it
    // succeeded or not, so the caller keeps them, with their lengthened palettes.
    animation.frames = std::move(*frames);
    std::vector<uint8_t> bytes;
    const char *reason = nullptr;
    const int encoded = fmt_gif_write(animation, &bytes, &reason);
    *frames = std::move(animation.frames);
    if (!encoded) {
        // Running out of memory is reported as a system failure, anything else as a refused input.
        // A reason still null makes pal_fail use errno's text.
        const int kind = errno == ENOMEM ? PAL_FAILURE_SYSTEM : PAL_FAILURE_REFUSED;
        return pal_fail(failure, kind, path, reason), 0;
    }
    // The path is first touched here, once the whole GIF is encoded in memory, so an encoding
    // failure leaves an existing file alone.
    return fmt_write_file(path, bytes.data(), static_cast<int64_t>(bytes.size()), nullptr, 0,
                          failure);
}
