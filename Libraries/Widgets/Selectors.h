// Small selectors of the composite rows and table rows: five accidental
// cells that each toggle between a sharp and a flat name (the value is the
// bit mask of flat cells), and a text that steps through a few choices on
// each click. UI thread under the view lock.
#pragma once

#include <cstdint>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/CControl.h"

class CDIB;
class iWidgetEditor;

class AccidentalSelector : public VSTGUI::CControl {
public:
    AccidentalSelector(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font);
    AccidentalSelector(const AccidentalSelector& other);
    ~AccidentalSelector() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new AccidentalSelector(*this); }
    // The name cell i shows now.
    const char* cellText(int i) const;
    // The cell under x, clamped to 0..4.
    int cellAt(VSTGUI::CCoord x) const;

private:
    const TTFont* font;
    CDIB* slots[5] = {};
};

class nSelector : public VSTGUI::CControl, public nCanDisable {
public:
    nSelector(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, iWidgetEditor* editor,
              const TTFont* font, int fontSize, uint32_t colour, int alignment, int choiceCount);
    nSelector(const nSelector& other);
    ~nSelector() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void setValue(float value) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new nSelector(*this); }
    const char* getText() const { return text; }
    void setColour(uint32_t c);
    uint32_t getColour() const { return colour; }

private:
    void refreshText();
    int choiceCount;
    char text[256] = {};
    const TTFont* font;
    CDIB* slot = nullptr;
    iWidgetEditor* editor;
    int fontSize;
    uint32_t colour;
    int alignment;
};
