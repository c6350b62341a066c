// Labels and the tooltip strip: title parts, section labels, text blocks,
// pending texts handed over by other threads, markers and fixed buffers.
#include <atomic>
#include <cstring>
#include <thread>

#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nToolTips.h"
#include "WidgetFixture.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;
using namespace wtest;

namespace {
using Labels = FrameFixture;

// Rows [top, bottom) holding a pixel where pred holds.
template <class Pred>
std::vector<int> inkRows(const CBitmap& bm, int left, int right, Pred pred) {
    // The break enters a row at its first match, so each row appears once and the list ascends;
    // front() is therefore the topmost row with ink.
    std::vector<int> rows;
    for (int y = 0; y < bm.getHeight(); ++y)
        for (int x = left; x < right; ++x)
            if (pred(rgbAt(bm, x, y))) {
                rows.push_back(y);
                break;
            }
    return rows;
}
// Black counts as background here, so this suits only text drawn in another colour on an unpainted
// area.
bool inked(uint32_t c) { return c != 0; }
} // namespace

// Red is the title's own colour and blue the highlight's, so the order of the parts shows in the
// outermost columns: red starting left of blue means a part before it, red ending right of blue a
// part after it. For "AB" in "ABCDE" blue starts first and red ends last, hence false, true, true.
TEST_F(Labels, TitleDrawsTheHighlightInItsColourBetweenTheParts) {
    struct Case {
        const char* text;
        const char* highlight;
        bool redFirst, blue, redAfter;
    } cases[] = {{"ABCDE", "CD", true, true, true},
                 {"ABCDE", "XY", true, false, false},
                 {"ABCDE", "AB", false, true, true},
                 {"ABCDE", "", true, false, false}};
    for (auto& c : cases) {
        auto* t = new CTitleLabel(CRect(10, 10, 300, 40), c.text, c.highlight, font, 15, 0xFFFF0000, 0xFF0000FF);
        add(t);
        auto bm = render();
        auto red = inkColumns(*bm, 10, 40, reddish), blue = inkColumns(*bm, 10, 40, bluish);
        EXPECT_EQ(!blue.empty(), c.blue) << c.highlight;
        // A highlight that is empty or not in the text leaves no blue columns, and front() and
        // back() must not be called on an empty vector. The title is then only expected to show
        // red.
        if (c.blue) {
            EXPECT_EQ(!red.empty() && red.front() < blue.front(), c.redFirst) << c.highlight;
            EXPECT_EQ(!red.empty() && red.back() > blue.back(), c.redAfter) << c.highlight;
        } else {
            EXPECT_FALSE(red.empty());
        }
        // The guard lasts to the end of the iteration. Removing the label keeps its ink out of the
        // next case, which uses the same rectangle.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(t);
    }
    // A part longer than its 255-byte buffer is cut, not refused.
    std::string before(600, 'x');
    auto* t = new CTitleLabel(CRect(0, 0, 400, 30), (before + "HL" + "\xC3\xA9").c_str(), "HL", font, 15, 0xFFFF0000,
                              0xFF0000FF);
    add(t);
    auto bm = render();
    EXPECT_FALSE(inkColumns(*bm, 0, 30, reddish).empty());
}

