/*
 * Carries edits of a single scale's settings through the edit log as small value records, one
 * struct per kind. Each names its scale by list index, so it refers to whatever scale stands at
 * that index when it is applied. A handler reads the matching struct, pushes an entry with the old
 * values as the inverse, and then changes the scale. Where old numbers alone could not bring the
 * scale back, the step-count and map entries also hold a whole copy of it.
 */
#pragma once

#include "tuning-source/editlog/EDLKinds.h"

#include <memory>
#include <string>

namespace zirade {

// A forward declaration is enough, because the entries hold a Scale only through shared_ptr, which
// can be copied and destroyed with an incomplete type.
class Scale;

// Step count, map, tonic link, reference, period and step ratio of a scale
// (kinds 12 to 18). update: 1 apply the values, 0 record only.

struct StepsEDLEntry : EDLEntry {
    StepsEDLEntry(int32_t scale, int32_t numSteps, uint8_t update)
        : EDLEntry(EDLKind::kSteps, 0), scale(scale), numSteps(numSteps), update(update) {}
    std::string describeText() const override;
    int32_t scale;
    // Applied only from 1 to kMaxScaleSize.
    int32_t numSteps;  // period step included
    uint8_t update;
    // Only on an inverse (never in JSON): the whole scale from before a change that dropped
    // map entries; applying the entry puts this copy back instead of resizing.
    std::shared_ptr<const Scale> image;
};

struct MapEDLEntry : EDLEntry {
    MapEDLEntry(int32_t scale, int32_t size, int32_t start, uint8_t update)
        : EDLEntry(EDLKind::kMap, 0), scale(scale), size(size), start(start), update(update) {}
    // A copied entry shares the image instead of duplicating the scale.
    MapEDLEntry(const MapEDLEntry&) = default;
    std::string describeText() const override;
    int32_t scale;
    // If both fields are -1 or match the scale, applying the entry still records an inverse but
    // changes nothing.
    int32_t size;   // -1 keeps it
    int32_t start;  // -1 keeps it
    uint8_t update;
    // Used only when size or start differs from the scale's present map.
    std::shared_ptr<const Scale> image;  // as for kind 12
};

// Has no update flag: this kind is always applied, never just recorded.
struct TonicLinkEDLEntry : EDLEntry {
    TonicLinkEDLEntry(int32_t scale, uint8_t linked) : EDLEntry(EDLKind::kTonicLink, 1), scale(scale), linked(linked) {}
    std::string describeText() const override;
    int32_t scale;
    // Any nonzero value links; inverses write 0 or 1.
    uint8_t linked;
};

struct RefFreqEDLEntry : EDLEntry {
    RefFreqEDLEntry(int32_t scale, double freq, uint8_t update)
        : EDLEntry(EDLKind::kRefFreq, 1), scale(scale), freq(freq), update(update) {}
    std::string describeText() const override;
    int32_t scale;
    double freq;
    uint8_t update;
};

struct RefKeyEDLEntry : EDLEntry {
    RefKeyEDLEntry(int32_t scale, int32_t noteNum, uint8_t update)
        : EDLEntry(EDLKind::kRefKey, 1), scale(scale), noteNum(noteNum), update(update) {}
    RefKeyEDLEntry(const RefKeyEDLEntry&) = default;
    std::string describeText() const override;
    int32_t scale;
    // To be applied, it must be a key that plays some step of the scale.
    int32_t noteNum;
    uint8_t update;
};

struct PeriodEDLEntry : EDLEntry {
    PeriodEDLEntry(int32_t scale, double num, double den, uint8_t update)
        : EDLEntry(EDLKind::kPeriod, 1), scale(scale), num(num), den(den), update(update) {}
    std::string describeText() const override;
    int32_t scale;
    // Numerator and denominator stay separate, so undo brings back the same pair, say 3/2, and not
    // just the quotient 1.5.
    double num;
    double den;
    uint8_t update;
};

struct RatioEDLEntry : EDLEntry {
    RatioEDLEntry(int32_t ratioIndex, double num, double den, uint8_t update, int32_t step)
        : EDLEntry(EDLKind::kRatio, 1), ratioIndex(ratioIndex), num(num), den(den), update(update), step(step) {}
    std::string describeText() const override;
    int32_t ratioIndex;  // the scale's index in the list
    double num;
    double den;
    uint8_t update;
    int32_t step;  // size - 1 is the period
};

// The caller owns the returned entry, and the handlers move theirs into the undo list.
std::unique_ptr<StepsEDLEntry> makeStepsEDLEntry(int32_t scale, int32_t numSteps, uint8_t update);
std::unique_ptr<StepsEDLEntry> makeStepsEDLEntryWithSourceId(int32_t scale, int32_t numSteps, uint8_t update);
std::unique_ptr<MapEDLEntry> makeMapEDLEntry(int32_t scale, int32_t size, int32_t start, uint8_t update);
std::unique_ptr<MapEDLEntry> makeMapEDLEntryWithSourceId(int32_t scale, int32_t size, int32_t start, uint8_t update);
std::unique_ptr<MapEDLEntry> makeMapEDLEntryNoUpdate(int32_t scale, int32_t size, int32_t start);
std::unique_ptr<TonicLinkEDLEntry> makeTonicLinkEDLEntry(int32_t scale, uint8_t linked);
std::unique_ptr<TonicLinkEDLEntry> makeTonicLinkEDLEntryWithSourceId(int32_t scale, uint8_t linked);
std::unique_ptr<RefFreqEDLEntry> makeRefFreqEDLEntry(int32_t scale, double freq, uint8_t update);
std::unique_ptr<RefKeyEDLEntry> makeRefKeyEDLEntry(int32_t scale, int32_t noteNum, uint8_t update);
std::unique_ptr<RefKeyEDLEntry> makeRefKeyEDLEntryNoUpdate(int32_t scale, int32_t noteNum);
std::unique_ptr<PeriodEDLEntry> makePeriodEDLEntry(int32_t scale, double num, double den, uint8_t update);
std::unique_ptr<RatioEDLEntry> makeRatioEDLEntry(int32_t ratioIndex, double num, double den, uint8_t update,
                                                 int32_t step);

} // namespace zirade
