#include "tests/host/lib/HostObjects.h"

#include <poll.h>

#include <algorithm>
#include <thread>

namespace testhost {

// Stops after 127 characters so the terminator still fits in the 128 units of a String128. The
// cast to unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending it to
// 0xFFE9.
tresult PLUGIN_API TestHostApplication::getName(String128 name) {
    size_t i = 0;
    for (; i < 127 && i < hostName.size(); ++i) name[i] = static_cast<unsigned char>(hostName[i]);
    name[i] = 0;
    return kResultOk;
}

uint32 PLUGIN_API TestHostApplication::addRef() { return FUnknownPrivate::atomicAdd(__funknownRefCount, 1); }

uint32 PLUGIN_API TestHostApplication::release() {
    // The count is kept in a local because the member is gone once the object deletes itself.
    const int32 left = FUnknownPrivate::atomicAdd(__funknownRefCount, -1);
    if (left == 0) delete this;
    return uint32(left);
}

// --- RecordingComponentHandler

IMPLEMENT_REFCOUNT(RecordingComponentHandler)

tresult PLUGIN_API RecordingComponentHandler::queryInterface(const TUID iid, void** obj) {
    // QUERY_INTERFACE returns from the method on a match, so the lines after the last one run only
    // for an unsupported interface.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    *obj = nullptr;
    return kNoInterface;
}

// Like the other calls of this handler, it records first and then returns the preset answer, so a
// refused edit still shows up in calls.
tresult PLUGIN_API RecordingComponentHandler::beginEdit(ParamID id) {
    calls.push_back({Kind::Begin, id, 0, 0});
    return answer;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit(ParamID id, ParamValue value) {
    calls.push_back({Kind::Perform, id, value, 0});
    return answer;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit(ParamID id) {
    calls.push_back({Kind::End, id, 0, 0});
    return answer;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags) {
    calls.push_back({Kind::Restart, 0, 0, flags});
    return answer;
}

// --- parameter changes

IMPLEMENT_FUNKNOWN_METHODS(HostParamValueQueue, IParamValueQueue, IParamValueQueue::iid)

tresult PLUGIN_API HostParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= int32(points.size())) return kInvalidArgument;
    sampleOffset = points[size_t(index)].first;
    value = points[size_t(index)].second;
    return kResultOk;
}

// Keeps the points sorted by offset with one point per offset. With points at 0 and 64, adding 32
// inserts at index 1, while adding 64 again only replaces that value.
tresult PLUGIN_API HostParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    auto it = std::find_if(points.begin(), points.end(), [&](const auto& p) { return p.first >= sampleOffset; });
    if (it != points.end() && it->first == sampleOffset) {
        it->second = value;
    } else {
        // insert may reallocate, so the iterator is taken anew from its result before the index is
        // computed.
        it = points.insert(it, {sampleOffset, value});
    }
    index = int32(it - points.begin());
    return kResultOk;
}

IMPLEMENT_FUNKNOWN_METHODS(HostParameterChanges, IParameterChanges, IParameterChanges::iid)

HostParameterChanges::~HostParameterChanges() {
    // Each queue sits in exactly one of the two lists. clear() moves the active ones to spare or
    // releases them, so releasing spare afterwards drops every queue once.
    clear();
    for (auto* q : spare) q->release();
}

IParamValueQueue* PLUGIN_API HostParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= int32(queues.size())) return nullptr;
    return queues[size_t(index)];
}

// Holds one queue per parameter: a known id returns its existing queue and index. A new id takes a
// spare queue if there is one and allocates only when none is left.
IParamValueQueue* PLUGIN_API HostParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (size_t i = 0; i < queues.size(); ++i) {
        if (queues[i]->getParameterId() == id) {
            index = int32(i);
            return queues[i];
        }
    }
    if (!spare.empty()) {
        queues.push_back(spare.back());
        spare.pop_back();
        queues.back()->reset(id);
    } else {
        queues.push_back(new HostParamValueQueue(id));
    }
    index = int32(queues.size() - 1);
    return queues.back();
}

void HostParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value) {
    int32 index = 0;
    IParamValueQueue* q = addParameterData(id, index);
    // index is reused here as the output for the point's position; the queue's index is no longer
    // needed.
    q->addPoint(sampleOffset, value, index);
}

void HostParameterChanges::clear() {
    // Reserved lists keep their queues for the next block.
    for (auto* q : queues) {
        // The capacity of spare acts as the limit on recycling. Without a call to reserve() it
        // starts at zero, so queues are released instead of kept.
        if (spare.size() < spare.capacity()) spare.push_back(q);
        else q->release();
    }
    queues.clear();
}

