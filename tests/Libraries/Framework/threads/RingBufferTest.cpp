/*
 * Checks that MIDI messages survive copying and moving, and that a ring passes them in order from
 * a writer to the one reader attached at a time. Each message carries a running number in its data
 * bytes, so a lost, repeated or swapped one shows when it is read. A ring of 32 slots is full at
 * 31 messages; a further push then needs the reader to be detached, whether it grows the ring or
 * drops the oldest message. That is why readers are scoped in braces or held in a unique_ptr that
 * a test can reset.
 */
#include "Libraries/Framework/InternalMidiEvent.h"
#include "Libraries/Framework/ResizingRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Ring = ResizingRingBuffer<InternalMidiEvent>;

// The number is split into two 7-bit data bytes: 200 becomes 72 and 1, and number() puts it back
// as 72 | (1 << 7) = 200. Numbers above 16383 would wrap round.
InternalMidiEvent noteOn(int n) {
    return {uint8_t(0x90), uint8_t(n & 0x7f), uint8_t((n >> 7) & 0x7f)};
}
int number(const InternalMidiEvent& e) { return e[1] | (e[2] << 7); }

// Gives up after 2000 sleeps of at least 1 ms and doesn't say whether the condition came true, so
// the caller has to test it again.
void waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(InternalMidiEvent, CopiesAndMovesShortAndLongMessages) {
    std::vector<uint8_t> sysex(40);
    for (size_t i = 0; i < sysex.size(); ++i)
        sysex[i] = uint8_t(i);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;
    for (const auto& bytes : {std::vector<uint8_t>{0xc0, 5}, std::vector<uint8_t>{0x90, 60, 100}, sysex}) {
        InternalMidiEvent e(bytes.data(), bytes.size());
        ASSERT_EQ(e.size(), bytes.size());
        EXPECT_TRUE(std::equal(e.begin(), e.end(), bytes.begin()));
        InternalMidiEvent copy(e);
        EXPECT_EQ(copy, e);
        InternalMidiEvent moved(std::move(copy));
        EXPECT_EQ(moved, e);
        // The standard only asks that a moved-from object be valid; this class is held to more,
        // namely that it ends up empty.
        EXPECT_TRUE(copy.empty());
        InternalMidiEvent assigned{0xb0, 1, 2};
        assigned = moved;
        EXPECT_EQ(assigned, e);
        assigned = InternalMidiEvent{0xe0, 0, 64};  // long back to short
        EXPECT_EQ(assigned.size(), 3u);
        EXPECT_EQ(assigned[2], 64);
    }
}

// A full ring grows by 32 slots and unwraps its messages in order, wherever
// the read position stood.
TEST(ResizingRingBuffer, GrowthKeepsWrappedMessagesInOrder) {
    // Reading offset messages first moves the start along. At 17, the next 31 messages run past
    // the end of the 32 slots, so growth has to join two pieces; at 0 they lie in one piece.
    for (int offset : {0, 1, 17, 31}) {
        SCOPED_TRACE(offset);
        Ring ring;
        int next = 0;
        for (int i = 0; i < offset; ++i)
            ring.push(noteOn(next++));
        {
            // This reader must detach before the pushes below: they run on the same thread, so a
            // push that waited for it would never return.
            auto reader = ring.createReader();
            for (int i = 0; i < offset; ++i)
                ASSERT_EQ(number(*reader.read()), i);
            EXPECT_FALSE(reader.read());
        }
        const int first = next;
        for (int i = 0; i < 31; ++i)
            ring.push(noteOn(next++));
        EXPECT_EQ(ring.slotCount(), 32u);
        EXPECT_EQ(ring.count(), 31);
        ring.push(noteOn(next++));  // no reader attached: grows at once
        EXPECT_EQ(ring.slotCount(), 64u);
        // With these, 31 + 1 + 40 = 72 messages are waiting. That is more than the 63 that fit in
        // 64 slots, so the ring grows a second time, to 96.
        for (int i = 0; i < 40; ++i)
            ring.push(noteOn(next++));
        EXPECT_EQ(ring.slotCount(), 96u);
        auto reader = ring.createReader();
        for (int expect = first; expect < next; ++expect) {
            auto m = reader->read();
            ASSERT_TRUE(m);
            ASSERT_EQ(number(*m), expect);
        }
        EXPECT_FALSE(reader.read());
        EXPECT_EQ(ring.count(), 0);
    }
}

