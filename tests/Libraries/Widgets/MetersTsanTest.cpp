// Levels handed to a meter from another thread while the UI thread draws it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Libraries/Widgets/CVU.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

using MeterHandover = FrameFixture;

TEST_F(MeterHandover, LevelsWrittenElsewhereAreDrawnWhole) {
    auto* m = new CVU(CRect(0, 0, 60, 200), &rec, nullptr, 0, true);
    add(m);
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        for (int i = 0; !stop.load(); ++i) {
            // The left level runs through 0 to 8 and the right through 0 to 3, so a left peak
            // outside 0 to 8 was never written here.
            m->setLevels(float(i % 9), float(i % 7) * 0.5f);
            m->setGainReduction(1.0f / float(1 + i % 4), 1);
        }
    });
    for (int frame = 0; frame < 40; ++frame) {
        clock.advance(20);
        render();
        EXPECT_LE(m->peak(0), 8.0f);
        EXPECT_GE(m->peak(0), 0.0f);
    }
    stop = true;
    // Joined before the last levels are set; a late write from the loop could otherwise replace
    // 0.5 before the draw.
    audio.join();
    m->setLevels(0.5f, 0.5f);
    clock.advance(20);
    render();
    EXPECT_FLOAT_EQ(m->peak(0), 0.5f);
}
