/*
 * Builds the menus that turn changed scale steps into bend or switch macros, and carries out the
 * entry picked from them. The building half works from the leaves up and records each leaf in the
 * table's StepMenu under its menu tag and entry index, together with the macro's kind, list and
 * position. The running half takes such a record, copies what it needs from the active scale and
 * then from the macro list, each under its own lock, and only afterwards builds one group of edit
 * entries. That group goes to the table with postEntry; neither half alters a scale or macro
 * directly.
 */
#include "tuning-source/views/MacroAssignmentMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/views/StepMenu.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;

namespace zirade {

namespace {

COptionMenu* subMenu(CControlListener* listener, int tag) { return new COptionMenu(CRect(), listener, tag); }

// The parent's entry takes its own reference to the submenu, so the creator's reference is dropped
// here. The submenu then lives as long as the parent's entry does, and the caller must not forget
// it again.
void hand(COptionMenu* parent, COptionMenu* sub, const std::string& title) {
    parent->addEntry(sub, title.c_str());
    sub->forget();
}

// The list a choice names: the global one, or that of the scale (the default scale for an invalid index).
MacroListRef macroList(EngineFace& engine, bool global, int scale) {
    if (global) return engine.readouts().globalMacroList();
    // An index outside 0 to count - 1 selects the default scale; if there is no such scale either,
    // the result is an empty reference, which callers test before locking.
    ScaleRef s = scale >= 0 && scale < engine.scaleReads().getNumScales() ? engine.scaleReads().getScale(scale) : engine.scaleReads().getDefaultScale();
    if (!s) return MacroListRef();
    return s.macroList();
}

// "Macro %d" (position from 1) for each macro of the kind that is not bypassed,
// its list index kept with the entry.
void listMacros(StepMenu& keep, const MacroListRef& ref, bool global, bool allEdited, COptionMenu* bend, COptionMenu* sw) {
    LockedMacros list = ref.lock();
    for (int i = 0; i < list->count(); ++i) {
        const Macro* m = list->at(i);
        if (!m || m->bypass || (m->type != kMacroKindBend && m->type != kMacroKindSwitch)) continue;
        COptionMenu* menu = m->type == kMacroKindBend ? bend : sw;
        StepMenuEntry e;
        e.menuTag = menu->getTag();
        // Taken before addEntry, so it equals the index the new entry is about to get. It counts
        // menu entries, while macroIndex counts list positions, and the two part as soon as a
        // macro is skipped: with bend, bypassed, switch, bend in the list, the bend menu shows
        // Macro 1 and Macro 4 at indices 0 and 1, with macroIndex 0 and 3.
        e.index = menu->getNbEntries();
        e.action = StepAction::Macro;
        e.macroKind = m->type;
        e.macroGlobal = global;
        e.macroIndex = i;
        e.allEdited = allEdited;
        keep.keep(e);
        menu->addEntry(("Macro " + std::to_string(i + 1)).c_str());
    }
}

// A missing list counts as full, so no new macro is offered for it.
bool isFull(const MacroListRef& list) {
    if (!list) return true;
    return list.lock()->isFull();
}

} // namespace

// Nested puts all four choices under one Macro submenu; otherwise Create new and Add to existing
// become separate entries of the parent. Returns the parent index of Macro or Create new, and -1
// when that submenu stayed empty, even if Add to existing was appended.
long buildMacroAssignmentMenu(TuningTable* table, COptionMenu* parent, bool allAsSaved, int wording, int scale,
                              bool nested) {
    if (!parent || !table || !table->getEngine()) return -1;
    EngineFace& engine = *table->getEngine();
    StepMenu& keep = table->menuChoices();
    // Tags and indices repeat from one build to the next, so records of the previous menu must go
    // before new ones are kept.
    keep.forgetMacroEntries();
    auto* listener = static_cast<CControlListener*>(table);
    static const char* const kWordings[3] = {"this step", "selected steps", "all edited steps"};
    const char* what = kWordings[wording >= 0 && wording < 3 ? wording : 0];
    const char* reset = allAsSaved && nested ? "" : " and reset";
    const MacroListRef globalList = macroList(engine, true, scale);
    const MacroListRef scaleList = macroList(engine, false, scale);

    COptionMenu* bendGlobal = subMenu(listener, kMacroAssignAddBendGlobal);
    COptionMenu* bendScale = subMenu(listener, kMacroAssignAddBendScale);
    COptionMenu* switchGlobal = subMenu(listener, kMacroAssignAddSwitchGlobal);
    COptionMenu* switchScale = subMenu(listener, kMacroAssignAddSwitchScale);
    // Wording is more than text: value 2 marks each record so that running it first replaces the
    // table's selection with all edited steps.
    const bool allEdited = wording == 2;
    if (globalList) listMacros(keep, globalList, true, allEdited, bendGlobal, switchGlobal);
    if (scaleList) listMacros(keep, scaleList, false, allEdited, bendScale, switchScale);
    // Global and Scale, each only when it lists a macro.
    auto addList = [&](int tag, COptionMenu* global, COptionMenu* inScale) {
        COptionMenu* menu = subMenu(listener, tag);
        if (global->getNbEntries()) hand(menu, global, "Global");
        else global->forget();
        if (inScale->getNbEntries()) hand(menu, inScale, "Scale");
        else inScale->forget();
        // The caller owns the returned menu and must hand it on or forget it, also when both lists
        // were empty.
        return menu;
    };
    COptionMenu* addBend = addList(kMacroAssignAddBend, bendGlobal, bendScale);
    COptionMenu* addSwitch = addList(kMacroAssignAddSwitch, switchGlobal, switchScale);
    // A list that holds the most macros it can is offered no new one.
    const bool globalFull = isFull(globalList), scaleFull = isFull(scaleList);
    auto newMenu = [&](int tag, int kind) {
        COptionMenu* m = subMenu(listener, tag);
        for (bool global : {true, false}) {
            if (global ? globalFull : scaleFull) continue;
            StepMenuEntry e;
            e.menuTag = tag;
            e.action = StepAction::Macro;
            e.macroCreate = true;
            e.macroKind = kind;
            e.macroGlobal = global;
            e.allEdited = allEdited;
            // The index follows the entries really added: with the global list full, Scale sits at
            // index 0 instead of 1, and macroGlobal in the record tells the two apart.
            e.index = m->getNbEntries();
            keep.keep(e);
            m->addEntry(global ? "Global" : "Scale");
        }
        return m;
    };
    COptionMenu* newBend = newMenu(kMacroAssignNewBend, kMacroKindBend);
    COptionMenu* newSwitch = newMenu(kMacroAssignNewSwitch, kMacroKindSwitch);
    char text[128];
    COptionMenu* create = subMenu(listener, nested ? kMacroAssignMacro : kMacroAssignCreateNew);
    auto handOrDrop = [&](COptionMenu* into, COptionMenu* sub, const char* title) {
        if (sub->getNbEntries()) hand(into, sub, title);
        else sub->forget();
    };
    std::snprintf(text, sizeof text, "Create new bend macro for %s%s", what, reset);
    handOrDrop(create, newBend, text);
    std::snprintf(text, sizeof text, "Create new switch macro for %s%s", what, reset);
    handOrDrop(create, newSwitch, text);
    // When nested, add and create are the same menu with a single reference, so it is handed over
    // or forgotten once, through create; the release of add further down runs only when the two
    // are separate.
    COptionMenu* add = nested ? create : subMenu(listener, kMacroAssignAddExisting);
    std::snprintf(text, sizeof text, "Add %s to existing bend macro%s", what, reset);
    handOrDrop(add, addBend, text);
    std::snprintf(text, sizeof text, "Add %s to existing switch macro%s", what, reset);
    handOrDrop(add, addSwitch, text);
    long position = -1;
    if (create->getNbEntries()) {
        position = parent->getNbEntries();
        hand(parent, create, nested ? "Macro" : "Create new");
    } else {
        create->forget();
    }
    if (!nested) {
        if (add->getNbEntries()) hand(parent, add, "Add to existing");
        else add->forget();
    }
    return position;
}

// Checks everything afresh, because the active scale and the macro lists may have changed since
// the menu was built. The scale used is the one active now, not the one the menu was built for.
void runMacroAssignment(TuningTable& table, const StepMenuEntry& entry) {
    EngineFace* engine = table.getEngine();
    if (!engine || entry.action != StepAction::Macro) return;
    ScaleRef active = engine->scaleReads().getActiveScale();
    if (!active) return;
    const int scaleIndex = engine->scaleReads().getActiveScaleIndex();
    // Entries name the global list by scale index -1.
    const int listScale = entry.macroGlobal ? -1 : scaleIndex;
    const MacroListRef ref = macroList(*engine, entry.macroGlobal, scaleIndex);
    if (!ref) return;
    const bool bend = entry.macroKind == kMacroKindBend;
    if (entry.allEdited) {
        // The editor's menus act on every step that differs from the saved scale.
        std::vector<int> edited;
        {
            auto s = active.lock();
            for (int k = 1; k <= s->getSize(); ++k)
                if (!s->isStepUnchanged(k - 1)) edited.push_back(k);
        }
        // Reached after the scale's lock has ended with the block above. The selection stays
        // changed after the macro has been assigned.
        table.clearSelection();
        for (int k : edited) table.setStepSelected(k, true);
    }

    // The steps concerned: the selected rows' steps but the tonic.
    struct Step {
        // Zero-based step index in the scale, one less than the table's row step, where 0 is the
        // tonic.
        int i;
        bool differs;
        Ratio change, current, saved;
    };
    // Copies of the ratios, so that the scale's lock is released before the macro list is locked
    // and the entries can be built with neither held.
    std::vector<Step> steps;
    {
        auto s = active.lock();
        for (int k : table.selectedRowSteps()) {
            if (k < 1 || k > s->getSize()) continue;
            Step st{k - 1, !s->isStepUnchanged(k - 1), {}, {}, {}};
            double num = 1, den = 1;
            s->stepChangeFromSaved(st.i, num, den);
            st.change.set(num, den);
            st.current = Ratio(s->stepNum(st.i), s->stepDen(st.i));
            st.saved = Ratio(s->savedStepNum(st.i), s->savedStepDen(st.i));
            steps.push_back(st);
        }
    }

    // The macro, as it stands at the choice.
    int macro = -1, items = 0;
    // For an existing switch macro, the position of its item for each step; -1 means it has none
    // yet.
    std::vector<int> itemOfStep(steps.size(), -1);
    {
        LockedMacros list = ref.lock();
        if (entry.macroCreate) {
            // A full list refuses the insert; entries naming the index past it would reach another macro.
            if (list->isFull()) return;
            // The index the new macro will have once inserted: with three macros in the list it is
            // 3. Entries later in the group use it before the macro exists.
            macro = list->count();
        } else {
            macro = entry.macroIndex;
            const Macro* m = macro >= 0 && macro < list->count() ? list->at(macro) : nullptr;
            if (!m || m->bypass || m->type != entry.macroKind) return;
            // The number of items present, which is also the position where the first added one
            // goes.
            items = int(bend ? m->stepMods.size() : m->discreteStepMods.size());
            if (!bend)
                for (size_t n = 0; n < steps.size(); ++n)
                    for (size_t d = 0; d < m->discreteStepMods.size(); ++d)
                        if (m->discreteStepMods[d] && m->discreteStepMods[d]->discreteStep == steps[n].i) {
                            itemOfStep[n] = int(d);
                            break;
                        }
        }
    }

    auto group = makeEDLGroupEntry();
    // Returns a step to its saved ratio. It names the active scale even when the macro is global,
    // since the step belongs to the scale.
    auto resetOf = [&](const Step& st) {
        return makeRatioEDLEntry(scaleIndex, st.saved.num, st.saved.den, 1, st.i);
    };
    // Must come first in the group, as the entries after it address the macro by its index. With
    // no steps selected this is the only entry, and an empty macro is created.
    if (entry.macroCreate)
        group->entries.push_back(std::make_unique<MacroListEDLEntry>(MacroListEDLEntry::kInsertSingle, listScale, macro,
                                                                     entry.macroKind, 1));
    if (table.isAttached() && !steps.empty()) {
        if (bend) {
            for (const Step& st : steps)
                if (st.differs) group->entries.push_back(resetOf(st));
            // One entry carries the modifications for all steps, placed after those the macro
            // already has.
            auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertRatioMod, listScale, macro, 0.0, 0.0, items,
                                                     0, -1);
            for (const Step& st : steps) {
                auto mod = std::make_unique<MacroStepMod>();
                // A bend stores the step's change from its saved ratio, whereas a switch stores
                // the current ratio itself. A step equal to its saved ratio is still attached,
                // with the amount MacroStepMod starts with.
                if (st.differs) {
                    mod->amountNum = st.change.num;
                    mod->amountDen = st.change.den;
                }
                mod->steps.push_back(st.i);
                e->ratioMods.push_back(std::move(mod));
            }
            group->entries.push_back(std::move(e));
        } else if (entry.macroCreate) {
            for (const Step& st : steps)
                if (st.differs) group->entries.push_back(resetOf(st));
            // A new macro has no items, so positions count from 0, with one entry per step: three
            // steps give 0, 1 and 2.
            int next = 0;
            for (const Step& st : steps) {
                auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertDiscreteRatioMod, listScale, macro, 0.0,
                                                         0.0, next++, 0, -1);
                auto item = std::make_unique<MacroDiscreteStepMod>();
                item->discreteStep = st.i;
                // The current ratio goes to switch position 1; the other positions keep what the
                // item is constructed with.
                if (st.differs) item->values[1] = st.current;
                e->discreteRatioMods.push_back(std::move(item));
                group->entries.push_back(std::move(e));
            }
        } else {
            // At the switch's current position.
            const int param = (entry.macroGlobal ? kMacro0 : kScaleMacro0) + macro;
            // The plain parameter value is rounded and held to 0 to 127 because it indexes the
            // item's values: 63.6 gives 64, and 130 would give 127.
            const int p = std::clamp(int(std::lround(engine->params().getParameterPlain(param))), 0, 127);
            // Advances only for steps that need a new item. With two items present and three steps
            // of which the second already owns item 1, the new items go to 2 and 3, and the second
            // step's value is written into item 1.
            int next = items;
            for (size_t n = 0; n < steps.size(); ++n) {
                const Step& st = steps[n];
                if (itemOfStep[n] < 0) {
                    auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertDiscreteRatioMod, listScale, macro,
                                                             0.0, 0.0, next++, 0, -1);
                    auto item = std::make_unique<MacroDiscreteStepMod>();
                    item->discreteStep = st.i;
                    if (st.differs) item->values[size_t(p)] = st.current;
                    e->discreteRatioMods.push_back(std::move(item));
                    group->entries.push_back(std::move(e));
                } else {
                    // An item that exists has its value at position p overwritten even when the
                    // step does not differ; -1/1 is then written in place of the current ratio.
                    const Ratio value = st.differs ? st.current : Ratio(-1.0, 1.0);
                    group->entries.push_back(std::make_unique<MacroEDLEntry>(
                        MacroEDLEntry::kRatioModDiscreteVal, listScale, macro, value.num, value.den, itemOfStep[n], p,
                        -1));
                }
                if (st.differs) group->entries.push_back(resetOf(st));
            }
        }
    }
    // Happens when an existing macro was chosen and no usable step is selected, or the table is
    // not attached; the adjusters entry is then not posted either.
    if (group->entries.empty()) return;
    // The global list's priority adjusters are applied by the worker just before the group.
    if (entry.macroGlobal) table.postEntry(makeEDLEntry(EDLKind::kApplyAdjusters, 1));
    table.postEntry(std::move(group));
}

} // namespace zirade
