#include "Libraries/Widgets/CLineDial.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace VSTGUI;

CLineDial::CLineDial(const CRect& size, CControlListener* l, long t) : CKnob(size, l, t, nullptr, nullptr) {
    width = std::max(0, int(size.width()));
    height = std::max(0, int(size.height()));
    workBitmap = std::make_shared<CDIB>(width, height);
    backBitmap = std::make_shared<CDIB>(width, height);
    rowBytes = workBitmap->getStride();
    if (backBitmap->getPixels()) backBitmap->fill(0);
}

void CLineDial::draw(CDrawContext* ctx) {
    CDIB& work = *workBitmap;
    if (work.getPixels()) {
        backBitmap->copyRect(&work, CRect(0, 0, width, height), CPoint());
        const float r = float(width / 2 - 2);
        const float cx = float(width / 2), cy = float(height / 2);
        constexpr float kDeg = float(M_PI) / 180.0f;
        // The arc and the flanks are added over what is below; the pointer covers it.
        for (int i = 0; i < 270; ++i) {
            const float a = float(i + 45) * kDeg;
            work.plotPointAA(cx - r * std::sin(a), cy + r * std::cos(a), 128, 128, 128, 0, 0, 0);
        }
        const float v = std::clamp(getValue(), 0.0f, 1.0f);
        const float p = pointerAngle(v) * kDeg, s = std::sin(p), c = std::cos(p);
        for (int m = 0; float(m) < r; ++m)
            work.plotPointAA(cx - float(m) * s, cy + float(m) * c, 255, 255, 255, 255, 255, 255);
        for (int side = -1; side <= 1; side += 2) {
            const float dx = float(side) * c, dy = -float(side) * s;
            for (int m = 0; float(m) < r; ++m)
                work.plotPointAA(cx - float(m) * s + dx, cy + float(m) * c + dy, 64, 64, 64, 0, 0, 0);
        }
        work.dirty = true;
        work.draw(ctx, size);
    }
    drawHighlight(ctx, size);
    setDirty(false);
}

bool CLineDial::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "CLineDial") == 0) || CKnob::isTypeOf(type);
}
