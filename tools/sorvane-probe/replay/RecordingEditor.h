// An editor double for headless runs of the tuning source: it records the
// entries forwarded to it by their description texts, answers the selected
// macro rows and the scale-macros flag, and while open drains the removed
// scales in its idle, as the real editor does. The engine calls it from its
// threads; idle() and the setters run on the driving (GUI) thread.
#pragma once

#include "tuning-source/engine/common/EngineEditor.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace zirade {

class Plug;

class RecordingEditor : public EngineEditor {
public:
    static constexpr int kMacrosPerList = 146;

    explicit RecordingEditor(Plug& plug) : plug_(plug) {}

    bool isClosed() const override { return !open_.load(); }
    int uiPage() const override { return 0; }
    void setGraphStale() override {}
    int octaveOffset() const override { return -2; }
    void applyPreferences() override {}
    void saveUISettings(JsonNode*, bool) override {}
    void loadUISettings(const JsonNode*, bool) override {}

    // The selected macro (0..291, global macros first; -1 none) and what the macro page shows.
    int getSelectedMacroSlot() const;
    int getSelectedGlobalMacro() const;
    int getSelectedScaleMacro() const;
    int selectedMacro() const override { return selectedMacro_.load(); }
    bool showsScaleMacros() const override { return showScaleMacros_.load(); }
    int selectedGlobalMacro() const override { return getSelectedGlobalMacro(); }
    int selectedScaleMacro() const override { return getSelectedScaleMacro(); }

    // Counts the engine's requests to reopen the grid ports.
    void requestReopenGridPorts() override { reopenRequests_.fetch_add(1); }
    int reopenRequests() const { return reopenRequests_.load(); }

    void setOpen(bool open) { open_.store(open); }
    void setShowScaleMacros(bool shown) { showScaleMacros_.store(shown); }
    void setSelectedMacro(int macro);

    // The editor's idle tick: takes every forwarded entry and, while open,
    // destroys the removed scales nobody holds.
    void idle();
    std::vector<std::string> forwarded() const;
    void clearForwarded();

private:
    Plug& plug_;
    std::atomic<bool> open_{true};
    std::atomic<bool> showScaleMacros_{false};
    std::atomic<int> selectedMacro_{-1};
    std::atomic<int> rememberedRow_{0};
    std::atomic<int> reopenRequests_{0};
    mutable std::mutex recordMutex_;
    std::vector<std::string> forwarded_;
};

} // namespace zirade
