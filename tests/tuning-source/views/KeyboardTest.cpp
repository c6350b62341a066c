// The keyboard's arithmetic (geometry by width and zoom, the map range, the
// marks and labels of keys, the drop preview, zoom steps) and the mouse notes
// it posts while played, Alt latching included.
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/views/KeyGeometry.h"
#include "tuning-source/views/KeyboardMapMenu.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/KeyboardPlay.h"
#include "tuning-source/views/WheelAxis.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include <cmath>

using namespace zirade;

namespace {

// The widths lie on a straight line between the zoom 0 and zoom 1 rows: at zoom 0.25 a white key
// is 13 + 0.25 * 124 = 44 wide and a black one 11 + 0.25 * 104 = 37. Even at zoom 0 the 75 white
// keys take 975 px, slightly more than the 960 given.
TEST(KeyGeometry, WidthsAndPlacesForWidth960) {
    struct Case {
        float zoom;
        float white, black;
    } cases[] = {{0.0f, 13, 11}, {0.25f, 44, 37}, {1.0f, 137, 115}};
    const keys::Widths w = keys::widthsFor(960);
    for (const Case& c : cases) {
        const float white = w.white(c.zoom), black = w.black(c.zoom);
        EXPECT_EQ(white, c.white) << c.zoom;
        EXPECT_EQ(black, c.black) << c.zoom;
        // C4 (60) is white key 35; C#4 straddles the edge of D4 (white key 36).
        const keys::KeyRect c4 = keys::keyRect(60, white, black);
        EXPECT_EQ(c4.x, 35 * white) << c.zoom;
        EXPECT_EQ(c4.width, white);
        EXPECT_EQ(c4.height, keys::kWhiteKeyHeight);
        const keys::KeyRect cs4 = keys::keyRect(61, white, black);
        // The black widths here are odd, so the edge falls on a half pixel: at zoom 0.25, 36 * 44
        // - 18.5 = 1565.5. Halves are exact in a float, which is why a plain equality check holds.
        EXPECT_EQ(cs4.x, 36 * white - black / 2) << c.zoom;
        EXPECT_EQ(cs4.width, black);
        EXPECT_EQ(cs4.height, keys::kBlackKeyHeight);
        // Key 127 (G) is the last of 75 white keys; the end marker follows it.
        EXPECT_EQ(keys::keyRect(127, white, black).x + white, keys::endMarkerRect(white).x) << c.zoom;
    }
}

// Shape 3 is a black key. The white shapes tell which neighbours are black: 0 only the upper one
// (C, F), 1 both (D, G, A), 2 only the lower one (E, B).
TEST(KeyGeometry, ShapesAndWhiteIndicesOverAnOctave) {
    // E to F is a white-to-white step; B to C closes the octave.
    const int shapes[12] = {0, 3, 1, 3, 2, 0, 3, 1, 3, 1, 3, 2};
    // White keys counted within the octave; -1 marks a black key, whose white index is left
    // unchecked.
    const int whites[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    for (int n = 0; n < 12; ++n) {
        EXPECT_EQ(keys::shapeOf(n + 24), shapes[n]) << n;
        if (whites[n] >= 0) {
            // Key 24 starts the third octave, with two octaves of 7 white keys below it, hence the
            // 14.
            EXPECT_EQ(keys::whiteIndex(n + 24), 14 + whites[n]) << n;
        }
    }
    int white = 0;
    // Ten full octaves give 70 white keys and keys 120 to 127 add C, D, E, F and G, making 75.
    for (int n = 0; n < keys::kKeyCount; ++n) white += keys::isBlack(n) ? 0 : 1;
    EXPECT_EQ(white, keys::kWhiteKeyCount);
}

// A range that would run past key 127 is moved down, not shortened: 120 + 12 = 132 exceeds 128, so
// it starts at 128 - 12 = 116. A start of 116 just fits and stays. Size 0 leaves the start alone.
TEST(KeyGeometry, MapRangeSlidesToEndAt127) {
    struct Case {
        int start, size, first;
    } cases[] = {{120, 12, 116}, {60, 12, 60}, {115, 12, 115}, {116, 12, 116}, {0, 128, 0},
                 {5, 128, 0},    {127, 1, 127}, {60, 0, 60}};
    for (const Case& c : cases) EXPECT_EQ(keys::mapRangeStart(c.start, c.size), c.first) << c.start << "/" << c.size;
}

// Builds readings of a plain 12-step scale. A reading holds a bare pointer into `map`, so it must
// not outlive this object or a reallocation of the vector.
struct Scale12 {
    std::vector<int> map = std::vector<int>(12);
    keys::ScaleReading reading(int start, int transposition) {
        // Refills the map in place with the identity, position n giving step n, so the step of a
        // key can be worked out by hand in the tests.
        std::iota(map.begin(), map.end(), 0);
        keys::ScaleReading r;
        r.steps = 12;
        r.mapSize = 12;
        r.mapStart = start;
        r.refKey = 69;
        r.transposition = transposition;
        r.map = map.data();
        return r;
    }
};

// A key's step is its map entry minus the transposition, wrapped into the scale. With
// transposition -1, key 59 sits at position 11 and 11 + 1 = 12 wraps to 0. The accent depends on
// the wrapped transposition too: 12 counts as none, 13 as 1.
TEST(KeyGeometry, MarksOfKeysUnderTransposition) {
    struct Case {
        int transposition;
        int tonicKey;   // key showing step 0
        bool accent;    // mapped keys in range use the accent colours
    } cases[] = {{0, 60, false}, {1, 61, true}, {12, 60, false}, {-1, 59, true}, {13, 61, true}};
    Scale12 scale;
    std::array<keys::KeyMarks, keys::kKeyCount> marks;
    for (const Case& c : cases) {
        // `marks` is reused from case to case without clearing, so the checks also rely on
        // markKeys rewriting the entries left by the case before.
        keys::markKeys(scale.reading(60, c.transposition), 37, marks);
        EXPECT_EQ(marks[size_t(c.tonicKey)].step, 0) << c.transposition;
        EXPECT_EQ(marks[64].accent, c.accent) << c.transposition;
        // White key in range: accent red, else dark.
        EXPECT_EQ(marks[64].labelColour, c.accent ? 0xff8a2320u : 0xff14141au) << c.transposition;
        // Black key in range not starting a repeat.
        EXPECT_EQ(marks[66].labelColour, c.accent ? 0xffb22d29u : 0xff606161u) << c.transposition;
        // Outside the range the colours do not depend on the accent.
        EXPECT_EQ(marks[29].labelColour, 0xff14141au);
        EXPECT_EQ(marks[29].inRange, false);
        EXPECT_EQ(marks[30].labelColour, 0xff393a3au);
        // The reference mark stays on key 69 whatever the transposition, as it belongs to the key
        // and not to the step shown there.
        EXPECT_TRUE(marks[69].reference);
        EXPECT_FALSE(marks[68].reference);
    }
}

TEST(KeyGeometry, MarksOfMapRangeRepeatsAndFaces) {
    Scale12 scale;
    std::array<keys::KeyMarks, keys::kKeyCount> marks;
    // Start 120 with size 12 slides the range down to 116..127, while the repeats are still
    // counted from 120 itself. Range start and repeat start are thus different keys here, and
    // mixing them up in markKeys would show.
    keys::markKeys(scale.reading(120, 0), 37, marks);
    for (int k = 0; k < keys::kKeyCount; ++k) EXPECT_EQ(marks[size_t(k)].inRange, k >= 116) << k;
    // Repeats start at 120 - 12 n; faces differ by colour, range and repeat start.
    EXPECT_TRUE(marks[108].repeatStart);
    EXPECT_FALSE(marks[109].repeatStart);
    EXPECT_EQ(marks[108].face, keys::kWhiteRepeat);
    EXPECT_EQ(marks[120].face, keys::kWhiteRepeatInRange);
    EXPECT_EQ(marks[118].face, keys::kBlackInRange);
    EXPECT_EQ(marks[109].face, keys::kBlackNormal);
    EXPECT_EQ(marks[118].pressedFace, keys::kBlackPressed);
    // Keys 118 and 119 are both in range, so the two heights differ by key colour alone: 41 for
    // the black key, 27 for the white one.
    EXPECT_EQ(marks[118].labelHeight, 41);
    EXPECT_EQ(marks[119].labelHeight, 27);
    // A black key starting a repeat in range takes the white keys' colour.
    scale.map.assign(12, 0);
    // Start 1 makes black key 1 a repeat start inside the range, and transposition 1 switches the
    // accent on. The red expected is the one white key 64 had in the transposition test, not the
    // 0xffb22d29 of black key 66.
    keys::ScaleReading r = scale.reading(1, 1);
    keys::markKeys(r, 37, marks);
    EXPECT_EQ(marks[1].labelColour, 0xff8a2320u);
}

TEST(KeyGeometry, SizesBelowOneAreReadAsOne) {
    // A state holding map size 0 or no steps must not divide by zero.
    const int map[1] = {0};
    keys::ScaleReading r;
    r.steps = 0;
    r.mapSize = 0;
    r.mapStart = 60;
    r.map = map;
    std::array<keys::KeyMarks, keys::kKeyCount> marks;
    keys::markKeys(r, 37, marks);
    // With both sizes read as 1, the distance from key 60 wraps to position 0 for every key. So
    // the single map entry serves the whole keyboard and each key starts a repeat, yet the range
    // holds key 60 only.
    for (int k = 0; k < keys::kKeyCount; ++k) {
        EXPECT_EQ(marks[size_t(k)].step, 0) << k;
        EXPECT_TRUE(marks[size_t(k)].repeatStart) << k;
    }
    EXPECT_TRUE(marks[60].inRange);
    EXPECT_FALSE(marks[61].inRange);
}

// An entry of -1 means unmapped and has to be caught before the transposition is applied, or key
// 61 would get a wrapped step instead of -1. Its neighbours do wrap: key 60 gives 0 - 1, which
// becomes 2.
TEST(KeyGeometry, UnmappedPositionsShowDash) {
    std::vector<int> map = {0, -1, 2};
    keys::ScaleReading r;
    r.steps = 3;
    r.mapSize = 3;
    r.mapStart = 60;
    r.transposition = 1;
    r.map = map.data();
    std::array<keys::KeyMarks, keys::kKeyCount> marks;
    keys::markKeys(r, 37, marks);
    EXPECT_EQ(marks[61].step, -1);
    // The transposition is not a multiple of the 3 steps, so mapped keys in range are accented; an
    // unmapped one is left out.
    EXPECT_FALSE(marks[61].accent);
    EXPECT_EQ(marks[60].step, 2);
    // Key 59 lies below the range 60..62 but still gets a step: it is position 2 of the repeat
    // before, and 2 - 1 = 1.
    EXPECT_EQ(marks[59].step, 1);
    EXPECT_EQ(keys::stepLabel(marks[61].step, 40), "-");
}

// Only the tonic's word is shortened to fit: five letters from width 40, three at 39 and 30, one
// at 27 and below. Numbers are kept whole even on a key 8 px wide, since a cut number would name
// another step.
TEST(KeyGeometry, StepLabelsByKeyWidth) {
    struct Case {
        int step;
        float width;
        const char* text;
    } cases[] = {{0, 40, "TONIC"}, {0, 39, "TON"}, {0, 30, "TON"}, {0, 27, "T"}, {0, 20, "T"},
                 {-1, 40, "-"},    {7, 20, "7"},    {127, 8, "127"}};
    for (const Case& c : cases) EXPECT_EQ(keys::stepLabel(c.step, c.width), c.text) << c.step << "@" << c.width;
}

// The width needed fits the digit count of the map size: 9 px for one digit, 17 for two, 24 for
// three and 32 for four. Sizes 99 and 999 still fail one pixel below their limit.
TEST(KeyGeometry, LabelsShowOnceBlackKeysAreWideEnough) {
    struct Case {
        float black;
        int mapSize;
        bool shown;
    } cases[] = {{9, 9, true},    {8, 9, false},   {17, 10, true},  {16, 99, false},
                 {24, 100, true}, {23, 999, false}, {32, 1000, true}, {31, 1000, false}};
    for (const Case& c : cases) EXPECT_EQ(keys::showsLabel(c.black, c.mapSize), c.shown) << c.black << "/" << c.mapSize;
}

// With Alt the preview keeps to the colour of the hovered key, so from 61 it skips the white keys
// and jumps from 63 to 66. It stops at 127, so asking for 3 keys from 126 gives 2.
TEST(KeyGeometry, DropPreviewRunsUpwardsAndStopsAt127) {
    struct Case {
        int hover, count;
        bool alt;
        std::vector<int> keys;
    } cases[] = {
        {126, 3, false, {126, 127}},
        {60, 3, false, {60, 61, 62}},
        {60, 3, true, {60, 62, 64}},   // white keys only
        {61, 3, true, {61, 63, 66}},   // black keys only
        {-1, 3, false, {}},
        {127, 0, false, {}},
    };
    for (const Case& c : cases) {
        std::array<int, keys::kKeyCount> out{};
        const int n = keys::dropPreview(c.hover, c.count, c.alt, out);
        // Only the first n entries are results; the rest of `out` is the zero fill, and 0 is
        // itself a valid key.
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + n), c.keys) << c.hover << " alt " << c.alt;
    }
}

