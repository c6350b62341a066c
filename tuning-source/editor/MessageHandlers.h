// One table from message kind to the work that shows an applied entry, or a
// notice, in the editor's views. Kinds without a handler change nothing.
// Threading: the idle work only.
#pragma once

#include "Libraries/Framework/EDLEntry.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace zirade {

class EditorIdle;

using MessageHandler = void (*)(EditorIdle& idle, EDLEntry& message);

// Null for the kinds that change nothing (and for kinds outside 8..58).
MessageHandler messageHandlerFor(int32_t kind);

} // namespace zirade
