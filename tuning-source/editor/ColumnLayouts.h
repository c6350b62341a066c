// The two column sets of the tuning table (with and without a macro column)
// and of the scale list (with and without a morph column). Pure data; any thread.
#pragma once

#include <array>

namespace zirade {

struct ColumnPlace {
    int x = 0;
    int width = 0;
};

// Seven columns; the last is the macro adjustment, width 0 when no macro exists anywhere.
constexpr std::array<ColumnPlace, 7> tuningTableColumns(bool anyMacro) {
    if (anyMacro)
        return {{{0, 80}, {96, 88}, {184, 144}, {328, 144}, {472, 144}, {616, 144}, {760, 144}}};
    return {{{0, 80}, {112, 88}, {200, 176}, {376, 176}, {552, 176}, {728, 176}, {904, 0}}};
}

// Five columns; the last is the morph column, width 0 when no scale-morph macro is in use.
constexpr std::array<ColumnPlace, 5> scaleListColumns(bool morphInUse) {
    if (morphInUse)
        return {{{0, 64}, {48, 72}, {128, 176}, {296, 72}, {368, 72}}};
    return {{{0, 64}, {48, 72}, {128, 240}, {368, 72}, {440, 0}}};
}

// A relayout (and its scroll reset) happens only when the shown set differs:
// the deciding column's width tells which set is in place.
constexpr bool tuningTableNeedsRelayout(int shownLastColumnWidth, bool anyMacro) {
    return shownLastColumnWidth != tuningTableColumns(anyMacro)[6].width;
}
constexpr bool scaleListNeedsRelayout(int shownLastColumnWidth, bool morphInUse) {
    return shownLastColumnWidth != scaleListColumns(morphInUse)[4].width;
}

} // namespace zirade
