// OpenGL draw context on a headless EGL framebuffer, compared with the software
// context pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <memory>
#include <string>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/Text.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/CViewContainer.h"
#include <stb/stb_truetype.h>
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/opengl/EglHeadless.h"

using VSTGUI::CBitmap;
using VSTGUI::CColor;
using VSTGUI::CDrawContext;
using VSTGUI::CPoint;
using VSTGUI::CRect;
using VSTGUI::EglHeadless;

namespace {

// Draws the same shapes, bitmaps, text and view scenes through the OpenGL context and through the
// software context, then compares the two pictures and checks the counts of uploads, textures and
// baked fonts. The fixtures make a headless surface current before they build a context on it, and
// drop the context before they let the surface go. Tests that need a whole frame step its render
// view by hand and read its picture back, except the open-and-close test, which leaves the render
// threads running. Bitmap drawing is steered by globals (openGLEnabled, drawBitmapHook), so a test
// that sets them also puts them back. Where headless OpenGL is not available the drawing tests
// skip; the version rule is still checked.
constexpr int W = 64, H = 48;

// Gives each test its own W by H surface and a context on it with a frame already begun. A test
// with several cases calls beginFrame again for each, and relies on that leaving no ink from the
// case before.
class GLContextTest : public ::testing::Test {
protected:
    // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
    // so gl and ctx may be null there.
    void SetUp() override {
        std::string reason;
        if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
        gl = EglHeadless::create(W, H, &reason);
        ASSERT_TRUE(gl) << reason;
        ASSERT_TRUE(gl->makeCurrent());
        ctx = std::make_unique<CGLContext>(W, H);
        ctx->beginFrame(false);
    }
    void TearDown() override {
        // The context goes first, while its surface is still current: deleting GL objects needs
        // the GL context they belong to. Turning these two steps round would leave its clean-up
        // without one.
        ctx.reset();
        if (gl) gl->doneCurrent();
    }
    // Copies the surface into a new bitmap that the caller owns, so a picture taken earlier is not
    // changed by later drawing. The row stride is the bitmap's own and need not be W * 4.
    std::unique_ptr<CBitmap> readBack() {
        auto out = std::make_unique<CBitmap>(W, H);
        gl->readPixels(out->getPixels(), out->getStride(), out->getWidth(), out->getHeight());
        return out;
    }
    // Channels are in byte order blue 0, green 1, red 2, alpha 3. For example px(b, 10, 10, 2)
    // reads the red byte at 10 * stride + 42. There is no range check, so callers keep x and y
    // inside the target.
    static int px(const CBitmap& b, int x, int y, int channel) {
        return b.getPixels()[y * b.getStride() + x * 4 + channel];
    }
    // Largest channel difference, skipping pixels whose software neighbourhood
    // is not uniform (anti-aliased or rasterised edges).
    static int maxDiffAwayFromEdges(const CBitmap& a, const CBitmap& b, bool skipEdges) {
        // The result is the single worst channel, not an average, so one wrong pixel is enough to
        // fail a test.
        int worst = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (skipEdges) {
                    // Only a, the software picture, is searched for edges. Ink that OpenGL alone
                    // puts in the middle of an even area is therefore still compared and still
                    // counts.
                    bool edge = false;
                    for (int dy = -1; dy <= 1 && !edge; ++dy)
                        for (int dx = -1; dx <= 1 && !edge; ++dx) {
                            int nx = x + dx, ny = y + dy;
                            // Neighbours past the border are left out, so a pixel in the corner is
                            // judged by the three neighbours it has and the read stays inside the
                            // bitmap.
                            if (nx < 0 || ny < 0 || nx >= W || ny >= H) continue;
                            for (int c = 0; c < 4; ++c)
                                if (px(a, nx, ny, c) != px(a, x, y, c)) edge = true;
                        }
                    if (edge) continue;
                }
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(px(a, x, y, c) - px(b, x, y, c)));
            }
        return worst;
    }
    // Declared before ctx on purpose of order: members are destroyed in reverse, so the context
    // would go before its surface even without TearDown.
    std::unique_ptr<EglHeadless> gl;
    std::unique_ptr<CGLContext> ctx;
};

// Runs the same drawing on both contexts.
template <typename F>
void drawBoth(CDrawContext& sw, CGLContext& glc, F draw) {
    // The same callable runs twice, software first, so it must set all the state it depends on and
    // must not change what it captures. Expectations inside it are checked once for each context.
    draw(sw);
    // The cast gives both calls the same parameter type, so a lambda taking CDrawContext& serves
    // both.
    draw(static_cast<CDrawContext&>(glc));
}

