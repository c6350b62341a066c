// What the client engine needs of the processing object that owns it: the
// parameter values and their plain setter, host time, alerts, the host's event
// delivery and the MIDI-learn map. parameterPlain may run on any thread; the
// rest on the thread that runs the engine call (the audio thread).
#pragma once

#include <string>

struct VstEvents;
struct VstTimeInfo;

namespace midiclient {

class ClientEngineOwner {
public:
    virtual ~ClientEngineOwner() = default;

    virtual float parameterPlain(int index) = 0;
    // The framework's plain setter, without an edit gesture; the owner runs
    // the engine's parametersChanged afterwards as after any change.
    virtual void setParameterPlain(int index, float plain) = 0;
    // Null when the host gives none.
    virtual const VstTimeInfo* hostTimeInfo() = 0;
    virtual void addAlert(const std::string& caption, const std::string& text) = 0;
    virtual void sendEventsToHost(VstEvents* events) = 0;

    // MIDI learn: the bypass controller (-1 none), a pending learn, and the
    // map's own handling of an event block.
    virtual int bypassController() { return -1; }
    virtual bool midiLearnPending() { return false; }
    virtual void handToMidiMap(const VstEvents* /*events*/) {}
};

} // namespace midiclient
