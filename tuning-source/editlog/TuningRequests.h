// What the entry handlers ask of the tuning pipeline: an update now, an
// update entry pushed, and a re-snap of macro ratios. Called while an entry
// is applied, under the edit-log mutex.
#pragma once

namespace zirade {

class TuningRequests {
public:
    virtual ~TuningRequests() = default;

    virtual void updateTuning(bool fullRecompute) = 0;
    virtual void postTuningUpdate() = 0;
    // scale -2: the active scale, -1: the global list; macro and step -1: all.
    virtual void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) = 0;
};

} // namespace zirade
