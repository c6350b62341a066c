// Option menu and text field models, the stock controls' presses and forms,
// and the editor kit's registration with its effect.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <cstring>
#include <mutex>
#include <typeinfo>
#include <string>

#include "platform/gui/AEffGUIEditor.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/PngImage.h"
#include "platform/gui/CTextEdit.h"
#include "platform/gui/StockControls.h"
#include "platform/vst2/AudioEffectX.h"

using namespace VSTGUI;

namespace {

// Counts the edit notifications that controls send. A test clears one count, or assigns a fresh
// EditCounter, to measure just the steps that follow.
struct EditCounter : CControlListener {
    int changes = 0, begins = 0, ends = 0;
    // Borrowed from the notifying control and not kept alive by it, so it can dangle once that
    // control is gone.
    CControl* last = nullptr;
    void valueChanged(CControl* c) override {
        ++changes;
        last = c;
    }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
};

// Each test gets its own frame of 300 by 200 with a hand-driven clock and one shared listener.
// Controls are handed the listener's address and the frame the clock's, so both stay members of
// the fixture and outlive the frame, which TearDown releases.
struct Frame : ::testing::Test {
    ManualClock clock{0};
    // Uses the address of clock, so clock has to stay declared above it: members are initialised
    // in declaration order.
    CFrame* frame = new CFrame(CRect(0, 0, 300, 200), nullptr, nullptr, nullptr, &clock);
    EditCounter listener;
    void TearDown() override { frame->forget(); }
    // Sends a mouse-down in frame coordinates and returns the frame's answer. The clock moves on
    // by 1000 first, so two presses through this helper never carry the same time. No release
    // follows; a test that needs one calls onMouseUp itself.
    CMouseEventResult press(CCoord x, CCoord y, long b = kLButton) {
        clock.advance(1000);
        CPoint p(x, y);
        return frame->onMouseDown(p, b);
    }
    // Takes the virtual key first because most calls pass just that, while VstKeyCode starts with
    // the character. Plain characters are sent with virt 0. The tests below expect 1 when an open
    // entry takes the key.
    long key(unsigned char virt, int ch = 0, unsigned char mod = 0) {
        VstKeyCode k{ch, virt, mod};
        return frame->onKeyDown(k);
    }
};

} // namespace

TEST_F(Frame, OptionMenuEntriesSubMenusAndScriptedPopups) {
    // Stands in for the user: each popup takes one queued answer, a path of entry indexes from the
    // outer menu inwards. {3, 1} means entry 3 of the menu, then entry 1 of its sub-menu; an empty
    // path is a cancel.
    ScriptedMenuDriver driver;
    setMenuDriver(&driver);
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* menu = new COptionMenu(CRect(10, 10, 110, 30), &listener, 42);
    menu->addEntry("Alpha");
    menu->addEntry("-");
    menu->addEntry("Gamma");
    auto* sub = new COptionMenu(CRect(), nullptr, 0);
    sub->addEntry("One");
    sub->addEntry("Two");
    menu->addEntry(sub, "More");
    // Gives up the test's own reference; the menu holds the sub-menu from here on. The raw pointer
    // is still compared further down, which works as long as the menu lives.
    sub->forget();
    frame->addView(menu);
    // The separator and the sub-menu take an index like plain entries: Alpha 0, separator 1, Gamma
    // 2, More 3.
    EXPECT_EQ(menu->getNbEntries(), 4);
    EXPECT_TRUE(menu->isSeparator(1));
    EXPECT_EQ(menu->getCurrent(), -1);

    // The rows run in order on one menu, so current carries over: the cancel in the second row
    // still expects the 2 chosen by the first, and after {3, 1} the refused rows expect 3.
    // lastResult is the index inside the menu where the choice fell, or -1 when nothing was
    // chosen.
    struct Case {
        std::vector<long> path;
        long current;
        long lastResult;
        bool inSub;
        int changes;
    } cases[] = {
        {{2}, 2, 2, false, 1},     // plain entry
        {{}, 2, -1, false, 0},     // cancel keeps the value
        {{1}, 2, -1, false, 0},    // a separator is no choice
        {{3, 1}, 3, 1, true, 1},   // through the sub-menu
        {{3}, 3, -1, false, 0},    // a sub-menu itself is no choice
        {{9}, 3, -1, false, 0},    // out of range
        {{0, 0}, 3, -1, false, 0}, // a path through a plain entry
    };
    for (auto& c : cases) {
        listener.changes = 0;
        driver.answers.push_back(c.path);
        EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        EXPECT_EQ(menu->getCurrent(), c.current);
        long idx;
        // Sets idx through its reference and returns the menu the choice was made in. For {3, 1}
        // that is the sub-menu with index 1, although the outer menu's current entry is 3. After a
        // refused choice just the -1 is checked, not the pointer.
        COptionMenu* m = menu->getLastItemMenu(idx);
        EXPECT_EQ(idx, c.lastResult);
        if (c.lastResult >= 0) {
            EXPECT_EQ(m, c.inSub ? sub : menu);
        }
        EXPECT_EQ(listener.changes, c.changes);
    }
    // One popup per row: refused and cancelled answers count as well, since the menu was opened
    // for them.
    EXPECT_EQ(driver.popups, 7);
    // The driver is a local object registered through a global setter, so it must be unregistered
    // before the test returns, or the next menu would reach a dead object.
    setMenuDriver(nullptr);
    press(20, 20); // no driver: a cancel
    EXPECT_EQ(menu->getCurrent(), 3);
}

