// libsorvane.so: relays one tuning from the registered master to its clients,
// within a process and, through POSIX shared memory, between processes.
#include "libsorvane/sorvane_api.h"

#include "libsorvane/SharedTuningState.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

SharedTuningState gLocalState;  // used when no shared segment can be made
SharedTuningState* gState = &gLocalState;
bool gIpc = false;
std::atomic<int32_t> gSelfPid{0};

// Last liveness check of a foreign master: pid << 32 | alive << 31 | time in ms (31 bits).
std::atomic<uint64_t> gLiveness{0};
constexpr uint32_t kLivenessMs = 50;

constexpr uint32_t kOptionNameMax = 200;

inline double twelveTet(int key) {
    return 440.0 * std::exp2((key - 69) / 12.0);
}

inline void storeDouble(double& slot, double v) {
    std::atomic_ref<double>(slot).store(v, std::memory_order_relaxed);
}

inline void bumpRetune(SharedTuningState& s) {
    s.retuneKey.fetch_add(1, std::memory_order_release);
}

int32_t selfPid() {
    return gSelfPid.load(std::memory_order_relaxed);
}

void updateSelfPid() {
    gSelfPid.store(static_cast<int32_t>(getpid()), std::memory_order_relaxed);
}

uint32_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000) & 0x7FFFFFFFu;
}

// An exited process its parent has not reaped yet (state Z or X in /proc): it
// still answers kill(pid, 0), but it will never publish or deregister again.
bool processIsZombie(int32_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // "pid (comm) S ...": the command may hold ')' itself, so the last one ends it.
    const char* end = std::strrchr(text, ')');
    return end && end[1] == ' ' && (end[2] == 'Z' || end[2] == 'X');
}

// True while process pid exists; a foreign pid is asked at most every 50 ms.
bool processAlive(int32_t pid) {
    if (pid == selfPid()) return true;
    uint32_t now = nowMs();
    uint64_t last = gLiveness.load(std::memory_order_relaxed);
    if (static_cast<int32_t>(last >> 32) == pid && ((now - static_cast<uint32_t>(last)) & 0x7FFFFFFFu) < kLivenessMs)
        return (last & 0x80000000u) != 0;
    int savedErrno = errno;
    bool alive = (kill(pid, 0) == 0 || errno == EPERM) && !processIsZombie(pid);
    errno = savedErrno;
    gLiveness.store((static_cast<uint64_t>(static_cast<uint32_t>(pid)) << 32) | (alive ? 0x80000000u : 0u) | now,
                    std::memory_order_relaxed);
    return alive;
}

// Another live or dead process holds the master role.
bool foreignMaster(const SharedTuningState& s) {
    int32_t pid = s.masterPid.load(std::memory_order_relaxed);
    return pid != 0 && pid != selfPid();
}

void writeName(SharedTuningState& s, const char* utf8) {
    size_t n = std::strlen(utf8);
    if (n >= kSorvaneNameBytes) {
        n = kSorvaneNameBytes - 1;
        // Never cut inside a UTF-8 sequence: drop the partial character.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0u) == 0x80u) --n;
    }
    uint32_t next = (s.nameSlot.load(std::memory_order_relaxed) + 1) % kSorvaneSlots;
    char* dst = s.names[next];
    std::memcpy(dst, utf8, n);
    std::memset(dst + n, 0, kSorvaneNameBytes - n);
    s.nameSlot.store(next, std::memory_order_release);
}

void writeTimeInfo(SharedTuningState& s, const void* bytes, size_t n) {
    uint32_t cur = s.timeSlot.load(std::memory_order_relaxed) % kSorvaneSlots;
    uint32_t next = (cur + 1) % kSorvaneSlots;
    uint64_t words[sizeof(VstTimeInfo) / 8];
    std::memcpy(words, &s.timeInfo[cur], sizeof words);
    std::memcpy(words, bytes, n);
    auto* dst = reinterpret_cast<uint64_t*>(&s.timeInfo[next]);
    for (size_t i = 0; i < sizeof words / 8; ++i)
        std::atomic_ref<uint64_t>(dst[i]).store(words[i], std::memory_order_relaxed);
    s.timeSlot.store(next, std::memory_order_release);
}

