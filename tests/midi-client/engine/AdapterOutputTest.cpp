// The client's output records through the VST3 adapter: MIDI (type 1),
// system exclusive (type 6) and notes with their tuning (type 9) come out as
// VST3 output events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/MidiOutputOwner.h"
#include "midi-client/engine/OutputEvents.h"
#include "platform/vst3/Module.h"
#include "tests/host/lib/HostObjects.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace midiclient;

namespace {

// Runs one 256-sample block through the VST3 wrapper and checks what reaches the host's output
// event list. The plug-in object queues four records in a VstEventList and hands the list on with
// itself as owner, whose sendEventsToHost override passes it to the host callback. The wrapper
// then has to turn each record into a VST3 event with the same offset and payload. The test reads
// the events while the wrapper is still initialised and terminates it last.
const uint8_t kSysex[] = {0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 0x3C, 0x3C, 0x40, 0x00, 0xF7};

// A processing object that writes one block's worth of client output.
class SendingPlug : public PlugBase, private MidiOutputOwner {
public:
    explicit SendingPlug(audioMasterCallback master) : PlugBase(master, table(), 1, 1, vstFourCC('S', 'n', 'd', 'p')) {}
    // The array is static, so the returned pointer stays valid after the call; a repeated call
    // writes the same values again.
    static const PlugParameter* table() {
        static PlugParameter p[1] = {};
        std::strcpy(p[0].name, "Bypass");
        p[0].max = 1.f;
        p[0].law = 6;
        return p;
    }
    int32_t canDo(char* text) override {
        return std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0 ||
               std::strcmp(text, "receiveVstMidiEvent") == 0;
    }
    // The status byte holds kind and channel: 0x92 is a note-on and 0x82 a note-off on zero-based
    // channel 2, and 0xB1 is a controller on channel 1. The offsets 10, 20, 30 and 40 all differ,
    // so the test can tell the events apart by time as well as by kind.
    void processBlock(float**, float**, int32_t, double) override {
        addNoteEvent(list, 0x92, 60, 127, 10, 1, 0, 31.25f, 0, 0);
        addMidiEvent(list, 0xB1, 7, 99, 20);
        addSysexEvent(list, kSysex, sizeof kSysex, 30, 1);
        addNoteEvent(list, 0x82, 60, 64, 40, 1, 0, -12.5f, 0, 0);
        // Handed over once, after all four records are in the list, so they travel as one batch.
        handToHost(list, *this);
    }
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Sending");
        return true;
    }

private:
    TuningMessageInput tuningMessageInput() override { return {}; }
    bool isBypassed() override { return false; }
    void recordSentTuning() override {}
    void addAlert(const std::string&, const std::string&) override {}
    void sendEventsToHost(VstEvents* events) override { sendVstEventsToHost(events); }

    VstEventList list;
};

PlugBase* makeSending(audioMasterCallback master) { return new SendingPlug(master); }

TEST(AdapterOutput, ClientRecordsBecomeVst3OutputEvents) {
    sorvane::Module::setHostCalledInitDll(true);
    testhost::TestHostApplication app("Test Host");
    // owned() takes over the reference that new created without adding another, so the wrapper is
    // released once when wrap goes out of scope.
    IPtr<VST3Wrap> wrap = owned(new VST3Wrap(makeSending));
    ASSERT_EQ(wrap->initialize(&app), kResultOk);
    testhost::ProcessDataBuilder builder({2}, {2}, 256);
    wrap->process(builder.data(256));
    const auto& out = builder.outputEvents().events;
    // Asserted, not expected, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(out.size(), 4u);

    // In offset order: the controller keeps its offset.
    EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(out[0].sampleOffset, 10);
    EXPECT_EQ(out[0].noteOn.channel, 2);
    EXPECT_EQ(out[0].noteOn.pitch, 60);
    EXPECT_FLOAT_EQ(out[0].noteOn.tuning, 31.25f);
    // Velocity is scaled from MIDI's 0 to 127: 127 / 127 gives 1.0 here, and 64 / 127 gives about
    // 0.504 for the note-off.
    EXPECT_FLOAT_EQ(out[0].noteOn.velocity, 1.f);
    // In VST3 a noteId of -1 means that no ID is given, so the host matches the note by channel
    // and pitch.
    EXPECT_EQ(out[0].noteOn.noteId, -1);

    EXPECT_EQ(out[1].type, Event::kLegacyMIDICCOutEvent);
    EXPECT_EQ(out[1].sampleOffset, 20);
    EXPECT_EQ(out[1].midiCCOut.channel, 1);
    EXPECT_EQ(out[1].midiCCOut.controlNumber, 7);
    EXPECT_EQ(out[1].midiCCOut.value, 99);

    EXPECT_EQ(out[2].type, Event::kDataEvent);
    EXPECT_EQ(out[2].sampleOffset, 30);
    EXPECT_EQ(out[2].data.type, DataEvent::kMidiSysEx);
    // The size must match before the bytes are compared, since data.bytes is a bare pointer read
    // for data.size bytes.
    ASSERT_EQ(out[2].data.size, sizeof kSysex);
    EXPECT_EQ(std::vector<uint8_t>(out[2].data.bytes, out[2].data.bytes + out[2].data.size),
              std::vector<uint8_t>(kSysex, kSysex + sizeof kSysex));

    EXPECT_EQ(out[3].type, Event::kNoteOffEvent);
    EXPECT_EQ(out[3].sampleOffset, 40);
    EXPECT_EQ(out[3].noteOff.pitch, 60);
    EXPECT_FLOAT_EQ(out[3].noteOff.tuning, -12.5f);
    EXPECT_FLOAT_EQ(out[3].noteOff.velocity, 64.f / 127.f);
    wrap->terminate();
}

} // namespace
