// The tuning source's processing object: construction, the host face,
// parameters and automation, state, preferences and the audio path, with the
// scale list, the global macros and the edit-log engine that applies every
// edit. Its other duties are parts it owns, each in a folder of its own: the
// tag texts (texts/), the tuning pipeline (tuning/) and MIDI input (midi/). Built and destroyed on the
// host's GUI thread; the audio thread never takes the edit-log mutex; entries
// are applied on the edit-log worker (or by applyNow/applyInto under the
// same mutex); the other threads read through atomics, snapshots and locks.
#pragma once

#include "Libraries/Framework/InternalMidiEvent.h"
#include "Libraries/Plugin/PlugBaseEDL.h"
#include "Libraries/Framework/ResizingRingBuffer.h"
#include "Libraries/Framework/SpscRing.h"
#include "Libraries/Plugin/VstEventList.h"
#include "tuning-source/editlog/EditTarget.h"
#include "tuning-source/engine/common/EngineEditor.h"
#include "tuning-source/engine/common/EngineEditorFactory.h"
#include "tuning-source/engine/GridHost.h"
#include "tuning-source/engine/PlugFace.h"
#include "tuning-source/grid/LaunchpadControl.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/engine/ScaleList.h"
#include "tuning-source/engine/common/TuningTableSlot.h"
#include "tuning-source/engine/midi/MidiInput.h"
#include "tuning-source/engine/midi/MidiOwner.h"
#include "tuning-source/engine/scale/ScaleSide.h"
#include "tuning-source/engine/scale/ScaleSideOwner.h"
#include "tuning-source/engine/texts/TagTexts.h"
#include "tuning-source/engine/texts/TextSource.h"
#include "tuning-source/engine/common/DegreeFactors.h"
#include "tuning-source/engine/tuning/TuningOwner.h"
#include "tuning-source/engine/tuning/TuningPipeline.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/MacroHost.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/ScaleOwner.h"
#include "tuning-source/model/ScaleStats.h"
#include "tuning-source/synth/AuditionSynth.h"

#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "concurrentqueue.h"

struct VstMidiEvent;

namespace zirade {

class LibraryBinding;

// What the graph worker draws of the active scale: its step ratios (steps
// 0..N-2), its period and its mapped keys.
struct GraphSnapshot {
    std::vector<std::pair<double, double>> steps;
    std::pair<double, double> period{2.0, 1.0};
    std::vector<int> keys;
};

class Plug : public PlugBaseEDL, public EditTarget, public EngineFace, public ScaleOwner, public MacroHost,
             private TextSource, private TuningOwner, private MidiOwner, private ScaleSideOwner,
             private ScaleListEdits, private TuningRequests, private EngineControls, private EditorPort,
             private ParameterEdits, private GridHostOwner {
public:
    // binding: the tuning library to publish through (the process-wide one by default).
    explicit Plug(audioMasterCallback audioMaster, LibraryBinding* binding = nullptr);
    ~Plug() override;

    // ---- host face ----
    void resume() override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false) override;
    virtual bool setBypass(bool bypass);
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override { return 110; }
    intptr_t vendorSpecific(int32_t lArg, intptr_t lArg2, void* ptrArg, float floatArg) override;
    int32_t canDo(char* text) override;
    float getTagValue(int32_t tag) override;
    void* getPlugData() override { return defaultBankPath_.data(); }
    void idle() override;
    // 10 ms while housekeeping is left, else none: whatever leaves work wakes the timer.
    int idlePeriodMs() const override;
    void requestReset(bool first) override;

    ScaleList& scaleList() { return scales_; }

    // The statistics worker, for tools and tests.
    ScaleStats& scaleStatistics() { return stats_; }

