// The tuning source's processing object of a driver run: the real Plug,
// recording what its host is told (edit gestures and automation) and the
// entries the editor pushes or applies at once on the UI thread. The host
// callback may come from any thread; the records are read on the UI thread.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tuning-source/engine/Plug.h"

namespace zdriver {

class DriverPlug : public zirade::Plug {
public:
    DriverPlug();
    ~DriverPlug() override;

    bool pushEntry(EDLEntryPtr entry) override;
    void beginUndoGroup() override;
    void endUndoGroup() override;
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override;
    void beginChangeGroup() override;
    void endChangeGroup() override;

    // Entries of the editor are recorded from now on (the Plug's own start is not).
    void startRecording() { recording = true; }
    // A push of the driver itself (entry, undo, redo) is not the editor's.
    struct OwnPush {
        explicit OwnPush(DriverPlug& p) : plug(p) { plug.own = true; }
        ~OwnPush() { plug.own = false; }
        DriverPlug& plug;
    };
    // Waits until the edit log is idle; tick runs the editor's idle between looks.
    template <class Tick> bool drain(Tick tick);

    std::vector<std::string> takeEdl();
    std::vector<std::string> takeHost();
    // Gestures begun and not ended, by parameter.
    std::map<int, int> openGestures() const;

    // The host's side: what the Plug reports to it.
    void hostCall(int32_t opcode, int32_t index, float value);
    void addHost(const std::string& line);

private:
    bool fromEditor() const { return std::this_thread::get_id() == ui && recording && !own; }
    void addEdl(const std::string& line);

    std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> recording{false};
    bool own = false; // UI thread only
    int depth = 0;
    int applying = 0; // nesting of entries applied at once on the UI thread
    mutable std::mutex hostMutex;
    std::vector<std::string> edl, host;
    std::map<int, int> gestures;
};

template <class Tick> bool DriverPlug::drain(Tick tick) {
    for (int round = 0; round < 200; ++round) {
        // A statistics run ends with an entry of its own: its results are in
        // before the log is waited for, so every run shows the same ticks.
        const auto statsUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!scaleStatistics().isIdle() && std::chrono::steady_clock::now() < statsUntil)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            OwnPush marker(*this); // the wait's marker entry is the driver's
            if (!waitForEditLog(std::chrono::milliseconds(2000))) return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (isBusy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        tick();
        if (!hasQueuedEntries() && !isBusy() && scaleStatistics().isIdle()) return true;
    }
    return false;
}

} // namespace zdriver
