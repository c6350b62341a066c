// Widget foundations: the hidden container, pointer capture, class identity,
// the pixel font, helpers, and the frame giving a mouse-up to a view that is
// hidden or removed while it holds the mouse.
#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "Libraries/Widgets/DIBPixelFont.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/PixelFontControls.h"
#include "Libraries/Widgets/TextBlocks.h"
#include "Libraries/Widgets/nToolTips.h"
#include "WidgetFixture.h"

using namespace VSTGUI;
using namespace wtest;

namespace {

// Logs the calls a view receives as short strings, so a test can compare both which events arrived
// and in what order. The frame tests put such a view inside a container, send input through the
// frame, and change the container or the view before or during a gesture. The remaining tests work
// without a frame: they build controls to query their class names and copies, draw pixel font
// glyphs from synthetic strips into plain byte buffers, and check small text and colour helpers.
// Raw pixel checks assume four bytes per pixel in BGRA order.
struct Probe : CControl {
    explicit Probe(const CRect& r) : CControl(r) {}
    std::vector<std::string> got;
    CMouseEventResult onMouseDown(CPoint&, const long&) override { got.push_back("down"); return kMouseEventHandled; }
    CMouseEventResult onMouseUp(CPoint&, const long&) override { got.push_back("up"); return kMouseEventHandled; }
    CMouseEventResult onMouseMoved(CPoint&, const long&) override { got.push_back("move"); return kMouseEventHandled; }
    bool onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const long&) override {
        got.push_back("wheel");
        return true;
    }
    void draw(CDrawContext*) override { got.push_back("draw"); }
    void takeFocus() override { got.push_back("focus"); }
};

using Foundations = FrameFixture;

} // namespace

TEST_F(Foundations, HiddenContainerTakesNothingVisibleBehavesAsContainer) {
    auto* box = new CGViewContainer(CRect(10, 10, 110, 110), frame);
    auto* probe = new Probe(CRect(10, 10, 50, 50)); // frame 20..60
    probe->setWantsFocus(true);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        box->addView(probe);
        frame->addView(box);
    }
    // Hidden comes first and the same box is then shown, so the second pass also proves that
    // hiding can be undone.
    for (bool hidden : {true, false}) {
        probe->got.clear();
        box->setHidden(hidden);
        EXPECT_EQ(box->hitTest(CPoint(30, 30)), !hidden);
        auto bm = render();
        press(30, 30);
        move(35, 35);
        release(35, 35);
        EXPECT_EQ(wheel(30, 30, 1), !hidden);
        // Starting from no focused view, the search must enter the container and give the probe
        // focus; a hidden container offers no candidate.
        EXPECT_EQ(box->advanceNextFocusView(nullptr), !hidden);
        std::vector<std::string> want;
        // The order follows the calls above: render, press, move, release, wheel, then focus. For
        // the hidden pass the list stays empty, so not even a draw may get through.
        if (!hidden) want = {"draw", "down", "move", "up", "wheel", "focus"};
        EXPECT_EQ(probe->got, want) << "hidden " << hidden;
        std::lock_guard<ViewLock> g(frame->viewLock());
        // The visible pass leaves the focus on the probe, so it is dropped before the test ends.
        frame->setFocusView(nullptr);
    }
}