TEST_F(Frame, TextEditOpensOnLeftClickAndCommitsOnClose) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* a = new CTextEdit(CRect(0, 0, 100, 20), &listener, 1, "abc");
    auto* b = new CTextEdit(CRect(0, 30, 100, 50), &listener, 2, "xyz");
    frame->addView(a);
    frame->addView(b);
    // Opening belongs to the left button; a right click on the same spot must leave the field
    // closed.
    press(5, 5, kRButton);
    EXPECT_FALSE(a->isOpen());
    press(5, 5);
    ASSERT_TRUE(a->isOpen());
    EXPECT_EQ(frame->getFocusView(), a);
    EXPECT_EQ(frame->getOpenEntry(), a);
    press(6, 6); // inside the open entry: it stays open
    EXPECT_TRUE(a->isOpen());
    // Trace: "abc" gains d, two Backspaces leave "ab", then character code 0xE9 is stored as the
    // two UTF-8 bytes C3 A9. The committed text is three characters in four bytes.
    key(0, 'd');
    key(VKEY_BACK);
    key(VKEY_BACK);
    key(0, 0xE9); // é
    key(VKEY_RETURN);
    EXPECT_FALSE(a->isOpen());
    EXPECT_TRUE(a->bWasReturnPressed);
    EXPECT_STREQ(a->getText(), "ab\xC3\xA9");
    // The listener hears of the edit once, at the commit, not once per key.
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(frame->getFocusView(), nullptr);

    // Escape closes without the Return flag; a press elsewhere closes too.
    press(5, 5);
    key(0, 'q');
    // Escape discards what was typed, so the q is missing from the text below. The press elsewhere
    // that follows is different: it commits, and the z stays.
    key(VKEY_ESCAPE);
    EXPECT_FALSE(a->bWasReturnPressed);
    EXPECT_STREQ(a->getText(), "ab\xC3\xA9");
    press(5, 5);
    key(0, 'z');
    // The point lies outside both fields, so the close comes from the click missing the open entry
    // and not from another field opening.
    press(200, 150);
    EXPECT_FALSE(a->isOpen());
    EXPECT_STREQ(a->getText(), "ab\xC3\xA9z");

    // Tab confirms and opens the next field.
    press(5, 5);
    // Tab sets the same flag as Return, so code reading bWasReturnPressed can't tell the two
    // apart.
    key(VKEY_TAB);
    EXPECT_TRUE(a->bWasReturnPressed);
    EXPECT_TRUE(b->isOpen());
    EXPECT_EQ(frame->getFocusView(), b);
}

