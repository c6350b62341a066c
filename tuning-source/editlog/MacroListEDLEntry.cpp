/*
 * Builds and applies edits that insert, remove or replace whole macros in a list.
 * applyMacroListEntry picks the list and passes the entry to one helper per action, which changes
 * the list under its guard and then, for a live list, moves the parameter values along with the
 * macros. Insertion and removal are each other's inverse, and a paste is its own. Macros are
 * handed between the list and the entries by ownership, never copied here, so an applied entry may
 * be left without them.
 */
#include "tuning-source/editlog/MacroListEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

// Indexed by the action number, so the names have to stay in the order of the action enum.
const char* const MacroListEDLEntry::kActionNames[kActionCount] = {
    "none", "move", "insertSingle", "insert", "insertCopy", "remove", "paste", "pageGlobal", "pageScale"};

// Names only the action; scale, indices and carried macros are left out of the text.
std::string MacroListEDLEntry::describeText() const {
    return edltext::format("MacroListEDLEntry: action=%s", edltext::name(kActionNames, kActionCount, action));
}

// The macro number is -1, which a removal takes as a request to follow the current selection.
// Indices and macros have to be added by the caller; without indices, an insertion or removal does
// nothing.
std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntry(int32_t action, int32_t scale) {
    return std::make_unique<MacroListEDLEntry>(action, scale, -1, 0, 1);
}

std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntryWithMacro(int32_t action, int32_t scale, int32_t macro) {
    return std::make_unique<MacroListEDLEntry>(action, scale, macro, 0, 1);
}

std::unique_ptr<MacroListEDLEntry> makeMacroListEDLEntryCopyingSettings(int32_t action, int32_t scale, int32_t macro,
                                                                        int32_t newMacroKind, uint8_t update) {
    return std::make_unique<MacroListEDLEntry>(action, scale, macro, newMacroKind, update);
}

} // namespace zirade

// ---- applying kind 24 ----

#include "tuning-source/editlog/EditedMacroList.h"
#include "tuning-source/editlog/EntryHandlers.h"

#include <algorithm>

namespace zirade {

namespace {

// What a change of the list asks of the engine afterwards.
struct Noted {
    // Each flag only ever goes from false to true, so one object can gather the needs of several
    // macros and each follow-up then runs at most once.
    bool adjuster = false;
    bool morph = false;
    bool control = false;
    bool snap = false;

