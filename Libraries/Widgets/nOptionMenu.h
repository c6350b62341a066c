// The framework's option menu: draws its current entry itself (optionally
// shortened with an ellipsis, with a mouse-over tooltip for the whole text),
// shows the disabled, MIDI-learn and linked states by colour, can draw an
// indicator glyph after the text, and steps through its entries by wheel.
// UI thread under the view lock; setValue may also come from the idle
// handling while the drawing thread draws: the re-fit is handed over through
// the atomic remeasure flag and done in draw.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/COptionMenu.h"

class CDIB;
class iWidgetEditor;

class nOptionMenu : public VSTGUI::COptionMenu,
                    public CHighlightControl,
                    public nCanDisable,
                    public nCanMIDILearn,
                    public nCanLink,
                    public nCanMouseoverTooltip {
public:
    static constexpr size_t kDisplayCapacity = 256;

    nOptionMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                int alignment, uint32_t textColour, float fontSize, long menuStyle, iWidgetEditor* editor,
                uint32_t disabledColour, uint32_t indicatorColour, bool showIndicator);
    ~nOptionMenu() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
                 const long& buttons) override;
    bool onWheel(const VSTGUI::CPoint& where, const float& distance, const long& buttons) override;
    void setValue(float value) override;
    bool isTypeOf(const char* type) const override;

    void setDisabled(bool on) override;
    void setMIDILearn(bool on) override;
    void setLinked(bool on) override;
    bool wantsTooltip() override { return truncated; }
    int getTooltipTag() override { return int(getTag()); }

    // Shows the current entry shortened to the view's width from the next draw on.
    void setFitToWidth();
    bool isTruncated() const { return truncated; }
    // What the last draw showed (the fitted text when fitting).
    const char* getDisplayText() const;
    // The colour the text is drawn in, by state.
    virtual uint32_t stateColour() const;

protected:
    const TTFont* font;
    CDIB* textCache = nullptr;
    CDIB* indicatorCache = nullptr;
    uint32_t textColour;
    uint32_t disabledColour;
    uint32_t indicatorColour;
    int alignment;
    int fontSize;
    std::atomic<bool> remeasure{false};
    std::unique_ptr<char[]> displayText;
    bool fitToWidth = false;
    bool truncated = false;
    bool showIndicator;
    iWidgetEditor* editor; // kept, never called
};
