// Composite rows and selectors: the geometry of every row kind, resizing,
// captions, button and menu kinds, the selectors' wrap and edges, and the
// self-sizing value pair.
#include <gtest/gtest.h>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/DualControlRow.h"
#include "Libraries/Widgets/DualTexts.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/nStrokedTextValueButton.h"
#include "Libraries/Widgets/QuexSelectorButtonStrip.h"
#include "Libraries/Widgets/Selectors.h"
#include "Libraries/Widgets/TextValueButtons.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "WidgetFixture.h"

using namespace wtest;

namespace {

// Builds rows of any kind at one place, 20 pixels high with tag 7. The tests vary kind, width and
// colon, the x position where the caption ends; a colon of 0 puts it in the middle.
struct Rows : FrameFixture {
    nQuexControlText* row(long kind, double width, float colon, const char* text = nullptr, int steps = 2,
                          const char* label = "LABEL") {
        auto* r = new nQuexControlText(CRect(0, 100, width, 120), &rec, 7, frame, &editor, font, label, kind, text,
                                       false, 0, steps, colon, 8, 14);
        // The frame holds the row from here on; the returned pointer is good until the row is
        // removed.
        add(r);
        return r;
    }
    static CRect viewRect(CView* v) {
        CRect r;
        return v->getViewSize(r); // the pending size of views that apply it at their next draw
    }
};

// The class a row must create for its kind. Null, as for 5 and 8, means a row with a caption and
// no control.
const char* expectedClass(long kind) {
    switch (kind) {
    case 0: case 1: return "CTTText";
    case 2: return "CTextValueButton";
    case 3: case 14: return "nOptionMenu";
    case 4: return "CNameTTText";
    case 6: return "DynamicMenu";
    case 7: return "nDualCTTText";
    case 9: return "CMultiLineNameTTText";
    case 10: case 11: return "SLineFader";
    case 12: return "QuexSelectorButtonStrip";
    case 13: return "AccidentalSelector";
    case 15: return "nStrokedTextValueButton";
    default: return nullptr;
    }
}

// A dynamic_cast also succeeds for derived classes. The base names therefore rule out the derived
// ones, so that a row with a CNameTTText does not pass for one with a CTTText. Names not listed
// are left to the view's own isTypeOf().
bool isClass(CView* v, const char* name) {
    const std::string n = name;
    if (n == "CTTText") return dynamic_cast<CTTText*>(v) && !dynamic_cast<CNameTTText*>(v);
    if (n == "CTextValueButton") return dynamic_cast<CTextValueButton*>(v) && !dynamic_cast<nStrokedTextValueButton*>(v);
    if (n == "nStrokedTextValueButton") return dynamic_cast<nStrokedTextValueButton*>(v) != nullptr;
    if (n == "CNameTTText") return dynamic_cast<CNameTTText*>(v) && !dynamic_cast<DynamicMenu*>(v);
    if (n == "DynamicMenu") return dynamic_cast<DynamicMenu*>(v) != nullptr;
    if (n == "CMultiLineNameTTText") return dynamic_cast<CMultiLineNameTTText*>(v) != nullptr;
    if (n == "SLineFader") return dynamic_cast<SLineFader*>(v) != nullptr;
    if (n == "nDualCTTText") return dynamic_cast<nDualCTTText*>(v) != nullptr;
    return v->isTypeOf(name);
}

TEST_F(Rows, EveryKindPlacesCaptionAndControl) {
    for (long kind = 0; kind <= 15; ++kind)
        for (double width : {0.0, 200.0, 400.0})
            for (float colon : {0.0f, 60.0f, -30.0f}) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " width " + std::to_string(width) + " colon " +
                             std::to_string(colon));
                // Kinds 12 and 15 take their captions from the text. The two parts are separated
                // by a backslash and an n as two characters, not by a line break.
                auto* r = row(kind, width, colon, kind == 12 || kind == 15 ? "A\\nB" : nullptr);
                // A width of 200 with colon 0 gives 100. A colon of -30 is used as it stands, and
                // the caption then lies from -30 to 0, left of the row.
                const float c = colon != 0 ? colon : float(width / 2);
                EXPECT_EQ(r->getLabel()->getViewSize(), c < 0 ? CRect(c, 0, 0, 20) : CRect(0, 0, c, 20));
                const char* cls = expectedClass(kind);
                if (!cls) {
                    EXPECT_EQ(r->getControl(), nullptr);
                } else {
                    ASSERT_NE(r->getControl(), nullptr);
                    EXPECT_TRUE(isClass(r->getControl(), cls)) << cls;
                    // The control starts 6 pixels after the colon and runs to the end of the row:
                    // 106 to 200 in a row of 200. In a row without width it is empty at 0.
                    const CRect inner(width == 0 ? 0 : c + 6, 0, width, 20);
                    CRect want = inner;
                    if (kind == 9) want.bottom = 40; // two lines
                    // A fader is at most 112 pixels long and ends at least 9 before the row does.
                    // With colon 0, width 400 gives 206 to 318, and width 200 gives 106 to 191.
                    // Rows without width get the same formula, not the empty box above.
                    if (kind == 10 || kind == 11)
                        want = CRect(c + 6, 5, width - std::max(9.0, width - (c + 6) - 112), 17);
                    // The strip is one pixel lower at the top and one shorter at the bottom than
                    // the row.
                    if (kind == 12) want = CRect(c + 6, 1, width, 19);
                    EXPECT_EQ(viewRect(r->getControl()), want);
                    // Children only once attached: both are now.
                    EXPECT_TRUE(r->isChild(r->getControl()));
                }
                EXPECT_TRUE(r->isChild(r->getLabel()));
                // The same size changes nothing; a new width re-places every kind alike.
                if (cls) {
                    const CRect before = viewRect(r->getControl());
                    std::lock_guard<ViewLock> g(frame->viewLock());
                    // A resize would give a fader or a strip the full height of the row, as the
                    // check after the next one shows. That the special box survives proves that an
                    // unchanged size is left alone.
                    r->setViewSize(r->getViewSize());
                    EXPECT_EQ(viewRect(r->getControl()), before);
                }
                {
                    std::lock_guard<ViewLock> g(frame->viewLock());
                    r->setViewSize(CRect(0, 100, 300, 120));
                }
                const float c2 = colon != 0 ? colon : 150.0f;
                if (cls) {
                    // After a real change the kinds lose their special boxes: with colon 0 the
                    // control goes from 156 to 300 at full height, faders and two-line texts
                    // included.
                    EXPECT_EQ(viewRect(r->getControl()), CRect(c2 + 6, 0, 300, 20));
                }
                EXPECT_EQ(r->getLabel()->getViewSize(), c2 < 0 ? CRect(c2, 0, 0, 20) : CRect(0, 0, c2, 20));
                render(); // every kind draws after the move
                std::lock_guard<ViewLock> g(frame->viewLock());
                // The row leaves the frame before the next combination, so that rows do not pile
                // up at the same place.
                frame->removeView(r);
            }
}

