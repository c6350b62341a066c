/*
 * Shows option menus as tiles whose caption each menu class supplies at draw time. A left press
 * reaches the shared base handler, which opens the menu by giving it the frame's focus, or through
 * takeFocus() when it already has the focus or there is no frame. Some menus deal with the right
 * button and Apple before passing a press on. Drawing ends in drawMenu(), which asks the virtual
 * isOnLook() and caption() what to paint.
 */
#include "Libraries/Widgets/TiledMenus.h"

#include <cmath>
#include <cstring>

#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {
constexpr long kTiledMenuStyle = 1024;
} // namespace

nTiledOptionMenu::nTiledOptionMenu(const CRect& size, CControlListener* l, long t, CBitmap* background,
                                   const TTFont* f, long style)
    : COptionMenu(size, l, t, background, nullptr, style), nTiledButton(this, background, f) {}

bool nTiledOptionMenu::isFocused() const { return pParentFrame && pParentFrame->getFocusView() == this; }

CMouseEventResult nTiledOptionMenu::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    remember(); // the listener may remove the menu
    beginPressGesture();
    // Becoming the focus view pops the menu up; a menu that already has the
    // focus pops up by itself.
    if (pParentFrame && pParentFrame->getFocusView() != this) pParentFrame->setFocusView(this);
    else takeFocus();
    // Ending the gesture still uses the menu after the listener may have removed it, so forget()
    // has to come last.
    endPressGesture();
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void nTiledOptionMenu::drawMenu(CDrawContext* ctx) {
    drawTiles(ctx, size, isOnLook());
    drawCaption(ctx, size, caption().c_str(), captionColour(false));
    setDirty(false);
}

tiledMenu::tiledMenu(const CRect& size, CControlListener* l, long t, CBitmap* background, const TTFont* f,
                     const char* text, bool inv)
    : nTiledOptionMenu(size, l, t, background, f, kTiledMenuStyle), invert(inv) {
    if (!text || !*text) return; // no entries
    const char* start = text;
    // Splits at the two characters backslash and n, not at a newline. With Low, - and High joined
    // that way, the menu gets an entry, a separator and an entry, and names becomes LOW, -, HIGH.
    // A trailing backslash-n adds one last empty entry.
    for (const char* p = text;; ++p) {
        if (*p && !(p[0] == '\\' && p[1] == 'n')) continue;
        std::string entry(start, p);
        if (entry == "-") addSeparator();
        else addEntry(entry.c_str());
        for (char& c : entry)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // Separators get a name too, so that positions in names match the order in which the items
        // were added.
        names.push_back(entry);
        if (!*p) break;
        // Steps p onto the n and starts the next entry just after it; the loop's own ++p then
        // reaches that same character.
        start = ++p + 1;
    }
}

tiledMenu::~tiledMenu() = default;

std::string tiledMenu::caption() const {
    if (names.empty() || !std::isfinite(value) || value < 0) return {};
    const double index = std::floor(double(value));
    // The remainder is taken in double before the cast, since a huge value would not fit an
    // integer type. With three names, 4.7 floors to 4 and shows the name at index 1.
    return names[size_t(std::fmod(index, double(names.size())))];
}

void tiledMenu::draw(CDrawContext* ctx) { drawMenu(ctx); }

CMouseEventResult tiledMenu::onMouseDown(CPoint& where, const long& buttons) {
    if (buttons & (kRButton | kApple)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return nTiledOptionMenu::onMouseDown(where, buttons);
}

tiledSOptionMenu::tiledSOptionMenu(const CRect& size, CControlListener* l, long t, CBitmap* background,
                                   const TTFont* f, long altTag)
    : nTiledOptionMenu(size, l, t, background, f, kTiledMenuStyle), alternativeTag(altTag) {}

tiledSOptionMenu::~tiledSOptionMenu() = default;

std::string tiledSOptionMenu::caption() const {
    // Written as a negated range test because NaN fails both comparisons. 25.9 still truncates to
    // 25 and gives Z.
    if (!(value >= 0 && value < 26)) return {}; // NaN too
    return std::string(1, char('A' + int(value)));
}

void tiledSOptionMenu::draw(CDrawContext* ctx) { drawMenu(ctx); }

CMouseEventResult tiledSOptionMenu::onMouseDown(CPoint& where, const long& buttons) {
    if ((buttons & (kRButton | kApple)) && alternativeTag > 0) {
        // The listener sees the alternative tag only during this call; the menu's own tag is put
        // back before returning.
        const long own = tag;
        setTag(alternativeTag);
        if (listener) listener->valueChanged(this);
        setTag(own);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return nTiledOptionMenu::onMouseDown(where, buttons);
}

tiledSCMenu::tiledSCMenu(const CRect& size, CControlListener* l, long t, CBitmap* background, const TTFont* f)
    : nTiledOptionMenu(size, l, t, background, f, kTiledMenuStyle) {}

std::string tiledSCMenu::caption() const {
    static const char* const kSources[3] = {"INT", "EXT", "MIDI"};
    // Unusable values count as 0 and show INT; 4 wraps to 1 and shows EXT.
    const double index = std::isfinite(value) && value >= 0 ? std::floor(double(value)) : 0.0;
    return kSources[int(std::fmod(index, 3.0))];
}

void tiledSCMenu::draw(CDrawContext* ctx) {
    if (!std::isfinite(value) || value < 0) value = 0;
    drawMenu(ctx);
}

tiledCopyToMenu::tiledCopyToMenu(const CRect& size, CControlListener* l, long t, CBitmap* background,
                                 const TTFont* f)
    : nTiledOptionMenu(size, l, t, background, f, 0) {}

void tiledCopyToMenu::draw(CDrawContext* ctx) { drawMenu(ctx); }
