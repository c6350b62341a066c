// jack_fake_launchpad.sh's program: on a running JACK server, an emulated
// Launchpad X (two RtMidi virtual ports) and a LaunchpadX model on the MIDI
// port layer's JACK ports. Checks that the enter message and one LED note
// reach the device byte for byte and that a note of the device reaches the
// model's input. Exit 0 on success, 1 with a reason on stderr.
#include <rtmidi/RtMidi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tuning-source/grid/LaunchpadModels.h"

using namespace zirade;
using Bytes = std::vector<uint8_t>;

namespace {

std::mutex mutex;
std::vector<Bytes> atDevice;
std::vector<Bytes> atModel;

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
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    GridSender::waitForLast();
    std::printf("ok\n");
    return 0;
}
