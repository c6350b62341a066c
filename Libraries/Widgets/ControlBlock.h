// A labelled effect parameter: a caption, the value text and a line fader
// along the bottom, in a standard or a compact look. The children are built
// with the block and become its views when it is attached. UI thread under
// the view lock.
#pragma once

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControlListener.h"

class CStaticTextLabel;
class CTTText;
class SLineFader;
class iWidgetEditor;

class ControlBlock : public CGViewContainer {
public:
    enum Setup { kStandard = 0, kCompact = 1 };
    static constexpr double kRowHeight = 20;
    static constexpr uint32_t kGreyColour = 0x848484, kLineColour = 0x4E9ACC, kCompactColour = 0x5785A6,
                              kEditColour = 0x2E6288;

    // label: the caption, or the editor's name of the tag when null. markers:
    // the fader's Alt snapping values. travel: the drag of a full sweep in
    // block widths. A setup other than standard or compact builds no children.
    ControlBlock(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CFrame* frame,
                 iWidgetEditor* editor, const TTFont* font, const char* label, int setup, const char* markers,
                 float travel, float fontSize, float step, int numSteps);
    ~ControlBlock() override;

    bool attached(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;

    // Step width and count of the value text.
    virtual void setSteps(float step, int numSteps);
    // Comma-separated values drawn as marks on the fader.
    virtual void setMarkers(const char* text);

    CStaticTextLabel* getLabel() const { return label; }
    CTTText* getValueText() const { return valueText; }
    SLineFader* getFader() const { return fader; }

private:
    CStaticTextLabel* label = nullptr;
    CTTText* valueText = nullptr;
    SLineFader* fader = nullptr;
};
