/*
 * Lets a VST 3 host drive an effect built on the VST 2.4 AEffect interface, translating calls in
 * both directions. The constructor builds the effect, asks what it supports, sizes the value
 * caches from the answers and fills the event pools; initialize then creates the buses. In
 * process, queued UI MIDI, time, parameters, events and audio go to the effect, and its own events
 * come back through pooled queues drained at the end of the block. Edits and restarts raised by
 * the effect arrive in hostCallback and go through handlerCall, which picks a route by calling
 * thread. The caches are atomics shared between threads, and handlerMutex guards the host's
 * component handler.
 */
#include "Libraries/Adapter/VST3Wrap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/vst2/AEffEditor.h"
#include "platform/vst3/Module.h"
#include "platform/vst3/PluginInstance.h"
#include "Libraries/Plugin/AudioThread.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Adapter/VST3WrapEditorView.h"
#include "Libraries/Utils/FileUtils.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// One unit fewer than String128 holds, so the closing zero written after the text still fits.
constexpr int32_t kMaxTextChars = 127;

// Texts are UTF-8; the host's String128 holds 127 UTF-16 units. A cut never
// splits a surrogate pair.
void widen(const char* text, String128 out) {
    // A null text becomes an empty string, so callers may pass on whatever the effect returned.
    const std::u16string wide = text ? utf8ToUtf16(text) : std::u16string();
    std::size_t n = std::min<std::size_t>(wide.size(), kMaxTextChars);
    // With a longer text whose unit at index 126 is a high surrogate, n drops from 127 to 126;
    // otherwise the host would get half a character at the end.
    if (n < wide.size() && n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char16>(wide[i]);
    out[n] = 0;
}

// Keeps the low byte of each UTF-16 unit, so ASCII survives unchanged and other characters do not.
// A null text gives an empty string. The size must be at least 1, because the closing zero is
// written in every case.
void narrow(const TChar* text, char* out, int32_t size) {
    int32_t i = 0;
    for (; text && text[i] && i < size - 1; ++i) out[i] = static_cast<char>(text[i]);
    out[i] = 0;
}

// Counts the set bits: arr & (arr - 1) clears the lowest one, so the loop runs once per speaker.
// 0x3B has five bits set and gives 5; an empty arrangement gives 0.
int32_t speakerCount(SpeakerArrangement arr) {
    int32_t n = 0;
    for (; arr; arr &= arr - 1) ++n;
    return n;
}

// Names of the speaker bits: plain name and mid/side name.
const char* const kSpeakerNames[][2] = {
    {"Left", "Mid"}, {"Right", "Side"}, {"Center", "Center"}, {"LFE", "LFE"}, {"Ls", "Mid s"},
    {"Rs", "Side s"}, {"Lc", "Mid c"}, {"Rc", "Side c"}, {"Surr", "Surr"}, {"Sl", "S Mid"},
    {"Sr", "S Side"}, {"Tc", "Tc"}, {"Tfl", "Tf Mid"}, {"Tfc", "Tfc"}, {"Tfr", "Tf Side"},
    {"Trl", "Tr Mid"}, {"Trc", "Trc"}, {"Trr", "Tr Side"}, {"LFE2", "LFE2"}, {"Mono", "Mono"},
};

// Surround arrangements whose channels carry the VST 2.4 speaker type of their bit.
constexpr SpeakerArrangement kTypedArrangements[] = {0x3B, 0x37, 0x137, 0x63B, 0xF7, 0x637, 0x1F7, 0x737};

// Builds one entry per set speaker bit, in rising bit order. For an arrangement in
// kTypedArrangements the speaker number is the bit plus one: 0x3B has bits 0, 1, 3, 4 and 5 and
// yields 1, 2, 4, 5, 6. For others it is the running position: 0x33 has bits 0, 1, 4 and 5 and
// yields 0, 1, 2, 3.
std::vector<ChannelLayoutEntry> channelLayoutOf(SpeakerArrangement arr) {
    const bool typed = std::find(std::begin(kTypedArrangements), std::end(kTypedArrangements), arr) !=
                       std::end(kTypedArrangements);
    std::vector<ChannelLayoutEntry> entries;
    int32_t position = 0;
    for (int32_t bit = 0; bit < 64; ++bit) {
        if (!(arr & (SpeakerArrangement(1) << bit))) continue;
        ChannelLayoutEntry e;
        e.speaker = typed ? bit + 1 : position;
        // Bits past the end of the name table still need a name, so bit 24 becomes "Speaker 24"
        // for both the plain and the mid/side name.
        if (bit < int32_t(std::size(kSpeakerNames))) {
            e.name = kSpeakerNames[bit][0];
            e.midSideName = kSpeakerNames[bit][1];
        } else {
            e.name = e.midSideName = "Speaker " + std::to_string(bit);
        }
        entries.push_back(std::move(e));
        // Advances for set bits only, so the untyped numbering has no gaps.
        ++position;
    }
    return entries;
}

// Two straight pieces are used so that the centre is exact: 0.5 gives 8192 and 1.0 gives 8191 +
// 8192 = 16383, the largest 14-bit value. A single factor of 16383 would put the centre at 8191.5.
double bendPlain(double x) { return x <= 0.5 ? x * 16384.0 : (2.0 * x - 1.0) * 8191.0 + 8192.0; }
// Inverse of bendPlain, split at the same centre: 8192 gives 0.5, 16383 gives 1.0 and 4096 gives
// 0.25. Change the two together or values will drift on a round trip.
double bendNormalized(double p) { return p > 8192.0 ? (p - 8192.0) * 0.5 / 8191.0 + 0.5 : p / 16384.0; }
// The same two-piece curve for 7-bit values: 0.5 gives 64 and 1.0 gives 127. Callers cut the
// fraction, so 0.75 gives 95.5 and is sent as 95.
double sevenBitPlain(double x) { return x <= 0.5 ? x * 128.0 : (2.0 * x - 1.0) * 63.0 + 64.0; }
// Inverse of sevenBitPlain: 64 gives 0.5 and 127 gives 1.0.
double sevenBitNormalized(double p) { return p > 64.0 ? (p - 64.0) * 0.5 / 63.0 + 0.5 : p / 128.0; }

int32_t clampInt(double v, int32_t lo, int32_t hi) {
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up at lo. The cast at the end then sees a value inside the range, as converting NaN or an
    // out-of-range double to an integer is undefined.
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return static_cast<int32_t>(v);
}

// Reads a number the way the C library's atof does, without the locale.
double parseHostNumber(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    // std::from_chars accepts a leading minus but not a leading plus, so the plus is skipped by
    // hand.
    if (*text == '+') ++text;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    // Parsing stops at the first character that does not belong to the number, so "3.5 dB" gives
    // 3.5. Text without a number, or a number too large for a double, gives 0.
    auto result = std::from_chars(text, end, value);
    return result.ec == std::errc() ? value : 0.0;
}

// The way back from the C-style callback to the C++ object. Both a null effect and an effect whose
// user field is still null give a null adapter, which hostCallback answers with 0.
VST3Wrap* adapterOf(AEffect* effect) { return effect ? static_cast<VST3Wrap*>(effect->user) : nullptr; }

} // namespace

// ---- construction ----

VST3Wrap::VST3Wrap(PlugBase* (*makeEffect)(audioMasterCallback)) : uiThread(std::this_thread::get_id()) {
    plug.reset(makeEffect(hostCallback));
    if (!plug) throw std::bad_alloc();
    AEffect* effect = plug->getAeffect();
    // hostCallback finds this object through the user field, so the effect's callbacks can reach
    // the adapter from here on, and not while makeEffect is still running.
    effect->user = this;
    canMono = (effect->flags & effFlagsCanMono) != 0;
    programCount = effect->numPrograms;
    parameterCount = effect->numParams;
    // Must run before the MIDI caches are built, since multiControllers decides whether they cover
    // one channel or sixteen.
    askCapabilities();
    plug->setOptionTwo(true);

    // Holds values on the host's normalized scale, which hostNormalized may map differently from
    // the effect's own. One slot is allocated even when the effect has no parameters.
    parameterCache = std::make_unique<std::atomic<double>[]>(static_cast<size_t>(std::max(parameterCount, 1)));
    refreshParameterCache();
    const size_t channels = multiControllers ? 16 : 1;
    // Atomics can be neither copied nor moved, so each vector is built at its full size and then
    // moved in as a whole; resizing one later would not compile. The indexes used elsewhere rely
    // on multiControllers keeping the value it has here, although initialize asks for it again.
    bendCache = std::vector<std::atomic<double>>(channels);
    aftertouchCache = std::vector<std::atomic<double>>(channels);
    controllerCache = std::vector<std::atomic<double>>(channels * 128);
    programChangeCache = std::vector<std::atomic<double>>(channels);
    // -1 lies outside the normalized range and marks a value that was not yet sent.
    // getParamNormalized turns it into the default, and sendMidiForParameter sees any first value
    // as a change.
    for (auto* cache : {&bendCache, &aftertouchCache, &controllerCache, &programChangeCache})
        for (auto& v : *cache) v.store(-1.0);
    // One array serves both kinds of event: the first kMidiPool slots carry short messages, the
    // rest carry sysex. All of this memory is taken here so that handing events over during a
    // block needs no allocation.
    eventPool = std::make_unique<QueuedEvent[]>(kMidiPool + kSysexPool);
    sysexArena = std::make_unique<char[]>(kSysexPool * static_cast<size_t>(kSysexBytes));
    for (size_t i = 0; i < kMidiPool; ++i) freeMidi.tryPush(&eventPool[i]);
    for (size_t i = 0; i < kSysexPool; ++i) {
        QueuedEvent* e = &eventPool[kMidiPool + i];
        // Gives each sysex slot its own fixed slice of the arena. The slice stays with the slot
        // for life, and returnEvent uses this pointer to tell which free list a slot belongs to.
        e->dump = sysexArena.get() + i * static_cast<size_t>(kSysexBytes);
        freeSysex.tryPush(e);
    }
    // The reserved capacity is also the fill limit in drainOutputEvents, which stops before a push
    // could make either vector reallocate on the audio thread.
    sentSysex.reserve(kSysexPool);
    outEvents.reserve(kMidiPool + kSysexPool);
    // Comes last because an idle tick may run as soon as the listener is set, and onIdleTick uses
    // the effect, the queues and the mutex.
    plug->setIdleListener(this);
}