// A wheel distance of 1 takes off 0.05 and a drag of 1 px 0.002, both held within 0 and 1. So 50
// px down from 0.5 gives 0.5 - 0.1 = 0.4.
TEST(KeyGeometry, ZoomStepsOfAHundredthAreIgnoredAndZoomStaysInRange) {
    EXPECT_FALSE(keys::zoomChanges(0.25f, 0.255f));
    EXPECT_FALSE(keys::zoomChanges(0.25f, 0.245f));
    EXPECT_TRUE(keys::zoomChanges(0.25f, 0.2625f));
    EXPECT_FLOAT_EQ(keys::wheelZoom(0.25f, 1), 0.2f);
    EXPECT_FLOAT_EQ(keys::wheelZoom(0.25f, -2), 0.35f);
    EXPECT_FLOAT_EQ(keys::wheelZoom(0.02f, 1), 0.0f);
    EXPECT_FLOAT_EQ(keys::wheelZoom(0.98f, -1), 1.0f);
    // Moving down zooms out.
    EXPECT_FLOAT_EQ(keys::dragZoom(0.5f, 50), 0.4f);
    EXPECT_FLOAT_EQ(keys::dragZoom(0.5f, -1000), 1.0f);
}

// ---- the view ----

struct MouseNote {
    // `update` is 1 for notes posted during play and 0 for those that end latched keys when the
    // keyboard is removed or destroyed.
    int action, note, update;
    bool operator==(const MouseNote& o) const { return action == o.action && note == o.note && update == o.update; }
};

