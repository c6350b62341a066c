/*
 * Keeps deep copies of VST2 events in a table that has the VstEvents layout. add copies an event
 * into the next slot, and dump data goes into a buffer owned by the list. clear sends those
 * buffers to a pool and keeps the slots, so later events can reuse both. Calling reserve and
 * reserveSysex beforehand moves the allocations out of add. A size above 0 in bufferSizes marks a
 * slot that owns its dump buffer.
 */
#include "Libraries/Plugin/VstEventList.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Bytes in front of the pointer array, whose real length is chosen in reserve and not by the
// declared type.
constexpr size_t kHeaderSize = offsetof(VstEvents, events);

// The next multiple of 32 above n.
int32_t bufferCapacityFor(int32_t n) { return (n / 32 + 1) * 32; }

char* slotAt(VstEvents* events, int32_t i) { return reinterpret_cast<char*>(eventArray(events)[i]); }

// The two dump events keep their pointer at different offsets. Callers check first that the type
// is one of them.
char** dumpPointerOf(char* slot, int32_t type) {
    return reinterpret_cast<char**>(slot + (type == kVstSysExType ? offsetof(VstMidiSysexEvent, sysexDump)
                                                                  : offsetof(VstDataEvent, dump)));
}

} // namespace

VstEventList::VstEventList() { reserve(0); }

VstEventList::~VstEventList() {
    freeAll();
    // Pool buffers are separate from those freed with the slots: a buffer is in one place or the
    // other.
    for (auto& [buffer, size] : pool) std::free(buffer);
}

void VstEventList::freeAll() {
    if (events) {
        // Runs to capacity, not count, because unused slots are allocated as well.
        for (int32_t i = 0; i < capacity; ++i) {
            char* slot = slotAt(events, i);
            if (!slot) continue;
            const int32_t type = reinterpret_cast<VstEvent*>(slot)->type;
            if (bufferSizes && bufferSizes[i] > 0 && (type == kVstSysExType || type == kVstDataType))
                std::free(*dumpPointerOf(slot, type));
            std::free(slot);
        }
    }
    std::free(events);
    std::free(bufferSizes);
    // Leaves the list empty but usable, since reserve can build it again from null. The pool keeps
    // its buffers.
    events = nullptr;
    bufferSizes = nullptr;
    capacity = 0;
    count = 0;
}

bool VstEventList::reserve(int32_t n) {
    if (events && capacity >= n) return true;
    // Rounds up past n to a multiple of kGrowth: n = 0 gives kGrowth, and n = kGrowth gives twice
    // that.
    const int32_t c = (n + kGrowth) / kGrowth * kGrowth;
    auto* grown = static_cast<VstEvents*>(std::realloc(events, kHeaderSize + sizeof(VstEvent*) * static_cast<size_t>(c)));
    if (!grown) {
        // A failed realloc leaves the old table allocated, so freeAll can still walk it. The
        // stored events are lost.
        freeAll();
        return false;
    }
    if (!events) {
        grown->numEvents = 0;
        grown->reserved = 0;
    }
    // Stored at once, because the old address is no longer valid. capacity keeps its old value
    // until the new slots exist, so a failure below frees just what was allocated.
    events = grown;
    for (int32_t i = capacity; i < c; ++i) eventArray(events)[i] = nullptr;
    auto* sizes = static_cast<int32_t*>(std::realloc(bufferSizes, sizeof(int32_t) * static_cast<size_t>(c)));
    if (!sizes) {
        freeAll();
        return false;
    }
    bufferSizes = sizes;
    for (int32_t i = capacity; i < c; ++i) bufferSizes[i] = 0;
    try {
        // Room for one buffer per slot lets releaseBuffer add to the pool without allocating.
        pool.reserve(static_cast<size_t>(c));
    } catch (const std::bad_alloc&) {
        freeAll();
        return false;
    }
    while (capacity < c) {
        auto* slot = static_cast<VstEvent*>(std::calloc(1, static_cast<size_t>(slotSize)));
        if (!slot) {
            freeAll();
            return false;
        }
        // A new slot starts as a MIDI event, a type without a dump pointer to free.
        slot->type = kVstMidiType;
        slot->byteSize = sizeof(VstMidiEvent);
        eventArray(events)[capacity++] = slot;
    }
    return true;
}

bool VstEventList::reserveSysex(int32_t n, int32_t bytes) {
    if (n <= 0 || bytes <= 0) return reserve(std::max(n, 0));
    if (!reserve(n)) return false;
    // 100 bytes give buffers of 128, and 32 give 64. Pool buffers that are too small grow first,
    // then new ones are added until pool and used slots together reach n: with n = 4, one used
    // slot and one pooled buffer, two are added.
    const int32_t wanted = bufferCapacityFor(bytes);
    for (auto& [buffer, size] : pool) {
        if (size >= bytes) continue;
        char* bigger = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(wanted)));
        if (!bigger) return false;
        buffer = bigger;
        size = wanted;
    }
    // Every buffer lives in a used slot or in the pool, never more than the
    // slot count: the pool's reserved capacity is never outgrown.
    while (static_cast<int32_t>(pool.size()) + count < n && static_cast<int32_t>(pool.size()) < capacity) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(wanted)));
        if (!buffer) return false;
        pool.emplace_back(buffer, wanted);
    }
    return true;
}

