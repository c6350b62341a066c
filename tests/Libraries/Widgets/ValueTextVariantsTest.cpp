// Specialised value texts: tuning ratios, note texts, the snap gesture, the
// pixel-font preset name field and the self-fitting big label.
#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/CEQText.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/TextFit.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "WidgetFixture.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;
using namespace wtest;

namespace {
using ValueTextVariants = FrameFixture;

// A glyph strip of the pixel font's whole set: every glyph 5 columns of full ink.
std::unique_ptr<CDIB> fullStrip(int height) {
    // A cell is wider than its 5 inked columns, 9 in the 11 pixel strip and 7 otherwise, so blank
    // columns separate the glyphs.
    const int n = int(std::strlen(DIBPixelFont::kCharacters)), cell = height == 11 ? 9 : 7;
    auto strip = std::make_unique<CDIB>(cell * n, height);
    std::memset(strip->getPixels(), 0, size_t(strip->getStride()) * size_t(height));
    // Each memset fills one 4 byte pixel. Rows are addressed through the stride, which is in bytes
    // and need not equal the width times 4.
    for (int g = 0; g < n; ++g)
        for (int c = 0; c < 5; ++c)
            for (int y = 0; y < height; ++y) std::memset(strip->getPixels() + y * strip->getStride() + (g * cell + c) * 4, 255, 4);
    return strip;
}
} // namespace

TEST_F(ValueTextVariants, RatiosStayInTheNumberPartAndDisabledColoursDiffer) {
    editor.fixedText = "3/2 ratio";
    CTuningTTText tuning(CRect(0, 0, 100, 20), &rec, 1, &editor, font, 0, 14, 0xFFFF0000, 0xFF0000FF, 1.0, 0.1);
    CTTText plain(CRect(0, 0, 100, 20), &rec, 1, &editor, font, 0, 14, 0xFFFF0000, false, 1.0, 0.1, 0xFF0000FF, 0, 0,
                  true);
    char number[256], unit[256];
    tuning.splitText(number, unit, sizeof number);
    // The tuning text counts the slash as part of the number, while the plain one stops at it and
    // moves "/2" into the unit.
    EXPECT_STREQ(number, "3/2");
    plain.splitText(number, unit, sizeof number);
    EXPECT_STREQ(number, "3");
    EXPECT_STREQ(unit, "/2 ratio");

    auto* note = new CNoteTTText(CRect(0, 0, 100, 20), &rec, 2, &editor, font, 0, 14, 0xFFFF0000, false, 1.0, 0.1,
                                 0xFF0000FF, 0, 0, true);
    auto* tun = new CTuningTTText(CRect(0, 50, 100, 70), &rec, 3, &editor, font, 0, 14, 0xFFFF0000, 0xFF0000FF, 1.0,
                                  0.1);
    add(note);
    add(tun);
    // Both are disabled but react differently: the note text keeps its normal red, while the
    // tuning text turns to its own grey instead of the plain text's disabled colour.
    note->setDisabled(true);
    tun->setDisabled(true);
    auto bm = render();
    EXPECT_FALSE(inkColumns(*bm, 0, 20, reddish).empty());
    EXPECT_TRUE(inkColumns(*bm, 0, 20, [](uint32_t c) { return near(c, 0x8B3A0F); }).empty());
    EXPECT_FALSE(inkColumns(*bm, 50, 70, [](uint32_t c) { return near(c, 0x808080); }).empty());
    EXPECT_TRUE(inkColumns(*bm, 50, 70, reddish).empty());
}

TEST_F(ValueTextVariants, TuningTextFitsWithEllipsisAndForcesCommit) {
    auto* t = new CTuningTTText(CRect(0, 0, 40, 20), &rec, 1, &editor, font, 0, 14, 0xFFFFFFFF, 0xFF808080, 1.0, 0.1);
    t->setMax(1000);
    add(t);
    t->fitWithEllipsis = true;
    editor.fixedText = "1200.000 cents";
    t->setValue(0);
    render();
    // The long text doesn't fit in 40 pixels and is shortened, so the view asks for a tooltip.
    EXPECT_TRUE(t->wantsTooltip());
    // With the fixed text gone, the stub formats the tag's value again, so the entry opens with
    // "2.00".
    editor.fixedText.clear();
    editor.values[1] = 2;
    t->setValue(2);
    t->setForceCommit(true);
    dblclick(10, 10);
    // This also drops the beginEdit of the open entry, so the list below starts with the commit.
    // The balance is tracked apart from the list and still holds.
    rec.events.clear();
    key(VKEY_RETURN); // unchanged, applied all the same
    EXPECT_EQ(rec.events, (std::vector<std::string>{"setParameterText 1 \"2.00\" 0", "endEdit 1"}));
    EXPECT_TRUE(rec.balanced());
}

