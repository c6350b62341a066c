// Host MIDI into the tuning source: what a block posts, the learns taken on
// the audio side, messages applied to the engine, and grid notes going out.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
#include "tuning-source/grid/LaunchpadControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <tuple>

using namespace zirade;
using namespace enginetest;

namespace {

// What was posted, with the fields the checks read.
struct Posted {
    // The entry's kind number. The two fields below keep their empty or zero state for kinds they
    // do not describe.
    int kind;
    std::vector<uint8_t> messages;     // kind 34
    std::array<int32_t, 4> fields{};   // kind 38: morph, control, midi, step; kind 25: action, macro, value, value2
};

// Keeps a copy of what is posted while still handing each entry to the engine. Tests usually
// settle the plug, call take, and compare the copies.
class MidiPlug : public Plug {
public:
    // The worker starts in this body, after the mutex and the list have been built, because its
    // own follow-up posts may pass through pushEntry.
    MidiPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    ~MidiPlug() override { stopEngine(); }
    // The fields are copied out first, since ownership of the entry moves to the base call and it
    // may be gone soon after. A null entry is not recorded but is still passed on.
    bool pushEntry(EDLEntryPtr entry) override {
        if (entry) {
            Posted p{entry->kind, {}, {}};
            if (auto* m = dynamic_cast<MidiEDLEntry*>(entry.get())) p.messages = m->messages;
            if (auto* s = dynamic_cast<ScaleSelectMidiEDLEntry*>(entry.get()))
                p.fields = {s->morph, s->midiControl, s->midi, s->stepMidi};
            if (auto* m = dynamic_cast<MacroEDLEntry*>(entry.get()))
                p.fields = {m->action, m->macro, static_cast<int32_t>(m->value), static_cast<int32_t>(m->value2)};
            // The lock ends with this block, so the base method is called without it and may post
            // again without a deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back(std::move(p));
        }
        return Plug::pushEntry(std::move(entry));
    }
    // What was posted of one kind (all kinds: -1); forgets everything posted.
    std::vector<Posted> take(int kind) {
        // Entries of other kinds are dropped as well, so a test that needs two kinds from one step
        // must take -1 and sort them itself.
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<Posted> out;
        for (auto& p : posted_)
            if (p.kind == kind || kind == -1) out.push_back(p);
        posted_.clear();
        return out;
    }
    using Plug::soundingChannels;

private:
    std::mutex mutex_;
    std::vector<Posted> posted_;
};

// An open editor whose learn mode and selected macro a test can change at will. Both are atomic
// because the engine may ask for them from another thread while the test sets them.
class LearnEditor : public EditorDouble {
public:
    LearnEditor() : EditorDouble(false) {}
    int scaleSelectLearnMode() const override { return mode.load(); }
    int selectedMacro() const override { return selected.load(); }
    std::string gridPortName(int type) const override { return "port " + std::to_string(type); }
    // Accepts whatever is asked and records the type and name, so a lookup that reaches the editor
    // succeeds.
    bool requestGridPortByName(int type, const std::string& name) override {
        requested.emplace_back(type, name);
        return true;
    }
    void requestReopenGridPorts() override { ++reopens; }
    std::atomic<int> mode{0};
    std::atomic<int> selected{-1};
    std::vector<std::pair<int, std::string>> requested;
    int reopens = 0;
};

// A grid controller that records what the engine asks of it; pads play
// through the engine's sendMidiOut, as the grid's input does.
class RecordingGrid : public LaunchpadControl {
public:
    void setThruMode(bool on) override { thru = on; }
    bool isThruMode() const override { return thru; }
    void reselectBank() override {}
    void setPadIntervals(int, int) override {}
    int lowestNote() const override { return 36; }
    int lowestAllowedScroll() const override { return -39; }
    void remapPads() override {}
    bool isMidiOutOpen() const override { return outOpen; }
    void sendMidiOut(const std::vector<uint8_t>& message) override { sent.push_back(message); }
    void selectPort(int type, int index, const std::string& name) override { ports.emplace_back(type, index, name); }
    // Plays a pad as the engine expects it: sendMidiOut is called with the engine's mutex held.
    // Velocity 0 is sent as a note-off (0x80) on the first channel.
    void press(Plug& plug, uint8_t key, uint8_t velocity) {
        std::lock_guard<std::mutex> lock(plug.mutex());
        plug.sendMidiOut({static_cast<uint8_t>(velocity ? 0x90 : 0x80), key, velocity});
    }
    bool thru = false;
    // Set by the test to choose where pads go: to the grid's own port when true, to the host when
    // false.
    bool outOpen = false;
    std::vector<std::vector<uint8_t>> sent;
    std::vector<std::tuple<int, int, std::string>> ports;
};

// One block: the events, then the block boundary that posts them.
struct Block {
    std::vector<VstMidiEvent> midi;
    std::vector<VstEvent> other;
};

// Builds a short message; the event starts zeroed, so its time offset is 0. The casts are needed
// because the event stores plain char, in which status bytes from 0x80 up may be negative.
VstMidiEvent msg(uint8_t s, uint8_t d1, uint8_t d2 = 0) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof(VstMidiEvent);
    e.midiData[0] = static_cast<char>(s);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

// Plays the host for one block. The events are taken by value, so the pointers built below refer
// to storage that lasts until the block has been processed.
void deliver(Plug& plug, std::vector<VstMidiEvent> midi, int sysex = 0) {
    // Sysex events carry a type and nothing else, which is enough to show that they were seen. The
    // vector gets its full size here, so the pointers into it stay valid.
    std::vector<VstEvent> dumps(static_cast<size_t>(sysex));
    for (auto& d : dumps) d.type = kVstSysExType;
    std::vector<VstEvent*> pointers;
    for (auto& m : midi) pointers.push_back(reinterpret_cast<VstEvent*>(&m));
    for (auto& d : dumps) pointers.push_back(&d);
    // VstEvents declares just a short pointer array at its end, so the buffer is enlarged by one
    // pointer per event to hold a longer list.
    std::vector<char> storage(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<int32_t>(pointers.size());
    for (size_t i = 0; i < pointers.size(); ++i) eventArray(list)[i] = pointers[i];
    // The host's hand-over: one event at a time, then the next block.
    for (size_t i = 0; i < pointers.size(); ++i) {
        VstEvents one{};
        one.numEvents = 1;
        one.events[0] = pointers[i];
        plug.processEvents(&one);
    }
    // A block of 32 frames without input. Running it is what makes the plug post the events
    // gathered above.
    float left[32] = {}, right[32] = {};
    float* outs[2] = {left, right};
    plug.processReplacing(nullptr, outs, 32);
}

class MidiInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(view.ok());
        std::filesystem::remove_all(productFolder());
        // The learn map is shared by the whole process; -1 disarms a learn an earlier test may
        // have left waiting.
        MIDIMap::instance().setLearnTag(-1);
    }
    void TearDown() override {
        std::filesystem::remove_all(productFolder());
        // Preferences belong to the process too, so each one a test here changes is put back for
        // the tests that follow.
        auto& prefs = QuexGlobalPreferences::instance();
        prefs.setString("Filter Unmapped Notes", "On");
        prefs.setString("Filter Control Notes", "Off");
        prefs.setString("MIDI CC Pickup", "Off");
        prefs.setString("Controller To Synth", "On");
        MIDIMap::instance().setLearnTag(-1);
        // The first element is spelled as int so that both have the same type, which a braced list
        // in a range-for requires.
        for (int tag : {int{kMacroParam0}, kMacroParam0 + 1}) MIDIMap::instance().unlearn(tag);
    }
    // Waits until the worker has dealt with the posted entries, for at most 5 seconds. A timeout
    // marks the test as failed but returns from this helper alone.
    static void settle(Plug& plug) { ASSERT_TRUE(plug.waitForEditLog(5s)); }
    LibraryView view;
};