TEST_F(Foundations, CaptureTwiceSavesAndHidesOnceReleaseRestoresFirstPoint) {
    auto* t = new CTTText(CRect(0, 0, 100, 20), &rec, 1, &editor, font, 1, 14, 0xFFFFFFFF, false, 1.0, 0.1,
                          0xFF808080, 0, 0, false);
    add(t);
    move(30, 40, 0); // the pointer rests there
    // The first argument tells release (true) from capture (false). This call stores the resting
    // point 30, 40 and hides the pointer.
    t->capture(false, true);
    move(70, 80, 0);
    t->capture(false, true); // a second capture does nothing
    EXPECT_EQ(t->savedX, 30);
    EXPECT_EQ(t->savedY, 40);
    // A negative count means the pointer is hidden.
    EXPECT_LT(backend().getPointerCount(), 0);
    t->capture(true, true);
    // One hide in spite of two captures, and the warp comes before the show, so the pointer
    // reappears where it was first taken and not at 70, 80.
    EXPECT_EQ(backend().pointerEvents, (std::vector<std::string>{"hide", "warp 30 40", "show"}));
    EXPECT_EQ(backend().getPointerCount(), 0);
    t->capture(true, true); // released already
    EXPECT_EQ(backend().pointerEvents.size(), 3u);
    // A disabled control must not take the pointer: the event list keeps its three entries.
    t->setEnabled(false);
    t->capture(false, true);
    EXPECT_EQ(backend().pointerEvents.size(), 3u);
}

TEST(ClassIdentity, EveryControlAnswersItsNameControlAndView) {
    // Declared before the views because some are given its address; they are released inside the
    // loop, while it still exists.
    CDIB strip(10, 9);
    struct Case {
        CView* view;
        const char* name;
    } cases[] = {
        {new CTagUpdate(5), "CTagUpdate"},
        {new CStaticTextLabel(CRect(0, 0, 10, 10), "a", nullptr, 0, 11, 0), "CStaticTextLabel"},
        {new CTitleLabel(CRect(0, 0, 10, 10), "a", "b", nullptr, 11, 0, 0), "CStaticTextLabel"},
        {new nToolTips(CRect(0, 0, 10, 10), 1, nullptr, 0), "CStaticTextLabel"},
        {new StepLabel(CRect(0, 0, 10, 10), "1", nullptr, 0, 11, 0), "CStaticTextLabel"},
        {new nTextDisplay(CRect(0, 0, 10, 10), 0, "a", nullptr, 12, false, false, 0), "nTextDisplay"},
        {new nSeparator(CRect(0, 0, 10, 10), 0), "nSeparator"},
        {new nVerticalMarker(CRect(0, 0, 10, 10), 0, kRedCColor), "nVerticalMarker"},
        {new CParamName(CRect(0, 0, 10, 10), nullptr, 1, &strip, "x"), "CParamName"},
        {new CText(CRect(0, 0, 10, 10), nullptr, 1, &strip), "CTextEdit"},
        {new CTTText(CRect(0, 0, 10, 10), nullptr, 1, nullptr, nullptr, 1, 11, 0, false, 1, 0.1, 0, 0, 0, false),
         "CTextEdit"},
    };
    for (auto& c : cases) {
        EXPECT_TRUE(c.view->isTypeOf(c.name)) << c.name;
        EXPECT_TRUE(c.view->isTypeOf("CControl")) << c.name;
        EXPECT_TRUE(c.view->isTypeOf("CView")) << c.name;
        // Guards against a type check that says yes to any name: just the first case may answer to
        // this one.
        EXPECT_EQ(c.view->isTypeOf("CTagUpdate"), std::strcmp(c.name, "CTagUpdate") == 0) << c.name;
        // The copy is a separate object with its own reference, so both it and the original have
        // to be released.
        CView* copy = c.view->newCopy();
        EXPECT_TRUE(copy->isTypeOf(c.name)) << c.name;
        EXPECT_EQ(copy->getViewSize(), c.view->getViewSize());
        copy->forget();
        c.view->forget();
    }
}

namespace {
// A strip of `glyphs` cells; glyph g is inked (third byte) in its first g+1 columns.
std::unique_ptr<CDIB> makeStrip(int height, int cell, int glyphs) {
    auto owned = std::make_unique<CDIB>(cell * glyphs, height);
    CDIB& strip = *owned;
    std::memset(strip.getPixels(), 0, size_t(strip.getStride()) * size_t(height));
    // The ink width wraps at the cell width: with cells of 7, glyph 6 fills its cell and glyph 7
    // is back to one column. That keeps the ink of one glyph out of the next cell.
    for (int g = 0; g < glyphs; ++g)
        for (int c = 0; c <= g % cell; ++c)
            for (int y = 0; y < height; ++y) {
                uint8_t* p = strip.getPixels() + y * strip.getStride() + (g * cell + c) * 4;
                // The alpha byte stays 0, so the font has to find its ink in the colour bytes.
                p[0] = p[1] = p[2] = 255;
            }
    return owned;
}
} // namespace

