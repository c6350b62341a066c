/*
 * Connects the client engine to a VST 2.4 host. Parameter changes pass through applyConstraints
 * unless a state is loading, and requestReset tells the engine that they changed. Events go to the
 * engine, which also gets each block's frame count, while the audio outputs are filled with zeros.
 * For a loaded state, readExtraJson notes the version and convertLegacyParameterValue uses it to
 * rescale old values. Blocks, events and idle calls need the engine in place; the hooks for
 * offline mode and reset test for it.
 */
#include "midi-client/plug/Plug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "Libraries/Plugin/DefaultBank.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/vst2/AEffect.h"

namespace midiclient {

namespace {

// The text is cut to size - 1 characters and always ends with a zero byte, so size must count the
// whole destination.
void copyText(char* dst, const char* src, std::size_t size) {
    std::snprintf(dst, size, "%s", src);
}

// Must run before the module's preferences object is first made.
void useOwnPreferenceKey() {
    // The initialiser of a static local runs just once, even when two plugs are made at the same
    // moment, so later plugs leave the key path alone.
    static const bool done = [] {
        QuexGlobalPreferences::setKeyPathForInstance("Software\\QuexSound\\Sorvane MIDI Client");
        return true;
    }();
    (void)done;
}

// While this is null a new plug gets no editor, and the state calls then skip that part. Setting
// it later does not reach plugs already made.
std::atomic<ClientEditorFactory> gEditorFactory{nullptr};

} // namespace

void Plug::setEditorFactory(ClientEditorFactory factory) { gEditorFactory.store(factory); }

Plug::Plug(audioMasterCallback audioMaster, const LibraryBinding* binding, const MidiOutput::PortFactory& portFactory)
    : PlugBaseJSON(audioMaster, parameterRecords(), kNumParams, kNumPrograms, vstFourCC('X', 'q', 'v', 'y')) {
    useOwnPreferenceKey();
    setBrandName("QuexSound");
    // The adapter always offers a stereo input; it is read by nobody.
    setNumInputs(2);
    setNumOutputs(2);
    isSynth(true);
    programsAreChunks(true);

    TagDictionary::instance().parse(parameterEnumText());
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    prefs.initFromResource();
    // Made and loaded here, so that the audio thread never does it.
    MIDIMap::instance();

    // The engine exists before the default bank, whose load publishes its settings.
    libraryClient = makeLibraryClient(binding ? *binding : LibraryBinding::instance());
    clientEngine = std::make_unique<ClientEngine>(*this, libraryClient, systemEngineClock(), portFactory);

    loadDefaultBankFile();

    setStateChanged(true);
    // From here to requestReset the steps are those of the framework's resume, so a new plug
    // starts out like a resumed one.
    updateProcessLevel();
    wantEvents();
    for (int32_t w = 0; w < changedWords; ++w) changedBits[static_cast<size_t>(w)].store(0);
    requestReset(true);
    if (ClientEditorFactory factory = gEditorFactory.load()) editor_ = factory(*this);
    // Registered last, so that the timer cannot call idle on a plug whose engine does not exist
    // yet.
    IdleTimer::addInstance(this);
}

Plug::~Plug() {
    // The timer goes first, so that idle cannot meet a missing engine. The library client is freed
    // only after the engine that was given it.
    IdleTimer::removeInstance(this);
    editor_.reset();
    clientEngine.reset();
    freeLibraryClient(libraryClient);
    libraryClient = nullptr;
}

void Plug::loadDefaultBankFile() {
    std::string path;
    loadDefaultBank(QuexGlobalPreferences::instance(), *this, path);
    copyText(defaultBankPath, path.c_str(), sizeof defaultBankPath);
}

// ---------------------------------------------------------------- VST 2.4

void Plug::resume() {
    // The framework's resume: process level, wanting events, changed marks
    // cleared, then requestReset, which hands the settings to the engine.
    PlugBaseJSON::resume();
}

bool Plug::setBypass(bool bypass) {
    // Bypass is an ordinary parameter, so the host's bypass switch takes the same path as any
    // change of kBypass.
    setParameter(kBypass, bypass ? 1.f : 0.f);
    return true;
}

bool Plug::getVendorString(char* text) {
    copyText(text, "QuexSound", kVstMaxVendorStrLen);
    return true;
}

bool Plug::getProductString(char* text) {
    copyText(text, "Sorvane MIDI Client", kVstMaxProductStrLen);
    return true;
}

intptr_t Plug::vendorSpecific(int32_t lArg, intptr_t lArg2, void*, float) {
    if (lArg != vstFourCC('B', 'R', 'T', 'L')) return 0;
    for (int32_t code : {vstFourCC('p', 'i', 't', 'c'), vstFourCC('a', 'f', 't', 't'), vstFourCC('c', 't', 'r', 'l'),
                         vstFourCC('m', 'c', 'h', 'n'), vstFourCC('m', 'c', 'h', 'c')})
        if (lArg2 == code) return 1;
    return 0;
}

int32_t Plug::canDo(char* text) {
    // An unlisted text gets 0, which in VST 2.4 means "don't know", and not the -1 that means no.
    if (!text) return 0;
    for (const char* yes : {"receiveVstEvents", "sendVstEvents", "receiveVstMidiEvent", "sendVstMidiEvent",
                            "receiveVstMidiEvents", "sendVstMidiEvents", "receiveVstTimeInfo", "bypass"})
        if (std::strcmp(text, yes) == 0) return 1;
    return 0;
}

void Plug::setParameter(int32_t index, float value) {
    // A loaded state is taken as saved: its values never pass the constraints,
    // which would depend on the order in which they arrive.
    if (inRange(index) && !isLoading()) {
        // This cleaned value serves the constraint check, where NaN counts as 0; the value as
        // received goes on to the framework if no constraint moves it.
        const float v = std::isfinite(value) ? std::min(1.f, std::max(0.f, value)) : 0.f;
        const float plain = normalizedToValue(index, v);
        const float kept = applyConstraints(index, plain);
        // Replaced only when a constraint moved it, so an accepted value does not shift through a
        // round trip into plain units and back.
        if (kept != plain) value = valueToNormalized(index, kept);
    }
    PlugBaseJSON::setParameter(index, value);
}

void Plug::setDependent(int32_t index, float plain) {
    setParameterAutomated(index, valueToNormalized(index, plain));
}

// plain is about to be stored, while current still answers the old values, that of index included.
// A case must therefore use v for its own parameter. The return value is what index shall hold;
// other parameters are corrected on the spot through setDependent.
float Plug::applyConstraints(int32_t index, float plain) {
    const int v = static_cast<int>(std::floor(plain + 0.5f));
    auto current = [this](int32_t i) { return static_cast<int>(std::floor(getParameterPlain(i) + 0.5f)); };
    const bool monoPb = current(kRetuningMethod) == kMethodMidiPB && current(kVoiceMode) == kVoiceMono;
    switch (index) {
    case kRetuningMethod:
        // A low channel above 15 means all sixteen, which is kept only for mono with MIDI pitch
        // bend. With another method it becomes 15, the highest single channel.
        if (!(v == kMethodMidiPB && current(kVoiceMode) == kVoiceMono) && current(kChanLo) > 15) setDependent(kChanLo, 15);
        if (v == kMethodWaldorf && current(kTuningProgNum) > 3) setDependent(kTuningProgNum, 3);
        break;
    case kVoiceMode: {
        // In poly mode a low channel above 15 would give the voice manager an empty channel set,
        // and allocated notes would find no channel.
        const bool clamp = v == kVoicePoly || v == kVoiceMpe ||
                           (current(kRetuningMethod) == kMethodMts && current(kSysexMode) == 4);
        if (clamp && current(kChanLo) > 15) setDependent(kChanLo, 15);
        break;
    }
    case kChanLo: {
        int lo = v;
        if (!monoPb && lo > 15) lo = 15;
        // The top goes to 15, not to lo: raising the low end of 3..5 to 8 gives 8..15.
        if (lo > current(kChanHi)) setDependent(kChanHi, 15);
        return static_cast<float>(lo);
    }
    case kChanHi:
        // Lowering the top of 5..9 to 3 pulls the low end down to 3. Mono with pitch bend is
        // exempt, as the voice manager takes its channel from kChanLo alone.
        if (!monoPb && v < current(kChanLo)) setDependent(kChanLo, static_cast<float>(v));
        break;
    case kTuningProgNum:
        // The Waldorf messages carry table numbers up to 3, and their builder caps the number
        // there too.
        if (current(kRetuningMethod) == kMethodWaldorf && v > 3) return 3.f;
        break;
    default: break;
    }
    return plain;
}

int32_t Plug::processEvents(VstEvents* events) {
    return clientEngine->processEvents(events);
}

void Plug::idle() {
    // Enumerating ports, closing a failed one and alerts may block or
    // allocate: they belong here, never on the audio thread.
    clientEngine->midiOutput().idle();
}

int Plug::idlePeriodMs() const {
    // Ports come and go outside our reach: a slow round follows a chosen port.
    // With none chosen the timer sleeps; a requested port wakes it.
    constexpr int kPortRoundMs = 250;
    return clientEngine && clientEngine->midiOutput().followsPort() ? kPortRoundMs : -1;
}

// ---------------------------------------------------------------- texts

void Plug::getParameterDisplayText(int32_t tag, char* text, bool compactText, int32_t precision) {
    if (tag == kMidiOutTag) {
        copyText(text, clientEngine->midiOutput().chosenPortName().c_str(), kParameterTextSize);
        return;
    }
    PlugBaseJSON::getParameterDisplayText(tag, text, compactText, precision);
}

void Plug::getParameterText(int32_t index, float normalised, char* text, bool compactText, int32_t precision) {
    if (!text) return;
    // The client's own wording is tried first and the framework's is the fallback. The stored
    // sysex mode goes along, while the value is the one asked about and may not be stored.
    if (!clientParameterText(index, normalizedToValue(index, normalised), compactText,
                             static_cast<int32_t>(std::floor(getParameterPlain(kSysexMode) + 0.5f)), text,
                             kParameterTextSize))
        PlugBaseJSON::getParameterText(index, normalised, text, compactText, precision);
}

// ---------------------------------------------------------------- framework hooks

void Plug::offlineChanged(bool offline) {
    if (clientEngine) clientEngine->setOfflineProcessing(offline);
}

void Plug::requestReset(bool) {
    // Does nothing until the constructor has made the engine; the constructor's own requestReset
    // then announces the settings that the bank load left.
    if (clientEngine) clientEngine->parametersChanged();
}

namespace {
// Copes with a missing output array, a missing channel and a negative frame count, which would
// otherwise give std::fill a reversed range.
template <typename T>
void silence(T** outputs, int32_t channels, int32_t frames) {
    for (int32_t c = 0; outputs && c < channels; ++c)
        if (outputs[c]) std::fill(outputs[c], outputs[c] + std::max(frames, 0), T(0));
}
} // namespace

void Plug::processBlock(float**, float** outputs, int32_t frames, double) {
    // No audio passes through. The outputs still have to be overwritten, since a host's buffers
    // can hold earlier samples.
    clientEngine->processBlock(frames);
    silence(outputs, cEffect.numOutputs, frames);
}

void Plug::processBlockDouble(double**, double** outputs, int32_t frames, double) {
    clientEngine->processBlock(frames);
    silence(outputs, cEffect.numOutputs, frames);
}

// ---------------------------------------------------------------- state

JsonNode* Plug::getStateJson(bool isPreset) {
    JsonNode* root = PlugBaseJSON::getStateJson(isPreset);
    // readExtraJson looks for this key on loading. A state saved without it would count as current
    // and never have its old values converted.
    if (root) jsonAddItemToObject(root, "versionNumber", jsonCreateNumber(kStateVersion));
    if (root && editor_) editor_->saveUISettings(root, isPreset);
    return root;
}

void Plug::setStateJson(JsonNode* tree, bool isPreset) {
    PlugBaseJSON::setStateJson(tree, isPreset);
    // The editor reads its part after the framework has handled the state, and is not called for a
    // null tree.
    if (tree && editor_) editor_->loadUISettings(tree, isPreset);
}

// Runs only for a state that parsed, so a refused one keeps the last version.
// A state without a version number is read as current, whatever came before.
void Plug::readExtraJson(JsonNode* tree) {
    if (!tree) return;
    int32_t version = kStateVersion;
    for (const JsonNode* c = tree->child; c; c = c->next)
        if (c->key && strcasecmp(c->key, "versionNumber") == 0) {
            // Only the first matching key counts. Text or a non-finite number leaves the current
            // version in place, and the clamp keeps the cast within the int32 range.
            if (jsonKind(c) == JsonNumber && std::isfinite(c->valueDouble))
                version = static_cast<int32_t>(std::clamp(c->valueDouble, -1e9, 1e9));
            break;
        }
    stateVersion.store(version);
}

float Plug::convertLegacyParameterValue(int32_t index, float value) {
    float v = std::isfinite(value) ? std::min(1.f, std::max(0.f, value)) : 0.f;
    // This relies on readExtraJson having stored the version before the parameters of the same
    // state are converted.
    const int32_t version = stateVersion.load();
    if (version < 105 && index == kChanLo) {
        // Below version 105 the range 0..1 covers sixteen channels: 0.5 gives 8, and 1.0 gives 16,
        // held to 15. The small addend keeps a value a hair under a step from falling to the one
        // below. The result is then rescaled to the present range, which also has a value above
        // 15.
        const int channels = std::clamp(static_cast<int>(std::floor(v * 16.0 + 0.00001)), 0, 15);
        return valueToNormalized(kChanLo, static_cast<float>(channels));
    }
    if (version < 108 && index == kRetuningMethod) {
        // Below version 108 three methods share the range in thirds: 0.5 gives 1.5 and so method
        // 1, and the clamp holds 1.0 to method 2.
        const int method = std::clamp(static_cast<int>(std::floor(v * 3.0 + 0.00001)), 0, 2);
        return valueToNormalized(kRetuningMethod, static_cast<float>(method));
    }
    return value;
}

// ---------------------------------------------------------------- engine owner

void Plug::setParameterPlain(int index, float plain) {
    // From the audio thread (MPE configuration): no edit gesture, no undo.
    setParameterAutomated(index, valueToNormalized(index, plain));
}

const VstTimeInfo* Plug::hostTimeInfo() {
    // The filter 0 requests no optional field, so a reader must check the flags before it uses
    // tempo or position.
    return getTimeInfo(0);
}

void Plug::setTrackName(const char* name) {
    std::lock_guard<std::mutex> lock(trackNameMutex_);
    trackName_ = name ? name : "";
}

std::string Plug::trackName() const {
    // The copy is made under the lock; a reference could change while the caller reads it.
    std::lock_guard<std::mutex> lock(trackNameMutex_);
    return trackName_;
}

void Plug::addAlert(const std::string& caption, const std::string& text) {
    Alerts::instance().add(caption, text);
}

int Plug::bypassController() {
    return MIDIMap::instance().controllerForTag(kBypass);
}

bool Plug::midiLearnPending() {
    return MIDIMap::instance().isLearning();
}

void Plug::handToMidiMap(const VstEvents* events) {
    // The map is one shared object, so the plug passes itself along to show whom the events belong
    // to.
    MIDIMap::instance().processEvents(events, this);
}

} // namespace midiclient
