// Soft graph lines: the strip's vertices and colours for the widths the graphs
// use, and one line drawn on a headless GL framebuffer.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "tuning-source/views/FeatheredLine.h"

using zirade::featheredVertices;
using zirade::FeatherStrip;

namespace {

struct FeatherCase {
    float width, alpha, scale;
    float core, edge; // half-width of the core, width of each fading edge
    uint8_t colour[3], alphaByte;
};

// A horizontal line from (10, 20) to (30, 20): the normal points up (-y), so
// the first pair lies below the line and the last above it.
TEST(Feather, VerticesFollowWidthAlphaAndScale) {
    const FeatherCase cases[] = {
        {1.0f, 1.0f, 1.0f, 0.2f, 0.5f, {200, 100, 50}, 255},
        {1.0f, 0.3f, 1.0f, 0.2f, 0.5f, {60, 30, 15}, 76},
        {3.0f, 1.0f, 1.0f, 1.0f, 0.5f, {200, 100, 50}, 255},
        {3.0f, 0.3f, 2.0f, 1.0f, 0.5f, {60, 30, 15}, 76},
        {0.5f, 1.0f, 1.0f, 0.0f, 0.25f, {100, 50, 25}, 127},
        {0.5f, 0.3f, 2.0f, 0.0f, 0.25f, {30, 15, 7}, 38},
        {1.0f, 1.0f, 2.0f, 0.2f, 0.5f, {200, 100, 50}, 255},
    };
    for (const FeatherCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " alpha " << c.alpha << " scale " << c.scale);
        const FeatherStrip s = featheredVertices(10, 20, 30, 20, c.width, 200, 100, 50, c.alpha, c.scale);
        ASSERT_EQ(s.count, 8);
        const float offsets[4] = {c.core + c.edge, c.core, -c.core, -(c.core + c.edge)};
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(s.xy[2 * i], (i % 2 ? 30.0f : 10.0f) * c.scale, 1e-5) << i;
            EXPECT_NEAR(s.xy[2 * i + 1], (20.0f + offsets[i / 2]) * c.scale, 1e-5) << i;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(s.rgba[4 * i + k], c.colour[k]) << i;
            const bool outer = i < 2 || i >= 6;
            EXPECT_EQ(s.rgba[4 * i + 3], outer ? 0 : c.alphaByte) << i;
        }
    }
}

TEST(Feather, SlantedLineOffsetsAlongItsNormal) {
    // (0,0) to (3,4): unit normal (0.8, -0.6); width 3 reaches 1.5 px out.
    const FeatherStrip s = featheredVertices(0, 0, 3, 4, 3.0f, 255, 255, 255, 1.0f, 1.0f);
    ASSERT_EQ(s.count, 8);
    EXPECT_NEAR(s.xy[0], -1.2f, 1e-5);
    EXPECT_NEAR(s.xy[1], 0.9f, 1e-5);
    EXPECT_NEAR(s.xy[14], 3.0f + 1.2f, 1e-5);
    EXPECT_NEAR(s.xy[15], 4.0f - 0.9f, 1e-5);
}

TEST(Feather, ZeroLengthGivesNoVertices) {
    EXPECT_EQ(featheredVertices(5, 5, 5, 5, 1.0f, 255, 255, 255, 1.0f, 1.0f).count, 0);
    EXPECT_EQ(featheredVertices(5, 5, 5, 5, 3.0f, 255, 255, 255, 1.0f, 2.0f).count, 0);
}

TEST(Feather, SoftwareContextDrawsNothingAndNullIsSafe) {
    zirade::drawFeatheredLine(nullptr, 0, 0, 10, 10, 1.0f, 255, 255, 255, 1.0f);
}