    // ---- parameters ----
    // On the audio thread the value is stored and the pickup armed; the rest
    // runs on the edit-log worker, in arrival order. Elsewhere it runs at once.
    void setParameter(int32_t index, float value) override;
    void setParameterAutomated(int32_t index, float value) override;
    bool beginEdit(int32_t index) override;
    bool endEdit(int32_t index) override;
    bool isEditing(int32_t index) const override;
    // Audio-thread parameter changes the ring could not take.
    uint64_t parameterRingDrops() const { return parameterRing_.dropped(); }

    // ---- audio ----
    // Never locks, allocates or waits: host MIDI out, time information, the
    // synthesizer and the bypass fade.
    void processBlock(float** inputs, float** outputs, int32_t frames, double mix) override;
    void processBlockDouble(double** inputs, double** outputs, int32_t frames, double mix) override;
    void processBlockLocked(float** inputs, float** outputs, int32_t frames, double mix) override;
    void processBlockDoubleLocked(double** inputs, double** outputs, int32_t frames, double mix) override;
    void processReplacingFloat(float** inputs, float** outputs, int32_t frames);
    void processReplacingDouble(double** inputs, double** outputs, int32_t frames);
    // Host MIDI (audio thread): handed to the MIDI input part.
    int32_t processEvents(VstEvents* events) override { return midi_.processEvents(events); }
    // Off the audio thread; the synthesizer takes the rate between renders.
    void setSampleRate(float rate) override;
    AuditionSynth& synth() { return *synth_; }
    // The engine's MIDI for the host; one writer (the engine), read once per block.
    ResizingRingBuffer<InternalMidiEvent>& hostOutputRing() { return hostOutputRing_; }
    // Grid messages for the host wait here until process() takes them; while
    // it is not called the oldest give way beyond this many, counted.
    static constexpr uint32_t kHostOutputSlots = 1024;
    uint64_t hostOutputDropped() const { return hostOutputDropped_.load(std::memory_order_relaxed); }

    // ---- state ----
    JsonNode* getStateJson(bool isPreset) override;
    JsonNode* loadStateJson(const char* text, bool isPreset) override;
    bool isJsonLoading() const { return jsonLoading_.load(); }

    // ---- edit log ----
    bool pushEntry(EDLEntryPtr entry) override { return PlugBaseEDL::pushEntry(std::move(entry)); }
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override;
    void processEntries() override;
    bool postToEditor(EDLEntryPtr& entry) override;
    // Apply an entry at once under the edit-log mutex (the editor blocks the log first).
    void applyNow(EDLEntryPtr& entry);
    void stopWorker() override;
    bool hasDeferredWork() const override {
        return !parameterRing_.empty() || parameterOverflow_.load() || midi_.hasPendingInput();
    }
    // Waits until every entry pushed before the call has been applied; false on timeout.
    bool waitForEditLog(std::chrono::milliseconds timeout);
    virtual void setParameterEditing(int32_t parameter, bool editing);
    bool isEditorGestureActive() const override { return editorGesture_.load(); }

    // ---- the parts it owns, and what the entries edit ----
    TagTexts& texts() { return texts_; }
    ScaleListEdits& scales() override { return *this; }
    EngineControls& controls() override { return *this; }
    EditorPort& editorPort() override { return *this; }
    ParameterEdits& parameters() override { return *this; }
    ScaleSide& scaleSide() override { return scale_; }
    const ScaleSide& scaleSide() const { return scale_; }
    TuningPipeline& tuning() { return tuning_; }
    // The entries reach the pipeline through this object's own forwards, which a derived engine may watch.
    TuningRequests& tuningRequests() override { return *this; }
    const TuningPipeline& tuning() const { return tuning_; }
    MidiInput& midi() override { return midi_; }
    const MidiInput& midi() const { return midi_; }

