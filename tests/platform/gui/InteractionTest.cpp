// Event dispatch of a frame: capture by mouse results, modifier presses, focus,
// key order, Tab order, hover, double-clicks and views removed by their handlers.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

// Points at the running test's log. It is null outside a fixture test, and note then drops its
// text instead of writing to a dead vector.
std::vector<std::string>* gLog = nullptr;
void note(const std::string& s) {
    if (gLog) gLog->push_back(s);
}

// A control that logs each event it gets as its name plus a suffix, so one list shows both who was
// called and in what order. Tests steer it through downResult, keyResult and onDown.
class Probe : public CControl {
public:
    Probe(const std::string& name, const CRect& r, CMouseEventResult down = kMouseEventHandled,
          CControlListener* l = nullptr)
        : CControl(r, l), name(name), downResult(down) {}
    CMouseEventResult onMouseDown(CPoint& p, const long& b) override {
        note(name + ".down" + (b & kDoubleClick ? "+dbl" : ""));
        lastPoint = p;
        // Runs after the note and the point are stored, so the press is on record even if the
        // handler removes this view. downResult is read afterwards, and onDown is itself a member,
        // so the probe has to outlive the whole call.
        if (onDown) onDown();
        return downResult;
    }
    CMouseEventResult onMouseUp(CPoint&, const long&) override {
        note(name + ".up");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint& p, const long&) override {
        note(name + ".move");
        lastMove = p;
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseEntered(CPoint&, const long&) override {
        note(name + ".enter");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseExited(CPoint&, const long&) override {
        note(name + ".exit");
        return kMouseEventHandled;
    }
    long onKeyDown(VstKeyCode&) override {
        note(name + ".key");
        return keyResult;
    }
    void takeFocus() override { note(name + ".take"); }
    void looseFocus() override { note(name + ".loose"); }

    std::string name;
    CMouseEventResult downResult;
    // -1 says the key was not used, so the frame goes on to the next candidate; a test sets 1 to
    // stop it here.
    long keyResult = -1;
    CPoint lastPoint, lastMove;
    std::function<void()> onDown;
};

// Logs the listener calls into the same list as the probes, which makes their order relative to
// the control's own events testable.
class LoggingListener : public CControlListener {
public:
    void valueChanged(CControl*) override { note("valueChanged"); }
    long controlModifierClicked(CControl*, long button) override {
        note("modifier:" + std::to_string(button));
        return take;
    }
    // The answer to a modifier press: 1 keeps the press from the control, 0 lets it through.
    long take = 1;
};

// Gives each test a 200 x 100 frame on a clock that moves only when advanced, so double-click
// timing does not depend on how fast the test runs.
struct Fixture : ::testing::Test {
    std::vector<std::string> log;
    ManualClock clock{1000};
    CFrame* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr, nullptr, &clock);
    void SetUp() override { gLog = &log; }
    void TearDown() override {
        // The frame goes while the log is still attached, so a probe that notes something during
        // teardown writes to a live vector.
        frame->forget();
        gLog = nullptr;
    }
    void press(CCoord x, CCoord y, long b = kLButton) {
        CPoint p(x, y);
        frame->onMouseDown(p, b);
    }
    // The left button is passed as held, so without a capture such a move yields enter and exit
    // entries but no ".move". Tests that need a move with no button call the frame directly.
    void move(CCoord x, CCoord y) {
        CPoint p(x, y);
        frame->onMouseMoved(p, kLButton);
    }
    void release(CCoord x, CCoord y) {
        CPoint p(x, y);
        frame->onMouseUp(p, kLButton);
    }
    long key(unsigned char virt, unsigned char mod = 0) {
        // The code goes into the virtual-key field even for a letter such as 'x'; the character
        // field stays 0.
        VstKeyCode k{0, virt, mod};
        return frame->onKeyDown(k);
    }
};

} // namespace

