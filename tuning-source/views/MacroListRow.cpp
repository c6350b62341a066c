/*
 * Keeps a row's value cell in step with its macro's type. A text cell is swapped for a fader in
 * place, while the opposite change returns false for the caller to rebuild. A cell of the right
 * kind then takes its tag, its bipolar or default setting, and its value.
 */
#include "tuning-source/views/MacroListRow.h"

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/LineFader.h"
#include "tuning-source/macros/Macro.h"

using namespace VSTGUI;

namespace zirade {

namespace {

bool isTextType(int type) {
    return type == kMacroKindSwitch || type == kMacroKindTranspose || type == kMacroKindRefFreqStep;
}

// Types whose value has no centre to grow from.
bool mayBeBipolar(int type) {
    return !isTextType(type) && type != kMacroKindScaleMorph && type != kMacroKindSnapToRatio;
}

} // namespace

bool MacroListRow::fitValueCell(size_t cell, int type, int polarity, long tag, float value, float textDefault) {
    if (cell >= cells.size()) return true;
    CView* old = cells[cell];
    const bool text = isTextType(type);
    if (text != (dynamic_cast<CTTText*>(old) != nullptr)) {
        // Nothing has been changed at this point, so the old fader keeps its tag and value until
        // the rebuild.
        if (text) return false;
        // The frame is copied before removeView drops the old cell; the fader is inset by 5 at top
        // and bottom.
        CRect box = old->getViewSize();
        box.top += 5;
        box.bottom -= 5;
        auto* fader = new SLineFader(box, listener, tag, nullptr, 0xff090b0d, 0, false, 0xff4ca0df);
        fader->setDefaultValue(0.5f);
        removeView(old, true);
        cells[cell] = fader;
        addView(fader);
        setDirty(true);
    }
    auto* control = dynamic_cast<CControl*>(cells[cell]);
    if (!control) return true;
    control->setTag(tag);
    if (auto* fader = dynamic_cast<SLineFader*>(control)) fader->setBipolar(polarity == 2 && mayBeBipolar(type));
    else control->setDefaultValue(textDefault);
    control->setValue(value);
    return true;
}

} // namespace zirade
