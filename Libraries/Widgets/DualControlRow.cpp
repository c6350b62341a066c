/*
 * Lays out a caption in the left half of the row and up to two value texts with a link button in
 * the right half. The constructor picks plain or snapped texts and creates the views, and
 * attached() makes them children. The second text edits the tag right after the first one's, so
 * the two parameters must be neighbours.
 */
#include "Libraries/Widgets/DualControlRow.h"

#include <cstring>
#include <string>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"

using namespace VSTGUI;

nQuexDualControlText::nQuexDualControlText(const CRect& size, CControlListener* l, long tag, long linkTag,
                                           CFrame* frame, iWidgetEditor* editor, const TTFont* font,
                                           const char* labelText, bool toggleDefault, float step, int numSteps,
                                           long snapTag, bool single)
    : CGViewContainer(size, frame) {
    setTransparency(true);
    const double h = size.getWidth() / 2;
    auto make = [&](const CRect& r, long t, long snap) -> CTTText* {
        // The test reads the row's snapTag, not the snap argument: with -1 the second text is
        // passed 0 but is still a plain one.
        if (snapTag == -1)
            return new CTTText(r, l, t, editor, font, 1, int(widgets::standardFontSize), 0xFF8BAFC6, toggleDefault,
                               1.0, 0.1, 0xFF4CA0DF, step, numSteps, false);
        return new nSnappedTTText(r, l, t, int(snap), editor, font, 1, toggleDefault, step, numSteps, 2);
    };
    // With width 200 the first text spans 106 to 143, the button 143 to 161 and the second text
    // 161 to 197. The offsets are fixed, so a row narrower than 194 does not hold the second text.
    first = make(CRect(h + 6, 0, h + 43, 20), tag, snapTag);
    if (linkTag != -1) linkButton = new nLinkIconButton(CRect(h + 43, 0, h + 61, 20), l, linkTag, font, 0xFF8BAFC6, 0xFF808080);
    if (!single) second = make(CRect(h + 61, 0, h + 97, 20), tag + 1, snapTag + 1);
    char caption[256];
    // 253 leaves three bytes of the buffer for the "  :" suffix. A null label leaves the suffix
    // alone as caption.
    copyTextCut(caption, 253, labelText ? labelText : "");
    std::strcat(caption, "  :");
    label = new CStaticTextLabel(h > 0 ? CRect(0, 0, h, 20) : CRect(h, 0, 0, 20), caption, font, 2,
                                 int(widgets::standardFontSize), 0xFF808080);
}

nQuexDualControlText::~nQuexDualControlText() {
    // Only views that were not added are released here; the container releases its children.
    for (CView* v : {static_cast<CView*>(label), static_cast<CView*>(first), static_cast<CView*>(second),
                     static_cast<CView*>(linkButton)})
        if (v && !isChild(v)) v->forget();
}

bool nQuexDualControlText::attached(CView* parent) {
    CGViewContainer::attached(parent);
    for (CView* v : {static_cast<CView*>(label), static_cast<CView*>(first), static_cast<CView*>(second),
                     static_cast<CView*>(linkButton)})
        if (v && !isChild(v)) addView(v);
    return true;
}

void nQuexDualControlText::setSteps(float step, int numSteps) {
    // second is null in a single row.
    for (CTTText* t : {first, second})
        if (t) t->setSteps(step, numSteps, 1.0f);
}

bool nQuexDualControlText::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "nQuexDualControlText") == 0) || CGViewContainer::isTypeOf(type);
}
