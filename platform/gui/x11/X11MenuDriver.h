// Popup menus on X11: each level is an override-redirect window drawn in
// software, run inside a ModalSession. Mouse: hover highlights and opens
// sub-menus, a release on an entry chooses, a press outside cancels. Keys: Up,
// Down, Left, Right, Return, Escape. A menu whose style opens at the current
// entry places that entry under the anchor and starts with it highlighted.
// Levels stay within the frame's window, or within the screen on an axis where
// the window is too small; a sub-menu without room on its parent's right
// opens on its left.
// A level taller than the screen shows what fits between two arrow strips and
// scrolls by the wheel, by pressing or resting on an arrow, and with the keys.
// Every level is drawn at the menu's popup scale (the frame's, in window pixels
// per view unit); the sizes below are in view units.
// UI thread only.
#pragma once

#include <functional>

#include "platform/gui/COptionMenu.h"

namespace VSTGUI::x11 {

class X11MenuDriver : public MenuDriver {
public:
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override;
    // From the UI thread while the popup of menu is open (a control losing the
    // focus inside the session): the session ends as a cancel.
    void close(COptionMenu& menu) override;

    static constexpr int kItemHeight = 18;
    static constexpr int kMinWidth = 120;
    static constexpr int kArrowHeight = 18;  // each scroll arrow strip
    static constexpr long kWheelRows = 3;    // entries one wheel step scrolls
    static constexpr int kAutoScrollMs = 60; // one entry per this while resting on an arrow
    // Called with each menu window once it is shown (tests take screenshots).
    std::function<void(unsigned long window)> shownHook;

private:
    COptionMenu* openMenu = nullptr;
    bool closeRequested = false;
};

} // namespace VSTGUI::x11
