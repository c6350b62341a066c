/*
 * Shows 128 keys as a piano that can be zoomed and scrolled, plays them by mouse and passes map
 * edits to KeyboardMapEdit. Zoom changes and refresh requests only raise flags; the next drawing
 * pass takes them, places the keys and reads the active scale again. Mouse positions become keys
 * in keyAt, KeyboardPlay answers which note ends and which starts, and those leave as log entries
 * through entrySink or the port. The scroll is kept as a fraction of the overhanging width, so
 * drawing and hit testing both turn it into pixels with the current white key width.
 */
#include "tuning-source/views/Keyboard.h"

#include <algorithm>
#include <cmath>

#include "Libraries/Editor/OpenGL/CGLContext.h"
#include "Libraries/TrueType/Text.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/KeyboardDrawing.h"
#include "tuning-source/views/ViewState.h"
#include "tuning-source/views/WheelAxis.h"

using namespace VSTGUI;

namespace zirade {

// mapEdit_ is built from *port_, so port_ must stay declared before it in the class: members are
// initialised in declaration order, whatever the order written here.
Keyboard::Keyboard(const VSTGUI::CRect& size, VSTGUI::CFrame*, long tag, VSTGUI::CControlListener* listener, EngineFace* p,
                   const TTFont* font)
    : SkeletonBox(size, listener, tag, font, "Keyboard"), engine(p), keys(kKeyCount),
      port_(std::make_unique<KeyboardPort>(p, listener, this)),
      mapEdit_(std::make_unique<KeyboardMapEdit>(*port_)) {
    // A key's note equals its index, which is what lets the rest of the code index keys, marks and
    // labelSlots by note.
    for (int i = 0; i < kKeyCount; ++i) keys[size_t(i)].note = i;
    computeKeySizes();
    // Both menus report to this view. Their tags tell KeyboardMapEdit::choose which of the two was
    // used.
    menu = new COptionMenu(CRect(), this, KeyboardMapEdit::kMenuTag);
    stepMenu = new COptionMenu(CRect(), this, KeyboardMapEdit::kStepMenuTag);
    // The first drawing pass marks the keys.
    refresh.tryLock();
}

Keyboard::~Keyboard() {
    // Keys latched with Alt, and one still held, would sound on after the editor closed.
    std::array<int, kKeyCount> left{};
    // drain fills the array and returns how many entries of it count. The notes are posted here in
    // the body, while port_ and entrySink still exist.
    const int n = play.drain(left);
    for (int i = 0; i < n; ++i) postMouseNote(KeyboardEDLEntry::kMouseNoteOff, left[size_t(i)], 0);
    // The map menu can hold stepMenu as a submenu, so its entries go before either menu is given
    // up.
    menu->removeAllEntry();
    menu->forget();
    stepMenu->forget();
    // The label bitmaps sit in slots of a cache shared through a single instance, so every slot is
    // handed back before the arrays vanish.
    for (CDIB*& slot : labelSlots) StaticTextLabelCache::instance().releaseSlot(slot);
    for (CDIB*& slot : octaveSlots) StaticTextLabelCache::instance().releaseSlot(slot);
}

// A null port is ignored, because the other methods use port_ without checking it. The map editor
// is bound to the port it was built with and has to be rebuilt, which also drops any drag or menu
// key it held. References taken earlier from getPort or mapEdit are dead after this call.
void Keyboard::setPort(std::unique_ptr<KeyboardPort> port) {
    if (!port) return;
    port_ = std::move(port);
    mapEdit_ = std::make_unique<KeyboardMapEdit>(*port_);
}

void Keyboard::draw(CDrawContext* context) {
    setDirty(false);
    // An empty view leaves before the flags are read, so a pending relayout or refresh waits for a
    // pass that has a size.
    if (size.getWidth() <= 0 || size.getHeight() <= 0) return;
    // Raised (tryLock) after a size or zoom change, or a map edit; taken here.
    bool remark = false;
    if (relayout.unlock()) {
        computeKeySizes();
        // The marks depend on the black key width as well as on the scale, so new widths require
        // new marks.
        remark = true;
    }
    if (refresh.unlock()) remark = true;
    // The scroll fraction is kept through a relayout; the offset follows the new widths.
    scrollReapply.unlock();
    if (remark) refreshMarks();
    // Clamped exactly as in isDirty. Once this pass has stored the value the two agree, and the
    // view stops reporting itself dirty for it.
    if (octaveStartSource) octaveLabelStart = std::clamp(octaveStartSource(), -2, 0);

    // Keys that are partly scrolled out would paint over neighbouring views without this clip. The
    // old one is put back at the end.
    const CRect oldClip = context->getClipRect();
    context->setClipRect(size);
    context->setFillColor(keydraw::colourOf(keydraw::kBackground));
    context->fillRect(size);
    const bool openGL = dynamic_cast<CGLContext*>(context) != nullptr;
    // Left edge of the content in context coordinates. With 2000 pixels of keys in a view 800 wide
    // and scroll 0.5, it lies 600 pixels left of the view.
    const float left = float(size.left) - scrollOffset();
    const float right = float(size.right);
    // White keys first: black keys lie over them.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Key& k : keys) {
            if (keys::isBlack(k.note) != (pass == 1)) continue;
            const float x = left + k.x;
            if (x + k.width < float(size.left) || x > right) continue;
            keydraw::KeyLook look;
            look.note = k.note;
            look.rect = CRect(x, size.top, x + k.width, size.top + k.height);
            look.marks = k.marks;
            // A key under a drag is drawn just like a pressed one.
            look.pressed = k.pressed || k.preview;
            look.labelSlot = &labelSlots[size_t(k.note)];
            keydraw::drawKey(context, look, font, openGL);
        }
    }
    keydraw::drawOctaveLabels(context, left, float(size.top) + keys::kWhiteKeyHeight, whiteWidth, octaveLabelStart,
                              font, octaveSlots.data());
    // The scroll strip under the octave labels.
    const float top = stripTop();
    const float content = keys::endMarkerRect(whiteWidth).x + 1.0f;
    // The thumb appears only when the view reaches below the octave labels and the keys do not all
    // fit.
    if (top < float(size.bottom) && content > float(size.getWidth())) {
        const float w = float(size.getWidth());
        // The thumb covers the share of the content that is visible, but at least 20 pixels. A
        // view 800 wide over 1600 pixels of keys gives 800 * 800 / 1600 = 400, and at scroll 0.5
        // it starts 200 pixels in.
        const float thumb = std::max(20.0f, w * w / content);
        const float tx = float(size.left) + scroll * (w - thumb);
        context->setFillColor(keydraw::colourOf(keydraw::kThumb));
        context->fillRect(CRect(tx, top + 3, tx + thumb, float(size.bottom) - 3));
    }
    context->setClipRect(oldClip);
}

