// Name texts: shortening with an ellipsis (bisected), line layout with hyphen
// breaks, and the on-demand menu's click, wheel and indicator.
#include <thread>

#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/TextFit.h"
#include "WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {
using NameTexts = FrameFixture;
// Three bytes of UTF-8 that make one character on the screen. Tests below therefore cut or compare
// the last 3 bytes of a string to get at its ellipsis.
constexpr const char* kEllipsis = "\xE2\x80\xA6";
} // namespace

TEST_F(NameTexts, ALongNameIsShortenedAndOffersItsTooltip) {
    TextMeasure m{font, 14};
    const float w = m.width("Scale Name");
    // The box is one pixel narrower than the measured name, the smallest shortage that must still
    // lead to shortening.
    auto* t = new CNameTTText(CRect(0, 0, w - 1, 20), &rec, 3, &editor, font, 0, 14, 0xFF8BAFC6, false, 1.0, 0.1,
                              0x2E6288, 0, 0, true);
    add(t);
    editor.fixedText = "Scale Name";
    t->setValue(0);
    render();
    EXPECT_TRUE(t->wantsTooltip());
    const std::string shown = t->getText();
    // Checked with ASSERT because size() - 3 on a shorter string would wrap around to a huge
    // position and substr would throw.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), kEllipsis);
    EXPECT_LE(m.width(shown.c_str()), w - 1);
    editor.fixedText = "Short";
    // The value is 0 as before and only the editor's answer differs, so the text has to be asked
    // for again even when the number stays the same. The tooltip offer must then be withdrawn, as
    // the short name fits.
    t->setValue(0);
    render();
    EXPECT_FALSE(t->wantsTooltip());
    EXPECT_STREQ(t->getText(), "Short");
    // No drag: a press is taken, a move changes nothing.
    t->setValue(0.5f);
    EXPECT_EQ(press(5, 5), kMouseEventHandled);
    // 55 pixels upwards with the button held would change a value that can be dragged; here 0.5
    // must survive both the move and the release.
    move(5, -50);
    release(5, -50);
    EXPECT_FLOAT_EQ(t->getValue(), 0.5f);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(NameTexts, RemeasureRaisedFromAnotherThreadReachesTheScreenAtTheNextTick) {
    auto* t = new CNameTTText(CRect(0, 0, 100, 20), &rec, 3, &editor, font, 0, 14, 0xFF8BAFC6, false, 1.0, 0.1,
                              0x2E6288, 0, 0, true);
    add(t);
    std::string name;
    // Each character takes two bytes and 255 is odd, so a cut between characters can keep at most
    // 127 of them, 254 bytes.
    for (int i = 0; i < 200; ++i) name += "\xC3\xA9"; // 400 bytes, cut to 255 at a character
    editor.fixedText = name;
    t->setValue(0);
    frame->open(nullptr);
    frame->update();
    EXPECT_TRUE(t->wantsTooltip());
    // The count is taken after the first pass, so that the comparison below sees just the pass
    // caused by the other thread.
    const int before = backend().presents;
    std::thread other([t] { t->requestRemeasure(); });
    // The join orders the request before the check: once it returns, requestRemeasure() has
    // finished and the pending pass must be visible to this thread.
    other.join();
    EXPECT_TRUE(frame->passPending());
    frame->update();
    EXPECT_EQ(backend().presents, before + 1);
    // The dirty mark is gone after the pass; were it left set, the view would ask to be drawn
    // again without a new reason.
    EXPECT_FALSE(t->isDirty());
}

TEST_F(NameTexts, FittingBisectsThePrefixLength) {
    std::string name;
    for (int i = 0; i < 250; ++i) name += char('a' + i % 26);
    TextMeasure m{font, 14};
    std::string out;
    EXPECT_TRUE(fitWithEllipsis(m, name.c_str(), 100, out));
    // Halving the range of 250 prefix lengths takes 8 steps, since 2^8 = 256. The limit of 10
    // leaves two more measurements, while trying one length after another would exceed it by far.
    EXPECT_LE(m.count, 10);
    TextMeasure check{font, 14};
    EXPECT_LE(check.width(out.c_str()), 100);
    // One more character would not fit: the prefix is the longest.
    std::string longer = name.substr(0, out.size() - 3 + 1) + kEllipsis;
    EXPECT_GT(check.width(longer.c_str()), 100);
    // Multi-byte names are cut between characters; nothing fits: the ellipsis alone.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    TextMeasure n{font, 14};
    fitWithEllipsis(n, accents.c_str(), 2, out);
    EXPECT_EQ(out, kEllipsis);
    fitWithEllipsis(n, accents.c_str(), 60, out);
    // What stands before the ellipsis consists of two-byte characters, so an odd number of bytes
    // would mean that one was split.
    EXPECT_EQ((out.size() - 3) % 2, 0u);
}

TEST(LineLayout, WordsWrapLongWordsBreakWithHyphensAndNarrowViewsEnd) {
    const TTFont* font = getFont("Montserrat-Bold");
    ASSERT_NE(font, nullptr);
    TextMeasure m{font, 14};
    std::vector<std::string> lines;
    // Exactly the width of the first two words: a line that fills the view to the last pixel must
    // count as fitting. The result false says that nothing was left out.
    const float w = m.width("alpha beta");
    EXPECT_FALSE(layoutLines(m, "alpha beta gamma", w, 3, lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"alpha beta", "gamma"}));
    // One word wider than the view: hyphenated pieces, up to the line count.
    std::string word(60, 'm');
    // A line has room for about five letters, so three lines cannot take all 60. The result true
    // reports the part left out.
    EXPECT_TRUE(layoutLines(m, word, m.width("mmmmm"), 3, lines));
    ASSERT_EQ(lines.size(), 3u);
    for (auto& l : lines) EXPECT_LE(m.width(l.c_str()), m.width("mmmmm")) << l;
    EXPECT_EQ(lines[0].back(), '-');
    // Too many words: the last line ends with an ellipsis.
    EXPECT_TRUE(layoutLines(m, "one two three four five six seven", m.width("three four"), 2, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), kEllipsis);
    // Multi-byte words break between whole characters.
    std::string accents;
    for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
    EXPECT_TRUE(layoutLines(m, accents, m.width("\xC3\xA9\xC3\xA9\xC3\xA9-"), 3, lines));
    for (auto& l : lines) {
        // Takes off a closing hyphen first and then an ellipsis, so that just the two-byte
        // characters of the name remain to be counted. An odd rest would show a character broken
        // in two.
        std::string body = l.substr(0, l.size() - (l.back() == '-' ? 1 : 0));
        if (body.size() >= 3 && body.compare(body.size() - 3, 3, kEllipsis) == 0) body.resize(body.size() - 3);
        EXPECT_EQ(body.size() % 2, 0u) << l;
    }
    // A view narrower than one character and the hyphen ends the layout.
    EXPECT_TRUE(layoutLines(m, "some words that never fit", 3, 4, lines));
    EXPECT_TRUE(layoutLines(m, std::string(300, 'x'), 0, 2, lines));
}

