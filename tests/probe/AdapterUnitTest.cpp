// The VST3 adapter in process, around scripted processing objects.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/vst2/AEffEditor.h"
#include "tests/host/lib/HostObjects.h"
#include "platform/vst3/Module.h"
#include "Libraries/Plugin/HostedEditor.h"
#include "Libraries/Adapter/VST3Wrap.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstplugview.h"
#include "Libraries/Plugin/VstEventList.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/os/RunLoop.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::HostParameterChanges;
using testhost::MemoryStream;
using testhost::ProcessDataBuilder;
using testhost::RecordingComponentHandler;

namespace {

// What the next ScriptedPlug reports about itself. The case tables below fill it by position, so
// the order of the fields matters.
struct Config {
    int32_t params = 4;
    bool families = true;
    bool multiControllers = false;
    bool midiIn = true;
    bool programChanges = false;
};
// The adapter's creator function receives nothing but the host callback, so the configuration
// waits here. It must be set before a VST3Wrap is constructed, because the plug reads it in its
// constructor.
Config nextConfig;

// The structure starts zeroed and one byte less than the name field is copied, so a long name is
// cut and still ends with NUL.
PlugParameter makeParam(const char* name, float value, float lo, float hi, int32_t law, int32_t group) {
    PlugParameter p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    p.value = value;
    p.min = lo;
    p.max = hi;
    p.law = law;
    p.group = group;
    return p;
}

// The processing object copies its definitions, so one table serves every instance.
const PlugParameter* tableFor(int32_t n) {
    // Rebuilt on each call, so a returned pointer holds only until the next one. The first four
    // entries have the settings the tests rely on; more than four are filled up with plain 0..1
    // parameters.
    static std::vector<PlugParameter> t;
    t.clear();
    // Bypass and Bypassed share law and range, so that a difference in their flags can come only
    // from the name.
    const PlugParameter base[] = {makeParam("Bypass", 0, 0, 1, 6, 1), makeParam("Steps", 2, 0, 4, 4, 1),
                                  makeParam("Level", 0, -60, 12, 0, 2), makeParam("Bypassed", 0, 0, 1, 6, 2)};
    for (int32_t i = 0; i < n; ++i) t.push_back(i < 4 ? base[i] : makeParam("P", 0, 0, 1, 0, 0));
    return t.data();
}

// One event as the plug received it. For a sysex the delta and the detune are recorded as 0
// whatever the event said, so its offset cannot be checked through this record.
struct Received {
    std::vector<unsigned char> bytes;
    int32_t delta;
    int detune;
    intptr_t reserved;
};

// The processing object behind the adapter. It copies input to output, records the events it
// receives, and sends what a test has queued in toSend. Its public fields are the controls and
// counters through which a test steers a block and reads what happened.
class ScriptedPlug : public PlugBase {
public:
    // Reports three programs, which is why the program parameter has two steps. The base is built
    // from nextConfig before the member copy exists, so both read the global.
    explicit ScriptedPlug(audioMasterCallback master)
        : PlugBase(master, tableFor(nextConfig.params), nextConfig.params, 3,
                   vstFourCC('S', 'c', 'r', 'p')),
          config(nextConfig) {
        addGroup("First");
        addGroup("Second");
    }
    int32_t canDo(char* text) override {
        // Decides whether MIDI input exists at all: with midiIn off, neither the controller
        // families nor the program-change parameters appear.
        if (std::strcmp(text, "receiveVstMidiEvent") == 0) return config.midiIn;
        return std::strcmp(text, "sendVstEvents") == 0 || std::strcmp(text, "sendVstMidiEvent") == 0;
    }
    // Answers the adapter's questions about MIDI parameters. Three values have their own answer,
    // and any other value under the same selector gets the families setting; other selectors get
    // 0.
    intptr_t vendorSpecific(int32_t selector, intptr_t value, void*, float) override {
        if (selector != vstFourCC('B', 'R', 'T', 'L')) return 0;
        if (value == vstFourCC('m', 'c', 'h', 'c')) return config.multiControllers;
        if (value == vstFourCC('m', 'c', 'h', 'n')) return 0;
        if (value == vstFourCC('p', 'g', 'c', 'h')) return config.programChanges;
        return config.families;
    }
    // When set, the text of every parameter value (UTF-8).
    std::string fixedText;
    void getParameterText(int32_t index, float x, char* text, bool compact, int32_t precision) override {
        // An empty fixedText leaves the text to the base class, so a test clears the field when it
        // is done.
        if (fixedText.empty()) return PlugBase::getParameterText(index, x, text, compact, precision);
        std::snprintf(text, kParameterTextSize, "%s", fixedText.c_str());
    }
    // Copies the bytes out of the list, so a test can look at them after process has returned. A
    // MIDI message is recorded with three bytes even if it uses two, which is why program changes
    // are expected with a trailing 0.
    int32_t processEvents(VstEvents* events) override {
        for (int32_t i = 0; i < events->numEvents; ++i) {
            VstEvent* e = eventArray(events)[i];
            if (e->type == kVstMidiType) {
                auto* m = reinterpret_cast<VstMidiEvent*>(e);
                received.push_back({{(unsigned char)m->midiData[0], (unsigned char)m->midiData[1],
                                     (unsigned char)m->midiData[2]},
                                    m->deltaFrames, m->detune, events->reserved});
            } else if (e->type == kVstSysExType) {
                auto* s = reinterpret_cast<VstMidiSysexEvent*>(e);
                received.push_back({std::vector<unsigned char>(s->sysexDump, s->sysexDump + s->dumpBytes), 0, 0,
                                    events->reserved});
            }
        }
        return 1;
    }
    void processBlock(float** in, float** out, int32_t frames, double) override {
        ++blocks;
        for (int c = 0; c < 2; ++c)
            if (out[c]) for (int32_t i = 0; i < frames; ++i) out[c][i] = in[c] ? in[c][i] : 0.f;
        // Events queued by a test leave from inside the block, the moment at which the adapter
        // collects them for the host's output list.
        if (toSend.getCount()) {
            sendVstEventsToHost(toSend.getEvents());
            toSend.clear();
        }
        // Read before the edit below, so it shows the value the block started with: the one the
        // adapter applied from the host's parameter changes.
        valueAtBlock = getParameter(2);
        if (editInBlock) setParameterAutomated(2, 0.6f);
    }
    void processBlockDouble(double**, double**, int32_t, double) override { ++blocks; }
    bool getProductString(char* text) override {
        std::strcpy(text, "Scripted");
        return true;
    }
    void setSampleRate(float rate) override {
        PlugBase::setSampleRate(rate);
        ++rateChanges;
    }
    void suspend() override { ++suspends; }
    void resume() override {
        PlugBase::resume();
        ++resumes;
    }
    // Writes the prefix and then one number per parameter, separated by spaces, as in "scripted
    // 0.000000 0.500000". The text is kept in a member because the caller reads it through the
    // pointer after the return.
    int32_t getChunk(void** data, bool) override {
        chunk = "scripted";
        for (int32_t i = 0; i < numParams; ++i) chunk += ' ' + std::to_string(getParameter(i));
        *data = chunk.data();
        return emptyChunk ? 0 : static_cast<int32_t>(chunk.size());
    }
    int32_t setChunk(void* data, int32_t size, bool) override {
        std::string text(static_cast<char*>(data), static_cast<size_t>(size));
        // A chunk without the prefix is refused before any parameter is touched, so a failed load
        // leaves the values as they were.
        if (text.rfind("scripted", 0) != 0) return 0;
        // 8 is the length of "scripted", so pos stands on the space before the first number. Each
        // turn reads behind that space and moves to the next one; when there is none, find returns
        // npos and the loop ends.
        size_t pos = 8;
        for (int32_t i = 0; i < numParams && pos < text.size(); ++i) {
            const float v = std::stof(text.substr(pos + 1));
            setParameterAutomated(i, v); // the host hears of it once, after the load
            pos = text.find(' ', pos + 1);
        }
        return 1;
    }
    float getGainReduction(int32_t channel) override { return channel == 0 ? reduction0 : reduction1; }
    void setTrackName(const char* name) override { trackName = name; }
    using PlugBase::ioChanged;
    // Only queues the message; it goes out in the next processBlock. The event is a local
    // variable, so the list must hold a copy of it.
    void sendMidi(int32_t delta, unsigned char s, unsigned char d1, unsigned char d2) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.deltaFrames = delta;
        e.midiData[0] = (char)s;
        e.midiData[1] = (char)d1;
        e.midiData[2] = (char)d2;
        toSend.add(reinterpret_cast<VstEvent*>(&e));
    }

