/*
 * Keeps a macro's record and answers the questions that depend on its kind; the ratios themselves
 * are worked out elsewhere. Settings come from defaults, another macro or JSON, and the
 * constructors then give the record neutral run-time state and a random table drawn afresh, so a
 * copy does not repeat its source's random values. The draws come from one generator shared by the
 * process and guarded by its own mutex. A change of kind goes through setType, which also drops a
 * MIDI source the new kind does not accept.
 */
#include "tuning-source/macros/Macro.h"

#include "tuning-source/model/Primes.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zirade {

// ---- uniformRandom: L'Ecuyer's combined generator with a Bays-Durham shuffle ----

namespace {

constexpr int32_t kIM1 = 2147483563;
constexpr int32_t kIM2 = 2147483399;
constexpr int32_t kIA1 = 40014;
constexpr int32_t kIA2 = 40692;
constexpr int32_t kIQ1 = 53668;
constexpr int32_t kIQ2 = 52774;
constexpr int32_t kIR1 = 12211;
constexpr int32_t kIR2 = 3791;
constexpr int kNTab = 32;
// Divides a state of 1 to kIM1 - 1 into table indexes: 2147483562 / 67108862 gives 31, the last
// slot.
constexpr int32_t kNDiv = 1 + (kIM1 - 1) / kNTab;
constexpr double kAM = 1.0 / kIM1;
constexpr double kRandMax = 0.99999988;

struct RandomState {
    std::mutex mutex;
    // Zero or less means not seeded yet; the first draw then seeds from 1, so the sequence is the
    // same in every run.
    int32_t seed = 0;
    int32_t seed2 = 123456789;
    int32_t previous = 0;
    int32_t table[kNTab] = {};
};

RandomState& randomState() {
    static RandomState state;
    return state;
}

// Computes a * x mod m within 32 bits, given m = a * q + r with r < q and 0 < x < m. For x = 53668
// with the first constants, k is 1 and y is -12211, which adding m turns into 2147471352.
int32_t schrage(int32_t x, int32_t a, int32_t q, int32_t r, int32_t m) {
    int32_t k = x / q;
    int32_t y = a * (x - k * q) - k * r;
    return y < 0 ? y + m : y;
}

} // namespace

double uniformRandom() {
    RandomState& s = randomState();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.seed <= 0) {
        s.seed = std::max(-s.seed, 1);
        s.seed2 = s.seed;
        // Runs 40 steps: the first 8 are thrown away as warm-up and the other 32 fill the table
        // from the top down.
        for (int j = kNTab + 7; j >= 0; --j) {
            s.seed = schrage(s.seed, kIA1, kIQ1, kIR1, kIM1);
            if (j < kNTab)
                s.table[j] = s.seed;
        }
        s.previous = s.table[0];
    }
    s.seed = schrage(s.seed, kIA1, kIQ1, kIR1, kIM1);
    s.seed2 = schrage(s.seed2, kIA2, kIQ2, kIR2, kIM2);
    // The previous output picks the slot. Its old value must be used before the new seed
    // overwrites it.
    int j = s.previous / kNDiv;
    s.previous = s.table[j] - s.seed2;
    s.table[j] = s.seed;
    // Brings the difference back to at least 1, so the result is never 0.
    if (s.previous < 1)
        s.previous += kIM1 - 1;
    double u = kAM * s.previous;
    return u > kRandMax ? kRandMax : u;
}

double uniformRandomSigned() { return 2.0 * uniformRandom() - 1.0; }

// ---- note ranges ----

MacroNoteRange MacroNoteRange::unpack(int32_t value) {
    // Bits 0-6 hold low, 8-14 high, 16-22 channel + 1 and 24-30 rangeStart. Unsigned shifts keep
    // bit 31 from spreading.
    const uint32_t v = static_cast<uint32_t>(value);
    MacroNoteRange r;
    r.low = v & 0x7f;
    r.high = (v >> 8) & 0x7f;
    // Keeps high - low from going negative, which the limit on rangeStart relies on.
    if (r.high < r.low)
        r.high = r.low;
    r.channel = static_cast<int8_t>(static_cast<int>((v >> 16) & 0x7f) - 1);
    // With low 60 and high 72, a stored start of 20 becomes 12.
    r.rangeStart = std::min<uint8_t>((v >> 24) & 0x7f, static_cast<uint8_t>(r.high - r.low));
    r.lowestHeld = (v >> 23) & 1;
    r.relative = (v >> 31) & 1;
    return r;
}

// Low 60, high 72, channel -1 and no flags give 60 + 72 * 256 = 18492. Values are masked, not
// checked against each other as in unpack.
int32_t MacroNoteRange::pack() const {
    uint32_t v = (low & 0x7fu) | ((high & 0x7fu) << 8) | ((static_cast<uint32_t>(channel + 1) & 0x7fu) << 16) |
                 ((rangeStart & 0x7fu) << 24);
    if (lowestHeld)
        v |= 1u << 23;
    if (relative)
        v |= 1u << 31;
    return static_cast<int32_t>(v);
}

// ---- the record ----

Macro::Macro(int32_t kind) : type(kind), snapPrimes(kPrimeRowCount) {
    morphTargets.fill(1.0);
    refillRandomTable();
}

