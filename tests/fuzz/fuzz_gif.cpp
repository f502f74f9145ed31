// Fuzz target "gif": a GIF file as the GIF codec reads it through giflib.
//
// Input: the file. Promises: a refused file has a reason and leaves no frame;
// every frame read is a valid image; the writer takes the animation (unless a
// frame reaches beyond 65535 pixels, which it refuses), and the file it
// writes reads back to as many frames, each with the same pixels, place,
// timing, transparent index and palette (the written tables are the same
// powers of two that were read); each of the first frames read alone (the
// others passed over) is the frame of the whole read, the count the same.
#include <cstring>

#include "formats/gif.hpp"
#include "tests/fuzz/fuzz.hpp"

namespace {

bool same_frame(const FmtGifFrame &a, const FmtGifFrame &b) {
    return a.image.width == b.image.width && a.image.height == b.image.height &&
           a.image.pixels == b.image.pixels && a.image.palette == b.image.palette &&
           a.image.transparent == b.image.transparent && a.left == b.left && a.top == b.top &&
           a.delay == b.delay && (a.disposal & 7) == b.disposal;
}

} // namespace

HS_FUZZ_TARGET(gif) {
    FmtGifAnimation animation;
    const char *reason = nullptr;
    if (!fmt_gif_read(data, size, &animation, &reason)) {
        if (!reason) fuzz_fail("a refused GIF without a reason");
        if (!animation.frames.empty()) fuzz_fail("a refused GIF left frames");
        return 0;
    }
    for (const FmtGifFrame &frame : animation.frames)
        if (!fmt_image_valid(frame.image, nullptr)) fuzz_fail("a GIF frame that is not valid");
    constexpr size_t ALONE = 8; // the frames read alone
    for (size_t n = 0; n < animation.frames.size() && n < ALONE; n++) {
        FmtGifAnimation one;
        int count = 0;
        if (!fmt_gif_read_frame(data, size, static_cast<int>(n), &one, &count, &reason))
            fuzz_fail("a GIF frame that does not read alone");
        if (static_cast<size_t>(count) != animation.frames.size() || one.frames.size() != 1 ||
            !same_frame(one.frames[0], animation.frames[n]) || one.loops != animation.loops)
            fuzz_fail("a GIF frame read alone is another");
    }
    std::vector<uint8_t> out;
    if (!fmt_gif_write(animation, &out, &reason)) {
        if (std::strcmp(reason, "GIF: a frame reaches beyond 65535 pixels") == 0) return 0;
        fuzz_fail("a GIF read that does not write");
    }
    FmtGifAnimation again;
    if (!fmt_gif_read(out.data(), out.size(), &again, &reason))
        fuzz_fail("a GIF written that does not read");
    if (again.frames.size() != animation.frames.size() || again.loops != animation.loops)
        fuzz_fail("a GIF written reads back with other frames");
    for (size_t n = 0; n < again.frames.size(); n++)
        if (!same_frame(animation.frames[n], again.frames[n]))
            fuzz_fail("a GIF frame written reads back otherwise");
    return 0;
}
