// The idle part's refreshes of the selected macro's lists: its step list,
// discrete list and prime table take their row counts again.
// Threading: the thread that runs the idle work.
#include "tuning-source/editor/EditorIdle.h"

#include "tuning-source/editor/MacroListRows.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/PrimeTable.h"

#include <algorithm>
#include <mutex>

namespace zirade {

namespace {

// Takes the new row count before the value, then asks for a rebuild whose argument is the opposite
// of resetScroll. Callers must have released the macro list's lock.
void setListRows(nTable* table, int rows, int value, bool resetScroll) {
    table->setRowCount(rows);
    table->setValue(float(value));
    if (resetScroll)
        table->setScrollY(0);
    table->requestRebuild(!resetScroll);
}

} // namespace

void EditorIdle::refreshMacroStepRows(bool discrete, bool resetScroll) {
    nTable* list = discrete ? static_cast<nTable*>(editor_.macroDiscreteList<MacroStepList>())
                            : static_cast<nTable*>(editor_.macroStepList<MacroStepList>());
    if (!list || !editor_.currentMacroExists())
        return;
    ScaleRef scale = editor_.engine().scaleReads().getActiveScale();
    // With no active scale the count is 0, so entries for steps from 0 upward yield no rows.
    const int stepCount = scale ? scale->getSize() : 0;
    // The lookup takes the list's lock itself: find the macro first.
    const Macro* macro = editor_.currentMacro();
    if (!macro)
        return;
    int rows;
    {
        // Held just while the entries are counted; the widget calls come after it is released.
        LockedMacros held = editor_.lockCurrentMacroList();
        rows = discrete ? discreteListRows(*macro, stepCount) : stepListRows(*macro, stepCount);
    }
    // The list's value is the number of the selected macro, counted over both macro lists.
    setListRows(list, rows, editor_.viewSettings().selectedMacro.load(), resetScroll);
}

void EditorIdle::refreshStepListRows(bool resetScroll) { refreshMacroStepRows(false, resetScroll); }

void EditorIdle::refreshDiscreteListRows(bool resetScroll) { refreshMacroStepRows(true, resetScroll); }

// A prime limit of n gives n - 1 rows, so 6 gives 5; a limit of 0 would give -1 and is raised to
// 0. A tag that names neither prime table does nothing.
void EditorIdle::refreshPrimeTable(int tag, bool resetScroll) {
    nTable* table = editor_.primeTable<nTable>(tag);
    if (!table)
        return;
    if (tag == tags::kGUIMacroPrimeTable) {
        // The macro's table needs a selected macro; the setup table depends on the engine's
        // preferences alone.
        if (!editor_.currentMacroExists())
            return;
        const Macro* macro = editor_.currentMacro();
        if (!macro)
            return;
        int limit;
        {
            LockedMacros held = editor_.lockCurrentMacroList();
            limit = macro->primeLimit;
        }
        setListRows(table, std::max(0, limit - 1), editor_.viewSettings().selectedMacro.load(), resetScroll);
    } else if (tag == tags::kGUISetupPrimeTable) {
        // This table belongs to no macro, so its value is left alone and only rows, scroll and
        // rebuild are handled.
        table->setRowCount(std::max(0, editor_.engine().snapPreferences().getSnapPrimeLimit() - 1));
        if (resetScroll)
            table->setScrollY(0);
        table->requestRebuild(!resetScroll);
    }
}

} // namespace zirade
