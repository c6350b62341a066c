// One tuning: steps up to a period, the keyboard map, the reference and
// the 128 key frequencies computed from them.
#pragma once

#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/ScaleStepList.h"

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

struct JsonNode;
namespace TUN {
class CSingleScale;
}

namespace zirade {

constexpr int kNumKeys = 128;
constexpr int kStepSlots = 2047;        // steps 1..2047
constexpr int kMaxScaleSize = 2048;     // steps per period, period included
constexpr double kDefaultTonicFreq = 261.6255653005986;  // 440 * 2^-0.75
// A loaded reference frequency's range: a .kbm file's (typing gives 0.001..22000).
constexpr double kMinRefFreq = 0.001;
constexpr double kMaxRefFreq = 100000.0;

// How a .scl pitch line writes a whole numerator over 1 outside 32-bit range.
enum class SclWholeOverOne { Cents, Ratio };

class ScaleDefinition {
public:
    ScaleDefinition();
    virtual ~ScaleDefinition() = default;
    ScaleDefinition(const ScaleDefinition&) = default;
    ScaleDefinition& operator=(const ScaleDefinition&) = default;

    void setDefault();
    // The default's sizes, keys, period, reference, name, description and
    // identity map; the steps and the frequencies stay as they are.
    void setDefaultFields();
    void computeFrequencies();

    // Ratio value of step number s (0 is the unison; slots past the list count as 1).
    double stepRatio(int s) const;

    JsonNode* toJson() const;
    // Reads without validating; the caller clamps and recomputes.
    void fromJson(const JsonNode* node);
    // Brings sizes, keys, reference, period, steps and map entries read from
    // outside into their ranges.
    void clampToValidRanges();

    // Scale files (ScaleFiles.cpp): .scl (with the .kbm beside it) or .tun.
    bool importFile(const std::string& path);
    bool writeScl(std::ostream& out) const;
    bool writeKbm(std::ostream& out) const;
    bool writeTun(std::ostream& out) const;
    int writeSclFile(const std::string& path, SclWholeOverOne big = SclWholeOverOne::Cents) const;
    bool writeKbmFile(const std::string& path) const;
    bool writeTunFile(const std::string& path) const;
    void toTun(TUN::CSingleScale& tun) const;

    int32_t refkey = 60;
    int32_t tonickey = 60;
    int32_t octsize = 12;
    int32_t mapsize = 12;
    Ratio period{2.0, 1.0};
    double reffreq = kDefaultTonicFreq;
    double tonicFreq = kDefaultTonicFreq;
    ScaleStepList steps;
    std::string name;
    std::string description;
    std::array<double, kNumKeys> frequencies{};
    std::array<int32_t, kNumKeys> mapping{};
};

// Floor division and non-negative remainder used by the key layout.
inline int floorDiv(int a, int b) {
    int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
inline int floorMod(int a, int b) {
    int m = a % b;
    return m < 0 ? m + b : m;
}

} // namespace zirade