TEST_F(Fixture, MouseResultsDecideCapture) {
    struct Case {
        CMouseEventResult result;
        bool captures;
    } cases[] = {{kMouseEventNotImplemented, false},
                 {kMouseEventHandled, true},
                 {kMouseEventNotHandled, false},
                 {kMouseDownEventHandledButDontNeedMovedOrUpEvents, false}};
    for (auto c : cases) {
        log.clear();
        // Steps past the 500 ms double-click limit; otherwise a press on the same spot as in the
        // case before could be logged as "a.down+dbl".
        clock.advance(1000);
        auto* v = new Probe("a", CRect(10, 10, 50, 50), c.result);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(v);
        press(20, 20);
        move(30, 30);
        release(30, 30);
        std::vector<std::string> want = {"a.down"};
        // Without capture the move only hovers; after a release the hover follows.
        if (c.captures) want.insert(want.end(), {"a.move", "a.up", "a.enter"});
        else want.insert(want.end(), {"a.enter"});
        EXPECT_EQ(log, want) << "result " << c.result;
        // Leaves the frame empty, so the next case's probe is the only view under the pointer.
        frame->removeView(v);
    }
}

// Views added later lie on top, so the search runs from disabled down to bottom. The disabled and
// hidden probes are passed over without a call, refusing is asked and declines, and bottom takes
// the press.
TEST_F(Fixture, TopmostVisibleEnabledChildThatAcceptsGetsThePress) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* bottom = new Probe("bottom", CRect(0, 0, 100, 100));
    auto* refusing = new Probe("refusing", CRect(0, 0, 100, 100), kMouseEventNotHandled);
    auto* hidden = new Probe("hidden", CRect(0, 0, 100, 100));
    auto* disabled = new Probe("disabled", CRect(0, 0, 100, 100));
    frame->addView(bottom);
    frame->addView(refusing);
    frame->addView(hidden);
    frame->addView(disabled);
    hidden->setVisible(false);
    disabled->setMouseEnabled(false);
    press(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"refusing.down", "bottom.down"}));
}

TEST_F(Fixture, NestedPointsAreInTheParentsCoordinates) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* box = new CViewContainer(CRect(50, 20, 150, 90));
    frame->addView(box);
    auto* inner = new Probe("inner", CRect(10, 10, 30, 30));
    box->addView(inner);
    press(65, 35);
    ASSERT_EQ(log, (std::vector<std::string>{"inner.down"}));
    // The box starts at 50, 20, so the press at 65, 35 arrives as 15, 15. Relative to the probe's
    // own corner it would have been 5, 5.
    EXPECT_EQ(inner->lastPoint, CPoint(15, 15));
    CPoint p(0, 0);
    inner->localToFrame(p);
    // The probe's local origin is its parent's: 0, 0 maps to the box corner 50, 20 and not to the
    // probe's corner 60, 30.
    EXPECT_EQ(p, CPoint(50, 20));
}

// A bare left press goes straight to the control. The other button combinations are put to the
// listener first, and its answer decides whether the control sees them: the right button is
// stopped with take 1 and passes with take 0.
TEST_F(Fixture, ModifierPressesAskTheListenerFirst) {
    LoggingListener listener;
    struct Case {
        long buttons;
        long take;
        bool reachesControl;
    } cases[] = {{kLButton, 1, true},           {kRButton, 1, false},          {kLButton | kShift, 1, false},
                 {kLButton | kControl, 1, false}, {kLButton | kAlt, 1, false},  {kLButton | kApple, 1, false},
                 {kRButton, 0, true},           {kLButton | kShift, 0, true}};
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* c = new Probe("c", CRect(0, 0, 50, 50), kMouseEventHandled, &listener);
    frame->addView(c);
    for (auto tc : cases) {
        log.clear();
        listener.take = tc.take;
        clock.advance(1000);
        press(5, 5, tc.buttons);
        // Ends any capture the press began, so the next case starts with no button held.
        release(5, 5);
        // rfind from position 0 tests for a prefix. Looking only at the first entry also proves
        // that the listener was asked before the control got "c.down".
        bool asked = !log.empty() && log[0].rfind("modifier:", 0) == 0;
        EXPECT_EQ(asked, tc.buttons != kLButton) << tc.buttons;
        bool reached = std::find(log.begin(), log.end(), "c.down") != log.end();
        EXPECT_EQ(reached, tc.reachesControl) << tc.buttons;
    }
}

