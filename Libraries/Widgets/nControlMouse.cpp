/*
 * Hides the pointer for the length of a drag and brings it back at the place where it was saved.
 */
#include "Libraries/Widgets/nControlMouse.h"

#include <cmath>

#include "platform/gui/CFrame.h"

void nControlMouse::capture(bool release, bool move) {
    // A release passes only while captured and a capture only while not, which keeps hiding and
    // showing paired.
    if (!enabled || release != captured) return;
    if (move) {
        // The pointer is moved back before it is shown, so it does not appear at the drag's last
        // position.
        if (release) restorePointer();
        else savePointer();
    }
    showPointer(release);
    captured = !release;
}

void nControlMouse::savePointer() {
    if (VSTGUI::CFrame* f = pointerFrame()) {
        VSTGUI::CPoint p = f->getPointerPosition();
        savedX = int(std::lround(p.h));
        savedY = int(std::lround(p.v));
    }
}

void nControlMouse::restorePointer() {
    if (VSTGUI::CFrame* f = pointerFrame()) f->setPointerPosition(VSTGUI::CPoint(float(savedX), float(savedY)));
}

void nControlMouse::showPointer(bool show) {
    VSTGUI::CFrame* f = pointerFrame();
    if (!f) return;
    if (show) {
        f->showPointer(true);
        return;
    }
    // Bounded: a back end that never goes negative must not hang the drag.
    for (int i = 0; i < 64 && f->showPointer(false) >= 0; ++i) {
    }
}