void VstEventList::releaseBuffer(int32_t i) {
    char* slot = slotAt(events, i);
    const int32_t type = reinterpret_cast<VstEvent*>(slot)->type;
    // The slot's type decides where the pointer lies, so this has to run before the slot is
    // overwritten.
    if (bufferSizes[i] > 0 && (type == kVstSysExType || type == kVstDataType)) {
        char** dump = dumpPointerOf(slot, type);
        pool.emplace_back(*dump, bufferSizes[i]); // capacity reserved: no allocation
        *dump = nullptr;
    }
    bufferSizes[i] = 0;
}

char* VstEventList::takeBuffer(int32_t i, int32_t needed) {
    char* buffer = nullptr;
    int32_t size = 0;
    if (!pool.empty()) {
        // Takes the last pooled buffer, whatever its size, and enlarges it if needed. With an
        // empty pool, realloc on null allocates a new one.
        buffer = pool.back().first;
        size = pool.back().second;
        pool.pop_back();
    }
    if (size < needed) {
        const int32_t grown = bufferCapacityFor(needed);
        char* bigger = static_cast<char*>(std::realloc(buffer, static_cast<size_t>(grown)));
        if (!bigger) {
            // The buffer has already left the pool, so it would leak if it were not freed here.
            std::free(buffer);
            return nullptr;
        }
        buffer = bigger;
        size = grown;
    }
    bufferSizes[i] = size;
    return buffer;
}

bool VstEventList::add(const VstEvent* event) {
    if (!event) return false;
    const int32_t type = event->type;
    if (type != kVstMidiType && type != kVstSysExType && type != kVstMidiCopyType && type != kVstDataType &&
        type != kVstTunedNoteType)
        return false;
    // On failure the whole list has been emptied, not just this event refused.
    if (!reserve(count + 1)) return false;

    const int32_t i = count;
    releaseBuffer(i);
    char* slot = slotAt(events, i);
    // Clears what a longer earlier event left behind, as the copies below may be shorter than the
    // slot.
    std::memset(slot, 0, static_cast<size_t>(slotSize));
    switch (type) {
    case kVstMidiType: std::memcpy(slot, event, sizeof(VstMidiEvent)); break;
    case kVstMidiCopyType:
        std::memcpy(slot, event, sizeof(VstMidiEvent));
        reinterpret_cast<VstEvent*>(slot)->byteSize = sizeof(VstMidiEvent);
        break;
    case kVstTunedNoteType: std::memcpy(slot, event, sizeof(VstTunedNoteEvent)); break;
    case kVstSysExType: {
        const auto* src = reinterpret_cast<const VstMidiSysexEvent*>(event);
        auto* dst = reinterpret_cast<VstMidiSysexEvent*>(slot);
        *dst = *src;
        // Drops the pointer copied from the source, so the slot never refers to the caller's
        // memory.
        dst->sysexDump = nullptr;
        const int32_t bytes = src->sysexDump ? std::max(src->dumpBytes, 0) : 0;
        char* buffer = bytes > 0 ? takeBuffer(i, bytes) : nullptr;
        if (buffer) {
            std::memcpy(buffer, src->sysexDump, static_cast<size_t>(bytes));
            dst->sysexDump = buffer;
        } else {
            // Without data or memory the event is still added, with an empty dump, and add answers
            // true.
            dst->dumpBytes = 0;
        }
        break;
    }
    case kVstDataType: {
        const auto* src = reinterpret_cast<const VstDataEvent*>(event);
        auto* dst = reinterpret_cast<VstDataEvent*>(slot);
        // Fields are set one by one; dump and dumpBytes stay zero from the memset unless a buffer
        // was filled.
        dst->type = kVstDataType;
        dst->byteSize = sizeof(VstDataEvent);
        dst->deltaFrames = src->deltaFrames;
        dst->flags = src->flags;
        const int32_t bytes = src->dump ? std::max(src->dumpBytes, 0) : 0;
        char* buffer = bytes > 0 ? takeBuffer(i, bytes) : nullptr;
        if (buffer) {
            std::memcpy(buffer, src->dump, static_cast<size_t>(bytes));
            dst->dump = buffer;
            dst->dumpBytes = bytes;
        }
        break;
    }
    }
    ++count;
    // Kept equal to count, so a reader of the table sees just the filled slots.
    events->numEvents = count;
    return true;
}

void VstEventList::clear() {
    const int32_t used = count;
    count = 0;
    // The table is null after a failed reserve.
    if (!events) return;
    events->numEvents = 0;
    for (int32_t i = 0; i < used; ++i) releaseBuffer(i);
}
