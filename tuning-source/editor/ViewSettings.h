// The editor's view settings that a saved state carries, by their JSON keys,
// with the values a new editor starts from. Written on the UI thread (or by
// the state reader while the edit-log worker is parked); read from any thread.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>

namespace zirade {

struct ViewSettings {
    std::atomic<int> selectedMacro{-1}; // 0..145 global, 146..291 the active scale's, -1 none
    std::atomic<int> valueDisplay{1};
    std::atomic<int> intervalMeasure{0};
    std::atomic<bool> macroAdjustmentDisplayDifference{false};
    std::atomic<bool> showScaleMacros{false};
    std::atomic<bool> showMacroAdjustmentsInTuningLine{true};
    std::atomic<bool> showPrimeGenerators{true};
    std::atomic<bool> showSmallTuningLine{true};
    std::atomic<int> intervalDisplay{2};
    std::atomic<int> uiLayoutMode{0};
    std::atomic<int> lastUILayoutMode{0};
    std::atomic<int> tableMode{0};
    std::atomic<int> uiPage{0}; // 0 scale, 1 macro, 2 graph
    std::atomic<int> uiGraphDisplay{0};
    std::atomic<int> uiCreatorDisplay{0};
    std::atomic<int> labelDisplay{0};
    std::atomic<int> refLabelDisplay{0};
    std::atomic<int> snapSource{2};
    std::atomic<bool> alwaysSnap{false};
    std::atomic<bool> showCentsScale{false};
    std::atomic<bool> showPlayedHarmonics{false};
    std::atomic<bool> showSelectedHarmonics{false};
    std::atomic<bool> showHarmonicsOctaveReduced{true};
    std::atomic<bool> harmonicsFollowMacroAdjustments{true};
    std::atomic<int> harmonicType{0};
    std::atomic<int> circleGraphInner{0};
    std::atomic<int> midiConvertSrcScale{-1};
    std::atomic<int> midiConvertDestScale{-1};
    // The harmonics the graphs show: bit n - 1 is harmonic n (1..99), in two words.
    std::atomic<uint64_t> displayHarmonicsLow{0}, displayHarmonicsHigh{0};

    std::bitset<99> displayHarmonics() const {
        std::bitset<99> bits(displayHarmonicsHigh.load());
        bits <<= 64;
        return bits | std::bitset<99>(displayHarmonicsLow.load());
    }
    void setDisplayHarmonics(const std::bitset<99>& bits) {
        displayHarmonicsLow.store((bits & std::bitset<99>(~uint64_t(0))).to_ullong());
        displayHarmonicsHigh.store((bits >> 64).to_ullong());
    }
};

} // namespace zirade
