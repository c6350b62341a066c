// libsorvane.so: relays one tuning from the registered master to its clients,
// within a process and, through a shared segment, between processes.
//
// The client read functions (filters, tables, name, mapping, time, notify
// keys, HasMaster) only load from memory: no system call, lock or allocation
// (a thread's first name or time read also stores its copies under a pthread key).
// Everything that asks the system (attaching, liveness of a foreign master,
// the segment's health) runs at load time, in registration calls or on the
// segment watcher's thread.
#include "libsorvane/sorvane_api.h"

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include "libsorvane/ClientRegistry.h"
#include "libsorvane/MasterRole.h"
#include "libsorvane/ProcessState.h"
#include "libsorvane/SegmentAttach.h"
#include "libsorvane/SegmentWatch.h"
#include "libsorvane/SharedTuningState.h"
#include "libsorvane/SharingNotice.h"

namespace {
// Used when no segment can be shared. Constant-initialised, so it is ready
// before the load constructor fills it, and nothing runs afterwards to undo that.
constinit SharedTuningState gLocalState;
}  // namespace

namespace sorvane {
constinit ProcessState gProcess{.state = &gLocalState};
}  // namespace sorvane

namespace {

using namespace sorvane;

// Each thread that asks for the scale name or the time record gets its own
// copy of each, rewritten only by that thread's next call of the same kind: an
// answer stays whole for as long as its caller does not ask again, however
// long the caller is descheduled. A thread takes its copies on its first call
// and gives them back when it ends.
struct alignas(64) ThreadAnswers {
    std::atomic<bool> taken{false};
    uint64_t tag = 0;  // valid << 63 | sharing << 62 | name counter; 0: no whole name yet
    char text[kSorvaneNameBytes] = {};
    uint64_t timeTag = 0;  // as tag, with the time record counter; 0: no whole record yet
    VstTimeInfo time = {};
};
constexpr unsigned kThreadAnswerCopies = 128;
constinit ThreadAnswers gThreadAnswers[kThreadAnswerCopies];
constinit pthread_key_t gThreadAnswerKey{};
constinit std::atomic<bool> gThreadAnswerKeyMade{false};

// Beyond kThreadAnswerCopies threads: copies shared by the process. The segment
// may lack a name's NUL, so answers are always copies. Each new name is
// copied once, into the next copy; a copy is rewritten only after
// kNameCopies newer names have been read.
constexpr unsigned kNameCopies = 64;
constinit char gNameCopies[kNameCopies][kSorvaneNameBytes] = {};
constinit std::atomic<unsigned> gNextNameCopy{0};
constinit std::atomic<bool> gNameRefreshing{false};
// Every shared-copy call passes through it (acquire and release): what a
// caller read of an earlier answer happens before a later call of anyone
// rewrites that copy.
constinit std::atomic<uint32_t> gNameCalls{0};
// The copy of the newest name: valid << 63 | sharing << 62 | copy << 32 | name
// counter (sharing tells the segment's counter from the private state's).
constinit std::atomic<uint64_t> gNameCache{0};
constexpr uint64_t kNameTagMask = uint64_t{3} << 62;

void giveBackAnswers(void* copy) {
    static_cast<ThreadAnswers*>(copy)->taken.store(false, std::memory_order_release);
}

// The calling thread's copy; null when every copy is taken (or no key could be made).
ThreadAnswers* threadAnswers() {
    if (!gThreadAnswerKeyMade.load(std::memory_order_acquire)) return nullptr;
    if (void* mine = pthread_getspecific(gThreadAnswerKey)) return static_cast<ThreadAnswers*>(mine);
    for (auto& copy : gThreadAnswers) {
        bool free = false;
        if (copy.taken.load(std::memory_order_relaxed) ||
            !copy.taken.compare_exchange_strong(free, true, std::memory_order_acquire))
            continue;
        copy.tag = 0;
        copy.text[0] = 0;
        copy.timeTag = 0;
        copy.time = VstTimeInfo{};
        if (pthread_setspecific(gThreadAnswerKey, &copy) != 0) {
            giveBackAnswers(&copy);
            return nullptr;
        }
        return &copy;
    }
    return nullptr;
}

// The newest whole name in a copy shared by the process.
const char* sharedNameCopy(const SharedTuningState& s, uint64_t tag) {
    gNameCalls.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t seq = s.nameSeq.load(std::memory_order_acquire);
    const uint64_t cached = gNameCache.load(std::memory_order_acquire);
    const bool usable = (cached & kNameTagMask) == tag;
    const char* previous = usable ? gNameCopies[(cached >> 32) & 0xFFu] : "";
    if (usable && static_cast<uint32_t>(cached) == seq) return previous;
    // One thread copies a new name; the others answer the previous one meanwhile.
    const bool busy = gNameRefreshing.exchange(true, std::memory_order_acquire);
    if (busy && usable) return previous;
    char fresh[kSorvaneNameBytes];
    uint32_t copied = 0;
    const char* answer = previous;
    if (readName(s, fresh, copied)) {
        unsigned copy = gNextNameCopy.fetch_add(1, std::memory_order_relaxed) % kNameCopies;
        std::memcpy(gNameCopies[copy], fresh, sizeof fresh);
        gNameCache.store(tag | uint64_t{copy} << 32 | copied, std::memory_order_release);
        answer = gNameCopies[copy];
    }
    if (!busy) gNameRefreshing.store(false, std::memory_order_release);
    return answer;
}

// Beyond kThreadAnswerCopies threads: time records in copies shared by the
// process, as the names are; a copy is rewritten only after kTimeCopies newer
// records have been read.
constexpr unsigned kTimeCopies = 64;
constinit VstTimeInfo gTimeCopies[kTimeCopies] = {};
constinit std::atomic<unsigned> gNextTimeCopy{0};
constinit std::atomic<uint32_t> gTimeCalls{0};
// The copy of the newest record: valid << 63 | sharing << 62 | copy << 32 | record counter.
constinit std::atomic<uint64_t> gTimeCache{0};
// The answer before any whole record: no field valid.
constinit const VstTimeInfo kNoTimeInfo = {};

// The newest whole time record in a copy shared by the process.
const VstTimeInfo* sharedTimeCopy(const SharedTuningState& s, uint64_t tag) {
    gTimeCalls.fetch_add(1, std::memory_order_acq_rel);
    const uint32_t seq = s.timeSlot.load(std::memory_order_acquire);
    const uint64_t cached = gTimeCache.load(std::memory_order_acquire);
    const bool usable = (cached & kNameTagMask) == tag;
    const VstTimeInfo* previous = usable ? &gTimeCopies[(cached >> 32) & 0xFFu] : &kNoTimeInfo;
    if (usable && static_cast<uint32_t>(cached) == seq) return previous;
    VstTimeInfo fresh;
    uint32_t copied = 0;
    if (!readTimeInfo(s, fresh, copied)) return previous;
    const unsigned copy = gNextTimeCopy.fetch_add(1, std::memory_order_relaxed) % kTimeCopies;
    gTimeCopies[copy] = fresh;
    gTimeCache.store(tag | uint64_t{copy} << 32 | copied, std::memory_order_release);
    return &gTimeCopies[copy];
}

inline void storeDouble(double& slot, double v) {
    std::atomic_ref<double>(slot).store(v, std::memory_order_relaxed);
}

// Values of one call: a publish of their own, or part of the caller's.
struct PublishScope {
    SharedTuningState& s;
    explicit PublishScope(SharedTuningState& state) : s(state) { beginPublish(s); }
    ~PublishScope() { endPublish(s); }
    PublishScope(const PublishScope&) = delete;
    PublishScope& operator=(const PublishScope&) = delete;
};

void updateSelfPid() {
    gProcess.selfPid.store(static_cast<int32_t>(getpid()), std::memory_order_relaxed);
    gProcess.selfStartTag.store(selfStartTag(), std::memory_order_relaxed);
}

void afterForkInChild() {
    updateSelfPid();
    // The child is a new process: it holds no role and has registered no clients.
    gProcess.holdsMaster.store(false, std::memory_order_relaxed);
    gProcess.localMidiClients.store(0, std::memory_order_relaxed);
    gNameCache.store(0, std::memory_order_relaxed);
    gTimeCache.store(0, std::memory_order_relaxed);
    nameWritersForked();
    // Only the forking thread lives on in the child: the other threads' name copies are free.
    void* mine = gThreadAnswerKeyMade.load(std::memory_order_relaxed) ? pthread_getspecific(gThreadAnswerKey) : nullptr;
    for (auto& copy : gThreadAnswers)
        if (&copy != mine) copy.taken.store(false, std::memory_order_relaxed);
    segmentWatchForked();
}

// Another process holds the master role.
bool foreignMaster(const SharedTuningState& s) {
    const uint64_t claim = s.masterClaim.load(std::memory_order_relaxed);
    return claim != 0 && !isOwnClaim(claim, selfClaim());
}

__attribute__((constructor)) void sorvaneLoad() {
    updateSelfPid();
    pthread_atfork(nullptr, nullptr, afterForkInChild);
    if (pthread_key_create(&gThreadAnswerKey, giveBackAnswers) == 0) gThreadAnswerKeyMade.store(true, std::memory_order_release);
    initialiseState(gLocalState);
    Segment seg = attachSegment();
    if (!seg.state) {
        reportNotShared(seg.cause, seg.where);
        return;
    }
    gProcess.state = seg.state;
    gProcess.segmentFd = seg.fd;
    gProcess.clientTable = clientTableOf(seg.state);
    gProcess.sharing.store(true, std::memory_order_release);
    // A master or clients whose process died before this one loaded are gone before anyone asks.
    releaseDeadMaster(*seg.state, selfClaim());
    reapDeadClients(*seg.state, *gProcess.clientTable, seg.fd, selfClaim());
    startSegmentWatch();
}

}  // namespace

