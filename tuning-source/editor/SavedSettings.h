// The editor's view settings in the saved state's "settings" object: the
// numbers and flags of ViewSettings by their keys, "displayHarmonics" as a
// text of 99 '0' and '1' characters, and the choice of the conversion scales.
// Plain functions on trees and settings the caller owns; any thread (the
// settings are atomics).
#pragma once

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "tuning-source/editor/ViewSettings.h"

struct JsonNode;

namespace zirade {

// Appends every key, "selectedMacro" to "midiConvertDestScale", then
// "displayHarmonics".
void writeViewSettings(JsonNode* settings, const ViewSettings& s);

// The conversion scales as read; unset for a missing key.
struct ConversionScales {
    std::optional<int> source, destination;
};

// Reads the keys present (any letter case). A number key takes a JSON
// number, clamped to the setting's range: states are shared files and these
// values index pages and menus. A flag is true unless it is JSON false.
void readViewSettings(const JsonNode* settings, ViewSettings& s, ConversionScales& conversion);

// Character k is harmonic 99 - k: the last character is harmonic 1.
std::string harmonicsText(const std::bitset<99>& bits);
// The first 99 characters, the last of them harmonic 1; any character but
// '1' reads as '0'.
std::bitset<99> harmonicsFromText(std::string_view text);

// A conversion scale as the conversion menus can hold it: -1 with fewer than
// two scales, else within the list and never the active scale.
int conversionScaleIndex(int value, int scaleCount, int activeScale);

} // namespace zirade