TEST_F(ValueTextVariants, SnapGestureReportsTheSnapTagFromItsReference) {
    auto* s = new nSnappedTTText(CRect(100, 250, 220, 270), &rec, 10, 11, &editor, font, 1, false, 0, 0, 0);
    s->setMax(2);
    add(s);
    // Only the first value sets the reference. The 0.5 that follows changes the value but leaves
    // the reference at 1.0.
    s->setValue(1.0f); // the first value is the snap reference
    s->setValue(0.5f);
    EXPECT_FLOAT_EQ(s->getSnapReference(), 1.0f);
    press(150, 260, kLButton | widgets::fineModifier);
    move(150, 220, kLButton | widgets::fineModifier); // 40 up: +0.1 at the coarse speed
    release(150, 220, kLButton | widgets::fineModifier);
    // The drag starts from the reference and not from the current value: 1.0 + 40 / 400 = 1.1,
    // where 0.5 would have led to 0.6.
    EXPECT_EQ(rec.count("valueChanged 11 1.1"), 1);
    EXPECT_FLOAT_EQ(s->getValue(), 1.1f);
    // The snap tag is used for the report only. The view's own tag is unchanged afterwards, and
    // the plain drag below reports 10 again.
    EXPECT_EQ(s->getTag(), 10);
    rec.events.clear();
    clock.advance(1000);
    press(150, 260);
    move(150, 220);
    release(150, 220);
    EXPECT_EQ(rec.count("valueChanged 10"), 1);
    EXPECT_EQ(rec.count("valueChanged 11"), 0);
    EXPECT_TRUE(rec.balanced());
    // Mode 3: no snap gesture at all.
    auto* none = new nSnappedTTText(CRect(100, 100, 220, 120), &rec, 12, 13, &editor, font, 1, false, 0, 0, 3);
    add(none);
    rec.events.clear();
    clock.advance(1000);
    press(150, 110, kLButton | widgets::fineModifier);
    move(150, 70, kLButton | widgets::fineModifier);
    release(150, 70, kLButton | widgets::fineModifier);
    EXPECT_EQ(rec.count("valueChanged 13"), 0);
    // The same modifier drag now acts as an ordinary one and reports the view's own tag.
    EXPECT_EQ(rec.count("valueChanged 12"), 1);
}

TEST_F(ValueTextVariants, PresetNameFieldShortensItsUnitAndDrawsInsideItsCanvas) {
    auto strip = fullStrip(9);
    auto* eq = new CEQText(CRect(10, 10, 200, 30), &rec, strip.get(), 0);
    add(eq);
    eq->setText("1.5 kHz");
    auto wide = eq->layoutText();
    EXPECT_TRUE(wide.pair);
    EXPECT_EQ(wide.unit, " kHz");
    // Glyphs 5 + 1 wide: "1.5" 18, " kHz" 18 (the space has no width); "1.5kHz" 36 > 30 > 24.
    CEQText narrow(CRect(0, 0, 25, 20), nullptr, strip.get(), 0);
    // The unit is shortened until the pair fits the 25 pixels: 36 and 30 are too wide, and "1.5"
    // with "k" takes 24.
    narrow.setText("1.5 kHz");
    auto s = narrow.layoutText();
    EXPECT_EQ(s.unit, "k");
    EXPECT_TRUE(s.pair);
    CEQText tiny(CRect(0, 0, 19, 20), nullptr, strip.get(), 0);
    // Even "1.5k" at 24 pixels overruns the 19 available, while the number alone takes 18, so the
    // unit is dropped altogether.
    tiny.setText("1.5 kHz");
    EXPECT_FALSE(tiny.layoutText().pair);
    render();
    // Views 1 to 12 pixels high draw clipped inside their canvas (ASan checks).
    for (int h = 1; h <= 12; ++h) {
        // Below 9 pixels the view is lower than its glyphs, so rows have to be cut off and not
        // written past the canvas.
        auto* low = new CEQText(CRect(0, 100, 60, 100 + float(h)), nullptr, strip.get(), 0);
        low->numericMode = false;
        low->setText("Preset 1");
        add(low);
        render();
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->removeView(low);
    }
    auto strip11 = fullStrip(11);
    for (int h = 1; h <= 12; ++h) {
        // The same check with the taller strip, this time without a frame: draw is called directly
        // on a context over a 60 x 12 bitmap.
        CEQText low(CRect(0, 0, 60, float(h)), nullptr, strip11.get(), 0);
        low.setText("440 Hz");
        CBitmap bm(60, 12);
        CDrawContext ctx(bm);
        low.draw(&ctx);
    }
}

