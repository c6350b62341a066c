// The system's MIDI ports for the port menus and lookups. The enumerators are
// made when a list is first asked for, never with the editor: a host scan
// builds editors and must not open a sequencer client. UI thread.
#include "tuning-source/editor/PlugEd.h"

#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/MidiPortSource.h"

#include <rtmidi/RtMidi.h>

#include <exception>

namespace zirade {

namespace {

// An RtMidi object with its port source.
template <class Rt>
class OwnedPorts : public MidiPortSource {
public:
    explicit OwnedPorts(const char* clientName)
        : rt_(std::make_unique<Rt>(RtMidi::LINUX_ALSA, clientName)), source_(*rt_) {}
    unsigned int getPortCount() override { return source_.getPortCount(); }
    std::string getPortName(unsigned int index) override { return source_.getPortName(index); }

private:
    std::unique_ptr<Rt> rt_;
    RtMidiPortSource<Rt> source_;
};

std::unique_ptr<MidiPortSource> makeRtMidiPorts(bool output) {
    if (output) return std::make_unique<OwnedPorts<RtMidiOut>>("RtMidi Output Client");
    return std::make_unique<OwnedPorts<RtMidiIn>>("RtMidi Input Client");
}

} // namespace

PlugEd::PortSourceMaker PlugEd::portSourceMaker = &makeRtMidiPorts;

MidiPortSource* PlugEd::portSource(bool output) {
    bool& tried = output ? outputPortsTried_ : inputPortsTried_;
    std::unique_ptr<MidiPortSource>& ports = output ? outputPorts_ : inputPorts_;
    if (!tried) {
        tried = true; // one attempt, so one log line when the back end is missing
        try {
            ports = portSourceMaker(output);
        } catch (const std::exception& e) {
            debugLog("MIDI %s ports unavailable: %s", output ? "output" : "input", e.what());
        }
    }
    return ports.get();
}

MidiPortSource* PlugEd::midiInputPorts() { return portSource(false); }
MidiPortSource* PlugEd::midiOutputPorts() { return portSource(true); }

std::vector<std::string> PlugEd::portNames(bool output) {
    std::vector<std::string> names;
    MidiPortSource* ports = portSource(output);
    if (!ports) return names;
    try {
        const unsigned int count = ports->getPortCount();
        for (unsigned int i = 0; i < count; ++i) names.push_back(ports->getPortName(i));
    } catch (const std::exception& e) {
        // A port that vanished while listing ends the list.
        debugLog("MIDI port list cut short: %s", e.what());
    }
    return names;
}

std::vector<std::string> PlugEd::midiInputPortNames() { return portNames(false); }
std::vector<std::string> PlugEd::midiOutputPortNames() { return portNames(true); }

} // namespace zirade