bool Keyboard::isDirty() const {
    if (SkeletonBox::isDirty()) return true;
    return octaveStartSource && std::clamp(octaveStartSource(), -2, 0) != octaveLabelStart;
}

// Includes size.top, so compare it with an event's where.v and not with a y relative to the view.
float Keyboard::stripTop() const { return float(size.top) + keys::kWhiteKeyHeight + keydraw::kOctaveLabelHeight; }

// Pixels by which the keys overhang the view, 0 when they fit. Callers test for 0 before dividing
// by it.
float Keyboard::scrollRoom() const {
    const float content = keys::endMarkerRect(whiteWidth).x + 1.0f;
    return std::max(0.0f, content - float(size.getWidth()));
}

void Keyboard::setScroll(float fraction) {
    // std::clamp lets NaN through, and a NaN scroll would spoil every key position, so the old
    // scroll stays.
    if (!std::isfinite(fraction)) return;
    scroll = std::clamp(fraction, 0.0f, 1.0f);
    setDirty(true);
}

void Keyboard::scrollFromPointer(float x) {
    const float span = float(size.getWidth()) - 8.0f;
    // Four pixels at each end are left out, so both ends are easy to reach. In a view 808 wide, x
    // = 404 gives 400 / 800 = 0.5, while x below 4 clamps to 0.
    if (span > 0) setScroll((x - 4.0f) / span);
}

