// A small PlugBase with a recording host for the framework tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/vst2/AEffEditor.h"
#include "Libraries/Plugin/PlugBase.h"

// One call from the plug to its host. The field order must match the braces in recordingHost; the
// effect and the pointer argument aren't kept.
struct HostRecord {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

// The static inside an inline function is one list for the whole program, whichever test file
// calls it. It grows until a test clears it.
inline std::vector<HostRecord>& hostRecords() {
    static std::vector<HostRecord> records;
    return records;
}

// Notes the call and answers 0 to every opcode, so a plug under test runs against a host that
// offers nothing.
inline intptr_t recordingHost(AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float opt) {
    hostRecords().push_back({opcode, index, value, opt});
    return 0;
}

// Value, lo and hi are plain values, not normalized. The struct starts zeroed and each copy stops
// one byte short, so a name cut to fit still ends in a zero.
inline PlugParameter makeParam(const char* name, const char* unit, float value, float lo, float hi, int32_t law,
                               int32_t group = 0) {
    PlugParameter p{};
    std::strncpy(p.name, name, sizeof p.name - 1);
    std::strncpy(p.unit, unit, sizeof p.unit - 1);
    p.value = value;
    p.min = lo;
    p.max = hi;
    p.law = law;
    p.group = group;
    return p;
}

class RecordingEditor : public AEffEditor {
public:
    void setParameter(int32_t index, float value) override { received.push_back({index, value}); }
    std::vector<std::pair<int32_t, float>> received;
};

class TestPlug : public PlugBase {
public:
    // The order must match the rows of table(), since these values serve as parameter indices.
    // kCount sizes the array: a row too many fails to compile, one too few leaves a blank
    // parameter.
    enum { kGain, kMode, kSwitch, kSlot, kCount };
    static const PlugParameter* table() {
        static const PlugParameter params[kCount] = {
            makeParam("Gain", "dB", 0.f, -60.f, 12.f, 0, 1),
            makeParam("Mode", "", 0.f, 0.f, 1.f, 4, 1),
            makeParam("Switch", "On/Off", 0.f, 0.f, 1.f, 6, 2),
            makeParam("Slot", "", 0.f, 0.f, 1.f, 4),
        };
        return params;
    }
    explicit TestPlug(int32_t programs = 2, audioMasterCallback host = recordingHost)
        : PlugBase(host, table(), kCount, programs, vstFourCC('T', 'e', 's', 't')) {
        // The order of these calls gives the group numbers in the table: Main is 1, Switches is 2.
        addGroup("Main");
        addGroup("Switches");
    }
    void processBlock(float**, float**, int32_t, double) override {}
    void processBlockDouble(double**, double**, int32_t, double) override {}
    bool getProductString(char* text) override {
        std::strcpy(text, "Test Plug");
        return true;
    }
    // Keeps the flag of each request, so tests can tell the first write since resume from later
    // ones.
    void requestReset(bool first) override { resets.push_back(first); }
    using PlugBase::makeABSlots;
    std::vector<bool> resets;
};
