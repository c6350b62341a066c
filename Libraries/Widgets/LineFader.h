// Faders drawn as a bar of thin segments that light up to the value, from
// the start or, when bipolar, from the default value. Both segment bitmaps
// are built once and rebuilt only when the size, colour or bipolar mode
// changes; a frame draws two bitmaps. A new size is applied by the next
// draw. UI thread (or the render thread) under the view lock.
#pragma once

#include <memory>
#include <vector>

#include "Libraries/Widgets/nFader.h"

class CDIB;

class LineFader : public nFader, public nCanDisable, public nCanLink {
public:
    ~LineFader() override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    using nFader::onWheel;
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& rect) const override;
    void setDisabled(bool on) override;
    void setMIDILearn(bool on) override;
    void setLinked(bool on) override;
    // Appends comma-separated values to the drawn markers.
    void setMarkers(const char* text);
    const std::vector<float>& getDrawnMarkers() const { return drawnMarkers; }
    void setLineColour(uint32_t c) {
        lineColour = c;
        setDirty(true);
    }

protected:
    LineFader(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const char* markers, long style,
              uint32_t lineColour);
    bool applyPendingSize();
    std::unique_ptr<CDIB> litBitmap, unlitBitmap;
    bool sizePending = false;
    VSTGUI::CRect pendingSize;
    std::vector<float> drawnMarkers;
    uint32_t lineColour;
    uint32_t markerColour = 0x4a210c;
};

class SLineFader : public LineFader {
public:
    SLineFader(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const char* markers,
               uint32_t backgroundColour, long style, bool bipolar, uint32_t lineColour);
    void draw(VSTGUI::CDrawContext* context) override;
    void setBipolar(bool on) {
        bipolar = on;
        setDirty(true);
    }
    bool isBipolar() const { return bipolar; }
    // The colour segments are drawn in now (0xRRGGBB).
    uint32_t segmentColour() const;
    // Rebuilds of the segment bitmaps so far (for tests and benchmarks).
    int rebuilds = 0;
    // The part of the view that the last draw lit (empty when none).
    VSTGUI::CRect litRect;
    // Rebuilds both segment bitmaps for a device size and scale.
    void rebuildSegments(int deviceWidth, int deviceHeight, float scale);

private:
    uint32_t backgroundColour;
    uint32_t builtColour = 0;
    bool bipolar, builtBipolar = false;
    int builtWidth = 0, builtHeight = 0;
};
