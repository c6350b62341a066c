// Two value texts with a separator between them that size themselves to
// their texts on every redraw (never shrinking while a button is held). The
// relayout runs in drawRect under the view lock, as mouse events do, so a
// double-click never finds one in progress and opens its entry at once.
// UI thread (or the render thread) under the view lock.
#pragma once

#include <atomic>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControlListener.h"

class CStaticTextLabel;
class CTTText;
class iWidgetEditor;

class nDualCTTText : public CGViewContainer {
public:
    nDualCTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long firstTag, long secondTag,
                 VSTGUI::CFrame* frame, iWidgetEditor* editor, const TTFont* font, const char* separatorText);
    ~nDualCTTText() override;

    void drawRect(VSTGUI::CDrawContext* context, const VSTGUI::CRect& updateRect) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    bool attached(VSTGUI::CView* parent) override;

    virtual void setSteps(float step, int numSteps);
    virtual void setValues(float value);
    virtual void setDefaultValues(float value);
    void setDragSpeeds(double coarse, double fine);
    CTTText* getFirst() const { return first; }
    CTTText* getSecond() const { return second; }
    CStaticTextLabel* getSeparator() const { return separator; }
    // Resizes the texts to their widths; false when nothing moved.
    bool relayout();
    // Passes of the last relayout that moved the texts (for tests).
    int relayouts = 0;

protected:
    // The container alone; the subclass builds the texts.
    nDualCTTText(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, const TTFont* font);
    // Builds first, separator and second; subclasses build other texts.
    virtual void buildTexts(const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener, long firstTag,
                            long secondTag, iWidgetEditor* editor, const char* separatorText);
    // The texts' common part of buildTexts: places the three views.
    void placeTexts(const VSTGUI::CRect& rect, CTTText* first, CTTText* second, const char* separatorText,
                    iWidgetEditor* editor, long firstTag);
    CStaticTextLabel* separator = nullptr;
    CTTText* first = nullptr;
    CTTText* second = nullptr;
    const TTFont* font;
    bool mousePressed = false;
    bool doubleClickPending = false;
    std::atomic<bool> relayoutBusy{false};
};

// The same pair of tuning value texts, " = " between them.
class nDualCTuningTTText : public nDualCTTText {
public:
    nDualCTuningTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long firstTag, long secondTag,
                       VSTGUI::CFrame* frame, iWidgetEditor* editor, const TTFont* font);

protected:
    void buildTexts(const VSTGUI::CRect& rect, VSTGUI::CControlListener* listener, long firstTag, long secondTag,
                    iWidgetEditor* editor, const char* separatorText) override;
};
