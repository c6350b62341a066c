// The engine's controls as the entry handlers see them: bypass, the master
// role and what it publishes, dumps, the state-load park, the keys played
// from the editor, and the grid controller. Called while an entry is
// applied, under the edit-log mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/grid/LaunchpadControl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zirade {

class EngineControls {
public:
    virtual ~EngineControls() = default;

    // ---- bypass and the master role ----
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
    // Sets *reached, then waits until the state load that posted the entry ends.
    virtual void parkForStateLoad(std::atomic<bool>* reached) = 0;

    // ---- keys ----
    virtual bool isKeySounding(int key) const = 0;
    // A note played on the editor's keyboard, replayed as internal MIDI.
    virtual void mouseNote(int key, bool on) = 0;

    // ---- the grid controller ----
    virtual bool hasGridController() const = 0;
    virtual void setGridThruMode(bool on) = 0;
    virtual void refreshGridController() = 0;
    virtual LaunchpadControl* launchpad() = 0;
    virtual LaunchpadHost* launchpadHost() = 0;
    // Replaces the attached grid; null leaves none.
    virtual void setLaunchpad(std::unique_ptr<LaunchpadControl> grid) = 0;
    // Out through the grid's MIDI port when open, else to the host.
    virtual void sendGridMessage(const std::vector<uint8_t>& message) = 0;
    // Into the ring the engine replays as played input.
    virtual void feedGridMessage(const std::vector<uint8_t>& message) = 0;
    virtual void drainGridRing() = 0;
    virtual void selectGridPort(int index, const std::string& name, int type) = 0;
    virtual void reopenGridPorts() = 0;
    // A string preference; empty when missing.
    virtual std::string gridPreference(const char* name) = 0;
};

} // namespace zirade
