#include "Libraries/Framework/InternalMidiEvent.h"
#include "Libraries/Framework/ResizingRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

// One writer, two threads taking turns at attaching a reader: every message
// arrives once, in order, while the ring grows under them.
TEST(ResizingRingBufferStress, MillionMessagesOnceEachInOrder) {
    constexpr int kMessages = 1000000;
    ResizingRingBuffer<InternalMidiEvent> ring;
    int expected = 0;  // guarded by the one-reader rule
    std::atomic<bool> failed{false};
    std::atomic<bool> done{false};

    std::thread writer([&] {
        // Bursts larger than the first ring, so it grows while readers come and go.
        for (int i = 0; i < kMessages && !failed; ++i) {
            ring.push(InternalMidiEvent{0x90, uint8_t(i & 0x7f), uint8_t((i >> 7) & 0x7f), uint8_t(i >> 14)});
            if (i % 50 == 0)
                std::this_thread::yield();
        }
    });
    auto drain = [&](unsigned seed) {
        std::mt19937 rng(seed);
        while (!done && !failed) {
            int got = 0;
            {
            auto reader = ring.createReader();
            int budget = int(rng() % 200);
            for (; got < budget; ++got) {
                auto m = reader.read();
                if (!m)
                    break;
                int n = (*m)[1] | ((*m)[2] << 7) | ((*m)[3] << 14);
                if (n != expected) {
                    failed = true;
                    break;
                }
                if (++expected == kMessages)
                    done = true;
            }
            }
            // Drains come once per block, not back to back.
            if (got == 0 || rng() % 4 == 0)
                std::this_thread::yield();
        }
    };
    std::thread readerA(drain, 1u);
    std::thread readerB(drain, 2u);
    writer.join();
    readerA.join();
    readerB.join();
    EXPECT_FALSE(failed);
    EXPECT_EQ(expected, kMessages);
    EXPECT_EQ(ring.count(), 0);
    RecordProperty("slots", int(ring.slotCount()));
}

}  // namespace