// Members go in reverse order, so `notes` dies before `frame`. The sink writes to `notes` through
// `this`; a test that latches keys must therefore end them itself, by forget or removeView, before
// the fixture goes.
class KeyboardView : public ::testing::Test {
protected:
    VSTGUI::CFrame frame{VSTGUI::CRect(0, 0, 960, 200), nullptr, nullptr};
    // Holds the frame's view lock for the whole test. It must stay declared after `frame`, so that
    // it unlocks while the lock still exists.
    std::unique_lock<VSTGUI::ViewLock> hold{frame.viewLock()};
    std::vector<MouseNote> notes;
    // The caller gets the only reference. A test either gives it up with forget or hands the
    // keyboard to the frame with addView.
    Keyboard* make() {
        auto* k = new Keyboard(VSTGUI::CRect(0, 0, 960, 105), &frame, 594, nullptr, nullptr, nullptr);
        k->setEntrySink([this](EDLEntryPtr e) {
            auto* key = dynamic_cast<KeyboardEDLEntry*>(e.get());
            // A failed ASSERT returns from the lambda only, not from the test; this also requires
            // the lambda to return void.
            ASSERT_NE(key, nullptr);
            notes.push_back({key->action, key->noteNum, key->update});
        });
        return k;
    }
};

constexpr int kOn = KeyboardEDLEntry::kMouseNoteOn, kOff = KeyboardEDLEntry::kMouseNoteOff;