TEST(PixelFont, CellsWidthsAndStringWidth) {
    // The strip height picks the cell: 9 rows give cells 7 wide with a spacing of 1, and 11 rows
    // give cells 9 wide with a spacing of 2. The glyph count is strip width over cell width, here
    // 140 / 7 = 20.
    auto strip9 = makeStrip(9, 7, 20);
    DIBPixelFont f(strip9.get());
    EXPECT_EQ(f.cellWidth, 7);
    EXPECT_EQ(f.cellHeight, 9);
    EXPECT_EQ(f.spacing, 1);
    EXPECT_EQ(f.glyphCount, 20);
    EXPECT_EQ(f.glyphWidth[1], 2); // glyph of '1'
    EXPECT_EQ(f.glyphWidth[2], 3);
    // "1 2": glyph 1 + 1, space 3 + 1, glyph 2 + 1; '?' adds nothing.
    EXPECT_EQ(f.getStringWidth("1 2"), 2 + 1 + 3 + 1 + 3 + 1);
    EXPECT_EQ(f.getStringWidth("1 2?"), f.getStringWidth("1 2"));
    auto strip11 = makeStrip(11, 9, 4);
    DIBPixelFont g(strip11.get());
    EXPECT_EQ(g.cellWidth, 9);
    EXPECT_EQ(g.cellHeight, 11);
    EXPECT_EQ(g.spacing, 2);
    // No strip, no pixels, a strip lower than a cell: no glyphs.
    CDIB empty;
    auto low = makeStrip(5, 7, 10);
    for (CDIB* s : {static_cast<CDIB*>(nullptr), &empty, low.get()}) {
        DIBPixelFont none(s);
        EXPECT_EQ(none.glyphCount, 0);
        EXPECT_EQ(none.getStringWidth("123"), 0);
    }
}

TEST(PixelFont, GlyphsAreCutToTheBuffer) {
    auto strip = makeStrip(9, 7, 10);
    DIBPixelFont f(strip.get());
    const int w = 8, h = 4; // lower than a cell
    // The fill 0x11 differs from the 255 that white ink writes, so an untouched byte can be told
    // from a drawn one.
    std::vector<uint8_t> buf(size_t(w) * 4 * (h + 2), 0x11); // a guard row below the buffer
    // Glyph '5' is 6 wide: at x = -4 only 2 columns show.
    int adv = f.drawGlyph(buf.data(), w * 4, h, -4, -2, '5', 0x00FFFFFF, 1.0f);
    // Of ink columns 0 to 5, only 4 and 5 land in the buffer, at x 0 and 1. The advance counts
    // those visible columns plus the spacing, not the full glyph width, which is why pixel 2 must
    // still hold the fill.
    EXPECT_EQ(adv, 2 + 1);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(buf[size_t(y) * w * 4 + 0 * 4 + 2], 255) << y;
        EXPECT_EQ(buf[size_t(y) * w * 4 + 2 * 4 + 2], 0x11) << y;
    }
    for (size_t i = size_t(w) * 4 * h; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0x11) << "written below the buffer";
    // Past the row: nothing; an unknown character: nothing; a space advances.
    EXPECT_EQ(f.drawGlyph(buf.data(), w * 4, h, 9, 0, '1', 0xFFFFFF, 1), 0);
    EXPECT_EQ(f.drawGlyph(buf.data(), w * 4, h, 0, 0, '?', 0xFFFFFF, 1), 0);
    EXPECT_EQ(f.drawGlyph(buf.data(), w * 4, h, 0, 0, ' ', 0xFFFFFF, 1), 4);
    // A glyph running past the right edge is cut there.
    EXPECT_EQ(f.drawGlyph(buf.data(), w * 4, h, 5, 0, '5', 0xFFFFFF, 1), 3 + 1); // 6 wide, 3 inside
}

