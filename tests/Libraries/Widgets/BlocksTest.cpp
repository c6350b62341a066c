// The effect control blocks and the slope menu: where each look puts its
// children and in which colours, the steps and travel that drags follow,
// the tags a filter block spreads over, and the slope's two-part caption.
#include <algorithm>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlBlock.h"
#include "Libraries/Widgets/FilterControlBlock.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nOptionMenuFilterSlope.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {

// Sets the shared font sizes that the blocks are laid out with, and offers helpers that add a
// block to the frame and drag across it.
struct Blocks : FrameFixture {
    // Read while the fixture is constructed, thus before SetUp overwrites the globals. TearDown
    // writes them back so that later tests find the former sizes.
    float savedSizes[3] = {widgets::smallFontSize, widgets::standardFontSize, widgets::largeFontSize};
    void SetUp() override {
        FrameFixture::SetUp();
        // As an editor sets them before building a layout.
        widgets::smallFontSize = 13;
        widgets::standardFontSize = 14;
        // ControlBlockLooks depends on this size: a block 70 pixels high less 15 puts the top of
        // the fader at 55.
        widgets::largeFontSize = 15;
    }
    void TearDown() override {
        FrameFixture::TearDown();
        widgets::smallFontSize = savedSizes[0];
        widgets::standardFontSize = savedSizes[1];
        widgets::largeFontSize = savedSizes[2];
    }
    // The defaults give a block on tag 7 without markers or steps. The returned pointer lets a
    // test inspect the block and later take it out of the frame.
    ControlBlock* block(const CRect& r, int setup, const char* label = "Gain", const char* markers = "",
                        float step = 0, int numSteps = 0, long tag = 7) {
        auto* b = new ControlBlock(r, &rec, tag, frame, &editor, font, label, setup, markers, 3.0f, 15, step,
                                   numSteps);
        add(b);
        return b;
    }
    // The whole distance arrives in a single move event. Coordinates are those of the frame, not
    // of the block, and y grows downwards.
    void drag(CCoord x, CCoord y, CCoord toX, CCoord toY) {
        clock.advance(1000); // no double click with the press before
        press(x, y);
        move(toX, toY);
        release(toX, toY);
    }
};

bool hasInk(const std::vector<int>& cols) { return !cols.empty(); }

} // namespace

// Setup 0 upper-cases the caption and lets the value use the whole row; setup 1 keeps the
// caption's case and gives the value the last 60 pixels. Without a label the caption is made from
// the tag, so tag 7 reads Param 7.
TEST_F(Blocks, ControlBlockLooks) {
    struct Case {
        int setup;
        const char* label;
        const char* caption;
        uint32_t captionColour;
        CRect text;
        uint32_t textColour;
        // Setup 1 draws caption and value in one colour, so position has to tell them apart:
        // column 140 of the block is frame column 150.
        int textLeft; // the value's ink is looked for from this frame column on
    } cases[] = {
        {0, "Gain", "GAIN", 0x848484, CRect(0, 0, 200, 20), 0x4E9ACC, 0},
        {0, nullptr, "PARAM 7", 0x848484, CRect(0, 0, 200, 20), 0x4E9ACC, 0},
        {1, "Gain", "Gain", 0x5785A6, CRect(140, 0, 200, 20), 0x5785A6, 150},
        {1, nullptr, "Param 7", 0x5785A6, CRect(140, 0, 200, 20), 0x5785A6, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setup) + " " + c.caption);
        ControlBlock* b = block(CRect(10, 10, 210, 80), c.setup, c.label);
        ASSERT_NE(b->getLabel(), nullptr);
        EXPECT_TRUE(b->isChild(b->getLabel()));
        EXPECT_TRUE(b->isChild(b->getValueText()));
        EXPECT_TRUE(b->isChild(b->getFader()));
        EXPECT_STREQ(b->getLabel()->getText(), c.caption);
        EXPECT_EQ(b->getLabel()->getColour(), c.captionColour);
        // Child rectangles are relative to the block, so the row starts at 0 although the block
        // starts at frame column 10.
        EXPECT_EQ(b->getLabel()->getViewSize(), CRect(0, 0, 200, 20));
        EXPECT_EQ(b->getValueText()->getViewSize(), c.text);
        EXPECT_EQ(b->getValueText()->getTag(), 7);
        // The fader: the bottom strip as tall as the large text size, three widths of travel.
        CRect faderRect;
        b->getFader()->getViewSize(faderRect);
        EXPECT_EQ(faderRect, CRect(0, 55, 200, 70));
        EXPECT_EQ(b->getFader()->getTag(), 7);
        EXPECT_FALSE(b->getFader()->isVertical());
        render();
        EXPECT_EQ(b->getFader()->travel(), 600.0f);
        EXPECT_EQ(b->getFader()->segmentColour(), 0x4E9ACCu);
        // A new value lights the fader up to it.
        b->getFader()->setValue(0.5f);
        render();
        // Half of the 200-pixel strip.
        EXPECT_EQ(b->getFader()->litRect.getWidth(), 100);
        // The caption on the left; the value ("0.00 Hz", number and unit) right-aligned
        // over the row, or left-aligned in its right 60 pixels.
        auto bm = render();
        // Frame rows 10 to 30 are the block's 20-pixel text row. The tolerance of 6 lets slightly
        // different shades count as the same colour.
        const auto caption = inkColumns(*bm, 10, 30, [&](uint32_t px) { return near(px, c.captionColour, 6); });
        // The value may be drawn in two colours, and ink in either one counts.
        auto value = inkColumns(*bm, 10, 30, [&](uint32_t px) {
            return near(px, c.textColour, 6) || near(px, ControlBlock::kEditColour, 6);
        });
        // In setup 1 the caption's ink also passes the colour test above, so columns left of 150
        // are dropped. In setup 0 the limit is 0 and nothing is dropped.
        value.erase(std::remove_if(value.begin(), value.end(), [&](int x) { return x < c.textLeft; }), value.end());
        ASSERT_FALSE(caption.empty());
        ASSERT_FALSE(value.empty());
        EXPECT_LT(caption.front(), 20);
        // The block ends at frame column 210, so right-aligned ink must come within 5 pixels of
        // that edge. Left-aligned ink must begin within 5 pixels of column 150.
        if (c.setup == 0) {
            EXPECT_GE(value.back(), 205);
        } else {
            EXPECT_LT(value.front(), 155);
        }
        // The child list changes under the view lock. The guard ends with the loop pass, before
        // the next block is added and drawn.
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
}