// x 10 lies in field and x 120 in other. Without an open entry even a press on the focused field
// takes its focus away; with field as the open entry a press inside it keeps the focus, and one on
// other still clears it.
TEST_F(Fixture, EveryPressClearsTheFocusExceptInsideTheOpenEntry) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* field = new Probe("field", CRect(0, 0, 50, 20));
    auto* other = new Probe("other", CRect(100, 0, 150, 20));
    frame->addView(field);
    frame->addView(other);
    struct Case {
        bool entryOpen;
        CCoord x;
        bool focusKept;
    } cases[] = {{false, 10, false}, {false, 120, false}, {true, 10, true}, {true, 120, false}};
    for (auto c : cases) {
        frame->setFocusView(field);
        // Set in every case, null included, so that no case inherits the entry of the one before.
        frame->setOpenEntry(c.entryOpen ? field : nullptr);
        clock.advance(1000);
        press(c.x, 5);
        release(c.x, 5);
        EXPECT_EQ(frame->getFocusView() == field, c.focusKept) << c.entryOpen << " " << c.x;
    }
}

TEST_F(Fixture, KeysGoToFocusEntryModalThenVisibleChildrenThenTab) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 10, 10));
    auto* hiddenBox = new CViewContainer(CRect(20, 0, 60, 10));
    auto* inHidden = new Probe("inHidden", CRect(0, 0, 10, 10));
    auto* b = new Probe("b", CRect(70, 0, 80, 10));
    frame->addView(a);
    frame->addView(hiddenBox);
    hiddenBox->addView(inHidden);
    frame->addView(b);
    hiddenBox->setVisible(false);

    // No view has the focus and both visible probes answer -1, so the key is offered to each in
    // turn and the frame reports it unused.
    EXPECT_EQ(key('x'), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"a.key", "b.key"})); // the hidden container is skipped

    log.clear();
    frame->setFocusView(b);
    frame->setOpenEntry(a);
    // Setting the focus logged "b.take"; a second clear leaves only what the key causes.
    log.clear();
    key('x');
    // The focus view b comes first, then the open entry a, then the walk over the visible children
    // asks a and b once more. Views already asked are not skipped in that walk.
    EXPECT_EQ(log, (std::vector<std::string>{"b.key", "a.key", "a.key", "b.key"}));

    log.clear();
    // The first view to answer 1 ends the dispatch, and its answer becomes the frame's result.
    b->keyResult = 1;
    EXPECT_EQ(key('x'), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"b.key"}));
}

TEST_F(Fixture, TabMovesTheFocusInTreeOrderAndShiftTabBack) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 10, 10));
    auto* box = new CViewContainer(CRect(20, 0, 60, 10));
    auto* b = new Probe("b", CRect(0, 0, 10, 10));
    auto* hidden = new Probe("hidden", CRect(70, 0, 80, 10));
    auto* c = new Probe("c", CRect(90, 0, 99, 10));
    auto* noFocus = new Probe("noFocus", CRect(100, 0, 110, 10));
    // noFocus is left out on purpose: it is visible, yet Tab must pass it by.
    for (auto* p : {a, b, hidden, c}) p->setWantsFocus(true);
    frame->addView(a);
    frame->addView(box);
    box->addView(b);
    frame->addView(hidden);
    frame->addView(c);
    frame->addView(noFocus);
    hidden->setVisible(false);
    std::vector<CView*> seen;
    // With no focus to begin with, the first Tab lands on a. The next goes into the box to b, the
    // third skips hidden and reaches c, and the fourth wraps round to a, because noFocus never
    // asked for the focus.
    for (int i = 0; i < 4; ++i) {
        key(VKEY_TAB);
        seen.push_back(frame->getFocusView());
    }
    EXPECT_EQ(seen, (std::vector<CView*>{a, b, c, a}));
    // Going back from the first view wraps to the last one that can take the focus, c.
    key(VKEY_TAB, MODIFIER_SHIFT);
    EXPECT_EQ(frame->getFocusView(), c);
}

