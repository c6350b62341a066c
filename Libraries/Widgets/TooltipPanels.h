// The two tooltip panels the editor places itself: the text under a resting
// pointer (two wrapped lines, growing upwards from where the editor put its
// bottom) and the value of a dragged control. Both are disabled, invisible
// and white at construction; the editor sets their tag, value, size and
// visibility under the frame's view lock.
#pragma once

#include "Libraries/Widgets/NameTexts.h"

class MouseoverTooltip : public CMultiLineNameTTText {
public:
    MouseoverTooltip(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, iWidgetEditor* editor,
                     const TTFont* font, int fontSize);
    MouseoverTooltip(const MouseoverTooltip& other);
    ~MouseoverTooltip() override;
    void draw(VSTGUI::CDrawContext* context) override;
    // The tag only fetches texts; it must never match a real control.
    long getTag() const override { return -1; }
    bool wantsTooltip() override { return false; }
    VSTGUI::CView* newCopy() const override { return new MouseoverTooltip(*this); }

    float margin = 4;

protected:
    CDIB* background = nullptr;
};

// Its rectangle set between two draws takes effect at the next draw, so the
// editor may move it at any point of its idle work.
class SliderTooltip : public CNameTTText {
public:
    SliderTooltip(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, iWidgetEditor* editor,
                  const TTFont* font);
    SliderTooltip(const SliderTooltip& other);
    ~SliderTooltip() override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& rect) const override { return rect = pendingSize; }
    using CNameTTText::getViewSize;
    long getTag() const override { return -1; }
    bool wantsTooltip() override { return false; }
    VSTGUI::CView* newCopy() const override { return new SliderTooltip(*this); }

    float margin = 4;
    int drawCount = 0; // passes that drew the panel (tests)

protected:
    CDIB* background = nullptr;
    bool geometryPending = false;
    VSTGUI::CRect pendingSize;
};
