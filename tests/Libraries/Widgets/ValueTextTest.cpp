// The value text: drawing of its two parts, drag, wheel, reset, display mode,
// auto size, and text entry as one balanced gesture.
#include <cmath>
#include <cstring>
#include <thread>

#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/CEQText.h"
#include "Libraries/Widgets/iZoomedFrame.h"
#include "WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {

// Fixture shared by the value text tests. It builds a CTTText wired to the recorder as listener
// and to the stub editor, so a test can compare the exact sequence of edit events a gesture sends.
struct ValueText : FrameFixture {
    // Frame rectangle 100,100 - 220,120.
    CTTText* make(long tag, float step = 0, int numSteps = 0, bool toggle = false, int align = 1,
                  bool split = false, float top = 100) {
        // The arguments 1.0 and 0.1 are the coarse and the fine drag speed: the value change for
        // 400 pixels of travel. The drag tests below take their expected values from these two
        // numbers. A step and step count of 0 give a continuous text.
        auto* t = new CTTText(CRect(100, top, 220, top + 20), &rec, tag, &editor, font, align, 14, 0xFFFF0000, toggle, 1.0,
                              0.1, 0xFF0000FF, step, numSteps, split);
        t->setDefaultValue(0.5f);
        // The high maximum lets typed values such as 440 through unclamped. The stepped drag tests
        // lower it again.
        t->setMax(1000);
        return t;
    }
    // Copies the events from an index on. Take rec.events.size() before the action under test to
    // leave out what the setup sent.
    std::vector<std::string> since(size_t from) const {
        return std::vector<std::string>(rec.events.begin() + long(from), rec.events.end());
    }
};

} // namespace

TEST_F(ValueText, SteppedDragMovesWholeStepsPerThreshold) {
    // The low position leaves room for the 202 pixels of upward travel. From y 110 the same drag
    // would leave the frame and be warped back.
    auto* t = make(7, 0.5f, 4, false, 1, false, 260);
    t->setMax(2);
    add(t);
    t->setValue(0);
    press(150, 270);
    move(150, 169); // 101 pixels up: threshold 100
    EXPECT_FLOAT_EQ(t->getValue(), 0.5f);
    move(150, 119); // 50 more: nothing yet
    EXPECT_FLOAT_EQ(t->getValue(), 0.5f);
    // Travel adds up over moves: the 50 pixels that did nothing plus these 51 make 101, past the
    // threshold of 100.
    move(150, 68); // 51 more crosses the threshold again
    EXPECT_FLOAT_EQ(t->getValue(), 1.0f);
    release(150, 68);
    EXPECT_TRUE(rec.balanced());
    // Two steps fired, yet the press-to-release drag is a single gesture.
    EXPECT_EQ(rec.count("beginEdit"), 1);
}

// Step 0.5 of 4 (threshold 100 pixels): the pixels a drag gathered stay
// until a step fires, across releases and presses, on both stepped texts.
TEST_F(ValueText, SteppedDragKeepsItsPixelsAcrossPressesUntilAStepFires) {
    for (bool presetName : {false, true}) {
        SCOPED_TRACE(presetName ? "preset name" : "value text");
        CControl* t;
        if (presetName) {
            // The preset name text takes its step in the constructor and its step count through a
            // setter. With 0.5 and 4 it has the same 100 pixel threshold as the value text.
            auto* eq = new CEQText(CRect(100, 260, 220, 280), &rec, nullptr, 0.5f);
            eq->setNumSteps(4);
            t = eq;
        } else {
            t = make(7, 0.5f, 4, false, 1, false, 260);
        }
        t->setMax(2);
        add(t);
        t->setValue(0);
        // A second passes before each press, so that two presses at one spot don't pair up as a
        // double-click and open the text entry.
        clock.advance(1000);
        press(150, 270);
        move(150, 190); // 80 pixels up
        release(150, 190);
        EXPECT_FLOAT_EQ(t->getValue(), 0.0f);
        clock.advance(1000);
        press(150, 270);
        move(150, 240); // 30 more: 110 in all
        release(150, 240);
        EXPECT_FLOAT_EQ(t->getValue(), 0.5f);
        // The step emptied the count: 95 more pixels are not yet a step.
        clock.advance(1000);
        // Had the 10 pixels beyond the threshold been kept, these 95 would make 105 and fire a
        // second step.
        press(150, 270);
        move(150, 175);
        release(150, 175);
        EXPECT_FLOAT_EQ(t->getValue(), 0.5f);
        EXPECT_TRUE(rec.balanced());
        // The view tree is changed under the view lock. The text has to go before the next pass,
        // which puts another one on the same rectangle.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(t);
    }
}