VST3Wrap::~VST3Wrap() {
    plug->setIdleListener(nullptr);
    // A tick that read the listener just before may still be in onIdleTick,
    // which uses plug: leaving the idle timer waits for that tick to end.
    IdleTimer::removeInstance(plug.get());
    // The effect goes before the adapter's other members, so that callbacks from its destructor
    // still find the caches and queues in place.
    plug.reset();
}

void VST3Wrap::returnEvent(QueuedEvent* e) {
    // Both free lists hold all their slots, so a return always fits.
    if (e->dump) freeSysex.tryPush(e);
    else freeMidi.tryPush(e);
}

// Each question goes to the effect as a vendorSpecific call carrying the first parameter ID of a
// family or a feature selector; any answer other than 0 counts as yes. The flags steer parameter
// numbering, unit layout, MIDI mapping and cache indexes, so those must be read with the same
// answers.
void VST3Wrap::askCapabilities() {
    pitchFamily = plug->vendorSpecific(kFamilySelector, kPitchBendId, nullptr, 0.f) != 0;
    aftertouchFamily = plug->vendorSpecific(kFamilySelector, kAftertouchId, nullptr, 0.f) != 0;
    controllerFamily = plug->vendorSpecific(kFamilySelector, kControllerId, nullptr, 0.f) != 0;
    programChangeFamily = plug->vendorSpecific(kFamilySelector, kProgramChangeId, nullptr, 0.f) != 0;
    multiNotes = plug->vendorSpecific(kFamilySelector, kMultiNotesSelector, nullptr, 0.f) != 0;
    multiControllers = plug->vendorSpecific(kFamilySelector, kMultiControllersSelector, nullptr, 0.f) != 0;
    // A local array instead of a literal, because canDo is called with writable text.
    char receive[] = "receiveVstMidiEvent";
    midiInput = plug->canDo(receive) != 0;
}

// Re-reads every parameter from the effect and stores it on the host's scale. Needed after
// construction and after a state load, when values may have changed without an edit per parameter.
void VST3Wrap::refreshParameterCache() {
    for (int32_t i = 0; i < parameterCount; ++i)
        parameterCache[static_cast<size_t>(i)].store(plug->hostNormalized(i, plug->getParameter(i), true));
}

Steinberg::FUnknown* sorvane::createPluginInstance() {
    auto* wrap = new VST3Wrap();
    // The class inherits FUnknown along several paths, so a direct conversion would be ambiguous;
    // going through IAudioProcessor picks one of them. The new object's first reference passes to
    // the caller.
    return static_cast<Vst::IAudioProcessor*>(wrap);
}

// Answers for the interfaces handled here and leaves the others to the base class. Each success
// adds a reference that the caller has to release.
tresult PLUGIN_API VST3Wrap::queryInterface(const TUID iid, void** obj) {
    if (FUnknownPrivate::iidEqual(iid, IUnitInfo::iid)) {
        addRef();
        *obj = static_cast<IUnitInfo*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, IMidiMapping::iid)) {
        addRef();
        *obj = static_cast<IMidiMapping*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, ChannelContext::IInfoListener::iid)) {
        addRef();
        *obj = static_cast<ChannelContext::IInfoListener*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Presonus::IGainReductionInfo::iid)) {
        // An answer of exactly -1 for channel 0 means that the effect has no gain reduction to
        // report. The interface is then denied, so the host does not show a meter for it.
        if (plug->getGainReduction(0) == -1.f) {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        *obj = static_cast<Presonus::IGainReductionInfo*>(this);
        return kResultOk;
    }
    return SingleComponentEffect::queryInterface(iid, obj);
}

// ---- initialisation and buses ----

tresult PLUGIN_API VST3Wrap::initialize(FUnknown* context) {
    // The host name is read before the check for a repeated call, so a second initialize still
    // refreshes it although it then returns kResultFalse.
    if (context) {
        IHostApplication* app = nullptr;
        if (context->queryInterface(IHostApplication::iid, reinterpret_cast<void**>(&app)) == kResultOk && app) {
            String128 name{};
            if (app->getName(name) == kResultOk) {
                int32_t i = 0;
                // Keeps the low byte of up to 127 units, which leaves room for the closing zero at
                // index 127 at the latest.
                for (; i < 127 && name[i]; ++i) hostName[i] = static_cast<char>(name[i] & 0xFF);
                hostName[i] = 0;
            }
            // queryInterface handed over a reference of its own, so it is given back once the name
            // has been read.
            app->release();
        }
    }
    if (initialized) return kResultFalse;
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;
    // Set after the base class has succeeded, so that a failed attempt can be repeated.
    initialized = true;
    // The thread that initializes the component counts as the UI thread from now on, replacing the
    // one noted in the constructor. handlerCall compares against it to decide whether the host may
    // be called directly.
    uiThread = std::this_thread::get_id();

    const AEffect* effect = plug->getAeffect();
    // The main input has to be added first: process reads it as inputs[0] and the sidechain as
    // inputs[1].
    addAudioInput(u"Stereo In", SpeakerArr::kStereo);
    // More inputs than outputs is taken as a sidechain: an effect with 4 inputs and 2 outputs gets
    // the extra stereo bus, one with 2 and 2 does not.
    if (effect->numOutputs < effect->numInputs) addAudioInput(u"Sidechain", SpeakerArr::kStereo, kAux);
    addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);

    askCapabilities();
    // One channel is enough unless the effect tells channels apart for notes or for controllers.
    if (midiInput) addEventInput(u"MIDI In", (multiNotes || multiControllers) ? 16 : 1);
    char sendEvents[] = "sendVstEvents";
    char sendMidi[] = "sendVstMidiEvent";
    if (plug->canDo(sendEvents) && plug->canDo(sendMidi)) addEventOutput(u"MIDI Out", 16);
    return kResultOk;
}

tresult PLUGIN_API VST3Wrap::terminate() {
    initialized = false;
    // Waits for a flush on another thread to finish, so the handler is not torn down while it is
    // being called. Once hasHandler is false, requestRestart and edits from other threads are
    // refused without touching the handler.
    std::lock_guard<std::recursive_mutex> lock(handlerMutex);
    hasHandler.store(false);
    return SingleComponentEffect::terminate();
}

tresult PLUGIN_API VST3Wrap::setComponentHandler(IComponentHandler* handler) {
    std::lock_guard<std::recursive_mutex> lock(handlerMutex);
    const tresult result = SingleComponentEffect::setComponentHandler(handler);
    // An atomic copy of "the handler is set", so threads that do not hold handlerMutex can check
    // it without reading the pointer.
    hasHandler.store(componentHandler != nullptr);
    return result;
}

tresult PLUGIN_API VST3Wrap::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                int32 numOuts) {
    // Main input and main output must have the same arrangement, and at most one further input bus
    // is accepted as sidechain. Everything is refused before any bus is touched, so a rejected
    // request leaves the current layout as it was.
    if (numIns < 1 || numIns > 2 || numOuts != 1 || !inputs || !outputs || inputs[0] != outputs[0])
        return kResultFalse;
    const SpeakerArrangement arr = inputs[0];
    const int32_t channels = speakerCount(arr);
    const bool any = plug->canAnyChannelCount();
    // Stereo is accepted for any effect and mono only with effFlagsCanMono. Other arrangements
    // need an effect that takes any channel count, and at most 8 channels, the size of the pointer
    // arrays in process.
    const bool plain = arr == SpeakerArr::kStereo || (arr == SpeakerArr::kMono && canMono);
    if (!plain && !(any && channels <= 8)) return kResultFalse;

    SpeakerArrangement current = 0;
    if (!audioInputs.empty()) current = static_cast<AudioBus*>(audioInputs[0].get())->getArrangement();
    // The buses are rebuilt only when the arrangement differs, so a host that repeats its request
    // keeps the bus objects it already knows.
    if (audioInputs.empty() || current != arr) {
        // Removes inputs and outputs together, so both directions have to be added again below,
        // main input before sidechain.
        removeAudioBusses();
        const TChar* inName = arr == SpeakerArr::kMono ? u"Mono In" : arr == SpeakerArr::kStereo ? u"Stereo In" : u"Surround In";
        const TChar* outName =
            arr == SpeakerArr::kMono ? u"Mono Out" : arr == SpeakerArr::kStereo ? u"Stereo Out" : u"Surround Out";
        addAudioInput(inName, arr);
        addAudioOutput(outName, arr);
        const AEffect* effect = plug->getAeffect();
        if (effect->numOutputs < effect->numInputs) addAudioInput(u"Sidechain", arr, kAux);
    }
    // Such an effect has to be told the width and the speaker of each channel, even when the buses
    // stayed the same. The closing resume lets it start again with the new layout.
    if (any) {
        plug->setNumInputs(channels);
        plug->setNumOutputs(channels);
        plug->setChannelLayout(channelLayoutOf(arr));
        plug->resume();
    }
    return kResultOk;
}

