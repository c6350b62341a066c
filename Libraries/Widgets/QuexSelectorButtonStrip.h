// A strip of mutually exclusive text buttons (the editor's page selector);
// the value is the index of the selected button. A new size is applied by
// the next draw. UI thread under the view lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CControl.h"

class CDIB;

class QuexSelectorButtonStrip : public VSTGUI::CControl {
public:
    // indicator: 1 a band at the top of the selected button, 0 at its bottom, -1 none (OpenGL only).
    QuexSelectorButtonStrip(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int numButtons,
                            const char* text, const TTFont* font, uint32_t selectedTextColour, uint32_t textColour,
                            uint32_t fill, int indicator, int fontSize, float textOffset, uint32_t selectedFill);
    QuexSelectorButtonStrip(const QuexSelectorButtonStrip& other);
    ~QuexSelectorButtonStrip() override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& rect) const override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new QuexSelectorButtonStrip(*this); }
    const std::vector<std::string>& getLabels() const { return labels; }
    int getNumButtons() const { return numButtons; }

private:
    std::unique_ptr<CDIB> background, selectedBackground;
    std::vector<CDIB*> labelSlots;
    int numButtons;
    int fontSize;
    uint32_t selectedTextColour, textColour, fill, selectedFill;
    int indicator;
    bool geometryPending = false;
    VSTGUI::CRect pendingSize;
    std::vector<std::string> labels;
    const TTFont* font;
    float textOffset;
};
