// The client's block flow against the built tuning library: a change of
// process level and a lost master end held notes, and MTS with "Use MIDI PB"
// runs the bend clock only while automatic dumps are not "On".
#include "midi-client/plug/Plug.h"

#include "platform/vst2/AEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

using namespace midiclient;

namespace {

// Global because the host callback is a plain function without a pointer to the fixture. Channel
// messages and notes are kept as three bytes, a sysex event as F0 alone.
std::vector<std::vector<uint8_t>> gSent;
// Answered by host(); a test changes it between blocks to act out a host that switches modes.
int gProcessLevel = 2;  // realtime

// Answers the version, process level, time and event calls; the rest get 0, as from a host without
// support.
intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetCurrentProcessLevel) return gProcessLevel;
    if (opcode == audioMasterGetTime) {
        // Static, because the plug reads it through the returned pointer after this function has
        // ended.
        static VstTimeInfo time{};
        time.sampleRate = 48000.0;
        return reinterpret_cast<intptr_t>(&time);
    }
    if (opcode == audioMasterProcessEvents && ptr) {
        const auto* events = static_cast<const VstEvents*>(ptr);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = eventArray(events)[i];
            if (e && e->type == kVstMidiType) {
                const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
                gSent.push_back({static_cast<uint8_t>(m->midiData[0]), static_cast<uint8_t>(m->midiData[1]),
                                 static_cast<uint8_t>(m->midiData[2])});
            } else if (e && e->type == kVstTunedNoteType) {
                // Notes come as tuned notes, which the adapter turns into the host's note events.
                const auto* n = reinterpret_cast<const VstTunedNoteEvent*>(e);
                const bool on = (n->flags & kVstTunedNoteOn) != 0;
                // Written in the form of a MIDI note message, so count() works the same whether a
                // method sends plain MIDI or tuned notes.
                gSent.push_back({static_cast<uint8_t>((on ? 0x90 : 0x80) | (n->channel & 15)),
                                 static_cast<uint8_t>(n->pitch & 127), static_cast<uint8_t>(on ? 100 : 0)});
            } else if (e && e->type == kVstSysExType) {
                gSent.push_back({0xF0});
            }
        }
        return 1;
    }
    return 0;
}

// Gives each test a registered master with a 19-step tuning, and a plug that start() creates with
// the parameters the test needs. Tests act through note(), publish() and block(), then count what
// reached the host.
class ClientPlugFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib) << dlerror();
        binding.loadFile(SORVANE_LIBRARY_FILE);
        ASSERT_TRUE(binding.isLoaded());
        // The library handle is not closed between tests, so this call comes before a new master
        // is registered.
        fn<void (*)()>("Sorvane_Reinitialize")();
        ASSERT_TRUE(fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr));
        publish(19.0);
        gSent.clear();
        gProcessLevel = 2;
    }
    void TearDown() override {
        // The plug goes first, while the master is still registered and the binding it was given
        // still exists.
        plug.reset();
        fn<void (*)()>("Sorvane_DeregisterMaster")();
    }
    template <class F>
    F fn(const char* name) { return reinterpret_cast<F>(dlsym(lib, name)); }
    void publish(double steps) {
        double table[128];
        // Key 60 is the fixed point, so a new step count moves the other keys and leaves this one.
        for (int k = 0; k < 128; ++k) table[k] = 261.6255653 * std::pow(2.0, (k - 60) / steps);
        fn<void (*)(const double*)>("Sorvane_SetNoteTunings")(table);
    }
    // Parameters are set in list order and before resume(); the closing block lets the plug run
    // once before the first note.
    void start(std::initializer_list<std::pair<int32_t, float>> params) {
        // The port factory returns null, so output can only go through host().
        plug = std::make_unique<Plug>(host, &binding, [] { return std::unique_ptr<MidiOutPort>(); });
        plug->setSampleRate(48000.f);
        for (auto& [i, v] : params) plug->setParameter(i, plug->valueToNormalized(i, v));
        plug->resume();
        block();
    }
    void block() {
        float* io[2] = {buffer, buffer};
        plug->processReplacing(io, io, 64);
    }
    void note(uint8_t status, uint8_t key) {
        VstMidiEvent e{};
        e.type = kVstMidiType;
        e.byteSize = sizeof e;
        e.midiData[0] = static_cast<char>(status);
        e.midiData[1] = static_cast<char>(key);
        e.midiData[2] = static_cast<char>(status == 0x90 ? 100 : 0);
        // Has the layout of VstEvents, on the stack, with one event and a null second slot.
        struct {
            int32_t numEvents;
            intptr_t reserved;
            VstEvent* events[2];
        } list{1, 0, {reinterpret_cast<VstEvent*>(&e), nullptr}};
        plug->processEvents(reinterpret_cast<VstEvents*>(&list));
        // The block follows at once, so whatever the note causes is already in gSent when this
        // returns.
        block();
    }
    int count(uint8_t statusHigh) const {
        int n = 0;
        // A note-on with velocity 0 means a note-off in MIDI and is not counted as a note-on.
        for (const auto& m : gSent) n += (m[0] & 0xF0) == statusHigh && !(statusHigh == 0x90 && m[2] == 0);
        return n;
    }

    void* lib = dlopen(SORVANE_LIBRARY_FILE, RTLD_NOW);
    LibraryBinding binding;
    std::unique_ptr<Plug> plug;
    float buffer[64] = {};
};