tresult PLUGIN_API VST3Wrap::canProcessSampleSize(int32 size) {
    if (size == kSample32) return kResultOk;
    // 64-bit blocks end in processDoubleReplacing, so they are offered only when the effect
    // declares that call.
    if (size == kSample64) return (plug->getAeffect()->flags & effFlagsCanDoubleReplacing) ? kResultOk : kResultFalse;
    return kResultFalse;
}

uint32 PLUGIN_API VST3Wrap::getLatencySamples() { return static_cast<uint32>(plug->getAeffect()->initialDelay); }

// A negative tail is raised to 0 first, because converting -1 to unsigned would report 4294967295
// samples.
uint32 PLUGIN_API VST3Wrap::getTailSamples() { return static_cast<uint32>(std::max(plug->getGetTailSize(), 0)); }

// Rate and block size are set before the suspend and resume pair, so the effect restarts with the
// new values. The offline flag is kept for hostCallback, which reports it when the effect asks for
// the process level.
tresult PLUGIN_API VST3Wrap::setupProcessing(ProcessSetup& setup) {
    processSetup = setup;
    plug->setSampleRate(static_cast<float>(setup.sampleRate));
    plug->setBlockSize(setup.maxSamplesPerBlock);
    offline.store(setup.processMode == kOffline);
    plug->suspend();
    plug->resume();
    return kResultOk;
}

tresult PLUGIN_API VST3Wrap::setProcessing(TBool state) {
    const bool on = state != 0;
    // Repeated calls with the same state are ignored, so the effect is not resumed or suspended
    // twice in a row.
    if (on == processing) return kResultOk;
    if (on) plug->resume();
    else plug->suspend();
    processing = on;
    return kResultOk;
}

// ---- state ----

tresult PLUGIN_API VST3Wrap::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    void* data = nullptr;
    // The effect hands out a pointer to its own chunk, which is written straight to the stream and
    // not freed here. The false asks for the whole bank instead of a single program.
    const int32_t size = plug->getChunk(&data, false);
    if (size <= 0 || !data) return kResultFalse;
    int32 written = 0;
    const tresult result = stream->write(data, size, &written);
    if (result != kResultOk) return result;
    // A short write counts as failure, since a truncated chunk could not be loaded again as it was
    // saved.
    return written == size ? kResultOk : kResultFalse;
}

// Reads the whole chunk before the effect is touched, so a broken stream leaves the current state
// in place.
tresult PLUGIN_API VST3Wrap::setState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    int64 start = 0, end = 0;
    // The size is measured from the current position and not from the beginning, as the host may
    // have stored data of its own ahead of it: start 16 and end 116 give 100 bytes. The position
    // is then restored for reading.
    if (stream->tell(&start) != kResultOk) return kResultFalse;
    if (stream->seek(0, IBStream::kIBSeekEnd, &end) != kResultOk) return kResultFalse;
    if (stream->seek(start, IBStream::kIBSeekSet, nullptr) != kResultOk) return kResultFalse;
    const int64 size = end - start;
    // Checked before the allocation, so a wrong stream length cannot request an arbitrary amount
    // of memory.
    if (size <= 0 || size > kMaxStateSize) return kResultFalse;
    // The nothrow form turns a lack of memory into a normal error code instead of an exception
    // that would cross into the host.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
    if (!buffer) return kResultFalse;
    int64 done = 0;
    // A stream may return fewer bytes than asked for, so reading goes on until the chunk is
    // complete. A read of 0 bytes ends the load, otherwise the loop would not finish.
    while (done < size) {
        int32 got = 0;
        if (stream->read(buffer.get() + done, static_cast<int32>(size - done), &got) != kResultOk || got <= 0)
            return kResultFalse;
        done += got;
    }
    // A state load writes the value cache; the host rereads every value afterwards.
    loadingState.store(true);
    // While loadingState is set, automation callbacks only fill the cache and program changes are
    // not reported, so the host does not receive a flood of edits during the load.
    const int32_t loaded = plug->setChunk(buffer.get(), static_cast<int32_t>(size), false);
    loadingState.store(false);
    // Done even when the effect refuses the chunk, since part of its values may have changed by
    // then; the restart request makes the host read them again.
    refreshParameterCache();
    requestRestart(kParamValuesChanged);
    return loaded ? kResultOk : kResultFalse;
}

// ---- parameters ----

bool VST3Wrap::familiesOn() const {
    // Decides whether the extra "MIDI" unit exists. getUnitCount and getUnitInfo both ask here, so
    // the count and the entries agree.
    return midiInput && (pitchFamily || aftertouchFamily || controllerFamily || programChangeFamily);
}

int32_t VST3Wrap::groupUnitCount() const { return plug->getGroupCount(); }

// Sorts an ID into one of the MIDI families and gives its offset in that family. For controllers
// the offset is not a plain channel but channel * 128 + controller: offset 263 is controller 7 on
// zero-based channel 2. IDs of a family that the effect does not support give None and leave the
// output untouched.
VST3Wrap::Family VST3Wrap::familyOf(ParamID id, int32_t* channel) const {
    const ParamID channels = multiControllers ? 16 : 1;
    if (pitchFamily && id >= kPitchBendId && id < kPitchBendId + channels) {
        *channel = static_cast<int32_t>(id - kPitchBendId);
        return Family::PitchBend;
    }
    if (aftertouchFamily && id >= kAftertouchId && id < kAftertouchId + channels) {
        *channel = static_cast<int32_t>(id - kAftertouchId);
        return Family::Aftertouch;
    }
    if (controllerFamily && id >= kControllerId && id < kControllerId + channels * 128) {
        *channel = static_cast<int32_t>(id - kControllerId);
        return Family::Controller;
    }
    if (programChangeFamily && id >= kProgramChangeId && id < kProgramChangeId + channels) {
        *channel = static_cast<int32_t>(id - kProgramChangeId);
        return Family::ProgramChange;
    }
    return Family::None;
}

// The effect's own parameters come first, then the program parameter, then the MIDI families. With
// 10 parameters and controllers alone on 16 channels this gives 10 + 1 + 2048 = 2059.
// getParameterInfo walks the same blocks in the same order, so a new block has to be added to
// both.
int32 PLUGIN_API VST3Wrap::getParameterCount() {
    int32 count = parameterCount + 1;
    if (midiInput) {
        const int32 channels = multiControllers ? 16 : 1;
        if (pitchFamily) count += channels;
        if (aftertouchFamily) count += channels;
        if (controllerFamily) count += channels * 128;
        if (programChangeFamily) count += channels;
    }
    return count;
}

