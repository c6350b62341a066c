// The editor's popup menus: option menus (and preset menus) that keep, beside
// their entries, the value each entry stands for (a scale or macro index, an
// approximation's ratio, a file's path), so that a choice is never read back
// from its title; plus the entry helpers the builders share (titles, single
// and multiple check marks, greying a whole tree). UI thread, under the view lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/gui/COptionMenu.h"

namespace zirade {

struct MenuEntryValue {
    int index = -1;                 // a scale's list index or a macro's index
    double num = 0.0, den = 0.0;    // a ratio
    std::string path;               // a file
};

// The values, by entry position; an entry added without one has none.
class MenuValues {
public:
    virtual ~MenuValues() = default;
    void setEntryValue(long position, MenuEntryValue value);
    // Null for a position that has no value.
    const MenuEntryValue* entryValue(long position) const;
    void clearValues() { values_.clear(); }

private:
    std::vector<std::optional<MenuEntryValue>> values_;
};

class ValueMenu : public VSTGUI::COptionMenu, public MenuValues {
public:
    ValueMenu(VSTGUI::CControlListener* listener, long tag, long style)
        : COptionMenu(VSTGUI::CRect(), listener, tag, nullptr, nullptr, style) {}
    bool isTypeOf(const char* type) const override;
};

class ValuePresetMenu : public CPresetSubMenu, public MenuValues {
public:
    ValuePresetMenu(VSTGUI::CControlListener* listener, long tag, long style = 0)
        : CPresetSubMenu(VSTGUI::CRect(), listener, tag, nullptr, style) {}
};

// Check styles: no marks, the entries' own marks, the current entry marked.
constexpr long kNoChecks = 0;
constexpr long kOwnChecks = VSTGUI::kMenuCheckCurrent | VSTGUI::kMenuOwnChecks; // 1025
constexpr long kCurrentCheck = VSTGUI::kMenuCheckCurrent;                       // 1024

// The values of any menu that keeps them; null for one that does not.
MenuValues* valuesOf(VSTGUI::COptionMenu* menu);

// Empties the menu and its values.
void emptyMenu(VSTGUI::COptionMenu* menu);
// Appends an entry, with its value when given; answers its position.
long addEntry(VSTGUI::COptionMenu* menu, const std::string& title, const MenuEntryValue* value = nullptr);
// Titles show and can never be chosen.
long addTitle(VSTGUI::COptionMenu* menu, const std::string& title);
// Appends the sub-menu under the title and releases the caller's reference.
long addSubMenu(VSTGUI::COptionMenu* menu, VSTGUI::COptionMenu* sub, const std::string& title);
// Marks one entry and clears the others.
void checkSingle(VSTGUI::COptionMenu* menu, long position);
// Marks one entry, leaving the others.
void checkMultiple(VSTGUI::COptionMenu* menu, long position);
// Greys every entry, through the sub-menus.
void disableMenuEntries(VSTGUI::COptionMenu* menu);

} // namespace zirade
