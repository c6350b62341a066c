// The hardware port on a real MIDI system: a JACK server on the dummy driver,
// started and stopped by this test, and an RtMidi JACK input receiving.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi-client/engine/MidiOutput.h"
#include "tests/midi-client/engine/OutputTestSupport.h"

extern char** environ;

using namespace midiclient;
using midiclient::test::RecordingOwner;

namespace {

using Bytes = std::vector<uint8_t>;

pid_t gServer = -1;
std::string gServerName;

// Waits until the server's graph shows a connection into the input port: a
// message sent before that leaves an unconnected port and is lost.
bool connectedInGraph(const std::string& input) {
    jack_status_t status;
    jack_client_t* c = jack_client_open("sorvane-graph", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, gServerName.c_str());
    if (!c) return false;
    bool connected = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connected && std::chrono::steady_clock::now() < end) {
        jack_port_t* port = jack_port_by_name(c, input.c_str());
        connected = port && jack_port_connected(port) > 0;
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    jack_client_close(c);
    return connected;
}

bool serverAnswers() {
    jack_status_t status;
    jack_client_t* c = jack_client_open("sorvane-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                        &status, gServerName.c_str());
    if (!c) return false;
    jack_client_close(c);
    return true;
}

class JackPort : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        gServerName = "sorvane-midi-" + std::to_string(::getpid());
        jack_set_error_function([](const char*) {}); // the start-up polls fail by design
        jack_set_info_function([](const char*) {});
        setenv("JACK_DEFAULT_SERVER", gServerName.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        setenv("SORVANE_MIDI_API", "jack", 1);
        const char* argv[] = {"jackd", "-n", gServerName.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&gServer, "jackd", &actions, nullptr, const_cast<char**>(argv), environ) != 0) gServer = -1;
        posix_spawn_file_actions_destroy(&actions);
        for (int i = 0; gServer > 0 && i < 100 && !serverAnswers(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    static void TearDownTestSuite() {
        if (gServer > 0) {
            kill(gServer, SIGTERM);
            int status;
            waitpid(gServer, &status, 0);
            gServer = -1;
        }
        unsetenv("SORVANE_MIDI_API");
    }
    void SetUp() override {
        if (gServer <= 0 || !serverAnswers()) GTEST_SKIP() << "no JACK server could be started (jackd -d dummy)";
    }
};

// A JACK MIDI input with its own client, collecting whole messages.
class Receiver {
public:
    explicit Receiver(const std::string& client) : in(RtMidi::UNIX_JACK, client) {
        in.ignoreTypes(false, true, true);
        in.openVirtualPort("in");
    }
    // Waits for want messages (the limit bounds a hang on a loaded machine).
    std::vector<Bytes> collect(size_t want, int ms = 10000) {
        std::vector<Bytes> got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::vector<unsigned char> m;
        while (std::chrono::steady_clock::now() < end) {
            in.getMessage(&m);
            if (!m.empty()) {
                got.emplace_back(m.begin(), m.end());
                continue;
            }
            if (got.size() >= want) {
                // Let anything extra arrive before answering.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                while (in.getMessage(&m), !m.empty()) got.emplace_back(m.begin(), m.end());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }

private:
    RtMidiIn in;
};

// The full names of the MIDI inputs the output side sees, in port order.
std::vector<std::string> inputPorts() {
    RtMidiOut lister(RtMidi::UNIX_JACK, "sorvane-lister");
    std::vector<std::string> names;
    for (unsigned i = 0; i < lister.getPortCount(); ++i) names.push_back(lister.getPortName(i));
    return names;
}

std::string portOf(const std::string& client) {
    for (const std::string& n : inputPorts())
        if (n.rfind(client + ":", 0) == 0) return n;
    return {};
}

int indexOf(const std::string& name) {
    const auto ports = inputPorts();
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i] == name) return static_cast<int>(i);
    return -1;
}

// The idle timer's round (which opens and follows ports), then one block's follow.
void block(MidiOutput& out) {
    out.idle();
    out.followMidiOutPort();
}

TEST_F(JackPort, DumpsArriveWholeAndBypassSendsNothing) {
    Receiver rx("sorvane-rx");
    const std::string name = portOf("sorvane-rx");
    ASSERT_FALSE(name.empty());
    RecordingOwner owner;
    MidiOutput out(owner);
    ASSERT_TRUE(out.hasPortObject());
    out.requestPort(name);
    block(out);
    ASSERT_GE(out.openPortIndex(), 0);
    ASSERT_TRUE(connectedInGraph(name));

    owner.settings.sysexMode = kSysexModeSingle;
    owner.settings.singleLimit = 127;
    ASSERT_TRUE(out.sendMtsDump(false));
    auto got = rx.collect(2);
    ASSERT_EQ(got.size(), 2u) << owner.hostSysex.size() << " messages went to the host";
    EXPECT_EQ(got[0].size(), 516u);
    EXPECT_EQ(got[1].size(), 12u);
    EXPECT_EQ(got, buildMtsDumpMessages(owner.tuningMessageInput()));

    owner.settings.sysexMode = kSysexModeBulk;
    owner.settings.bankNum = 5;
    out.sendMtsDump(false);
    got = rx.collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 409u);
    EXPECT_EQ(got[0], buildMtsDumpMessages(owner.tuningMessageInput())[0]);

    owner.bypassed = true;
    out.sendMtsDump(false);
    EXPECT_TRUE(rx.collect(1, 400).empty());
    EXPECT_EQ(out.storedDumpCopy().size(), 1u);
    owner.bypassed = false;
    EXPECT_TRUE(out.sendStoredDump());
    EXPECT_EQ(rx.collect(1).size(), 1u);
    EXPECT_TRUE(owner.hostSysex.empty());
    EXPECT_TRUE(owner.alerts.empty());
}

TEST_F(JackPort, FollowsTheReceiverByName) {
    auto first = std::make_unique<Receiver>("sorvane-a");
    auto second = std::make_unique<Receiver>("sorvane-b");
    const std::string nameB = portOf("sorvane-b");
    ASSERT_FALSE(nameB.empty());
    RecordingOwner owner;
    MidiOutput out(owner);

    // A name that is not there yet stays pending and is tried each round.
    out.requestPort("sorvane-c:in");
    for (int i = 0; i < 3; ++i) {
        block(out);
        EXPECT_TRUE(out.hasPendingPort());
    }
    auto third = std::make_unique<Receiver>("sorvane-c");
    block(out);
    EXPECT_FALSE(out.hasPendingPort());
    EXPECT_EQ(out.openPortIndex(), indexOf("sorvane-c:in"));

    out.requestPort(nameB);
    block(out);
    const int before = out.openPortIndex();
    ASSERT_EQ(before, indexOf(nameB));
    // Another port goes away: the receiver's port moves and is reopened there.
    first.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    block(out);
    const int now = indexOf(nameB);
    if (now == before) GTEST_SKIP() << "the JACK server kept the port's index";
    EXPECT_EQ(out.openPortIndex(), now);
    EXPECT_EQ(out.chosenPortName(), nameB);
    ASSERT_TRUE(connectedInGraph(nameB));
    out.sendWaldorfDump(false);
    auto got = second->collect(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].size(), 264u);

    // The receiver goes away: the next round closes the port; dumps reach the host.
    second.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    block(out);
    EXPECT_EQ(out.openPortIndex(), -1);
    out.sendWaldorfDump(false);
    ASSERT_EQ(owner.hostSysex.size(), 1u);
    EXPECT_EQ(owner.hostSysex[0].size(), 264u);
}

} // namespace
