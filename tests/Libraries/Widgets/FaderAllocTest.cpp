// A line fader whose segment bitmaps are cached redraws without allocating,
// whatever its value.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Libraries/Widgets/LineFader.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "tests/Libraries/AllocationCounting.h"

using namespace VSTGUI;

// Draws one fader once to build its segment bitmaps, then counts heap allocations over a hundred
// value changes and redraws, for both polarities.
TEST(FaderRedraw, CachedSegmentsAllocateNothing) {
    for (bool bipolar : {false, true}) {
        SLineFader f(CRect(0, 0, 112, 12), nullptr, 1, nullptr, 0x090b0d, nFader::kStyleHorizontal, bipolar,
                     0x4e9acc);
        f.setMarkers("0.25,0.75");
        CBitmap bm(112, 12);
        CDrawContext ctx(bm);
        f.draw(&ctx); // builds the segments
        // Read after the first draw, which leaves the bitmap, the context and the segment building
        // out of the count.
        const long before = gAllocations.load();
        for (int i = 0; i < 100; ++i) {
            f.setValue(float(i) / 100);
            f.draw(&ctx);
        }
        EXPECT_EQ(gAllocations.load() - before, 0) << bipolar;
        // The first draw's build must stay the sole one.
        EXPECT_EQ(f.rebuilds, 1);
    }
}
