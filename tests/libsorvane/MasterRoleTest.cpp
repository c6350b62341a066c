// The master role across processes: one atomic claim, so that of two tuning
// sources registering at once exactly one becomes master; and the role of a
// killed master is freed while a client process only reads.
#include "tuning-source/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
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

}  // namespace