TEST_F(Rows, CaptionsButtonsAndMenusFromTheirArguments) {
    // Without a label the caption is made from the parameter's name, here the one for tag 7. Two
    // spaces and the colon are added in both cases.
    auto* named = row(0, 200, 0, nullptr, 0, nullptr);
    EXPECT_STREQ(named->getLabel()->getText(), "PARAM 7  :");
    auto* labelled = row(0, 200, 0, nullptr, 0, "DEVICE ID");
    EXPECT_STREQ(labelled->getLabel()->getText(), "DEVICE ID  :");
    labelled->setLabelColour(0xFF4CA0DF);
    EXPECT_EQ(labelled->getLabel()->getColour(), 0xFF4CA0DFu);

    struct Case {
        const char* text;
        const char* off;
        // Two parts name the off and the on state, no text at all falls back to OFF and ON, and a
        // text without a separator serves for both states.
        const char* on;
    } cases[] = {{"PB ONLY\\nNOTE+PB", "PB ONLY", "NOTE+PB"}, {nullptr, "OFF", "ON"}, {"SAME", "SAME", "SAME"}};
    // Kind 15 is the framed button with a text, the plain one without.
    EXPECT_NE(dynamic_cast<nStrokedTextValueButton*>(row(15, 200, 0, "A\\nB")->getControl()), nullptr);
    EXPECT_EQ(dynamic_cast<nStrokedTextValueButton*>(row(15, 200, 0)->getControl()), nullptr);
    for (const auto& c : cases) {
        // The static_cast relies on kind 2 creating a CTextValueButton, which
        // EveryKindPlacesCaptionAndControl checks.
        auto* b = static_cast<CTextValueButton*>(row(2, 200, 0, c.text)->getControl());
        EXPECT_STREQ(b->shownText(), c.off);
        b->setValue(1);
        EXPECT_STREQ(b->shownText(), c.on);
    }
    // A menu kind carries its style in the upper 16 bits; the indicator only for 14.
    struct MenuCase {
        long kind;
        long style;
    } menus[] = {{1024L * 65536 + 3, 1024}, {3, 0x8000}, {14, 0x8000}};
    // 1024 * 65536 + 3 splits into style 1024 and kind 3. With nothing in the upper bits the style
    // becomes 0x8000.
    for (const auto& m : menus) {
        auto* menu = static_cast<nOptionMenu*>(row(m.kind, 200, 0, "A\\n-\\nB")->getControl());
        EXPECT_EQ(menu->getStyle(), m.style);
        // The dash becomes a separator and still counts as an entry, so B has index 2 and not 1.
        EXPECT_EQ(menu->getNbEntries(), 3);
        EXPECT_TRUE(menu->isSeparator(1));
    }
    // Bipolar fader row: default 0.5, nothing lit at it.
    auto* f = static_cast<SLineFader*>(row(11, 300, 0)->getControl());
    EXPECT_EQ(f->getDefaultValue(), 0.5f);
    f->setValue(0.5f);
    render();
    // The lit part runs from the centre to the value, so at 0.5 it has no length and the rectangle
    // is empty.
    EXPECT_EQ(f->litRect, CRect());
    // Steps reach a value text, and nothing else.
    auto* t = row(0, 200, 0);
    t->setSteps(0.25f, 4);
    // Kind 13 has no value text to receive the steps. There is nothing to compare; the call just
    // has to return without touching the selector as if it were one.
    row(13, 200, 0)->setSteps(0.25f, 4);
}

