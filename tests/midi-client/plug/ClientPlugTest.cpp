// The client's processing object without an adapter: texts, constraints,
// state and its versions, the block's handling of panic requests, and silence.
#include "midi-client/plug/Plug.h"

#include "Libraries/Framework/JsonNode.h"
#include "platform/vst2/AEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace midiclient;

namespace {

// What the plug handed to the host, one string of hex bytes per event.
std::vector<std::string> gSent;

// Takes the place of a host: reports its version, records short MIDI events as text and answers
// other calls with 0. Sysex and tuned notes are passed over, so tests on gSent see plain MIDI
// only.
intptr_t recordingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterProcessEvents && ptr) {
        const auto* events = static_cast<const VstEvents*>(ptr);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = eventArray(events)[i];
            if (!e || e->type != kVstMidiType) continue;
            const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
            char text[16];
            // midiData is a char array; without the mask a status such as B0 could be
            // sign-extended and print as FFFFFFB0.
            std::snprintf(text, sizeof text, "%02X %02X %02X", m->midiData[0] & 0xFF, m->midiData[1] & 0xFF,
                          m->midiData[2] & 0xFF);
            gSent.emplace_back(text);
        }
        return 1;
    }
    return 0;
}

// Empties the record first, so each new plug starts with nothing sent. The library binding is
// null, so no master tuning takes part in these tests.
std::unique_ptr<Plug> makePlug() {
    gSent.clear();
    // No hardware port object: every send goes to the host.
    return std::make_unique<Plug>(recordingHost, nullptr, [] { return std::unique_ptr<MidiOutPort>(); });
}

// Goes through setParameter() as a host would, with the value mapped to the normalized range, so
// the constraints between parameters apply.
void setPlain(Plug& p, int32_t index, float plain) {
    p.setParameter(index, p.valueToNormalized(index, plain));
}

// Adding one half before the cut rounds to the nearest whole number, so a 3 that comes back as
// 2.9999998 still reads 3. It suits values from zero up.
int plainOf(Plug& p, int32_t index) {
    return static_cast<int>(p.getParameterPlain(index) + 0.5f);
}

// Formats a given value without setting the parameter; the result can still depend on the plug's
// other parameters.
std::string textOf(Plug& p, int32_t index, float plain, bool alternative = false) {
    char text[PlugBase::kParameterTextSize] = {};
    p.getParameterTextForm(index, p.valueToNormalized(index, plain), text, alternative);
    return text;
}

// jsonPrint() hands over a buffer that has to be released with free(), so the text is copied into
// a string first. A null result becomes an empty string.
std::string printState(Plug& p) {
    JsonPtr root(p.getStateJson(false));
    char* text = jsonPrint(root.get());
    std::string s = text ? text : "";
    std::free(text);
    return s;
}

