// Value texts for particular places: tuning values (ratios keep their '/'),
// read-only note texts, a text whose modified drag moves a second "snapped"
// parameter, and a large label that fits itself. UI thread, under the
// frame's view lock (remeasure may be raised from any thread).
#pragma once

#include <atomic>
#include <string>

#include "Libraries/Widgets/CTTText.h"

class CTuningTTText : public CTTText, public nCanMouseoverTooltip {
public:
    CTuningTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, iWidgetEditor* editor,
                  const TTFont* font, int alignment, int fontSize, uint32_t numberColour, uint32_t unitColour,
                  double coarseSpeed, double fineSpeed);
    CTuningTTText(const CTuningTTText& other);
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    void looseFocus() override;
    void setValue(float value) override;
    void setNumberColour(uint32_t c) override { numberColour = c; }
    bool isNumberChar(char c) const override;
    bool isDirty() const override;
    VSTGUI::CView* newCopy() const override { return new CTuningTTText(*this); }
    bool wantsTooltip() override { return fitWithEllipsis && truncated; }
    int getTooltipTag() override { return int(getTag()); }
    void setForceCommit(bool on) { forceCommit = on; }
    bool isTruncated() const { return truncated; }
    // The whole text of the last fit, for the tooltip while shortened.
    const std::string& getFullText() const { return fullText; }

    bool fitWithEllipsis = false;

protected:
    bool truncated = false;
    std::string fullText;
    std::atomic<bool> remeasure{false};
};

class CNoteTTText : public CTTText {
public:
    using CTTText::CTTText;
    void draw(VSTGUI::CDrawContext* context) override;
    void setNumberColour(uint32_t c) override { numberColour = c; }
    VSTGUI::CView* newCopy() const override { return new CNoteTTText(*this); }
};

class nSnappedTTText : public CTTText {
public:
    nSnappedTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int snapTag,
                   iWidgetEditor* editor, const TTFont* font, int alignment, bool toggleDefault, float step,
                   int numSteps, int snapMode);
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    using CTTText::onWheel;
    void setValue(float value) override;
    virtual void takeSnapReference() { snapReference = value; }
    VSTGUI::CView* newCopy() const override { return new nSnappedTTText(*this); }
    float getSnapReference() const { return snapReference; }

protected:
    bool isSnapGesture(long buttons) const;
    // One valueChanged under the snap tag.
    void reportSnapped();
    float snapReference = -1.0f;
    int snapTag;
    int snapMode;
};

// A large label: the main text at the largest size from 30 down to 20 that
// fits, shortened with an ellipsis below that; or the second text while the
// value is not 0.
class CBigLabel : public CTTText {
public:
    CBigLabel(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, int clickTag, const TTFont* font,
              bool editable);
    CBigLabel(const CBigLabel& other);
    ~CBigLabel() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint&, const float&, const long&) override { return true; }
    using CTTText::onWheel;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CBigLabel(*this); }
    void setText(const char* text);
    void setSecondText(const char* text);
    const char* getShownText() const;
    float getFittedSize() const { return fittedSize; }

    static constexpr uint32_t kColour = 0x848484;

protected:
    void commitText(const std::string& typed) override;
    char mainText[256] = {};
    char secondText[256] = {};
    char shortText[256] = {};
    float fittedSize = 30;
    CDIB* caches[2] = {};
    bool editable;
    int clickTag;
};
