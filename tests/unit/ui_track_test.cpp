// Interactive box tracking with scripted input on a memory screen: limits,
// ignored positions, the pointer put back, and the screen coming back exactly.
#include <gtest/gtest.h>

#include <allegro.h>

#include <vector>

#include "gfx/draw.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"
#include "tests/support/script.hpp"
#include "ui/render.hpp"
#include "ui/track.hpp"

namespace {

class Track : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                putpixel(test_screen(), x, y, (x * 3 + y * 5) & 0xFF);
        before = test_snapshot();
        script_overrun_limit(10);
    }
    void TearDown() override {
        EXPECT_EQ(test_snapshot(), before) << "the screen was not restored";
    }
    std::vector<int> before;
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
    EXPECT_EQ(a, 41);
    EXPECT_EQ(b, 71);
}

TEST_F(Track, RubberBoxReachingOffTheScreenIsSafe) {
    script_frame(300, 190, 1);
    script_frame(400, 250, 1);
    script_frame(1000, 1000, 1);
    script_frame(1000, 1000, 0);
    gfx_track_rubber_box(-20, -20, 5, 5, &a, &b);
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
    gfx_track_drag_box(20, 10, 100, 100, 0, 0, 320, 200, &a, &b);
    EXPECT_EQ(script_polls(), 2);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 100);
    EXPECT_EQ(script_positioned_x(), -1); // the pointer was not moved
}

TEST_F(Track, DragBoxStopsOnePixelInsideTheRightEdge) {
    script_frame(105, 103, 1);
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
    EXPECT_EQ(script_positioned_y(), 8);
    EXPECT_EQ(script_positioned_x(), 105);
}

// NOTE: under X11, Allegro counts a warp of the pointer to where it already
// is as a movement; a drag that refuses nothing must not warp at all.
TEST_F(Track, DragBoxLeavesThePointerAloneWhileNothingIsRefused) {
    script_reset(105, 103); // forgets where opening the screen put the pointer
    script_overrun_limit(10);
    script_frame(105, 103, 1);
    for (int i = 1; i <= 20; i++)
        script_frame(105 + 2 * i, 103 + i, 1);
    script_frame(145, 123, 0);
    gfx_track_drag_box(20, 10, 100, 100, 0, 0, 320, 200, &a, &b);
    EXPECT_EQ(a, 140);
    EXPECT_EQ(b, 120);
    EXPECT_EQ(script_positioned_x(), -1);
}

TEST_F(Track, DragBoxInsideANarrowAreaStays) {
    script_frame(105, 103, 1);
    script_frame(90, 90, 1);
    script_frame(120, 120, 1);
    script_frame(120, 120, 0);
    gfx_track_drag_box(20, 10, 100, 100, 100, 100, 21, 11, &a, &b);
    EXPECT_EQ(a, 100);
    EXPECT_EQ(b, 100);
}

} // namespace

namespace {

// A root box holding the slider's parent bar at (10, 5), which holds the
// slider; the slider's place and size are set by each test.
struct SliderTree {
    TreeObject objects[3] = {
        {-1, 1, 1, OBJ_TYPE_BOX, 0, 0, 0, 0, 2, {0}, 50, 60, 140, 80},
        {0, 2, 2, OBJ_TYPE_BOX, 0, 0, 0, 0, 8, {0}, 10, 5, 100, 50},
        {1, -1, -1, OBJ_TYPE_BOX, OBJ_FLAG_LAST, 0, 0, 0, 10, {0}, 0, 0, 20, 9},
    };
    TreeObject &knob() { return objects[2]; }
};

class Slider : public ::testing::Test {
  protected:
    void SetUp() override {
        test_screen_open(0);
        paint_pattern();
        tree_draw(tree.objects, 0, 8, 0, 0, 0, 0);
        script_overrun_limit(10);
        gfx_set_text_colour(gfx_handle, 5);
    }
    static void paint_pattern() {
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                putpixel(test_screen(), x, y, (x * 3 + y * 5) & 0xFF);
    }
    // The screen must show the tree as drawn afresh in its final state.
    void TearDown() override {
        EXPECT_EQ(gfx_text_colour, 5);
        const std::vector<int> after = test_snapshot();
        paint_pattern();
        tree_draw(tree.objects, 0, 8, 0, 0, 0, 0);
        EXPECT_EQ(after, test_snapshot()) << "the slider was not redrawn where it ended";
    }
    int track(int vertical) { return gfx_track_slider(tree.objects, 1, 2, vertical); }
    SliderTree tree;
};

TEST_F(Slider, FollowsMovementsAndReturnsItsCentre) {
    script_frame(200, 100, 1);
    script_frame(210, 100, 1);
    script_frame(240, 130, 1);
    script_frame(240, 130, 0);
    EXPECT_EQ(track(0), 50);
    EXPECT_EQ(tree.knob().x, 40);
    EXPECT_EQ(tree.knob().y, 0);
}

TEST_F(Slider, StaysWithinZeroToRangeLessOneAndDropsMovementBeyond) {
    script_frame(200, 100, 1);
    script_frame(300, 100, 1); // to x 100: beyond the end, dropped
    for (int x = 201; x <= 290; x++)
        script_frame(x, 100, 1);
    script_frame(285, 100, 1); // back by 5 from wherever the slider stopped
    script_frame(285, 100, 0);
    EXPECT_EQ(track(0), 74 + 10);
    EXPECT_EQ(tree.knob().x, 74);
}

TEST_F(Slider, RangeEndIsNeverTaken) {
    script_frame(200, 100, 1);
    script_frame(279, 100, 1); // x 79, the last place
    script_frame(280, 100, 1); // x 80 would put its far edge on the parent's edge
    script_frame(280, 100, 0);
    EXPECT_EQ(track(0), 79 + 10);
}

TEST_F(Slider, MovesBackAsSoonAsThePointerDoesAfterPushingPastTheStart) {
    tree.knob().x = 10;
    script_frame(200, 100, 1);
    script_frame(150, 100, 1); // to -40: dropped
    script_frame(135, 100, 1); // -15 more: dropped as well
    script_frame(138, 100, 1); // +3 from the slider's place
    script_frame(138, 100, 0);
    EXPECT_EQ(track(0), 13 + 10);
}

TEST_F(Slider, VerticalUsesYAndHeight) {
    script_frame(200, 100, 1);
    script_frame(250, 110, 1);
    script_frame(250, 110, 0);
    EXPECT_EQ(track(1), 14); // 10 + 9 / 2 rounded towards zero
    EXPECT_EQ(tree.knob().y, 10);
    EXPECT_EQ(tree.knob().x, 0);
}

TEST_F(Slider, WithNoButtonHeldReturnsTheCurrentCentreAtOnce) {
    tree.knob().x = 30;
    tree_draw(tree.objects, 0, 8, 0, 0, 0, 0);
    script_frame(200, 100, 0);
    script_frame(260, 100, 1);
    EXPECT_EQ(track(0), 40);
    EXPECT_EQ(script_polls(), 1);
    EXPECT_EQ(tree.knob().x, 30);
}

TEST_F(Slider, ParentNoWiderThanTheSliderNeverMoves) {
    tree.objects[1].w = 20;
    paint_pattern();
    tree_draw(tree.objects, 0, 8, 0, 0, 0, 0);
    script_frame(200, 100, 1);
    script_frame(201, 100, 1);
    script_frame(199, 100, 1);
    script_frame(199, 100, 0);
    EXPECT_EQ(track(0), 10);
    EXPECT_EQ(tree.knob().x, 0);
}

} // namespace