TEST_F(NameTexts, MultiLineTextDrawsItsLinesAndEndsWhenThreePixelsWide) {
    auto* t = new CMultiLineNameTTText(CRect(0, 0, 120, 60), &rec, 4, &editor, font, 14, 3);
    add(t);
    editor.fixedText = "A rather long scale description that wraps";
    t->setValue(0);
    auto bm = render();
    EXPECT_GE(t->getLines().size(), 2u);
    EXPECT_EQ(press(10, 10), kMouseEventNotHandled); // no drag
    // From 200 to 203, three pixels for 14 pixel text. The editor still answers the long
    // description, which has to be given up as truncated, and that in turn makes the view offer
    // its tooltip.
    auto* thin = new CMultiLineNameTTText(CRect(200, 0, 203, 60), &rec, 5, &editor, font, 14, 3);
    add(thin);
    thin->setValue(0);
    render();
    EXPECT_TRUE(thin->isTruncated());
    EXPECT_TRUE(thin->wantsTooltip());
}

TEST_F(NameTexts, DynamicMenuAsksForItsMenuAndStepsByWheel) {
    // The menu has two tags: a click is reported under 41 and wheel steps under 40, so a listener
    // can tell a request for the menu from a step.
    auto* d = new DynamicMenu(CRect(10, 10, 200, 30), &rec, 40, 41, &editor, font, 0, 14, 0xFF8BAFC6);
    add(d);
    editor.fixedText = "Menu";
    d->setValue(0);
    EXPECT_FALSE(d->wantsFocus());
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"valueChanged 41 0"}));
    rec.events.clear();
    // The wheel is refused until wheelDisabled is cleared, and a refused notch must leave no event
    // behind.
    EXPECT_FALSE(wheel(20, 20, 1)); // wheel disabled
    d->wheelDisabled = false;
    EXPECT_TRUE(wheel(20, 20, 1));
    EXPECT_TRUE(wheel(20, 20, -1));
    // A distance of 0 is taken like the others but reports nothing: after three wheel calls there
    // are two events, one with -1 and one with -2.
    EXPECT_TRUE(wheel(20, 20, 0));
    EXPECT_EQ(rec.count("valueChanged 40 -1"), 1);
    EXPECT_EQ(rec.count("valueChanged 40 -2"), 1);
    EXPECT_EQ(rec.count("valueChanged"), 2);
    // A wheel has no release that could mark the end of a gesture. The clock is moved on by 300
    // and the frame ticks before the events are asked to balance.
    clock.advance(300);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    EXPECT_TRUE(rec.balanced());
    // The indicator: absent without showTriangle, 5 pixels after the text with it.
    auto plain = render();
    auto cols = inkColumns(*plain, 10, 30, [](uint32_t c) { return near(c, 0xBE8F57, 40); });
    EXPECT_TRUE(cols.empty());
    d->showTriangle = true;
    auto bm = render();
    cols = inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, 0xBE8F57, 40); });
    // ASSERT and not EXPECT, because front() of an empty vector is undefined.
    ASSERT_FALSE(cols.empty());
    TextMeasure check{font, 14};
    const float textWidth = check.width("Menu");
    // The view starts at x = 10, then come the text and the gap of 5. One pixel less and three
    // more are allowed for rounding and soft edges.
    EXPECT_GE(cols.front(), 10 + int(textWidth) + 5 - 1);
    EXPECT_LE(cols.front(), 10 + int(textWidth) + 5 + 3);
}