TEST_F(ValueText, FineDragOf400PixelsMovesByTheFineSpeed) {
    // The drag runs from y 510 up to 110. In the fixture's own frame, which y 350 already leaves,
    // it would start outside.
    frame->setViewSize(CRect(0, 0, 400, 600));
    auto* t = make(7, 0, 0, false, 1, false, 500);
    add(t);
    t->setValue(0.2f);
    press(150, 510, kLButton | kShift);
    // Forty moves of 10 pixels add 0.0025 each, so 0.2 becomes 0.2 + 400 / 400 * 0.1 = 0.3.
    // Splitting the drag also shows that small changes are not lost between moves.
    for (int y = 500; y >= 110; y -= 10) move(150, float(y), kLButton | kShift);
    release(150, 110, kLButton | kShift);
    EXPECT_NEAR(t->getValue(), 0.3f, 1e-5);
    EXPECT_TRUE(rec.balanced());
    // Coarse: 40 pixels down is a tenth of the speed.
    clock.advance(1000);
    press(150, 510);
    move(150, 550);
    release(150, 550);
    EXPECT_NEAR(t->getValue(), 0.2f, 1e-5);
}

TEST_F(ValueText, ClickWithoutMoveIsOneGestureWithoutValueChange) {
    auto* t = make(7);
    add(t);
    t->setValue(0.2f);
    t->setDirty(false);
    EXPECT_EQ(press(150, 110), kMouseEventHandled);
    release(150, 110);
    // The whole list is compared, so a stray valueChanged between the two events would fail the
    // test too.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 7", "endEdit 7"}));
    // The pointer was hidden during the press and came back where it was.
    EXPECT_EQ(backend().pointerEvents, (std::vector<std::string>{"hide", "warp 150 110", "show"}));
}

TEST_F(ValueText, DragOutsideTheFrameWarpsBackAndRestartsFromTheStart) {
    auto* t = make(7);
    add(t);
    t->setValue(0.5f);
    press(150, 110);
    // 20 pixels up at the coarse speed add 20 / 400 = 0.05, so v is about 0.55.
    move(150, 90);
    const float v = t->getValue();
    move(150, 350); // below the frame
    // The move that leaves the frame must not change the value. It only puts the pointer back at
    // the press position.
    EXPECT_FLOAT_EQ(t->getValue(), v);
    EXPECT_EQ(backend().pointerEvents.back(), "warp 150 110");
    move(150, 100); // measured from the drag's start again
    // The pointer is taken to be at y 110 again, so y 100 means 10 pixels up. Measured from y 350
    // instead, the value would jump by 250 / 400.
    EXPECT_NEAR(t->getValue(), v + 10.0f / 400, 1e-5);
    release(150, 100);
    EXPECT_TRUE(rec.balanced());
}

namespace {
// A frame drawn zoomed: its rectangle is in window pixels, z per view unit.
struct ZoomedFrame : CFrame, iZoomedFrame {
    // At zoom 2 the frame rectangle is 800 x 600 window pixels, while views and mouse positions
    // still count in 400 x 300 units.
    ZoomedFrame(float z, Clock* c) : CFrame(CRect(0, 0, 400 * z, 300 * z), nullptr, nullptr, nullptr, c), z(z) {}
    float getViewZoom() const override { return z; }
    float z;
};
} // namespace