TEST_F(Fixture, KeysOffReachOnlyFocusEntryAndModalView) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 10, 10));
    auto* b = new Probe("b", CRect(70, 0, 80, 10));
    for (auto* p : {a, b}) p->setWantsFocus(true);
    frame->addView(a);
    frame->addView(b);
    frame->setKeysEnabled(false);
    struct Case {
        CView* focus;
        CView* entry;
        unsigned char virt;
        std::vector<std::string> log;
        CView* focusAfter;
    };
    const Case cases[] = {
        {nullptr, nullptr, 'x', {}, nullptr},       // no broadcast to the children
        {nullptr, nullptr, VKEY_TAB, {}, nullptr},  // no focus walk: the host keeps Tab
        {b, nullptr, 'x', {"b.key"}, b},
        {a, a, VKEY_TAB, {"a.key", "a.loose", "b.take"}, b}, // an open entry still moves on
    };
    // In the last case a is both focus and open entry yet logs "a.key" once. It refuses Tab, so
    // the focus moves on to b, which is logged as "a.loose" and then "b.take".
    for (const Case& c : cases) {
        frame->setFocusView(c.focus);
        frame->setOpenEntry(c.entry);
        // The two setters log focus changes of their own, which are not part of the expected
        // lists.
        log.clear();
        // A Tab that moves the focus counts as used and gives 1; in the other cases the focus
        // stays and the result is -1.
        EXPECT_EQ(key(c.virt), c.focusAfter != c.focus ? 1 : -1) << int(c.virt);
        EXPECT_EQ(log, c.log) << int(c.virt);
        EXPECT_EQ(frame->getFocusView(), c.focusAfter);
    }
    // The last case left b focused and a as the entry. Both would be asked ahead of the children
    // and lengthen the list checked below.
    frame->setOpenEntry(nullptr);
    frame->setFocusView(nullptr);
    frame->setKeysEnabled(true);
    log.clear();
    key('x');
    EXPECT_EQ(log, (std::vector<std::string>{"a.key", "b.key"}));
}

TEST_F(Fixture, HoverExitsTheOldViewBeforeEnteringTheNew) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 50, 50));
    auto* box = new CViewContainer(CRect(100, 0, 200, 100));
    auto* inner = new Probe("inner", CRect(0, 0, 50, 50));
    frame->addView(a);
    frame->addView(box);
    box->addView(inner);
    move(10, 10);
    // Still inside a, so the hovered view does not change and nothing is logged.
    move(20, 20);
    move(110, 10);
    move(190, 90); // the box itself
    // The pointer was already over the bare box with no view hovered, so leaving the window adds
    // no further exit.
    frame->onMouseLeft();
    EXPECT_EQ(log, (std::vector<std::string>{"a.enter", "a.exit", "inner.enter", "inner.exit"}));
    EXPECT_EQ(frame->getMouseOverView(), nullptr);
}