TEST_F(MidiInputTest, BlocksPostOneMidiEntryEach) {
    MidiPlug plug;
    settle(plug);
    // Clears the entries posted while the plug was starting, so the first case counts its own.
    plug.take(-1);
    struct Case { const char* name; std::vector<VstMidiEvent> midi; int sysex; int entries; std::vector<uint8_t> bytes; };
    // An empty block posts nothing, while sysex alone still posts an entry, with no bytes in it.
    // Each message takes three bytes, so the two-byte program change ends in a 0.
    const Case cases[] = {
        {"no events", {}, 0, 0, {}},
        {"only sysex", {}, 2, 1, {}},
        {"notes and a pedal", {msg(0x90, 60, 100), msg(0xB1, 64, 127), msg(0x80, 60, 0)}, 1, 1,
         {0x90, 60, 100, 0xB1, 64, 127, 0x80, 60, 0}},
        {"program change", {msg(0xC0, 5)}, 0, 1, {0xC0, 5, 0}},
    };
    for (const Case& c : cases) {
        deliver(plug, c.midi, c.sysex);
        settle(plug);
        auto posted = plug.take(EDLKind::kMidi);
        // An assertion rather than an expectation, because the next lines read the first element.
        ASSERT_EQ(static_cast<int>(posted.size()), c.entries) << c.name;
        if (c.entries) {
            EXPECT_EQ(posted[0].messages, c.bytes) << c.name;
        }
    }
    EXPECT_EQ(plug.midi().midiInputDrops(), 0u);
}

namespace {
// Stores of the learn map made on the test's own (audio) thread.
std::thread::id gAudioThread;
// Atomic because the observer runs on whichever thread stores the map.
std::atomic<int> gStoresOnAudioThread{0};
// Counts a store just when it happens on the thread that gAudioThread names; stores from other
// threads are allowed and ignored.
void countAudioThreadStore(const char*) {
    if (std::this_thread::get_id() == gAudioThread) gStoresOnAudioThread.fetch_add(1);
}
} // namespace

TEST_F(MidiInputTest, LearnMapTakesOneControllerAndDrivesItsParameter) {
    // The thread id and the counter are set before the observer is installed, since the observer
    // reads the one and adds to the other. The test's thread counts as the audio thread because
    // deliver processes blocks on it.
    gAudioThread = std::this_thread::get_id();
    gStoresOnAudioThread = 0;
    MIDIMap::setStoreObserver(countAudioThreadStore);
    MidiPlug plug;
    settle(plug);
    const int p = kMacroParam0;
    MIDIMap& map = MIDIMap::instance();
    map.setLearnTag(p);
    // Controller 7 is learned, and the same message also moves the parameter: 64 maps to exactly
    // 0.5. Controller 9 arrives after the learn has ended and stays unassigned.
    deliver(plug, {msg(0xB0, 7, 64), msg(0xB0, 9, 1)});
    settle(plug);
    EXPECT_EQ(map.getTag(7), p);
    EXPECT_EQ(map.getTag(9), -1) << "one event completes one learn";
    EXPECT_FALSE(map.isLearning());
    EXPECT_EQ(plug.getParameter(p), 0.5f);
    deliver(plug, {msg(0xB0, 7, 127)});
    settle(plug);
    EXPECT_EQ(plug.getParameter(p), 1.0f);
    // A new controller for the same parameter replaces the old one.
    map.setLearnTag(p);
    // The message comes on another channel, yet the map is asked by controller number alone. With
    // value 0 it still counts as a learn.
    deliver(plug, {msg(0xB3, 11, 0)});
    settle(plug);
    EXPECT_EQ(map.getTag(11), p);
    EXPECT_EQ(map.getTag(7), -1);
    // The audio thread leaves the store to the idle timer, which may already
    // have run on a slow machine.
    EXPECT_EQ(gStoresOnAudioThread.load(), 0);
    // The observer is process-wide and would otherwise go on counting in later tests.
    MIDIMap::setStoreObserver(nullptr);
}

