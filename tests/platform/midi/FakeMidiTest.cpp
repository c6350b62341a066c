// The in-memory MIDI system behaves as the RtMidi adapter promises: errors
// reach the handler after the call, a failed open may still report open,
// unplugged devices hear nothing, and misuse is counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/harness/fake_midi/FakeMidi.h"

using sorvane::test::FakeMidiSystem;
using Bytes = std::vector<uint8_t>;

TEST(FakeMidi, PortsFollowPlugRenumberAndRename) {
    FakeMidiSystem sys;
    sys.setPorts(false, {"A 20:0", "B 24:0"});
    auto out = sys.makeOutPort();
    ASSERT_EQ(out->portCount(), 2u);
    out->openPort(1, "ours");
    const uint8_t note[] = {0x90, 0x0B, 0x19};
    out->sendMessage(note, 3);
    sys.renumber();
    EXPECT_EQ(sys.portNames(false), (std::vector<std::string>{"B 24:0", "A 20:0"}));
    out->sendMessage(note, 3);   // still the same device
    sys.rename("B 24:0", "B 28:0");
    EXPECT_EQ(sys.received("B 28:0").size(), 2u);
    sys.unplug();
    EXPECT_EQ(out->portCount(), 0u);
    out->sendMessage(note, 3);   // open, but the device is gone
    sys.plug();
    EXPECT_EQ(sys.received("B 28:0").size(), 2u);
    EXPECT_EQ(sys.violations(), 0);
    out->closePort();
    out->sendMessage(note, 3);
    EXPECT_EQ(sys.violations(), 1);
}

TEST(FakeMidi, ArmedFailuresReportAfterTheCall) {
    FakeMidiSystem sys;
    sys.setPorts(false, {"A 20:0"});
    sys.setPorts(true, {"A 20:0"});
    auto in = sys.makeInPort();
    std::vector<std::string> errors;
    in->setErrorHandler([&](const std::string& text, bool fatal) { errors.push_back(text + (fatal ? "!" : "?")); });
    sys.failNextOpen("no");
    in->openPort(0, "ours");
    EXPECT_TRUE(in->isPortOpen());   // as RtMidi can leave it
    sys.failNextName("gone");
    EXPECT_EQ(in->portName(0), "");
    EXPECT_EQ(in->portName(0), "A 20:0");
    sys.warnNextOpen("again");
    in->openPort(0, "ours");
    EXPECT_EQ(errors, (std::vector<std::string>{"no!", "gone!", "again?"}));

    std::vector<Bytes> got;
    in->setCallback([&](double, const uint8_t* b, size_t n) { got.emplace_back(b, b + n); });
    EXPECT_TRUE(sys.inject("A 20:0", {0x90, 11, 100}));
    in->cancelCallback();
    sys.inject("A 20:0", {0x80, 11, 0});
    EXPECT_EQ(got, (std::vector<Bytes>{{0x90, 11, 100}}));

    sys.failNextConstructor("no sequencer");
    EXPECT_THROW(sys.makeOutPort(), sorvane::midi::MidiPortError);
    EXPECT_NO_THROW(sys.makeOutPort());
}

// A grid sender closes and deletes its ports on its own thread, after their
// system may be gone: they stay usable, and the system's observer, whose
// captures may end with it, is never called again.
TEST(FakeMidi, PortsOutliveTheirSystem) {
    auto calls = std::make_shared<int>(0);
    auto sys = std::make_unique<FakeMidiSystem>();
    sys->setPorts(false, {"A 20:0"});
    sys->setPorts(true, {"A 20:0"});
    sys->setSendObserver([calls](const std::string&, const Bytes&) { ++*calls; });
    auto out = sys->makeOutPort();
    auto in = sys->makeInPort();
    out->openPort(0, "ours");
    in->openPort(0, "ours");
    const uint8_t note[] = {0x90, 0x0B, 0x19};
    out->sendMessage(note, 3);
    EXPECT_EQ(*calls, 1);
    sys.reset();

    EXPECT_EQ(out->portCount(), 1u);
    EXPECT_EQ(out->portName(0), "A 20:0");
    out->sendMessage(note, 3);
    EXPECT_EQ(*calls, 1);
    EXPECT_TRUE(in->isPortOpen());
    in->cancelCallback();
    in->closePort();
    out->closePort();
    in.reset();
    out.reset();
}
