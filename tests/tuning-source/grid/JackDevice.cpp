// jack_fake_launchpad.sh's program: on a running JACK server, an emulated
// Launchpad X (two RtMidi virtual ports) and a LaunchpadX model on the MIDI
// port layer's JACK ports. Checks that the enter message and one LED note
// reach the device byte for byte and that a note of the device reaches the
// model's input. Then the tuning source plays the grid: a pad pressed on the
// device comes out of a third virtual port (the grid's MIDI output) as the
// layout's key, and the engine lights the pad. Exit 0 on success, 1 with a
// reason on stderr.
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/grid/LaunchpadModels.h"

using namespace zirade;
using Bytes = std::vector<uint8_t>;

namespace {

std::mutex mutex;
std::vector<Bytes> atDevice;
std::vector<Bytes> atModel;
std::vector<Bytes> atSynth;

bool holds(const std::vector<Bytes>& list, const Bytes& b) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const Bytes& m : list)
        if (m == b) return true;
    return false;
}

class RecordingX : public LaunchpadX {
public:
    using LaunchpadX::LaunchpadX;
    void onGridInput(const uint8_t* bytes, size_t size) override {
        std::lock_guard<std::mutex> lock(mutex);
        atModel.emplace_back(bytes, bytes + size);
    }
};

struct Host : LaunchpadHost {
    void sendMidiOut(const Bytes&) override {}
    void addGridAlert(const std::string& caption, const std::string& text) override {
        std::fprintf(stderr, "alert: %s | %s\n", caption.c_str(), text.c_str());
    }
};

// Does action, then waits up to two seconds for check; five tries.
template <class A, class F>
bool tryUntil(A action, F check) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        action();
        for (int i = 0; i < 20; ++i) {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return check();
}

int fail(const char* why) {
    std::fprintf(stderr, "jack fake launchpad: %s\n", why);
    return 1;
}

} // namespace

