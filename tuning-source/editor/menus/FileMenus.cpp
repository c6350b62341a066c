// The mapping and macro file menus: fixed commands, then the preset files of
// a sub-folder of the preset folder (sub-folders as sub-menus), each entry
// keeping its file's path.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <vector>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/PresetFolders.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

namespace {

struct FileRecord {
    PresetEntry entry;
    std::string path;
};

bool isFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder that is its parent or one above it (a link back up the path).
bool leadsBackUp(const std::string& path, const std::string& parent) {
    std::error_code e1, e2;
    const std::filesystem::path real = std::filesystem::canonical(path, e1);
    std::filesystem::path up = std::filesystem::canonical(parent, e2);
    if (e1 || e2) return true;
    for (; !up.empty(); up = up.parent_path()) {
        if (up == real) return true;
        if (up == up.parent_path()) break;
    }
    return false;
}

// Appends the preset files of root + subFolder (and one preset sub-menu of
// subTag per sub-folder), files first, sorted as the preset menu sorts;
// answers whether anything was added. A link back up the path is left out.
bool fillFileMenu(COptionMenu* menu, CControlListener* listener, const std::string& root, const char* subFolder,
                  int subTag, const std::string& extension) {
    const std::string folder = root + subFolder + "/";
    if (auto* preset = dynamic_cast<CPresetSubMenu*>(menu)) preset->setFolder(folder);
    std::vector<std::string> paths;
    listFolder(folder.c_str(), paths, true);
    std::map<std::string, COptionMenu*> menus{{folder, menu}};
    std::map<COptionMenu*, std::vector<FileRecord>> records;
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        const auto parent = menus.find(path.substr(0, slash + 1));
        if (parent == menus.end()) continue;
        const std::string name = path.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        FileRecord r;
        r.entry.title = name.substr(0, dot);
        r.path = path;
        if (isFolder(path)) {
            if (leadsBackUp(path, parent->first)) continue;
            auto* sub = new ValuePresetMenu(listener, subTag);
            sub->setFolder(path + "/");
            menus[path + "/"] = sub;
            r.entry.isFolder = true;
            r.entry.subMenu = sub;
        } else if (dot == std::string::npos || name.substr(dot + 1) != extension) {
            continue;
        }
        records[parent->second].push_back(std::move(r));
    }
    // Sub-menus first reach their parents here; each parent holds its own.
    for (auto& [target, list] : records) {
        std::stable_sort(list.begin(), list.end(),
                         [](const FileRecord& a, const FileRecord& b) { return comparePresetEntries(a.entry, b.entry); });
        for (FileRecord& r : list) {
            MenuEntryValue value;
            value.path = r.path;
            if (r.entry.subMenu) {
                const long at = target->getNbEntries();
                target->addEntry(r.entry.subMenu, r.entry.title.c_str());
                if (MenuValues* values = valuesOf(target)) values->setEntryValue(at, value);
            } else {
                addEntry(target, r.entry.title, &value);
            }
        }
    }
    // Sub-menus that found no parent entry (none should) are released too.
    for (auto& [path, sub] : menus)
        if (sub != menu) sub->forget();
    return menu->getNbEntries() > 0;
}

// The separator goes when nothing follows it.
void dropTrailingSeparator(COptionMenu* menu) {
    const long last = menu->getNbEntries() - 1;
    if (last >= 0 && menu->isSeparator(last)) menu->removeEntry(last);
}

} // namespace

void EditorMenus::buildMappingFileMenu(COptionMenu* menu, int subFolderTag, bool exportAllowed) {
    if (!menu) return;
    emptyMenu(menu);
    addEntry(menu, "Import kbm...");
    if (exportAllowed) {
        addEntry(menu, "Export kbm...");
        addEntry(menu, "Export linear kbm...");
    }
    menu->addSeparator();
    fillFileMenu(menu, &ed_, ed_.getPresetRootFolder(), "Mappings", subFolderTag, "kbm");
    dropTrailingSeparator(menu);
}

void EditorMenus::buildMacroFileMenu() {
    COptionMenu* menu = staticMenu(guiTag("kMacroFileMenu"));
    if (!menu) return;
    emptyMenu(menu);
    addEntry(menu, "Load macros...");
    // The list the macro list shows: the active scale's or the global one.
    const int selected = ed_.selectedMacro();
    const bool scaleList = selected >= kNumMacros || (selected == -1 && ed_.showsScaleMacros());
    EngineFace& engine = ed_.engine();
    int count = 0;
    if (!scaleList) {
        count = engine.readouts().lockGlobalMacros()->count();
    } else if (ScaleRef active = engine.scaleReads().getActiveScale()) {
        count = active.lockMacros()->count();
    }
    menu->setEntryEnabled(addEntry(menu, "Save macros..."), count > 0);
    menu->addSeparator();
    fillFileMenu(menu, &ed_, ed_.getPresetRootFolder(), "Macro Presets", guiTag("kMacroFileMenuSub"), "ZarireZuvaru");
    dropTrailingSeparator(menu);
}

} // namespace zirade