// The frame is 400 x 300 view units at every zoom: a move to y 320 has left
// it, one to y 290 has not, though both lie inside the zoomed window.
TEST_F(ValueText, KeepingThePointerInAZoomedFrameComparesInViewUnits) {
    // The last case is the reverse trap: at zoom 0.5 the rectangle is only 150 pixels high, yet y
    // 250 is still inside the 300 view units and must not warp.
    struct Case {
        float zoom;
        bool presetName;
        float y;
        bool warps;
    } cases[] = {{1, false, 320, true}, {2, false, 320, true},  {2, false, 290, false}, {1.5f, false, 320, true},
                 {2, true, 320, true},  {2, true, 290, false}, {0.5f, false, 250, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.zoom) + (c.presetName ? " preset name" : " value text") + " y " +
                     std::to_string(c.y));
        // Each case builds its own frame, so the mouse events go to it directly and not through
        // the fixture's press and move. It shares the fixture's clock, which keeps the presses of
        // successive cases apart.
        auto* f = new ZoomedFrame(c.zoom, &clock);
        CControl* t = c.presetName ? static_cast<CControl*>(new CEQText(CRect(100, 100, 220, 120), &rec, nullptr, 0))
                                   : make(7);
        {
            std::lock_guard<ViewLock> g(f->viewLock());
            f->addView(t);
        }
        // The warp is recorded by the backend of this frame, not by the one the fixture's
        // backend() returns.
        auto& be = static_cast<HeadlessBackend&>(f->getBackend());
        clock.advance(1000);
        CPoint p(150, 110);
        f->onMouseDown(p, kLButton);
        // Five pixels up lift the value first, so a downward move that is not warped has room to
        // show as a fall even from the minimum.
        p = CPoint(150, 105);
        f->onMouseMoved(p, kLButton);
        const float before = t->getValue();
        // The press has already recorded pointer events, so only the growth from here on tells
        // whether the next move warped.
        const size_t events = be.pointerEvents.size();
        p = CPoint(150, c.y);
        f->onMouseMoved(p, kLButton);
        if (c.warps) {
            EXPECT_FLOAT_EQ(t->getValue(), before);
            ASSERT_EQ(be.pointerEvents.size(), events + 1);
            EXPECT_EQ(be.pointerEvents.back(), "warp 150 110");
        } else {
            EXPECT_LT(t->getValue(), before);
            EXPECT_EQ(be.pointerEvents.size(), events);
        }
        f->onMouseUp(p, kLButton);
        EXPECT_TRUE(rec.balanced());
        {
            // The guard has its own scope because the lock comes from f: it must be released
            // before forget() gives up the frame.
            std::lock_guard<ViewLock> g(f->viewLock());
            f->removeAll();
        }
        f->forget();
    }
}

