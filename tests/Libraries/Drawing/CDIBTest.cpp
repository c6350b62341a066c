// Raster operations of the framework bitmap and the shape bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "platform/gui/CDrawContext.h"

using VSTGUI::CPoint;
using VSTGUI::CRect;

namespace {
// Checks drawing results byte by byte on small bitmaps, where each expected value can be worked
// out by hand. Pixels are read through px, four bytes each in the order blue, green, red, alpha,
// with no bounds check, so coordinates must lie inside the bitmap. Where exact values would be
// tedious, two ways of drawing the same thing are compared instead: a thick line with a polygon,
// one pixel blended in place with a filled bitmap, and one large fill with many small ones.
uint8_t* px(CDIB& d, int x, int y) { return d.getPixels() + y * d.getStride() + x * 4; }
bool allBytes(CDIB& d, int x, int y, int v) {
    uint8_t* p = px(d, x, y);
    return p[0] == v && p[1] == v && p[2] == v && p[3] == v;
}
} // namespace

TEST(CDIB, NewBitmapIsTransparentAndDirty) {
    CDIB d(4, 3);
    EXPECT_TRUE(d.dirty);
    // The creator holds this one reference, so a bitmap made with new is destroyed by a single
    // forget, as later tests do.
    EXPECT_EQ(d.getNbReference(), 1);
    EXPECT_EQ(d.bitmapScale, 1.0f);
    d.fill(0);
    // 4 columns, 3 rows and 4 bytes make 48 bytes read in one run, which also counts on rows
    // following each other without padding.
    for (int i = 0; i < 4 * 3 * 4; ++i) EXPECT_EQ(d.getPixels()[i], 0);
}

TEST(CDIB, CornerTreatments) {
    CDIB d(10, 10);
    d.fill(0xFFFFFFFF);
    d.roundCorners(15);
    // The last corner mirrors the first: (8, 9) is one pixel from its corner, as (1, 0) is from
    // (0, 0), and both give 137. The start is white, so all four bytes of a pixel shrink alike and
    // one value describes them.
    struct Case { int x, y, v; } cases[] = {{0, 0, 4}, {1, 0, 137}, {0, 1, 137}, {2, 0, 228}, {0, 2, 228},
                                          {9, 9, 4}, {8, 9, 137}, {9, 7, 228}, {1, 1, 255}, {5, 5, 255}};
    for (auto c : cases) EXPECT_TRUE(allBytes(d, c.x, c.y, c.v)) << c.x << "," << c.y;
    CDIB e(10, 10);
    e.fill(0xFFFFFFFF);
    e.darkenCorners();
    for (auto [x, y] : {std::pair{0, 0}, {9, 0}, {0, 9}, {9, 9}}) EXPECT_TRUE(allBytes(e, x, y, 188));
    EXPECT_TRUE(allBytes(e, 1, 0, 255));
}

TEST(CDIB, CopyRectClipsToBothBitmaps) {
    CDIB src(8, 8), dst(8, 8);
    src.fill(0xFF112233);
    // A valid copy moves exactly its pixels.
    src.copyRect(&dst, CRect(2, 2, 5, 4), CPoint(1, 1));
    // The right and bottom edges are exclusive: 2 to 5 and 2 to 4 cover columns 2 to 4 and rows 2
    // and 3. So (4, 3) is the last pixel copied, while (5, 3) and (2, 4) stay transparent.
    EXPECT_EQ(px(dst, 2, 2)[0], 0x33);
    EXPECT_EQ(px(dst, 4, 3)[3], 0xFF);
    EXPECT_EQ(px(dst, 5, 3)[3], 0);
    EXPECT_EQ(px(dst, 2, 4)[3], 0);
    // Out-of-range copies touch nothing outside either bitmap (ASan checks).
    CRect far[] = {{-5, -5, 20, 20}, {6, 6, 100, 100}, {-100, 0, -90, 5}, {0, 0, 1e9f, 1e9f}};
    for (auto r : far) src.copyRect(&dst, r, CPoint(-3, 7));
    // The point is where reading starts in the source. From (5, 5) only 8 - 5 = 3 columns and rows
    // are left, so the copy ends at target (2, 2), still in the source's single colour.
    src.copyRect(&dst, CRect(0, 0, 8, 8), CPoint(5, 5));
    EXPECT_EQ(px(dst, 2, 2)[0], 0x33);
}

