// MIDI ports of the system: an output and an input, each able to list the
// ports of its direction, open one and report errors. A port object is used
// by one thread at a time (its owner serialises the calls); an input's
// callback runs on the MIDI system's own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace sorvane::midi {

// The ports of one direction, by index.
class MidiPortList {
public:
    virtual ~MidiPortList() = default;
    virtual unsigned portCount() = 0;
    // Empty when the index is out of range or the query failed.
    virtual std::string portName(unsigned index) = 0;
};

class MidiPort : public MidiPortList {
public:
    // An error met by the last call, handed over once that call returns (never
    // from inside the MIDI system). Fatal ones leave the port unusable.
    using ErrorHandler = std::function<void(const std::string& text, bool fatal)>;

    virtual void setErrorHandler(ErrorHandler handler) = 0;
    virtual void openPort(unsigned index, const std::string& ourName) = 0;
    virtual void closePort() = 0;
    // May stay true after a failed open: read the error too.
    virtual bool isPortOpen() = 0;
};

class MidiOutPort : public MidiPort {
public:
    virtual void sendMessage(const uint8_t* bytes, size_t size) = 0;
};

class MidiInPort : public MidiPort {
public:
    // Time stamp (seconds since the previous message) and the message bytes.
    using InputCallback = std::function<void(double stamp, const uint8_t* bytes, size_t size)>;

    // System-exclusive messages are kept; timing and active sensing dropped.
    virtual void setCallback(InputCallback callback) = 0;
    // Returns once no call of the callback is running or will start.
    virtual void cancelCallback() = 0;
};

// The MIDI system could not be reached.
class MidiPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RtMidi on ALSA, or on JACK when SORVANE_MIDI_API=jack (never starting a
// JACK server); client names "RtMidi Output Client" and "RtMidi Input Client".
// Throw MidiPortError when the MIDI system is missing.
std::unique_ptr<MidiOutPort> makeRtMidiOutPort();
std::unique_ptr<MidiInPort> makeRtMidiInPort();

} // namespace sorvane::midi