// A setup other than 0 or 1 creates no children, so the setters have to cope with null parts and a
// press finds nobody to take it.
TEST_F(Blocks, ControlBlockOfAnotherSetupIsEmpty) {
    for (int setup : {2, -1, 8}) {
        ControlBlock* b = block(CRect(10, 10, 210, 80), setup);
        EXPECT_EQ(b->getNbViews(), 0);
        EXPECT_EQ(b->getLabel(), nullptr);
        EXPECT_EQ(b->getValueText(), nullptr);
        EXPECT_EQ(b->getFader(), nullptr);
        b->setSteps(0.5f, 2);
        b->setMarkers("0.5");
        EXPECT_EQ(press(100, 40), kMouseEventNotHandled);
        render();
    }
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(Blocks, ControlBlockDragsFollowStepsAndTheLongTravel) {
    // The value text: 400 pixels of drag a full sweep, or one step per 400 / steps pixels.
    struct Case {
        float step;
        int numSteps;
        // The distance upwards, which raises the value.
        CCoord dy;
        // Without steps 50 / 400 gives 0.125. With 4 steps the threshold is 400 / 4 = 100 pixels,
        // so 50 moves nothing and 110 makes one step of 0.25.
        float want;
    } cases[] = {
        {0, 0, 50, 0.125f},
        {0, 0, 100, 0.25f},
        {0.25f, 4, 50, 0.0f}, // under one step's threshold
        {0.25f, 4, 110, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.numSteps) + " steps, " + std::to_string(c.dy) + " px");
        // Placed low in the frame so that the longest drag, from y 160 up to 50, still has
        // positive coordinates.
        ControlBlock* b = block(CRect(10, 150, 210, 220), 0, "Gain", "", c.step, c.numSteps);
        EXPECT_EQ(b->getValueText()->getStep(), c.step);
        EXPECT_EQ(b->getValueText()->getNumSteps(), c.numSteps);
        // Starting from 0 makes the expected numbers absolute values and not differences.
        b->getValueText()->setValue(0);
        drag(150, 160, 150, 160 - c.dy);
        EXPECT_FLOAT_EQ(b->getValueText()->getValue(), c.want);
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(b);
    }
    // The fader: a drag of one block width sweeps a third.
    ControlBlock* b = block(CRect(10, 100, 210, 170), 0);
    b->getFader()->setValue(0);
    render();
    // The fader covers frame rows 155 to 170, so y 162 hits it. The 200 pixels moved are a third
    // of its travel of 600.
    drag(20, 162, 220, 162);
    EXPECT_NEAR(b->getFader()->getValue(), 1.0f / 3, 1e-4);
    EXPECT_TRUE(rec.balanced());
    // Steps set later reach the value text.
    b->setSteps(0.1f, 10);
    EXPECT_EQ(b->getValueText()->getStep(), 0.1f);
    EXPECT_EQ(b->getValueText()->getNumSteps(), 10);
}

