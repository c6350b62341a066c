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

// What the reference-key control shows. A tonic-linked generated scale with a
// white-key (618..621) or black-key (622 and above) auto-mapping counts the
// key's place in that list of keys (none when absent or another mapping); a
// tonic-linked scale otherwise the key itself; else its place among the
// mapped keys (-1 when absent).
struct RefKeyState {
    int refKey = 0;
    bool tonicLinked = false;
    bool generatorDriven = false;
    int autoMappingTag = 0;
    int mappedIndex = -1;
};
std::optional<int> refKeyDisplayValue(const RefKeyState& state, const std::vector<int>& whiteKeys,
                                      const std::vector<int>& blackKeys);

} // namespace zirade
