/*
 * Keeps a menu's entries and runs one popup session at a time through a replaceable driver. A
 * press opens an edit gesture, then takeFocus hands the driver an anchor in window pixels and gets
 * back a path of entry indices, one per menu level. The path is checked level by level before a
 * value changes or the listener is told; an empty or invalid path is a cancel. Sub-menus and the
 * click bitmap are reference counted: adding takes a reference, removal or destruction gives it
 * back.
 */
#include "platform/gui/COptionMenu.h"

#include <cmath>
#include <cstring>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace VSTGUI {

namespace {
MenuDriver* menuDriver = nullptr;
}
// Edits the point it is given in place; null leaves the frame's pixel coordinates as they are.
PopupPositionHook popupPositionHook = nullptr;

void setMenuDriver(MenuDriver* d) { menuDriver = d; }
MenuDriver* getMenuDriver() { return menuDriver; }

// Entries are joined by '|', with '*' before a checked title and '>' after one with a sub-menu:
// "Cut|-|*Snap|More>".
std::string describeMenuEntries(const COptionMenu& menu) {
    std::string out;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        if (i) out += '|';
        if (menu.isSeparator(i)) {
            out += '-';
            continue;
        }
        if (menu.isCheckEntry(i)) out += '*';
        out += menu.getEntry(i);
        if (menu.getSubMenu(i)) out += '>';
    }
    return out;
}

std::vector<long> ScriptedMenuDriver::popup(COptionMenu& menu, const CPoint&) {
    ++popups;
    record.push_back("popup " + std::to_string(menu.getTag()) + " \"" + describeMenuEntries(menu) + "\"");
    // With no answer queued the empty path reads as a cancel, so a script can't block.
    if (answers.empty()) return {};
    auto a = answers.front();
    answers.pop_front();
    return a;
}

void ScriptedMenuDriver::close(COptionMenu& menu) { record.push_back("close " + std::to_string(menu.getTag())); }

COptionMenu::COptionMenu(const CRect& size, CControlListener* l, long t, CBitmap* background, CBitmap* bgClick,
                         long st)
    : CParamDisplay(size, background, st), bgWhenClick(bgClick) {
    listener = l;
    tag = t;
    // No entry is current: getEntry(-1) gives null.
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
    // An index equal to the size is still a valid insert position, at the end; a negative or
    // larger one appends.
    if (index < 0 || index > long(entries.size())) entries.push_back(std::move(e));
    else entries.insert(entries.begin() + index, std::move(e));
    return true;
}

bool COptionMenu::addEntry(COptionMenu* sub, const char* title) {
    // A menu holding a reference to itself would never reach a count of zero.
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

// Goes through removeEntry so that each sub-menu's reference is released, from the back so that no
// entry has to shift.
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

// Changes the value without calling the listener.
bool COptionMenu::setCurrent(long index) {
    if (index < 0 || index >= long(entries.size())) return false;
    value = float(index);
    setDirty(true);
    return true;
}

bool COptionMenu::checkEntry(long index, bool checked) {
    if (index < 0 || index >= long(entries.size()) || isSeparator(index)) return false;
    entries[size_t(index)].checked = checked;
    return true;
}

bool COptionMenu::isCheckEntry(long index) const {
    if (index < 0 || index >= long(entries.size()) || isSeparator(index)) return false;
    // The mark follows the current value only when kMenuCheckCurrent is set without
    // kMenuOwnChecks; any other combination uses the flags stored by checkEntry.
    if ((style & (kMenuCheckCurrent | kMenuOwnChecks)) == kMenuCheckCurrent) return index == long(value);
    return entries[size_t(index)].checked;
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
    beginPressGesture();
    takeFocus();
    endPressGesture();
    forget();
    // The popup session is over when takeFocus returns, so the press has nothing left to track.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void COptionMenu::beginPressGesture() {
    if (pressGesture) return;
    pressGesture = true;
    beginEdit();
}

// The flag pairs each endEdit with one beginEdit: the second call after a press does nothing, nor
// does a takeFocus that no press started.
void COptionMenu::endPressGesture() {
    if (!pressGesture) return;
    pressGesture = false;
    endEdit();
}

// Arrives while the driver's popup call is still running; the flag makes takeFocus drop whatever
// path that call returns.
void COptionMenu::looseFocus() {
    if (!popped) return;
    closeRequested = true;
    if (menuDriver) menuDriver->close(*this);
}

void COptionMenu::takeFocus() {
    // Reset first, so that after a cancel these don't show the previous choice.
    lastResult = -1;
    lastMenu = nullptr;
    if (popped) return; // one session at a time
    if (!menuDriver || entries.empty()) {
        endPressGesture();
        return;
    }
    // The anchor is the view's bottom left, or its top left when the popup
    // places the current entry there.
    CPoint where(size.left, opensAtCurrent() ? size.top : size.bottom);
    localToFrame(where);
    // The driver places and sizes popups in window pixels.
    const float pixelScale = getFrame() ? getFrame()->getPixelScale() : 1.0f;
    where.h *= pixelScale;
    where.v *= pixelScale;
    // Sent through the same hook as the anchor to learn the total scale: at pixel scale 1.5, a
    // hook that doubles coordinates gives 3.
    CPoint unit(pixelScale, 0);
    if (popupPositionHook) {
        popupPositionHook(getFrame(), where);
        popupPositionHook(getFrame(), unit);
    }
    // A zero, negative or non-finite result falls back to 1.
    popupScale = unit.h > 0 && std::isfinite(unit.h) ? float(unit.h) : 1.0f;
    popped = true;
    closeRequested = false;
    std::vector<long> path = menuDriver->popup(*this, where);
    popped = false;
    if (closeRequested) path.clear();
    closeRequested = false;
    // Follow the path through the sub-menus; anything invalid counts as a cancel.
    COptionMenu* menu = this;
    // For {2, 0}, entry 2 must have a sub-menu, which becomes the current level, and its entry 0
    // must be a plain entry. A path that stops on a sub-menu, or goes on past a plain entry,
    // leaves lastMenu null.
    for (size_t i = 0; i < path.size(); ++i) {
        long idx = path[i];
        if (idx < 0 || idx >= menu->getNbEntries() || menu->isSeparator(idx) || !menu->isEntryEnabled(idx)) break;
        COptionMenu* sub = menu->getSubMenu(idx);
        bool last = i + 1 == path.size();
        if (sub && !last) {
            menu = sub;
            continue;
        }
        if (sub || !last) break;
        lastResult = idx;
        lastMenu = menu;
    }
    if (lastMenu) {
        // Through setValue, so that menus which show their value re-fit it.
        lastMenu->setValue(float(lastResult));
        // This menu takes the top-level entry that led to the choice: {2, 0} sets 2 here and 0 in
        // the sub-menu. Both are set before the listener runs, and it receives the menu that held
        // the choice.
        if (lastMenu != this) setValue(float(path.front()));
        if (listener) listener->valueChanged(lastMenu);
        setDirty(true);
    }
    endPressGesture();
}

bool COptionMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "COptionMenu") == 0) || CParamDisplay::isTypeOf(type);
}

} // namespace VSTGUI