    Config config;
    std::vector<Received> received;
    VstEventList toSend;
    std::string chunk;
    bool emptyChunk = false;
    bool editInBlock = false;
    float reduction0 = -1.f, reduction1 = -1.f;
    std::string trackName;
    int blocks = 0, rateChanges = 0, suspends = 0, resumes = 0;
    float valueAtBlock = -1.f;
};

PlugBase* makeScripted(audioMasterCallback master) { return new ScriptedPlug(master); }

// Gives each test an initialised adapter around a ScriptedPlug, with a host application and a
// handler that records the host calls. The adapter owns the plug, so the plug pointer is good only
// as long as that adapter.
class Adapter : public ::testing::Test {
protected:
    void SetUp() override {
        // No ModuleEntry runs in this process to set the flag, so it is set by hand before the
        // first adapter is made.
        sorvane::Module::setHostCalledInitDll(true);
        make();
    }
    // Replaces adapter, plug, application and handler together. The old plug is gone afterwards,
    // so pointers and references into it, or into the old handler's calls, must not be kept across
    // this call.
    void make(Config config = {}, const char* hostName = "Test Host") {
        if (wrap) wrap->terminate();
        nextConfig = config;
        wrap = owned(new VST3Wrap(makeScripted));
        plug = static_cast<ScriptedPlug*>(wrap->getPlug());
        // The previous application is destroyed only here, after the adapter that used it has been
        // terminated and released.
        app = std::make_unique<testhost::TestHostApplication>(hostName);
        ASSERT_EQ(wrap->initialize(app.get()), kResultOk);
        handler = owned(new RecordingComponentHandler);
        wrap->setComponentHandler(handler);
    }
    // Members are destroyed in reverse order, the application before the adapter, so terminate has
    // to run here while both still exist.
    void TearDown() override {
        if (wrap) wrap->terminate();
    }
    ParameterInfo info(int32 index) {
        ParameterInfo i{};
        // A failure is reported but does not stop the test; the caller then works with a zeroed
        // description.
        EXPECT_EQ(wrap->getParameterInfo(index, i), kResultOk) << index;
        return i;
    }
    // Narrows each unit to a char, so it suits texts made of ASCII characters and nothing else.
    static std::string ascii(const char16* s) {
        std::string out;
        for (; *s; ++s) out += char(*s);
        return out;
    }

    IPtr<VST3Wrap> wrap;
    ScriptedPlug* plug = nullptr;
    std::unique_ptr<testhost::TestHostApplication> app; // the SDK host application is never reference-counted away
    IPtr<RecordingComponentHandler> handler;
};

TEST_F(Adapter, ParameterCountsByFamilies) {
    struct Case {
        Config config;
        int32 count;
    };
    // One shared set adds program, bend, aftertouch and 128 controllers: 300 + 1 + 1 + 1 + 128 =
    // 431. With separate channels it is 16 bends, 16 aftertouches and 16 x 128 = 2048 controllers.
    // Without families or without MIDI input the program parameter alone is added.
    const Case cases[] = {
        {{300, true, false, true}, 431},
        {{300, true, true, true}, 300 + 1 + 16 + 16 + 2048},
        {{300, false, false, true}, 301},
        {{300, true, false, false}, 301},
    };
    for (const auto& c : cases) {
        make(c.config);
        EXPECT_EQ(wrap->getParameterCount(), c.count);
        ParameterInfo i{};
        // The count itself is the first index past the end.
        EXPECT_EQ(wrap->getParameterInfo(c.count, i), kResultFalse);
        // The root and the two groups make three units; a fourth holds the MIDI parameters when
        // there are some.
        EXPECT_EQ(wrap->getUnitCount(), c.count > 301 ? 4 : 3);
    }
}

TEST_F(Adapter, ParameterDescriptions) {
    // kCanAutomate (0x1) together with kIsBypass (0x10000). The name must match whole: "Bypassed"
    // below gets no bypass flag.
    EXPECT_EQ(info(0).flags, 0x10001);                 // "Bypass"
    EXPECT_EQ(info(3).flags, ParameterInfo::kCanAutomate); // "Bypassed"
    const ParameterInfo steps = info(1);
    EXPECT_EQ(steps.stepCount, 4);
    EXPECT_DOUBLE_EQ(steps.defaultNormalizedValue, 0.5); // plain 2 of 0..4, in the host's scale
    EXPECT_EQ(wrap->normalizedParamToPlain(1, steps.defaultNormalizedValue), 2.0);
    EXPECT_EQ(steps.unitId, 1);
    EXPECT_EQ(info(2).unitId, 2);

    // The program parameter follows directly after the plug's own four, at index 4.
    const ParameterInfo prog = info(4);
    EXPECT_EQ(prog.id, VST3Wrap::kProgramId);
    // kCanAutomate (0x1) together with kIsProgramChange (0x8000).
    EXPECT_EQ(prog.flags, 0x8001);
    EXPECT_EQ(prog.stepCount, 2);
    EXPECT_EQ(ascii(prog.title), "Program");

    const ParameterInfo bend = info(5);
    EXPECT_EQ(bend.id, VST3Wrap::kPitchBendId);
    EXPECT_EQ(ascii(bend.title), "Pitch Bend");
    // The bend rests in the middle of its range, not at 0 like the controllers.
    EXPECT_DOUBLE_EQ(bend.defaultNormalizedValue, 0.5);
    EXPECT_EQ(bend.unitId, 3);
    EXPECT_EQ(ascii(info(6).title), "Aftertouch");
    EXPECT_EQ(ascii(info(7).title), "CC0");
    // Program, bend and aftertouch take indices 4 to 6, so controller n stands at index 7 + n.
    EXPECT_EQ(info(7 + 127).id, VST3Wrap::kControllerId + 127);

    make({4, true, true, true});
    // Bends take indices 5 to 20 and aftertouches 21 to 36, so the controllers start at 37. Titles
    // count channels from 1: bend index 3 is channel 4, and 130 = 1 x 128 + 2 is controller 2 of
    // channel 2.
    EXPECT_EQ(ascii(info(5 + 3).title), "Pitch Bend Chan 4");
    EXPECT_EQ(ascii(info(5 + 32 + 130).title), "CC2 Chan 2");
}

TEST_F(Adapter, ProgramParameterNeverPassesTheLastProgram) {
    struct Case {
        double x;
        double plain;
    };
    // Three programs span two steps: 0.74 x 2 = 1.48 gives program 1, and 1.5 would give 3 but is
    // held at 2, the last one.
    for (const Case& c : {Case{0.0, 0}, Case{0.5, 1}, Case{0.74, 1}, Case{1.0, 2}, Case{1.5, 2}})
        EXPECT_EQ(wrap->normalizedParamToPlain(VST3Wrap::kProgramId, c.x), c.plain) << c.x;
    EXPECT_DOUBLE_EQ(wrap->plainParamToNormalized(VST3Wrap::kProgramId, 2), 1.0);
    // Sets the program as the host does, so plug and adapter both have to show it afterwards.
    wrap->setParamNormalized(VST3Wrap::kProgramId, 1.0);
    EXPECT_EQ(plug->getProgram(), 2);
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(VST3Wrap::kProgramId), 1.0);
    String128 text;
    wrap->getParamStringByValue(VST3Wrap::kProgramId, 0.5, text);
    // 0.5 is the program with index 1, whose text is "2".
    EXPECT_EQ(ascii(text), "2");
    // A host program change is not echoed back as an edit of 'prog'.
    for (const auto& call : handler->calls) EXPECT_NE(call.id, VST3Wrap::kProgramId);
    // A change the processing object makes itself is.
    plug->setProgram(0);
    bool sawProgram = false;
    for (const auto& call : handler->calls)
        if (call.kind == RecordingComponentHandler::Kind::Perform && call.id == VST3Wrap::kProgramId) {
            sawProgram = true;
            EXPECT_EQ(call.value, 0.0);
        }
    EXPECT_TRUE(sawProgram);
}

