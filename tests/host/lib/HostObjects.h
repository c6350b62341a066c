// Host-side objects for driving a plug-in directly: application, component
// handler, parameter changes, event list, process data and plug frame with a
// run loop the test pumps. All start with one reference held by the creator.
#pragma once

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <chrono>
#include <string>
#include <vector>

namespace testhost {

using namespace Steinberg;
using namespace Steinberg::Vst;

// IHostApplication with a settable name (also creates IMessage/IAttributeList).
class TestHostApplication : public HostApplication {
public:
    explicit TestHostApplication(std::string name = "Sorvane Test Host") : hostName(std::move(name)) {}
    void setName(std::string name) { hostName = std::move(name); }
    tresult PLUGIN_API getName(String128 name) override;
    // Reference counted like the other host objects (the base is not).
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

private:
    std::string hostName;
};

// Records every call a plug-in makes on its component handler.
class RecordingComponentHandler : public IComponentHandler {
public:
    enum class Kind { Begin, Perform, End, Restart };
    struct Call {
        Kind kind;
        ParamID id = 0;
        ParamValue value = 0;
        int32 flags = 0;
    };

    RecordingComponentHandler() { FUNKNOWN_CTOR }
    virtual ~RecordingComponentHandler() = default;

    tresult PLUGIN_API beginEdit(ParamID id) override;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) override;
    tresult PLUGIN_API endEdit(ParamID id) override;
    tresult PLUGIN_API restartComponent(int32 flags) override;
    DECLARE_FUNKNOWN_METHODS

    std::vector<Call> calls;
    tresult answer = kResultOk; // what every call returns
};

// A growable in-memory IBStream.
using MemoryStream = Steinberg::MemoryStream;

class HostParamValueQueue : public IParamValueQueue {
public:
    explicit HostParamValueQueue(ParamID id) : paramId(id) { FUNKNOWN_CTOR }
    virtual ~HostParamValueQueue() = default;

    ParamID PLUGIN_API getParameterId() override { return paramId; }
    int32 PLUGIN_API getPointCount() override { return int32(points.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) override;
    DECLARE_FUNKNOWN_METHODS

    // Reuse for another parameter, keeping the points' storage.
    void reset(ParamID id) {
        paramId = id;
        points.clear();
    }
    void reservePoints(size_t n) { points.reserve(n); }

private:
    ParamID paramId;
    std::vector<std::pair<int32, ParamValue>> points;
};

class HostParameterChanges : public IParameterChanges {
public:
    HostParameterChanges() { FUNKNOWN_CTOR }
    virtual ~HostParameterChanges();

    int32 PLUGIN_API getParameterCount() override { return int32(queues.size()); }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) override;
    DECLARE_FUNKNOWN_METHODS

    // Convenience: one point for `id`.
    void add(ParamID id, int32 sampleOffset, ParamValue value);
    void clear();
    // As a real-time host does: queues made ahead and reused by clear(), so
    // a plug-in's output changes inside process() allocate nothing here.
    void reserve(size_t queueCount, size_t pointsPerQueue);

private:
    std::vector<HostParamValueQueue*> queues;
    std::vector<HostParamValueQueue*> spare;
};

class HostEventList : public IEventList {
public:
    HostEventList() { FUNKNOWN_CTOR }
    virtual ~HostEventList() = default;

    int32 PLUGIN_API getEventCount() override { return int32(events.size()); }
    tresult PLUGIN_API getEvent(int32 index, Event& e) override;
    tresult PLUGIN_API addEvent(Event& e) override;
    DECLARE_FUNKNOWN_METHODS

    void addNoteOn(int32 offset, int16 channel, int16 pitch, float velocity);
    void addNoteOff(int32 offset, int16 channel, int16 pitch);
    void clear() { events.clear(); }

    std::vector<Event> events;
};

// Buffers, events, parameter changes and context for one process call.
class ProcessDataBuilder {
public:
    // Channel counts per audio bus.
    ProcessDataBuilder(std::vector<int32> inputChannels, std::vector<int32> outputChannels, int32 maxSamples,
                       double sampleRate = 44100.0);
    ~ProcessDataBuilder();

    ProcessData& data(int32 numSamples);
    float* input(int32 bus, int32 channel) { return inBuffers[size_t(bus)][size_t(channel)].data(); }
    float* output(int32 bus, int32 channel) { return outBuffers[size_t(bus)][size_t(channel)].data(); }

    HostEventList& inputEvents() { return *inEvents; }
    HostEventList& outputEvents() { return *outEvents; }
    HostParameterChanges& inputChanges() { return *inChanges; }
    HostParameterChanges& outputChanges() { return *outChanges; }
    ProcessContext& context() { return processContext; }
    void clearEventsAndChanges();

private:
    std::vector<std::vector<std::vector<float>>> inBuffers, outBuffers;
    std::vector<std::vector<float*>> inPtrs, outPtrs;
    std::vector<AudioBusBuffers> inBuses, outBuses;
    HostEventList* inEvents;
    HostEventList* outEvents;
    HostParameterChanges* inChanges;
    HostParameterChanges* outChanges;
    ProcessContext processContext{};
    ProcessData processData{};
    int32 maxSamples;
};

// IPlugFrame with a Linux IRunLoop; nothing runs until the test calls pump().
class TestPlugFrame : public IPlugFrame, public Linux::IRunLoop {
public:
    TestPlugFrame() { FUNKNOWN_CTOR }
    virtual ~TestPlugFrame();

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override;
    DECLARE_FUNKNOWN_METHODS

    // Calls the handlers of readable descriptors and of due timers once;
    // returns how many handlers ran.
    int pump();
    // Pumps until `duration` has passed.
    void pumpFor(std::chrono::milliseconds duration);
    // Calls every timer's handler once, due or not, and no descriptor's; returns how many ran.
    int fireTimers();

    size_t timerCount() const { return timers.size(); }
    // Each timer's period, in the order they were registered.
    std::vector<long> timerPeriodsMs() const {
        std::vector<long> out;
        for (const Timer& t : timers) out.push_back(long(t.interval.count()));
        return out;
    }
    size_t eventHandlerCount() const { return handlers.size(); }

    std::vector<ViewRect> resizes;   // every resizeView request
    bool acceptResize = true;

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    struct Handler {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    std::vector<Timer> timers;
    std::vector<Handler> handlers;
};

} // namespace testhost