TEST_F(Labels, SectionLabelReportsItsValueOnceAndTurnsGrey) {
    const long kGUIDisableTooltips = 1023; // any tag of at least 1
    auto* ignored = new nSectionLabel(CRect(0, 0, 40, 20), &rec, -1, 1, "X", font, 0x090B0D);
    auto* live = new nSectionLabel(CRect(50, 0, 90, 20), &rec, kGUIDisableTooltips, 1, "X", font, 0x090B0D);
    add(ignored);
    add(live);
    // Neither a left press on the label with tag -1 nor a right press on the live one may start an
    // edit, so the listener has to stay empty.
    EXPECT_EQ(press(10, 10), kMouseEventNotHandled);
    EXPECT_EQ(press(60, 10, kRButton), kMouseEventNotHandled);
    EXPECT_TRUE(rec.events.empty());
    auto idle = render();
    EXPECT_FALSE(inkColumns(*idle, 0, 20, [](uint32_t c) { return near(c, 0x8BAFC6); }).empty());
    clock.advance(1000);
    // Begin, value 1 and end are all reported on the press itself, which is why the result asks
    // for no move or release and the test sends none.
    EXPECT_EQ(press(60, 10), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 1023", "valueChanged 1023 1", "endEdit 1023"}));
    auto bm = render();
    // Only the live label, whose left edge is 50, may turn grey. The other keeps 0x8BAFC6, so the
    // later search for that colour is left with its text alone.
    auto grey = inkColumns(*bm, 0, 20, [](uint32_t c) { return near(c, 0x808080); });
    ASSERT_FALSE(grey.empty());
    EXPECT_GE(grey.front(), 50);
    EXPECT_EQ(rgbAt(*bm, 88, 18), 0x090B0Du); // the background fill
    // At x = 0 the text starts 8 pixels in.
    auto cols = inkColumns(*bm, 0, 20, [](uint32_t c) { return near(c, 0x8BAFC6); });
    ASSERT_FALSE(cols.empty());
    EXPECT_GE(cols.front(), 8);
}

TEST_F(Labels, TextBlockLinesAre25PixelsApartAndAnEmptyLineStays) {
    auto* t = new nTextDisplay(CRect(10, 10, 200, 100), 0, "A\\\\B\\", font, 12, false, false, 0xFFFFFF);
    add(t);
    EXPECT_FALSE(t->getMouseEnabled());
    auto bm = render();
    auto rows = inkRows(*bm, 10, 200, inked);
    ASSERT_FALSE(rows.empty());
    // Ink of A in the first line, none in the second, B in the third.
    auto inBand = [&](int i) {
        // The label's top is 10, so line i covers the rows from 10 + 25 * i up to, but not
        // including, 35 + 25 * i; for B, i = 2 gives 60 to 84.
        for (int y : rows)
            if (y >= 10 + 25 * i && y < 10 + 25 * (i + 1)) return true;
        return false;
    };
    EXPECT_TRUE(inBand(0));
    EXPECT_FALSE(inBand(1));
    EXPECT_TRUE(inBand(2));
    EXPECT_FALSE(inBand(3)); // a trailing backslash adds no line
    // The first ink row of B lies 50 pixels below that of A.
    int firstA = rows.front(), firstB = -1;
    // Row 60 opens the band of B. With no ink from there on, firstB stays -1 and the difference
    // below cannot be 50.
    for (int y : rows)
        if (y >= 60) {
            firstB = y;
            break;
        }
    EXPECT_EQ(firstB - firstA, 50);
}

TEST_F(Labels, PendingTextsTheLastOneIsShownEachFreedOnce) {
    auto* l = new QuexTextLabel(CRect(0, 0, 200, 30), "old", font, 0, 14, 0xFFFFFFFF);
    add(l);
    l->setPendingText("first");
    l->setPendingText("second"); // frees "first" (ASan checks the freeing)
    EXPECT_TRUE(l->isDirty());
    // A pending text leaves getText() unchanged; the drawing pass swaps it in and clears the dirty
    // state.
    EXPECT_STREQ(l->getText(), "old");
    render();
    EXPECT_STREQ(l->getText(), "second");
    EXPECT_FALSE(l->isDirty());
    l->setPendingText("never drawn"); // freed with the label
}

TEST_F(Labels, TextHandedOverFromAnotherThreadReachesTheScreenAtTheNextTick) {
    auto* l = new QuexTextLabel(CRect(0, 0, 200, 30), "", font, 0, 14, 0xFFFFFFFF);
    add(l);
    frame->open(nullptr);
    frame->update();
    // Counted after the first pass, so that the hand-over has to account for exactly one further
    // present.
    const int before = backend().presents;
    std::thread other([&] { l->setPendingText("from the worker"); });
    // Joining first completes the hand-over before passPending() is read; the drawing stays on
    // this thread.
    other.join();
    EXPECT_TRUE(frame->passPending());
    frame->update(); // the UI tick
    EXPECT_GT(backend().presents, before);
    EXPECT_STREQ(l->getText(), "from the worker");
    EXPECT_FALSE(frame->passPending());
    frame->update(); // nothing new: no further drawing
    EXPECT_EQ(backend().presents, before + 1);
}

TEST_F(Labels, ConcurrentPendingTextsAreAdoptedWhole) {
    auto* l = new QuexTextLabel(CRect(0, 0, 200, 30), "", font, 0, 14, 0xFFFFFFFF);
    add(l);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // The writer takes no view lock here, so a hand-over may fall before, during or between
        // the draws below.
        for (int i = 0; i < 2000 && !stop; ++i) l->setPendingText(i % 2 ? "odd text" : "even");
    });
    for (int i = 0; i < 50; ++i) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        CBitmap bm(200, 30);
        CDrawContext ctx(bm);
        l->draw(&ctx);
        std::string s = l->getText();
        // Empty is allowed because the first draws may come before the writer's first text.
        EXPECT_TRUE(s.empty() || s == "odd text" || s == "even") << s;
    }
    stop = true;
    // The writer holds l and stop by reference, so it must end before they go out of scope.
    writer.join();
}

