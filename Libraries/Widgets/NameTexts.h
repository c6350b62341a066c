// Value texts that show names: one line shortened with an ellipsis, a text
// wrapped over lines, and a name text whose click asks the editor to build
// and open a menu. The remeasure and relayout flags may be raised from any
// thread (they touch only atomics and wake the frame); everything else runs
// under the frame's view lock.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "Libraries/Widgets/CTTText.h"

class CNameTTText : public CTTText, public nCanMouseoverTooltip {
public:
    CNameTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, iWidgetEditor* editor,
                const TTFont* font, int alignment, int fontSize, uint32_t numberColour, bool toggleDefault,
                double coarseSpeed, double fineSpeed, uint32_t unitColour, float step, int numSteps, bool splitDraw);
    CNameTTText(const CNameTTText& other);
    ~CNameTTText() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void looseFocus() override;
    void setValue(float value) override;
    bool isDirty() const override;
    VSTGUI::CView* newCopy() const override { return new CNameTTText(*this); }
    bool wantsTooltip() override { return truncated; }
    int getTooltipTag() override { return int(getTag()); }
    // Any thread: measure again before the next draw.
    void requestRemeasure();

    bool modifiedMarker = false; // an asterisk follows the text
    int lastMeasurements = 0;    // measurements of the last fitting

protected:
    std::atomic<bool> remeasure{true};
    bool truncated = false;
    CDIB* markerCache = nullptr;
};

class CMultiLineNameTTText : public CTTText, public nCanMouseoverTooltip {
public:
    CMultiLineNameTTText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                         iWidgetEditor* editor, const TTFont* font, int fontSize, int lineCount);
    CMultiLineNameTTText(const CMultiLineNameTTText& other);
    ~CMultiLineNameTTText() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    void setValue(float value) override;
    bool isDirty() const override;
    VSTGUI::CView* newCopy() const override { return new CMultiLineNameTTText(*this); }
    bool wantsTooltip() override { return truncated; }
    int getTooltipTag() override { return int(getTag()); }
    void requestRelayout();
    const std::vector<std::string>& getLines() const { return lines; }
    bool isTruncated() const { return truncated; }

protected:
    void runLayout(float width);
    int lineCount;
    std::vector<std::string> lines;
    std::vector<CDIB*> lineCaches;
    std::atomic<bool> relayout{true};
    bool truncated = false;
};

// A name text whose click asks the editor (through menuTag) to build and
// open its menu; a wheel turn steps the menu when allowed.
class DynamicMenu : public CNameTTText {
public:
    DynamicMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, int menuTag,
                iWidgetEditor* editor, const TTFont* font, int alignment, int fontSize, uint32_t numberColour);
    DynamicMenu(const DynamicMenu& other);
    ~DynamicMenu() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    bool wantsFocus() const override { return false; }
    VSTGUI::CView* newCopy() const override { return new DynamicMenu(*this); }

    int menuTag;
    bool wheelDisabled = true;
    // The tag a wheel turn reports; -1 reports the control's own tag.
    long wheelTag = -1;
    bool showTriangle = false;
    uint32_t triangleColour = 0xFFBE8F57;
    float triangleWidth = 0;

protected:
    CDIB* triangleCache = nullptr;
};
