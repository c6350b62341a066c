// Menus that choose a scale: the reference scale, the drift scale and the
// MIDI conversion scales. Each scale entry keeps its list index.
#include "tuning-source/editor/menus/EditorMenus.h"

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/engine/common/EngineFace.h"

using namespace VSTGUI;

namespace zirade {

void EditorMenus::buildScaleChoiceMenu(COptionMenu* menu, bool withNone, bool withActive, bool withMorph,
                                       bool withGraphRef, int marked) {
    if (!menu) return;
    emptyMenu(menu);
    const bool any = withNone || withActive || withMorph || withGraphRef;
    if (withNone) addEntry(menu, "NONE");
    if (withActive) addEntry(menu, "Active scale");
    if (withMorph) addEntry(menu, "Morph scale");
    if (withGraphRef) addEntry(menu, "Graph ref scale");
    if (any) menu->addSeparator();
    const int count = ed_.engine().scaleReads().getNumScales();
    for (int i = 0; i < count; ++i) {
        MenuEntryValue value;
        value.index = i;
        addEntry(menu, scaleTitle(i), &value);
    }
    if (marked >= 0) checkSingle(menu, marked);
}

int EditorMenus::refScaleMenuIndex() const {
    EngineFace& engine = ed_.engine();
    const int ref = engine.scaleReads().getRefScaleSetting();
    if (ref == -1) return 0;
    if (ref == -2) return 1;
    // NONE, the morph scale when offered, and the separator come first.
    return ref + (engine.scaleReads().hasScaleMorphMacro() ? 3 : 2);
}

} // namespace zirade
