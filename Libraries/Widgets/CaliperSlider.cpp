/*
 * Turns drags, wheel steps and set values into a caliper position on the gain law. Input handlers
 * change a position from 0 to 1, valueOfPosition makes it a limited parameter value, and
 * positionOfValue leads back to the place where moveCaliper puts the box and its text. The setters
 * pass state on to the value text as well, which joins the parent as a sibling view on attachment.
 * Drags are measured from anchors taken at the press and renewed when the gesture changes.
 */
#include "Libraries/Widgets/CaliperSlider.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/GainLaw.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

using namespace VSTGUI;

// The value text gets the same listener and tag, so an edit there addresses the same parameter.
// setValue comes last because it uses the text and places the caliper.
CaliperSlider::CaliperSlider(const CRect& size, CControlListener* l, long tag, iWidgetEditor* editor,
                             const TTFont* f, const char* text, float minimumDb, float maximumDb, bool mirror)
    : nFader(size, l, tag, nullptr, nullptr, kStyleVertical, false), mirrored(mirror), maxDb(maximumDb),
      minDb(minimumDb), font(f),
      valueText(new CTTText(CRect(size.left, size.top, size.left + kBoxWidth, size.top + 20), l, tag, editor, f, 1,
                            12, kLabelColour, false, 1.0, 0.1, 0x2E6288, 0, 0, true)) {
    // At most 35 characters, upper-cased.
    if (text) {
        size_t i = 0;
        // The cast is needed because toupper is undefined for negative char values.
        for (; text[i] && i < sizeof label - 1; ++i) label[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
        label[i] = 0;
    }
    CRect area = size;
    area.bottom -= 20;
    setMouseableArea(area);
    setValue(0);
}

// Until attached hands the text to a container, this object holds the reference and must release
// it; afterwards the container does.
CaliperSlider::~CaliperSlider() {
    if (!textAdded) valueText->forget();
}

bool CaliperSlider::isTypeOf(const char* type) const {
    return std::strcmp(type, "CaliperSlider") == 0 || nFader::isTypeOf(type);
}

float CaliperSlider::caliperTravel() const { return float(size.getHeight()) - kTravelInset; }

float CaliperSlider::positionOfValue(float v) const {
    return gainlaw::positionFromGain(gainlaw::gainFromValue(v, minDb, maxDb));
}

// Inverse of positionOfValue. A position may fall outside the decibel range, so the result is
// limited to vmin and vmax.
float CaliperSlider::valueOfPosition(float p) const {
    float v = gainlaw::valueFromGain(gainlaw::gainFromPosition(p), minDb, maxDb);
    if (v < vmin) v = vmin;
    if (v > vmax) v = vmax;
    return v;
}

void CaliperSlider::moveCaliper(float p) {
    position = p;
    const CCoord left = size.left + (mirrored ? kMirrorShift : 0);
    const CCoord top = std::trunc((1.0f - p) * caliperTravel()) + size.top;
    box = CRect(left, top, left + kBoxWidth, top + kBoxHeight);
    if (valueText->isVisible()) {
        // The text lies three pixels under the box and is 20 high: a box top of 50 gives 66 to 86.
        const CRect r(box.left, box.top + 16, box.right, box.bottom + 23);
        valueText->setViewSize(r);
        valueText->setMouseableArea(r);
    }
    setDirty(true);
}

// Fader, text and caliper have to change together, so the position is derived from the value here.
void CaliperSlider::setValue(float v) {
    nFader::setValue(v);
    valueText->setValue(v);
    moveCaliper(positionOfValue(v));
}

void CaliperSlider::setDefaultValue(float v) {
    nFader::setDefaultValue(v);
    valueText->setDefaultValue(v);
}

void CaliperSlider::setMIDILearn(bool on) {
    nFader::setMIDILearn(on);
    valueText->setMIDILearn(on);
    setDirty(true);
}

void CaliperSlider::setLinked(bool on) {
    nCanLink::setLinked(on);
    valueText->setLinked(on);
    setDirty(true);
}

// textAdded ensures the text is added once, even if the view is attached again. If the parent is
// no container, the text stays owned here and a later attachment can try again.
bool CaliperSlider::attached(CView* parent) {
    const bool r = nFader::attached(parent);
    if (!textAdded) {
        if (auto* c = dynamic_cast<CViewContainer*>(parent)) {
            c->addView(valueText);
            textAdded = true;
            // Repeats the current position to place the text, now that it is in the container.
            moveCaliper(position);
        }
    }
    return r;
}

// MIDI learn takes precedence over the link colour.
uint32_t CaliperSlider::labelColour() const {
    if (midiLearn) return kLearnColour;
    if (linked) return kLinkColour;
    return kLabelColour;
}

void CaliperSlider::draw(CDrawContext* ctx) {
    setDirty(false);
    const float d = mirrored ? -1.0f : 1.0f;
    // Mirroring flips the sign of each x offset and starts from the far side. Unmirrored, the box
    // spans 0.5 to 43.5 and the pointer line ends at 66; mirrored, x is size.left + 66 and that
    // line ends at size.left.
    const float x = mirrored ? float(box.left) - kMirrorShift + 66 : float(box.left), y = float(box.top);
    ctx->setLineWidth(1);
    ctx->setFrameColor(dragging ? CColor{141, 162, 178, 255} : CColor{28, 71, 102, 255});
    const float x0 = x + 0.5f * d, x1 = x + 43.5f * d;
    ctx->drawLine(CPoint(x0, y), CPoint(x1, y));
    ctx->drawLine(CPoint(x1, y), CPoint(x1, y + 12));
    ctx->drawLine(CPoint(x1, y + 12), CPoint(x0, y + 12));
    ctx->drawLine(CPoint(x0, y + 12), CPoint(x0, y));
    const CColor blue{80, 161, 221, 255};
    ctx->setFillColor(blue);
    ctx->setFrameColor(blue);
    const CPoint arrow[3] = {CPoint(x + 46 * d, y + 3.5), CPoint(x + 52 * d, y + 6), CPoint(x + 46 * d, y + 8.5)};
    ctx->drawPolygon(arrow, 3, kDrawFilled);
    ctx->drawLine(CPoint(x + 51 * d, y + 6), CPoint(x + 66 * d, y + 6));
    if (label[0] && font) drawText(ctx, box, font, label, 9.5f, 1, true, labelColour());
    // The value text draws itself as a sibling view.
}

CMouseEventResult CaliperSlider::onMouseDown(CPoint& where, const long& buttons) {
    // A double-click goes to the value text. Returning here keeps it from setting drag anchors or
    // reaching the fader.
    if (buttons & kDoubleClick) {
        if (captured) capture(true, true);
        return valueText->onMouseDown(where, buttons);
    }
    if (buttons & kLButton) {
        // Views beneath the caliper (its track) see the press too. Other
        // calipers do not: two overlapping ones would pass it back and forth.
        if (auto* parent = dynamic_cast<CViewContainer*>(getParentView()))
            for (long i = 0; i < parent->getNbViews(); ++i) {
                CView* v = parent->getView(i);
                if (v == this || v == valueText || v->isTypeOf("CaliperSlider") || !v->getViewSize().pointInside(where))
                    continue;
                // Each view gets its own copy, since the point is passed by non-const reference
                // and a view could change it.
                CPoint p = where;
                v->onMouseDown(p, kLButton);
            }
    }
    // The drag starts from the caliper's present position, not from the pointer, so pressing does
    // not make it jump.
    dragAnchorP = position;
    dragAnchorY = float(where.v);
    dragState = gestureState(buttons);
    return nFader::onMouseDown(where, buttons);
}

CMouseEventResult CaliperSlider::onMouseMoved(CPoint& where, const long& buttons) {
    if (!dragging) return kMouseEventHandled;
    if (!(buttons & kLButton)) return nFader::onMouseMoved(where, buttons);
    // When this returns true the move is not applied; the drag goes on from the current position,
    // measured from pressPoint.
    if (keepPointerInFrame(where)) {
        dragAnchorP = position;
        dragAnchorY = float(pressPoint.v);
        return kMouseEventHandled;
    }
    const int state = gestureState(buttons);
    // A new gesture state can change the drag scale. Without new anchors the distance already
    // covered would be rescaled and the caliper would jump.
    if (state != dragState) {
        dragAnchorP = position;
        dragAnchorY = float(where.v);
        dragState = state;
    }
    const float scale = (buttons & widgets::fineModifier) ? 1.0f / kZoomFactor : 1.0f;
    const float t = caliperTravel() > 0 ? caliperTravel() : 1.0f;
    // Upward movement lowers where.v and raises p: from 0.5, moving 50 pixels up on a travel of
    // 200 gives 0.75. The fine modifier divides the distance by kZoomFactor.
    float p = dragAnchorP + (dragAnchorY - float(where.v)) / t * scale;
    p = p < 0 ? 0 : p > 1 ? 1 : p;
    value = valueOfPosition(p);
    displayedValue = value;
    // Goes back through the value so that the caliper stops where the limited value lies, even if
    // the pointer moves on.
    moveCaliper(positionOfValue(value));
    if (isDirty() && listener) listener->valueChanged(this);
    return kMouseEventHandled;
}

// Steps are taken in law position rather than in value, and Shift makes them a tenth as large.
bool CaliperSlider::onWheel(const CPoint&, const float& distance, const long& buttons) {
    if (!getMouseEnabled()) return false;
    float p = position + distance * wheelInc * ((buttons & kShift) ? 0.1f : 1.0f);
    p = p < 0 ? 0 : p > 1 ? 1 : p;
    const float v = valueOfPosition(p);
    // At an end stop the value stays the same, so no edit is reported, yet the wheel still counts
    // as handled.
    if (v != value) {
        value = v;
        displayedValue = v;
        moveCaliper(positionOfValue(v));
        // The edit must be open before the listener hears of the new value and is closed after it.
        beginEditDeferred();
        if (listener) listener->valueChanged(this);
        endEditDeferred();
    }
    return true;
}

bool TintableCaliperSlider::isTypeOf(const char* type) const {
    return std::strcmp(type, "TintableCaliperSlider") == 0 || CaliperSlider::isTypeOf(type);
}

void TintableCaliperSlider::setTinted(bool on) {
    tinted = on;
    setDirty(true);
}

// The tint replaces only the link colour; MIDI learn still comes first, and an unlinked label
// looks the same tinted or not.
uint32_t TintableCaliperSlider::labelColour() const {
    if (midiLearn) return kLearnColour;
    if (linked) return tinted ? tint : kLinkColour;
    return kLabelColour;
}
