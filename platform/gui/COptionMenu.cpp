#include "platform/gui/COptionMenu.h"

#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

namespace {
MenuDriver* menuDriver = nullptr;
}
void setMenuDriver(MenuDriver* d) { menuDriver = d; }
MenuDriver* getMenuDriver() { return menuDriver; }

std::vector<long> ScriptedMenuDriver::popup(COptionMenu&, const CPoint&) {
    ++popups;
    if (answers.empty()) return {};
    auto a = answers.front();
    answers.pop_front();
    return a;
}

COptionMenu::COptionMenu(const CRect& size, CControlListener* l, long t, CBitmap* background, CBitmap* bgClick,
                         long st)
    : CParamDisplay(size, background, st), bgWhenClick(bgClick) {
    listener = l;
    tag = t;
    value = -1;
    if (bgWhenClick) bgWhenClick->remember();
}

COptionMenu::~COptionMenu() {
    removeAllEntry();
    if (bgWhenClick) bgWhenClick->forget();
}

bool COptionMenu::addEntry(const char* title, long index) {
    Entry e;
    e.title = limitText(title);
    if (index < 0 || index > long(entries.size())) entries.push_back(std::move(e));
    else entries.insert(entries.begin() + index, std::move(e));
    return true;
}

bool COptionMenu::addEntry(COptionMenu* sub, const char* title) {
    if (!sub || sub == this) return false;
    Entry e;
    e.title = limitText(title);
    e.subMenu = sub;
    sub->remember();
    entries.push_back(std::move(e));
    return true;
}

bool COptionMenu::removeEntry(long index) {
    if (index < 0 || index >= long(entries.size())) return false;
    if (entries[size_t(index)].subMenu) entries[size_t(index)].subMenu->forget();
    entries.erase(entries.begin() + index);
    return true;
}

bool COptionMenu::removeAllEntry() {
    while (!entries.empty()) removeEntry(long(entries.size()) - 1);
    value = -1;
    return true;
}

const char* COptionMenu::getEntry(long index) const {
    return index >= 0 && index < long(entries.size()) ? entries[size_t(index)].title.c_str() : nullptr;
}

bool COptionMenu::isSeparator(long index) const {
    const char* t = getEntry(index);
    return t && std::strcmp(t, "-") == 0;
}

COptionMenu* COptionMenu::getSubMenu(long index) const {
    return index >= 0 && index < long(entries.size()) ? entries[size_t(index)].subMenu : nullptr;
}

bool COptionMenu::setCurrent(long index) {
    if (index < 0 || index >= long(entries.size())) return false;
    value = float(index);
    if (!(style & kMultipleCheckStyle) && (style & kCheckStyle))
        for (size_t i = 0; i < entries.size(); ++i) entries[i].checked = long(i) == index;
    setDirty(true);
    return true;
}

bool COptionMenu::checkEntry(long index, bool checked) {
    if (index < 0 || index >= long(entries.size()) || isSeparator(index)) return false;
    entries[size_t(index)].checked = checked;
    return true;
}

bool COptionMenu::isCheckEntry(long index) const {
    return index >= 0 && index < long(entries.size()) && entries[size_t(index)].checked;
}

bool COptionMenu::setEntryEnabled(long index, bool enabled) {
    if (index < 0 || index >= long(entries.size())) return false;
    entries[size_t(index)].enabled = enabled;
    return true;
}

bool COptionMenu::isEntryEnabled(long index) const {
    return index >= 0 && index < long(entries.size()) && entries[size_t(index)].enabled;
}

void COptionMenu::draw(CDrawContext* ctx) {
    if (popped && bgWhenClick) bgWhenClick->draw(ctx, size, backOffset);
    else drawText(ctx, getEntry(long(value)));
    setDirty(false);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    remember(); // the listener may remove the menu
    beginEdit();
    takeFocus();
    endEdit();
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::takeFocus() {
    lastResult = -1;
    lastMenu = nullptr;
    if (!menuDriver || entries.empty()) return;
    CPoint where(size.left, size.bottom);
    localToFrame(where);
    popped = true;
    std::vector<long> path = menuDriver->popup(*this, where);
    popped = false;
    // Follow the path through the sub-menus; anything invalid counts as a cancel.
    COptionMenu* menu = this;
    for (size_t i = 0; i < path.size(); ++i) {
        long idx = path[i];
        if (idx < 0 || idx >= menu->getNbEntries() || menu->isSeparator(idx) || !menu->isEntryEnabled(idx)) return;
        COptionMenu* sub = menu->getSubMenu(idx);
        bool last = i + 1 == path.size();
        if (sub && !last) {
            menu = sub;
            continue;
        }
        if (sub || !last) return;
        lastResult = idx;
        lastMenu = menu;
    }
    if (!lastMenu) return;
    if (lastMenu == this) setCurrent(lastResult);
    else {
        lastMenu->setCurrent(lastResult);
        value = float(path.front());
    }
    if (style & kMultipleCheckStyle) lastMenu->checkEntry(lastResult, !lastMenu->isCheckEntry(lastResult));
    if (listener) listener->valueChanged(this);
    setDirty(true);
}

bool COptionMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "COptionMenu") == 0) || CParamDisplay::isTypeOf(type);
}

} // namespace VSTGUI
