// MIDI clients counted across processes, as the tuning source's status line
// reads them: the clients of a process that ends without deregistering them
// (killed, crashed) stop counting while the tuning source's process runs;
// those of a live process keep counting.
#include "tuning-source/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace zirade;

namespace {

using Clock = std::chrono::steady_clock;

template <typename Pred>
bool waitFor(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > end) return false;
        sched_yield();
    }
    return true;
}

// A forked process with clients of its own. On a byte from the parent it
// either deregisters them and exits, or exits without deregistering (a crash).
class ClientProcess {
public:
    enum class Exit : char { Clean = 'c', Abandon = 'a' };

    ClientProcess(const RawLibrary& raw, int clients) {
        int ready[2], go[2];
        if (pipe(ready) != 0 || pipe(go) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            for (int i = 0; i < clients; ++i) SORVANE_RAW(raw, Sorvane_RegisterMidiClient)();
            char c = 1;
            [[maybe_unused]] ssize_t n = write(ready[1], &c, 1);
            if (read(go[0], &c, 1) == 1 && c == static_cast<char>(Exit::Clean))
                for (int i = 0; i < clients; ++i) SORVANE_RAW(raw, Sorvane_DeregisterMidiClient)();
            _exit(0);
        }
        close(ready[1]);
        close(go[0]);
        char c = 0;
        started_ = pid_ > 0 && read(ready[0], &c, 1) == 1;
        close(ready[0]);
        go_ = go[1];
    }
    ~ClientProcess() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (go_ >= 0) close(go_);
    }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    void exit(Exit how) {
        const char c = static_cast<char>(how);
        [[maybe_unused]] ssize_t n = write(go_, &c, 1);
    }
    void wait() {
        waitpid(pid_, nullptr, 0);
        waited_ = true;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool started_ = false;
    bool waited_ = false;
};

class ClientCount : public ::testing::Test {
protected:
    static void SetUpTestSuite() { usePrivateSegment("clients"); }
    void SetUp() override {
        ASSERT_TRUE(raw_.ok());
        binding_.loadFile(SORVANE_LIBRARY_FILE);
        ASSERT_TRUE(binding_.isLoaded());
        ASSERT_TRUE(binding_.hasIPC()) << "the test needs a shared segment";
        ASSERT_EQ(binding_.getNumMidiClients(), 0);
    }

    RawLibrary raw_{SORVANE_LIBRARY_FILE};
    LibraryBinding binding_;
};

TEST_F(ClientCount, ClientsOfAProcessThatEndedWithoutDeregisteringAreNotCounted) {
    struct Case {
        const char* what;
        void (*end)(ClientProcess&);
    };
    const Case cases[] = {
        {"killed, then waited for",
         [](ClientProcess& p) {
             kill(p.pid(), SIGKILL);
             p.wait();
         }},
        // Its parent has not reaped it yet: a zombie, or one still being torn down.
        {"killed, not yet waited for", [](ClientProcess& p) { kill(p.pid(), SIGKILL); }},
        {"exited without deregistering",
         [](ClientProcess& p) {
             p.exit(ClientProcess::Exit::Abandon);
             p.wait();
         }},
    };
    auto registerClient = SORVANE_RAW(raw_, Sorvane_RegisterMidiClient);
    auto deregisterClient = SORVANE_RAW(raw_, Sorvane_DeregisterMidiClient);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registerClient();  // a client in the tuning source's own process
        {
            ClientProcess live(raw_, 2), ending(raw_, 3);
            ASSERT_TRUE(live.started() && ending.started());
            EXPECT_EQ(binding_.getNumMidiClients(), 6);

            c.end(ending);
            EXPECT_TRUE(waitFor([&] { return binding_.getNumMidiClients() == 3; }))
                << binding_.getNumMidiClients() << " clients counted";
            // The round that dropped the ended process's clients also looked at the live one's.
            EXPECT_EQ(binding_.getNumMidiClients(), 3);

            live.exit(ClientProcess::Exit::Clean);
            live.wait();
            EXPECT_EQ(binding_.getNumMidiClients(), 1);
        }
        deregisterClient();
        ASSERT_EQ(binding_.getNumMidiClients(), 0);
    }
}

}  // namespace
