// Stretched tiles and the repeating strip, including bitmaps too narrow to
// stretch (a missing bitmap has width 0).
#include <gtest/gtest.h>

#include "Libraries/Widgets/TileDrawing.h"
#include "Libraries/Widgets/nTiled.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {
// A tile `width` wide, 10 high, its columns coloured by thirds: red, green, blue.
std::unique_ptr<CBitmap> tile(int width) {
    auto bm = std::make_unique<CBitmap>(width, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = bm->getPixels() + y * bm->getStride() + x * 4;
            // Integer division gives the third: width 9 has three columns of each colour, while
            // width 7 has 0 to 2 red, 3 and 4 green, 5 and 6 blue.
            const int third = x * 3 / width;
            p[0] = third == 2 ? 255 : 0;
            p[1] = third == 1 ? 255 : 0;
            p[2] = third == 0 ? 255 : 0;
            p[3] = 255;
        }
    return bm;
}
} // namespace

TEST(Tiles, EveryWidthFinishesAndTooNarrowTilesDrawNothing) {
    CBitmap target(64, 10);
    CDrawContext ctx(target);
    for (bool gl : {false, true}) {
        const int cap = tiles::capWidth(gl);
        for (int w = 0; w <= 10; ++w) {
            auto t = w ? tile(w) : std::make_unique<CBitmap>(); // width 0: no pixels at all
            for (int rw : {0, 5, 8, 9, 40}) {
                SCOPED_TRACE(testing::Message() << "gl " << gl << " tile " << w << " rect " << rw);
                const int pieces = tiles::drawTile(&ctx, t.get(), CRect(0, 0, rw, 10), 0, gl);
                // The count is two caps plus the middle pieces, rounded up. With a cap of 3, tile
                // 9 and rect 40, the middle is 34 wide and each piece 3, so 12 pieces and 14 in
                // all. The first branch also keeps the divisor above zero.
                if (w <= 2 * cap || rw < 2 * cap) EXPECT_EQ(pieces, 0);
                else EXPECT_EQ(pieces, 2 + (rw - 2 * cap + (w - 2 * cap) - 1) / (w - 2 * cap));
            }
        }
    }
    EXPECT_EQ(tiles::drawTile(&ctx, nullptr, CRect(0, 0, 40, 10), 0, false), 0);
}

TEST(Tiles, CapsAtTheEndsAndTheMiddleRepeatedBetween) {
    CBitmap target(40, 10);
    CDrawContext ctx(target);
    auto t = tile(9); // software caps: columns 0-2 red, 6-8 blue
    tiles::drawTile(&ctx, t.get(), CRect(5, 0, 35, 10), 0, false);
    for (int x = 5; x < 35; ++x) {
        // The rect runs from 5 to 35, so the caps cover 5 to 7 and 32 to 34. The 24 columns
        // between them take eight copies of the green middle.
        const uint32_t want = x < 8 ? 0xFF0000 : x >= 32 ? 0x0000FF : 0x00FF00;
        EXPECT_EQ(rgbAt(target, x, 5), want) << x;
    }
    // The pixels just outside the rect on both sides must stay untouched.
    EXPECT_EQ(rgbAt(target, 4, 5), 0u);
    EXPECT_EQ(rgbAt(target, 35, 5), 0u);
}

TEST(Tiles, StripRepeatsItsBitmapAndSwallowsPresses) {
    auto t = tile(7);
    CBitmap none;
    nTiled strip(CRect(0, 0, 20, 10), t.get());
    nTiled empty(CRect(0, 0, 20, 10), &none);
    CBitmap target(20, 10);
    CDrawContext ctx(target);
    strip.draw(&ctx);
    // Copies 7 wide start at 0, 7 and 14, and the third is cut off at 20.
    EXPECT_EQ(strip.lastCopies, 3);
    EXPECT_EQ(rgbAt(target, 7, 5), 0xFF0000u); // the second copy starts at 7
    EXPECT_EQ(rgbAt(target, 19, 5), 0x0000FFu); // column 5 of the third copy
    empty.draw(&ctx);
    // A bitmap of width 0 would never move the strip forward, so it must end with no copies.
    EXPECT_EQ(empty.lastCopies, 0);
    CPoint p(5, 5);
    EXPECT_EQ(strip.onMouseDown(p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(strip.isTypeOf("nTiled"));
    CView* copy = strip.newCopy();
    EXPECT_TRUE(copy->isTypeOf("nTiled"));
    // The copy belongs to the caller, who gives up the reference here.
    copy->forget();
}
