/*
 * Builds a table's columns together with their headings and paints the band behind those headings.
 * A column call first adds the column to the table, then makes a heading with the same position, x
 * and width, so that one index can serve both when a column is later removed, moved or sorted by.
 * Without a table from setTable, the column calls do nothing. A resize is only noted by
 * setViewSize; the next drawRect applies it, drops the cached band bitmap and draws the whole area
 * again.
 */
#include "Libraries/Widgets/nTableContainer.h"

#include <algorithm>
#include <cstring>

#include "Libraries/Drawing/Shapes.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "platform/gui/CDrawContext.h"

using namespace VSTGUI;

namespace {
// Alpha FF, red 6C, green 88, blue 9E. The column calls pass this to addHeading whatever colour
// their cells have.
constexpr uint32_t kHeadingColour = 0xFF6C889E;
// Heading colours are 0xAARRGGBB; drawText takes the same form.
} // namespace

// The deferred size starts equal to the real one, so getViewSize() is right before any resize has
// been asked for.
nTableContainer::nTableContainer(const CRect& size, CFrame* frame, long tag, CControlListener* headingListener,
                                 const TTFont* font, float bandHeight, float headingTop, CColor bandColour)
    : CGViewContainer(size, frame), headingListener(headingListener), font(font), bandHeight(bandHeight),
      headingTop(headingTop), bandColour(bandColour), deferredSize(size) {
    // The qualified name is needed because the parameter tag hides the member.
    iControl::tag = int(tag);
    setTransparency(true);
}

// The band is a plain owned pointer and is deleted here. removeAll(true) gives up the view list's
// references; the headings stay alive through the list's own references until the loop releases
// those too.
nTableContainer::~nTableContainer() {
    delete band;
    removeAll(true);
    for (nTableHeading* h : headings) h->forget();
    headings.clear();
}

bool nTableContainer::isTypeOf(const char* type) const {
    return std::strcmp(type, "nTableContainer") == 0 || CGViewContainer::isTypeOf(type);
}

// A waiting resize answers yes for any rectangle. The old size may not meet the update area, and
// without this the pass could skip the view and leave the resize unapplied.
bool nTableContainer::checkUpdate(const CRect& updateRect) const {
    return sizePending || CGViewContainer::checkUpdate(updateRect);
}

// Records the size and asks for a redraw; the second argument is ignored. Several calls before a
// pass leave just the last size to apply.
void nTableContainer::setViewSize(const CRect& r, bool) {
    deferredSize = r;
    sizePending = true;
    setDirty(true);
}

void nTableContainer::drawHeadingBand(CDrawContext* context) {
    // A bitmap made for another display scale is dropped and rendered again at the current one.
    if (madeForOtherScale(band, context)) {
        delete band;
        band = nullptr;
    }
    if (!band)
        band = makeRoundedRectBitmap(context, float(size.width()), bandHeight, 0, bandColour.packed(),
                                     bandColour.packed(), 3);
    // The bitmap may still be null here, in which case no band is drawn. Its pixel size is divided
    // by its scale to get view units: 800 pixels at scale 2 cover 400 units.
    if (band)
        band->draw(context, CRect(size.left, size.top, size.left + band->getWidth() / band->bitmapScale,
                                  size.top + band->getHeight() / band->bitmapScale));
}

void nTableContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect update = updateRect;
    // The flag is cleared first, then the base class receives the size. The band goes because its
    // width was taken from the old size, and the mouse area must follow the view.
    if (sizePending) {
        sizePending = false;
        delete band;
        band = nullptr;
        CGViewContainer::setViewSize(deferredSize, true);
        CGViewContainer::setMouseableArea(deferredSize);
        // The caller's rectangle was worked out for the old size, so the update grows to the whole
        // new area.
        update = size;
    }
    if (size.width() > 0 && size.height() > 0) {
        // The band is confined to the part shared by the update, this view and the clip already
        // set. The old clip is put back before the children draw.
        CRect oldClip = context->getClipRect();
        CRect clip = update;
        clip.bound(size).bound(oldClip);
        context->setClipRect(clip);
        drawHeadingBand(context);
        context->setClipRect(oldClip);
    }
    if (!hidden) CGViewContainer::drawRect(context, update);
}

// The x given is relative to the table's left margin: with a margin of 4, x 50 and width 80, the
// heading spans 54 to 134. The text is turned to ASCII capitals before it is measured and shown.
void nTableContainer::addHeading(const char* text, int position, float x, float width, bool active, long tag,
                                 int align, uint32_t colour) {
    if (!table) return;
    float w = 0;
    int h = 0;
    std::string upper = nTableHeading::upperAscii(text);
    measureText(font, widgets::standardFontSize, upper.c_str(), &w, &h);
    float height = float(h);
    // A new heading is at least as tall as the tallest present: text 12 high beside a heading of
    // 15 gives 15. Headings already there keep their height.
    for (nTableHeading* hd : headings) height = std::max(height, float(hd->getViewSize().height()));
    const float ml = table->getMarginLeft();
    CRect r(ml + x, headingTop, ml + x + width, headingTop + height);
    // The same colour serves as active and inactive colour, so the active flag does not change how
    // the text looks.
    auto* heading = new nTableHeading(r, headingListener, tag, upper.c_str(), font, widgets::standardFontSize, colour,
                                      colour, align);
    heading->setActive(active);
    // The view list takes over the reference the heading was created with, so the heading list
    // needs a second one. Both must be released on removal.
    heading->remember(); // the heading list's reference
    addView(heading);
    table->addHorizontalFollower(heading);
    // The position is clamped to the list: with three headings, -2 inserts at 0 and 9 appends at
    // 3.
    headings.insert(headings.begin() + std::min<size_t>(size_t(std::max(0, position)), headings.size()), heading);
}

