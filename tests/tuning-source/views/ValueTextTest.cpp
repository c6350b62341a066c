// The tuning value texts of the table cells: the fit to the cell with its
// tooltip, the value drag, and typed text that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "tests/Libraries/Widgets/WidgetFixture.h"

using namespace VSTGUI;

namespace {

// Puts one value text at a time into a frame that runs on the fixture's clock. The tests set what
// the shared editor answers (fixedText, display, values), act on the text with the mouse, the keys
// or setValue, and then read the outcome from the text itself and from the events in rec.
class TuningValueText : public wtest::FrameFixture {
protected:
    // Tall enough for a 400 pixel drag inside the frame.
    TuningValueText() {
        // The base fixture has already made a frame, so its reference is dropped before the
        // pointer is overwritten. The height of 1000 leaves room for a press at y 510 to move 400
        // pixels either way, to 110 or 910.
        frame->forget();
        frame = new CFrame(CRect(0, 0, 400, 1000), nullptr, nullptr, nullptr, &clock);
    }
    CTuningTTText* make(CCoord width, CCoord top = 100, double coarse = 0.05, double fine = 0.0005) {
        auto* t = new CTuningTTText(CRect(0, top, width, top + 20), &rec, 2004, &editor, font, 1, 14,
                                    0xff8bafc6, 0xff4ca0df, coarse, fine);
        add(t);
        return t;
    }
    // One draw of the text alone, as its row draws it (a frame skips a view of no width).
    void drawAlone(CTuningTTText* t) {
        CBitmap bm(400, 300);
        CDrawContext ctx(bm);
        // The text is drawn without going through the frame, so the view lock has to be taken
        // here.
        std::lock_guard<ViewLock> g(frame->viewLock());
        t->draw(&ctx);
    }
    float widthOf(const char* text) {
        // Same font and size as make() passes to the text, so this width can be compared directly
        // with a cell's.
        TextMeasure m{font, 14.0f};
        return m.width(text);
    }
};

TEST_F(TuningValueText, FitsItsCellAndOffersTheWholeTextOnlyWhenShortened) {
    const std::string whole = "1.4142135";
    const float exact = widthOf(whole.c_str());
    // Guards the "fit off" case: its 10 pixel cell must really be too narrow, or showing the whole
    // text there would prove nothing.
    ASSERT_GT(exact, 20.0f);
    struct Case {
        const char* name;
        CCoord width;
        bool fit;
        bool cut;
    };
    // A cut is expected only with the fit on and a cell narrower than the text. A cell of exactly
    // the text's width still counts as fitting.
    const Case cases[] = {
        {"hidden column", 0, true, true},
        {"exactly as wide", exact, true, false},
        {"one pixel short", exact - 1, true, true},
        {"wide", exact + 40, true, false},
        {"fit off", 10, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = make(c.width);
        t->fitWithEllipsis = c.fit;
        editor.fixedText = whole;
        t->setValue(0.5f);
        drawAlone(t);
        const std::string shown = t->getText();
        EXPECT_EQ(t->isTruncated(), c.cut);
        EXPECT_EQ(t->wantsTooltip(), c.cut);
        if (!c.cut) {
            EXPECT_EQ(shown, whole);
            continue;
        }
        EXPECT_EQ(t->getFullText(), whole);
        EXPECT_LE(widthOf(shown.c_str()), float(c.width));
        // A column of no width has no room even for the ellipsis. Elsewhere the last three bytes
        // are compared because the ellipsis takes three bytes in UTF-8.
        if (c.width == 0) EXPECT_EQ(shown, "");
        else EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << shown; // ends in the ellipsis
        // A new value that fits again clears the mark at the next draw.
        editor.fixedText = "";
        t->setValue(0.5f);
        // The number stays 0.5 and only the editor's text for it becomes "1", so an equal value
        // must still bring in the new text.
        if (c.width > 0) {
            editor.fixedText = "1";
            t->setValue(0.5f);
            drawAlone(t);
            EXPECT_FALSE(t->wantsTooltip());
            EXPECT_STREQ(t->getText(), "1");
        }
    }
}

TEST_F(TuningValueText, DragMovesByTheIncrementPer400PixelsAndReportsOnlyChanges) {
    struct Move {
        CCoord dx, dy;
    };
    struct Case {
        const char* name;
        long buttons;
        float start;
        std::vector<Move> moves;
        float end;
        // Expected valueChanged events: one for each move that really changed the value, none for
        // a move that left it alone.
        int told;
    };
    const long fineKey = widgets::fineModifier;
    // Upward is positive, at 0.05 per 400 pixels or 0.0005 when fine: 400 up from 0.5 gives 0.55,
    // or 0.5005. From 0.98 the first move would reach 1.03 and stops at 1.0, so the two moves
    // after it report nothing.
    const Case cases[] = {
        {"up 400 px", kLButton, 0.5f, {{0, -400}}, 0.55f, 1},
        {"down in two moves", kLButton, 0.5f, {{0, 200}, {0, 200}}, 0.45f, 2},
        {"fine modifier", kLButton | fineKey, 0.5f, {{0, -400}}, 0.5005f, 1},
        {"right button is fine", kRButton, 0.5f, {{0, -400}}, 0.5005f, 1},
        {"sideways only", kLButton, 0.5f, {{60, 0}, {-40, 0}}, 0.5f, 0},
        {"past the maximum", kLButton, 0.98f, {{0, -400}, {0, -400}, {0, -40}}, 1.0f, 1},
        {"back to the start value", kLButton, 0.5f, {{0, -400}, {0, 400}}, 0.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* t = make(120, 500);
        t->setMax(1.0f);
        t->setValue(c.start);
        clock.advance(1000);
        // Cleared after setValue, so that only the drag's own events are counted.
        rec.events.clear();
        CCoord x = 50, y = 510;
        press(x, y, c.buttons);
        for (const Move& m : c.moves) {
            x += m.dx;
            y += m.dy;
            move(x, y, c.buttons);
        }
        release(x, y, c.buttons);
        EXPECT_NEAR(t->getValue(), c.end, 1e-6);
        EXPECT_EQ(rec.count("valueChanged"), c.told);
        EXPECT_TRUE(rec.balanced());
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Each case puts its text in the same place, so the old one must go before the next press.
        frame->removeView(t);
    }
}

TEST_F(TuningValueText, TheSameTextTypedAgainPostsNothing) {
    auto* t = make(120);
    t->fitWithEllipsis = true;
    editor.display = "%.2f";
    editor.values[2004] = 1.5f;
    t->setValue(1.5f);
    dblclick(50, 110);
    ASSERT_TRUE(t->isOpen());
    const std::string before = t->getEntryText();
    // Opening the entry may log events of its own; from here on only typing and Return count.
    rec.events.clear();
    type(before.c_str()); // replaces the selection with what it was
    key(VKEY_RETURN);
    EXPECT_FALSE(t->isOpen());
    EXPECT_EQ(rec.count("setParameterText"), 0);
    EXPECT_EQ(rec.count("valueChanged"), 0);
    EXPECT_STREQ(t->getText(), "1.50");
    EXPECT_TRUE(rec.balanced());

    // A changed text is applied through the editor.
    clock.advance(1000);
    dblclick(50, 110);
    type("3/2");
    rec.events.clear();
    key(VKEY_RETURN);
    // Comparing the whole list also fixes the order, the text before endEdit, and rules out any
    // further event.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"setParameterText 2004 \"3/2\" 0", "endEdit 2004"}));
}

} // namespace