// Each case is drawn on a fresh software bitmap and a newly begun OpenGL frame. In "half outside
// the clip" the rectangle (20, 0)-(60, 20) meets the clip (8, 8)-(40, 30), which leaves (20,
// 8)-(40, 20) to be seen. In "offset" the rectangle moves by (5, 7) and lands on (7, 9)-(17, 19).
TEST_F(GLContextTest, RectanglesMatchSoftware) {
    struct Case {
        const char* name;
        CRect clip, rect;
        CPoint offset;
        CColor fill;
        VSTGUI::CDrawStyle style;
    } cases[] = {
        {"plain", {0, 0, W, H}, {4, 5, 30, 20}, {}, {200, 30, 10, 255}, VSTGUI::kDrawFilled},
        {"translucent", {0, 0, W, H}, {10, 10, 50, 40}, {}, {40, 220, 90, 128}, VSTGUI::kDrawFilled},
        {"half outside the clip", {8, 8, 40, 30}, {20, 0, 60, 20}, {}, {0, 0, 255, 255}, VSTGUI::kDrawFilled},
        {"zero width", {0, 0, W, H}, {10, 10, 10, 40}, {}, {255, 255, 255, 255}, VSTGUI::kDrawFilled},
        {"offset", {0, 0, 30, 30}, {2, 2, 12, 12}, {5, 7}, {10, 250, 10, 255}, VSTGUI::kDrawFilled},
        {"stroked", {0, 0, W, H}, {6, 6, 26, 20}, {}, {0, 0, 0, 255}, VSTGUI::kDrawStroked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->beginFrame(false);
        CBitmap swTarget(W, H);
        CDrawContext sw(swTarget);
        drawBoth(sw, *ctx, [&](CDrawContext& d) {
            d.setOffset(c.offset);
            d.setClipRect(c.clip);
            d.setFillColor(c.fill);
            d.setFrameColor(CColor{250, 250, 0, 255});
            d.setLineWidth(1);
            d.drawRect(c.rect, c.style);
        });
        // Edges are compared too, since these rectangles have whole coordinates. The slack of 2
        // leaves room for rounding when the translucent colour is multiplied and blended, but not
        // for a misplaced row or column.
        EXPECT_LE(maxDiffAwayFromEdges(swTarget, *readBack(), false), 2);
    }
}

// Lines, points and framed or filled rectangles light exactly the software
// context's pixels, at each zoom and line width (opaque colours, no blending
// slack: a line one pixel off fails).
TEST(GLContextPixels, LinesFramesAndPointsMatchSoftwarePixelForPixel) {
    // This test does not use the fixture because it needs a larger surface and a context for each
    // zoom, so it repeats the skip and the make-current step itself.
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    constexpr int PW = 96, PH = 80; // device pixels, enough for 40 x 36 units at zoom 2
    auto surface = EglHeadless::create(PW, PH, &reason);
    ASSERT_TRUE(surface) << reason;
    ASSERT_TRUE(surface->makeCurrent());
    // One drawing for all zooms and widths, given in units and not in pixels. It leaves the line
    // width to the caller, and it sets its own offset, clips and colours so that both contexts
    // start alike.
    const auto fixture = [](CDrawContext& d) {
        d.setOffset(CPoint(2, 1));
        d.setClipRect(CRect(-2, -1, 44, 38));
        d.setFrameColor(CColor{255, 0, 0, 255});
        d.drawLine(CPoint(1, 3), CPoint(30, 3));   // horizontal
        d.drawLine(CPoint(5, 6), CPoint(5, 30));   // vertical
        d.drawLine(CPoint(8, 8), CPoint(30, 20));  // shallow diagonal
        d.drawLine(CPoint(30, 22), CPoint(12, 34)); // steep the other way
        d.drawLine(CPoint(20, 5), CPoint(20, 5));  // a point
        d.setFrameColor(CColor{0, 200, 255, 255});
        d.drawLine(CPoint(10.5f, 12.5f), CPoint(24.5f, 12.5f)); // half-unit place
        d.drawRect(CRect(9, 14, 25, 27), VSTGUI::kDrawStroked);
        d.setFillColor(CColor{40, 220, 90, 255});
        d.drawRect(CRect(13, 17, 21, 24), VSTGUI::kDrawFilled);
        d.drawRect(CRect(27.5f, 24.5f, 35.5f, 33.5f), VSTGUI::kDrawFilledAndStroked);
        // Cut by a clip that starts inside the lines.
        d.setClipRect(CRect(32, 2, 38, 12));
        d.setFrameColor(CColor{255, 255, 255, 255});
        d.drawLine(CPoint(28, 4), CPoint(40, 4));
        d.drawLine(CPoint(34, 0), CPoint(34, 16));
        d.drawLine(CPoint(30, 2), CPoint(40, 14));
        d.drawRect(CRect(30, 6, 36, 10), VSTGUI::kDrawStroked);
    };
    // Zoom 1.5 is the hard case: an odd x such as 5 becomes 7.5, between two device pixels, and
    // both contexts have to round it the same way.
    for (float zoom : {1.0f, 1.5f, 2.0f})
        for (float width : {1.0f, 2.0f}) {
            SCOPED_TRACE("zoom " + std::to_string(zoom) + ", line width " + std::to_string(width));
            CBitmap swTarget(PW, PH);
            CDrawContext sw(swTarget, zoom);
            // The zoom is given at construction, so every combination gets a new context on the
            // one surface.
            auto glc = std::make_unique<CGLContext>(PW, PH, zoom);
            glc->beginFrame(false);
            drawBoth(sw, *glc, [&](CDrawContext& d) {
                d.setLineWidth(width);
                fixture(d);
            });
            CBitmap out(PW, PH);
            surface->readPixels(out.getPixels(), out.getStride(), out.getWidth(), out.getHeight());
            int wrong = 0, lit = 0;
            std::string first;
            for (int y = 0; y < PH; ++y)
                for (int x = 0; x < PW; ++x) {
                    const uint8_t* a = swTarget.getPixels() + y * swTarget.getStride() + x * 4;
                    const uint8_t* b = out.getPixels() + y * out.getStride() + x * 4;
                    // Counts what the software context lit. Without the check on this number, two
                    // blank pictures would agree and pass.
                    lit += a[3] != 0;
                    // All four channels must be equal. The counter is raised only on a mismatch,
                    // and its value before the raise is 0 just once, so the message keeps the
                    // position of the first wrong pixel in row order.
                    if (std::memcmp(a, b, 4) != 0 && wrong++ == 0)
                        first = "first at " + std::to_string(x) + "," + std::to_string(y);
                }
            EXPECT_GT(lit, 300);
            EXPECT_EQ(wrong, 0) << first;
            // The context has to go while the surface is still current, before doneCurrent after
            // the loops.
            glc.reset();
        }
    surface->doneCurrent();
}

TEST_F(GLContextTest, PolygonsMatchSoftwareAwayFromEdgesAndNeedEveryPointInside) {
    const CPoint triangle[] = {{5, 5}, {55, 10}, {20, 40}};
    const CPoint square[] = {{30, 5}, {60, 5}, {60, 30}, {30, 30}};
    CBitmap swTarget(W, H);
    CDrawContext sw(swTarget);
    drawBoth(sw, *ctx, [&](CDrawContext& d) {
        d.setFillColor(CColor{255, 128, 0, 255});
        d.drawPolygon(triangle, 3, VSTGUI::kDrawFilled);
        d.setFillColor(CColor{0, 128, 255, 255});
        d.drawPolygon(square, 4, VSTGUI::kDrawFilled);
    });
    // Slanted sides may be rasterised differently by the two contexts, so pixels next to a
    // software edge are skipped and only the even insides and the background are held to the slack
    // of 2.
    EXPECT_LE(maxDiffAwayFromEdges(swTarget, *readBack(), true), 2);

    // One point outside the clip: nothing at all.
    ctx->beginFrame(false);
    ctx->setClipRect(CRect(0, 0, 40, 40));
    ctx->setFillColor(CColor{255, 255, 255, 255});
    // Only (45, 10) breaks the rule, by lying beyond the clip's right edge at 40. The other two
    // points are inside, so a renderer that merely clipped the triangle would still leave ink and
    // fail.
    const CPoint outside[] = {{5, 5}, {45, 10}, {20, 30}};
    ctx->drawPolygon(outside, 3, VSTGUI::kDrawFilled);
    auto out = readBack();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(px(*out, x, y, 3), 0) << x << "," << y;
}

TEST_F(GLContextTest, PolygonFillColourIsNotPremultiplied) {
    // Kept as designed: the polygon fill goes out as straight colour.
    ctx->setFillColor(CColor{255, 0, 0, 128});
    // The corners lie exactly on the surface's far edges, and the fill is still expected, so pixel
    // (10, 10) is well inside it.
    const CPoint quad[] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
    ctx->drawPolygon(quad, 4, VSTGUI::kDrawFilled);
    auto out = readBack();
    // Straight colour leaves red at 255 beside an alpha of 128. In a premultiplied pixel no colour
    // byte could exceed the alpha.
    EXPECT_EQ(px(*out, 10, 10, 2), 255); // red byte
    EXPECT_EQ(px(*out, 10, 10, 3), 128);
    // A rectangle of the same colour is premultiplied.
    ctx->beginFrame(false);
    // No colour is set again here: the fill colour given before beginFrame has to survive it.
    // Premultiplied, its red becomes 255 * 128 / 255 = 128.
    ctx->drawRect(CRect(0, 0, W, H), VSTGUI::kDrawFilled);
    out = readBack();
    EXPECT_EQ(px(*out, 10, 10, 2), 128);
}

// A target smaller than the surface (a caller that forgot the zoom) gets the
// top-left corner and nothing past its own rows.
TEST_F(GLContextTest, ReadBackIntoASmallerTargetStaysInsideIt) {
    ctx->setFillColor(CColor{0, 0, 255, 255});
    ctx->drawRect(CRect(0, 0, W, H), VSTGUI::kDrawFilled);
    // The target is 32 by 16 pixels with a stride of 128, so its rows take 2048 bytes. The 256
    // bytes after them hold a marker value that shows any write past the last row.
    const int w = W / 2, h = H / 3, stride = w * 4;
    std::vector<uint8_t> buffer(size_t(stride) * h + 256, 0xAB);
    gl->readPixels(buffer.data(), stride, w, h);
    // Byte 0 of a pixel is blue, which the fill set to 255, so each pixel of the small target is
    // shown to have been written and not left at the marker.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(buffer[size_t(y) * stride + x * 4], 255) << x << "," << y;
    for (size_t i = size_t(stride) * h; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << "byte " << i;
}

// A table row's selection fill and insert marks go through glFillRect: the
// OpenGL context lights the same pixels, in the same blended colour, as the
// software one (it once drew nothing there).
TEST_F(GLContextTest, GlFillRectMatchesSoftware) {
    struct Case {
        const char* name;
        CRect clip, rect;
        CPoint offset;
        uint32_t colour; // 0xAARRGGBB, red lowest
    } cases[] = {
        {"opaque", {0, 0, W, H}, {4, 5, 30, 20}, {}, 0xFF164813},
        {"translucent", {0, 0, W, H}, {10, 10, 50, 40}, {}, 0x8000FF00},
        {"clipped and offset", {8, 8, 40, 30}, {10, 0, 60, 20}, {5, 7}, 0xFFCCCCCC},
        {"upside down", {0, 0, W, H}, {30, 20, 4, 5}, {}, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->beginFrame(false);
        CBitmap swTarget(W, H);
        CDrawContext sw(swTarget);
        // The fill colour is set to a value that no fill here uses. glFillRect takes its colour as
        // an argument, and the check at the end proves that it leaves the context's own fill
        // colour alone.
        drawBoth(sw, *ctx, [&](CDrawContext& d) {
            d.setOffset(c.offset);
            d.setClipRect(c.clip);
            d.setFillColor(CColor{1, 2, 3, 255});
            glFillRect(&d, CRect(0, 0, 3, 3), 0xFF101010); // a first fill to blend over
            glFillRect(&d, c.rect, c.colour);
            EXPECT_EQ(d.getFillColor(), (CColor{1, 2, 3, 255})); // left as it was
        });
        // This local bitmap hides the fixture's surface of the same name for the rest of the loop;
        // readBack still uses the surface.
        auto gl = readBack();
        EXPECT_LE(maxDiffAwayFromEdges(swTarget, *gl, false), 2);
        // Pixel (20, 15) lies in all four rectangles: the offset one starts at (15, 7), and the
        // upside-down one covers (4, 5)-(30, 20) once its corners are put in order. Two empty
        // pictures therefore cannot pass.
        EXPECT_GT(px(*gl, 20, 15, 3), 0); // something drawn inside every case
    }
}

TEST_F(GLContextTest, ClippedAwayLineStillMovesThePen) {
    ctx->setClipRect(CRect(0, 0, 20, 20));
    ctx->setFrameColor(CColor{255, 255, 255, 255});
    // Both ends of the first segment lie right of and below the clip, which ends at 20, so no part
    // of it can show and only the pen position can tell that lineTo did its work.
    ctx->moveTo(CPoint(30, 30));
    ctx->lineTo(CPoint(40, 45)); // entirely outside
    EXPECT_EQ(ctx->getPen(), CPoint(40, 45));
    auto out = readBack();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) ASSERT_EQ(px(*out, x, y, 3), 0);
    // The next segment starts at the moved pen: from (40, 45) to (10, 10) only
    // the part inside the clip shows, near the clip's far corner.
    ctx->lineTo(CPoint(10, 10));
    out = readBack();
    // The segment from (40, 45) to (10, 10) crosses y = 20 at about x = 18.6, so roughly ten rows
    // are lit, from there to (10, 10). More than 5 is asked for, and the limit of 21 allows one
    // pixel beyond the clip's edge.
    int lit = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (px(*out, x, y, 3)) {
                ++lit;
                EXPECT_LE(x, 21);
                EXPECT_LE(y, 21);
            }
    EXPECT_GT(lit, 5);
}

// As in software, a rectangle or bitmap with a coordinate that is no number
// or infinite draws nothing (and casts nothing to int).
TEST_F(GLContextTest, RectanglesAndBitmapsThatAreNoNumberDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each case spoils one rectangle edge, or a vertical pair in the infinite-height one, or else
    // the bitmap's source point. The rest of the values are ordinary, so the bad one alone must
    // stop the drawing.
    struct Case {
        CRect rect;
        CPoint source;
    } cases[] = {
        {{nan, 2, 20, 20}, {}}, {{2, nan, 20, 20}, {}}, {{2, 2, nan, 20}, {}},
        {{2, 2, 20, nan}, {}},  {{-inf, 2, 20, 20}, {}}, {{2, -inf, 20, inf}, {}},
        {{2, 2, 20, 20}, {nan, 0}},
    };
    CDIB dib(20, 20);
    dib.fill(0xffffffff);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << " " << c.rect.top << " " << c.rect.right << " "
                                        << c.rect.bottom << " source " << c.source.h << " " << c.source.v);
        ctx->beginFrame(false);
        ctx->setClipRect(CRect(0, 0, W, H));
        ctx->setFillColor(CColor{255, 255, 255, 255});
        ctx->setFrameColor(CColor{255, 255, 255, 255});
        // In the last case only the bitmap's source is not a number while the rectangle is valid.
        // drawRect would rightly fill it and spoil the count, so the rectangle calls are left out
        // there.
        if (std::isfinite(c.source.h)) {
            ctx->drawRect(c.rect, VSTGUI::kDrawFilled);
            ctx->drawRect(c.rect, VSTGUI::kDrawStroked);
        }
        ctx->drawBitmap(&dib, c.rect, c.source);
        auto out = readBack();
        int lit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) lit += px(*out, x, y, 3) != 0;
        EXPECT_EQ(lit, 0);
    }
}

