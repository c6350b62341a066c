// An owner that records what reaches the host and the alerts, for the output tests.
#pragma once

#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Libraries/Plugin/VstEventList.h"
#include "midi-client/engine/MidiOutputOwner.h"
#include "midi-client/engine/TuningValues.h"

namespace midiclient::test {

// Feeds a fixed tuning to the code under test through tuningMessageInput() and keeps what comes
// back in public fields that a test reads directly. Alerts and sysex dumps are appended under the
// mutex, so sends may come from another thread; the tuning arrays are filled once in the
// constructor. recordSentTuning() copies target into lastSent and counts the call, so a test can
// tell whether and how often a send was reported complete.
class RecordingOwner : public MidiOutputOwner {
public:
    explicit RecordingOwner(double stepsPerOctave = 19.0) {
        for (int k = 0; k < 128; ++k) {
            // Key 69 stays at 440 Hz; with 19 steps, key 88 is 880 Hz.
            target[k] = 440.0 * std::pow(2.0, (k - 69) / stepsPerOctave);
            // The reciprocal of the 12-TET pitch, not of target, so target[k] * inv[k] is the
            // ratio to 12-TET.
            inv[k] = 1.0 / twelveTetHz(k);
            lastSent[k] = 0.0;
        }
    }
    TuningMessageInput tuningMessageInput() override { return {target, inv, "19-EDO", settings}; }
    bool isBypassed() override { return bypassed; }
    void recordSentTuning() override {
        for (int k = 0; k < 128; ++k) lastSent[k] = target[k];
        ++recorded;
    }
    void addAlert(const std::string& caption, const std::string& text) override {
        std::lock_guard lock(mutex);
        alerts.emplace_back(caption, text);
    }
    void sendEventsToHost(VstEvents* events) override {
        std::lock_guard lock(mutex);
        for (int32_t i = 0; i < events->numEvents; ++i) {
            const VstEvent* e = eventArray(events)[i];
            if (e->type != kVstSysExType) continue;
            const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(e);
            // The bytes are copied, so the record does not depend on the event list after the call
            // returns.
            hostSysex.emplace_back(reinterpret_cast<const uint8_t*>(s->sysexDump),
                                   reinterpret_cast<const uint8_t*>(s->sysexDump) + s->dumpBytes);
        }
    }

    double target[128];
    double inv[128];
    double lastSent[128];
    SysexSettings settings;
    bool bypassed = false;
    int recorded = 0;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::vector<uint8_t>> hostSysex;
};

} // namespace midiclient::test
