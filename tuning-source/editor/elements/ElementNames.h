// The tuning source's layout element names in the order the factory compares
// them, and the colour rule of its drag frame and page. Pure; any thread.
#pragma once

#include <cstdint>

namespace zirade {

constexpr int kTuningSourceElementCount = 31;

// The name at an index of the comparison order, or null past the end.
const char* elementName(int index);

// A layout colour 0xRRGGBB as an opaque drawing word 0xFFBBGGRR.
uint32_t layoutColourWord(uint32_t rgb);

} // namespace zirade
