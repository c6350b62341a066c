// Option menus, port menus and preset menus: popups answered by the scripted
// menu driver, check marks by style, wheel stepping, balanced gestures.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/MidiPortSelectControl.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/PresetMenus.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "WidgetFixture.h"

using namespace wtest;

namespace {

// Ports named by a list; a port named "!" throws as one that vanished.
struct FakePorts : MidiPortSource {
    // A port's index is its place in this list. Tests change the list between popups to stand for
    // ports that come and go.
    std::vector<std::string> names;
    unsigned int getPortCount() override { return unsigned(names.size()); }
    std::string getPortName(unsigned int i) override {
        // An index past the end throws as well, through at(), so a menu that asks for a port it
        // was not told about fails the test instead of reading stray memory.
        if (names.at(i) == "!") throw std::runtime_error("port gone");
        return names[i];
    }
};

// Puts the scripted driver in place of real popups for each test. A test queues an answer, an
// index path or an empty one for cancel, then presses the mouse and reads driver.record.
struct Menus : FrameFixture {
    ScriptedMenuDriver driver;
    void SetUp() override {
        FrameFixture::SetUp();
        setMenuDriver(&driver);
    }
    void TearDown() override {
        // The driver is a member of this fixture, so the global pointer to it is cleared before
        // the fixture goes away. This also drops a driver that a test installed itself.
        setMenuDriver(nullptr);
        FrameFixture::TearDown();
    }
    // Moves the test clock on by 300 and ticks the frame once under the view lock, so that work
    // waiting for time to pass gets done. A wheel step has no button release, so the wheel test
    // calls this before it asks whether the gestures balance.
    void settle() {
        clock.advance(300);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    // Builds a menu with tag 30, the number seen in the recorded events and popups, and adds it to
    // the frame. Callers use the returned pointer without a forget() of their own.
    nOptionMenu* option(const CRect& r, std::initializer_list<const char*> entries, long style = 0x8000) {
        auto* m = new nOptionMenu(r, &rec, 30, font, 0, 0xFF8BAFC6, 14, style, nullptr, 0x8B3A0F, 0x5785A6, false);
        for (const char* e : entries) m->addEntry(e);
        add(m);
        return m;
    }
};

// In the recorded text "|" parts the entries, "*" stands before a checked one and ">" follows one
// that holds a sub-menu.
TEST_F(Menus, StyleBitsDecideTheCheckMarksThePopupShows) {
    struct Case {
        long style;
        const char* shown;
        bool atCurrent;
    } cases[] = {
        {0x400, "A|*B|C|D>", false}, // the current entry, whatever checkEntry said
        {0x401, "A|B|*C|D>", false}, // the entries' own marks
        {0x000, "A|B|*C|D>", false},
        {0x8000, "A|B|*C|D>", false}, // other bits: no visible effect
        {0x610, "A|*B|C|D>", true},
        {0x200, "A|B|*C|D>", true},
    };
    for (const auto& c : cases) {
        auto* m = option(CRect(10, 10, 110, 30), {"A", "B", "C"}, c.style);
        auto* sub = new COptionMenu(CRect(), nullptr, 31);
        sub->addEntry("X");
        m->addEntry(sub, "D");
        // Drops the creator's reference once the entry holds the sub-menu. Doing this before
        // addEntry would hand over an object that may already be gone.
        sub->forget();
        // The mark goes on C (2) and the value on B (1), so the popup text tells which of the two
        // the style follows: 0x400 gives "*B", while 0x401 gives "*C".
        m->checkEntry(2, true);
        m->setValue(1);
        driver.record.clear();
        driver.answers.push_back({});
        press(20, 20);
        ASSERT_EQ(driver.record.size(), 1u);
        EXPECT_EQ(driver.record[0], std::string("popup 30 \"") + c.shown + "\"") << std::hex << c.style;
        EXPECT_EQ(m->opensAtCurrent(), c.atCurrent);
        // The press above runs without this lock, which is taken just for the removal. The menu
        // has to go because the next case puts its own at the same place.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(m);
    }
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Menus, ChoicesReportTheHoldingMenuAndEndTheGesture) {
    auto* m = option(CRect(10, 10, 110, 30), {"A", "-", "B"});
    auto* sub = new COptionMenu(CRect(), nullptr, 77);
    for (const char* e : {"one", "-", "two", "three"}) sub->addEntry(e);
    m->addEntry(sub, "More");
    sub->forget();
    struct Case {
        // One index per menu level: {3, 2} picks "More" in the outer menu, then "two" in the
        // sub-menu, where the separator at 1 counts too. An empty path is a cancel.
        std::vector<long> path;
        long buttons;
        std::vector<std::string> events;
    } cases[] = {
        {{2}, kLButton, {"beginEdit 30", "valueChanged 30 2", "endEdit 30"}},
        {{}, kLButton, {"beginEdit 30", "endEdit 30"}},       // cancelled
        {{3, 2}, kRButton, {"beginEdit 30", "valueChanged 77 2", "endEdit 30"}}, // sub-menu tag, index over all
        {{3, 3}, kLButton | kApple, {"beginEdit 30", "valueChanged 77 3", "endEdit 30"}},
        {{}, kMButton, {}}, // not a menu button
    };
    for (const auto& c : cases) {
        rec.events.clear();
        driver.answers.push_back(c.path);
        press(20, 20, c.buttons);
        EXPECT_EQ(rec.events, c.events);
    }
    // A choice in the sub-menu leaves the outer menu on the entry that leads there: A is 0, the
    // separator 1, B 2 and "More" 3.
    EXPECT_EQ(m->getValue(), 3);
    EXPECT_TRUE(rec.balanced());
}

// A driver whose popup loses the menu's focus while open, as a rebuild does.
struct ClosingDriver : ScriptedMenuDriver {
    // Lets the base class record the popup, then takes the focus away before returning. The answer
    // {0} arrives after the close, so the menu has to discard it.
    std::vector<long> popup(COptionMenu& menu, const CPoint& where) override {
        ScriptedMenuDriver::popup(menu, where);
        menu.looseFocus();
        return {0};
    }
};

TEST_F(Menus, LosingTheFocusClosesAnOpenPopupAsACancel) {
    ClosingDriver closing;
    setMenuDriver(&closing);
    auto* m = option(CRect(10, 10, 110, 30), {"A", "B"});
    // Starts on 1 so that the late answer 0 would show up as a changed value if it were applied.
    m->setValue(1);
    press(20, 20);
    EXPECT_EQ(closing.record, (std::vector<std::string>{"popup 30 \"A|B\"", "close 30"}));
    EXPECT_EQ(m->getValue(), 1);
    // The gesture still ends, with no valueChanged between its two halves.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 30", "endEdit 30"}));
    EXPECT_FALSE(m->isPopupOpen());
    m->looseFocus(); // closed: nothing to do
    EXPECT_EQ(closing.record.size(), 2u);
}

TEST_F(Menus, FittedTextShortensWithEllipsisAndRaisesTheTooltip) {
    const char* longName = "A very long entry that cannot fit in sixty pixels";
    auto* m = option(CRect(10, 10, 70, 30), {longName, "Short"});
    // The menu is 60 pixels wide. The test renders after each change, before it reads the display
    // text and the tooltip state.
    m->setValue(0);
    render();
    EXPECT_STREQ(m->getDisplayText(), longName); // without fitting: whole, clipped
    EXPECT_FALSE(m->wantsTooltip());
    m->setFitToWidth();
    render();
    const std::string shown = m->getDisplayText();
    EXPECT_TRUE(m->wantsTooltip());
    // Without this stop a text under three bytes would make size() - 3 wrap round, and substr
    // would throw. Three is the length of the ellipsis in UTF-8.
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(shown.compare(0, 2, "A "), 0);
    m->setValue(1);
    render();
    EXPECT_STREQ(m->getDisplayText(), "Short");
    EXPECT_FALSE(m->wantsTooltip());
}

// A step that lands on a separator goes on in the same direction: from 0 by 1 it meets the
// separator at 1 and ends at 2. A step past either end stays on the end entry, and from -1 one
// step up gives 0. With nothing but separators the step may rest on one.
TEST_F(Menus, WheelSkipsSeparatorsAndStopsAtBothEnds) {
    struct Case {
        std::vector<const char*> entries;
        float start, distance, want;
    } cases[] = {
        {{"A", "-", "B"}, 0, 1, 2},  {{"A", "-", "B"}, 2, -1, 0}, {{"A", "-", "B"}, 2, 1, 2},
        {{"A", "-", "B"}, 0, -3, 0}, {{"A", "-", "B"}, -1, 1, 0}, {{"-", "-"}, 0, 1, 1},
        {{"-", "-"}, 1, -1, 0},
    };
    for (const auto& c : cases) {
        // Built by hand with the same arguments as option(), which takes an initializer list and
        // cannot be given the vector of a case.
        auto* m = new nOptionMenu(CRect(10, 10, 110, 30), &rec, 30, font, 0, 0xFF8BAFC6, 14, 0x8000, nullptr,
                                  0x8B3A0F, 0x5785A6, false);
        for (const char* e : c.entries) m->addEntry(e);
        add(m);
        m->setValue(c.start);
        // Cleared after setValue so that the counts below cover the wheel alone.
        rec.events.clear();
        EXPECT_TRUE(wheel(20, 20, c.distance));
        EXPECT_EQ(m->getValue(), c.want);
        EXPECT_EQ(rec.count("valueChanged 30"), 1); // reported even when it stays
        settle();
        EXPECT_TRUE(rec.balanced());
        // A zero distance is still taken as handled, but adds no second report.
        EXPECT_TRUE(wheel(20, 20, 0)); // nothing changes
        EXPECT_EQ(rec.count("valueChanged"), 1);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(m);
    }
    EXPECT_EQ(driver.popups, 0); // the wheel never opens the menu
}

TEST_F(Menus, DisabledMenuIgnoresClicksAndWheelAndDrawsInItsColour) {
    auto* m = option(CRect(10, 10, 110, 30), {"AAAA", "B"});
    m->setValue(0);
    m->setDisabled(true);
    // The click is swallowed, not passed on, while the wheel below is refused.
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FALSE(wheel(20, 20, 1));
    EXPECT_EQ(driver.popups, 0);
    EXPECT_TRUE(rec.events.empty());
    auto bm = render();
    // 0x8B3A0F is the first of the two colours option() hands to the menu. Rows 10 to 30 are the
    // menu's own height.
    EXPECT_FALSE(inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, 0x8B3A0F, 40); }).empty());
    struct State {
        void (nOptionMenu::*set)(bool);
        uint32_t colour;
    } states[] = {{&nOptionMenu::setMIDILearn, 0x489660}, {&nOptionMenu::setLinked, 0x858132}};
    // The two states are checked on an enabled menu, each switched off again before the next is
    // set.
    m->setDisabled(false);
    for (const auto& s : states) {
        (m->*s.set)(true);
        EXPECT_EQ(m->stateColour(), s.colour);
        (m->*s.set)(false);
    }
}