int main() {
    try {
        // The device: what the computer sends arrives at its input.
        RtMidiIn deviceIn(RtMidi::UNIX_JACK, "LPX");
        deviceIn.ignoreTypes(false, true, true);
        deviceIn.setCallback([](double, std::vector<unsigned char>* m, void*) {
            std::lock_guard<std::mutex> lock(mutex);
            atDevice.emplace_back(m->begin(), m->end());
        });
        deviceIn.openVirtualPort("LPX MIDI In");
        RtMidiOut deviceOut(RtMidi::UNIX_JACK, "LPX");
        deviceOut.openVirtualPort("LPX MIDI Out");

        Host host;
        RecordingX grid(&host);
        if (!grid.hasPortObjects()) return fail("no port objects");
        std::vector<std::string> outs, ins;
        grid.portNames(outs, false);
        grid.portNames(ins, true);
        // JACK names a port CLIENT:PORT; the device's two clients share a name, made unique by JACK.
        auto find = [](const std::vector<std::string>& names, const std::string& port) {
            for (size_t i = 0; i < names.size(); ++i)
                if (names[i].size() > port.size() && names[i].compare(names[i].size() - port.size(), port.size(), port) == 0)
                    return static_cast<int>(i);
            return -1;
        };
        const int out = find(outs, ":LPX MIDI In");
        const int in = find(ins, ":LPX MIDI Out");
        if (out < 0 || in < 0) {
            for (const auto& n : outs) std::fprintf(stderr, "output: %s\n", n.c_str());
            for (const auto& n : ins) std::fprintf(stderr, "input: %s\n", n.c_str());
            return fail("the device's ports are not listed");
        }
        grid.selectGridInPort(in, ins[static_cast<size_t>(in)]);
        const Bytes enter = {0xF0, 0x00, 0x20, 0x29, 0x02, 0x0C, 0x0E, 0x01, 0xF7};
        const Bytes led = {0x90, 0x0B, 0x19};
        const Bytes pad = {0x90, 0x0B, 0x64};
        auto arrived = [&](const Bytes& b) {
            std::lock_guard<std::mutex> lock(mutex);
            for (const Bytes& m : atDevice)
                if (m == b) return true;
            return false;
        };
        // A JACK cycle that runs late on a loaded machine loses its MIDI, so
        // each message is sent again a few times; the bytes must still match.
        bool opened = true;
        auto takeOver = [&] {
            grid.selectGridOutPort(-1, "");
            grid.selectGridOutPort(out, outs[static_cast<size_t>(out)]);
            opened = opened && grid.openIndex(LaunchpadControl::kGridOut) == out;
        };
        if (!tryUntil(takeOver, [&] { return arrived(enter); })) return fail("the enter message did not arrive");
        if (!opened) return fail("the grid output did not open");
        auto light = [&] {
            grid.setPadState(0, 60, 1);
            grid.setPadLed(0, false);
            grid.flushGridOutput();
        };
        if (!tryUntil(light, [&] { return arrived(led); })) return fail("the LED note did not arrive");
        auto play = [&] { deviceOut.sendMessage(&pad); };
        auto reached = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            for (const Bytes& m : atModel)
                if (m == pad) return true;
            return false;
        };
        if (!tryUntil(play, reached)) return fail("the device's note did not reach the model");
        grid.stopInput();

        // The tuning source with a Launchpad X on the device and a synth on the grid's MIDI output.
        RtMidiIn synthIn(RtMidi::UNIX_JACK, "Synth");
        synthIn.setCallback([](double, std::vector<unsigned char>* m, void*) {
            std::lock_guard<std::mutex> lock(mutex);
            atSynth.emplace_back(m->begin(), m->end());
        });
        synthIn.openVirtualPort("Synth In");
        grid.portNames(outs, false);
        const int synth = find(outs, ":Synth In");
        if (synth < 0) return fail("the synth's port is not listed");
        auto& prefs = QuexGlobalPreferences::instance();
        prefs.setString("Grid Controller In", ins[static_cast<size_t>(in)].c_str());
        prefs.setString("Grid Controller Out", outs[static_cast<size_t>(find(outs, ":LPX MIDI In"))].c_str());
        prefs.setString("Grid Controller MIDI Out", outs[static_cast<size_t>(synth)].c_str());
        Plug plug(nullptr);
        plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, "Launchpad X"));
        if (!plug.waitForEditLog(std::chrono::seconds(10)) || !plug.launchpad()) return fail("no grid on the tuning source");
        // A port just made may not be listed by every client yet: the roles
        // still closed are chosen again, as the editor's port menus would.
        auto chooseClosed = [&] {
            const std::pair<int, std::string> roles[] = {{ControllerSetupEDLEntry::kGridIn, ins[static_cast<size_t>(in)]},
                                                         {ControllerSetupEDLEntry::kGridOut, outs[static_cast<size_t>(find(outs, ":LPX MIDI In"))]},
                                                         {ControllerSetupEDLEntry::kMidiOut, outs[static_cast<size_t>(synth)]}};
            for (const auto& [type, name] : roles) {
                if (plug.launchpad()->openIndex(type - ControllerSetupEDLEntry::kGridIn) >= 0) continue;
                std::vector<std::string> names;
                plug.launchpad()->portNames(names, type == ControllerSetupEDLEntry::kGridIn);
                const int at = find(names, name.substr(name.find(':')));
                plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(type, at, at < 0 ? name : names[static_cast<size_t>(at)]));
            }
            plug.waitForEditLog(std::chrono::seconds(10));
        };
        auto allOpen = [&] {
            for (int role = 0; role < 3; ++role)
                if (plug.launchpad()->openIndex(role) < 0) return false;
            return true;
        };
        if (!allOpen() && !tryUntil(chooseClosed, allOpen)) return fail("the grid's ports did not open");
        int tonic = 60;
        if (ScaleRef active = plug.getActiveScale()) tonic = active.lock()->getTonicKey();
        const Bytes note = {0x90, static_cast<uint8_t>(tonic), 0x64};
        const Bytes lit = {0x90, 0x0B, 0x09};
        auto press = [&] {
            const Bytes release = {0x80, 0x0B, 0x00};
            deviceOut.sendMessage(&release);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            deviceOut.sendMessage(&pad);
        };
        if (!tryUntil(press, [&] { return holds(atSynth, note) && holds(atDevice, lit); })) {
            if (!holds(atSynth, note)) return fail("the pad's key did not reach the grid's MIDI output");
            return fail("the pad was not lit");
        }
        plug.pushEntry(std::make_unique<ControllerSetupEDLEntry>(ControllerSetupEDLEntry::kModel, -1, "NONE"));
        plug.waitForEditLog(std::chrono::seconds(10));
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    GridSender::waitForLast();
    std::printf("ok\n");
    return 0;
}
