// A two-channel level meter with a decibel scale, peak readouts in the pixel
// font and an optional gain-reduction display. Levels are linear gains that
// its owner writes with setLevels / setGainReduction from any thread (atomic
// hand-over); everything else, drawing included, is UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/Widgets/DIBPixelFont.h"
#include "platform/gui/CControl.h"

class CVU : public VSTGUI::CControl {
public:
    using CRect = VSTGUI::CRect;
    using CPoint = VSTGUI::CPoint;

    // fontStrip: the pixel-font bitmap, or null (then only the bars are drawn).
    CVU(const CRect& size, VSTGUI::CControlListener* listener, CDIB* fontStrip, long linkedTag = 0,
        bool gainReductionDisplay = false);
    CVU(const CVU& other);
    ~CVU() override;

    void draw(VSTGUI::CDrawContext* ctx) override;
    VSTGUI::CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    void setViewSize(const CRect& rect, bool invalid = true) override;
    CRect& getViewSize(CRect& rect) const override;
    bool isTypeOf(const char* type) const override;
    VSTGUI::CView* newCopy() const override { return new CVU(*this); }

    // Any thread.
    void setLevels(float left, float right);
    void setGainReduction(float left, float right);

    float positionFromGain(float gain) const; // 0 at the bottom of the bars, meter height at the top
    float gainFromPosition(float position) const;
    void rebuildScale();
    void setAlternateScale(bool on);
    bool getAlternateScale() const { return alternateScale; }
    uint64_t holdTimeMs() const { return alternateScale ? 1500 : 0; }
    void applySize(const CRect& rect);

    // Read by tests and the owner (UI thread).
    float peak(int channel) const { return peaks[channel]; }
    float grPeak(int channel) const { return grPeaks[channel]; }
    int meterHeight() const { return meterH; }
    bool hasFont() const { return font && font->glyphCount > 0; }

    int displayMode = 2;
    int scaleSet = 0;
    float offsetDb = 0;

    static constexpr int kScaleColumn = 19, kGap = 4, kRightMargin = 10, kTopMargin = 18, kBottomText = 38;
    static constexpr uint32_t kBackground = 0xFF030303;

private:
    void buildBars();
    void drawNumber(float gain, int centreX, int y, uint32_t colour);
    int barTop(float gain) const; // composite row of the law position of gain
    void label(const char* text, int centreX, int y, uint32_t colour);

    std::atomic<float> levels[2];
    std::atomic<float> grLevels[2];
    float peaks[2] = {0, 0};
    float grPeaks[2] = {1, 1};
    uint64_t peakDeadline = 0;
    bool deadlineSet = false;
    bool scaleDirty = true, gainReduction = false, alternateScale = false;
    long linkedTag = 0;
    float exponent = 5.6f;
    int width = 0, meterH = 0;
    std::unique_ptr<CDIB> scale, unlit, lit, composite;
    CDIB* fontStrip = nullptr;
    std::shared_ptr<DIBPixelFont> font;
    bool sizePending = false;
    CRect pendingRect;
};
