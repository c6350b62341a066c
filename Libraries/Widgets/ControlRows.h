// The labelled setting row: a grey caption ending in "  :" and one inner
// control chosen by a kind number (value text, name text, button, menu,
// dynamic menu, value pair, fader, selector strip, accidental selector). The
// upper 16 bits of a menu kind are its menu style. The caption and inner
// control become children when the row is attached. UI thread under the
// view lock.
#pragma once

#include <cstdint>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControlListener.h"

class CStaticTextLabel;
class iWidgetEditor;

class nQuexControlText : public CGViewContainer {
public:
    nQuexControlText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CFrame* frame,
                     iWidgetEditor* editor, const TTFont* font, const char* label, long kind, const char* text,
                     bool toggleDefault, float step, int numSteps, float colonXPos, long menuTag, float fontSize);
    ~nQuexControlText() override;

    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    bool attached(VSTGUI::CView* parent) override;
    bool isTypeOf(const char* type) const override;

    virtual CStaticTextLabel* getLabel() const { return label; }
    virtual void setLabelColour(uint32_t colour);
    virtual void setSteps(float step, int numSteps);
    virtual VSTGUI::CView* getControl() const { return control; }

    // The caption column's right edge for a width (colonXPos, or half the width).
    float colonFor(double width) const { return colonXPos != 0 ? colonXPos : float(width / 2); }
    // [c + 6, 0, width, 20]; left 0 for a zero width.
    VSTGUI::CRect innerRect(double width) const;
    // [0, 0, c, 20], or [c, 0, 0, 20] for a negative c.
    VSTGUI::CRect captionRect(double width) const;

protected:
    VSTGUI::CControlListener* rowListener;
    CStaticTextLabel* label = nullptr;
    VSTGUI::CView* control = nullptr;
    float colonXPos;
};

// The row whose inner control is a tuning value text (kind 5) or a pair of
// them (kind 8), the pair's second value under secondTag.
class nQuexTuningControlText : public nQuexControlText {
public:
    nQuexTuningControlText(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                           VSTGUI::CFrame* frame, iWidgetEditor* editor, const TTFont* font, const char* label,
                           float colonXPos, long kind, long secondTag);
};
