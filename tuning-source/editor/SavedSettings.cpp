/*
 * Carries the view settings to and from the JSON "settings" object. One table pairs each key with
 * a member pointer, and writing and reading walk the same rows, so a key cannot be known to one
 * and not the other; the harmonics bit set travels separately as text. Reading limits numbers to
 * their row's range but hands the two conversion scales back to the caller, and
 * conversionScaleIndex fits such a value to a list of scales.
 */
#include "tuning-source/editor/SavedSettings.h"

#include <algorithm>
#include <cmath>
#include <climits>

#include "Libraries/Framework/JsonNode.h"

namespace zirade {

namespace {

// One row per key in the order written; a number or a flag.
struct Key {
    const char* key;
    // Exactly one of the two member pointers is set per row: the writer tests number first and the
    // reader flag first, so a row with both would be written as a number and read back as a flag.
    std::atomic<int> ViewSettings::*number;
    std::atomic<bool> ViewSettings::*flag;
    // Inclusive limits for number rows; flag rows carry 0, 0, which nothing reads.
    int lo, hi;
};

constexpr int kAny = INT_MAX;

const Key kKeys[] = {
    {"selectedMacro", &ViewSettings::selectedMacro, nullptr, -1, 291},
    {"valueDisplay", &ViewSettings::valueDisplay, nullptr, 0, 1},
    {"intervalDisplay", &ViewSettings::intervalDisplay, nullptr, -kAny, kAny},
    {"intervalMeasure", &ViewSettings::intervalMeasure, nullptr, 0, 1},
    {"macroAdjustmentDisplayDifference", nullptr, &ViewSettings::macroAdjustmentDisplayDifference, 0, 0},
    {"showScaleMacros", nullptr, &ViewSettings::showScaleMacros, 0, 0},
    {"showMacroAdjustmentsInTuningLine", nullptr, &ViewSettings::showMacroAdjustmentsInTuningLine, 0, 0},
    {"showPrimeGenerators", nullptr, &ViewSettings::showPrimeGenerators, 0, 0},
    {"showSmallTuningLine", nullptr, &ViewSettings::showSmallTuningLine, 0, 0},
    {"uiLayoutMode", &ViewSettings::uiLayoutMode, nullptr, 0, 1},
    {"lastUILayoutMode", &ViewSettings::lastUILayoutMode, nullptr, 0, 1},
    {"tableMode", &ViewSettings::tableMode, nullptr, 0, 1},
    {"uiPage", &ViewSettings::uiPage, nullptr, 0, 2},
    {"uiGraphDisplay", &ViewSettings::uiGraphDisplay, nullptr, 0, 1},
    {"uiCreatorDisplay", &ViewSettings::uiCreatorDisplay, nullptr, 0, 1},
    {"labelDisplay", &ViewSettings::labelDisplay, nullptr, 0, 2},
    {"refLabelDisplay", &ViewSettings::refLabelDisplay, nullptr, 0, 1},
    {"snapSource", &ViewSettings::snapSource, nullptr, 0, 2},
    {"showPlayedHarmonics", nullptr, &ViewSettings::showPlayedHarmonics, 0, 0},
    {"showSelectedHarmonics", nullptr, &ViewSettings::showSelectedHarmonics, 0, 0},
    {"showHarmonicsOctaveReduced", nullptr, &ViewSettings::showHarmonicsOctaveReduced, 0, 0},
    {"harmonicsFollowMacroAdjustments", nullptr, &ViewSettings::harmonicsFollowMacroAdjustments, 0, 0},
    {"harmonicType", &ViewSettings::harmonicType, nullptr, 0, 2},
    {"showCentsScale", nullptr, &ViewSettings::showCentsScale, 0, 0},
    {"circleGraphInner", &ViewSettings::circleGraphInner, nullptr, 0, 2},
    {"alwaysSnap", nullptr, &ViewSettings::alwaysSnap, 0, 0},
    {"midiConvertSrcScale", &ViewSettings::midiConvertSrcScale, nullptr, -kAny, kAny},
    {"midiConvertDestScale", &ViewSettings::midiConvertDestScale, nullptr, -kAny, kAny},
};

// A JSON number as an int in lo..hi; NaN gives lo.
int clampedInt(const JsonNode* n, int lo, int hi) {
    const double v = n->valueDouble;
    // std::clamp passes NaN through, and converting NaN to int is undefined.
    if (std::isnan(v)) return lo;
    // Clamped while still a double, as converting a value beyond int's range is undefined. The
    // fraction is then cut: 1.7 in 0..2 gives 1.
    return int(std::clamp(v, double(lo), double(hi)));
}

} // namespace

void writeViewSettings(JsonNode* settings, const ViewSettings& s) {
    if (!settings) return;
    for (const Key& k : kKeys) {
        if (k.number) jsonAddItemToObject(settings, k.key, jsonCreateNumber((s.*k.number).load()));
        else jsonAddItemToObject(settings, k.key, jsonCreateBool((s.*k.flag).load()));
    }
    jsonAddItemToObject(settings, "displayHarmonics", jsonCreateString(harmonicsText(s.displayHarmonics()).c_str()));
}

void readViewSettings(const JsonNode* settings, ViewSettings& s, ConversionScales& conversion) {
    if (!settings || jsonKind(settings) != JsonObject) return;
    for (const Key& k : kKeys) {
        const JsonNode* n = jsonGetObjectItem(settings, k.key);
        // A missing key leaves its setting as it was.
        if (!n) continue;
        if (k.flag) {
            (s.*k.flag).store(jsonKind(n) != JsonFalse);
            continue;
        }
        if (jsonKind(n) != JsonNumber) continue;
        const int v = clampedInt(n, k.lo, k.hi);
        // Recognised by member pointer, not key text; the values in s stay unchanged.
        if (k.number == &ViewSettings::midiConvertSrcScale) conversion.source = v;
        else if (k.number == &ViewSettings::midiConvertDestScale) conversion.destination = v;
        else (s.*k.number).store(v);
    }
    const JsonNode* harmonics = jsonGetObjectItem(settings, "displayHarmonics");
    if (jsonKind(harmonics) == JsonString && harmonics->valueString)
        s.setDisplayHarmonics(harmonicsFromText(harmonics->valueString));
}

std::string harmonicsText(const std::bitset<99>& bits) {
    std::string text(99, '0');
    for (std::size_t k = 0; k < 99; ++k)
        if (bits[98 - k]) text[k] = '1';
    return text;
}

std::bitset<99> harmonicsFromText(std::string_view text) {
    // A short text is aligned to its end: "101" has n = 3 and sets bits 2 and 0, harmonics 3 and
    // 1.
    const std::size_t n = std::min<std::size_t>(text.size(), 99);
    std::bitset<99> bits;
    for (std::size_t k = 0; k < n; ++k)
        if (text[k] == '1') bits.set(n - 1 - k);
    return bits;
}

int conversionScaleIndex(int value, int scaleCount, int activeScale) {
    if (scaleCount < 2) return -1;
    int v = std::clamp(value, 0, scaleCount - 1);
    // Steps to the next scale, or back from the last: value 7 with 3 scales clamps to 2, and if 2
    // is active the answer is 1. With two scales or more a neighbour exists.
    if (v == activeScale) v = v + 1 < scaleCount ? v + 1 : v - 1;
    return v;
}

} // namespace zirade
