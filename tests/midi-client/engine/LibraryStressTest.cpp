// One master thread publishes tables in a loop while client threads read
// frequencies, filters and notify keys: no data race, no torn double.
#include "midi-client/engine/LibraryClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/libsorvane/support/SorvaneTestSupport.h"
#include "tests/midi-client/engine/EngineHarness.h"

using namespace midiclient;

namespace {

// Two tunings whose doubles differ in both 32-bit halves: a torn read matches neither.
double tuningA(int k) {
    return 1000.0 + k + 0.1;
}
double tuningB(int k) {
    return 2000.0 + k + 0.3;
}

// One segment for the whole test process.
void useStressSegment() {
    static const bool once = (usePrivateSegment("stress"), true);
    (void)once;
}

TEST(ClientLibraryStress, ReadersNeverSeeTornValues) {
    useStressSegment();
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
            LibraryClient* client = makeLibraryClient(binding);
            int32_t lastKey = clientGetNotifyKeyForRetuning(client);
            int reads = 0;
            while (!done.load() || reads < 1000) {
                uint8_t key = uint8_t((reads * 7 + r) & 127);
                uint8_t ch = (reads & 1) ? 5 : 0;
                clientShouldFilterNote(client, key, ch);
                double hz = clientNoteToFrequency(client, key, ch);
                if (hz != tuningA(key) && hz != tuningB(key)) bad.fetch_add(1);
                int32_t notify = clientGetNotifyKeyForRetuning(client);
                if (notify - lastKey < 0) bad.fetch_add(1);  // keys only move forward
                lastKey = notify;
                ++reads;
            }
            freeLibraryClient(client);
        });

    writer.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    SORVANE_RAW(raw, Sorvane_DeregisterMaster)();
}

// A master in another process publishes signature tables as fast as it can
// while this process copies the name with the table: every copy the client
// calls whole is one publication.
TEST(ClientLibraryStress, CopiesOfNameAndTableAreOnePublicationAcrossProcesses) {
    useStressSegment();
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(raw.ok());
    LibraryBinding binding;
    binding.loadFile(SORVANE_LIBRARY_FILE);
    ASSERT_NE(binding.masterTable, nullptr);
    SORVANE_RAW(raw, Sorvane_Reinitialize)();

    auto* stop = static_cast<std::atomic<int>*>(
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(stop, MAP_FAILED);
    new (stop) std::atomic<int>(0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t master = fork();
    ASSERT_GE(master, 0);
    if (master == 0) {
        char won = SORVANE_RAW(raw, Sorvane_RegisterMaster)(nullptr) ? 1 : 0;
        double hz[128];
        for (int n = 0; won && stop->load(std::memory_order_relaxed) == 0; ++n) {
            for (int k = 0; k < 128; ++k) hz[k] = harness::signatureHz(n, k);
            SORVANE_RAW(raw, Sorvane_BeginPublish)();
            SORVANE_RAW(raw, Sorvane_SetScaleName)(harness::signatureName(n).c_str());
            SORVANE_RAW(raw, Sorvane_SetNoteTunings)(hz);
            SORVANE_RAW(raw, Sorvane_EndPublish)();
            if (n == 0 && write(ready[1], &won, 1) != 1) break;
        }
        if (!won && write(ready[1], &won, 1) != 1) _exit(1);
        _exit(0);
    }
    char won = 0;
    ASSERT_EQ(read(ready[0], &won, 1), 1);
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ(won, 1);

    LibraryClient* client = makeLibraryClient(binding);
    int whole = 0, mixed = 0, refused = 0;
    double hz[128];
    char name[256];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < end) {
        if (!clientCopyTuning(client, hz, name, sizeof name)) {
            ++refused;
            continue;
        }
        if (harness::signatureOf(name, hz, 1e-9) >= 0)
            ++whole;
        else
            ++mixed;
    }
    freeLibraryClient(client);
    stop->store(1);
    waitpid(master, nullptr, 0);
    munmap(stop, sizeof(std::atomic<int>));
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    EXPECT_EQ(mixed, 0) << "copies mixing two publications, beside " << whole << " whole ones";
    EXPECT_GE(whole, 100) << refused << " copies refused";
}

}  // namespace