extern "C" {

bool Sorvane_RegisterMaster(void*) {
    bool won = claimMaster(state(), selfClaim());
    if (won) gProcess.holdsMaster.store(true, std::memory_order_relaxed);
    startSegmentWatch();
    return won;
}

// The record is reset while the role is still held: a process that claims
// it afterwards publishes over the reset, never the reset over its publish.
void Sorvane_DeregisterMaster(void) {
    SharedTuningState& s = state();
    uint64_t claim = s.masterClaim.load(std::memory_order_acquire);
    if (claim == 0 || !isOwnClaim(claim, selfClaim())) return;
    resetPublished(s);
    if (!s.masterClaim.compare_exchange_strong(claim, 0, std::memory_order_acq_rel)) return;
    gProcess.holdsMaster.store(false, std::memory_order_relaxed);
    bumpPublish(s);
}

void Sorvane_Reinitialize(void) {
    SharedTuningState& s = state();
    resetPublished(s);
    s.masterClaim.store(0, std::memory_order_release);
    gProcess.holdsMaster.store(false, std::memory_order_relaxed);
    bumpPublish(s);
}

void Sorvane_BeginPublish(void) {
    SharedTuningState& s = state();
    if (!foreignMaster(s)) beginPublish(s);
}

void Sorvane_EndPublish(void) {
    SharedTuningState& s = state();
    if (!foreignMaster(s)) endPublish(s);
}

// A master whose process died is released by the watcher (or the next claim).
bool Sorvane_HasMaster(void) {
    return claimPid(state().masterClaim.load(std::memory_order_acquire)) > 0;
}

bool Sorvane_HasIPC(void) {
    return gProcess.sharing.load(std::memory_order_acquire);
}

int Sorvane_GetNumClients(void) {
    return Sorvane_GetNumSvxClients() + Sorvane_GetNumMidiClients();
}

int Sorvane_GetNumSvxClients(void) {
    return 0;
}

int Sorvane_GetNumMidiClients(void) {
    int32_t n = state().numMidiClients.load(std::memory_order_relaxed);
    return n > 0 ? n : 0;
}

void Sorvane_SetNoteTunings(const double hz[128]) {
    SharedTuningState& s = state();
    if (!hz || foreignMaster(s)) return;
    PublishScope publish(s);
    for (int k = 0; k < 128; ++k) storeDouble(s.tuning[k], hz[k]);
}

void Sorvane_SetNoteTuning(uint8_t key, double hz) {
    SharedTuningState& s = state();
    if (key > 127 || foreignMaster(s)) return;
    PublishScope publish(s);
    storeDouble(s.tuning[key], hz);
}

const double* Sorvane_GetTuningTable(void) {
    return state().tuning;
}

void Sorvane_SetScaleName(const char* utf8) {
    SharedTuningState& s = state();
    if (!utf8 || foreignMaster(s)) return;
    PublishScope publish(s);
    writeName(s, utf8);
}

void Sorvane_SetPeriodRatio(double ratio) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    PublishScope publish(s);
    s.periodRatio.store(ratio, std::memory_order_relaxed);
}