TEST(CDIB, CompositeTintedKeepsItsByteWrap) {
    CDIB src(1, 1), dst(1, 1);
    px(src, 0, 0)[0] = px(src, 0, 0)[1] = px(src, 0, 0)[2] = px(src, 0, 0)[3] = 255;
    px(dst, 0, 0)[2] = 10; // red 10 with alpha 0
    // The tint has red in its lowest byte, unlike the value given to fill, where blue is lowest.
    // 0x0000FF therefore reaches byte 2, the one preset to 10.
    src.compositeTinted(&dst, CRect(0, 0, 1, 1), CPoint(), 0x0000FF);
    // 10 + ((255 * 255 - 0) * 255 >> 16) = 10 + 253 = 263, wrapped to 7
    EXPECT_EQ(px(dst, 0, 0)[2], 7);
    EXPECT_EQ(px(dst, 0, 0)[3], 255);
    // Areas reaching outside either bitmap are cut to both (ASan checks).
    CDIB big(6, 6), small(3, 3);
    big.fill(0xFFFFFFFF);
    // The point is the source pixel for the area's top left corner. In the first area, target
    // column 0 would read source column 3 + 4 = 7, past the last of 6. In the second, source row 0
    // falls on target row 4, below the 3 rows there are. The third starts at 5, outside the
    // target.
    for (CRect r : {CRect(-4, -4, 10, 10), CRect(2, 2, 1e9f, 1e9f), CRect(5, 5, 9, 9)})
        big.compositeTinted(&small, r, CPoint(3, -2), 0xFFFFFF);
    EXPECT_EQ(px(small, 0, 0)[3], 0); // every one of those areas was cut away whole
    big.compositeTinted(&small, CRect(-1, -1, 2, 2), CPoint(0, 0), 0xFFFFFF);
    EXPECT_EQ(px(small, 0, 0)[3], 255);
    EXPECT_EQ(px(small, 1, 1)[3], 255);
    EXPECT_EQ(px(small, 2, 2)[3], 0); // the area was 3 x 3 from -1: two columns and rows remain
}

TEST(CDIB, AxisLinesAndThickLines) {
    CDIB d(10, 10);
    // A line of thickness 1 centred on 5.5 spans 5.0 to 6.0, exactly row 5, so no neighbouring row
    // gets partial coverage. The end at 8 is exclusive, which makes column 7 the last.
    d.drawHorizontalLineAA(2, 8, 5.5f, 1, 255, 255, 255, 1);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) {
            bool in = y == 5 && x >= 2 && x <= 7;
            EXPECT_EQ(px(d, x, y)[0], in ? 255 : 0) << x << "," << y;
        }
    CDIB e(10, 10);
    e.drawHorizontalLineAA(3, 40, 2.5f, 1, 255, 0, 0, 1);
    EXPECT_EQ(px(e, 9, 2)[2], 255);
    CDIB a(12, 12), b(12, 12);
    // Equal x values make this a vertical line, given here from bottom to top. Its bytes must
    // match those of the axis function called with the ends in rising order, so neither the
    // direction nor the general path may change the rounding.
    a.drawThickLine(4.3f, 9, 4.3f, 1.5f, 2.2f, 10, 200, 30, 0.7f);
    b.drawVerticalLineAA(4.3f, 1.5f, 9, 2.2f, 10, 200, 30, 0.7f);
    EXPECT_EQ(std::memcmp(a.getPixels(), b.getPixels(), 12 * 12 * 4), 0);
}

