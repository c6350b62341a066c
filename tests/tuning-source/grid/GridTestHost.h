// A host for grid models over the in-memory MIDI system: one ordered log of
// what reached the devices ("PORT: HEX") and of the sender's waits
// ("wait 100"), alerts, an editor that may take port selections, and a tick
// count the test sets. The log and the wait counts live apart from the host,
// held by the hooks a sender keeps: a sender may end after its host.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/fake_midi/FakeMidi.h"
#include "tuning-source/grid/LaunchpadModels.h"
#include "tuning-source/model/Scale.h"

namespace zirade::test {

inline std::string hex(const std::vector<uint8_t>& bytes) {
    std::string s;
    char b[4];
    for (uint8_t v : bytes) {
        std::snprintf(b, sizeof b, s.empty() ? "%02X" : " %02X", v);
        s += b;
    }
    return s;
}

class GridTestHost : public LaunchpadHost {
    // What a sender's thread reaches: its waits, and its sends through the observer.
    struct SenderLog {
        std::mutex mutex;
        std::vector<std::string> lines;
        std::atomic<std::thread::id> waitForbiddenOn{};
        std::atomic<int> waitsOnForbiddenThread{0};
        std::atomic<int> waitsTotal{0};
        void record(const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.push_back(line);
        }
    };
    const std::shared_ptr<SenderLog> sent_ = std::make_shared<SenderLog>();

public:
    sorvane::test::FakeMidiSystem midi;
    int mapSize = 12;
    int mapStart = 60;
    std::set<int> unmappedSlots;
    std::set<int> sounding;
    std::set<std::pair<int, int>> chords;  // (bank, slot) shown with keys
    Scale scale{nullptr, {}, nullptr};      // holds the chord memories
    std::vector<std::string> events;        // posted grid events: "TYPE HEX"
    std::atomic<uint32_t> tick{100000};
    std::string shown[3];          // the editor's names; empty: no editor
    bool editorTakes = false;
    std::vector<std::string> editorRequests;
    std::vector<std::vector<uint8_t>> midiOut;  // sendMidiOut calls
    // A thread that must never wait out a clear (the one applying entries).
    std::atomic<std::thread::id>& waitForbiddenOn = sent_->waitForbiddenOn;
    std::atomic<int>& waitsOnForbiddenThread = sent_->waitsOnForbiddenThread;
    std::atomic<int>& waitsTotal = sent_->waitsTotal;

    GridTestHost() {
        midi.setSendObserver([sent = sent_](const std::string& port, const std::vector<uint8_t>& bytes) {
            sent->record(port + ": " + hex(bytes));
        });
    }

    void sendMidiOut(const std::vector<uint8_t>& message) override { midiOut.push_back(message); }
    bool isKeySounding(int key) const override { return sounding.count(key) != 0; }
    int gridMapSize() override { return mapSize; }
    bool gridChordHasKeys(int bank, int slot) override {
        return chords.count({bank, slot}) != 0 || !scale.chordMemorySlot(bank, slot).empty();
    }
    bool gridScaleLayout(GridScaleLayout& layout) override {
        layout.mapSize = mapSize;
        layout.mapStart = mapStart;
        for (int i = 0; i < 128; ++i) layout.mapping[static_cast<size_t>(i)] = i < mapSize && !unmappedSlots.count(i) ? i : -1;
        return true;
    }
    std::vector<uint8_t> gridChord(int bank, int slot) override { return scale.chordMemorySlot(bank, slot); }
    void setGridChord(int bank, int slot, const std::vector<uint8_t>& keys) override { scale.chordMemorySlot(bank, slot) = keys; }
    void editGridChord(int bank, int slot, uint8_t key, bool remove) override { scale.editChordMemory(bank, slot, key, remove); }
    void postGridEvent(int type, std::vector<uint8_t> bytes) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(bytes.empty() ? std::to_string(type) : std::to_string(type) + " " + hex(bytes));
    }
    std::vector<std::string> takeEvents() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(events, {});
    }
    std::unique_ptr<sorvane::midi::MidiInPort> makeGridInPort() override { return midi.makeInPort(); }
    std::unique_ptr<sorvane::midi::MidiOutPort> makeGridOutPort() override { return midi.makeOutPort(); }
    std::string gridPortNameShown(int role) override { return shown[role]; }
    bool selectGridPortInEditor(int role, const std::string& name) override {
        if (!editorTakes) return false;
        editorRequests.push_back(std::to_string(role) + " " + name);
        return true;
    }
    void addGridAlert(const std::string& caption, const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        alerts.push_back(caption + " | " + text);
    }
    void gridMidiSystemMissing(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex);
        missing.push_back(text);
    }
    uint32_t gridTickCount() override { return tick.load(); }
    GridSender::WaitHook gridWaitHook() override {
        return [sent = sent_](int ms) {
            sent->waitsTotal.fetch_add(1);
            if (std::this_thread::get_id() == sent->waitForbiddenOn.load()) sent->waitsOnForbiddenThread.fetch_add(1);
            sent->record("wait " + std::to_string(ms));
        };
    }

    std::vector<std::string> takeLog() {
        std::lock_guard<std::mutex> lock(sent_->mutex);
        return std::exchange(sent_->lines, {});
    }
    std::vector<std::string> takeAlerts() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(alerts, {});
    }
    // What gridMidiSystemMissing was told.
    std::vector<std::string> takeMissing() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(missing, {});
    }

private:
    std::mutex mutex;
    std::vector<std::string> alerts;
    std::vector<std::string> missing;
};

} // namespace zirade::test
