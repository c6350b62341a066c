/*
 * Lays out two parameter texts and a separator in one row and keeps the row packed as the texts
 * change. The constructor makes the three views and gives them their first positions, and
 * attached() adds them to the container. Each drawRect() runs relayout() first, which resizes the
 * first text and shifts the other two views by the same amount. The mouse handlers set flags that
 * relayout() reads, so that the row holds still where it must while a press is going on.
 */
#include "Libraries/Widgets/DualTexts.h"

#include <cassert>
#include <cmath>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
// A missing font or text gives 0, so a row built without a font gets zero widths instead of
// failing.
float widthOf(const TTFont* font, float size, const char* text) {
    float w = 0;
    if (font && text) measureText(font, size, text, &w, nullptr);
    return w;
}
} // namespace

nDualCTTText::nDualCTTText(const CRect& size, CControlListener* l, long firstTag, long secondTag, CFrame* frame,
                           iWidgetEditor* editor, const TTFont* f, const char* sep)
    : CGViewContainer(size, frame), font(f) {
    setTransparency(true);
    // Called from a constructor, the virtual buildTexts() resolves to this class's version, never
    // to an override in a subclass.
    buildTexts(size, l, firstTag, secondTag, editor, sep);
}

// The three pointers stay null until the subclass calls its buildTexts(), which is why the methods
// here test them before use.
nDualCTTText::nDualCTTText(const CRect& size, CFrame* frame, const TTFont* f) : CGViewContainer(size, frame), font(f) {
    setTransparency(true);
}

nDualCTTText::~nDualCTTText() {
    // Views never added as children are ours to let go.
    for (CView* v : {static_cast<CView*>(first), static_cast<CView*>(separator), static_cast<CView*>(second)})
        if (v && !isChild(v)) v->forget();
}

void nDualCTTText::buildTexts(const CRect& r, CControlListener* l, long firstTag, long secondTag,
                              iWidgetEditor* editor, const char* sep) {
    // The rectangle is empty for now, because the widths are only known once placeTexts() has
    // measured.
    auto make = [&](long tag) {
        return new CTTText(CRect(), l, tag, editor, font, 0, int(widgets::standardFontSize), 0xFF8BAFC6, true, 0, 0.1,
                           0, 0, 0, true);
    };
    placeTexts(r, make(firstTag), make(secondTag), sep, editor, firstTag);
}

void nDualCTTText::placeTexts(const CRect& r, CTTText* a, CTTText* b, const char* sep, iWidgetEditor* editor,
                              long firstTag) {
    char text[256] = {};
    // The width comes from the editor's display string for the parameter. Without an editor the
    // string stays empty, the first text starts 0 wide, and the first relayout() fits it.
    if (editor) editor->getParameterDisplay(int32_t(firstTag), text, sizeof text, 0, -1);
    const float w1 = widthOf(font, widgets::largeFontSize, text);
    const double h = r.getHeight();
    first = a;
    first->setViewSize(CRect(0, 0, w1, h));
    first->setMouseableArea(CRect(0, 0, w1, h));
    const char* s = sep ? sep : " = ";
    const float ws = widthOf(font, widgets::standardFontSize, s);
    // With w1 = 30 and ws = 12 the separator covers 30 to 42 and the second text starts at 42.
    separator = new CStaticTextLabel(CRect(w1, 0, w1 + ws, h), s, font, 1, int(widgets::standardFontSize), 0xFF4CA0DF);
    separator->setMouseEnabled(false);
    second = b;
    second->setViewSize(CRect(w1 + ws, 0, r.right, h));
    second->setMouseableArea(CRect(w1 + ws, 0, r.right, h));
}

bool nDualCTTText::attached(CView* parent) {
    CGViewContainer::attached(parent);
    // The isChild() test keeps a repeated attach from adding a view twice.
    for (CView* v : {static_cast<CView*>(separator), static_cast<CView*>(first), static_cast<CView*>(second)})
        if (v && !isChild(v)) addView(v);
    return true;
}