TEST(CDIB, ThickLinesCoverTheirQuadrilateralExactly) {
    struct Case { float x0, y0, x1, y1, t; } cases[] = {
        {2, 3, 37, 28, 1}, {35, 2, 4, 30, 2.5f}, {1.3f, 10.7f, 38.2f, 12.1f, 0.7f}, {20, 1, 21, 30, 4},
        {-10, -5, 50, 45, 3}, {5, 5, 6, 6, 1}};
    for (auto c : cases) {
        CDIB line(40, 32), poly(40, 32);
        line.fill(0xFF000000);
        poly.fill(0xFF000000);
        line.drawThickLine(c.x0, c.y0, c.x1, c.y1, c.t, 255, 255, 255, 1);
        double dx = c.x1 - c.x0, dy = c.y1 - c.y0, len = std::sqrt(dx * dx + dy * dy);
        // Half the thickness along the line's normal. For the first case dx is 35, dy is 25 and
        // the length about 43.01, which gives an offset of about (-0.29, 0.41) to one side and its
        // negative to the other.
        double nx = -dy / len * c.t / 2, ny = dx / len * c.t / 2;
        // The corners run along one side and back along the other. Listing both sides in the same
        // direction would make the outline cross itself.
        float q[8] = {float(c.x0 + nx), float(c.y0 + ny), float(c.x1 + nx), float(c.y1 + ny),
                      float(c.x1 - nx), float(c.y1 - ny), float(c.x0 - nx), float(c.y0 - ny)};
        poly.fillPolygonAA(q, 4, 255, 255, 255, 1);
        // The tolerance of 2 in 255 leaves room for the two routines to round differently, but not
        // for a pixel that only one of them covers noticeably.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_NEAR(px(line, x, y)[0], px(poly, x, y)[0], 2) << c.x0 << "," << c.y0 << " at " << x << "," << y;
    }
}

TEST(CDIB, PolygonCoverage) {
    CDIB d(10, 10);
    float sq[] = {2, 2, 6, 2, 6, 6, 2, 6};
    d.fillPolygonAA(sq, 4, 255, 0, 0, 1);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) {
            // Corners at 2 and 6 enclose whole pixels 2 to 5 on each axis, so there must be 16
            // full pixels and no soft edge.
            bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
            EXPECT_EQ(px(d, x, y)[3], in ? 255 : 0) << x << "," << y;
            if (in) {
                EXPECT_EQ(px(d, x, y)[2], 255);
            }
        }
    CDIB h(10, 10);
    float half[] = {2.5f, 2, 6.5f, 2, 6.5f, 6, 2.5f, 6};
    h.fillPolygonAA(half, 4, 255, 255, 255, 1);
    // The sides at 2.5 and 6.5 each cut a column in half: 255 / 2 = 127.5, accepted as 126 to 128.
    // Column 4 lies wholly inside.
    EXPECT_NEAR(px(h, 2, 3)[3], 127, 1);
    EXPECT_NEAR(px(h, 6, 3)[3], 127, 1);
    EXPECT_EQ(px(h, 4, 3)[3], 255);
    // Far-out and non-finite points stay safe.
    float wild[] = {-1e9f, -1e9f, 1e9f, 5, 3, 1e9f};
    // No expectation follows these calls; the test passes when they return and nothing outside the
    // bitmap was touched.
    h.fillPolygonAA(wild, 3, 1, 2, 3, 1);
    float nan[] = {0, 0, NAN, 1, 5, 5};
    h.fillPolygonAA(nan, 3, 1, 2, 3, 1);
    h.drawThickLine(-1e9f, -1e9f, 1e9f, 1e9f, 3, 1, 2, 3, 1);
    h.drawLine(-100000, -5, 100000, 12, 0xFFFFFF);
}

TEST(CDIB, DistanceFieldRadiusZeroAndLargeBitmap) {
    CDIB shape(9, 1), mask(9, 1);
    // Only the shape's alpha is set, in columns 0 to 3. The mask starts white, so a zero
    // afterwards shows that the field removed that pixel.
    for (int x = 0; x < 4; ++x) px(shape, x, 0)[3] = 255;
    mask.fill(0xFFFFFFFF);
    shape.makeDistanceField(&mask, 0, false);
    EXPECT_EQ(px(mask, 2, 0)[3], 0); // on the shape
    EXPECT_EQ(px(mask, 5, 0)[3], 0); // one pixel or more away
    // A partly covered pixel is a feature at its fraction of a pixel: it keeps a part.
    CDIB edge(9, 1), kept(9, 1);
    px(edge, 4, 0)[3] = 128;
    kept.fill(0xFFFFFFFF);
    edge.makeDistanceField(&kept, 0, false);
    // The shape covers 128 of 255 here, so 255 - 128 = 127 is what the mask keeps.
    EXPECT_NEAR(px(kept, 4, 0)[3], 127, 2);
    EXPECT_EQ(px(kept, 3, 0)[3], 0);
    // A 400-pixel field: the squared distances need 64 bits.
    CDIB big(400, 400), target(400, 400);
    px(big, 200, 200)[3] = 255;
    target.fill(0xFFFFFFFF);
    big.makeDistanceField(&target, 3, false);
    // The lone feature pixel is cleared, the pixel 2 away lies within the radius of 3 and is kept
    // almost whole, and the corner, about 283 away, is cleared.
    EXPECT_EQ(px(target, 200, 200)[3], 0);
    EXPECT_EQ(px(target, 202, 200)[3], 254);
    EXPECT_EQ(px(target, 0, 0)[3], 0);
}

