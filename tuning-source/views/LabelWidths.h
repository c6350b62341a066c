// Widths of the step labels the tuning lines and graphs draw: "T", the numbers
// 1 to 2047 and "P", with the tallest glyph. Filled once by the editor before
// any view is built; read-only afterwards (any thread).
#pragma once

namespace zirade {

struct LabelWidths {
    static constexpr int kCount = 2049; // [0] "T", [1..2047] the number, [2048] "P"
    float width[kCount] = {};
    float tallest = 0.0f;
};

} // namespace zirade
