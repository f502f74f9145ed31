// Animated GIFs in the batch command, as a user runs it: each frame is an
// image of its own, and one input's frames come back as one animated GIF
// with the input's frame count, delays, disposals, places and loop count,
// read back by Pillow, ImageMagick and the codec. The fixture is Pillow's
// (three frames, each with its own palette, a transparent index, delays and
// disposals).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "formats/gif.hpp"
#include "tests/support/shell.hpp"
#include "tests/unit/batch_command.hpp"

namespace {

using namespace pal_test;
using namespace test_shell;

const std::string ORACLE = std::string(HS_SOURCE_DIR) + "/tests/support/codec_oracle.py";

// What Pillow says of an animation: its frame count, loop count, background
// index and each frame's duration in milliseconds.
std::string pillow_timing(const std::string &file) {
    return shell_output(
        PYTHON +
        " -c \"import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "d = []\nfor i in range(im.n_frames):\n    im.seek(i)\n"
        "    d.append(im.info.get('duration'))\n"
        "print(im.n_frames, im.info.get('loop'), im.info.get('background'), d)\" '" +
        file + "'");
}

// What ImageMagick says of each frame: size, place, delay, disposal.
std::string magick_frames(const std::string &file) {
    return shell_output("identify -format '%w %h %X %Y %T %D\\n' '" + file + "'");
}

// Every frame as ImageMagick shows it: composed on the canvas, with alpha.
std::string magick_pixels(const std::string &file) {
    return shell_output("convert '" + file + "' -coalesce rgba:- | md5sum");
}

FmtGifAnimation read_gif(const std::string &file) {
    const Bytes bytes = read_file(file);
    FmtGifAnimation animation;
    const char *reason = "";
    EXPECT_EQ(fmt_gif_read(bytes.data(), bytes.size(), &animation, &reason), 1) << reason;
    return animation;
}

class AnimatedGif : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string anim;

    void SetUp() override {
        if (shell(PYTHON + " -c 'import PIL' 2>/dev/null") != 0) GTEST_SKIP() << "no Pillow";
        if (shell("command -v convert >/dev/null") != 0) GTEST_SKIP() << "no ImageMagick";
        anim = folder.file("anim.gif");
        ASSERT_EQ(shell(PYTHON + " " + ORACLE + " make gif-anim '" + anim + "'"), 0);
        ASSERT_EQ(shell("cd '" + folder.path +
                        "' && convert -size 12x7 gradient:red-blue -colors 9 PNG8:still.png"),
                  0);
        // ImageMagick's: a frame on part of the canvas, disposed to the
        // background, and 5 loops.
        ASSERT_EQ(shell("cd '" + folder.path +
                        "' && convert -delay 20 -size 12x7 xc:red -dispose Background -delay 35 "
                        "-page +2+1 -size 4x3 xc:blue -loop 5 part.gif"),
                  0);
    }

    // The output holds the input's frames as one animation: the same count,
    // timing, places, disposals and loops, one global colour table.
    void expect_animation_of_input(const std::string &output, const std::string &input = "") {
        const std::string from = input.empty() ? anim : input;
        EXPECT_EQ(pillow_timing(output), pillow_timing(from));
        EXPECT_EQ(magick_frames(output), magick_frames(from));
        const FmtGifAnimation animation = read_gif(output);
        EXPECT_EQ(animation.frames.size(), read_gif(from).frames.size());
        for (const FmtGifFrame &frame : animation.frames)
            EXPECT_FALSE(frame.local_table) << "one global table for frames of one palette";
    }
};