TEST_F(ValueTextVariants, PresetNameEntryIsOneGestureAndNotifiesOnlyWhenAsked) {
    auto strip = fullStrip(9);
    auto* eq = new CEQText(CRect(10, 10, 200, 30), &rec, strip.get(), 0);
    add(eq);
    eq->setText("01 - Warm");
    eq->stripNumbering = true;
    render();
    dblclick(50, 20);
    ASSERT_TRUE(eq->isOpen());
    // The leading "01 - " is left out of the entry, and it does not come back on commit: the text
    // becomes "Warmer".
    EXPECT_EQ(eq->getEntryText(), "Warm");
    // Unlike in the value text, typing here adds to the end of the name and does not replace it.
    type("er");
    key(VKEY_RETURN);
    EXPECT_STREQ(eq->getText(), "Warmer");
    EXPECT_EQ(rec.count("valueChanged"), 0);
    EXPECT_TRUE(rec.balanced());
    eq->notifyOnCommit = true;
    render();
    clock.advance(1000);
    dblclick(50, 20);
    key(VKEY_ESCAPE);
    EXPECT_STREQ(eq->getText(), "Warmer");
    // Escape must not notify even with notifyOnCommit on. Only the committed change below does,
    // once.
    EXPECT_EQ(rec.count("valueChanged"), 0);
    render();
    clock.advance(1000);
    dblclick(50, 20);
    type("!");
    key(VKEY_RETURN);
    // No tag is passed to the constructor, so 519 is the one the field reports by itself.
    EXPECT_EQ(rec.count("valueChanged 519"), 1);
    EXPECT_TRUE(rec.balanced());
}

TEST_F(ValueTextVariants, BigLabelFitsItsSizeThenShortens) {
    auto* big = new CBigLabel(CRect(0, 0, 200, 40), &rec, 77, font, false);
    add(big);
    big->setText("Sorvane");
    // A short text keeps the largest size, 30. Longer ones shrink down to 20 at the least, and
    // only then is the text cut with an ellipsis.
    EXPECT_FLOAT_EQ(big->getFittedSize(), 30);
    big->setText("A much longer title");
    TextMeasure m{font, big->getFittedSize()};
    EXPECT_LT(big->getFittedSize(), 30);
    EXPECT_GE(big->getFittedSize(), 20);
    // The width is measured at the fitted size, since a measure taken at another size would say
    // nothing about the 200 pixels available.
    EXPECT_LE(m.width(big->getShownText()), 200);
    big->setText("An extremely long title that cannot fit at twenty pixels");
    EXPECT_FLOAT_EQ(big->getFittedSize(), 20);
    EXPECT_NE(std::strstr(big->getShownText(), "\xE2\x80\xA6"), nullptr);
    big->setSecondText("Second");
    // Setting the second text only stores it. The value picks which is shown: 0 the first, 1 the
    // second.
    EXPECT_NE(std::string(big->getShownText()), "Second");
    big->setValue(1);
    EXPECT_STREQ(big->getShownText(), "Second");
    render();
    EXPECT_EQ(press(10, 10), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    // The click switches the value from 1 back to 0 and reports it without beginEdit or endEdit.
    // The setValue above sent nothing.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"valueChanged 77 0"}));
    EXPECT_TRUE(wheel(10, 10, 1));
    EXPECT_TRUE(big->isTypeOf("CBigLabel"));
}