    // ---- value texts (the asking thread; text holds kParameterTextSize bytes) ----
    void getParameterText(int32_t index, float value, char* text, bool compactText, int32_t precision) override;
    void getParameterDisplayText(int32_t tag, char* text, bool compactText, int32_t precision) override;
    // The framework's parameter reads and value law (the texts and MIDI input read them too).
    float getParameter(int32_t index) override { return PlugBaseEDL::getParameter(index); }
    float getParameterPlain(int32_t index) override { return PlugBaseEDL::getParameterPlain(index); }
    float normalizedToValue(int32_t index, float normalised) override { return PlugBaseEDL::normalizedToValue(index, normalised); }
    float valueToNormalized(int32_t index, float plain) override { return PlugBaseEDL::valueToNormalized(index, plain); }
    float getParameterMin(int32_t index) override { return PlugBaseEDL::getParameterMin(index); }
    float getParameterMax(int32_t index) override { return PlugBaseEDL::getParameterMax(index); }

    // ---- scales (any thread) ----
    int getNumScales() const override;
    ScaleRef getScale(int index) const override;
    ScaleRef getActiveScale() const override;
    ScaleRef getMorphScale() const override;
    ScaleRef getRefScale() const override;
    ScaleRef getDefaultScale() const override { return defaultScale_; }
    int getActiveScaleIndex() const override { return activeIndex_.load(); }
    int getMorphScaleIndex() const override { return morphIndex_.load(); }
    int getRefScaleIndex() const override;
    int getRefScaleSetting() const override { return refIndex_.load(); }
    void setScaleIndex(int whichScale, int index) override;
    bool isUndoGroupOpen() const override { return undoGroupOpen(); }
    int scaleParameterIndex(int whichScale) override;
    Macros& getGlobalMacros() override { return globalMacros_; }
    std::shared_ptr<const LIMConvert> getLIMConvert() const override { return interval_.get(); }
    ScaleCreators& getScaleCreators() override { return *creators_; }
    int getScaleMidiControl(bool morph) const override { return midi_.getScaleMidiControl(morph); }
    int getScaleMidi(bool morph) const override { return midi_.getScaleMidi(morph); }
    int getScaleStepMidi(bool morph) const { return midi_.getScaleStepMidi(morph); }
    void setScaleSelectMidi(bool morph, int control, int midi, int stepMidi);

    // ---- MIDI applied to the engine (edit-log worker, under its mutex) ----
    void handleMidiMessage(const uint8_t* message, bool internal, EDLEntryList& undo) {
        midi_.handleMidiMessage(message, internal, undo);
    }
    void drainMidiRing(ResizingRingBuffer<InternalMidiEvent>& ring);
    void mouseNote(int key, bool on) override;
    // A grid note: out to the grid's MIDI port or the host, and replayed at once.
    void sendMidiOut(const std::vector<uint8_t>& message) override;
    void selectGridPort(int index, const std::string& name, int type) override;
    // The name the open editor shows (empty without one); any thread.
    const std::string& getGridPortName(int type) override;
    bool findGridPortIndex(int type, const char* name) override;
    void reopenGridPorts() override;
    LaunchpadControl* launchpad() override { return grid_.get(); }
    LaunchpadHost* launchpadHost() override { return &gridHost_; }
    GridHost& gridHost() { return gridHost_; }
    void setLaunchpad(std::unique_ptr<LaunchpadControl> grid) override;
    void sendGridMessage(const std::vector<uint8_t>& message) override;
    void feedGridMessage(const std::vector<uint8_t>& message) override;
    void drainGridRing() override { drainMidiRing(gridNoteRing_); }
    std::string gridPreference(const char* name) override;
    void pushFollowUpEntry(EDLEntryPtr entry) override { pushEntry(std::move(entry)); }
    ResizingRingBuffer<InternalMidiEvent>& gridNoteRing() { return gridNoteRing_; }
    ResizingRingBuffer<InternalMidiEvent>& keyboardNoteRing() { return keyboardNoteRing_; }
    // Whether key is mapped in the active scale, as of the last tuning update (any thread).
    bool isKeyMappedForInput(int key) const override;
    uint16_t soundingChannelsOf(int key) const override { return key >= 0 && key < 128 ? soundingChannels_[static_cast<size_t>(key)].load() : 0; }
    void markStateDirty() override { setStateChanged(true); }

