/*
 * Composes the meter off screen from prepared bitmaps and then draws the result once. buildBars
 * paints complete lit and unlit bars, rebuildScale paints ticks and numbers on a transparent
 * layer, and draw picks rows from them by the current levels. Resizes and scale changes are
 * deferred through sizePending and scaleDirty, which draw settles in that order before painting.
 * Levels cross threads through atomics; peaks are sampled inside draw on a deadline, or at once by
 * a left click.
 */
#include "Libraries/Widgets/CVU.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Libraries/Widgets/GainLaw.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
// 0xRRGGBB to the pixel font's packed colour (red in the lowest byte), opaque.
uint32_t fontColour(uint32_t rgb) {
    // Swaps red and blue: 0x0F3A8B becomes 0xFF8B3A0F.
    return 0xFF000000u | (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}
// Fills a half-open rectangle, clipped to the bitmap. Reversed or empty bounds draw nothing, which
// callers use instead of testing first.
void fillRect(CDIB& d, int x0, int y0, int x1, int y1, uint32_t argb) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > d.getWidth()) x1 = d.getWidth();
    if (y1 > d.getHeight()) y1 = d.getHeight();
    for (int y = y0; y < y1; ++y) {
        // The stride is in bytes, so the row address is worked out before the cast to pixels.
        auto* row = reinterpret_cast<uint32_t*>(d.getPixels() + size_t(y) * size_t(d.getStride()));
        for (int x = x0; x < x1; ++x) row[x] = argb;
    }
}
// Copies the rows [y0, y1) of columns [x0, x1) from one bitmap of the same size to another.
void copyBlock(const CDIB& s, CDIB& d, int x0, int y0, int x1, int y1) {
    if (y0 < 0) y0 = 0;
    if (x0 < 0) x0 = 0;
    y1 = std::min({y1, s.getHeight(), d.getHeight()});
    x1 = std::min({x1, s.getWidth(), d.getWidth()});
    for (int y = y0; y < y1; ++y)
        if (x1 > x0)
            std::memcpy(d.getPixels() + size_t(y) * size_t(d.getStride()) + size_t(x0) * 4,
                        const_cast<CDIB&>(s).getPixels() + size_t(y) * size_t(s.getStride()) + size_t(x0) * 4,
                        size_t(x1 - x0) * 4);
}
// Copies every pixel of s that was drawn on (not zero) onto d, opaque (same size or larger).
void overlay(const CDIB& s, CDIB& d) {
    const int w = std::min(s.getWidth(), d.getWidth()), h = std::min(s.getHeight(), d.getHeight());
    for (int y = 0; y < h; ++y) {
        auto* src = reinterpret_cast<const uint32_t*>(const_cast<CDIB&>(s).getPixels() + size_t(y) * size_t(s.getStride()));
        auto* dst = reinterpret_cast<uint32_t*>(d.getPixels() + size_t(y) * size_t(d.getStride()));
        for (int x = 0; x < w; ++x)
            if (src[x]) dst[x] = src[x] | 0xFF000000u; // glyphs leave the alpha as it was
    }
}
// Levels above 8 (about +18 dB) read as 8; NaN and negatives as silence.
float clampGain(float g) { return g > gainlaw::kMaxGain ? gainlaw::kMaxGain : g > 0 ? g : 0; }
// Decibel labels for the scale, one row per set, in falling order; rebuildScale turns each into a
// gain to find its row.
constexpr float kMarks[2][13] = {{18, 14, 10, 5, 0, -6, -12, -20, -28, -39, -53, -73, -107},
                                 {18, 0, -1, -2, -3, -4, -5, -6, -7, -9, -12, -18, -30}};
} // namespace

// The control's own tag is 0; linkedTag is only lent to it during a notification. Gain reduction
// starts at 1, which is unity gain and so no reduction.
CVU::CVU(const CRect& size, CControlListener* l, CDIB* strip, long linked, bool gr)
    : CControl(size, l, 0), gainReduction(gr), linkedTag(linked), fontStrip(strip) {
    for (int c = 0; c < 2; ++c) {
        levels[c].store(0);
        grLevels[c].store(1);
    }
    if (strip) font = std::make_shared<DIBPixelFont>(strip);
    applySize(size);
}

