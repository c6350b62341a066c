// The tiled buttons and menus: which look and caption they show, in which
// colour, and what their presses report.
#include <gtest/gtest.h>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/TileDrawing.h"
#include "Libraries/Widgets/TiledButtons.h"
#include "Libraries/Widgets/TiledMenus.h"
#include "platform/gui/COptionMenu.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {

// The colours are 0xRRGGBB and differ, so one pixel is enough to tell which look was drawn.
constexpr uint32_t kOffLook = 0x203040, kOnLook = 0x205020;

// A source of two looks, `width` wide: the off look above the on look, each
// `half` rows.
std::unique_ptr<CBitmap> source(int width, int half = 20) {
    auto bm = std::make_unique<CBitmap>(width, 2 * half);
    for (int y = 0; y < 2 * half; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = y < half ? kOffLook : kOnLook;
            // Rows are found by the stride, which may be more than width * 4.
            uint8_t* p = bm->getPixels() + y * bm->getStride() + x * 4;
            // Pixels are stored blue, green, red, alpha: 0x203040 becomes the bytes 0x40, 0x30,
            // 0x20, followed by 255 for opaque.
            p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 255;
        }
    return bm;
}

struct Tiled : FrameFixture {
    ScriptedMenuDriver driver;
    // Twelve columns are more than two caps on either back end, so this tile can be stretched. The
    // fixture owns the bitmap and hands plain pointers to the widgets.
    std::unique_ptr<CBitmap> tile = source(12);
    void SetUp() override {
        FrameFixture::SetUp();
        setMenuDriver(&driver);
    }
    void TearDown() override {
        // Clears the global pointer while the driver, a member of this fixture, still exists.
        setMenuDriver(nullptr);
        FrameFixture::TearDown();
    }
    // The look drawn at the view's top-left corner (clear of the caption).
    uint32_t lookAt(const CView& v) {
        // Each call renders the whole frame anew, so the pixel shows the state at the time of the
        // call and no earlier drawing.
        auto bm = render();
        return rgbAt(*bm, int(v.getViewSize().left) + 1, int(v.getViewSize().top) + 1);
    }
};

} // namespace

TEST_F(Tiled, TilesAreTheHalvesOfTheSource) {
    auto* b = new tiledButton(CRect(10, 10, 70, 30), &rec, 1, tile.get(), font, "OFF", "ON", false);
    add(b);
    // The lines below use the tiles through their pointers, so a missing one must end the test
    // here.
    ASSERT_NE(b->onTile(), nullptr);
    EXPECT_EQ(b->onTile()->getHeight(), 20);
    EXPECT_EQ(b->offTile()->getWidth(), 12);
    // Checks both sides of the cut: row 19 is the last of the off look, and row 0 of the on tile
    // is row 20 of the source. A cut one row off would show the other colour in one of them.
    EXPECT_EQ(rgbAt(*b->offTile(), 5, 19), kOffLook);
    EXPECT_EQ(rgbAt(*b->onTile(), 5, 0), kOnLook);
    EXPECT_EQ(lookAt(*b), kOffLook);
    b->setValue(1);
    EXPECT_EQ(lookAt(*b), kOnLook);
    // No source, or one without pixels: no tiles and nothing drawn, but the caption.
    CBitmap empty;
    tiledButton none(CRect(0, 0, 40, 20), nullptr, 2, nullptr, font, "X", "", false);
    // Unlike the null pointer above, this is a bitmap that exists but has no pixels; both must
    // lead to null tiles.
    tiledButton blank(CRect(0, 0, 40, 20), nullptr, 2, &empty, font, "X", "", false);
    EXPECT_EQ(none.onTile(), nullptr);
    EXPECT_EQ(blank.offTile(), nullptr);
}