// Releasing with Alt held posts nothing, so the three notes are left sounding. The keyboard is in
// no frame here, so forget drops the last reference and the note-offs come from its teardown; `k`
// must not be used afterwards.
TEST_F(KeyboardView, AltLatchedChordEndsWhenTheKeyboardGoesAway) {
    Keyboard* k = make();
    for (int key : {60, 64, 67}) k->playKey(key, true);
    k->releaseMouse(true);
    EXPECT_EQ(notes, (std::vector<MouseNote>{{kOn, 60, 1}, {kOn, 64, 1}, {kOn, 67, 1}}));
    notes.clear();
    k->forget();
    EXPECT_EQ(notes, (std::vector<MouseNote>{{kOff, 60, 0}, {kOff, 64, 0}, {kOff, 67, 0}}));
}

// The off of the old key comes before the on of the new one, so two notes never overlap in a plain
// slide. The forget adds nothing, as no key is still held.
TEST_F(KeyboardView, PlainSlideEndsEachKeyAndLeavesNothingOnClose) {
    Keyboard* k = make();
    k->playKey(60, false);
    k->playKey(62, false);
    k->releaseMouse(false);
    k->forget();
    EXPECT_EQ(notes, (std::vector<MouseNote>{{kOn, 60, 1}, {kOff, 60, 1}, {kOn, 62, 1}, {kOff, 62, 1}}));
}