// Atomics cannot be copied, so their values are loaded and stored one by one. The font is shared
// with the source, while the bitmaps are built afresh by applySize. Peaks, the hold deadline and
// the alternate-scale flag start from their defaults.
CVU::CVU(const CVU& o)
    : CControl(o), displayMode(o.displayMode), scaleSet(o.scaleSet), offsetDb(o.offsetDb),
      gainReduction(o.gainReduction), linkedTag(o.linkedTag), fontStrip(o.fontStrip), font(o.font) {
    for (int c = 0; c < 2; ++c) {
        levels[c].store(o.levels[c].load());
        grLevels[c].store(o.grLevels[c].load());
    }
    applySize(o.size);
}

CVU::~CVU() = default;

bool CVU::isTypeOf(const char* type) const { return std::strcmp(type, "CVU") == 0 || CControl::isTypeOf(type); }

// Relaxed order is enough because each float stands alone. A draw may pair a new left with an old
// right, so nothing may depend on the two matching.
void CVU::setLevels(float left, float right) {
    levels[0].store(left, std::memory_order_relaxed);
    levels[1].store(right, std::memory_order_relaxed);
}

void CVU::setGainReduction(float left, float right) {
    grLevels[0].store(left, std::memory_order_relaxed);
    grLevels[1].store(right, std::memory_order_relaxed);
}

float CVU::positionFromGain(float gain) const { return gainlaw::positionFromGain(gain, exponent) * float(meterH); }

// Inverse of positionFromGain. meterH is 0 for a view no taller than kBottomText, hence the guard
// on the division.
float CVU::gainFromPosition(float position) const {
    return meterH > 0 ? gainlaw::gainFromPosition(position / float(meterH), exponent) : 0;
}

// Rows count downwards, so a higher position gives a smaller row: with meterH 200 and a position
// of 150 the bar starts at row 18 + 200 - 150 = 68.
int CVU::barTop(float gain) const { return kTopMargin + meterH - int(std::lround(positionFromGain(gain))); }

void CVU::setViewSize(const CRect& rect, bool invalid) {
    // The bitmaps are rebuilt by the next draw, on the drawing thread.
    sizePending = true;
    pendingRect = rect;
    CControl::setViewSize(rect, invalid);
}

// Reports the requested rectangle while a resize is waiting, so a caller sees the new size before
// the next draw applies it.
CRect& CVU::getViewSize(CRect& rect) const { return rect = sizePending ? pendingRect : size; }

// Reallocates every bitmap for the new size and clears the pending flag. A height of 238 leaves
// 200 rows of bars: 18 above them and 20 below for the readouts.
void CVU::applySize(const CRect& rect) {
    sizePending = false;
    width = int(rect.getWidth());
    const int height = int(rect.getHeight());
    meterH = std::max(0, height - kBottomText);
    // An empty view drops its bitmaps; draw and rebuildScale test for null and return early.
    if (width <= 0 || height <= 0) {
        scale.reset();
        unlit.reset();
        lit.reset();
        composite.reset();
        return;
    }
    scale = std::make_unique<CDIB>(width, height);
    unlit = std::make_unique<CDIB>(width, height);
    lit = std::make_unique<CDIB>(width, height);
    // One row taller than the view; draw leaves that last row out of the rectangle it draws to.
    composite = std::make_unique<CDIB>(width, height + 1);
    composite->fill(kBackground);
    buildBars();
    // The new scale bitmap has no ticks or numbers yet, so the next draw must rebuild it.
    scaleDirty = true;
}

// Paints both bar bitmaps at full height, so draw only has to copy rows and never computes a
// colour gradient.
void CVU::buildBars() {
    unlit->fill(kBackground);
    lit->fill(kBackground);
    const int x0 = kScaleColumn + kGap, x1 = width - kRightMargin;
    // Lit bars run from green through yellow to red at the top; unlit ones are a dim grey.
    for (int y = kTopMargin; y < kTopMargin + meterH; ++y) {
        // Runs from 0 at the bottom row to 1 at the top; a single-row meter would divide by zero
        // and uses 0.
        const float t = meterH > 1 ? float(kTopMargin + meterH - 1 - y) / float(meterH - 1) : 0;
        // Red climbs from 40 and is full at t = 0.625; green holds 200 up to t = 0.6 and then
        // falls to about 50 at the top.
        const int r = int(40 + 215 * std::min(1.0f, t * 1.6f)), g = int(200 - 150 * std::max(0.0f, t - 0.6f) / 0.4f);
        const uint32_t on = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | 40u;
        // Every third row stays background, which splits the bar into two-row segments.
        fillRect(*lit, x0, y, x1, y + 1, (y % 3 == 2) ? kBackground : on);
        fillRect(*unlit, x0, y, x1, y + 1, (y % 3 == 2) ? kBackground : 0xFF1A1A1A);
    }
}

