// Interactive box tracking with scripted input on a memory screen: limits,
// ignored positions, the pointer put back, and the screen coming back exactly.
#include <gtest/gtest.h>

#include <allegro.h>

#include <vector>

#include "gfx/track.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"

namespace {

// Runs the rubber box and drag box loops against a prepared list of pointer frames, each a
// position and a button state, the last one with the button up. The fixture fills the screen with
// a pattern and takes a snapshot row by row; after the test body it takes another and compares the
// two, so each test here also checks that the outline was erased. Frames must be queued before the
// tracking call, which reads them and gives its result through a and b.
std::vector<int> snapshot() {
    std::vector<int> pixels;
    for (int y = 0; y < gfx_screen_h; y++)
        for (int x = 0; x < gfx_screen_w; x++)
            pixels.push_back(test_pixel(x, y));
    return pixels;
}

class Track : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        // Neighbouring pixels differ by 3 across and 5 down, so a pixel put back from the place
        // beside it shows up in the comparison.
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                putpixel(test_screen(), x, y, (x * 3 + y * 5) & 0xFF);
        before = snapshot();
        script_overrun_limit(10);
    }
    void TearDown() override { EXPECT_EQ(snapshot(), before) << "the screen was not restored"; }
    std::vector<int> before;
    // They start at a value that no test expects in them, so a call that leaves them alone is
    // noticed.
    short a = -1, b = -1;
};

TEST_F(Track, RubberBoxIgnoresPositionsInsideTheMinimum) {
    script_frame(52, 52, 1);
    script_frame(55, 80, 1); // 5 right of the anchor: less than the minimum 10
    script_frame(55, 80, 0);
    EXPECT_EQ(gfx_track_rubber_box(50, 50, 10, 10, &a, &b), 1);
    EXPECT_EQ(a, 10); // the outline drawn was 3 by 3, the result is the minimum
    EXPECT_EQ(b, 10);
}

TEST_F(Track, RubberBoxFollowsAcceptedPositions) {
    script_frame(52, 52, 1);
    script_frame(55, 80, 1);
    script_frame(70, 80, 1);
    script_frame(90, 120, 1);
    script_frame(59, 70, 1); // x 59 < 60: ignored, the box stays at (90, 120)
    script_frame(70, 80, 1);
    script_frame(70, 80, 0);
    gfx_track_rubber_box(50, 50, 10, 10, &a, &b);
    // Both end pixels count: 70 - 50 + 1 = 21 and 80 - 50 + 1 = 31.
    EXPECT_EQ(a, 21);
    EXPECT_EQ(b, 31);
    EXPECT_EQ(script_remaining(), 0);
}

TEST_F(Track, RubberBoxKeepsTheLastAcceptedCornerOnRelease) {
    script_frame(52, 52, 1);
    script_frame(90, 120, 1);
    script_frame(59, 70, 1);
    script_frame(59, 70, 0);
    gfx_track_rubber_box(50, 50, 10, 10, &a, &b);
    // The release at (59, 70) is under the minimum too, so (90, 120) decides: 90 - 50 + 1 = 41 and
    // 120 - 50 + 1 = 71.
    EXPECT_EQ(a, 41);
    EXPECT_EQ(b, 71);
}

TEST_F(Track, RubberBoxReachingOffTheScreenIsSafe) {
    script_frame(300, 190, 1);
    script_frame(400, 250, 1);
    script_frame(1000, 1000, 1);
    script_frame(1000, 1000, 0);
    gfx_track_rubber_box(-20, -20, 5, 5, &a, &b);
    // The result is not clipped to the screen: 1000 + 20 + 1 = 1021.
    EXPECT_EQ(a, 1021);
    EXPECT_EQ(b, 1021);
}

TEST_F(Track, WithNoButtonHeldTheBoxesReturnAtOnce) {
    script_frame(52, 52, 0);
    script_idle(5);
    gfx_track_rubber_box(50, 50, 10, 10, &a, &b);
    EXPECT_EQ(script_polls(), 2);
    EXPECT_EQ(a, 10);
    script_reset(105, 103);
    // a still holds 10 from the rubber box, so the 100 expected below has to come from this call.
    gfx_track_drag_box(20, 10, 100, 100, 0, 0, 320, 200, &a, &b);
    EXPECT_EQ(script_polls(), 2);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(script_positioned_x(), -1); // the pointer was not moved
}

TEST_F(Track, DragBoxStopsOnePixelInsideTheRightEdge) {
    script_frame(105, 103, 1);
    // The box is held 5 right of and 3 below its corner. Moving one pixel a frame, pointer x 304
    // gives box x 299, whose last column is 299 + 20 - 1 = 318; from 305 on the frames are
    // refused.
    for (int x = 106; x <= 330; x++)
        script_frame(x, 103, 1);
    script_frame(330, 103, 0);
    gfx_track_drag_box(20, 10, 100, 100, 0, 0, 320, 200, &a, &b);
    EXPECT_EQ(a, 299); // right edge at 318 = bx + bw - 2
    EXPECT_EQ(b, 100);
    EXPECT_EQ(script_positioned_x(), 304);
    EXPECT_EQ(script_positioned_y(), 103);
}

TEST_F(Track, DragBoxRefusesAJumpPastTheLimitAndPutsThePointerBack) {
    script_frame(105, 103, 1);
    script_frame(150, 103, 1);
    script_frame(400, 103, 1); // the box would reach x 395
    script_frame(400, 103, 0);
    gfx_track_drag_box(20, 10, 100, 100, 0, 0, 320, 200, &a, &b);
    EXPECT_EQ(a, 145);
    EXPECT_EQ(script_positioned_x(), 150);
}

TEST_F(Track, DragBoxSlidesAlongAnEdge) {
    script_frame(105, 103, 1);
    script_frame(310, 103, 1); // past the right limit: refused
    script_frame(300, 120, 1); // x accepted (box 295), y accepted
    script_frame(330, 150, 1); // x refused, y still slides
    script_frame(330, 150, 0);
    gfx_track_drag_box(20, 10, 100, 100, 0, 0, 320, 200, &a, &b);
    // Each axis is judged alone: x is 300 - 5 from the third frame, y is 150 - 3 from the fourth.
    EXPECT_EQ(a, 295);
    EXPECT_EQ(b, 147);
    EXPECT_EQ(script_positioned_x(), 300);
    EXPECT_EQ(script_positioned_y(), 150);
}

TEST_F(Track, DragBoxMovedOnlyVerticallyKeepsItsXAndItsVerticalLimits) {
    script_frame(105, 103, 1);
    for (int y = 102; y >= -20; y--)
        script_frame(105, y, 1);
    script_frame(105, -20, 0);
    gfx_track_drag_box(20, 10, 100, 100, 10, 5, 300, 190, &a, &b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 5); // the top limit
    // The pointer goes back to the box plus the grab offset: 5 + 3 = 8.
    EXPECT_EQ(script_positioned_y(), 8);
    EXPECT_EQ(script_positioned_x(), 105);
}

TEST_F(Track, DragBoxInsideANarrowAreaStays) {
    script_frame(105, 103, 1);
    script_frame(90, 90, 1);
    script_frame(120, 120, 1);
    script_frame(120, 120, 0);
    // By the right edge rule the last column may be at most 100 + 21 - 2 = 119, which is 100 + 20
    // - 1, so x 100 is the single place left.
    gfx_track_drag_box(20, 10, 100, 100, 100, 100, 21, 11, &a, &b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 100);
}

} // namespace
