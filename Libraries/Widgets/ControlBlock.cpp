/*
 * Builds a caption, a value text and a line fader for one parameter; the text and the fader share
 * a tag and a listener, so both edit the same value. The constructor only creates the views, and
 * attached() hands them to the container, which holds them from then on. Later calls for steps and
 * markers are passed on to the value text and the fader.
 */
#include "Libraries/Widgets/ControlBlock.h"

#include <cstring>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/WidgetHelpers.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/iWidgetEditor.h"

using namespace VSTGUI;

ControlBlock::ControlBlock(const CRect& size, CControlListener* l, long tag, CFrame* frame, iWidgetEditor* editor,
                           const TTFont* font, const char* labelText, int setup, const char* markers, float travel,
                           float fontSize, float step, int numSteps)
    : CGViewContainer(size, frame) {
    setTransparency(true);
    // Any other setup leaves all three pointers null, so the destructor, attached() and the
    // setters test them before use.
    if (setup != kStandard && setup != kCompact) return;
    const bool compact = setup == kCompact;
    const double W = size.getWidth(), H = size.getHeight();
    char caption[256];
    caption[0] = 0;
    if (labelText) copyTextCut(caption, sizeof caption, labelText);
    else if (editor) editor->getParameterName(int32_t(tag), caption, sizeof caption);
    // Only the standard look is put in capitals, and only a to z change; other bytes stay as they
    // are.
    if (!compact)
        for (char* p = caption; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
    const CRect row(0, 0, W, kRowHeight);
    if (compact) {
        label = new CStaticTextLabel(row, caption, font, 0, 10, kCompactColour);
        // The value text takes the last 60 pixels of the row: 140 to 200 in a block 200 wide.
        valueText = new CTTText(CRect(W - 60, 0, W, kRowHeight), l, tag, editor, font, 0, 10, kCompactColour, false,
                                1.0, 0.1, kEditColour, step, numSteps, true);
    } else {
        label = new CStaticTextLabel(row, caption, font, 0, int(widgets::standardFontSize), kGreyColour);
        valueText = new CTTText(row, l, tag, editor, font, 2, int(fontSize), kLineColour, false, 1.0, 0.1,
                                kEditColour, step, numSteps, true);
    }
    fader = new SLineFader(CRect(0, H - double(widgets::largeFontSize), W, H), l, tag, markers, 0,
                           nFader::kStyleHorizontal, false, kLineColour);
    fader->travelFactor = travel;
}

ControlBlock::~ControlBlock() {
    // A view that was not added has no other holder, so its reference is given up here. Forgetting
    // an added child as well would release it twice.
    for (CView* v : {static_cast<CView*>(label), static_cast<CView*>(valueText), static_cast<CView*>(fader)})
        if (v && !isChild(v)) v->forget();
}

bool ControlBlock::attached(CView* parent) {
    CGViewContainer::attached(parent);
    // The isChild test keeps a repeated attach from adding a view twice.
    for (CView* v : {static_cast<CView*>(label), static_cast<CView*>(valueText), static_cast<CView*>(fader)})
        if (v && !isChild(v)) addView(v);
    return true;
}

bool ControlBlock::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ControlBlock") == 0) || CGViewContainer::isTypeOf(type);
}

void ControlBlock::setSteps(float step, int numSteps) {
    if (valueText) valueText->setSteps(step, numSteps, 1.0f);
}

void ControlBlock::setMarkers(const char* text) {
    if (fader) fader->setMarkers(text);
}
