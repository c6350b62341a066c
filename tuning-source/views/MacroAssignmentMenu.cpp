#include "tuning-source/views/MacroAssignmentMenu.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/gui/COptionMenu.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;

namespace zirade {

namespace {

COptionMenu* subMenu(CControlListener* listener, int tag) { return new COptionMenu(CRect(), listener, tag); }

void hand(COptionMenu* parent, COptionMenu* sub, const std::string& title) {
    parent->addEntry(sub, title.c_str());
    sub->forget();
}

// "Macro %d" (position from 1) for each macro of the kind that is not bypassed.
void listMacros(Macros& list, COptionMenu* bend, COptionMenu* sw) {
    std::lock_guard<Macros> lock(list);
    for (int i = 0; i < list.count(); ++i) {
        const Macro* m = list.at(i);
        if (!m || m->bypass) continue;
        const std::string title = "Macro " + std::to_string(i + 1);
        if (m->type == kMacroKindBend) bend->addEntry(title.c_str());
        else if (m->type == kMacroKindSwitch) sw->addEntry(title.c_str());
    }
}

} // namespace

long buildMacroAssignmentMenu(TuningTable* table, COptionMenu* parent, bool allAsSaved, int wording, int scale,
                              bool nested) {
    if (!parent || !table || !table->getPlug()) return -1;
    Plug& plug = *table->getPlug();
    auto* listener = dynamic_cast<CControlListener*>(table);
    static const char* const kWordings[3] = {"this step", "selected steps", "all edited steps"};
    const char* what = kWordings[wording >= 0 && wording < 3 ? wording : 0];
    const char* reset = allAsSaved && nested ? "" : " and reset";

    COptionMenu* bendGlobal = subMenu(listener, kMacroAssignAddBendGlobal);
    COptionMenu* bendScale = subMenu(listener, kMacroAssignAddBendScale);
    COptionMenu* switchGlobal = subMenu(listener, kMacroAssignAddSwitchGlobal);
    COptionMenu* switchScale = subMenu(listener, kMacroAssignAddSwitchScale);
    listMacros(*plug.globalMacroList(), bendGlobal, switchGlobal);
    if (ScaleRef s = scale >= 0 && scale < plug.getNumScales() ? plug.getScale(scale) : plug.getDefaultScale()) {
        Macros* list = nullptr;
        {
            auto locked = s.lock();
            list = &locked->macros;
        }
        listMacros(*list, bendScale, switchScale);
    }
    // Global and Scale, each only when it lists a macro.
    auto addList = [&](int tag, COptionMenu* global, COptionMenu* inScale) {
        COptionMenu* menu = subMenu(listener, tag);
        if (global->getNbEntries()) hand(menu, global, "Global");
        else global->forget();
        if (inScale->getNbEntries()) hand(menu, inScale, "Scale");
        else inScale->forget();
        return menu;
    };
    COptionMenu* addBend = addList(kMacroAssignAddBend, bendGlobal, bendScale);
    COptionMenu* addSwitch = addList(kMacroAssignAddSwitch, switchGlobal, switchScale);
    COptionMenu* newBend = subMenu(listener, kMacroAssignNewBend);
    COptionMenu* newSwitch = subMenu(listener, kMacroAssignNewSwitch);
    for (COptionMenu* m : {newBend, newSwitch}) {
        m->addEntry("Global");
        m->addEntry("Scale");
    }
    char text[128];
    COptionMenu* create = subMenu(listener, nested ? kMacroAssignMacro : kMacroAssignCreateNew);
    std::snprintf(text, sizeof text, "Create new bend macro for %s%s", what, reset);
    hand(create, newBend, text);
    std::snprintf(text, sizeof text, "Create new switch macro for %s%s", what, reset);
    hand(create, newSwitch, text);
    COptionMenu* add = nested ? create : subMenu(listener, kMacroAssignAddExisting);
    const bool anyBend = addBend->getNbEntries() > 0, anySwitch = addSwitch->getNbEntries() > 0;
    if (anyBend || anySwitch) {
        std::snprintf(text, sizeof text, "Add %s to existing bend macro%s", what, reset);
        if (anyBend) hand(add, addBend, text);
        std::snprintf(text, sizeof text, "Add %s to existing switch macro%s", what, reset);
        if (anySwitch) hand(add, addSwitch, text);
    }
    if (!anyBend) addBend->forget();
    if (!anySwitch) addSwitch->forget();
    const long position = parent->getNbEntries();
    hand(parent, create, nested ? "Macro" : "Create new");
    if (!nested) {
        if (add->getNbEntries()) hand(parent, add, "Add to existing");
        else add->forget();
    }
    return position;
}

} // namespace zirade