TEST_F(Tiled, ButtonPressesToggleInOneEditOrAreRefused) {
    struct Case {
        bool disabled;
        long buttons;
        // Shift does not stop a toggle, but Apple does. A disabled button takes both the left and
        // the right press, so neither goes further, yet its value stays.
        float start, want;
        CMouseEventResult result;
        int edits;
    } cases[] = {
        {false, kLButton, 0, 1, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 1},
        {false, kLButton, 1, 0, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 1},
        {false, kLButton | kShift, 0, 1, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 1},
        {false, kLButton | kApple, 0, 0, kMouseEventNotImplemented, 0},
        {false, kRButton, 1, 1, kMouseEventNotHandled, 0},
        {true, kLButton, 0, 0, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 0},
        {true, kRButton, 1, 1, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 0},
    };
    // The plain button and the MS button must follow the same rules. Both carry tag 4, so the
    // event names checked below fit either.
    for (bool ms : {false, true}) {
        tiledButton* b = ms ? new tiledMSButton(CRect(10, 10, 70, 30), &rec, 4, tile.get(), font)
                            : new tiledButton(CRect(10, 10, 70, 30), &rec, 4, tile.get(), font, "A", "B", false);
        add(b);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "ms " << ms << " disabled " << c.disabled << " buttons " << c.buttons
                                            << " start " << c.start);
            // The recorder gathers events across cases, so it is emptied before each one. As this
            // comes before setValue(), the counts also prove that setting a value from code
            // reports nothing.
            rec.events.clear();
            b->setDisabled(c.disabled);
            b->setValue(c.start);
            CPoint where(20, 20);
            // Calls the button directly, so the result is its own and not one that the frame made
            // of it.
            EXPECT_EQ(b->onMouseDown(where, c.buttons), c.result);
            EXPECT_EQ(b->getValue(), c.want);
            // A toggle must be one complete edit, and a refused press must not even open one.
            EXPECT_EQ(rec.count("beginEdit 4"), c.edits);
            EXPECT_EQ(rec.count("valueChanged 4"), c.edits);
            EXPECT_TRUE(rec.balanced());
        }
        std::lock_guard<ViewLock> g(frame->viewLock());
        // The first button has to go before the second is placed on the same rectangle.
        frame->removeAll();
    }
}

TEST_F(Tiled, ButtonLooksCaptionsAndColours) {
    auto* plain = new tiledButton(CRect(10, 10, 70, 30), &rec, 1, tile.get(), font, "OFF", "ON", false);
    auto* inverted = new tiledButton(CRect(10, 40, 70, 60), &rec, 2, tile.get(), font, "OFF", "", true);
    auto* ms = new tiledMSButton(CRect(10, 70, 70, 90), &rec, 3, tile.get(), font);
    auto* kick = new tiledKickButton(CRect(10, 100, 70, 120), &rec, 5, tile.get(), font, "GO");
    for (CView* v : {static_cast<CView*>(plain), static_cast<CView*>(inverted), static_cast<CView*>(ms),
                     static_cast<CView*>(kick)})
        add(v);
    struct Case {
        tiledButton* b;
        float value;
        const char* caption;
        uint32_t colour, look;
    } cases[] = {
        {plain, 0, "OFF", nTiledButton::kOffColour, kOffLook},
        {plain, 1, "ON", nTiledButton::kOnColour, kOnLook},
        {inverted, 0, "OFF", nTiledButton::kOnColour, kOnLook}, // no on text: the text
        {inverted, 1, "OFF", nTiledButton::kOffColour, kOffLook},
        {ms, 0, "LR", nTiledButton::kOffColour, kOffLook},
        {ms, 1, "MS", nTiledButton::kOffColour, kOffLook},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.b->getTag() << " at " << c.value);
        c.b->setValue(c.value);
        EXPECT_STREQ(c.b->caption(), c.caption);
        // The MS button has its own captions for both values but keeps the off look and the off
        // colour, even at value 1. Its shownColour() is left out of the comparison.
        if (c.b != ms) {
            EXPECT_EQ(c.b->shownColour(), c.colour);
        }
        EXPECT_EQ(c.b->captionColour(c.b->isOnLook()), c.colour);
        EXPECT_EQ(lookAt(*c.b), c.look);
    }
    // Disabled wins over MIDI-learn, which wins over the look; either flag redraws.
    plain->setValue(1);
    // Setting the value may have left the button dirty. Clearing the flag makes sure that the next
    // check sees only the effect of setMIDILearn().
    plain->setDirty(false);
    plain->setMIDILearn(true);
    EXPECT_TRUE(plain->isDirty());
    EXPECT_EQ(plain->shownColour(), nTiledButton::kLearnColour);
    plain->setDirty(false);
    // MIDI-learn is still on here, so this shows which of the two states wins.
    plain->setDisabled(true);
    EXPECT_TRUE(plain->isDirty());
    EXPECT_EQ(plain->shownColour(), nTiledButton::kDisabledColour);
    auto bm = render();
    // Looks at the drawn pixels, where the checks above only asked the button for its colour. The
    // tolerance of 24 admits the blended edges of the glyphs.
    EXPECT_FALSE(inkColumns(*bm, 10, 30, [](uint32_t c) { return near(c, nTiledButton::kDisabledColour, 24); }).empty());
    // The kick button: the stock gesture, the on look while held.
    EXPECT_EQ(lookAt(*kick), kOffLook);
    press(20, 110);
    EXPECT_TRUE(kick->isOnLook());
    EXPECT_EQ(kick->captionColour(kick->isOnLook()), nTiledButton::kOnColour);
    EXPECT_EQ(lookAt(*kick), kOnLook);
    release(20, 110);
    EXPECT_EQ(lookAt(*kick), kOffLook);
    // One change comes from the press and one from the release, as this button returns to its off
    // value when let go.
    EXPECT_EQ(rec.count("valueChanged 5"), 2);
    EXPECT_TRUE(rec.balanced());
    // Icon glyphs draw larger.
    EXPECT_EQ(nTiledButton::captionSize("AB"), 9.0f);
    EXPECT_EQ(nTiledButton::captionSize("\xC5\x85"), 16.0f);
    render(2);
}