TEST_F(Frame, OpenEntryIsDrawnWithABlinkingCaret) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* t = new CTextEdit(CRect(0, 0, 100, 20), nullptr, 0, "");
    frame->addView(t);
    press(5, 5);
    ASSERT_TRUE(t->isOpen());
    // Sets an absolute time, renders the whole frame into a fresh bitmap and returns the first
    // byte of one pixel: row 10, the middle of the field, and column 3, at 4 bytes per pixel. The
    // field has to be empty, or a glyph could cover that column.
    auto caretColumn = [&](uint64_t ms) {
        clock.set(ms);
        CBitmap target(300, 200);
        frame->renderToDIB(target);
        const uint8_t* p = target.getPixels() + 10 * target.getStride() + 3 * 4; // the caret's column
        return int(p[0]);
    };
    // The three samples lie 500 apart and must read on, off, on. A change to the blink period or
    // its phase means choosing new times here.
    EXPECT_EQ(caretColumn(10000), 0);    // caret on: black
    EXPECT_EQ(caretColumn(10500), 255);  // off: the white field
    EXPECT_EQ(caretColumn(11000), 0);
}

TEST_F(Frame, TextEditKeepsAtMost255Bytes) {
    std::string longText(300, 'x');
    CTextEdit t(CRect(0, 0, 10, 10), nullptr, 0, longText.c_str());
    EXPECT_EQ(std::strlen(t.getText()), 255u);
    std::string accents;
    // Each accent takes two bytes, 400 in all. A plain cut at 255 would split the 128th, so 127
    // whole characters remain, which is 254 bytes.
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    t.setText(accents.c_str());
    EXPECT_EQ(std::strlen(t.getText()), 254u); // never half a character
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* f = new CTextEdit(CRect(0, 0, 100, 20), nullptr, 0, longText.c_str());
    frame->addView(f);
    press(5, 5);
    // The limit holds for typing as well as for setText. The key still counts as handled, so it
    // isn't offered elsewhere, and the entry stays at 255 bytes.
    EXPECT_EQ(key(0, 'y'), 1); // full: taken and dropped
    EXPECT_EQ(f->getEntryText().size(), 255u);
}

TEST_F(Frame, TextEditCaretSelectionAndEditingKeys) {
    struct Key {
        unsigned char virt;
        int ch;
        unsigned char mod;
    };
    constexpr unsigned char S = MODIFIER_SHIFT, C = MODIFIER_CONTROL;
    // Expected state of the entry while it is still open. caret and anchor are byte offsets, not
    // character counts: the accent fills bytes 1 and 2, so the end of the text is 5. They are
    // equal when nothing is selected; otherwise the selection lies between them, as Ctrl+A shows
    // with caret 5 and anchor 0.
    struct Case {
        const char* name;
        std::vector<Key> keys;
        const char* entry;
        size_t caret, anchor;
    };
    // The entry opens on "a\xC3\xA9" "cd" (a, e acute, c, d) with the caret at the end.
    const Case cases[] = {
        {"Left twice then type", {{VKEY_LEFT, 0, 0}, {VKEY_LEFT, 0, 0}, {0, 'x', 0}}, "a\xC3\xA9" "xcd", 4, 4},
        {"Home, Delete takes a whole character", {{VKEY_HOME, 0, 0}, {VKEY_RIGHT, 0, 0}, {VKEY_DELETE, 0, 0}}, "acd", 1, 1},
        {"Delete at the end does nothing", {{VKEY_DELETE, 0, 0}}, "a\xC3\xA9" "cd", 5, 5},
        {"Backspace at the start does nothing", {{VKEY_HOME, 0, 0}, {VKEY_BACK, 0, 0}}, "a\xC3\xA9" "cd", 0, 0},
        {"Shift+Home selects, typing replaces", {{VKEY_LEFT, 0, 0}, {VKEY_HOME, 0, S}, {0, 'z', 0}}, "zd", 1, 1},
        {"Shift+Left twice, Backspace", {{VKEY_LEFT, 0, S}, {VKEY_LEFT, 0, S}, {VKEY_BACK, 0, 0}}, "a\xC3\xA9", 3, 3},
        {"Shift+End from Home, Right collapses to the end", {{VKEY_HOME, 0, 0}, {VKEY_END, 0, S}, {VKEY_RIGHT, 0, 0}}, "a\xC3\xA9" "cd", 5, 5},
        {"a selection collapses Left to its start", {{VKEY_LEFT, 0, S}, {VKEY_LEFT, 0, S}, {VKEY_LEFT, 0, 0}}, "a\xC3\xA9" "cd", 3, 3},
        {"Ctrl+A selects all, Delete clears", {{0, 'a', C}, {VKEY_DELETE, 0, 0}}, "", 0, 0},
        {"Ctrl+A then type", {{0, 'a', C}, {0, '7', 0}}, "7", 1, 1},
        {"Ctrl+A keeps the selection", {{0, 'a', C}}, "a\xC3\xA9" "cd", 5, 0},
    };
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* t = new CTextEdit(CRect(0, 0, 100, 20), &listener, 1, "a\xC3\xA9" "cd");
    frame->addView(t);
    for (const Case& c : cases) {
        // Every row starts from the same text, set while the field is closed, so no row depends on
        // the one before.
        t->setText("a\xC3\xA9" "cd");
        press(5, 5);
        ASSERT_TRUE(t->isOpen()) << c.name;
        // A key that changes nothing, such as Delete at the end, must also return 1. Example: Left
        // moves the caret from 5 to 4, Shift+Home selects bytes 0 to 4, and z replaces them, which
        // leaves "zd" with the caret at 1.
        for (const Key& k : c.keys) EXPECT_EQ(key(k.virt, k.ch, k.mod), 1) << c.name;
        EXPECT_EQ(t->getEntryText(), c.entry) << c.name;
        EXPECT_EQ(t->getCaret(), c.caret) << c.name;
        EXPECT_EQ(t->getSelectionAnchor(), c.anchor) << c.name;
        // The field draws its selection and caret without trouble.
        CBitmap canvas(100, 20);
        CDrawContext ctx(canvas);
        // Called directly on a canvas, so drawing is exercised with an empty entry, a plain caret
        // and a live selection, whichever state the row ended in.
        t->draw(&ctx);
        // Closes the entry so that the next row's press opens a new one, with the caret back at
        // the end.
        key(VKEY_ESCAPE);
        EXPECT_FALSE(t->isOpen()) << c.name;
    }
}