TEST_F(Fixture, MovesWithNoButtonReachTheViewUnderThePointer) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 50, 50));
    auto* box = new CViewContainer(CRect(100, 0, 200, 100));
    auto* inner = new Probe("inner", CRect(10, 10, 60, 60));
    frame->addView(a);
    frame->addView(box);
    box->addView(inner);
    // Passes no button by default, unlike the fixture's move, so the view under the pointer gets
    // moves as well as enter and exit.
    auto hover = [&](CCoord x, CCoord y, long buttons = 0) {
        CPoint p(x, y);
        frame->onMouseMoved(p, buttons);
    };
    hover(10, 10);
    hover(20, 20, kShift); // modifiers are no button
    hover(130, 40);        // in the parent's coordinates, as presses are
    // The box starts at 100, 0, so 130, 40 on the frame becomes 30, 40.
    EXPECT_EQ(inner->lastMove, CPoint(30, 40));
    hover(190, 90);        // the box itself: nothing under the pointer takes it
    EXPECT_EQ(log, (std::vector<std::string>{"a.enter", "a.move", "a.move", "a.exit", "inner.enter", "inner.move",
                                             "inner.exit"}));
    // A press the view keeps: its moves go to it alone, wherever the pointer is.
    log.clear();
    press(20, 20);
    hover(130, 40);
    release(130, 40);
    // No view was hovered before this press, so a has neither an enter nor an exit here. The hover
    // stays as it was during the capture, and the release over inner brings it up to date with
    // "inner.enter".
    EXPECT_EQ(log, (std::vector<std::string>{"a.down", "a.move", "a.up", "inner.enter"}));
    // A button held that no view took only hovers.
    log.clear();
    // Inner is still hovered after the release, which is why the list begins with its exit.
    frame->onMouseLeft();
    hover(20, 20, kLButton);
    EXPECT_EQ(log, (std::vector<std::string>{"inner.exit", "a.enter"}));
    // Under a modal view only its tree follows the pointer.
    log.clear();
    auto* modal = new Probe("modal", CRect(140, 50, 190, 90));
    frame->setModalView(modal);
    // This point is over a but outside modal, so a gets no move and nothing is entered.
    hover(25, 25);
    hover(150, 60);
    EXPECT_EQ(log, (std::vector<std::string>{"a.exit", "modal.enter", "modal.move"}));
    frame->setModalView(nullptr);
}

// Both limits are inclusive: 500 ms and 4 pixels still make a double-click, while 501 ms or 5
// pixels make a plain second press.
TEST_F(Fixture, DoubleClickNeedsBothTimeAndDistance) {
    struct Case {
        uint64_t dt;
        CCoord dx;
        bool dbl;
    } cases[] = {{499, 0, true}, {500, 0, true}, {501, 0, false}, {100, 3, true}, {100, 4, true}, {100, 5, false}};
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 100, 100));
    frame->addView(a);
    for (auto c : cases) {
        // Ten seconds keep the last press of one case from pairing with the first press of the
        // next.
        clock.advance(10000);
        log.clear();
        press(20, 20);
        release(20, 20);
        clock.advance(c.dt);
        press(20 + c.dx, 20);
        release(20 + c.dx, 20);
        std::vector<std::string> downs;
        for (auto& e : log)
            if (e.rfind("a.down", 0) == 0) downs.push_back(e);
        // Fatal on a mismatch, because the next check indexes the second press.
        ASSERT_EQ(downs.size(), 2u);
        EXPECT_EQ(downs[1], c.dbl ? "a.down+dbl" : "a.down") << c.dt << " " << c.dx;
    }
    // A third quick press is a new first press.
    log.clear();
    clock.advance(100);
    press(20, 20);
    EXPECT_EQ(log[0], "a.down");
}

TEST_F(Fixture, HandlerRemovingItsOwnContainerIsSafe) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* box = new CViewContainer(CRect(0, 0, 100, 100));
    auto* a = new Probe("a", CRect(0, 0, 50, 50));
    frame->addView(box);
    box->addView(a);
    frame->setFocusView(a);
    // The handler destroys the tree it is being called from. Writing to a's name afterwards
    // touches memory that must still belong to a living probe.
    a->onDown = [this, box, a] {
        frame->removeView(box); // frees box; a lives until its handler returns
        a->name = "still";
    };
    press(10, 10);
    EXPECT_EQ(frame->getNbViews(), 0);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    release(10, 10); // no capture left behind
    move(10, 10);
    // The press was noted before the rename. Had the release or the move still reached the probe,
    // the list would end in "still.up" or "still.move".
    EXPECT_EQ(log.back(), "a.down");
}

