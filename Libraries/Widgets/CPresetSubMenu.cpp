/*
 * Finds the menu of a preset folder by searching the tree of sub-menus recursively.
 */
#include "Libraries/Widgets/CPresetSubMenu.h"

#include <cstring>

CPresetSubMenu* CPresetSubMenu::findSubMenu(const std::string& folderText) {
    if (folder == folderText) {
        return this;
    }
    for (long i = 0; i < getNbEntries(); ++i) {
        // Entries with no sub-menu, or one of another class, fail the cast and are skipped.
        if (auto* sub = dynamic_cast<CPresetSubMenu*>(getSubMenu(i))) {
            if (CPresetSubMenu* found = sub->findSubMenu(folderText)) {
                return found;
            }
        }
    }
    return nullptr;
}

bool CPresetSubMenu::isTypeOf(const char* type) const {
    return std::strcmp(type, "CPresetSubMenu") == 0 || COptionMenu::isTypeOf(type);
}
