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

// A scale index as the 0..1 value of the scale selection parameters: index
// over the last index; with one scale (or none) 0.
double scaleSelectionValue(int index, int count);

} // namespace zirade