TEST_F(GLContextTest, BitmapsMatchSoftwareAndUploadOncePerBitmap) {
    auto dib = std::make_unique<CDIB>(20, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x) {
            uint8_t* p = dib->getPixels() + y * dib->getStride() + x * 4;
            // Alpha rises from 128 at x = 0 to 128 + 114 = 242 at x = 19, so each column blends
            // differently and a picture shifted by one column shows up.
            uint8_t a = uint8_t(128 + (x * 6) % 128);
            // The colours are stored premultiplied. At x = 19 the blue is 228 * 242 / 255 = 216,
            // below the alpha of 242; the products are taken as int, so they do not overflow
            // before the division.
            p[0] = uint8_t(x * 12 * a / 255);
            p[1] = uint8_t(y * 15 * a / 255);
            p[2] = uint8_t((x + y) * 7 * a / 255);
            p[3] = a;
        }
    // The pixels were written directly through the pointer, so the bitmap has to be marked as
    // changed by hand. After fill, further down, no such mark is needed for a new upload.
    dib->dirty = true;

    struct Case {
        const char* name;
        CRect clip, dest;
        CPoint source;
    } cases[] = {
        {"whole", {0, 0, W, H}, {3, 4, 23, 20}, {}},
        {"source offset", {0, 0, W, H}, {30, 10, 44, 22}, {5, 3}},
        {"clipped", {10, 10, 40, 40}, {3, 4, 23, 20}, {}},
    };
    // The hook and openGLEnabled together send CDIB::draw to the OpenGL context. Both are global
    // and are put back after the loop, so that later tests start with software drawing.
    drawBitmapHook = glDrawBitmapHook;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->beginFrame(false);
        CBitmap swTarget(W, H);
        CDrawContext sw(swTarget);
        // Switched off for the software pass and on again for the OpenGL pass, so the same
        // CDIB::draw call is tested both ways.
        openGLEnabled = false;
        sw.setClipRect(c.clip);
        dib->draw(&sw, c.dest, c.source);
        openGLEnabled = true;
        ctx->setClipRect(c.clip);
        dib->draw(ctx.get(), c.dest, c.source); // through the hook
        EXPECT_LE(maxDiffAwayFromEdges(swTarget, *readBack(), false), 2);
    }
    openGLEnabled = false;
    drawBitmapHook = nullptr;
    // Three frames drew the bitmap but it was uploaded once: the texture outlives beginFrame and
    // is used again while the pixels stay the same.
    EXPECT_EQ(ctx->uploadCount(), 1u);
    EXPECT_EQ(ctx->textureCount(), 1u);

    // New contents cost exactly one more upload, at the next draw. The draw after that finds the
    // texture up to date and the count stays at 2.
    dib->fill(0xff00ff00);
    ctx->drawBitmap(dib.get(), CRect(0, 0, 20, 16), CPoint());
    EXPECT_EQ(ctx->uploadCount(), 2u);
    ctx->drawBitmap(dib.get(), CRect(0, 0, 20, 16), CPoint());
    EXPECT_EQ(ctx->uploadCount(), 2u);

    // A dead bitmap leaves no entry; a new one at any address uploads afresh.
    dib.reset();
    EXPECT_EQ(ctx->textureCount(), 0u);
    ctx->beginFrame(false);
    ctx->setClipRect(CRect(0, 0, W, H));
    CDIB other(4, 4);
    other.fill(0xffffffff);
    ctx->drawBitmap(&other, CRect(0, 0, 4, 4), CPoint());
    EXPECT_EQ(ctx->uploadCount(), 3u);
    EXPECT_EQ(px(*readBack(), 1, 1, 1), 255);

    // The bitmap is still alive here, so this checks the explicit release, apart from the removal
    // that follows a bitmap's death.
    ctx->releaseTextures();
    EXPECT_EQ(ctx->textureCount(), 0u);
}