// Everything a master publishes, back to 12-TET; addresses stay.
void resetPublished(SharedTuningState& s) {
    for (int k = 0; k < 128; ++k) {
        storeDouble(s.tuning[k], twelveTet(k));
        for (int c = 0; c < 16; ++c) storeDouble(s.channelTuning[c][k], twelveTet(k));
    }
    for (auto& u : s.useChannel) u.store(0, std::memory_order_relaxed);
    for (auto& w : s.noteFilter) w.store(0, std::memory_order_relaxed);
    for (auto& ch : s.channelFilter)
        for (auto& w : ch) w.store(0, std::memory_order_relaxed);
    s.periodRatio.store(2.0, std::memory_order_relaxed);
    s.mapSize.store(12, std::memory_order_relaxed);
    s.mapStartKey.store(60, std::memory_order_relaxed);
    s.refKey.store(60, std::memory_order_relaxed);
    s.bypassed.store(0, std::memory_order_relaxed);
    writeName(s, "12-TET");
}

void initialiseState(SharedTuningState& s) {
    resetPublished(s);
    VstTimeInfo t{};
    t.tempo = 120.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    writeTimeInfo(s, &t, sizeof t);
    s.magic.store(kSorvaneStateMagic, std::memory_order_relaxed);
    s.version.store(kSorvaneStateVersion, std::memory_order_relaxed);
    s.layoutSize.store(sizeof(SharedTuningState), std::memory_order_relaxed);
    s.initState.store(kStateReady, std::memory_order_release);
}

// The segment's name: $SORVANE_SHM_NAME, else a per-user default. False when unusable.
bool segmentName(char* out, size_t cap) {
    const char* env = std::getenv("SORVANE_SHM_NAME");
    int n;
    if (env) {
        size_t len = std::strlen(env);
        if (len == 0 || len > kOptionNameMax) return false;
        const char* body = env[0] == '/' ? env + 1 : env;
        if (*body == 0 || std::strchr(body, '/')) return false;
        n = std::snprintf(out, cap, "/%s", body);
    } else {
        // One per user and layout version: an older layout's segment is left alone.
        n = std::snprintf(out, cap, "/sorvane-%u-v%u", static_cast<unsigned>(geteuid()), kSorvaneStateVersion);
    }
    return n > 0 && static_cast<size_t>(n) < cap;
}

