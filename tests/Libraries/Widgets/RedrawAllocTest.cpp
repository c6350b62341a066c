// A value text whose text did not change redraws without allocating: the
// display text is compared in a fixed buffer and the label cache hits.
#include <atomic>
#include <cstdlib>
#include <new>

#include "Libraries/Widgets/CTTText.h"
#include "WidgetFixture.h"
#include "platform/gui/CDrawContext.h"
#include "tests/Libraries/AllocationCounting.h"

using namespace VSTGUI;
using namespace wtest;

TEST(Redraw, UnchangedValueTextAllocatesNothing) {
    const TTFont* font = getFont("Montserrat-Bold");
    ASSERT_NE(font, nullptr);
    StubEditor editor;
    editor.values[1] = 440.0f;
    for (bool split : {false, true}) {
        CTTText t(CRect(0, 0, 200, 30), nullptr, 1, &editor, font, split ? 2 : 1, 14, 0xFFFFFFFF, false, 1.0, 0.1,
                  0xFF808080, 0, 0, split);
        t.setValue(440.0f);
        CBitmap bm(200, 30);
        CDrawContext ctx(bm);
        t.draw(&ctx); // fills the label cache
        const long before = gAllocations.load();
        for (int i = 0; i < 100; ++i) {
            t.setValue(440.0f);
            t.draw(&ctx);
        }
        EXPECT_EQ(gAllocations.load(), before) << "split " << split;
        EXPECT_STREQ(t.getText(), "440.00 Hz");
    }
}
