// The event list: capacities, copies, reused sysex buffers and refused kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Libraries/Plugin/VstEventList.h"

namespace {

// The event starts zeroed, so fields not set here have known values when a test compares whole
// structs with memcmp.
VstMidiEvent midi(int32_t delta, unsigned char status, unsigned char d1, unsigned char d2) {
    VstMidiEvent e{};
    e.type = kVstMidiType;
    e.byteSize = sizeof e;
    e.deltaFrames = delta;
    e.midiData[0] = static_cast<char>(status);
    e.midiData[1] = static_cast<char>(d1);
    e.midiData[2] = static_cast<char>(d2);
    return e;
}

// The event only points into the caller's vector, which must outlive it and not be resized while
// it is in use. byteSize is the size of the struct; the length of the message itself goes into
// dumpBytes.
VstMidiSysexEvent sysex(std::vector<char>& bytes) {
    VstMidiSysexEvent e{};
    e.type = kVstSysExType;
    e.byteSize = sizeof e;
    e.dumpBytes = static_cast<int32_t>(bytes.size());
    e.sysexDump = bytes.data();
    return e;
}

// The event structs begin with the same fields, and the list tells them apart by type. Going
// through void* turns off the compiler's check, so pass only the address of such a struct.
const VstEvent* asEvent(const void* e) { return static_cast<const VstEvent*>(e); }

TEST(VstEventList, CapacityGrowsInStepsOf32) {
    VstEventList list;
    EXPECT_EQ(list.getCapacity(), 32);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_TRUE(list.reserve(32));
    EXPECT_EQ(list.getCapacity(), 32);
    // The first 32 events fill the starting capacity and the 33rd forces the step to 64. Its
    // deltaFrames is the loop index, so slot 32 must hold 32.
    for (int i = 0; i < 33; ++i) {
        auto e = midi(i, 0x90, 60, 100);
        ASSERT_TRUE(list.add(asEvent(&e)));
    }
    EXPECT_EQ(list.getCapacity(), 64);
    EXPECT_EQ(list.getEvents()->numEvents, 33);
    VstEvent** slots = list.getEvents()->events;
    auto* last = reinterpret_cast<VstMidiEvent*>(slots[32]);
    EXPECT_EQ(last->deltaFrames, 32);
    list.clear();
    EXPECT_EQ(list.getEvents()->numEvents, 0);
    EXPECT_EQ(list.getCapacity(), 64); // slots are kept
    VstEventList other;
    // Capacity is rounded up to a multiple of 32, so asking for 33 gives 64.
    EXPECT_TRUE(other.reserve(33));
    EXPECT_EQ(other.getCapacity(), 64);
}

TEST(VstEventList, SysexIsCopiedIntoReusedBuffers) {
    VstEventList list;
    std::vector<char> big(200, 0x11);
    big.front() = char(0xF0);
    big.back() = char(0xF7);
    auto first = sysex(big);
    ASSERT_TRUE(list.add(asEvent(&first)));
    auto* copy = reinterpret_cast<VstMidiSysexEvent*>(list.getEvents()->events[0]);
    // The list has to keep its own bytes, since the source buffer belongs to the caller and may
    // change or go away.
    ASSERT_NE(copy->sysexDump, big.data());
    EXPECT_EQ(copy->dumpBytes, 200);
    EXPECT_EQ(std::memcmp(copy->sysexDump, big.data(), 200), 0);
    // Buffer sizes are rounded up to a multiple of 32 as well: 200 becomes 224, and 100 becomes
    // 128 in the fresh list below.
    EXPECT_EQ(list.getBufferSize(0), 224);
    // Kept to recognise the buffer later: clear() puts it in the pool, and the next sysex takes it
    // out again because 100 bytes fit in 224.
    const char* pooled = copy->sysexDump;

    list.clear();
    EXPECT_EQ(list.getPoolSize(), 1u);
    std::vector<char> small(100, 0x22);
    auto second = sysex(small);
    ASSERT_TRUE(list.add(asEvent(&second)));
    copy = reinterpret_cast<VstMidiSysexEvent*>(list.getEvents()->events[0]);
    EXPECT_EQ(copy->sysexDump, pooled); // same buffer, no new allocation
    EXPECT_EQ(copy->dumpBytes, 100);
    EXPECT_EQ(list.getPoolSize(), 0u);

    // This list has no pooled buffer to take, so the same event gets one cut to its own size.
    VstEventList fresh;
    ASSERT_TRUE(fresh.add(asEvent(&second)));
    EXPECT_EQ(fresh.getBufferSize(0), 128);
}

TEST(VstEventList, FrameworkKindsAndRefusals) {
    VstEventList list;
    VstTunedNoteEvent note{kVstTunedNoteType, sizeof(VstTunedNoteEvent), 5, kVstTunedNoteOn | 1, 2, 61, 33.5f,
                           0.5f, 480, 7};
    ASSERT_TRUE(list.add(asEvent(&note)));
    EXPECT_EQ(std::memcmp(list.getEvents()->events[0], &note, sizeof note), 0);

    // A slot that held a note must not leak its fields into a shorter event.
    list.clear();
    auto cc = midi(3, 0xB0, 7, 100);
    ASSERT_TRUE(list.add(asEvent(&cc)));
    EXPECT_EQ(std::memcmp(list.getEvents()->events[0], &cc, sizeof cc), 0);
    const char* tail = reinterpret_cast<const char*>(list.getEvents()->events[0]) + sizeof cc;
    // ORing the four bytes that follow the shorter event gives 0 only if each of them is 0.
    EXPECT_EQ(tail[0] | tail[1] | tail[2] | tail[3], 0);

    char payload[] = "abc";
    // The length of 3 leaves out the terminating zero of "abc", so the copy is compared over three
    // bytes only.
    VstDataEvent data{kVstDataType, sizeof(VstDataEvent), 4, 0, 3, 0, payload};
    ASSERT_TRUE(list.add(asEvent(&data)));
    auto* dataCopy = reinterpret_cast<VstDataEvent*>(list.getEvents()->events[1]);
    EXPECT_NE(dataCopy->dump, payload);
    EXPECT_EQ(std::memcmp(dataCopy->dump, payload, 3), 0);

    VstEvent unknown{42, 32, 0, 0, {}};
    EXPECT_FALSE(list.add(&unknown));
    EXPECT_FALSE(list.add(nullptr));
    // The two refused events must not use up a slot: only the controller message and the data
    // event count.
    EXPECT_EQ(list.getCount(), 2);
}

} // namespace

