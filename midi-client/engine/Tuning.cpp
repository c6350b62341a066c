/*
 * Keeps the wanted pitches apart from what the instrument plays now. setTarget writes only
 * targetHz; the instrument tables follow when instrumentToTarget or instrumentTo12Tet runs. Both
 * leave sortedHz ascending for the nearest-pitch lookup, and sortedKey leads from a sorted
 * position back to its key.
 */
#include "midi-client/engine/Tuning.h"

#include <algorithm>

#include "Libraries/Utils/FindNearestIndex.h"
#include "midi-client/engine/TuningValues.h"

namespace midiclient {

Tuning::Tuning() {
    for (int k = 0; k < 128; ++k) {
        targetHz[k] = twelveTetHz(k);
        inv12TetHz[k] = 1.0 / targetHz[k];
    }
    // Must come after the loop, since it copies inv12TetHz.
    instrumentTo12Tet();
}

void Tuning::setTarget(int key, double f) {
    if (key >= 0 && key < 128) targetHz[key] = usableHz(f, key);
}

void Tuning::instrumentToTarget() {
    for (int k = 0; k < 128; ++k) {
        sortedKey[k] = k;
        invInstrumentHz[k] = 1.0 / targetHz[k];
    }
    // A stable insertion sort: std::stable_sort takes a heap buffer, and this
    // runs on the audio thread (the table is usually sorted already).
    for (int i = 1; i < 128; ++i) {
        const int32_t key = sortedKey[i];
        int j = i;
        // The strict comparison keeps keys of equal pitch in key order.
        for (; j > 0 && targetHz[key] < targetHz[sortedKey[j - 1]]; --j) sortedKey[j] = sortedKey[j - 1];
        sortedKey[j] = key;
    }
    for (int i = 0; i < 128; ++i) sortedHz[i] = targetHz[sortedKey[i]];
}

void Tuning::instrumentTo12Tet() {
    for (int k = 0; k < 128; ++k) {
        sortedKey[k] = k;
        sortedHz[k] = twelveTetHz(k);
        invInstrumentHz[k] = inv12TetHz[k];
    }
}

int Tuning::nearestInstrumentKey(double f) const {
    return sortedKey[findNearestIndex(sortedHz, 128, f)];
}

} // namespace midiclient
