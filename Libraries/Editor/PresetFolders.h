// Preset folders and the preset menu's filling: the user's preset folder,
// the process-wide "last folder" strings of the file dialogs, and a menu made
// from a folder tree. Paths use '/' and folder texts end in '/'.
// Threading: the folder strings are made once (thread-safe statics) and then
// used only on the UI thread; the menu filler runs on the UI thread.
#pragma once

#include <string>
#include <vector>

namespace VSTGUI {
class CControlListener;
}
class CPresetSubMenu;

// "Software\QuexSound\<product>": the product's preference key.
std::string productPreferenceKey(const std::string& product);
// Documents + "QuexSound/" + product + "/".
std::string productFolder(const std::string& product);

// The preference "PresetFolder" when present, else the bundle's Resources
// folder; with a trailing '/'. Worked out on the first call for the process.
const std::string& getPresetFolder(const std::string& product);
// The last folders of the tuning source's file dialogs, shared by its editors:
// preset-folder based ones (filled once) and Documents based ones (refilled
// with the Documents folder whenever found empty).
std::string& getMacroPresetFolder(const std::string& product);
std::string& getMappingsPresetFolder(const std::string& product);
std::string& getScalesPresetFolder(const std::string& product);
std::string& getExportLocationFolder();
std::string& getSclExportFolder();
std::string& getTunExportFolder();
std::string& getMidiExportFolder();
std::string& getImportFolder();

// The last folder of the preset dialogs ("" until first used).
std::string& presetDialogFolderString();
// Works the folders out again (for tests that change the store).
void resetPresetFolderForTests();

// An empty string becomes "PresetFolder" as stored (or getPresetFolder), then
// sub-folder + '/' when a sub-folder is given. A filled string stays.
void initPresetFolderString(std::string& s, const std::string& product, const char* subFolder);
// The path up to and including its last '/'; "" without one; null: unchanged.
void assignFolderOf(std::string& s, const char* path);

struct PresetEntry {
    bool isFolder = false;
    CPresetSubMenu* subMenu = nullptr; // a folder's menu, owned until handed on
    std::string title;
};
// Files before folders; then by the title's leading number (blanks and a sign
// read; clamped, so long digit runs cannot overflow; no digits count 0); then
// the titles bytewise.
bool comparePresetEntries(const PresetEntry& a, const PresetEntry& b);

// Adds the folder's preset files (extension matched exactly) and one
// sub-menu per sub-folder, sorted; sub-folders are filled the same way, never
// entering a folder already on the path. A folder that cannot be read adds
// nothing.
void fillPresetMenuFromFolder(CPresetSubMenu* menu, VSTGUI::CControlListener* listener, const std::string& folder,
                              long tag, const std::vector<std::string>& extensions);