tresult PLUGIN_API VST3Wrap::getParameterInfo(int32 index, ParameterInfo& info) {
    if (index < 0 || index >= getParameterCount()) return kResultFalse;
    // Fields that are not set below, such as the unit text, are meant to stay zero or empty.
    std::memset(&info, 0, sizeof info);
    char text[PlugBase::kParameterTextSize] = {};
    if (index < parameterCount) {
        info.id = static_cast<ParamID>(index);
        plug->getParameterName(index, text);
        widen(text, info.title);
        widen(text, info.shortTitle);
        info.flags = ParameterInfo::kCanAutomate;
        // The name is the only mark of a bypass parameter, so the comparison is exact and
        // case-sensitive.
        if (std::strcmp(text, "Bypass") == 0) info.flags |= ParameterInfo::kIsBypass;
        int32 steps = plug->stepCount(index);
        // When the module was started through that entry point, counts above 1 are reported one
        // lower: 5 becomes 4, while 0 and 1 stay as they are.
        if (sorvane::Module::hostCalledInitDll() && steps > 1) --steps;
        info.stepCount = steps;
        info.defaultNormalizedValue = plug->hostNormalized(index, plug->getTagValue(index), true);
        // The group number serves directly as unit ID, in the numbering of getUnitInfo, where
        // groups start at 1. Without groups everything belongs to the root unit.
        info.unitId = plug->getGroupCount() > 0 ? plug->getParameterGroup(index) : kRootUnitId;
        return kResultOk;
    }
    if (index == parameterCount) {
        info.id = kProgramId;
        widen("Program", info.title);
        widen("Program", info.shortTitle);
        // The step count is one less than the number of programs: 8 programs have 7 steps. The
        // lower bound keeps an effect without programs at 0 instead of -1.
        info.stepCount = std::max(programCount - 1, 0);
        info.defaultNormalizedValue = 0;
        info.unitId = kRootUnitId;
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsProgramChange;
        return kResultOk;
    }
    // From here k is the position among the MIDI parameters. Each supported family either claims
    // it or subtracts its own size: with 16 channels, k = 20 passes pitch bend (0 to 15) and
    // becomes 4, the fifth aftertouch channel.
    int32 k = index - parameterCount - 1;
    const int32 channels = multiControllers ? 16 : 1;
    info.unitId = midiUnitId();
    // Neither automatable nor marked otherwise: these parameters exist so that
    // getMidiControllerAssignment has something to map incoming controllers to.
    info.flags = 0;
    info.stepCount = 0;
    if (pitchFamily) {
        if (k < channels) {
            info.id = kPitchBendId + static_cast<ParamID>(k);
            if (multiControllers) std::snprintf(text, sizeof text, "Pitch Bend Chan %d", k + 1);
            else std::snprintf(text, sizeof text, "Pitch Bend");
            // Pitch bend rests at its centre; the other families keep the 0 from the memset.
            info.defaultNormalizedValue = 0.5;
            widen(text, info.title);
            widen(text, info.shortTitle);
            return kResultOk;
        }
        k -= channels;
    }
    if (aftertouchFamily) {
        if (k < channels) {
            info.id = kAftertouchId + static_cast<ParamID>(k);
            if (multiControllers) std::snprintf(text, sizeof text, "Aftertouch Chan %d", k + 1);
            else std::snprintf(text, sizeof text, "Aftertouch");
            widen(text, info.title);
            widen(text, info.shortTitle);
            return kResultOk;
        }
        k -= channels;
    }
    if (controllerFamily) {
        if (k < channels * 128) {
            info.id = kControllerId + static_cast<ParamID>(k);
            // For k = 263 this gives "CC7 Chan 3": the remainder is the controller and the
            // quotient is the zero-based channel, shown from 1.
            if (multiControllers) std::snprintf(text, sizeof text, "CC%d Chan %d", k % 128, k / 128 + 1);
            else std::snprintf(text, sizeof text, "CC%d", k);
            widen(text, info.title);
            widen(text, info.shortTitle);
            return kResultOk;
        }
        k -= channels * 128;
    }
    // No check is needed for the last family: the index was below getParameterCount, so a position
    // that the earlier families did not claim belongs to program change.
    info.id = kProgramChangeId + static_cast<ParamID>(k);
    if (multiControllers) std::snprintf(text, sizeof text, "Program Change Chan %d", k + 1);
    else std::snprintf(text, sizeof text, "Program Change");
    widen(text, info.title);
    widen(text, info.shortTitle);
    return kResultOk;
}

ParamValue PLUGIN_API VST3Wrap::normalizedParamToPlain(ParamID id, ParamValue x) {
    int32_t channel = 0;
    switch (familyOf(id, &channel)) {
    // Cut to a whole number, so the host sees the same value that sendMidiForParameter puts into
    // the message.
    case Family::PitchBend: return std::trunc(bendPlain(x));
    case Family::Aftertouch:
    case Family::Controller:
    case Family::ProgramChange: return std::trunc(sevenBitPlain(x));
    case Family::None: break;
    }
    if (id == kProgramId) {
        if (programCount <= 1) return 0;
        // Rounds to the nearest program: with 4 programs, 0.5 gives 1.5 and so program 2. The
        // clamp covers values outside 0 to 1.
        return clampInt(std::round(x * (programCount - 1)), 0, programCount - 1);
    }
    const int32_t i = static_cast<int32_t>(id);
    // Two steps: from the host's scale to the effect's normalized scale, then to the plain value.
    // plainParamToNormalized undoes them in the opposite order.
    return plug->normalizedToValue(i, plug->hostNormalized(i, static_cast<float>(x), false));
}

ParamValue PLUGIN_API VST3Wrap::plainParamToNormalized(ParamID id, ParamValue p) {
    int32_t channel = 0;
    switch (familyOf(id, &channel)) {
    case Family::PitchBend: return bendNormalized(p);
    case Family::Aftertouch:
    case Family::Controller:
    case Family::ProgramChange: return sevenBitNormalized(p);
    case Family::None: break;
    }
    // With a single program the divisor would be 0, so the result is fixed at 0. With 4 programs,
    // program 2 gives 2 / 3.
    if (id == kProgramId) return programCount > 1 ? std::clamp(p / (programCount - 1), 0.0, 1.0) : 0.0;
    const int32_t i = static_cast<int32_t>(id);
    return plug->hostNormalized(i, plug->valueToNormalized(i, static_cast<float>(p)), true);
}

tresult PLUGIN_API VST3Wrap::getParamStringByValue(ParamID id, ParamValue x, String128 string) {
    char text[PlugBase::kParameterTextSize] = {};
    int32_t channel = 0;
    switch (familyOf(id, &channel)) {
    // Shown as -1 to 1 around the centre, not as the 14-bit number.
    case Family::PitchBend: std::snprintf(text, sizeof text, "%f", 2.0 * x - 1.0); break;
    case Family::Aftertouch:
    case Family::Controller:
    case Family::ProgramChange:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(normalizedParamToPlain(id, x)));
        break;
    case Family::None:
        if (id == kProgramId) {
            // Programs count from 0 inside and are shown from 1.
            std::snprintf(text, sizeof text, "%d", static_cast<int>(normalizedParamToPlain(id, x)) + 1);
        } else {
            const int32_t i = static_cast<int32_t>(id);
            plug->getParameterText(i, plug->hostNormalized(i, static_cast<float>(x), false), text, false, -1);
        }
        break;
    }
    widen(text, string);
    return kResultOk;
}

// Accepts input such as "2k5", reading k both as decimal point and as factor 1000: the text
// becomes "2.5" and the result 2500, and "3k" gives 3000. The plain number is then converted like
// any other value. A null or unreadable text counts as 0.
tresult PLUGIN_API VST3Wrap::getParamValueByString(ParamID id, TChar* string, ParamValue& value) {
    char text[128];
    narrow(string, text, sizeof text);
    double scale = 1.0;
    if (char* k = std::strchr(text, 'k')) {
        *k = '.';
        scale = 1000.0;
    }
    value = plainParamToNormalized(id, parseHostNumber(text) * scale);
    return kResultOk;
}

ParamValue PLUGIN_API VST3Wrap::getParamNormalized(ParamID id) {
    // The program is asked from the effect itself, which may switch programs without the host.
    if (id == kProgramId) return plainParamToNormalized(kProgramId, plug->getProgram());
    // Answers from the cache, so the host gets back the value it set or was told, without a round
    // trip through the effect's scale.
    if (id < static_cast<ParamID>(parameterCount)) return parameterCache[id].load();
    int32_t channel = 0;
    const int32_t single = multiControllers ? -1 : 0;
    switch (familyOf(id, &channel)) {
    case Family::PitchBend: {
        const double v = bendCache[static_cast<size_t>(single < 0 ? channel : 0)].load();
        // A negative entry means nothing was sent yet, and an untouched bend wheel is at its
        // centre. The families below rest at 0 instead.
        return v < 0 ? 0.5 : v;
    }
    case Family::Aftertouch: {
        const double v = aftertouchCache[static_cast<size_t>(single < 0 ? channel : 0)].load();
        return v < 0 ? 0.0 : v;
    }
    case Family::Controller: {
        // The offset from familyOf already contains channel and controller and so indexes the
        // cache directly.
        const double v = controllerCache[static_cast<size_t>(channel)].load();
        return v < 0 ? 0.0 : v;
    }
    case Family::ProgramChange: {
        const double v = programChangeCache[static_cast<size_t>(single < 0 ? channel : 0)].load();
        return v < 0 ? 0.0 : v;
    }
    case Family::None: break;
    }
    return 0.0;
}

// For the effect's own parameters this updates the cache alone; the effect receives its values
// through applyParameterChanges in process. A MIDI parameter becomes a message for the next block,
// and a program change is carried out at once.
tresult PLUGIN_API VST3Wrap::setParamNormalized(ParamID id, ParamValue value) {
    int32_t channel = 0;
    if (familyOf(id, &channel) != Family::None) {
        sendMidiForParameter(id, value, false);
    } else if (id == kProgramId) {
        // The flag is up while the effect switches, so its own program change callback is not sent
        // back to the host as a new edit.
        programFromHost.store(true);
        plug->setProgram(static_cast<int32_t>(normalizedParamToPlain(kProgramId, value)));
        programFromHost.store(false);
    } else if (id < static_cast<ParamID>(parameterCount)) {
        parameterCache[id].store(value);
    }
    return kResultOk;
}

// ---- component-handler calls ----

bool VST3Wrap::onProcessThread() const { return processThread.load() == std::this_thread::get_id(); }

// The single place where the handler's edit and restart methods are entered. The caller must hold
// handlerMutex, so the pointer tested here cannot be replaced during the call. The mutex is
// recursive because the host may call back into setComponentHandler from inside.
tresult VST3Wrap::sendToHandler(const HandlerCall& call) {
    if (!componentHandler) return kResultFalse;
    switch (call.kind) {
    case CallKind::Begin: return componentHandler->beginEdit(call.id);
    case CallKind::Perform: return componentHandler->performEdit(call.id, call.value);
    case CallKind::End: return componentHandler->endEdit(call.id);
    case CallKind::Restart: return componentHandler->restartComponent(call.flags);
    }
    return kResultFalse;
}