    // ---- tuning requests and the held degrees ----
    void updateTuning(bool fullRecompute) override { tuning_.updateTuning(fullRecompute); }
    void postTuningUpdate() override { tuning_.postTuningUpdate(); }
    void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) override {
        tuning_.queueSnapRequest(postUpdate, scale, macro, step, markOnly);
    }
    bool isKeySounding(int key) const override;
    void refreshGridController() override;
    std::string getNoteLabel(int key) const override;
    std::string writeStepList(const std::vector<int>& steps) const override;

    void postGraphUpdate(Scale* scale) override;
    // The graph worker's side: the newest snapshot (none when nothing is pending).
    std::unique_ptr<GraphSnapshot> takeGraphSnapshot();
    // While held, graph updates are suspended.
    void setGraphHold(bool hold) { graphHold_.store(hold); }
    void scaleEdited(Scale* scale) override { scale_.scaleEdited(scale); }
    int sumTransposeOffsets() override;
    MacroHost* macroHost() override { return this; }

    // ---- what the macro evaluation reads (any thread) ----
    double macroParameterValue(int parameter) const override;
    double macroParameterPlain(int parameter) const override;
    ScaleRef macroActiveScale() const override { return getActiveScale(); }
    std::shared_ptr<const LIMConvert> macroConverter() const override { return interval_.get(); }
    // A macro's ratio setting for a GUI tag (scale -1 or beyond the list: the active scale).
    std::optional<Ratio> getMacroInterval(int combinedMacro, int tag, int scale) override;
    void insertScale(int position, ScaleRef scale);
    bool makeDefaultScale(int position, const char* source);

    // ---- scale-list changes (applying thread) ----
    std::vector<ScaleRef> scaleListSnapshot() const override;
    void setScaleList(std::vector<ScaleRef> next) override;
    ScaleRef createScale(const std::string& source) override;
    void queueRemovedScale(ScaleRef scale) override;
    bool suspendParameterRecording(bool suspended) override { return recordingSuspended.exchange(suspended); }
    void setScaleParameter(bool morph, int index) override;

    // ---- macro edits: lists, settings and prime tables (applying thread) ----
    Macros* globalMacroList() override { return &globalMacros_; }
    float editParameterValue(int32_t index) override;
    float editParameterPlain(int32_t index) override;
    float plainToNormalised(int32_t index, float plain) override;
    void setEditParameter(int32_t index, float value) override;
    int selectedMacroRow() const override;
    int selectedGlobalMacro() const override;
    int selectedScaleMacro() const override;
    bool editGlobalPrimeRows(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) override;
    const EDLEntry* peekNextEntry() override { return nextEntry().get(); }
    ScaleCreators* creatorTable() override { return creators_.get(); }

    // ---- preferences ----
    void applyPreferences();
    void loadPrimesPreference(std::vector<PrimeExponentRange>& table);
    void savePrimesPreference() override;
    double getFrequencyLimit() const override { return frequencyLimit_.load(); }
    bool controllerToSynth() const { return controllerToSynth_.load(); }
    bool filterUnmappedNotes() const override { return filterUnmapped_.load(); }
    bool filterControlNotes() const override { return filterControlNotes_.load(); }
    bool midiCCPickup() const override { return midiCCPickup_.load(); }
    // A copy of the global prime table, and its row count.
    std::vector<PrimeExponentRange> getGlobalPrimeTable() const override;

    // ---- engine controls: bypass, master role, dumps, grid thru and the state-load park ----
    bool bypassParameterOn() override;
    bool isBypassed() const override { return bypassed_.load(); }
    void setBypassState(bool bypassed) override { bypassed_.store(bypassed); }
    void startBypassFade() override { bypassFade_.store(1000); }
    int bypassFade() const { return bypassFade_.load(); }
    bool isRegisteredMaster() const override;
    void publishDefaultTuning() override;
    void publishMasterBypassed(bool bypassed) override;
    void sendDump() override;
    void publishScaleName(const std::string& name) override;
    void registerAgain() override;
    bool hasGridController() const override { return grid_ != nullptr; }
    void setGridThruMode(bool on) override;
    void parkForStateLoad(std::atomic<bool>* reached) override;

    // ---- editor and grid (the objects that will exist; tests attach doubles) ----
    // What the editor sees of this object: the parts of its face.
    ScaleReads& scaleReads() override { return face_.scaleReads(); }
    EditPort& edits() override { return face_.edits(); }
    ParameterPort& params() override { return face_.params(); }
    SnapPreferences& snapPreferences() override { return face_.snapPreferences(); }
    EngineReadouts& readouts() override { return face_.readouts(); }
    // The editor every later construction makes (process-wide; none by default).
    static void setEditorFactory(EngineEditorFactory factory);
    void attachEditor(std::unique_ptr<EngineEditor> editor);
    EngineEditor* engineEditor() const override { return engineEditor_.load(); }
    bool hasOpenEditor() const override;
    // Work the idle timer's idle() still has: a reset, deferred global macros,
    // removed scales with no editor to drain them. Any thread, no lock.
    bool housekeepingLeft() const;
    // Wakes the idle timer when such work is left (any thread, the audio thread included).
    void wakeIdleForHousekeeping() const;
    // Under the edit-log mutex: only entries use the grid controller.
    void attachGridController(std::unique_ptr<LaunchpadControl> grid);
    int nextEntryKind() override;

    const std::string& getDefaultBankPath() const { return defaultBankPath_; }