// On a headless framebuffer: the core pixels carry the strip's colour blended
// by its alpha, pixels beyond the edges stay clear, and the blend function
// and client arrays are as the context left them.
TEST(Feather, GLCoreMatchesTheStripAndStateIsRestored) {
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    constexpr int W = 40, H = 30;
    auto gl = VSTGUI::EglHeadless::create(W, H, &reason);
    ASSERT_TRUE(gl) << reason;
    ASSERT_TRUE(gl->makeCurrent());
    struct Case {
        float alpha;
    } cases[] = {{1.0f}, {0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        auto ctx = std::make_unique<CGLContext>(W, H);
        ctx->beginFrame(false);
        // Width 3: a 2-px core covering rows 9 and 10 whole.
        zirade::drawFeatheredLine(ctx.get(), 2, 10, 38, 10, 3.0f, 200, 100, 50, c.alpha);
        GLint src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        EXPECT_EQ(src, GL_ONE);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
        glFinish();
        std::vector<uint8_t> px(size_t(W) * H * 4);
        gl->readPixels(px.data(), W * 4, W, H);
        const FeatherStrip s = featheredVertices(2, 10, 38, 10, 3.0f, 200, 100, 50, c.alpha, 1.0f);
        const int a = s.rgba[4 * 2 + 3];
        auto blended = [&](int v) { return v * a / 255; };
        for (int row : {9, 10}) {
            const uint8_t* p = &px[(size_t(row) * W + 20) * 4]; // BGRA
            EXPECT_NEAR(p[2], blended(s.rgba[8]), 2) << row;
            EXPECT_NEAR(p[1], blended(s.rgba[9]), 2) << row;
            EXPECT_NEAR(p[0], blended(s.rgba[10]), 2) << row;
        }
        for (int row : {6, 13}) {
            const uint8_t* p = &px[(size_t(row) * W + 20) * 4];
            EXPECT_EQ(p[0] + p[1] + p[2] + p[3], 0) << row;
        }
        ctx.reset();
    }
    gl->doneCurrent();
}

// The graphs draw their ticks as one batch and their dots as queued quads:
// the pixels are those of the lines and dots drawn one by one, byte for byte,
// overlaps and the order against other drawing included.
TEST(Feather, BatchedLinesAndQueuedDotsReadBackAsDrawnOneByOne) {
    std::string reason;
    if (!VSTGUI::eglHeadlessAvailable(&reason)) GTEST_SKIP() << "no headless OpenGL: " << reason;
    constexpr int W = 64, H = 40;
    auto gl = VSTGUI::EglHeadless::create(W, H, &reason);
    ASSERT_TRUE(gl) << reason;
    ASSERT_TRUE(gl->makeCurrent());
    CDIB dot(6, 6);
    dot.fill(0x80406080u);
    struct Line {
        float x1, y1, x2, y2, width, alpha;
        int r, g, b;
    };
    // Vertical ticks at fractional places, one over another, a slanted and a thin one.
    const Line lines[] = {{3.5f, 2, 3.5f, 30, 1, 1, 22, 46, 64},   {4.2f, 5, 4.2f, 25, 1, 1, 139, 175, 198},
                          {10, 1, 10, 39, 3, 0.3f, 200, 100, 50},  {12, 4, 50, 33, 1, 0.8f, 255, 255, 255},
                          {40.7f, 0, 40.7f, 40, 0.5f, 1, 90, 90, 9}, {41, 10, 41, 10, 1, 1, 1, 2, 3}};
    const VSTGUI::CRect dots[] = {{2, 8, 8, 14}, {5.5, 9, 11.5, 15}, {30.25, 20.5, 36.25, 26.5}, {60, 36, 66, 42}};
    auto frame = [&](bool batched) {
        auto ctx = std::make_unique<CGLContext>(W, H);
        ctx->beginFrame(true);
        ctx->setClipRect(VSTGUI::CRect(0, 0, W, H));
        zirade::FeatherBatch batch;
        for (const Line& l : lines) {
            if (batched) batch.add(ctx.get(), l.x1, l.y1, l.x2, l.y2, l.width, l.r, l.g, l.b, l.alpha);
            else zirade::drawFeatheredLine(ctx.get(), l.x1, l.y1, l.x2, l.y2, l.width, l.r, l.g, l.b, l.alpha);
        }
        batch.draw(ctx.get());
        for (const VSTGUI::CRect& r : dots) {
            if (batched) ctx->queueBitmap(&dot, r);
            else ctx->drawBitmap(&dot, r, VSTGUI::CPoint());
        }
        // Drawing through the context draws the queued dots first.
        ctx->setFillColor(VSTGUI::CColor{255, 0, 0, 128});
        ctx->drawRect(VSTGUI::CRect(6, 10, 40, 12), VSTGUI::kDrawFilled);
        ctx->queueBitmap(&dot, VSTGUI::CRect(20, 8, 26, 14));
        ctx->flushQueuedBitmaps();
        glFinish();
        std::vector<uint8_t> px(size_t(W) * H * 4);
        gl->readPixels(px.data(), W * 4, W, H);
        ctx.reset();
        return px;
    };
    const std::vector<uint8_t> one = frame(false), batched = frame(true);
    ASSERT_EQ(one.size(), batched.size());
    size_t differing = 0, lit = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        differing += one[i] != batched[i];
        lit += one[i] != 0 && i % 4 != 3;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(lit, 100u); // the frame is not empty
    gl->doneCurrent();
}

} // namespace
