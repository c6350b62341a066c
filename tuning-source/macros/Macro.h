// One live modifier of a tuning, driven by one plug-in parameter: its kind,
// MIDI source, every kind's settings and its per-step tables.
#pragma once

#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/TagNumbers.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct JsonNode;

namespace zirade {

class Scale;

// The kind decides which settings of the record are read. effectiveKind adds -1 for a bypassed
// macro; kNumMacroKinds is a count, not a kind.
enum MacroKind : int32_t {
    kMacroKindBend = 0,
    kMacroKindSwitch = 1,
    kMacroKindRandomise = 2,
    kMacroKindRefFreqBend = 3,
    kMacroKindScaleMorph = 4,
    kMacroKindExpandContract = 5,
    kMacroKindSnapToRatio = 6,
    kMacroKindTranspose = 7,
    kMacroKindPriorityAdjuster = 8,
    kMacroKindRefFreqStep = 9,
    kNumMacroKinds = 10
};

// Some checks compare these by number (isControllerLearnMode tests 3 and 4, sourceAllowed tests 0,
// 3 and 5), so renumbering must be carried through there.
enum MacroControlSource : int32_t {
    kMacroControlNone = 0,
    kMacroControlPitchBend = 1,
    kMacroControlPressure = 2,
    kMacroControlCC = 3,
    kMacroControlCC14 = 4,
    kMacroControlNotes = 5,
    kMacroControlOther = 6,
    kMacroControlVelocity = 7,
    kMacroControlStepVelocity = 8
};

// Entries in the random and morph tables. Steps at or past this size are not looked up and count
// as 1.0.
constexpr int kMacroTableSize = 2048;

// GUI tags of the macro settings.
enum MacroSettingTag : int {
    kMacroRefFreqRange = guiTag("kMacroRefFreqRange"),
    kMacroRefFreqStep = guiTag("kMacroRefFreqStep"),
    kMacroPAdjPriority = guiTag("kMacroPAdjPriority"),
    kMacroPAdjPriorityNum = guiTag("kMacroPAdjPriorityNum"),
    kMacroPAdjRange = guiTag("kMacroPAdjRange"),
    kMacroPAdjPickup = guiTag("kMacroPAdjPickup"),
    kMacroPAdjMode = guiTag("kMacroPAdjMode"),
    kMacroScaleMorphType = guiTag("kMacroScaleMorphType"),
    kMacroScaleMorphMode = guiTag("kMacroScaleMorphMode"),
    kMacroScaleMorphShift = guiTag("kMacroScaleMorphShift"),
    kMacroScaleMorphFixedScale = guiTag("kMacroScaleMorphFixedScale"),
    kMacroScaleMorphScale = guiTag("kMacroScaleMorphScale"),
    kMacroRandomRange = guiTag("kMacroRandomRange"),
    kMacroRandomMode = guiTag("kMacroRandomMode"),
    kMacroExpandRange = guiTag("kMacroExpandRange"),
    kMacroCollapseRange = guiTag("kMacroCollapseRange"),
    kMacroSnapPrimeLimit = guiTag("kMacroSnapPrimeLimit"),
    kMacroSnapError = guiTag("kMacroSnapError"),
    kMacroSnapTenneyHeight = guiTag("kMacroSnapTenneyHeight"),
    kMacroSnapCompoundLimit = guiTag("kMacroSnapCompoundLimit"),
    kMacroTransposeType = guiTag("kMacroTransposeType"),
    kMacroTransposeAdaptive = guiTag("kMacroTransposeAdaptive"),
    kMacroTransposeAllowDrift = guiTag("kMacroTransposeAllowDrift"),
    kMacroTransposeDriftScale = guiTag("kMacroTransposeDriftScale"),
    kMacroSnapPrimeTableMinExp = guiTag("kMacroSnapPrimeTableMinExp"),
    kMacroSnapPrimeTableMaxExp = guiTag("kMacroSnapPrimeTableMaxExp"),
    kSetupPrimeTableMinExp = guiTag("kSetupPrimeTableMinExp"),
    kSetupPrimeTableMaxExp = guiTag("kSetupPrimeTableMaxExp")
};
// 2 to the power 50 / 1200.
constexpr double kMacroDefaultSnapError = 1.029302236643492;  // 50 cents

// Process-wide generator of uniform values in (0, 0.99999988].
double uniformRandom();
// 2u - 1 for one draw.
double uniformRandomSigned();

// The ratio amountNum / amountDen for a set of zero-based steps. Where several of these name one
// step, the one later in the macro's list wins.
struct MacroStepMod {
    double amountNum = 1.0;
    double amountDen = 1.0;
    std::vector<int32_t> steps;
};

// For one step, a ratio for each plain parameter value from 0 to 127. An entry that is not set
// gives no ratio for that value.
struct MacroDiscreteStepMod {
    MacroDiscreteStepMod() { for (auto& v : values) v.clear(); }
    std::array<Ratio, 128> values;
    int32_t discreteStep = 1;
};

// Unpacked form of a note-range source number.
struct MacroNoteRange {
    uint8_t low = 0;
    uint8_t high = 0;
    // Packed as channel + 1, so -1 is stored as 0 and an all-zero number unpacks to these
    // defaults.
    int8_t channel = -1;
    // An offset from low; unpack limits it to high - low.
    uint8_t rangeStart = 0;
    bool relative = false;       // bit 31
    bool lowestHeld = false;     // bit 23

