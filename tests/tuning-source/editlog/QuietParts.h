// Parts for an entry handler's context that answer as an engine without
// them would: nothing sounds, nothing is open, nothing is published. A test
// context derives from those it does not make real and overrides what it watches.
#pragma once

#include "tuning-source/editlog/EditTarget.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace zirade::quiet {

// Every edit is swallowed and the queries answer no. ListDouble holds one as a member because its
// tests watch nothing on this side.
struct QuietScaleSide : ScaleSideEdits {
    void activeScaleSelected() override {}
    void activeStepsChanged() override {}
    bool scaleStepsChanged(int32_t) override { return false; }
    void morphScaleChanged(int32_t) override {}
    void activeLayoutChanged() override {}
    void activeStepRetuned(int32_t) override {}
    void activeStepsReordered() override {}
    void activeTableChanged() override {}
    void activeKeysRemapped(EDLEntryList&) override {}
    void adjusterRatiosApplied() override {}
    void controlNotesChanged() override {}
    void refreshControlNotes() override {}
    void bypassEnded() override {}
    void republishNoteFilter() override {}
    void applyPriorityAdjusters(EDLEntryList*, bool) override {}
    void refreshPriorityAdjusters(EDLEntryList*) override {}
    void applyAdjusterRatio(int, EDLEntryList*) override {}
    void updateScaleMorphs(int, int) override {}
    void resetMorphScaleLinks() override {}
    bool hasScaleMorphMacro() override { return false; }
    // Both calls answer -1, which lies outside the MIDI note range 0..127 and so cannot be read as
    // a note.
    int keyboardNoteOn(int, bool) override { return -1; }
    int keyboardNoteOff(int) override { return -1; }
    void analyseHeldChord() override {}
};

struct QuietTuning : TuningRequests {
    void updateTuning(bool) override {}
    void postTuningUpdate() override {}
    // ListDouble overrides this one to count the requests, since a load must not ask for a snap
    // unless it touches the active scale.
    void queueSnapRequest(bool, int, int, int, bool) override {}
};

struct QuietMidi : MidiEdits {
    void handleMidiMessage(const uint8_t*, bool, EDLEntryList&) override {}
    int getScaleMidiControl(bool) const override { return 0; }
    int getScaleMidi(bool) const override { return 0; }
    // This answers -1 where the two queries above answer 0, so a derived context that needs one
    // common value must override them.
    int getScaleStepMidi(bool) const override { return -1; }
    void changeScaleSelectMidi(bool, int, int, int) override {}
};

// No state is kept between calls: a setter here never changes what a getter answers later. A test
// that depends on such a pair has to override both halves.
struct QuietControls : EngineControls {
    bool bypassParameterOn() override { return false; }
    bool isBypassed() const override { return false; }
    void setBypassState(bool) override {}
    void startBypassFade() override {}
    bool isRegisteredMaster() const override { return false; }
    void publishDefaultTuning() override {}
    void publishMasterBypassed(bool) override {}
    void sendDump() override {}
    void publishScaleName(const std::string&) override {}
    void registerAgain() override {}
    // The flag is never written, so a test must not wait for it to change after this call.
    void parkForStateLoad(std::atomic<bool>*) override {}
    bool isKeySounding(int) const override { return false; }
    void mouseNote(int, bool) override {}
    bool hasGridController() const override { return false; }
    void setGridThruMode(bool) override {}
    void refreshGridController() override {}
    LaunchpadControl* launchpad() override { return nullptr; }
    LaunchpadHost* launchpadHost() override { return nullptr; }
    // The controller arrives by value and is destroyed when the call ends; launchpad() still
    // answers null afterwards.
    void setLaunchpad(std::unique_ptr<LaunchpadControl>) override {}
    void sendGridMessage(const std::vector<uint8_t>&) override {}
    void feedGridMessage(const std::vector<uint8_t>&) override {}
    void drainGridRing() override {}
    void selectGridPort(int, const std::string&, int) override {}
    void reopenGridPorts() override {}
    std::string gridPreference(const char*) override { return {}; }
};

struct QuietParameters : ParameterEdits {
    float editParameterValue(int32_t) override { return 0.f; }
    float editParameterPlain(int32_t) override { return 0.f; }
    // The value comes back unscaled, so a plain 40 stays 40 and the result is not confined to
    // 0..1.
    float plainToNormalised(int32_t, float plain) override { return plain; }
    void setEditParameter(int32_t, float) override {}
    // The answer is false even right after a call with true. A test that checks nesting or
    // resuming needs the override in ListDouble, which returns the former state.
    bool suspendParameterRecording(bool) override { return false; }
    int scaleParameterIndex(int) override { return 0; }
    void setScaleParameter(bool, int) override {}
    Macros* globalMacroList() override { return nullptr; }
    // The callback is not run, so edits made inside it never happen, and false reports that.
    bool editGlobalPrimeRows(const std::function<void(std::vector<PrimeExponentRange>&)>&) override { return false; }
    void savePrimesPreference() override {}
    ScaleCreators* creatorTable() override { return nullptr; }
};

} // namespace zirade::quiet