TEST_F(Adapter, MidiFamilyScales) {
    struct Case {
        ParamID id;
        double x;
        double plain;
    };
    // Values are scaled by 16384 or 128, so that 0.5 falls exactly on 8192 or 64. The top is then
    // cut to 16383 or 127, and the way back has to turn that top value into exactly 1.0, not into
    // 127/128.
    const Case cases[] = {
        {VST3Wrap::kPitchBendId, 0.5, 8192}, {VST3Wrap::kPitchBendId, 1.0, 16383}, {VST3Wrap::kPitchBendId, 0.0, 0},
        {VST3Wrap::kControllerId, 0.5, 64},  {VST3Wrap::kControllerId, 1.0, 127},  {VST3Wrap::kAftertouchId, 0.25, 32},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wrap->normalizedParamToPlain(c.id, c.x), c.plain) << c.x;
        EXPECT_DOUBLE_EQ(wrap->plainParamToNormalized(c.id, c.plain), c.x) << c.plain;
    }
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(VST3Wrap::kPitchBendId), 0.5);
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(VST3Wrap::kControllerId + 7), 0.0);
    String128 text;
    wrap->getParamStringByValue(VST3Wrap::kPitchBendId, 0.75, text);
    // The text shows the bend as a signed amount around its centre: 0.75 x 2 - 1 = 0.5.
    EXPECT_EQ(ascii(text), "0.500000");
}

TEST_F(Adapter, TextsAndValuesOfParameters) {
    String128 text;
    wrap->getParamStringByValue(2, 0.5, text);
    // Halfway through -60..12 is -60 + 36 = -24. The space after the number is part of the text.
    EXPECT_EQ(ascii(text), "-24.00 ");
    wrap->getParamStringByValue(1, 0.5, text); // host scale: plain 2
    EXPECT_EQ(ascii(text), "2 ");
    ParamValue value = -1;
    char16 typed[] = u"-12";
    wrap->getParamValueByString(2, typed, value);
    // -12 lies 48 above the minimum of -60, in a range of 72.
    EXPECT_NEAR(value, 48.0 / 72.0, 1e-6);
    char16 kilo[] = u"0k006"; // 0.006 x 1000 = 6
    wrap->getParamValueByString(2, kilo, value);
    // The typed text means 6, which lies 66 above the minimum.
    EXPECT_NEAR(value, 66.0 / 72.0, 1e-6);
}

TEST_F(Adapter, Utf8TextsReachTheHostWholeAndCutAtACharacter) {
    // 255 bytes: ASCII, two-byte and four-byte (surrogate pair) characters,
    // so the host's 127 units end inside a pair for some offsets.
    for (int lead = 0; lead < 4; ++lead) {
        // A group of 6 bytes is 3 UTF-16 units and 42 groups fit, so the text has 126 + lead
        // units. Lead 2 gives 128 units, and unit 127 is the first half of a pair, so 126 arrive.
        // Lead 3 gives 129 units; there the cut falls after a whole character and 127 arrive.
        std::string name(static_cast<size_t>(lead), 'a');
        while (name.size() + 6 <= 255) name += "\xc3\xa9\xf0\x9d\x84\x9e";  // e-acute, G clef
        plug->fixedText = name;
        String128 text;
        wrap->getParamStringByValue(2, 0.5, text);
        std::u16string wide = utf8ToUtf16(name);
        // The host's buffer has 128 units, one of them for the terminator.
        size_t n = std::min<size_t>(wide.size(), 127);
        if (n < wide.size() && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
        const std::u16string got(reinterpret_cast<const char16_t*>(text));
        EXPECT_EQ(got, wide.substr(0, n)) << "lead " << lead;
        ASSERT_FALSE(got.empty());
        // A text ending in 0xD800..0xDBFF would hold the first half of a pair without its second.
        EXPECT_FALSE(got.back() >= 0xD800 && got.back() <= 0xDBFF) << "lead " << lead;
    }
    plug->fixedText.clear();
}

TEST_F(Adapter, MidiMapping) {
    ParamID id = 12345;
    // With one shared set, channel 3 gets the same parameter as channel 0.
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 3, kPitchBend, id), kResultOk);
    EXPECT_EQ(id, VST3Wrap::kPitchBendId);
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 0, kAfterTouch, id), kResultOk);
    EXPECT_EQ(id, VST3Wrap::kAftertouchId);
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 0, 7, id), kResultOk);
    EXPECT_EQ(id, VST3Wrap::kControllerId + 7);
    // A marker value: a refused query must leave the caller's id alone.
    id = 12345;
    // 130 is the number of kCtrlProgramChange, and this plug does not ask for program changes.
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 0, 130, id), kResultFalse);
    EXPECT_EQ(id, 12345u);
    make({4, true, true, true});
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 2, 7, id), kResultOk);
    // With separate channels the ids run channel by channel: channel 2, controller 7 lies 2 x 128
    // + 7 = 263 past the first.
    EXPECT_EQ(id, VST3Wrap::kControllerId + 2 * 128 + 7);
}

// A plug-in that asks for program changes gets one parameter per channel,
// mapped from kCtrlProgramChange and handed back as a program-change message.
TEST_F(Adapter, ProgramChangesAsParameters) {
    struct Case {
        Config config;
        int32 count;
    };
    // Program changes add 1 parameter, or 16 with separate channels. They do not depend on the
    // controller families, as the third case shows, but they do need MIDI input, as the fourth
    // shows.
    const Case counts[] = {
        {{300, true, false, true, true}, 431 + 1},
        {{300, true, true, true, true}, 300 + 1 + 16 + 16 + 2048 + 16},
        {{300, false, false, true, true}, 301 + 1},
        {{300, true, false, false, true}, 301},
    };
    for (const auto& c : counts) {
        make(c.config);
        EXPECT_EQ(wrap->getParameterCount(), c.count);
    }

    make({4, true, true, true, true});
    // The program-change parameters come after all others, so the last index is channel 16.
    const ParameterInfo last = info(wrap->getParameterCount() - 1);
    EXPECT_EQ(last.id, VST3Wrap::kProgramChangeId + 15);
    EXPECT_EQ(ascii(last.title), "Program Change Chan 16");
    EXPECT_EQ(last.unitId, 3);
    ParamID id = 0;
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 2, kCtrlProgramChange, id), kResultOk);
    EXPECT_EQ(id, VST3Wrap::kProgramChangeId + 2);
    // Scaled by 128 like the controllers, with the top cut to 127.
    EXPECT_EQ(wrap->normalizedParamToPlain(id, 1.0), 127.0);
    EXPECT_DOUBLE_EQ(wrap->plainParamToNormalized(id, 5), 5 / 128.0);
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(id), 0.0);

    // From the block's changes at once; from the UI thread at the next block.
    ProcessDataBuilder builder({2}, {2}, 256);
    builder.inputChanges().add(id, 0, 5 / 128.0);
    wrap->process(builder.data(256));
    ASSERT_EQ(plug->received.size(), 1u);
    // 0xC2 is a program change on channel index 2. The value 5/128 comes back as program 5, and
    // the 0 is the unused third byte.
    EXPECT_EQ(plug->received[0].bytes, (std::vector<unsigned char>{0xC2, 5, 0}));
    wrap->setParamNormalized(VST3Wrap::kProgramChangeId, 1.0);
    // Still one message: the call from the UI thread has only been noted and waits for a block.
    EXPECT_EQ(plug->received.size(), 1u);
    builder.clearEventsAndChanges();
    wrap->process(builder.data(256));
    ASSERT_EQ(plug->received.size(), 2u);
    EXPECT_EQ(plug->received[1].bytes, (std::vector<unsigned char>{0xC0, 127, 0}));

    make({4, true, false, true, true});
    // With a shared set, channel 9 maps to the single parameter, whose title carries no channel.
    EXPECT_EQ(wrap->getMidiControllerAssignment(0, 9, kCtrlProgramChange, id), kResultOk);
    EXPECT_EQ(id, VST3Wrap::kProgramChangeId);
    EXPECT_EQ(ascii(info(wrap->getParameterCount() - 1).title), "Program Change");
}

