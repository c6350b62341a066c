#include "tuning-source/engine/Plug.h"

#include "Libraries/Plugin/MIDIMap.h"

#include "Libraries/Plugin/DefaultBank.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/os/KnownFolders.h"
#include "platform/vst2/AEffect.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/LoadFromJSONEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/GuiTags.h"
#include "tuning-source/engine/LibraryBinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zirade {

namespace {

// The processing object whose entry this thread is applying (it holds the edit-log mutex).
thread_local const Plug* tApplying = nullptr;

struct ApplyingScope {
    explicit ApplyingScope(const Plug* plug) : previous(std::exchange(tApplying, plug)) {}
    ~ApplyingScope() { tApplying = previous; }
    const Plug* previous;
};

void copyText(char* dst, const char* src, std::size_t size) {
    std::snprintf(dst, size, "%s", src);
}

} // namespace

Plug::Plug(audioMasterCallback audioMaster, LibraryBinding* binding)
    : PlugBaseEDL(audioMaster, parameterRecords(), kNumParams, kNumPrograms, vstFourCC('X', 'q', 'v', 'z')),
      binding_(binding ? *binding : LibraryBinding::instance()),
      creators_(std::make_unique<ScaleCreators>([this] { return getActiveScale().get(); }, this)),
      globalMacros_(kMacro0, this) {
    construct();
    // Last: the worker applies entries only to a whole object.
    startEngineWorker();
}

Plug::Plug(audioMasterCallback audioMaster, LibraryBinding* binding, DeferWorkerStart)
    : PlugBaseEDL(audioMaster, parameterRecords(), kNumParams, kNumPrograms, vstFourCC('X', 'q', 'v', 'z')),
      binding_(binding ? *binding : LibraryBinding::instance()),
      creators_(std::make_unique<ScaleCreators>([this] { return getActiveScale().get(); }, this)),
      globalMacros_(kMacro0, this) {
    construct();
}

void Plug::setEditorFactory(EngineEditorFactory factory) {
    setEngineEditorFactory(factory);
}

void Plug::construct() {
    // File-access alerts carry the maker's name from now on.
    setBrandName("QuexSound");
    setNumInputs(0);
    setNumOutputs(2);
    isSynth(true);

    TagDictionary::instance().parse(parameterEnumText());
    TagDictionary::instance().parse(guiTagEnumText());
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();

    // The product folder is where presets, scales and the default bank live.
    const std::string product = sorvane::folders::documents() + "QuexSound/Sorvane Zirade/";
    prefs.writeRegistryValue("Path", product.c_str());
    std::string presetFolder;
    if (!prefs.readRegistryValue("PresetFolder", presetFolder)) prefs.writeRegistryValue("PresetFolder", product.c_str());

    for (int g = 0; g < kParameterGroupCount; ++g) addGroup(parameterGroupNames()[g]);

    synth_ = std::make_unique<AuditionSynth>();
    synth_->setSampleRate(getSampleRate());
    mappedKeys_[0].store(~uint64_t{0});
    mappedKeys_[1].store(~uint64_t{0});
    // Made here: the audio thread only reads the learn map.
    MIDIMap::instance();
    hostEvents_.reserve(256);
    if (EngineEditorFactory factory = engineEditorFactory())
        if (std::unique_ptr<EngineEditor> editor = factory(*this, *this)) {
            engineEditor_.store(editor.get());
            editorOwner_ = std::move(editor);
        }

    globalPrimes_.assign(static_cast<size_t>(kPrimeRowCount), PrimeExponentRange{});
    defaultScale_ = newScale();
    tuning_.installTables(defaultScale_->frequencies());
    stats_.start([this](bool busy) {
        statisticsBusy_.store(busy);
        pushEntry(makeEDLEntry(EDLKind::kEditorRefresh, 0));
    });
    makeDefaultScale(0, "default");
    {
        // Tells an editor that the list was made anew.
        EDLEntryPtr notice = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
        postToEditor(notice);
    }

    prefs.initFromResource();
    applyPreferences();

    loadDefaultBankInline();

    for (auto& e : editing_) e.store(0);
    for (auto& k : keySounding_) k.store(0);

    binding_.registerInstance(this);

    queueSnapRequest(false, -2, -1, -1, false);
    postTuningUpdate();
    scale_.updateControlNotes();
    scale_.updateNoteFilter();
    scale_.countHeldDegrees();
    pushEntry(makeEDLEntry(EDLKind::kGraphUpdate, 0));

    applyPreferences();
    setStateChanged(true);
    updateProcessLevel();
    wantEvents();
    for (int32_t w = 0; w < changedWords; ++w) changedBits[static_cast<size_t>(w)].store(0);
    requestReset(true);
}

