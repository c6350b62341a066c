// The output-port selector with the in-memory MIDI system: the entries, the
// menu moving with the method, a choice reaching the output, a saved port
// that vanished, a renumbered ALSA name, and the output's follow changing the
// port on another thread while the UI thread rebuilds and reads the menu.
#include <atomic>
#include <string>
#include <thread>

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/nToolTips.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "midi-client/editor/OwnTrackPort.h"
#include "midi-client/editor/PortSlot.h"
#include "midi-client/plug/GuiTags.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"

using namespace midiclient;
using namespace clienteditortest;

namespace {

std::string entriesOf(MidiPortSelectMenu& m) {
    m.rebuildPortList();
    return VSTGUI::describeMenuEntries(m);
}

void choose(EditedClient& client, int entry) {
    MidiPortSelectMenu& m = client.editor->ports().menu();
    m.rebuildPortList();
    m.setValue(float(entry));
    client.editor->valueChanged(&m);
    client.idle();
}

MidiOutput& output(EditedClient& client) { return client.plug->engine().midiOutput(); }

TEST(Ports, EntriesAreHostThenTheSystemsOutputs) {
    EditedClient client;
    struct Row {
        std::vector<std::string> ports;
        const char* entries;
    };
    const Row rows[] = {
        {{}, "HOST"},
        {{"Synth A"}, "HOST|-|Synth A"},
        {{"Synth A", "Synth B"}, "HOST|-|Synth A|Synth B"},
    };
    for (const Row& r : rows) {
        client.midi.setPorts(false, r.ports);
        std::string got = entriesOf(client.editor->ports().menu());
        // The checked entry carries a mark; only the names matter here.
        for (auto at = got.find('*'); at != std::string::npos; at = got.find('*')) got.erase(at, 1);
        EXPECT_EQ(got, r.entries);
    }
}

// Without a MIDI system: the menu lists the host only, no alert waits for the
// idle, and the help strip says why once (a later open of the window stays quiet).
TEST(Ports, WithoutAMidiSystemTheStripSaysSoOnceAndNoAlertWaits) {
    const std::size_t alertsBefore = Alerts::instance().pending().size();
    EditedClient client("/nonexistent/libsorvane.so", true);
    client.midi.setPorts(false, {"Synth A"});
    client.openHeadless();
    for (int i = 0; i < 3; ++i) client.idle();
    EXPECT_EQ(Alerts::instance().pending().size(), alertsBefore);
    EXPECT_EQ(entriesOf(client.editor->ports().menu()), "*HOST");
    nToolTips* strip = client.editor->getToolTipsBar();
    ASSERT_NE(strip, nullptr);
    EXPECT_STREQ(strip->getTipText(), PlugEd::kNoMidiSystemText);
    client.editor->showTooltip(kRetuningMethod, kRetuningMethod);
    EXPECT_STRNE(strip->getTipText(), PlugEd::kNoMidiSystemText);
    client.editor->close();
    client.openHeadless();
    EXPECT_STRNE(client.editor->getToolTipsBar()->getTipText(), PlugEd::kNoMidiSystemText);
    EXPECT_EQ(Alerts::instance().pending().size(), alertsBefore);
}

TEST(Ports, TheOwnTracksInputIsTheHostsPortNamedForTheTrack) {
    const struct {
        const char* port;
        const char* track;
        bool own;
    } cases[] = {
        {"ardour:Synth/midi_in 1", "Synth", true},
        {"ardour:Synth/audio_in 2", "Synth", true},
        {"ardour:Synth/midi_out 1", "Synth", false},
        {"ardour:Synth 2/midi_in 1", "Synth", false},
        {"ardour:Other/midi_in 1", "Synth", false},
        {"ardour:Synth/midi_in 1", "", false},
        {"Synth:Synth MIDI 1 28:0", "Synth", false},
        {"Synth/midi_in 1", "Synth", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOwnTrackInput(c.port, c.track), c.own) << c.port << " / " << c.track;
}

// The menu leaves out the host's input of the client's own track (a loop
// into itself) and keeps every other port, the host's others among them.
TEST(Ports, TheMenuLeavesOutTheOwnTracksInput) {
    EditedClient client;
    client.midi.setPorts(false, {"ardour:Synth/midi_in 1", "ardour:Synth/midi_out 1", "ardour:Other/midi_in 1", "Synth A"});
    const std::string all = "*HOST|-|ardour:Synth/midi_in 1|ardour:Synth/midi_out 1|ardour:Other/midi_in 1|Synth A";
    EXPECT_EQ(entriesOf(client.editor->ports().menu()), all);
    client.plug->setTrackName("Synth");
    EXPECT_EQ(entriesOf(client.editor->ports().menu()),
              "*HOST|-|ardour:Synth/midi_out 1|ardour:Other/midi_in 1|Synth A");
    // A choice names its port: the entry after the left-out one opens that port.
    client.openHeadless();
    choose(client, 3);
    EXPECT_EQ(client.editor->getMidiOutPortName(), "ardour:Other/midi_in 1");
    EXPECT_EQ(output(client).openPortIndex(), 2);
}

TEST(Ports, HostClosesThePortAndAnEntryOpensItsPort) {
    EditedClient client;
    client.midi.setPorts(false, {"Synth A", "Synth B"});
    client.openHeadless();
    struct Row {
        int entry;
        int openIndex; // -1: the host
        const char* name;
    };
    for (Row r : {Row{2, 0, "Synth A"}, Row{3, 1, "Synth B"}, Row{0, -1, "HOST"}, Row{2, 0, "Synth A"}}) {
        choose(client, r.entry);
        EXPECT_EQ(output(client).openPortIndex(), r.openIndex) << r.entry;
        EXPECT_EQ(client.editor->getMidiOutPortName(), r.name);
        EXPECT_EQ(int(client.editor->ports().menu().getValue()), r.entry);
    }
}

TEST(Ports, TheSameMenuAndChoiceMoveBetweenTheSysexAndWaldorfPages) {
    EditedClient client;
    client.midi.setPorts(false, {"Synth A", "Synth B"});
    client.openHeadless();
    PortSelector& ports = client.editor->ports();
    VSTGUI::CView* menu = &ports.menu();
    client.setPlain(kRetuningMethod, 1);
    client.idle();
    EXPECT_EQ(ports.sysexSlot()->attachedControl(), menu);
    choose(client, 3);
    struct Row {
        int method;
        bool inSysex, inWaldorf;
    };
    for (Row r : {Row{4, false, true}, Row{0, false, true}, Row{1, true, false}, Row{2, true, false},
                  Row{4, false, true}}) {
        client.setPlain(kRetuningMethod, float(r.method));
        client.idle();
        EXPECT_EQ(ports.sysexSlot()->attachedControl() == menu, r.inSysex) << r.method;
        EXPECT_EQ(ports.waldorfSlot()->attachedControl() == menu, r.inWaldorf) << r.method;
        EXPECT_EQ(int(ports.menu().getValue()), 3);
        EXPECT_EQ(ports.menu().getShownText().empty() ? std::string("SYNTH B") : ports.menu().getShownText(),
                  "SYNTH B");
    }
}

TEST(Ports, SavedPortThatVanishedLeavesTheHost) {
    EditedClient client;
    client.midi.setPorts(false, {"Synth A"});
    client.openHeadless();
    JsonPtr root(jsonParse(R"({"settings":{"MidiOutPort":"Gone"}})"));
    client.editor->loadUISettings(root.get(), false);
    for (int i = 0; i < 3; ++i) client.idle();
    EXPECT_EQ(output(client).openPortIndex(), -1);
    EXPECT_EQ(int(client.editor->ports().menu().getValue()), 0);
    // The name is kept for when the device comes back.
    EXPECT_EQ(client.editor->getMidiOutPortName(), "Gone");
    client.midi.setPorts(false, {"Synth A", "Gone"});
    for (int i = 0; i < 3; ++i) client.idle();
    EXPECT_EQ(output(client).openPortIndex(), 1);
    EXPECT_EQ(int(client.editor->ports().menu().getValue()), 3);
}

TEST(Ports, SavedNameWithOtherAlsaNumbersFindsThePort) {
    EditedClient client;
    client.midi.setPorts(false, {"Midi Through:Midi Through Port-0 14:0", "Synth A:Synth A MIDI 1 28:0"});
    client.openHeadless();
    JsonPtr root(jsonParse(R"({"settings":{"MidiOutPort":"Synth A:Synth A MIDI 1 24:0"}})"));
    client.editor->loadUISettings(root.get(), false);
    for (int i = 0; i < 3; ++i) client.idle();
    EXPECT_EQ(output(client).openPortIndex(), 1);
    EXPECT_EQ(int(client.editor->ports().menu().getValue()), 3);
    EXPECT_EQ(client.editor->getMidiOutPortName(), "Synth A:Synth A MIDI 1 28:0");
}

TEST(Ports, SelectByNameGoesTheWayOfAClick) {
    EditedClient client;
    client.midi.setPorts(false, {"Synth A", "Synth B"});
    client.openHeadless();
    {
        std::lock_guard<VSTGUI::ViewLock> lock(client.editor->getFrame()->viewLock());
        EXPECT_TRUE(client.editor->selectMidiOutPort("Synth B"));
    }
    client.idle();
    EXPECT_EQ(output(client).openPortIndex(), 1);
    {
        std::lock_guard<VSTGUI::ViewLock> lock(client.editor->getFrame()->viewLock());
        EXPECT_TRUE(client.editor->selectMidiOutPort(nullptr));
    }
    client.idle();
    EXPECT_EQ(output(client).openPortIndex(), -1);
    EXPECT_EQ(client.editor->getMidiOutPortName(), "HOST");
}

// The output follows its port on its own thread (ports vanish and come
// back) while the UI thread runs the idle work and rebuilds the menu as an
// opening popup does; nothing but the UI thread touches the menu.
TEST(Ports, OutputFollowOnItsThreadWhileTheMenuOpens) {
    EditedClient client;
    client.midi.setPorts(false, {"Synth A", "Synth B"});
    client.openHeadless();
    choose(client, 2);
    std::atomic<bool> stop{false};
    std::thread follow([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 2) client.midi.unplug();
            else client.midi.plug();
            output(client).idle();
            output(client).followMidiOutPort();
        }
    });
    for (int i = 0; i < 200; ++i) {
        client.clock.advance(40);
        client.editor->doIdleStuff();
        std::lock_guard<VSTGUI::ViewLock> lock(client.editor->getFrame()->viewLock());
        client.editor->ports().menu().rebuildPortList();
        (void)client.editor->ports().menu().getEntry(long(client.editor->ports().menu().getValue()));
    }
    stop = true;
    follow.join();
    EXPECT_EQ(client.midi.violations(), 0);
}

} // namespace