void nTableContainer::addValueColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase, bool ro,
                                                uint32_t colour, uint32_t unit, int align, bool perRow, bool active,
                                                long headingTag) {
    // The check stands before both steps, so no heading can appear for a column that was not
    // added.
    if (!table) return;
    table->addValueColumn(pos, x, w, tagBase, ro, colour, unit, align, perRow);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

void nTableContainer::addNamedValueColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                                     bool ro, uint32_t colour, int align, bool perRow, bool active,
                                                     long headingTag) {
    if (!table) return;
    table->addNamedValueColumn(pos, x, w, tagBase, ro, colour, align, perRow);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

void nTableContainer::addRowNumberColumnWithHeading(const char* heading, int pos, float x, float w, uint32_t colour,
                                                    int align, int kind, bool active, long headingTag) {
    if (!table) return;
    table->addRowNumberColumn(pos, x, w, colour, align, kind);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

void nTableContainer::addTextColumnWithHeading(const char* heading, int pos, float x, float w, uint32_t colour,
                                               int align, const char* text, bool perRow, bool active,
                                               long headingTag) {
    if (!table) return;
    table->addTextColumn(pos, x, w, colour, align, text, perRow);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

void nTableContainer::addSelectorColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                                   bool ro, uint32_t colour, int align, bool perRow, bool active,
                                                   long headingTag) {
    if (!table) return;
    table->addSelectorColumn(pos, x, w, tagBase, ro, colour, align, perRow);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

void nTableContainer::addToggleColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase, bool ro,
                                                 uint32_t colour, uint32_t second, bool perRow, bool active,
                                                 long headingTag) {
    if (!table) return;
    table->addToggleColumn(pos, x, w, tagBase, ro, colour, second, perRow);
    addHeading(heading, pos, x, w, active, headingTag, 1, kHeadingColour);
}

void nTableContainer::addLinkColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase, bool ro,
                                               uint32_t colour, uint32_t second, bool perRow, bool active,
                                               long headingTag) {
    if (!table) return;
    table->addLinkColumn(pos, x, w, tagBase, ro, colour, second, perRow);
    addHeading(heading, pos, x, w, active, headingTag, 1, kHeadingColour);
}

void nTableContainer::addMenuColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                               const char* entries, uint32_t colour, int align, bool perRow,
                                               bool active, long headingTag) {
    if (!table) return;
    table->addMenuColumn(pos, x, w, tagBase, entries, colour, align, perRow);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

void nTableContainer::addKickButtonColumnWithHeading(const char* heading, int pos, float x, float w, int tagBase,
                                                     const char* text, uint32_t colour, int align, bool perRow,
                                                     bool active, long headingTag) {
    if (!table) return;
    table->addKickButtonColumn(pos, x, w, tagBase, text, colour, align, perRow);
    addHeading(heading, pos, x, w, active, headingTag, align, kHeadingColour);
}

// The table is asked first, whatever the index. An index outside the heading list then ends the
// call with the headings untouched.
void nTableContainer::removeColumnWithHeading(int column) {
    if (!table) return;
    table->removeColumn(column);
    if (column < 0 || column >= int(headings.size())) return;
    nTableHeading* h = headings[size_t(column)];
    // The pointer leaves the list before its references are given up, so the list never holds a
    // freed heading. removeView releases the view's reference, forget() the list's.
    headings.erase(headings.begin() + column);
    removeView(h, true);
    h->forget();
}

// Moves a heading sideways or changes its width; top and height stay as they are. The mouse area
// is set as well, or clicks would still land on the old place.
void nTableContainer::setHeadingGeometry(int position, float x, float width) {
    if (!table || position < 0 || position >= int(headings.size())) return;
    nTableHeading* h = headings[size_t(position)];
    const float ml = table->getMarginLeft();
    CRect r(ml + x, headingTop, ml + x + width, headingTop + float(h->getViewSize().height()));
    h->setViewSize(r, true);
    h->setMouseableArea(r);
}

void nTableContainer::setColumnGeometry(int column, float x, float width) {
    if (!table) return;
    table->setColumnGeometry(column, x, width);
    setHeadingGeometry(column, x, width);
}

// Each heading is told whether it is the sorted one, which also clears the previous mark. A column
// of -1 matches none and so removes the mark everywhere.
void nTableContainer::setSortColumn(int column, bool direction) {
    for (size_t i = 0; i < headings.size(); ++i) headings[i]->setSortMark(int(i) == column, direction);
}

// The text is passed on as given, without the capitals addHeading applies. Positions out of range
// are ignored.
void nTableContainer::setHeadingTextAt(int position, const char* text) {
    if (position >= 0 && position < int(headings.size())) headings[size_t(position)]->setHeadingText(text);
}

// With duplicate tags the first heading in list order wins; null means no match.
nTableHeading* nTableContainer::findHeadingByTag(long t) const {
    for (nTableHeading* h : headings)
        if (h->getTag() == t) return h;
    return nullptr;
}

int nTableContainer::getColumnCount() const { return table ? table->getColumnCount() : 0; }