TEST_F(Frame, TextEditCopyCutAndPasteKeepOnlyWholeCharacters) {
    constexpr unsigned char C = MODIFIER_CONTROL;
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* t = new CTextEdit(CRect(0, 0, 100, 20), &listener, 1, "abcd");
    frame->addView(t);
    press(5, 5);
    // The caret starts at the end, so two Shift+Left steps select "cd".
    key(VKEY_LEFT, 0, MODIFIER_SHIFT);
    key(VKEY_LEFT, 0, MODIFIER_SHIFT);
    EXPECT_EQ(key(0, 'c', C), 1);
    EXPECT_EQ(frame->getBackend().getClipboardText(), "cd");
    // Copy leaves the entry and its selection alone; the cut that follows relies on "cd" still
    // being selected.
    EXPECT_EQ(t->getEntryText(), "abcd");
    EXPECT_EQ(key(0, 'x', C), 1);
    EXPECT_EQ(t->getEntryText(), "ab");
    key(VKEY_HOME);
    EXPECT_EQ(key(0, 'v', C), 1);
    EXPECT_EQ(t->getEntryText(), "cdab");
    // The caret ends up behind the pasted text, so the next paste lands between "cd" and "ab".
    EXPECT_EQ(t->getCaret(), 2u);

    // Line breaks, controls and broken UTF-8 are dropped; a long paste stops
    // at a whole character within 255 bytes.
    frame->getBackend().setClipboardText("1\n2\t3\x01\xFF\xC3\xA9\xC3");
    key(0, 'v', C);
    // Kept are 1, 2, 3 and the complete accent. The newline, the tab, byte 01, byte FF and the
    // final C3, a lead byte with nothing after it, are dropped one by one without ending the
    // paste.
    EXPECT_EQ(t->getEntryText(), "cd123\xC3\xA9" "ab");
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
    frame->getBackend().setClipboardText(accents);
    // With everything selected the paste replaces the entry, so the whole 255 bytes are available.
    // Of the 400 bytes offered, 127 two-byte characters fit, making 254.
    key(0, 'a', C);
    key(0, 'v', C);
    EXPECT_EQ(t->getEntryText().size(), 254u);
    key(VKEY_ESCAPE);
}

