// A headless tuning source driven by a script of edits: entries pushed to
// its edit log, undo and redo, groups, the editor's direct application, host
// gestures, state loads and editor settings, one JSON line each. Prints what
// the plug-in holds and checks that undo and publication are exact.
// Driven from one thread, which plays the host's and the editor's.
#pragma once

#include "tools/sorvane-probe/replay/RecordingEditor.h"
#include "tools/sorvane-probe/replay/ReplayGrid.h"
#include "tuning-source/engine/Plug.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zirade {

// A Plug that counts its pushes, recomputes and snap requests.
class ReplayPlug : public Plug {
public:
    ReplayPlug() : Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    ~ReplayPlug() override { stopEngine(); }

    bool pushEntry(EDLEntryPtr entry) override {
        ++pushes;
        return Plug::pushEntry(std::move(entry));
    }
    void updateTuning(bool full) override {
        ++(full ? fullRecomputes : plainRecomputes);
        Plug::updateTuning(full);
    }
    void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) override {
        ++snapRequests;
        {
            std::lock_guard<std::mutex> lock(snapLogMutex_);
            snapLog_.push_back({scale, macro, step, postUpdate});
        }
        Plug::queueSnapRequest(postUpdate, scale, macro, step, markOnly);
    }
    struct SnapLogEntry {
        int scale, macro, step;
        bool postUpdate;
    };
    // The snap requests queued since the last call, oldest first.
    std::vector<SnapLogEntry> takeSnapLog() {
        std::lock_guard<std::mutex> lock(snapLogMutex_);
        return std::exchange(snapLog_, {});
    }

    std::atomic<uint64_t> pushes{0};
    std::atomic<int> plainRecomputes{0};
    std::atomic<int> fullRecomputes{0};
    std::atomic<int> snapRequests{0};

private:
    std::mutex snapLogMutex_;
    std::vector<SnapLogEntry> snapLog_;
};

class ReplaySession {
public:
    ReplaySession();
    ~ReplaySession();
    ReplaySession(const ReplaySession&) = delete;
    ReplaySession& operator=(const ReplaySession&) = delete;

    ReplayPlug& plug() { return *plug_; }
    RecordingEditor& editor() { return *editor_; }

    // Loads a state text through the state loader; false with a reason.
    bool loadState(const std::string& text, std::string& error);
    // Forgets the counts, the forwarded entries and both stacks: what follows is the script's.
    void markStart();
    // Folder that relative files of a script are read from.
    void setScriptFolder(const std::string& folder) { folder_ = folder; }
    // Runs one script line; false with a reason when it cannot be read.
    bool runLine(const std::string& line, std::string& error);
    // Waits until every pushed entry, and every entry they pushed, is applied.
    bool drain();

    // The state JSON, then the values of all 292 macro parameters.
    std::string stateText();
    // "global macro I: V" and "scale macro I: V", one line for each of the 292 macro parameters.
    std::string macroParametersText();
    std::string publishedText();
    std::string forwardedText();
    std::string stacksText();
    std::string countsText();
    // Held keys, sounding keys, the per-degree held counters and every message
    // the engine has left for the host so far.
    std::string midiText();
    // The attached grid's model and state, then what the grid double was asked and sent.
    std::string gridText();

    // Empty when the check passes, else the check's name and the first difference.
    std::string checkPublished();
    // Undoes every step (the state must read afterLoad), then redoes every step (afterScript).
    std::string checkUndoRoundTrip(const std::string& afterLoad, const std::string& afterScript);

    size_t undoSize();
    size_t redoSize();

private:
    bool runOp(const JsonNode* line, std::string& error);
    // Runs of pushes are made under the edit-log mutex, so that the worker
    // takes them as one batch whatever the timing.
    void holdBatch();
    void releaseBatch();
    std::string resolve(const std::string& path) const;

    std::unique_ptr<ReplayPlug> plug_;
    RecordingEditor* editor_ = nullptr;
    std::unique_lock<std::mutex> batch_;
    std::string folder_ = ".";
    std::shared_ptr<ReplayGridLog> gridLog_ = std::make_shared<ReplayGridLog>();
    std::vector<std::vector<uint8_t>> hostOut_;  // taken from the host ring, oldest first
    int reopenMark_ = 0;                          // editor reopen requests before the script
};

// "line N: expected ..., got ..." for the first line where two texts differ.
std::string firstDifference(const std::string& expected, const std::string& actual);

} // namespace zirade
