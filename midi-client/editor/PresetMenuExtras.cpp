/*
 * Adds the client's entries to the preset menu and maps a chosen index back to its place among the
 * trailing entries. The count from trailingPresetEntries() has to agree with what
 * appendClientPresetEntries() adds for the same method, since trailingEntryOf() counts back from
 * the menu's end. The manual functions share a process-wide opener and resources folder.
 */
#include "midi-client/editor/PresetMenuExtras.h"

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Editor/ManualHelp.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "midi-client/engine/ClientParameters.h"
#include "platform/os/ModuleFolder.h"

namespace midiclient {

namespace {


ManualOpener& opener() {
    static ManualOpener o;
    return o;
}

std::string& resources() {
    static std::string r;
    return r;
}

} // namespace

int trailingPresetEntries(int method) {
    return method == kMethodMts ? kTrailingPresetEntriesWithExport : kTrailingPresetEntries;
}

void appendClientPresetEntries(CPresetSubMenu& menu, int method) {
    menu.addSeparator();
    menu.addEntry("Read manual...");
    if (method != kMethodMts) return;
    menu.addSeparator();
    menu.addEntry("Export SysEx...");
}

int trailingEntryOf(long entries, int trailing, int index) {
    // With 20 entries of which 8 trail, first is 12: index 17 gives 5, the manual, and index 11
    // gives -1.
    const long first = entries - trailing;
    if (index < 0 || first < 0 || index < first || index >= entries) return -1;
    return int(index - first);
}

void setManualOpener(ManualOpener o) { opener() = std::move(o); }

void setManualResources(const std::string& folder) { resources() = folder; }

std::string clientManualPath(const std::string& product) {
    const std::string folder = resources().empty() ? sorvane::module::resourcesFolder() : resources();
    return getManualPath(product, folder);
}

bool openClientManual(const std::string& product, const std::function<bool(const std::string&)>& showHelp) {
    const std::string folder = resources().empty() ? sorvane::module::resourcesFolder() : resources();
    return readManual(product, getManualPath(product, folder), expectedManualPath(product, folder),
                      opener() ? opener() : showHelp);
}

} // namespace midiclient