TEST(ResizingRingBuffer, EmptyRingReadsNothing) {
    Ring ring;
    auto reader = ring.createReader();
    EXPECT_FALSE(reader.read());
    EXPECT_FALSE(reader.read());
    EXPECT_EQ(ring.count(), 0);
    // A push that finds room doesn't wait for the reader to detach, and the attached reader sees
    // the new message.
    ring.push(noteOn(3));
    EXPECT_EQ(number(*reader.read()), 3);
}

// The writer waits for the attached reader before growing; a second reader is
// refused meanwhile and takes nothing; dropping the first lets the writer go on.
TEST(ResizingRingBuffer, WriterWaitsForTheReaderToDetach) {
    Ring ring;
    for (int i = 0; i < 31; ++i)
        ring.push(noteOn(i));
    auto first = std::make_unique<Ring::ReaderProxy>(ring.createReader());
    EXPECT_EQ(number(*first->read()), 0);
    ring.push(noteOn(31));  // room again after one read
    std::atomic<bool> pushed{false};
    std::thread writer([&] {
        // Messages 1 to 31 already fill the ring, so this push has to grow it and blocks until
        // first is reset.
        ring.push(noteOn(32));
        pushed = true;
    });
    waitFor([&] { return ring.isGrowthRequested(); });
    ASSERT_TRUE(ring.isGrowthRequested());
    {
        auto second = ring.createReader();
        EXPECT_FALSE(second.isAttached());
        EXPECT_FALSE(second.read());
    }
    // Gives a writer that wrongly failed to wait the time to finish and set pushed.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed);
    EXPECT_EQ(ring.slotCount(), 32u);
    first.reset();
    writer.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(ring.slotCount(), 64u);
    EXPECT_FALSE(ring.isGrowthRequested());
    auto reader = ring.createReader();
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(number(*reader.read()), i);
    EXPECT_FALSE(reader.read());
}

// A bounded push never grows the ring past its bound: the oldest give way,
// counted, and the newest stay in order; a draining reader is waited out.
TEST(ResizingRingBuffer, BoundedPushDropsTheOldest) {
    Ring ring;
    uint32_t dropped = 0;
    for (int i = 0; i < 1000; ++i)
        dropped += ring.pushDroppingOldest(noteOn(i), 64);
    EXPECT_EQ(ring.slotCount(), 64u);
    EXPECT_EQ(dropped, 1000u - 63u);
    {
        auto reader = ring.createReader();
        for (int i = 1000 - 63; i < 1000; ++i)
            ASSERT_EQ(number(*reader.read()), i);
        EXPECT_FALSE(reader.read());
    }
    // Below the bound nothing gives way.
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(ring.pushDroppingOldest(noteOn(i), 64), 0u);
    // Full with a reader attached: the writer waits until it detaches.
    auto first = std::make_unique<Ring::ReaderProxy>(ring.createReader());
    std::atomic<bool> pushed{false};
    std::thread writer([&] {
        // Messages 0 to 62 are waiting, so this one pushes out number 0 and returns 1. The test
        // reads dropped only after the join, as it is a plain variable.
        dropped = ring.pushDroppingOldest(noteOn(63), 64);
        pushed = true;
    });
    // Waiting to drop a message raises the same request as waiting to grow, although the ring
    // stays at 64 slots.
    waitFor([&] { return ring.isGrowthRequested(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pushed);
    first.reset();
    writer.join();
    EXPECT_EQ(dropped, 1u);
    EXPECT_EQ(ring.slotCount(), 64u);
    auto reader = ring.createReader();
    for (int i = 1; i <= 63; ++i)
        ASSERT_EQ(number(*reader.read()), i);
}

TEST(ResizingRingBuffer, ReaderOutlivingItsRingReadsNothing) {
    auto ring = std::make_unique<Ring>();
    ring->push(noteOn(1));
    auto reader = ring->createReader();
    // The ring goes while the reader is still attached, so neither read() nor detach() may depend
    // on the ring still existing.
    ring.reset();
    EXPECT_FALSE(reader.read());
    reader.detach();
    EXPECT_FALSE(reader.isAttached());
}

}  // namespace
