/*
 * Shows a row of equal-width buttons and turns a press into the index of the one under it. Size
 * changes are only recorded when set; draw applies them, drops the two button bitmaps and builds
 * them again on demand. Between the two, getViewSize already answers with the new size while
 * drawing and hit calculation still use the old one. Label bitmaps sit in one cache slot per
 * button and go back to the shared cache on destruction.
 */
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"

#include <algorithm>
#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/Text.h"

using namespace VSTGUI;

namespace {
// 0xAARRGGBB to the bitmap routines' order, red lowest.
uint32_t toShapeColour(uint32_t argb) {
    // Swaps red and blue and keeps alpha and green: 0xFF112233 becomes 0xFF332211.
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFF) | (argb & 0xFF) << 16;
}
} // namespace

QuexSelectorButtonStrip::QuexSelectorButtonStrip(const CRect& size, CControlListener* l, long t, int n,
                                                 const char* text, const TTFont* f, uint32_t selText, uint32_t txt,
                                                 uint32_t fillColour, int ind, int fs, float offset, uint32_t selFill)
    // Fewer than one button counts as one: no division by zero.
    : CControl(size, l, t, nullptr), numButtons(std::max(n, 1)), fontSize(fs), selectedTextColour(selText),
      textColour(txt), fill(fillColour), selectedFill(selFill), indicator(ind), pendingSize(size), font(f),
      textOffset(offset) {
    // Both vectors get exactly numButtons entries, so draw can index them unchecked. Buttons
    // without a label in the text keep an empty string.
    labelSlots.assign(size_t(numButtons), nullptr);
    labels.assign(size_t(numButtons), std::string());
    const std::string all = text ? text : "";
    size_t start = 0;
    for (int i = 0; i < numButtons && start <= all.size(); ++i) {
        // The separator is two characters, a backslash and an n, not a line break. With "Main"
        // before it, cut is 4 and the next label starts at 6. A label is limited to 1023 bytes,
        // and text beyond the last button is ignored.
        const size_t cut = all.find("\\n", start);
        labels[size_t(i)] = all.substr(start, std::min(cut == std::string::npos ? all.size() : cut, start + 1023) - start);
        if (cut == std::string::npos) break;
        start = cut + 2;
    }
}

// The button bitmaps are not copied; the copy builds its own on its first draw. A pending size
// travels along, so it is still applied there.
QuexSelectorButtonStrip::QuexSelectorButtonStrip(const QuexSelectorButtonStrip& o)
    : CControl(o), numButtons(o.numButtons), fontSize(o.fontSize), selectedTextColour(o.selectedTextColour),
      textColour(o.textColour), fill(o.fill), selectedFill(o.selectedFill), indicator(o.indicator),
      geometryPending(o.geometryPending), pendingSize(o.pendingSize), labels(o.labels), font(o.font),
      textOffset(o.textOffset) {
    labelSlots.assign(size_t(numButtons), nullptr);
}

QuexSelectorButtonStrip::~QuexSelectorButtonStrip() {
    auto& cache = StaticTextLabelCache::instance();
    // Held over the whole loop, so the slots go back as one step for other users of this lock.
    std::lock_guard<std::recursive_mutex> g(cache.lock());
    for (CDIB*& s : labelSlots) cache.release(s);
}

void QuexSelectorButtonStrip::setViewSize(const CRect& rect, bool) {
    pendingSize = rect;
    geometryPending = true;
    setDirty(true);
}

CRect& QuexSelectorButtonStrip::getViewSize(CRect& rect) const { return rect = pendingSize; }

// The new area may lie outside the old one that the base still knows. While a size is pending the
// answer is therefore true, or the draw that applies it might not come.
bool QuexSelectorButtonStrip::checkUpdate(const CRect& updateRect) const {
    return geometryPending || CControl::checkUpdate(updateRect);
}

void QuexSelectorButtonStrip::draw(CDrawContext* ctx) {
    if (geometryPending) {
        geometryPending = false;
        // These were built for the old size; the empty pointers make the code below create new
        // ones.
        background.reset();
        selectedBackground.reset();
        CControl::setViewSize(pendingSize);
        setDirty(true);
    }
    setDirty(false);
    const double W = size.getWidth(), H = size.getHeight();
    // Written as a negated test so that NaN is turned away along with zero and negative sizes.
    if (!(W > 0) || !(H > 0)) return;
    const double c = W / numButtons;
    if (madeForOtherScale(background.get(), ctx) || madeForOtherScale(selectedBackground.get(), ctx)) {
        background.reset();
        selectedBackground.reset();
    }
    // The width c - 2 matches the gap of 1 left on both sides of a button. With W = 300 and 4
    // buttons, c is 75, the bitmap is 73 wide, and button 1 spans left + 76 to left + 149.
    if (!background)
        background.reset(makeRoundedRectBitmap(ctx, float(int(c - 2)), float(int(H)), 0, toShapeColour(fill),
                                               toShapeColour(fill), 3));
    if (!selectedBackground)
        selectedBackground.reset(makeRoundedRectBitmap(ctx, float(int(c - 2)), float(int(H)), 0,
                                                       toShapeColour(selectedFill), toShapeColour(selectedFill), 3));
    // A value that matches no index, such as -1, leaves every button in its normal look.
    const int selected = int(value);
    for (int i = 0; i < numButtons; ++i) {
        CRect r(size.left + i * c + 1, size.top, size.left + (i + 1) * c - 1, size.bottom);
        CDIB* bm = i == selected ? selectedBackground.get() : background.get();
        if (bm) bm->draw(ctx, r);
        CRect t = r;
        t.offset(0, textOffset);
        ::drawText(ctx, t, font, labels[size_t(i)].c_str(), float(fontSize), 1, true,
                   i == selected ? selectedTextColour : textColour, &labelSlots[size_t(i)]);
    }
}

CMouseEventResult QuexSelectorButtonStrip::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    const double W = size.getWidth();
    // While the geometry is still pending a press selects nothing.
    if (!(W > 0)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // With W = 300 and 4 buttons, a press 160 from the left gives 2.13 and so index 2. A press
    // exactly on the right edge gives 4, which the clamp brings back to 3.
    const int i = std::clamp(int((where.h - size.left) * numButtons / W), 0, numButtons - 1);
    value = float(i);
    beginEdit();
    // The value is stored first, so isDirty can take it into account and the listener reads the
    // new index. The call lies between beginEdit and endEdit, so the change counts as one edit.
    if (isDirty() && listener) listener->valueChanged(this);
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool QuexSelectorButtonStrip::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "QuexSelectorButtonStrip") == 0) || CControl::isTypeOf(type);
}