TEST_F(MidiInputTest, ScaleSelectLearnsOnTheAudioSide) {
    MidiPlug plug;
    auto editor = std::make_unique<LearnEditor>();
    LearnEditor* ed = editor.get();
    plug.attachEditor(std::move(editor));
    settle(plug);
    plug.take(-1);
    MIDIMap& map = MIDIMap::instance();

    // Mode 1: a note-on learns even with velocity 0; earlier non-matching events pass.
    ed->mode = 1;
    map.setLearnTag(kScale);
    // The pitch bend does not fit this mode and is passed over, the note is taken, and the
    // controller finds the learn already done.
    deliver(plug, {msg(0xE0, 0, 64), msg(0x93, 61, 0), msg(0xB0, 5, 1)});
    settle(plug);
    auto learns = plug.take(EDLKind::kScaleSelectMidi);
    ASSERT_EQ(learns.size(), 1u);
    // In order: not the morph scale, control 5 for notes, key 61, and a step word of 0. Both
    // halves of that word are equal, which is why the plug keeps -1.
    EXPECT_EQ(learns[0].fields, (std::array<int32_t, 4>{0, 5, 61, 0}));
    EXPECT_FALSE(map.isLearning());
    EXPECT_EQ(plug.getScaleMidiControl(false), 5);
    EXPECT_EQ(plug.getScaleStepMidi(false), -1) << "the learn's empty step word is refused";

    // Mode 3 (decrement) then mode 2 (increment) on the morph scale; the same
    // message as the other direction is refused and the learn stays armed.
    ed->mode = 3;
    // The learn tag decides which scale the source is for; here the posted entry carries 1 in its
    // morph field.
    map.setLearnTag(kMorphScale);
    deliver(plug, {msg(0xB0, 20, 1)});
    settle(plug);
    learns = plug.take(EDLKind::kScaleSelectMidi);
    ASSERT_EQ(learns.size(), 1u);
    EXPECT_EQ(learns[0].fields[0], 1);
    // The low half holds the decrement: 0x14 is controller 20 and 0x01 its value. The high half,
    // for the increment, is still empty as 0xFFFF.
    EXPECT_EQ(static_cast<uint32_t>(learns[0].fields[3]), 0xFFFF1401u);
    ed->mode = 2;
    map.setLearnTag(kMorphScale);
    // Taking controller 20 at value 1 for the increment too would make both halves 0x1401, so one
    // message would step both ways.
    deliver(plug, {msg(0xB0, 20, 1)});
    settle(plug);
    EXPECT_TRUE(plug.take(EDLKind::kScaleSelectMidi).empty());
    EXPECT_TRUE(map.isLearning());
    deliver(plug, {msg(0xB0, 21, 1)});
    settle(plug);
    learns = plug.take(EDLKind::kScaleSelectMidi);
    ASSERT_EQ(learns.size(), 1u);
    // The increment 0x1501, controller 21 at value 1, joins the decrement learned earlier instead
    // of replacing it.
    EXPECT_EQ(static_cast<uint32_t>(learns[0].fields[3]), 0x15011401u);
    EXPECT_EQ(static_cast<uint32_t>(plug.getScaleStepMidi(true)), 0x15011401u);

    // Trigger learn for the selected macro.
    ed->selected = 3;
    map.setLearnTag(671);
    deliver(plug, {msg(0xB0, 30, 5)});
    settle(plug);
    auto macros = plug.take(EDLKind::kMacro);
    ASSERT_EQ(macros.size(), 1u);
    // The two values are trigger source 3, a controller, and its number 30. Macro 3 comes from the
    // editor's selection.
    EXPECT_EQ(macros[0].fields, (std::array<int32_t, 4>{MacroEDLEntry::kRandomRegen, 3, 3, 30}));
}

// Messages applied through a kind-34 entry on the worker.
void applyMidi(Plug& plug, std::vector<uint8_t> bytes) {
    // The bytes are whole messages laid end to end, three bytes each; program change and pressure
    // need a padding byte. The effect can be read once the caller has settled the plug.
    auto e = std::make_unique<MidiEDLEntry>(0);
    e->messages = std::move(bytes);
    plug.pushEntry(std::move(e));
}

TEST_F(MidiInputTest, ScaleSelectionByControllerProgramChangeAndSteps) {
    MidiPlug plug;
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    settle(plug);
    // The active scale follows controller 7 and steps up on 21 and down on 20, each at value 1.
    // The morph scale follows program changes and has no step word, so the steps below must leave
    // it alone.
    plug.setScaleSelectMidi(false, 3, 7, static_cast<int32_t>(0x15011401u));
    plug.setScaleSelectMidi(true, 6, 0, -1);
    struct Case { const char* name; std::vector<uint8_t> bytes; int active; int morph; };
    // The rows build on one another, each starting from the scales the row before left. With three
    // scales the index runs from 0 to 2, so a step up from 2 and a step down from 0 change
    // nothing.
    const Case cases[] = {
        {"controller 7 value 2", {0xB0, 7, 2}, 2, 0},
        {"program change 1 selects the morph scale", {0xC5, 1, 0}, 2, 1},
        {"step up from the last scale keeps it", {0xB0, 21, 1}, 2, 1},
        {"step down", {0xB0, 20, 1}, 1, 1},
        {"step down", {0xB0, 20, 1}, 0, 1},
        {"step down stops at 0", {0xB0, 20, 1}, 0, 1},
        {"a step value that does not match does nothing", {0xB0, 21, 2}, 0, 1},
    };
    for (const Case& c : cases) {
        applyMidi(plug, c.bytes);
        settle(plug);
        EXPECT_EQ(plug.getActiveScaleIndex(), c.active) << c.name;
        EXPECT_EQ(plug.getMorphScaleIndex(), c.morph) << c.name;
        // Whatever index was chosen, the host must see a normalized value.
        EXPECT_GE(plug.getParameter(kScale), 0.f);
        EXPECT_LE(plug.getParameter(kScale), 1.f);
    }
}