// Pins the display texts, including values stored with a shift. Channels count from 0 and read
// from 1. Device IDs keep 0 for "OFF", so 17 means ID 16, shown as "10h" in the alternative form,
// and 128 means 127.
TEST(ClientPlug, Texts) {
    auto p = makePlug();
    struct Case {
        int32_t index;
        float plain;
        bool alternative;
        const char* expected;
    } cases[] = {
        {kRetuningMethod, 0, false, "MIDI PB"},      {kRetuningMethod, 4, false, "Waldorf"},
        {kVoiceMode, 2, false, "MPE"},               {kRetuneType, 0, false, "PB only"},
        {kRetuneType, 1, false, "Note + PB"},        {kNotePriority, 3, false, "High"},
        {kGlideTriggerMode, 1, false, "Legato"},     {kGlideTime, 0.5f, false, "500 ms"},
        {kGlideTime, 8, false, "8000 ms"},           {kChanLo, 16, false, "KEEP CHAN"},
        {kChanLo, 0, false, "1"},                    {kChanHi, 15, false, "16"},
        {kPBThrottle, 10, false, "10 ms"},           {kMPEZone, 1, false, "Zone 2"},
        {kVSTDetuneTranspose, 1, false, "Note + Detune"},
        {kSysexMode, 4, false, "Scale/Oct Ext"},     {kSysexDeviceID1, 128, false, "127 (ALL)"},
        {kSysexDeviceID1, 128, true, "7Fh (ALL)"},   {kSysexDeviceID1, 17, true, "10h"},
        {kSysexDeviceID2, 0, false, "OFF"},          {kSysexDeviceID3, 12, false, "11"},
        {kTuningBankNum, 0, false, "OFF"},           {kTuningBankNum, 6, true, "5"},
        {kScaleOctByteFormat, 1, false, "2 byte"},   {kAutoSendSysex, 1, false, "Scale Select"},
        {kSysexThrottle, 5000, false, "5000 ms"},    {kSysexChecksum, 1, false, "7Fh"},
        {kCopyChanData, 0, false, "Pass Thru"},      {kWaldorfModel, 1, false, "Microwave I"},
        {kBypass, 1, false, "On"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(*p, c.index, c.plain, c.alternative), c.expected) << c.index;

    // Bank 0 reads "0" in "Scale/Oct".
    setPlain(*p, kSysexMode, 3);
    // The text depends on the current sysex mode: the same value read "OFF" in the table above.
    EXPECT_EQ(textOf(*p, kTuningBankNum, 0), "0");
    // List values past the end read empty.
    char text[64];
    for (int32_t index : {kRetuningMethod, kVoiceMode, kNotePriority, kGlideTriggerMode, kSysexMode, kAutoSendSysex}) {
        // The call still returns true for a value past the list, so callers cannot use the result
        // to detect one; the empty text is the sign.
        ASSERT_TRUE(clientParameterText(index, 9.f, false, 0, text, sizeof text));
        EXPECT_STREQ(text, "") << index;
    }
    // A text never runs past the caller's buffer.
    char small[4] = {'x', 'x', 'x', 'x'};
    // The full text is "127 (ALL)"; four bytes leave room for three characters and the terminator.
    ASSERT_TRUE(clientParameterText(kSysexDeviceID1, 128.f, false, 0, small, sizeof small));
    EXPECT_STREQ(small, "127");
}

// Checks how setting one parameter corrects others. The order of the steps matters: the last one
// set usually wins and the other side of the pair gives way.
TEST(ClientPlug, Constraints) {
    struct Step {
        // A parameter and its plain value, used both for what is set and for what is expected
        // afterwards.
        int32_t index;
        float plain;
    };
    // The two ends of the channel range are not corrected alike. Raising low to 12 above a high of
    // 5 sends high to 15, not to 12, while dropping high to 4 below a low of 10 brings low down to
    // 4. Value 16 of low is "KEEP CHAN"; where it is not allowed, it falls back to 15.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Step> expected;
    } cases[] = {
        {"Waldorf clamps the program", {{kTuningProgNum, 10}, {kRetuningMethod, 4}}, {{kTuningProgNum, 3}}},
        {"program above 3 under Waldorf", {{kRetuningMethod, 4}, {kTuningProgNum, 10}}, {{kTuningProgNum, 3}}},
        {"program free otherwise", {{kRetuningMethod, 1}, {kTuningProgNum, 10}}, {{kTuningProgNum, 10}}},
        {"low above high moves high", {{kChanHi, 5}, {kChanLo, 12}}, {{kChanLo, 12}, {kChanHi, 15}}},
        {"high below low moves low", {{kVoiceMode, 1}, {kChanLo, 10}, {kChanHi, 4}}, {{kChanLo, 4}, {kChanHi, 4}}},
        {"MIDI PB mono keeps low above high", {{kChanLo, 10}, {kChanHi, 4}}, {{kChanLo, 10}, {kChanHi, 4}}},
        {"keep channel in MIDI PB mono", {{kChanLo, 16}}, {{kChanLo, 16}}},
        {"poly leaves keep channel", {{kChanLo, 16}, {kVoiceMode, 1}}, {{kChanLo, 15}, {kVoiceMode, 1}}},
        {"mono with Scale/Oct Ext leaves keep channel",
         {{kChanLo, 16}, {kSysexMode, 4}, {kRetuningMethod, 1}},
         {{kChanLo, 15}}},
        {"keep channel clamped in poly", {{kVoiceMode, 1}, {kChanLo, 16}}, {{kChanLo, 15}}},
        {"another method leaves keep channel", {{kChanLo, 16}, {kRetuningMethod, 2}}, {{kChanLo, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new plug for each case, because several rows rely on the default method and voice mode
        // and name only what they change.
        auto p = makePlug();
        // Applied one after another, so each constraint works on the result of the step before.
        for (const Step& s : c.steps) setPlain(*p, s.index, s.plain);
        for (const Step& e : c.expected) EXPECT_EQ(plainOf(*p, e.index), static_cast<int>(e.plain)) << e.index;
    }
}

// Saves changed parameters, loads them into a second plug and compares all parameters, then shows
// that refused input leaves that plug alone.
TEST(ClientPlug, StateRoundTripEndsWithVersion) {
    auto p = makePlug();
    setPlain(*p, kRetuningMethod, 1);
    setPlain(*p, kSysexMode, 4);
    setPlain(*p, kSingleLimit, 127);
    setPlain(*p, kGlideTime, 0.5f);
    JsonPtr root(p->getStateJson(false));
    ASSERT_TRUE(root);
    // The tail is the last member of the object, so this checks the position of the version as
    // well as its value.
    const JsonNode* last = root->tail;
    ASSERT_TRUE(last && last->key);
    EXPECT_STREQ(last->key, "versionNumber");
    EXPECT_EQ(last->valueInt, 110);

    const std::string text = printState(*p);
    auto q = makePlug();
    JsonPtr loaded(q->loadStateJson(text.c_str(), false));
    ASSERT_TRUE(loaded);
    // Compares normalized values over the whole list, so a parameter that the steps above never
    // touched is covered too.
    for (int i = 0; i < kNumParams; ++i) EXPECT_FLOAT_EQ(q->getParameter(i), p->getParameter(i)) << i;
    EXPECT_EQ(q->stateVersionRead(), 110);

    // Bytes that are not JSON, or JSON that is not an object, change nothing.
    for (const char* bad : {"{\"presets\": [", "[1,2,3]", "7", "\"text\""}) {
        EXPECT_EQ(q->loadStateJson(bad, false), nullptr) << bad;
        std::string bytes = bad;
        // The same bytes again by the path a host uses, which must refuse them by returning 0.
        EXPECT_EQ(q->setChunk(bytes.data(), static_cast<int32_t>(bytes.size())), 0) << bad;
        for (int i = 0; i < kNumParams; ++i) EXPECT_FLOAT_EQ(q->getParameter(i), p->getParameter(i)) << bad << " " << i;
    }
    // Set before saving, so the loaded value is still in place after all the refused loads.
    EXPECT_EQ(plainOf(*q, kSingleLimit), 127);
}

// A state as an older version saved it: one parameter and the version number.
std::string legacyState(const char* parameter, float value, int version) {
    char text[256];
    // Nine significant digits are enough to bring a float back exactly.
    std::snprintf(text, sizeof text,
                  "{\"presets\": [{\"parameters\": {\"%s\": %.9g}, \"name\": \"None\"}], \"ab\": [], "
                  "\"versionNumber\": %d}",
                  parameter, static_cast<double>(value), version);
    return text;
}

// The same stored number can mean different things by version. At 107 the method range ends at 2,
// so 1.0 is VST detune and 0.5 is MTS; at 108 it ends at 4, so 1.0 is Waldorf.
TEST(ClientPlug, LegacyStates) {
    struct Case {
        const char* parameter;
        int32_t index;
        float stored;
        int version;
        int expected;
    } cases[] = {
        {"kChanLo", kChanLo, 0.5f, 104, 8},           // 8 of 16 channels
        {"kChanLo", kChanLo, 1.0f, 104, 15},          // clamped to the last
        {"kChanLo", kChanLo, 0.5f, 105, 8},           // read as it stands
        {"kRetuningMethod", kRetuningMethod, 1.0f, 107, kMethodVstDetune},
        {"kRetuningMethod", kRetuningMethod, 0.5f, 107, kMethodMts},
        {"kRetuningMethod", kRetuningMethod, 1.0f, 108, kMethodWaldorf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.parameter) + " v" + std::to_string(c.version));
        const std::string text = legacyState(c.parameter, c.stored, c.version);
        // A new plug, so a value can only come from the state just loaded or from the defaults.
        auto q = makePlug();
        JsonPtr loaded(q->loadStateJson(text.c_str(), false));
        ASSERT_TRUE(loaded);
        // For version 104, 0.5 x 16 gives 8, while 1.0 x 16 gives 16, one past the last channel,
        // and is brought back to 15.
        EXPECT_EQ(plainOf(*q, c.index), c.expected);
        EXPECT_EQ(q->stateVersionRead(), c.version);
    }
    // A refused state leaves the version of the last load as it was.
    auto q = makePlug();
    // 104 differs from the current 110, so a refused load that reset the version would be noticed.
    JsonPtr old(q->loadStateJson(legacyState("kChanLo", 0.5f, 104).c_str(), false));
    for (const char* bad : {"{\"presets\": [", "[1,2,3]", "7"}) {
        EXPECT_EQ(q->loadStateJson(bad, false), nullptr) << bad;
        std::string bytes = bad;
        EXPECT_EQ(q->setChunk(bytes.data(), static_cast<int32_t>(bytes.size())), 0) << bad;
        EXPECT_EQ(q->stateVersionRead(), 104) << bad;
    }
    // The version of one load does not carry over to the next.
    JsonPtr plain(q->loadStateJson("{}", false));
    // The empty object is valid and has no version of its own, so it counts as current instead of
    // keeping the 104 of the load before.
    EXPECT_EQ(q->stateVersionRead(), 110);
}

// A panic request is only noted when it is made; the messages go out from the next block, once.
TEST(ClientPlug, PanicIsTakenAtTheNextBlockAndOutputsStaySilent) {
    auto p = makePlug();
    p->setSampleRate(48000.f);
    p->resume();
    // The outputs start with values other than zero and the input is not silent, so zeros at the
    // end prove that the plug wrote them and did not pass the input through.
    std::vector<float> in(64, 0.5f), outL(64, 1.f), outR(64, -1.f);
    float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    // Lets the first block send whatever belongs to starting up, which is then cleared from the
    // record.
    p->processReplacing(ins, outs, 64);
    gSent.clear();

    p->requestPanic(1);
    // Nothing may be sent from the call itself.
    EXPECT_TRUE(gSent.empty());
    p->processReplacing(ins, outs, 64);
    // All notes off on every channel (with the bends centred before).
    for (int c = 0; c < 16; ++c) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02X 7B 00", 0xB0 | c);
        // Counted by exact text, so other messages in the same block, such as the centred bends,
        // do not disturb the check.
        EXPECT_EQ(std::count(gSent.begin(), gSent.end(), expected), 1) << expected;
    }
    gSent.clear();
    p->processReplacing(ins, outs, 64);
    // The request is used up by the block that served it.
    EXPECT_TRUE(gSent.empty());
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(outL[static_cast<size_t>(i)], 0.f);
        EXPECT_EQ(outR[static_cast<size_t>(i)], 0.f);
    }
    std::vector<double> inD(32, 0.5), outD(32, 1.0);
    double* insD[2] = {inD.data(), inD.data()};
    double* outsD[2] = {outD.data(), outD.data()};
    // The double-precision path is separate and has to write silence by itself.
    p->processDoubleReplacing(insD, outsD, 32);
    for (double v : outD) EXPECT_EQ(v, 0.0);
}