TEST_F(Frame, ButtonsReactToPresses) {
    std::lock_guard<ViewLock> g(frame->viewLock());
    auto* onOff = new COnOffButton(CRect(0, 0, 20, 20), &listener, 1, nullptr);
    auto* kick = new CKickButton(CRect(30, 0, 50, 20), &listener, 2, nullptr);
    frame->addView(onOff);
    frame->addView(kick);
    press(5, 5);
    EXPECT_EQ(onOff->getValue(), 1.0f);
    // No mouse-up was sent after the first press: the on/off button completes its begin, change
    // and end within the press, hence two of each after two presses.
    press(5, 5);
    EXPECT_EQ(onOff->getValue(), 0.0f);
    EXPECT_EQ(listener.changes, 2);
    EXPECT_EQ(listener.begins, 2);
    EXPECT_EQ(listener.ends, 2);

    listener.changes = 0;
    // The kick button needs the release to fall back to 0, so it answers with the plain handled
    // result and not the one that waives move and up events.
    EXPECT_EQ(press(35, 5), kMouseEventHandled);
    EXPECT_EQ(kick->getValue(), 1.0f);
    CPoint up(35, 5);
    frame->onMouseUp(up, kLButton);
    EXPECT_EQ(kick->getValue(), 0.0f);
    // One change for going to 1 and one for returning to 0.
    EXPECT_EQ(listener.changes, 2);
}

TEST_F(Frame, UpdateDrawsControlsThatOnlyMarkedThemselves) {
    // The cast holds as long as the fixture's frame runs on the headless backend, whose presents
    // counter shows whether an update put anything out.
    auto& backend = static_cast<HeadlessBackend&>(frame->getBackend());
    auto* button = new COnOffButton(CRect(0, 0, 20, 20), &listener, 1, nullptr);
    {
        // The lock covers just the change to the views and is released at the end of the block,
        // before update() is called.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->addView(button);
    }
    frame->update();
    // Taken as a baseline after the first update, because the newly added button has to be drawn
    // once anyway.
    const int first = backend.presents;
    frame->update(); // nothing changed: nothing drawn
    EXPECT_EQ(backend.presents, first);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        button->setValue(1); // as a parameter update does: no invalidation
    }
    frame->update();
    EXPECT_EQ(backend.presents, first + 1);
    // Drawing clears the mark; if it stayed set, later updates would present again with nothing
    // changed.
    EXPECT_FALSE(button->isDirty());
    press(5, 5); // a gesture
    frame->update();
    // The press switches the button off again, and this must cost exactly one more present.
    EXPECT_EQ(backend.presents, first + 2);
}