TEST_F(KeyboardView, KeysUnderThePointerAndZoomSteps) {
    Keyboard* k = make();
    frame.addView(k);
    EXPECT_EQ(k->getWhiteWidth(), 44.0f);
    EXPECT_EQ(k->getBlackWidth(), 37.0f);
    // Black key 1 spans 44 - 18.5 = 25.5 to 62.5, so x 25 is still key 0 and x 26 is key 1, but
    // only at y 10; at y 60 the white keys show below the black ones. At x 959, key 37 starts at
    // 22 * 44 - 18.5 = 949.5 and wins over white key 36.
    struct Case {
        float x, y;
        int key;
    } cases[] = {{1, 1, 0},   {1, 60, 0},    {25, 10, 0},    {26, 10, 1}, {26, 60, 0},
                 {50, 60, 2}, {-1, 10, -1},  {10, 200, -1},  {959, 10, 37}, {940, 60, 36}};
    for (const Case& c : cases) EXPECT_EQ(k->keyAt(c.x, c.y), c.key) << c.x << "," << c.y;
    k->setZoom(0.255f);
    EXPECT_EQ(k->relayoutFlag().tryLock(), 0) << "a change of 0.005 relays nothing out";
    // tryLock returns the state it found and leaves the flag set, so this probe must be undone, or
    // the second one would read 1 without any zoom change.
    k->relayoutFlag().unlock();
    k->setZoom(1.5f);
    EXPECT_EQ(k->getZoom(), 1.0f);
    EXPECT_EQ(k->relayoutFlag().tryLock(), 1) << "a real change asks for a relayout";
}

TEST_F(KeyboardView, MouseSlidesPlayKeysAndAltLatchesThem) {
    Keyboard* k = make();
    frame.addView(k);
    // The point is looked up from the current layout. Height 70 is also above the scroll strip,
    // which would take the press instead of playing a key.
    auto at = [&](int key) { return VSTGUI::CPoint(k->getKeys()[size_t(key)].x + 4, 70); };
    // 60, 62 and 64 are white keys; at y 70 no black key lies over them.
    const long alt = VSTGUI::kLButton | VSTGUI::kAlt;
    VSTGUI::CPoint p = at(0);
    k->onMouseDown(p, alt);
    for (int key : {2, 4}) {
        p = at(key);
        k->onMouseMoved(p, alt);
    }
    // Alt still held at the release is what latches the keys; the button bit is already gone.
    k->onMouseUp(p, VSTGUI::kAlt);
    EXPECT_EQ(notes, (std::vector<MouseNote>{{kOn, 0, 1}, {kOn, 2, 1}, {kOn, 4, 1}}));
    notes.clear();
    // A plain press on a latched key: the engine ends the held note itself.
    p = at(2);
    k->onMouseDown(p, VSTGUI::kLButton);
    // Left of the keyboard there is no key, so this move ends note 2 and the button release after
    // it has nothing left to end. Playing key 2 plainly also took it out of the latched set, so
    // only 0 and 4 are ended on removal.
    p = VSTGUI::CPoint(-5, 70);
    k->onMouseMoved(p, VSTGUI::kLButton);
    k->onMouseUp(p, 0);
    EXPECT_EQ(notes, (std::vector<MouseNote>{{kOn, 2, 1}, {kOff, 2, 1}}));
    notes.clear();
    // A move without the button plays nothing.
    p = at(7);
    k->onMouseMoved(p, 0);
    EXPECT_TRUE(notes.empty());
    frame.removeView(k);
    EXPECT_EQ(notes, (std::vector<MouseNote>{{kOff, 0, 0}, {kOff, 4, 0}})) << "latched keys end with the keyboard";
    notes.clear();
}

TEST_F(KeyboardView, WheelZoomsWithTheFineModifierAndScrollsOtherwise) {
    Keyboard* k = make();
    frame.addView(k);
    const long fine = widgets::fineModifier;
    // Zooming sets the scroll flag and defers the layout to draw, which is why the second turn
    // below leaves the zoom at 0.2.
    k->onWheel(VSTGUI::CPoint(10, 10), VSTGUI::kMouseWheelAxisY, 1.0f, fine);
    EXPECT_FLOAT_EQ(k->getZoom(), 0.2f);
    EXPECT_EQ(k->scrollFlag().isSet(), true) << "the scroll is applied again after the relayout";
    // While the scroll waits for the drawing pass, the wheel does not zoom.
    k->onWheel(VSTGUI::CPoint(10, 10), VSTGUI::kMouseWheelAxisY, 1.0f, fine);
    EXPECT_FLOAT_EQ(k->getZoom(), 0.2f);
    VSTGUI::CBitmap bm(960, 105);
    VSTGUI::CDrawContext ctx(bm);
    // The pass applies the waiting relayout and scroll. At zoom 0.2 the white width is 13 + 24.8 =
    // 37.8, cut down to 37.
    k->draw(&ctx);
    EXPECT_FALSE(k->scrollFlag().isSet());
    EXPECT_EQ(k->getWhiteWidth(), 37.0f);
    // Without an axis the fine modifier turns the wheel into a horizontal turn of the same distance.
    EXPECT_EQ(wheelAxisFor(fine), VSTGUI::kMouseWheelAxisX);
    EXPECT_EQ(wheelAxisFor(0), VSTGUI::kMouseWheelAxisY);
    k->onWheel(VSTGUI::CPoint(10, 10), -2.0f, fine);
    EXPECT_FLOAT_EQ(k->getZoom(), 0.2f);
    // The distance the content can move: the end marker starts at 75 * 37 = 2775, and one pixel
    // more minus the view's 960 leaves 1816. A turn of -2 moves by two white keys, 74 / 1816,
    // about 0.04 of the scroll range.
    const float room = keys::endMarkerRect(37).x + 1 - 960;
    EXPECT_FLOAT_EQ(k->getScroll(), 2 * 37 / room);
    k->onWheel(VSTGUI::CPoint(10, 10), 50.0f, 0);
    EXPECT_EQ(k->getScroll(), 0.0f);
    // A NaN distance must not reach the stored scroll: limits tested by comparison can let NaN
    // through, and it would then stick in each later sum.
    k->onWheel(VSTGUI::CPoint(10, 10), std::nanf(""), 0);
    EXPECT_EQ(k->getScroll(), 0.0f);
}

