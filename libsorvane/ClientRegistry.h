// Who registered the MIDI clients counted in a shared segment: one slot per
// process, so that the clients of a process that ended without deregistering
// (killed, crashed) stop counting. Registration calls may come from any
// thread; the reaping asks /proc and runs only at load and on the segment
// watcher's thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "libsorvane/SharedTuningState.h"

namespace sorvane {

// The table sits in the segment's last bytes, behind the layout and within its
// whole pages: processes that know only the layout never touch it, and the
// layout and its size in the header stay as they are.
constexpr size_t kClientTableOffset = sizeof(SharedTuningState);
constexpr unsigned kClientSlots = 128;

// A slot: 0 when free, else one word changed by one compare-exchange: the
// process id (low 22 bits), its number of clients (next 10 bits) and the low
// 32 bits of its start time (high word; see makeMasterClaim).
struct SharedClientTable {
    std::atomic<uint64_t> slots[kClientSlots]{};
};

static_assert(kClientTableOffset % alignof(SharedClientTable) == 0);
static_assert(kClientTableOffset + sizeof(SharedClientTable) <= kSorvaneSegmentBytes);
static_assert(sizeof(SharedClientTable) == kClientSlots * 8);

// The table behind the state of a segment mapped kSorvaneSegmentBytes long.
inline SharedClientTable* clientTableOf(SharedTuningState* s) {
    return reinterpret_cast<SharedClientTable*>(reinterpret_cast<char*>(s) + kClientTableOffset);
}

constexpr uint32_t kSlotPidBits = 22;  // Linux process ids stay below 2^22
constexpr uint32_t kSlotCountMax = (1u << 10) - 1;

constexpr uint64_t makeClientSlot(int32_t pid, uint32_t count, uint32_t startTag) {
    return uint64_t{startTag} << 32 | uint64_t{count} << kSlotPidBits | static_cast<uint32_t>(pid);
}
constexpr int32_t slotPid(uint64_t slot) {
    return static_cast<int32_t>(slot & ((1u << kSlotPidBits) - 1));
}
constexpr uint32_t slotCount(uint64_t slot) {
    return static_cast<uint32_t>(slot >> kSlotPidBits) & kSlotCountMax;
}
constexpr uint32_t slotStartTag(uint64_t slot) {
    return static_cast<uint32_t>(slot >> 32);
}

// One more client of the calling process: counted in s.numMidiClients and,
// when table is not null, in the process's slot (none when the table is full:
// such a client is counted but never reaped). The count goes up before the
// slot, and on deregistering down after it, so that reaping never takes off a
// client that is still counted in a live slot.
void registerClient(SharedTuningState& s, SharedClientTable* table, uint64_t self);
// One client fewer; the count never goes below zero.
void deregisterClient(SharedTuningState& s, SharedClientTable* table, uint64_t self);

// Frees the slots of processes that are gone and takes their clients off the
// count. The slots are read through the segment's file (fd), the mapping is
// touched only to free a slot. Never frees a slot of self.
void reapDeadClients(SharedTuningState& s, SharedClientTable& table, int fd, uint64_t self);

}  // namespace sorvane