// With toggle on, a reset click remembers the value it replaces and the next one brings it back:
// 0.8, 0.5, 0.8 and so on.
TEST_F(ValueText, ResetTogglesBetweenDefaultAndTheValueBefore) {
    auto* t = make(7, 0, 0, true);
    add(t);
    t->setValue(0.8f);
    const float expected[] = {0.5f, 0.8f, 0.5f, 0.8f};
    for (float e : expected) {
        clock.advance(1000);
        // The result says that no move or release is wanted, so none is sent. The gesture must
        // therefore begin and end within the press, or balanced() would fail below.
        EXPECT_EQ(press(150, 110, kLButton | widgets::resetModifier), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_FLOAT_EQ(t->getValue(), e);
    }
    EXPECT_EQ(rec.count("valueChanged"), 4);
    EXPECT_TRUE(rec.balanced());
    // Never toggled from the default: both stay the default.
    auto* u = make(8, 0, 0, true);
    // The value equals the default before the first reset, so there is no other value for the
    // second reset to return to.
    u->setValue(0.5f);
    u->resetToDefault();
    EXPECT_FLOAT_EQ(u->getValue(), 0.5f);
    u->resetToDefault();
    EXPECT_FLOAT_EQ(u->getValue(), 0.5f);
    // u was never added to the frame, so the test gives up its own reference.
    u->forget();
}

// Wheel turns have no release to end them. The first turn opens the gesture, later ones join it,
// and a timer closes it once the wheel has rested.
TEST_F(ValueText, WheelStepsAreOneDeferredGesture) {
    auto* t = make(7);
    add(t);
    t->setWheelInc(10);
    t->setValue(0.5f);
    EXPECT_TRUE(wheel(150, 110, 2));
    // 2 units * speed 1.0 * increment 10 * 0.01 = 0.2, giving 0.7. The fine turn below uses speed
    // 0.1 and takes off 0.01, giving 0.69.
    EXPECT_NEAR(t->getValue(), 0.5f + 2 * 1.0f * 10 * 0.01f, 1e-5);
    clock.advance(100);
    EXPECT_TRUE(wheel(150, 110, -1, widgets::fineModifier));
    EXPECT_NEAR(t->getValue(), 0.7f - 0.1f * 10 * 0.01f, 1e-5);
    EXPECT_FALSE(wheel(50, 50, 1)); // outside
    EXPECT_EQ(rec.count("beginEdit"), 1);
    // Only 100 ms have passed between the turns, so the gesture is still open here. The 300 ms
    // below let the tick end it.
    EXPECT_EQ(rec.count("endEdit"), 0);
    clock.advance(300);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    EXPECT_EQ(rec.count("endEdit"), 1);
    EXPECT_TRUE(rec.balanced());
    // Stepped: whole steps once enough wheel units gathered.
    auto* s = make(9, 0.25f, 4);
    s->setWheelInc(25); // one unit: 1 * 25 * 0.01 * 4 = 1 step
    add(s);
    s->setValue(0);
    wheel(150, 110, 1);
    EXPECT_FLOAT_EQ(s->getValue(), 0.25f);
    wheel(150, 110, -1);
    EXPECT_FLOAT_EQ(s->getValue(), 0.0f);
}

TEST_F(ValueText, DisabledDrawsGreyedTakesNoClickAndIgnoresTheWheel) {
    auto* t = make(7);
    add(t);
    t->setDisabled(true);
    // The press is consumed without starting a drag, and the empty event list below shows that no
    // gesture was opened.
    EXPECT_EQ(press(150, 110), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(wheel(150, 110, 1));
    EXPECT_FALSE(t->wantsFocus());
    EXPECT_TRUE(rec.events.empty());
    auto bm = render();
    // inkColumns gives the columns that hold a matching pixel between two rows, so an empty result
    // means the colour was not drawn there.
    auto grey = inkColumns(*bm, 100, 120, [](uint32_t c) { return near(c, 0x8B3A0F); });
    EXPECT_FALSE(grey.empty());
    EXPECT_TRUE(inkColumns(*bm, 100, 120, reddish).empty());
}

// Disabling blocks new gestures but must not cut off a running one. If the release were refused,
// beginEdit would stay unanswered and the pointer hidden.
TEST_F(ValueText, DisabledMidDragStillEndsItsGestureAtRelease) {
    auto* t = make(7);
    add(t);
    press(150, 110);
    move(150, 100);
    t->setDisabled(true);
    move(150, 90);
    release(150, 90);
    EXPECT_TRUE(rec.balanced());
    EXPECT_EQ(backend().pointerEvents.back(), "show");
    EXPECT_EQ(backend().getPointerCount(), 0);
}

// Once its container is hidden the text can't count on a release, so the hiding itself has to end
// the edit and show the pointer.
TEST_F(ValueText, ContainerHiddenMidDragEndsTheGesture) {
    auto* box = new CGViewContainer(CRect(0, 0, 400, 300), frame);
    auto* t = make(7);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        box->addView(t);
        frame->addView(box);
    }
    press(150, 110);
    move(150, 100);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        box->setHidden(true);
    }
    EXPECT_TRUE(rec.balanced());
    EXPECT_EQ(backend().getPointerCount(), 0);
    release(150, 100);
    EXPECT_TRUE(rec.balanced());
    // The late release finds no gesture and must not send a second endEdit.
    EXPECT_EQ(rec.count("endEdit"), 1);
}

