// The layout-free editor: its grid, the pixel-font name and value texts, the
// value text's entry and the line knob's pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Editor/CGFrame.h"
#include "Libraries/Editor/VGEditor.h"
#include "Libraries/Widgets/CLineDial.h"
#include "Libraries/Widgets/PixelFontControls.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/Clock.h"
#include "platform/gui/PngImage.h"
#include "platform/vst2/AudioEffectX.h"

using namespace VSTGUI;

namespace {

// Parameter i starts at (i % 10) / 10, so parameter 299 holds 0.9 and neighbours differ. Host-side
// sets and automated sets both store the value; just the automated ones are logged, which is how a
// test tells an edit made in the editor from a plain set.
struct GridEffect : AudioEffectX {
    explicit GridEffect(int n) : AudioEffectX(nullptr, 1, n), values(size_t(n), 0.0f) {
        for (int i = 0; i < n; ++i) values[size_t(i)] = float(i % 10) / 10.0f;
    }
    // The editors here are locals declared after the effect, so they are already destroyed when
    // this runs. The pointer has to be dropped before the base destructor, because an effect
    // deletes the editor it still holds.
    ~GridEffect() override { setEditor(nullptr); } // the tests own their editors
    void processReplacing(float**, float**, int32_t) override {}
    float getParameter(int32_t i) override { return values[size_t(i)]; }
    void setParameter(int32_t i, float v) override { values[size_t(i)] = v; }
    void setParameterAutomated(int32_t i, float v) override {
        automated.push_back(i);
        setParameter(i, v);
    }
    void getParameterDisplay(int32_t i, char* text) override { std::snprintf(text, 64, "%.2f", double(values[size_t(i)])); }
    void getParameterName(int32_t i, char* text) override { std::snprintf(text, 64, "P%d", int(i)); }
    std::vector<float> values;
    std::vector<int> automated;
};

// Opens the generic layout and replaces the edit notifications with a counter: begin adds one, end
// takes one away, so 0 means that begins and ends balance.
struct GenericEd : VGEditor {
    using VGEditor::VGEditor;
    bool open(void* parent) override { return buildGenericEditor(parent, 0); }
    void beginEdit(long) override { ++openGestures; }
    void endEdit(long) override { --openGestures; }
    int openGestures = 0;
};

// A strip of cells 7 wide; glyph g is inked in its first g % 7 + 1 columns.
std::unique_ptr<CDIB> makeStrip() {
    // One cell for each character of the font's set, in the set's order, so glyph g starts at x =
    // 7 * g. Ink widths run from 1 to 7 and start over, which makes glyphs differ in width and
    // lets the tests work out text widths by hand.
    const int glyphs = int(std::strlen(DIBPixelFont::kCharacters));
    auto strip = std::make_unique<CDIB>(7 * glyphs, 9);
    // The loops below write inked pixels alone, so everything else must be zero first. Stride
    // times height also covers row padding.
    std::memset(strip->getPixels(), 0, size_t(strip->getStride()) * 9);
    for (int g = 0; g < glyphs; ++g)
        for (int c = 0; c <= g % 7; ++c)
            for (int y = 0; y < 9; ++y) {
                uint8_t* p = strip->getPixels() + y * strip->getStride() + (g * 7 + c) * 4;
                p[0] = p[1] = p[2] = 255;
            }
    return strip;
}

// Pixels are stored blue, green, red, so the result reads 0xRRGGBB and masking it with 0xFF gives
// blue. The fourth byte is ignored. Nothing checks x and y: they must lie inside the bitmap.
uint32_t rgbAt(const CBitmap& bm, int x, int y) {
    const uint8_t* p = bm.getPixels() + size_t(y) * size_t(bm.getStride()) + size_t(x) * 4;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void writePngIfAsked(const CBitmap& bm, const char* name) {
    if (const char* dir = std::getenv("SORVANE_GENERIC_PNG_DIR")) {
        // Shown on black: the texts and knobs add their light to what is below.
        std::vector<uint8_t> px(bm.getPixels(), bm.getPixels() + size_t(bm.getStride()) * size_t(bm.getHeight()));
        // Makes the copy opaque, starting at the first pixel's fourth byte. The bitmap itself
        // keeps its values, so checks made after this call still see what was drawn.
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        const PngImage img = PngImage::fromPremultipliedBGRA(px.data(), bm.getWidth(), bm.getHeight(), bm.getStride());
        writePngFile(std::string(dir) + "/" + name, img);
    }
}

} // namespace

TEST(GenericEditor, ThreeHundredParametersMakeRowsOfNineteen) {
    GridEffect fx(300);
    GenericEd ed(&fx);
    ASSERT_TRUE(ed.open(nullptr));
    CFrame* frame = ed.getFrame();
    ASSERT_NE(frame, nullptr);
    // Three views for each parameter, in the order name, knob, value text; the index arithmetic
    // below rests on this.
    ASSERT_EQ(frame->getNbViews(), 900);
    struct Case {
        int param;
        CRect name;
    };
    // Both ends of the first row, the start of the second, and the last parameter. Columns are 50
    // px apart and rows 100: 299 = 15 * 19 + 14, so its left is 10 + 14 * 50 = 710 and its top 10
    // + 15 * 100 = 1510.
    for (const Case& c : {Case{0, CRect(10, 10, 50, 20)}, Case{18, CRect(910, 10, 950, 20)},
                          Case{19, CRect(10, 110, 50, 120)}, Case{299, CRect(710, 1510, 750, 1520)}}) {
        SCOPED_TRACE(c.param);
        CView* name = frame->getView(c.param * 3);
        CView* knob = frame->getView(c.param * 3 + 1);
        CView* text = frame->getView(c.param * 3 + 2);
        EXPECT_TRUE(name->isTypeOf("CParamName"));
        EXPECT_NE(dynamic_cast<CLineDial*>(knob), nullptr);
        EXPECT_TRUE(text->isTypeOf("CTextEdit"));
        EXPECT_EQ(name->getViewSize(), c.name);
        EXPECT_EQ(knob->getViewSize(), CRect(c.name.left, c.name.top + 10, c.name.right, c.name.top + 50));
        EXPECT_EQ(text->getViewSize(), CRect(c.name.left, c.name.top + 60, c.name.right, c.name.top + 70));
        EXPECT_EQ(static_cast<CParamName*>(name)->getName(), "P" + std::to_string(c.param));
        EXPECT_FLOAT_EQ(static_cast<CControl*>(knob)->getValue(), fx.values[size_t(c.param)]);
        char want[64];
        std::snprintf(want, sizeof want, "%.2f", double(fx.values[size_t(c.param)]));
        EXPECT_STREQ(static_cast<CText*>(text)->getText(), want);
    }
    EXPECT_EQ(ed.numControls(), 900);
    // 57 = 19 * 3, the index of parameter 19's name view.
    EXPECT_EQ(ed.findTag(19, -1), 57);
    EXPECT_EQ(getGlobalKnobMode(), kLinearMode);
    // Without glyphs the texts draw nothing and the knobs still draw.
    CBitmap bm(992, 300);
    // The bitmap takes in the full width, whose last column ends at 950, and the first three rows,
    // the third ending at 280.
    frame->renderToDIB(bm);
    writePngIfAsked(bm, "generic-editor.png");
    // The first knob covers (10, 20) to (50, 60), so its centre is (30, 40) and an arc of radius
    // 18 peaks at y = 22.
    EXPECT_NE(rgbAt(bm, 30, 22), 0u); // top of the first knob's arc
    ed.close();
}

TEST(GenericEditor, NamesAreCutFromTheEndAndLoseATrailingDot) {
    auto strip = makeStrip();
    DIBPixelFont font(strip.get());
    // '0' is one column wide plus one of spacing: 2 px a character.
    struct Case {
        const char* text;
        int width;
        const char* want;
    } cases[] = {
        {"0000", 8, "0000"},      // fits exactly
        {"00000", 8, "0000"},     // one too many
        {"0000.0", 8, "0000"},    // the cut leaves a dot: it goes too
        {"00.", 40, "00"},        // fits, but ends with a dot
        {"", 40, ""},
        {"000", 0, ""},
        {"00\xC3\xA9\xC3\xA9", 3, "0"}, // characters are cut whole, never a broken sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string s = c.text;
        // The string is shortened in place, hence the fresh copy for each case. In the last case
        // "00" needs 4 px and 3 are allowed, so both two-byte characters and one zero go.
        fitPixelText(s, font, c.width);
        EXPECT_EQ(s, c.want);
    }
}

TEST(GenericEditor, NameAndValueTextsDrawCentredInWhite) {
    auto strip = makeStrip();
    GridEffect fx(1);
    GenericEd ed(&fx);
    ManualClock clock(1000);
    CFrame frame(CRect(0, 0, 60, 40), nullptr, nullptr, nullptr, &clock);
    auto* name = new CParamName(CRect(10, 10, 50, 20), nullptr, 0, strip.get(), "0000000000000000.000");
    auto* text = new CText(CRect(10, 25, 50, 35), 0, strip.get(), &ed);
    {
        std::lock_guard<ViewLock> g(frame.viewLock());
        frame.addView(name);
        frame.addView(text);
    }
    CBitmap bm(60, 40);
    frame.renderToDIB(bm);
    writePngIfAsked(bm, "pixel-texts.png");
    // '0' takes 2 px and '.' 8: 46 px is cut to sixteen zeros and a dot, and
    // the dot goes too: 32 px at x = 10 + 4.
    EXPECT_EQ(std::string(name->getName()), "0000000000000000");
    std::vector<int> ink, want;
    for (int x = 0; x < 60; ++x)
        if (rgbAt(bm, x, 12) == 0xFFFFFF) ink.push_back(x);
    // A zero inks the first of its 2 px, so sixteen of them light every second column from 14 to
    // 44.
    for (int x = 14; x < 46; x += 2) want.push_back(x);
    EXPECT_EQ(ink, want);
    // The value text "0.00" is 14 px: from x = 10 + 13.
    EXPECT_STREQ(text->getText(), "0.00");
    // 2 + 8 + 2 + 2 = 14 px leaves 26 of the 40 px box, half of it on the left. The dark pixel at
    // 22 shows that the text does not start earlier.
    EXPECT_EQ(rgbAt(bm, 23, 27), 0xFFFFFFu);
    EXPECT_EQ(rgbAt(bm, 22, 27), 0u);
    // Declared after the frame, the guard releases the frame's lock before the frame is destroyed.
    std::lock_guard<ViewLock> g(frame.viewLock());
    frame.removeAll();
}

TEST(GenericEditor, ValueTextOpensOnDoubleClickAndAppliesOnlyReturn) {
    GridEffect fx(1);
    GenericEd ed(&fx);
    ASSERT_TRUE(ed.open(nullptr));
    CFrame* frame = ed.getFrame();
    ManualClock clock(10000);
    // Double clicks are judged by time, so the test sets the time itself: presses 100 ms apart
    // pair up, presses 2000 ms apart do not.
    frame->setClock(&clock);
    auto* text = static_cast<CText*>(frame->getView(2));
    // Sends a full click but returns the answer to the press, not to the release.
    auto press = [&](CCoord x, CCoord y) {
        CPoint p(x, y);
        CMouseEventResult r = frame->onMouseDown(p, kLButton);
        frame->onMouseUp(p, kLButton);
        return r;
    };
    auto typeKeys = [&](const char* s) {
        for (; *s; ++s) {
            VstKeyCode k{*s, 0, 0};
            frame->onKeyDown(k);
        }
    };
    auto key = [&](unsigned char virt) {
        VstKeyCode k{0, virt, 0};
        frame->onKeyDown(k);
    };
    struct Case {
        const char* name;
        unsigned char closeKey; // 0: a click elsewhere
        bool applied;
    } cases[] = {{"Return", VKEY_RETURN, true}, {"Escape", VKEY_ESCAPE, false}, {"click elsewhere", 0, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx.values[0] = 0.25f;
        ed.setParameter(0, 0.25f);
        // Cleared after the resets, so that whatever they log is not counted as the entry's edit.
        fx.automated.clear();
        clock.advance(2000); // no pairing with the last case's clicks
        EXPECT_EQ(press(20, 75), kMouseEventNotHandled);
        EXPECT_FALSE(text->isOpen()) << "a single click does nothing";
        clock.advance(100);
        press(20, 75);
        EXPECT_TRUE(text->isOpen());
        EXPECT_EQ(frame->getFocusView(), text);
        // One backspace for each character of "0.25", leaving the field empty for the new text.
        for (int i = 0; i < 4; ++i) key(VKEY_BACK);
        typeKeys("0.75");
        // Without a key the entry is closed by a click at (300, 300), far from the one parameter's
        // views, which end at (50, 80).
        if (c.closeKey) key(c.closeKey);
        else press(300, 300);
        EXPECT_FALSE(text->isOpen());
        EXPECT_EQ(frame->getFocusView(), nullptr);
        // Exactly one automated set for Return: the typed text is applied once as a whole, not key
        // by key. Closed in another way, the entry sends nothing and the old text comes back.
        EXPECT_EQ(fx.automated.size(), c.applied ? 1u : 0u);
        EXPECT_FLOAT_EQ(fx.values[0], c.applied ? 0.75f : 0.25f);
        EXPECT_STREQ(text->getText(), c.applied ? "0.75" : "0.25");
        // The counter is not reset between cases, so an unpaired begin or end would show in the
        // later ones too.
        EXPECT_EQ(ed.openGestures, 0) << "the entry is one closed gesture";
        ++n;
    }
    EXPECT_EQ(n, 3);
    // The clock was declared after the editor and is destroyed before it, so the editor is closed
    // while the clock its frame was given still exists.
    ed.close();
}

TEST(GenericEditor, KnobPointsLowerLeftAtZeroAndLowerRightAtOne) {
    ManualClock clock(1000);
    struct Case {
        float value;
        // 12 px across and 12 down is about 17 px from the centre, just inside the arc's radius of
        // 18, so these points test the pointer and not the arc.
        int litX, darkX; // relative to the centre, 12 px below it
    } cases[] = {{0.0f, -12, 12}, {1.0f, 12, -12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CFrame frame(CRect(0, 0, 40, 40), nullptr, nullptr, nullptr, &clock);
        auto* dial = new CLineDial(CRect(0, 0, 40, 40), nullptr, 0);
        dial->setValue(c.value);
        {
            std::lock_guard<ViewLock> g(frame.viewLock());
            frame.addView(dial);
        }
        CBitmap bm(40, 40);
        frame.renderToDIB(bm);
        EXPECT_GT(rgbAt(bm, 20 + c.litX, 20 + 12) & 0xFF, 200u);
        EXPECT_LT(rgbAt(bm, 20 + c.darkX, 20 + 12) & 0xFF, 16u);
        // The arc passes r = 18 above the centre, and nothing is drawn inside it there.
        EXPECT_GT(rgbAt(bm, 20, 2) & 0xFF, 100u);
        EXPECT_EQ(rgbAt(bm, 20, 8), 0u);
        std::lock_guard<ViewLock> g(frame.viewLock());
        frame.removeAll();
    }
}
