// The macro assignment sub-menus of the tuning table's step menu and of the
// editor's table and graph menus: create a bend or switch macro for edited
// steps, or add them to an existing one, globally or in the scale.
// The table keeps each entry's values (kind, list, macro index) beside the
// menu and carries a choice out on its selection. UI thread.
#pragma once

namespace VSTGUI {
class COptionMenu;
}

namespace zirade {

class TuningTable;
struct StepMenuEntry;

enum MacroAssignmentTag : int {
    kMacroAssignMacro = 90004,
    kMacroAssignNewBend = 90005,
    kMacroAssignNewSwitch = 90006,
    kMacroAssignAddBend = 90007,
    kMacroAssignAddBendGlobal = 90008,
    kMacroAssignAddBendScale = 90009,
    kMacroAssignAddSwitch = 90010,
    kMacroAssignAddSwitchGlobal = 90011,
    kMacroAssignAddSwitchScale = 90012,
    kMacroAssignCreateNew = 90013,
    kMacroAssignAddExisting = 90014,
};

// wording: 0 "this step", 1 "selected steps", 2 "all edited steps". The
// entries end in " and reset" unless every step concerned is as saved.
// Nested: one "Macro" entry holding all four; else "Create new" and, when
// there is a macro to add to, "Add to existing". A full list is offered no
// new macro. Answers the position of "Macro" or "Create new" in parent, -1
// without a parent or when nothing could be offered.
long buildMacroAssignmentMenu(TuningTable* table, VSTGUI::COptionMenu* parent, bool allAsSaved, int wording,
                              int scale, bool nested);

// Carries out a macro choice on the table's selected steps (the tonic left
// out): one group of entries, after the priority adjusters for the global
// list. Dropped when the list is full (create) or the macro is gone or of
// another kind (add).
void runMacroAssignment(TuningTable& table, const StepMenuEntry& entry);

} // namespace zirade
