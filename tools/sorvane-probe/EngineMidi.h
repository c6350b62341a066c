// MIDI for the probe's engine command: event files as the Ardour session
// script reads them ("OFFSET HEX ..." lines), delivered block by block to a
// tuning source behind the real adapter as a host delivers them. Single
// thread: the probe's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class VST3Wrap;

namespace probe {

struct TimedMessage {
    int64_t offset;  // samples after the start
    std::vector<uint8_t> bytes;
};

// Lines "OFFSET HEX HEX ..." (OFFSET in samples, or with suffix s or ms; '#'
// starts a comment). False with a message naming the line otherwise.
bool readMidiEvents(const std::string& path, double rate, std::vector<TimedMessage>& events, std::string& error);

// Runs blocks until every event is delivered and its block has ended: notes,
// poly pressure and sysex as events; controllers, channel pressure, pitch bend
// and program changes as parameter changes through the adapter's MIDI mapping;
// grid messages handed to the engine's sendMidiOut after the block they fall in.
// Appends what the plug-in gave the host to hostMidi, offsets absolute.
bool driveMidi(VST3Wrap& wrap, const std::vector<TimedMessage>& midi, const std::vector<TimedMessage>& grid,
               std::vector<TimedMessage>& hostMidi, std::string& error);

} // namespace probe