// Covers the fixed answers about name, version and abilities, and the vendor calls that are told
// apart by two codes.
TEST(ClientPlug, AnswersTheHostsQueries) {
    auto p = makePlug();
    char text[kVstMaxProductStrLen + 1] = {};
    ASSERT_TRUE(p->getProductString(text));
    EXPECT_STREQ(text, "Sorvane MIDI Client");
    ASSERT_TRUE(p->getVendorString(text));
    EXPECT_STREQ(text, "QuexSound");
    // The same number that saved states carry as their version.
    EXPECT_EQ(p->getVendorVersion(), 110);
    const int32_t brtl = vstFourCC('B', 'R', 'T', 'L');
    for (int32_t code : {vstFourCC('p', 'i', 't', 'c'), vstFourCC('a', 'f', 't', 't'), vstFourCC('c', 't', 'r', 'l'),
                         vstFourCC('m', 'c', 'h', 'n'), vstFourCC('m', 'c', 'h', 'c')})
        EXPECT_EQ(p->vendorSpecific(brtl, code, nullptr, 0.f), 1);
    // A known first code with an unknown second one is refused, and so is the reverse on the next
    // line; both have to match.
    EXPECT_EQ(p->vendorSpecific(brtl, vstFourCC('x', 'x', 'x', 'x'), nullptr, 0.f), 0);
    EXPECT_EQ(p->vendorSpecific(vstFourCC('A', 'B', 'C', 'D'), vstFourCC('p', 'i', 't', 'c'), nullptr, 0.f), 0);
    for (const char* yes : {"receiveVstEvents", "sendVstMidiEvents", "receiveVstTimeInfo", "bypass"}) {
        std::string s = yes;
        EXPECT_EQ(p->canDo(s.data()), 1) << yes;
    }
    std::string no = "offline";
    EXPECT_EQ(p->canDo(no.data()), 0);
    EXPECT_TRUE(p->setBypass(true));
    // The host's bypass call and the bypass parameter are one state, so automation and state
    // saving see it too.
    EXPECT_EQ(plainOf(*p, kBypass), 1);
    // The port tag answers the chosen port's name (none here).
    char port[PlugBase::kParameterTextSize] = {'x', 0};
    // Asked with a tag instead of a parameter index. The buffer starts with a character in it, so
    // the empty result shows that it was overwritten.
    p->getParameterDisplayText(kMidiOutTag, port, false, -1);
    EXPECT_STREQ(port, "");
}

} // namespace

