// Time-record reads that meet the writer: the reader is paused inside its
// copy while the master supplies records, answers are held while other
// threads supply and read many newer records, and a reader checks records
// while the master supplies them. A reader gets one whole record, never a mix
// of two, and a record it holds does not change under it.
#include "libsorvane/SharedTuningState.h"
#include "libsorvane/sorvane_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

namespace {

// Every field carries i: a mix of two records shows at once.
VstTimeInfo recordFor(int i) {
    VstTimeInfo t{};
    const double d = 1000.0 + i;
    t.samplePos = t.sampleRate = t.nanoSeconds = t.ppqPos = t.tempo = d;
    t.barStartPos = t.cycleStartPos = t.cycleEndPos = d;
    t.timeSigNumerator = t.timeSigDenominator = t.smpteOffset = t.smpteFrameRate = t.samplesToNextClock = 1000 + i;
    t.flags = kVstTempoValid | kVstTimeSigValid;
    return t;
}

// The record's number when all its fields agree, else -1.
int recordNumber(const VstTimeInfo& t) {
    const double d = t.samplePos;
    const int32_t n = t.timeSigNumerator;
    const bool same = t.sampleRate == d && t.nanoSeconds == d && t.ppqPos == d && t.tempo == d &&
                      t.barStartPos == d && t.cycleStartPos == d && t.cycleEndPos == d &&
                      t.timeSigDenominator == n && t.smpteOffset == n && t.smpteFrameRate == n &&
                      t.samplesToNextClock == n && d == 1000.0 + (n - 1000);
    return same ? n - 1000 : -1;
}

// The reader's copy is paused at byte 40 while the master supplies records.
struct Supplier {
    SharedTuningState* s;
    int records;    // records written at each pause
    bool everyTry;  // at every try of the copy, or at the first only
    int next;       // number of the next record written
    int pauses = 0;

    static void run(void* self) {
        auto& r = *static_cast<Supplier*>(self);
        if (!r.everyTry && r.pauses > 0) return;
        ++r.pauses;
        for (int i = 0; i < r.records; ++i) {
            const VstTimeInfo t = recordFor(r.next++);
            sorvane::writeTimeInfo(*r.s, &t, sizeof t);
        }
    }
};

TEST(TimeRecordCopy, ReaderPausedMidCopyGetsOneWholeRecordOrNone) {
    struct Case {
        const char* what;
        int records;
        bool everyTry;
        bool whole;
        bool newest;  // the newest record, else the one current when the read began
    };
    const Case cases[] = {
        {"no record", 0, false, true, false},
        {"two records leave the slot alone", 2, false, true, false},
        {"three records: the slot may be next, copied again", 3, false, true, true},
        {"four records rewrite the slot mid-copy", 4, false, true, true},
        {"the writer laps the slot at every try", 4, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = std::make_unique<SharedTuningState>();
        sorvane::initialiseState(*s);
        for (int i = 0; i < 5; ++i) {
            const VstTimeInfo t = recordFor(i);
            sorvane::writeTimeInfo(*s, &t, sizeof t);
        }
        const uint32_t before = s->timeSlot.load();

        Supplier supplier{s.get(), c.records, c.everyTry, 5};
        sorvane::NameCopyPause pause{40, &Supplier::run, &supplier};
        VstTimeInfo out;
        std::memset(&out, 0x5a, sizeof out);
        uint32_t seq = 0;
        const bool whole = sorvane::readTimeInfo(*s, out, seq, &pause);

        EXPECT_GE(supplier.pauses, c.records > 0 ? 1 : 0);
        ASSERT_EQ(whole, c.whole) << "record " << recordNumber(out);
        if (!whole) {
            const VstTimeInfo none{};
            EXPECT_EQ(std::memcmp(&out, &none, sizeof out), 0) << "no field valid";
            continue;
        }
        const int expected = c.newest ? supplier.next - 1 : 4;
        EXPECT_EQ(recordNumber(out), expected);
        EXPECT_EQ(out.flags, kVstTempoValid | kVstTimeSigValid);
        EXPECT_EQ(seq, before + static_cast<uint32_t>(expected - 4));
    }
}

// A short record changes only its first bytes; the rest comes from the record before.
TEST(TimeRecordCopy, ShortRecordKeepsTheRestOfThePreviousOne) {
    auto s = std::make_unique<SharedTuningState>();
    sorvane::initialiseState(*s);
    const VstTimeInfo first = recordFor(1), second = recordFor(2);
    sorvane::writeTimeInfo(*s, &first, sizeof first);
    sorvane::writeTimeInfo(*s, &second, offsetof(VstTimeInfo, tempo));
    VstTimeInfo out;
    uint32_t seq = 0;
    ASSERT_TRUE(sorvane::readTimeInfo(*s, out, seq));
    EXPECT_EQ(out.ppqPos, second.ppqPos);
    EXPECT_EQ(out.tempo, first.tempo);
    EXPECT_EQ(out.flags, first.flags);
}

// One library for the whole process, on a segment of its own.
class TimeInfoAnswer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        usePrivateSegment("timecopy");
        raw = new RawLibrary(SORVANE_LIBRARY_FILE);
    }
    static void TearDownTestSuite() {
        delete raw;
        raw = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(raw->ok());
        supply = SORVANE_RAW(*raw, Sorvane_SupplyTimeInfo);
        get = SORVANE_RAW(*raw, Sorvane_GetTimeInfo);
        SORVANE_RAW(*raw, Sorvane_Reinitialize)();
        ASSERT_TRUE(SORVANE_RAW(*raw, Sorvane_RegisterMaster)(nullptr));
    }
    void TearDown() override { SORVANE_RAW(*raw, Sorvane_DeregisterMaster)(); }