TEST_F(KeyboardView, ResizeToTheSameSizeOnlyResetsTheScroll) {
    Keyboard* k = make();
    frame.addView(k);
    // Clears whatever make and addView left in the flag, so the checks below see only what the
    // resize does.
    k->relayoutFlag().unlock();
    k->setScroll(0.5f);
    k->setViewSize(VSTGUI::CRect(0, 0, 960, 105));
    EXPECT_EQ(k->getScroll(), 0.0f);
    EXPECT_FALSE(k->relayoutFlag().isSet());
    EXPECT_EQ(k->getWhiteWidth(), 44.0f);
    k->setScroll(0.5f);
    k->setViewSize(VSTGUI::CRect(0, 0, 750, 105));
    EXPECT_EQ(k->getScroll(), 0.0f);
    EXPECT_TRUE(k->relayoutFlag().isSet());
    // The new key width is readable straight after the resize, before any draw, though the
    // relayout itself is still waiting.
    EXPECT_EQ(k->getWhiteWidth(), 34.0f);
}

TEST_F(KeyboardView, ScrollStripDragsAndZoomsWhenPulledAway) {
    Keyboard* k = make();
    frame.addView(k);
    VSTGUI::CPoint p(480, 100);
    k->onMouseDown(p, VSTGUI::kLButton);
    // The strip's track leaves 4 px free at both ends, 960 - 8 = 952, and a press jumps to its
    // place: 476 / 952 = 0.5.
    EXPECT_NEAR(k->getScroll(), (480 - 4) / 952.0f, 1e-6);
    EXPECT_TRUE(notes.empty()) << "the strip plays nothing";
    p = VSTGUI::CPoint(4, 105);
    k->onMouseMoved(p, VSTGUI::kLButton);
    EXPECT_EQ(k->getScroll(), 0.0f);
    EXPECT_FLOAT_EQ(k->getZoom(), 0.25f) << "a move within the strip's thickness is no zoom";
    p = VSTGUI::CPoint(4, 150);
    k->onMouseMoved(p, VSTGUI::kLButton);
    p = VSTGUI::CPoint(4, 200);
    k->onMouseMoved(p, VSTGUI::kLButton);
    // From the press at y 100 to y 200 the pointer went 100 px, but only 50 count towards the
    // zoom: 0.25 - 50 * 0.002 = 0.15.
    EXPECT_FLOAT_EQ(k->getZoom(), 0.15f) << "50 px down zooms out by 0.1";
    k->onMouseUp(p, 0);
    EXPECT_TRUE(notes.empty());
}

