// The setup list: four items ("Advanced DSP", "Instance Prefs", "Global
// Prefs", "About/Credits"); a press selects one. UI thread and the drawing
// thread, under the view lock.
#pragma once

#include <string>

#include "Libraries/TrueType/FontCache.h"
#include "platform/gui/CControl.h"

class CDIB;

class SetupWindow : public VSTGUI::CControl {
public:
    static constexpr int kItems = 4;
    SetupWindow(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font);
    ~SetupWindow() override;
    SetupWindow(const SetupWindow&) = delete;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return nullptr; }
    // -1 selects the last item.
    void selectItem(int index);
    const char* getItemText(int i) const { return i >= 0 && i < kItems ? items[i].c_str() : ""; }

private:
    void select(int index);
    std::string items[kItems] = {"Advanced DSP", "Instance Prefs", "Global Prefs", "About/Credits"};
    const TTFont* font;
    CDIB* slots[kItems] = {};
};