// Restores the default surfaces and threading.
struct FactoryGuard {
    // As a destructor it also runs when an assertion or a skip leaves the test early. Tests
    // declare the guard first, so it acts after their other locals are gone.
    ~FactoryGuard() {
        OpenGLView::setSurfaceFactory(nullptr);
        OpenGLView::setManualStepping(false);
    }
};

class FilledView : public VSTGUI::CView {
public:
    FilledView(const CRect& r, CColor c) : VSTGUI::CView(r), colour(c) {}
    // Fills first and strokes in white over the fill's border; in the other order the fill would
    // cover the frame. A translucent colour blends with whatever earlier views have drawn there.
    void draw(VSTGUI::CDrawContext* context) override {
        context->setFillColor(colour);
        context->drawRect(getViewSize(), VSTGUI::kDrawFilled);
        context->setFrameColor(CColor{255, 255, 255, 255});
        context->drawRect(getViewSize(), VSTGUI::kDrawStroked);
    }
    CColor colour;
};

class BitmapView : public VSTGUI::CView {
public:
    BitmapView(const CRect& r, CDIB* b) : VSTGUI::CView(r), bitmap(b) {}
    void draw(VSTGUI::CDrawContext* context) override { bitmap->draw(context, getViewSize(), CPoint(2, 1)); }
    // Not owned: the view keeps the bare pointer and never frees it, so the bitmap has to outlive
    // the frame that holds the view.
    CDIB* bitmap;
};

