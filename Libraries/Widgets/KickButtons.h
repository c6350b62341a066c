// Momentary buttons: pressed they look pressed, released over the button
// they report 1 then 0 to their listener; released outside they report 0
// only. An inactive button is greyed out. Variants draw a text, a framed
// text box (with an optional right-click alias tag and a report on press),
// or a text with a label. UI thread under the view lock.
#pragma once

#include <memory>
#include <string>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/StockControls.h"

class CDIB;

class nKickButton : public VSTGUI::CKickButton {
public:
    // The bitmap holds three images stacked: released, pressed, inactive.
    nKickButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                VSTGUI::CCoord heightOfOneImage, VSTGUI::CBitmap* bitmap);
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    void setActive(bool on) {
        active = on;
        setDirty(true);
    }
    bool isActive() const { return active; }
    // The image drawn now: 0 released, 1 pressed, 2 inactive (fewer when the bitmap has fewer).
    int imageIndex() const;

protected:
    // The press: entry value remembered, gesture begun, value by position.
    void pressAt(const VSTGUI::CPoint& where);
    void trackAt(const VSTGUI::CPoint& where);
    bool active = true;
    bool held = false;
    float entryValue = 0;
};

class nTTKickButton : public nKickButton {
public:
    nTTKickButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, const TTFont* font,
                  const char* text, float fontSize, uint32_t activeColour, uint32_t inactiveColour, int alignment);
    ~nTTKickButton() override;
    void draw(VSTGUI::CDrawContext* context) override;
    void setColour(uint32_t c) {
        activeColour = c;
        setDirty(true);
    }
    void setOffColour(uint32_t c) {
        inactiveColour = c;
        setDirty(true);
    }
    virtual uint32_t shownColour() const { return active ? activeColour : inactiveColour; }

protected:
    std::string text;
    const TTFont* font;
    CDIB* slot = nullptr;
    float fontSize;
    uint32_t activeColour, inactiveColour;
    int alignment;
};

class nStrokedTTKickButton : public nTTKickButton, public nCanMIDILearn {
public:
    // rightClickTag -1: a right click does nothing.
    nStrokedTTKickButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                         const TTFont* font, const char* text, uint32_t textColour, VSTGUI::CColor stroke,
                         VSTGUI::CColor fill, int verticalOffset, long rightClickTag, float fontSize,
                         bool reportOnPress);
    ~nStrokedTTKickButton() override;
    void draw(VSTGUI::CDrawContext* context) override;
    bool checkUpdate(const VSTGUI::CRect& updateRect) const override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseUp(VSTGUI::CPoint& where, const long& buttons) override;
    VSTGUI::CMouseEventResult onMouseMoved(VSTGUI::CPoint& where, const long& buttons) override;
    void setViewSize(const VSTGUI::CRect& rect, bool invalidate = true) override;
    VSTGUI::CRect& getViewSize(VSTGUI::CRect& rect) const override;
    uint32_t shownColour() const override;

protected:
    std::unique_ptr<CDIB> background;
    int cornerFlags = 3;
    VSTGUI::CColor stroke, fill;
    int verticalOffset;
    bool sizePending = false;
    bool reportOnPress;
    VSTGUI::CRect pendingSize;
    long rightClickTag;
    long ownTag;
};

class nTTLabelledKickButton : public nTTKickButton {
public:
    nTTLabelledKickButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                          const TTFont* font, const char* text, float textSize, uint32_t textColour,
                          const char* label, float labelSize, uint32_t labelColour, bool leftOnly);
    ~nTTLabelledKickButton() override;
    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;

private:
    std::string label;
    CDIB* labelSlot = nullptr;
    float labelSize;
    uint32_t labelColour;
    bool leftOnly;
};

// A toggle whose right click (or Apple with the left button) asks the
// listener for its modifier menu instead.
class CMovieButton3 : public VSTGUI::CMovieButton {
public:
    CMovieButton3(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CBitmap* bitmap);
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool wasAltPressed() const { return altPressed; }

private:
    bool altPressed = false;
};
