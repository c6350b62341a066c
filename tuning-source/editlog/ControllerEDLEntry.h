#pragma once

#include "tuning-source/editlog/EDLKinds.h"

#include <memory>
#include <string>
#include <vector>

namespace zirade {

// One grid-controller event (kind 42).
struct ControllerEDLEntry : EDLEntry {
    explicit ControllerEDLEntry(int32_t type) : EDLEntry(EDLKind::kController, 0), type(type) {}
    int32_t type;                // 1..18
    std::vector<uint8_t> bytes;  // mostly a MIDI message from the grid input port
};

// Grid-controller model and ports (kind 43).
struct ControllerSetupEDLEntry : EDLEntry {
    enum SetupType : int32_t { kModel = 1, kGridIn = 2, kGridOut = 3, kMidiOut = 4, kReopenAll = 5 };
    ControllerSetupEDLEntry(int32_t setupType, int32_t portIndex, std::string name)
        : EDLEntry(EDLKind::kControllerSetup, 0), setupType(setupType), portIndex(portIndex), name(std::move(name)) {}
    int32_t setupType;
    int32_t portIndex;
    std::string name;  // model or port name
};

std::unique_ptr<ControllerEDLEntry> makeControllerEDLEntry(int32_t type);

} // namespace zirade
