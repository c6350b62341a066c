// The effect record's entry points reach the object, and the host queries carry
// the opcodes a host answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/vst2/AEffEditor.h"
#include "platform/vst2/AudioEffectX.h"

namespace {

struct HostCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};
// Filled by recordingHost, a plain function that has no object to keep its records in, so the
// tests share it.
std::vector<HostCall> calls;
VstTimeInfo hostTime{};

// Notes the call before answering, so queries with special answers are recorded as well. Opcodes
// without an answer of their own return 1.
intptr_t recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    calls.push_back({opcode, index, value, opt});
    if (opcode == audioMasterGetTime) return reinterpret_cast<intptr_t>(&hostTime);
    if (opcode == audioMasterGetVendorString) std::strcpy(static_cast<char*>(ptr), "Host Maker");
    if (opcode == audioMasterGetCurrentProcessLevel) return kVstProcessLevelOffline;
    return 1;
}

class TestEffect : public AudioEffectX {
public:
    // The 3 is the number of parameters and has to agree with the size of values, which
    // setParameter and getParameter index directly.
    TestEffect() : AudioEffectX(recordingHost, 1, 3) {}
    void processReplacing(float**, float** outputs, int32_t frames) override {
        for (int32_t i = 0; i < frames; ++i) outputs[0][i] = 1.f;
    }
    void setParameter(int32_t index, float value) override { values[index] = value; }
    float getParameter(int32_t index) override { return values[index]; }
    int32_t processEvents(VstEvents* events) override {
        received += events->numEvents;
        return 1;
    }
    void resume() override { ++resumes; }
    float values[3] = {};
    int received = 0;
    int resumes = 0;
};

class KeyEditor : public AEffEditor {
public:
    using AEffEditor::AEffEditor;
    // Keeps the key for the test and returns true, which the dispatcher passes on to the host as
    // 1.
    bool onKeyDown(VstKeyCode& key) override {
        last = key;
        return true;
    }
    VstKeyCode last{};
};

} // namespace

// Calls go through the function pointers of the C record, as a host makes them, and the effects
// are then read from the C++ object.
TEST(EffectBase, RecordEntryPointsReachTheObject) {
    TestEffect effect;
    AEffect* e = effect.getAeffect();
    EXPECT_EQ(e->magic, vstFourCC('V', 's', 't', 'P'));
    EXPECT_EQ(e->numParams, 3);
    e->setParameter(e, 2, 0.25f);
    EXPECT_FLOAT_EQ(e->getParameter(e, 2), 0.25f);

    float out[4] = {};
    float* outs[1] = {out};
    // The inputs may be null here because TestEffect does not read them; it fills the one output
    // channel with 1.
    e->processReplacing(e, nullptr, outs, 4);
    EXPECT_EQ(out[3], 1.f);

    VstMidiEvent note{kVstMidiType, sizeof(VstMidiEvent), 0, 0, 0, 0, {char(0x90), 60, 100, 0}, 0, 0, 0, 0};
    // The MIDI event begins with the same fields as the general event, so the list holds it
    // through a cast pointer. The count of 1 is what ends up in received.
    VstEvents list{1, 0, {reinterpret_cast<VstEvent*>(&note), nullptr}};
    EXPECT_EQ(e->dispatcher(e, effProcessEvents, 0, 0, &list, 0.f), 1);
    EXPECT_EQ(effect.received, 1);
    // A value of 1 means switched on, which leads to resume.
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0.f);
    EXPECT_EQ(effect.resumes, 1);
}

TEST(EffectBase, HostQueriesUseTheirOpcodes) {
    // Records left by another test would upset the exact count and order checked below.
    calls.clear();
    TestEffect effect;
    effect.setParameterAutomated(1, 0.75f);
    effect.beginEdit(2);
    effect.endEdit(2);
    // The host's answer is an integer holding an address, and it has to come back as the same
    // pointer.
    EXPECT_EQ(effect.getTimeInfo(0), &hostTime);
    EXPECT_EQ(effect.getCurrentProcessLevel(), kVstProcessLevelOffline);
    char vendor[64] = {};
    EXPECT_TRUE(effect.getHostVendorString(vendor));
    EXPECT_STREQ(vendor, "Host Maker");
    effect.ioChanged();
    effect.wantEvents();

    const std::vector<int32_t> expected{audioMasterAutomate, audioMasterBeginEdit, audioMasterEndEdit,
                                        audioMasterGetTime, audioMasterGetCurrentProcessLevel,
                                        audioMasterGetVendorString, audioMasterIOChanged, audioMasterWantMidi};
    // Stops the test on a different count, so the loop below does not index past the end of calls.
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(calls[i].opcode, expected[i]) << i;
    EXPECT_EQ(calls[0].index, 1);
    EXPECT_FLOAT_EQ(calls[0].opt, 0.75f);
    // Automating a parameter also sets it in the effect itself, besides telling the host.
    EXPECT_FLOAT_EQ(effect.getParameter(1), 0.75f);
    EXPECT_EQ(calls[1].index, 2);
}

TEST(EffectBase, EditorKeysAndFlags) {
    TestEffect effect;
    auto* editor = new KeyEditor(&effect);
    effect.setEditor(editor);
    AEffect* e = effect.getAeffect();
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    // The key event is spread over the dispatcher's arguments: index carries the character, value
    // the virtual key and the float the modifiers, so 2.f arrives as 2.
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 'a', 3, nullptr, 2.f), 1);
    EXPECT_EQ(editor->last.character, 'a');
    EXPECT_EQ(editor->last.virt, 3);
    EXPECT_EQ(editor->last.modifier, 2);
    effect.canDoubleReplacing();
    effect.isSynth();
    EXPECT_EQ(e->flags & (effFlagsCanDoubleReplacing | effFlagsIsSynth),
              effFlagsCanDoubleReplacing | effFlagsIsSynth);
    // Declaring a synth sets the category as well as the flag.
    EXPECT_EQ(effect.getPlugCategory(), kPlugCategSynth);
}