TEST(CDIB, PointsAndOnePixelLines) {
    CDIB d(6, 6);
    d.plotPointAA(2.5f, 2.5f, 200, 200, 200, 255, 255, 255);
    // A point at 2.5 lies midway between pixels 2 and 3 on both axes, so each of the four gets a
    // weight of 0.5 * 0.5, and 200 / 4 = 50.
    for (auto [x, y] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}}) EXPECT_EQ(px(d, x, y)[0], 50);
    EXPECT_EQ(px(d, 2, 2)[3], 0); // alpha untouched
    CDIB e(6, 6);
    e.plotPointAA(5.2f, 1, 255, 255, 255, 255, 255, 255); // no right neighbour: nothing
    // Here the left neighbour would be column -1. A point whose four pixels are not all inside is
    // dropped whole, not drawn in part, so every byte must still be 0.
    e.plotPointAA(-0.5f, 1, 255, 255, 255, 255, 255, 255);
    for (int i = 0; i < 6 * 6 * 4; ++i) ASSERT_EQ(e.getPixels()[i], 0);
    CDIB l(8, 8);
    l.drawLine(6, 5, 1, 1, 0x0000FF); // red, end points included, drawn upward
    EXPECT_EQ(px(l, 1, 1)[2], 255);
    EXPECT_EQ(px(l, 6, 5)[2], 255);
    int lit = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) lit += px(l, x, y)[2] == 255;
    // From (6, 5) to (1, 1) there are 5 steps in x and 4 in y; the longer axis decides, and 5
    // steps plus the starting pixel make 6.
    EXPECT_EQ(lit, 6); // one pixel per step of the longer axis
    EXPECT_EQ(px(l, 1, 1)[3], 0);
}

TEST(CDIB, DestroyedBitmapTellsObservers) {
    struct Obs : CDIBObserver {
        CDIB* seen = nullptr;
        void dibDestroyed(CDIB* d) override { seen = d; }
    } obs;
    auto* d = new CDIB(2, 2);
    d->addObserver(&obs);
    // Releases the last reference, which destroys the bitmap. The check after it compares the
    // address only, since d must not be dereferenced any more.
    d->forget();
    EXPECT_EQ(obs.seen, d);
}

