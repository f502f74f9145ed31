// The pointer as the user sees it: the arrow at the mouse position.
#include <gtest/gtest.h>

#include "tests/e2e/harness.hpp"

namespace {

// The arrow's body (drawn in colour 1, white in mode 0) row by row, bit 15 leftmost.
constexpr uint16_t ARROW_BODY[16] = {0x0000, 0x4000, 0x6000, 0x7000, 0x7800, 0x7c00,
                                     0x7e00, 0x7f00, 0x7f80, 0x7c00, 0x6c00, 0x4600,
                                     0x0600, 0x0300, 0x0300, 0x0000};
constexpr int HOT_X = 1, HOT_Y = 1;

TEST(Pointer, ShowsTheArrowWithItsHotSpotAtTheMousePosition) {
    E2eSession x;
    ASSERT_TRUE(x.start(e2e_program("huesmith")));
    ASSERT_TRUE(x.wait_window()) << x.program_stderr();
    const int mx = 100, my = 60;
    x.move(mx, my);
    const uint32_t white = e2e_rgb6(63, 63, 63), black = e2e_rgb6(0, 0, 0);
    Shot s;
    const bool drawn = e2e_wait_until(
        [&] {
            s = x.capture();
            return s.valid() && s.at(mx, my) == white;
        },
        5000);
    ASSERT_TRUE(drawn) << "no arrow body at the hot spot";
    int wrong = 0;
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++) {
            const bool body = ARROW_BODY[r] & (0x8000 >> c);
            // Outline (plane A, the allocated black) and background are both black here.
            if (s.at(mx - HOT_X + c, my - HOT_Y + r) != (body ? white : black)) wrong++;
        }
    EXPECT_EQ(wrong, 0);
    x.key("q");
    EXPECT_NE(x.wait_exit(), -1);
}

} // namespace