TEST_F(Labels, TooltipStripCutsAtACharacterAndDrawsItsIcon) {
    auto* tip = new nToolTips(CRect(0, 0, 400, 30), 0, font, 0xFF808080);
    add(tip);
    std::string text = "a";
    while (text.size() < 600) text += "\xE2\x82\xAC"; // euro signs across the 511-byte cut
    tip->setTipText(text.c_str());
    EXPECT_EQ(std::strlen(tip->getTipText()), 511u - (511 - 1) % 3);
    // One byte for the "a" and three for each euro sign: a remainder of 1 means the last sign kept
    // is whole.
    EXPECT_EQ(std::strlen(tip->getTipText()) % 3, 1u);
    auto bm = render();
    // The round icon sits at (7, 3) - (26, 22).
    EXPECT_EQ(rgbAt(*bm, 16, 5), 0x808080u);
    // The same pixel is read again without the icon, which shows that the grey came from the icon
    // and not from the strip.
    tip->setShowIcon(false);
    tip->setTipText("plain");
    bm = render();
    EXPECT_NE(rgbAt(*bm, 16, 5), 0x808080u);
    // Latin-1 bytes are drawn as replacement characters, never read past.
    tip->setTipText("caf\xE9 \xFF");
    // In UTF-8, E9 announces two continuation bytes but a space follows, and FF is never valid.
    // Nothing is compared; the pass only has to run over such bytes up to the terminator.
    render();
}

TEST_F(Labels, RedLineSitsInTheMiddleOfTheFirstDevicePixel) {
    auto* m = new nVerticalMarker(CRect(100, 10, 110, 50), 0, CColor{74, 33, 12, 255});
    m->setMouseEnabled(false);
    add(m);
    auto bm1 = render(1);
    // 74, 33, 12 is 0x4A210C in hexadecimal.
    EXPECT_EQ(rgbAt(*bm1, 100, 30), 0x4A210Cu);
    auto bm2 = render(2);
    // x = left + 0.5 covers device pixel 201 at scale 2.
    EXPECT_EQ(rgbAt(*bm2, 201, 60), 0x4A210Cu);
    // Device pixel 199 lies at 99.5 in view coordinates, just left of the marker, so it must stay
    // black.
    EXPECT_EQ(rgbAt(*bm2, 199, 60), 0u);
    auto* s = new nSeparator(CRect(0, 200, 100, 210), 0x102030);
    add(s);
    auto bm3 = render(1);
    EXPECT_EQ(rgbAt(*bm3, 50, 201), 0x102030u);
}

TEST_F(Labels, PlainLabelsAndTheirCopies) {
    auto* l = new CStaticTextLabel(CRect(10, 10, 200, 40), "Sorvane", font, 1, 15, 0xFFBE8F57);
    add(l);
    auto bm = render();
    auto cols = inkColumns(*bm, 10, 40, [](uint32_t c) { return near(c, 0xBE8F57); });
    ASSERT_FALSE(cols.empty());
    // The label runs from 10 to 200, so its middle is 105; the tolerance allows for uneven space
    // beside the first and last letters.
    EXPECT_NEAR((cols.front() + cols.back()) / 2.0, 105, 3); // centred
    CView* copy = l->newCopy();
    EXPECT_STREQ(static_cast<CStaticTextLabel*>(copy)->getText(), "Sorvane");
    // The copy was never added to the frame, so its reference is released here.
    copy->forget();
    auto* empty = new CStaticTextLabel(CRect(0, 100, 0, 120), "zero width", font, 0, 15, 0xFFFFFFFF);
    add(empty);
    render();
}