TEST_F(Adapter, UnitsAndProgramList) {
    UnitInfo unit{};
    // Index 9 is past the last unit, yet the call succeeds and gives the root's name.
    const std::pair<int32, const char*> names[] = {{0, "Unit"}, {1, "First"}, {2, "Second"}, {3, "MIDI"}, {9, "Unit"}};
    for (auto [index, name] : names) {
        ASSERT_EQ(wrap->getUnitInfo(index, unit), kResultOk);
        EXPECT_EQ(ascii(unit.name), name) << index;
    }
    ProgramListInfo list{};
    // There is no list 5; the adapter describes its one preset list whatever index is asked for.
    wrap->getProgramListInfo(5, list);
    EXPECT_EQ(ascii(list.name), "Presets");
    EXPECT_EQ(list.programCount, 3);
    plug->setProgramNameAt(1, "Second Program");
    String128 name;
    wrap->getProgramName(0, 1, name);
    EXPECT_EQ(ascii(name), "Second Program");
    // A program past the last of the three gives an empty name and does not keep the text read
    // before.
    wrap->getProgramName(0, 7, name);
    EXPECT_EQ(ascii(name), "");
}

TEST_F(Adapter, BusesAndArrangements) {
    EXPECT_EQ(wrap->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(wrap->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(wrap->getBusCount(kEvent, kOutput), 1);
    SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
    // Input and output must have the same layout. The bus names follow the accepted one.
    EXPECT_EQ(wrap->setBusArrangements(&mono, 1, &stereo, 1), kResultFalse);
    EXPECT_EQ(wrap->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
    BusInfo bus{};
    ASSERT_EQ(wrap->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
    EXPECT_EQ(ascii(bus.name), "Mono In");
    ASSERT_EQ(wrap->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(ascii(bus.name), "Mono Out");
    SpeakerArrangement surround = SpeakerArr::k51;
    // Equal layouts are not enough: 5.1 on both sides is refused as well.
    EXPECT_EQ(wrap->setBusArrangements(&surround, 1, &surround, 1), kResultFalse);
    EXPECT_EQ(wrap->canProcessSampleSize(kSample64), kResultOk);
    // A second initialize is refused but reads the host name again.
    app->setName("Other Host");
    EXPECT_EQ(wrap->initialize(app.get()), kResultFalse);
    EXPECT_STREQ(wrap->getHostName(), "Other Host");
}

TEST_F(Adapter, HostEventsBecomeVst2Events) {
    ProcessDataBuilder builder({2}, {2}, 256);
    auto& in = builder.inputEvents();
    in.addNoteOn(5, 2, 60, 1.f);
    // Tuning comes in cents and detune is limited to -64..63: 150 becomes 63 and -100 becomes -64.
    // The fraction is cut off, not rounded, so 20.7 becomes 20.
    in.events.back().noteOn.tuning = 150.f;
    in.addNoteOn(6, 0, 61, 0.001f); // would round to 0
    // The velocity 0.001 x 127 would round to 0, and a note-on with velocity 0 means note-off in
    // MIDI, so the adapter raises it to 1.
    in.events.back().noteOn.tuning = -100.f;
    in.addNoteOff(7, 0, 60);
    in.events.back().noteOff.tuning = 20.7f;
    // 0.5 x 127 = 63.5 rounds to 64.
    in.events.back().noteOff.velocity = 0.5f;
    in.addNoteOn(8, 0, 130, 1.f); // no such key
    Event pressure{};
    pressure.type = Event::kPolyPressureEvent;
    pressure.polyPressure = {1, 64, 0.5f, -1};
    in.addEvent(pressure);
    // The event carries just the pointer and the size, so the bytes must stay in place until
    // process has returned.
    static uint8 dump[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    Event sysex{};
    sysex.type = Event::kDataEvent;
    sysex.data = {sizeof dump, DataEvent::kMidiSysEx, dump};
    in.addEvent(sysex);

    wrap->process(builder.data(256));
    // Six events went in. The note with key 130 is dropped, because a MIDI key ends at 127.
    ASSERT_EQ(plug->received.size(), 5u);
    struct Expect {
        std::vector<unsigned char> bytes;
        int32_t delta;
        int detune;
    };
    const Expect expected[] = {{{0x92, 60, 127}, 5, 63},  {{0x90, 61, 1}, 6, -64},   {{0x80, 60, 64}, 7, 20},
                               {{0xA1, 64, 64}, 0, 0},    {{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 0, 0}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(plug->received[i].bytes, expected[i].bytes) << i;
        EXPECT_EQ(plug->received[i].detune, expected[i].detune) << i;
        // Pressure and sysex were added without an offset, so there is none to compare.
        if (i < 3) {
            EXPECT_EQ(plug->received[i].delta, expected[i].delta) << i;
        }
    }
}

// A tuning that is not a finite number is ignored: the note plays untuned.
TEST_F(Adapter, NonFiniteTuningsAreIgnored) {
    // Converting NaN or an infinity to an integer is undefined in C++, so these values have to be
    // caught before the conversion.
    const float tunings[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float tuning : tunings) {
        plug->received.clear();
        ProcessDataBuilder builder({2}, {2}, 256);
        auto& in = builder.inputEvents();
        in.addNoteOn(1, 0, 60, 1.f);
        in.events.back().noteOn.tuning = tuning;
        in.addNoteOff(2, 0, 60);
        in.events.back().noteOff.tuning = tuning;
        wrap->process(builder.data(256));
        // Both notes must arrive: the bad tuning is ignored, not the event that carries it.
        ASSERT_EQ(plug->received.size(), 2u) << tuning;
        EXPECT_EQ(plug->received[0].bytes, (std::vector<unsigned char>{0x90, 60, 127})) << tuning;
        EXPECT_EQ(plug->received[0].detune, 0) << tuning;
        EXPECT_EQ(plug->received[1].detune, 0) << tuning;
    }
}

TEST_F(Adapter, QueuedEventsReachTheHostInOrder) {
    ProcessDataBuilder builder({2}, {2}, 256);
    // Sorted by offset; equal offsets in hand-over order; controllers keep their offsets;
    // offsets outside the block are brought inside it.
    plug->sendMidi(100, 0x90, 60, 0);   // note-on with velocity 0 stays a note-on
    plug->sendMidi(100, 0xB3, 7, 99);
    plug->sendMidi(20, 0x81, 62, 127);
    plug->sendMidi(30, 0xE1, 0x11, 0x40);
    plug->sendMidi(40, 0xA0, 64, 10);
    plug->sendMidi(900, 0xB0, 1, 2);    // past the block: its last sample
    plug->sendMidi(-5, 0xB0, 3, 4);     // before it: its first
    wrap->process(builder.data(256));
    const auto& out = builder.outputEvents().events;
    ASSERT_EQ(out.size(), 7u);
    // A control of -1 marks events that have no controller number to compare.
    struct Expect { Event::EventTypes type; int32 offset; int control; };
    // Seven messages in order of time: -5 is moved to 0 and 900 to 255, the last sample of the
    // block. At 100 the note stands before the controller because it was handed over first.
    const Expect expected[] = {
        {Event::kLegacyMIDICCOutEvent, 0, 3},   {Event::kNoteOffEvent, 20, -1},
        {Event::kLegacyMIDICCOutEvent, 30, kPitchBend}, {Event::kPolyPressureEvent, 40, -1},
        {Event::kNoteOnEvent, 100, -1},         {Event::kLegacyMIDICCOutEvent, 100, 7},
        {Event::kLegacyMIDICCOutEvent, 255, 1},
    };
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].type, expected[i].type) << i;
        EXPECT_EQ(out[i].sampleOffset, expected[i].offset) << i;
        if (expected[i].control >= 0) {
            EXPECT_EQ(out[i].midiCCOut.controlNumber, expected[i].control) << i;
        }
    }
    // The channel is the low half of the status byte 0xB3.
    EXPECT_EQ(out[5].midiCCOut.channel, 3);
    EXPECT_EQ(out[5].midiCCOut.value, 99);
    // A bend travels as two 7-bit halves, the low one in value and the high one in value2.
    EXPECT_EQ(out[2].midiCCOut.value, 0x11);
    EXPECT_EQ(out[2].midiCCOut.value2, 0x40);
    // MIDI velocity 127 becomes 1.0.
    EXPECT_FLOAT_EQ(out[1].noteOff.velocity, 1.f);
    EXPECT_EQ(out[4].noteOn.velocity, 0.f);

    // A sysex merges with the notes by offset and hand-over order; its bytes
    // stay readable until the next block.
    builder.clearEventsAndChanges();
    static char dump[] = {char(0xF0), 0x7E, 0x7F, 0x09, 0x01, char(0xF7)};
    VstMidiSysexEvent sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof sysex;
    sysex.deltaFrames = 10;
    sysex.dumpBytes = sizeof dump;
    sysex.sysexDump = dump;
    // Three events share offset 10 and must keep this order, note-on, sysex, note-off. The note at
    // offset 5 is handed over last but has to come out first.
    plug->sendMidi(10, 0x90, 61, 100);
    plug->toSend.add(reinterpret_cast<VstEvent*>(&sysex));
    plug->sendMidi(10, 0x80, 61, 0);
    plug->sendMidi(5, 0x90, 62, 100);
    wrap->process(builder.data(256));
    const auto& merged = builder.outputEvents().events;
    ASSERT_EQ(merged.size(), 4u);
    EXPECT_EQ(merged[0].noteOn.pitch, 62);
    EXPECT_EQ(merged[1].type, Event::kNoteOnEvent);
    EXPECT_EQ(merged[2].type, Event::kDataEvent);
    EXPECT_EQ(merged[3].type, Event::kNoteOffEvent);
    // Reads the bytes after process has returned, so the event must point to memory that the
    // adapter still keeps.
    EXPECT_EQ(std::vector<char>(merged[2].data.bytes, merged[2].data.bytes + merged[2].data.size),
              std::vector<char>(dump, dump + sizeof dump));

    // Without a host list the queued events are dropped, not kept for later.
    plug->sendMidi(0, 0x90, 61, 100);
    ProcessData& data = builder.data(256);
    data.outputEvents = nullptr;
    wrap->process(data);
    builder.clearEventsAndChanges();
    wrap->process(builder.data(256));
    // Had the note from the block without a list been kept, it would turn up here.
    EXPECT_TRUE(builder.outputEvents().events.empty());
}

TEST_F(Adapter, ParameterQueuesApplyTheirLastPointBeforeAudio) {
    ProcessDataBuilder builder({2}, {2}, 256);
    int32 index = 0;
    // One queue with three points for parameter 2. Points are not spread over the block: the last,
    // 0.9, counts for all of it.
    IParamValueQueue* queue = builder.inputChanges().addParameterData(2, index);
    for (auto [offset, value] : {std::pair{0, 0.1}, std::pair{64, 0.2}, std::pair{128, 0.9}})
        queue->addPoint(offset, value, index);
    builder.inputChanges().add(VST3Wrap::kPitchBendId, 0, 1.0);
    builder.inputChanges().add(VST3Wrap::kControllerId + 1, 0, 0.5);
    wrap->process(builder.data(256));
    // The value was seen inside processBlock, so the change was applied before the audio and not
    // after it.
    EXPECT_FLOAT_EQ(plug->valueAtBlock, 0.9f);
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(2), 0.9);
    ASSERT_EQ(plug->received.size(), 2u);
    // 1.0 is bend 16383, whose 7-bit halves are both 0x7F. The low half is sent first.
    EXPECT_EQ(plug->received[0].bytes, (std::vector<unsigned char>{0xE0, 0x7F, 0x7F}));
    EXPECT_EQ(plug->received[0].reserved, 0);
    EXPECT_EQ(plug->received[1].bytes, (std::vector<unsigned char>{0xB0, 1, 64}));

    // The same bend again sends nothing; from the UI thread it waits for the
    // next block and arrives there at offset 0, on the audio thread.
    wrap->setParamNormalized(VST3Wrap::kPitchBendId, 1.0);
    wrap->setParamNormalized(VST3Wrap::kPitchBendId, 0.5);
    // Nothing has arrived yet, although the new value can be read back at once.
    ASSERT_EQ(plug->received.size(), 2u);
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(VST3Wrap::kPitchBendId), 0.5);
    builder.clearEventsAndChanges();
    wrap->process(builder.data(256));
    ASSERT_EQ(plug->received.size(), 3u);
    // 0.5 is bend 8192: the low half is 0 and the high half 0x40. The 1.0 set just before it
    // leaves no message of its own.
    EXPECT_EQ(plug->received[2].bytes, (std::vector<unsigned char>{0xE0, 0x00, 0x40}));
    EXPECT_EQ(plug->received[2].reserved, 0);
    EXPECT_EQ(plug->received[2].delta, 0);
}

TEST_F(Adapter, FlushAndRefusedLayoutsKeepAudioSafe) {
    ProcessDataBuilder builder({2}, {2}, 64);
    builder.inputChanges().add(2, 0, 0.25);
    // A block of 0 samples applies the parameter changes without calling processBlock.
    wrap->process(builder.data(0)); // a flush
    EXPECT_EQ(plug->blocks, 0);
    EXPECT_DOUBLE_EQ(plug->getParameter(2), 0.25);

    ProcessDataBuilder odd({3}, {3}, 64);
    // Filled with a value other than 0 first, so that a 0 afterwards proves that the adapter
    // cleared the buffer and did not just leave it alone.
    std::fill(odd.output(0, 0), odd.output(0, 0) + 64, 0.5f);
    wrap->process(odd.data(64));
    EXPECT_EQ(plug->blocks, 0);
    // Three channels are not a layout the plug can take, so it is not called and the output is
    // silence.
    EXPECT_EQ(odd.output(0, 0)[10], 0.f);

    ProcessDataBuilder two({2}, {2, 2}, 64);
    std::fill(two.output(1, 1), two.output(1, 1) + 64, 0.5f);
    wrap->process(two.data(64));
    // The plug fills one output bus; the second has to be silenced by the adapter.
    EXPECT_EQ(two.output(1, 1)[10], 0.f);
}

TEST_F(Adapter, SampleRateFromContextReconfiguresOnce) {
    ProcessDataBuilder builder({2}, {2}, 64);
    const int before = plug->resumes;
    // A rate of 0 in the context is no rate and must not cause a change.
    builder.context().sampleRate = 0;
    wrap->process(builder.data(64));
    EXPECT_EQ(plug->resumes, before);
    builder.context().sampleRate = 48000;
    // Two blocks report the same new rate, and two idle ticks follow. Together they may
    // reconfigure the plug just once.
    wrap->process(builder.data(64));
    wrap->process(builder.data(64));
    // Taken off the audio thread, at the next idle tick.
    EXPECT_EQ(plug->resumes, before);
    wrap->onIdleTick();
    wrap->onIdleTick();
    EXPECT_EQ(plug->getSampleRate(), 48000.f);
    EXPECT_EQ(plug->resumes, before + 1);
    // One suspend in the plug's whole life: the change itself goes through suspend, new rate and
    // resume.
    EXPECT_EQ(plug->suspends, 1);
    // A VST2 plug asks for the time through this callback and receives a pointer in the integer
    // result. It must be the adapter's own time structure, with the new rate in it.
    VstTimeInfo* time = reinterpret_cast<VstTimeInfo*>(
        VST3Wrap::hostCallback(plug->getAeffect(), audioMasterGetTime, 0, 0, nullptr, 0.f));
    EXPECT_EQ(time, wrap->getTimeInfo());
    EXPECT_EQ(time->sampleRate, 48000.0);
}

TEST_F(Adapter, StateRoundTripAndRefusals) {
    plug->setParameter(2, 0.75f);
    IPtr<MemoryStream> stream = owned(new MemoryStream);
    ASSERT_EQ(wrap->getState(stream), kResultOk);

    // This adapter gets no initialize call, so loading a state must work without a host
    // application.
    IPtr<VST3Wrap> other = owned(new VST3Wrap(makeScripted));
    auto* otherPlug = static_cast<ScriptedPlug*>(other->getPlug());
    IPtr<RecordingComponentHandler> otherHandler = owned(new RecordingComponentHandler);
    other->setComponentHandler(otherHandler);
    // Writing left the position at the end, so the state is read from the start again.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(other->setState(stream), kResultOk);
    EXPECT_FLOAT_EQ(otherPlug->getParameter(2), 0.75f);
    EXPECT_DOUBLE_EQ(other->getParamNormalized(2), 0.75);
    // One restart, no per-parameter edits.
    ASSERT_EQ(otherHandler->calls.size(), 1u);
    EXPECT_EQ(otherHandler->calls[0].kind, RecordingComponentHandler::Kind::Restart);
    EXPECT_EQ(otherHandler->calls[0].flags, kParamValuesChanged);

    IPtr<MemoryStream> empty = owned(new MemoryStream);
    EXPECT_EQ(other->setState(empty), kResultFalse);
    IPtr<MemoryStream> garbage = owned(new MemoryStream);
    // The text lacks the prefix that setChunk looks for, so the plug refuses it and the adapter
    // has to pass the failure on.
    garbage->write(const_cast<char*>("nonsense"), 8, nullptr);
    garbage->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(other->setState(garbage), kResultFalse);
    // Neither refused state changed the value loaded before.
    EXPECT_FLOAT_EQ(otherPlug->getParameter(2), 0.75f);

    // The plug now reports a chunk of size 0, which must count as a failure and not as an empty
    // state.
    plug->emptyChunk = true;
    IPtr<MemoryStream> out = owned(new MemoryStream);
    EXPECT_EQ(wrap->getState(out), kResultFalse);
    // The fixture terminates just its own adapter, so this one is terminated here.
    other->terminate();
}

TEST_F(Adapter, EditsFromOtherThreadsWaitForTheUiThread) {
    // The join makes sure that the edit is complete before the host calls are looked at.
    std::thread worker([&] { plug->setParameterWithEdit(2, 0.3f, true); });
    worker.join();
    EXPECT_TRUE(handler->calls.empty());
    // The adapter shows the new value at once; only the message to the host is held back.
    EXPECT_DOUBLE_EQ(wrap->getParamNormalized(2), 0.3f);
    wrap->flushHandlerCalls();
    // The last argument asks for the full gesture, so one edit becomes begin, perform and end, in
    // that order.
    ASSERT_EQ(handler->calls.size(), 3u);
    EXPECT_EQ(handler->calls[0].kind, RecordingComponentHandler::Kind::Begin);
    EXPECT_EQ(handler->calls[1].kind, RecordingComponentHandler::Kind::Perform);
    EXPECT_EQ(handler->calls[1].id, 2u);
    EXPECT_EQ(handler->calls[2].kind, RecordingComponentHandler::Kind::End);

    // Inside process, edits go out with the block's parameter changes.
    handler->calls.clear();
    ProcessDataBuilder builder({2}, {2}, 64);
    plug->editInBlock = true;
    wrap->process(builder.data(64));
    // The handler may not be called from the audio thread, so the edit leaves in the block's
    // output changes instead.
    EXPECT_TRUE(handler->calls.empty());
    ASSERT_EQ(builder.outputChanges().getParameterCount(), 1);
    IParamValueQueue* queue = builder.outputChanges().getParameterData(0);
    EXPECT_EQ(queue->getParameterId(), 2u);
    int32 offset = -1;
    ParamValue value = 0;
    ASSERT_EQ(queue->getPoint(0, offset, value), kResultOk);
    EXPECT_NEAR(value, 0.6, 1e-6);
    EXPECT_NEAR(wrap->getParamNormalized(2), 0.6, 1e-6);
    // Indices past the parameters never reach the host.
    VST3Wrap::hostCallback(plug->getAeffect(), audioMasterAutomate, 99, 0, nullptr, 0.5f);
    // 99 is past the four parameters and -1002 is negative; both must be dropped before they are
    // turned into parameter ids.
    VST3Wrap::hostCallback(plug->getAeffect(), audioMasterBeginEdit, -1002, 0, nullptr, 0.f);
    EXPECT_TRUE(handler->calls.empty());
}

TEST_F(Adapter, LatencyProcessingGainReductionAndTrackName) {
    plug->setInitialDelay(64);
    plug->ioChanged();
    // The new delay can be read at once, and the host receives one restart telling it to ask
    // again.
    EXPECT_EQ(wrap->getLatencySamples(), 64u);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0].kind, RecordingComponentHandler::Kind::Restart);
    EXPECT_EQ(handler->calls[0].flags, kLatencyChanged);

    // The counters are taken here because setting up the adapter has already moved them.
    const int resumes = plug->resumes, suspends = plug->suspends;
    wrap->setProcessing(true); // already processing: nothing
    wrap->setProcessing(false);
    wrap->setProcessing(true);
    // Three calls hold one real change to off and one back to on, hence one suspend and one
    // resume.
    EXPECT_EQ(plug->suspends, suspends + 1);
    EXPECT_EQ(plug->resumes, resumes + 1);

    plug->reduction0 = 0.5f;
    plug->reduction1 = 0.25f;
    void* obj = nullptr;
    ASSERT_EQ(wrap->queryInterface(Presonus::IGainReductionInfo::iid, &obj), kResultOk);
    auto* reduction = static_cast<Presonus::IGainReductionInfo*>(obj);
    // The result is the mean of the two channels in decibels: about -6.02 and -12.04 give -9.03.
    EXPECT_NEAR(reduction->getGainReductionValueInDb(), (20 * std::log10(0.5) + 20 * std::log10(0.25)) / 2, 1e-9);
    // The query added a reference, which has to be given back.
    reduction->release();

    IPtr<HostAttributeList> list = owned(new HostAttributeList);
    list->setString(ChannelContext::kChannelNameKey, u"Bass \u00e9t\u00e9");
    EXPECT_EQ(wrap->setChannelContextInfos(list), kResultOk);
    // The track name reaches the plug as ASCII, with a question mark for each character that does
    // not fit.
    EXPECT_EQ(plug->trackName, "Bass ?t?");
    EXPECT_EQ(wrap->setChannelContextInfos(nullptr), kResultOk);
}