void Plug::startEngineWorker() {
    IdleTimer::addInstance(this);
    workerStarted_.store(startWorker());
}

void Plug::stopEngine() {
    IdleTimer::removeInstance(this);
    // Workers first, so that nothing queued publishes after deregistration.
    stats_.stop();
    stopWorker();
    // A subclass calls this from its destructor: a load under way on another
    // thread still calls its overrides, so it must end before its members go.
    { std::lock_guard<std::mutex> serial(loadSerial_); }
}

Plug::~Plug() {
    // Also waits for a load still under way, before anything it uses goes.
    stopEngine();
    binding_.releaseInstance(this);
    engineEditor_.store(nullptr);
    editorOwner_.reset();
    if (grid_) grid_->stopInput();
    grid_.reset();
    scales_.releaseRemoved();
    globalMacros_.releaseDeferred();
}

void Plug::stopWorker() {
    // A parked worker is released by the load it waits for, which never waits
    // for this thread; stopWorker then takes the edit-log mutex.
    PlugBaseEDL::stopWorker();
    {
        std::lock_guard<std::mutex> lock(loadMutex_);
        workerEnded_ = true;
    }
    loadCondition_.notify_all();
}

void Plug::loadDefaultBankInline() {
    setRecordingSuspended(true);
    loadDefaultBank(QuexGlobalPreferences::instance(), *this, defaultBankPath_);
    setRecordingSuspended(false);
}

// ---------------------------------------------------------------- VST 2.4

void Plug::resume() {
    applyPreferences();
    PlugBaseJSON::resume();
}

int32_t Plug::setChunk(void* data, int32_t byteSize, bool isPreset) {
    setRecordingSuspended(true);
    setStateChanged(true);
    const int32_t result = PlugBaseJSON::setChunk(data, byteSize, isPreset);
    setRecordingSuspended(false);
    wakeIdleForHousekeeping();
    return result;
}

bool Plug::setBypass(bool bypass) {
    setParameter(kBypass, bypass ? 1.f : 0.f);
    return true;
}

bool Plug::getVendorString(char* text) {
    copyText(text, "QuexSound", kVstMaxVendorStrLen);
    return true;
}

bool Plug::getProductString(char* text) {
    copyText(text, "Sorvane Zirade", kVstMaxProductStrLen);
    return true;
}

intptr_t Plug::vendorSpecific(int32_t lArg, intptr_t lArg2, void*, float) {
    if (lArg != vstFourCC('B', 'R', 'T', 'L')) return 0;
    for (int32_t code : {vstFourCC('a', 'f', 't', 't'), vstFourCC('c', 't', 'r', 'l'), vstFourCC('m', 'c', 'h', 'n'),
                         vstFourCC('p', 'i', 't', 'c'), vstFourCC('p', 'g', 'c', 'h')})
        if (lArg2 == code) return 1;
    return 0;
}

int32_t Plug::canDo(char* text) {
    if (!text) return 0;
    for (const char* yes : {"receiveVstEvents", "sendVstEvents", "receiveVstMidiEvent", "sendVstMidiEvent",
                            "receiveVstMidiEvents", "sendVstMidiEvents", "receiveVstTimeInfo", "bypass"})
        if (std::strcmp(text, yes) == 0) return 1;
    return 0;
}

float Plug::getTagValue(int32_t tag) {
    if (inRange(tag)) return definitions[static_cast<size_t>(tag)].normalised;
    return 0.f;
}

void Plug::getParameterText(int32_t index, float value, char* text, bool compactText, int32_t precision) {
    texts_.getParameterText(index, value, text, compactText, precision);
}