TEST_F(Fixture, LooseFocusMessageIsRecognisedByIdentity) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 50, 50));
    frame->addView(a);
    frame->setFocusView(a);
    // The copy has its own address, so a match by pointer tells it from kMsgLooseFocus whatever
    // its text is.
    std::string copy = "LooseFocus";
    frame->notify(a, copy.c_str());
    EXPECT_EQ(frame->getFocusView(), a);
    frame->notify(a, kMsgLooseFocus);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"a.take", "a.loose"}));
    // The frame is a container and acknowledges the question; a plain control must give some other
    // answer.
    EXPECT_EQ(frame->notify(nullptr, kMsgCheckIfViewContainer), kMessageNotified);
    EXPECT_NE(a->notify(nullptr, kMsgCheckIfViewContainer), kMessageNotified);
}

TEST_F(Fixture, ModalViewTakesPressesAndKeys) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new Probe("a", CRect(0, 0, 200, 100));
    auto* modal = new Probe("modal", CRect(50, 20, 100, 60));
    frame->addView(a);
    frame->setModalView(modal);
    // Lands on a but outside modal, so it is dropped: neither view logs it.
    press(10, 10);
    press(60, 30);
    move(61, 31);
    release(61, 31);
    key('x');
    // The probe answers -1 to the key, and still the key is not passed on to a under the modal
    // view.
    EXPECT_EQ(log, (std::vector<std::string>{"modal.down", "modal.move", "modal.up", "modal.key"}));
    frame->setModalView(nullptr);
    EXPECT_EQ(frame->getNbViews(), 1);
}

TEST_F(Fixture, ControlValueDirtyContract) {
    LoggingListener listener;
    // Lives on the stack and is never added to a frame, so no frame owns it and it needs no
    // forget.
    CControl c(CRect(0, 0, 10, 10), &listener, 7);
    c.setValue(0.25f);
    EXPECT_TRUE(c.isDirty());
    c.setDirty(false);
    EXPECT_FALSE(c.isDirty());
    // Clearing the mark leaves the old value equal to the current one; the later setDirty(true)
    // shows that a control can be dirty with no change of value.
    EXPECT_EQ(c.getOldValue(), 0.25f);
    c.setDirty(true);
    EXPECT_TRUE(c.isDirty());
    c.setDirty(false);
    c.setValue(2);
    // Pulls the value back into range: 2 becomes 1. That still differs from the old value 0.25, so
    // the control stays dirty.
    c.bounceValue();
    EXPECT_EQ(c.getValue(), 1.0f);
    EXPECT_TRUE(c.isDirty());
    c.setDefaultValue(0.5f);
    // A plain left press does not restore the default; with kControl added it does, and the value
    // becomes 0.5.
    EXPECT_FALSE(c.checkDefaultValue(kLButton));
    EXPECT_TRUE(c.checkDefaultValue(kLButton | kControl));
    EXPECT_EQ(c.getValue(), 0.5f);
    EXPECT_TRUE(c.isTypeOf("CControl"));
    EXPECT_TRUE(c.isTypeOf("CView"));
    EXPECT_FALSE(c.isTypeOf("CFrame"));
}

