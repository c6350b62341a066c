// The master role across processes: one atomic claim, so that of two tuning
// sources registering at once exactly one becomes master; and the role of a
// killed master is freed while a client process only reads.
#include "tuning-source/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace zirade;

namespace {

using Clock = std::chrono::steady_clock;

// Spins until pred holds or the time is up; false on time-out.
template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end) return false;
        sched_yield();
    }
    return true;
}

// Shared with the forked tuning sources of one round.
struct RaceBoard {
    std::atomic<int> ready{0};
    std::atomic<int> stage{0};  // 1: register now; 2: the parent has looked, exit
    std::atomic<int> checked{0};
    std::atomic<int> won[2];
    std::atomic<int> done{0};
};

enum class Race {
    // What a tuning source's construction does: canRegisterMaster, then the claim.
    CheckAndClaim,
    // The worst interleaving: both have seen no master before either claims.
    BothCheckThenClaim,
};

class MasterRole : public ::testing::Test {
protected:
    static void SetUpTestSuite() { usePrivateSegment("role"); }
    void SetUp() override {
        ASSERT_TRUE(raw_.ok());
        binding_.loadFile(SORVANE_LIBRARY_FILE);
        ASSERT_TRUE(binding_.isLoaded());
        ASSERT_TRUE(SORVANE_RAW(raw_, Sorvane_HasIPC)()) << "the test needs a shared segment";
        SORVANE_RAW(raw_, Sorvane_Reinitialize)();
    }
    void TearDown() override { SORVANE_RAW(raw_, Sorvane_Reinitialize)(); }

    // In a forked tuning source: registers as the race says; a master publishes its name.
    [[noreturn]] void racer(RaceBoard* board, int i, Race race) {
        board->ready.fetch_add(1);
        while (board->stage.load() == 0) {
        }
        int owner = 0;
        bool won;
        if (race == Race::CheckAndClaim) {
            won = binding_.registerInstance(&owner);
        } else {
            bool can = binding_.canRegisterMaster();
            board->checked.fetch_add(1);
            while (board->checked.load() < 2) {
            }
            won = can && binding_.registerMaster();
        }
        if (won) binding_.setScaleName(i == 0 ? "first" : "second");
        board->won[i] = won ? 1 : 0;
        board->done.fetch_add(1);
        while (board->stage.load() != 2) sched_yield();
        _exit(0);
    }

    RawLibrary raw_{SORVANE_LIBRARY_FILE};
    LibraryBinding binding_;
};