TEST_F(Frame, SliderDragsFromTheHandleFineWithShiftAndResetsOnControlClick) {
    // 100 pixels of range with a 10-pixel handle: 90 pixels of travel. At 0.5
    // the handle covers x 55..65 (or y 55..65 on the vertical slider).
    struct Step {
        char op; // p press, m move, r release
        // Position along the slider's travel in frame coordinates; the other coordinate is fixed
        // at 20, inside the slider either way.
        CCoord at;
        long buttons;
        float want;
    };
    // Values follow from 90 pixels of travel: 58 to 67 is 9 pixels, or 0.1, and a tenth of that
    // with Shift. A press at 20 centres the handle there, so it starts at 15, 5 pixels into the
    // slider, giving 5/90. When Shift changes during a drag, that move keeps the value and starts
    // a new anchor: 0.6 stays at 67, and the next 9 fine pixels give 0.61.
    struct Case {
        const char* name;
        bool vertical;
        std::vector<Step> steps;
    } cases[] = {
        {"handle taken where it was", false, {{'p', 58, kLButton, 0.5f}, {'m', 67, kLButton, 0.6f}, {'r', 67, kLButton, 0.6f}}},
        {"beside the handle its centre comes", false, {{'p', 20, kLButton, 5.0f / 90}, {'r', 20, kLButton, 5.0f / 90}}},
        {"fine start", false, {{'p', 58, kLButton | kShift, 0.5f}, {'m', 67, kLButton | kShift, 0.51f}, {'r', 67, kLButton, 0.51f}}},
        {"shift mid-drag re-anchors",
         false,
         {{'p', 58, kLButton, 0.5f},
          {'m', 67, kLButton, 0.6f},
          {'m', 67, kLButton | kShift, 0.6f},
          {'m', 76, kLButton | kShift, 0.61f},
          {'m', 76, kLButton, 0.61f},
          {'m', 85, kLButton, 0.71f},
          {'r', 85, kLButton, 0.71f}}},
        {"clamped", false, {{'p', 58, kLButton, 0.5f}, {'m', 300, kLButton, 1.0f}, {'r', 300, kLButton, 1.0f}}},
        {"control-click resets", false, {{'p', 58, kLButton | kControl, 0.25f}}},
        {"right button ignored", false, {{'p', 58, kRButton, 0.5f}}},
        {"vertical: up raises", true, {{'p', 58, kLButton, 0.5f}, {'m', 49, kLButton, 0.6f}, {'r', 49, kLButton, 0.6f}}},
    };
    for (const auto& c : cases) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        const CRect r = c.vertical ? CRect(10, 10, 30, 110) : CRect(10, 10, 110, 30);
        // The handle measures 10 pixels along the travel in both directions; the expected values
        // depend on that.
        auto* handle = c.vertical ? new CBitmap(20, 10) : new CBitmap(10, 20);
        auto* slider = new CSlider(r, &listener, 1, CPoint(0, 0), 100, handle, nullptr, CPoint(), c.vertical ? 66 : 9);
        handle->forget();
        frame->addView(slider);
        // Differs from the starting 0.5, so a control-click that resets can be told from one that
        // does nothing.
        slider->setDefaultValue(0.25f);
        slider->setValue(0.5f);
        // Reset after setValue, so that just the notifications from the steps are counted.
        listener = EditCounter();
        for (const auto& s : c.steps) {
            CPoint p = c.vertical ? CPoint(20, s.at) : CPoint(s.at, 20);
            if (s.op == 'p') press(p.h, p.v, s.buttons);
            else if (s.op == 'm') frame->onMouseMoved(p, s.buttons);
            else frame->onMouseUp(p, s.buttons);
            EXPECT_NEAR(slider->getValue(), s.want, 1e-4) << c.name << " at " << s.at;
        }
        // An edit that was begun must also be ended. That includes the control-click, which gets
        // no release, and the ignored right button, where both counts are equal.
        EXPECT_EQ(listener.begins, listener.ends) << c.name;
        // The next slider may occupy the same rectangle, so this one has to go or it could take
        // the presses.
        frame->removeView(slider);
    }
}

TEST(StockControls, ConstructibleInTheLayoutFormsAndDrawTheirBitmaps) {
    auto* strip = new CBitmap(10, 40); // four 10-pixel frames
    // Fills the alpha bytes alone, with 10, 70, 130 and 190 for the four frames. None is zero, so
    // whichever frame a control picks leaves a mark that the check below can find.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x) strip->getPixels()[y * 40 + x * 4 + 3] = uint8_t(y / 10 * 60 + 10);
    CRect r(0, 0, 10, 10);
    CPoint o;
    // Several classes appear twice, with and without explicit frame sizes, so that both
    // constructor forms keep compiling and drawing. None of these controls joins a frame; the loop
    // releases each one itself.
    std::vector<CControl*> controls = {
        new CParamDisplay(r, strip, 0),        new CTextLabel(r, "t", strip, 0),
        new CTextEdit(r, nullptr, 1, "t", strip, 0), new COptionMenu(r, nullptr, 1, strip, nullptr, 0),
        new CKnob(r, nullptr, 1, strip, nullptr, o), new CAnimKnob(r, nullptr, 1, strip, o),
        new CAnimKnob(r, nullptr, 1, 4, 10, strip, o), new CVerticalSwitch(r, nullptr, 1, strip, o),
        new CVerticalSwitch(r, nullptr, 1, 4, 10, 4, strip, o), new CHorizontalSwitch(r, nullptr, 1, strip, o),
        new CHorizontalSwitch(r, nullptr, 1, 4, 10, 4, strip, o), new CRockerSwitch(r, nullptr, 1, strip, o, 0),
        new CRockerSwitch(r, nullptr, 1, 10, strip, o, 0), new CMovieBitmap(r, nullptr, 1, strip, o),
        new CMovieBitmap(r, nullptr, 1, 4, 10, strip, o), new CMovieButton(r, nullptr, 1, strip, o),
        new CMovieButton(r, nullptr, 1, 10, strip, o), new CAutoAnimation(r, nullptr, 1, strip, o),
        new CAutoAnimation(r, nullptr, 1, 4, 10, strip, o),
        new CSlider(r, nullptr, 1, 0, 10, nullptr, strip, o, 0),
        new CSlider(r, nullptr, 1, CPoint(0, 0), 10, nullptr, strip, o, 0),
        new CVerticalSlider(r, nullptr, 1, 0, 10, nullptr, strip, o, 0),
        new CHorizontalSlider(r, nullptr, 1, CPoint(0, 0), 10, nullptr, strip, o, 0),
        new CKickButton(r, nullptr, 1, strip, o), new CKickButton(r, nullptr, 1, 10, strip, o),
        new COnOffButton(r, nullptr, 1, strip, 0), new CSplashScreen(r, nullptr, 1, strip, r, o),
        new CVuMeter(r, strip, strip, 4, 0)};
    for (CControl* c : controls) {
        CBitmap target(10, 10);
        CDrawContext ctx(target);
        c->setValue(c->getMax());
        c->draw(&ctx);
        EXPECT_TRUE(c->isTypeOf("CControl"));
        bool inked = false;
        // 400 bytes are the 10 by 10 pixels of the target, and every fourth byte from 3 is an
        // alpha value.
        for (int i = 0; i < 400; i += 4) inked = inked || target.getPixels()[i + 3] != 0;
        EXPECT_TRUE(inked) << typeid(*c).name();
        c->forget();
    }
    // Released last, after the controls that draw from it.
    strip->forget();
}

