// Buttons drawn as a stretched tile with a short caption: a toggle with its
// own on text, the mid/side toggle, and a momentary kick button. UI thread,
// under the view lock.
#pragma once

#include <string>

#include "Libraries/Widgets/nTiledButton.h"
#include "platform/gui/StockControls.h"

class tiledButton : public VSTGUI::CMovieButton, public nTiledButton {
public:
    // onText empty or null: the text in both looks.
    tiledButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CBitmap* background,
                const TTFont* font, const char* text, const char* onText, bool invert);
    ~tiledButton() override;

    void draw(VSTGUI::CDrawContext* context) override;
    // Disabled: taken and ignored. Apple: not taken. Left: toggles between
    // minimum and maximum in one edit.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;

    // The on look: the value (inverted with "invert") is not 0.
    virtual bool isOnLook() const;
    virtual const char* caption() const;
    virtual uint32_t shownColour() const { return captionColour(isOnLook()); }

protected:
    std::string text, onText;
    bool invert;
};

// Always the off tile; "MS" when the value is not 0, "LR" when it is.
class tiledMSButton : public tiledButton {
public:
    tiledMSButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CBitmap* background,
                  const TTFont* font);
    void draw(VSTGUI::CDrawContext* context) override;
    bool isOnLook() const override { return false; }
    const char* caption() const override { return value != 0 ? "MS" : "LR"; }
};

// The stock kick gesture; the on look while pressed.
class tiledKickButton : public VSTGUI::CKickButton, public nTiledButton {
public:
    tiledKickButton(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                    VSTGUI::CBitmap* background, const TTFont* font, const char* text);
    ~tiledKickButton() override;

    void draw(VSTGUI::CDrawContext* context) override;
    // Disabled: taken and ignored. Otherwise the stock press.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isOnLook() const { return value > 0.5f; }
    const char* caption() const { return text.c_str(); }

private:
    std::string text;
};
