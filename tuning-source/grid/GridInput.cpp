// The grid's input: messages of the device classified into grid events
// (edit-log kind 42) with the arrow buttons' gesture, and the press and
// release bookkeeping of pads and side buttons when an event is applied.
// Threads: handleGridInput on the MIDI system's input thread, reading the
// mode flags and the slot selection as atomics (best effort: an entry
// applied meanwhile may change them); onPadEvent on the edit-log worker.
#include "tuning-source/grid/LaunchpadControl.h"

namespace zirade {

void LaunchpadControl::onPadEvent(int number, int velocity) {
    if (number < lowestPad_) return;
    const int col = padColumn(number);
    const int row = padRow(number);
    if (col < 0 || col >= 9 || row < 0 || row >= 8) return;
    const bool press = velocity < 0x80;
    if (col == 8) {
        if (!isThruMode()) sideButton(row, press);
        return;
    }
    const int pad = row * 8 + col;
    const uint64_t bit = uint64_t{1} << pad;
    if (!press) {
        heldPads_.fetch_and(~bit, std::memory_order_acq_rel);
        return;
    }
    heldPads_.fetch_or(bit, std::memory_order_acq_rel);
    // Kept even for a pad on an unplayable key: a later move that makes it
    // playable sounds it at its own press velocity.
    if (!isChordRowPad(pad)) padVelocity_[static_cast<size_t>(pad)] = static_cast<uint8_t>(velocity);
    if (isThruMode() || selectedSlots() == 0 || isChordRowPad(pad)) return;
    if (padNote_[static_cast<size_t>(pad)] >= 0 && padKind_[static_cast<size_t>(pad)] >= 0)
        toggleKeyInSelectedChords(padNote_[static_cast<size_t>(pad)]);
}

bool LaunchpadControl::postEvent(int type, std::vector<uint8_t> bytes) {
    if (!host_) return false;
    host_->postGridEvent(type, std::move(bytes));
    return true;
}

void LaunchpadControl::handleGridInput(const uint8_t* bytes, size_t size) {
    if (!bytes || size == 0) return;
    const uint8_t s = bytes[0];
    if ((s & 0xF0) == 0xA0 || (s & 0xF0) == 0xD0) {
        postEvent(16, std::vector<uint8_t>(bytes, bytes + size));
        return;
    }
    if (size < 3) return;
    auto note = [&](uint8_t status, uint8_t number, uint8_t velocity) {
        const bool on = (status & 0xF0) == 0x90 && velocity > 0;
        if (isSelectMode() && !isThruMode()) {
            if (!on) return;
            const int c = gridColumn(number);
            const int r = gridRow(number);
            if (c != -1 && r != -1) postEvent(12, {static_cast<uint8_t>(c), static_cast<uint8_t>(r)});
            return;
        }
        postEvent(on ? 1 : 2, {status, number, velocity});
    };
    if ((s & 0xE0) == 0x80) {
        note(s, bytes[1], bytes[2]);
        return;
    }
    if ((s & 0xF0) != 0xB0) return;
    const uint8_t m = bytes[1];
    const uint8_t v = bytes[2];
    if (isSideButton(m)) {
        note(static_cast<uint8_t>(0x90 | (s & 0x0F)), m, v);
    } else if (m == buttons_[kPeriodUp] || m == buttons_[kPeriodDown] || m == buttons_[kStepDown] || m == buttons_[kStepUp]) {
        arrowGesture(s, m, v);
    } else if (m >= buttons_[kBank0] && m <= buttons_[kBank2]) {
        if (v > 0)
            postEvent(15, {static_cast<uint8_t>(m - buttons_[kBank0])});
        else if (!isSelectMode())
            updateBankButtons();  // removes a highlight
    } else if (m == buttons_[kPage]) {
        if (v > 0) postEvent(isNoteSetPage() ? 14 : 13);
    } else if (v > 0) {
        if (m == buttons_[kOffsetsLoad] && isNoteSetActive(-1))
            postEvent(17);
        else if (m == buttons_[kOffsetsClear])
            postEvent(18);
    }
}

void LaunchpadControl::arrowGesture(uint8_t status, uint8_t m, uint8_t v) {
    const bool period = m == buttons_[kPeriodUp] || m == buttons_[kPeriodDown];
    const bool select = isSelectMode();
    if (select && period) return;
    // On most models the offsets buttons are the period buttons.
    const bool shared = buttons_[kOffsetsLoad] == buttons_[kPeriodUp] && buttons_[kOffsetsClear] == buttons_[kPeriodDown];
    auto isStep = [&](uint8_t n) { return n == buttons_[kStepDown] || n == buttons_[kStepUp]; };
    auto isPeriod = [&](uint8_t n) { return n == buttons_[kPeriodUp] || n == buttons_[kPeriodDown]; };
    if (v > 0) {
        if (!pendingArrow_.empty()) {
            const uint8_t first = pendingArrow_[1];
            if (pendingArrow_[2] > 0) {
                if (isStep(first) && isStep(m))
                    postEvent(10);
                else if (isPeriod(first) && isPeriod(m))
                    postEvent(9);
            }
            pendingArrow_.clear();
            return;
        }
        pendingArrow_ = {status, m, v};
        if (period && isNoteSetActive(-1))
            highlightButton(m == buttons_[kPeriodUp] ? (shared ? 0 : 7) : (shared ? 1 : 8));
        else if (!period && selectedSlots() != 0)
            highlightButton(m == buttons_[kStepDown] ? 2 : 3);
        return;
    }
    if (select) {
        if (!pendingArrow_.empty() && pendingArrow_[2] == 0 && isStep(pendingArrow_[1])) {
            postEvent(11);
            pendingArrow_.clear();
        } else {
            pendingArrow_ = {status, m, v};
        }
        return;
    }
    // A lone press of full value and its release; anything else only ends the gesture.
    const bool lone = !pendingArrow_.empty() && pendingArrow_[1] == m && pendingArrow_[2] == 127;
    pendingArrow_.clear();
    if (!lone) return;
    int type = 7;
    if (m == buttons_[kPeriodUp])
        type = shared && isNoteSetActive(-1) ? 17 : 5;
    else if (m == buttons_[kPeriodDown])
        type = shared && isNoteSetActive(-1) ? 18 : 6;
    else if (m == buttons_[kStepDown])
        type = 8;
    // The highlight goes before the event: redrawn after it, the arrows could
    // show the lowest note from before the event's own redraw.
    updateArrowButtons();
    postEvent(type);
}

} // namespace zirade