// A line with an end that is no number or infinite draws nothing (and casts
// nothing to int); the next finite line draws as usual.
TEST(DrawContext, LinesThroughPointsThatAreNoNumberDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Covers a bad x alone, a bad y alone and both together.
    const CPoint bad[] = {CPoint(nan, 5), CPoint(5, nan), CPoint(inf, 3), CPoint(-inf, inf)};
    for (const CPoint& p : bad) {
        CBitmap target(10, 10);
        CDrawContext ctx(target);
        ctx.setFrameColor(CColor{255, 255, 255, 255});
        ctx.moveTo(CPoint(2, 2));
        ctx.lineTo(p);
        // This end is finite, but the pen was left at the unusable point, so the line has no valid
        // start and must draw nothing either.
        ctx.lineTo(CPoint(8, 7)); // from the unusable pen
        int inked = 0;
        for (int i = 0; i < 400; i += 4) inked += target.getPixels()[i + 3] != 0;
        EXPECT_EQ(inked, 0) << p.h << " " << p.v;
        ctx.moveTo(CPoint(1, 1));
        // The moveTo gives the pen a finite position again. The line spans 7 columns, so more than
        // 5 pixels must be inked; the count starts from the 0 checked above.
        ctx.lineTo(CPoint(8, 6));
        for (int i = 0; i < 400; i += 4) inked += target.getPixels()[i + 3] != 0;
        EXPECT_GT(inked, 5) << p.h << " " << p.v;
    }
}

