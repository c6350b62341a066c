// A small PlugBaseEDL with two parameters for the edit-log layer tests.
#pragma once

#include "Libraries/Plugin/PlugBaseEDL.h"
#include "tests/Libraries/Plugin/support/SilentHost.h"

#include <cstring>
#include <string>

class EdlPlug : public PlugBaseEDL {
public:
    enum { kGain, kMode, kCount };
    static const PlugParameter* table() {
        static const PlugParameter params[kCount] = {
            {"Gain", "dB", 0.f, -60.f, 12.f, 0, 0.f, 0},
            {"Mode", "", 1.f, 0.f, 4.f, 0, 0.f, 0},
        };
        return params;
    }
    explicit EdlPlug(bool worker = false) : PlugBaseEDL(silentHost, table(), kCount, 1, 0x45646c50) {
        if (worker)
            startWorker();
    }
    ~EdlPlug() override { stopWorker(); }
    void processBlockLocked(float**, float**, int32_t, double) override { ++blocks; }
    void processBlockDoubleLocked(double**, double**, int32_t, double) override { ++blocks; }
    bool getProductString(char* text) override {
        std::strcpy(text, "Edl Plug");
        return true;
    }
    void requestReset(bool) override { ++resets; }

    // Applies what is queued on the calling thread.
    void run() {
        std::lock_guard<std::mutex> lock(mutex());
        processEntries();
    }
    std::string undoText() {
        std::string text;
        for (auto& e : undoStack())
            text += (text.empty() ? "" : " ") + std::to_string(e->kind) + ":" + std::to_string(e->index);
        return text;
    }
    // A gesture that moves a parameter from where it is to value.
    void gesture(int32_t id, float value) {
        beginEdit(id);
        setParameter(id, value);
        endEdit(id);
    }
    using PlugBase::getUndoList;
    int blocks = 0;
    int resets = 0;
};
