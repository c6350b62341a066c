// The tuning library's state: one fixed, versioned layout, kept in a shared
// segment (or in process memory when no segment can be used), and the helpers
// that fill it. Every field is written with atomic stores, so any thread of any
// process may read it at any time; the helpers are called by the writer of a
// field (the master's process, or the library while it sets a state up).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/vst2/VstTimeInfo.h"

constexpr uint32_t kSorvaneStateMagic = 0x4E565253u;  // "SRVN"
constexpr uint32_t kSorvaneStateVersion = 4;
constexpr size_t kSorvaneNameBytes = 256;  // 255 bytes of UTF-8 and a NUL
constexpr unsigned kSorvaneSlots = 4;      // rotating copies of the name and the time record

enum SorvaneInitState : uint32_t { kStateFresh = 0, kStateInitialising = 1, kStateReady = 2 };

// Every member has an initialiser, so a static instance is constant-initialised:
// no C++ initialiser can run after the library's load constructor and zero it.
struct alignas(64) SharedTuningState {
    std::atomic<uint32_t> initState{kStateFresh};
    std::atomic<uint32_t> magic{0};
    std::atomic<uint32_t> version{0};
    std::atomic<uint32_t> layoutSize{0};

    // The master's claim, taken by one compare-exchange: its process id in the
    // low word (0: no master), the low 32 bits of that process's start time
    // (clock ticks since boot; 0: unknown) in the high word, so that a reused
    // id is told from the process that claimed the role.
    std::atomic<uint64_t> masterClaim{0};
    std::atomic<int32_t> numMidiClients{0};
    std::atomic<uint32_t> dumpKey{0};
    // The publish word: the number of publishes under way in the high half,
    // the sequence in the low half, odd while any is under way and moved on
    // by every change. Clients read the sequence as the retuning notify key;
    // a whole-table copy is one publish when the sequence was even before it
    // and unchanged after it.
    std::atomic<uint64_t> publishWord{0};

    std::atomic<double> periodRatio{0.0};
    std::atomic<uint8_t> bypassed{0};
    std::atomic<uint8_t> mapSize{0};
    std::atomic<uint8_t> mapStartKey{0};
    std::atomic<uint8_t> refKey{0};
    std::atomic<uint8_t> useChannel[16]{};
    std::atomic<uint32_t> nameSeq{0};  // counts name writes; the current name is in slot nameSeq % kSorvaneSlots
    // Counts time records; the current record is in slot timeSlot % kSorvaneSlots.
    std::atomic<uint32_t> timeSlot{0};

    std::atomic<uint32_t> noteFilter[64]{};
    std::atomic<uint32_t> channelFilter[16][4]{};

    // Written with 8-byte atomic stores; clients read them through plain pointers.
    alignas(64) double tuning[128]{};
    alignas(64) double channelTuning[16][128]{};

    char names[kSorvaneSlots][kSorvaneNameBytes]{};
    VstTimeInfo timeInfo[kSorvaneSlots]{};
};

// The segment's file size: the layout rounded up to whole 4 KiB pages, so that
// the mapping never reaches past the end of the file.
constexpr size_t kSorvaneSegmentBytes = (sizeof(SharedTuningState) + 4095) / 4096 * 4096;

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<uint8_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && sizeof(std::atomic<double>) == 8);
static_assert(sizeof(VstTimeInfo) % 8 == 0 && alignof(VstTimeInfo) == 8);
static_assert(offsetof(SharedTuningState, magic) == 4 && offsetof(SharedTuningState, version) == 8 &&
              offsetof(SharedTuningState, layoutSize) == 12 && offsetof(SharedTuningState, masterClaim) == 16);

// The claim word's halves (the process id is the word at offset 16 on this little-endian layout).
constexpr uint64_t makeMasterClaim(int32_t pid, uint32_t startTag) {
    return uint64_t{startTag} << 32 | static_cast<uint32_t>(pid);
}
constexpr int32_t claimPid(uint64_t claim) {
    return static_cast<int32_t>(static_cast<uint32_t>(claim));
}
constexpr uint32_t claimStartTag(uint64_t claim) {
    return static_cast<uint32_t>(claim >> 32);
}

namespace sorvane {

double twelveTet(int key);

// The full default record: header, 12-TET tables, name, mapping, time record; ends Ready.
void initialiseState(SharedTuningState& s);
// Everything a master publishes, back to 12-TET; addresses stay.
void resetPublished(SharedTuningState& s);
// The first n bytes of a time record over the current one, into the next
// slot, then advances the record counter. One writer at a time: the master's
// audio thread.
void writeTimeInfo(SharedTuningState& s, const void* bytes, size_t n);

// The sequence half of the publish word.
inline uint32_t publishSeq(uint64_t word) {
    return static_cast<uint32_t>(word);
}
// Opens a publish (the sequence turns odd when none was under way). Every
// value stored until the matching endPublish is seen by a reader only with
// a sequence other than the one before.
void beginPublish(SharedTuningState& s);
// Closes one publish; the last one turns the sequence even again. With none
// under way (a record reset meanwhile), only moves the sequence on.
void endPublish(SharedTuningState& s);
// A change outside the tables (a claim, bypass): moves the sequence on, odd or even as it was.
void bumpPublish(SharedTuningState& s);
// No publish under way any more (its writer died or the record was reset):
// the sequence moves on to the next even value.
void closePublishes(SharedTuningState& s);

// Run when a name or time record copy reaches byte atByte (once per try of a
// read; a multiple of 8 for time records): tests put another reader or writer there.
struct NameCopyPause {
    size_t atByte = 0;
    void (*run)(void* context) = nullptr;
    void* context = nullptr;
};

// Copies at most 255 bytes, never cutting a UTF-8 sequence, into the next name
// slot and then advances the counter. Writers of one process take turns (a
// spin of a few hundred stores at most); writers of other processes are kept
// out by the master role.
void writeName(SharedTuningState& s, const char* utf8, const NameCopyPause* pause = nullptr);
// In a child right after fork: a name write of a thread that did not survive is over.
void nameWritersForked();

// The current name, copied with a bound into out (kSorvaneNameBytes, always
// NUL-terminated) even when another process scribbled over the slot. True
// with one whole name and, in seq, the name counter it belongs to; false,
// with out empty, when the writer came round to the slot during every try:
// the caller asks again later. Never a mix of two names. Any thread; only
// loads from memory.
bool readName(const SharedTuningState& s, char* out, uint32_t& seq, const NameCopyPause* pause = nullptr);

// The current time record, copied into out. True with one whole record and,
// in seq, the record counter it belongs to; false, with out all zero (no
// field valid), when the writer came round to the slot during every try.
// Never a mix of two records. Any thread; only loads from memory.
bool readTimeInfo(const SharedTuningState& s, VstTimeInfo& out, uint32_t& seq, const NameCopyPause* pause = nullptr);

}  // namespace sorvane
