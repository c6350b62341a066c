// Two-state buttons that show a word or an icon glyph: a click flips the
// value between 0 and 1 (or, in toggle-off mode, between a target and the
// value held before) and tells the listener. Variants: a momentary one, one
// showing two choices side by side, the bypass and link icon buttons, and a
// framed box (nStrokedTextValueButton.h). UI thread under the view lock;
// only the dash-separated button's second text may come from another thread,
// handed to its next draw by atomic exchange.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/CControl.h"

class CDIB;

class CTextValueButton : public VSTGUI::CControl,
                         public CHighlightControl,
                         public nCanDisable,
                         public nCanMIDILearn,
                         public nCanLink {
public:
    CTextValueButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const char* offText,
                     const char* onText, const TTFont* font, bool bright, int xOffset, int alignment,
                     uint32_t onColour, bool dualColour, bool toggleOff, uint32_t dimColour);
    CTextValueButton(const CTextValueButton& other);
    ~CTextValueButton() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CTextValueButton(*this); }

    void setDisabled(bool on) override;
    void setMIDILearn(bool on) override;
    void setLinked(bool on) override;

    // The text and colour of the current state.
    const char* shownText() const;
    // The text either state shows, whatever the current value.
    const char* stateText(bool on) const { return on && hasOnText ? onText.c_str() : offText.c_str(); }
    virtual uint32_t shownColour() const;
    uint32_t getOffColour() const { return offColour; }
    void setColours(uint32_t on, uint32_t off) {
        onColour = on;
        offColour = off;
        setDirty(true);
    }

protected:
    void releaseSlots();
    std::string offText, onText;
    bool hasOffText, hasOnText;
    const TTFont* font;
    int alignment;
    uint32_t onColour, offColour;
    int xOffset;
    CDIB* offSlot = nullptr;
    CDIB* onSlot = nullptr;
    bool toggleOff;
    float savedValue = 1.0f;
};

// Momentary: 1 while held inside, reported at the release, then 0. A press
// on a disabled button is taken and ignored.
class CTextValueKickButton : public CTextValueButton {
public:
    using CTextValueButton::CTextValueButton;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    // A wheel turn kicks once (1 then 0) instead of flipping, so the button
    // never stays at 1.
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    using CTextValueButton::onWheel;
    VSTGUI::CView* newCopy() const override { return new CTextValueKickButton(*this); }

private:
    bool held = false;
};

// The bypass switch: an icon glyph on a fill that shows the state.
class nBypassButton : public CTextValueButton {
public:
    nBypassButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                  uint32_t textColour, VSTGUI::CColor offFill, VSTGUI::CColor onFill, int fontSize);
    void draw(VSTGUI::CDrawContext* context) override;
    uint32_t shownColour() const override;
    VSTGUI::CView* newCopy() const override { return new nBypassButton(*this); }
    void setOnColour(uint32_t c) {
        onColour = c;
        setDirty(true);
    }

    VSTGUI::CColor offFill, onFill;
    int fontSize;
};

// The chain icon: linked in its colour, unlinked in grey.
class nLinkIconButton : public CTextValueButton {
public:
    nLinkIconButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                    uint32_t colour, uint32_t unlinkedColour);
    void draw(VSTGUI::CDrawContext* context) override;
    uint32_t shownColour() const override;
    VSTGUI::CView* newCopy() const override { return new nLinkIconButton(*this); }

    uint32_t unlinkedColour;
};

// "prefix first : second": the chosen one bright. Layout mode 0 left to
// right, 2 right to left, anything else draws nothing.
class CDashSeparatedTextValueButton : public CTextValueButton {
public:
    CDashSeparatedTextValueButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                                  const TTFont* font, const char* prefix, const char* first, const char* second,
                                  int layoutMode, float fontSize);
    CDashSeparatedTextValueButton(const CDashSeparatedTextValueButton& other);
    ~CDashSeparatedTextValueButton() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CView* newCopy() const override { return new CDashSeparatedTextValueButton(*this); }
    // Any thread: the second choice shown from the next draw on.
    void setSecondText(const char* text);
    const std::string& getSecondText() const { return secondText; }
    uint32_t brightColour() const;

private:
    std::string secondText;
    std::atomic<std::string*> pendingSecond{nullptr};
    CDIB* prefixSlot = nullptr;
    CDIB* separatorSlot = nullptr;
    float fontSize;
    int layoutMode;
};