TEST_F(NameTexts, MouseoverTooltipFitsOneLineAndGrowsUpwardsFromItsBottom) {
    auto* tip = new MouseoverTooltip(CRect(0, 200, 400, 240), &rec, &editor, font, 14);
    add(tip);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_EQ(tip->getTag(), -1);
    EXPECT_EQ(press(10, 220), kMouseEventNotHandled); // invisible, and disabled besides
    move(50, 100, 0); // the pointer rests at x = 50
    editor.fixedText = "Hint";
    tip->setTag(5);
    tip->setValue(0);
    tip->setVisible(true);
    render();
    TextMeasure m{font, 14};
    const CRect r = tip->getViewSize();
    // The text has 8 pixels added in both directions: a 14 pixel font gives a height of 22. The
    // bottom stays at 240, so the top moves to 218.
    EXPECT_FLOAT_EQ(r.width(), m.width("Hint") + 8);
    EXPECT_FLOAT_EQ(r.bottom, 240);
    EXPECT_FLOAT_EQ(r.top, 240 - (14 + 8));
    EXPECT_FLOAT_EQ(r.left, 50);
    // Near the right edge the panel is pushed back inside the frame.
    move(390, 100, 0);
    // Setting the value again makes the panel take up the new pointer position at the next draw.
    // Starting at 390 it would run past the right edge of 400, so it is shifted left until it ends
    // there.
    tip->setValue(0);
    render();
    EXPECT_FLOAT_EQ(tip->getViewSize().right, 400);
    EXPECT_TRUE(rec.events.empty());
}

