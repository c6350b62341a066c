// Scale-name reads that meet the writer mid-copy, made to happen on purpose
// rather than by load: the reader is paused inside its copy while the master
// renames, and answers are held while other threads read many newer names.
// A reader gets one whole name or no name, never a mix of two.
#include "libsorvane/SharedTuningState.h"
#include "libsorvane/sorvane_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

namespace {

// Names of several lengths, each of one letter: a mix of two shows at once.
std::string nameFor(int i) {
    return std::string(20 + i % 7, char('a' + i % 26));
}

// The reader's copy is paused at byte 8 while the master writes names.
struct Renamer {
    SharedTuningState* s;
    int renames;    // names written at each pause
    bool everyTry;  // at every try of the copy, or at the first only
    int next;       // index of the next name written
    int pauses = 0;

    static void run(void* self) {
        auto& r = *static_cast<Renamer*>(self);
        if (!r.everyTry && r.pauses > 0) return;
        ++r.pauses;
        for (int i = 0; i < r.renames; ++i) sorvane::writeName(*r.s, nameFor(r.next++).c_str());
    }
};

TEST(ScaleNameCopy, ReaderPausedMidCopyGetsOneWholeNameOrNone) {
    struct Case {
        const char* what;
        int renames;
        bool everyTry;
        bool whole;
        bool newest;  // the newest name, else the one current when the read began
    };
    const Case cases[] = {
        {"no rename", 0, false, true, false},
        {"two renames leave the slot alone", 2, false, true, false},
        {"three renames: the slot may be next, copied again", 3, false, true, true},
        {"four renames rewrite the slot mid-copy", 4, false, true, true},
        {"the writer laps the slot at every try", 4, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<SharedTuningState>();
        sorvane::initialiseState(*s);
        for (int i = 0; i < 5; ++i) sorvane::writeName(*s, nameFor(i).c_str());
        const uint32_t before = s->nameSeq.load();

        Renamer renamer{s.get(), c.renames, c.everyTry, 5};
        sorvane::NameCopyPause pause{8, &Renamer::run, &renamer};
        char out[kSorvaneNameBytes];
        std::memset(out, 'x', sizeof out);
        uint32_t seq = 0;
        const bool whole = sorvane::readName(*s, out, seq, &pause);

        EXPECT_GE(renamer.pauses, c.renames > 0 ? 1 : 0);
        ASSERT_EQ(whole, c.whole) << "got \"" << out << "\"";
        if (!whole) {
            EXPECT_STREQ(out, "");
            continue;
        }
        const int expected = c.newest ? renamer.next - 1 : 4;
        EXPECT_EQ(std::string(out), nameFor(expected));
        EXPECT_EQ(seq, before + static_cast<uint32_t>(expected - 4));
    }
}

// A second writer of the same process arrives while the first is paused mid-copy.
struct SecondWriter {
    SharedTuningState* s;
    std::thread thread;
    std::atomic<bool> done{false};

    static void run(void* self) {
        auto& w = *static_cast<SecondWriter*>(self);
        w.thread = std::thread([&w] {
            sorvane::writeName(*w.s, nameFor(1).c_str());
            w.done.store(true);
        });
        // Room for it to finish, should nothing hold it back; waiting longer
        // only hides the fault, it never fails a sound writer.
        for (int i = 0; i < 200 && !w.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST(ScaleNameCopy, WritersOfOneProcessTakeTurns) {
    auto s = std::make_unique<SharedTuningState>();
    sorvane::initialiseState(*s);
    const uint32_t before = s->nameSeq.load();
    SecondWriter second{s.get(), {}};
    sorvane::NameCopyPause pause{8, &SecondWriter::run, &second};
    sorvane::writeName(*s, nameFor(0).c_str(), &pause);
    second.thread.join();

    char out[kSorvaneNameBytes];
    uint32_t seq = 0;
    ASSERT_TRUE(sorvane::readName(*s, out, seq));
    EXPECT_EQ(seq, before + 2) << "each writer has its own slot";
    EXPECT_EQ(std::string(out), nameFor(1));
    EXPECT_EQ(std::string(s->names[(before + 1) % kSorvaneSlots]), nameFor(0));
}

// One library for the whole process, on a segment of its own.
class ScaleNameAnswer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        usePrivateSegment("namecopy");
        raw = new RawLibrary(SORVANE_LIBRARY_FILE);
    }
    static void TearDownTestSuite() {
        delete raw;
        raw = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(raw->ok());
        setName = SORVANE_RAW(*raw, Sorvane_SetScaleName);
        getName = SORVANE_RAW(*raw, Sorvane_GetScaleName);
        SORVANE_RAW(*raw, Sorvane_Reinitialize)();
        ASSERT_TRUE(SORVANE_RAW(*raw, Sorvane_RegisterMaster)(nullptr));
    }
    void TearDown() override { SORVANE_RAW(*raw, Sorvane_DeregisterMaster)(); }

    // A new thread holds an answer while another renames and reads far more
    // names than any shared set of copies keeps: the held answer must not change.
    void expectHeldAnswerStaysWhole() {
        setName("held name");
        std::thread holder([&] {
            const char* held = getName();
            ASSERT_STREQ(held, "held name");
            std::thread other([&] {
                for (int i = 0; i < 300; ++i) {
                    setName(nameFor(i).c_str());
                    ASSERT_EQ(std::string(getName()), nameFor(i));
                }
            });
            other.join();
            EXPECT_STREQ(held, "held name");
            EXPECT_EQ(std::string(getName()), nameFor(299));
        });
        holder.join();
    }

    static RawLibrary* raw;
    decltype(&Sorvane_SetScaleName) setName = nullptr;
    decltype(&Sorvane_GetScaleName) getName = nullptr;
};
RawLibrary* ScaleNameAnswer::raw = nullptr;

TEST_F(ScaleNameAnswer, HeldAnswerIsNotRewrittenByOtherThreadsReads) {
    expectHeldAnswerStaysWhole();
}

// More live readers than per-thread copies: the ones past the limit share
// copies and still read whole names; once they end, their copies come back.
TEST_F(ScaleNameAnswer, ReadersPastThePerThreadCopiesReadWholeNamesAndGiveCopiesBack) {
    setName("many readers");
    constexpr int kReaders = 140;
    std::vector<std::thread> readers;
    std::vector<std::string> got(kReaders);
    std::atomic<int> arrived{0};
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            got[r] = getName();
            // Stay alive until every reader has read, so none gives its copy back early.
            arrived.fetch_add(1);
            while (arrived.load() < kReaders) std::this_thread::yield();
        });
    for (auto& t : readers) t.join();
    for (int r = 0; r < kReaders; ++r) EXPECT_EQ(got[r], "many readers") << "reader " << r;
    expectHeldAnswerStaysWhole();
}

}  // namespace
