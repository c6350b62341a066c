/*
 * Builds a filter's controls on three consecutive parameter tags. The constructor creates the
 * views, parts() lists them in one fixed order, attached() adds those that aren't children yet,
 * and the destructor lets go of those that never became children. The second class lets the first
 * build everything and then swaps the slope text for a menu, which parts() picks up through the
 * same pointer.
 */
#include "Libraries/Widgets/FilterControlBlock.h"

#include <algorithm>
#include <cstring>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/iWidgetEditor.h"
#include "Libraries/Widgets/nOptionMenuFilterSlope.h"

using namespace VSTGUI;

namespace {
// A value text over a caption: it takes presses only on its own text, so the
// caption's free part stays clickable.
CTTText* valueOver(const CRect& r, CControlListener* l, long tag, iWidgetEditor* editor, const TTFont* font) {
    auto* t = new CTTText(r, l, tag, editor, font, 2, FilterControlBlock::kTextSize, FilterControlBlock::kOnColour,
                          false, 1.0, 0.1, FilterControlBlock::kUnitColour, 0, 0, true);
    t->setAutoSize(true);
    return t;
}
} // namespace

FilterControlBlock::FilterControlBlock(const CRect& size, CControlListener* l, long t, CFrame* frame,
                                       iWidgetEditor* editor, const TTFont* font)
    : CGViewContainer(size, frame) {
    setTransparency(true);
    const double W = size.getWidth(), H = size.getHeight();
    char name[256] = {};
    if (editor) editor->getParameterName(int32_t(t), name, sizeof name);
    // Only a to z are raised, so digits and the bytes of multi-byte characters stay as they are.
    // Without an editor the name is empty.
    for (char* p = name; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    // The lower row is measured from the bottom edge: a block 60 high has it at 35 to 55.
    const CRect top(0, 3, 75, 20), bottom(0, H - 25, 75, H - 5);
    onSwitch = new CTextValueButton(top, l, t, name, nullptr, font, false, 0, 0, kOnColour, true, false, kOffColour);
    frequencyText = valueOver(top, l, t + 1, editor, font);
    // Shares tag t + 1 with the frequency text, so both stand for the same parameter.
    fader = new SLineFader(CRect(0, 23, W, 40), l, t + 1, nullptr, 0, nFader::kStyleHorizontal, false, kLineColour);
    slopeLabel = new CStaticTextLabel(bottom, "SLOPE", font, 0, kTextSize, kLabelColour);
    slope = valueOver(bottom, l, t + 2, editor, font);
}

FilterControlBlock::~FilterControlBlock() {
    for (CView* v : parts())
        if (v && !isChild(v)) v->forget();
}

std::array<CView*, 5> FilterControlBlock::parts() const {
    // The switch comes before the frequency text and the slope label before the slope, because the
    // views of each pair overlap and the value has to lie on top.
    return {onSwitch, slopeLabel, frequencyText, slope, fader};
}

bool FilterControlBlock::attached(CView* parent) {
    CGViewContainer::attached(parent);
    for (CView* v : parts())
        if (v && !isChild(v)) addView(v);
    return true;
}

bool FilterControlBlock::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "FilterControlBlock") == 0) || CGViewContainer::isTypeOf(type);
}

FilterControlBlock2::FilterControlBlock2(const CRect& size, CControlListener* l, long t, CFrame* frame,
                                         iWidgetEditor* editor, const TTFont* font)
    : FilterControlBlock(size, l, t, frame, editor, font) {
    const double W = size.getWidth(), H = size.getHeight();
    // The text isn't a child yet, so the block still holds it and must let it go. The pointer has
    // to be replaced as well, since parts() and the destructor read it.
    slope->forget();
    // The min and max keep the left edge from passing the right one: W = 120 gives 70 to 120, W =
    // 50 gives 50 to 70.
    slope = new nOptionMenuFilterSlope(CRect(std::min(70.0, W), H - 25, std::max(70.0, W), H - 5), l, t + 2, font,
                                       float(kMenuTextSize), editor);
}

bool FilterControlBlock2::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "FilterControlBlock2") == 0) || FilterControlBlock::isTypeOf(type);
}
