// Option menus drawn as a stretched tile with a short caption: the on look
// while the menu is the frame's focus view, so a menu lights up once used.
// UI thread, under the view lock.
#pragma once

#include <string>
#include <vector>

#include "Libraries/Widgets/nTiledButton.h"
#include "platform/gui/COptionMenu.h"

// What the tiled menus share: the tiles and the press that opens the menu.
class nTiledOptionMenu : public VSTGUI::COptionMenu, public nTiledButton {
public:
    nTiledOptionMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                     VSTGUI::CBitmap* background, const TTFont* font, long style);
    // The stock press, except that the menu becomes the frame's focus view
    // before it pops up (the frame does not move the focus on an edit).
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;

    bool isFocused() const;
    virtual bool isOnLook() const { return isFocused(); }
    // Empty: no caption.
    virtual std::string caption() const = 0;

protected:
    // Tile, then the caption in the off look's colour.
    void drawMenu(VSTGUI::CDrawContext* context);
};

// Entries from a text split at backslash-n ("-" a separator); the caption is
// the upper-cased entry shown.
class tiledMenu : public nTiledOptionMenu {
public:
    tiledMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CBitmap* background,
              const TTFont* font, const char* text, bool invert);
    ~tiledMenu() override;

    void draw(VSTGUI::CDrawContext* context) override;
    // The right button or Apple: taken and ignored.
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    bool isOnLook() const override { return invert ? !isFocused() : isFocused(); }
    // The display name at the entry index modulo their number; none for a
    // negative index or no entries.
    std::string caption() const override;
    const std::vector<std::string>& displayNames() const { return names; }

private:
    std::vector<std::string> names;
    bool invert;
};

// One letter: "A" plus the value. The right button or Apple reports under the
// alternative tag (when above 0) without changing the value.
class tiledSOptionMenu : public nTiledOptionMenu {
public:
    tiledSOptionMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                     VSTGUI::CBitmap* background, const TTFont* font, long alternativeTag);
    ~tiledSOptionMenu() override;

    void draw(VSTGUI::CDrawContext* context) override;
    VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const long& buttons) override;
    // "A".."Z"; none for a value outside them.
    std::string caption() const override;

private:
    long alternativeTag;
};

// "INT", "EXT" or "MIDI" for the entry index modulo 3; drawing a negative
// index stores 0.
class tiledSCMenu : public nTiledOptionMenu {
public:
    tiledSCMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag, VSTGUI::CBitmap* background,
                const TTFont* font);
    void draw(VSTGUI::CDrawContext* context) override;
    std::string caption() const override;
};

// Always "COPY TO".
class tiledCopyToMenu : public nTiledOptionMenu {
public:
    tiledCopyToMenu(const VSTGUI::CRect& size, VSTGUI::CControlListener* listener, long tag,
                    VSTGUI::CBitmap* background, const TTFont* font);
    void draw(VSTGUI::CDrawContext* context) override;
    std::string caption() const override { return "COPY TO"; }
};