// In a window away from the screen's corner the back end answers the pointer
// in screen coordinates; the panel still follows the pointer within the frame.
TEST_F(NameTexts, MouseoverTooltipFollowsThePointerInTheFrameNotOnTheScreen) {
    // Answers the pointer as a window would whose corner lies at (300, 200) on the screen: the
    // frame's x = 50 becomes 350.
    struct WindowAt300 : HeadlessBackend {
        CPoint last;
        bool getPointerPosition(CPoint& screen) override {
            screen = CPoint(last.h + 300, last.v + 200);
            return true;
        }
    };
    auto owned = std::make_unique<WindowAt300>();
    // The frame takes over the back end on the next line. This plain pointer stays valid for as
    // long as the frame lives.
    WindowAt300* screen = owned.get();
    CFrame* windowed = new CFrame(CRect(0, 0, 400, 300), nullptr, nullptr, std::move(owned), &clock);
    auto* tip = new MouseoverTooltip(CRect(0, 200, 400, 240), &rec, &editor, font, 14);
    {
        std::lock_guard<ViewLock> g(windowed->viewLock());
        windowed->addView(tip);
    }
    // Taking the screen position unchanged would put the panel towards 350 and 310 instead of 50
    // and 10. The second turn also shows that a panel already placed follows a new position.
    for (float x : {50.0f, 10.0f}) {
        CPoint p(x, 100);
        // Set before the move is sent, so that the back end and the mouse event name the same
        // point.
        screen->last = p;
        windowed->onMouseMoved(p, 0);
        editor.fixedText = "Hint";
        tip->setTag(5);
        tip->setValue(0);
        tip->setVisible(true);
        CBitmap pixels(400, 300);
        windowed->renderToDIB(pixels);
        EXPECT_FLOAT_EQ(tip->getViewSize().left, x);
    }
    {
        std::lock_guard<ViewLock> g(windowed->viewLock());
        windowed->removeAll();
    }
    windowed->forget();
}

TEST_F(NameTexts, SliderTooltipMovedTwiceBetweenDrawsDrawsOnceAtTheLast) {
    auto* tip = new SliderTooltip(CRect(0, 0, 80, 24), &rec, &editor, font);
    add(tip);
    tip->setVisible(true);
    editor.fixedText = "440.00 Hz";
    tip->setValue(0);
    render();
    const int before = tip->drawCount;
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        tip->setViewSize(CRect(100, 100, 180, 124));
        // The second size replaces the first before a draw took place, so (100, 100) must never be
        // applied.
        tip->setViewSize(CRect(200, 150, 280, 174));
    }
    CRect asked;
    // The two forms of getViewSize differ while a move is pending: this one answers the size last
    // asked for, the one without an argument the size in force until the next draw.
    tip->getViewSize(asked);
    EXPECT_EQ(asked, CRect(200, 150, 280, 174));
    EXPECT_EQ(tip->getViewSize(), CRect(0, 0, 80, 24)); // not taken yet
    auto bm = render();
    EXPECT_EQ(tip->drawCount, before + 1);
    EXPECT_EQ(tip->getViewSize(), CRect(200, 150, 280, 174));
}

TEST_F(NameTexts, ModifiedMarkerFollowsTheName) {
    auto* t = new CNameTTText(CRect(0, 0, 200, 20), &rec, 3, &editor, font, 0, 14, 0xFFFF0000, false, 1.0, 0.1,
                              0x2E6288, 0, 0, true);
    add(t);
    editor.fixedText = "Name";
    t->setValue(0);
    auto plain = render();
    const int end = inkColumns(*plain, 0, 20, reddish).back();
    t->modifiedMarker = true;
    // Assigning the marker field does not request a redraw, so the view is marked dirty by hand.
    t->setDirty(true);
    auto marked = render();
    // The name keeps its place and colour, so red more than 2 pixels to the right of its former
    // end can come from the marker alone.
    EXPECT_GT(inkColumns(*marked, 0, 20, reddish).back(), end + 2);
}