// Each press reads the ports again before the popup opens. Entry 0 is "NONE" and, when there are
// ports, a separator follows at 1, so port i is entry i + 2. With no ports the separator is left
// out.
TEST_F(Menus, PortMenuListsPortsAndChecksTheCurrentOne) {
    FakePorts ports;
    std::string current = "IN B";
    struct Case {
        std::vector<std::string> names;
        const char* shown;
    } cases[] = {
        {{}, "NONE"},
        {{"IN A", "IN B", "IN C"}, "NONE|-|IN A|*IN B|IN C"},
        // An unreadable name (thrown or empty) keeps its place; the first equal name is checked.
        {{"IN A", "!", "IN B", "IN B"}, "NONE|-|IN A|<unknown>|*IN B|IN B"},
        {{"", "IN B"}, "NONE|-|<unknown>|*IN B"},
    };
    // The lambda holds current by reference, so the later change to "NONE" reaches the menu.
    auto* m = new MidiPortSelectMenu(CRect(10, 10, 200, 30), &rec, 50, font, &ports, [&] { return current; });
    add(m);
    for (const auto& c : cases) {
        ports.names = c.names;
        driver.record.clear();
        driver.answers.push_back({});
        press(20, 20);
        ASSERT_EQ(driver.record.size(), 1u);
        EXPECT_EQ(driver.record[0], std::string("popup 50 \"") + c.shown + "\"");
        EXPECT_TRUE(m->rebuildPortList()); // the flag was cleared, even after a throw
    }
    current = "NONE";
    m->rebuildPortList();
    EXPECT_TRUE(m->isCheckEntry(0));
    // A choice from the popup shows the port in capitals.
    ports.names = {"in a", "in b"};
    // Entry 3 is port 1, "in b", after "NONE", the separator and "in a".
    driver.answers.push_back({3});
    press(20, 20);
    EXPECT_EQ(m->getValue(), 3);
    render();
    EXPECT_EQ(m->getShownText(), "IN B");
    // A cancelled popup keeps the value; one past the new list falls back to NONE.
    driver.answers.push_back({});
    press(20, 20);
    EXPECT_EQ(m->getValue(), 3);
    ports.names = {"in a"};
    // One port leaves entries 0 to 2, so the old value 3 is past the end. The popup is cancelled,
    // which means the fall to 0 comes from rebuilding the list and not from a choice.
    driver.answers.push_back({});
    press(20, 20);
    EXPECT_EQ(m->getValue(), 0);
    EXPECT_TRUE(rec.balanced());
}

