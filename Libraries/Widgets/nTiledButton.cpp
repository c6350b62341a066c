/*
 * Cuts a two-look source bitmap into an off tile and an on tile once, at construction; the drawing
 * helpers then stretch the tile for the look passed in and set a caption in a given colour. The
 * class is no view itself, so a change of the disabled or MIDI-learn state marks the owning view
 * dirty to get it redrawn. One label slot is kept from one caption draw to the next and given back
 * in the destructor.
 */
#include "Libraries/Widgets/nTiledButton.h"

#include <cstring>

#include "Libraries/Drawing/CDIB.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/TileDrawing.h"
#include "platform/gui/CView.h"

using namespace VSTGUI;

namespace {

// Rows [top, top + rows) of source as a bitmap of its own, at the source's scale.
std::unique_ptr<CDIB> cutRows(CBitmap* source, int top, int rows) {
    if (!source || !source->getPixels() || source->getWidth() <= 0 || rows <= 0) return nullptr;
    auto piece = std::make_unique<CDIB>(source->getWidth(), rows);
    if (!piece->getPixels()) return nullptr;
    piece->bitmapScale = source->getScale();
    const size_t rowBytes = size_t(source->getWidth()) * 4;
    // Copied row by row because the two strides may differ; only width * 4 bytes of each row are
    // taken, without padding.
    for (int y = 0; y < rows; ++y)
        std::memcpy(piece->getPixels() + size_t(y) * size_t(piece->getStride()),
                    source->getPixels() + size_t(top + y) * size_t(source->getStride()), rowBytes);
    return piece;
}

} // namespace

nTiledButton::nTiledButton(CView* o, CBitmap* source, const TTFont* f) : font(f), owner(o) {
    // Integer halving: a source 41 high gives rows 0 to 19 and 20 to 39, and its last row is in
    // neither tile.
    const int half = source ? source->getHeight() / 2 : 0;
    offPiece = cutRows(source, 0, half);
    onPiece = cutRows(source, half, half);
}

nTiledButton::~nTiledButton() { StaticTextLabelCache::instance().releaseSlot(slot); }

void nTiledButton::setDisabled(bool v) {
    nCanDisable::setDisabled(v);
    if (owner) owner->setDirty(true);
}

void nTiledButton::setMIDILearn(bool v) {
    nCanMIDILearn::setMIDILearn(v);
    if (owner) owner->setDirty(true);
}

CBitmap* nTiledButton::onTile() const { return onPiece.get(); }
CBitmap* nTiledButton::offTile() const { return offPiece.get(); }

uint32_t nTiledButton::captionColour(bool onLook) const {
    if (disabled) return kDisabledColour;
    if (midiLearn) return kLearnColour;
    return onLook ? kOnColour : kOffColour;
}

// A caption starting with byte 0xEF gets 16, "Off" (0x4F) gets 9, and so does a null or empty one.
float nTiledButton::captionSize(const char* text) {
    return text && static_cast<unsigned char>(text[0]) >= 0x80 ? 16.0f : 9.0f;
}

int nTiledButton::drawTiles(CDrawContext* ctx, const CRect& rect, bool onLook) {
    return tiles::drawTile(ctx, onLook ? onTile() : offTile(), rect, 0, openGLEnabled);
}

void nTiledButton::drawCaption(CDrawContext* ctx, const CRect& rect, const char* text, uint32_t colour) {
    if (!font || !text || !*text) return;
    CRect r = rect;
    r.left += 2;
    r.bottom -= 2;
    ::drawText(ctx, r, font, text, captionSize(text), 1, true, colour, &slot);
}
