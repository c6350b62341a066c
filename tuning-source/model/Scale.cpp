/*
 * Holds the editing core of one scale: a working definition, the saved copy it is compared with,
 * and tables derived from the working one. Setters change the definition and then call refresh,
 * which recomputes frequencies, mapped keys and the step table and notifies the owner as its bits
 * ask; with recalc false the caller must do that later. The modified flags come from comparing the
 * working and saved definitions. While a generator drives the steps, the definition from before
 * lies in scaleCache_, and its presence is what marks creator mode. Flag and cache changes also
 * raise one counter shared by all scales.
 */
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace zirade {

namespace {

int compareDoubles(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Shared by all scales. It only tells that some mark changed, not which scale or which way, so
// readers compare it with the value they last saw.
std::atomic<uint64_t> marksChanges{0};

} // namespace

Scale::Scale(ScaleOwner* owner, LIMConvertProvider converter, ScaleCreatorTable* creators)
    : MacroController(kScaleMacro0, owner ? owner->macroHost() : nullptr), owner_(owner),
      converter_(std::move(converter)), creators_(creators) {
    scaleDef.name = "New scale";
    scaleDef.description.clear();
    scaleDef.steps.resize(kMaxScaleSize);
    // Copied after the resize, so both definitions start with the same number of steps and compare
    // as unmodified.
    saved_ = scaleDef;
    for (int i = 0; i < kDisplayOrderRows; ++i)
        displayOrder_[i] = i;
    // Reads creators_, so the table pointer must be set by now. A null table gives zero groups and
    // an empty value list.
    rebuildCreatorParamValues();
    // Neither the edit notice nor the graph notice is requested, so the owner gets no call through
    // refresh about a scale still under construction.
    refresh(kRefreshStepTable | kRefreshMappedKeys | kRefreshSilent);
}

// The mutex cannot be copied and starts unlocked, and the cache is cloned because each scale owns
// its own. Owner and creator table are plain pointers shared with the source. The list is kept by
// hand: a member left out, such as the modified flags, starts from its in-class default, so a new
// field must be added here to be copied.
Scale::Scale(const Scale& other)
    : std::recursive_mutex(), MacroController(other), scaleDef(other.scaleDef), owner_(other.owner_),
      saved_(other.saved_),
      scaleCache_(other.scaleCache_ ? std::make_unique<ScaleDefinition>(*other.scaleCache_) : nullptr),
      sourcePath_(other.sourcePath_), converter_(other.converter_), tonicLinked_(other.tonicLinked_),
      sortUp_(other.sortUp_), sortedFrequencies_(other.sortedFrequencies_), stepTable_(other.stepTable_),
      stepTableUsed_(other.stepTableUsed_),
      displayOrder_(other.displayOrder_), displayHarmonics_(other.displayHarmonics_), sortMode_(other.sortMode_),
      mappedKeys_(other.mappedKeys_), mappingFrozen_(other.mappingFrozen_), autoMappingTag_(other.autoMappingTag_),
      autoMappingNumOctaves_(other.autoMappingNumOctaves_), chordMem_(other.chordMem_),
      scaleCreator_(other.scaleCreator_), creatorValues_(other.creatorValues_), creators_(other.creators_),
      scaleCreatorMode_(other.scaleCreatorMode_), generators_(other.generators_), overlapX_(other.overlapX_),
      overlapY_(other.overlapY_) {}

Scale::~Scale() = default;

uint64_t Scale::marksCount() { return marksChanges.load(std::memory_order_acquire); }

void Scale::setTuningFlag(bool on) {
    // Returning early keeps the counter still when nothing changed, so readers do not redo their
    // marks for it.
    if (tuningModified_ == on)
        return;
    tuningModified_ = on;
    marksChanges.fetch_add(1, std::memory_order_acq_rel);
}

void Scale::setMappingFlag(bool on) {
    if (mappingModified_ == on)
        return;
    mappingModified_ = on;
    marksChanges.fetch_add(1, std::memory_order_acq_rel);
}

void Scale::setScaleCache(std::unique_ptr<ScaleDefinition> cache) {
    const bool had = scaleCache_ != nullptr;
    scaleCache_ = std::move(cache);
    // Only the cache appearing or disappearing counts. Swapping one definition for another leaves
    // creator mode on and the marks as they were.
    if (had != (scaleCache_ != nullptr))
        marksChanges.fetch_add(1, std::memory_order_acq_rel);
}

// ---- derived data and notices ----

ScaleStep& Scale::slot(int index) {
    // Grows the list on demand, so a reference from an earlier call may dangle after this one.
    // Callers must have ruled out a negative index.
    if (index >= static_cast<int>(scaleDef.steps.size()))
        scaleDef.steps.resize(index + 1);
    return scaleDef.steps[index];
}

void Scale::notifyGraph() {
    if (owner_)
        owner_->postGraphUpdate(this);
}

void Scale::notifyEdited() {
    if (owner_)
        owner_->scaleEdited(this);
}

void Scale::rebuildSortedFrequencies() {
    const auto less = [](double a, double b) { return compareDoubles(a, b) < 0; };
    // Most maps rise with the keys: then the copy is sorted already.
    const std::array<double, kNumKeys>& f = scaleDef.frequencies;
    bool sorted = true;
    sortedFrequencies_[0] = f[0];
    for (int k = 1; k < kNumKeys; ++k) {
        sortedFrequencies_[k] = f[k];
        // Gathered without a branch while copying. One falling pair anywhere, as a map that jumps
        // back down gives, clears it and leads to the full sort.
        sorted &= !less(f[k], f[k - 1]);
    }
    if (!sorted)
        std::sort(sortedFrequencies_.begin(), sortedFrequencies_.end(), less);
}

// Fills n + 1 entries: 1/1 first, the period last and the steps between, sorted afterwards because
// steps may be stored in any order. Going from 12 steps to 7, the table had 13 used entries, so 8
// to 12 are zeroed; when the size grows the range is empty.
void Scale::rebuildStepTable() {
    const int n = scaleDef.octsize;
    // Entries past the used ones stay 0; only those a larger size left are cleared.
    std::fill(stepTable_.begin() + n + 1, stepTable_.begin() + std::max(n + 1, stepTableUsed_), 0.0);
    stepTableUsed_ = n + 1;
    stepTable_[0] = 1.0;
    for (int s = 1; s < n; ++s)
        stepTable_[s] = scaleDef.stepRatio(s);
    stepTable_[n] = scaleDef.period.value();
    const auto less = [](double a, double b) { return compareDoubles(a, b) < 0; };
    if (!std::is_sorted(stepTable_.begin(), stepTable_.begin() + n + 1, less))
        std::sort(stepTable_.begin(), stepTable_.begin() + n + 1, less);
}

void Scale::rebuildMappedKeys() {
    const int m = scaleDef.mapsize;
    // A map size outside 1..kNumKeys reaches no key, and returning here also keeps a zero out of
    // the modulo below.
    if (m < 1 || m > kNumKeys) {
        mappedKeys_.clear();
        return;
    }
    // The slot of key k, stepped along with k instead of divided out per key.
    std::array<int, kNumKeys> keys;
    int count = 0;
    // The slot of key 0. With tonickey 62 and 12 slots it is 10, and stepping on from there key 62
    // lands on slot 0.
    int slot = floorMod(-scaleDef.tonickey, m);
    for (int k = 0; k < kNumKeys; ++k) {
        keys[count] = k;
        // The key is written in any case but the count moves only for a mapped slot, so the next
        // key overwrites an unmapped one.
        count += scaleDef.mapping[slot] >= 0;
        if (++slot == m)
            slot = 0;
    }
    mappedKeys_.assign(keys.begin(), keys.begin() + count);
}

void Scale::refresh(uint32_t what) {
    // Comes first because the sorted copy below is taken from these frequencies.
    if (what & kRefreshFrequencies)
        scaleDef.computeFrequencies();
    // Before the notices: the graph snapshot reads the mapped keys.
    if (what & kRefreshMappedKeys)
        rebuildMappedKeys();
    if (what & kRefreshGraph)
        notifyGraph();
    if (what & kRefreshStepTable)
        rebuildStepTable();
    // Runs on each call, even without the frequency bit, so the sorted copy cannot lag behind the
    // definition after a refresh.
    rebuildSortedFrequencies();
    if (what & kRefreshSortOrder)
        setSortOrder(sortMode_, sortUp_);
    if (!(what & kRefreshSilent))
        notifyEdited();
    if (what & kRefreshTuningModified)
        updateTuningModified();
    if (what & kRefreshPitchSort)
        checkPitchSort();
}

void Scale::recalculate() {
    // Regenerates without its own refresh, so the one below covers both and the owner is notified
    // once.
    if (hasScaleCache())
        regenerateFromCreator(false, true, false);
    refresh(kStepsEdited);
}

void Scale::updateFrequencies(bool rebuildStepTable_, bool notifyGraph_) {
    uint32_t what = kRefreshFrequencies;
    // The graph notice goes out only together with the step table; notifyGraph_ has no effect
    // alone.
    if (rebuildStepTable_)
        what |= kRefreshStepTable | (notifyGraph_ ? kRefreshGraph : 0u);
    refresh(what);
}

// ---- read access ----

double Scale::noteFrequency(int key) const {
    if (key < 0 || key >= kNumKeys)
        return kDefaultTonicFreq;
    return scaleDef.frequencies[key];
}

double Scale::stepValue(int index) const { return stepNum(index) / stepDen(index); }

double Scale::stepNum(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return 1.0;
    // The last row stands for the period, which is kept outside the steps list. With 12 steps,
    // index 11 reads the period whatever steps[11] holds.
    if (index == scaleDef.octsize - 1)
        return scaleDef.period.num;
    return index < static_cast<int>(scaleDef.steps.size()) ? scaleDef.steps[index].num : 1.0;
}

double Scale::stepDen(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return 1.0;
    if (index == scaleDef.octsize - 1)
        return scaleDef.period.den;
    return index < static_cast<int>(scaleDef.steps.size()) ? scaleDef.steps[index].den : 1.0;
}

bool Scale::isStepIntegral(int index) const {
    return isIntegerValue(stepNum(index)) && isIntegerValue(stepDen(index));
}

double Scale::stepNormalized(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return 0.5;
    return Ratio(stepNum(index), stepDen(index)).toNormalized();
}

double Scale::savedStepNum(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return 1.0;
    // The period row is found with the current size, not the saved one, so that it lines up with
    // the row stepNum shows. With 7 steps now and 12 saved, index 6 gives the saved period.
    if (index == scaleDef.octsize - 1)
        return saved_.period.num;
    return index < static_cast<int>(saved_.steps.size()) ? saved_.steps[index].num : 1.0;
}

double Scale::savedStepDen(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return 1.0;
    if (index == scaleDef.octsize - 1)
        return saved_.period.den;
    return index < static_cast<int>(saved_.steps.size()) ? saved_.steps[index].den : 1.0;
}

double Scale::savedStepNormalized(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return 0.5;
    return Ratio(savedStepNum(index), savedStepDen(index)).toNormalized();
}

double Scale::stepFrequency(int k) const {
    const int n = scaleDef.octsize;
    // Step 0 is the tonic itself, and numbers outside the scale fall back to it.
    if (k <= 0 || k > n)
        return scaleDef.tonicFreq;
    if (k == n)
        return scaleDef.tonicFreq * scaleDef.period.value();
    return scaleDef.tonicFreq * scaleDef.stepRatio(k);
}

int Scale::mappedStep(int slotIndex) const {
    if (slotIndex < 0 || slotIndex >= scaleDef.mapsize)
        return -1;
    return scaleDef.mapping[slotIndex];
}

int Scale::stepOfKey(int key) const {
    if (key < 0 || key >= kNumKeys || scaleDef.mapsize < 1)
        return -1;
    // The floored modulo keeps keys below the tonic inside the map: key 59 with tonickey 60 and 12
    // slots is slot 11. An unmapped slot gives -1.
    return scaleDef.mapping[floorMod(key - scaleDef.tonickey, scaleDef.mapsize)];
}

std::vector<int> Scale::keysMappedToStep(int k) const {
    std::vector<int> out;
    const int n = scaleDef.octsize;
    if (k < 0 || k > n)
        return out;
    // The period is the first step one period up, so it shares the slots of step 0. The result
    // holds map slots, not key numbers.
    if (k == n)
        k = 0;
    for (int s = 0; s < scaleDef.mapsize; ++s)
        if (scaleDef.mapping[s] == k)
            out.push_back(s);
    return out;
}

int Scale::countMappedKeys() const {
    int n = 0;
    for (int s = 0; s < scaleDef.mapsize; ++s)
        if (scaleDef.mapping[s] >= 0)
            ++n;
    return n;
}

int Scale::indexOfMappedKey(int key) const {
    auto it = std::find(mappedKeys_.begin(), mappedKeys_.end(), key);
    return it == mappedKeys_.end() ? -1 : static_cast<int>(it - mappedKeys_.begin());
}

int Scale::mappedKeyAt(int index) const {
    if (index < 0 || index >= static_cast<int>(mappedKeys_.size()))
        return -1;
    return mappedKeys_[index];
}

bool Scale::isStepUnchanged(int index) const {
    if (index < 0 || index >= kMaxScaleSize)
        return false;
    if (index == scaleDef.octsize - 1)
        return scaleDef.period.num == saved_.period.num && scaleDef.period.den == saved_.period.den;
    // In creator mode the generator writes the steps, so they are not marked as changed one by
    // one. The period, tested above, still is.
    if (hasScaleCache())
        return true;
    const ScaleStep cur = index < static_cast<int>(scaleDef.steps.size()) ? scaleDef.steps[index] : ScaleStep();
    const ScaleStep sav = index < static_cast<int>(saved_.steps.size()) ? saved_.steps[index] : ScaleStep();
    return cur.num == sav.num && cur.den == sav.den;
}

bool Scale::isHarmonicDisplayed(int k) const {
    if (k < 0 || k >= kMaxScaleSize)
        return false;
    return displayHarmonics_.test(k);
}

std::vector<uint8_t>& Scale::chordMemorySlot(int bank, int slotIndex) {
    // Both indices wrap instead of failing: bank 3 is bank 0, and slot -1 is slot 7.
    return chordMem_[floorMod(bank, 3)][floorMod(slotIndex, 8)];
}

void Scale::editChordMemory(int bank, int slotIndex, uint8_t key, bool remove) {
    std::vector<uint8_t>& chord = chordMemorySlot(bank, slotIndex);
    if (remove) {
        chord.erase(std::remove(chord.begin(), chord.end(), key), chord.end());
        return;
    }
    chord.push_back(key);
    std::sort(chord.begin(), chord.end());
    chord.erase(std::unique(chord.begin(), chord.end()), chord.end());
}

CreatorValue Scale::creatorParamValue(int group, int param) const {
    if (group < 0 || group >= static_cast<int>(creatorValues_.size()) || param < 0 ||
        param >= static_cast<int>(creatorValues_[group].size()))
        return CreatorValue();
    return creatorValues_[group][param];
}

void Scale::setCreatorParamValue(int group, int param, const CreatorValue& value) {
    if (group < 0 || group >= static_cast<int>(creatorValues_.size()) || param < 0 ||
        param >= static_cast<int>(creatorValues_[group].size()))
        return;
    creatorValues_[group][param] = value;
}

std::shared_ptr<const LIMConvert> Scale::getLIMConvert() const {
    // Built on the first call and then shared by all scales. The provider may be unset or may
    // return null; both cases end here.
    static const std::shared_ptr<const LIMConvert> cents = std::make_shared<const LIMConvert>();
    std::shared_ptr<const LIMConvert> c = converter_ ? converter_() : nullptr;
    return c ? c : cents;
}

// ---- editing ----

void Scale::setRatioClamped(Ratio& target, double num, double den, bool withRefresh) {
    // Compares the input as given with the stored, reduced ratio. Passing 4/2 over a stored 2/1 is
    // therefore not caught here and still leads to the refresh.
    if (target.num == num && target.den == den)
        return;
    target.set(num, den);
    if (withRefresh)
        refresh(kStepsEdited);
}

void Scale::setSlotClamped(int index, double num, double den, bool withRefresh) {
    ScaleStep& s = slot(index);
    if (s.num == num && s.den == den)
        return;
    Ratio r;
    r.set(num, den);
    s.num = r.num;
    s.den = r.den;
    if (withRefresh)
        refresh(kStepsEdited);
}

void Scale::setStepRatio(int index, double num, double den, bool recalc) {
    if (index < 0 || index >= kMaxScaleSize)
        return;
    if (index == scaleDef.octsize - 1) {
        // The refresh is left to recalculate, which in creator mode first builds the steps anew.
        // An ordinary step gets a plain refresh instead, since a regeneration would write over the
        // value just set.
        setRatioClamped(scaleDef.period, num, den, false);
        if (recalc)
            recalculate();
    } else {
        setSlotClamped(index, num, den, recalc);
    }
}

void Scale::setStepNormalized(int index, double v) {
    if (index < 0 || index >= kMaxScaleSize)
        return;
    if (std::isnan(v))
        v = 0.5;
    // A value of 0.525 gives 2^((1.05 - 1) * 20) = 2/1. The clamp on v keeps the result within
    // 2^-20..2^20, so the step can be stored directly. Nothing is refreshed here; the caller has
    // to do it.
    double r = ratioValueFromNormalized(std::clamp(v, 0.0, 1.0));
    if (index == scaleDef.octsize - 1) {
        scaleDef.period.set(r, 1.0);
    } else {
        ScaleStep& s = slot(index);
        s.num = r;
        s.den = 1.0;
    }
}

void Scale::setPeriodRatio(double num, double den, bool recalc) {
    setRatioClamped(scaleDef.period, num, den, false);
    if (recalc)
        recalculate();
}

void Scale::setMapSize(int m) {
    if (m < 1 || m > kNumKeys || m == scaleDef.mapsize)
        return;
    scaleDef.mapsize = m;
    fixMapping(false);
    // kMapChanged does not cover the mapped keys, so they are rebuilt by hand, and before the
    // refresh so that the edit notice finds them current.
    rebuildMappedKeys();
    refresh(kMapChanged);
}

void Scale::setTonicKey(int key, bool recalc) {
    if (key < 0 || key >= kNumKeys || key == scaleDef.tonickey)
        return;
    scaleDef.tonickey = key;
    if (recalc) {
        fixMapping(false);
        rebuildMappedKeys();
        refresh(kMapChanged);
    }
}

void Scale::setRefKey(int key, bool recalc) {
    if (key < 0 || key >= kNumKeys || key == scaleDef.refkey)
        return;
    scaleDef.refkey = key;
    if (recalc) {
        refresh(kMapChanged);
        updateMappingModified();
    }
}

void Scale::setRefFreq(double hz, bool recalc) {
    if (!std::isfinite(hz) || hz < 0.0 || hz == scaleDef.reffreq)
        return;
    // Zero passes the test above and is raised to 0.001, which keeps the reference frequency
    // positive.
    scaleDef.reffreq = std::max(hz, 0.001);
    if (recalc) {
        refresh(kMapChanged);
        updateMappingModified();
    }
}

void Scale::setRefFreqNormalized(double v) {
    if (std::isnan(v))
        return;
    // Linear from 0.001 Hz at 0 to 22000 Hz at 1.
    scaleDef.reffreq = std::clamp(v, 0.0, 1.0) * 21999.999 + 0.001;
    refresh(kMapChanged);
    updateMappingModified();
}

void Scale::setTonicLinked(bool linked) {
    if (linked == tonicLinked_)
        return;
    tonicLinked_ = linked;
    fixMapping(true);
}

void Scale::setMappingEntry(int slotIndex, int step, bool recalc) {
    if (slotIndex < 0 || slotIndex >= scaleDef.mapsize)
        return;
    scaleDef.mapping[slotIndex] = (step >= 0 && step < scaleDef.octsize) ? step : -1;
    if (recalc) {
        refresh(kMapChanged);
        rebuildMappedKeys();
    }
    updateMappingModified();
}

void Scale::setMapping(const std::vector<int32_t>& entries, bool recalc) {
    if (entries.size() != static_cast<size_t>(kNumKeys))
        return;
    for (int s = 0; s < kNumKeys; ++s) {
        int e = entries[s];
        // Only slots inside the map are checked against the scale size. With 12 steps and 12
        // slots, an entry of 14 becomes -1 in slot 5 but is kept in slot 20.
        if (e < 0 || (s < scaleDef.mapsize && e >= scaleDef.octsize))
            e = -1;
        scaleDef.mapping[s] = e;
    }
    if (recalc) {
        refresh(kMapChanged);
        rebuildMappedKeys();
    }
    updateMappingModified();
}

void Scale::setAutoMapping(int tag, int octaves) {
    autoMappingTag_ = tag;
    // An octave count outside 1..10 is stored as 0. The mapping itself is not applied here.
    autoMappingNumOctaves_ = (octaves >= 1 && octaves <= 10) ? octaves : 0;
}

void Scale::setHarmonicsDisplayed(int step, bool shown) {
    if (step < 0 || step >= kMaxScaleSize)
        return;
    displayHarmonics_.set(step, shown);
}

void Scale::setOverlap(int x, int y) {
    overlapX_ = std::clamp(x, 1, 8);
    overlapY_ = std::clamp(y, 1, 8);
}

// ---- modified flags, revert and commit ----

void Scale::updateTuningModified() {
    bool mod = scaleDef.octsize != saved_.octsize || scaleDef.period.num != saved_.period.num ||
               scaleDef.period.den != saved_.period.den;
    // Stops before the last row, which is the period compared above. Numerator and denominator
    // must match exactly, so 4/2 against 2/1 counts as a change, and a step absent from either
    // list is compared as a default one.
    for (int i = 0; !mod && i < scaleDef.octsize - 1; ++i) {
        const ScaleStep cur = i < static_cast<int>(scaleDef.steps.size()) ? scaleDef.steps[i] : ScaleStep();
        const ScaleStep sav = i < static_cast<int>(saved_.steps.size()) ? saved_.steps[i] : ScaleStep();
        mod = cur.num != sav.num || cur.den != sav.den;
    }
    setTuningFlag(mod);
}

void Scale::updateMappingModified() {
    const ScaleDefinition& c = scaleDef;
    const ScaleDefinition& s = saved_;
    bool mod = false;
    if (c.tonickey != s.tonickey || c.mapsize != s.mapsize || c.reffreq != s.reffreq) {
        mod = true;
    } else {
        for (int i = 0; i < c.mapsize && !mod; ++i) {
            int e = c.mapping[i];
            int se = s.mapping[i];
            // A slot that lost its step because the scale shrank is not an edit of the map. Saved
            // with 12 steps and now 7, a slot going from 9 to -1 is ignored, while one going from
            // 4 to -1 counts, as step 4 still exists. An entry beyond the saved size cannot come
            // from the saved map.
            if (e >= s.octsize)
                mod = true;
            else if (e == -1)
                mod = se >= 0 && se < c.octsize;
            else
                mod = e != se;
        }
        // A moved reference key counts unless its saved slot lost its step to a size change. With
        // tonickey 60, 12 slots and saved reference 69, the slot is 9; if that held step 9 of 12,
        // the scale now has 7 and the slot is unmapped, the move is not an edit. The map size test
        // guards the modulo.
        if (!mod && c.refkey != s.refkey && s.mapsize >= 1) {
            int refSlot = floorMod(s.refkey - s.tonickey, s.mapsize);
            mod = c.octsize == s.octsize || s.mapping[refSlot] < c.octsize || c.mapping[refSlot] != -1;
        }
    }
    setMappingFlag(mod);
}

void Scale::commitAsSaved(bool fromCache) {
    if (fromCache) {
        // Without a cache there is nothing to commit, so the flags are left alone too.
        if (!scaleCache_)
            return;
        saved_ = *scaleCache_;
    } else {
        saved_ = scaleDef;
    }
    setTuningFlag(false);
    setMappingFlag(false);
}

void Scale::revertTuning() {
    // Needs the old size, so it comes before octsize is overwritten.
    adjustDisplayOrderForSize(scaleDef.octsize, saved_.octsize);
    scaleDef.octsize = saved_.octsize;
    scaleDef.period = saved_.period;
    for (size_t i = 0; i < saved_.steps.size(); ++i) {
        ScaleStep& s = slot(static_cast<int>(i));
        s.num = saved_.steps[i].num;
        s.den = saved_.steps[i].den;
    }
    setSortOrder(sortMode_, sortUp_);
    fixMapping(false);
    refresh(kStepsReplaced | kRefreshPitchSort);
    setTuningFlag(false);
    // Going back to the saved size can change which map entries count as edits, so this flag is
    // worked out again rather than cleared.
    updateMappingModified();
}

void Scale::revertMapping() {
    scaleDef.tonickey = saved_.tonickey;
    scaleDef.refkey = saved_.refkey;
    scaleDef.reffreq = saved_.reffreq;
    scaleDef.mapsize = saved_.mapsize;
    for (int i = 0; i < scaleDef.mapsize; ++i) {
        int e = saved_.mapping[i];
        // The tuning is not reverted here, so a saved entry may name a step the current scale does
        // not have. Saved step 9 becomes -1 when only 7 steps remain.
        scaleDef.mapping[i] = e >= scaleDef.octsize ? -1 : e;
    }
    // The link must not stay on when the restored reference and tonic are different keys.
    if (scaleDef.refkey != scaleDef.tonickey)
        tonicLinked_ = false;
    autoMappingTag_ = -1;
    autoMappingNumOctaves_ = 0;
    fixMapping(false);
    refresh(kMapChanged | kRefreshSortOrder | kRefreshPitchSort);
    setMappingFlag(false);
}

void Scale::revertAll() {
    scaleDef = saved_;
    if (scaleDef.refkey != scaleDef.tonickey)
        tonicLinked_ = false;
    // The whole definition was replaced, map included, so the mapped keys and the display order
    // are requested on top of the step bits. The flags can then be cleared without comparing, as
    // both definitions are equal.
    refresh(kStepsReplaced | kRefreshMappedKeys | kRefreshSortOrder | kRefreshPitchSort);
    setTuningFlag(false);
    setMappingFlag(false);
    mappingFrozen_ = false;
}

// ---- creator mode ----

int Scale::groupCount() const { return creators_ ? creators_->groupCount() : 0; }

void Scale::beginScaleCreator(std::unique_ptr<ScaleDefinition> definition) {
    // A second start is ignored; otherwise the cache would be replaced by generated steps and the
    // earlier definition lost.
    if (scaleCache_)
        return;
    setScaleCache(definition ? std::move(definition) : std::make_unique<ScaleDefinition>(scaleDef));
    regenerateFromCreator(true, false, true);
}

std::unique_ptr<ScaleDefinition> Scale::takeScaleCache() {
    std::unique_ptr<ScaleDefinition> cache = std::move(scaleCache_);
    // The cache is moved out without setScaleCache, so the counter is raised here. The scale
    // leaves creator mode with its current steps, and the caller owns the definition.
    if (cache)
        marksChanges.fetch_add(1, std::memory_order_acq_rel);
    return cache;
}

void Scale::endScaleCreator(bool keep, int previousSize) {
    generators_.clear();
    if (keep) {
        setScaleCache(nullptr);
        updateTuningModified();
        checkPitchSort();
        // The display order still fits the size before the generator ran, which the caller passes
        // in.
        adjustDisplayOrderForSize(previousSize, scaleDef.octsize);
        setSortOrder(sortMode_, sortUp_);
    } else {
        if (scaleCache_) {
            scaleDef = *scaleCache_;
            // Must go before recalculate, which regenerates as long as a cache exists and would
            // overwrite the steps just restored.
            setScaleCache(nullptr);
        }
        rebuildMappedKeys();
        recalculate();
    }
}

void Scale::regenerateFromCreator(bool withRefresh, bool generate, bool reset) {
    // Without a generator there is nothing to drive the steps.
    if (!scaleCache_ || !creators_ || creators_->creatorCount() <= 0)
        return;
    std::vector<Ratio> ratios;
    creators_->buildScale(ratios, *this, scaleCreator_, generate, reset);
    const int n = std::min(static_cast<int>(ratios.size()), kStepSlots);
    const int oldSize = scaleDef.octsize;
    // The period is not among the ratios but counts as a step: 11 ratios make a size of 12, and an
    // empty result leaves size 1.
    scaleDef.octsize = n + 1;
    for (int i = 0; i < kStepSlots; ++i) {
        ScaleStep& s = slot(i);
        if (i < n) {
            s.num = ratios[i].num;
            s.den = ratios[i].den;
        } else {
            // Slots past the generated ones go back to 1/1, so no step of a longer scale turns up
            // again when the size grows.
            s.num = s.den = 1.0;
        }
    }
    if (scaleDef.octsize != oldSize)
        reapplyAutoMapping(false);
    fixMapping(false);
    // kStepsReplaced leaves out the mapped keys, and the map may just have changed. Doing it here
    // also covers calls without a refresh.
    rebuildMappedKeys();
    if (withRefresh)
        refresh(kStepsReplaced);
}

void Scale::setScaleCreatorIndex(int index) {
    const int count = creators_ ? creators_->creatorCount() : 0;
    if (index < 0 || index >= count || index == scaleCreator_)
        return;
    scaleCreator_ = index;
    if (scaleCache_)
        regenerateFromCreator(true, false, true);
}

void Scale::swapScaleCreatorModes(std::vector<int32_t>& modes) {
    // The caller's vector receives the previous modes in exchange.
    scaleCreatorMode_.swap(modes);
    if (scaleCache_)
        regenerateFromCreator(true, false, false);
}

void Scale::rebuildCreatorParamValues() {
    // Values set earlier are dropped and each parameter returns to its default.
    creatorValues_.clear();
    const int groups = groupCount();
    creatorValues_.resize(groups);
    for (int g = 0; g < groups; ++g) {
        const int count = creators_->paramCount(g);
        for (int p = 0; p < count; ++p) {
            CreatorValue d = creators_->defaultValue(g, p);
            CreatorValue v;
            // Only the field matching the kind is taken over; the others keep their initial value.
            // An unknown kind still gets an entry, so positions in the list stay equal to
            // parameter numbers.
            switch (creators_->paramKind(g, p)) {
            case kCreatorParamInt: v.intValue = d.intValue; break;
            case kCreatorParamFloat: v.floatValue = d.floatValue; break;
            case kCreatorParamRatio: v.ratio = d.ratio; break;
            default: break;
            }
            creatorValues_[g].push_back(v);
        }
    }
}

} // namespace zirade
