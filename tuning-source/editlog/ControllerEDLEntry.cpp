/*
 * Creates a grid event entry whose message bytes start empty.
 */
#include "tuning-source/editlog/ControllerEDLEntry.h"

namespace zirade {

std::unique_ptr<ControllerEDLEntry> makeControllerEDLEntry(int32_t type) {
    return std::make_unique<ControllerEDLEntry>(type);
}

} // namespace zirade
