// A text-value button drawn as a framed, filled box. Its colours follow the
// value only. A new size is recorded and applied by the next draw, which
// also rebuilds the box bitmap. UI thread under the view lock.
#pragma once

#include <memory>

#include "Libraries/Widgets/TextValueButtons.h"

class nStrokedTextValueButton : public CTextValueButton {
public:
    // highlightMode: 0 none, 1 bar at the bottom, 2 bar at the top (OpenGL only).
    nStrokedTextValueButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                            const char* offText, const char* onText, const TTFont* font, int fontSize,
                            VSTGUI::CColor fill, VSTGUI::CColor stroke, int verticalOffset, int cornerFlags,
                            bool toggleOff, bool dualColour, int alignment, int xOffset, int highlightMode);
    nStrokedTextValueButton(const nStrokedTextValueButton& other);
    ~nStrokedTextValueButton() override;

    void draw(VSTGUI::CDrawContext* context) override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& rect) const override;
    uint32_t shownColour() const override;
    VSTGUI::CView* newCopy() const override { return new nStrokedTextValueButton(*this); }
    bool hasBackground() const { return background != nullptr; }

    int highlightMode;

private:
    std::unique_ptr<CDIB> background;
    VSTGUI::CColor stroke, fill;
    int cornerFlags;
    int verticalOffset;
    bool sizePending = false;
    VSTGUI::CRect pendingSize;
    int fontSize;
};
