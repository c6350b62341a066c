// A stand-in for the engine's face in view tests: a scale list, parameter
// values, the global macros and prime rows kept in memory, and the entries a
// view pushes recorded in order. No worker: nothing pushed is applied.
// Any thread; each part of the state has its own lock.
#pragma once

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleOwner.h"
#include "tuning-source/model/ScaleStats.h"
#include "tuning-source/model/TagNumbers.h"

namespace viewtest {

using namespace zirade;

// The scales' owner: nothing listens to their edits.
class FakeScaleOwner : public ScaleOwner {
public:
    void postGraphUpdate(Scale*) override {}
    void scaleEdited(Scale*) override {}
    // An equal division of the octave into n steps, mapped one key a step.
    ScaleRef makeScale(int n) {
        // The lambda takes its own shared pointer, so the converter lives as long as the scale's
        // callback does, whatever becomes of this owner.
        auto conv = converter;
        auto s = std::make_shared<Scale>(this, [conv] { return conv; }, nullptr);
        s->scaleDef.octsize = n;
        s->scaleDef.mapsize = n;
        // Only n - 1 steps are written: the starting note is implied and the octave itself is the
        // period set below. For n = 12, i = 0 gives 2^(1/12), about 1.0595, and i = 10 gives
        // 2^(11/12), about 1.8877. For n = 1 the loop writes nothing.
        for (int i = 0; i + 1 < n; ++i) s->scaleDef.steps[size_t(i)] = ScaleStep(std::pow(2.0, double(i + 1) / n), 1.0);
        s->scaleDef.period = Ratio{2.0, 1.0};
        for (int i = 0; i < n; ++i) s->scaleDef.mapping[size_t(i)] = i;
        // The definition is filled in directly, field by field, so the recalculation has to come
        // last, once size, steps, period and mapping agree.
        s->recalculate();
        return ScaleRef(s);
    }
    // Shared by the scales made here and handed out by the engine's getLIMConvert, so views and
    // scales convert with the same object.
    std::shared_ptr<const LIMConvert> converter = std::make_shared<const LIMConvert>();
};


// One object plays every port: the EngineFace accessors all return *this, so a view that goes
// through edits() or params() reaches the same state the test inspects. state_ guards the scale
// list, the pushed entries and the parameters, primes_ guards the prime rows, and single numbers
// and flags are atomic. The mutexes are not recursive, so a method that holds one must not call
// another method that takes it.
class FakeEngine : public EngineFace,
                   public ScaleReads,
                   public EditPort,
                   public ParameterPort,
                   public SnapPreferences,
                   public EngineReadouts {
public:
    // A list of equal-tempered scales of the given sizes; the first is active.
    explicit FakeEngine(const std::vector<int>& sizes = {12}) {
        // No lock is needed while the object is still being built. An empty size list is allowed:
        // getActiveScale then falls back to the default scale.
        for (int n : sizes) scales_.push_back(host_.makeScale(n));
    }

    // ---- what a test sets up and reads back ----
    ScaleRef addScale(int size) {
        // The new scale goes to the end and the active index stays put: after the default
        // constructor, addScale(19) lands at index 1 while scale 0 remains active.
        std::lock_guard<std::mutex> lock(state_);
        scales_.push_back(host_.makeScale(size));
        return scales_.back();
    }
    // The index is not checked here. getScale checks it at each read, so an index past the list
    // yields the default scale while getActiveScaleIndex still reports the number that was set.
    void setActiveScale(int index) { active_ = index; }
    void setRefScale(int index) { refIndex_ = index; }
    // The entries pushed so far, taken out of the record.
    std::vector<EDLEntryPtr> takePushed() {
        // The exchange leaves an empty record behind, so a second call returns only what was
        // pushed in between. The caller owns the entries from here on.
        std::lock_guard<std::mutex> lock(state_);
        return std::exchange(pushed_, {});
    }
    void setParameterValue(int32_t index, float normalised) {
        std::lock_guard<std::mutex> lock(state_);
        params_[index] = normalised;
    }
    int writes() const { return writes_; }

    // ---- EngineFace ----
    ScaleReads& scaleReads() override { return *this; }
    EditPort& edits() override { return *this; }
    ParameterPort& params() override { return *this; }
    SnapPreferences& snapPreferences() override { return *this; }
    EngineReadouts& readouts() override { return *this; }

    // ---- ScaleReads ----
    int getNumScales() const override {
        std::lock_guard<std::mutex> lock(state_);
        return int(scales_.size());
    }
    ScaleRef getScale(int index) const override {
        std::lock_guard<std::mutex> lock(state_);
        // An index outside the list gives the default scale rather than an empty reference. That
        // scale is separate from the list: getNumScales does not count it, and it is not scale 0
        // even when both have 12 steps.
        return index >= 0 && index < int(scales_.size()) ? scales_[size_t(index)] : defaultScale_;
    }
    ScaleRef getActiveScale() const override { return getScale(active_); }
    // The morph scale is always the active one, in line with hasScaleMorphMacro answering false.
    ScaleRef getMorphScale() const override { return getScale(active_); }
    // No reference scale (-1): the default scale stands in.
    ScaleRef getRefScale() const override { return refIndex_ < 0 ? defaultScale_ : getScale(refIndex_); }
    ScaleRef getDefaultScale() const override { return defaultScale_; }
    int getActiveScaleIndex() const override { return active_; }
    int getMorphScaleIndex() const override { return active_; }
    int getRefScaleIndex() const override { return refIndex_; }
    int getRefScaleSetting() const override { return refIndex_; }
    std::shared_ptr<const std::vector<ScaleRef>> listSnapshot() const override {
        std::lock_guard<std::mutex> lock(state_);
        // The list is copied under the lock, so a snapshot keeps its length when addScale runs
        // later.
        return std::make_shared<const std::vector<ScaleRef>>(scales_);
    }
    bool isListBeingReplaced() const override { return false; }
    std::shared_ptr<const LIMConvert> getLIMConvert() const override { return host_.converter; }
    int heldKeyCount() const override { return 0; }
    bool isKeyHeld(int) const override { return false; }
    bool isStepSounding(int) const override { return false; }
    bool isStepSounding(int, int, int) const override { return false; }
    bool isDegreeHeld(int) const override { return false; }
    int sumTransposeOffsets() override { return 0; }
    bool hasScaleMorphMacro() override { return false; }
    int getScaleMidiControl(bool) const override { return -1; }
    int getScaleMidi(bool) const override { return -1; }
    int getScaleStepMidi(bool) const override { return -1; }

    // ---- EditPort ----
    bool pushEntry(EDLEntryPtr entry) override {
        // A null entry is refused before it reaches the record, so readers of takePushed can
        // dereference what they get.
        if (!entry) return false;
        std::lock_guard<std::mutex> lock(state_);
        pushed_.push_back(std::move(entry));
        return true;
    }
    // A flag, not a depth: after two begins, one end already reads as closed. It does not bundle
    // the entries pushed in between; they are recorded one by one.
    void beginUndoGroup() override { undoGroupOpen_ = true; }
    void endUndoGroup() override { undoGroupOpen_ = false; }
    bool isUndoGroupOpen() const override { return undoGroupOpen_; }
    void beginChangeGroup() override {}
    void endChangeGroup() override {}
    // Applied at once means recorded here too: the fake has no entry handlers.
    void applyNow(EDLEntryPtr& entry) override { pushEntry(std::move(entry)); }
    // The entry is moved out of the caller's pointer into the record, and the list argument stays
    // untouched, so a caller finds no results in it.
    void applyInto(EDLEntryPtr& entry, EDLEntryList&) override { pushEntry(std::move(entry)); }
    EDLEntryPtr takeEditorEntry() override { return nullptr; }
    // Answers false without taking the entry, which stays with the caller.
    bool postToEditorQueue(EDLEntryPtr&) override { return false; }
    bool isWorkerHeld() const override { return held_; }
    void holdWorker() override { held_ = true; }
    // Succeeds even when the worker is already held. Holding only sets a flag and never blocks,
    // and one releaseWorker clears it however many holds came before.
    bool tryHoldWorker() override {
        held_ = true;
        return true;
    }
    void releaseWorker() override { held_ = false; }
    // Runs the call at once on the calling thread, with engine_ serialising callers. The call must
    // not come back into runUnderHold, as it would lock the same mutex again. It is counted before
    // it runs, so writes() read from inside already includes it. The held_ flag is not involved.
    void runUnderHold(void (*call)(void*), void* write) override {
        std::lock_guard<std::mutex> lock(engine_);
        ++writes_;
        call(write);
    }
    // The callback edits the live rows while primes_ is locked, so it must work on the vector it
    // is given and not call getGlobalPrimeTable or isPrimeTableDefault. The answer is true whether
    // or not a row changed.
    bool editGlobalPrimes(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) override {
        std::lock_guard<std::mutex> lock(primes_);
        edit(primeRows_);
        return true;
    }
    void setEditorGesture(bool, bool) override {}
    void queueSnapRequest(bool, int, int, int, bool) override {}
    void postTuningUpdate() override {}
    void applyPriorityAdjusters(EDLEntryList*, bool) override {}
    void setStateChanged(bool) override {}
    int drainRemovedScales() override { return 0; }
    bool hasRemovedScales() const override { return false; }
    // A fresh scale that is not added to the list; addScale is the way to do that.
    ScaleRef newScale() override { return host_.makeScale(12); }
    bool setIntervalMeasure(double, double, double, const char*) override { return false; }
    void setMacroLearnTarget(int combined) override { learnTarget_ = combined; }
    void copyPrimesFromMacro(int, int) override {}
    void applyPreferences() override {}

    // ---- ParameterPort ----
    float getParameter(int32_t index) override {
        std::lock_guard<std::mutex> lock(state_);
        // Looks up with find rather than the index operator, so reading a parameter that was never
        // set gives 0 without creating it.
        auto it = params_.find(index);
        return it == params_.end() ? 0.0f : it->second;
    }
    float getParameterPlain(int32_t index) override { return getParameter(index); }
    // Tags and parameter indices share one map here, so a test sets a tag's value with
    // setParameterValue(tag, value).
    float getTagValue(int32_t tag) override { return getParameter(tag); }
    double macroParameterPlain(int parameter) const override {
        std::lock_guard<std::mutex> lock(state_);
        auto it = params_.find(parameter);
        // The one reader that scales: a stored 0.5 comes back as 63.5, whereas getParameterPlain
        // would return 0.5.
        return it == params_.end() ? 0.0 : it->second * 127.0;
    }
    // The conversions are the identity in both directions, so a value written as plain reads back
    // unchanged through getParameter.
    float valueToNormalized(int32_t, float plain) override { return plain; }
    float normalizedToValue(int32_t, float normalised) override { return normalised; }
    float plainToNormalised(int32_t, float plain) override { return plain; }
    void setParameterAutomated(int32_t index, float value) override { setParameterValue(index, value); }
    void setParameterPlain(int32_t index, float plain, bool hostOnly) override {
        // A write meant for the host only is dropped, so the stored value shows just the changes
        // the view made to the parameter itself.
        if (!hostOnly) setParameterValue(index, plain);
    }
    void setParameterPlainGrouped(int32_t index, float plain, bool hostOnly) override {
        setParameterPlain(index, plain, hostOnly);
    }
    void setParameterWithEdit(int32_t index, float value, bool hostOnly) override {
        if (!hostOnly) setParameterValue(index, value);
    }
    bool beginEdit(int32_t) override { return true; }
    bool endEdit(int32_t) override { return true; }
    void setParameterEditing(int32_t, bool) override {}
    int32_t getProgram() override { return 0; }
    bool getProductString(char* text) override {
        // Leaves a valid empty string in the caller's buffer even though the answer is false; the
        // buffer must hold at least one character.
        text[0] = '\0';
        return false;
    }
    JsonNode* makePresetJson() override { return nullptr; }
    bool readPresetJson(const JsonNode*) override { return false; }

    // ---- SnapPreferences ----
    int getSnapPrimeLimit() const override { return 13; }
    Ratio getSnapMaxError() const override { return Ratio{1.0, 1.0}; }
    double getSnapTenneyHeight() const override { return 0.0; }
    double getSnapCompoundLimit() const override { return 0.0; }
    std::vector<PrimeExponentRange> getGlobalPrimeTable() const override {
        std::lock_guard<std::mutex> lock(primes_);
        // Returned by value and copied under the lock, so the caller can walk the rows while
        // another thread edits the table.
        return primeRows_;
    }
    int globalPrimeRowCount() const override { return int(getGlobalPrimeTable().size()); }
    bool isPrimeTableDefault() const override {
        std::lock_guard<std::mutex> lock(primes_);
        // The table counts as default when no row differs from a default-built one, which is how
        // the rows start out. An empty table passes too.
        for (const PrimeExponentRange& r : primeRows_)
            if (r.differs(PrimeExponentRange{})) return false;
        return true;
    }
    std::string getNoteName(int pitchClass) const override {
        static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        // The remainder keeps the sign of the left side in C++, hence the second step: -1 gives
        // -1, then 11, which is B; 12 gives 0, which is C.
        return names[((pitchClass % 12) + 12) % 12];
    }
    int getNoteFormat() const override { return 0; }
    bool filterUnmappedNotes() const override { return false; }

    // ---- EngineReadouts ----
    // The global list itself, for a test to fill.
    Macros& globalMacros() { return globalMacros_; }
    // Refers to the member itself, so the result must not be used after the engine is gone. The
    // engine's mutexes do not cover this list; a test that changes it takes the list's own lock.
    MacroListRef globalMacroList() override { return MacroListRef(&globalMacros_); }
    std::optional<Ratio> getMacroInterval(int, int, int) override { return std::nullopt; }
    // The global rows for the setup table's tag; no macro rows.
    std::optional<std::vector<PrimeExponentRange>> getPrimeTableRows(int tag, int) override {
        // Any other tag gets no value at all, which is different from an empty table.
        if (tag != tags::kGUISetupPrimeTable) return std::nullopt;
        return getGlobalPrimeTable();
    }
    int getMacroLearnTarget() const override { return learnTarget_; }
    bool editorShowsScaleMacros() const override { return false; }
    ScaleCreators& getScaleCreators() override { return creators_; }
    DegreeFactors degreeFactors() const override { return {}; }
    double getPairTableProduct(int) const override { return 1.0; }
    void copyCurrentTuning(double out[128]) const override {
        // Equal temperament from A = 440 Hz at key 69, whatever scale is active: key 81 gives 880
        // and key 60 about 261.63.
        for (int k = 0; k < 128; ++k) out[k] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
    }
    bool isStatisticsBusy() const override { return false; }
    bool getGenerators(std::vector<GeneratorStats>& out) override {
        // Success with an empty result: anything the caller left in the vector is dropped.
        out.clear();
        return true;
    }
    // The job is only counted. It is owned by the parameter, so it is destroyed without being run.
    void postStatisticsJob(std::unique_ptr<StatsJob>) override { ++statisticsJobs_; }
    int statisticsJobs() const { return statisticsJobs_; }
    bool isRegisteredMaster() const override { return false; }
    EngineEditor* engineEditor() const override { return nullptr; }

private:
    // Must stay the first member: the initialiser of defaultScale_ below calls it, and being
    // destroyed last it outlives the scale references held here, whose scales were given a plain
    // pointer to it.
    FakeScaleOwner host_;
    // Mutable because the const readers lock as well.
    mutable std::mutex state_;
    mutable std::mutex primes_;
    std::mutex engine_;
    std::vector<ScaleRef> scales_;
    ScaleRef defaultScale_ = host_.makeScale(12);
    std::atomic<int> active_{0};
    // -1 means no reference scale is set; getRefScale then gives the default scale.
    std::atomic<int> refIndex_{-1};
    std::vector<EDLEntryPtr> pushed_;
    std::map<int32_t, float> params_;
    std::vector<PrimeExponentRange> primeRows_ = std::vector<PrimeExponentRange>(kPrimeRowCount);
    Macros globalMacros_{0};
    ScaleCreators creators_;
    std::atomic<bool> undoGroupOpen_{false};
    std::atomic<bool> held_{false};
    std::atomic<int> learnTarget_{-1};
    std::atomic<int> writes_{0};
    std::atomic<int> statisticsJobs_{0};
};

} // namespace viewtest