TEST_F(Adapter, HostCallingBackWhileAnEditIsSentDoesNotBlock) {
    // A host that answers a program edit by setting the program parameter itself.
    struct CallbackHandler : RecordingComponentHandler {
        VST3Wrap* wrap = nullptr;
        // Records the edit first, so the calls stay in order even when the answer below causes
        // further edits.
        tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
            RecordingComponentHandler::performEdit(id, value);
            if (id == VST3Wrap::kProgramId && wrap) {
                VST3Wrap* w = wrap;
                // Cleared before calling back, so that the answer is given once. The nested call
                // sends program edits again and would otherwise repeat without end.
                wrap = nullptr;
                w->setParamNormalized(VST3Wrap::kProgramId, 1.0);
            }
            return kResultOk;
        }
    };
    IPtr<CallbackHandler> callback = owned(new CallbackHandler);
    callback->wrap = wrap;
    wrap->setComponentHandler(callback);
    plug->setProgram(1);
    // The nested change to 1.0 selects program 2 and comes after program 1 was loaded, so it is
    // the one that stays.
    EXPECT_EQ(plug->getProgram(), 2);
    size_t edits = 0;
    for (const auto& call : callback->calls)
        if (call.kind == RecordingComponentHandler::Kind::Perform && call.id < 4) ++edits;
    // Two loads with an edit for each of the four parameters. The filter on ids below 4 leaves out
    // the edits of the program parameter.
    EXPECT_EQ(edits, 8u); // both program loads reached the host
}