TEST_F(MidiInputTest, MacrosFollowControllersPressureBendAndNotes) {
    MidiPlug plug;
    settle(plug);
    Macros& macros = plug.getGlobalMacros();
    struct Source { int control; int cc; };
    // Control 1 is pitch bend, 2 channel pressure, 3 a controller, 4 a 14-bit pair named by its
    // MSB, and 5 a key range. The range word holds low key 60, high key 72 and channel 0, which
    // names no single channel.
    const Source sources[] = {{1, 0}, {2, 0}, {3, 7}, {4, 2}, {5, (0 << 16) | (72 << 8) | 60}};
    for (int i = 0; i < 5; ++i) {
        macros.insertNewMacro(i, 0);
        macros.getMacro(i)->midiControl = sources[i].control;
        macros.getMacro(i)->midiCC = sources[i].cc;
    }
    struct Case { const char* name; std::vector<uint8_t> bytes; int macro; float value; };
    // The bend combines its two bytes as (d2 << 7) | d1, so the centre is 8192 and gives 0.5.
    // Controller 34 is the LSB of 2, being 32 higher. In the broken pair the value must stay at
    // the 1.0 of the row before. A note gives its key over 127, not its place within the range.
    const Case cases[] = {
        {"bend centre", {0xE0, 0, 64}, 0, 0.5f},
        {"bend top", {0xE0, 127, 127}, 0, 1.0f},
        {"bend bottom", {0xE0, 0, 0}, 0, 0.0f},
        {"pressure 64", {0xD0, 64, 0}, 1, 0.5f},
        {"controller 7 at 127", {0xB0, 7, 127}, 2, 1.0f},
        {"controller 7 at 64", {0xB0, 7, 64}, 2, 0.5f},
        {"14-bit pair 2/34", {0xB0, 2, 64, 0xB0, 34, 0}, 3, 0.5f},
        {"14-bit pair top", {0xB0, 2, 127, 0xB0, 34, 127}, 3, 1.0f},
        {"a note between breaks the pair", {0xB0, 2, 0, 0x90, 10, 1, 0xB0, 34, 0, 0x80, 10, 0}, 3, 1.0f},
        {"note range", {0x90, 66, 90, 0x80, 66, 0}, 4, 66 / 127.f},
    };
    for (const Case& c : cases) {
        applyMidi(plug, c.bytes);
        settle(plug);
        EXPECT_FLOAT_EQ(plug.getParameter(kMacroParam0 + c.macro), c.value) << c.name;
    }
}

// Velocity (any key) and step velocity (keys of one scale step) follow note-ons
// and note-offs alike, by the controller law; a discrete macro takes d2/127.
TEST_F(MidiInputTest, MacrosFollowVelocity) {
    MidiPlug plug;
    settle(plug);
    ScaleRef active = plug.getActiveScale();
    ASSERT_TRUE(active);
    // The steps and the wrap used below rest on a scale of twelve with its tonic at key 60, so
    // this is asserted first.
    const int size = active.lock()->getSize();
    ASSERT_EQ(size, 12);
    ASSERT_EQ(active.lock()->stepOfKey(62), 2);
    ASSERT_EQ(active.lock()->stepOfKey(72), 0);
    Macros& macros = plug.getGlobalMacros();
    struct Source { int kind; int control; int cc; };
    // Step velocity names degree - 1; the tonic is the last step.
    const Source sources[] = {{0, 7, 0}, {0, 8, 1}, {2, 8, size - 1}, {1, 7, 0}};
    // Control 7 follows the velocity of any key, 8 that of one step. The stored number is one less
    // than the step, so 1 means step 2, and 11 wraps round to step 0, the tonic. The last macro is
    // of kind 1, the discrete one.
    for (int i = 0; i < 4; ++i) {
        macros.insertNewMacro(i, sources[i].kind);
        macros.getMacro(i)->midiControl = sources[i].control;
        macros.getMacro(i)->midiCC = sources[i].cc;
    }
    // Read after the macros are inserted, because these are the values that an untouched macro
    // must still show.
    const float start[4] = {plug.getParameter(kMacroParam0), plug.getParameter(kMacroParam0 + 1),
                            plug.getParameter(kMacroParam0 + 2), plug.getParameter(kMacroParam0 + 3)};
    // By the controller law values up to 64 are divided by 128, and those above give 0.5 + (v -
    // 64) * 0.5 / 63, so 32 gives 0.25 and 127 gives 1. The rows build on one another: step
    // velocity keeps its 1.0 while keys 63 and 72 are played, and drops to 0 when 62 is released.
    struct Case { const char* name; std::vector<uint8_t> bytes; std::array<float, 4> want; };
    // -1: the macro keeps its starting value.
    const Case cases[] = {
        {"note-on 64", {0x90, 10, 64}, {0.5f, -1, -1, 64 / 127.f}},
        {"release velocity 32", {0x80, 10, 32}, {0.25f, -1, -1, 32 / 127.f}},
        {"degree 2 at 127", {0x93, 62, 127}, {1.0f, 1.0f, -1, 1.0f}},
        {"another degree leaves step velocity", {0x90, 63, 96}, {0.5f + 32 * 0.5f / 63, 1.0f, -1, 96 / 127.f}},
        {"the tonic an octave up", {0x90, 72, 16}, {16 / 128.f, 1.0f, 16 / 128.f, 16 / 127.f}},
        {"velocity-0 note-on releases at 0", {0x90, 62, 0}, {0.f, 0.f, 16 / 128.f, 0.f}},
    };
    for (const Case& c : cases) {
        applyMidi(plug, c.bytes);
        settle(plug);
        for (int i = 0; i < 4; ++i) {
            const float want = c.want[static_cast<size_t>(i)] < 0 ? start[i] : c.want[static_cast<size_t>(i)];
            EXPECT_FLOAT_EQ(plug.getParameter(kMacroParam0 + i), want) << c.name << ", macro " << i;
        }
    }
}