void CVU::label(const char* text, int centreX, int y, uint32_t colour) {
    if (!hasFont()) return;
    // The outer max makes the left edge win if the text is wider than the whole view. With width
    // 60 and a 24-pixel text, centre 9 gives -3 and is moved to 0, while centre 50 gives 38 and is
    // moved to 36.
    const int w = font->getStringWidth(text);
    // A readout wider than its column ("-inf" in the 19-pixel scale column) stays inside the view.
    const int x = std::max(0, std::min(centreX - w / 2, width - w));
    font->drawString(composite->getPixels(), composite->getStride(), composite->getHeight(), x, y, text,
                     fontColour(colour), 1.0f);
}

// Needs meterH and the scale bitmap from applySize. offsetDb is read here only on a rebuild, so
// changing it moves the marks only after another rebuild, whereas the readouts use it at every
// draw.
void CVU::rebuildScale() {
    scaleDirty = false;
    if (!scale) return;
    scale->fill(0); // transparent: laid over the bars
    // Ticks go up from the bottom row, one every three rows, with lengths repeating as 9, 11, 13,
    // 13 and 11 pixels once the kGap / 2 shift is taken off.
    static const int kTicks[5] = {11, 13, 15, 15, 13};
    for (int i = 0, y = kTopMargin + meterH - 1; y >= kTopMargin; y -= 3, ++i)
        fillRect(*scale, kScaleColumn - kTicks[i % 5] + kGap / 2, y, kScaleColumn, y + 1, 0xFF404040);
    if (!hasFont()) return;
    const float* marks = kMarks[gainReduction ? 1 : 0]; // only the first set is built
    const int centre = (kScaleColumn + kGap + width - kRightMargin) / 2;
    char buf[16];
    for (int i = 0; i < 13; ++i) {
        std::snprintf(buf, sizeof buf, "%.0f", double(marks[i]));
        // Undoes the offset that drawNumber adds, so marks and readouts agree: with offsetDb 18,
        // the mark 0 sits at -18 dB, a gain of about 0.126, which reads as 0.0.
        const float g = std::pow(10.0f, (marks[i] - offsetDb) / 20.0f);
        const int y = kTopMargin + meterH - int(positionFromGain(g)) - 4;
        const int w = font->getStringWidth(buf);
        font->drawString(scale->getPixels(), scale->getStride(), scale->getHeight(), centre - w / 2, y, buf,
                         fontColour(0x848484), 1.0f);
    }
    const int w = font->getStringWidth("-inf");
    font->drawString(scale->getPixels(), scale->getStride(), scale->getHeight(), centre - w / 2,
                     kTopMargin + meterH - 4, "-inf", fontColour(0x848484), 1.0f);
}

// The flag also sets the peak hold through holdTimeMs: 1500 ms when on, none when off. It does not
// request a redraw; onMouseDown does that itself.
void CVU::setAlternateScale(bool on) {
    alternateScale = on;
    scaleDirty = true;
}

void CVU::drawNumber(float gain, int centreX, int y, uint32_t colour) {
    char buf[16];
    // Written as a negated test so that NaN takes this branch along with zero and negatives, and
    // log10 sees only positive gains. A gain of 0.5 prints as -6.0 without an offset.
    if (!(gain > 0)) std::snprintf(buf, sizeof buf, "-inf");
    else std::snprintf(buf, sizeof buf, "%.1f", double(20.0f * std::log10(gain) + offsetDb));
    label(buf, centreX, y, colour);
}

