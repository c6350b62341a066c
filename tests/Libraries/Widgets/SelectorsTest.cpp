// The listen selector and the mute label.
#include "Libraries/Widgets/MuteButton.h"
#include "Libraries/Widgets/nSCListenSelector.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

using Selectors = FrameFixture;

// Two controls are pressed through the fixture and checked by their value, by the glyph or text
// they show and by the events the recorder received. The listen selector cycles through 0, 1 and
// 2, and its changes come wrapped in edit pairs. The mute label flips between 0 and 1 and sends
// valueChanged alone; its hover state is driven by calling the enter and exit handlers directly.
TEST_F(Selectors, ListenSelectorWrapsBothWaysInBalancedEdits) {
    auto* s = new nSCListenSelector(CRect(10, 10, 30, 30), &rec, 5, font);
    add(s);
    struct Step {
        float start;
        long buttons;
        float want;
        const char* glyph;
    };
    // The left button steps up and the right one down: 2 goes to 0 and 0 goes to 2. Left with
    // kApple acts like right, so 0 gives 2.
    const Step steps[] = {
        {2, kLButton, 0, "\xC5\x85"}, {0, kRButton, 2, "\xC5\x87"}, {0, kLButton | kApple, 2, "\xC5\x87"},
        {1, kLButton, 2, "\xC5\x87"}, {1, kRButton, 0, "\xC5\x85"},
    };
    for (const Step& st : steps) {
        // Set anew for each step, so a row does not depend on the result of the one before.
        s->setValue(st.start);
        EXPECT_EQ(press(20, 20, st.buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(s->getValue(), st.want) << st.start << " " << st.buttons;
        EXPECT_STREQ(s->glyph(), st.glyph);
    }
    EXPECT_EQ(press(20, 20, 0), kMouseEventHandled); // no button: nothing
    // One edit for each of the five steps; the press without a button opened none.
    EXPECT_EQ(rec.count("beginEdit 5"), 5);
    EXPECT_TRUE(rec.balanced());
    render();
    render(2);
}

TEST_F(Selectors, MuteLabelFlipsAndReadsMuteWhileHovered) {
    auto* m = new MuteButton(CRect(10, 10, 90, 30), &rec, 6, "SOLO", font);
    add(m);
    CPoint p(20, 20);
    EXPECT_STREQ(m->shownText(), "SOLO");
    EXPECT_EQ(m->shownColour(), MuteButton::kIdleColour);
    m->onMouseEntered(p, 0);
    EXPECT_STREQ(m->shownText(), "MUTE");
    EXPECT_EQ(m->shownColour(), MuteButton::kActiveColour);
    // The pointer is still over the label, yet the press ends the hover text: once on, it shows
    // its own text.
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(m->getValue(), 1);
    EXPECT_STREQ(m->shownText(), "SOLO"); // on: its text, active colour
    EXPECT_EQ(m->shownColour(), MuteButton::kActiveColour);
    m->onMouseExited(p, 0);
    press(20, 20);
    EXPECT_EQ(m->getValue(), 0);
    EXPECT_EQ(rec.count("valueChanged 6"), 2);
    EXPECT_EQ(rec.count("beginEdit"), 0); // no gesture
    auto bm = render();
    EXPECT_FALSE(inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, 0x848484, 30); }).empty());
    render(2);
    CView* copy = m->newCopy();
    EXPECT_TRUE(copy->isTypeOf("MuteButton"));
    // The copy was never added to a frame, so the test releases its reference itself.
    copy->forget();
}
