/*
 * Keeps optional values beside menu entries and offers the helpers that fill, mark and grey menus.
 * Value and entry are tied by position alone, so addEntry stores the value at the position its
 * entry is about to take, and emptyMenu drops both together. Menus that keep no values work with
 * the same helpers.
 */
#include "tuning-source/editor/menus/MenuValues.h"

#include <cstring>

using namespace VSTGUI;

namespace zirade {

void MenuValues::setEntryValue(long position, MenuEntryValue value) {
    if (position < 0) return;
    // Grows with empty slots: a first value at position 3 leaves 0 to 2 without one.
    if (values_.size() <= std::size_t(position)) values_.resize(std::size_t(position) + 1);
    values_[std::size_t(position)] = std::move(value);
}

// The pointer leads into the list, so use it before values are set or cleared again.
const MenuEntryValue* MenuValues::entryValue(long position) const {
    if (position < 0 || std::size_t(position) >= values_.size() || !values_[std::size_t(position)]) return nullptr;
    return &*values_[std::size_t(position)];
}

bool ValueMenu::isTypeOf(const char* type) const {
    return (type && std::strcmp(type, "ValueMenu") == 0) || COptionMenu::isTypeOf(type);
}

MenuValues* valuesOf(COptionMenu* menu) { return dynamic_cast<MenuValues*>(menu); }

void emptyMenu(COptionMenu* menu) {
    if (!menu) return;
    menu->removeAllEntry();
    if (MenuValues* values = valuesOf(menu)) values->clearValues();
}

long addEntry(COptionMenu* menu, const std::string& title, const MenuEntryValue* value) {
    const long position = menu->getNbEntries();
    menu->addEntry(title.c_str());
    if (value)
        if (MenuValues* values = valuesOf(menu)) values->setEntryValue(position, *value);
    return position;
}

long addTitle(COptionMenu* menu, const std::string& title) {
    const long position = addEntry(menu, title);
    menu->setEntryEnabled(position, false);
    return position;
}

// The caller must hold a reference to give up here.
long addSubMenu(COptionMenu* menu, COptionMenu* sub, const std::string& title) {
    const long position = menu->getNbEntries();
    menu->addEntry(sub, title.c_str());
    sub->forget(); // the entry holds it now
    return position;
}

// A position outside the menu, such as -1, clears every mark.
void checkSingle(COptionMenu* menu, long position) {
    for (long i = 0; i < menu->getNbEntries(); ++i) menu->checkEntry(i, i == position);
}

void checkMultiple(COptionMenu* menu, long position) { menu->checkEntry(position, true); }

void disableMenuEntries(COptionMenu* menu) {
    // Also ends the recursion at entries without a sub-menu.
    if (!menu) return;
    for (long i = 0; i < menu->getNbEntries(); ++i) {
        menu->setEntryEnabled(i, false);
        disableMenuEntries(menu->getSubMenu(i));
    }
}

} // namespace zirade
