// A small PlugBaseJSON with four parameters for the state tests and tools.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Libraries/Plugin/PlugBaseJSON.h"
#include "Libraries/Framework/TagDictionary.h"
#include "tests/Libraries/Plugin/support/SilentHost.h"

// Gives the tests direct access to the state that the base class saves and loads: programs, A/B
// slots and defaults. Audio processing is left empty.
class JsonTestPlug : public PlugBaseJSON {
public:
    // The order is shared by the rows of table() and the tag names parsed in the constructor;
    // change all three together. kCount is the number of parameters, not one of them.
    enum { kGain, kMode, kSwitch, kSlot, kCount };
    static const PlugParameter* table() {
        // Static, so the pointer handed to the base class stays valid for the whole run.
        static const PlugParameter params[kCount] = {
            {"Gain", "dB", 0.f, -60.f, 12.f, 0, 0.f, 0},
            {"Mode", "", 1.f, 0.f, 4.f, 0, 0.f, 0},
            {"Switch", "", 0.f, 0.f, 1.f, 0, 0.f, 0},
            {"Slot", "", 0.f, 0.f, 1.f, 0, 0.f, 0},
        };
        return params;
    }
    explicit JsonTestPlug(int32_t programs = 2, int32_t slots = 2, audioMasterCallback host = silentHost)
        : PlugBaseJSON(host, table(), kCount, programs, 0x4a736f6e) {
        // Chunks name parameters by tag, so the names must be known before state is read or
        // written.
        TagDictionary::instance().parse("kGain, kMode, kSwitch, kSlot, kNumParams");
        // Tags from 500 up are known names that are no parameters; a chunk that mentions one must
        // have it ignored.
        TagDictionary::instance().parse("kGUIMode=500, kGUISetup");
        makeABSlots(slots);
    }
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        // Needs room for ten bytes, terminator included. The text becomes "plugname" in the preset
        // identity.
        std::strcpy(text, "Json Plug");
        return true;
    }
    // Counts requests so that a test can tell whether a load asked for a reset.
    void requestReset(bool) override { ++resets; }

    // Reads the stored program, not the live parameter that getParameter returns. Indexes are not
    // checked here.
    float programValue(int32_t program, int32_t id) const {
        return programs[static_cast<size_t>(program)].values[static_cast<size_t>(id)].load();
    }
    void setProgramValue(int32_t program, int32_t id, float v) {
        programs[static_cast<size_t>(program)].values[static_cast<size_t>(id)].store(v);
    }
    float slotValue(int32_t slot, int32_t id) const {
        return abSlots[static_cast<size_t>(slot)].values[static_cast<size_t>(id)].load();
    }
    void setSlotValue(int32_t slot, int32_t id, float v) {
        abSlots[static_cast<size_t>(slot)].values[static_cast<size_t>(id)].store(v);
    }
    std::string programName(int32_t program) const { return programs[static_cast<size_t>(program)].name; }
    float defaultValue(int32_t id) const { return noneProgram.values[static_cast<size_t>(id)].load(); }

    int resets = 0;
};