// Routes an edit or restart by calling thread: inside process, on another non-UI thread, on the UI
// thread while calls are deferred, or on the UI thread with free access to the host. A kResultOk
// from the queued routes means accepted, not yet delivered.
tresult VST3Wrap::handlerCall(const HandlerCall& call) {
    if (onProcessThread()) {
        // Inside process: edits go out with the block, restarts wait for the UI thread.
        if (call.kind == CallKind::Perform) {
            // The list belongs to the current block and is null outside it or when the host gave
            // none.
            if (!outputChanges) return kResultFalse;
            int32 index = 0;
            IParamValueQueue* queue = outputChanges->addParameterData(call.id, index);
            if (!queue) return kResultFalse;
            // The point goes to offset 0, since a callback from the effect carries no position in
            // the block.
            queue->addPoint(0, call.value, index);
            if (call.id < static_cast<ParamID>(parameterCount)) parameterCache[call.id].store(call.value);
            return kResultOk;
        }
        if (call.kind == CallKind::Restart) {
            // Flags from several requests merge into one word, so no queue entry is needed on the
            // audio thread. The release order pairs with the acquire in flushPendingLocked, so
            // what was written before the request is visible to the thread that sends it.
            processRestarts.fetch_or(call.flags, std::memory_order_release);
            IdleTimer::wake();
        }
        // Begin and End have no counterpart in the output parameter list, so they are accepted
        // here without further effect.
        return kResultOk;
    }
    if (!onUiThread()) {
        if (!hasHandler.load()) return kResultFalse;
        // The cache changes at once, although the host hears of the edit later, so
        // getParamNormalized already returns the new value.
        if (call.kind == CallKind::Perform && call.id < static_cast<ParamID>(parameterCount))
            parameterCache[call.id].store(call.value);
        pendingCalls.enqueue(call);
        IdleTimer::wake();
        return kResultOk;
    }
    if (deferCalls && deferCalls()) {
        // The editor holds its view lock: the host must not be entered now.
        if (!hasHandler.load()) return kResultFalse;
        if (call.kind == CallKind::Perform && call.id < static_cast<ParamID>(parameterCount))
            parameterCache[call.id].store(call.value);
        pendingCalls.enqueue(call);
        IdleTimer::wake();
        return kResultOk;
    }
    std::lock_guard<std::recursive_mutex> lock(handlerMutex);
    // Calls still waiting go out first, so a direct edit does not overtake the ones queued before
    // it.
    flushPendingLocked();
    const tresult result = sendToHandler(call);
    // The value is also kept when the host answers kInvalidArgument; any other failure leaves the
    // cache as it was.
    if (call.kind == CallKind::Perform && (result == kResultOk || result == kInvalidArgument) &&
        call.id < static_cast<ParamID>(parameterCount))
        parameterCache[call.id].store(call.value);
    return result;
}

// Requires handlerMutex. Sends the queued calls first and then one restart with all flags gathered
// during process: a latency request and a value request go out as a single call with both bits.
// The exchange empties the word, so flags set afterwards wait for the next flush.
void VST3Wrap::flushPendingLocked() {
    HandlerCall call{};
    while (pendingCalls.try_dequeue(call)) sendToHandler(call);
    const int32 flags = processRestarts.exchange(0, std::memory_order_acquire);
    if (flags) sendToHandler({CallKind::Restart, 0, 0.0, flags});
}

// Waits for the lock, unlike onIdleTick, so the queue has been emptied once when this returns.
void VST3Wrap::flushHandlerCalls() {
    std::lock_guard<std::recursive_mutex> lock(handlerMutex);
    flushPendingLocked();
}

// Takes the rate that updateTimeInfo left and resets it to 0, which stands for no request. If
// several rates arrived in between, the latest one wins, and the effect restarts once.
void VST3Wrap::applyPendingRate() {
    const double rate = pendingRate.exchange(0.0);
    if (rate <= 0.0) return;
    plug->setSampleRate(static_cast<float>(rate));
    plug->suspend();
    plug->resume();
}

void VST3Wrap::onIdleTick() {
    // The rate does not involve the host, so it is applied even when the handler queue has to
    // wait.
    applyPendingRate();
    // While runLoopActive is set, queued calls stay where they are and this tick does not enter
    // the host.
    if (runLoopActive.load()) return;
    // The UI thread may be sending right now; its own flush covers the queue then.
    std::unique_lock<std::recursive_mutex> lock(handlerMutex, std::try_to_lock);
    if (lock.owns_lock()) flushPendingLocked();
}

tresult VST3Wrap::beginEdit(ParamID id) { return handlerCall({CallKind::Begin, id, 0.0, 0}); }

tresult VST3Wrap::performEdit(ParamID id, ParamValue value) { return handlerCall({CallKind::Perform, id, value, 0}); }

tresult VST3Wrap::endEdit(ParamID id) { return handlerCall({CallKind::End, id, 0.0, 0}); }

tresult VST3Wrap::requestRestart(int32 flags) {
    // Refused before anything is stored, so restart flags do not pile up for a host that has no
    // handler set.
    if (!hasHandler.load()) return kResultFalse;
    return handlerCall({CallKind::Restart, 0, 0.0, flags});
}

void VST3Wrap::onProgramChanged(int32_t program) {
    // Changes that the host made itself, or that come from a state load, are not reported back;
    // the first would echo, and the second is covered by the restart request after the load.
    if (programFromHost.load() || loadingState.load()) return;
    beginEdit(kProgramId);
    performEdit(kProgramId, plainParamToNormalized(kProgramId, program));
    endEdit(kProgramId);
}

// ---- units and programs ----

int32 PLUGIN_API VST3Wrap::getUnitCount() { return groupUnitCount() + (familiesOn() ? 2 : 1); }

// Unit IDs equal the index: 0 is the root, then the groups, then MIDI if it exists. With 3 groups
// the MIDI unit is 4. Any other index is answered with the root unit.
tresult PLUGIN_API VST3Wrap::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    const int32_t groups = groupUnitCount();
    // All units refer to the one program list, which getProgramListInfo describes under the same
    // ID.
    info.programListId = 0;
    if (unitIndex >= 1 && unitIndex <= groups) {
        info.id = unitIndex;
        info.parentUnitId = kRootUnitId;
        widen(plug->getGroup(unitIndex - 1), info.name);
    } else if (unitIndex == groups + 1 && familiesOn()) {
        info.id = groups + 1;
        info.parentUnitId = kRootUnitId;
        widen("MIDI", info.name);
    } else {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        widen("Unit", info.name);
    }
    return kResultOk;
}

tresult PLUGIN_API VST3Wrap::getProgramListInfo(int32, ProgramListInfo& info) {
    info.id = 0;
    widen("Presets", info.name);
    info.programCount = programCount;
    return kResultOk;
}

tresult PLUGIN_API VST3Wrap::getProgramName(ProgramListID, int32 programIndex, String128 name) {
    char text[64] = {};
    // If the effect has no name for the index, the host gets an empty name instead of a leftover
    // text.
    if (!plug->getProgramNameIndexed(0, programIndex, text)) text[0] = 0;
    widen(text, name);
    return kResultOk;
}

tresult PLUGIN_API VST3Wrap::getMidiControllerAssignment(int32, int16 channel, CtrlNumber controller, ParamID& id) {
    // Without separate controller channels all MIDI channels share the parameters of the first, so
    // the channel is ignored. Otherwise it is held within 0 to 15, so the sum stays inside the
    // family's ID range.
    const ParamID c = multiControllers ? static_cast<ParamID>(std::clamp<int16>(channel, 0, 15)) : 0;
    if (!midiInput) return kResultFalse;
    if (pitchFamily && controller == kPitchBend) {
        id = kPitchBendId + c;
        return kResultOk;
    }
    if (aftertouchFamily && controller == kAfterTouch) {
        id = kAftertouchId + c;
        return kResultOk;
    }
    // Ordinary controllers end at 127; pitch bend, aftertouch and program change have numbers
    // above that and are matched by name.
    if (controllerFamily && controller >= 0 && controller < 128) {
        // The counterpart of the split in sendMidiForParameter: controller 7 on channel 2 gives
        // offset 7 + 256 = 263.
        id = kControllerId + static_cast<ParamID>(controller) + c * 128;
        return kResultOk;
    }
    if (programChangeFamily && controller == kCtrlProgramChange) {
        id = kProgramChangeId + c;
        return kResultOk;
    }
    return kResultFalse;
}

// Converts the linear gain of two channels to decibels and averages those, not the gains: 0.5 and
// 1.0 give about -6.02 and 0, so about -3.01.
double PLUGIN_API VST3Wrap::getGainReductionValueInDb() {
    const double g0 = plug->getGainReduction(0);
    const double g1 = plug->getGainReduction(1);
    return (20.0 * std::log10(g0) + 20.0 * std::log10(g1)) / 2.0;
}

