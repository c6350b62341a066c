// The tuning table's step menu: what a right click on a row offers (insert,
// delete, reset, invert, snap, best approximations, reference frequency,
// mode, macros) and the entries each choice posts. Every entry's values are
// kept beside the menu when it is built; nothing is read back from a title.
// UI thread.
#pragma once

#include <string>
#include <vector>

namespace VSTGUI {
class COptionMenu;
}

namespace zirade {

class TuningTable;

enum StepMenuTag : int {
    kStepMenu = 90000,
    kStepMenuInsert = 90001,
    kStepMenuInsertBefore = 90002,
    kStepMenuInsertAfter = 90003,
    kStepMenuApproximations = 90015,
};

enum class StepAction {
    None,
    Insert,
    Delete,
    Reset,
    Invert,
    Snap,
    Approximation,
    RefFreq,
    SetMode,
    Macro, // handled by the macro assignment choices
};

// One choosable entry: the menu's tag, its index there, and what it does.
struct StepMenuEntry {
    long menuTag = 0;
    long index = 0;
    StepAction action = StepAction::None;
    bool after = false;  // insert after the anchor step
    bool midLog = false; // insert midway in the interval unit
    double num = 1, den = 1;
    bool enabled = true;
    // Macro choices: create one of the kind, or add to the macro at the list
    // index (fixed when the menu was built); in the global or the scale's list.
    bool macroCreate = false;
    int macroKind = -1;
    bool macroGlobal = false;
    int macroIndex = -1;
    bool allEdited = false; // the editor's form: acts on every step that differs
};

// What the menu was opened on: the anchor step and the steps it acts on (the
// anchor alone, or every selected row's step in row order).
struct StepMenuTarget {
    int anchorStep = -1;
    std::vector<int> steps;
    bool several = false;
};

class StepMenu {
public:
    // Empties the menu and fills it for the target; false when nothing was offered.
    bool build(TuningTable& table, VSTGUI::COptionMenu& menu, const StepMenuTarget& target);
    // The entry chosen in the menu with the tag at the index; null when none.
    const StepMenuEntry* find(long menuTag, long index) const;
    // Posts the entries of a choice through the table.
    void run(TuningTable& table, const StepMenuEntry& entry) const;

    const std::vector<StepMenuEntry>& entries() const { return list; }
    const StepMenuTarget& target() const { return shown; }
    // Keeps a choosable entry of a macro assignment menu, dropping the ones
    // of an earlier build first when asked.
    void keep(const StepMenuEntry& entry) { list.push_back(entry); }
    void forgetMacroEntries();

private:
    void addEntry(VSTGUI::COptionMenu& menu, const char* title, StepMenuEntry entry);
    std::vector<StepMenuEntry> list;
    StepMenuTarget shown;
};

} // namespace zirade
