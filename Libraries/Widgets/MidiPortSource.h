// What a port menu needs of an RtMidi input or output: how many ports there
// are and their names. The adapter wraps an RtMidi object; tests inject
// their own ports. Called on the UI thread; getPortName may throw when the
// port vanished meanwhile.
#pragma once

#include <string>

class MidiPortSource {
public:
    virtual ~MidiPortSource() = default;
    virtual unsigned int getPortCount() = 0;
    virtual std::string getPortName(unsigned int index) = 0;
};

// An RtMidiIn or RtMidiOut (not owned) as a port source.
template <class RtMidiObject>
class RtMidiPortSource : public MidiPortSource {
public:
    explicit RtMidiPortSource(RtMidiObject& rt) : rt(rt) {}
    unsigned int getPortCount() override { return rt.getPortCount(); }
    std::string getPortName(unsigned int index) override { return rt.getPortName(index); }

private:
    RtMidiObject& rt;
};
