// The instrument-tuning record: the frequency wanted for each key, the
// instrument's present tuning (sorted, and as inverse frequencies) and the
// inverse 12-TET table. Audio thread only.
#pragma once

#include <cstdint>

namespace midiclient {

class Tuning {
public:
    Tuning();
    virtual ~Tuning() = default;

    // Stores f for key, or the key's 12-TET frequency when f is not finite or not above 0.
    void setTarget(int key, double f);
    // The instrument now plays targetHz / plain 12-TET.
    void instrumentToTarget();
    void instrumentTo12Tet();
    // The key whose present instrument pitch is nearest to f (a tie goes low).
    int nearestInstrumentKey(double f) const;

    double targetHz[128];
    double sortedHz[128];
    int32_t sortedKey[128];
    double invInstrumentHz[128];
    double inv12TetHz[128];
};

} // namespace midiclient
