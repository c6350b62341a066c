// What a port menu needs of the system's MIDI ports: how many there are and
// their names. The adapter reads them from a port of the MIDI port layer;
// tests inject their own. Called on the UI thread; a name may come back
// empty when the port vanished meanwhile.
#pragma once

#include <string>

#include "platform/midi/MidiPort.h"

class MidiPortSource {
public:
    virtual ~MidiPortSource() = default;
    virtual unsigned int getPortCount() = 0;
    virtual std::string getPortName(unsigned int index) = 0;
};

// The ports one MIDI input or output lists (not owned) as a port source.
class RtMidiPortSource : public MidiPortSource {
public:
    explicit RtMidiPortSource(sorvane::midi::MidiPortList& ports) : ports(ports) {}
    unsigned int getPortCount() override { return ports.portCount(); }
    std::string getPortName(unsigned int index) override { return ports.portName(index); }

private:
    sorvane::midi::MidiPortList& ports;
};
