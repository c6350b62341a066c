// Makes a PlugBase processing object one VST3 plug-in instance: component,
// audio processor and edit controller on one object.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Libraries/Adapter/IGainReductionInfo.h"
#include "Libraries/Framework/MpmcRing.h"
#include "Libraries/Plugin/PlugBase.h"
#include "platform/vst3/SingleComponentEffect.h"
#include "Libraries/Plugin/VstEventList.h"
#include "concurrentqueue.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstunits.h"

// Each plug-in defines this: its processing object, talking to the host through audioMaster.
PlugBase* createEffectInstance(audioMasterCallback audioMaster);

class VST3Wrap : public Steinberg::Vst::SingleComponentEffect,
                 public Steinberg::Vst::IUnitInfo,
                 public Steinberg::Vst::IMidiMapping,
                 public Presonus::IGainReductionInfo,
                 public Steinberg::Vst::ChannelContext::IInfoListener,
                 public PlugIdleListener {
public:
    using ParamID = Steinberg::Vst::ParamID;
    using ParamValue = Steinberg::Vst::ParamValue;
    using tresult = Steinberg::tresult;
    using TChar = Steinberg::Vst::TChar;

    static constexpr ParamID kProgramId = 0x70726F67;       // 'prog'
    static constexpr ParamID kPitchBendId = 0x70697463;     // 'pitc'
    static constexpr ParamID kAftertouchId = 0x61667474;    // 'aftt'
    static constexpr ParamID kControllerId = 0x6374726C;    // 'ctrl'
    // Program-change messages as parameters, one per channel like the
    // controllers: hosts map kCtrlProgramChange onto them.
    static constexpr ParamID kProgramChangeId = 0x70676368; // 'pgch'
    static constexpr int32_t kMultiNotesSelector = 0x6D63686E;       // 'mchn'
    static constexpr int32_t kMultiControllersSelector = 0x6D636863; // 'mchc'
    static constexpr int32_t kFamilySelector = 0x4252544C;           // 'BRTL'
    static constexpr int64_t kMaxStateSize = 64 << 20;

    // Takes ownership of the processing object made by makeEffect.
    explicit VST3Wrap(PlugBase* (*makeEffect)(audioMasterCallback) = createEffectInstance);
    ~VST3Wrap() override;

    // Host callback of the processing object.
    static intptr_t hostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt);

    virtual tresult requestRestart(Steinberg::int32 flags);
    virtual void onProgramChanged(int32_t programIndex);

    // IPluginBase
    tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(Steinberg::TUID) override { return Steinberg::kNotImplemented; }
    tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode) override { return Steinberg::kNotImplemented; }
    tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo&, Steinberg::Vst::RoutingInfo&) override {
        return Steinberg::kNotImplemented;
    }
    tresult PLUGIN_API setActive(Steinberg::TBool) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API setState(Steinberg::IBStream* state) override;
    tresult PLUGIN_API getState(Steinberg::IBStream* state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs, Steinberg::int32 numIns,
                                          Steinberg::Vst::SpeakerArrangement* outputs,
                                          Steinberg::int32 numOuts) override;
    tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;
    tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
    tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // IEditController
    Steinberg::int32 PLUGIN_API getParameterCount() override;
    tresult PLUGIN_API getParameterInfo(Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, Steinberg::Vst::String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& value) override;
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID id, ParamValue value) override;
    ParamValue PLUGIN_API plainParamToNormalized(ParamID id, ParamValue plain) override;
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;
    tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
    tresult PLUGIN_API setKnobMode(Steinberg::Vst::KnobMode) override { return Steinberg::kResultOk; }
    tresult PLUGIN_API openHelp(Steinberg::TBool) override { return Steinberg::kResultFalse; }
    tresult PLUGIN_API openAboutBox(Steinberg::TBool) override { return Steinberg::kResultFalse; }

    // Component-handler calls: sent at once on the UI thread, into the output
    // parameter changes inside process, queued from any other thread.
    tresult beginEdit(ParamID id) override;
    tresult performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult endEdit(ParamID id) override;

    // IUnitInfo
    Steinberg::int32 PLUGIN_API getUnitCount() override;
    tresult PLUGIN_API getUnitInfo(Steinberg::int32 unitIndex, Steinberg::Vst::UnitInfo& info) override;
    Steinberg::int32 PLUGIN_API getProgramListCount() override { return 1; }
    tresult PLUGIN_API getProgramListInfo(Steinberg::int32 listIndex, Steinberg::Vst::ProgramListInfo& info) override;
    tresult PLUGIN_API getProgramName(Steinberg::Vst::ProgramListID listId, Steinberg::int32 programIndex,
                                      Steinberg::Vst::String128 name) override;
    tresult PLUGIN_API getProgramInfo(Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::Vst::CString,
                                      Steinberg::Vst::String128) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API hasProgramPitchNames(Steinberg::Vst::ProgramListID, Steinberg::int32) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API getProgramPitchName(Steinberg::Vst::ProgramListID, Steinberg::int32, Steinberg::int16,
                                           Steinberg::Vst::String128) override {
        return Steinberg::kResultFalse;
    }
    Steinberg::Vst::UnitID PLUGIN_API getSelectedUnit() override { return 0; }
    tresult PLUGIN_API selectUnit(Steinberg::Vst::UnitID id) override {
        return id == 0 ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }
    tresult PLUGIN_API getUnitByBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection, Steinberg::int32,
                                    Steinberg::int32, Steinberg::Vst::UnitID&) override {
        return Steinberg::kResultFalse;
    }
    tresult PLUGIN_API setUnitProgramData(Steinberg::int32, Steinberg::int32, Steinberg::IBStream*) override {
        return Steinberg::kResultOk;
    }

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                   Steinberg::Vst::CtrlNumber controller, ParamID& id) override;

    // IGainReductionInfo
    double PLUGIN_API getGainReductionValueInDb() override;

    // IInfoListener
    tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

    // PlugIdleListener: the module's idle thread; sends queued handler calls when no run loop does.
    void onIdleTick() override;
    // Sends queued component-handler calls; runs on the UI thread (the view's run-loop timer).
    void flushHandlerCalls();
    void setRunLoopActive(bool active) { runLoopActive.store(active); }
    // UI thread: while `deferWhile` answers true, the UI thread's host calls
    // are queued for the next flushHandlerCalls instead of sent (null: never).
    void setHandlerCallDeferral(std::function<bool()> deferWhile) { deferCalls = std::move(deferWhile); }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(SingleComponentEffect)

    PlugBase* getPlug() const { return plug.get(); }
    const char* getHostName() const { return hostName; }
    VstTimeInfo* getTimeInfo() { return &timeInfo; }
    // Host-output events a full pool or queue refused.
    uint64_t droppedOutputEvents() const { return droppedOutput.load(); }