TEST_F(Tiled, MenuCaptionsFollowTheCurrentEntry) {
    tiledMenu menu(CRect(0, 0, 60, 20), &rec, 7, tile.get(), font, "A\\nb\\n-\\nC", false);
    tiledMenu none(CRect(0, 0, 60, 20), &rec, 7, tile.get(), font, "", false);
    tiledSOptionMenu letters(CRect(0, 0, 60, 20), &rec, 8, tile.get(), font, 0);
    tiledSCMenu source(CRect(0, 0, 60, 20), &rec, 9, tile.get(), font);
    tiledCopyToMenu copy(CRect(0, 0, 60, 20), &rec, 10, tile.get(), font);
    EXPECT_EQ(describeMenuEntries(menu), "A|b|-|C");
    // The display names are in capitals, while the entry itself keeps its lower-case b.
    EXPECT_EQ(menu.displayNames(), (std::vector<std::string>{"A", "B", "-", "C"}));
    EXPECT_EQ(none.getNbEntries(), 0);
    struct Case {
        // Values past the end wrap round: 5 with four entries is 1, "B", and 4 with three sources
        // is 1, "EXT". The menu without entries must give an empty caption, as a modulo by zero is
        // not possible. The letter menu does not wrap: 25 is "Z" and 26 is empty.
        nTiledOptionMenu* m;
        float value;
        const char* caption;
    } cases[] = {
        {&menu, 3, "C"},      {&menu, 1, "B"},      {&menu, 2, "-"},      {&menu, 5, "B"}, // modulo 4
        {&menu, -1, ""},      {&none, 0, ""},       {&none, 3, ""},       {&letters, 0, "A"},
        {&letters, 2, "C"},   {&letters, 25, "Z"},  {&letters, 26, ""},   {&letters, -1, ""},
        {&source, 0, "INT"},  {&source, 1, "EXT"},  {&source, 2, "MIDI"}, {&source, 4, "EXT"},
        {&copy, 0, "COPY TO"}, {&copy, -1, "COPY TO"},
    };
    // These menus are not in a frame, so they are drawn into a bitmap of their own size.
    CBitmap target(60, 20);
    CDrawContext ctx(target);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m->getTag() << " at " << c.value);
        c.m->setValue(c.value);
        EXPECT_EQ(c.m->caption(), c.caption);
        c.m->draw(&ctx); // no entries or odd values draw without a fault
    }
    // A negative index shows "INT" and is stored as 0 when drawn.
    source.setValue(-3);
    // The caption is read before drawing, while the value is still -3, so it has to handle a
    // negative index by itself.
    EXPECT_EQ(source.caption(), "INT");
    source.draw(&ctx);
    EXPECT_EQ(source.getValue(), 0);
    EXPECT_TRUE(rec.events.empty()); // drawing reports nothing
}

