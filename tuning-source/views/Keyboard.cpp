#include "tuning-source/views/Keyboard.h"

#include <algorithm>

#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/ViewState.h"

namespace zirade {

Keyboard::Keyboard(const VSTGUI::CRect& size, VSTGUI::CFrame*, long tag, VSTGUI::CControlListener* listener, Plug* p,
                   const TTFont* font)
    : SkeletonBox(size, listener, tag, font, "Keyboard"), plug(p), keys(kKeyCount) {
    for (int i = 0; i < kKeyCount; ++i) keys[size_t(i)].note = i;
    computeKeySizes();
    // The first drawing pass marks the keys.
    refresh.tryLock();
}

Keyboard::~Keyboard() {
    // Keys latched with Alt, and one still held, would sound on after the editor closed.
    std::array<int, kKeyCount> left{};
    const int n = play.drain(left);
    for (int i = 0; i < n; ++i) postMouseNote(KeyboardEDLEntry::kMouseNoteOff, left[size_t(i)], 0);
}

void Keyboard::draw(VSTGUI::CDrawContext* context) {
    // Raised (tryLock) after a size or zoom change, or a map edit; taken here.
    if (relayout.unlock()) computeKeySizes();
    if (refresh.unlock()) refreshMarks();
    SkeletonBox::draw(context);
}

void Keyboard::computeKeySizes() {
    widths = keys::widthsFor(double(size.getWidth()));
    placeKeys();
}

void Keyboard::placeKeys() {
    whiteWidth = widths.white(zoom);
    blackWidth = widths.black(zoom);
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
    if (ScaleRef scale = plug ? plug->getActiveScale() : ScaleRef()) {
        auto held = scale.lock();
        reading.steps = held->getSize();
        reading.mapSize = held->getMapSize();
        reading.mapStart = held->getTonicKey();
        reading.refKey = held->getRefKey();
        map = held->getMapping();
    } else {
        map.fill(-1);
    }
    reading.transposition = plug ? plug->sumTransposeOffsets() : 0;
    reading.map = map.data();
    keys::markKeys(reading, blackWidth, marks);
    for (Key& k : keys) k.marks = marks[size_t(k.note)];
    setDirty(true);
}

void Keyboard::setZoom(float z) {
    z = std::clamp(z, 0.0f, 1.0f);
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

int Keyboard::keyAt(float x, float y) const {
    if (x < 0 || y < 0 || x >= float(size.getWidth()) || y >= float(size.getHeight())) return -1;
    const float cx = x + scrollOffset();
    int white = -1;
    for (const Key& k : keys) {
        if (cx < k.x || cx >= k.x + k.width || y >= k.height) continue;
        if (keys::isBlack(k.note)) return k.note;
        white = k.note;
    }
    return white;
}

void Keyboard::playKey(int key, bool alt) {
    if (key >= 0 && plug && plug->filterUnmappedNotes()) {
        ScaleRef scale = plug->getActiveScale();
        if (!scale || scale->stepOfKey(key) < 0) key = -1;
    }
    const KeyboardPlay::Notes notes = play.move(key, alt);
    if (notes.off >= 0) postMouseNote(KeyboardEDLEntry::kMouseNoteOff, notes.off, 1);
    if (notes.on >= 0) postMouseNote(KeyboardEDLEntry::kMouseNoteOn, notes.on, 1);
}

void Keyboard::releaseMouse(bool alt) {
    const int off = play.release(alt);
    if (off >= 0) postMouseNote(KeyboardEDLEntry::kMouseNoteOff, off, 1);
}

void Keyboard::postMouseNote(int action, int key, uint8_t update) {
    const int scale = plug ? plug->getActiveScaleIndex() : 0;
    EDLEntryPtr entry = std::make_unique<KeyboardEDLEntry>(action, scale, key, -1, update, -1);
    if (entrySink)
        entrySink(std::move(entry));
    else if (plug)
        plug->pushEntry(std::move(entry));
}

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
    refresh.tryLock();
    setDirty(true);
}

void Keyboard::scrollToKey48() {
    log.record("scrollToKey48");
    // Key 48 at the left edge of the visible part.
    const float content = keys::endMarkerRect(whiteWidth).x + 1.0f;
    const float room = content - float(size.getWidth());
    scroll = room > 0 ? std::min(1.0f, keys[48].x / room) : 0.0f;
    setDirty(true);
}

void Keyboard::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "Keyboard", {{"scroll", scroll}, {"zoom", zoom}});
}

void Keyboard::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "Keyboard")) return;
    scroll = std::clamp(float(viewstate::number(tree, "Keyboard", "scroll", scroll)), 0.0f, 1.0f);
    setZoom(float(viewstate::number(tree, "Keyboard", "zoom", zoom)));
    setDirty(true);
}

} // namespace zirade
