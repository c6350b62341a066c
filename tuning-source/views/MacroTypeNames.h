// The macro types by the names the menus show, in menu order (which is not
// the type order), and back. Any thread.
#pragma once

#include <string>
#include <vector>

namespace VSTGUI {
class COptionMenu;
}

namespace zirade {

// "Bend" 0 ... "Reference frequency step" 9; any other name (also "Bypassed") -1.
int macroTypeOfName(const std::string& name);

// Empties the menu and adds the type names: "Bypassed" first when asked,
// "Priority adjuster" only for the global list. types gets each entry's type
// (-1 for "Bypassed").
void buildMacroTypeMenu(VSTGUI::COptionMenu* menu, bool withBypassed, bool globalList, std::vector<int>& types);

} // namespace zirade