TEST_F(Tiled, MenusLightUpOnceUsedAndRefuseTheRightButton) {
    auto* menu = new tiledMenu(CRect(10, 10, 70, 30), &rec, 7, tile.get(), font, "A\\nB\\n-\\nC", false);
    auto* inverted = new tiledMenu(CRect(10, 40, 70, 60), &rec, 8, tile.get(), font, "A\\nB", true);
    add(menu);
    add(inverted);
    // A menu is lit while it has the focus. Neither has it yet, so the normal one shows the off
    // look and the inverted one the on look.
    EXPECT_EQ(lookAt(*menu), kOffLook);
    EXPECT_EQ(lookAt(*inverted), kOnLook);
    // Right button and Apple: taken, nothing pops up.
    EXPECT_EQ(press(20, 20, kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(press(20, 20, kLButton | kApple), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(driver.popups, 0);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    // A left press pops up the menu in one edit; the menu keeps the focus.
    driver.answers.push_back({3});
    // The answer 3 is the index of C, because the separator "-" counts as entry 2.
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(driver.record, (std::vector<std::string>{"popup 7 \"A|B|-|C\""}));
    EXPECT_EQ(menu->getValue(), 3);
    EXPECT_EQ(menu->caption(), "C");
    EXPECT_EQ(rec.events, (std::vector<std::string>{"beginEdit 7", "valueChanged 7 3", "endEdit 7"}));
    EXPECT_EQ(frame->getFocusView(), menu);
    EXPECT_EQ(lookAt(*menu), kOnLook);
    // A cancelled popup of the other menu moves the focus there.
    driver.answers.push_back({});
    // The empty answer cancels the popup, so no value changes, but the focus still moves. The
    // first menu goes dark, and the inverted one, now focused, shows the off look.
    press(20, 50);
    EXPECT_EQ(frame->getFocusView(), inverted);
    EXPECT_EQ(lookAt(*menu), kOffLook);
    EXPECT_EQ(lookAt(*inverted), kOffLook);
    EXPECT_EQ(menu->getValue(), 3);
    // A press elsewhere clears the focus; pressing the focused menu again still pops it up.
    press(200, 200);
    EXPECT_EQ(frame->getFocusView(), nullptr);
    EXPECT_EQ(lookAt(*inverted), kOnLook);
    driver.answers.push_back({0});
    press(20, 20);
    driver.answers.push_back({1});
    CPoint inside(20, 20);
    // The menu already has the focus from the press before. The call goes straight to the menu to
    // show that it pops up again in that state.
    EXPECT_EQ(menu->onMouseDown(inside, kLButton),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // The four popups are the choice of 3, the cancelled one and the last two choices. The two
    // refused presses at the start added none.
    EXPECT_EQ(driver.popups, 4);
    EXPECT_EQ(menu->getValue(), 1);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Tiled, LetterMenuReportsUnderItsAlternativeTag) {
    auto* withAlt = new tiledSOptionMenu(CRect(10, 10, 70, 30), &rec, 8, tile.get(), font, 12);
    auto* without = new tiledSOptionMenu(CRect(10, 40, 70, 60), &rec, 9, tile.get(), font, 0);
    for (auto* m : {withAlt, without}) {
        m->addEntry("One");
        m->addEntry("Two");
        // Index 1 is set so that a report under the alternative tag has a value that differs from
        // the default: "valueChanged 12 1".
        m->setValue(1);
        add(m);
    }
    struct Case {
        // The height picks the menu: 20 hits the one with alternative tag 12, and 50 the one
        // without.
        CCoord y;
        long buttons;
        CMouseEventResult result;
        std::vector<std::string> events;
        int popups;
    } cases[] = {
        {20, kRButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, {"valueChanged 12 1"}, 0},
        {20, kLButton | kApple, kMouseDownEventHandledButDontNeedMovedOrUpEvents, {"valueChanged 12 1"}, 0},
        {50, kRButton, kMouseEventNotHandled, {}, 0}, // no alternative: the menu's (not taken)
        {20, kLButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, {"beginEdit 8", "endEdit 8"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " " << c.buttons);
        rec.events.clear();
        driver.popups = 0;
        // Every case gets an answer, but only one that pops up uses it. The rest are cleared at
        // the end of the loop, so that none is left for the next case.
        driver.answers.push_back({});
        EXPECT_EQ(press(20, c.y, c.buttons), c.result);
        EXPECT_EQ(rec.events, c.events);
        EXPECT_EQ(driver.popups, c.popups);
        driver.answers.clear();
    }
    // Reporting under 12 must not leave that tag on the menu, or its later edits would go out
    // under the wrong number.
    EXPECT_EQ(withAlt->getTag(), 8);
    EXPECT_EQ(withAlt->getValue(), 1);
    EXPECT_EQ(withAlt->caption(), "B");
    EXPECT_TRUE(rec.balanced());
}

TEST_F(Tiled, EveryTileWidthFinishesOnBothBackEnds) {
    // Widths 0 to 10 straddle both cap sizes; the watchdog is the test's timeout.
    const bool wasGL = openGLEnabled;
    for (bool gl : {false, true}) {
        // This switch is global, so the value found at the start is put back after the loops for
        // the tests that follow.
        openGLEnabled = gl;
        for (int w = 0; w <= 10; ++w) {
            // Declared before the two widgets, so it is destroyed after them and their pointer to
            // it stays valid.
            auto src = w ? source(w) : std::make_unique<CBitmap>();
            tiledButton b(CRect(0, 0, 40, 20), nullptr, 1, src.get(), font, "X", "", false);
            tiledMenu m(CRect(0, 0, 40, 20), nullptr, 1, src.get(), font, "", false);
            CBitmap target(40, 20);
            CDrawContext ctx(target);
            b.draw(&ctx);
            m.draw(&ctx);
            // With no column left between the two caps there is nothing to repeat. At a cap of 3,
            // width 6 draws nothing and width 7 is the first to be stretched.
            const bool stretched = w > 2 * tiles::capWidth(gl);
            // Compares two truths, so it fails both when a wide tile is missing and when a narrow
            // one is drawn. The target is new for each width and holds no earlier pixels.
            EXPECT_EQ(rgbAt(target, 0, 0) == kOffLook, stretched) << "gl " << gl << " width " << w;
        }
    }
    openGLEnabled = wasGL;
}