namespace {

TEST(VstEventList, PresizedSysexBuffersAreReusedWithoutGrowing) {
    VstEventList list;
    // Makes 128 buffers of at least 409 bytes in advance and slots for as many events, so that the
    // rounds below need no allocation for either.
    ASSERT_TRUE(list.reserveSysex(128, 409));
    EXPECT_GE(list.getCapacity(), 128);
    EXPECT_EQ(list.getPoolSize(), 128u);
    const int32_t capacity = list.getCapacity();

    std::vector<char> big(409, 0x11);
    std::vector<char> small(12, 0x22);
    std::vector<const char*> first;
    for (int round = 0; round < 3; ++round) {
        std::vector<const char*> seen;
        for (int i = 0; i < 128; ++i) {
            // Short and long messages alternate, so a buffer may get 12 bytes in one round and 409
            // in another. Reuse without growing works only if every pooled buffer has room for the
            // longest.
            VstMidiSysexEvent e = sysex(i % 2 ? big : small);
            ASSERT_TRUE(list.add(asEvent(&e)));
            const auto* copy = reinterpret_cast<const VstMidiSysexEvent*>(eventArray(list.getEvents())[i]);
            ASSERT_EQ(copy->dumpBytes, i % 2 ? 409 : 12);
            EXPECT_EQ(std::memcmp(copy->sysexDump, (i % 2 ? big : small).data(), copy->dumpBytes), 0);
            seen.push_back(copy->sysexDump);
        }
        // The pool may hand out its buffers in a different order each round, so the addresses are
        // sorted and compared as a set.
        std::sort(seen.begin(), seen.end());
        // The same 128 buffers every round: none was made or grown.
        if (round == 0) first = seen;
        // In round 0 this compares the list with itself; the real check is in rounds 1 and 2.
        EXPECT_EQ(seen, first) << round;
        EXPECT_EQ(list.getCapacity(), capacity);
        // Returns all 128 buffers to the pool; without this the next round would find it empty and
        // have to allocate.
        list.clear();
        EXPECT_EQ(list.getPoolSize(), 128u);
    }
    // Asking again changes nothing; asking for larger buffers grows the pooled ones.
    ASSERT_TRUE(list.reserveSysex(128, 409));
    EXPECT_EQ(list.getPoolSize(), 128u);
    // Asking for fewer buffers than the pool holds doesn't shrink it: the count stays at 128 after
    // a request for 64.
    ASSERT_TRUE(list.reserveSysex(64, 1000));
    EXPECT_EQ(list.getPoolSize(), 128u);
}

} // namespace