TEST(PixelFont, DrawStringTakesRedInTheLowByte) {
    auto strip = makeStrip(9, 7, 10);
    DIBPixelFont f(strip.get());
    std::vector<uint8_t> buf(16 * 4 * 9, 0);
    // Glyph '0' inks just its first column, so the pixel at the origin is the one to look at.
    f.drawString(buf.data(), 16 * 4, 9, 0, 0, "0", 0x000000FF, 1.0f); // red
    EXPECT_EQ(buf[2], 255); // red byte of a BGRA pixel
    EXPECT_EQ(buf[0], 0);
}

TEST(Helpers, FileExtensionsColoursAndCuts) {
    // The extension is what follows the last dot, compared whole and without regard to case:
    // "a.b.SCL" matches "scl", while "sc" does not match "scl". A path without a dot has none, a
    // null on either side is no match, and a slash after the dot gets no special treatment.
    struct Case {
        const char* path;
        const char* ext;
        bool want;
    } cases[] = {{"a.scl", "scl", true}, {"a.b.SCL", "scl", true}, {"a.scl", "sc", false}, {"scl", "scl", false},
                 {nullptr, "scl", false}, {"a.scl", nullptr, false}, {"dir.x/a", "x/a", true}, {"a.", "", true}};
    // A null path is replaced in the message, since a null char pointer must not be streamed.
    for (auto& c : cases) EXPECT_EQ(hasFileExtension(c.path, c.ext), c.want) << (c.path ? c.path : "null");
    // Red and blue trade places and the top byte is forced to FF, so the AA in the next case is
    // ignored.
    EXPECT_EQ(toGuiColour(0x123456), 0xFF563412u);
    EXPECT_EQ(toGuiColour(0xAA123456), 0xFF563412u);
    // Five bytes hold four of text and the terminator. The first string fills them with "ab" and
    // one two-byte character; the second stops after "abc", because the three-byte sign would need
    // six.
    char buf[5];
    EXPECT_EQ(copyTextCut(buf, sizeof buf, "ab\xC3\xA9\xC3\xA9"), 4u); // é at bytes 2-3 fits
    EXPECT_STREQ(buf, "ab\xC3\xA9");
    EXPECT_EQ(copyTextCut(buf, sizeof buf, "abc\xE2\x82\xAC"), 3u); // the euro sign would be cut
    EXPECT_STREQ(buf, "abc");
}

TEST_F(Foundations, HidingOrRemovingTheViewThatHoldsTheMouseGivesItsMouseUp) {
    // Three ways to lose the view in mid-drag: its container is hidden, it is hidden itself, or it
    // is taken out of the container.
    for (int how = 0; how < 3; ++how) {
        auto* box = new CGViewContainer(CRect(0, 0, 200, 200), frame);
        auto* probe = new Probe(CRect(10, 10, 50, 50));
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            box->addView(probe);
            frame->addView(box);
        }
        // An extra reference keeps the probe alive after the container lets go of it, so its log
        // can still be read below.
        probe->remember();
        press(20, 20);
        move(25, 25);
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            if (how == 0) box->setHidden(true);
            if (how == 1) probe->setVisible(false);
            if (how == 2) box->removeView(probe);
        }
        // The "up" must already be there before any real release, sent by the change itself, so a
        // control can close the edit it opened on the press.
        EXPECT_EQ(probe->got, (std::vector<std::string>{"down", "move", "up"})) << how;
        EXPECT_EQ(frame->getCapturedView(), nullptr);
        release(25, 25); // the real release reaches nobody
        EXPECT_EQ(probe->got.size(), 3u);
        probe->forget();
        std::lock_guard<ViewLock> g(frame->viewLock());
        // Empties the frame so that the next round's press reaches its own probe.
        frame->removeView(box);
    }
}
