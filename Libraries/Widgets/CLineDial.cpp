/*
 * Draws a knob by plotting it point by point into a bitmap. draw first calls renderDial, which
 * copies the blank background over the work bitmap, plots the arc and the pointer, derives the
 * alpha and marks the bitmap dirty. draw then puts the bitmap on the context and adds the
 * highlight and frame outlines on top. The bitmaps exist only for a usable size, so their users
 * test for them first.
 */
#include "Libraries/Widgets/CLineDial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

CLineDial::CLineDial(const CRect& size, CControlListener* l, long t)
    : CKnob(size, l, t, nullptr, nullptr), widthPx(std::max(0, int(size.getWidth()))),
      heightPx(std::max(0, int(size.getHeight()))) {
    // With an empty side, or one above 4096, no bitmaps are made and draw shows only the outlines.
    if (widthPx > 0 && heightPx > 0 && widthPx <= 4096 && heightPx <= 4096) {
        background = std::make_unique<CDIB>(widthPx, heightPx);
        background->fill(0);
        work = std::make_unique<CDIB>(widthPx, heightPx);
    }
}

CLineDial::~CLineDial() = default;

void CLineDial::renderDial() {
    if (!work || !background) return;
    std::memcpy(work->getPixels(), background->getPixels(), size_t(work->getStride()) * size_t(heightPx));
    // Narrower than 4 pixels there is no room for an arc.
    if (widthPx < 4) return;
    const float cx = float(widthPx) / 2, cy = float(heightPx) / 2;
    const float r = float(widthPx) / 2 - 2;
    constexpr float kDeg = float(M_PI) / 180;
    // Points off the bitmap are skipped by plotPointAA.
    for (int deg = 45; deg <= 314; ++deg) {
        // Angles start at the bottom and run clockwise, since y grows downwards: 45 is lower left,
        // 180 is the top.
        const float a = float(deg) * kDeg;
        work->plotPointAA(cx - r * std::sin(a), cy + r * std::cos(a), 128, 128, 128, 0, 0, 0);
    }
    const float v = std::clamp(getValue(), 0.0f, 1.0f);
    // Value 0 gives 45 degrees, 0.5 gives 180 (straight up) and 1 gives 315.
    const float phi = (45 + 270 * v) * kDeg;
    const float dx = -std::sin(phi), dy = std::cos(phi);
    for (int i = 0; i < int(r); ++i) {
        const float x = cx + dx * float(i), y = cy + dy * float(i);
        work->plotPointAA(x, y, 255, 255, 255, 255, 255, 255);
        work->plotPointAA(x + std::cos(phi), y - std::sin(phi), 64, 64, 64, 0, 0, 0);
        work->plotPointAA(x - std::cos(phi), y + std::sin(phi), 64, 64, 64, 0, 0, 0);
    }
    // The background is transparent: each pixel is as opaque as it is bright.
    for (int y = 0; y < heightPx; ++y) {
        uint8_t* row = work->getPixels() + size_t(y) * size_t(work->getStride());
        for (int x = 0; x < widthPx; ++x) {
            uint8_t* p = row + size_t(x) * 4;
            p[3] = std::max({p[0], p[1], p[2], p[3]});
        }
    }
    work->dirty = true;
}

void CLineDial::draw(CDrawContext* ctx) {
    renderDial();
    if (work) work->draw(ctx, CRect(size.left, size.top, size.left + widthPx, size.top + heightPx));
    if (highlightOn) {
        ctx->setFrameColor(highlightColour);
        ctx->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
    }
    if (frameOn) {
        ctx->setFrameColor(frameColour);
        ctx->drawRect(CRect(size.left, size.top, size.right - 1, size.bottom - 1));
        ctx->drawRect(CRect(size.left + 1, size.top + 1, size.right - 2, size.bottom - 2));
    }
    setDirty(false);
}