// The drawing pass marks the keys and paints them in their face colours.
TEST_F(KeyboardView, DrawsFacesLabelsAndPressedKeys) {
    Keyboard* k = make();
    frame.addView(k);
    VSTGUI::CBitmap bm(960, 105);
    VSTGUI::CDrawContext ctx(bm);
    k->draw(&ctx);
    // Reads the bitmap's blue, green, red, alpha bytes into one 0xAARRGGBB value, the form the
    // face colours are written in. Rows are a stride apart, which need not equal width times 4.
    auto pixel = [&](float x, float y) {
        const uint8_t* p = bm.getPixels() + int(y) * bm.getStride() + int(x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    // Each key in the face its marks name (no scale: a map of one unmapped position).
    const auto& keyList = k->getKeys();
    EXPECT_EQ(pixel(keyList[0].x + 5, 10), keys::kFaceColours[keyList[0].marks.face]);
    EXPECT_EQ(pixel(keyList[1].x + keyList[1].width / 2, 10), keys::kFaceColours[keyList[1].marks.face]);
    EXPECT_NE(keyList[0].marks.face, keyList[1].marks.face);
    // Between two white keys: the background.
    EXPECT_EQ(pixel(keyList[2].x, 70), 0xff0d0b09u);
    k->pressKey(2);
    k->draw(&ctx);
    // Key 2 starts at x 44 and black key 1 reaches to 62.5, so 5 px in the white key can only be
    // seen below the black keys, hence y 60 and not 10.
    EXPECT_EQ(pixel(keyList[2].x + 5, 60), keys::kFaceColours[keys::kWhitePressed]);
    k->releaseKey(2);
    k->draw(&ctx);
    EXPECT_EQ(pixel(keyList[2].x + 5, 60), keys::kFaceColours[keyList[2].marks.face]);
}

// ---- mouse play ----

struct PlayStep {
    // For `off` and `on`, -1 means that no note is expected. The key of a Release step is ignored.
    enum Kind { Move, Release } kind;
    int key;
    bool alt;
    int off, on; // expected notes (for a release, `off` only)
};

// Plays the steps on a fresh KeyboardPlay, then drains it. `drained` lists in rising order the
// keys that still sound after the last step, latched or simply held.
void runPlay(const char* name, const std::vector<PlayStep>& steps, const std::vector<int>& drained) {
    KeyboardPlay play;
    for (size_t i = 0; i < steps.size(); ++i) {
        const PlayStep& s = steps[i];
        if (s.kind == PlayStep::Move) {
            const KeyboardPlay::Notes n = play.move(s.key, s.alt);
            EXPECT_EQ(n.off, s.off) << name << " step " << i;
            EXPECT_EQ(n.on, s.on) << name << " step " << i;
        } else {
            EXPECT_EQ(play.release(s.alt), s.off) << name << " step " << i;
        }
    }
    std::array<int, KeyboardPlay::kKeyCount> out{};
    const int n = play.drain(out);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + n), drained) << name;
    // Draining must also empty the state, or a second teardown would end the same notes again.
    EXPECT_EQ(play.drain(out), 0) << name;
}

TEST(KeyboardPlay, MouseNotesAndAltLatch) {
    using S = PlayStep;
    runPlay("slide ends each key", {{S::Move, 60, false, -1, 60}, {S::Move, 62, false, 60, 62}, {S::Release, -1, false, 62, -1}},
            {});
    // There is no release here, so key 60 is still held without Alt, and drain has to return it
    // like a latched one.
    runPlay("same key twice posts nothing", {{S::Move, 60, false, -1, 60}, {S::Move, 60, false, -1, -1}}, {60});
    runPlay("Alt slide latches the chord",
            {{S::Move, 60, true, -1, 60},
             {S::Move, 64, true, -1, 64},
             {S::Move, 67, true, -1, 67},
             {S::Release, -1, true, -1, -1}},
            {60, 64, 67});
    runPlay("leaving the keys ends the note", {{S::Move, 60, false, -1, 60}, {S::Move, -1, false, 60, -1}}, {});
    // Playing the latched key posts a new on without an off before it, and the plain release then
    // clears the latch, so drain finds nothing.
    runPlay("a latched key played again ends normally",
            {{S::Move, 60, true, -1, 60},
             {S::Release, -1, true, -1, -1},
             {S::Move, 60, false, -1, 60},
             {S::Release, -1, false, 60, -1}},
            {});
    runPlay("no key under the pointer", {{S::Move, -1, false, -1, -1}, {S::Release, -1, false, -1, -1}}, {});
    // 128 is one past the last key and counts as no key; taken as a key, it would index beyond
    // per-key state.
    runPlay("out-of-range candidate", {{S::Move, 128, false, -1, -1}}, {});
}

} // namespace

// ---- map menu and dragged rows ----