void addScene(VSTGUI::CFrame* frame, CDIB* dib) {
    // The frame's render thread may already be running, as in the open-and-close test, so the
    // views are added under the lock that drawing shares.
    std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
    // The order of adding is the order of painting: the background, an opaque box, a
    // half-transparent blue box over its corner, then the bitmap on top. The views are handed over
    // to the frame and are not released here.
    frame->addView(new FilledView(CRect(0, 0, W, H), CColor{20, 30, 40, 255}));
    frame->addView(new FilledView(CRect(5, 6, 40, 30), CColor{200, 100, 50, 255}));
    frame->addView(new FilledView(CRect(30, 20, 60, 44), CColor{0, 0, 255, 128}));
    frame->addView(new BitmapView(CRect(10, 25, 28, 40), dib));
}

TEST(OGLFrameGL, FrameReadBackMatchesTheSoftwareRender) {
    FactoryGuard guard;
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    // Has to come before createGLFrame, which otherwise starts a render thread. Stepped by hand,
    // the counts of frames and uploads below are exact.
    OpenGLView::setManualStepping(true);
    CDIB dib(24, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            uint8_t* p = dib.getPixels() + y * dib.getStride() + x * 4;
            p[0] = uint8_t(x * 10);
            p[1] = uint8_t(y * 12);
            p[2] = 90;
            p[3] = 255;
        }
    CGFrame* glFrame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(glFrame);
    ASSERT_TRUE(ogl);
    ASSERT_TRUE(ogl->render);
    EXPECT_FALSE(ogl->render->hasRenderThread());
    addScene(ogl, &dib);
    // Sends the bitmap view through a texture, which the upload count then shows. It is switched
    // off again before the software frame draws the same bitmap.
    openGLEnabled = true;
    ogl->render->stepFrame();
    EXPECT_EQ(ogl->render->framesDrawn(), 1u);
    CBitmap glOut(W, H);
    ASSERT_TRUE(ogl->render->readBack(glOut));
    EXPECT_EQ(ogl->render->getContext()->uploadCount(), 1u);
    // A second round with nothing changed must not upload the bitmap again.
    ogl->render->stepFrame();
    EXPECT_EQ(ogl->render->getContext()->uploadCount(), 1u);
    openGLEnabled = false;

    CGFrame sw(CRect(0, 0, W, H), nullptr, nullptr, 0, nullptr);
    addScene(&sw, &dib);
    CBitmap swOut(W, H);
    sw.renderToDIB(swOut);
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W * 4; ++x)
            worst = std::max(worst, std::abs(int(glOut.getPixels()[y * glOut.getStride() + x]) -
                                             int(swOut.getPixels()[y * swOut.getStride() + x])));
    EXPECT_LE(worst, 2);
    glFrame->forget();
}

TEST(OGLFrameGL, ResizeDiscardsEveryTexture) {
    FactoryGuard guard;
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    OpenGLView::setManualStepping(true);
    CDIB dib(24, 20);
    dib.fill(0xff204060);
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, W, H), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl);
    addScene(ogl, &dib);
    openGLEnabled = true;
    ogl->render->stepFrame();
    // Good only until the size is set, because that replaces the context. The later checks
    // therefore ask the render view for its context again.
    CGLContext* context = ogl->render->getContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->uploadCount(), 1u);
    ogl->setSize(W + 16, H + 8);
    ogl->render->stepFrame();
    // A new size makes a new context; its bitmap is uploaded afresh.
    EXPECT_EQ(ogl->render->getContext()->uploadCount(), 1u);
    EXPECT_EQ(ogl->render->getContext()->getDeviceWidthGL(), W + 16);
    CBitmap grown(W + 16, H + 8);
    EXPECT_TRUE(ogl->render->readBack(grown));
    // Same size again: the reset still drops the texture.
    ogl->setSize(W + 16, H + 8);
    ogl->render->stepFrame();
    EXPECT_EQ(ogl->render->getContext()->uploadCount(), 2u);
    EXPECT_EQ(ogl->render->getContext()->textureCount(), 1u);
    openGLEnabled = false;
    frame->forget();
}

