// The random-steps menu: one entry per step of the scale, the selected
// macro's randomised steps marked.
#include "tuning-source/editor/menus/EditorMenus.h"

#include <mutex>

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zirade {

// Refills the random-steps menu from the scale that resolveScale picks, then ticks the steps held
// by the selected macro. A scale of size 3 gives Step 1, Step 2 and Period at positions 0, 1 and
// 2. Without a scale the menu stays empty, and without a selected macro nothing is ticked.
void EditorMenus::buildRandomStepsMenu(int scale) {
    COptionMenu* menu = staticMenu(guiTag("kMacroRandomStepsMenu"));
    if (!menu) return;
    emptyMenu(menu);
    EngineFace& engine = ed_.engine();
    ScaleRef s = engine.scaleReads().getScale(resolveScale(scale));
    if (!s) return;
    const int n = s->getSize();
    for (int i = 1; i < n; ++i) addEntry(menu, "Step " + std::to_string(i));
    if (n > 0) addEntry(menu, "Period");

    const bool scaleList = ed_.showsScaleMacros();
    const int selected = ed_.selectedMacro();
    if (selected < 0) return;
    LockedMacros list = scaleList ? s.lockMacros() : engine.readouts().lockGlobalMacros();
    const int index = selected % kNumMacros;
    if (index >= list->count()) return;
    // Stored steps are zero-based entry positions, so 0 ticks Step 1.
    for (const int step : list->at(index)->randomSteps)
        if (step >= 0 && step < menu->getNbEntries()) checkMultiple(menu, step);
}

} // namespace zirade
