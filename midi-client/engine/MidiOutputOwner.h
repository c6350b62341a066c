// What the MIDI output needs of the processing object that owns it: the tuning
// and parameters the messages are built from, bypass, where sent tunings are
// recorded, alerts and the host's event delivery. Called on the thread that
// runs the output operation (audio thread for dumps and port follow).
#pragma once

#include <string>

#include "midi-client/engine/TuningMessageInput.h"

struct VstEvents;

namespace midiclient {

class MidiOutputOwner {
public:
    virtual ~MidiOutputOwner() = default;

    // targetHz, inverse 12-TET table, scale name and sysex parameters.
    virtual TuningMessageInput tuningMessageInput() = 0;
    virtual bool isBypassed() = 0;
    // lastSentHz := targetHz.
    virtual void recordSentTuning() = 0;
    // Caption "Sorvane MIDI Client"; shown later by the editor.
    virtual void addAlert(const std::string& caption, const std::string& text) = 0;
    // The host's request to process events (VST 2.4 audioMasterProcessEvents).
    virtual void sendEventsToHost(VstEvents* events) = 0;
};

} // namespace midiclient
