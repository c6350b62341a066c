// Colours the tuning source's elements share, as 32-bit words 0xAABBGGRR or
// as the GUI library's colour. Pure; any thread.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace zirade::elementcolours {

constexpr uint32_t kTableBand = 0xFF402E16;
constexpr uint32_t kLabel = 0xFFBE8F57;
constexpr uint32_t kText = 0xFF8BAFC6;
constexpr uint32_t kGrey = 0xFF808080;

inline VSTGUI::CColor fromWord(uint32_t w) {
    return VSTGUI::CColor{uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
}

} // namespace zirade::elementcolours
