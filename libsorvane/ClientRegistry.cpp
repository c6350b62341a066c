#include "libsorvane/ClientRegistry.h"

#include <unistd.h>

#include "libsorvane/MasterRole.h"

namespace sorvane {

namespace {

bool slotFits(uint64_t self) {
    const int32_t pid = claimPid(self);
    return pid > 0 && pid < (1 << kSlotPidBits);
}

bool isOwnSlot(uint64_t slot, uint64_t self) {
    return slot != 0 && slotPid(slot) == claimPid(self) && slotStartTag(slot) == claimStartTag(self);
}

uint64_t withCount(uint64_t self, uint32_t count) {
    return count == 0 ? 0 : makeClientSlot(claimPid(self), count, claimStartTag(self));
}

// Takes n off the count, stopping at zero.
void dropCount(SharedTuningState& s, int32_t n) {
    int32_t cur = s.numMidiClients.load(std::memory_order_relaxed);
    while (cur > 0 && !s.numMidiClients.compare_exchange_weak(cur, cur > n ? cur - n : 0, std::memory_order_relaxed)) {
    }
}

// Adds one to a slot of self, else takes a free one; false when none is left.
bool addToSlot(SharedClientTable& table, uint64_t self) {
    for (auto& slot : table.slots) {
        uint64_t cur = slot.load(std::memory_order_relaxed);
        while (isOwnSlot(cur, self) && slotCount(cur) < kSlotCountMax) {
            if (slot.compare_exchange_weak(cur, withCount(self, slotCount(cur) + 1), std::memory_order_relaxed))
                return true;
        }
    }
    for (auto& slot : table.slots) {
        uint64_t free = 0;
        if (slot.compare_exchange_strong(free, withCount(self, 1), std::memory_order_relaxed)) return true;
    }
    return false;
}

// Takes one off a slot of self (freed at zero); false when self has none.
bool takeFromSlot(SharedClientTable& table, uint64_t self) {
    for (auto& slot : table.slots) {
        uint64_t cur = slot.load(std::memory_order_relaxed);
        while (isOwnSlot(cur, self)) {
            if (slot.compare_exchange_weak(cur, withCount(self, slotCount(cur) - 1), std::memory_order_relaxed))
                return true;
        }
    }
    return false;
}

}  // namespace

void registerClient(SharedTuningState& s, SharedClientTable* table, uint64_t self) {
    s.numMidiClients.fetch_add(1, std::memory_order_relaxed);
    if (table && slotFits(self)) addToSlot(*table, self);
}

void deregisterClient(SharedTuningState& s, SharedClientTable* table, uint64_t self) {
    if (table && slotFits(self)) takeFromSlot(*table, self);
    dropCount(s, 1);
}

void reapDeadClients(SharedTuningState& s, SharedClientTable& table, int fd, uint64_t self) {
    uint64_t seen[kClientSlots];
    if (pread(fd, seen, sizeof seen, kClientTableOffset) != static_cast<ssize_t>(sizeof seen)) return;
    for (unsigned i = 0; i < kClientSlots; ++i) {
        const uint64_t slot = seen[i];
        if (slot == 0 || isOwnClaim(makeMasterClaim(slotPid(slot), slotStartTag(slot)), self)) continue;
        if (claimAlive(makeMasterClaim(slotPid(slot), slotStartTag(slot)))) continue;
        // Of two processes reaping the same slot, only the one that frees it takes the clients off.
        uint64_t expected = slot;
        if (table.slots[i].compare_exchange_strong(expected, 0, std::memory_order_relaxed))
            dropCount(s, static_cast<int32_t>(slotCount(slot)));
    }
}

}  // namespace sorvane
