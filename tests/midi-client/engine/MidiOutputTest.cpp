// MIDI output against an injected port: the port-or-host road, the stored dump,
// following ports that come, go and move, and the records handed to the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "midi-client/engine/MidiOutput.h"
#include "midi-client/engine/OutputEvents.h"
#include "midi-client/engine/TickCount.h"
#include "tests/harness/fake_midi/FakeMidi.h"
#include "tests/midi-client/engine/OutputTestSupport.h"

using namespace midiclient;
using midiclient::test::RecordingOwner;

namespace {

using Bytes = std::vector<uint8_t>;

// Holds the fake's state outside the port object, which MidiOutput owns, so a test can change the
// port list and read what was sent at any time.
struct FakeSystem {
    std::vector<std::string> ports;
    int openIndex = -1;
    std::vector<Bytes> sent;
    std::string refuseName;          // opening this port fails
    int failSendAfter = -1;          // the send with this index fails
    std::function<void()> onOpen;
    std::function<void()> onCount;
    MidiOutPort::ErrorHandler handler;
};

class FakePort : public MidiOutPort {
public:
    explicit FakePort(FakeSystem& s) : sys(s) {}
    void setErrorHandler(ErrorHandler h) override { sys.handler = std::move(h); }
    unsigned portCount() override {
        if (sys.onCount) sys.onCount();
        return static_cast<unsigned>(sys.ports.size());
    }
    // An index past the end gives an empty name, as the list can shrink between counting and
    // naming.
    std::string portName(unsigned i) override { return i < sys.ports.size() ? sys.ports[i] : std::string(); }
    void openPort(unsigned i, const std::string&) override {
        // Runs before the checks, so a hook can act during an attempt that then fails.
        if (sys.onOpen) sys.onOpen();
        if (i >= sys.ports.size() || sys.ports[i] == sys.refuseName) {
            // Failures are reported through the handler and not thrown; the port simply does not
            // become open.
            sys.handler("cannot open port", true);
            return;
        }
        sys.openIndex = static_cast<int>(i);
    }
    void closePort() override { sys.openIndex = -1; }
    bool isPortOpen() override { return sys.openIndex >= 0; }
    void sendMessage(const uint8_t* b, size_t n) override {
        // The number of messages already sent is the index of the next one. A failed message is
        // not recorded, so with 1 the first goes out and all later ones fail until the test
        // changes the setting or clears the list.
        if (static_cast<int>(sys.sent.size()) == sys.failSendAfter) {
            sys.handler("port vanished", true);
            return;
        }
        sys.sent.emplace_back(b, b + n);
    }

private:
    FakeSystem& sys;
};

// out keeps using sys and owner, so it is declared last and destroyed first.
struct Rig {
    FakeSystem sys;
    RecordingOwner owner;
    MidiOutput out{owner, [this] { return std::make_unique<FakePort>(sys); }};