// Frames opened and closed with their render threads running: nothing is left
// behind (LSan) and every thread is joined.
TEST(OGLFrameGL, OpenAndCloseFiftyTimes) {
    FactoryGuard guard;
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    // Outlives every frame in the loop, whose views point to it and whose render threads may be
    // reading it until forget returns.
    CDIB dib(8, 8);
    dib.fill(0xff336699);
    // One round in ten gives the thread time to draw. The others close the frame straight after
    // opening it, so stopping a thread that has barely started is covered as well.
    for (int i = 0; i < 50; ++i) {
        CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, 32, 24), nullptr, 0);
        auto* ogl = dynamic_cast<OGLFrame*>(frame);
        ASSERT_TRUE(ogl) << i;
        ASSERT_TRUE(ogl->render->hasRenderThread());
        addScene(frame, &dib);
        if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20)); // let some frames draw
        frame->forget();
    }
}

TEST(GLVersionRule, OnlyVersionTwoAndLaterAreUsable) {
    // glGetString returns null when no context is current, so a null version must be refused and
    // not read.
    EXPECT_FALSE(VSTGUI::glVersionUsable(nullptr));
    EXPECT_FALSE(VSTGUI::glVersionUsable(""));
    EXPECT_FALSE(VSTGUI::glVersionUsable("1.4"));
    EXPECT_TRUE(VSTGUI::glVersionUsable("2.1 Mesa"));
    // Only the number at the front decides; the profile and driver text after it must not disturb
    // the reading.
    EXPECT_TRUE(VSTGUI::glVersionUsable("4.5 (Compatibility Profile) Mesa 22.3.6"));
}

} // namespace

// Text from glyph atlases against the software renderer's text.
namespace {

constexpr int TW = 160, TH = 40;

// Like the fixture for shapes, but it also fetches a font and begins no frame: each test, or
// drawBothText for it, calls beginFrame before drawing.
class GLTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
        font = getFont("OpenSans-Regular");
        ASSERT_TRUE(font) << "the test embeds the fonts";
        gl = EglHeadless::create(TW, TH, &reason);
        ASSERT_TRUE(gl) << reason;
        ASSERT_TRUE(gl->makeCurrent());
        ctx = std::make_unique<CGLContext>(TW, TH);
    }
    void TearDown() override {
        ctx.reset();
        if (gl) gl->doneCurrent();
    }
    // Alpha of the text drawn by both contexts: software first, then OpenGL.
    std::pair<std::vector<int>, std::vector<int>> drawBothText(const char* text, float size, int align) {
        // White opaque text on empty targets makes the alpha byte equal to the glyph coverage, so
        // alpha alone is enough to compare the two renderers.
        CBitmap sw(TW, TH);
        CDrawContext swc(sw);
        drawText(&swc, CRect(0, 0, TW, TH), font, text, size, align, true, 0xffffffff);
        ctx->beginFrame(false);
        drawText(ctx.get(), CRect(0, 0, TW, TH), font, text, size, align, true, 0xffffffff);
        CBitmap out(TW, TH);
        gl->readPixels(out.getPixels(), out.getStride(), out.getWidth(), out.getHeight());
        std::vector<int> a(TW * TH), b(TW * TH);
        for (int y = 0; y < TH; ++y)
            for (int x = 0; x < TW; ++x) {
                // The copies are packed at TW values a row, without the bitmaps' strides, so both
                // can be indexed as y * TW + x.
                a[size_t(y * TW + x)] = sw.getPixels()[y * sw.getStride() + x * 4 + 3];
                b[size_t(y * TW + x)] = out.getPixels()[y * out.getStride() + x * 4 + 3];
            }
        return {a, b};
    }
    struct Ink {
        // The box starts inside out, so the first inked pixel sets all four sides. If nothing is
        // inked it stays at left 160 and right -1, with a total of 0.
        int left = TW, top = TH, right = -1, bottom = -1;
        long total = 0;
    };
    static Ink inkOf(const std::vector<int>& a) {
        Ink k;
        for (int y = 0; y < TH; ++y)
            for (int x = 0; x < TW; ++x) {
                const int v = a[size_t(y * TW + x)];
                // Faint pixels are ignored, since a thin anti-aliased fringe would otherwise push
                // the box out by a pixel in one renderer and not in the other.
                if (v < 64) continue;
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.top = std::min(k.top, y);
                k.bottom = std::max(k.bottom, y);
                k.total += v;
            }
        return k;
    }
    const TTFont* font = nullptr;
    std::unique_ptr<EglHeadless> gl;
    std::unique_ptr<CGLContext> ctx;
};

} // namespace

