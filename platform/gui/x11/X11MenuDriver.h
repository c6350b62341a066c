// Popup menus on X11: each level is an override-redirect window drawn in
// software, run inside a ModalSession. Mouse: hover highlights and opens
// sub-menus, a release on an entry chooses, a press outside cancels. Keys: Up,
// Down, Left, Right, Return, Escape. UI thread only.
#pragma once

#include <functional>

#include "platform/gui/COptionMenu.h"

namespace VSTGUI::x11 {

class X11MenuDriver : public MenuDriver {
public:
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override;

    static constexpr int kItemHeight = 18;
    static constexpr int kMinWidth = 120;
    // Called with each menu window once it is shown (tests take screenshots).
    std::function<void(unsigned long window)> shownHook;
};

} // namespace VSTGUI::x11
