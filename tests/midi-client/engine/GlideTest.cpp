/*
 * Checks glides against a formula worked out independently, and the hand-over of settings between
 * two threads. The glide tests press two keys at times 0 and 10, then move the glide with
 * advance() to absolute times and compare its offset from the target in semitones. They cover the
 * course, the jump at zero time and a change of time midway. The exchange test lets one thread
 * publish numbered records while the other takes them until the last has arrived.
 */
#include "midi-client/engine/Glide.h"
#include "midi-client/engine/SettingsExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace midiclient;

namespace {

struct Table {
    double hz[128];
    Table() {
        for (int k = 0; k < 128; ++k) hz[k] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
    }
};

// A glide from key `from` to key `to`, both pressed (legato memory held).
Glide startGlide(const Table& t, int from, int to, double time, double curve, double scaling) {
    Glide g;
    g.setGlideTime(time);
    g.setGlideCurve(curve);
    g.scalingPercent = scaling;
    // The first press only sets the frequency to start from; the second, at time 10, starts the
    // glide.
    g.glideStart(from, 0.0, t.hz);
    g.glideStart(to, 10.0, t.hz);
    return g;
}

TEST(Glide, CurvesAndTimesFollowTheirFormula) {
    const Table t;
    struct Case {
        int from, to;
        double time, curve, scaling, expectedT;
    };
    const Case cases[] = {
        {60, 72, 1.0, 0, 100, 1.0},                   // an octave in the glide time
        {60, 65, 1.0, 0, 100, (5.0 - 12.0) / 12 + 1}, // 5 semitones: 0.4167 s
        {72, 60, 1.0, 100, 0, 1.0},
        {60, 72, 1.0, -100, 0, 1.0},
    };
    for (const auto& c : cases) {
        Glide g = startGlide(t, c.from, c.to, c.time, c.curve, c.scaling);
        ASSERT_TRUE(g.gliding);
        EXPECT_NEAR(g.effectiveTime(), c.expectedT, 1e-12);
        const double a = t.hz[c.from], b = t.hz[c.to];
        // The exponent on elapsed time: curve 100 gives 101, a late rise; -100 gives 1/101, an
        // early one; 0 gives a straight line.
        const double e = c.curve == 0 ? 1.0 : std::pow(std::fabs(c.curve) + 1.0, c.curve > 0 ? 1.0 : -1.0);
        for (int i = 1; i <= 10; ++i) {
            const double s = c.expectedT * i / 10.0;
            g.advance(i == 10 ? 10.0 + s + 1e-9 : 10.0 + s); // the end lies exactly at T
            const double offset = g.glideOffset(false);
            // The course is straight in Hz, not in semitones: halfway up an octave the frequency
            // is 1.5 times the start, 4.98 semitones below the target.
            const double hz = i == 10 ? b : a + (b - a) * std::pow(s / c.expectedT, e);
            EXPECT_NEAR(offset, 12.0 * std::log2(hz / b), 1e-9) << c.from << "->" << c.to << " point " << i;
        }
        EXPECT_FALSE(g.gliding);
        EXPECT_EQ(g.currentHz, b) << "ends exactly on target";
    }
}

TEST(Glide, NonPositiveTimeJumps) {
    const Table t;
    // Re-pressing the target key at 100 % scaling: interval 0, time 0.
    Glide g = startGlide(t, 60, 60, 1.0, 0, 100);
    EXPECT_FALSE(g.gliding);
    EXPECT_EQ(g.glideOffset(true), 0.0);
    Glide h = startGlide(t, 60, 61, 1.0, 0, 100); // 1 semitone at 100 %: T = 1/12 s
    g = h;
    // A running glide must end on the change itself, with no advance() in between.
    g.setGlideTime(0.0);
    EXPECT_FALSE(g.gliding);
}

TEST(Glide, RetimingContinuesFromThePresentFrequency) {
    const Table t;
    Glide g = startGlide(t, 60, 72, 1.0, 0, 0);
    g.advance(10.5);
    const double before = g.glideOffset(false);
    g.setGlideTime(2.0);
    g.advance(10.5);
    EXPECT_NEAR(g.glideOffset(false), before, 1e-9);
    // The new time counts from the start at 10, so the glide is over at 12, not 2 s after the
    // change.
    g.advance(12.0);
    EXPECT_EQ(g.glideOffset(false), 0.0);
}

struct Record {
    int a = 0, b = 0;
};

TEST(SettingsExchange, ReaderSeesWholeRecordsInOrder) {
    SettingsExchange<Record> x;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= 10000; ++i) x.publish([i](Record& r) { r.a = i; r.b = -i; });
        done = true;
    });
    int last = 0;
    // Goes on after the writer is done until the last record is taken: the final one must not get
    // lost.
    while (!done || last < 10000) {
        if (const Record* r = x.take()) {
            ASSERT_EQ(r->a, -r->b);
            // Records may be skipped, but none may come twice or out of order.
            ASSERT_GT(r->a, last);
            last = r->a;
        }
    }
    writer.join();
    EXPECT_EQ(last, 10000);
}

} // namespace
