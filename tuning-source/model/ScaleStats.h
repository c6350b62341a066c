// Background analysis of a scale: prime limit, step variety, propriety and generators.
#pragma once

#include "Libraries/Framework/AtomicFlag.h"
#include "tuning-source/model/GeneratorStats.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Ratio.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zirade {

struct StatsJob {
    double periodNum = 2.0;
    double periodDen = 1.0;
    std::vector<Ratio> steps;                // without the period, in step order
    std::vector<GeneratorStats> generators;  // known generators, or empty

    bool operator==(const StatsJob& o) const;
};

class ScaleDefinition;
// The job for a definition's period and steps, with the generators it is known by.
StatsJob statsJobOf(const ScaleDefinition& def, const std::vector<GeneratorStats>& generators = {});

enum Propriety : int { kProprietyNone = 0, kProprietyImproper = 1, kProprietyProper = 2, kProprietyStrict = 3 };
const char* proprietyName(int code);

class ScaleStats {
public:
    // Called on the worker thread: true when a job starts, false when one completes.
    using ProgressCallback = std::function<void(bool busy)>;

    ScaleStats();
    virtual ~ScaleStats();
    ScaleStats(const ScaleStats&) = delete;
    ScaleStats& operator=(const ScaleStats&) = delete;

    void start(ProgressCallback callback);
    // Replaces any pending job; a running counting search gives way.
    void postJob(std::unique_ptr<StatsJob> job);
    // Cancels the running job and joins the worker.
    void stop();

    // No job waits and none runs.
    bool isIdle();

    // Runs a job on the calling thread (no worker needed); false when cancelled.
    bool runJobNow(const StatsJob& job);

    // Never wait: while a job runs they answer their busy values.
    int getPrimeLimit();
    int getMaxVariety();
    double getMeanVariety();
    int getPropriety();
    Ratio getGeneratorRatio(int index);
    int getGeneratorSpan(int index);
    int getGeneratorPrime(int index);
    int getGeneratorCount();
    // Copy of the generators, or false while busy.
    bool getGenerators(std::vector<GeneratorStats>& out);

    void setPrimeGenerators(bool on) { primeGenerators_.store(on); }

private:
    void workerLoop();
    bool runJob(const StatsJob& job);

    LIMConvert converter_;
    ProgressCallback callback_;
    std::vector<std::vector<Ratio>> intervalTable_;

    int primeLimit_ = -1;
    int maxVariety_ = 0;
    double meanVariety_ = 0.0;
    int propriety_ = kProprietyImproper;
    std::vector<GeneratorStats> generators_;

    std::unique_ptr<StatsJob> pending_;
    std::unique_ptr<StatsJob> running_;
    std::mutex jobMutex_;
    std::condition_variable wake_;
    std::mutex resultsMutex_;
    std::thread worker_;
    bool runningFlag_ = false; // guarded by jobMutex_
    std::atomic<bool> primeGenerators_{true};
    AtomicFlag newerJob_;
};

} // namespace zirade