// Macro learns by message: what each kind accepts, the learn's source, and
// learns a kind refuses leaving the target armed.
TEST_F(MidiInputTest, MacroLearnsByMessage) {
    MidiPlug plug;
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"m\"}}],\"macros\":{\"macros\":["
                               "{\"type\":0},{\"type\":1},{\"type\":2}]}}"));
    settle(plug);
    struct Case {
        const char* name;
        int macro;
        std::vector<uint8_t> bytes;
        int control;  // the macro's source afterwards; -1 refused (still armed)
        int32_t cc;
    };
    // A key range is stored as channel, high key and low key: a note with status 0x92 gives
    // channel 3 and 0x7F00, which is keys 0 to 127. A cc of -2 means that the number is not
    // checked.
    const Case cases[] = {
        {"note learns velocity for a Bend", 0, {0x92, 70, 0}, 7, -2},
        {"note learns a note range on its channel for a Switch", 1, {0x92, 70, 90}, 5, (3 << 16) | 0x7F00},
        {"pressure for a Bend", 0, {0xD0, 10, 0}, 2, -2},
        {"bend for a Randomise", 2, {0xE0, 0, 64}, 1, -2},
        {"a Switch refuses pressure", 1, {0xD0, 10, 0}, -1, 0},
        {"controller 9 for a Bend", 0, {0xB0, 9, 5}, 3, 9},
        {"controller 11 for a Switch", 1, {0xB0, 11, 5}, 3, 11},
    };
    for (const Case& c : cases) {
        // Earlier rows have already changed these sources, so a refused learn is compared with the
        // source just before it, not with the default.
        const int before = plug.getGlobalMacros().getMacro(c.macro)->midiControl;
        plug.edits().setMacroLearnTarget(c.macro);
        applyMidi(plug, c.bytes);
        settle(plug);
        const Macro& m = *plug.getGlobalMacros().getMacro(c.macro);
        if (c.control < 0) {
            EXPECT_EQ(plug.midi().getMacroLearnTarget(), c.macro) << c.name;
            EXPECT_EQ(m.midiControl, before) << c.name;
            // A refused learn stays armed, so it is disarmed by hand before the next row.
            plug.edits().setMacroLearnTarget(-1);
            continue;
        }
        EXPECT_EQ(plug.midi().getMacroLearnTarget(), -1) << c.name;
        EXPECT_EQ(m.midiControl, c.control) << c.name;
        if (c.cc != -2) {
            EXPECT_EQ(m.midiCC, c.cc) << c.name;
        }
    }
}

// A controller learned while the previous controller was its MSB becomes a
// 14-bit learn of that MSB, after an undo entry for the 7-bit learn.
TEST_F(MidiInputTest, LearnOfAnLsbBecomesAFourteenBitLearn) {
    MidiPlug plug;
    settle(plug);
    plug.getGlobalMacros().insertNewMacro(0, 0);
    // Sent before the learn is armed, so that it counts as the previous controller and is not
    // learned itself.
    applyMidi(plug, {0xB0, 2, 10});
    settle(plug);
    plug.take(-1);
    // Armed just before controller 34, which is 2 + 32 and therefore the LSB of controller 2.
    plug.edits().setMacroLearnTarget(0);
    applyMidi(plug, {0xB0, 34, 20});
    settle(plug);
    auto posted = plug.take(-1);
    // Entries of other kinds are left out, since the order of learn, undo and second learn is what
    // matters here.
    std::vector<int> kinds;
    for (const auto& p : posted)
        if (p.kind == EDLKind::kMacro || p.kind == EDLEntry::kUndo) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<int>{EDLKind::kMacro, EDLEntry::kUndo, EDLKind::kMacro}));
    const Macro& m = *plug.getGlobalMacros().getMacro(0);
    // Source 4 is the 14-bit pair, and it is stored under the MSB number, 2, although 34 was the
    // controller being learned.
    EXPECT_EQ(m.midiControl, 4);
    EXPECT_EQ(m.midiCC, 2);
    // The pair now drives it.
    applyMidi(plug, {0xB0, 2, 127, 0xB0, 34, 127});
    settle(plug);
    EXPECT_FLOAT_EQ(plug.getParameter(kMacroParam0), 1.0f);
}

// Controller triggers fire only at 127.
TEST_F(MidiInputTest, ControllerTriggersFireOnlyAt127) {
    MidiPlug plug;
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"m\"}}],\"macros\":{\"macros\":["
                               "{\"type\":2,\"regenTrigger\":3,\"regenMidi\":20}]}}"));
    settle(plug);
    plug.take(-1);
    struct Case { uint8_t value; size_t seeds; };
    // 126 is the nearest value that must not fire; 127 must post exactly one new seed.
    for (const Case& c : {Case{100, 0}, Case{126, 0}, Case{127, 1}}) {
        applyMidi(plug, {0xB0, 20, c.value});
        settle(plug);
        size_t seeds = 0;
        // Other macro entries may be posted as well, so just those with the seed action are
        // counted; the comparison adds 0 or 1.
        for (const auto& p : plug.take(EDLKind::kMacro)) seeds += p.fields[0] == MacroEDLEntry::kRandomSeed;
        EXPECT_EQ(seeds, c.seeds) << int{c.value};
    }
}

TEST_F(MidiInputTest, SoftTakeoverWaitsForTheControllerToCrossTheValue) {
    MidiPlug plug;
    settle(plug);
    plug.getGlobalMacros().insertNewMacro(0, 0);
    const int p = kMacroParam0;
    // Wrapped in an edit gesture, as a user's change would be. The new value then becomes the one
    // a controller has to meet.
    plug.beginEdit(p);
    plug.setParameter(p, 0.5f);
    plug.endEdit(p);
    settle(plug);
    ASSERT_FLOAT_EQ(plug.midi().pickupTarget(p), 0.5f);
    struct Step { float input; float value; };
    // 0.2 and 0.4 are both below 0.5 and leave it alone. 0.7 lies on the other side, so the
    // controller takes over, and from then on even 0.3 is followed.
    const Step steps[] = {{0.2f, 0.5f}, {0.4f, 0.5f}, {0.7f, 0.7f}, {0.3f, 0.3f}};
    for (const Step& s : steps) {
        // Called directly for macro 0, so the result does not depend on the "MIDI CC Pickup"
        // preference.
        plug.midi().applyControllerPickup(0, s.input);
        EXPECT_FLOAT_EQ(plug.getParameter(p), s.value) << s.input;
    }
    // After the takeover no target is left to wait for, which reads as -1.
    EXPECT_FLOAT_EQ(plug.midi().pickupTarget(p), -1.f);
}

