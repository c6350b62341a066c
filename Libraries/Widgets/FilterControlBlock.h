// A filter's controls in one block: the on switch (its tag t) with the
// frequency value over it and the frequency fader (t + 1) below, and the
// slope (t + 2) at the bottom, as a value text or, in FilterControlBlock2,
// as the slope menu. The children are built with the block and become its
// views when it is attached. UI thread under the view lock.
#pragma once

#include <array>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControlListener.h"

class CStaticTextLabel;
class CTTText;
class CTextValueButton;
class SLineFader;
class iWidgetEditor;

class FilterControlBlock : public CGViewContainer {
public:
    static constexpr uint32_t kOnColour = 0x5785A6, kOffColour = 0x4A4A4A, kLabelColour = 0x848484,
                              kUnitColour = 0x2E6288, kLineColour = 0x4E9ACC;
    static constexpr int kTextSize = 12;

    FilterControlBlock(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CFrame* frame,
                       iWidgetEditor* editor, const TTFont* font);
    ~FilterControlBlock() override;

    bool attached(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;

    CTextValueButton* getSwitch() const { return onSwitch; }
    CTTText* getFrequencyText() const { return frequencyText; }
    SLineFader* getFader() const { return fader; }
    CStaticTextLabel* getSlopeLabel() const { return slopeLabel; }
    // The slope's value text, or the slope menu of FilterControlBlock2.
    VSTGUI::CControl* getSlope() const { return slope; }

protected:
    // The views in the order they are added (later ones lie on top).
    std::array<VSTGUI::CView*, 5> parts() const;

    CTextValueButton* onSwitch = nullptr;
    CStaticTextLabel* slopeLabel = nullptr;
    CTTText* frequencyText = nullptr;
    VSTGUI::CControl* slope = nullptr;
    SLineFader* fader = nullptr;
};

class FilterControlBlock2 : public FilterControlBlock {
public:
    static constexpr int kMenuTextSize = 11;

    FilterControlBlock2(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                        VSTGUI::CFrame* frame, iWidgetEditor* editor, const TTFont* font);
    bool isTypeOf(const char* type) const override;
};