TEST_F(Adapter, NoEditorNoView) {
    EXPECT_EQ(wrap->createView(ViewType::kEditor), nullptr);
    void* obj = nullptr;
    // Offered only by a plug that reports a gain reduction. Here both fields are still at their
    // start value of -1, unlike in the test that sets them to 0.5 and 0.25.
    EXPECT_EQ(wrap->queryInterface(Presonus::IGainReductionInfo::iid, &obj), kNoInterface);
    EXPECT_EQ(wrap->queryInterface(IMidiMapping::iid, &obj), kResultOk);
    static_cast<IMidiMapping*>(obj)->release();
}

} // namespace

namespace {

// An editor that records what the view passes to it. Key calls return true, so a refusal seen by
// the host must come from the view and not from here.
class ViewEditor : public AEffEditor {
public:
    bool getRect(ERect** rect) override {
        *rect = &area;
        return true;
    }
    bool open(void* parent) override {
        openedWith = parent;
        return AEffEditor::open(parent);
    }
    void close() override {
        ++closes;
        AEffEditor::close();
    }
    void idle() override { ++idles; }
    bool onKeyDown(VstKeyCode& key) override {
        lastKey = key;
        return true;
    }
    bool onKeyUp(VstKeyCode&) override {
        ++keyUps;
        return true;
    }
    // Accepts upward movement only, so a test sees both answers passed on.
    bool onWheel(float distance) override { return distance > 0; }