tresult PLUGIN_API VST3Wrap::setChannelContextInfos(IAttributeList* list) {
    if (!list) return kResultOk;
    String128 name{};
    // The size is passed in bytes, hence sizeof and not the number of characters.
    if (list->getString(ChannelContext::kChannelNameKey, name, sizeof name) == kResultOk) {
        char text[129] = {};
        int32_t i = 0;
        // The bound is tested before the character is read, so a name without a closing zero stops
        // at 128, and text has one place more for its own zero. Characters outside ASCII become a
        // question mark.
        for (; i < 128 && name[i]; ++i) text[i] = name[i] < 128 ? static_cast<char>(name[i]) : '?';
        text[i] = 0;
        plug->setTrackName(text);
    }
    return kResultOk;
}

IPlugView* PLUGIN_API VST3Wrap::createView(FIDString) {
    // Returning null tells the host that there is no editor, so it can show its own parameter
    // view. The view type asked for is not looked at.
    if (!plug->getEditor()) return nullptr;
    return new VST3WrapEditorView(this, plug->getEditor());
}

// ---- host callback ----

intptr_t VST3Wrap::hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    VST3Wrap* self = adapterOf(effect);
    // Covers calls that arrive before the constructor has set the user field.
    if (!self) return 0;
    switch (opcode) {
    case audioMasterAutomate:
        // The index comes from the effect and is used for the cache, so it is checked first.
        if (index < 0 || index >= self->parameterCount) return 0;
        // During a state load the value goes to the cache alone; the host hears about it through
        // the restart request that setState sends afterwards.
        if (self->loadingState.load()) {
            self->parameterCache[static_cast<size_t>(index)].store(self->plug->hostNormalized(index, opt, true));
        } else {
            self->performEdit(static_cast<ParamID>(index), self->plug->hostNormalized(index, opt, true));
        }
        return 0;
    // Points to a member, so the address stays valid as long as the adapter lives. The contents
    // are those of the latest block that had a process context.
    case audioMasterGetTime: return reinterpret_cast<intptr_t>(&self->timeInfo);
    case audioMasterProcessEvents: self->queueHostEvents(static_cast<const VstEvents*>(ptr)); return 0;
    case audioMasterIOChanged: self->requestRestart(kLatencyChanged); return 0;
    case audioMasterGetCurrentProcessLevel:
        return self->offline.load() ? kVstProcessLevelOffline : kVstProcessLevelRealtime;
    case audioMasterVendorSpecific:
        // The effect reports a program switch here, and onProgramChanged decides whether the host
        // has to be told.
        if (index == PlugBase::kProgramChangeSelector) self->onProgramChanged(static_cast<int32_t>(value));
        return 0;
    case audioMasterBeginEdit:
        if (index >= 0 && index < self->parameterCount) self->beginEdit(static_cast<ParamID>(index));
        return 0;
    case audioMasterEndEdit:
        if (index >= 0 && index < self->parameterCount) self->endEdit(static_cast<ParamID>(index));
        return 0;
    default: return 0;
    }
}

// Copies the effect's events into pooled slots, because the effect's memory need not outlive the
// call, while the host list is filled at the end of the block. When no slot or queue space is
// left, the event is dropped and counted instead of waiting or allocating.
void VST3Wrap::queueHostEvents(const VstEvents* events) {
    if (!events) return;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        // The array in VstEvents is declared shorter than it may be, so it is read through the
        // helper instead of by its declared size.
        const VstEvent* e = eventArray(events)[i];
        if (!e) continue;
        QueuedEvent* copy = nullptr;
        if (e->type == kVstMidiType || e->type == kVstTunedNoteType) {
            if (!freeMidi.tryPop(copy)) {
                droppedOutput.fetch_add(1);
                continue;
            }
            // The two event structs differ in size, so the slot is cleared first and no bytes of
            // its previous use remain behind the shorter one.
            std::memset(copy->bytes, 0, sizeof copy->bytes);
            std::memcpy(copy->bytes, e, e->type == kVstMidiType ? sizeof(VstMidiEvent) : sizeof(VstTunedNoteEvent));
            // Both queues share this counter, so drainOutputEvents can restore the order in which
            // short messages and sysex were handed over.
            copy->order = handOverCount.fetch_add(1);
            if (!midiOutQueue.tryPush(copy)) {
                // The slot was already taken from the pool and has to go back, or the pool would
                // shrink with each full queue.
                returnEvent(copy);
                droppedOutput.fetch_add(1);
            }
        } else if (e->type == kVstSysExType) {
            const auto* sysex = reinterpret_cast<const VstMidiSysexEvent*>(e);
            if (sysex->dumpBytes <= 0 || !sysex->sysexDump) continue;
            // The size is tested before a slot is taken, so an oversized dump does not use one up.
            if (sysex->dumpBytes > kSysexBytes || !freeSysex.tryPop(copy)) {
                droppedOutput.fetch_add(1);
                continue;
            }
            std::memcpy(copy->dump, sysex->sysexDump, static_cast<size_t>(sysex->dumpBytes));
            std::memset(copy->bytes, 0, sizeof copy->bytes);
            std::memcpy(copy->bytes, sysex, sizeof(VstMidiSysexEvent));
            // The copied struct still points to the effect's data; from here on it points to the
            // slot's own copy.
            reinterpret_cast<VstMidiSysexEvent*>(copy->bytes)->sysexDump = copy->dump;
            copy->order = handOverCount.fetch_add(1);
            if (!sysexOutQueue.tryPush(copy)) {
                returnEvent(copy);
                droppedOutput.fetch_add(1);
            }
        }
    }
}

// ---- process ----

void VST3Wrap::silenceOutputs(ProcessData& data) {
    if (data.numSamples <= 0 || !data.outputs) return;
    for (int32 b = 0; b < data.numOutputs; ++b) {
        AudioBusBuffers& bus = data.outputs[b];
        for (int32 c = 0; c < bus.numChannels; ++c) {
            if (data.symbolicSampleSize == kSample64) {
                // Hosts may leave out the buffer of an inactive bus or channel, so both levels are
                // tested.
                if (bus.channelBuffers64 && bus.channelBuffers64[c])
                    std::fill(bus.channelBuffers64[c], bus.channelBuffers64[c] + data.numSamples, 0.0);
            } else if (bus.channelBuffers32 && bus.channelBuffers32[c]) {
                std::fill(bus.channelBuffers32[c], bus.channelBuffers32[c] + data.numSamples, 0.f);
            }
        }
        // One bit per channel tells the host that it is silent: 2 channels give binary 11. From 64
        // channels on the mask is written out, as shifting a 64-bit value by 64 is undefined.
        bus.silenceFlags = bus.numChannels >= 64 ? ~uint64(0) : ((uint64(1) << bus.numChannels) - 1);
    }
}

void VST3Wrap::updateTimeInfo(const ProcessContext* ctx) {
    // Without a context the effect keeps seeing the time of the previous block.
    if (!ctx) return;
    const double rate = ctx->sampleRate;
    // The processing object takes a new rate off the audio thread (idle tick).
    if (rate > 0.0 && static_cast<float>(rate) != plug->getSampleRate()) {
        pendingRate.store(rate);
        IdleTimer::wake();
    }
    timeInfo.sampleRate = rate;
    timeInfo.samplePos = static_cast<double>(ctx->projectTimeSamples);
    // The flags start from zero in each block. A field that the host does not supply keeps its old
    // number, but its valid bit is gone, so the effect can tell that it is stale.
    int32_t flags = 0;
    const uint32 state = ctx->state;
    if (state & ProcessContext::kSystemTimeValid) {
        timeInfo.nanoSeconds = static_cast<double>(ctx->systemTime);
        flags |= kVstNanosValid;
    }
    if (state & ProcessContext::kProjectTimeMusicValid) {
        timeInfo.ppqPos = ctx->projectTimeMusic;
        flags |= kVstPpqPosValid;
    }
    if (state & ProcessContext::kBarPositionValid) {
        timeInfo.barStartPos = ctx->barPositionMusic;
        flags |= kVstBarsValid;
    }
    if (state & ProcessContext::kCycleValid) {
        timeInfo.cycleStartPos = ctx->cycleStartMusic;
        timeInfo.cycleEndPos = ctx->cycleEndMusic;
        flags |= kVstCyclePosValid;
    }
    if (state & ProcessContext::kTempoValid) {
        timeInfo.tempo = ctx->tempo;
        flags |= kVstTempoValid;
    }
    if (state & ProcessContext::kTimeSigValid) {
        timeInfo.timeSigNumerator = ctx->timeSigNumerator;
        timeInfo.timeSigDenominator = ctx->timeSigDenominator;
        flags |= kVstTimeSigValid;
    }
    if (state & ProcessContext::kClockValid) {
        timeInfo.samplesToNextClock = ctx->samplesToNextClock;
        flags |= kVstClockValid;
    }
    // Playing, cycle and recording use the same bit values in both interfaces, so they are copied
    // without translation.
    flags |= static_cast<int32_t>(state & (ProcessContext::kPlaying | ProcessContext::kCycleActive |
                                           ProcessContext::kRecording));
    timeInfo.flags = flags;
}

