// The idle part's refreshes of the scale-morph menus (every option menu of
// kMacroScaleMorphScale): one entry per scale, "%d : %s" by list position.
// Threading: the thread that runs the idle work.
#include "tuning-source/editor/EditorIdle.h"

#include "platform/gui/COptionMenu.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"

#include <mutex>
#include <string>
#include <vector>

namespace zirade {

namespace {

constexpr int kMorphScaleMenu = guiTag("kMacroScaleMorphScale");

template <typename Fn> void forEachMorphScaleMenu(PlugEd& ed, Fn&& fn) {
    for (int i = ed.findTag(kMorphScaleMenu, -1); i >= 0; i = ed.findTag(kMorphScaleMenu, i))
        if (auto* menu = dynamic_cast<VSTGUI::COptionMenu*>(ed.getControl(i)))
            fn(*menu);
}

} // namespace

void EditorIdle::renameScaleInMenus(int scale) {
    if (scale < 0 || scale >= editor_.engine().scaleReads().getNumScales())
        return;
    const std::string title = editor_.menus().scaleTitle(scale);
    forEachMorphScaleMenu(editor_, [&](VSTGUI::COptionMenu& menu) {
        if (scale >= menu.getNbEntries())
            return;
        // The menu has no rename: the entry is put back in its place.
        const bool checked = menu.isCheckEntry(scale);
        menu.removeEntry(scale);
        menu.addEntry(title.c_str(), scale);
        menu.checkEntry(scale, checked);
    });
    scaleMenusTail();
}

void EditorIdle::rebuildScaleMenus() {
    const int count = editor_.engine().scaleReads().getNumScales();
    std::vector<std::string> titles;
    titles.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        titles.push_back(editor_.menus().scaleTitle(i));
    forEachMorphScaleMenu(editor_, [&](VSTGUI::COptionMenu& menu) {
        menu.removeAllEntry();
        for (const std::string& title : titles)
            menu.addEntry(title.c_str());
    });
    scaleMenusTail();
}

void EditorIdle::scaleMenusTail() {
    if (editor_.currentMacroExists()) {
        // The lookup takes the list's lock itself: find the macro first.
        const Macro* macro = editor_.currentMacro();
        int morphScale = 0;
        {
            LockedMacros held = editor_.lockCurrentMacroList();
            morphScale = macro ? macro->scaleIndex : 0;
        }
        if (macro)
            editor_.setParameter(kMorphScaleMenu, float(morphScale));
    }
    editor_.setParameter(tags::kRefScale, 0.0f);
    editor_.setParameter(guiTag("kMacroTransposeDrift"), 0.0f);
}

} // namespace zirade