// Starting at 0, a left click steps up and wraps after the last choice; a right click, or kApple
// alone, steps down and wraps below 0. With two choices both directions give 1, 0, 1.
TEST_F(Rows, SelectorWrapsBothWays) {
    struct Case {
        int choices;
        long buttons;
        std::vector<float> values;
    } cases[] = {
        {2, kLButton, {1, 0, 1}},
        {2, kRButton, {1, 0, 1}},
        {3, kRButton, {2, 1, 0}},
        {3, kLButton, {1, 2, 0}},
        {3, kApple, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        auto* s = new nSelector(CRect(10, 10, 60, 30), &rec, 30, &editor, font, 14, 0xFF8BAFC6, 1, c.choices);
        add(s);
        std::vector<float> got;
        for (size_t i = 0; i < c.values.size(); ++i) {
            CPoint p(20, 20);
            EXPECT_EQ(s->onMouseDown(p, c.buttons), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
            got.push_back(s->getValue());
        }
        EXPECT_EQ(got, c.values);
        // The text comes from the editor's answer for the tag, so it does not show the number of
        // the choice.
        EXPECT_STREQ(s->getText(), "0.00 Hz"); // asked of the editor
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(s);
    }
    EXPECT_TRUE(rec.balanced());
    auto* s = new nSelector(CRect(10, 10, 60, 30), &rec, 30, &editor, font, 14, 0xFF8BAFC6, 1, 2);
    add(s);
    s->setDisabled(true);
    rec.events.clear();
    // A disabled selector takes the click so that it goes no further, but reports nothing.
    EXPECT_EQ(press(20, 20), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_TRUE(rec.events.empty());
}

// The value is a set of bits, one for each of the five cells, and a click flips the bit of its
// cell. The cells are 20 pixels wide in a view from 10 to 110.
TEST_F(Rows, AccidentalCellsToggleAndTheRightEdgeIsTheLastCell) {
    auto* a = new AccidentalSelector(CRect(10, 10, 110, 30), &rec, 31, font);
    add(a);
    struct Case {
        CCoord x;
        float value;
    } cases[] = {{109, 16}, {110, 0}, {10, 1}, {30, 3}};
    for (const auto& c : cases) {
        CPoint p(c.x, 20);
        a->onMouseDown(p, kLButton);
        EXPECT_EQ(a->getValue(), c.value) << c.x;
    }
    a->setValue(16);
    // With 16 set, cell 4 is on and shows its flat name, while cell 0 is off and shows the sharp.
    EXPECT_STREQ(a->cellText(4), "Bb");
    EXPECT_STREQ(a->cellText(0), "C#");
    render();
}

// Three buttons share 150 pixels, 50 each, and the value is the index of the one pressed.
TEST_F(Rows, StripSelectsByPositionAndIgnoresPressesWithoutGeometry) {
    auto* s = new QuexSelectorButtonStrip(CRect(10, 10, 160, 30), &rec, 32, 3, "SCALE\\nMACRO\\nGRAPH", font,
                                          0xFFCCCCCC, 0xFF8BAFC6, 0xFF0B1720, 1, 15, 0, 0xFF0B1720);
    add(s);
    EXPECT_EQ(s->getLabels(), (std::vector<std::string>{"SCALE", "MACRO", "GRAPH"}));
    struct Case {
        CCoord x;
        long buttons;
        CMouseEventResult result;
        float value;
    } cases[] = {{160, kLButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 2},
                 {10, kLButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 0},
                 {100, kRButton, kMouseEventNotHandled, 0},
                 {95, kLButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 1}};
    for (const auto& c : cases) {
        CPoint p(c.x, 20);
        EXPECT_EQ(s->onMouseDown(p, c.buttons), c.result);
        EXPECT_EQ(s->getValue(), c.value) << c.x;
    }
    render();
    EXPECT_TRUE(rec.balanced());
    // Zero width (geometry pending or empty) and no buttons at all: no division by zero.
    auto* z = new QuexSelectorButtonStrip(CRect(10, 40, 10, 60), &rec, 33, 0, nullptr, font, 0, 0, 0, -1, 15, 0, 0);
    add(z);
    CPoint p(10, 50);
    EXPECT_EQ(z->onMouseDown(p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_EQ(z->getValue(), 0);
    // A count of 0 was asked for; at least one button is kept, so that the width can be divided by
    // the count.
    EXPECT_EQ(z->getNumButtons(), 1);
    render();
}

TEST_F(Rows, DualTextSizesItsTextsAndOpensTheEntryAtOnce) {
    editor.values[40] = 440;
    editor.values[41] = 1;
    auto* d = new nDualCTTText(CRect(10, 10, 300, 30), &rec, 40, 41, frame, &editor, font, nullptr);
    add(d);
    d->setValues(0.5f);
    render();
    const double w1 = d->getFirst()->getViewSize().getWidth();
    EXPECT_GT(w1, 0);
    // The separator begins where the first value ends, so it depends on the width that the first
    // text gave itself while drawing.
    EXPECT_EQ(d->getSeparator()->getViewSize().left, w1);
    const int passes = d->relayouts;
    render();
    // Sizing the texts could itself ask for a new layout. Without a change of text the counter
    // must stand still, or the view would lay itself out in each pass.
    EXPECT_EQ(d->relayouts, passes); // settled: no further pass
    // A double-click on the first value opens its entry at once.
    dblclick(12, 20);
    EXPECT_TRUE(d->getFirst()->isOpen());
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Taking the focus away is what closes the entry, and the edit it began must be ended with
        // it for the events to balance.
        frame->setFocusView(nullptr);
    }
    EXPECT_FALSE(d->getFirst()->isOpen());
    EXPECT_TRUE(rec.balanced());

    auto* tuning = new nDualCTuningTTText(CRect(10, 40, 300, 60), &rec, 42, 43, frame, &editor, font);
    add(tuning);
    EXPECT_NE(dynamic_cast<CTuningTTText*>(tuning->getFirst()), nullptr);
    EXPECT_STREQ(tuning->getSeparator()->getText(), " = ");
    render();
}

TEST_F(Rows, DualControlRowWithAndWithoutItsSecondValue) {
    for (bool single : {false, true}) {
        auto* r = new nQuexDualControlText(CRect(0, 10, 200, 30), &rec, 50, 60, frame, &editor, font, "RANGE", false,
                                           0.1f, 10, -1, single);
        add(r);
        // The caption ends at 100, half the width, and the first value starts 6 later, as in the
        // plain rows. The link button follows directly, 18 pixels wide. Leaving out the second
        // value moves neither.
        EXPECT_EQ(r->getFirst()->getViewSize(), CRect(106, 0, 143, 20));
        EXPECT_EQ(r->getLinkButton()->getViewSize(), CRect(143, 0, 161, 20));
        EXPECT_EQ(r->getSecond() == nullptr, single);
        if (!single) {
            // The second value reports under the tag after the first: 50 + 1.
            EXPECT_EQ(r->getSecond()->getTag(), 51);
        }
        EXPECT_STREQ(r->getLabel()->getText(), "RANGE  :");
        // Called in both forms, so the row must not pass the steps on to a second value that is
        // null.
        r->setSteps(0.5f, 2);
        render();
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(r);
    }
}

} // namespace
