// A MIDI system in memory: ports that can be plugged, unplugged, renamed and
// renumbered, a log of what each output port received, input injected on the
// caller's thread or a device thread, and armed failures behaving as RtMidi's
// do (the error handler runs once the failing call is over; a failed open
// still reports the port open). A send to a closed port, or a close while a
// send runs, is counted as a violation for the test to check.
// Port objects share the system's state, so one may outlive the system (a
// grid sender closes and deletes its ports on its own thread, later); once
// the system is gone its send observer is no longer called.
// Thread-safe: every call may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/MidiPort.h"

namespace sorvane::test {

class FakeMidiSystem {
public:
    using Bytes = std::vector<uint8_t>;
    // A port object was opened, closed or sent to: the port's current name
    // ("" when its device is gone) and the bytes (empty for open and close).
    using SendObserver = std::function<void(const std::string& port, const Bytes& bytes)>;

    FakeMidiSystem();
    ~FakeMidiSystem();

    // ---- the ports of the system, in index order ----
    // A name already listed keeps its device; a new name is a new device.
    void setPorts(bool input, const std::vector<std::string>& names);
    std::vector<std::string> portNames(bool input) const;
    // Unplugged devices keep their place in a list of their own; plug puts them back at the end.
    void unplug();
    void plug();
    // Another order: the last port of each direction comes first.
    void renumber();
    // The device keeps its port but gets another name (ALSA numbers, say).
    void rename(const std::string& from, const std::string& to);

    // ---- what reached the devices ----
    std::vector<Bytes> received(const std::string& outPort) const;
    void setSendObserver(SendObserver observer);
    int violations() const;
    std::vector<std::string> violationTexts() const;
    // How often a port count was asked, over all port objects.
    int portCountQueries() const;

    // ---- input from a device ----
    // Calls the callbacks of the input ports open on that device; false when none is.
    bool inject(const std::string& inPort, const Bytes& bytes);
    // A device thread injecting the messages in turn until stopDevice.
    void startDevice(const std::string& inPort, std::vector<Bytes> messages);
    void stopDevice();

    // ---- armed failures (each once) ----
    void failNextOpen(const std::string& text = "MidiOutAlsa::openPort: error creating ALSA sequencer port.");
    void failNextName(const std::string& text = "MidiOutAlsa::getPortName: error looking for port name!");
    void failNextConstructor(const std::string& text = "MidiOutAlsa::initialize: error creating ALSA sequencer client object.");
    // A warning (not fatal) with the next open.
    void warnNextOpen(const std::string& text = "MidiOutAlsa::openPort: a port is already open!");

    // Port objects of this system; a constructor failure armed throws MidiPortError.
    std::unique_ptr<sorvane::midi::MidiOutPort> makeOutPort();
    std::unique_ptr<sorvane::midi::MidiInPort> makeInPort();

    struct Port {
        int device;
        std::string name;
    };
    class OutPort;
    class InPort;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::atomic<bool> deviceRunning_{false};
    std::thread device_;
};

} // namespace sorvane::test