    // The idle timer's round, then one block's follow.
    void block() {
        out.idle();
        out.followMidiOutPort();
    }
};

TEST(MidiOutput, WithoutAMidiSystemNoAlertAndDumpsReachTheHost) {
    RecordingOwner owner;
    // A factory that throws MidiPortError leaves the output without a port object, and the calls
    // below must still work.
    MidiOutput out(owner, [] () -> std::unique_ptr<MidiOutPort> { throw MidiPortError("no sequencer"); });
    EXPECT_FALSE(out.hasPortObject());
    out.requestPort("anything");
    out.idle();
    out.scanPorts();
    out.followMidiOutPort();
    out.sendMtsDump(false);
    EXPECT_EQ(owner.hostSysex, buildMtsDumpMessages(owner.tuningMessageInput()));
    EXPECT_TRUE(owner.alerts.empty());
    EXPECT_EQ(owner.recorded, 1);
    // Sending through the host also counts as sent, so the tuning is recorded as the last one.
    EXPECT_EQ(owner.lastSent[100], owner.target[100]);
}

TEST(MidiOutput, TheRealPortWithoutAMidiSystem) {
    if (std::getenv("SORVANE_MIDI_API") || std::filesystem::exists("/dev/snd/seq"))
        GTEST_SKIP() << "this machine has a MIDI system";
    RecordingOwner owner;
    // Without a factory argument the output tries the real MIDI system.
    MidiOutput out(owner);
    EXPECT_FALSE(out.hasPortObject());
    out.idle();
    EXPECT_TRUE(owner.alerts.empty());
    out.sendWaldorfDump(false);
    ASSERT_EQ(owner.hostSysex.size(), 1u);
    EXPECT_EQ(owner.hostSysex[0].size(), 264u);
}

TEST(MidiOutput, DumpsGoToTheOpenPortAndAreStored) {
    Rig r;
    r.sys.ports = {"synth A", "synth B"};
    r.out.requestPort("synth B");
    // The request alone opens nothing; the idle round inside block() places it.
    r.block();
    ASSERT_EQ(r.sys.openIndex, 1);
    EXPECT_FALSE(r.out.hasPendingPort());
    EXPECT_EQ(r.out.chosenPortName(), "synth B");

    r.owner.settings.sysexMode = kSysexModeSingle;
    // At most 127 keys per message splits 128 keys into 127 and 1. With 8 bytes of framing and 4
    // per key that makes 516 and 12 bytes.
    r.owner.settings.singleLimit = 127;
    r.out.sendMtsDump(false);
    ASSERT_EQ(r.sys.sent.size(), 2u);
    EXPECT_EQ(r.sys.sent[0].size(), 8u + 4 * 127);
    EXPECT_EQ(r.sys.sent[1].size(), 12u);
    EXPECT_TRUE(r.owner.hostSysex.empty());
    EXPECT_EQ(r.out.storedDumpCopy(), r.sys.sent);

    // Bypassed: stored, not sent; the 12-TET dump is sent and keeps the stored one.
    r.owner.bypassed = true;
    r.owner.settings.sysexMode = kSysexModeBulkSingle;
    r.sys.sent.clear();
    r.out.sendMtsDump(false);
    EXPECT_TRUE(r.sys.sent.empty());
    ASSERT_EQ(r.out.storedDumpCopy().size(), 1u);
    // A bulk dump is one message: 22 bytes of header and name, 128 keys of 3 bytes, a checksum and
    // the end byte, 408 in all.
    EXPECT_EQ(r.out.storedDumpCopy()[0].size(), 408u);
    r.out.sendMtsDump(true);
    ASSERT_EQ(r.sys.sent.size(), 1u);
    // Byte 22 is the first after the header and name, so it holds key 0's semitone number.
    EXPECT_EQ(r.sys.sent[0][22], 0x00) << "12-TET key 0";
    // The dump sent last was the 12-TET one, yet the stored one still matches the owner's tuning.
    EXPECT_EQ(r.out.storedDumpCopy()[0], buildMtsDumpMessages(r.owner.tuningMessageInput())[0]);
    // Bypass off: the stored dump goes out.
    r.owner.bypassed = false;
    r.sys.sent.clear();
    EXPECT_TRUE(r.out.sendStoredDump());
    EXPECT_EQ(r.sys.sent, r.out.storedDumpCopy());
}

TEST(MidiOutput, FollowsPortsThatGoAwayOrMove) {
    Rig r;
    r.sys.ports = {"thru", "synth"};
    r.out.requestPort("synth");
    r.block();
    ASSERT_EQ(r.sys.openIndex, 1);

    // "thru" goes away: "synth" is now port 0 and is reopened there.
    r.sys.ports = {"synth"};
    r.block();
    EXPECT_EQ(r.sys.openIndex, 0);
    EXPECT_EQ(r.out.openPortIndex(), 0);
    EXPECT_EQ(r.out.chosenPortName(), "synth");

    // Same count, another name at the open index: still found by name.
    r.sys.ports = {"new", "synth"};
    // Index 0, where "synth" was open, now belongs to "new", so the port has to be opened again at
    // index 1.
    r.block();
    r.sys.ports = {"other", "synth"};
    r.block();
    EXPECT_EQ(r.sys.openIndex, 1);
    EXPECT_EQ(r.out.chosenPortName(), "synth");

    // "synth" goes away (the count stays): closed, and dumps go to the host.
    r.sys.ports = {"other", "more"};
    r.block();
    EXPECT_EQ(r.sys.openIndex, -1);
    EXPECT_EQ(r.out.openPortIndex(), -1);
    // Losing the port also clears the choice, so later rounds have no name left to follow.
    EXPECT_EQ(r.out.chosenPortName(), "");
    r.out.sendWaldorfDump(false);
    EXPECT_TRUE(r.sys.sent.empty());
    EXPECT_EQ(r.owner.hostSysex.size(), 1u);
}

// Names as ALSA gives them: the client and port numbers change when a device
// is plugged in again, and the order changes with the devices.
TEST(MidiOutput, FindsItsPortAgainUnderOtherAlsaNumbers) {
    const std::string thru = "Midi Through:Midi Through Port-0 14:0";
    const std::string synth = "Synth X:Synth X MIDI 1 24:0";
    struct Case {
        const char* name;
        std::string stored;                                          // the name asked for
        // May be empty: in the first case the numbers already differ between the stored name and
        // the port list.
        std::function<void(sorvane::test::FakeMidiSystem&)> change;  // after it was opened
        std::string device;                                          // the port the dump reaches; "" the host
    } cases[] = {
        {"stored with other numbers", "Synth X:Synth X MIDI 1 20:0", nullptr, synth},
        {"renumbered", synth, [](auto& m) { m.renumber(); }, synth},
        {"plugged in again with other numbers, another device first", synth,
         [&](auto& m) {
             m.rename(synth, "Synth X:Synth X MIDI 1 28:0");
             m.setPorts(false, {"Pads:Pads MIDI 1 32:0", thru, "Synth X:Synth X MIDI 1 28:0"});
         },
         "Synth X:Synth X MIDI 1 28:0"},
        {"another port of the same device", synth,
         [&](auto& m) { m.setPorts(false, {thru, "Synth X:Synth X MIDI 2 24:1"}); }, ""},
        {"unplugged", synth, [](auto& m) { m.unplug(); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sorvane::test::FakeMidiSystem midi;
        midi.setPorts(false, {thru, synth});
        RecordingOwner owner;
        MidiOutput out(owner, [&] { return midi.makeOutPort(); });
        out.requestPort(c.stored);
        out.idle();
        // Each case starts from "Synth X" open at index 1, including the one that asked for 20:0
        // while the port is listed as 24:0.
        ASSERT_EQ(out.openPortIndex(), 1);
        if (c.change) c.change(midi);
        out.idle();
        out.followMidiOutPort();
        out.sendWaldorfDump(false);
        const auto names = midi.portNames(false);
        if (c.device.empty()) {
            // Another port of the same device is no substitute: the output closes and the dump
            // goes to the host.
            EXPECT_EQ(out.openPortIndex(), -1);
            EXPECT_EQ(owner.hostSysex.size(), 1u);
        } else {
            const auto at = std::find(names.begin(), names.end(), c.device);
            ASSERT_NE(at, names.end());
            // The index must fit the current list. After plugging in again with "Pads" first, that
            // is 2.
            EXPECT_EQ(out.openPortIndex(), at - names.begin());
            EXPECT_EQ(midi.received(c.device).size(), 1u);
            EXPECT_TRUE(owner.hostSysex.empty());
        }
        EXPECT_EQ(midi.violations(), 0);
        // The streamed text is evaluated only when the check fails, and then the list has a first
        // entry.
        EXPECT_TRUE(owner.alerts.empty()) << owner.alerts.front().second;
    }
}

// The block's follow never opens, closes or moves a port: the idle round does.
TEST(MidiOutput, OnlyTheIdleRoundOpensAndFollowsPorts) {
    Rig r;
    r.sys.ports = {"thru", "synth"};
    int opens = 0;
    r.sys.onOpen = [&] { ++opens; };
    // Scanning first makes the port known, so a missing open cannot be blamed on an old list.
    r.out.scanPorts();
    r.out.requestPort("synth");
    r.out.followMidiOutPort();
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(r.out.hasPendingPort());
    r.out.idle();
    EXPECT_EQ(r.sys.openIndex, 1);
    r.sys.ports = {"synth"};
    r.out.scanPorts();
    r.out.followMidiOutPort();
    EXPECT_EQ(opens, 1);
    // The scan has already seen "synth" at index 0, yet the open port stays where it was until the
    // next idle round.
    EXPECT_EQ(r.sys.openIndex, 1);
    r.out.idle();
    EXPECT_EQ(r.sys.openIndex, 0);
}

TEST(MidiOutput, ANameThatCannotBeSelectedStaysPending) {
    Rig r;
    r.sys.ports = {"a"};
    r.out.requestPort("later");
    // A name that is not listed is kept over several rounds, so a device plugged in later is still
    // picked up.
    for (int i = 0; i < 3; ++i) {
        r.block();
        EXPECT_TRUE(r.out.hasPendingPort());
        EXPECT_EQ(r.sys.openIndex, -1);
    }
    r.sys.refuseName = "later";
    r.sys.ports = {"a", "later"};
    r.block();
    EXPECT_TRUE(r.out.hasPendingPort()) << "a port that fails to open is tried again";
    EXPECT_EQ(r.sys.openIndex, -1);
    r.sys.refuseName.clear();
    r.block();
    EXPECT_FALSE(r.out.hasPendingPort());
    EXPECT_EQ(r.sys.openIndex, 1);
    // The refused attempt must have raised an alert; the check leaves open whether repeated
    // failures add more.
    EXPECT_GE(r.owner.alerts.size(), 1u);
}

TEST(MidiOutput, ANewerRequestWinsOverOneThatIsPutBack) {
    Rig r;
    r.sys.ports = {"old", "new"};
    r.sys.refuseName = "old";
    // While "old" is being tried, "new" is requested from another thread.
    r.sys.onOpen = [&] {
        if (r.sys.onOpen) {
            // The hook moves itself out and clears the member so that it runs only once. The local
            // copy keeps the running function alive while the member is emptied.
            auto keep = std::move(r.sys.onOpen);
            r.sys.onOpen = nullptr;
            // Joining inside the hook also shows that requestPort does not wait for the round in
            // progress, since otherwise the join would never return.
            std::thread([&] { r.out.requestPort("new"); }).join();
        }
    };
    r.out.requestPort("old");
    r.block();
    // "old" has failed, but putting it back must not overwrite the request for "new" that arrived
    // meanwhile.
    EXPECT_TRUE(r.out.hasPendingPort());
    r.block();
    EXPECT_FALSE(r.out.hasPendingPort());
    EXPECT_EQ(r.sys.openIndex, 1);
    EXPECT_EQ(r.out.chosenPortName(), "new");
}

TEST(MidiOutput, APortErrorWhileSendingClosesThePortAndTheRestGoesToTheHost) {
    Rig r;
    r.sys.ports = {"synth"};
    r.out.requestPort("synth");
    r.block();
    r.owner.settings.sysexMode = kSysexModeSingle;
    // 128 keys at 37 per message make three full messages and one with 17 keys.
    r.owner.settings.singleLimit = 37; // four messages
    r.sys.failSendAfter = 1;
    r.out.sendMtsDump(false);
    EXPECT_EQ(r.sys.sent.size(), 1u);
    // The message that failed is not lost: it goes to the host with the two after it.
    EXPECT_EQ(r.owner.hostSysex.size(), 3u);
    // The audio thread neither closes the port nor adds the alert: the idle timer does.
    EXPECT_TRUE(r.owner.alerts.empty());
    EXPECT_EQ(r.sys.openIndex, 0);
    r.sys.failSendAfter = -1;
    // The port would accept messages again now, so only the remembered failure keeps all four away
    // from it: 3 + 4 = 7 at the host.
    r.out.sendMtsDump(false);
    r.out.followMidiOutPort();
    EXPECT_EQ(r.sys.sent.size(), 1u) << "a failed port is not used while it waits to be closed";
    EXPECT_EQ(r.owner.hostSysex.size(), 7u);
    r.out.idle();
    EXPECT_EQ(r.sys.openIndex, -1);
    ASSERT_EQ(r.owner.alerts.size(), 1u);
    EXPECT_EQ(r.owner.alerts.back(), std::make_pair(std::string("Sorvane MIDI Client"), std::string("port vanished")));
    EXPECT_EQ(r.out.openPortIndex(), -1);
    EXPECT_EQ(r.out.chosenPortName(), "");
}

// The idle timer asks for port rounds only while they have something to do:
// a chosen port to follow, a request to place, a failed port to close.
TEST(MidiOutput, AsksForRoundsOnlyWhileAPortIsFollowed) {
    Rig r;
    r.sys.ports = {"synth"};
    // The steps share one rig and build on each other, so their order matters. The failed send,
    // for instance, needs the port chosen just before it and an empty sent list, where index 0 is
    // the next message.
    struct Step {
        const char* what;
        std::function<void()> act;
        bool follows;
    } steps[] = {
        {"nothing chosen", [] {}, false},
        {"a request", [&] { r.out.requestPort("later"); }, true},
        {"a request that waits for its port", [&] { r.block(); }, true},
        {"the port chosen", [&] { r.out.requestPort("synth"); r.block(); }, true},
        {"the port gone", [&] { r.sys.ports.clear(); r.block(); }, false},
        {"chosen again", [&] { r.sys.ports = {"synth"}; r.out.requestPort("synth"); r.block(); }, true},
        {"a failed send", [&] { r.sys.failSendAfter = 0; r.out.sendWaldorfDump(false); }, true},
        {"closed by the round", [&] { r.block(); }, false},
        {"none chosen", [&] { r.sys.failSendAfter = -1; r.out.requestPort("synth"); r.block(); r.out.requestPort(""); r.block(); }, false},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(r.out.followsPort(), s.follows) << s.what;
    }
}

TEST(MidiOutput, TheAudioThreadNeverWaitsForTheOutputMutex) {
    Rig r;
    r.sys.ports = {"synth"};
    r.out.requestPort("synth");
    r.block();
    ASSERT_EQ(r.sys.openIndex, 0);
    // The idle timer's scan holds the mutex while the block runs.
    std::atomic<bool> scanning{false}, release{false};
    // Keeps the scan inside portCount, and so the mutex held, until the test sets release.
    r.sys.onCount = [&] {
        scanning = true;
        while (!release) std::this_thread::yield();
    };
    std::thread idle([&] { r.out.scanPorts(); });
    while (!scanning) std::this_thread::yield();
    // A dump that cannot take the mutex returns false at once and leaves no trace: nothing sent,
    // nothing handed to the host, nothing recorded.
    EXPECT_FALSE(r.out.sendMtsDump(false));
    EXPECT_FALSE(r.out.sendWaldorfDump(true));
    EXPECT_FALSE(r.out.sendStoredDump());
    // release is set further down on this same thread, so a call that waited here would hang the
    // test.
    r.out.followMidiOutPort();
    EXPECT_TRUE(r.sys.sent.empty());
    EXPECT_TRUE(r.owner.hostSysex.empty());
    EXPECT_EQ(r.owner.recorded, 0);
    release = true;
    idle.join();
    // Removed only after the join, because the idle thread may still be running the hook.
    r.sys.onCount = nullptr;
    EXPECT_TRUE(r.out.sendMtsDump(false));
    EXPECT_EQ(r.sys.sent.size(), 1u);
    EXPECT_EQ(r.owner.recorded, 1);
}

TEST(MidiOutput, ChosenPortNameReadWhileWritten) {
    AtomicPortName name;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The lengths, 5 and 200, differ so much that a read mixing two writes would match neither
        // name.
        for (int i = 0; !stop; ++i) name.store(i % 2 ? std::string(200, 'x') : std::string("short"));
    });
    for (int i = 0; i < 20000; ++i) {
        const std::string s = name.load();
        // Empty is allowed because the first read may come before the first store.
        ASSERT_TRUE(s.empty() || s == "short" || s == std::string(200, 'x')) << s;
    }
    stop = true;
    writer.join();
    name.store(std::string(400, 'y'));
    // A longer name is cut to kMaxBytes, not refused.
    EXPECT_EQ(name.load().size(), AtomicPortName::kMaxBytes);
}

TEST(OutputEvents, RecordsAsTheHostReadsThem) {
    VstEventList list;
    ASSERT_TRUE(addMidiEvent(list, 0xB3, 7, 100, 12));
    ASSERT_TRUE(addNoteEvent(list, 0x92, 60, 127, 5, 1, 0, 30.5f, 0, 0));
    ASSERT_TRUE(addNoteEvent(list, 0x82, 60, 64, 6, 1, 0, -12.f, 0, 0));
    // 0xE0 is a pitch bend, so the note function must fall back to a plain MIDI record for it. The
    // tuning of -200 lies outside the detune range on purpose.
    ASSERT_TRUE(addNoteEvent(list, 0xE0, 0, 64, 7, 1, 0, -200.f, 9, 3));
    const uint8_t sysex[] = {0xF0, 0x7E, 0x7F, 0x08, 0x00, 0x00, 0xF7};
    ASSERT_TRUE(addSysexEvent(list, sysex, sizeof sysex, 0, 1));
    // A null buffer is refused and adds no record, so the count below stays at 5.
    EXPECT_FALSE(addSysexEvent(list, nullptr, 4, 0, 1));
    ASSERT_EQ(list.getCount(), 5);
    VstEvent** e = list.getEvents()->events;

    auto* cc = reinterpret_cast<VstMidiEvent*>(e[0]);
    EXPECT_EQ(cc->type, 1);
    EXPECT_EQ(cc->byteSize, 32);
    EXPECT_EQ(cc->deltaFrames, 12);
    EXPECT_EQ(cc->flags, 1);
    EXPECT_EQ(uint8_t(cc->midiData[0]), 0xB3);
    EXPECT_EQ(cc->midiData[2], 100);

    auto* on = reinterpret_cast<VstTunedNoteEvent*>(e[1]);
    EXPECT_EQ(on->type, 9);
    EXPECT_EQ(on->byteSize, 36);
    // A note-on carries the top bit besides bit 0; the note-off below has bit 0 alone.
    EXPECT_EQ(on->flags, static_cast<int32_t>(0x80000001u));
    // The channel is the low half of the status byte: 0x92 gives 2.
    EXPECT_EQ(on->channel, 2);
    EXPECT_EQ(on->pitch, 60);
    EXPECT_EQ(on->tuning, 30.5f);
    // Velocity is scaled by 1/127, so 127 becomes exactly 1 and the note-off's 64 about 0.504.
    EXPECT_EQ(on->velocity, 1.0f);
    EXPECT_EQ(on->noteId, -1);
    auto* off = reinterpret_cast<VstTunedNoteEvent*>(e[2]);
    EXPECT_EQ(off->flags, 1);
    EXPECT_FLOAT_EQ(off->velocity, 64.f / 127.f);

    auto* bend = reinterpret_cast<VstMidiEvent*>(e[3]);
    EXPECT_EQ(bend->type, 1);
    // -200 is limited to -64, the lowest detune value.
    EXPECT_EQ(bend->detune, -64);
    EXPECT_EQ(bend->noteOffVelocity, 9);
    EXPECT_EQ(bend->noteOffset, 3);

    auto* sx = reinterpret_cast<VstMidiSysexEvent*>(e[4]);
    EXPECT_EQ(sx->type, 6);
    // The record holds pointers; 48 bytes is its size where they take 8 bytes.
    EXPECT_EQ(sx->byteSize, 48);
    ASSERT_EQ(sx->dumpBytes, 7);
    EXPECT_NE(reinterpret_cast<const void*>(sx->sysexDump), reinterpret_cast<const void*>(sysex)) << "the list keeps a copy";
    EXPECT_EQ(Bytes(sx->sysexDump, sx->sysexDump + 7), Bytes(sysex, sysex + 7));

    RecordingOwner owner;
    handToHost(list, owner);
    EXPECT_EQ(owner.hostSysex.size(), 1u);
    // Handing over empties the list, so the same events cannot reach the host twice.
    EXPECT_EQ(list.getCount(), 0);
    handToHost(list, owner); // empty: nothing handed over
    EXPECT_EQ(owner.hostSysex.size(), 1u);
}

// A fixed value just below the 32-bit wrap, which the running clock is unlikely to return by
// itself.
uint32_t fixedTicks() { return 0xFFFFFFF0u; }

TEST(TickCount, MonotonicAndInjectable) {
    const uint32_t a = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t b = GetTickCount();
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 4 is 20. The
    // lower bound of 15 leaves room for coarse ticks in a 20 ms sleep.
    EXPECT_GE(static_cast<uint32_t>(b - a), 15u);
    EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
    setTickCountSource(fixedTicks);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // Null brings back the real clock; without this, later tests in the process would see a frozen
    // one.
    setTickCountSource(nullptr);
    EXPECT_LT(static_cast<uint32_t>(GetTickCount() - b), 1000u);
}

} // namespace
