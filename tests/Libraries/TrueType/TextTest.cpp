// Fonts from the module's resources, UTF-8 decoding, measuring, truncation,
// text bitmaps with halos, and the shared label cache.
#include <gtest/gtest.h>

#include <stb/stb_truetype.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/TrueType/GuiText.h"
#include "platform/gui/CParamDisplay.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/TrueType/Utf8.h"
#include "platform/gui/CDrawContext.h"
#include "platform/vst3/EmbeddedResources.h"
#include "tests/Libraries/AllocationCounting.h"

using sorvane::text::decodeUtf8;

// A sequence that breaks off gives one U+FFFD for the bytes read so far, and decoding resumes at
// the byte that broke it. 0xE9 announces three bytes, but 't' cannot continue it, so 't' survives
// as a character of its own.
TEST(Utf8, StrayBytesBecomeReplacementsAndNothingReadsPastTheEnd) {
    struct Case {
        const char* text;
        std::vector<uint32_t> want;
    } cases[] = {
        {"A\xC3\xA9", {'A', 0xE9}},
        {"\xE2\x80\xA6", {0x2026}},
        {"\xE9t\xE9", {0xFFFD, 't', 0xFFFD}}, // Latin-1 name
        {"\xF8\xFF", {0xFFFD, 0xFFFD}},
        {"\xC3", {0xFFFD}},                   // lead byte before the terminator
        {"\xE2\x80", {0xFFFD}},
        {"\x80x", {0xFFFD, 'x'}},
        {"", {}},
    };
    for (auto& c : cases) EXPECT_EQ(decodeUtf8(c.text), c.want) << c.text;
    // The terminator inside a sequence is never consumed.
    char buf[3] = {'\xE2', 0, 'Z'};
    // 0xE2 announces two more bytes. A decoder that skipped by that length would step over the NUL
    // and the 'Z' and go on reading behind the array.
    EXPECT_EQ(decodeUtf8(buf), std::vector<uint32_t>{0xFFFD});
}

TEST(FontCache, NamesAreCaseSensitiveKeysAndMissingFontsAreNotCached) {
    // Empties the caches first, so that what earlier tests loaded plays no part.
    releaseResourceCaches();
    const TTFont* a = getFont("Montserrat-Bold");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(getFont("Montserrat-Bold"), a);
    const TTFont* b = getFont("MONTSERRAT-BOLD");
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(getFont("NoSuchFont"), nullptr);
    EXPECT_EQ(getFont("NoSuchFont"), nullptr);
    // Id 0 gives null, while 5 gives an object of width 0 that is kept and returned again. A
    // non-null bitmap is therefore no proof that there are pixels.
    EXPECT_EQ(getBitmap(0), nullptr);
    CDIB* five = getBitmap(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->getWidth(), 0);
    EXPECT_EQ(getBitmap(5), five);
    // The pointers a, b and five are not used after this call.
    releaseResourceCaches();
    EXPECT_NE(getFont("OpenSans-Regular"), nullptr); // loaded again after a release
}

