// One harmonic or subharmonic the graphs mark at a scale step. The editor keeps
// the list sorted by ratio; views read it on the GUI or render thread.
#pragma once

namespace zirade {

struct Harmonic {
    int index = -1; // the harmonic is index + 1
    int step = -1;
    double num = 1.0;
    double den = 1.0;
    int kind = 0; // 0 harmonic, 1 subharmonic
};

} // namespace zirade