void Plug::getParameterDisplayText(int32_t tag, char* text, bool compactText, int32_t precision) {
    texts_.getParameterDisplayText(tag, text, compactText, precision);
}

void Plug::idle() {
    int32_t pending = 1;
    if (resetPending_.compare_exchange_strong(pending, 0)) requestReset(true);
    // A safe point: nothing of the GUI thread holds a removed scale or a parked
    // macro here. An open editor drains the removed scales in its own idle.
    if (!hasOpenEditor()) scales_.releaseRemoved();
    globalMacros_.releaseDeferred();
}

bool Plug::housekeepingLeft() const {
    return resetPending_.load() != 0 || globalMacros_.hasDeferred() || (!hasOpenEditor() && scales_.hasRemoved());
}

void Plug::wakeIdleForHousekeeping() const {
    if (housekeepingLeft()) IdleTimer::wake();
}

int Plug::idlePeriodMs() const {
    // Work a reader still holds up is tried again soon. Otherwise the timer
    // sleeps: resets, applied batches and loads that leave work wake it, and
    // so does an editor that closes with removed scales still queued.
    return housekeepingLeft() ? IdleTimer::kPeriodMs : -1;
}

// ---------------------------------------------------------------- edit log

namespace {

// An entry of a kind without effect whose destruction, once applied, tells the waiter.
struct DrainMarker : EDLEntry {
    struct Signal {
        std::mutex mutex;
        std::condition_variable condition;
        bool done = false;
        // Set when applied: entries were still queued, or taken as the next one.
        bool more = false;
    };
    explicit DrainMarker(std::shared_ptr<Signal> s) : EDLEntry(EDLKind::kEditorNoEffect, 0), signal(std::move(s)) {}
    ~DrainMarker() override {
        {
            std::lock_guard<std::mutex> lock(signal->mutex);
            signal->done = true;
        }
        signal->condition.notify_all();
    }
    std::shared_ptr<Signal> signal;
};

} // namespace

void Plug::applyEntry(EDLEntryPtr& entry, EDLEntryList& target) {
    if (!entry) return;
    if (!isRunning()) {
        // Being destroyed: nothing is applied; a load waiting for the worker is told.
        loadCondition_.notify_all();
        return;
    }
    ApplyingScope scope(this);
    if (entry->kind == EDLKind::kEditorNoEffect)
        if (auto* marker = dynamic_cast<DrainMarker*>(entry.get()))
            // Rings the worker has not drained yet (parameters, MIDI) count as queued.
            marker->signal->more = nextEntryKind() != -1 || hasQueuedEntries() || hasDeferredWork();
    if (EntryHandler handler = entryHandlerFor(entry->kind))
        handler(*this, entry, target);
    else
        PlugBaseEDL::applyEntry(entry, target);
}

void Plug::processEntries() {
    // The whole batch counts as applying, undo and redo steps included.
    ApplyingScope scope(this);
    drainParameterRing();
    midi_.drainMidiInput();
    PlugBaseEDL::processEntries();
    wakeIdleForHousekeeping();
}

bool Plug::postToEditor(EDLEntryPtr& entry) {
    if (!hasOpenEditor()) return false;
    return postToEditorQueue(entry);
}

bool Plug::hasOpenEditor() const {
    EngineEditor* editor = engineEditor_.load();
    return editor && !editor->isClosed();
}

void Plug::attachEditor(std::unique_ptr<EngineEditor> editor) {
    std::unique_ptr<EngineEditor> previous;
    std::lock_guard<std::mutex> lock(mutex());
    engineEditor_.store(editor.get());
    previous = std::exchange(editorOwner_, std::move(editor));
}

void Plug::attachGridController(std::unique_ptr<LaunchpadControl> grid) {
    std::unique_ptr<LaunchpadControl> previous;
    std::lock_guard<std::mutex> lock(mutex());
    if (grid_) grid_->stopInput();
    previous = std::exchange(grid_, std::move(grid));
}

void Plug::applyNow(EDLEntryPtr& entry) {
    EDLEntryList temporary;
    applyInto(entry, temporary);
}