// Markers given to the constructor are held by the fader but not listed as drawn, while those
// given to setMarkers appear in the drawn list.
TEST_F(Blocks, ControlBlockMarkersSnapAndDraw) {
    ControlBlock* b = block(CRect(10, 10, 210, 80), 1, "Mix", "0.25, 0.5");
    EXPECT_EQ(b->getFader()->getMarkers(), (std::vector<float>{0.25f, 0.5f}));
    EXPECT_TRUE(b->getFader()->getDrawnMarkers().empty());
    b->setMarkers("0.75,1");
    EXPECT_EQ(b->getFader()->getDrawnMarkers(), (std::vector<float>{0.75f, 1.0f}));
    // Nothing is asserted about these pictures; the draws just have to run through with markers
    // set.
    render();
    render(2);
}

// One tag is passed in and three consecutive ones are used: 7 for the switch, 8 for the frequency
// text and its fader, 9 for the slope.
TEST_F(Blocks, FilterBlockSpreadsOverThreeTags) {
    auto* f = new FilterControlBlock(CRect(10, 10, 210, 110), &rec, 7, frame, &editor, font);
    add(f);
    EXPECT_TRUE(f->isTypeOf("FilterControlBlock"));
    EXPECT_FALSE(f->isTypeOf("FilterControlBlock2"));
    // The switch and the frequency text share one rectangle, so where a press lands decides which
    // of them gets it. The presses further down test both sides.
    struct Part {
        CView* view;
        CRect rect;
        long tag;
    } parts[] = {
        {f->getSwitch(), CRect(0, 3, 75, 20), 7},
        {f->getFrequencyText(), CRect(0, 3, 75, 20), 8},
        {f->getSlope(), CRect(0, 75, 75, 95), 9},
    };
    for (const Part& p : parts) {
        ASSERT_NE(p.view, nullptr);
        EXPECT_TRUE(f->isChild(p.view));
        EXPECT_EQ(p.view->getViewSize(), p.rect);
        EXPECT_EQ(static_cast<CControl*>(p.view)->getTag(), p.tag);
    }
    EXPECT_NE(dynamic_cast<CTTText*>(f->getSlope()), nullptr);
    CRect faderRect;
    f->getFader()->getViewSize(faderRect);
    EXPECT_EQ(faderRect, CRect(0, 23, 200, 40));
    EXPECT_EQ(f->getFader()->getTag(), 8);
    // One block width sweeps the full range here, against three in ControlBlock.
    EXPECT_EQ(f->getFader()->travel(), 200.0f); // the ordinary travel
    EXPECT_STREQ(f->getSlopeLabel()->getText(), "SLOPE");
    EXPECT_EQ(f->getSlopeLabel()->getViewSize(), CRect(0, 75, 75, 95));
    EXPECT_EQ(f->getSlopeLabel()->getColour(), 0x848484u);

    // The switch names the tag, upper-cased, brighter when on.
    EXPECT_STREQ(f->getSwitch()->shownText(), "PARAM 7");
    EXPECT_EQ(f->getSwitch()->shownColour(), 0x4A4A4Au);
    // Left on the row the name takes the press; on the number the value text does.
    EXPECT_EQ(press(12, 21), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(f->getSwitch()->getValue(), 1);
    EXPECT_EQ(f->getSwitch()->shownColour(), 0x5785A6u);
    EXPECT_EQ(rec.count("valueChanged 7 1"), 1);
    // Frame column 83 is column 73 of the block, at the right end of the shared 75-pixel rectangle
    // where the number stands.
    press(83, 21);
    EXPECT_EQ(rec.count("beginEdit 8"), 1);
    release(83, 21);
    // Row 96 of the frame is row 86 of the block, inside the slope's rows 75 to 95.
    press(83, 96); // the slope's number
    EXPECT_EQ(rec.count("beginEdit 9"), 1);
    release(83, 96);
    EXPECT_TRUE(rec.balanced());
    render();
    render(2);
}

TEST_F(Blocks, SecondFilterBlockHasTheSlopeMenu) {
    struct Case {
        // The menu spans from column 70 to the block's right edge, with the smaller value on the
        // left: a width of 50 gives 50 to 70, and a width of 70 leaves the menu no width at all.
        double width;
        CRect menu;
    } cases[] = {{200, CRect(70, 75, 200, 95)}, {50, CRect(50, 75, 70, 95)}, {70, CRect(70, 75, 70, 95)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto* f = new FilterControlBlock2(CRect(10, 10, 10 + c.width, 110), &rec, 7, frame, &editor, font);
        add(f);
        EXPECT_TRUE(f->isTypeOf("FilterControlBlock2"));
        EXPECT_TRUE(f->isTypeOf("FilterControlBlock"));
        auto* menu = dynamic_cast<nOptionMenuFilterSlope*>(f->getSlope());
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(f->isChild(menu));
        EXPECT_EQ(menu->getViewSize(), c.menu);
        EXPECT_EQ(menu->getTag(), 9);
        // Five matches the switch, frequency text, fader, slope label and menu, with no plain
        // slope text left beside the menu.
        EXPECT_EQ(f->getNbViews(), 5);
        render();
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(f);
    }
    // A block never attached still frees its children.
    auto* loose = new FilterControlBlock2(CRect(0, 0, 100, 100), &rec, 7, frame, &editor, font);
    // The block was not added to a frame, so the test itself has to drop the reference it got from
    // new.
    loose->forget();
}

TEST_F(Blocks, SlopeMenuShowsTheNumberThenTheUnit) {
    auto* m = new nOptionMenuFilterSlope(CRect(10, 10, 210, 30), &rec, 9, font, 11);
    add(m);
    ASSERT_EQ(m->getNbEntries(), 8);
    // Entry 0 reads 6 dB/Oct and entry 7 reads 48 dB/Oct.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(m->getEntry(i)), std::to_string(6 * (i + 1)) + " dB/Oct");

    // The value is an entry's index, not a fraction from 0 to 1: 3 selects 6 × 4 = 24. With -1 no
    // entry is selected and the number is empty.
    struct Case {
        float value;
        const char* number;
    } values[] = {{0, "6"}, {3, "24"}, {7, "48"}, {-1, ""}};
    for (const Case& c : values) {
        m->setValue(c.value);
        EXPECT_EQ(m->numberText(), c.number) << c.value;
    }

    // Entry 3: "24" in the menu colour, then "dB/Oct" in the unit colour ending at the right edge.
    m->setValue(3);
    auto bm = render();
    const auto number = inkColumns(*bm, 10, 30, [](uint32_t px) { return near(px, 0x5785A6, 6); });
    const auto unit = inkColumns(*bm, 10, 30, [](uint32_t px) { return near(px, 0x2E6288, 6); });
    ASSERT_TRUE(hasInk(number));
    ASSERT_TRUE(hasInk(unit));
    // The two colours must not overlap in columns: the number ends before the unit begins.
    EXPECT_LT(number.back(), unit.front());
    EXPECT_GE(unit.back(), 205);
    EXPECT_LE(unit.back(), 210);
    // Without an entry only the unit shows.
    m->setValue(-1);
    bm = render();
    EXPECT_TRUE(inkColumns(*bm, 10, 30, [](uint32_t px) { return near(px, 0x5785A6, 6); }).empty());
    EXPECT_FALSE(inkColumns(*bm, 10, 30, [](uint32_t px) { return near(px, 0x2E6288, 6); }).empty());

    // Disabled wins over MIDI learn when both are set. In either state number and unit share one
    // colour.
    struct State {
        bool disabled, learn;
        uint32_t number, unit;
    } states[] = {
        {false, false, 0x5785A6, 0x2E6288},
        {true, false, 0x8B3A0F, 0x8B3A0F},
        {false, true, 0x489660, 0x489660},
        {true, true, 0x8B3A0F, 0x8B3A0F},
    };
    // The check before left the value at -1, which shows no number.
    m->setValue(3);
    for (const State& s : states) {
        m->setDisabled(s.disabled);
        m->setMIDILearn(s.learn);
        EXPECT_EQ(m->numberColour(), s.number);
        EXPECT_EQ(m->unitColour(), s.unit);
        bm = render();
        // The unit's colour is looked for. Where both parts share a colour, ink from the number
        // satisfies this too.
        EXPECT_FALSE(inkColumns(*bm, 10, 30, [&](uint32_t px) { return near(px, s.unit, 6); }).empty());
    }
    render(2);
}
