// The engine's side of MIDI: what the MIDI input part asks of it, the mapped
// keys and control notes it filters by, the keyboard and grid note rings
// (replayed on the edit-log worker) and the grid's MIDI out.
#include "tuning-source/engine/Plug.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"

#include <algorithm>
#include <utility>

namespace zirade {

namespace {

// Carries MIDI between the host, the on-screen keyboard, the grid and the synth. Keyboard and grid
// notes are pushed into their rings as raw messages, and drainMidiRing then sends the notes to the
// synth and replays each batch through handleMidiMessage. The mapped keys are published as two
// atomic words, so the input filter can test a key without locking the scale. Grid output goes to
// the grid's own port when that is open and otherwise to a bounded ring for the host. Port choices
// by name are passed on to the editor, and only while it exists and isn't closed.
VstMidiEvent engineEvent(uint8_t s, uint8_t d1, uint8_t d2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    e.flags = kVstMidiEventIsRealtime;
    e.midiData[0] = static_cast<char>(s);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

} // namespace

void Plug::applyLearnMap(const VstEvents* events, bool learn) {
    MIDIMap::instance().processEvents(events, this, learn);
}

// The key is not checked here and has to be 0 to 127. The two stores are separate, so another
// thread can briefly see one array updated and the other not.
void Plug::setKeySounding(int key, uint16_t bits) {
    soundingChannels_[static_cast<size_t>(key)].store(bits);
    keySounding_[static_cast<size_t>(key)].store(bits);
}

void Plug::enqueueHostEvent(const VstMidiEvent& event) { synth_->enqueueHostEvent(event); }

// Key 70 is bit 6 of word 1. The acquire load pairs with the release stores in publishMappedKeys.
bool Plug::isKeyMappedForInput(int key) const {
    if (key < 0 || key > 127) return false;
    return (mappedKeys_[static_cast<size_t>(key / 64)].load(std::memory_order_acquire) >> (key % 64)) & 1u;
}

// ---------------------------------------------------------------- worker side

void Plug::publishMappedKeys() {
    // The bits are collected locally and stored at the end, so readers never meet a half-filled
    // word.
    std::array<uint64_t, 2> bits{};
    if (ScaleRef active = getActiveScale()) {
        auto s = active.lock();
        for (int k = 0; k < 128; ++k)
            if (s->stepOfKey(k) >= 0) bits[static_cast<size_t>(k / 64)] |= uint64_t{1} << (k % 64);
    } else {
        // With no active scale every key counts as mapped, so input isn't filtered.
        bits = {~uint64_t{0}, ~uint64_t{0}};
    }
    // Each word changes as a whole but the pair doesn't, so a reader may briefly see new keys 0 to
    // 63 beside old keys 64 to 127.
    mappedKeys_[0].store(bits[0], std::memory_order_release);
    mappedKeys_[1].store(bits[1], std::memory_order_release);
}

void Plug::setScaleSelectMidi(bool morph, int control, int midi, int stepMidi) {
    midi_.setScaleSelectMidi(morph, control, midi, stepMidi);
    markStateDirty();
}

void Plug::queueSynthEvent(const VstMidiEvent& event) {
    if (synth_) synth_->enqueueEngineEvent(event);
}

void Plug::drainMidiRing(ResizingRingBuffer<InternalMidiEvent>& ring) {
    // Only the grid ring depends on the controllerToSynth_ setting; notes from any other ring go
    // to the synth regardless.
    const bool toSynth = &ring != &gridNoteRing_ || controllerToSynth_.load();
    std::vector<std::array<uint8_t, 3>> batch;
    {
        // The reader's scope ends before handleMidiMessage runs, so messages are copied into the
        // batch first.
        auto reader = ring.createReader();
        while (auto message = reader.read()) {
            if (message->size() != 2 && message->size() != 3) continue;
            std::array<uint8_t, 3> m{(*message)[0], (*message)[1],
                                     message->size() == 3 ? static_cast<uint8_t>((*message)[2]) : uint8_t{0}};
            batch.push_back(m);
            // Masking off the channel makes 0x93 count as a note-on. Other kinds, such as control
            // changes, skip the synth but stay in the batch.
            const int S = m[0] & 0xF0;
            if ((S == 0x80 || S == 0x90) && toSynth) queueSynthEvent(engineEvent(m[0], m[1], m[2]));
        }
    }
    if (batch.empty()) return;
    // Internal MIDI leaves nothing to undo.
    EDLEntryList undo;
    for (const auto& m : batch) handleMidiMessage(m.data(), true, undo);
}

void Plug::mouseNote(int key, bool on) {
    if (key < 0 || key > 127) return;
    const uint8_t k = static_cast<uint8_t>(key);
    if (on) {
        // A key that is already sounding is released first: pressing key 60 again pushes 0x80 60 0
        // and then 0x90 60 100.
        if (isKeySounding(key)) keyboardNoteRing_.push(InternalMidiEvent{0x80, k, 0});
        keyboardNoteRing_.push(InternalMidiEvent{0x90, k, 100});
    } else {
        keyboardNoteRing_.push(InternalMidiEvent{0x80, k, 0});
    }
    drainMidiRing(keyboardNoteRing_);
}

// ---------------------------------------------------------------- output

void Plug::sendGridMessage(const std::vector<uint8_t>& message) {
    if (message.size() != 2 && message.size() != 3) return;
    // A true result from the ring push adds one to the count of dropped messages. The ring is held
    // to kHostOutputSlots, and old messages give way to new ones.
    if (grid_ && grid_->isMidiOutOpen())
        grid_->sendMidiOut(message);
    else if (hostOutputRing_.pushDroppingOldest(InternalMidiEvent(message.data(), message.size()), kHostOutputSlots))
        hostOutputDropped_.fetch_add(1, std::memory_order_relaxed);
}

void Plug::feedGridMessage(const std::vector<uint8_t>& message) {
    if (message.size() == 2 || message.size() == 3) gridNoteRing_.push(InternalMidiEvent(message.data(), message.size()));
}

void Plug::setLaunchpad(std::unique_ptr<LaunchpadControl> grid) {
    // The edit-log mutex is held: replace in place. The old controller's
    // destructor only queues its leave sequence; its sender thread sends it
    // and closes its ports before the new controller's sender starts.
    if (grid_) grid_->stopInput();
    // The old controller is destroyed when this local goes out of scope, by which time grid_
    // already holds the new one. A null argument leaves no grid.
    std::unique_ptr<LaunchpadControl> previous = std::exchange(grid_, std::move(grid));
}

std::string Plug::gridPreference(const char* name) {
    return QuexGlobalPreferences::instance().getString(name).value_or(std::string());
}

void Plug::sendMidiOut(const std::vector<uint8_t>& message) {
    if (message.size() != 2 && message.size() != 3) return;
    sendGridMessage(message);
    // The data byte can be as high as 255, so the key is checked against 128 before it is used as
    // an index.
    const int key = message[1];
    // A note-off is fed in ahead of a note-on for a key that still sounds, so the replay sees the
    // release first.
    if ((message[0] & 0xF0) == 0x90 && key < 128 && soundingChannels_[static_cast<size_t>(key)].load() != 0)
        feedGridMessage({0x80, static_cast<uint8_t>(key), 0});
    feedGridMessage(message);
    drainMidiRing(gridNoteRing_);
}

void Plug::selectGridPort(int index, const std::string& name, int type) {
    if (grid_ && type >= 0 && type <= 2) grid_->selectPort(type, index, name);
}

const std::string& Plug::getGridPortName(int type) {
    static const std::string empty;
    // Each thread has its own buffer, so the returned reference keeps its text until the same
    // thread asks for another name.
    thread_local std::string shown;
    EngineEditor* editor = engineEditor_.load();
    if (!editor || editor->isClosed() || type < 0 || type > 2) return empty;
    shown = editor->gridPortName(type);
    return shown;
}

bool Plug::findGridPortIndex(int type, const char* name) {
    if (type < 0 || type > 2) return false;
    EngineEditor* editor = engineEditor_.load();
    if (!editor || editor->isClosed()) return false;
    // A null name selects HOST for type 2 and NONE for types 0 and 1.
    const std::string chosen = name ? std::string(name) : std::string(type == 2 ? "HOST" : "NONE");
    return editor->requestGridPortByName(type, chosen);
}

void Plug::reopenGridPorts() {
    EngineEditor* editor = engineEditor_.load();
    if (editor && !editor->isClosed()) editor->requestReopenGridPorts();
}

} // namespace zirade