// The ports take entries 2 to 5, so a port really called "NONE" is found at 2 ahead of the fixed
// entry 0. Case matters: "in c" does not find "IN C". The ending "24:0" still finds "28:0" because
// those client numbers may differ, but "MIDI 2" does not match "MIDI 1".
TEST_F(Menus, SelectPortByNameFallsBackToNone) {
    FakePorts ports;
    // A port called like the first entry, and one with ALSA's client numbers.
    ports.names = {"NONE", "IN A", "IN C", "Pads:Pads MIDI 1 28:0"};
    auto* m = new MidiPortSelectMenu(CRect(10, 10, 200, 30), &rec, 50, font, &ports, [] { return "X"; });
    add(m);
    struct Case {
        const char* name;
        float want;
    } cases[] = {{"IN C", 4}, {"unknown", 0}, {"NONE", 2}, {"in c", 0}, {nullptr, 0},
                 {"Pads:Pads MIDI 1 24:0", 5}, {"Pads:Pads MIDI 2 24:0", 0}};
    std::lock_guard<ViewLock> g(frame->viewLock());
    for (const auto& c : cases) {
        rec.events.clear();
        m->selectPortByName(c.name);
        EXPECT_EQ(m->getValue(), c.want) << (c.name ? c.name : "null");
        // One report for each call, also when the name is not found or is null.
        EXPECT_EQ(rec.count("valueChanged 50"), 1);
    }
    // Without a port called "NONE", "NONE" selects the first entry.
    ports.names = {"IN A"};
    // The list is read anew here: the former one would have given 2.
    m->selectPortByName("NONE");
    EXPECT_EQ(m->getValue(), 0);
}