TEST(FontCache, CorruptFontAnswersNull) {
    // A directory that claims nine tables in thirteen bytes, a table past the
    // end, and a font without its character map.
    static const unsigned char truncated[] = {0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    // The directory has a 12-byte header and 16 bytes for each table, so nine tables would need
    // 156 bytes where the array above has 13. Here the one record is complete: it puts 'cmap' at
    // offset 28, just behind the directory, but with a length of 0x1000 (4096) in a file of 32
    // bytes.
    static unsigned char pastEnd[12 + 16 + 4] = {0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 'c', 'm', 'a', 'p',
                                                 0, 0, 0, 0, 0, 0, 0, 28, 0, 0, 0x10, 0};
    // Only the tag: the file ends before the table count.
    static const unsigned char nothing[] = {'O', 'T', 'T', 'O'};
    static const sorvane::EmbeddedResource table[] = {{"BROKEN", "TTF", truncated, sizeof truncated},
                                                      {"PASTEND", "TTF", pastEnd, sizeof pastEnd},
                                                      {"TINY", "TTF", nothing, sizeof nothing}};
    // The byte arrays, the table and the registrar are static, so they stay valid for resource
    // lookups made after this test has returned.
    static sorvane::EmbeddedResources::Registrar reg(table, 3);
    for (const char* name : {"BROKEN", "PASTEND", "TINY"}) {
        EXPECT_EQ(getFont(name), nullptr) << name;
        EXPECT_EQ(getFont(name), nullptr) << name; // tried again: nothing was cached
    }
}

TEST(Text, MeasureAndKerning) {
    const TTFont* f = getFont("OpenSans-Regular");
    ASSERT_NE(f, nullptr);
    // -1 cannot be a measured result, so the zeros below show that both values are written even
    // for empty text.
    float w = -1;
    int h = -1;
    measureText(f, 15, "", &w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    measureText(f, 15, "Hello", &w, &h);
    EXPECT_GT(w, 20);
    EXPECT_GT(h, 10);
    // The height pointer may be null when only the width is wanted.
    measureText(f, 15, "\xE9t\xE9\xFF", &w, nullptr); // Latin-1 bytes: measured, not overrun
    EXPECT_GT(w, 0);
}

TEST(Text, TruncateWithEllipsis) {
    char out[300];
    // The limit counts characters and includes the ellipsis: 3 keeps "He" and adds the ellipsis.
    // Limits 1 and 0 both leave the ellipsis alone.
    truncateWithEllipsis(out, "Hello", 1);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    truncateWithEllipsis(out, "Hello", 0);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    truncateWithEllipsis(out, "Hello", 3);
    EXPECT_STREQ(out, "He\xE2\x80\xA6");
    truncateWithEllipsis(out, "\xD0\x96\xD0\x96\xD0\x96", 3); // U+0416 counts as one character
    EXPECT_STREQ(out, "\xD0\x96\xD0\x96\xE2\x80\xA6");
    std::string longText(400, 'a');
    // 400 letters are within 1000 characters, so here the limit in bytes decides: 252 bytes of
    // text and 3 of ellipsis make 255, or 256 with the NUL. The caller's buffer must have room for
    // that whatever limit it passes.
    truncateWithEllipsis(out, longText.c_str(), 1000);
    EXPECT_EQ(std::strlen(out), 252u + 3);
    // The euro sign would take bytes 251 to 253, but only one byte is left below 252. Half a
    // character would be invalid UTF-8, so the text ends at 251.
    std::string crossing(251, 'a');
    crossing += "\xE2\x82\xAC tail";
    truncateWithEllipsis(out, crossing.c_str(), 1000);
    EXPECT_EQ(std::strlen(out), 251u + 3); // the euro sign is dropped whole
    // The limit of 10 is not reached, yet the broken tail is replaced by an ellipsis to show that
    // something was cut.
    truncateWithEllipsis(out, "ab\xE2", 10); // cut-short sequence at the end
    EXPECT_STREQ(out, "ab\xE2\x80\xA6");
}

TEST(Text, TextBitmaps) {
    const TTFont* f = getFont("OpenSans-Regular");
    // Empty text has no bitmap, so callers must test for null. A lone space does get one, with
    // every byte zero.
    EXPECT_EQ(renderTextBitmap(f, "", 15, 0xFFFFFFFF, 0, 0, 0), nullptr);
    CDIB* space = renderTextBitmap(f, " ", 15, 0xFFFFFFFF, 0, 0, 0);
    ASSERT_NE(space, nullptr);
    for (int i = 0; i < space->getWidth() * space->getHeight() * 4; ++i) ASSERT_EQ(space->getPixels()[i], 0);
    space->forget();
    CDIB* plain = renderTextBitmap(f, "Hi", 15, 0xFFFFFFFF, 0, 0, 0);
    CDIB* glow = renderTextBitmap(f, "Hi", 15, 0xFFFFFFFF, 2, 0, 0);
    ASSERT_TRUE(plain && glow);
    // A glow of 2 needs two more pixels on each side, hence 4 in both directions.
    EXPECT_EQ(glow->getWidth(), plain->getWidth() + 4);
    EXPECT_EQ(glow->getHeight(), plain->getHeight() + 4);
    // The caller holds a reference to each bitmap and gives it up with forget().
    plain->forget();
    glow->forget();
}

TEST(Text, OverlappingGlyphsKeepTheirEdges) {
    const TTFont* f = getFont("OpenSans-Regular");
    int wa = 0, ha = 0, wv = 0, hv = 0;
    // The result is a new[] array with one byte of coverage per pixel, in rows of exactly wa
    // bytes. The caller must delete[] it.
    uint8_t* a = layoutTextCoverage(f, 30, "A", 0, 0, 0, &wa, &ha);
    // V pulled back over A: the pixels they share take the larger coverage.
    uint8_t* av = layoutTextCoverage(f, 30, "AV", 0, 0, -12, &wv, &hv);
    ASSERT_TRUE(a && av);
    // With equal heights row y is the same line of text in both arrays. The widths differ, so each
    // index below uses its own.
    ASSERT_EQ(ha, hv);
    // A on its own is the lower bound. If the box of V were copied over A instead of merged, its
    // empty corner would wipe out part of A's right stroke.
    for (int y = 0; y < ha; ++y)
        for (int x = 0; x < std::min(wa, wv); ++x) ASSERT_GE(av[y * wv + x], a[y * wa + x]) << x << "," << y;
    delete[] a;
    delete[] av;
}

TEST(Text, KerningPairIsNarrowerThanItsAdvances) {
    // The fixture font keeps Open Sans's 'kern' table without GPOS.
    const TTFont* f = getFont("OPENSANS-KERN");
    if (!f) GTEST_SKIP() << "kerning fixture not built";
    float av, a, v;
    measureText(f, 40, "AV", &av, nullptr);
    measureText(f, 40, "A", &a, nullptr);
    measureText(f, 40, "V", &v, nullptr);
    // Without kerning the pair would measure the sum of both advances. The margin of 1 keeps a
    // mere rounding difference from passing as kerning.
    EXPECT_LT(av, a + v - 1);
}

TEST(LabelCache, SharedLabelsAndTheAllocationFreeHitPath) {
    const TTFont* f = getFont("OpenSans-Regular");
    CDIB canvas(200, 50);
    VSTGUI::CDrawContext ctx(canvas);
    auto& cache = StaticTextLabelCache::instance();
    // The cache is shared by the whole process and may hold labels already, so the end of the test
    // compares with this size and not with zero.
    size_t before = cache.size();
    CDIB* slotA = nullptr;
    CDIB* slotB = nullptr;
    VSTGUI::CRect r(0, 0, 200, 30);
    // Each slot counts as one use of the label it points to. Two slots with the same text and look
    // share one bitmap, so its count becomes 2.
    EXPECT_GT(drawText(&ctx, r, f, "Shared", 15, 0, true, 0xFFFFFFFF, &slotA), 0);
    drawText(&ctx, r, f, "Shared", 15, 0, true, 0xFFFFFFFF, &slotB);
    ASSERT_NE(slotA, nullptr);
    EXPECT_EQ(slotA, slotB);
    EXPECT_EQ(cache.usesOf(slotA), 2);
    // slotA already holds this very label, so ten redraws must reuse it without touching the heap.
    long n0 = gAllocations.load();
    for (int i = 0; i < 10; ++i) drawText(&ctx, r, f, "Shared", 15, 0, true, 0xFFFFFFFF, &slotA);
    EXPECT_EQ(gAllocations.load(), n0);
    // A new text releases the old look.
    drawText(&ctx, r, f, "Other", 15, 0, true, 0xFFFFFFFF, &slotB);
    // slotB moved on to the new label and gave up its use of the shared one, so the count falls
    // from 2 to 1. The label stays alive for slotA.
    EXPECT_EQ(cache.usesOf(slotA), 1);
    cache.release(slotA);
    cache.release(slotB);
    EXPECT_EQ(cache.size(), before);
    // Empty text returns a width of 0, and a null slot is accepted.
    EXPECT_EQ(drawText(&ctx, r, f, "", 15, 0, true, 0xFFFFFFFF, nullptr), 0);
}

TEST(LabelCache, AlphaByteZeroDrawsAndGlowLiftsTheBitmap) {
    const TTFont* f = getFont("OpenSans-Regular");
    CDIB canvas(100, 40);
    VSTGUI::CDrawContext ctx(canvas);
    // The colour has a zero alpha byte but must still draw opaque text, not nothing.
    EXPECT_GT(drawText(&ctx, VSTGUI::CRect(0, 0, 100, 40), f, "I", 15, 0, false, 0x00FFFFFF), 0);
    int inked = 0;
    // Pixels are four bytes with alpha last, so i * 4 + 3 is the alpha of pixel i.
    for (int i = 0; i < 100 * 40; ++i) inked += canvas.getPixels()[i * 4 + 3] > 0;
    EXPECT_GT(inked, 5);
    // With vertical centring a glow of 2 puts the bitmap 2 units higher; the glyphs stay put.
    auto firstInkedRow = [](CDIB& c) {
        for (int y = 0; y < c.getHeight(); ++y)
            for (int x = 0; x < c.getWidth(); ++x)
            {
                const uint8_t* p = c.getPixels() + (y * c.getWidth() + x) * 4;
                // Byte 2 is red and byte 0 blue. Full red text gives 255 - 0, while any grey has
                // equal channels and gives 0. The threshold of 150 also passes over faint edge
                // pixels.
                if (p[2] - p[0] > 150) return y; // red text, not the grey halo
            }
        return -1;
    };
    CDIB a(100, 40), b(100, 40);
    VSTGUI::CDrawContext ca(a), cb(b);
    drawText(&ca, VSTGUI::CRect(0, 0, 100, 40), f, "I", 15, 0, true, 0xFFFF0000, nullptr, 0);
    drawText(&cb, VSTGUI::CRect(0, 0, 100, 40), f, "I", 15, 0, true, 0xFFFF0000, nullptr, 2);
    EXPECT_EQ(firstInkedRow(a), firstInkedRow(b));
}

TEST(GuiText, StockDisplaysDrawTheirTextThroughTheFonts) {
    // The renderer is set for all stock controls at once, so it is taken out again at the end and
    // other tests do not draw through it.
    installGuiTextRenderer();
    CDIB canvas(100, 20);
    VSTGUI::CDrawContext ctx(canvas);
    VSTGUI::CTextLabel label(VSTGUI::CRect(0, 0, 100, 20), "Label", nullptr, VSTGUI::kNoFrame);
    label.setBackColor(VSTGUI::kBlackCColor);
    label.setFontColor(VSTGUI::kWhiteCColor);
    label.draw(&ctx);
    int bright = 0;
    // One colour byte is enough here, as the text is white on black and all channels rise
    // together.
    for (int i = 0; i < 100 * 20; ++i) bright += canvas.getPixels()[i * 4] > 128;
    EXPECT_GT(bright, 10);
    EXPECT_GT(ctx.getStringWidth("Label"), 20);
    VSTGUI::setTextRenderer(nullptr);
}

TEST(IconFont, EveryIconCodePointHasItsOwnInkedGlyph) {
    const TTFont* f = getFont("Montserrat-Bold");
    ASSERT_NE(f, nullptr);
    std::ifstream table(std::string(SORVANE_SOURCE_DIR) + "/tools/fonts/icon-glyphs.txt");
    ASSERT_TRUE(table);
    std::vector<uint32_t> targets;
    std::string line;
    while (std::getline(table, line)) {
        // Without a '#' find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream in(line);
        std::string target;
        // Only the first word counts, read as a hexadecimal code point. Blank lines and pure
        // comment lines have no word and are skipped.
        if (in >> target) targets.push_back(uint32_t(std::stoul(target, nullptr, 16)));
    }
    ASSERT_GE(targets.size(), 14u);
    // The icons are appended after the font's own glyphs.
    int firstIcon = f->numGlyphs - int(targets.size());
    // Indices from firstIcon up belong to the icons: with 900 glyphs and 14 icons, 886 to 899. A
    // missing code point maps to glyph 0 and fails the check, as does one that lands on an
    // ordinary letter.
    for (uint32_t cp : targets) {
        int g = stbtt_FindGlyphIndex(f, int(cp));
        EXPECT_GE(g, firstIcon) << std::hex << cp;
        // At most three bytes are written below, so the zeros keep the string terminated.
        char utf8[5] = {};
        // Encodes code points from U+0080 to U+FFFF, in two bytes below 0x800 and three from there
        // on. U+2026, for example, becomes 0xE0 | 2, 0x80 | 0 and 0x80 | 0x26, that is E2 80 A6.
        if (cp < 0x800) {
            utf8[0] = char(0xC0 | cp >> 6);
            utf8[1] = char(0x80 | (cp & 0x3F));
        } else {
            utf8[0] = char(0xE0 | cp >> 12);
            utf8[1] = char(0x80 | ((cp >> 6) & 0x3F));
            utf8[2] = char(0x80 | (cp & 0x3F));
        }
        int w = 0, h = 0;
        uint8_t* cov = layoutTextCoverage(f, 20, utf8, 0, 0, 0, &w, &h);
        ASSERT_NE(cov, nullptr) << std::hex << cp;
        int ink = 0;
        for (int i = 0; i < w * h; ++i) ink += cov[i] > 128;
        delete[] cov;
        EXPECT_GT(ink, 10) << std::hex << cp;
    }
}

namespace {
// Inked device pixels' bounds (l, t, r, b exclusive); all -1 when blank.
struct Ink {
    int l = -1, t = -1, r = -1, b = -1;
};
// Scans row by row, so the first inked row is the top and the last one seen is the bottom, while
// left and right need a running minimum and maximum. A single inked pixel at (5, 7) gives l 5, t
// 7, r 6, b 8.
Ink inkOf(const CDIB& c) {
    Ink k;
    for (int y = 0; y < c.getHeight(); ++y)
        for (int x = 0; x < c.getWidth(); ++x) {
            // Rows are stepped by the stride in bytes, which need not equal the width times 4.
            if (c.getPixels()[size_t(y) * c.getStride() + size_t(x) * 4 + 3] == 0) continue;
            if (k.l < 0 || x < k.l) k.l = x;
            if (k.t < 0) k.t = y;
            k.r = std::max(k.r, x + 1);
            k.b = y + 1;
        }
    return k;
}
uint32_t pixelAt(const CDIB& c, int x, int y) {
    uint32_t v;
    // Copies the four bytes because the pixel data is a byte array. The values are only compared
    // with each other, so the byte order does not matter.
    std::memcpy(&v, c.getPixels() + size_t(y) * c.getStride() + size_t(x) * 4, 4);
    return v;
}
} // namespace

TEST(Text, ScaledSoftwareContextDrawsGlyphsAtItsOwnScale) {
    const TTFont* f = getFont("OpenSans-Regular");
    ASSERT_NE(f, nullptr);
    const char* text = "Sorvane gjq 0123";
    const VSTGUI::CRect rect(3, 2, 197, 32);
    for (int align = 0; align < 3; ++align)
        for (bool cached : {false, true}) {
            SCOPED_TRACE(testing::Message() << "align " << align << (cached ? " cached" : " one-off"));
            // one is the reference at scale 1. two shows the same view on twice the pixels through
            // a context of scale 2, and big is a scale 1 view with all measures doubled.
            CDIB one(200, 34), two(400, 68), big(400, 68);
            VSTGUI::CDrawContext c1(one), c2(two, 2), cBig(big);
            CDIB* slot = nullptr;
            const float w1 = drawText(&c1, rect, f, text, 15, align, true, 0xFFFFFFFF);
            const float w2 = drawText(&c2, rect, f, text, 15, align, true, 0xFFFFFFFF, cached ? &slot : nullptr);
            if (slot) {
                EXPECT_EQ(slot->getScale(), 2.0f);
            }
            // In the one-off runs the slot is still null, which releaseSlot accepts.
            StaticTextLabelCache::instance().releaseSlot(slot);
            // Scale 1 at twice the size, in a rectangle twice as large.
            drawText(&cBig, VSTGUI::CRect(6, 4, 394, 64), f, text, 30, align, true, 0xFFFFFFFF);

            // Metrics stay in view units: the width drawn and the ink's place agree within a unit.
            EXPECT_NEAR(w2, w1, 1.0f);
            const Ink a = inkOf(one), b = inkOf(two), c = inkOf(big);
            // Blank pictures have -1 on all sides and would agree with each other, so ink is
            // required before anything is compared.
            ASSERT_GE(a.l, 0);
            ASSERT_GE(b.l, 0);
            // b is in device pixels at scale 2, so halving gives view units.
            EXPECT_NEAR(b.l / 2.0, a.l, 1.0);
            EXPECT_NEAR(b.r / 2.0, a.r, 1.0);
            EXPECT_NEAR(b.t / 2.0, a.t, 1.0);
            EXPECT_NEAR(b.b / 2.0, a.b, 1.0);

            // A scale-1 picture doubled has, at one of the four alignments, only
            // uniform 2x2 blocks; sharp text has many that are not.
            int fewest = 1 << 30;
            // px and py shift the grid of 2x2 blocks by 0 or 1 pixel. Where a doubled picture
            // would start is not known, so all four shifts are counted and the lowest count
            // decides: doubled pixels would bring one of them to 0.
            for (int py = 0; py < 2; ++py)
                for (int px = 0; px < 2; ++px) {
                    int mixed = 0;
                    for (int y = py; y + 1 < two.getHeight(); y += 2)
                        for (int x = px; x + 1 < two.getWidth(); x += 2) {
                            const uint32_t v = pixelAt(two, x, y);
                            mixed += v != pixelAt(two, x + 1, y) || v != pixelAt(two, x, y + 1) ||
                                     v != pixelAt(two, x + 1, y + 1);
                        }
                    fewest = std::min(fewest, mixed);
                }
            EXPECT_GT(fewest, 100);

            // The glyphs are those of scale 1 at twice the size, pixel for pixel.
            ASSERT_EQ(b.r - b.l, c.r - c.l);
            ASSERT_EQ(b.b - b.t, c.b - c.t);
            int differing = 0;
            for (int y = 0; y < b.b - b.t; ++y)
                for (int x = 0; x < b.r - b.l; ++x)
                    differing += pixelAt(two, b.l + x, b.t + y) != pixelAt(big, c.l + x, c.t + y);
            EXPECT_EQ(differing, 0);
        }

    // The stock controls' string width is in view units at every scale.
    installGuiTextRenderer();
    CDIB one(100, 20), two(200, 40), odd(150, 30);
    VSTGUI::CDrawContext c1(one), c2(two, 2), c15(odd, 1.5f);
    EXPECT_GT(c1.getStringWidth("Label"), 20);
    EXPECT_NEAR(c2.getStringWidth("Label"), c1.getStringWidth("Label"), 1.0);
    EXPECT_NEAR(c15.getStringWidth("Label"), c1.getStringWidth("Label"), 1.0);
    VSTGUI::setTextRenderer(nullptr);
}

TEST(LabelCache, LabelsAreKeptPerPixelScale) {
    const TTFont* f = getFont("OpenSans-Regular");
    auto& cache = StaticTextLabelCache::instance();
    const size_t before = cache.size();
    CDIB one(200, 40), two(400, 80), odd(300, 60);
    VSTGUI::CDrawContext c1(one), c2(two, 2), c15(odd, 1.5f);
    const VSTGUI::CRect r(0, 0, 200, 40);
    // 30 at scale 1 and 15 at scale 2 rasterise at the same size but are not one label.
    CDIB *big = nullptr, *sharp = nullptr, *moved = nullptr;
    // 30 at scale 1 and 15 at scale 2 both come to 30 pixels, which is why the heights below are
    // equal. A key made of the pixel size alone would mix them up, and a label with the wrong
    // scale would be drawn at the wrong size.
    drawText(&c1, r, f, "Key", 30, 0, true, 0xFFFFFFFF, &big);
    drawText(&c2, r, f, "Key", 15, 0, true, 0xFFFFFFFF, &sharp);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(sharp, nullptr);
    EXPECT_NE(big, sharp);
    EXPECT_EQ(big->getScale(), 1.0f);
    EXPECT_EQ(sharp->getScale(), 2.0f);
    EXPECT_EQ(sharp->getHeight(), big->getHeight());
    // A view whose context changes scale gets the label of the new scale.
    drawText(&c1, r, f, "Key", 15, 0, true, 0xFFFFFFFF, &moved);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->getScale(), 1.0f);
    drawText(&c15, r, f, "Key", 15, 0, true, 0xFFFFFFFF, &moved);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->getScale(), 1.5f);
    // Back at scale 2 the slot finds the label that sharp has kept alive, instead of a new one, so
    // that label now has two uses.
    drawText(&c2, r, f, "Key", 15, 0, true, 0xFFFFFFFF, &moved);
    EXPECT_EQ(moved, sharp);
    EXPECT_EQ(cache.usesOf(sharp), 2);
    // Loops over the addresses so that the slots themselves are released, not copies of them.
    // moved and sharp hold the same label, which takes both releases to leave the cache.
    for (CDIB** s : {&big, &sharp, &moved}) cache.releaseSlot(*s);
    EXPECT_EQ(cache.size(), before);
}