// Prepares for adding up to queueCount parameters, from an empty list, without allocating queues
// or growing the lists. Call it before processing starts.
void HostParameterChanges::reserve(size_t queueCount, size_t pointsPerQueue) {
    queues.reserve(queueCount);
    spare.reserve(queueCount);
    while (spare.size() < queueCount) {
        auto* q = new HostParamValueQueue(0);
        q->reservePoints(pointsPerQueue);
        spare.push_back(q);
    }
}

// --- events

IMPLEMENT_FUNKNOWN_METHODS(HostEventList, IEventList, IEventList::iid)

tresult PLUGIN_API HostEventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= int32(events.size())) return kInvalidArgument;
    e = events[size_t(index)];
    return kResultOk;
}

// Events stay in the order they were added; nothing sorts them by sampleOffset, so callers add
// them in time order.
tresult PLUGIN_API HostEventList::addEvent(Event& e) {
    events.push_back(e);
    return kResultOk;
}

void HostEventList::addNoteOn(int32 offset, int16 channel, int16 pitch, float velocity) {
    Event e{};
    e.type = Event::kNoteOnEvent;
    e.sampleOffset = offset;
    e.noteOn.channel = channel;
    e.noteOn.pitch = pitch;
    e.noteOn.velocity = velocity;
    // In VST3 a noteId of -1 means the note has no id, so note-offs are matched by channel and
    // pitch.
    e.noteOn.noteId = -1;
    events.push_back(e);
}

void HostEventList::addNoteOff(int32 offset, int16 channel, int16 pitch) {
    Event e{};
    e.type = Event::kNoteOffEvent;
    e.sampleOffset = offset;
    e.noteOff.channel = channel;
    e.noteOff.pitch = pitch;
    e.noteOff.noteId = -1;
    events.push_back(e);
}

// --- process data

ProcessDataBuilder::ProcessDataBuilder(std::vector<int32> inputChannels, std::vector<int32> outputChannels,
                                       int32 maxSamples_, double sampleRate)
    : inEvents(new HostEventList), outEvents(new HostEventList), inChanges(new HostParameterChanges),
      outChanges(new HostParameterChanges), maxSamples(maxSamples_) {
    // Builds three parallel levels per direction: sample storage, channel pointers into it, and
    // bus structs pointing at those pointers. The storage must not be resized afterwards, or the
    // pointers would dangle. Counts of {2, 1} give a stereo and a mono bus, each channel with
    // maxSamples zeros.
    auto makeBuses = [&](const std::vector<int32>& counts, auto& buffers, auto& ptrs, auto& buses) {
        buffers.resize(counts.size());
        ptrs.resize(counts.size());
        buses.resize(counts.size());
        for (size_t b = 0; b < counts.size(); ++b) {
            buffers[b].assign(size_t(counts[b]), std::vector<float>(size_t(maxSamples), 0.0f));
            for (auto& ch : buffers[b]) ptrs[b].push_back(ch.data());
            buses[b] = AudioBusBuffers{};
            buses[b].numChannels = counts[b];
            buses[b].channelBuffers32 = ptrs[b].empty() ? nullptr : ptrs[b].data();
        }
    };
    makeBuses(inputChannels, inBuffers, inPtrs, inBuses);
    makeBuses(outputChannels, outBuffers, outPtrs, outBuses);
    processContext.sampleRate = sampleRate;
    processContext.tempo = 120.0;
    processContext.timeSigNumerator = 4;
    processContext.timeSigDenominator = 4;
    // Only tempo and time signature are flagged, so a plug-in should not rely on the other
    // optional context fields.
    processContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid;
}

ProcessDataBuilder::~ProcessDataBuilder() {
    // Drops the builder's own reference rather than deleting, since these objects are reference
    // counted.
    inEvents->release();
    outEvents->release();
    inChanges->release();
    outChanges->release();
}

// Rebuilds the struct on each call and returns a reference to the same member, so a later call
// overwrites the earlier result. The sample count is capped at the buffer size: 1024 asked with
// maxSamples 512 gives 512. Audio buffers are not zeroed here.
ProcessData& ProcessDataBuilder::data(int32 numSamples) {
    processData = ProcessData{};
    processData.processMode = kRealtime;
    processData.symbolicSampleSize = kSample32;
    processData.numSamples = std::min(numSamples, maxSamples);
    processData.numInputs = int32(inBuses.size());
    processData.numOutputs = int32(outBuses.size());
    processData.inputs = inBuses.empty() ? nullptr : inBuses.data();
    processData.outputs = outBuses.empty() ? nullptr : outBuses.data();
    processData.inputParameterChanges = inChanges;
    processData.outputParameterChanges = outChanges;
    processData.inputEvents = inEvents;
    processData.outputEvents = outEvents;
    processData.processContext = &processContext;
    return processData;
}