void Sorvane_SetMapSize(uint8_t size) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    PublishScope publish(s);
    s.mapSize.store(size, std::memory_order_relaxed);
}

void Sorvane_SetMapStartKey(uint8_t key) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    PublishScope publish(s);
    s.mapStartKey.store(key, std::memory_order_relaxed);
}

void Sorvane_SetRefKey(uint8_t key) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    PublishScope publish(s);
    s.refKey.store(key, std::memory_order_relaxed);
}

void Sorvane_SetMasterBypassed(bool bypassed) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    PublishScope publish(s);
    s.bypassed.store(bypassed ? 1 : 0, std::memory_order_relaxed);
}

void Sorvane_SendDump(void) {
    SharedTuningState& s = state();
    if (!foreignMaster(s)) s.dumpKey.fetch_add(1, std::memory_order_release);
}

void Sorvane_FilterNote(uint8_t key, uint8_t ch, bool drop) {
    SharedTuningState& s = state();
    if (key > 127 || ch > 15 || foreignMaster(s)) return;
    uint32_t bit = 1u << (key % 32);
    auto& word = s.noteFilter[ch * 4 + key / 32];
    if (drop)
        word.fetch_or(bit, std::memory_order_relaxed);
    else
        word.fetch_and(~bit, std::memory_order_relaxed);
}

