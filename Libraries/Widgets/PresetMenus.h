// The two preset menus that show the current preset's name in a field of
// their own: CPresetMenu with a pixel-font field, CTTPresetMenu with a value
// text. A left click pops up the presets; a right click (or Apple with the
// left button) opens the name for typing. UI thread under the view lock.
#pragma once

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CEQText.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/Capabilities.h"

class CDIB;

class CPresetMenu : public CPresetSubMenu, public CHighlightControl {
public:
    CPresetMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, CDIB* glyphStrip,
                VSTGUI::CBitmap* background);
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool attached(VSTGUI::CView* parent) override;
    void setValue(float value) override;
    void setPresetName(const char* text) override;
    bool isTypeOf(const char* type) const override;
    CEQText& getNameField() { return nameField; }

private:
    CEQText nameField;
};

class CTTPresetMenu : public CPresetSubMenu, public CHighlightControl {
public:
    // ignored: a value the menu does not use.
    CTTPresetMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, long ignored,
                  const TTFont* font);
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void takeFocus() override;
    bool attached(VSTGUI::CView* parent) override;
    void setValue(float value) override;
    void setPresetName(const char* text) override;
    bool isTypeOf(const char* type) const override;
    CTTText& getNameField() { return nameField; }

private:
    CTTText nameField;
};