TEST(Shapes, RoundedRectBitmaps) {
    CDIB canvas(1, 1);
    VSTGUI::CDrawContext one(canvas, 1), two(canvas, 2);
    // A zero width or a negative height gives null and no bitmap, so callers must test the result
    // before using it.
    EXPECT_EQ(makeRoundedRectBitmap(&one, 0, 5, 1, 0, 0, 3), nullptr);
    EXPECT_EQ(makeRoundedRectBitmap(&one, 5, -1, 1, 0, 0, 3), nullptr);
    CDIB* b = makeRoundedRectBitmap(&two, 10, 4, 1, 0xFF0000FF, 0xFFFFFFFF, 3);
    ASSERT_NE(b, nullptr);
    // Each side is the size times the scale plus one pixel: 10 * 2 + 1 = 21 and 4 * 2 + 1 = 9.
    EXPECT_EQ(b->getWidth(), 21);
    EXPECT_EQ(b->getHeight(), 9);
    EXPECT_EQ(b->bitmapScale, 2.0f);
    // Outline two device pixels wide along the top edge, fill inside.
    EXPECT_EQ(px(*b, 10, 0)[3], 255);
    EXPECT_EQ(px(*b, 10, 1)[0], 255);
    // The fill 0xFF0000FF has red in its lowest byte, so byte 2 is 255 and byte 0 is 0. At the
    // outline above, byte 0 is 255 because the line is white.
    EXPECT_EQ(px(*b, 10, 4)[2], 255);
    EXPECT_EQ(px(*b, 10, 4)[0], 0);
    b->forget();
    // Corner flags 0: a plain rectangle, the corner pixel fully covered.
    CDIB* sq = makeRoundedRectBitmap(&one, 6, 6, 2, 0xFF00FF00, 0xFF000000, 0);
    EXPECT_EQ(px(*sq, 0, 0)[3], 255);
    EXPECT_EQ(px(*sq, 3, 3)[1], 255);
    sq->forget();
    // Fill opacity from the top byte: 0x80 half, 0 full.
    struct Case { uint32_t fill; int alpha; } cases[] = {{0x800000FF, 128}, {0x000000FF, 255}};
    for (auto c : cases) {
        CDIB* r = makeRoundedRectBitmap(&one, 10, 10, 0, c.fill, 0xFF000000, 0);
        EXPECT_NEAR(px(*r, 5, 5)[3], c.alpha, 1) << std::hex << c.fill;
        r->forget();
    }
}

// A shape asked for again is copied, not rasterised again: each caller still owns its own bitmap.
TEST(Shapes, RoundedRectsAreRasterisedOncePerShape) {
    CDIB canvas(1, 1);
    VSTGUI::CDrawContext one(canvas, 1), two(canvas, 2);
    auto same = [](const CDIB& a, const CDIB& b) {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.bitmapScale != b.bitmapScale)
            return false;
        // Rows are compared one at a time and only for width * 4 bytes, so any padding at the end
        // of a row cannot make equal pictures differ.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp(a.getPixels() + size_t(y) * size_t(a.getStride()),
                            b.getPixels() + size_t(y) * size_t(b.getStride()), size_t(a.getWidth()) * 4))
                return false;
        return true;
    };
    // The counter runs on across tests, so only its growth is checked. No other test in this file
    // asks for 37 by 13, which is why the first request must rasterise.
    const size_t before = roundedRectsRasterised();
    CDIB* first = makeRoundedRectBitmap(&one, 37, 13, 4, 0xFF123456, 0xFF654321, 3);
    CDIB* again = makeRoundedRectBitmap(&one, 37, 13, 4, 0xFF123456, 0xFF654321, 3);
    ASSERT_TRUE(first && again);
    // Both bitmaps are still alive at this point, so different addresses prove that there are two
    // of them.
    EXPECT_NE(first, again);
    EXPECT_TRUE(same(*first, *again));
    EXPECT_EQ(roundedRectsRasterised(), before + 1);
    first->forget();
    // Drawing into one copy leaves the next copy as the shape was.
    again->fill(0);
    CDIB* third = makeRoundedRectBitmap(&one, 37, 13, 4, 0xFF123456, 0xFF654321, 3);
    EXPECT_FALSE(same(*again, *third));
    EXPECT_EQ(px(*third, 18, 6)[0], 0x12); // blue, the fill's third byte
    again->forget();
    third->forget();
    // Any other colour, corner, size or scale is a shape of its own.
    struct Case { VSTGUI::CDrawContext* context; float w, h, radius; uint32_t fill, line; int flags; } others[] = {
        {&one, 37, 13, 4, 0xFF123457, 0xFF654321, 3}, {&one, 37, 13, 4, 0xFF123456, 0xFF654322, 3},
        {&one, 37, 13, 4, 0xFF123456, 0xFF654321, 1}, {&one, 38, 13, 4, 0xFF123456, 0xFF654321, 3},
        {&one, 37, 13, 5, 0xFF123456, 0xFF654321, 3}, {&two, 37, 13, 4, 0xFF123456, 0xFF654321, 3}};
    // Each entry differs from the shape above in one property. A lookup that ignored that property
    // would find the stored shape and leave the counter one short.
    size_t expected = before + 1;
    for (const Case& c : others) {
        CDIB* b = makeRoundedRectBitmap(c.context, c.w, c.h, c.radius, c.fill, c.line, c.flags);
        EXPECT_EQ(roundedRectsRasterised(), ++expected) << c.w << " " << c.flags << " " << std::hex << c.fill;
        b->forget();
    }
}