// Only the last point of each queue is used, so a parameter takes its end value for the whole
// block: with points at 0, 32 and 63, the value at 63 applies. Queues that are empty or fail to
// deliver that point are skipped.
void VST3Wrap::applyParameterChanges(IParameterChanges* changes) {
    if (!changes) return;
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0;
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        const ParamID id = queue->getParameterId();
        int32_t channel = 0;
        if (familyOf(id, &channel) != Family::None) {
            sendMidiForParameter(id, value, true);
        } else if (id == kProgramId) {
            const int32_t program = static_cast<int32_t>(normalizedParamToPlain(kProgramId, value));
            // Hosts may repeat the current program, and switching to it again would overwrite
            // edits made since it was loaded.
            if (program != plug->getProgram()) {
                programFromHost.store(true);
                plug->setProgram(program);
                programFromHost.store(false);
            }
        } else if (id < static_cast<ParamID>(parameterCount)) {
            const int32_t i = static_cast<int32_t>(id);
            // The effect gets the value on its own scale, while the cache keeps the host's value
            // unchanged.
            plug->setParameter(i, plug->hostNormalized(i, static_cast<float>(value), false));
            parameterCache[id].store(value);
        }
    }
}

// Turns a MIDI parameter into the matching message. On the audio thread it goes straight to the
// effect; from elsewhere it waits in uiMidi for the next block.
void VST3Wrap::sendMidiForParameter(ParamID id, ParamValue x, bool fromAudioThread) {
    int32_t c = 0;
    const Family family = familyOf(id, &c);
    unsigned char msg[3] = {0, 0, 0};
    std::atomic<double>* cache = nullptr;
    switch (family) {
    case Family::PitchBend: {
        // A 14-bit value split into two 7-bit halves, low half first: 0.75 gives 12287, sent as
        // 127 and 95.
        const int32_t v = clampInt(bendPlain(x), 0, 16383);
        msg[0] = static_cast<unsigned char>(0xE0 | (c & 15));
        msg[1] = static_cast<unsigned char>(v & 0x7F);
        msg[2] = static_cast<unsigned char>((v >> 7) & 0x7F);
        cache = &bendCache[static_cast<size_t>(c)];
        break;
    }
    case Family::Aftertouch: {
        const int32_t v = clampInt(sevenBitPlain(x), 0, 127);
        msg[0] = static_cast<unsigned char>(0xD0 | (c & 15));
        // Channel pressure has one data byte, so the third byte stays 0; the same holds for
        // program change below.
        msg[1] = static_cast<unsigned char>(v);
        cache = &aftertouchCache[static_cast<size_t>(c)];
        break;
    }
    case Family::Controller: {
        const int32_t v = clampInt(sevenBitPlain(x), 0, 127);
        // Offset 263 splits into channel 263 >> 7 = 2 and controller 263 & 127 = 7, which gives
        // the bytes 0xB2 and 0x07.
        msg[0] = static_cast<unsigned char>(0xB0 | (multiControllers ? (c >> 7) : 0));
        msg[1] = static_cast<unsigned char>(c & 0x7F);
        msg[2] = static_cast<unsigned char>(v);
        cache = &controllerCache[static_cast<size_t>(multiControllers ? c : (c & 127))];
        break;
    }
    case Family::ProgramChange: {
        const int32_t v = clampInt(sevenBitPlain(x), 0, 127);
        msg[0] = static_cast<unsigned char>(0xC0 | (c & 15));
        msg[1] = static_cast<unsigned char>(v);
        cache = &programChangeCache[static_cast<size_t>(c)];
        break;
    }
    case Family::None: return;
    }
    // Stores the new value and stops if it is the same as before. Hosts often deliver one change
    // both through setParamNormalized and in the block; this way the effect receives a single
    // message.
    if (cache->exchange(x) == x) return;
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof event;
    // The position in the block stays 0, so the message takes effect at the start of the block.
    std::memcpy(event.midiData, msg, 3);
    if (!fromAudioThread) {
        // The engines see MIDI on the audio thread only: handed over at the next block.
        if (!uiMidi.tryPush(event)) droppedOutput.fetch_add(1);
        return;
    }
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    plug->processEvents(&events);
}

// Translates the host's events one at a time and hands each over as a list of its own, in the
// host's order.
void VST3Wrap::deliverInputEvents(IEventList* list) {
    if (!list) return;
    const int32 count = list->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event e{};
        if (list->getEvent(i, e) != kResultOk) continue;
        VstMidiEvent midi{};
        midi.type = kVstMidiType;
        midi.byteSize = sizeof midi;
        midi.deltaFrames = e.sampleOffset;
        // A NaN or infinite tuning is no tuning: the note plays untuned (and a
        // NaN would pass the clamp and reach the integer conversion).
        auto detuneOf = [](float cents) {
            return std::isfinite(cents) ? static_cast<char>(std::clamp<double>(std::trunc(cents), -64, 63)) : char(0);
        };
        // Scales 0 to 1 to a 7-bit value with rounding: 0.5 gives 63.5 and so 64. The clamp covers
        // values outside that range.
        auto seven = [](float v) { return std::clamp<int32_t>(static_cast<int32_t>(std::lround(v * 127.0)), 0, 127); };
        bool send = true;
        switch (e.type) {
        case Event::kNoteOnEvent:
            // A pitch that does not fit in 7 bits is dropped, since cutting it would play a
            // different note or set the status bit in a data byte.
            if (e.noteOn.pitch < 0 || e.noteOn.pitch > 127) { send = false; break; }
            midi.midiData[0] = static_cast<char>(0x90 | (e.noteOn.channel & 15));
            midi.midiData[1] = static_cast<char>(e.noteOn.pitch);
            // At least 1, because in MIDI a note-on with velocity 0 means note-off and a very soft
            // note would vanish.
            midi.midiData[2] = static_cast<char>(std::max(1, seven(e.noteOn.velocity)));
            midi.detune = detuneOf(e.noteOn.tuning);
            midi.noteLength = e.noteOn.length;
            break;
        case Event::kNoteOffEvent:
            if (e.noteOff.pitch < 0 || e.noteOff.pitch > 127) { send = false; break; }
            midi.midiData[0] = static_cast<char>(0x80 | (e.noteOff.channel & 15));
            midi.midiData[1] = static_cast<char>(e.noteOff.pitch);
            midi.midiData[2] = static_cast<char>(seven(e.noteOff.velocity));
            midi.detune = detuneOf(e.noteOff.tuning);
            break;
        case Event::kPolyPressureEvent:
            if (e.polyPressure.pitch < 0 || e.polyPressure.pitch > 127) { send = false; break; }
            midi.midiData[0] = static_cast<char>(0xA0 | (e.polyPressure.channel & 15));
            midi.midiData[1] = static_cast<char>(e.polyPressure.pitch);
            midi.midiData[2] = static_cast<char>(seven(e.polyPressure.pressure));
            break;
        case Event::kDataEvent: {
            // Sysex has a struct of its own and is sent right here; the flag keeps the empty MIDI
            // message from being sent as well.
            send = false;
            if (e.data.type != DataEvent::kMidiSysEx || !e.data.bytes) break;
            VstMidiSysexEvent sysex{};
            sysex.type = kVstSysExType;
            sysex.byteSize = sizeof sysex;
            sysex.dumpBytes = static_cast<int32_t>(e.data.size);
            // The host's bytes are passed on without a copy, and the cast is there because the VST
            // 2.4 struct has no const pointer.
            sysex.sysexDump = reinterpret_cast<char*>(const_cast<uint8*>(e.data.bytes));
            VstEvents events{};
            events.numEvents = 1;
            events.events[0] = reinterpret_cast<VstEvent*>(&sysex);
            plug->processEvents(&events);
            break;
        }
        default: send = false; break;
        }
        if (!send) continue;
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&midi);
        plug->processEvents(&events);
    }
}

// Empties both queues and gives the slots back to their pools without sending anything.
void VST3Wrap::dropOutputEvents() {
    QueuedEvent* e = nullptr;
    while (midiOutQueue.tryPop(e)) returnEvent(e);
    while (sysexOutQueue.tryPop(e)) returnEvent(e);
}

