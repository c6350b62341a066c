// A label that toggles its value 0/1 on a press and reads "MUTE" while the
// pointer is over it and the value is 0. UI thread.
#pragma once

#include "Libraries/Widgets/Labels.h"

class MuteButton : public CStaticTextLabel {
public:
    static constexpr uint32_t kActiveColour = 0x404040, kIdleColour = 0x848484;

    MuteButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const char* text,
               const TTFont* font);
    MuteButton(const MuteButton& other) = default;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseEntered(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseExited(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new MuteButton(*this); }

    bool isHovered() const { return hover; }
    // What draw shows, and in which colour.
    const char* shownText() const;
    uint32_t shownColour() const;

private:
    bool hover = false;
};
