// JSON object of one macro.
#include "tuning-source/macros/Macro.h"

#include "tuning-source/model/ModelJson.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zirade {

using namespace modeljson;

namespace {

// Upper bound for primeLimit on load; one less than the table size because the limit is a
// zero-based index.
constexpr int kLastPrimeIndex = kPrimeTableSize - 1;

// Leaves a key out when its value equals skip. The skip value must match the fallback fromJson
// uses for the same key, or an omitted value would load as something else. The comparison is
// exact, so even a tiny deviation from the default is written.
void addIfNot(JsonNode* o, const char* key, double v, double skip) {
    if (v != skip)
        addNumber(o, key, v);
}

// The returned node is still detached; the caller has to attach it to a parent. An empty list
// gives an empty array, not a missing one.
JsonNode* stepArray(const std::vector<int32_t>& steps) {
    JsonNode* a = jsonCreateArray();
    for (int32_t s : steps)
        jsonAddItemToArray(a, jsonCreateNumber(s));
    return a;
}

// Steps of an array below the bound (when the bound is not negative).
std::vector<int32_t> readSteps(const JsonNode* array, int stepBound) {
    // Only the upper end is checked, so with a bound of 12 a step of 12 is dropped while 11 and
    // negative steps stay. Order and duplicates are kept.
    std::vector<int32_t> out;
    if (jsonKind(array) != JsonArray)
        return out;
    for (const JsonNode* n = array->child; n; n = n->next) {
        // Skipped entries leave no gap, so positions in the result can differ from those in the
        // array.
        if (!isNumber(n))
            continue;
        int s = toInt(n, 0);
        if (stepBound >= 0 && s >= stepBound)
            continue;
        out.push_back(s);
    }
    return out;
}

// Compares with a freshly constructed range, the same value fromJson fills every row with, so a
// row left out by this test comes back unchanged.
bool isDefaultRow(const PrimeExponentRange& r) { return !r.differs(PrimeExponentRange()); }

} // namespace

// Builds a sparse object: most fields appear only when they differ from their load defaults.
// Run-time state such as the morph targets, the drift offset and ratio and the last control value
// is not stored; fromJson resets it instead.
JsonNode* Macro::toJson() const {
    JsonNode* o = jsonCreateObject();
    if (bypass)
        addTrue(o, "bypass");
    addIfNot(o, "type", type, 0);
    addIfNot(o, "operator", op, 0);
    addIfNot(o, "midiControl", midiControl, 0);
    addIfNot(o, "midiCC", midiCC, 0);
    // The default here is -1, so a stepCC of 0 is a real setting and gets written.
    addIfNot(o, "stepCC", stepCC, -1);
    if (!stepMods.empty()) {
        JsonNode* a = jsonCreateArray();
        for (const auto& m : stepMods) {
            if (!m)
                continue;
            JsonNode* e = jsonCreateObject();
            jsonAddItemToObject(e, "steps", stepArray(m->steps));
            // Each half of a ratio is skipped on its own: 3/1 stores only amountNum, 1/2 only
            // amountDen, and the absent half loads as 1.
            addIfNot(e, "amountNum", m->amountNum, 1);
            addIfNot(e, "amountDen", m->amountDen, 1);
            jsonAddItemToArray(a, e);
        }
        jsonAddItemToObject(o, "stepMods", a);
    }
    if (!discreteStepMods.empty()) {
        JsonNode* a = jsonCreateArray();
        for (const auto& m : discreteStepMods) {
            if (!m)
                continue;
            JsonNode* e = jsonCreateObject();
            // Written unconditionally, because fromJson drops an entry that has no numeric
            // discreteStep.
            addNumber(e, "discreteStep", m->discreteStep);
            JsonNode* vals = jsonCreateArray();
            for (const Ratio& r : m->values) {
                // Every value gets an object, empty for 1/1, since the position in the array is
                // the value's index. Leaving out the first of 1/1, 3/2 would move 3/2 to index 0.
                JsonNode* v = jsonCreateObject();
                addIfNot(v, "num", r.num, 1);
                addIfNot(v, "den", r.den, 1);
                jsonAddItemToArray(vals, v);
            }
            jsonAddItemToObject(e, "discreteVals", vals);
            jsonAddItemToArray(a, e);
        }
        jsonAddItemToObject(o, "discreteStepMods", a);
    }
    JsonNode* rnd = jsonCreateObject();
    jsonAddItemToObject(rnd, "steps", stepArray(randomSteps));
    addIfNot(rnd, "amountNum", randomAmount.num, 1);
    addIfNot(rnd, "amountDen", randomAmount.den, 1);
    jsonAddItemToObject(o, "randomMod", rnd);
    addIfNot(o, "regenTrigger", regenTrigger, 0);
    addIfNot(o, "regenMidi", regenMidi, 0);
    addIfNot(o, "randomMode", randomMode, 0);
    addIfNot(o, "refFreqRangeNum", refFreqRange.num, 1);
    addIfNot(o, "refFreqRangeDen", refFreqRange.den, 1);
    addIfNot(o, "refFreqStepNum", refFreqStep.num, 1);
    addIfNot(o, "refFreqStepDen", refFreqStep.den, 1);
    addIfNot(o, "scaleMorphType", scaleMorphType, 0);
    addIfNot(o, "scaleMorphMode", scaleMorphMode, 0);
    addIfNot(o, "scaleMorphShiftNum", scaleMorphShift.num, 1);
    addIfNot(o, "scaleMorphShiftDen", scaleMorphShift.den, 1);
    if (fixedScale)
        addTrue(o, "fixedScale");
    addIfNot(o, "scaleIndex", scaleIndex, 0);
    addIfNot(o, "expandRangeNum", expandRange.num, 1);
    addIfNot(o, "expandRangeDen", expandRange.den, 1);
    addIfNot(o, "collapseRangeNum", collapseRange.num, 1);
    addIfNot(o, "collapseRangeDen", collapseRange.den, 1);
    addIfNot(o, "primeLimit", primeLimit, 5);
    addIfNot(o, "convertErrorNum", convertError.num, kMacroDefaultSnapError);
    addIfNot(o, "convertErrorDen", convertError.den, 1);
    addIfNot(o, "tenneyHeight", tenneyHeight, 0);
    addIfNot(o, "compoundLimit", compoundLimit, 0);
    // Changed rows are stored under their index as key, so if only row 3 differs the object holds
    // the single key "3". With no changed row the whole object is omitted.
    if (std::any_of(snapPrimes.begin(), snapPrimes.end(), [](const auto& r) { return !isDefaultRow(r); })) {
        JsonNode* rows = jsonCreateObject();
        for (size_t i = 0; i < snapPrimes.size(); ++i)
            if (!isDefaultRow(snapPrimes[i]))
                jsonAddItemToObject(rows, std::to_string(i).c_str(), snapPrimes[i].toJson());
        jsonAddItemToObject(o, "snapPrimes", rows);
    }
    addIfNot(o, "transposeType", transposeType, 0);
    if (modIntervals)
        addTrue(o, "modIntervals");
    if (allowDrift)
        addTrue(o, "allowDrift");
    addIfNot(o, "resetDriftTrigger", resetDriftTrigger, 0);
    addIfNot(o, "resetDriftMidi", resetDriftMidi, 0);
    addIfNot(o, "driftScale", driftScale, -3);
    addIfNot(o, "priority", priority, 0);
    addIfNot(o, "priorityNum", priorityNum, 0);
    addIfNot(o, "adjusterRangeNum", adjusterRange.num, 1);
    addIfNot(o, "adjusterRangeDen", adjusterRange.den, 1);
    addIfNot(o, "pickup", pickup, 0);
    if (adjusterTemporary)
        addTrue(o, "adjusterTemporary");
    return o;
}

