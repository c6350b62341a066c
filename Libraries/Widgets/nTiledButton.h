// The mix-in of the tiled buttons and menus: two looks cut from one source
// bitmap (upper half off, lower half on), stretched over the view, with a
// short caption on top. UI thread, under the view lock.
#pragma once

#include <cstdint>
#include <memory>

#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/Capabilities.h"
#include "platform/gui/GuiTypes.h"

class CDIB;
namespace VSTGUI {
class CBitmap;
class CDrawContext;
class CView;
} // namespace VSTGUI

class nTiledButton : public nCanMIDILearn, public nCanDisable {
public:
    static constexpr uint32_t kDisabledColour = 0x8b3a0f, kLearnColour = 0x489660, kOnColour = 0xcccccc,
                              kOffColour = 0x87a7bf;

    // owner: the control this mix-in draws for. source may be null or empty.
    nTiledButton(VSTGUI::CView* owner, VSTGUI::CBitmap* source, const TTFont* font);
    ~nTiledButton() override;
    nTiledButton(const nTiledButton&) = delete; // owns its tiles and label slot
    nTiledButton& operator=(const nTiledButton&) = delete;

    void setDisabled(bool v) override;
    void setMIDILearn(bool v) override;

    VSTGUI::CBitmap* onTile() const;
    VSTGUI::CBitmap* offTile() const;
    // First match: disabled, MIDI-learn, then the look's own colour.
    uint32_t captionColour(bool onLook) const;
    // 16 pixels for an icon glyph (first byte not ASCII), 9 otherwise.
    static float captionSize(const char* text);

protected:
    // The chosen tile stretched over rect; pieces drawn.
    int drawTiles(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, bool onLook);
    // Centred in rect less 2 pixels on the left and at the bottom.
    void drawCaption(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect, const char* text, uint32_t colour);

    const TTFont* font;

private:
    VSTGUI::CView* owner;
    std::unique_ptr<CDIB> onPiece, offPiece;
    CDIB* slot = nullptr;
};
