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

class CFrame;
class COptionMenu;

class MenuDriver {
public:
    virtual ~MenuDriver() = default;
    // The path of entry indices chosen (through sub-menus), or empty for a cancel.
    virtual std::vector<long> popup(COptionMenu& menu, const CPoint& where) = 0;
    // Closes the popup of menu while it is open (its popup call then answers a cancel).
    virtual void close(COptionMenu& menu) { (void)menu; }
};
void setMenuDriver(MenuDriver* driver); // null: every popup is cancelled
MenuDriver* getMenuDriver();

// Process-wide, empty at load: called with the menu's frame and the popup's
// anchor (frame coordinates times the frame's pixel scale) before the driver
// gets it, and may scale it (a zoomed frame turns view units into window
// pixels); the same factor sizes the popup. UI thread.
using PopupPositionHook = void (*)(CFrame* frame, CPoint& where);
extern PopupPositionHook popupPositionHook;

// Answers popups from a queue of scripted paths; an empty path cancels. Each
// popup is recorded as `popup TAG "A|-|*B|C>"` (`*` checked, `-` separator,
// `>` sub-menu) and each close as `close TAG`.
class ScriptedMenuDriver : public MenuDriver {
public:
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override;
    void close(COptionMenu& menu) override;
    std::deque<std::vector<long>> answers;
    std::vector<std::string> record;
    int popups = 0;
};
// The entries of a menu as the scripted driver records them: "A|-|*B|C>".
std::string describeMenuEntries(const COptionMenu& menu);

// Style bits that change what a popup shows (docs/platform-notes.md):
// kMenuCheckCurrent alone marks the current entry; with kMenuOwnChecks the
// entries keep the marks checkEntry gave them; kMenuCurrentUnderAnchor opens
// the popup with the current entry under the anchor. Other bits show nothing.
enum COptionMenuStyle : long {
    kMenuOwnChecks = 0x001,
    kMenuCurrentUnderAnchor = 0x200,
    kMenuCheckCurrent = 0x400,
};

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
    // Whether the popup shows the entry checked (by the style bits above).
    bool isCheckEntry(long index) const;
    // The popup should place the current entry under its anchor point.
    bool opensAtCurrent() const { return (style & kMenuCurrentUnderAnchor) != 0; }
    bool isPopupOpen() const { return popped; }
    // Window pixels per view unit of the open popup (the factor its anchor was
    // scaled by): drivers draw the popup's rows at this size.
    float getPopupScale() const { return popupScale; }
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
    // Opens the popup; a choice reaches the listener with the menu that holds
    // the entry as control and the entry's index as its value.
    void takeFocus() override;
    // Closes an open popup (a cancel).
    void looseFocus() override;
    bool isTypeOf(const char* type) const override;

protected:
    // The edit gesture of a press lasts until its popup session ends, chosen
    // or cancelled; endPressGesture does nothing when none is open.
    void beginPressGesture();
    void endPressGesture();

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
    float popupScale = 1;
    bool closeRequested = false;
    bool pressGesture = false;
};

} // namespace VSTGUI