    static MacroNoteRange unpack(int32_t value);
    int32_t pack() const;
};

// Holds the settings of all kinds side by side, so switching kind and back loses none of them.
// Evaluation reads the settings of the current type and ignores the rest.
class Macro {
public:
    explicit Macro(int32_t kind);
    Macro(const Macro& other);
    Macro(const JsonNode* json, int scaleCount, int stepBound, int version);
    Macro& operator=(const Macro&) = delete;
    virtual ~Macro() = default;

    void setType(int32_t kind);
    int32_t effectiveKind() const { return bypass ? -1 : type; }
    bool isStepKind() const;
    bool isDiscreteKind(bool switchAndTransposeOnly) const;
    bool hasAmount() const;
    bool isControllerLearnMode() const { return midiControl == 3 || midiControl == 4; }
    bool matchesLearnedNumberHigh(int number) const;
    bool matchesLearnedNumberLow(int number) const;
    int countStepsBelow(int bound) const;
    int countItemsBelow(int bound) const;
    void refillRandomTable();

    // Settings by GUI tag.
    Ratio* intervalForTag(int tag);
    Ratio* setIntervalForTag(int tag, const Ratio& r);
    double getParameter(int tag) const;
    void setParameter(int tag, double value);
    double normalisedParameter(int tag) const;

    // Evaluation (MacroEvaluation.cpp).
    double lookupRatio(int step, int arg) const;
    double keyMorphTarget(int key) const;
    // multipliers: per degree for per-step morphs, per key for per-key morphs; none = 1.
    void computeMorphTargets(Scale& source, Scale& target, const std::vector<double>* multipliers);
    void onRegenTrigger(double value);
    // Expects the plain controller scale with its centre at 64, and returns true when the drift
    // was cleared.
    bool onDriftResetTrigger(int midiValue);
    // Whether the controller triggers above act on this macro: while they do,
    // they own its last control value.
    bool regenFollowsControl() const { return !bypass && type == kMacroKindRandomise && regenTrigger == 1; }
    bool driftResetFollowsControl() const {
        return !bypass && type == kMacroKindTranspose && transposeType >= 2 && allowDrift && resetDriftTrigger == 1;
    }

    JsonNode* toJson() const;
    void fromJson(const JsonNode* json, int scaleCount, int stepBound, int version);