namespace {

// Mapping to a step needs a key in the slid range and a map that is not generated; removing also
// needs a mapped key that is not the last one mapped. A generated white or black map can start
// only on a key of its colour. The reference item stays visible but disabled on the key that is
// already the reference.
TEST(KeyboardMapMenu, ItemsOfTheMenuOnAKey) {
    struct Case {
        const char* name;
        // The rows fill this by position, so reordering the fields of MenuInput would change their
        // meaning, possibly without a compile error.
        keymenu::MenuInput in;
        bool mapToStep, remove, mapStart, reference, referenceEnabled;
    } cases[] = {
        {"plain mapped key", {false, -1, 62, 60, 12, 12, true, false}, true, true, true, true, true},
        {"single mapped position", {false, -1, 60, 60, 12, 1, true, false}, true, false, true, true, true},
        {"unmapped key", {false, -1, 61, 60, 12, 7, false, false}, true, false, true, false, false},
        {"outside the map range", {false, -1, 40, 60, 12, 12, true, false}, false, false, true, true, true},
        {"reference key", {false, -1, 69, 60, 12, 12, true, true}, true, true, true, true, false},
        {"range slid to the top", {false, -1, 117, 120, 12, 12, true, false}, true, true, true, true, true},
        {"white auto map, black key", {true, 618, 61, 60, 12, 12, true, false}, false, false, false, true, true},
        {"white auto map, white key", {true, 620, 62, 60, 12, 12, true, false}, false, false, true, true, true},
        {"black auto map, black key", {true, 622, 61, 60, 12, 12, true, false}, false, false, true, true, true},
        {"chromatic auto map", {true, 614, 61, 60, 12, 12, true, false}, false, false, true, true, true},
        {"auto map, not generated", {false, 618, 61, 60, 12, 12, true, false}, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        const keymenu::MenuItems m = keymenu::menuItems(c.in);
        EXPECT_EQ(m.mapToStep, c.mapToStep) << c.name;
        EXPECT_EQ(m.removeMapping, c.remove) << c.name;
        EXPECT_EQ(m.setMapStart, c.mapStart) << c.name;
        EXPECT_EQ(m.setReference, c.reference) << c.name;
        EXPECT_EQ(m.referenceEnabled, c.referenceEnabled) << c.name;
    }
}

// This is the inverse of the marking, which subtracts the transposition: entry 11 with
// transposition 2 is 13, wrapped to step 1. Negative sums wrap upwards, so 0 - 1 gives 11, and a
// scale of 0 steps yields 0 instead of dividing by zero.
TEST(KeyboardMapMenu, ChosenStepFollowsTheTransposition) {
    struct Case {
        int entry, transposition, steps, step;
    } cases[] = {{3, 2, 12, 5}, {11, 2, 12, 1}, {0, -1, 12, 11}, {3, 0, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(keymenu::chosenStep(c.entry, c.transposition, c.steps), c.step) << c.entry;
    EXPECT_EQ(keymenu::stepEntryText(0), "Tonic");
    EXPECT_EQ(keymenu::stepEntryText(7), "Step 7");
    // Key 59 is one below the start; a plain C++ remainder would give -1, not the last position
    // 11.
    EXPECT_EQ(keymenu::mapPosition(59, 60, 12), 11);
    EXPECT_EQ(keymenu::mapPosition(72, 60, 12), 0);
}

TEST(KeyboardMapMenu, DraggedRowsAreWholeStepsUpToThePeriod) {
    std::string rows129 = "[";
    for (int i = 0; i < 129; ++i) rows129 += (i ? ",1" : "1");
    rows129 += "]";
    // Skips the three characters "[1," and puts the bracket back, which leaves 128 ones, the
    // longest list accepted.
    std::string rows128 = "[" + std::string(rows129.begin() + 3, rows129.end());
    struct Case {
        std::string json;
        bool accepted;
        std::vector<int32_t> steps;
    } cases[] = {
        {"[0,3,5]", true, {0, 3, 5}},
        {"[12,3]", true, {3}},        // the period step is skipped
        {"[12]", false, {}},          // nothing left
        {"[-1]", false, {}},
        {"[3,-1]", false, {}},
        {"[5000]", false, {}},
        {"[\"a\"]", false, {}},
        {"[1.5]", false, {}},
        {"[]", false, {}},
        {"{}", false, {}},
        {rows129, false, {}},
    };
    for (const Case& c : cases) {
        JsonPtr list(jsonParse(c.json.c_str()));
        // All these texts are valid JSON, so a refusal below comes from tuningTableSteps and not
        // from the parser.
        ASSERT_TRUE(list) << c.json;
        std::vector<int32_t> out;
        EXPECT_EQ(keymenu::tuningTableSteps(list.get(), 12, out), c.accepted) << c.json.substr(0, 20);
        // A refused list must leave `out` empty, even for [3,-1], where the first entry on its own
        // was fine.
        EXPECT_EQ(out, c.steps) << c.json.substr(0, 20);
    }
    JsonPtr full(jsonParse(rows128.c_str()));
    std::vector<int32_t> out;
    EXPECT_TRUE(keymenu::tuningTableSteps(full.get(), 12, out));
    // The 128 entries are all step 1, so repeated steps are kept and not merged.
    EXPECT_EQ(out.size(), 128u);
}

} // namespace
