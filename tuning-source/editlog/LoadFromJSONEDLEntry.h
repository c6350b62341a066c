#pragma once

#include "tuning-source/editlog/EDLKinds.h"

#include <atomic>
#include <memory>

namespace zirade {

// Parks the applier while a state is loaded (kind 53).
struct LoadFromJSONEDLEntry : EDLEntry {
    explicit LoadFromJSONEDLEntry(std::atomic<bool>* reached) : EDLEntry(EDLKind::kLoadFromJSON, 0), reached(reached) {}
    std::atomic<bool>* reached;  // owned by the poster; set when the worker reaches the entry
};

} // namespace zirade