protected:
    // For a derived class that overrides what the worker calls: it starts the
    // worker itself, with startEngineWorker() at the end of its constructor.
    struct DeferWorkerStart {};
    Plug(audioMasterCallback audioMaster, LibraryBinding* binding, DeferWorkerStart);
    // Joins the idle timer, then starts the edit-log worker.
    void startEngineWorker();
    // Leaves the idle timer, stops the workers and waits out a load under way; the destructor of such a class calls it first.
    void stopEngine();
    // Bit c of entry k: key k sounds on channel c (kept by the MIDI handling).
    std::array<std::atomic<uint16_t>, 128>& soundingChannels() { return soundingChannels_; }
    // Hands a note event to the audition synthesizer's queue (edit-log worker);
    // nothing until the synthesizer exists.
    void queueSynthEvent(const VstMidiEvent& event) override;

private:
    // ---- what only the face hands out (see PlugFace) ----
    void applyInto(EDLEntryPtr& entry, EDLEntryList& target);
    void setEditorGesture(bool active, bool graphUpdate);
    bool isStatisticsBusy() const override { return statisticsBusy_.load(); }
    // How many keys are held (any thread): a chord needs two.
    int heldKeyCount() const { return scale_.heldKeyCount(); }
    // The interval measure every scale converts with: units per period of
    // num/den, named. false (the measure unchanged) for a period not above 1/1.
    bool setIntervalMeasure(double unitsPerPeriod, double num, double den, const char* unitName) {
        return interval_.set(unitsPerPeriod, num, den, unitName);
    }
    // Whether step k of the active scale (0..size-1), transposed, has a held key (any thread).
    bool isStepSounding(int step) const { return scale_.isDegreeHeld(step); }
    // The same for a view that took the transposition and the size once for a frame.
    bool isStepSounding(int step, int transpose, int size) const { return scale_.isDegreeHeld(step, transpose, size); }
    // Prime-table rows by GUI tag: a macro's (818, combined index) or the global table (819), copied.
    std::optional<std::vector<PrimeExponentRange>> getPrimeTableRows(int tag, int combinedMacro);
    ScaleRef newScale();
    // Destroys the removed scales nobody holds any more; the open editor's idle
    // calls it, idle() while no editor is open. Answers how many remain queued.
    int drainRemovedScales() { return scales_.releaseRemoved(); }
    bool hasRemovedScales() const { return scales_.hasRemoved(); }
    void setMacroLearnTarget(int combined);
    bool editorShowsScaleMacros() const override;
    // The global prime table becomes a macro's (scale -1: a global macro) and is saved.
    void copyPrimesFromMacro(int macro, int scale);
    bool isPrimeTableDefault() const;
    int getSnapPrimeLimit() const { return snapPrimeLimit_.load(); }
    Ratio getSnapMaxError() const;
    double getSnapMaxErrorCents() const;
    double getSnapTenneyHeight() const { return snapTenneyHeight_.load(); }
    double getSnapCompoundLimit() const { return snapCompoundLimit_.load(); }
    int getNoteFormat() const { return noteFormat_.load(); }
    std::string getNoteName(int pitchClass) const;
    int globalPrimeRowCount() const;
    struct ParameterChange {
        int32_t index;
        float value;
        bool first;
    };

    void construct();
    // What a parameter change does besides storing the value (worker or caller thread).
    void applyParameterChange(int32_t index, float value, bool first);
    // Macro releases, triggers and adjuster retunes of a macro parameter (under the edit-log mutex).
    void applyMacroChange(int32_t index, float value);
    void drainParameterRing();
    template <class T>
    void renderBlock(T** outputs, int32_t frames);
    template <class T>
    void fadeBypass(T** outputs, int32_t frames);
    void sendHostOutput();
    void loadDefaultBankInline();
    void applyStateKeys(JsonNode* tree, bool isPreset);
    void replaceScaleList(const JsonNode* list);
    ScaleRef scaleOrDefault(int index) const;
    void publishMappedKeys() override;
    bool isControlNote(int channel, int key) const override { return scale_.isControlNote(channel, key); }
    // True while this thread applies one of this object's entries.
    bool isApplyingThread() const;
    // Marks the thread loading a state, which has the engine to itself.
    struct LoadingScope {
        explicit LoadingScope(const Plug* plug);
        ~LoadingScope();
        const Plug* previous;
    };
    // True on the applying thread and on the loading thread.
    bool ownsEngineThread() const;

    LibraryBinding& binding_;
    TuningPipeline tuning_{*this, binding_};

    // Declaration order follows what the members need: the converter and the
    // generators before any scale.
    SharedLIMConvert interval_; // replaced whole, read from any thread
    std::unique_ptr<ScaleCreators> creators_;
    Macros globalMacros_;
    ScaleList scales_;
    ScaleRef defaultScale_;
    std::atomic<int32_t> activeIndex_{0};
    std::atomic<int32_t> morphIndex_{0};
    std::atomic<int32_t> refIndex_{-1};
    std::atomic<int32_t> lastScaleParam_{-1};
    std::atomic<int32_t> lastMorphParam_{-1};
    std::atomic<float> lastSendDump_{0.f};

    std::string defaultBankPath_;

    std::atomic<bool> bypassed_{false};
    std::atomic<int32_t> bypassFade_{0};

    // State-load handshake: loadMutex_ guards parkReached_ (the flag the load
    // entry points at), loadGeneration_ (counts finished loads) and workerEnded_.
    std::mutex loadMutex_;
    std::condition_variable loadCondition_;
    std::atomic<bool> parkReached_{false};
    uint64_t loadGeneration_ = 0;
    bool workerEnded_ = false;
    std::mutex loadSerial_;  // loads never overlap
    std::atomic<bool> jsonLoading_{false};
    std::atomic<bool> workerStarted_{false};

    std::unique_ptr<AuditionSynth> synth_;
    SpscRing<ParameterChange> parameterRing_{4096};
    std::atomic<bool> parameterOverflow_{false};
    ResizingRingBuffer<InternalMidiEvent> hostOutputRing_;
    std::atomic<uint64_t> hostOutputDropped_{0};
    VstEventList hostEvents_;

    std::atomic<bool> resetInProgress_{false};
    std::atomic<int32_t> resetPending_{0};

    // Preferences.
    std::atomic<int32_t> snapPrimeLimit_{5};
    std::atomic<int32_t> snapCompoundLimit_{0};
    std::atomic<double> snapTenneyHeight_{0.0};
    std::atomic<double> snapMaxErrorNum_{1.029302236643492};
    std::atomic<double> snapMaxErrorDen_{1.0};
    std::atomic<double> frequencyLimit_{0.0};
    std::atomic<int32_t> noteFormat_{0};
    std::atomic<int32_t> accidentals_{26};
    std::atomic<bool> controllerToSynth_{true};
    std::atomic<bool> filterUnmapped_{false};
    std::atomic<bool> filterControlNotes_{false};
    std::atomic<bool> midiCCPickup_{false};
    // Changed by the applying thread under primesMutex_, read anywhere under it.
    mutable std::mutex primesMutex_;
    std::vector<PrimeExponentRange> globalPrimes_;

    std::array<std::atomic<uint16_t>, 128> keySounding_{};
    std::array<std::atomic<uint16_t>, 128> soundingChannels_{};
    std::array<std::atomic<uint64_t>, 2> mappedKeys_{};
    ResizingRingBuffer<InternalMidiEvent> gridNoteRing_;
    ResizingRingBuffer<InternalMidiEvent> keyboardNoteRing_;
    std::array<std::atomic<uint8_t>, kNumParams> editing_{};
    std::atomic<bool> editorGesture_{false};

    std::mutex graphMutex_;
    std::condition_variable graphCondition_;
    std::unique_ptr<GraphSnapshot> graphSnapshot_;
    std::atomic<int32_t> graphPending_{0};
    std::atomic<bool> graphHold_{false};

    ScaleStats stats_;
    std::atomic<bool> statisticsBusy_{false};
    // What only the texts read of the engine.
    ScaleStats& statistics() override { return stats_; }
    void frameworkParameterText(int32_t index, float value, char* text, bool compactText, int32_t precision) override {
        PlugBaseEDL::getParameterText(index, value, text, compactText, precision);
    }
    TagTexts texts_{*this};
    // What only the parts read of the engine.
    double getPairTableProduct(int degree) const override { return tuning_.getPairTableProduct(degree); }
    DegreeFactors degreeFactors() const override { return tuning_.degreeFactors(); }
    double getGlobalRatioProduct() const override { return tuning_.getGlobalRatioProduct(); }
    bool isEditLogRunning() const override { return isRunning(); }
    void publishSynthTable(const double* values) override { synth_->publishDefaultTable(values); }
    void wakeEditLog() override { wake(); }
    void applyLearnMap(const VstEvents* events, bool learn) override;
    void setKeySounding(int key, uint16_t bits) override;
    void enqueueHostEvent(const VstMidiEvent& event) override;
    MidiInput midi_{*this};
    // What only the scale side reads of the engine.
    void markFullRecompute() override { tuning_.markFullRecompute(); }
    ChordDisplay chordDisplay() const override;
    void publishNoteFilter(const uint32_t* bits) override;
    // The scale side and its forwards for the parts that reach it through their owners.
    ScaleSide scale_{*this};
    void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) override { scale_.applyPriorityAdjusters(undo, notUndoable); }
    void updatePriorityAdjusters(bool force) override { scale_.updatePriorityAdjusters(force); }
    std::shared_ptr<const HeldChord> heldChord() const override { return scale_.heldChord(); }
    // Replaced only under the edit-log mutex; read anywhere.
    std::unique_ptr<EngineEditor> editorOwner_;
    std::atomic<EngineEditor*> engineEditor_{nullptr};
    std::unique_ptr<LaunchpadControl> grid_;
    GridHost gridHost_{*this};
    // The parts of this object's face for the editor.
    friend class PlugFace;
    PlugFace face_{*this};
};

} // namespace zirade