TEST_F(Menus, PortChosenFromAnotherThreadIsAppliedOnTheUiThread) {
    FakePorts ports;
    ports.names = {"IN A", "IN B"};
    auto* m = new MidiPortSelectMenu(CRect(10, 10, 200, 30), &rec, 50, font, &ports, [] { return "X"; });
    add(m);
    std::thread other([&] { m->requestPortByName("IN B"); });
    // Joined first, so the 0 below shows that the request is waiting in the queue, not that the
    // thread has yet to run.
    other.join();
    EXPECT_EQ(m->getValue(), 0); // not yet
    EXPECT_EQ(frame->processUiQueue(), 1);
    EXPECT_EQ(m->getValue(), 3);
    render();
    EXPECT_EQ(m->getShownText(), "IN B");
}

TEST_F(Menus, ShortenedPortNameRaisesTheTooltip) {
    FakePorts ports;
    ports.names = {"A rather long port name from a sound card driver"};
    auto* m = new MidiPortSelectMenu(CRect(10, 10, 80, 30), &rec, 50, font, &ports, [] { return "X"; });
    add(m);
    m->setValue(2);
    // Asked before this test renders, so the menu has to know from the value alone that the name
    // does not fit its 70 pixels.
    EXPECT_TRUE(m->wantsTooltip());
    render();
    const std::string& shown = m->getShownText();
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
    m->setValue(0);
    EXPECT_FALSE(m->wantsTooltip());
}