    // Has to be called while the macro is still in hand, before it is moved into the list.
    // Priority adjusters count only in the global list, index -1.
    void note(const EditedMacroList& edited, const Macro& m) {
        const int kind = m.effectiveKind();
        adjuster = adjuster || (kind == kMacroKindPriorityAdjuster && edited.scaleIndex == -1);
        morph = morph || kind == kMacroKindScaleMorph;
        control = control || isMacroControlKind(kind);
        snap = snap || kind == kMacroKindSnapToRatio;
    }
};

// The values parameters first + 0 .. count - 1 hold now: an insertion's
// inverse puts them back, also the one beyond the old end of the list.
std::vector<float> valuesBefore(EditTarget& plug, const EditedMacroList& edited, int count) {
    std::vector<float> values;
    for (int i = 0; i < std::min(count, kNumMacros); ++i) values.push_back(plug.parameters().editParameterValue(edited.first + i));
    return values;
}

// Step kinds start at a plain value of 64 and the others at 0. The range of kMacro0 serves for the
// conversion whatever slot the value is meant for.
float defaultNormalised(EditTarget& plug, int kind) {
    return plug.parameters().plainToNormalised(kMacro0, isStepMacroKind(kind) ? 64.f : 0.f);
}

void insertSingle(EditTarget& plug, const EditedMacroList& edited, EDLEntryPtr& entry, EDLEntryList& target) {
    auto& e = static_cast<MacroListEDLEntry&>(*entry);
    Macros& list = *edited.list;
    std::vector<float> values;
    {
        EditedMacroList::Guard guard(edited);
        // A full list refuses the macro: nothing changes and nothing is stored.
        if (e.macro < 0 || e.macro > list.count() || list.isFull()) return;
        list.insertNewMacro(e.macro, e.newMacroKind);
    }
    // The place to remove goes into indices, while the macro field carries the selected row.
    auto inverse = makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kRemove, e.scale, plug.editorPort().selectedMacroRow(),
                                                        e.newMacroKind, e.update);
    inverse->indices.push_back(e.macro);
    // The list has already grown but the parameters have not moved yet, so this also catches the
    // slot the last macro is about to shift into: with 3 macros before, parameters 0 to 3 are
    // saved.
    if (edited.live) inverse->paramValues = valuesBefore(plug, edited, list.count());
    if (edited.live) {
        // The macros after the new one keep their parameter values.
        values = macroParameterValues(plug, edited);
        if (static_cast<size_t>(e.macro) < values.size()) {
            values.erase(values.begin() + e.macro);
            values.insert(values.begin() + e.macro, defaultNormalised(plug, e.newMacroKind));
        }
        // Each place after the new macro takes the parameter one below it, still unmoved at this
        // point. With values a, b, c and an insertion at 1, the result is a, default, b, c.
        std::vector<float> shifted = values;
        for (size_t i = static_cast<size_t>(e.macro) + 1; i < shifted.size(); ++i)
            shifted[i] = plug.parameters().editParameterValue(edited.first + static_cast<int>(i) - 1);
        setMacroParameters(plug, edited, shifted);
        const int kind = e.newMacroKind;
        if (kind == kMacroKindPriorityAdjuster) plug.scaleSide().refreshPriorityAdjusters(&target);
        if (kind == kMacroKindScaleMorph) plug.scaleSide().updateScaleMorphs(e.scale, e.macro);
        if (kind == kMacroKindSnapToRatio) plug.tuningRequests().queueSnapRequest(true, e.scale, -1, -1, false);
        // A control kind asks for new control notes in place of the tuning update, not in addition
        // to it.
        if (isMacroControlKind(kind)) plug.scaleSide().controlNotesChanged();
        else plug.tuningRequests().postTuningUpdate();
    }
    target.push_back(std::move(inverse));
    if (edited.live) plug.editorPort().postToEditor(entry);
}

void insertMacros(EditTarget& plug, const EditedMacroList& edited, EDLEntryPtr& entry, EDLEntryList& target) {
    auto& e = static_cast<MacroListEDLEntry&>(*entry);
    const bool copy = e.action == MacroListEDLEntry::kInsertCopy;
    // Indices and macros are read in pairs, so lists of different length are refused before
    // anything changes.
    if (e.indices.empty() || e.indices.size() != e.macros.size()) return;
    // A plain insertion writes the entry's own values back as they stand, as after an undone
    // removal. A copy adds the current values and then opens a place with a default for each macro
    // that goes in.
    std::vector<float> values(e.paramValues.begin(), e.paramValues.end());
    if (copy && edited.live) {
        const std::vector<float> current = macroParameterValues(plug, edited);
        values.insert(values.end(), current.begin(), current.end());
    }
    Macros& list = *edited.list;
    Noted noted;
    std::vector<int32_t> inserted, accepted;
    // Taken before the list changes and sized as if all pairs went in; it is trimmed below to the
    // count really reached.
    const std::vector<float> before =
        edited.live ? valuesBefore(plug, edited, list.count() + static_cast<int>(e.indices.size())) : std::vector<float>{};
    {
        EditedMacroList::Guard guard(edited);
        for (size_t k = 0; k < e.indices.size(); ++k) {
            const int index = e.indices[k];
            std::unique_ptr<Macro>& m = e.macros[k];
            // Pairs that do not fit (a missing macro, a bad index, a full list) are dropped.
            if (!m || index < 0 || index > list.count() || list.isFull()) continue;
            noted.note(edited, *m);
            if (copy && edited.live) {
                const size_t at = std::min(values.size(), static_cast<size_t>(index));
                values.insert(values.begin() + static_cast<std::ptrdiff_t>(at),
                              defaultNormalised(plug, m->effectiveKind()));
            }
            // The index refers to the list as it is after the earlier insertions. Inserting at 2
            // and then at 1 leaves the first macro at 3, so the inverse gets {3, 1} while the
            // entry keeps {2, 1}.
            list.insertMacro(index, std::move(m));
            // Later insertions at or below a macro move it up: the inverse names final places.
            for (int32_t& placed : inserted)
                if (placed >= index) ++placed;
            inserted.push_back(index);
            accepted.push_back(index);
        }
    }
    e.macros.clear();
    e.indices = accepted;  // the pairs that did not go in are dropped
    if (inserted.empty()) return;
    auto inverse = makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kRemove, e.scale, e.macro,
                                                        e.newMacroKind, e.update);
    inverse->indices = inserted;
    if (!before.empty()) inverse->paramValues.assign(before.begin(), before.begin() + std::min<size_t>(before.size(), static_cast<size_t>(list.count())));
    // The inverse was built before this line, so for a plain insertion it keeps the entry's
    // earlier macro number while the entry moves on to the first inserted place.
    if (copy) inverse->macro = plug.editorPort().selectedMacroRow();
    else e.macro = e.indices.front();
    if (edited.live) {
        setMacroParameters(plug, edited, values);
        if (noted.adjuster) plug.scaleSide().refreshPriorityAdjusters(&target);
        if (noted.morph) plug.scaleSide().updateScaleMorphs(e.scale, -1);
        if (noted.control) plug.scaleSide().controlNotesChanged();
        if (noted.snap) plug.tuningRequests().queueSnapRequest(true, -2, -1, -1, false);
        else plug.tuningRequests().postTuningUpdate();
    }
    target.push_back(std::move(inverse));
    if (edited.live) plug.editorPort().postToEditor(entry);
}

