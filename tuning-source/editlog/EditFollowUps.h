// Follow-up steps shared by the handlers of one scale's settings, steps and
// keyboard map. Called while an entry is applied, under the edit-log mutex.
#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EditTarget.h"

#include <cmath>
#include <utility>

namespace zirade {
namespace followup {

inline bool validScale(EditTarget& plug, int32_t scale) { return scale >= 0 && scale < plug.getNumScales(); }

// A ratio part a scale can hold: finite and above 0.
inline bool validRatioPart(double x) { return std::isfinite(x) && x > 0.0; }

// The kind-39 notice when s is the reference scale.
inline void refNotice(EditTarget& plug, int32_t s) {
    if (s != plug.getRefScaleIndex()) return;
    EDLEntryPtr notice = makeEDLEntry(EDLKind::kRefScaleChanged, 0);
    plug.postToEditor(notice);
}

// A tuning update when s is the morph scale (and not the active one) and a morph macro exists.
inline void morph(EditTarget& plug, int32_t s) {
    if (s != plug.getActiveScaleIndex() && s == plug.getMorphScaleIndex() && plug.hasScaleMorphMacro())
        plug.postTuningUpdate();
}

// The active scale's steps changed: its priority adjusters, a re-snap of
// every macro with a tuning update, the note filter, the held degrees and
// the grid controller.
inline void activeStepsChanged(EditTarget& plug) {
    plug.updatePriorityAdjusters(true);
    plug.queueSnapRequest(true, -2, -1, -1, false);
    plug.updateNoteFilter();
    plug.countHeldDegrees();
    plug.refreshGridController();
}

// Scale s's steps changed: the active scale's follow-up, or a tuning update
// when s is the morph scale of a morph macro. True when s is the active scale.
inline bool scaleStepsChanged(EditTarget& plug, int32_t s) {
    if (s == plug.getActiveScaleIndex()) {
        activeStepsChanged(plug);
        return true;
    }
    if (s == plug.getMorphScaleIndex() && plug.hasScaleMorphMacro()) plug.postTuningUpdate();
    return false;
}

// Another scale became the active one: control notes and the note filter,
// the adjusters and held degrees on its steps, the grid, a re-snap of every
// macro with a tuning update, and the morph links of a list without morphs.
inline void activeScaleSelected(EditTarget& plug) {
    plug.updateControlNotes();
    plug.updateNoteFilter();
    plug.updatePriorityAdjusters(true);
    plug.countHeldDegrees();
    plug.refreshGridController();
    plug.queueSnapRequest(true, -2, -1, -1, false);
    plug.resetMorphScaleLinks();
}

// Control notes changed: they are counted again, and the note filter follows
// when it filters them.
inline void controlNotesChanged(EditTarget& plug) {
    plug.updateControlNotes();
    if (plug.filterControlNotes()) plug.updateNoteFilter();
}

// Record only: the entry becomes its own inverse with update 1.
template <class Entry>
void recordOnly(Entry* e, EDLEntryPtr& holder, EDLEntryList& target) {
    e->update = 1;
    target.push_back(std::move(holder));
}

}  // namespace followup
}  // namespace zirade