    // The fields are top, left, bottom, right, so the area is 400 wide and 300 high.
    ERect area{0, 0, 300, 400};
    void* openedWith = nullptr;
    int closes = 0, idles = 0, keyUps = 0;
    VstKeyCode lastKey{};
};

TEST_F(Adapter, EditorViewInTheHostWindow) {
    auto* editor = new ViewEditor;
    // The plug takes ownership of the editor, so it is not deleted here.
    plug->setEditor(editor);
    IPtr<IPlugView> view = owned(wrap->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultOk);
    ViewRect size{};
    view->getSize(&size);
    EXPECT_EQ(size.getWidth(), 400);
    EXPECT_EQ(size.getHeight(), 300);

    IPtr<testhost::TestPlugFrame> frame = owned(new testhost::TestPlugFrame);
    view->setFrame(frame);
    // Not a real window: the number is only passed through, and the test compares it with what the
    // editor received.
    void* parent = reinterpret_cast<void*>(uintptr_t(0x4a00007));
    ASSERT_EQ(view->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(editor->openedWith, parent);
    // Attaching asks the host once for the size the editor reports.
    ASSERT_EQ(frame->resizes.size(), 1u);
    EXPECT_EQ(frame->resizes[0].getWidth(), 400);
    EXPECT_EQ(frame->resizes[0].getHeight(), 300);
    // The timer on the host's run loop is what idles the editor and sends queued host calls.
    EXPECT_EQ(frame->timerCount(), 1u);

    // Host calls from a worker go out from the run loop, and the editor is idled there.
    std::thread worker([&] { plug->setParameterWithEdit(2, 0.4f, true); });
    worker.join();
    plug->notifyIdleListener(); // the module's idle tick leaves them to the run loop
    EXPECT_TRUE(handler->calls.empty());
    // Waits for the first idle and the three calls, but for no more than 200 x 10 ms = 2 seconds.
    for (int i = 0; i < 200 && (editor->idles == 0 || handler->calls.size() < 3); ++i)
        frame->pumpFor(std::chrono::milliseconds(10));
    EXPECT_GT(editor->idles, 0);
    EXPECT_EQ(handler->calls.size(), 3u);

    EXPECT_EQ(view->onKeyDown(u'a', 0x1234, 0x0102), kResultOk);
    EXPECT_EQ(editor->lastKey.character, 'a');
    // The low byte of the key code and of the modifiers is what reaches the editor: 0x1234 becomes
    // 0x34 and 0x0102 becomes 0x02.
    EXPECT_EQ(editor->lastKey.virt, 0x34);
    EXPECT_EQ(editor->lastKey.modifier, 0x02);
    EXPECT_EQ(view->onKeyUp(u'a', 0, 0), kResultFalse);
    // The editor would have accepted the key-up, so the zero shows that the view did not pass it
    // on.
    EXPECT_EQ(editor->keyUps, 0);
    EXPECT_EQ(view->onWheel(1.f), kResultOk);
    EXPECT_EQ(view->onWheel(-1.f), kResultFalse);
    EXPECT_EQ(view->onSize(nullptr), kResultOk);

    ASSERT_EQ(view->removed(), kResultOk);
    // A timer left behind would call into a view that is no longer attached.
    EXPECT_EQ(frame->timerCount(), 0u);
    EXPECT_EQ(editor->closes, 1);
    view->setFrame(nullptr);
}

TEST_F(Adapter, WithoutRunLoopTheIdleTickSendsQueuedCalls) {
    std::thread worker([&] { plug->setParameterWithEdit(2, 0.4f, true); });
    worker.join();
    EXPECT_TRUE(handler->calls.empty());
    plug->notifyIdleListener();
    // No view is attached, so no run loop sends the calls and the module's idle tick has to do it.
    EXPECT_EQ(handler->calls.size(), 3u);
}

} // namespace

namespace {

// An editor with the extras the view uses: zoom, frame link, control lookup,
// the view lock and the run loop.
class HostedViewEditor : public ViewEditor, public HostedEditor {
public:
    void setFrameDelegate(iVSTFrameCallbackInterface* d) override { delegate = d; }
    // The flag is kept apart from the window, so a test can tell this entry from a plain open,
    // which leaves -1.
    bool openWithFrameFlag(void* parent, int flag) override {
        openFlag = flag;
        return open(parent);
    }
    void setZoom(float z) override {
        zoom = z;
        if (delegate) delegate->message(1, 0); // sizes itself, as the editors do
    }
    float getZoom() const override { return zoom; }
    float windowPixelsPerUnit() const override { return zoom * freeZoom; }
    void getTagAtPoint(int x, int y, int& tag) override {
        // Outside the square the tag is left as it was, so the caller has to set it to "none"
        // before asking.
        if (x < 100 && y < 100) tag = 17;
    }
    bool viewLockHeldHere() override { return lockHeld; }
    bool windowKnownHidden() const override { return hidden; }
    // Takes the descriptor off the old loop before the new one is stored, because the id belongs
    // to the loop that issued it. Null just unregisters, and an id of 0 means that nothing is
    // watched.
    void setRunLoop(sorvane::loop::RunLoop* loop) override {
        if (runLoop && fdId) runLoop->remove(fdId);
        fdId = 0;
        runLoop = loop;
        if (loop) fdId = loop->watchDescriptor(fds[0], [this] {
            char c;
            // Empties the pipe, one event per byte. When no byte is left the read fails and the
            // loop ends.
            while (read(fds[0], &c, 1) == 1) {
                ++events;
                // As a dispatch does: the view lock held around the event.
                lockHeld = true;
                if (onEvent) onEvent();
                lockHeld = false;
            }
        });
    }
    HostedViewEditor() {
        // The pipe must be non-blocking, or the last read of the drain loop would stop the host's
        // thread.
        EXPECT_EQ(pipe2(fds, O_NONBLOCK), 0);
    }
    // The leading colons select the system call; the class has a close of its own that would be
    // found first.
    ~HostedViewEditor() override {
        ::close(fds[0]);
        ::close(fds[1]);
    }

    std::function<void()> onEvent;
    iVSTFrameCallbackInterface* delegate = nullptr;
    float zoom = 1.f, freeZoom = 1.f; // freeZoom: a frame drawing its views zoomed
    int openFlag = -1;
    bool lockHeld = false;
    bool hidden = false;
    sorvane::loop::RunLoop* runLoop = nullptr;
    int fdId = 0;
    int fds[2] = {-1, -1};
    int events = 0;
};

// A hosted editor (owned by the plug) and its view on a test host's frame,
// which offers a run loop.
struct HostedView {
    // The editor and the frame come from their member initialisers, so both exist before this body
    // runs. The frame is set before attaching, because attaching needs its run loop.
    HostedView(ScriptedPlug& plug, VST3Wrap& wrap) {
        plug.setEditor(editor);
        view = owned(wrap.createView(ViewType::kEditor));
        view->setFrame(frame);
    }
    tresult attach() {
        return view->attached(reinterpret_cast<void*>(uintptr_t(0x4a00007)), kPlatformTypeX11EmbedWindowID);
    }
    HostedViewEditor* editor = new HostedViewEditor;
    IPtr<IPlugView> view;
    // Declared after the view and therefore released before it, so tests call setFrame(nullptr)
    // before this structure goes away.
    IPtr<testhost::TestPlugFrame> frame = owned(new testhost::TestPlugFrame);
};

TEST_F(Adapter, HostedEditorViewResizesWithZoomAndLinksTheFrame) {
    struct Case {
        const char* host;
        float scale;
        int32 width, height; // asked of the host last
        size_t requests;     // at attach, and after the scale when the size changes
    };
    // The editor is 400 x 300: a scale of 2 asks for 800 x 600 and 1.5 for 600 x 450. With the
    // third host name the editor still takes the zoom, but the size asked for stays 400 x 300 and
    // no second request is sent.
    const Case cases[] = {{"Test Host", 2.f, 800, 600, 2},
                          {"Test Host", 1.5f, 600, 450, 2},
                          {"Ableton Live 12", 1.5f, 400, 300, 1}};
    for (const Case& c : cases) {
        make({}, c.host);
        auto* editor = new HostedViewEditor;
        plug->setEditor(editor);
        IPtr<IPlugView> view = owned(wrap->createView(ViewType::kEditor));
        IPtr<testhost::TestPlugFrame> frame = owned(new testhost::TestPlugFrame);
        view->setFrame(frame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(0x4a00007)), kPlatformTypeX11EmbedWindowID),
                  kResultOk) << c.host;
        EXPECT_NE(editor->delegate, nullptr);
        // The start value is -1, so 0 shows that the view opened the editor through
        // openWithFrameFlag.
        EXPECT_EQ(editor->openFlag, 0);
        // The editor's descriptor is now watched by the host's own loop.
        EXPECT_EQ(frame->eventHandlerCount(), 1u);
        EXPECT_EQ(view->canResize(), kResultFalse);
        ViewRect r(0, 0, 10, 10);
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultFalse);

        FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scale(view);
        ASSERT_TRUE(scale);
        EXPECT_EQ(scale->setContentScaleFactor(c.scale), kResultOk);
        EXPECT_EQ(editor->zoom, c.scale);
        ASSERT_EQ(frame->resizes.size(), c.requests) << c.host;
        EXPECT_EQ(frame->resizes.back().getWidth(), c.width) << c.host;
        EXPECT_EQ(frame->resizes.back().getHeight(), c.height) << c.host;
        // Any other frame message is answered 0: the view never takes a click.
        EXPECT_EQ(editor->delegate->message(0, 5), 0);

        FUnknownPtr<Steinberg::Vst::IParameterFinder> finder(view);
        ParamID tag = 0;
        // The host's point is divided by the zoom before the lookup: 10 becomes 5 at scale 2,
        // inside the square that ends at 100.
        EXPECT_EQ(finder->findParameter(10, 10, tag), kResultOk);
        EXPECT_EQ(tag, 17u);
        // 200 becomes 100 at scale 2, just outside, and about 133 at 1.5. The call still succeeds
        // and reports "no parameter" as -1.
        EXPECT_EQ(finder->findParameter(200, 10, tag), kResultOk);
        EXPECT_EQ(tag, ParamID(-1));
        // On a frame drawn at a free zoom the host's point is divided by it too.
        editor->freeZoom = 2;
        // At scale 1.5 and free zoom 2 this is 297, and 297 / 3 = 99 lies inside. The next point,
        // 303, gives 101 and lies outside.
        EXPECT_EQ(finder->findParameter(int32(99 * 2 * c.scale), 10, tag), kResultOk);
        EXPECT_EQ(tag, 17u) << c.host;
        EXPECT_EQ(finder->findParameter(int32(101 * 2 * c.scale), 10, tag), kResultOk);
        EXPECT_EQ(tag, ParamID(-1)) << c.host;
        // Tab stays with the host.
        EXPECT_EQ(view->onKeyDown(0, 2, 0), kResultFalse);

        ASSERT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(frame->eventHandlerCount(), 0u);
        EXPECT_EQ(frame->timerCount(), 0u);
        // The link must be cut on removal, since the plug keeps the editor while the view may go
        // away.
        EXPECT_EQ(editor->delegate, nullptr);
        EXPECT_EQ(editor->closes, 1);
        view->setFrame(nullptr);
    }
}

TEST_F(Adapter, HostCallsUnderTheViewLockWaitForTheEndOfTheCallback) {
    HostedView hosted(*plug, *wrap);
    HostedViewEditor* editor = hosted.editor;
    IPlugView* view = hosted.view;
    testhost::TestPlugFrame* frame = hosted.frame;
    ASSERT_EQ(hosted.attach(), kResultOk);

    // The host's own thread, no lock held: the call goes straight out.
    plug->setParameterAutomated(2, 0.5f);
    ASSERT_EQ(handler->calls.size(), 1u);

    // Under the lock, inside the descriptor's callback: queued, then sent when
    // the callback returns, within the same turn of the host's loop.
    size_t seenInside = 0;
    // Runs while lockHeld is true, so the adapter learns through viewLockHeldHere that it may not
    // call the host now.
    editor->onEvent = [&] {
        plug->setParameterAutomated(2, 0.25f);
        seenInside = handler->calls.size();
    };
    // One byte makes the watched descriptor readable; the callback runs when the frame is pumped.
    ASSERT_EQ(write(editor->fds[1], "x", 1), 1);
    // Ends at the first event, or after 100 turns if none comes.
    for (int i = 0; i < 100 && editor->events == 0; ++i) {
        frame->pump();
        usleep(1000);
    }
    ASSERT_EQ(editor->events, 1);
    // Just the call made before the lock was visible from inside the callback.
    EXPECT_EQ(seenInside, 1u);
    // The test flushes nothing itself, so the second call was sent by the turn of the loop that
    // ran the callback.
    ASSERT_EQ(handler->calls.size(), 2u);
    EXPECT_EQ(handler->calls[1].kind, RecordingComponentHandler::Kind::Perform);

    ASSERT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
}

// The UI tick slows while the editor's window is known hidden: found at a
// tick, or told by the editor (message 4) when its window's events change it.
TEST_F(Adapter, HiddenEditorsAreIdledAtTheSlowerPace) {
    HostedView h(*plug, *wrap);
    ASSERT_EQ(h.attach(), kResultOk);
    const long fast = HostedEditor::kIdleMs, slow = HostedEditor::kHiddenIdleMs;
    // One timer, so a change of pace has to replace it and not add another.
    ASSERT_EQ(h.frame->timerPeriodsMs(), std::vector<long>{fast});

    h.editor->hidden = true;
    h.frame->fireTimers();
    // The tick that finds the window hidden also changes the period.
    EXPECT_EQ(h.frame->timerPeriodsMs(), std::vector<long>{slow}) << "found hidden at a tick";
    const int idles = h.editor->idles;
    h.frame->fireTimers();
    EXPECT_EQ(h.editor->idles, idles + 1) << "the slower tick still idles the editor";

    h.editor->hidden = false;
    // The pace changes during this call, without waiting for the next slow tick.
    EXPECT_EQ(h.editor->delegate->message(4, 0), 0);
    EXPECT_EQ(h.frame->timerPeriodsMs(), std::vector<long>{fast}) << "shown again, told by the editor";
    h.frame->fireTimers();
    EXPECT_EQ(h.frame->timerPeriodsMs(), std::vector<long>{fast});

    ASSERT_EQ(h.view->removed(), kResultOk);
    EXPECT_EQ(h.frame->timerCount(), 0u);
    h.view->setFrame(nullptr);
}

TEST_F(Adapter, HostWithoutRunLoopGetsNoEditor) {
    // Lives on the stack and does not count references, so the view must not hold it beyond
    // setFrame(nullptr).
    struct PlainFrame : public IPlugFrame {
        tresult PLUGIN_API resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
        tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
            // Knows these two interfaces only, so a query for a run loop fails, which is the
            // situation under test.
            if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
                *obj = this;
                return kResultOk;
            }
            *obj = nullptr;
            return kNoInterface;
        }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }
    } plain;
    auto* editor = new HostedViewEditor;
    plug->setEditor(editor);
    IPtr<IPlugView> view = owned(wrap->createView(ViewType::kEditor));
    view->setFrame(&plain);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t(0x4a00007)), kPlatformTypeX11EmbedWindowID),
              kResultFalse);
    // The attach is refused before the editor is opened or linked, so there is nothing to undo.
    EXPECT_EQ(editor->openedWith, nullptr);
    EXPECT_EQ(editor->delegate, nullptr);
    // Removing a view that was not attached fails as well.
    EXPECT_EQ(view->removed(), kResultFalse);
    view->setFrame(nullptr);
}

} // namespace
