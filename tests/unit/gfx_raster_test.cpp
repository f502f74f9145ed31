// Raster copies between memory forms and a memory screen: the corner and clip
// adjustments, the size limits, the modes, and forms that are never touched
// outside their own extent.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdlib>
#include <vector>

#include "gfx/draw.hpp"
#include "gfx/raster.hpp"
#include "gfx/workstation.hpp"
#include "tests/support/screen.hpp"

namespace {

// A memory form that owns exactly width by height bytes, so that the
// sanitizer build sees any access past it.
struct Memory {
    // The form points into bytes, so a copied Memory would still address the original's storage,
    // and code that replaces the contents must set form.address again.
    std::vector<uint8_t> bytes;
    RasterForm form;
    Memory(int w, int h, uint8_t fill) : bytes(static_cast<size_t>(w * h), fill) {
        form = {bytes.data(), static_cast<int16_t>(w), static_cast<int16_t>(h)};
    }
    int at(int x, int y) const { return bytes[static_cast<size_t>(y * form.width + x)]; }
    int count(int x1, int y1, int x2, int y2, int c) const {
        int n = 0;
        for (int y = y1; y <= y2; y++)
            for (int x = x1; x <= x2; x++)
                n += at(x, y) == c;
        return n;
    }
};

// Screen pixel value of the test pattern: never 0, differs per place.
int pattern(int x, int y) {
    // Values run from 1 to 250, so they fit a byte, and a 0 on the screen can only come from a
    // test. For example (10, 20) gives 1 + (70 + 260) % 250 = 81. The guard fill 0xEE (238) lies
    // in this range too, so tests count it only where nothing may be copied.
    return 1 + (x * 7 + y * 13) % 250;
}

class Raster : public ::testing::Test {
  protected:
    // The pattern goes in with putpixel, past the drawing calls under test, so that the expected
    // values don't depend on them.
    void SetUp() override {
        test_screen_open(0);
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                putpixel(test_screen(), x, y, pattern(x, y));
    }
    // The eight values of r are the source corners x1, y1, x2, y2 and then the destination
    // corners, all inclusive. Passing gfx_screen_form on either side selects the drawing surface
    // instead of memory.
    void copy(int mode, std::initializer_list<short> r, const RasterForm &s, const RasterForm &d) {
        const std::vector<short> rect(r);
        gfx_copy_raster(gfx_handle, mode, rect.data(), &s, &d);
    }
};

TEST_F(Raster, SavingAndRestoringAnAreaGivesTheScreenBack) {
    const std::vector<int> before = test_snapshot();
    Memory saved(100, 50, 0);
    copy(GFX_COPY_REPLACE, {10, 20, 109, 69, 0, 0, 99, 49}, gfx_screen_form, saved.form);
    EXPECT_EQ(saved.at(0, 0), pattern(10, 20));
    EXPECT_EQ(saved.at(99, 49), pattern(109, 69));
    gfx_set_fill_colour(gfx_handle, 0);
    const CornerRect area = {0, 0, 200, 100};
    gfx_fill_rect(gfx_handle, &area);
    copy(GFX_COPY_REPLACE, {0, 0, 99, 49, 10, 20, 109, 69}, saved.form, gfx_screen_form);
    // The fill covers columns 0 to 200 and rows 0 to 100, inclusive, which is 20301 pixels. The
    // restored 100 by 50 area holds no 0, which leaves 15301.
    EXPECT_EQ(test_count(0, 0, 319, 199, 0), 201 * 101 - 100 * 50);
    for (int y = 20; y <= 69; y++)
        for (int x = 10; x <= 109; x++)
            ASSERT_EQ(test_pixel(x, y), before[y * 320 + x]);
    // This is the first column right of the restored area and still inside the cleared one, so a
    // copy one pixel too wide would show here.
    EXPECT_EQ(test_pixel(110, 69), 0);
}

TEST_F(Raster, NegativeSourceCornerShiftsTheDestination) {
    Memory m(100, 50, 0xEE);
    // Columns -5 to -1 don't exist in the source. They are dropped and the destination starts 5
    // further right, so screen column 0 lands in column 5 and column 94 in column 99.
    copy(GFX_COPY_REPLACE, {-5, 0, 94, 49, 0, 0, 99, 49}, gfx_screen_form, m.form);
    EXPECT_EQ(m.count(0, 0, 4, 49, 0xEE), 5 * 50);
    EXPECT_EQ(m.at(5, 0), pattern(0, 0));
    EXPECT_EQ(m.at(99, 49), pattern(94, 49));
}

TEST_F(Raster, NegativeDestinationCornerShiftsTheSource) {
    Memory m(20, 20, 0xEE);
    // Three columns and four rows fall off the form's top left, so the source starts at (53, 64).
    // What remains is 17 by 16 pixels, and the two 0xEE checks sit just past its right and bottom
    // edges.
    copy(GFX_COPY_REPLACE, {50, 60, 69, 79, -3, -4, 16, 15}, gfx_screen_form, m.form);
    EXPECT_EQ(m.at(0, 0), pattern(53, 64));
    EXPECT_EQ(m.at(16, 15), pattern(69, 79));
    EXPECT_EQ(m.at(17, 15), 0xEE);
    EXPECT_EQ(m.at(0, 16), 0xEE);
}

TEST_F(Raster, DestinationOnTheSurfaceIsCutToTheClipRectangle) {
    Memory m(20, 20, 0);
    // The values 1 to 200 repeat only after ten rows of 20, so the ten visible rows hold no value
    // twice and a shifted copy can't match by chance.
    for (int i = 0; i < 400; i++)
        m.bytes[i] = static_cast<uint8_t>(i % 200 + 1);
    const CornerRect clip = {0, 0, 159, 99};
    gfx_set_clip(gfx_handle, 1, &clip);
    const std::vector<int> before = test_snapshot();
    copy(GFX_COPY_REPLACE, {0, 0, 19, 19, 150, 90, 169, 109}, m.form, gfx_screen_form);
    for (int y = 80; y < 120; y++)
        for (int x = 140; x < 180; x++) {
            // The destination 150..169 by 90..109 meets the clip rectangle in a 10 by 10 corner.
            // The loop covers a margin around it to show that the surroundings keep their pixels.
            const bool inside = x >= 150 && x <= 159 && y >= 90 && y <= 99;
            const int want = inside ? m.at(x - 150, y - 90) : before[y * 320 + x];
            ASSERT_EQ(test_pixel(x, y), want) << x << "," << y;
        }
}

TEST_F(Raster, SourceOnTheSurfaceIsCutToTheClipRectangle) {
    // The clip rectangle also limits reading from the surface. Of source rows 40 to 69 only 40 to
    // 59 remain, so the form's last ten rows keep their fill.
    const CornerRect clip = {0, 0, 319, 59};
    gfx_set_clip(gfx_handle, 1, &clip);
    Memory m(30, 30, 0xEE);
    copy(GFX_COPY_REPLACE, {10, 40, 39, 69, 0, 0, 29, 29}, gfx_screen_form, m.form);
    EXPECT_EQ(m.at(29, 19), pattern(39, 59));
    EXPECT_EQ(m.count(0, 20, 29, 29, 0xEE), 30 * 10);
    const CornerRect left = {20, 0, 319, 199};
    gfx_set_clip(gfx_handle, 1, &left);
    Memory n(30, 30, 0xEE);
    copy(GFX_COPY_REPLACE, {10, 40, 39, 69, 0, 0, 29, 29}, gfx_screen_form, n.form);
    EXPECT_EQ(n.at(10, 0), pattern(20, 40)); // the cut moves the destination too
    EXPECT_EQ(n.count(0, 0, 9, 29, 0xEE), 10 * 30);
}

TEST_F(Raster, WideRectanglesAreLimitedToTheNarrowerForm) {
    // Both forms are 120 wide but 200 columns are asked for. Without the limit each row would run
    // on into the next one and past the end of the 240 bytes.
    Memory a(120, 2, 0), b(120, 2, 0xEE);
    for (int i = 0; i < 240; i++)
        a.bytes[i] = static_cast<uint8_t>(i % 100 + 1);
    copy(GFX_COPY_REPLACE, {0, 0, 199, 1, 0, 0, 199, 1}, a.form, b.form);
    EXPECT_EQ(b.bytes, a.bytes);
}

// Rectangles that start inside a memory form but run past it, or lie outside
// it altogether, are cut to the form (the sanitizer build sees any overrun).
TEST_F(Raster, MemoryFormsAreNeverTouchedOutsideTheirExtent) {
    Memory a(120, 10, 1), b(120, 10, 0xEE);
    // From (10, 5) the source form has only 110 columns and 5 rows left, and that size then
    // applies to the destination as well, although more would fit there.
    copy(GFX_COPY_REPLACE, {10, 5, 209, 14, 0, 0, 199, 9}, a.form, b.form);
    EXPECT_EQ(b.count(0, 0, 109, 4, 1), 110 * 5);
    EXPECT_EQ(b.count(110, 0, 119, 9, 0xEE), 10 * 10);
    EXPECT_EQ(b.count(0, 5, 119, 9, 0xEE), 120 * 5);

    Memory small(8, 8, 0xEE);
    const std::vector<int> before = test_snapshot();
    // Only 3 by 3 pixels fit between (5, 5) and the form's last pixel (7, 7), so source pixel (2,
    // 2) is the last one copied.
    copy(GFX_COPY_REPLACE, {0, 0, 99, 99, 5, 5, 104, 104}, gfx_screen_form, small.form);
    EXPECT_EQ(small.count(5, 5, 7, 7, 0xEE), 0);
    EXPECT_EQ(small.at(7, 7), pattern(2, 2));
    // These three copies have no pixel in common with the 8 by 8 form: first as destination, then
    // as source to the screen, then as source in transparent mode. Neither the screen nor b may
    // change.
    copy(GFX_COPY_REPLACE, {0, 0, 9, 9, 50, 50, 59, 59}, gfx_screen_form, small.form);
    copy(GFX_COPY_REPLACE, {20, 0, 29, 9, 0, 0, 9, 9}, small.form, gfx_screen_form);
    copy(GFX_COPY_TRANSPARENT, {0, 30, 9, 39, 0, 0, 9, 9}, small.form, b.form);
    EXPECT_EQ(test_snapshot(), before);
    EXPECT_EQ(b.at(0, 0), 1);
}

TEST_F(Raster, SurfaceSideIsCutToTheSurfaceWhateverTheClipRectangle) {
    // This clip rectangle reaches beyond the 320 by 200 surface on all sides, so the surface's own
    // extent has to do the cutting. From (300, 180) that leaves 20 by 20 pixels.
    const CornerRect clip = {-100, -100, 1000, 1000};
    gfx_set_clip(gfx_handle, 1, &clip);
    Memory m(40, 40, 0xEE);
    copy(GFX_COPY_REPLACE, {300, 180, 339, 219, 0, 0, 39, 39}, gfx_screen_form, m.form);
    EXPECT_EQ(m.at(19, 19), pattern(319, 199));
    EXPECT_EQ(m.count(20, 0, 39, 39, 0xEE), 20 * 40);
    EXPECT_EQ(m.count(0, 20, 39, 39, 0xEE), 40 * 20);
}

TEST_F(Raster, TransparentModeSkipsSourceColourZero) {
    Memory src(4, 1, 0), dst(4, 1, 0xEE);
    src.bytes = {0, 7, 0, 9};
    // Assigning to a vector may move its storage, so the form takes the address again.
    src.form.address = src.bytes.data();
    copy(GFX_COPY_TRANSPARENT, {0, 0, 3, 0, 0, 0, 3, 0}, src.form, dst.form);
    EXPECT_EQ(dst.bytes, (std::vector<uint8_t>{0xEE, 7, 0xEE, 9}));
    copy(GFX_COPY_TRANSPARENT, {0, 0, 3, 0, 100, 100, 103, 100}, src.form, gfx_screen_form);
    EXPECT_EQ(test_pixel(100, 100), pattern(100, 100));
    EXPECT_EQ(test_pixel(101, 100), 7);
    EXPECT_EQ(test_pixel(102, 100), pattern(102, 100));
    EXPECT_EQ(test_pixel(103, 100), 9);
    // The pattern has no 0, so one is planted to test skipping when the surface is the source.
    putpixel(test_screen(), 201, 50, 0);
    Memory back(4, 1, 0xEE);
    copy(GFX_COPY_TRANSPARENT, {200, 50, 203, 50, 0, 0, 3, 0}, gfx_screen_form, back.form);
    EXPECT_EQ(back.at(0, 0), pattern(200, 50));
    EXPECT_EQ(back.at(1, 0), 0xEE);
}

TEST_F(Raster, SurfaceToSurfaceCopesWithOverlap) {
    const std::vector<int> before = test_snapshot();
    // The destination lies 10 right of and 5 below the source and overlaps it. A plain copy from
    // the top left would read pixels it had already overwritten, so the result is compared with
    // the snapshot.
    copy(GFX_COPY_REPLACE, {10, 10, 59, 59, 20, 15, 69, 64}, gfx_screen_form, gfx_screen_form);
    for (int y = 15; y <= 64; y++)
        for (int x = 20; x <= 69; x++)
            ASSERT_EQ(test_pixel(x, y), before[(y - 5) * 320 + x - 10]);
    EXPECT_EQ(test_pixel(19, 15), before[15 * 320 + 19]);
}

TEST_F(Raster, MemoryToMemoryCopesWithOverlapBothWays) {
    // With 3 the destination starts at (8, 8), after the source in memory, and with -3 at (2, 2),
    // before it. The two cases need opposite copying orders to read each byte before it is
    // overwritten.
    for (int shift : {3, -3}) {
        Memory m(20, 20, 0);
        for (int i = 0; i < 400; i++)
            m.bytes[i] = static_cast<uint8_t>(i % 251);
        const std::vector<uint8_t> before = m.bytes;
        const short d = static_cast<short>(5 + shift);
        copy(GFX_COPY_REPLACE,
             {5, 5, 14, 14, d, d, static_cast<short>(d + 9), static_cast<short>(d + 9)}, m.form,
             m.form);
        for (int y = 0; y < 10; y++)
            for (int x = 0; x < 10; x++)
                ASSERT_EQ(m.at(d + x, d + y), before[(5 + y) * 20 + 5 + x]) << shift;
    }
}

TEST_F(Raster, FillModesFillTheSourceRectangleAndKeepTheFillColour) {
    gfx_set_fill_colour(gfx_handle, 44);
    // The corners are inclusive, so 10 to 20 each way is 11 by 11, or 121 pixels. The equal count
    // over the whole screen shows that nothing outside was cleared.
    copy(GFX_COPY_ZERO, {10, 10, 20, 20, 10, 10, 20, 20}, gfx_screen_form, gfx_screen_form);
    EXPECT_EQ(test_count(10, 10, 20, 20, 0), 121);
    EXPECT_EQ(test_count(0, 0, 319, 199, 0), 121);
    EXPECT_EQ(gfx_fill_colour, 44);
    // Here the destination differs from the source, which shows that a fill mode paints the source
    // rectangle. The fill colour set by the caller must still be 44 afterwards.
    copy(GFX_COPY_ONE, {30, 30, 39, 39, 0, 0, 9, 9}, gfx_screen_form, gfx_screen_form);
    EXPECT_EQ(test_count(30, 30, 39, 39, 1), 100);
    EXPECT_EQ(gfx_fill_colour, 44);
}

TEST_F(Raster, OtherModesAndEmptyRectanglesDoNothing) {
    const std::vector<int> before = test_snapshot();
    Memory m(10, 10, 0xEE);
    for (int mode : {7, 1, 4, -1, 16})
        copy(mode, {10, 10, 20, 20, 10, 10, 20, 20}, gfx_screen_form, gfx_screen_form);
    // Only the destination is inverted (x from 30 to 20). A fill paints the source rectangle, yet
    // an empty destination still stops it.
    copy(GFX_COPY_ZERO, {10, 10, 20, 20, 30, 30, 20, 20}, gfx_screen_form, gfx_screen_form);
    copy(GFX_COPY_REPLACE, {20, 10, 10, 20, 0, 0, 9, 9}, gfx_screen_form, m.form);
    // An inverted clip rectangle contains no pixel, so copies from and to the surface both do
    // nothing.
    const CornerRect inverted = {100, 0, 50, 199};
    gfx_set_clip(gfx_handle, 1, &inverted);
    copy(GFX_COPY_REPLACE, {0, 0, 9, 9, 0, 0, 9, 9}, gfx_screen_form, m.form);
    copy(GFX_COPY_REPLACE, {0, 0, 9, 9, 60, 0, 69, 9}, m.form, gfx_screen_form);
    EXPECT_EQ(test_snapshot(), before);
    EXPECT_EQ(m.count(0, 0, 9, 9, 0xEE), 100);
}

TEST_F(Raster, BackingHandleCopiesFromTheBackingBitmap) {
    gfx_screen_control(GFX_CTL_TO_BACKING, 0);
    gfx_set_fill_colour(gfx_handle, 3);
    gfx_clear(gfx_handle);
    Memory m(4, 4, 0xEE);
    copy(GFX_COPY_REPLACE, {0, 0, 3, 3, 0, 0, 3, 3}, gfx_screen_form, m.form);
    EXPECT_EQ(m.count(0, 0, 3, 3, 3), 16);
    // The clear went to the backing bitmap, so the visible screen still shows the pattern. This
    // has to be checked before drawing is switched back below.
    EXPECT_EQ(test_pixel(0, 0), pattern(0, 0));
    gfx_screen_control(GFX_CTL_TO_SCREEN, 0);
}

// The handlers take no arguments, so the count is kept outside them and is reset before each case.
int failure_reports = 0;
void count_report() {
    failure_reports++;
}
// The inner report must not reach the handler again, or the two would call each other without end.
// The count therefore stays at 1.
void report_again() {
    failure_reports++;
    gfx_report_copy_failure(); // as the alert does when its own copy fails
}

TEST(RasterFailure, ReportsGoToTheInstalledHandlerOnceAtATime) {
    struct Case {
        void (*handler)();
        int reports;
    };
    for (const Case c : {Case{nullptr, 0}, Case{count_report, 1}, Case{report_again, 1}}) {
        failure_reports = 0;
        gfx_set_copy_failure_handler(c.handler);
        gfx_report_copy_failure();
        EXPECT_EQ(failure_reports, c.reports);
    }
    failure_reports = 0;
    // The handler from the last case, report_again, is still installed. A count of 1 shows that
    // the block on nested reports ended with the outer call.
    gfx_report_copy_failure(); // the handler is free again after a nested report
    EXPECT_EQ(failure_reports, 1);
    gfx_set_copy_failure_handler(nullptr);
}

} // namespace