TEST_F(AnimatedGif, EachInputComesBackAsOneAnimationOfItsFrames) {
    // A Blend with room for every colour: the frames as they were, pixel for
    // pixel and their transparency, on any number of threads.
    BatchRun result = batch(folder, "blend -n 256 -o . anim.gif part.gif");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string blended = folder.file("B1.gif");
    expect_animation_of_input(blended);
    EXPECT_EQ(magick_pixels(blended), magick_pixels(anim));
    expect_animation_of_input(folder.file("B2.gif"), folder.file("part.gif"));
    EXPECT_EQ(magick_pixels(folder.file("B2.gif")), magick_pixels(folder.file("part.gif")));
    EXPECT_FALSE(exists(folder.file("B3.gif"))) << "one file for one input";
    EXPECT_TRUE(exists(folder.file("B1.pal")));
    // The background index of the logical screen is kept.
    Bytes back = read_file(anim);
    ASSERT_GT(back.size(), 13u);
    back[11] = 2;
    write_file(folder.file("back.gif"), back);
    ASSERT_NE(pillow_timing(folder.file("back.gif")), pillow_timing(anim));
    TempFolder kept;
    result = batch(folder, "blend -n 256 -o '" + kept.path + "' back.gif");
    ASSERT_EQ(result.status, 0) << result.err;
    expect_animation_of_input(kept.file("B1.gif"), folder.file("back.gif"));
    for (const char *jobs : {"-j 1", "-j 4"}) {
        TempFolder out;
        result = batch(folder, std::string("blend -n 256 ") + jobs + " -o '" + out.path +
                                   "' anim.gif still.png");
        ASSERT_EQ(result.status, 0) << jobs << result.err;
        EXPECT_EQ(magick_pixels(out.file("B1.gif")), magick_pixels(anim)) << jobs;
        expect_animation_of_input(out.file("B1.gif"));
        EXPECT_TRUE(exists(out.file("B2.png"))) << "the next input is the next output";
    }
    // Every operation that takes several images, the one-image-at-a-time
    // reload (Force), kept names, in place, and the best-quality mode ($OUT:
    // a new folder).
    const struct {
        const char *command, *output;
    } cases[] = {
        {"blend -n 12 -o $OUT anim.gif still.png", "$OUT/B1.gif"},
        {"force -p still.png -o $OUT anim.gif", "$OUT/F1.gif"},
        {"force -p anim.gif -k -o $OUT anim.gif", "$OUT/anim.gif"},
        {"force -p anim.gif -k --in-place again.gif", "again.gif"},
        {"augment -p still.png -j 3 -o $OUT still.png anim.gif", "$OUT/A2.gif"},
        {"blend -q -n 16 -o $OUT anim.gif", "$OUT/B1.gif"},
        {"blend -q --dither -n 6 -j 2 -o $OUT anim.gif still.png", "$OUT/B1.gif"},
        {"force -q --dither -p still.png -o $OUT anim.gif", "$OUT/F1.gif"},
        {"blend -n 8 --dither=positional -j 3 -o $OUT anim.gif", "$OUT/B1.gif"},
        {"blend -n 12 --dither=bayer4 --sort usage --drop-unused -o $OUT anim.gif", "$OUT/B1.gif"},
        {"force -p still.png --dither=atkinson --sort hue -o $OUT anim.gif", "$OUT/F1.gif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        TempFolder out;
        const auto place = [&](std::string text) {
            for (size_t at; (at = text.find("$OUT")) != std::string::npos;)
                text.replace(at, 4, out.path);
            return text;
        };
        ASSERT_EQ(shell("cd '" + folder.path + "' && cp anim.gif again.gif"), 0);
        result = batch(folder, place(c.command));
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string output = place(c.output);
        expect_animation_of_input(output[0] == '/' ? output : folder.file(output));
    }
}

TEST_F(AnimatedGif, FramesCountAsImagesAndWhatCannotBeTakenIsRefused) {
    // One animated GIF is enough for a Blend: its frames are the images.
    ASSERT_EQ(batch(folder, "blend -n 8 anim.gif").status, 0);
    // 41 frames are more than the 40 images of one operation.
    std::string frames;
    for (int i = 0; i < 41; i++)
        frames += " -size 3x2 xc:'rgb(" + std::to_string(i * 6) + ",9,9)'";
    ASSERT_EQ(shell("cd '" + folder.path + "' && convert" + frames + " -colors 64 big.gif"), 0);
    ASSERT_EQ(read_gif(folder.file("big.gif")).frames.size(), 41u);
    const struct {
        const char *command, *reason;
    } cases[] = {
        {"blend -n 8 big.gif", "An animated GIF of 41 frames; 40 of the 40 images are left"},
        {"blend -n 8 -j 4 still.png big.gif",
         "An animated GIF of 41 frames; 39 of the 40 images are left"},
        {"squeeze -n 8 anim.gif", "An animated GIF: Squeeze takes one image"},
        {"blend -n 8 --format png anim.gif still.png", "An animated GIF is written as a GIF only"},
        {"blend -q -n 8 --weight 2 anim.gif still.png",
         "An animated GIF: -q's Blend of more than 40 images or with --weight takes still images"},
    };
    // With -k, Force and Augment run their images in groups: a group takes
    // no more frames than the 40 images of one run.
    ASSERT_EQ(shell("cd '" + folder.path + "' && convert big.gif -delete 30-40 thirty.gif && " +
                    "cp thirty.gif again.gif"),
              0);
    ASSERT_EQ(read_gif(folder.file("thirty.gif")).frames.size(), 30u);
    for (const char *operation : {"force", "augment"}) {
        SCOPED_TRACE(operation);
        TempFolder kept;
        const BatchRun result = batch(folder, std::string(operation) + " -p still.png -k -o '" +
                                                  kept.path + "' thirty.gif again.gif still.png");
        ASSERT_EQ(result.status, 0) << result.err;
        for (const char *name : {"thirty.gif", "again.gif"})
            expect_animation_of_input(kept.file(name), folder.file(name));
        EXPECT_TRUE(exists(kept.file("still.png")));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        TempFolder out;
        const std::string before = snapshot(out);
        const BatchRun result = batch(folder, std::string(c.command) + " -o '" + out.path + "'");
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
        EXPECT_EQ(snapshot(out), before) << "nothing written";
    }
}

} // namespace