// A view marks itself dirty from a thread that holds no view lock (an idle
// hand-over refreshing it) while the drawing thread's passes read and clear
// the mark (ThreadSanitizer in CI); a mark set after the last pass is drawn.
TEST_F(Fixture, DirtyMarksFromAnotherThreadMeetTheDrawingPasses) {
    constexpr int kMarks = 2000;
    auto* v = new Probe("v", CRect(10, 10, 20, 20));
    {
        // The lock covers only the adding and is released before the thread starts, since the
        // marks and the passes below are made without the test holding it.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(v);
    }
    std::thread marker([&] {
        for (int i = 0; i < kMarks; ++i) v->setDirty(true);
    });
    for (int i = 0; i < kMarks; ++i) frame->update();
    // Joined before the count is read, so no mark can arrive between the two readings.
    marker.join();
    // The cast is unchecked; it relies on the fixture passing no backend, which gives the frame
    // the headless one.
    auto& backend = static_cast<HeadlessBackend&>(frame->getBackend());
    // How many passes presented during the race varies from run to run, so only the growth is
    // compared. A mark left over by the thread and the new one are drawn together in one pass.
    const int presents = backend.presents;
    v->setDirty(true);
    frame->update();
    EXPECT_EQ(backend.presents, presents + 1);
    EXPECT_FALSE(v->isDirty());
}

TEST(FrameQueue, RunOnUiFromOtherThreadsRunsUnderTheViewLock) {
    auto* frame = new CFrame(CRect(0, 0, 10, 10), nullptr, nullptr);
    int ran = 0;
    bool locked = true;
    // The queued functions refer to this test's locals, so the queue has to be emptied before the
    // test returns. They run in processUiQueue on this thread, which is why a plain counter is
    // enough.
    std::thread t([&] {
        for (int i = 0; i < 100; ++i)
            frame->runOnUi([&] {
                ++ran;
                locked = locked && frame->viewLock().heldByCurrentThread();
            });
    });
    t.join();
    EXPECT_EQ(frame->processUiQueue(), 100);
    EXPECT_EQ(ran, 100);
    EXPECT_TRUE(locked);
    // The lock is held only while the queue runs and is given back afterwards.
    EXPECT_FALSE(frame->viewLock().heldByCurrentThread());
    frame->forget();
}

TEST_F(Fixture, ChangesInvalidateTheirFrameRegion) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* box = new CViewContainer(CRect(50, 20, 150, 90));
    frame->addView(box);
    auto* v = new Probe("v", CRect(10, 10, 20, 20));
    box->addView(v);
    CBitmap target(200, 100);
    // Adding the views left regions to redraw; a full render clears them, so what follows comes
    // from v alone.
    frame->renderToDIB(target);
    EXPECT_TRUE(frame->getInvalidRect().isEmpty());
    auto& backend = static_cast<HeadlessBackend&>(frame->getBackend());
    // The backend keeps its own record of what it was told, and this has to be emptied separately
    // from the frame's region.
    backend.invalid = CRect();
    v->invalid();
    // The probe's 10, 10 to 20, 20 is shifted by the box corner 50, 20.
    EXPECT_EQ(frame->getInvalidRect(), CRect(60, 30, 70, 40));
    EXPECT_EQ(backend.invalid, CRect(60, 30, 70, 40));
    frame->update();
    // Exactly one: the earlier render into the bitmap did not present anything to the window.
    EXPECT_EQ(backend.presents, 1);
    EXPECT_TRUE(frame->getInvalidRect().isEmpty());
}

// Headless, pointer requests and cursor changes are kept in one ordered list;
// setting the cursor it already shows records nothing.
TEST_F(Fixture, HeadlessFrameRecordsPointerAndCursorChangesInOrder) {
    auto& backend = static_cast<HeadlessBackend&>(frame->getBackend());
    frame->setCursor(kCursorHSize);
    frame->setCursor(kCursorHSize);
    frame->showPointer(false);
    frame->setPointerPosition(CPoint(12, 34));
    frame->setCursor(kCursorDefault);
    frame->showPointer(true);
    // Six calls leave five entries, because the repeated kCursorHSize is not recorded.
    EXPECT_EQ(backend.pointerEvents,
              (std::vector<std::string>{"cursor 2", "hide", "warp 12 34", "cursor 0", "show"}));
    EXPECT_EQ(backend.cursor, kCursorDefault);
}