TEST(Shapes, DiscsAreRingsOneUnitWide) {
    CDIB canvas(1, 1);
    VSTGUI::CDrawContext one(canvas, 1);
    CDIB* d = renderDiscDIB(&one, 20, 20, 8, 0xFFFFFFFF);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getWidth(), 21);
    EXPECT_EQ(px(*d, 10, 10)[3], 0);  // hollow
    // The centre is at 10 and the radius is 8, so the ring's top is at row 10 - 8 = 2. The edge is
    // soft there, hence a lower bound instead of an exact value.
    EXPECT_GT(px(*d, 10, 2)[3], 100); // ring at the top
    d->forget();
    CDIB* b = renderBorderedDiscDIB(&one, 20, 20, 8, 0xFF0000FF, 0xFF00FF00, 1);
    EXPECT_EQ(px(*b, 9, 9)[2], 255);
    b->forget();
}

TEST(Shapes, TranslucentFillsAndSoftwareGlHelpers) {
    CDIB canvas(10, 10);
    VSTGUI::CDrawContext ctx(canvas);
    canvas.fill(0xFF000000); // opaque black
    ctx.setFillColor({255, 255, 255, 128});
    fillRectBlended(&ctx, CRect(0, 0, 5, 10));
    // White at alpha 128 over black gives 255 * 128 / 255 = 128. The canvas was opaque and must
    // stay so, which the alpha check below confirms.
    EXPECT_NEAR(px(canvas, 2, 2)[0], 128, 1);
    EXPECT_EQ(px(canvas, 2, 2)[3], 255);
    EXPECT_EQ(px(canvas, 7, 2)[0], 0);
    fillRectBlended(&ctx, CRect(5, 0, 5, 10)); // empty: nothing
    EXPECT_EQ(px(canvas, 5, 2)[0], 0);
    // glFillRect: colour bytes times alpha / 255, then over what is there.
    glFillRect(&ctx, CRect(5, 0, 10, 10), 0x80FF0000 | 0x0000FF); // blue 255, red 255 at alpha 128
    EXPECT_NEAR(px(canvas, 7, 2)[0], 128, 1);
    EXPECT_NEAR(px(canvas, 7, 2)[2], 128, 1);
    EXPECT_EQ(px(canvas, 7, 2)[1], 0);
    glDrawLine(&ctx, 0, 9, 9, 9, 1.0f, 0, 255, 0, 1.0f);
    EXPECT_EQ(px(canvas, 4, 9)[1], 255);
}