    void supplyRecord(int i) {
        const VstTimeInfo t = recordFor(i);
        supply(&t, static_cast<int>(sizeof t));
    }

    // A new thread holds an answer while another supplies and reads far more
    // records than the segment's slots or any shared set of copies keep: the
    // held answer must not change.
    void expectHeldAnswerStaysWhole() {
        supplyRecord(7);
        std::thread holder([&] {
            const VstTimeInfo* held = get(0);
            ASSERT_NE(held, nullptr);
            ASSERT_EQ(recordNumber(*held), 7);
            std::thread other([&] {
                for (int i = 100; i < 400; ++i) {
                    supplyRecord(i);
                    ASSERT_EQ(recordNumber(*get(0)), i);
                }
            });
            other.join();
            EXPECT_EQ(recordNumber(*held), 7);
            EXPECT_EQ(recordNumber(*get(0)), 399);
        });
        holder.join();
    }

    static RawLibrary* raw;
    decltype(&Sorvane_SupplyTimeInfo) supply = nullptr;
    decltype(&Sorvane_GetTimeInfo) get = nullptr;
};
RawLibrary* TimeInfoAnswer::raw = nullptr;

TEST_F(TimeInfoAnswer, HeldAnswerIsNotRewrittenByOtherThreadsSupplyAndReads) {
    expectHeldAnswerStaysWhole();
}

// The caller's own thread: the answer stays until that thread asks again.
TEST_F(TimeInfoAnswer, HeldAnswerStaysUntilTheSameThreadAsksAgain) {
    std::thread reader([&] {
        supplyRecord(3);
        const VstTimeInfo* held = get(0);
        for (int i = 10; i < 20; ++i) supplyRecord(i);
        EXPECT_EQ(recordNumber(*held), 3);
        EXPECT_EQ(recordNumber(*get(0)), 19);
    });
    reader.join();
}

// The master supplies records as its audio thread does while a client's
// thread reads and checks each answer (under ThreadSanitizer: no race).
TEST_F(TimeInfoAnswer, ReaderCheckingRecordsWhileTheMasterSupplies) {
    supplyRecord(0);
    std::atomic<bool> done{false};
    std::atomic<int> mixed{0}, reads{0};
    std::thread client([&] {
        int last = 0;
        while (!done.load(std::memory_order_relaxed)) {
            const VstTimeInfo* t = get(0);
            const int n = recordNumber(*t);
            // Read it again later in the same answer, as a client's block does.
            std::this_thread::yield();
            if (n < last || recordNumber(*t) != n) mixed.fetch_add(1);
            last = n < 0 ? last : n;
            reads.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 1; i < 20000; ++i) {
        supplyRecord(i);
        if (i % 64 == 0) std::this_thread::yield();
    }
    while (reads.load() < 100) std::this_thread::yield();
    done.store(true);
    client.join();
    EXPECT_EQ(mixed.load(), 0);
}

// More live readers than per-thread copies: the ones past the limit share
// copies and still read whole records; once they end, their copies come back.
TEST_F(TimeInfoAnswer, ReadersPastThePerThreadCopiesReadWholeRecordsAndGiveCopiesBack) {
    supplyRecord(42);
    constexpr int kReaders = 140;
    std::vector<std::thread> readers;
    std::vector<int> got(kReaders, -2);
    std::atomic<int> arrived{0};
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            got[r] = recordNumber(*get(0));
            // Stay alive until every reader has read, so none gives its copy back early.
            arrived.fetch_add(1);
            while (arrived.load() < kReaders) std::this_thread::yield();
        });
    for (auto& t : readers) t.join();
    for (int r = 0; r < kReaders; ++r) EXPECT_EQ(got[r], 42) << "reader " << r;
    expectHeldAnswerStaysWhole();
}

}  // namespace