#ifdef SORVANE_CLIENT_FACTORY_PRESETS
// The bundle's factory presets: one per retuning method, each a preset state
// that a fresh processing object takes, with its method and its name; the
// pitch-bend one sets what a General MIDI synthesizer needs (bend range 2,
// the note moved too), while a fresh object keeps the defaults.
TEST(ClientPlug, FactoryPresetsOfTheBundleLoadWithTheirMethod) {
    // Holds what each preset file must set. The name serves twice, as the file name and as the
    // program name expected after loading.
    struct Row {
        const char* name;
        int method;
        int instBendRange; // both directions
        int retuneType;
    };
    {
        auto fresh = makePlug();
        // Confirms the defaults first: since they are 12, 12 and 0, the 2, 2 and 1 expected from
        // the pitch-bend preset can only come from its file.
        EXPECT_EQ(plainOf(*fresh, kInstPBUpRange), 12);
        EXPECT_EQ(plainOf(*fresh, kInstPBDownRange), 12);
        EXPECT_EQ(plainOf(*fresh, kRetuneType), 0);
    }
    for (Row r : {Row{"MIDI PB (General MIDI)", 0, 2, 1}, Row{"MTS Sysex", 1, 12, 0},
                  Row{"VST Detune", 2, 12, 0}, Row{"Yamaha FB-01", 3, 12, 0}, Row{"Waldorf", 4, 12, 0}}) {
        const std::string path = std::string(SORVANE_CLIENT_FACTORY_PRESETS) + "/" + r.name + ".MIDIClientPreset";
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // One plug per preset, so no value is left over from the preset before.
        auto p = makePlug();
        // Another method first, so that the preset has something to change.
        setPlain(*p, kRetuningMethod, float((r.method + 1) % 5));
        ASSERT_TRUE(p->applyChunk(bytes.data(), bytes.size(), true)) << r.name;
        EXPECT_EQ(plainOf(*p, kRetuningMethod), r.method) << r.name;
        EXPECT_EQ(plainOf(*p, kInstPBUpRange), r.instBendRange) << r.name;
        EXPECT_EQ(plainOf(*p, kInstPBDownRange), r.instBendRange) << r.name;
        EXPECT_EQ(plainOf(*p, kRetuneType), r.retuneType) << r.name;
        char name[kVstMaxProgNameLen + 1] = {};
        p->getProgramName(name);
        // The name comes from the loaded preset data, as the plug is never given the path.
        EXPECT_STREQ(name, r.name);
    }
}
#endif