TEST_F(MidiInputTest, HeldNotesAndTheKeyboard) {
    MidiPlug plug;
    settle(plug);
    // Repeated note-ons keep one held entry; a retrigger on another channel keeps one held key.
    applyMidi(plug, {0x90, 60, 100, 0x90, 60, 100, 0x91, 60, 100});
    settle(plug);
    // One entry for channel 1 and one for channel 2; the repeat on channel 1 added none. The key
    // itself is held once, with both channel bits set.
    EXPECT_EQ(plug.midi().heldMidiNotes().size(), 2u);
    EXPECT_EQ(plug.scaleSide().heldKeys(), std::vector<int>{60});
    EXPECT_EQ(plug.soundingChannelsOf(60), 0x3);
    // A trailing partial message is left out.
    applyMidi(plug, {0x80, 60, 0, 0x81, 60});
    settle(plug);
    // The note-off on the first channel clears its bit alone. The cut-off note-off for the second
    // channel has no effect, so the key goes on sounding there.
    EXPECT_EQ(plug.soundingChannelsOf(60), 0x2);
    EXPECT_EQ(plug.midi().heldMidiNotes().size(), 1u);
    applyMidi(plug, {0x81, 60, 0});
    settle(plug);
    EXPECT_TRUE(plug.scaleSide().heldKeys().empty());
    EXPECT_TRUE(plug.midi().heldMidiNotes().empty());
}

TEST_F(MidiInputTest, UnmappedKeysAndControlNotesStayOffTheKeyboard) {
    auto& prefs = QuexGlobalPreferences::instance();
    prefs.setString("Filter Unmapped Notes", "On");
    prefs.setString("Filter Control Notes", "On");
    MidiPlug plug;
    // The mapping starts at key 60: slot 1 is -1, so key 61 has no step, and slot 4 makes key 64 a
    // mapped key.
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"m\",\"mapsize\":12,"
                               "\"mapping\":[0,-1,1,-1,2,3,-1,4,-1,-1,-1,-1]}}]}"));
    // Preferences reach the engine here, and the settle after it lets the worker catch up before
    // the filter is asked.
    plug.applyPreferences();
    settle(plug);
    ASSERT_LT(plug.getActiveScale()->stepOfKey(61), 0);
    EXPECT_FALSE(plug.isKeyMappedForInput(61));
    EXPECT_TRUE(plug.isKeyMappedForInput(60));
    plug.getGlobalMacros().insertNewMacro(0, 0);
    plug.getGlobalMacros().getMacro(0)->midiControl = 5;
    // High and low key are both 64, so the range is that one key.
    plug.getGlobalMacros().getMacro(0)->midiCC = (64 << 8) | 64;
    // Key 61 is kept out as unmapped and key 64 as a control note, so no key is held although two
    // note-ons arrived.
    applyMidi(plug, {0x90, 61, 100, 0x90, 61, 0, 0x90, 64, 100});
    settle(plug);
    EXPECT_TRUE(plug.scaleSide().heldKeys().empty());
    EXPECT_FLOAT_EQ(plug.getParameter(kMacroParam0), 64 / 127.f) << "a control note still drives its macro";
}

// Active voices of the audition synthesizer playing note (read after a render).
int voicesOf(Plug& plug, int note, bool* sustained = nullptr) {
    // If several voices match, sustained tells of the last one. If none does, it is left as it
    // was, so the caller must give it a value first.
    int n = 0;
    for (int v = 0; v < AuditionSynth::kVoices; ++v) {
        const Voice& voice = plug.synth().voice(v);
        if (voice.active && voice.note == note) {
            ++n;
            if (sustained) *sustained = voice.sustained;
        }
    }
    return n;
}

// What reaches the synthesizer from the host and the grid: both note filters,
// the pedal, and grid notes only with "Controller To Synth".
TEST_F(MidiInputTest, SynthHearsWhatTheFiltersLetThrough) {
    auto& prefs = QuexGlobalPreferences::instance();
    prefs.setString("Filter Unmapped Notes", "On");
    prefs.setString("Filter Control Notes", "On");
    prefs.setString("Controller To Synth", "Off");
    MidiPlug plug;
    // Key 61 unmapped; key 64 drives a macro's note range.
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"m\",\"mapsize\":12,"
                               "\"mapping\":[0,-1,1,-1,2,3,-1,4,-1,-1,-1,-1]}}],"
                               "\"macros\":{\"macros\":[{\"type\":0,\"midiControl\":5,\"midiCC\":16448}]}}"));
    // The macro's midiCC of 16448 is 64 * 256 + 64, the range of the single key 64 that makes it a
    // control note.
    plug.applyPreferences();
    settle(plug);
    deliver(plug, {msg(0x90, 60, 100), msg(0x90, 61, 100), msg(0x90, 64, 100)});
    // Read before the worker has settled, because the block just rendered must already have the
    // filters applied.
    EXPECT_EQ(voicesOf(plug, 60), 1);
    EXPECT_EQ(voicesOf(plug, 61), 0) << "unmapped";
    EXPECT_EQ(voicesOf(plug, 64), 0) << "a control note";
    settle(plug);

    // The pedal reaches the synthesizer; other controllers do not matter to it.
    deliver(plug, {msg(0xB0, 64, 127), msg(0xB0, 7, 0), msg(0x80, 60, 0)});
    // The note-off comes while the pedal is down, so the voice must still be active and marked as
    // sustained.
    bool sustained = false;
    EXPECT_EQ(voicesOf(plug, 60, &sustained), 1);
    EXPECT_TRUE(sustained);
    // Lifts the pedal and then sends controller 123, all notes off, before the grid part begins.
    deliver(plug, {msg(0xB0, 64, 0), msg(0xB0, 123, 0)});
    settle(plug);

    // Grid notes sound only with "Controller To Synth".
    auto pad = [&](uint8_t key) {
        // sendMidiOut is called with the engine's mutex held, here as in the other tests.
        std::lock_guard<std::mutex> lock(plug.mutex());
        plug.sendMidiOut({0x90, key, 100});
    };
    pad(62);
    // An empty block still renders, and that gives the synthesizer its chance to pick up the grid
    // note. The second pad uses another key, so the first one cannot be counted for it.
    deliver(plug, {});
    EXPECT_EQ(voicesOf(plug, 62), 0);
    prefs.setString("Controller To Synth", "On");
    plug.applyPreferences();
    pad(65);
    deliver(plug, {});
    EXPECT_EQ(voicesOf(plug, 65), 1);
}

