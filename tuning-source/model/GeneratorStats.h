// One generator of a scale: its ratio, prime limit and how often each step holds it.
#pragma once

#include <cstdint>
#include <vector>

struct JsonNode;

namespace zirade {

struct GeneratorStats {
    double num = 1.0;
    double den = 1.0;
    int32_t maxSpan = 0;   // largest count of this generator in one step
    int32_t maxPrime = 1;  // -1: no prime limit
    std::vector<int32_t> stepSpans;

    JsonNode* toJson() const;
    void fromJson(const JsonNode* node);
};

} // namespace zirade