TEST_F(MasterRole, ExactlyOneOfTwoRacingProcessesBecomesMaster) {
    void* mem = mmap(nullptr, sizeof(RaceBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* board = new (mem) RaceBoard;
    constexpr int kRoundsEach = 150;
    for (Race race : {Race::CheckAndClaim, Race::BothCheckThenClaim}) {
        SCOPED_TRACE(race == Race::CheckAndClaim ? "check and claim" : "both check, then claim");
        int bothWon = 0, noneWon = 0, wrongName = 0;
        for (int round = 0; round < kRoundsEach; ++round) {
            SORVANE_RAW(raw_, Sorvane_Reinitialize)();
            board->ready = 0;
            board->stage = 0;
            board->checked = 0;
            board->done = 0;
            pid_t kids[2];
            for (int i = 0; i < 2; ++i) {
                kids[i] = fork();
                ASSERT_GE(kids[i], 0);
                if (kids[i] == 0) racer(board, i, race);
            }
            const bool started = waitFor([&] { return board->ready.load() == 2; });
            board->stage = 1;
            const bool finished = started && waitFor([&] { return board->done.load() == 2; });
            if (finished) {
                const int w0 = board->won[0], w1 = board->won[1];
                bothWon += w0 && w1;
                noneWon += !w0 && !w1;
                // The library holds the winner's publication, not the loser's.
                const std::string name = SORVANE_RAW(raw_, Sorvane_GetScaleName)();
                if (w0 != w1 && name != (w0 ? "first" : "second")) ++wrongName;
            }
            board->stage = 2;
            for (pid_t kid : kids) {
                int status = 0;
                waitpid(kid, &status, 0);
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
            }
            ASSERT_TRUE(finished) << "round " << round << ": a racing process did not finish";
        }
        EXPECT_EQ(bothWon, 0) << "rounds in which both processes counted themselves master";
        EXPECT_EQ(noneWon, 0) << "rounds in which neither became master";
        EXPECT_EQ(wrongName, 0) << "rounds in which the library kept the loser's name";
    }
    munmap(mem, sizeof(RaceBoard));
}

TEST_F(MasterRole, KilledMasterIsReleasedWhileAClientOnlyReads) {
    SORVANE_RAW(raw_, Sorvane_RegisterMidiClient)();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t master = fork();
    ASSERT_GE(master, 0);
    if (master == 0) {
        char won = SORVANE_RAW(raw_, Sorvane_RegisterMaster)(nullptr) ? 1 : 0;
        [[maybe_unused]] ssize_t n = write(ready[1], &won, 1);
        pause();
        _exit(0);
    }
    char won = 0;
    ASSERT_EQ(read(ready[0], &won, 1), 1);
    close(ready[0]);
    close(ready[1]);
    EXPECT_EQ(won, 1);
    auto hasMaster = SORVANE_RAW(raw_, Sorvane_HasMaster);
    EXPECT_TRUE(hasMaster());
    int owner = 0;
    EXPECT_FALSE(binding_.registerInstance(&owner)) << "a live master in another process keeps the role";
    EXPECT_FALSE(SORVANE_RAW(raw_, Sorvane_RegisterMaster)(nullptr)) << "the claim itself refuses too";

    kill(master, SIGKILL);
    waitpid(master, nullptr, 0);
    // HasMaster only reads; the library's watcher frees the dead master's role.
    EXPECT_TRUE(waitFor([&] { return !hasMaster(); }, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(binding_.registerInstance(&owner));
    EXPECT_TRUE(binding_.isRegisteredMaster(&owner));
    binding_.releaseInstance(&owner);
    SORVANE_RAW(raw_, Sorvane_DeregisterMidiClient)();
}

// A master that leaves (or a re-registration that forgets it) resets the
// record before it gives up the role: a tuning source waiting for the role
// publishes after the reset, and its publication stays.
TEST_F(MasterRole, PublicationOfTheNextMasterSurvivesTheReset) {
    struct Case {
        const char* what;
        void (*leave)(const RawLibrary&);
    };
    const Case cases[] = {
        {"the master deregisters", [](const RawLibrary& raw) { SORVANE_RAW(raw, Sorvane_DeregisterMaster)(); }},
        {"a re-registration reinitialises", [](const RawLibrary& raw) { SORVANE_RAW(raw, Sorvane_Reinitialize)(); }},
    };
    constexpr int kRounds = 50;
    void* mem = mmap(nullptr, sizeof(RaceBoard), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* board = new (mem) RaceBoard;
    auto hasMaster = SORVANE_RAW(raw_, Sorvane_HasMaster);
    double next[128];
    for (int k = 0; k < 128; ++k) next[k] = 100.0 + k;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int lost = 0;
        for (int round = 0; round < kRounds; ++round) {
            SORVANE_RAW(raw_, Sorvane_Reinitialize)();
            ASSERT_TRUE(SORVANE_RAW(raw_, Sorvane_RegisterMaster)(nullptr));
            board->ready = 0;
            board->done = 0;
            pid_t waiting = fork();
            ASSERT_GE(waiting, 0);
            if (waiting == 0) {
                // Claims the moment the role is free, then publishes. A
                // client registration first starts the library's watcher
                // thread, as it runs in a host that has loaded the library.
                SORVANE_RAW(raw_, Sorvane_RegisterMidiClient)();
                board->ready = 1;
                while (hasMaster()) {
                }
                if (SORVANE_RAW(raw_, Sorvane_RegisterMaster)(nullptr)) {
                    SORVANE_RAW(raw_, Sorvane_SetScaleName)("next master");
                    SORVANE_RAW(raw_, Sorvane_SetNoteTunings)(next);
                }
                SORVANE_RAW(raw_, Sorvane_DeregisterMidiClient)();
                board->done = 1;
                _exit(0);
            }
            ASSERT_TRUE(waitFor([&] { return board->ready.load() == 1; }));
            c.leave(raw_);
            const bool finished = waitFor([&] { return board->done.load() == 1; });
            waitpid(waiting, nullptr, 0);
            ASSERT_TRUE(finished) << "round " << round;
            const double* table = SORVANE_RAW(raw_, Sorvane_GetTuningTable)();
            lost += std::string(SORVANE_RAW(raw_, Sorvane_GetScaleName)()) != "next master" || table[60] != next[60];
        }
        EXPECT_EQ(lost, 0) << "rounds in which the reset overwrote the next master's publication";
    }
    munmap(mem, sizeof(RaceBoard));
}

// A master killed with SIGKILL while its process is still being torn down
// (its memory takes a while to free): a tuning source registering right after
// the kill takes the role every time, and publishes.
TEST_F(MasterRole, KilledMasterIsTakenOverRightAfterTheKill) {
    constexpr int kRounds = 50;
    constexpr size_t kMasterBytes = 4u << 20;
    auto setName = SORVANE_RAW(raw_, Sorvane_SetScaleName);
    auto getName = SORVANE_RAW(raw_, Sorvane_GetScaleName);
    int refused = 0, unpublished = 0;
    for (int round = 0; round < kRounds; ++round) {
        SORVANE_RAW(raw_, Sorvane_Reinitialize)();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t master = fork();
        ASSERT_GE(master, 0);
        if (master == 0) {
            void* mem = mmap(nullptr, kMasterBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mem != MAP_FAILED) std::memset(mem, 1, kMasterBytes);
            char won = SORVANE_RAW(raw_, Sorvane_RegisterMaster)(nullptr) ? 1 : 0;
            [[maybe_unused]] ssize_t n = write(ready[1], &won, 1);
            pause();
            _exit(0);
        }
        char won = 0;
        ASSERT_EQ(read(ready[0], &won, 1), 1);
        close(ready[0]);
        close(ready[1]);
        ASSERT_EQ(won, 1) << "round " << round;

        kill(master, SIGKILL);
        int owner = 0;
        if (binding_.registerInstance(&owner)) {
            setName("taken over");
            unpublished += std::string(getName()) != "taken over";
            binding_.releaseInstance(&owner);
        } else {
            ++refused;
        }
        waitpid(master, nullptr, 0);
    }
    EXPECT_EQ(refused, 0) << "rounds in which the killed master still held the role";
    EXPECT_EQ(unpublished, 0);
}

}  // namespace