// Written out because the unique_ptr lists and the atomics cannot be copied by default. A setting
// added to the class must be added here too.
Macro::Macro(const Macro& o)
    : bypass(o.bypass), type(o.type), op(o.op), midiControl(o.midiControl), midiCC(o.midiCC), stepCC(o.stepCC),
      randomAmount(o.randomAmount), randomSteps(o.randomSteps), regenTrigger(o.regenTrigger),
      randomMode(o.randomMode), regenMidi(o.regenMidi), refFreqRange(o.refFreqRange), refFreqStep(o.refFreqStep),
      scaleMorphType(o.scaleMorphType), scaleMorphMode(o.scaleMorphMode), scaleMorphShift(o.scaleMorphShift),
      fixedScale(o.fixedScale), scaleIndex(o.scaleIndex), expandRange(o.expandRange),
      collapseRange(o.collapseRange), primeLimit(o.primeLimit), convertError(o.convertError),
      tenneyHeight(o.tenneyHeight), compoundLimit(o.compoundLimit), snappedRatios(o.snappedRatios),
      snapPrimes(o.snapPrimes), transposeType(o.transposeType), modIntervals(o.modIntervals),
      allowDrift(o.allowDrift), resetDriftTrigger(o.resetDriftTrigger), driftScale(o.driftScale),
      resetDriftMidi(o.resetDriftMidi), priority(o.priority), priorityNum(o.priorityNum),
      adjusterRange(o.adjusterRange), pickup(o.pickup), adjusterTemporary(o.adjusterTemporary) {
    // Each table is cloned, so the copies share nothing; null entries are dropped.
    for (const auto& m : o.stepMods)
        if (m)
            stepMods.push_back(std::make_unique<MacroStepMod>(*m));
    for (const auto& m : o.discreteStepMods)
        if (m)
            discreteStepMods.push_back(std::make_unique<MacroDiscreteStepMod>(*m));
    resetRuntime();
}

Macro::Macro(const JsonNode* json, int scaleCount, int stepBound, int version)
    : type(0), snapPrimes(kPrimeRowCount) {
    fromJson(json, scaleCount, stepBound, version);
    resetRuntime();
}

// The value -1 stands for no step and no control value yet, and 1.0 for no morph.
void Macro::resetRuntime() {
    driftOffset = 0;
    driftRatio = 1.0;
    adjusterStep = -1;
    previousAdjusterStep = -1;
    lastControlValue = -1.0f;
    morphTargets.fill(1.0);
    refillRandomTable();
}

void Macro::refillRandomTable() {
    for (double& v : randomTable)
        v = uniformRandomSigned();
}

namespace {

bool sourceAllowed(int32_t kind, int32_t source) {
    switch (kind) {
    case kMacroKindBend:
    case kMacroKindRandomise:
        return source != kMacroControlNotes;
    case kMacroKindSwitch:
    case kMacroKindTranspose:
        return source == 0 || source == 3 || source == 5;
    case kMacroKindRefFreqBend:
    case kMacroKindScaleMorph:
    case kMacroKindExpandContract:
    case kMacroKindSnapToRatio:
        return source != kMacroControlNotes && source != kMacroControlStepVelocity;
    case kMacroKindPriorityAdjuster:
        return source != kMacroControlVelocity && source != kMacroControlStepVelocity;
    case kMacroKindRefFreqStep:
        return source == 0 || source == 3;
    default:
        return true;
    }
}

} // namespace

void Macro::setType(int32_t kind) {
    // The old kind stays in type, so clearing bypass brings it back.
    if (kind < 0) {
        bypass = true;
        return;
    }
    bypass = false;
    type = kind;
    if (!sourceAllowed(kind, midiControl)) {
        midiControl = 0;
        midiCC = 0;
    }
}

bool isStepMacroKind(int32_t kind) { return kind == kMacroKindTranspose || kind == kMacroKindRefFreqStep; }

bool Macro::isStepKind() const { return isStepMacroKind(type); }

bool Macro::isDiscreteKind(bool switchAndTransposeOnly) const {
    if (type == kMacroKindSwitch || type == kMacroKindTranspose)
        return true;
    return !switchAndTransposeOnly && type == kMacroKindRefFreqStep;
}

bool Macro::hasAmount() const {
    switch (type) {
    case kMacroKindSwitch: case kMacroKindScaleMorph: case kMacroKindSnapToRatio: case kMacroKindTranspose: case kMacroKindRefFreqStep:
        return false;
    default:
        return true;
    }
}

bool Macro::matchesLearnedNumberHigh(int number) const {
    if (!isDiscreteKind(false))
        return false;
    // The number sits in bits 24-31 and a set bit 23 switches the match off. The default stepCC of
    // -1 has that bit set and matches nothing.
    const uint32_t v = static_cast<uint32_t>(stepCC);
    if (v & (1u << 23))
        return false;
    return static_cast<int>((v >> 24) & 0xff) == number;
}

bool Macro::matchesLearnedNumberLow(int number) const {
    if (!isDiscreteKind(false))
        return false;
    // Same scheme lower down: bits 8-15 and flag bit 7. A stepCC of 0x20002100 answers to 32 above
    // and to 33 here.
    const uint32_t v = static_cast<uint32_t>(stepCC);
    if (v & (1u << 7))
        return false;
    return static_cast<int>((v >> 8) & 0xff) == number;
}

// Counts tables, not steps: a table with three steps below the bound adds one.
int Macro::countStepsBelow(int bound) const {
    int n = 0;
    for (const auto& m : stepMods)
        if (m && std::any_of(m->steps.begin(), m->steps.end(), [bound](int32_t s) { return s < bound; }))
            ++n;
    return n;
}

int Macro::countItemsBelow(int bound) const {
    int n = 0;
    for (const auto& m : discreteStepMods)
        if (m && m->discreteStep < bound)
            ++n;
    return n;
}

} // namespace zirade