SharedTuningState* mapSegment() {
    char name[kOptionNameMax + 2];
    if (!segmentName(name, sizeof name)) return nullptr;
    int fd = shm_open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && st.st_uid == geteuid();
    if (ok && st.st_size == 0) ok = ftruncate(fd, sizeof(SharedTuningState)) == 0 && fstat(fd, &st) == 0;
    ok = ok && st.st_size == static_cast<off_t>(sizeof(SharedTuningState));
    void* p = ok ? mmap(nullptr, sizeof(SharedTuningState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    close(fd);
    if (p == MAP_FAILED) return nullptr;
    auto* s = static_cast<SharedTuningState*>(p);

    uint32_t expected = kStateFresh;
    if (s->initState.compare_exchange_strong(expected, kStateInitialising, std::memory_order_acq_rel)) {
        initialiseState(*s);
    } else {
        // Another process is filling it; take over if it died doing so.
        for (int i = 0; i < 2000 && s->initState.load(std::memory_order_acquire) != kStateReady; ++i) {
            timespec ms{0, 1000000};
            nanosleep(&ms, nullptr);
        }
        if (s->initState.load(std::memory_order_acquire) != kStateReady) initialiseState(*s);
    }
    if (s->magic.load(std::memory_order_relaxed) != kSorvaneStateMagic ||
        s->version.load(std::memory_order_relaxed) != kSorvaneStateVersion ||
        s->layoutSize.load(std::memory_order_relaxed) != sizeof(SharedTuningState)) {
        munmap(p, sizeof(SharedTuningState));
        return nullptr;
    }
    return s;  // never unmapped: clients keep pointers into it
}

__attribute__((constructor)) void sorvaneLoad() {
    updateSelfPid();
    pthread_atfork(nullptr, nullptr, updateSelfPid);
    initialiseState(gLocalState);
    if (SharedTuningState* s = mapSegment()) {
        gState = s;
        gIpc = true;
    }
}

inline SharedTuningState& state() {
    return *gState;
}

}  // namespace

extern "C" {

void Sorvane_RegisterMaster(void*) {
    SharedTuningState& s = state();
    s.masterPid.store(selfPid(), std::memory_order_release);
    bumpRetune(s);
}

void Sorvane_DeregisterMaster(void) {
    SharedTuningState& s = state();
    int32_t self = selfPid();
    if (!s.masterPid.compare_exchange_strong(self, 0, std::memory_order_acq_rel)) return;
    resetPublished(s);
    bumpRetune(s);
}

void Sorvane_Reinitialize(void) {
    SharedTuningState& s = state();
    s.masterPid.store(0, std::memory_order_release);
    resetPublished(s);
    bumpRetune(s);
}

bool Sorvane_HasMaster(void) {
    SharedTuningState& s = state();
    int32_t pid = s.masterPid.load(std::memory_order_acquire);
    if (pid == 0) return false;
    if (pid > 0 && processAlive(pid)) return true;
    // The master's process is gone without deregistering.
    if (s.masterPid.compare_exchange_strong(pid, 0, std::memory_order_acq_rel)) bumpRetune(s);
    return false;
}

bool Sorvane_HasIPC(void) {
    return gIpc;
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
    for (int k = 0; k < 128; ++k) storeDouble(s.tuning[k], hz[k]);
    bumpRetune(s);
}

void Sorvane_SetNoteTuning(uint8_t key, double hz) {
    SharedTuningState& s = state();
    if (key > 127 || foreignMaster(s)) return;
    storeDouble(s.tuning[key], hz);
    bumpRetune(s);
}

const double* Sorvane_GetTuningTable(void) {
    return state().tuning;
}

void Sorvane_SetScaleName(const char* utf8) {
    SharedTuningState& s = state();
    if (!utf8 || foreignMaster(s)) return;
    writeName(s, utf8);
}

void Sorvane_SetPeriodRatio(double ratio) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    s.periodRatio.store(ratio, std::memory_order_relaxed);
}

void Sorvane_SetMapSize(uint8_t size) {
    SharedTuningState& s = state();
    if (!foreignMaster(s)) s.mapSize.store(size, std::memory_order_relaxed);
}

void Sorvane_SetMapStartKey(uint8_t key) {
    SharedTuningState& s = state();
    if (!foreignMaster(s)) s.mapStartKey.store(key, std::memory_order_relaxed);
}

void Sorvane_SetRefKey(uint8_t key) {
    SharedTuningState& s = state();
    if (!foreignMaster(s)) s.refKey.store(key, std::memory_order_relaxed);
}

void Sorvane_SetMasterBypassed(bool bypassed) {
    SharedTuningState& s = state();
    if (foreignMaster(s)) return;
    s.bypassed.store(bypassed ? 1 : 0, std::memory_order_relaxed);
    bumpRetune(s);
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
    s.useChannel[ch].store(use ? 1 : 0, std::memory_order_relaxed);
    bumpRetune(s);
}

void Sorvane_SetMultiChannelNoteTunings(uint8_t ch, const double hz[128]) {
    SharedTuningState& s = state();
    if (ch > 15 || !hz || foreignMaster(s)) return;
    for (int k = 0; k < 128; ++k) storeDouble(s.channelTuning[ch][k], hz[k]);
    bumpRetune(s);
}

void Sorvane_SetMultiChannelNoteTuning(uint8_t ch, uint8_t key, double hz) {
    SharedTuningState& s = state();
    if (ch > 15 || key > 127 || foreignMaster(s)) return;
    storeDouble(s.channelTuning[ch][key], hz);
    bumpRetune(s);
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
    state().numMidiClients.fetch_add(1, std::memory_order_relaxed);
}

void Sorvane_DeregisterMidiClient(void) {
    auto& n = state().numMidiClients;
    int32_t cur = n.load(std::memory_order_relaxed);
    while (cur > 0 && !n.compare_exchange_weak(cur, cur - 1, std::memory_order_relaxed)) {
    }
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
    SharedTuningState& s = state();
    return s.names[s.nameSlot.load(std::memory_order_acquire) % kSorvaneSlots];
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
    SharedTuningState& s = state();
    return &s.timeInfo[s.timeSlot.load(std::memory_order_acquire) % kSorvaneSlots];
}

int32_t Sorvane_GetNotifyKeyForRetuning(void) {
    return static_cast<int32_t>(state().retuneKey.load(std::memory_order_acquire));
}

int32_t Sorvane_GetNotifyKeyForDump(void) {
    return static_cast<int32_t>(state().dumpKey.load(std::memory_order_acquire));
}

}  // extern "C"
