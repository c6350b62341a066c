// The parts of the processing object's face for its editor, each answered
// from the processing object, with the worker hold and the engine's lock
// taken here and nowhere else. Owned by the processing object, which hands
// them out as its EngineFace; each call's thread rule is the part's.
#pragma once

#include "tuning-source/engine/common/EngineFace.h"

#include <condition_variable>

namespace zirade {

// Lets an editor reach one processing object through five narrow interfaces instead of through the
// object's whole class. A caller takes an interface from one of the public accessors, and a
// virtual call on it lands in the matching private override here. All five interfaces are bases of
// the same object, so they share one back reference and one wait condition. Scale, parameter and
// snap values are read through their own parts, while changes to the edit log and the worker hold
// go through the edit part.
class Plug;

// The bases are private, so outside code can't convert a PlugFace to an interface by itself and
// has to name the part it needs. The condition variable member also makes the object impossible to
// copy or move.
class PlugFace final : private ScaleReads,
                       private EditPort,
                       private ParameterPort,
                       private SnapPreferences,
                       private EngineReadouts {
public:
    // Only the reference is stored, so the Plug has to outlive this object.
    explicit PlugFace(Plug& plug) : plug_(plug) {}

    // The accessors return this same object seen as one base. Nothing is created, and a reference
    // kept by the caller is valid only as long as the PlugFace.
    ScaleReads& scaleReads() { return *this; }
    EditPort& edits() { return *this; }
    ParameterPort& params() { return *this; }
    SnapPreferences& snapPreferences() { return *this; }
    EngineReadouts& readouts() { return *this; }

private:
    // ---- ScaleReads ----
    int getNumScales() const override;
    ScaleRef getScale(int index) const override;
    // An empty ScaleRef is a possible answer: Plug's own code tests the active scale before it
    // locks it, and callers here need the same test.
    ScaleRef getActiveScale() const override;
    ScaleRef getMorphScale() const override;
    ScaleRef getRefScale() const override;
    ScaleRef getDefaultScale() const override;
    int getActiveScaleIndex() const override;
    int getMorphScaleIndex() const override;
    int getRefScaleIndex() const override;
    int getRefScaleSetting() const override;
    // The shared pointer keeps the list it points to alive for as long as the caller holds it, and
    // the const element type stops the caller from changing that list.
    std::shared_ptr<const std::vector<ScaleRef>> listSnapshot() const override;
    bool isListBeingReplaced() const override;
    std::shared_ptr<const LIMConvert> getLIMConvert() const override;
    int heldKeyCount() const override;
    bool isKeyHeld(int key) const override;
    bool isStepSounding(int step) const override;
    bool isStepSounding(int step, int transpose, int size) const override;
    bool isDegreeHeld(int degree) const override;
    int sumTransposeOffsets() override;
    bool hasScaleMorphMacro() override;
    int getScaleMidiControl(bool morph) const override;
    int getScaleMidi(bool morph) const override;
    int getScaleStepMidi(bool morph) const override;

    // ---- EditPort ----
    bool pushEntry(EDLEntryPtr entry) override;
    void beginUndoGroup() override;
    void endUndoGroup() override;
    bool isUndoGroupOpen() const override;
    void beginChangeGroup() override;
    void endChangeGroup() override;
    // The entry pointer is passed by reference here, unlike in pushEntry, so the call can change
    // what the caller holds. Don't assume that it still points to the entry afterwards.
    void applyNow(EDLEntryPtr& entry) override;
    void applyInto(EDLEntryPtr& entry, EDLEntryList& target) override;
    EDLEntryPtr takeEditorEntry() override;
    bool postToEditorQueue(EDLEntryPtr& entry) override;
    bool isWorkerHeld() const override;
    void holdWorker() override;
    // The result has to be tested before any work that relies on the hold, since a try can fail
    // where holdWorker has no failure to report.
    bool tryHoldWorker() override;
    void releaseWorker() override;
    // A plain function pointer with a context pointer can't carry captures, so whatever the call
    // needs has to be reachable through the second argument.
    void runUnderHold(void (*call)(void*), void* write) override;
    bool editGlobalPrimes(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) override;
    void setEditorGesture(bool active, bool graphUpdate) override;
    // The parameter path passes scale -1 for the global macro list, the active index for scale
    // macros and -2 for a step ratio. A macro or step of -1 names no single one, so a change to
    // global macro 5 is queued as scale -1, macro 5, step -1.
    void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) override;
    void postTuningUpdate() override;
    void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) override;
    void setStateChanged(bool changed) override;
    int drainRemovedScales() override;
    bool hasRemovedScales() const override;
    ScaleRef newScale() override;
    bool setIntervalMeasure(double unitsPerPeriod, double num, double den, const char* unitName) override;
    void setMacroLearnTarget(int combined) override;
    void copyPrimesFromMacro(int macro, int scale) override;
    void applyPreferences() override;

    // ---- ParameterPort ----
    float getParameter(int32_t index) override;
    float getParameterPlain(int32_t index) override;
    float getTagValue(int32_t tag) override;
    double macroParameterPlain(int parameter) const override;
    float valueToNormalized(int32_t index, float plain) override;
    float normalizedToValue(int32_t index, float normalised) override;
    float plainToNormalised(int32_t index, float plain) override;
    void setParameterAutomated(int32_t index, float value) override;
    void setParameterPlain(int32_t index, float plain, bool hostOnly) override;
    void setParameterPlainGrouped(int32_t index, float plain, bool hostOnly) override;
    void setParameterWithEdit(int32_t index, float value, bool hostOnly) override;
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    void setParameterEditing(int32_t parameter, bool editing) override;
    int32_t getProgram() override;
    // No buffer length is passed, so the caller has to supply enough room for the text.
    bool getProductString(char* text) override;
    JsonNode* makePresetJson() override;
    bool readPresetJson(const JsonNode* tree) override;

    // ---- SnapPreferences ----
    int getSnapPrimeLimit() const override;
    Ratio getSnapMaxError() const override;
    double getSnapTenneyHeight() const override;
    double getSnapCompoundLimit() const override;
    // The table is returned by value, so changing the result leaves the stored table alone;
    // changes go through editGlobalPrimes.
    std::vector<PrimeExponentRange> getGlobalPrimeTable() const override;
    int globalPrimeRowCount() const override;
    bool isPrimeTableDefault() const override;
    std::string getNoteName(int pitchClass) const override;
    int getNoteFormat() const override;
    bool filterUnmappedNotes() const override;

    // ---- EngineReadouts ----
    MacroListRef globalMacroList() override;
    std::optional<Ratio> getMacroInterval(int combinedMacro, int tag, int scale) override;
    // An empty optional is a different answer from an optional holding an empty table, so test it
    // before reading the rows.
    std::optional<std::vector<PrimeExponentRange>> getPrimeTableRows(int tag, int combinedMacro) override;
    int getMacroLearnTarget() const override;
    bool editorShowsScaleMacros() const override;
    ScaleCreators& getScaleCreators() override;
    DegreeFactors degreeFactors() const override;
    double getPairTableProduct(int degree) const override;
    // The array parameter is really a pointer and its size isn't checked; the caller has to
    // provide 128 doubles.
    void copyCurrentTuning(double out[128]) const override;
    bool isStatisticsBusy() const override;
    bool getGenerators(std::vector<GeneratorStats>& out) override;
    // Ownership of the job passes to the call, and the caller's pointer is empty afterwards.
    void postStatisticsJob(std::unique_ptr<StatsJob> job) override;
    bool isRegisteredMaster() const override;
    bool gridMidiSystemMissing() const override;
    EngineEditor* engineEditor() const override;

    Plug& plug_;
    // Notified by the worker after each run while the hold is asked for.
    std::condition_variable holdWaiter_;
};

} // namespace zirade
