#include "tuning-source/views/Keyboard.h"

#include <algorithm>

#include "tuning-source/views/ViewState.h"

namespace zirade {

Keyboard::Keyboard(const VSTGUI::CRect& size, VSTGUI::CFrame*, long tag, VSTGUI::CControlListener* listener, Plug* p,
                   const TTFont* font)
    : SkeletonBox(size, listener, tag, font, "Keyboard"), plug(p), keys(kKeyCount) {
    for (int i = 0; i < kKeyCount; ++i) keys[size_t(i)].note = i;
    computeKeySizes();
}

void Keyboard::draw(VSTGUI::CDrawContext* context) {
    // Raised (tryLock) after a size change; taken here.
    if (relayout.unlock()) computeKeySizes();
    SkeletonBox::draw(context);
}

void Keyboard::computeKeySizes() {
    // 75 white keys; every key takes a white key's width until the key shapes arrive.
    const float w = float(size.getWidth()) * zoom / 75.0f;
    for (Key& k : keys) {
        k.width = w;
        k.height = float(size.getHeight());
    }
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
    setDirty(true);
}

void Keyboard::scrollToKey48() {
    log.record("scrollToKey48");
    scroll = 48.0f / float(kKeyCount - 1);
    setDirty(true);
}

void Keyboard::saveViewState(JsonNode* tree) const {
    viewstate::write(tree, "Keyboard", {{"scroll", scroll}, {"zoom", zoom}});
}

void Keyboard::loadViewState(const JsonNode* tree) {
    log.record("loadViewState");
    if (!viewstate::has(tree, "Keyboard")) return;
    scroll = float(viewstate::number(tree, "Keyboard", "scroll", scroll));
    zoom = std::max(0.1f, float(viewstate::number(tree, "Keyboard", "zoom", zoom)));
    computeKeySizes();
    setDirty(true);
}

} // namespace zirade