void Sorvane_ClearNoteFilter(void) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    for (auto& w : s.noteFilter) w.store(0, std::memory_order_relaxed);
}

void Sorvane_SetNoteFilter(const uint32_t bits[64]) {
    SharedTuningState& s = state();
    if (!bits || foreignMaster(s)) return;
    for (int i = 0; i < 64; ++i) {
        uint32_t w;
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(bits) + 4 * i, 4);
        s.noteFilter[i].store(w, std::memory_order_relaxed);
    }
}

void Sorvane_SetMultiChannel(uint8_t ch, bool use) {
    SharedTuningState& s = state();
    if (ch > 15 || foreignMaster(s)) return;
    PublishScope publish(s);
    s.useChannel[ch].store(use ? 1 : 0, std::memory_order_relaxed);
}

void Sorvane_SetMultiChannelNoteTunings(uint8_t ch, const double hz[128]) {
    SharedTuningState& s = state();
    if (ch > 15 || !hz || foreignMaster(s)) return;
    PublishScope publish(s);
    for (int k = 0; k < 128; ++k) storeDouble(s.channelTuning[ch][k], hz[k]);
}

void Sorvane_SetMultiChannelNoteTuning(uint8_t ch, uint8_t key, double hz) {
    SharedTuningState& s = state();
    if (ch > 15 || key > 127 || foreignMaster(s)) return;
    PublishScope publish(s);
    storeDouble(s.channelTuning[ch][key], hz);
}

const double* Sorvane_GetMultiChannelTuningTable(uint8_t ch) {
    return ch > 15 ? nullptr : state().channelTuning[ch];
}

void Sorvane_FilterNoteMultiChannel(uint8_t key, uint8_t ch, bool drop) {
    SharedTuningState& s = state();
    if (key > 127 || ch > 15 || foreignMaster(s)) return;
    uint32_t bit = 1u << (key % 32);
    auto& word = s.channelFilter[ch][key / 32];
    if (drop)
        word.fetch_or(bit, std::memory_order_relaxed);
    else
        word.fetch_and(~bit, std::memory_order_relaxed);
}

void Sorvane_ClearNoteFilterMultiChannel(uint8_t ch) {
    SharedTuningState& s = state();
    if (ch > 15 || foreignMaster(s)) return;
    for (auto& w : s.channelFilter[ch]) w.store(0, std::memory_order_relaxed);
}

void Sorvane_SetNoteFilterMultiChannel(uint8_t ch, const uint32_t bits[4]) {
    SharedTuningState& s = state();
    if (ch > 15 || !bits || foreignMaster(s)) return;
    for (int i = 0; i < 4; ++i) {
        uint32_t w;
        std::memcpy(&w, reinterpret_cast<const unsigned char*>(bits) + 4 * i, 4);
        s.channelFilter[ch][i].store(w, std::memory_order_relaxed);
    }
}