// Without this between blocks, the same input events and changes would be sent again and the
// outputs would pile up.
void ProcessDataBuilder::clearEventsAndChanges() {
    inEvents->clear();
    outEvents->clear();
    inChanges->clear();
    outChanges->clear();
}

// --- plug frame and run loop

uint32 PLUGIN_API TestPlugFrame::addRef() { return FUnknownPrivate::atomicAdd(__funknownRefCount, 1); }

uint32 PLUGIN_API TestPlugFrame::release() {
    if (FUnknownPrivate::atomicAdd(__funknownRefCount, -1) == 0) {
        delete this;
        return 0;
    }
    return uint32(__funknownRefCount);
}

tresult PLUGIN_API TestPlugFrame::queryInterface(const TUID iid, void** obj) {
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

TestPlugFrame::~TestPlugFrame() = default;

// The request is recorded even when acceptResize is off; in that case the view is not told of a
// new size.
tresult PLUGIN_API TestPlugFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (!view || !newSize) return kInvalidArgument;
    resizes.push_back(*newSize);
    if (!acceptResize) return kResultFalse;
    return view->onSize(newSize);
}

tresult PLUGIN_API TestPlugFrame::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (!handler || fd < 0) return kInvalidArgument;
    handlers.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API TestPlugFrame::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto before = handlers.size();
    // Removes every entry of this handler, whichever descriptors it was registered for. The size
    // comparison then tells an unknown handler from a removed one.
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [&](const Handler& h) { return h.handler == handler; }),
                   handlers.end());
    return handlers.size() != before ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API TestPlugFrame::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval ms) {
    if (!handler || ms == 0) return kInvalidArgument;
    const auto interval = std::chrono::milliseconds(ms);
    // The first call comes one full interval after registration, not at once.
    timers.push_back({handler, interval, Clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API TestPlugFrame::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto before = timers.size();
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == handler; }),
                 timers.end());
    return timers.size() != before ? kResultOk : kInvalidArgument;
}

// Runs one turn of the loop without blocking: ready descriptors first, then due timers. Returns
// how many callbacks ran.
int TestPlugFrame::pump() {
    int ran = 0;
    // Handlers may unregister themselves (or others) while called: work on copies.
    std::vector<pollfd> fds;
    for (const auto& h : handlers) fds.push_back({h.fd, POLLIN, 0});
    if (!fds.empty() && poll(fds.data(), fds.size(), 0) > 0) {
        // No callback has run since fds was filled, so entry i of both lists describes the same
        // registration.
        const auto snapshot = handlers;
        for (size_t i = 0; i < fds.size(); ++i) {
            // Hang-ups and errors are delivered too, so a handler can notice a closed descriptor.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            // An earlier callback in this turn may have unregistered this handler, and it may no
            // longer exist, so the live list is checked before the call.
            const bool still = std::any_of(handlers.begin(), handlers.end(),
                                           [&](const Handler& h) { return h.handler == snapshot[i].handler; });
            if (!still) continue;
            snapshot[i].handler->onFDIsSet(snapshot[i].fd);
            ++ran;
        }
    }
    const auto now = Clock::now();
    std::vector<Linux::ITimerHandler*> due;
    for (auto& t : timers) {
        if (t.due <= now) {
            due.push_back(t.handler);
            // Counts from now rather than from the missed time, so a late turn does not cause a
            // burst. A 10 ms timer due at 100 and reached at 145 fires once and is next due at
            // 155.
            t.due = now + t.interval;
        }
    }
    for (auto* h : due) {
        const bool still = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == h; });
        if (!still) continue;
        h->onTimer();
        ++ran;
    }
    return ran;
}

// Calls each registered timer once regardless of its due time and leaves the schedule unchanged,
// so tests need not wait.
int TestPlugFrame::fireTimers() {
    int ran = 0;
    std::vector<Linux::ITimerHandler*> all;
    for (const auto& t : timers) all.push_back(t.handler);
    for (auto* h : all) {
        const bool still = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.handler == h; });
        if (!still) continue;
        h->onTimer();
        ++ran;
    }
    return ran;
}

// Pumps on the calling thread with a 1 ms sleep between turns. A zero duration pumps nothing, and
// a slow callback can make it return late.
void TestPlugFrame::pumpFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace testhost
