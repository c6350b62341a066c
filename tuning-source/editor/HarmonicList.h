// The steps whose harmonics the graphs show and their harmonic records, kept
// up to date from the tuning-view refresh queue once per idle tick.
// Threading: the idle work only (the queue's consumer); the records are read by
// the graphs on the same thread. Scales are locked per access.
#pragma once

#include "tuning-source/editor/RefreshQueue.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/views/Harmonic.h"

#include <bitset>
#include <vector>

namespace zirade {

// What the refresh asks of the editor besides the active scale.
class HarmonicChoice {
public:
    virtual ~HarmonicChoice() = default;
    // A key mapped to the step is sounding.
    virtual bool isHeld(int step) const = 0;
    virtual bool hasTable() const = 0;
    // The tuning table has a row of the step selected.
    virtual bool isSelected(int step) const = 0;
};

struct HarmonicSettings {
    bool showPlayed = false;
    bool showSelected = false;
    bool octaveReduced = true;
    int harmonicType = 0; // 0 harmonics, 1 subharmonics, else both
};

// Bit n - 1 for every n up to 19 that is 1 or a prime.
std::bitset<99> primeHarmonicMask();

// The record's ratio: the step's ratio times (or, for a subharmonic, over)
// the harmonic number, folded into the period when octave-reduced. The
// caller holds the scale's lock.
void computeHarmonicRatio(Harmonic& record, const Scale& scale, bool octaveReduced);

class HarmonicList {
public:
    // records: the list the graphs were given; this object fills it.
    explicit HarmonicList(std::vector<Harmonic>& records) : records_(records) {}

    // Works off every queued command; true when the chosen steps or the
    // records may have changed (the graphs need the new marks). taken, when
    // given, receives the commands in the order they were dequeued.
    bool refresh(RefreshQueue& queue, const ScaleRef& scale, const HarmonicChoice& choice,
                 const HarmonicSettings& settings, const std::bitset<99>& mask,
                 std::vector<RefreshCommand>* taken = nullptr);

    const std::vector<int>& chosenSteps() const { return chosen_; }
    const std::vector<Harmonic>& records() const { return records_; }

private:
    void appendRecords(int step, int index, const Scale& scale, const HarmonicSettings& settings);
    void appendStep(int step, const Scale& scale, const HarmonicSettings& settings, const std::bitset<99>& mask);

    std::vector<int> chosen_;
    std::vector<Harmonic>& records_;
};

} // namespace zirade