void CVU::draw(CDrawContext* ctx) {
    setDirty(false);
    // Must come first: it may replace or drop the bitmaps and it marks the scale for rebuilding.
    if (sizePending) applySize(pendingRect);
    if (!composite) return;
    if (scaleDirty) rebuildScale();
    // Each level is loaded once, so the bar and a peak taken in this draw use the same value even
    // if another thread writes meanwhile.
    const float lv[2] = {clampGain(levels[0].load(std::memory_order_relaxed)),
                         clampGain(levels[1].load(std::memory_order_relaxed))};
    const float gr[2] = {grLevels[0].load(std::memory_order_relaxed), grLevels[1].load(std::memory_order_relaxed)};
    // Mode 1 has no hold: the peaks follow the levels at every draw.
    if (displayMode == 1) {
        for (int c = 0; c < 2; ++c) {
            peaks[c] = lv[c];
            grPeaks[c] = gr[c];
        }
    } else {
        const uint64_t now = getFrame() ? getFrame()->getClock().nowMs() : 0;
        // The first draw sets the deadline to now, so the peaks are sampled at once.
        if (!deadlineSet) {
            peakDeadline = now;
            deadlineSet = true;
        }
        // A sample is kept until the deadline. With a 1500 ms hold, one taken at 1000 ms stays
        // until the first draw at or after 2500 ms; with no hold every draw takes a new one.
        if (now >= peakDeadline) {
            peaks[0] = lv[0];
            peaks[1] = lv[1];
            // The deadline moves on each time, so the hold works every time.
            peakDeadline = now + holdTimeMs();
        }
    }
    composite->fill(kBackground);
    const int x0 = kScaleColumn + kGap, x1 = width - kRightMargin, mid = (x0 + x1) / 2;
    const int bottom = kTopMargin + meterH;
    for (int c = 0; c < 2; ++c) {
        const int l = c == 0 ? x0 : mid, r = c == 0 ? mid : x1;
        const int top = barTop(lv[c]);
        // The two copies meet at the bar's top row, unlit above and lit below, so together they
        // cover the column.
        copyBlock(*unlit, *composite, l, kTopMargin, r, top);
        copyBlock(*lit, *composite, l, top, r, bottom);
        if (peaks[c] > 0) {
            const int py = std::max(kTopMargin, barTop(peaks[c]));
            fillRect(*composite, l, py, r, py + 1, 0xFF0F3A8B);
        }
        if (gainReduction) {
            // Reduction hangs down from the unity-gain row as four thin lines. A gain above 1
            // would end higher than it starts; the max then leaves the range empty.
            const int from = barTop(1.0f), to = barTop(gr[c]);
            for (int k = 0; k < 4; ++k) {
                // Lines sit a fifth of the column apart: 25 pixels wide puts them at offsets 1, 6,
                // 11 and 16. The minimum step of 1 keeps them apart in a narrow column.
                const int lx = l + 1 + k * std::max(1, (r - l) / 5);
                fillRect(*composite, lx, from, lx + 1, std::max(from, to), 0xFF0F3A8B);
            }
            const int gp = barTop(grPeaks[c]);
            fillRect(*composite, l, gp, r, gp + 1, 0xFF0F3A8B);
        }
    }
    // Laid on after the bars and peak lines so that ticks and numbers stay readable over them.
    overlay(*scale, *composite);
    const int textY = kTopMargin + meterH + 12;
    drawNumber(peaks[0], kScaleColumn / 2, textY, 0x848484);
    drawNumber(peaks[1], width - kRightMargin, textY, 0x848484);
    label("dB", (kScaleColumn / 2 + width - kRightMargin) / 2, textY, 0x404040);
    if (gainReduction) {
        drawNumber(gr[0], kScaleColumn / 2, 2, 0x0F3A8B);
        drawNumber(gr[1], width - kRightMargin, 2, 0x0F3A8B);
        label("GR", (kScaleColumn / 2 + width - kRightMargin) / 2, 2, 0x404040);
    }
    composite->dirty = true;
    composite->draw(ctx, CRect(size.left, size.top, size.left + width, size.top + composite->getHeight() - 1));
}

// A left press resamples both peaks without waiting for the deadline. A right, command or double
// click flips the alternate scale if a linked tag is set.
CMouseEventResult CVU::onMouseDown(CPoint&, const long& buttons) {
    if (buttons & kLButton) {
        peaks[0] = clampGain(levels[0].load(std::memory_order_relaxed));
        peaks[1] = clampGain(levels[1].load(std::memory_order_relaxed));
    }
    if (linkedTag > 0 && (buttons & (kRButton | kApple | kDoubleClick))) {
        setAlternateScale(!alternateScale);
        if (listener) {
            // The listener is handed this control, so it carries the linked tag and a 0 or 1 value
            // for the call only. The listener must read both before it returns, as they are
            // restored right after.
            const long savedTag = tag;
            const float savedValue = value;
            tag = linkedTag;
            value = alternateScale ? 1.0f : 0.0f;
            listener->valueChanged(this);
            tag = savedTag;
            value = savedValue;
        }
    }
    setDirty(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