TEST_F(MidiInputTest, UnmappedHeldKeysAreReleasedInOneStep) {
    MidiPlug plug;
    settle(plug);
    applyMidi(plug, {0x90, 60, 100, 0x90, 62, 100});
    settle(plug);
    ASSERT_EQ(plug.scaleSide().heldKeys().size(), 2u);
    // Key 200 lies outside the MIDI range and is put in directly, as no message could bring it.
    plug.scaleSide().setHeldKeys({60, 62, 200});
    EDLEntryList undo;
    {
        // The engine's mutex is taken for the direct call, and released before the held keys are
        // read.
        std::lock_guard<std::mutex> lock(plug.mutex());
        plug.scaleSide().releaseUnmappedNotes(undo);
    }
    EXPECT_EQ(plug.scaleSide().heldKeys(), (std::vector<int>{60, 62})) << "only the key above 127 was unmapped";
}

TEST_F(MidiInputTest, GridNotesLeaveOnceAndReachTheEngineAtOnce) {
    MidiPlug plug;
    settle(plug);
    // With neither a grid nor an editor attached, the port name is empty and the search finds
    // nothing.
    EXPECT_EQ(plug.getGridPortName(0), "");
    EXPECT_FALSE(plug.findGridPortIndex(2, nullptr));
    {
        std::lock_guard<std::mutex> lock(plug.mutex());
        plug.sendMidiOut({0x90, 60, 100});
        plug.sendMidiOut({0x90, 60, 100});
    }
    // Read without settling first, because sendMidiOut applies the note before it returns. The
    // repeated note-on adds no second held key, yet both messages go out to the host.
    EXPECT_EQ(plug.scaleSide().heldKeys(), std::vector<int>{60});
    std::vector<std::vector<uint8_t>> out;
    auto reader = plug.hostOutputRing().createReader();
    while (auto m = reader.read()) out.push_back(std::vector<uint8_t>(m->data(), m->data() + m->size()));
    EXPECT_EQ(out, (std::vector<std::vector<uint8_t>>{{0x90, 60, 100}, {0x90, 60, 100}}));
}

// While process() is not called the host's output waits in a bounded ring:
// the oldest give way, counted, and the newest reach the host in order.
TEST_F(MidiInputTest, HostOutputWaitsInABoundedRing) {
    MidiPlug plug;
    settle(plug);
    // Three times the ring's size, so that it is overrun more than once.
    const int sent = int(Plug::kHostOutputSlots) * 3;
    {
        std::lock_guard<std::mutex> lock(plug.mutex());
        // Each message carries its own number, low seven bits in the second byte and the rest in
        // the third, so the order can be checked when reading back.
        for (int i = 0; i < sent; ++i) plug.sendMidiOut({0xB0, uint8_t(i & 127), uint8_t((i >> 7) & 127)});
    }
    EXPECT_EQ(plug.hostOutputRing().slotCount(), Plug::kHostOutputSlots);
    // A ring of n slots keeps n - 1 messages, so of the 3n sent 2n + 1 are counted as dropped.
    const int kept = int(Plug::kHostOutputSlots) - 1;
    EXPECT_EQ(plug.hostOutputDropped(), uint64_t(sent - kept));
    auto reader = plug.hostOutputRing().createReader();
    for (int i = sent - kept; i < sent; ++i) {
        auto m = reader.read();
        ASSERT_TRUE(m);
        // Puts the number together again. The first message read must be the oldest one kept, and
        // the rest must follow without a gap.
        ASSERT_EQ((*m)[1] | ((*m)[2] << 7), i);
    }
    EXPECT_FALSE(reader.read());
}

// A map change that leaves a held key unmapped releases it, in the same undo step.
TEST_F(MidiInputTest, RemovingAHeldKeysMappingReleasesIt) {
    MidiPlug plug;
    settle(plug);
    applyMidi(plug, {0x90, 60, 100, 0x90, 62, 100});
    settle(plug);
    ASSERT_EQ(plug.scaleSide().heldKeys(), (std::vector<int>{60, 62}));
    ScaleRef active = plug.getActiveScale();
    // Map slots count from the tonic, so key 62 above a tonic of 60 is slot 2. The check below
    // guards against a tonic higher than the key.
    const int slot = 62 - active.lock()->getTonicKey();
    ASSERT_GE(slot, 0);
    EDLEntryPtr remove = makeKeyboardEDLEntry(KeyboardEDLEntry::kRemoveMap, plug.getActiveScaleIndex(), slot, -1, 1,
                                              active.lock()->getRefKey());
    EDLEntryList undo;
    // Applies the entry on this thread and collects its inverses, so the held keys can be checked
    // without waiting for the worker.
    plug.edits().applyInto(remove, undo);
    EXPECT_EQ(plug.scaleSide().heldKeys(), std::vector<int>{60});
    size_t groups = 0;
    // Null entries are stepped over. With the total of two below, this leaves one entry beside the
    // group.
    for (const auto& e : undo) groups += e && e->kind == EDLEntry::kEDLGroupUndo;
    EXPECT_EQ(groups, 1u) << "the releases are one group beside the map's inverse";
    EXPECT_EQ(undo.size(), 2u);
    settle(plug);
    EXPECT_FALSE(plug.isKeyMappedForInput(62)) << "the audio side's set follows the map";
}

