// The processing object as the entry handlers see it: the scale list and
// selection, the tuning machinery, the editor queue and the engine controls.
// Every call is made while an entry is applied, under the edit-log mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/grid/LaunchpadControl.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/ScaleRef.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zirade {

class EditTarget {
public:
    virtual ~EditTarget() = default;

    // Scale list and selection.
    virtual int getNumScales() const = 0;
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    virtual int getActiveScaleIndex() const = 0;
    virtual int getMorphScaleIndex() const = 0;
    virtual int getRefScaleIndex() const = 0;
    // The reference setting as stored: -1 none, -2 follow the morph scale.
    virtual int getRefScaleSetting() const = 0;
    // Stores a selection index: 0 active, 1 morph, 2 reference.
    virtual void setScaleIndex(int whichScale, int index) = 0;
    virtual bool isUndoGroupOpen() const = 0;
    // The index the "Scale" (0) or "Morph Scale" (1) parameter names now, within the list.
    virtual int scaleParameterIndex(int whichScale) = 0;
    // Scale-side operations that run around a switch of the active scale.
    // undo: apply into it at once; none: push to the edit log.
    virtual void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) = 0;
    virtual void resetMorphScaleLinks() = 0;

    // Tuning.
    virtual void updateTuning(bool fullRecompute) = 0;
    virtual void postTuningUpdate() = 0;
    virtual void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) = 0;
    virtual void countHeldDegrees() = 0;
    virtual bool hasScaleMorphMacro() = 0;
    virtual void refreshGridController() = 0;
    virtual void updatePriorityAdjusters(bool force) = 0;
    virtual void postGraphUpdate(Scale* scale) = 0;
    virtual void updateControlNotes() = 0;
    virtual void updateNoteFilter() = 0;

    // The entry applied after the current one; -1 when none follows.
    virtual int nextEntryKind() = 0;
    // Applies a nested entry with the same target.
    virtual void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) = 0;

    // Editor.
    virtual bool hasOpenEditor() const = 0;
    // Moves the entry to the editor queue while an editor is open; false when it stays.
    virtual bool postToEditor(EDLEntryPtr& entry) = 0;

    // Engine controls.
    virtual bool bypassParameterOn() = 0;
    virtual bool isBypassed() const = 0;
    virtual void setBypassState(bool bypassed) = 0;
    virtual void startBypassFade() = 0;
    virtual bool isRegisteredMaster() const = 0;
    virtual void publishDefaultTuning() = 0;
    virtual void publishMasterBypassed(bool bypassed) = 0;
    virtual void sendDump() = 0;
    // Hands a new name of the active scale to the tuning library (master only).
    virtual void publishScaleName(const std::string& name) = 0;
    // Takes the master role again, whoever held it.
    virtual void registerAgain() = 0;
    virtual bool hasGridController() const = 0;
    // ---- grid controller entries (kinds 42, 43) ----
    virtual LaunchpadControl* launchpad() { return nullptr; }
    virtual LaunchpadHost* launchpadHost() { return nullptr; }
    // Replaces the attached grid; null leaves none.
    virtual void setLaunchpad(std::unique_ptr<LaunchpadControl> /*grid*/) {}
    // Out through the grid's MIDI port when open, else to the host.
    virtual void sendGridMessage(const std::vector<uint8_t>& /*message*/) {}
    // Into the ring the engine replays as played input.
    virtual void feedGridMessage(const std::vector<uint8_t>& /*message*/) {}
    virtual void drainGridRing() {}
    virtual void selectGridPort(int /*index*/, const std::string& /*name*/, int /*type*/) {}
    virtual void reopenGridPorts() {}
    // A string preference; empty when missing.
    virtual std::string gridPreference(const char* /*name*/) { return {}; }
    // Pushes an entry to the edit log.
    virtual void pushFollowUpEntry(EDLEntryPtr /*entry*/) {}
    virtual void setGridThruMode(bool on) = 0;
    // Sets *reached, then waits until the state load that posted the entry ends.
    virtual void parkForStateLoad(std::atomic<bool>* reached) = 0;

    // Changes of the scale list itself (kind 8).
    // The list as it stands; only the applying thread replaces it.
    virtual std::vector<ScaleRef> scaleListSnapshot() const = 0;
    // Replaces the whole list; lookups answer the default scale meanwhile.
    virtual void setScaleList(std::vector<ScaleRef> next) = 0;
    // A new scale, loaded from source unless it is "default"; empty when loading fails.
    virtual ScaleRef createScale(const std::string& source) = 0;
    // A scale taken out of the list, destroyed later off the applying thread.
    virtual void queueRemovedScale(ScaleRef scale) = 0;
    // Suspends (or resumes) recording parameter steps; answers the previous setting.
    virtual bool suspendParameterRecording(bool suspended) = 0;
    // Moves the "Scale" (or "Morph Scale") parameter to a list position.
    virtual void setScaleParameter(bool morph, int index) = 0;

    // ---- MIDI (edit-log worker, under the edit-log mutex) ----
    // One 3-byte message applied to the engine; keyboard entries go into undo.
    virtual void handleMidiMessage(const uint8_t* /*message*/, bool /*internal*/, EDLEntryList& /*undo*/) {}
    // Keyboard notes on the active scale: the degree the key plays, -1 unmapped.
    virtual int keyboardNoteOn(int /*key*/, bool /*retrigger*/) { return -1; }
    virtual int keyboardNoteOff(int /*key*/) { return -1; }
    // A note played on the editor's keyboard, replayed as internal MIDI.
    virtual void mouseNote(int /*key*/, bool /*on*/) {}
    virtual void analyseHeldChord() {}
    virtual int getScaleMidiControl(bool /*morph*/) const { return 0; }
    virtual int getScaleMidi(bool /*morph*/) const { return 0; }
    virtual int getScaleStepMidi(bool /*morph*/) const { return -1; }
    virtual void setScaleSelectMidi(bool /*morph*/, int /*control*/, int /*midi*/, int /*stepMidi*/) {}
    // The "Filter Control Notes" preference.
    virtual bool filterControlNotes() const { return false; }
    // Macro lists, macro settings and prime tables (kinds 24, 25, 47, 55-58).
    // Defaults answer as an engine without macros would.
    virtual Macros* globalMacroList() { return nullptr; }
    // Normalised and plain values of a parameter, and the plain-to-normalised law.
    virtual float editParameterValue(int32_t) { return 0.f; }
    virtual float editParameterPlain(int32_t) { return 0.f; }
    virtual float plainToNormalised(int32_t, float plain) { return plain; }
    // Sets a normalised value with the host's begin, automate and end.
    virtual void setEditParameter(int32_t, float) {}
    // The editor's macro page; the defaults are those of no editor.
    virtual int selectedMacroRow() const { return -1; }
    virtual int selectedGlobalMacro() const { return 0; }
    virtual int selectedScaleMacro() const { return 0; }
    virtual bool editorShowsScaleMacros() const { return false; }
    // Applies the adjusted step ratios recording into undo (none: pushed), then updates the adjusters.
    virtual void refreshAdjusters(EDLEntryList*) {}
    virtual void updateScaleMorphs(int, int) {}
    virtual void applyAdjusterRatio(int, EDLEntryList*) {}
    // "Filter Control Notes" is "On".
    virtual bool filterControlNotesOn() const { return false; }
    // The global prime rows (applying thread only) and their preference.
    virtual std::vector<PrimeExponentRange>* globalPrimeRows() { return nullptr; }
    virtual void savePrimesPreference() {}
    // The entry applied after the current one (none when none follows).
    virtual const EDLEntry* peekNextEntry() { return nullptr; }
    // The scale generators (kind 44).
    virtual ScaleCreators* creatorTable() { return nullptr; }
    // The keyboard map's follow-up (kinds 21 to 23): whether a key sounds, and
    // the release of held keys the map no longer covers, recorded into undo.
    virtual bool isKeySounding(int) const { return false; }
    virtual void releaseUnmappedNotes(EDLEntryList&) {}
};

} // namespace zirade
