/*
 * Drives the analysis on its worker thread through start, postJob and stop. The worker reports to
 * the callback with true when a job begins and false when it completes, and the tests wait on
 * those counts before they look at results. A job that is deliberately slow keeps the worker busy,
 * so that newer posts or a shutdown meet it halfway.
 */
#include "tuning-source/model/ScaleStats.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>

using namespace zirade;

namespace {

using namespace std::chrono_literals;

std::unique_ptr<StatsJob> job(std::vector<Ratio> steps) {
    auto j = std::make_unique<StatsJob>();
    j->steps = std::move(steps);
    return j;
}

// Many unrelated steps: the variety count alone takes a long time.
std::unique_ptr<StatsJob> slowJob() {
    // The fixed seed gives the same 2000 steps on each run.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> cents(1, 1199);
    std::vector<Ratio> steps;
    for (int i = 0; i < 2000; ++i)
        steps.push_back(Ratio(std::pow(2.0, cents(rng) / 1200), 1));
    std::sort(steps.begin(), steps.end(), [](auto& a, auto& b) { return a.value() < b.value(); });
    return job(std::move(steps));
}

// Counts the worker's reports under a mutex. Tests declare it before the ScaleStats object, so it
// is destroyed after the worker that calls into it.
struct Progress {
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    int completed = 0;

    ScaleStats::ProgressCallback callback() {
        return [this](bool busy) {
            std::lock_guard<std::mutex> l(m);
            (busy ? started : completed) += 1;
            cv.notify_all();
        };
    }
    bool waitFor(int s, int c, std::chrono::seconds limit = 20s) {
        std::unique_lock<std::mutex> l(m);
        // The limit turns a worker that never reports into a failed test instead of a hang.
        return cv.wait_for(l, limit, [&] { return started >= s && completed >= c; });
    }
};

} // namespace

TEST(ScaleStatsWorker, OnlyTheLastOfQuickPostsRuns) {
    Progress progress;
    ScaleStats stats;
    stats.start(progress.callback());
    stats.postJob(slowJob());
    ASSERT_TRUE(progress.waitFor(1, 0));
    std::this_thread::sleep_for(20ms);
    // Busy values while the job holds the results.
    EXPECT_EQ(stats.getPropriety(), 0);
    EXPECT_EQ(stats.getPrimeLimit(), -1);
    EXPECT_EQ(stats.getMaxVariety(), -1);
    EXPECT_EQ(stats.getMeanVariety(), -1);
    EXPECT_EQ(stats.getGeneratorCount(), 0);
    EXPECT_FALSE(stats.getGeneratorRatio(0).isSet());

    // The first post cuts the slow job short, and each later one replaces the post still waiting.
    stats.postJob(job({{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {15, 8}}));
    stats.postJob(job({{2, 1}}));
    stats.postJob(job({{9, 8}, {81, 64}, {4, 3}, {3, 2}, {27, 16}, {243, 128}}));
    ASSERT_TRUE(progress.waitFor(2, 1));
    // Leaves time for an extra run to show up in the counts. They are read without the lock, so
    // the worker is stopped first.
    std::this_thread::sleep_for(300ms);
    stats.stop();
    EXPECT_EQ(progress.started, 2);   // the slow job and the last post
    EXPECT_EQ(progress.completed, 1); // the cancelled job reports no completion
    EXPECT_EQ(stats.getPropriety(), kProprietyImproper); // Pythagorean
    EXPECT_EQ(stats.getPrimeLimit(), 3);
}

TEST(ScaleStatsWorker, StoppingDuringALongJobDoesNotWaitForIt) {
    Progress progress;
    auto stats = std::make_unique<ScaleStats>();
    stats->start(progress.callback());
    stats->postJob(slowJob());
    ASSERT_TRUE(progress.waitFor(1, 0));
    const auto t0 = std::chrono::steady_clock::now();
    // Destroys the object in the middle of the job; the slow analysis must be abandoned, not
    // finished.
    stats.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_EQ(progress.completed, 0);
}

TEST(ScaleStatsWorker, StartStopWithoutJobs) {
    ScaleStats stats;
    // A worker without a callback must start and stop too, and stop has to bear being called twice
    // or with no start before it.
    stats.start(nullptr);
    stats.stop();
    stats.stop();
    ScaleStats never;
    never.stop();
}