TEST_F(MidiInputTest, GridPadsPortsAndEditorRequests) {
    MidiPlug plug;
    auto grid = std::make_unique<RecordingGrid>();
    // The plug owns the grid and the editor once they are attached; these pointers are borrowed to
    // set and read the doubles.
    RecordingGrid* g = grid.get();
    plug.attachGridController(std::move(grid));
    auto editor = std::make_unique<LearnEditor>();
    LearnEditor* ed = editor.get();
    plug.attachEditor(std::move(editor));
    settle(plug);
    plug.take(-1);
    // Reading uses the messages up: after one call has returned them, the next returns just what
    // came later.
    auto hostMessages = [&] {
        std::vector<std::vector<uint8_t>> out;
        auto reader = plug.hostOutputRing().createReader();
        while (auto m = reader.read()) out.push_back(std::vector<uint8_t>(m->data(), m->data() + m->size()));
        return out;
    };
    // The grid's output closed: pads reach the host; open: the grid's port.
    g->press(plug, 62, 100);
    // The key is also held in the engine at once, whichever way the pad's message goes out.
    EXPECT_EQ(hostMessages(), (std::vector<std::vector<uint8_t>>{{0x90, 62, 100}}));
    EXPECT_EQ(plug.scaleSide().heldKeys(), std::vector<int>{62});
    g->outOpen = true;
    g->press(plug, 62, 0);
    EXPECT_TRUE(hostMessages().empty());
    EXPECT_EQ(g->sent, (std::vector<std::vector<uint8_t>>{{0x80, 62, 0}}));
    EXPECT_TRUE(plug.scaleSide().heldKeys().empty());
    // One entry for the press and one for the release, posted by the pads themselves.
    EXPECT_EQ(plug.take(EDLKind::kController).size(), 2u) << "pads light as they are played";
    // Host notes ask the grid to light and unlight their pads (kind 42).
    applyMidi(plug, {0x90, 64, 90, 0x80, 64, 0});
    settle(plug);
    auto lights = plug.take(EDLKind::kController);
    EXPECT_EQ(lights.size(), 2u);

    plug.selectGridPort(3, "Pads Out", 1);
    plug.selectGridPort(0, "none such", 3);
    // Just the call with type 1 reaches the grid, with type, index and name in that order. Type 3
    // is dropped.
    ASSERT_EQ(g->ports.size(), 1u);
    EXPECT_EQ(g->ports[0], std::make_tuple(1, 3, std::string("Pads Out")));
    // Port menus belong to the editor: requests are handed to it.
    EXPECT_EQ(plug.getGridPortName(2), "port 2");
    EXPECT_TRUE(plug.findGridPortIndex(2, nullptr));
    EXPECT_TRUE(plug.findGridPortIndex(0, "Pads"));
    // Type 5 is turned away before the editor is asked, so it is missing from the requests
    // compared below.
    EXPECT_FALSE(plug.findGridPortIndex(5, "Pads"));
    // Preference changes reopen the ports too (kind 43), so count from here.
    settle(plug);
    const int reopens = ed->reopens;
    plug.reopenGridPorts();
    // The search for type 2 without a name reached the editor as "HOST".
    EXPECT_EQ(ed->requested, (std::vector<std::pair<int, std::string>>{{2, "HOST"}, {0, "Pads"}}));
    EXPECT_EQ(ed->reopens, reopens + 1);
}

// Without a worker draining it, the input ring fills: the newest messages are
// dropped and counted, and the block's end waits for room.
TEST_F(MidiInputTest, AFullInputRingDropsTheNewestAndCountsThem) {
    // The worker is not started here, so nothing takes messages out of the ring while the test
    // runs.
    class Idle : public Plug {
    public:
        Idle() : Plug(nullptr, nullptr, DeferWorkerStart{}) {}
    } plug;
    std::vector<VstMidiEvent> flood;
    for (int i = 0; i < 5000; ++i) flood.push_back(msg(0xB0, static_cast<uint8_t>(i % 120), static_cast<uint8_t>(i % 128)));
    deliver(plug, flood);
    // With room for 4096 messages at least 904 of the 5000 must be lost. The upper bound shows
    // that none is counted twice.
    EXPECT_GE(plug.midi().midiInputDrops(), 5000u - 4096u);
    EXPECT_LE(plug.midi().midiInputDrops(), 5000u);
}

TEST_F(MidiInputTest, ScaleSelectEntryKeepsOneInverseAndRefusesClashes) {
    MidiPlug plug;
    settle(plug);
    // Applies one scale-select entry at once and returns how many inverses it stored: 0 means that
    // it left nothing to undo.
    auto learn = [&](int morph, int control, int midi, int32_t step) {
        EDLEntryPtr e = makeScaleSelectMidiEDLEntry(static_cast<uint8_t>(morph), control, midi, step);
        EDLEntryList undo;
        plug.edits().applyInto(e, undo);
        return undo.size();
    };
    // The word means keys 60 to 62, with the high key in the upper byte.
    EXPECT_EQ(learn(0, 5, (62 << 8) | 60, -1), 1u);
    EXPECT_EQ(learn(0, 5, (62 << 8) | 60, -1), 0u) << "the same source again stores no inverse";
    // A controller used for stepping is refused; the step word still changes.
    EXPECT_EQ(learn(0, 5, 0, static_cast<int32_t>(0x15011401u)), 1u);
    // Controller 21 is 0x15, the increment in the step word sent along with it. It would select
    // and step at once, so the key range from before stays.
    learn(0, 3, 21, static_cast<int32_t>(0x15011401u));
    EXPECT_EQ(plug.getScaleMidiControl(false), 5);
    // A step word whose halves are equal is refused.
    learn(0, 3, 9, static_cast<int32_t>(0x15011501u));
    // The two parts of an entry are judged separately: controller 9 is taken as the new source
    // while the step word next to it is turned down.
    EXPECT_EQ(plug.getScaleMidiControl(false), 3);
    EXPECT_EQ(static_cast<uint32_t>(plug.getScaleStepMidi(false)), 0x15011401u);
}

} // namespace
