// The client's entries at the end of the framework's preset menu: a separator
// and "Read manual...", and while the method is MTS Sysex a further separator
// and "Export SysEx...". Tells the framework how many entries trail the
// presets, and which of them a chosen index stands for. UI thread.
#pragma once

#include <functional>
#include <string>

class CPresetSubMenu;

namespace midiclient {

// Entries after the presets' separator: the framework's four, the client's
// separator and "Read manual...", then (MTS Sysex) a separator and "Export SysEx...".
constexpr int kTrailingPresetEntries = 6;
constexpr int kTrailingPresetEntriesWithExport = 8;
constexpr int kReadManualEntry = 5;
constexpr int kExportSysexEntry = 7;

// The trailing count while the retuning method is this one.
int trailingPresetEntries(int method);

// Appends the client's entries to a menu the framework has just built.
void appendClientPresetEntries(CPresetSubMenu& menu, int method);

// Which trailing entry an index of the main preset menu is (0 "Load Preset..."
// .. 7 "Export SysEx..."), or -1 for a preset or a sub-menu.
int trailingEntryOf(long entries, int trailing, int index);

// Opens the manual file; the frame's help viewer unless a test puts its own.
using ManualOpener = std::function<bool(const std::string& path)>;
void setManualOpener(ManualOpener opener);
// The bundle's Resources folder searched for the manual; empty: the module's.
void setManualResources(const std::string& folder);
// The manual's path for the product, "" when the bundle holds none.
std::string clientManualPath(const std::string& product);
// Opens it through the opener, or with showHelp when none is put; false when
// there is no manual.
bool openClientManual(const std::string& product, const std::function<bool(const std::string&)>& showHelp);

} // namespace midiclient