void removeMacros(EditTarget& plug, const EditedMacroList& edited, EDLEntryPtr& entry, EDLEntryList& target) {
    auto& e = static_cast<MacroListEDLEntry&>(*entry);
    if (e.indices.empty()) return;
    Macros& list = *edited.list;
    auto inverse = makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsert, e.scale, e.macro,
                                                        e.newMacroKind, e.update);
    // Each index is taken once, even when the entry names it twice.
    std::vector<int32_t> order;
    {
        EditedMacroList::Guard guard(edited);
        for (int32_t index : e.indices)
            if (index >= 0 && index < list.count()) order.push_back(index);
    }
    // Going from the highest index down, a removal does not shift those still to come. Sorting
    // also puts duplicates side by side, as unique needs: {1, 3, 3} becomes {3, 1}.
    std::sort(order.begin(), order.end(), std::greater<int32_t>());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    if (order.empty()) return;
    // Decided before e.macro is overwritten, because -1 is the request itself. The inverse already
    // exists and keeps the -1.
    const bool followSelection = e.macro == -1 && (edited.scaleIndex == -1 || edited.live);
    if (followSelection) e.macro = edited.scaleIndex == -1 ? plug.editorPort().selectedGlobalMacro() : plug.editorPort().selectedScaleMacro();
    std::vector<float> values;
    if (edited.live) {
        values = macroParameterValues(plug, edited);
        // Saved whole before the removal, so that undoing puts back the values of the removed
        // macros and of those that moved.
        inverse->paramValues = values;
    }
    Noted noted;
    {
        EditedMacroList::Guard guard(edited);
        for (int32_t index : order) {
            std::unique_ptr<Macro> taken = list.takeMacro(index);
            if (!taken) continue;
            noted.note(edited, *taken);
            inverse->indices.push_back(index);
            inverse->macros.push_back(std::move(taken));
            if (static_cast<size_t>(index) < values.size()) values.erase(values.begin() + index);
            // Keeps the selection on the same macro: with 2 selected and {3, 1} removed, only the
            // removal of 1 counts and the selection becomes 1. It stops at 0.
            if (followSelection && index <= e.macro && e.macro > 0) --e.macro;
        }
    }
    // Turned to ascending order because insertMacros works from front to back: putting 1 back
    // before 3 gives each macro its old index.
    std::reverse(inverse->indices.begin(), inverse->indices.end());
    std::reverse(inverse->macros.begin(), inverse->macros.end());
    target.push_back(std::move(inverse));
    if (edited.live) {
        // An insertion's inverse carries what every parameter held before it.
        if (!e.paramValues.empty()) setMacroParameters(plug, edited, e.paramValues, kNumMacros);
        else setMacroParameters(plug, edited, values);
        if (noted.adjuster) plug.scaleSide().refreshPriorityAdjusters(&target);
        if (noted.control) plug.scaleSide().controlNotesChanged();
        plug.tuningRequests().postTuningUpdate();
        plug.editorPort().postToEditor(entry);
    }
}