void Sorvane_SupplyTimeInfo(const VstTimeInfo* info, int size) {
    SharedTuningState& s = state();
    if (!info || size <= 0 || foreignMaster(s)) return;
    size_t n = static_cast<size_t>(size) < sizeof(VstTimeInfo) ? static_cast<size_t>(size) : sizeof(VstTimeInfo);
    writeTimeInfo(s, info, n);
}

void Sorvane_RegisterMidiClient(void) {
    startSegmentWatch();
    gProcess.localMidiClients.fetch_add(1, std::memory_order_relaxed);
    registerClient(state(), gProcess.clientTable, selfClaim());
}

void Sorvane_DeregisterMidiClient(void) {
    int32_t cur = gProcess.localMidiClients.load(std::memory_order_relaxed);
    while (cur > 0 && !gProcess.localMidiClients.compare_exchange_weak(cur, cur - 1, std::memory_order_relaxed)) {
    }
    deregisterClient(state(), gProcess.clientTable, selfClaim());
}

bool Sorvane_ShouldFilterNote(uint8_t key, uint8_t ch) {
    SharedTuningState& s = state();
    if (key > 127 || s.bypassed.load(std::memory_order_relaxed)) return false;
    unsigned c = ch > 15 ? 0 : ch;
    return (s.noteFilter[c * 4 + key / 32].load(std::memory_order_relaxed) >> (key % 32)) & 1u;
}

bool Sorvane_ShouldFilterNoteMultiChannel(uint8_t key, uint8_t ch) {
    SharedTuningState& s = state();
    if (key > 127 || ch > 15 || s.bypassed.load(std::memory_order_relaxed)) return false;
    return (s.channelFilter[ch][key / 32].load(std::memory_order_relaxed) >> (key % 32)) & 1u;
}

bool Sorvane_UseMultiChannelTuning(uint8_t ch) {
    return ch <= 15 && state().useChannel[ch].load(std::memory_order_relaxed) != 0;
}

const char* Sorvane_GetScaleName(void) {
    const SharedTuningState& s = state();
    const uint64_t tag = uint64_t{1} << 63 | uint64_t{gProcess.sharing.load(std::memory_order_acquire)} << 62;
    ThreadAnswers* mine = threadAnswers();
    if (!mine) return sharedNameCopy(s, tag);
    if (mine->tag == (tag | s.nameSeq.load(std::memory_order_acquire))) return mine->text;
    // Into a scratch copy first: a failed read leaves the previous whole name in place.
    char fresh[kSorvaneNameBytes];
    uint32_t copied = 0;
    if (readName(s, fresh, copied)) {
        std::memcpy(mine->text, fresh, sizeof fresh);
        mine->tag = tag | copied;
    }
    return mine->text;
}

double Sorvane_GetPeriodRatio(void) {
    return state().periodRatio.load(std::memory_order_relaxed);
}

uint8_t Sorvane_GetMapSize(void) {
    return state().mapSize.load(std::memory_order_relaxed);
}

uint8_t Sorvane_GetMapStartKey(void) {
    return state().mapStartKey.load(std::memory_order_relaxed);
}

uint8_t Sorvane_GetRefKey(void) {
    return state().refKey.load(std::memory_order_relaxed);
}

bool Sorvane_MasterIsBypassed(void) {
    return state().bypassed.load(std::memory_order_relaxed) != 0;
}

const VstTimeInfo* Sorvane_GetTimeInfo(int32_t) {
    const SharedTuningState& s = state();
    const uint64_t tag = uint64_t{1} << 63 | uint64_t{gProcess.sharing.load(std::memory_order_acquire)} << 62;
    ThreadAnswers* mine = threadAnswers();
    if (!mine) return sharedTimeCopy(s, tag);
    if (mine->timeTag == (tag | s.timeSlot.load(std::memory_order_acquire))) return &mine->time;
    // A failed read leaves the previous whole record in place.
    VstTimeInfo fresh;
    uint32_t copied = 0;
    if (readTimeInfo(s, fresh, copied)) {
        mine->time = fresh;
        mine->timeTag = tag | copied;
    }
    return &mine->time;
}

int32_t Sorvane_GetNotifyKeyForRetuning(void) {
    return static_cast<int32_t>(publishSeq(state().publishWord.load(std::memory_order_acquire)));
}

int32_t Sorvane_GetNotifyKeyForDump(void) {
    return static_cast<int32_t>(state().dumpKey.load(std::memory_order_acquire));
}

}  // extern "C"