// The in-place blend of one pixel gives the bytes of a filled bitmap drawn over the same
// background, at every zoom, fractional edge, clip, offset and global alpha.
TEST(Shapes, UniformBlendMatchesAFilledBitmap) {
    struct Case {
        float zoom;
        CRect rect;
        CRect clip;
        CPoint offset;
        float globalAlpha;
        uint32_t pixel; // premultiplied, blue lowest
    };
    const Case cases[] = {
        {1, CRect(0, 0, 40, 30), CRect(0, 0, 40, 30), CPoint(), 1, 0xCC000000},
        {1, CRect(3.4f, 2.6f, 30.5f, 21.5f), CRect(0, 0, 40, 30), CPoint(), 1, 0x80404040},
        {1, CRect(-5, -5, 50, 50), CRect(4, 3, 33, 20), CPoint(2, 1), 1, 0x80435366},
        {1.5f, CRect(1.3f, 0.7f, 22.2f, 17.9f), CRect(0, 0, 40, 30), CPoint(), 1, 0xCC000000},
        {2, CRect(0.5f, 0.25f, 15.75f, 13.5f), CRect(1, 1, 14, 12), CPoint(0.5f, 0), 1, 0x80404040},
        {1.25f, CRect(2, 2, 25, 20), CRect(0, 0, 40, 30), CPoint(), 0.6f, 0x80435366},
        {1, CRect(2, 2, 25, 20), CRect(0, 0, 40, 30), CPoint(), 0.5f, 0xFF102030},
        {1, CRect(2, 2, 25, 20), CRect(0, 0, 40, 30), CPoint(), 1, 0xFF102030},
        {1, CRect(2, 2, 2.5f, 20), CRect(0, 0, 40, 30), CPoint(), 1, 0xFF102030}, // no whole column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " left " << c.rect.left << " alpha " << c.globalAlpha);
        CDIB viaBitmap(48, 40), inPlace(48, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 48; ++x) {
                // Gives each pixel its own background, opaque on the left half and of varying
                // alpha on the right, so that a rounding difference in the blend has many values
                // to show up in.
                uint8_t v[4] = {uint8_t(x * 5), uint8_t(y * 6), uint8_t((x * y) & 0xFF), uint8_t(x < 24 ? 255 : 7 * y)};
                // Colour bytes are cut to the alpha because a premultiplied pixel cannot hold more
                // colour than alpha.
                for (int k = 0; k < 3; ++k) v[k] = std::min(v[k], v[3]); // premultiplied
                std::memcpy(px(viaBitmap, x, y), v, 4);
                std::memcpy(px(inPlace, x, y), v, 4);
            }
        auto draw = [&](CDIB& target, bool uniform) {
            // A fresh context for each draw keeps clip, offset and alpha from carrying over, so
            // the two targets differ only in the call used.
            VSTGUI::CDrawContext ctx(target, c.zoom);
            ctx.setClipRect(c.clip);
            ctx.setOffset(c.offset);
            ctx.setGlobalAlpha(c.globalAlpha);
            // The fraction is dropped: 3.4 to 30.5 is 27.1 wide and gives 27 columns. The last
            // case is 0.5 wide and gives 0, so no bitmap is drawn and the uniform blend must leave
            // its target unchanged too.
            const int w = int(c.rect.width()), h = int(c.rect.height());
            if (uniform) {
                ctx.blendUniformPixels(c.rect, w, h, c.pixel);
            } else if (w > 0 && h > 0) {
                CDIB bm(w, h);
                bm.fill(c.pixel);
                ctx.drawBitmapPixels(bm, c.rect, CPoint(), 255);
            }
        };
        draw(viaBitmap, false);
        draw(inPlace, true);
        // Compares whole rows over all 40 lines, so a pixel written outside the rectangle or the
        // clip fails the test as well.
        EXPECT_EQ(std::memcmp(viaBitmap.getPixels(), inPlace.getPixels(), size_t(viaBitmap.getStride()) * 40), 0);
    }
}

// A translucent fill over a large area rounds each byte exactly as small fills do.
TEST(CDIB, LargeTranslucentFillsRoundLikeSmallOnes) {
    const VSTGUI::CColor colours[] = {{255, 255, 255, 128}, {0, 0, 0, 204}, {134, 166, 190, 1}, {17, 200, 90, 254}};
    for (float globalAlpha : {1.0f, 0.7f})
        for (const auto& colour : colours) {
            CDIB whole(128, 64), strips(128, 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 128; ++x) {
                    // No product wraps here: the largest are 127 * 2 = 254 and 63 * 4 = 252. Alpha
                    // falls from 255 to 128 across the row, so the fill meets many different
                    // backgrounds.
                    const uint8_t v[4] = {uint8_t(x * 2), uint8_t(y * 4), uint8_t(x ^ y), uint8_t(255 - x)};
                    std::memcpy(px(whole, x, y), v, 4);
                    std::memcpy(px(strips, x, y), v, 4);
                }
            VSTGUI::CDrawContext a(whole), b(strips);
            for (auto* ctx : {&a, &b}) {
                ctx->setGlobalAlpha(globalAlpha);
                ctx->setFillColor(colour);
            }
            a.fillRect(CRect(0, 0, 128, 64));
            // Tiles of 32 by 8 cover the 128 by 64 area in 4 * 8 = 32 fills without overlap. An
            // overlap would blend the translucent colour twice there and break the comparison.
            for (int y = 0; y < 64; y += 8)
                for (int x = 0; x < 128; x += 32) b.fillRect(CRect(x, y, x + 32, y + 8));
            EXPECT_EQ(std::memcmp(whole.getPixels(), strips.getPixels(), size_t(whole.getStride()) * 64), 0)
                << "alpha " << int(colour.alpha) << " global " << globalAlpha;
        }
}