    bool bypass = false;
    int32_t type = 0;
    // For the kinds with an amount: 0 applies the ratio, 1 its inverse, and 2 works both ways
    // around a parameter value of 0.5.
    int32_t op = 0;                 // "operator"
    int32_t midiControl = 0;
    int32_t midiCC = 0;
    // Two learned numbers with a disabling flag each; -1 sets both flags.
    int32_t stepCC = -1;
    // Order matters: the last list naming a step decides its ratio.
    std::vector<std::unique_ptr<MacroStepMod>> stepMods;
    std::vector<std::unique_ptr<MacroDiscreteStepMod>> discreteStepMods;
    Ratio randomAmount{1.0, 1.0};
    // Read when randomMode is 2, by Snap to Ratio as well as by Randomise.
    std::vector<int32_t> randomSteps;
    int32_t regenTrigger = 0;
    // Shared by Randomise and Snap to Ratio: 0 leaves the scale's last step alone, 1 takes every
    // step, 2 takes those in randomSteps.
    int32_t randomMode = 0;
    int32_t regenMidi = 0;
    // Values between -1 and 1 that scale the exponent of randomAmount, one per step.
    std::array<double, kMacroTableSize> randomTable{};
    Ratio refFreqRange{1.0, 1.0};
    Ratio refFreqStep{1.0, 1.0};
    int32_t scaleMorphType = 0;
    int32_t scaleMorphMode = 0;
    Ratio scaleMorphShift{1.0, 1.0};
    bool fixedScale = false;
    int32_t scaleIndex = 0;
    // Target over source, by step when scaleMorphType is 0 and by key when it is 1. The parameter
    // value becomes the exponent later, so moving it needs no new table.
    std::array<double, kMacroTableSize> morphTargets{};
    Ratio expandRange{1.0, 1.0};
    Ratio collapseRange{1.0, 1.0};
    int32_t primeLimit = 5;
    Ratio convertError{kMacroDefaultSnapError, 1.0};
    double tenneyHeight = 0.0;
    int32_t compoundLimit = 0;
    std::vector<Ratio> snappedRatios;
    std::vector<PrimeExponentRange> snapPrimes;  // row r: primeTable[r + 2]
    // 1 changes the steps alone and 2 the whole tuning alone. 0, 3 and 4 do both, with 3 rotating
    // the steps the opposite way.
    int32_t transposeType = 0;
    bool modIntervals = false;
    bool allowDrift = false;
    int32_t resetDriftTrigger = 0;
    int32_t driftScale = -3;
    int32_t resetDriftMidi = 0;
    // Written by the tuning computation, read by displays on other threads.
    std::atomic<int32_t> driftOffset{0};
    // The accumulated product of the small differences between modulations. It goes with
    // driftOffset, the offset in steps at which it was last brought up to date.
    std::atomic<double> driftRatio{1.0};
    int32_t priority = 0;
    int32_t priorityNum = 0;
    Ratio adjusterRange{1.0, 1.0};
    // When nonzero, the adjuster gives no ratio once lastControlValue holds a received value.
    int32_t pickup = 0;
    bool adjusterTemporary = false;
    int32_t adjusterStep = -1;
    int32_t previousAdjusterStep = -1;
    // Runs from 0 to 1 for the regenerate trigger and on the plain scale for the drift reset; -1
    // means none received.
    float lastControlValue = -1.0f;

private:
    void resetRuntime();
};

bool isStepMacroKind(int32_t kind);
bool isMacroIntervalTag(int tag, bool includeSnapError);
// The tags Macro::setParameter knows.
bool isMacroSettingTag(int tag);
bool isSnapIntegerTag(int tag);
double snapParamToNormalised(int tag, double value);
double snapParamFromNormalised(int tag, double x);
double macroIntervalToNormalised(const Ratio& r);
void clampMacroInterval(Ratio& dest, double num, double den);

} // namespace zirade
