/*
 * Draws two text panels, each over a cached rounded background bitmap. The mouseover panel
 * computes its own rectangle inside draw() when a relayout has been requested, fitting it to the
 * wrapped lines and keeping it within the frame. The slider panel is given its rectangle from
 * outside, holds it as pending and applies it at the start of the next draw. In both, a new
 * rectangle or a changed drawing scale discards the bitmap, which is then rebuilt from the current
 * size.
 */
#include "Libraries/Widgets/TooltipPanels.h"

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iZoomedFrame.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Disabled, without focus, white and hidden.
void makePanel(CTTText& t) {
    t.setDisabled(true);
    t.setWantsFocus(false);
    t.setNumberColour(kWhite);
    t.setVisible(false);
}
} // namespace

MouseoverTooltip::MouseoverTooltip(const CRect& size, CControlListener* l, iWidgetEditor* ed, const TTFont* f,
                                   int fs)
    : CMultiLineNameTTText(size, l, -1, ed, f, fs, 2) {
    makePanel(*this);
}

// The background pointer is not copied and starts null, because each panel deletes its own bitmap.
MouseoverTooltip::MouseoverTooltip(const MouseoverTooltip& o) : CMultiLineNameTTText(o), margin(o.margin) {}

MouseoverTooltip::~MouseoverTooltip() { delete background; }

void MouseoverTooltip::draw(CDrawContext* ctx) {
    setDirty(false);
    if (size.width() <= 0 || size.height() <= 0) return;
    // The exchange takes and clears the request in one step, so a request arriving during the
    // layout stays set for the next draw. The empty-size return above comes first and leaves a
    // request waiting.
    if (relayout.exchange(false, std::memory_order_acq_rel)) {
        delete background;
        background = nullptr;
        const CRect frameRect = pParentFrame ? frameRectInViewUnits(*pParentFrame) : size;
        runLayout(frameRect.width() - 2 * margin);
        CRect r(frameRect.left, size.top, frameRect.right, size.bottom);
        if (lines.empty()) return;
        // A single line shrinks the panel to its text plus both margins; more lines keep the
        // frame's full width.
        if (lines.size() == 1) {
            TextMeasure m{font, float(fontSize)};
            r.right = r.left + m.width(lines[0].c_str()) + 2 * margin;
        }
        // Two lines at font size 12 with margin 4 need 32 units, so a bottom at 100 puts the top
        // at 68.
        r.top = r.bottom - (float(lines.size()) * float(fontSize) + 2 * margin); // grows upwards
        if (pParentFrame) {
            // The pointer within the frame: the screen position would push
            // the panel right by wherever the window sits.
            r.offset(pParentFrame->getLastPointer().h - frameRect.left, 0);
            // With a frame from 0 to 400 and the pointer at 350, a panel 100 wide would span 350
            // to 450 and is moved back to 300 to 400.
            if (r.right > frameRect.right) r.offset(frameRect.right - r.right, 0);
            if (r.top < frameRect.top) r.offset(0, frameRect.top - r.top);
        }
        setViewSize(r);
    }
    if (lines.empty()) return;
    if (madeForOtherScale(background, ctx)) {
        delete background;
        background = nullptr;
    }
    if (!background) background = makeRoundedRectBitmap(ctx, size.width(), size.height(), 0, 0, kWhite, 3);
    if (background) background->draw(ctx, size);
    const float fs = float(fontSize);
    for (size_t i = 0; i < lines.size() && i < lineCaches.size(); ++i) {
        CRect r(size.left + margin, size.top + fs * float(i), size.right, size.top + margin + fs * float(i + 1));
        ::drawText(ctx, r, font, lines[i].c_str(), fs, alignment, true, numberColour, &lineCaches[i]);
    }
}

SliderTooltip::SliderTooltip(const CRect& size, CControlListener* l, iWidgetEditor* ed, const TTFont* f)
    : CNameTTText(size, l, -1, ed, f, 1, int(widgets::standardFontSize), kWhite, false, 1.0, 0.1, 0x2E6288, 0, 0,
                  true),
      pendingSize(size) {
    makePanel(*this);
}

SliderTooltip::SliderTooltip(const SliderTooltip& o)
    : CNameTTText(o), margin(o.margin), geometryPending(o.geometryPending), pendingSize(o.pendingSize) {}

SliderTooltip::~SliderTooltip() { delete background; }

// While a rectangle is pending, size still holds the old one, so an overlap test alone could miss
// the update that has to apply the new one.
bool SliderTooltip::checkUpdate(const CRect& updateRect) const {
    return geometryPending || updateRect.rectOverlap(size);
}

// Only records the rectangle, so several moves between two draws collapse into the last one.
void SliderTooltip::setViewSize(const CRect& rect, bool) {
    pendingSize = rect;
    geometryPending = true;
    setDirty(true);
}

void SliderTooltip::draw(CDrawContext* ctx) {
    // Applied before the empty-size test; otherwise a panel that was once empty could never take a
    // larger rectangle.
    if (geometryPending) {
        geometryPending = false;
        delete background;
        background = nullptr;
        // The base version is named explicitly because the override would only mark the rectangle
        // as pending again.
        CView::setViewSize(pendingSize, true);
        mouseableArea = pendingSize;
    }
    setDirty(false);
    if (size.width() <= 0 || size.height() <= 0) return;
    ++drawCount;
    if (madeForOtherScale(background, ctx)) {
        delete background;
        background = nullptr;
    }
    if (!background) background = makeRoundedRectBitmap(ctx, size.width(), size.height(), 0, 0, kWhite, 3);
    if (background) background->draw(ctx, size);
    const float fs = float(fontSize);
    CRect r(size.left + margin, size.top, size.right, size.top + margin + fs);
    ::drawText(ctx, r, font, text.c_str(), fs, alignment, true, numberColour, &numberCache);
}