void pasteMacro(EditTarget& plug, const EditedMacroList& edited, EDLEntryPtr& entry, EDLEntryList& target) {
    auto& e = static_cast<MacroListEDLEntry&>(*entry);
    Macros& list = *edited.list;
    Noted noted;
    bool snap = false;
    {
        EditedMacroList::Guard guard(edited);
        // A paste needs exactly one macro and an existing place; otherwise the entry stays with
        // the caller and nothing is stored.
        if (e.macro < 0 || e.macro >= list.count() || e.macros.size() != 1 || !e.macros.front()) return;
        noted.note(edited, *e.macros.front());
        // The macro being replaced is noted too, since the engine must also react to a kind that
        // goes away.
        noted.note(edited, *list.at(e.macro));
        e.macros.front() = list.exchangeMacro(e.macro, std::move(e.macros.front()));
        snap = list.at(e.macro)->effectiveKind() == kMacroKindSnapToRatio;
    }
    // Copied out because the next step gives the entry to target, which owns it from then on.
    const int scale = e.scale, macro = e.macro;
    // The entry, now carrying the old macro, is its own inverse.
    target.push_back(std::move(entry));
    if (!edited.live) return;
    if (noted.adjuster) plug.scaleSide().refreshPriorityAdjusters(&target);
    if (noted.morph) plug.scaleSide().updateScaleMorphs(scale, -1);
    if (noted.control) plug.scaleSide().controlNotesChanged();
    if (snap) plug.tuningRequests().queueSnapRequest(true, scale, -1, -1, false);
    else plug.tuningRequests().postTuningUpdate();
    // The real entry now belongs to target, so the editor gets a small one with the place and no
    // macro.
    EDLEntryPtr notice = makeMacroListEDLEntryWithMacro(MacroListEDLEntry::kPaste, scale, macro);
    plug.editorPort().postToEditor(notice);
}

} // namespace

void applyMacroListEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<MacroListEDLEntry*>(entry.get());
    if (!e) return;
    const EditedMacroList edited = editedMacroList(plug, e->scale);
    if (!edited) return;
    switch (e->action) {
    case MacroListEDLEntry::kInsertSingle: insertSingle(plug, edited, entry, target); break;
    case MacroListEDLEntry::kInsert:
    case MacroListEDLEntry::kInsertCopy: insertMacros(plug, edited, entry, target); break;
    case MacroListEDLEntry::kRemove: removeMacros(plug, edited, entry, target); break;
    case MacroListEDLEntry::kPaste: pasteMacro(plug, edited, entry, target); break;
    default: break;
    }
    // Runs after each action, even one that was refused or is not handled here. It must not read
    // e, as a paste has given the entry away by now.
    plug.scaleSide().resetMorphScaleLinks();
}

} // namespace zirade