TEST_F(GLTextTest, AtlasTextMatchesTheSoftwareTextWithinAPixel) {
    struct Case {
        const char* text;
        float size;
        int align;
    } cases[] = {
        {"Cutoff 1.0 kHz", 14, 0}, {"0.00", 15, 1}, {"Steps: 2 steps", 13, 2}, {"AVAWAY fiq", 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto [sw, glText] = drawBothText(c.text, c.size, c.align);
        const Ink a = inkOf(sw), b = inkOf(glText);
        // A fatal check, because the totals are divided by this number below.
        ASSERT_GT(a.total, 0);
        // Same place within a pixel, the same amount of ink within 15 %.
        EXPECT_NEAR(b.left, a.left, 1);
        EXPECT_NEAR(b.right, a.right, 1);
        EXPECT_NEAR(b.top, a.top, 1);
        EXPECT_NEAR(b.bottom, a.bottom, 1);
        EXPECT_NEAR(double(b.total) / double(a.total), 1.0, 0.15);
        // Per pixel, with the two placed on each other within a pixel (their
        // vertical centring rules differ by up to one row): the difference
        // stays a fraction of the ink.
        long best = -1;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                long diff = 0;
                // One row and column are left out on each side, so that y + dy and x + dx stay
                // inside the picture for shifts of -1 to 1.
                for (int y = 1; y + 1 < TH; ++y)
                    for (int x = 1; x + 1 < TW; ++x)
                        diff += std::abs(sw[size_t(y * TW + x)] - glText[size_t((y + dy) * TW + x + dx)]);
                if (best < 0 || diff < best) best = diff;
            }
        EXPECT_LT(double(best) / double(a.total), 0.45);
    }
    // One atlas draw for each of the four cases. The counters run on across beginFrame, so a
    // single fallback to the bitmap path would show in the second one.
    EXPECT_EQ(ctx->atlasTextDraws(), 4u);
    EXPECT_EQ(ctx->bitmapTextDraws(), 0u);
}

TEST_F(GLTextTest, AccentedTextTakesTheBitmapPathPlainTextTheAtlas) {
    ctx->beginFrame(false);
    // The last letter is é, two bytes in UTF-8 and outside the ASCII range, and the whole string
    // goes to the bitmap path because of it.
    drawText(ctx.get(), CRect(0, 0, TW, TH), font, "caf\xc3\xa9", 14, 0, true, 0xffffffff);
    EXPECT_EQ(ctx->bitmapTextDraws(), 1u);
    EXPECT_EQ(ctx->atlasTextDraws(), 0u);
    drawText(ctx.get(), CRect(0, 0, TW, TH), font, "cafe", 14, 0, true, 0xffffffff);
    EXPECT_EQ(ctx->bitmapTextDraws(), 1u);
    EXPECT_EQ(ctx->atlasTextDraws(), 1u);
    EXPECT_EQ(ctx->bakedFontCount(), 1u);
    CBitmap out(TW, TH);
    gl->readPixels(out.getPixels(), out.getStride(), out.getWidth(), out.getHeight());
    int ink = 0;
    // Turns one running index into row and column: i = 165 is row 1, column 5, so it reads the
    // alpha byte at stride + 23.
    for (int i = 0; i < TW * TH; ++i) ink = std::max<int>(ink, out.getPixels()[i / TW * out.getStride() + i % TW * 4 + 3]);
    EXPECT_GT(ink, 200);
    // Another size bakes another atlas; a zoom change makes a new context (Frame test).
    drawText(ctx.get(), CRect(0, 0, TW, TH), font, "cafe", 15, 0, true, 0xffffffff);
    // The size is part of what identifies an atlas: 14 and 15 are baked apart, and both are kept
    // until releaseFonts.
    EXPECT_EQ(ctx->bakedFontCount(), 2u);
    ctx->releaseFonts();
    EXPECT_EQ(ctx->bakedFontCount(), 0u);
}

TEST_F(GLTextTest, DollarTildeAndDelShowABulletAndTwoArrows) {
    // The bold label font carries the arrows.
    const TTFont* bold = getFont("Montserrat-Bold");
    ASSERT_TRUE(bold);
    // The fixture's font is replaced too, so that the picture drawn at the end uses the same bold
    // font as the checks.
    font = bold;
    const BakedFont* baked = ctx->bakedFont(font, 40);
    ASSERT_TRUE(baked && !baked->empty());
    // The slots hold the glyphs of U+2022, U+2190 and U+2192.
    EXPECT_EQ(baked->glyphs['$' - 32].glyph, stbtt_FindGlyphIndex(font, 0x2022));
    // Slots are numbered from the space character, 32: '$' (36) is slot 4, '~' (126) is slot 94
    // and DEL (127) is slot 95.
    EXPECT_EQ(baked->glyphs['~' - 32].glyph, stbtt_FindGlyphIndex(font, 0x2190));
    EXPECT_EQ(baked->glyphs[127 - 32].glyph, stbtt_FindGlyphIndex(font, 0x2192));
    // The bullet is round and filled: its cell's centre is covered.
    const BakedGlyph& b = baked->glyphs['$' - 32];
    const int cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    // Atlas pixels are 32-bit values with the coverage in the top byte, so the shift by 24 gives 0
    // to 255.
    EXPECT_GT(baked->atlasPixels()[size_t(cy * baked->atlasWidth + cx)] >> 24, 200u);
    // The arrows point apart: the left one's ink is heavier at its left end.
    auto columnInk = [&](const BakedGlyph& g, int x) {
        int s = 0;
        // Adds up the coverage in one column of a glyph's cell. The cell's end values y1 and x1
        // are exclusive.
        for (int y = g.y0; y < g.y1; ++y) s += int(baked->atlasPixels()[size_t(y * baked->atlasWidth + x)] >> 24);
        return s;
    };
    const BakedGlyph& l = baked->glyphs['~' - 32];
    const BakedGlyph& r = baked->glyphs[127 - 32];
    // Because x1 is exclusive, x1 - 3 is the mirror image of x0 + 2: both are the third column
    // from their end. A column through the arrowhead holds more ink than one through the thin
    // shaft.
    EXPECT_GT(columnInk(l, l.x0 + 2), columnInk(l, l.x1 - 3));
    EXPECT_GT(columnInk(r, r.x1 - 3), columnInk(r, r.x0 + 2));
    // Drawn from the atlas for a look.
    if (const char* dir = std::getenv("SORVANE_GL_TEXT_PNG_DIR")) {
        // Runs only when the environment variable names a directory. The picture is for the eye,
        // and no check depends on whether it could be written.
        ctx->beginFrame(true);
        ctx->drawTextTT("$~\x7f", CPoint(4, 0), font, 0xffffffff, 30);
        CBitmap out(TW, TH);
        gl->readPixels(out.getPixels(), out.getStride(), out.getWidth(), out.getHeight());
        std::string err;
        VSTGUI::writePngFile(std::string(dir) + "/atlas_bullet_arrows.png",
                     VSTGUI::PngImage::fromPremultipliedBGRA(out.getPixels(), TW, TH, out.getStride()), &err);
    }
}