void Plug::applyInto(EDLEntryPtr& entry, EDLEntryList& target) {
    {
        std::lock_guard<std::mutex> lock(mutex());
        applyEntry(entry, target);
    }
    wakeIdleForHousekeeping();
}

int Plug::nextEntryKind() {
    EDLEntryPtr& next = nextEntry();
    return next ? next->kind : -1;
}


// The worker takes entries in turn from each pushing thread, so the marker
// can be reached before follow-ups that entries of other threads (the worker's
// own among them) queued earlier: marks again until a marker finds nothing
// queued behind it.
bool Plug::waitForEditLog(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        auto signal = std::make_shared<DrainMarker::Signal>();
        if (!pushEntry(std::make_unique<DrainMarker>(signal))) return false;
        std::unique_lock<std::mutex> lock(signal->mutex);
        if (!signal->condition.wait_until(lock, end, [&] { return signal->done; })) return false;
        if (!signal->more) return true;
    } while (true);
    return true;
}

void Plug::setParameterEditing(int32_t parameter, bool editing) {
    if (parameter < 0 || parameter >= kNumParams) return;
    // The host hears the gesture around the automation it records; the undo
    // history keeps the adjuster's own entries instead of a parameter step.
    const uint8_t now = editing ? 1 : 0;
    if (editing_[static_cast<size_t>(parameter)].exchange(now) == now) return;
    if (editing) hostBeginEdit(parameter);
    else hostEndEdit(parameter);
}

void Plug::setEditorGesture(bool active, bool graphUpdate) {
    editorGesture_.store(active);
    pushEntry(makeEDLEntry(!active && graphUpdate ? EDLKind::kGraphUpdate : EDLKind::kEditorRefresh, 0));
}

// ---------------------------------------------------------------- state-load handshake

bool Plug::isApplyingThread() const {
    return tApplying == this;
}

namespace {
thread_local const Plug* tLoading = nullptr;
}

Plug::LoadingScope::LoadingScope(const Plug* plug) : previous(std::exchange(tLoading, plug)) {}
Plug::LoadingScope::~LoadingScope() { tLoading = previous; }

bool Plug::ownsEngineThread() const {
    return tApplying == this || tLoading == this;
}

void Plug::parkForStateLoad(std::atomic<bool>* reached) {
    std::unique_lock<std::mutex> lock(loadMutex_);
    const uint64_t generation = loadGeneration_;
    if (reached) reached->store(true);
    loadCondition_.notify_all();
    // The loader ends its load before the next entry is applied.
    loadCondition_.wait(lock, [&] { return loadGeneration_ != generation; });
}

// ---------------------------------------------------------------- engine controls

bool Plug::bypassParameterOn() {
    return getParameter(kBypass) != 0.f;
}

bool Plug::isRegisteredMaster() const {
    return binding_.isRegisteredMaster(this);
}

void Plug::publishMasterBypassed(bool bypassed) {
    if (isRegisteredMaster()) binding_.setMasterBypassed(bypassed);
}

void Plug::sendDump() {
    if (isRegisteredMaster()) binding_.sendDump();
}

void Plug::registerAgain() {
    binding_.reregisterInstance(this);
}

void Plug::setGridThruMode(bool on) {
    if (grid_) grid_->setThruMode(on);
}

void Plug::publishDefaultTuning() {
    if (!isRegisteredMaster()) return;
    static const ScaleDefinition neutral;
    static const std::array<uint32_t, 64> clear{};
    const LibraryBinding::Publication publication(binding_);
    binding_.setScaleName(neutral.name.c_str());
    binding_.setPeriodRatio(neutral.period.value());
    binding_.setMapSize(static_cast<uint8_t>(neutral.mapsize & 0xff));
    binding_.setMapStartKey(static_cast<uint8_t>(neutral.tonickey & 0xff));
    binding_.setRefKey(static_cast<uint8_t>(neutral.refkey & 0xff));
    binding_.setNoteFilter(clear.data());
    // Straight from the formula, so the reference key is exactly 440 Hz.
    static const KeyTable frequencies = [] {
        KeyTable t{};
        for (int k = 0; k < 128; ++k) t[static_cast<size_t>(k)] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
        return t;
    }();
    binding_.setNoteTunings(frequencies.data());
}

} // namespace zirade