TEST_F(ValueText, SplitDrawingPutsNumberAndUnitInTheirColours) {
    editor.values[7] = 440.0f;
    for (int align : {0, 1, 2}) {
        auto* t = make(7, 0, 0, false, align, true);
        add(t);
        t->setValue(0); // the stub ignores the value: "0.00 Hz"
        editor.fixedText = "440.0 Hz";
        t->setValue(1);
        auto bm = render();
        auto red = inkColumns(*bm, 100, 120, reddish), blue = inkColumns(*bm, 100, 120, bluish);
        ASSERT_FALSE(red.empty()) << align;
        ASSERT_FALSE(blue.empty()) << align;
        // The order must hold for all three alignments. The two checks below add that left-aligned
        // ink starts within 2 pixels of the edge at 100 and right-aligned ink ends within 4 of the
        // one at 220.
        EXPECT_LT(red.back(), blue.front()) << "number before unit, align " << align;
        if (align == 0) {
            EXPECT_LE(red.front(), 102);
        }
        if (align == 2) {
            EXPECT_GE(blue.back(), 216);
        }
        editor.fixedText = "1:440.0 Hz"; // drawn in one piece
        t->setValue(2);
        bm = render();
        // Splitting is on for this text, but the colon keeps it whole, so nothing appears in the
        // unit colour.
        EXPECT_TRUE(inkColumns(*bm, 100, 120, bluish).empty()) << align;
        editor.fixedText.clear();
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(t);
    }
    // splitText gets one size for both buffers, so the two arrays must be equally long.
    char number[256], unit[256];
    auto* t = make(7);
    editor.fixedText = "-1,5.0 cents";
    t->setValue(0);
    t->splitText(number, unit, sizeof number);
    // The number part takes the leading sign, digits, comma and point. The unit starts at the
    // first other character and keeps its space.
    EXPECT_STREQ(number, "-1,5.0");
    EXPECT_STREQ(unit, " cents");
    t->setHideUnit(true);
    t->splitText(number, unit, sizeof number);
    EXPECT_STREQ(unit, "");
    // With no leading digit the whole text would count as unit, and hiding the unit is still on
    // from above. Without the swap the text would vanish.
    editor.fixedText = "Off";
    t->setValue(0);
    t->splitText(number, unit, sizeof number);
    EXPECT_STREQ(number, "Off"); // an empty number part takes the unit's place, hidden unit or not
    t->forget();
}

TEST_F(ValueText, StateColoursLearnOverLinkedDisabledOverBoth) {
    auto* t = make(7);
    add(t);
    struct Case {
        bool linked, learn, disabled;
        uint32_t colour;
    } cases[] = {{true, false, false, 0x858132}, {true, true, false, 0x489660}, {true, true, true, 0x8B3A0F}};
    // The flags add up from case to case: the lower-ranking ones stay on, so each colour shows
    // that the newest flag wins over the others.
    for (auto& c : cases) {
        t->setLinked(c.linked);
        t->setMIDILearn(c.learn);
        t->setDisabled(c.disabled);
        auto bm = render();
        EXPECT_FALSE(inkColumns(*bm, 100, 120, [&](uint32_t px) { return near(px, c.colour); }).empty()) << c.colour;
    }
}