// Converts the queued events to host events, sorts them and adds them to the host's list. Short
// messages are copied by value, so their slots are free again at once; sysex slots stay taken,
// because the host event points into them.
void VST3Wrap::drainOutputEvents(IEventList* out, int32 numSamples) {
    outEvents.clear();
    QueuedEvent* q = nullptr;
    // The size is tested before the pop, so an event that would not fit stays in the queue instead
    // of being lost between the two.
    while (outEvents.size() < outEvents.capacity() && midiOutQueue.tryPop(q)) {
        Event ev{};
        ev.busIndex = 0;
        const auto* head = reinterpret_cast<const VstEvent*>(q->bytes);
        bool keep = true;
        if (head->type == kVstTunedNoteType) {
            const auto* n = reinterpret_cast<const VstTunedNoteEvent*>(q->bytes);
            ev.sampleOffset = n->deltaFrames;
            ev.flags = static_cast<uint16>(n->flags & 1);
            if (n->flags & kVstTunedNoteOn) {
                ev.type = Event::kNoteOnEvent;
                ev.noteOn = {n->channel, n->pitch, n->tuning, n->velocity, n->length, n->noteId};
            } else {
                ev.type = Event::kNoteOffEvent;
                ev.noteOff = {n->channel, n->pitch, n->velocity, n->noteId, n->tuning};
            }
        } else {
            const auto* m = reinterpret_cast<const VstMidiEvent*>(q->bytes);
            const auto status = static_cast<unsigned char>(m->midiData[0]);
            const int16 d1 = static_cast<signed char>(m->midiData[1]);
            const int16 d2 = static_cast<signed char>(m->midiData[2]);
            const int16 channel = status & 15;
            switch (status & 0xF0) {
            case 0x90:
                ev.type = Event::kNoteOnEvent;
                ev.sampleOffset = m->deltaFrames;
                // Bit 0 marks a live event in both interfaces and is passed on as it is.
                ev.flags = static_cast<uint16>(m->flags & 1);
                // The velocity byte goes back to 0 to 1, the detune becomes the tuning, and -1
                // says that there is no note ID, as plain MIDI has none.
                ev.noteOn = {channel, d1, static_cast<float>(m->detune), d2 / 127.f, 0, -1};
                break;
            case 0x80:
                ev.type = Event::kNoteOffEvent;
                ev.sampleOffset = m->deltaFrames;
                ev.flags = static_cast<uint16>(m->flags & 1);
                ev.noteOff = {channel, d1, d2 / 127.f, -1, 0.f};
                break;
            case 0xA0:
                ev.type = Event::kPolyPressureEvent;
                ev.sampleOffset = m->deltaFrames;
                ev.polyPressure = {channel, d1, d2 / 127.f, -1};
                break;
            // Messages that have no event type of their own go out as legacy controller events,
            // with the kind of message expressed by the controller number.
            default: {
                ev.type = Event::kLegacyMIDICCOutEvent;
                ev.sampleOffset = m->deltaFrames;
                LegacyMIDICCOutEvent& cc = ev.midiCCOut;
                cc.channel = static_cast<int8>(channel);
                cc.value2 = 0;
                switch (status & 0xF0) {
                case 0xB0: cc.controlNumber = static_cast<uint8>(d1); cc.value = static_cast<int8>(d2); break;
                case 0xC0: cc.controlNumber = 130; cc.value = static_cast<int8>(d1); break;
                case 0xD0: cc.controlNumber = kAfterTouch; cc.value = static_cast<int8>(d1); break;
                case 0xE0:
                    cc.controlNumber = kPitchBend;
                    // Low half first, as in the message: a centred bend of 8192 arrives as 0 and
                    // 64.
                    cc.value = static_cast<int8>(d1);
                    cc.value2 = static_cast<int8>(d2);
                    break;
                default: cc.controlNumber = 255; cc.value = static_cast<int8>(d2); break;
                }
                break;
            }
            }
            keep = head->type == kVstMidiType;
        }
        // The order number travels along as the tie-breaker for the sort below.
        if (keep) outEvents.emplace_back(q->order, ev);
        returnEvent(q);
    }
    while (outEvents.size() < outEvents.capacity() && sentSysex.size() < sentSysex.capacity() &&
           sysexOutQueue.tryPop(q)) {
        const auto* s = reinterpret_cast<const VstMidiSysexEvent*>(q->bytes);
        Event ev{};
        ev.type = Event::kDataEvent;
        ev.busIndex = 0;
        ev.sampleOffset = s->deltaFrames;
        ev.data.type = DataEvent::kMidiSysEx;
        ev.data.size = static_cast<uint32>(s->dumpBytes);
        ev.data.bytes = reinterpret_cast<const uint8*>(q->dump);
        outEvents.emplace_back(q->order, ev);
        sentSysex.push_back(q); // kept until the host has read the block
    }
    // Hosts pass output events on in list order: offsets inside the block,
    // sorted by offset, equal offsets in the order they were handed over.
    const int32 last = std::max<int32>(numSamples - 1, 0);
    for (auto& [order, e] : outEvents) e.sampleOffset = std::clamp<int32>(e.sampleOffset, 0, last);
    // An insertion sort works in place and needs no memory on the audio thread. Offsets 10, 5, 10
    // handed over as 0, 1, 2 come out as 5 (1), 10 (0), 10 (2).
    for (size_t i = 1; i < outEvents.size(); ++i) {
        auto e = outEvents[i];
        size_t j = i;
        for (; j > 0 && (outEvents[j - 1].second.sampleOffset > e.second.sampleOffset ||
                         (outEvents[j - 1].second.sampleOffset == e.second.sampleOffset && outEvents[j - 1].first > e.first));
             --j)
            outEvents[j] = outEvents[j - 1];
        outEvents[j] = e;
    }
    for (auto& [order, e] : outEvents) out->addEvent(e);
    outEvents.clear();
}

tresult PLUGIN_API VST3Wrap::process(ProcessData& data) {
    sorvane::AudioThreadScope audioThread;
    // The host has finished with the previous block's list by now, so the sysex slots it pointed
    // into can be used again.
    for (QueuedEvent* e : sentSysex) returnEvent(e);
    sentSysex.clear();
    // Marks this thread for handlerCall, so edits that the effect raises during the block go into
    // outputChanges and not to the component handler.
    processThread.store(std::this_thread::get_id());
    outputChanges = data.outputParameterChanges;
    // A destructor does the closing work so that it also runs on each early return below. The
    // host's list is filled first, leftovers are dropped next, and then the block's pointer and
    // thread mark are cleared, as the host's output list must not be used after the call.
    struct Leave {
        VST3Wrap* self;
        ProcessData& data;
        ~Leave() {
            if (data.outputEvents) self->drainOutputEvents(data.outputEvents, data.numSamples);
            // No host list took them: dropped, so memory stays bounded.
            self->dropOutputEvents();
            self->outputChanges = nullptr;
            self->processThread.store(std::thread::id());
        }
    } leave{this, data};

    VstMidiEvent queued{};
    // Done ahead of the bus checks, so messages from the UI reach the effect even in a block that
    // carries no audio.
    while (uiMidi.tryPop(queued)) {
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&queued);
        plug->processEvents(&events);
    }

    // A host may call process without buses just to deliver parameters, so these are still applied
    // before the return.
    const bool busesFit = data.numInputs >= 1 && data.numInputs <= 2 && data.numOutputs == 1 && data.inputs &&
                          data.outputs;
    if (!busesFit) {
        applyParameterChanges(data.inputParameterChanges);
        silenceOutputs(data);
        return kResultOk;
    }
    const int32 ci = data.inputs[0].numChannels;
    const int32 co = data.outputs[0].numChannels;
    // Input and output must have the same width, and without free channel counts only stereo, or
    // mono where supported, is passed on. More than 8 channels would not fit into the pointer
    // arrays below.
    const bool channelsFit = plug->canAnyChannelCount() ? ci == co : ((ci == 2 || (ci == 1 && canMono)) && ci == co);
    if (!channelsFit || ci > 8) {
        silenceOutputs(data);
        return kResultOk;
    }

    // The time comes first, because the effect may ask for it while it handles the parameters and
    // events that follow. Both are delivered before the audio so that they act on this block.
    updateTimeInfo(data.processContext);
    applyParameterChanges(data.inputParameterChanges);
    deliverInputEvents(data.inputEvents);
    offline.store(data.processMode == kOffline);

    const bool is64 = data.symbolicSampleSize == kSample64;
    const bool hasBuffers = is64 ? (data.inputs[0].channelBuffers64 && data.outputs[0].channelBuffers64)
                                 : (data.inputs[0].channelBuffers32 && data.outputs[0].channelBuffers32);
    if (data.numSamples <= 0 || !hasBuffers) return kResultOk; // a flush: no audio

    if (is64) {
        // Starts out as null pointers, so channels that the host does not supply stay recognizable
        // as absent.
        double* ins[8] = {};
        double* outs[8] = {};
        for (int32 c = 0; c < ci; ++c) {
            ins[c] = data.inputs[0].channelBuffers64[c];
            outs[c] = data.outputs[0].channelBuffers64[c];
        }
        // The sidechain follows the main channels: with a stereo main input the order is left,
        // right, side left, side right. A main input of 8 channels leaves no place for its first
        // channel.
        if (data.numInputs == 2 && data.inputs[1].numChannels > 0 && data.inputs[1].channelBuffers64) {
            if (ci < 8) ins[ci] = data.inputs[1].channelBuffers64[0];
            if (data.inputs[1].numChannels == 2) ins[3] = data.inputs[1].channelBuffers64[1];
        }
        plug->processDoubleReplacing(ins, outs, data.numSamples);
    } else {
        // The same layout as in the 64-bit branch, with float buffers; a change to the channel
        // order belongs in both.
        float* ins[8] = {};
        float* outs[8] = {};
        for (int32 c = 0; c < ci; ++c) {
            ins[c] = data.inputs[0].channelBuffers32[c];
            outs[c] = data.outputs[0].channelBuffers32[c];
        }
        if (data.numInputs == 2 && data.inputs[1].numChannels > 0 && data.inputs[1].channelBuffers32) {
            if (ci < 8) ins[ci] = data.inputs[1].channelBuffers32[0];
            if (data.inputs[1].numChannels == 2) ins[3] = data.inputs[1].channelBuffers32[1];
        }
        plug->processReplacing(ins, outs, data.numSamples);
    }
    return kResultOk;
}

namespace Presonus {
// The header only declares the interface ID; this defines it, and that has to happen in exactly
// one source file of the program.
DEF_CLASS_IID(IGainReductionInfo)
}