private:
    enum class Family { None, PitchBend, Aftertouch, Controller, ProgramChange };
    enum class CallKind : uint8_t { Begin, Perform, End, Restart };
    struct HandlerCall {
        CallKind kind;
        ParamID id;
        ParamValue value;
        Steinberg::int32 flags;
    };
    // A copy of one event the plug-in hands to the host; taken from a pool
    // reserved at construction and given back once the host read the block.
    struct QueuedEvent {
        alignas(8) char bytes[VstEventList::kSlotSize];
        char* dump = nullptr;  // sysex slots own a fixed buffer in the arena
        uint64_t order = 0;    // hand-over order, to merge the two queues
    };
    static constexpr size_t kMidiPool = 1024;
    // A whole single-note tuning dump (128 messages) fits in one block.
    static constexpr size_t kSysexPool = 256;
    static constexpr int32_t kSysexBytes = 4096;

    Family familyOf(ParamID id, int32_t* channel) const;
    bool familiesOn() const;
    int32_t groupUnitCount() const;
    int32_t midiUnitId() const { return groupUnitCount() + 1; }
    bool onUiThread() const { return std::this_thread::get_id() == uiThread; }
    bool onProcessThread() const;
    tresult handlerCall(const HandlerCall& call);
    tresult sendToHandler(const HandlerCall& call);
    void flushPendingLocked();
    void refreshParameterCache();
    void askCapabilities();

    void applyParameterChanges(Steinberg::Vst::IParameterChanges* changes);
    void sendMidiForParameter(ParamID id, ParamValue x, bool fromAudioThread);
    void deliverInputEvents(Steinberg::Vst::IEventList* events);
    void updateTimeInfo(const Steinberg::Vst::ProcessContext* context);
    void drainOutputEvents(Steinberg::Vst::IEventList* out, Steinberg::int32 numSamples);
    void returnEvent(QueuedEvent* event);
    void applyPendingRate();
    void dropOutputEvents();
    void queueHostEvents(const VstEvents* events);
    void silenceOutputs(Steinberg::Vst::ProcessData& data);

    std::unique_ptr<PlugBase> plug;
    int32_t programCount = 0;
    int32_t parameterCount = 0;
    int32_t midiInput = 0;
    VstTimeInfo timeInfo{};
    bool canMono = false;
    std::atomic<bool> offline{false};
    std::atomic<bool> programFromHost{false};
    bool processing = true;
    int32_t pitchFamily = 0, aftertouchFamily = 0, controllerFamily = 0, programChangeFamily = 0;
    int32_t multiNotes = 0, multiControllers = 0;
    std::unique_ptr<std::atomic<double>[]> parameterCache;
    std::vector<std::atomic<double>> bendCache, aftertouchCache, controllerCache, programChangeCache;
    char hostName[128] = {};
    std::function<bool()> deferCalls; // UI thread only

    std::unique_ptr<QueuedEvent[]> eventPool;
    std::unique_ptr<char[]> sysexArena;
    MpmcRing<QueuedEvent*> freeMidi{kMidiPool};
    MpmcRing<QueuedEvent*> freeSysex{kSysexPool};
    MpmcRing<QueuedEvent*> midiOutQueue{kMidiPool};
    MpmcRing<QueuedEvent*> sysexOutQueue{kSysexPool};
    std::atomic<uint64_t> handOverCount{0};
    std::atomic<uint64_t> droppedOutput{0};
    std::vector<QueuedEvent*> sentSysex;        // bytes the host may read until the next block
    std::vector<std::pair<uint64_t, Steinberg::Vst::Event>> outEvents; // one block's output
    // MIDI-family values the host set outside process(), handed over at the next block.
    MpmcRing<VstMidiEvent> uiMidi{512};
    // A rate from a process context, applied off the audio thread.
    std::atomic<double> pendingRate{0.0};

    std::thread::id uiThread;
    std::atomic<std::thread::id> processThread{};
    Steinberg::Vst::IParameterChanges* outputChanges = nullptr;
    moodycamel::ConcurrentQueue<HandlerCall> pendingCalls;
    // Restart flags asked for inside process(), or-ed together: the audio
    // thread never allocates or locks to hand them over, and the host takes
    // one restart with every flag at the next flush.
    std::atomic<Steinberg::int32> processRestarts{0};
    std::recursive_mutex handlerMutex; // one sender at a time; the host may call back while we send
    std::atomic<bool> hasHandler{false};
    std::atomic<bool> runLoopActive{false};
    std::atomic<bool> loadingState{false};
    bool initialized = false;
};
