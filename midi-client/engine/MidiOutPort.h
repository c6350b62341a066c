// A hardware MIDI output port as the client uses it: enumerate, open one,
// send raw bytes. The caller serialises every call (the output mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace midiclient {

class MidiOutPort {
public:
    // An error of the MIDI system; fatal ones leave the port unusable.
    using ErrorHandler = std::function<void(const std::string& text, bool fatal)>;

    virtual ~MidiOutPort() = default;
    virtual void setErrorHandler(ErrorHandler handler) = 0;
    virtual unsigned portCount() = 0;
    virtual std::string portName(unsigned index) = 0;
    virtual void openPort(unsigned index, const std::string& ourName) = 0;
    virtual void closePort() = 0;
    virtual bool isPortOpen() = 0;
    virtual void sendMessage(const uint8_t* bytes, size_t size) = 0;
};

// The MIDI system could not be reached.
class MidiPortError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// RtMidi output on ALSA, or on JACK when SORVANE_MIDI_API=jack (never starting
// a JACK server). Throws MidiPortError when the MIDI system is missing.
std::unique_ptr<MidiOutPort> makeRtMidiOutPort();

} // namespace midiclient
