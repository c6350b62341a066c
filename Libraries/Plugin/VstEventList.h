// A growing list of VST 2.4 events that a processing object fills during one block
// and hands to its host as one VstEvents record. Slots and sysex buffers are reused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/vst2/VstEvents.h"

// Framework event kinds beside the two VST 2.4 ones.
enum VstFrameworkEventTypes : int32_t {
    kVstMidiCopyType = 7,
    kVstDataType = 8,
    kVstTunedNoteType = 9,
};

// A note-on or note-off with its tuning (type 9, 36 bytes).
struct VstTunedNoteEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags; // bit 0 live, bit 31 note-on
    int16_t channel;
    int16_t pitch;
    float tuning; // cents
    float velocity; // 0..1
    int32_t length;
    int32_t noteId;
};

constexpr int32_t kVstTunedNoteOn = static_cast<int32_t>(0x80000000u);

// A block of bytes for the framework (type 8, 32 bytes).
struct VstDataEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t dumpBytes;
    int32_t reserved;
    char* dump;
};

static_assert(sizeof(VstTunedNoteEvent) == 36);
static_assert(offsetof(VstTunedNoteEvent, tuning) == 20);
static_assert(offsetof(VstTunedNoteEvent, noteId) == 32);
static_assert(sizeof(VstDataEvent) == 32);
static_assert(offsetof(VstDataEvent, dumpBytes) == 16);
static_assert(offsetof(VstDataEvent, dump) == 24);

class VstEventList {
public:
    static constexpr int32_t kSlotSize = 48;
    static constexpr int32_t kGrowth = 32;

    VstEventList();
    virtual ~VstEventList();
    VstEventList(const VstEventList&) = delete;
    VstEventList& operator=(const VstEventList&) = delete;

    bool reserve(int32_t n);
    // At least n slots, and n free sysex buffers of at least bytes each, so
    // that adding up to n sysex events of that size allocates nothing. Call it
    // on an empty list, before the real-time thread uses it.
    bool reserveSysex(int32_t n, int32_t bytes);
    // Appends a copy; false when the event is null, of an unknown kind, or no slot could be had.
    bool add(const VstEvent* event);
    void clear();

    VstEvents* getEvents() { return events; }
    int32_t getCount() const { return count; }
    int32_t getCapacity() const { return capacity; }
    int32_t getBufferSize(int32_t slot) const { return slot >= 0 && slot < capacity ? bufferSizes[slot] : 0; }
    size_t getPoolSize() const { return pool.size(); }

private:
    void freeAll();
    void releaseBuffer(int32_t slot);
    char* takeBuffer(int32_t slot, int32_t needed);

    int32_t capacity = 0;
    int32_t count = 0;
    int32_t slotSize = kSlotSize;
    VstEvents* events = nullptr;
    int32_t* bufferSizes = nullptr;
    std::vector<std::pair<char*, int32_t>> pool;
};
