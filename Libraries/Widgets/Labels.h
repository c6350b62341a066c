// The texts the layouts show without editing them: the plain label, the
// two-colour title, the one-shot section label and the label whose text other
// threads hand over (table cells, step numbers). Drawn with the framework's
// text renderer into label-cache slots. UI thread under the view lock, except
// QuexTextLabel::setPendingText (any thread).
#pragma once

#include <atomic>
#include <string>

#include "Libraries/TrueType/Text.h"
#include "platform/gui/CControl.h"

class CStaticTextLabel : public VSTGUI::CControl {
public:
    CStaticTextLabel(const VSTGUI::CRect& size, const char* text, const TTFont* font, int alignment, int textSize,
                     uint32_t colour, float textOption = 0, float verticalOffset = 0);
    CStaticTextLabel(const CStaticTextLabel& other);
    ~CStaticTextLabel() override;

    void draw(VSTGUI::CDrawContext* context) override;
    bool isTypeOf(const char* type) const override;
    // A plain label with the same settings and text and empty slots.
    VSTGUI::CView* newCopy() const override;

    void setText(const char* text);
    const char* getText() const { return text.c_str(); }
    uint32_t getColour() const { return colour; }

protected:
    std::string text;
    const TTFont* font;
    CDIB* slot = nullptr;
    int alignment;
    int textSize;
    uint32_t colour;
    float textOption;
    float verticalOffset;
};

// Draws the first occurrence of the highlight text in a second colour.
class CTitleLabel : public CStaticTextLabel {
public:
    CTitleLabel(const VSTGUI::CRect& size, const char* text, const char* highlight, const TTFont* font, int textSize,
                uint32_t colour, uint32_t highlightColour);
    ~CTitleLabel() override;
    void draw(VSTGUI::CDrawContext* context) override;

    static constexpr size_t kPartBytes = 256; // before and after the highlight, with the terminator

protected:
    std::string highlight;
    int titleSize;
    uint32_t titleColour, highlightColour;
    CDIB* slots[3] = {};
};

// A small label that reports its own value once per left press.
class nSectionLabel : public CStaticTextLabel {
public:
    nSectionLabel(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int value, const char* text,
                  const TTFont* font, uint32_t background);
    ~nSectionLabel() override = default;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;

    static constexpr uint32_t kActiveColour = 0xFF808080, kIdleColour = 0xFF8BAFC6;

protected:
    int ownValue;
    uint32_t background; // 0xRRGGBB
};

// A label whose text other threads replace through a pending slot.
class QuexTextLabel : public CStaticTextLabel {
public:
    QuexTextLabel(const VSTGUI::CRect& size, const char* text, const TTFont* font, int alignment, int textSize,
                  uint32_t colour, float textOption = 0, float verticalOffset = 0)
        : CStaticTextLabel(size, text, font, alignment, textSize, colour, textOption, verticalOffset) {}
    ~QuexTextLabel() override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool isDirty() const override;
    // Any thread: copies the text, swaps it into the pending slot (freeing an
    // undrawn one) and asks the frame for a pass. Touches only atomics.
    void setPendingText(const char* text);
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;

protected:
    std::atomic<char*> pending{nullptr};
    std::atomic<VSTGUI::CFrame*> handoverFrame{nullptr}; // the frame to wake, read by other threads
};

// The tuning table's step-number cells, found by class.
class StepLabel : public QuexTextLabel {
public:
    using QuexTextLabel::QuexTextLabel;
};