bool nDualCTTText::relayout() {
    if (!first || !second || !separator) return false;
    // The views must not move under an open entry, nor while a double-click that may open one is
    // being handled.
    if (doubleClickPending || first->isOpen() || second->isOpen()) return false;
    relayoutBusy.store(true);
    bool moved = false;
    const float w = widthOf(font, widgets::standardFontSize, first->getText());
    const CRect fr = first->getViewSize();
    const double d = w - fr.getWidth();
    // The view's present width is what the new text is compared with. From 30 to 36 gives d = 6
    // and the row moves right by 6; from 30 to 24 gives d = -6, which waits while a button is
    // held. Differences up to 0.001 count as none, so rounding doesn't move the views at each
    // redraw.
    if (!(std::fabs(d) <= 0.001 || (mousePressed && d <= 0))) {
        const CRect nf(fr.left, fr.top, fr.left + w, fr.bottom);
        first->setViewSize(nf);
        first->setMouseableArea(nf);
        CRect sr = separator->getViewSize();
        sr.offset(d, 0);
        separator->setViewSize(sr);
        separator->setMouseableArea(sr);
        CRect s2 = second->getViewSize();
        s2.offset(d, 0);
        // Only the right edge is cut, so the distance to the separator stays. With size.right at
        // 100, a text at 42 to 100 moved by 6 becomes 48 to 100.
        if (s2.right > size.right) s2.right = size.right;
        second->setViewSize(s2);
        const float w2 = widthOf(font, widgets::standardFontSize, second->getText());
        // The mouse area follows the measured text and not the width of the view.
        second->setMouseableArea(CRect(s2.left, s2.top, s2.left + w2, s2.bottom));
        moved = true;
        ++relayouts;
    }
    relayoutBusy.store(false);
    return moved;
}

void nDualCTTText::drawRect(CDrawContext* ctx, const CRect& updateRect) {
    // Comes before the hidden test, so a hidden row still follows its texts.
    relayout();
    if (!hidden) CGViewContainer::drawRect(ctx, updateRect);
}

CMouseEventResult nDualCTTText::onMouseDown(CPoint& where, const long& buttons) {
    // Set before the press is passed on, so a relayout() reached while the children handle it
    // would already see the flag.
    mousePressed = true;
    if (buttons & kDoubleClick) {
        doubleClickPending = true;
        // Relayouts run under the view lock, as this handler does: none can be
        // half done here, so the entry opens at once, without waiting.
        assert(!relayoutBusy.load());
    }
    CMouseEventResult r = hidden ? kMouseEventNotHandled : CGViewContainer::onMouseDown(where, buttons);
    // No release is expected in these cases, so the flag is cleared here. Left set, it would keep
    // the first text from shrinking until some later release.
    if (r == kMouseDownEventHandledButDontNeedMovedOrUpEvents || (buttons & kRButton) ||
        ((buttons & kLButton) && (buttons & kApple)))
        mousePressed = false;
    // From here on an opened entry is covered by the isOpen() tests in relayout().
    doubleClickPending = false;
    return r;
}

CMouseEventResult nDualCTTText::onMouseUp(CPoint& where, const long& buttons) {
    // A shrink held back during the press is made up at the next redraw, since relayout() compares
    // the widths afresh.
    mousePressed = false;
    return CGViewContainer::onMouseUp(where, buttons);
}

void nDualCTTText::setSteps(float step, int numSteps) {
    for (CTTText* t : {first, second})
        if (t) t->setSteps(step, numSteps, 1.0f);
}

void nDualCTTText::setValues(float v) {
    for (CTTText* t : {first, second})
        if (t) t->setValue(v);
}

void nDualCTTText::setDefaultValues(float v) {
    for (CTTText* t : {first, second})
        if (t) t->setDefaultValue(v);
}

void nDualCTTText::setDragSpeeds(double coarse, double fine) {
    for (CTTText* t : {first, second})
        if (t) t->setDragSpeeds(coarse, fine);
}

// Takes the base constructor without texts, as the other one would already have created plain
// value texts.
nDualCTuningTTText::nDualCTuningTTText(const CRect& size, CControlListener* l, long firstTag, long secondTag,
                                       CFrame* frame, iWidgetEditor* editor, const TTFont* f)
    : nDualCTTText(size, frame, f) {
    buildTexts(size, l, firstTag, secondTag, editor, " = ");
}

// The separator argument is ignored; this pair is joined by " = " whatever is passed.
void nDualCTuningTTText::buildTexts(const CRect& r, CControlListener* l, long firstTag, long secondTag,
                                    iWidgetEditor* editor, const char*) {
    auto make = [&](long tag) {
        return new CTuningTTText(CRect(), l, tag, editor, font, 0, int(widgets::standardFontSize), 0xFF8BAFC6,
                                 0xFF4CA0DF, 0.1, 0.001);
    };
    placeTexts(r, make(firstTag), make(secondTag), " = ", editor, firstTag);
}
