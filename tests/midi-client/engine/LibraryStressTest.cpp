// One master thread publishes tables in a loop while client threads read
// frequencies, filters and notify keys: no data race, no torn double.
#include "midi-client/engine/LibraryClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace midiclient;

namespace {

// Two tunings whose doubles differ in both 32-bit halves: a torn read matches neither.
double tuningA(int k) {
    // Table A spans 1000.1 to 1127.1 and table B 2000.3 to 2127.3, so a whole value always belongs
    // to just one of them.
    return 1000.0 + k + 0.1;
}
double tuningB(int k) {
    return 2000.0 + k + 0.3;
}

TEST(ClientLibraryStress, ReadersNeverSeeTornValues) {
    usePrivateSegment("stress");
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(raw.ok());
    LibraryBinding binding;
    binding.loadFile(SORVANE_LIBRARY_FILE);
    ASSERT_NE(binding.masterTable, nullptr);

    double a[128], b[128];
    for (int k = 0; k < 128; ++k) {
        a[k] = tuningA(k);
        b[k] = tuningB(k);
    }
    auto setTunings = SORVANE_RAW(raw, Sorvane_SetNoteTunings);
    auto setChannelTunings = SORVANE_RAW(raw, Sorvane_SetMultiChannelNoteTunings);
    auto filterNote = SORVANE_RAW(raw, Sorvane_FilterNote);
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr);
    // Both tables are filled before the threads start; a reader that met an unset table would
    // count its value as bad.
    setTunings(a);
    setChannelTunings(5, a);
    SORVANE_RAW(raw, Sorvane_SetMultiChannel)(5, true);

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    constexpr int kWrites = 3000;

    std::thread writer([&] {
        for (int i = 0; i < kWrites; ++i) {
            const double* t = (i & 1) ? b : a;
            setTunings(t);
            setChannelTunings(5, t);
            filterNote(uint8_t(i & 127), uint8_t(i & 15), (i & 2) != 0);
        }
        done.store(true);
    });

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&, r] {
            // The binding is shared, but each reader makes, uses and frees its own client.
            LibraryClient* client = makeLibraryClient(binding);
            int32_t lastKey = clientGetNotifyKeyForRetuning(client);
            int reads = 0;
            // Reads at least 1000 times even if the writer finishes first.
            while (!done.load() || reads < 1000) {
                // 7 and 128 share no factor, so 128 reads in a row visit every key; r shifts each
                // reader's start.
                uint8_t key = uint8_t((reads * 7 + r) & 127);
                uint8_t ch = (reads & 1) ? 5 : 0;
                // Announces the channel first, so that odd reads can use channel 5's own table.
                clientShouldFilterNote(client, key, ch);
                double hz = clientNoteToFrequency(client, key, ch);
                // Exact comparison is right here: a published value must come back bit for bit.
                if (hz != tuningA(key) && hz != tuningB(key)) bad.fetch_add(1);
                int32_t notify = clientGetNotifyKeyForRetuning(client);
                if (notify - lastKey < 0) bad.fetch_add(1);  // keys only move forward
                lastKey = notify;
                ++reads;
            }
            freeLibraryClient(client);
        });

    writer.join();
    // The readers free their clients before the master is deregistered.
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    SORVANE_RAW(raw, Sorvane_DeregisterMaster)();
}

}  // namespace
