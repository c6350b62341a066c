// What the entry handlers ask of the scale side: the priority adjusters, the
// morph links, control notes, the note filter, the held keys and degrees,
// and what follows a change of the active scale or of its steps and map.
// Every call is made while an entry is applied, under the edit-log mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"

#include <cstdint>

namespace zirade {

class ScaleSideEdits {
public:
    virtual ~ScaleSideEdits() = default;

    // ---- what follows a change ----
    // Another scale became the active one.
    virtual void activeScaleSelected() = 0;
    // The active scale's steps changed: its adjusters, a re-snap of every
    // macro with a tuning update, the note filter, the held degrees and the grid.
    virtual void activeStepsChanged() = 0;
    // Scale s's steps changed: the active scale's follow-up, or a tuning
    // update when s is the morph scale of a morph macro. True when s is active.
    virtual bool scaleStepsChanged(int32_t s) = 0;
    // A tuning update when s is the morph scale (and not the active one) and a morph macro exists.
    virtual void morphScaleChanged(int32_t s) = 0;
    // The active scale's size or map changed: as activeStepsChanged, with a
    // plain tuning update in place of the re-snap.
    virtual void activeLayoutChanged() = 0;
    // One step (-1: every step) of the active scale was retuned: a re-snap, and the adjusters.
    virtual void activeStepRetuned(int32_t snapStep) = 0;
    // The active scale's steps were put in another order.
    virtual void activeStepsReordered() = 0;
    // The active scale's tuning table changed.
    virtual void activeTableChanged() = 0;
    // The active scale's keyboard map changed: the filter, the held degrees,
    // the grid, and a release (recorded into undo) of held keys it no longer maps.
    virtual void activeKeysRemapped(EDLEntryList& undo) = 0;
    // Ratios recorded by the adjusters were put into the active scale.
    virtual void adjusterRatiosApplied() = 0;
    // The control notes changed: counted again, and the filter follows when it filters them.
    virtual void controlNotesChanged() = 0;
    // Control notes and the note filter, both counted again.
    virtual void refreshControlNotes() = 0;
    // Bypass ended: the filter and the held degrees, as the engine now sees them.
    virtual void bypassEnded() = 0;
    // The note filter handed to the tuning library again (a new master registration).
    virtual void republishNoteFilter() = 0;

    // ---- priority adjusters ----
    // undo: apply the entry into it at once; none: push it to the edit log.
    virtual void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) = 0;
    // Applies the adjusted step ratios recording into undo (none: pushed), then updates the adjusters.
    virtual void refreshPriorityAdjusters(EDLEntryList* undo = nullptr) = 0;
    virtual void applyAdjusterRatio(int step, EDLEntryList* undo) = 0;

    // ---- morph links ----
    // list -1: the global macros, -2: global and active, else scale list's; macro -1: all.
    virtual void updateScaleMorphs(int list, int macro) = 0;
    virtual void resetMorphScaleLinks() = 0;
    virtual bool hasScaleMorphMacro() = 0;

    // ---- held keys ----
    // Keyboard notes on the active scale: the degree the key plays, -1 unmapped.
    virtual int keyboardNoteOn(int key, bool retrigger) = 0;
    virtual int keyboardNoteOff(int key) = 0;
    virtual void analyseHeldChord() = 0;
};

} // namespace zirade