TEST_F(ValueText, DisplayModeFlipAndAutoSize) {
    auto* t = make(7);
    add(t);
    editor.values[7] = 0.25f;
    t->setValue(0.25f);
    EXPECT_STREQ(t->getText(), "0.25 Hz");
    // The flip is a click with both modifiers. It must not count as an edit, which the empty event
    // list at the end of the test confirms.
    press(150, 110, kLButton | kShift | kControl);
    EXPECT_EQ(t->getDisplayMode(), 1);
    EXPECT_STREQ(t->getText(), "25.0%");
    t->setDisplayMode(0);
    t->setAutoSize(true);
    CRect area;
    t->getMouseableArea(area);
    EXPECT_LT(area.width(), 120);
    // The text rectangle runs from 100 to 220, so an area centred in it has edges that add up to
    // 320.
    EXPECT_NEAR(area.left + area.right, 320, 1); // centred
    clock.advance(1000);
    // The point lies inside the view's rectangle but outside the fitted area, so the press is left
    // unhandled.
    EXPECT_EQ(press(101, 101), kMouseEventNotHandled); // outside the text
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(ValueText, EntryTypedAndCommittedIsOneGesture) {
    auto* t = make(7);
    add(t);
    editor.values[7] = 1.5f;
    t->setValue(1.5f);
    dblclick(150, 110); // its first click is a click: one gesture of its own
    ASSERT_TRUE(t->isOpen());
    // The third event belongs to the open entry. Its endEdit comes only when the entry closes.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 7", "endEdit 7", "beginEdit 7"}));
    EXPECT_EQ(t->getEntryText(), "1.50"); // the entry text, number only
    EXPECT_EQ(t->getSelectionAnchor(), 0u);  // opened selected
    // Anchor 0 and caret 4 select all of "1.50", which is why typing replaces it.
    EXPECT_EQ(t->getCaret(), 4u);
    type("440"); // replaces the selection
    size_t from = rec.events.size();
    key(VKEY_RETURN);
    EXPECT_FALSE(t->isOpen());
    // The text goes out through setParameterText while the gesture is still open, and no
    // valueChanged is sent. The display then shows the new value with its unit again.
    EXPECT_EQ(since(from), (std::vector<std::string>{"setParameterText 7 \"440\" 0", "endEdit 7"}));
    EXPECT_FLOAT_EQ(t->getValue(), 440.0f);
    EXPECT_STREQ(t->getText(), "440.00 Hz");
    EXPECT_TRUE(rec.balanced());
}

TEST_F(ValueText, EntryEndedWithoutCommitSendsNothingButStaysBalanced) {
    auto* t = make(7);
    add(t);
    editor.values[7] = 2.0f;
    t->setValue(2.0f);
    enum How { Escape, Unchanged, ClickOutside };
    for (How how : {Escape, Unchanged, ClickOutside}) {
        // The three endings share one text, so the list is emptied to let each pass compare the
        // same four events: one pair for the first click and one for the entry.
        rec.events.clear();
        clock.advance(1000);
        dblclick(150, 110);
        ASSERT_TRUE(t->isOpen()) << how;
        // For Escape and the outside click the typed 9 has to be thrown away. Without typing,
        // Return finds the entry text unchanged and sends nothing.
        if (how != Unchanged) type("9");
        if (how == Escape) {
            EXPECT_EQ(key(VKEY_ESCAPE), 1);
        }
        if (how == Unchanged) key(VKEY_RETURN);
        if (how == ClickOutside) {
            clock.advance(1000);
            press(10, 10);
            release(10, 10);
        }
        EXPECT_FALSE(t->isOpen()) << how;
        EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 7", "endEdit 7", "beginEdit 7", "endEdit 7"}))
            << how;
        EXPECT_STREQ(t->getText(), "2.00 Hz") << how;
        EXPECT_FLOAT_EQ(t->getValue(), 2.0f);
    }
}

TEST_F(ValueText, TabOpensTheNextValueTextFilledFromItsTagText) {
    auto* a = make(7);
    auto* b = new CTTText(CRect(100, 150, 220, 170), &rec, 8, &editor, font, 1, 14, 0xFFFF0000, false, 1.0, 0.1,
                          0xFF0000FF, 0, 0, false);
    add(a);
    add(b);
    editor.values[7] = 1;
    editor.values[8] = 3.25f;
    a->setValue(1);
    b->setValue(3.25f);
    dblclick(150, 110);
    type("5");
    key(VKEY_TAB);
    EXPECT_FALSE(a->isOpen());
    ASSERT_TRUE(b->isOpen());
    EXPECT_EQ(b->getEntryText(), "3.25");
    EXPECT_EQ(b->getSelectionAnchor(), 0u);
    EXPECT_EQ(b->getCaret(), 4u);
    // Tab commits and closes the first entry before the next one opens, so the gestures of tags 7
    // and 8 don't overlap.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 7", "endEdit 7", "beginEdit 7",
                                                    "setParameterText 7 \"5\" 0", "endEdit 7", "beginEdit 8"}));
    // The second entry holds an open gesture, which must end before the balance is checked.
    key(VKEY_ESCAPE);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(ValueText, NoTextEntryAndLongTexts) {
    auto* t = make(7);
    add(t);
    t->setNoTextEntry(true);
    dblclick(150, 110);
    EXPECT_FALSE(t->isOpen());
    EXPECT_TRUE(rec.balanced());
    // A display text longer than the buffer is cut at a character boundary.
    std::string longText;
    for (int i = 0; i < 200; ++i) longText += "\xC3\xA9"; // 400 bytes of é
    editor.fixedText = longText;
    t->setValue(0);
    // Each character here takes two bytes, so 254 bytes are 127 whole ones. A cut at 255 would
    // leave half a character at the end.
    EXPECT_EQ(std::strlen(t->getText()), 254u);
    auto bm = render();
}