void Keyboard::setOctaveLabelStart(int start) {
    // With a source set, the next drawing pass overwrites this value.
    octaveLabelStart = std::clamp(start, -2, 0);
    setDirty(true);
}

void Keyboard::setViewSize(const CRect& rect, bool invalidate) {
    const bool resized = rect.getWidth() != size.getWidth() || rect.getHeight() != size.getHeight();
    SkeletonBox::setViewSize(rect, invalidate);
    // Reset on a mere move of the view too, not just on a new size.
    scroll = 0.0f;
    if (resized) {
        // The keys are placed at once so that keyAt fits the new size before anything is drawn.
        // The flag then makes the next pass renew the marks as well.
        computeKeySizes();
        relayout.tryLock();
    }
    setDirty(true);
}

// ---- mouse ----

CMouseEventResult Keyboard::onMouseDown(CPoint& where, const long& buttons) {
    const float x = float(where.h - size.left), y = float(where.v - size.top);
    zoomDrag = false;
    lastY = y;
    // The strip reaches from the octave labels down, and a press there never plays a key.
    if (float(where.v) >= stripTop()) {
        if (buttons & kAlt) {
            // The map start's key at the left edge.
            int start = 0;
            if (ScaleRef scale = port_->activeScale()) {
                auto held = scale.lock();
                // The map size is forced into 1..128 before it is used to find the start of the
                // mapped range.
                start = keys::mapRangeStart(held->getTonicKey(), std::clamp(held->getMapSize(), 1, kKeyCount));
            }
            const float room = scrollRoom();
            // The pixel offset is scroll * room, so dividing by room puts the key's left edge at
            // the view's left edge: a key at 300 with room 1200 gives 0.25. Keys too far right
            // clamp to 1.
            setScroll(room > 0 ? keys[size_t(std::clamp(start, 0, kKeyCount - 1))].x / room : 0.0f);
            // No move or up event follows this result, which is why scrollDrag is left alone.
            return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        scrollDrag = true;
        scrollFromPointer(x);
        return kMouseEventHandled;
    }
    if ((buttons & kRButton) || ((buttons & kLButton) && (buttons & kApple))) {
        const int key = keyAt(x, y);
        if (key >= 0) openMenu(key, where);
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // A press is treated as a move onto the key, so pressing and sliding share one path.
    return onMouseMoved(where, buttons);
}

CMouseEventResult Keyboard::onMouseMoved(CPoint& where, const long& buttons) {
    const float x = float(where.h - size.left), y = float(where.v - size.top);
    if (scrollDrag) {
        const float thickness = float(size.bottom) - stripTop();
        // A drag along the strip starts to zoom once the pointer is further from the press, up or
        // down, than the strip is thick. Resetting lastY keeps that first distance out of the
        // zoom: on a strip 20 thick, going 25 pixels only switches the mode, and the next 5 pixels
        // count as 5.
        if (!zoomDrag && std::fabs(y - lastY) > thickness) {
            zoomDrag = true;
            lastY = y;
        }
        if (zoomDrag) {
            setZoom(keys::dragZoom(zoom, y - lastY));
            lastY = y;
        }
        scrollFromPointer(x);
        return kMouseEventHandled;
    }
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Away from the keys keyAt gives -1, which playKey passes on as no key.
    playKey(keyAt(x, y), (buttons & kAlt) != 0);
    return kMouseEventHandled;
}

CMouseEventResult Keyboard::onMouseUp(CPoint&, const long& buttons) {
    // The end of a strip drag must not reach releaseMouse, since no key was played by it.
    if (scrollDrag) {
        scrollDrag = false;
        zoomDrag = false;
        return kMouseEventHandled;
    }
    releaseMouse((buttons & kAlt) != 0);
    return kMouseEventHandled;
}

// Shows the key as pressed while its menu is open. choose reads menuKey and ignores a choice when
// it is -1, so the choice has to arrive before takeFocus returns here.
void Keyboard::openMenu(int key, const CPoint& where) {
    mapEdit_->menuKey = key;
    pressKey(key);
    mapEdit_->buildMenu(*menu, *stepMenu, key);
    // Without an active scale the menu stays empty and is not opened, but the key must still be
    // released below.
    if (menu->getNbEntries() > 0) {
        // The menu joins the parent as a 1 x 1 child at the point for the
        // session: a window driver places its popup from the menu's position.
        const CRect spot(where.h, where.v, where.h + 1, where.v + 1);
        menu->setViewSize(spot, false);
        menu->setMouseableArea(spot);
        auto* parent = dynamic_cast<CViewContainer*>(getParentView());
        // The extra reference keeps the menu alive while the parent adds and removes it.
        menu->remember();
        const bool joined = parent && !parent->isChild(menu) && parent->addView(menu);
        menu->takeFocus();
        // Undone only if this call added the menu. The false tells the parent not to drop a
        // reference, as this view still owns the menu.
        if (joined) parent->removeView(menu, false);
        menu->forget();
    }
    releaseKey(key);
    mapEdit_->menuKey = -1;
}

void Keyboard::valueChanged(CControl* control) {
    if (control != menu && control != stepMenu) return;
    auto* chosen = static_cast<COptionMenu*>(control);
    const long index = long(control->getValue());
    // Both index and text are passed on: the step menu is decided by index, the map menu by the
    // wording of its entry.
    mapEdit_->choose(control->getTag(), index, chosen->getEntry(index));
}

bool Keyboard::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance, const long& buttons) {
    if (!std::isfinite(distance)) return true;
    if (axis == kMouseWheelAxisY && (buttons & widgets::fineModifier)) {
        // An earlier wheel zoom has not been drawn yet, so this step is dropped rather than piled
        // onto outdated key widths.
        if (scrollReapply.isSet()) return true;
        const float before = appliedZoom;
        setZoom(keys::wheelZoom(zoom, distance));
        // Raised only when setZoom asked for a new layout. Otherwise no drawing would have been
        // requested to clear the flag, and later zoom steps could be swallowed.
        if (appliedZoom != before) scrollReapply.tryLock();
        return true;
    }
    // One white key a notch.
    const float room = scrollRoom();
    // Turns pixels into a fraction of the room. With white keys 24 wide and room 1200, a distance
    // of 1 lowers the scroll by 0.02.
    if (room > 0) setScroll(scroll - distance * whiteWidth / room);
    return true;
}

bool Keyboard::onWheel(const CPoint& where, const float& distance, const long& buttons) {
    return onWheel(where, wheelAxisFor(buttons), distance, buttons);
}

// ---- drags ----

long Keyboard::onDragEnter(CDragContainer* drag, const CPoint& where) {
    // -1 lies outside the scroll range and so never equals the current scroll.
    lastAutoScroll = -1.0f;
    const long result = mapEdit_->dragEnter(drag);
    if (result == kDropNone) return result;
    // Handled as a first move, so the preview does not wait for the pointer to move again.
    return onDragMove(drag, where);
}

long Keyboard::onDragMove(CDragContainer*, const CPoint& where) {
    if (mapEdit_->dragKind != KeyboardMapEdit::kRows) {
        bool changed = false;
        // A keyboard map file applies to the whole keyboard, so no key is looked up and nothing
        // scrolls.
        return mapEdit_->dragOver(-1, changed);
    }
    const float x = float(where.h - size.left), y = float(where.v - size.top);
    const float w = float(size.getWidth());
    const float edge = whiteWidth / 2;
    // Near an edge the keyboard scrolls, faster the closer the pointer.
    if (x < edge && scroll > 0 && scroll != lastAutoScroll) {
        // With white keys 24 wide, edge is 12: a pointer 3 pixels in changes the scroll by 0.12 /
        // 3 = 0.04. The lower bound of 1 on the distance caps the step at 0.12 and avoids dividing
        // by zero.
        setScroll(std::max(0.0f, scroll - (edge * 0.01f) / std::max(1.0f, x)));
        lastAutoScroll = scroll;
    } else if (x > w - edge && scroll < 1 && scroll != lastAutoScroll) {
        setScroll(std::min(1.0f, scroll + (edge * 0.01f) / std::max(1.0f, w - x)));
        lastAutoScroll = scroll;
    }
    bool changed = false;
    // Looked up after the scrolling above, so the key is the one now under the pointer.
    const long result = mapEdit_->dragOver(keyAt(x, y), changed);
    if (changed) requestRefresh();
    return result;
}

void Keyboard::onDragLeave(CDragContainer*, const CPoint&) {
    // The drag state is cleared first; the refresh then finds no rows and removes the preview.
    mapEdit_->dragLeave();
    lastAutoScroll = -1.0f;
    requestRefresh();
}

bool Keyboard::onDrop(CDragContainer* drag, const CPoint&) {
    const bool taken = mapEdit_->drop(drag, port_->altKeyDown());
    lastAutoScroll = -1.0f;
    // Needed for a refused drop too, because drop ends the drag either way.
    requestRefresh();
    return taken;
}

void Keyboard::computeKeySizes() {
    widths = keys::widthsFor(double(size.getWidth()));
    placeKeys();
}

void Keyboard::placeKeys() {
    whiteWidth = widths.white(zoom);
    blackWidth = widths.black(zoom);
    // Positions are in content coordinates, without scroll or view origin; draw and keyAt add
    // those themselves.
    for (Key& k : keys) {
        const keys::KeyRect r = keys::keyRect(k.note, whiteWidth, blackWidth);
        k.x = r.x;
        k.width = r.width;
        k.height = r.height;
    }
}

void Keyboard::refreshMarks() {
    keys::ScaleReading reading;
    std::array<int32_t, kKeyCount> map{};
    // The values are copied inside this block, so the scale's lock is free again before the marks
    // are worked out.
    if (ScaleRef scale = port_->activeScale()) {
        auto held = scale.lock();
        reading.steps = held->getSize();
        reading.mapSize = held->getMapSize();
        reading.mapStart = held->getTonicKey();
        reading.refKey = held->getRefKey();
        map = held->getMapping();
    } else {
        // A negative step means unmapped, so without a scale no key counts as mapped.
        map.fill(-1);
    }
    reading.transposition = port_->transposition();
    // Points into the local array, so the reading must not outlive this call.
    reading.map = map.data();
    keys::markKeys(reading, blackWidth, marks);
    for (Key& k : keys) k.marks = marks[size_t(k.note)];
    markPreview();
    setDirty(true);
}

void Keyboard::markPreview() {
    // Cleared before the early return, which is how the preview disappears once a drag is over.
    for (Key& k : keys) k.preview = false;
    const int hover = mapEdit_->dropKey;
    const int count = int(mapEdit_->dragSteps.size());
    if (mapEdit_->dragKind != KeyboardMapEdit::kRows || hover < 0 || count <= 0) return;
    std::array<int, kKeyCount> shown{};
    const int n = keys::dropPreview(hover, count, port_->altKeyDown(), shown);
    for (int i = 0; i < n; ++i) keys[size_t(shown[size_t(i)])].preview = true;
}

void Keyboard::setZoom(float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    // Stored even when the layout stays, so small steps add up. From 0.5 in steps of 0.004, the
    // third reaches 0.512, more than 0.01 from appliedZoom, and relays the keys out.
    zoom = z;
    if (!keys::zoomChanges(appliedZoom, z)) return;
    appliedZoom = z;
    relayout.tryLock();
    setDirty(true);
}

float Keyboard::scrollOffset() const {
    const float content = keys::endMarkerRect(whiteWidth).x + 1.0f;
    return scroll * std::max(0.0f, content - float(size.getWidth()));
}

// Takes view coordinates. The height test lets a point below a black key fall to the white key
// behind it, and points on the octave labels or strip hit nothing.
int Keyboard::keyAt(float x, float y) const {
    if (x < 0 || y < 0 || x >= float(size.getWidth()) || y >= float(size.getHeight())) return -1;
    const float cx = x + scrollOffset();
    int white = -1;
    for (const Key& k : keys) {
        if (cx < k.x || cx >= k.x + k.width || y >= k.height) continue;
        if (keys::isBlack(k.note)) return k.note;
        // The search goes on after a white key, since a black key lying over it may come later: at
        // the right edge of note 60, note 61 must win.
        white = k.note;
    }
    return white;
}

void Keyboard::playKey(int key, bool alt) {
    if (key >= 0 && port_->filterUnmappedNotes()) {
        // With the filter on and no active scale, no key counts as mapped.
        ScaleRef scale = port_->activeScale();
        if (!scale || scale->stepOfKey(key) < 0) key = -1;
    }
    const KeyboardPlay::Notes notes = play.move(key, alt);
    // The old note is ended before the new one starts.
    if (notes.off >= 0) postMouseNote(KeyboardEDLEntry::kMouseNoteOff, notes.off, 1);
    if (notes.on >= 0) postMouseNote(KeyboardEDLEntry::kMouseNoteOn, notes.on, 1);
}

void Keyboard::releaseMouse(bool alt) {
    // A negative result means there is no note to end.
    const int off = play.release(alt);
    if (off >= 0) postMouseNote(KeyboardEDLEntry::kMouseNoteOff, off, 1);
}

void Keyboard::postMouseNote(int action, int key, uint8_t update) {
    // The index is that of the scale active when the entry is posted. A sink, when set, takes the
    // entries in place of the port.
    const int scale = port_->activeScaleIndex();
    EDLEntryPtr entry = std::make_unique<KeyboardEDLEntry>(action, scale, key, -1, update, -1);
    if (entrySink)
        entrySink(std::move(entry));
    else
        port_->push(std::move(entry));
}

// Changes only how the key looks; no note is posted. A note outside 0..127 is logged and otherwise
// ignored.
void Keyboard::pressKey(int note) {
    log.record("pressKey", note);
    if (note >= 0 && note < kKeyCount) keys[size_t(note)].pressed = true;
    setDirty(true);
}

void Keyboard::releaseKey(int note) {
    log.record("releaseKey", note);
    if (note >= 0 && note < kKeyCount) keys[size_t(note)].pressed = false;
    setDirty(true);
}

void Keyboard::requestRefresh() {
    log.record("requestRefresh");
    // The marks are rebuilt by the next drawing pass, so several requests before it cost one
    // rebuild.
    refresh.tryLock();
    setDirty(true);
}

void Keyboard::scrollToKey48() {
    log.record("scrollToKey48");
    // Key 48 at the left edge of the visible part.
    const float content = keys::endMarkerRect(whiteWidth).x + 1.0f;
    const float room = content - float(size.getWidth());
    setScroll(room > 0 ? std::min(1.0f, keys[48].x / room) : 0.0f);
}

void Keyboard::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "Keyboard", {{"scroll", scroll}, {"zoom", zoom}});
}

void Keyboard::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    // Without a saved scroll position (or without the keyboard's entry) key 48 stands at the left edge.
    const double saved = viewstate::number(tree, "Keyboard", "scroll", std::nan(""));
    // NaN as the default tells a missing value from a saved scroll of 0.
    if (std::isnan(saved)) scrollToKey48();
    else scroll = std::clamp(float(saved), 0.0f, 1.0f);
    if (viewstate::has(tree, "Keyboard")) setZoom(float(viewstate::number(tree, "Keyboard", "zoom", zoom)));
    setDirty(true);
}

} // namespace zirade
