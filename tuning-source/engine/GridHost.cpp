/*
 * Answers the grid controller's questions and carries out its requests by handing them to the
 * owner, the active scale or the MIDI hooks in midi_. Functions that touch the scale fetch the
 * active one on each call, return a neutral result or do nothing when there is none, and otherwise
 * work through what lock() returns until they end. Ports and ticks come from a hook if one is set,
 * else from LaunchpadHost.
 */
#include "tuning-source/engine/GridHost.h"

#include <algorithm>

#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/DebugLog.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"

namespace zirade {

void GridHost::sendMidiOut(const std::vector<uint8_t>& message) { owner_.sendMidiOut(message); }

bool GridHost::isKeySounding(int key) const { return owner_.isKeySounding(key); }

int GridHost::gridMapSize() {
    ScaleRef active = owner_.getActiveScale();
    // Without an active scale the map counts as 12 keys.
    if (!active) return 12;
    auto s = active.lock();
    return s->getMapSize();
}

bool GridHost::gridChordHasKeys(int bank, int slot) {
    ScaleRef active = owner_.getActiveScale();
    // Banks 0 to 2 and slots 0 to 7 are accepted; anything else answers false before the scale is
    // locked.
    if (!active || bank < 0 || bank > 2 || slot < 0 || slot > 7) return false;
    auto s = active.lock();
    return !s->chordMemorySlot(bank, slot).empty();
}

bool GridHost::gridScaleLayout(GridScaleLayout& layout) {
    ScaleRef active = owner_.getActiveScale();
    if (!active) return false;
    auto s = active.lock();
    layout.mapSize = s->getMapSize();
    layout.mapStart = s->getTonicKey();
    const auto& mapping = s->getMapping();
    // Copies no more than the shorter of the two holds, so a mapping of fewer keys leaves the rest
    // of the layout's entries as the caller set them.
    std::copy_n(mapping.begin(), std::min(mapping.size(), layout.mapping.size()), layout.mapping.begin());
    return true;
}

std::vector<uint8_t> GridHost::gridChord(int bank, int slot) {
    ScaleRef active = owner_.getActiveScale();
    if (!active) return {};
    auto s = active.lock();
    return s->chordMemorySlot(bank, slot);
}

void GridHost::setGridChord(int bank, int slot, const std::vector<uint8_t>& keys) {
    ScaleRef active = owner_.getActiveScale();
    if (!active) return;
    auto s = active.lock();
    // Replaces the whole chord, whereas editGridChord() changes a single key.
    s->chordMemorySlot(bank, slot) = keys;
}

void GridHost::editGridChord(int bank, int slot, uint8_t key, bool remove) {
    ScaleRef active = owner_.getActiveScale();
    if (!active) return;
    auto s = active.lock();
    s->editChordMemory(bank, slot, key, remove);
}

void GridHost::postGridEvent(int type, std::vector<uint8_t> bytes) {
    auto e = makeControllerEDLEntry(type);
    // The bytes must be in the entry before it is pushed, since pushing gives up ownership.
    e->bytes = std::move(bytes);
    owner_.pushEntry(std::move(e));
}

std::unique_ptr<sorvane::midi::MidiInPort> GridHost::makeGridInPort() {
    return midi_.makeIn ? midi_.makeIn() : LaunchpadHost::makeGridInPort();
}

std::unique_ptr<sorvane::midi::MidiOutPort> GridHost::makeGridOutPort() {
    return midi_.makeOut ? midi_.makeOut() : LaunchpadHost::makeGridOutPort();
}

std::string GridHost::gridPortNameShown(int role) { return owner_.getGridPortName(role); }

bool GridHost::selectGridPortInEditor(int role, const std::string& name) {
    return owner_.findGridPortIndex(role, name.c_str());
}

void GridHost::addGridAlert(const std::string& caption, const std::string& text) { Alerts::instance().add(caption, text); }

void GridHost::gridMidiSystemMissing(const std::string& text) {
    debugLog("Grid controller ports unavailable: %s", text.c_str());
    // The release store makes what was written before it visible to a thread that reads the flag
    // with acquire.
    midiMissing_.store(true, std::memory_order_release);
}

uint32_t GridHost::gridTickCount() { return midi_.tick ? midi_.tick() : LaunchpadHost::gridTickCount(); }

} // namespace zirade
