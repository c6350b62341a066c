// Parameter records and the undo lists written from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/Libraries/Plugin/base/TestPlug.h"
#include "tests/Libraries/Plugin/support/SilentHost.h"

namespace {

// Records nothing itself, so that only the base's own state is shared.
struct QuietPlug : TestPlug {
    QuietPlug() : TestPlug(2, silentHost) {}
    void requestReset(bool) override {}
};

TEST(PlugBaseConcurrency, AutomationEditsAndUndoTogether) {
    QuietPlug plug;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) plug.setParameter(TestPlug::kGain, float(i % 100) / 100.f);
    });
    std::thread reader([&] {
        while (!stop.load()) {
            const float v = plug.getParameter(TestPlug::kGain);
            const float p = plug.getParameterPlain(TestPlug::kGain);
            EXPECT_TRUE(v >= 0.f && v <= 1.f);
            EXPECT_TRUE(p >= -60.f && p <= 12.f);
            plug.canUndoParameters();
        }
    });
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) plug.setParameterWithEditGrouped(TestPlug::kSwitch, float(i % 2));
    });
    for (int i = 0; i < 300; ++i) {
        plug.setParameterWithEdit(TestPlug::kMode, float(i % 2));
        if (i % 3 == 0) plug.undoParameters();
        if (i % 5 == 0) plug.redoParameters();
    }
    worker.join();
    stop.store(true);
    audio.join();
    reader.join();
    // Whatever interleaving happened, every record names a parameter or a marker.
    for (const auto& r : plug.getUndoList())
        EXPECT_TRUE((r.index >= 0 && r.index < TestPlug::kCount) || r.index == PlugBase::kGroupBegin ||
                    r.index == PlugBase::kGroupEnd);
}

} // namespace