TEST_F(ClientPlugFlow, ProcessLevelChangeAndLostMasterEndHeldNotes) {
    struct Case {
        const char* name;
        int method;
    } cases[] = {{"MIDI PB", kMethodMidiPB}, {"MTS", kMethodMts}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Poly mode, so that two notes can be held at once.
        start({{kRetuningMethod, static_cast<float>(c.method)}, {kVoiceMode, kVoicePoly}});
        note(0x90, 60);
        note(0x90, 64);
        ASSERT_EQ(count(0x90), 2);
        gSent.clear();
        gProcessLevel = 4;  // offline from now on
        // Nothing tells the plug about the new level; the block has to find it by asking the host.
        block();
        EXPECT_EQ(count(0x80), 2) << "held notes end when the process level changes";

        // The level stays at 4, so the note-off counted below can only come from the lost master.
        note(0x90, 62);
        gSent.clear();
        fn<void (*)()>("Sorvane_DeregisterMaster")();
        block();
        EXPECT_EQ(count(0x80), 1) << "held notes end when the master is lost";
        gSent.clear();
        // A master that stays away must not make each later block end the notes again.
        block();
        EXPECT_EQ(count(0x80), 0) << "once";
        // The next case needs a master when its plug starts, and so does the deregistering in
        // TearDown().
        ASSERT_TRUE(fn<bool (*)(void*)>("Sorvane_RegisterMaster")(nullptr));
        publish(19.0);
        gProcessLevel = 2;
        // Destroyed before the clear, so nothing it may send on the way out is counted in the next
        // case.
        plug.reset();
        gSent.clear();
    }
}

TEST_F(ClientPlugFlow, MtsWithPitchBendRunsTheBendClockOnlyWithoutAutomaticDumps) {
    for (int autoSend : {0, 1, 2}) {
        SCOPED_TRACE(autoSend);
        start({{kRetuningMethod, kMethodMts}, {kVoiceMode, kVoicePoly}, {kSysexPB, 1}, {kRetuneType, 1},
               {kAutoSendSysex, static_cast<float>(autoSend)}, {kPBThrottle, 1}});
        note(0x90, 61);
        // Drops the bend that belongs to the note's own start; only bends caused by the new tuning
        // should count.
        gSent.clear();
        // Key 61 moves from 63.2 to 70.6 cents above key 60, so the held note needs a new bend.
        publish(17.0);
        // The clock's throttle counts real milliseconds.
        for (int b = 0; b < 20; ++b) {
            block();
            // The twenty sleeps add up to at least 40 ms, far beyond the throttle of 1 ms set
            // above.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int bends = count(0xE0);
        if (autoSend == 2)
            EXPECT_EQ(bends, 0) << "auto-send On: the tuning goes by dumps, no bend clock";
        else
            EXPECT_GT(bends, 0) << "the bend clock follows the new tuning";
        // Removed before the old tuning returns, so this plug does not react to the change.
        plug.reset();
        publish(19.0);
        gSent.clear();
    }
}

} // namespace
