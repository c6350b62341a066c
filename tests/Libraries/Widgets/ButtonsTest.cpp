// Text-value buttons, kick and drag buttons: clicks, toggle-off, wheel,
// momentary gestures and drags, each with balanced edit gestures.
#include <gtest/gtest.h>

#include <functional>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/DragButton.h"
#include "Libraries/Widgets/KickButtons.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/TiledButtons.h"
#include "Libraries/Widgets/nStrokedTextValueButton.h"
#include "WidgetFixture.h"

using namespace wtest;

namespace {

// Adds to FrameFixture a way to let an open wheel gesture run out and a way to read the reported
// values from the recorder.
struct Buttons : FrameFixture {
    // A wheel turn leaves its edit gesture open for a while. Moving the clock on by 300 and
    // ticking the frame ends it, so tests call this before they ask whether wheel gestures are
    // balanced.
    void settle() {
        clock.advance(300);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    // Events are text such as "valueChanged 5 0.5". The part after the last space is the value,
    // here 0.5. The tag is dropped, so the result can't tell two controls apart.
    std::vector<float> reported() const {
        std::vector<float> out;
        for (const auto& e : rec.events)
            if (e.rfind("valueChanged", 0) == 0) out.push_back(std::stof(e.substr(e.rfind(' ') + 1)));
        return out;
    }
};

// In the last row the value starts at 0.5. A plain click stores it and goes to 0, the next brings
// 0.5 back, an Alt-click goes to 1 and another returns to 0.5 again.
TEST_F(Buttons, ClicksToggleAndToggleOffReturnsToTheHeldValue) {
    struct Case {
        bool toggleOff;
        float start;
        std::vector<long> clicks;
        std::vector<float> values;
    } cases[] = {
        {false, 0, {kLButton, kLButton, kLButton}, {1, 0, 1}},
        // Saved value 1 as built: plain clicks alternate between 0 and the value held before.
        {true, 0, {kLButton, kLButton, kLButton}, {1, 0, 1}},
        // Alt-clicks alternate between 1 and the value held before.
        {true, 0, {kLButton | kAlt, kLButton | kAlt}, {1, 0}},
        {true, 0.5f, {kLButton, kLButton, kLButton | kAlt, kLButton | kAlt}, {0, 0.5f, 1, 0.5f}},
    };
    for (const auto& c : cases) {
        auto* b = new CTextValueButton(CRect(10, 10, 90, 30), &rec, 5, "Off", "On", font, false, 0, 1, 0x8bafc6,
                                       true, c.toggleOff, 0x808080);
        add(b);
        b->setValue(c.start);
        // Drops whatever adding the button and setting its start value may have recorded, so that
        // the comparison below sees the clicks alone.
        rec.events.clear();
        std::vector<float> values;
        for (long buttons : c.clicks) {
            // The button does its work on the press and asks for no move or release events, unlike
            // the kick buttons further down.
            EXPECT_EQ(press(20, 20, buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
            release(20, 20, buttons);
            values.push_back(b->getValue());
            clock.advance(600); // no double-click
        }
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(reported(), c.values); // every change reported, inside its own gesture
        EXPECT_TRUE(rec.balanced());
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
}

TEST_F(Buttons, WheelFlipsOncePerEventAndDisabledIgnoresInput) {
    auto* b = new CTextValueButton(CRect(10, 10, 90, 30), &rec, 5, "Same", nullptr, font, false, 0, 1, 0x8bafc6,
                                   true, false, 0x808080);
    add(b);
    // Neither size nor direction of the turn matters: 3.0 flips the value once, just as 1.0 and
    // -1.0 do.
    for (float d : {1.0f, -1.0f, 3.0f}) {
        const float before = b->getValue();
        EXPECT_TRUE(wheel(20, 20, d));
        EXPECT_EQ(b->getValue(), 1 - before);
    }
    // The gesture of the last turn is still open until this call, so the balance check has to come
    // after it.
    settle();
    EXPECT_TRUE(rec.balanced());
    EXPECT_STREQ(b->shownText(), "Same"); // no on text: the off text in both states
    b->setDisabled(true);
    rec.events.clear();
    // A disabled button still claims the press, but it changes and reports nothing. The wheel, in
    // contrast, is not claimed.
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(wheel(20, 20, 1));
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(b->shownColour(), 0x8b3a0fu);
    auto bm = render();
    EXPECT_FALSE(inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, 0x8b3a0f, 40); }).empty());
}

// MIDI learn comes before the link, and the link before the plain on and off colours. Learn has
// two shades, one for value 1 and one for value 0.
TEST_F(Buttons, StateColoursFirstMatchWins) {
    auto* b = new CTextValueButton(CRect(10, 10, 90, 30), &rec, 5, "A", "B", font, true, 0, 1, 0x8bafc6, true,
                                   false, 0x123456);
    add(b);
    EXPECT_EQ(b->getOffColour(), 0x848484u); // bright and dual colour
    struct Case {
        bool learn, link;
        float value;
        uint32_t colour;
    } cases[] = {{true, true, 1, 0x489660}, {true, false, 0, 0x2f613e}, {false, true, 1, 0x858132},
                 {false, false, 1, 0x8bafc6}, {false, false, 0, 0x848484}};
    for (const auto& c : cases) {
        // The rows share one button, so all three inputs are set in each pass and nothing carries
        // over from the row before.
        b->setMIDILearn(c.learn);
        b->setLinked(c.link);
        b->setValue(c.value);
        EXPECT_EQ(b->shownColour(), c.colour);
    }
}

// The press alone reports nothing. Releasing inside reports 1 and then 0, even if the pointer left
// and came back in between; releasing outside reports just the 0.
TEST_F(Buttons, KickTextButtonReportsAtTheReleaseInsideOnly) {
    auto* b = new CTextValueKickButton(CRect(10, 10, 90, 30), &rec, 6, "Go", nullptr, font, false, 0, 1, 0x5785a6,
                                       true, false, 0x848484);
    add(b);
    struct Case {
        std::vector<CPoint> moves;
        CPoint up;
        std::vector<float> reported;
    } cases[] = {
        {{}, CPoint(20, 20), {1, 0}},
        {{CPoint(200, 200), CPoint(20, 20)}, CPoint(20, 20), {1, 0}}, // left and came back
        {{CPoint(200, 200)}, CPoint(200, 200), {0}},
    };
    for (const auto& c : cases) {
        rec.events.clear();
        // This result asks for the move and release events, which the button needs to find out
        // where the press ends.
        EXPECT_EQ(press(20, 20), kMouseEventHandled);
        for (auto p : c.moves) move(p.h, p.v);
        release(c.up.h, c.up.v);
        EXPECT_EQ(reported(), c.reported);
        EXPECT_EQ(b->getValue(), 0);
        EXPECT_TRUE(rec.balanced());
        clock.advance(600);
    }
    // Without a left button the press is refused outright, not swallowed.
    EXPECT_EQ(press(20, 20, kRButton), kMouseEventNotHandled);
}

// A new second text waits until the next draw. Until then getSecondText returns the text in use,
// and a later call replaces the one that is waiting, so COMMAS is not shown at all.
TEST_F(Buttons, DashSeparatedChoicesAndHandedOverSecondText) {
    auto* b = new CDashSeparatedTextValueButton(CRect(10, 10, 300, 30), &rec, 735, font, "SCALE ", "RATIO",
                                                "CENTS", 0, 14);
    add(b);
    render();
    b->setSecondText("COMMAS");
    b->setSecondText("STEPS"); // displaces the first pending text
    EXPECT_EQ(b->getSecondText(), "CENTS");
    render();
    EXPECT_EQ(b->getSecondText(), "STEPS");
    // Each click toggles between the two choices.
    press(20, 20);
    EXPECT_EQ(b->getValue(), 1);
    // Modes 0 and 2 draw; any other draws nothing.
    struct Case {
        int mode;
        bool ink;
    } cases[] = {{0, true}, {2, true}, {1, false}};
    for (const auto& c : cases) {
        // Both the listener and the caption are null here, which the button has to accept.
        auto* d = new CDashSeparatedTextValueButton(CRect(10, 40, 300, 60), nullptr, 1, font, nullptr, "A", "B",
                                                    c.mode, 14);
        add(d);
        auto bm = render();
        // The first button still stands in rows 10 to 30. This one lies in rows 40 to 60, so ink
        // found there is its own.
        EXPECT_EQ(inkColumns(*bm, 40, 60, [](uint32_t px) { return px != 0; }).empty(), !c.ink) << c.mode;
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(d);
    }
}

// A fill with alpha 0 must leave the cell without its background in both states, while an opaque
// one shows the off or the on colour according to the value.
TEST_F(Buttons, BypassCellsWithTransparentFillsDrawNoBackground) {
    struct Case {
        CColor off, on;
        float value;
        bool filled;
    } cases[] = {
        {CColor{0, 0, 0, 0}, CColor{0, 0, 0, 0}, 0, false},
        {CColor{0, 0, 0, 0}, CColor{0, 0, 0, 0}, 1, false},
        {CColor{0x16, 0x48, 0x13, 255}, CColor{0x48, 0x13, 0x13, 255}, 0, true},
        {CColor{0x16, 0x48, 0x13, 255}, CColor{0x48, 0x13, 0x13, 255}, 1, true},
    };
    for (const auto& c : cases) {
        auto* b = new nBypassButton(CRect(10, 10, 40, 40), &rec, 9, font, 0xc7c7c7, c.off, c.on, 18);
        add(b);
        b->setValue(c.value);
        auto bm = render();
        // The opaque rows' fills written as RGB. The transparent rows must not come near these
        // colours.
        const uint32_t want = c.value != 0 ? 0x481313 : 0x164813;
        // One pixel in from the button's corner at (10, 10).
        EXPECT_EQ(near(rgbAt(*bm, 11, 11), want, 2), c.filled);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
}

// The first colour passed is used for value 1 and the second for value 0. The press itself
// switches the value, so no release is needed here.
TEST_F(Buttons, LinkIconColoursByState) {
    auto* b = new nLinkIconButton(CRect(10, 10, 40, 40), &rec, 9, font, 0x8bafc6, 0x808080);
    add(b);
    EXPECT_EQ(b->shownColour(), 0x808080u);
    press(20, 20);
    EXPECT_EQ(b->getValue(), 1);
    EXPECT_EQ(b->shownColour(), 0x8bafc6u);
    EXPECT_TRUE(rec.balanced());
}

// The momentary button's wheel: each turn, in either direction, kicks 1 then 0
// inside one balanced gesture and leaves the button at 0; a turn during a held
// press leaves the press's gesture alone.
TEST_F(Buttons, KickButtonWheelKicksAndReturnsToZero) {
    auto* b = new CTextValueKickButton(CRect(10, 10, 90, 30), &rec, 6, "Go", nullptr, font, false, 0, 1, 0x5785a6,
                                       true, false, 0x848484);
    add(b);
    // The clock is not moved on between the turns, so the three kicks share a single gesture that
    // settle then closes. That is why one beginEdit is expected for six reported values.
    for (float d : {1.0f, -1.0f, 1.0f}) {
        EXPECT_TRUE(wheel(20, 20, d));
        EXPECT_EQ(b->getValue(), 0);
    }
    settle();
    EXPECT_EQ(reported(), (std::vector<float>{1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(rec.count("beginEdit"), 1);
    EXPECT_TRUE(rec.balanced());
    clock.advance(600);

    rec.events.clear();
    press(20, 20);
    // The turn is claimed but adds no kick: the one pair of 1 and 0 expected below belongs to the
    // press and its release.
    EXPECT_TRUE(wheel(20, 20, 1));
    EXPECT_EQ(b->getValue(), 1); // still held inside
    release(20, 20);
    settle();
    EXPECT_EQ(reported(), (std::vector<float>{1, 0}));
    EXPECT_EQ(b->getValue(), 0);
    EXPECT_TRUE(rec.balanced());
}

// Every kick button with a disable flag: while disabled a press is taken and
// ignored (no value, no gesture, no report); enabled again it clicks; a press
// that began before the flag was set still ends its gesture.
TEST_F(Buttons, DisabledKickButtonsIgnorePresses) {
    struct Case {
        const char* name;
        // Builds the button when its loop pass begins, so just one of the two kinds is in the
        // frame at a time. CControl is the type they are handled through.
        std::function<CControl*()> make;
    } cases[] = {
        {"CTextValueKickButton",
         [&] {
             return new CTextValueKickButton(CRect(10, 10, 90, 30), &rec, 6, "Go", nullptr, font, false, 0, 1,
                                             0x5785a6, true, false, 0x848484);
         }},
        {"tiledKickButton", [&] { return new tiledKickButton(CRect(10, 10, 90, 30), &rec, 6, nullptr, font, "GO"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CControl* b = c.make();
        // The disable flag belongs to nCanDisable, which is not reachable through CControl, so the
        // cast finds it at run time and the assertion stops the test if it is missing.
        auto* d = dynamic_cast<nCanDisable*>(b);
        ASSERT_NE(d, nullptr);
        add(b);
        d->setDisabled(true);
        rec.events.clear();
        EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(b->getValue(), 0);
        // Sent although the press asked for no further events: a move and a release must not wake
        // up a press that was ignored.
        move(30, 20);
        release(20, 20);
        EXPECT_FALSE(wheel(20, 20, 1));
        // Gives a gesture wrongly opened by the wheel time to close, so that its events would show
        // in the comparison below.
        settle();
        EXPECT_EQ(b->getValue(), 0);
        EXPECT_EQ(rec.events, std::vector<std::string>{});
        clock.advance(600);

        d->setDisabled(false);
        press(20, 20);
        release(20, 20);
        // The log has not been cleared since the button was disabled. It was empty then, so these
        // two values come from the click just made.
        EXPECT_EQ(reported(), (std::vector<float>{1, 0}));
        EXPECT_TRUE(rec.balanced());
        clock.advance(600);

        rec.events.clear();
        press(20, 20);
        // The flag is set while the press is held. The release must still close the gesture, or
        // the listener would be left with an edit that has begun and does not end.
        d->setDisabled(true);
        release(20, 20);
        // The values reported by this release are left open; the test asks for a return to 0 and
        // one balanced gesture.
        EXPECT_EQ(b->getValue(), 0);
        EXPECT_EQ(rec.count("beginEdit"), 1);
        EXPECT_TRUE(rec.balanced());
        clock.advance(600);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
}

// A new size set from outside is stored first and takes effect in the next draw. Until then the
// button has two sizes, the waiting one and the one in use, and the test reads both.
TEST_F(Buttons, StrokedButtonResizesAtItsNextDrawAndKeepsColoursWhenDisabled) {
    auto* b = new nStrokedTextValueButton(CRect(10, 10, 90, 30), &rec, 7, "SETUP", nullptr, font, 15,
                                          CColor{0x20, 0x22, 0x24, 255}, CColor{0x60, 0x60, 0x60, 255}, 0, 3, false,
                                          true, 1, 0, 1);
    add(b);
    render();
    EXPECT_TRUE(b->hasBackground());
    EXPECT_EQ(b->shownColour(), 0x8bafc6u); // value 0
    b->setValue(1);
    EXPECT_EQ(b->shownColour(), 0xccccccu);
    b->setDisabled(true); // ignores input, keeps its colours
    // A press on an enabled button would toggle the value away from 1.
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(b->getValue(), 1);
    EXPECT_EQ(b->shownColour(), 0xccccccu);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Left and right are both 10, so the new width is zero and the button must lose its
        // background and draw nothing.
        b->setViewSize(CRect(10, 10, 10, 30));
    }
    CRect pending;
    // The overload that fills a rectangle returns the waiting size. The cast in the next check
    // reaches the view's own getter, which returns the size in use.
    EXPECT_EQ(b->getViewSize(pending), CRect(10, 10, 10, 30));
    EXPECT_EQ(static_cast<CView*>(b)->getViewSize(), CRect(10, 10, 90, 30)); // applied by the next draw
    // The rectangle touches neither the old nor the new size. The button still asks for an update,
    // because the waiting size can take effect only if it is drawn.
    EXPECT_TRUE(b->checkUpdate(CRect(300, 300, 310, 310)));
    auto bm = render();
    EXPECT_EQ(static_cast<CView*>(b)->getViewSize(), CRect(10, 10, 10, 30));
    EXPECT_FALSE(b->hasBackground());
    EXPECT_TRUE(inkColumns(*bm, 10, 30, [](uint32_t px) { return px != 0; }).empty());
    // Setting the value from code, the ignored press and the resize all leave the listener without
    // a report.
    EXPECT_TRUE(rec.events.empty());
}

// Collects the button masks of clicks offered as modifier clicks. Returning 1 marks a click as
// taken, so the control does not go on to treat it as its own.
struct ModifierRecorder : Recorder {
    std::vector<long> modifierClicks;
    long controlModifierClicked(CControl*, long buttons) override {
        modifierClicks.push_back(buttons);
        return 1;
    }
};

// With onPress the 1 is reported as soon as the button goes down, so a release outside still gives
// 1 and 0. Without it the report waits for the release, and outside gives a lone 0.
TEST_F(Buttons, KickButtonsReportOneThenZeroInsideAndZeroOutside) {
    struct Case {
        std::vector<CPoint> moves;
        CPoint up;
        std::vector<float> plain, onPress;
    } cases[] = {
        {{}, CPoint(20, 20), {1, 0}, {1, 0}},
        {{CPoint(200, 200), CPoint(20, 20)}, CPoint(20, 20), {1, 0}, {1, 0}},
        {{CPoint(200, 200)}, CPoint(200, 200), {0}, {1, 0}},
    };
    for (const auto& c : cases)
        for (bool onPress : {false, true}) {
            auto* b = new nStrokedTTKickButton(CRect(10, 10, 90, 30), &rec, 11, font, "UNDO", 0x8bafc6,
                                               CColor{0x60, 0x60, 0x60, 255}, CColor{0x20, 0x20, 0x20, 255}, 0, -1,
                                               15, onPress);
            add(b);
            rec.events.clear();
            EXPECT_EQ(press(20, 20), kMouseEventHandled);
            for (auto p : c.moves) move(p.h, p.v);
            release(c.up.h, c.up.v);
            EXPECT_EQ(reported(), onPress ? c.onPress : c.plain);
            EXPECT_TRUE(rec.balanced());
            clock.advance(600);
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->removeView(b);
        }
}

// With an alias tag, a right click runs the whole gesture under tag 99 in place of 11. An alias of
// -1 means there is none, and the right click reports nothing.
TEST_F(Buttons, RightClickAliasTagHoldsOnlyBetweenPressAndRelease) {
    for (long rcTag : {-1L, 99L}) {
        auto* b = new nStrokedTTKickButton(CRect(10, 10, 90, 30), &rec, 11, font, "RESET", 0x8bafc6,
                                           CColor{0x60, 0x60, 0x60, 255}, CColor{0x20, 0x20, 0x20, 255}, 0, rcTag,
                                           15, false);
        add(b);
        rec.events.clear();
        press(20, 20, kRButton);
        release(20, 20, kRButton);
        if (rcTag == -1) EXPECT_TRUE(rec.events.empty());
        else
            EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 99", "valueChanged 99 1", "valueChanged 99 0",
                                                            "endEdit 99"}));
        // A tag left at 99 would send later left clicks out under the alias.
        EXPECT_EQ(b->getTag(), 11);
        EXPECT_TRUE(rec.balanced());
        clock.advance(600);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
}

// Image 2 is for the inactive state, 1 for on and 0 for off, limited to the last image present. An
// inactive button with 2 images therefore shows 1, and an active one at value 1 with a single
// image shows 0.
TEST_F(Buttons, KickBitmapNeverReadsPastFewerThanThreeImages) {
    struct Case {
        int images;
        bool active;
        float value;
        int shown;
    } cases[] = {{3, false, 0, 2}, {3, true, 1, 1}, {3, true, 0, 0}, {2, false, 0, 1}, {1, true, 1, 0}};
    for (const auto& c : cases) {
        // The images are stacked, each 10 pixels high.
        CBitmap* strip = new CBitmap(20, 10 * c.images);
        auto* b = new nKickButton(CRect(10, 10, 30, 20), &rec, 3, 10, strip);
        // Drops the test's own reference. The strip lives on through the one the button holds.
        strip->forget();
        add(b);
        b->setActive(c.active);
        b->setValue(c.value);
        EXPECT_EQ(b->imageIndex(), c.shown);
        render(); // under ASan: no read past the strip
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
}

// While inactive the button swallows presses and leaves its label colour out of the picture; once
// active again the label is back.
TEST_F(Buttons, LabelledKickIgnoresPressesWhileInactive) {
    auto* b = new nTTLabelledKickButton(CRect(10, 10, 190, 30), &rec, 12, font, "Text", 15, 0x8bafc6, "LABEL", 14,
                                        0x4ca0df, true);
    add(b);
    b->setActive(false);
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    auto bm = render();
    EXPECT_TRUE(inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, 0x4ca0df, 30); }).empty());
    b->setActive(true);
    EXPECT_EQ(press(20, 20, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents); // left only
    EXPECT_TRUE(rec.events.empty());
    // Drawn afresh, since the earlier picture shows the inactive state.
    bm = render();
    EXPECT_FALSE(inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, 0x4ca0df, 30); }).empty());
}

// Hands out the paths it holds at the moment of the call, so a test can change them after the
// button has been built.
struct Files : iDropDataSource {
    std::vector<std::string> paths;
    void fillDropSource(DragItems& items) override {
        for (auto& p : paths) items.add(p);
    }
};
// Takes the place of the platform's drag: it notes how many items each drag carries and checks
// that the button supplies a picture for it.
struct RecordingDrag : DragDriver {
    std::vector<size_t> drags;
    int doDrag(const DragItems& items, const CPoint&, CDIB* image) override {
        drags.push_back(items.count());
        EXPECT_NE(image, nullptr);
        return 2;
    }
};

// The press lands at (20, 20). Moving to x 23 stays a click that reports 0 on release, and moving
// to x 24 or up to y 16 reaches the 4 pixels that start a drag. A drag reports -1, and its release
// adds nothing more.
TEST_F(Buttons, DragStartsAfterFourPixelsAndReportsMinusOne) {
    RecordingDrag driver;
    setDragDriver(&driver);
    Files files;
    struct Case {
        std::vector<std::string> paths;
        CPoint to;
        std::vector<size_t> drags;
        std::vector<float> reported;
    } cases[] = {
        {{"a.mid"}, CPoint(23, 20), {}, {0}},          // 3 pixels: a click, released inside
        {{"a.mid"}, CPoint(24, 20), {1}, {-1}},        // 4 pixels: a drag
        {{"a.mid", "b.mid"}, CPoint(20, 16), {2}, {-1}},
        {{}, CPoint(40, 20), {}, {}},                  // an empty source starts nothing, reports nothing
    };
    for (const auto& c : cases) {
        auto* b = new nDragButton(CRect(10, 10, 90, 30), &rec, 13, font, "DRAG", CColor{0x60, 0x60, 0x60, 255},
                                  CColor{0x20, 0x20, 0x20, 255}, 0, 15, &files);
        add(b);
        // The button keeps a pointer to files, so the paths must be in place before the press but
        // may be set after construction.
        files.paths = c.paths;
        driver.drags.clear();
        rec.events.clear();
        press(20, 20);
        move(c.to.h, c.to.v);
        release(c.to.h, c.to.v);
        EXPECT_EQ(driver.drags, c.drags);
        EXPECT_EQ(reported(), c.reported);
        // The -1 is a report to the listener; the button itself ends at 0.
        EXPECT_EQ(b->getValue(), 0);
        EXPECT_TRUE(rec.balanced());
        clock.advance(600);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
    // Released outside after no drag: nothing at all.
    auto* b = new nDragButton(CRect(10, 10, 90, 30), &rec, 13, font, "DRAG", CColor{}, CColor{}, 0, 15, nullptr);
    add(b);
    rec.events.clear();
    press(20, 20);
    move(200, 200);
    release(200, 200);
    EXPECT_EQ(reported(), std::vector<float>{});
    EXPECT_TRUE(rec.balanced());
    // The driver is a local object, so the shared pointer to it has to be cleared before the test
    // returns.
    setDragDriver(nullptr);
}

// A right click and a left click with kApple go to the listener as requests for the modifier menu
// and leave the value alone. Other left clicks toggle the value.
TEST_F(Buttons, MovieButtonTogglesAndRightClickAsksForTheModifierMenu) {
    ModifierRecorder mrec;
    CBitmap* strip = new CBitmap(20, 40);
    auto* b = new CMovieButton3(CRect(10, 10, 30, 30), &mrec, 14, strip);
    strip->forget();
    add(b);
    // Straight to the button: the frame's container offers modifier clicks to the listener first.
    auto down = [&](long buttons) {
        // Made anew for each call, because the button takes the point by reference.
        CPoint p(20, 20);
        return b->onMouseDown(p, buttons);
    };
    EXPECT_EQ(down(kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(down(kLButton | kApple), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(mrec.modifierClicks, (std::vector<long>{kRButton, kLButton | kApple}));
    EXPECT_EQ(b->getValue(), 0);
    // The modifier without a mouse button is no click, so the listener is not asked.
    EXPECT_EQ(down(kApple), kMouseEventNotImplemented);
    // Alt does not stop the toggle; it is merely remembered until the next click, which clears it
    // when Alt is not held.
    down(kLButton | kAlt);
    EXPECT_EQ(b->getValue(), 1);
    EXPECT_TRUE(b->wasAltPressed());
    down(kLButton);
    EXPECT_EQ(b->getValue(), 0);
    EXPECT_FALSE(b->wasAltPressed());
    EXPECT_TRUE(mrec.balanced());
}

} // namespace