TEST_F(GLTextTest, MissingFontAndPixelFontDrawNothing) {
    ctx->beginFrame(false);
    ctx->drawTextTT("abc", CPoint(0, 0), nullptr, 0xffffffff, 14);
    // Without a font the object is still built, but it is empty and has a zero-width atlas, so
    // callers can test empty() instead of guarding the construction.
    BakedFont none(nullptr, 14, 1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.atlasWidth, 0);
    // No bitmap 101 among the resources: an empty pixel font.
    ctx->drawPixelText("12:30", 2, 2, 0xffffff);
    BakedPixelFont empty(nullptr, 1);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.measure("12", nullptr), 0);
    CBitmap out(TW, TH);
    gl->readPixels(out.getPixels(), out.getStride(), out.getWidth(), out.getHeight());
    // Covers both calls above, the text without a font and the pixel text: neither may leave a
    // single lit pixel.
    for (int y = 0; y < TH; ++y)
        for (int x = 0; x < TW; ++x) ASSERT_EQ(out.getPixels()[y * out.getStride() + x * 4 + 3], 0);
    ctx->releaseFonts();
    releaseResourceCaches(); // as the module's last editor does
}

// An open text entry inside a row (a container below the frame's top, as a
// table's rows are) is drawn once, at its place, by the entry itself: no
// second box elsewhere, and its caret blinks by the frame's clock.
TEST(OGLFrameGL, OpenTextEditInARowIsDrawnOnceWhereItIs) {
    FactoryGuard guard;
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    OpenGLView::setManualStepping(true);
    constexpr int FW = 200, FH = 80, kRowTop = 40;
    CGFrame* frame = createGLFrame(nullptr, nullptr, CRect(0, 0, FW, FH), nullptr, 0);
    auto* ogl = dynamic_cast<OGLFrame*>(frame);
    ASSERT_TRUE(ogl && ogl->render);
    // Time moves only when the test sets it, so the caret's phase is exact. The frame keeps a
    // pointer to this clock, which is why the frame is released before the function ends.
    VSTGUI::ManualClock clock(0);
    ogl->setClock(&clock);
    auto* row = new VSTGUI::CViewContainer(CRect(0, kRowTop, FW, kRowTop + 30));
    auto* edit = new VSTGUI::CTextEdit(CRect(40, 5, 160, 25), nullptr, 1, "");
    {
        std::lock_guard<VSTGUI::ViewLock> g(ogl->viewLock());
        // The entry joins the row and the row joins the frame before the focus is set. Giving it
        // the focus is what opens the entry, as the check after this block confirms.
        row->addView(edit);
        ogl->addView(row);
        ogl->setFocusView(edit);
    }
    ASSERT_TRUE(edit->isOpen());
    // The clock is set before the step, so the one frame drawn here sees exactly that time, and
    // the picture read back belongs to it.
    auto frameAt = [&](uint64_t ms) {
        clock.set(ms);
        ogl->render->stepFrame();
        auto out = std::make_unique<CBitmap>(FW, FH);
        EXPECT_TRUE(ogl->render->readBack(*out));
        if (const char* dir = std::getenv("SORVANE_GL_TEXT_PNG_DIR"))
            VSTGUI::writePngFile(std::string(dir) + "/entry.png",
                                 VSTGUI::PngImage::fromPremultipliedBGRA(out->getPixels(), FW, FH, out->getStride()));
        return out;
    };
    auto pixel = [](const CBitmap& b, int x, int y) { return b.getPixels() + y * b.getStride() + x * 4; };
    auto white = [&](const CBitmap& b, int x, int y) {
        const uint8_t* p = pixel(b, x, y);
        return p[0] > 200 && p[1] > 200 && p[2] > 200;
    };
    // The caret: the entry's left edge plus its inset, from 3 below the top to
    // 3 above the bottom, in the frame's rows of the field.
    const int caretX = 40 + 3, top = kRowTop + 5, bottom = kRowTop + 25;
    struct Case {
        // The caret is shown for 500 ms and hidden for the next 500. Times 499 and 500 pin the
        // moment it goes, and 1000 shows it coming back.
        uint64_t ms;
        bool caret;
    } cases[] = {{0, true}, {499, true}, {500, false}, {1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        auto out = frameAt(c.ms);
        // The field is 120 by 20 pixels, so inside a frame one pixel wide there are 118 * 18 =
        // 2124. The lower limit of 2084 leaves 40 pixels for the caret.
        long inField = 0, elsewhere = 0, caretRows = 0;
        for (int y = 0; y < FH; ++y)
            for (int x = 0; x < FW; ++x) {
                const bool inside = x >= 40 && x < 160 && y >= top && y < bottom;
                if (!white(*out, x, y)) continue;
                (inside ? inField : elsewhere) += 1;
            }
        // Looks at 14 rows, 48 to 61, and a visible caret must darken at least 12 of them.
        for (int y = top + 3; y < bottom - 3; ++y) {
            const uint8_t* p = pixel(*out, caretX, y);
            // A line one pixel wide at x = 43 may light the column on either side of that
            // coordinate, so column 42 is accepted as well.
            const uint8_t* q = pixel(*out, caretX - 1, y);
            if ((p[0] < 60 && p[1] < 60 && p[2] < 60) || (q[0] < 60 && q[1] < 60 && q[2] < 60)) ++caretRows;
        }
        // The white field fills its box (less its frame and the caret); nothing
        // is drawn outside it, above the row least of all.
        EXPECT_GT(inField, 118 * 18 - 40);
        EXPECT_EQ(elsewhere, 0);
        if (c.caret) EXPECT_GE(caretRows, 12);
        else EXPECT_EQ(caretRows, 0);
    }
    frame->forget();
}
