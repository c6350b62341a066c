/*
 * Serves the name lookup and the menu from one table, so both use the same spelling. Position and
 * type differ from the fifth entry on: "Reference frequency step" stands fifth but has type 9.
 */
#include "tuning-source/views/MacroTypeNames.h"

#include "platform/gui/COptionMenu.h"

namespace zirade {

namespace {

struct TypeName {
    const char* name;
    int type;
};

// Menu order.
constexpr TypeName kTypeNames[] = {
    {"Bend", 0},          {"Switch", 1},           {"Randomise", 2},     {"Reference frequency bend", 3},
    {"Reference frequency step", 9}, {"Scale morph", 4}, {"Expand/contract", 5}, {"Snap to ratio", 6},
    {"Transpose", 7},     {"Priority adjuster", 8},
};

} // namespace

int macroTypeOfName(const std::string& name) {
    for (const TypeName& t : kTypeNames)
        if (name == t.name) return t.type;
    return -1;
}

void buildMacroTypeMenu(VSTGUI::COptionMenu* menu, bool withBypassed, bool globalList, std::vector<int>& types) {
    // Cleared before the null check, so a caller without a menu gets an empty list, not old types.
    types.clear();
    if (!menu) return;
    menu->removeAllEntry();
    if (withBypassed) {
        menu->addEntry("Bypassed");
        // Keeps types[i] in step with menu entry i: with "Bypassed" in front, "Bend" is entry 1
        // and types[1] is 0.
        types.push_back(-1);
    }
    for (const TypeName& t : kTypeNames) {
        if (t.type == 8 && !globalList) continue;
        menu->addEntry(t.name);
        types.push_back(t.type);
    }
}

} // namespace zirade
