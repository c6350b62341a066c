// A popup menu control: entries ("-" is a separator), sub-menus, check marks
// and the chosen entry as its value. A left click pops the menu up through the
// process-wide MenuDriver (the window back end, or a scripted one in tests).
// UI thread under the view lock.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/gui/CParamDisplay.h"

namespace VSTGUI {

class COptionMenu;

class MenuDriver {
public:
    virtual ~MenuDriver() = default;
    // The path of entry indices chosen (through sub-menus), or empty for a cancel.
    virtual std::vector<long> popup(COptionMenu& menu, const CPoint& where) = 0;
};
void setMenuDriver(MenuDriver* driver); // null: every popup is cancelled
MenuDriver* getMenuDriver();

// Answers popups from a queue of scripted paths; an empty path cancels.
class ScriptedMenuDriver : public MenuDriver {
public:
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override;
    std::deque<std::vector<long>> answers;
    int popups = 0;
};

enum COptionMenuStyle : long { kMultipleCheckStyle = 1 << 8 };

class COptionMenu : public CParamDisplay {
public:
    COptionMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background = nullptr,
                CBitmap* bgWhenClick = nullptr, long style = 0);
    ~COptionMenu() override;

    bool addEntry(const char* title, long index = -1);
    bool addEntry(COptionMenu* subMenu, const char* title); // takes a reference
    bool addSeparator(long index = -1) { return addEntry("-", index); }
    bool removeEntry(long index);
    bool removeAllEntry();
    long getNbEntries() const { return long(entries.size()); }
    const char* getEntry(long index) const;
    bool isSeparator(long index) const;
    COptionMenu* getSubMenu(long index) const;
    bool setCurrent(long index);
    long getCurrent() const { return long(value); }
    bool checkEntry(long index, bool checked);
    bool isCheckEntry(long index) const;
    bool setEntryEnabled(long index, bool enabled);
    bool isEntryEnabled(long index) const;
    // After a popup: the chosen index in the menu that held it, and that menu.
    long getLastResult() const { return lastResult; }
    COptionMenu* getLastItemMenu(long& idx) const {
        idx = lastResult;
        return lastMenu;
    }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    void takeFocus() override;
    bool isTypeOf(const char* type) const override;

private:
    struct Entry {
        std::string title;
        COptionMenu* subMenu = nullptr;
        bool checked = false;
        bool enabled = true;
    };
    std::vector<Entry> entries;
    CBitmap* bgWhenClick;
    long lastResult = -1;
    COptionMenu* lastMenu = nullptr;
    bool popped = false;
};

} // namespace VSTGUI