// A colon of 0 splits the width in half and the menu starts 6 further on: 200 gives a caption to
// 100 and a menu from 106. Other values set the caption's edge directly, so 60 gives 66 and -30
// gives -24. At width 0 the menu's start would pass its right edge, and it comes out empty.
TEST_F(Menus, PortControlPlacesCaptionAndMenuButNeverOwnsTheMenu) {
    FakePorts ports;
    // The test keeps its own reference through all the controls below and gives it up with the
    // forget() at the end.
    auto* menu = new MidiPortSelectMenu(CRect(), &rec, 50, font, &ports, [] { return "X"; });
    struct Case {
        CRect size;
        float colon;
        CRect label, menu;
    } cases[] = {
        {CRect(0, 0, 200, 20), 0, CRect(0, 0, 100, 20), CRect(106, 0, 200, 20)},
        {CRect(0, 0, 200, 20), 60, CRect(0, 0, 60, 20), CRect(66, 0, 200, 20)},
        {CRect(0, 0, 200, 20), -30, CRect(-30, 0, 0, 20), CRect(-24, 0, 200, 20)},
        {CRect(0, 0, 0, 20), 0, CRect(0, 0, 0, 20), CRect(0, 0, 0, 20)},
    };
    for (const auto& c : cases) {
        auto* control = new MidiPortSelectControl(c.size, 50, frame, &editor, font, "output", c.colon);
        add(control);
        std::lock_guard<ViewLock> g(frame->viewLock());
        control->setMenu(menu);
        control->setMenu(nullptr); // ignored
        EXPECT_EQ(control->getMenu(), menu);
        EXPECT_EQ(control->getLabel()->getViewSize(), c.label);
        EXPECT_EQ(menu->getViewSize(), c.menu);
        frame->removeView(control); // the menu survives with no place
        EXPECT_EQ(menu->getViewSize(), CRect(0, 0, 0, 0));
        // Back to the test's single reference: the control has released whatever it took in
        // setMenu.
        EXPECT_EQ(menu->getNbReference(), 1);
    }
    // The caption from the parameter name in capitals when there is no label.
    // The menu built with no size shows its whole text once placed.
    ports.names = {"IN A"};
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        menu->selectPortByName("IN A");
    }
    // With no width, no name can fit. Placed by the control below, the menu runs from 106 to 200
    // and the flag clears at the draw.
    EXPECT_TRUE(menu->isNameShortened());
    auto* named = new MidiPortSelectControl(CRect(0, 0, 200, 20), 7, frame, &editor, font, nullptr, 0, menu);
    add(named);
    auto bm = render();
    EXPECT_EQ(menu->getShownText(), "IN A");
    EXPECT_FALSE(menu->isNameShortened());
    EXPECT_FALSE(inkColumns(*bm, 0, 20, [](uint32_t c) { return near(c, 0x808080, 30); }).empty());
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(named);
    }
    // Comes after the control's removal, so that no control is left pointing at the menu when the
    // last reference goes.
    menu->forget();
}

TEST_F(Menus, PresetMenusOpenTheNameOnRightClickAndClearTheTrailingChoice) {
    auto* m = new CTTPresetMenu(CRect(10, 10, 150, 30), &rec, 60, 0, font);
    for (const char* e : {"Lead", "Pad", "-", "Load Preset...", "Save Preset...", "Save as Default",
                          "Reset to Default"})
        m->addEntry(e);
    add(m);
    m->setPresetName("Pad");
    m->setValue(1);
    driver.answers.push_back({});
    press(20, 20);
    EXPECT_EQ(driver.record.back(), "popup 60 \"Lead|*Pad|-|Load Preset...|Save Preset...|Save as Default|Reset to Default\"");
    // Entry 4 is "Save Preset...", a command and not a preset. The next popup therefore shows no
    // check mark at all, not even on "Pad".
    m->setValue(4); // a trailing command was the last choice
    driver.answers.push_back({0});
    press(20, 20);
    EXPECT_EQ(driver.record.back(), "popup 60 \"Lead|Pad|-|Load Preset...|Save Preset...|Save as Default|Reset to Default\"");
    EXPECT_EQ(m->getValue(), 0);
    m->setValue(-1);
    EXPECT_EQ(m->getValue(), -1);
    EXPECT_EQ(m->getOldValue(), 0);
    // Taken before the right click, which must move the focus to the name field without adding a
    // popup.
    const int popups = driver.popups;
    press(20, 20, kRButton);
    EXPECT_EQ(driver.popups, popups);
    EXPECT_EQ(frame->getFocusView(), &m->getNameField());
    EXPECT_EQ(m->getNameField().getTag(), 519);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Taking the focus from the name field ends its editing, so the balance check below covers
        // that gesture too.
        frame->setFocusView(nullptr);
    }
    settle();
    EXPECT_TRUE(rec.balanced());
}

} // namespace