// Rectangles and bitmaps with a coordinate (or a context offset) that is no
// number or infinite draw nothing, and cast nothing to int.
TEST(DrawContext, RectanglesAndBitmapsThatAreNoNumberDrawNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Each row spoils just one of the three inputs, so a failure points to the check that is
    // missing. The rectangle with top -inf and bottom inf has a height that is infinite too.
    struct Case {
        CRect rect;
        CPoint offset, source;
    } cases[] = {
        {CRect(nan, 2, 8, 8), {}, {}},     {CRect(2, nan, 8, 8), {}, {}},   {CRect(2, 2, nan, 8), {}, {}},
        {CRect(2, 2, 8, nan), {}, {}},     {CRect(-inf, 2, 8, 8), {}, {}},  {CRect(2, -inf, 8, inf), {}, {}},
        {CRect(2, 2, 8, 8), {nan, 0}, {}}, {CRect(2, 2, 8, 8), {0, -inf}, {}}, {CRect(2, 2, 8, 8), {}, {nan, 0}},
    };
    CBitmap source(10, 10);
    // An opaque source, so any pixel copied by mistake shows up in the target's alpha.
    std::memset(source.getPixels(), 0xFF, size_t(source.getStride()) * 10);
    auto inked = [](const CBitmap& b) {
        int n = 0;
        for (int i = 0; i < 400; i += 4) n += b.getPixels()[i + 3] != 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.left << " " << c.rect.top << " " << c.rect.right << " "
                                        << c.rect.bottom << " offset " << c.offset.h << " " << c.offset.v
                                        << " source " << c.source.h << " " << c.source.v);
        CBitmap target(10, 10);
        CDrawContext ctx(target);
        ctx.setFillColor(CColor{255, 255, 255, 255});
        ctx.setFrameColor(CColor{255, 255, 255, 255});
        ctx.setOffset(c.offset);
        // The rectangle calls take no source point. In the row with a bad source their rectangle
        // and offset are finite, so they would rightly draw and spoil the zero count.
        const bool badSource = !std::isfinite(c.source.h) || !std::isfinite(c.source.v);
        if (!badSource) {
            ctx.fillRect(c.rect);
            ctx.drawRect(c.rect, kDrawStroked);
            ctx.blendUniformPixels(c.rect, 10, 10, 0xFFFFFFFFu);
        }
        ctx.drawBitmapPixels(source, c.rect, c.source, 255);
        ctx.drawBitmapPixels(source, c.rect, c.source, 128);
        EXPECT_EQ(inked(target), 0);
        // The same context still draws what is finite.
        ctx.setOffset(CPoint());
        // Right and bottom edges are exclusive: 1 to 4 covers 3 by 3 pixels, the 9 expected below.
        ctx.fillRect(CRect(1, 1, 4, 4));
        EXPECT_EQ(inked(target), 9);
    }
}

namespace {
// The least that makes a concrete effect: no host callback, and processing that leaves the buffers
// untouched.
class Effect : public AudioEffectX {
public:
    Effect() : AudioEffectX(nullptr, 1, 1) {}
    void processReplacing(float**, float**, int32_t) override {}
};
} // namespace

TEST(EditorKit, RegistersWithItsEffectAndSetsTheKnobMode) {
    auto* fx = new Effect;
    // Constructing the editor is enough to register it; the test makes no separate call on the
    // effect.
    auto* ed = new AEffGUIEditor(fx);
    EXPECT_EQ(fx->getEditor(), ed);
    ERect* r = nullptr;
    EXPECT_TRUE(ed->getRect(&r));
    // The rectangle is lent through the pointer and not freed here.
    ASSERT_NE(r, nullptr);
    ed->setKnobMode(kLinearMode);
    EXPECT_EQ(ed->getKnobMode(), kLinearMode);
    ed->idle(); // no frame yet
    delete fx;  // the effect owns its editor
}

TEST(PngImage, StraightAlphaRoundTripAndJunkRefused) {
    // Premultiplied half-transparent red and opaque blue.
    uint8_t px[8] = {0, 0, 128, 128, 255, 0, 0, 255};
    // Two pixels in one row of 8 bytes. Conversion swaps blue and red and divides by alpha: red
    // 128 at alpha 128 becomes 255, while the opaque blue keeps its value.
    PngImage img = PngImage::fromPremultipliedBGRA(px, 2, 1, 8);
    EXPECT_EQ(img.rgba, (std::vector<uint8_t>{255, 0, 0, 128, 0, 0, 255, 255}));
    std::string path = ::testing::TempDir() + "/gui_png_roundtrip.png";
    ASSERT_TRUE(writePngFile(path, img));
    PngImage back;
    ASSERT_TRUE(readPngFile(path, back));
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.rgba, img.rgba);
    auto pre = back.toPremultipliedBGRA();
    // Multiplying back gives 255 * 128 / 255 = 128, so the half-transparent pixel returns to its
    // first form without a rounding loss.
    EXPECT_EQ(pre[2], 128);
    EXPECT_EQ(pre[3], 128);
    // Starts like a PNG but goes wrong after four bytes and is shorter than the 8-byte signature,
    // so a reader that looks at the first letters alone, or reads past the end, would be caught.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    std::string err;
    EXPECT_FALSE(readPng(junk, sizeof junk, back, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_FALSE(readPngFile(path + ".missing", back));
}