// Overwrites the macro in place; missing keys take their defaults, so nothing of the previous
// contents survives in the fields read here. A negative stepBound turns off the step filter, and
// scaleCount limits the two scale indices. Some fields depend on earlier ones: type must be read
// before randomMode, and adjusterTemporary before pickup is checked.
void Macro::fromJson(const JsonNode* json, int scaleCount, int stepBound, int version) {
    stepMods.clear();
    discreteStepMods.clear();
    randomSteps.clear();
    morphTargets.fill(1.0);
    refillRandomTable();
    // Must run before the stored rows are read: it supplies the defaults for omitted rows and the
    // size their indices are checked against.
    snapPrimes.assign(kPrimeRowCount, PrimeExponentRange());
    driftOffset = 0;
    driftRatio = 1.0;
    lastControlValue = -1.0f;

    bypass = getTruth(json, "bypass", false);
    type = getInt(json, "type", 0);
    // Comes after bypass is read, so the forced bypass overrides the stored flag.
    if (type < 0 || type >= kNumMacroKinds) {
        // An unknown kind loads as a bypassed Bend.
        bypass = true;
        type = kMacroKindBend;
    }
    op = getInt(json, "operator", 0);
    midiControl = getInt(json, "midiControl", 0);
    midiCC = getInt(json, "midiCC", 0);
    stepCC = getInt(json, "stepCC", -1);

    const JsonNode* mods = item(json, "stepMods");
    if (jsonKind(mods) == JsonArray) {
        for (const JsonNode* e = mods->child; e; e = e->next) {
            auto m = std::make_unique<MacroStepMod>();
            m->steps = readSteps(item(e, "steps"), stepBound);
            // A modifier left without steps is dropped, for example steps 7 and 9 with a bound of
            // 7.
            if (m->steps.empty())
                continue;
            m->amountNum = getDouble(e, "amountNum", 1.0);
            m->amountDen = getDouble(e, "amountDen", 1.0);
            // Works on the numerator and denominator together, so both have to be read first.
            clampRatioToRange(m->amountNum, m->amountDen);
            stepMods.push_back(std::move(m));
        }
    }
    const JsonNode* discrete = item(json, "discreteStepMods");
    if (jsonKind(discrete) == JsonArray) {
        for (const JsonNode* e = discrete->child; e; e = e->next) {
            const JsonNode* step = item(e, "discreteStep");
            if (!isNumber(step))
                continue;
            int s = toInt(step, 0);
            if (stepBound >= 0 && s >= stepBound)
                continue;
            auto m = std::make_unique<MacroDiscreteStepMod>();
            m->discreteStep = s;
            const JsonNode* vals = item(e, "discreteVals");
            // The index advances for each child, whatever it contains, which keeps values at their
            // stored positions. Reading stops after 128; a shorter array leaves the remaining
            // values as constructed.
            int i = 0;
            if (jsonKind(vals) == JsonArray)
                for (const JsonNode* v = vals->child; v && i < 128; v = v->next, ++i)
                    m->values[i] = Ratio(getDouble(v, "num", 1.0), getDouble(v, "den", 1.0));
            discreteStepMods.push_back(std::move(m));
        }
    }
    const JsonNode* rnd = item(json, "randomMod");
    randomSteps = readSteps(item(rnd, "steps"), stepBound);
    randomAmount = Ratio(getDouble(rnd, "amountNum", 1.0), getDouble(rnd, "amountDen", 1.0));

    regenTrigger = getInt(json, "regenTrigger", 0);
    regenMidi = getInt(json, "regenMidi", 0);
    randomMode = getInt(json, "randomMode", 0);
    // For a nonzero version below 105, this kind gets mode 1 whatever the file says: 104 is
    // overridden, while 105 and 0 keep the stored mode.
    if (version != 0 && version < 105 && type == kMacroKindSnapToRatio)
        randomMode = 1;

    refFreqRange = Ratio(getDouble(json, "refFreqRangeNum", 1.0), getDouble(json, "refFreqRangeDen", 1.0));
    refFreqStep = Ratio(getDouble(json, "refFreqStepNum", 1.0), getDouble(json, "refFreqStepDen", 1.0));
    scaleMorphType = getInt(json, "scaleMorphType", 0);
    scaleMorphMode = getInt(json, "scaleMorphMode", 0);
    scaleMorphShift =
        Ratio(getDouble(json, "scaleMorphShiftNum", 1.0), getDouble(json, "scaleMorphShiftDen", 1.0));
    fixedScale = getTruth(json, "fixedScale", false);
    // With 4 scales a stored 9 becomes 3. When scaleCount is zero or negative, only the lower
    // limit of 0 applies.
    scaleIndex = std::max(getInt(json, "scaleIndex", 0), 0);
    if (scaleCount > 0)
        scaleIndex = std::min(scaleIndex, scaleCount - 1);
    expandRange = Ratio(getDouble(json, "expandRangeNum", 1.0), getDouble(json, "expandRangeDen", 1.0));
    collapseRange = Ratio(getDouble(json, "collapseRangeNum", 1.0), getDouble(json, "collapseRangeDen", 1.0));
    // An index into the prime table.
    primeLimit = std::clamp(getInt(json, "primeLimit", 5), 2, kLastPrimeIndex);
    convertError =
        Ratio(getDouble(json, "convertErrorNum", kMacroDefaultSnapError), getDouble(json, "convertErrorDen", 1.0));
    tenneyHeight = getDouble(json, "tenneyHeight", 0.0);
    compoundLimit = getInt(json, "compoundLimit", 0);

    const JsonNode* rows = item(json, "snapPrimes");
    if (jsonKind(rows) == JsonObject) {
        for (const JsonNode* r = rows->child; r; r = r->next) {
            if (!r->key)
                continue;
            long index = std::strtol(r->key, nullptr, 10);
            // Checked before indexing, so rows beyond the table are ignored.
            if (index < 0 || index >= static_cast<long>(snapPrimes.size()))
                continue;
            snapPrimes[index].fromJson(r);
        }
    }

    transposeType = getInt(json, "transposeType", 0);
    modIntervals = getTruth(json, "modIntervals", false);
    allowDrift = getTruth(json, "allowDrift", false);
    resetDriftTrigger = getInt(json, "resetDriftTrigger", 0);
    resetDriftMidi = getInt(json, "resetDriftMidi", 0);
    // Negative values down to -3 are valid here, unlike for scaleIndex. The upper limit therefore
    // also applies with zero scales: a stored 6 becomes 3 with 4 scales and -1 with none. A
    // negative scaleCount leaves the upper end open.
    driftScale = std::max(getInt(json, "driftScale", -3), -3);
    if (scaleCount >= 0)
        driftScale = std::min(driftScale, scaleCount - 1);
    priority = getInt(json, "priority", 0);
    priorityNum = getInt(json, "priorityNum", 0);
    adjusterRange = Ratio(getDouble(json, "adjusterRangeNum", 1.0), getDouble(json, "adjusterRangeDen", 1.0));
    adjusterTemporary = getTruth(json, "adjusterTemporary", false);
    pickup = getInt(json, "pickup", 0);
    // Pickup 2 is kept only together with adjusterTemporary; otherwise it falls back to 0. Other
    // values pass unchanged.
    if (pickup == 2 && !adjusterTemporary)
        pickup = 0;
}

} // namespace zirade
