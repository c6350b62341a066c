// The grid's ports under concurrent use: LED messages from the worker and
// from the input thread while the grid output is reopened and the model
// swapped, and the device sends meanwhile. No send reaches a closed port,
// and the worker's lock (standing for the edit-log mutex) is never held long.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "platform/vst3/ModuleThreads.h"
#include "tests/tuning-source/grid/GridTestHost.h"

using namespace zirade;
using zirade::test::GridTestHost;

namespace {

// The clears' waits belong to the sender, never to the thread applying
// entries (checked through the wait hook). The time bound only catches a
// step that blocks: wall-clock holds on a loaded machine under the sanitizer
// reach tens of milliseconds without any fault.
constexpr auto kLongestHold = std::chrono::milliseconds(1000);

// A model whose input lights a button from the input thread, as pad input does.
template <class Model>
class InputLit : public Model {
public:
    using Model::Model;
    void onGridInput(const uint8_t* bytes, size_t size) override {
        if (size >= 2) this->highlightButton(bytes[1] % 9);
    }
};

// The time each step holds the lock, the longest kept.
class TimedLock {
public:
    template <class F>
    void run(F f) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto start = std::chrono::steady_clock::now();
        f();
        longest_ = std::max(longest_, std::chrono::steady_clock::now() - start);
    }
    std::chrono::steady_clock::duration longest() const { return longest_; }

private:
    std::mutex mutex_;
    std::chrono::steady_clock::duration longest_{};
};

} // namespace

TEST(GridThreads, ReopensAndSwapsWhileTheDeviceSends) {
    GridTestHost host;
    host.midi.setPorts(false, {"LP A 20:0", "LP B 24:0"});
    host.midi.setPorts(true, {"LP A 20:0", "LP B 24:0"});
    host.midi.startDevice("LP A 20:0", {{0x90, 11, 100}, {0x80, 11, 0}, {0xB0, 19, 127}, {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7}});
    TimedLock editLog;
    host.waitForbiddenOn = std::this_thread::get_id();
    std::unique_ptr<LaunchpadControl> grid;
    auto make = [&](int swap) -> std::unique_ptr<LaunchpadControl> {
        if (swap % 2) return std::make_unique<InputLit<LaunchpadPro>>(&host);
        return std::make_unique<InputLit<LaunchpadX>>(&host);
    };
    for (int swap = 0; swap < 20; ++swap) {
        editLog.run([&] {
            // As the setup entry: the new model first, then the old one goes.
            auto next = make(swap);
            if (grid) grid->stopInput();
            grid = std::move(next);
            grid->selectGridInPort(0, "LP A 20:0");
            grid->selectGridOutPort(0, "LP A 20:0");
            grid->selectMidiOutPort(1, "LP B 24:0");
        });
        for (int reopen = 0; reopen < 5; ++reopen) {
            editLog.run([&] {
                grid->selectGridOutPort(reopen % 2, reopen % 2 ? "LP B 24:0" : "LP A 20:0");
                grid->recheckPorts();
            });
            editLog.run([&] {
                grid->redrawGrid();
                grid->sendMidiOut({0x90, 60, 100});
                grid->setPadLed(reopen, true);
            });
        }
    }
    editLog.run([&] {
        grid->stopInput();
        grid.reset();
    });
    host.midi.stopDevice();
    // Only ends a hang: the drain took over 20 s on cores shared with other work.
    EXPECT_TRUE(GridSender::waitForLast(90000));
    // A sender waits for the one before it only so long: on a starved core
    // several may still run, and the fake system must outlive them all.
    sorvane::ModuleThreads::joinAll();
    EXPECT_EQ(host.midi.violations(), 0) << (host.midi.violationTexts().empty() ? "" : host.midi.violationTexts()[0]);
    EXPECT_GT(host.waitsTotal.load(), 0);
    EXPECT_EQ(host.waitsOnForbiddenThread.load(), 0);
    EXPECT_LT(editLog.longest(), kLongestHold);
    EXPECT_FALSE(host.midi.received("LP A 20:0").empty());
    EXPECT_TRUE(host.takeAlerts().empty());
}
