// The information box's field rules: the entries that set a field back to
// the saved value of the active scale, the reference key's positions, the
// map size range and the width fitting of a row. Pure; any thread.
#pragma once

#include <vector>

#include "Libraries/Framework/EDLEntry.h"

namespace zirade {
class Scale;
}

namespace zirade::scaleinfo {

// The values the box shows, from the current or the saved definition.
struct Values {
    double periodNum = 2, periodDen = 1;
    int steps = 12;
    int mapSize = 12;
    int mapStart = 60;
    int refKey = 69;
    double refFreq = 440.0;
};

// Entries (in push order) that set the field `tag` back to `saved`; none when
// the two agree or the tag has no reset. The reference key is set back only
// when `savedRefKeyMapped` (the saved key is mapped in the current map).
std::vector<EDLEntryPtr> resetEntries(int tag, int scale, const Values& now, const Values& saved,
                                      bool savedRefKeyMapped);

// The map size field runs 1..128; anything outside is taken to its end.
constexpr int kMapSizeMin = 1, kMapSizeMax = 128;
int fieldMapSize(int typed);

// The reference key field: its value and its number of positions.
struct RefKeyField {
    int value = -1;
    int positions = 128;
};
// A generated scale with a white-key (618-621) or black-key (622-625)
// automatic mapping counts positions among keys of that colour; a linked map
// start and reference key count all 128 keys; otherwise the mapped keys.
RefKeyField refKeyField(int refKey, bool generated, int autoMapTag, bool linked, const std::vector<int>& mappedKeys);
// The field of a reference key (the scale's own or its saved one) of a scale
// the caller holds locked: the one reading of the information box and of the
// editor's reference-key notices. Without key lists (the box's first fill) a
// generated scale counts as any other.
RefKeyField refKeyOf(const Scale& scale, int refKey, bool keyLists = true);

// How far a row's first field grows (or shrinks) to its measured text; 0 when
// it keeps its width: changes of 0.001 or less, or shrinking while pressed.
float widthChange(float measured, float current, bool pressed);

} // namespace zirade::scaleinfo
