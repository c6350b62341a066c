// The tuning pipeline: snap requests, the update that runs the macro chain on
// the active scale's 128 values, the degree factors it leaves, the frequency
// upper limit, and publication to the synthesizer, the views and the tuning
// library. updateTuning and the chain run on the edit-log worker under the
// edit-log mutex; requests may be queued from any thread; the tables, degree
// factors and global ratio product are read as snapshots on any thread.
#pragma once

#include "tuning-source/editlog/TuningRequests.h"
#include "tuning-source/engine/common/TuningTableSlot.h"
#include "tuning-source/engine/common/DegreeFactors.h"
#include "tuning-source/engine/tuning/TuningOwner.h"
#include "tuning-source/macros/Macros.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "concurrentqueue.h"

namespace zirade {

class LibraryBinding;

// One request to re-snap or mark macros before the next tuning update.
struct SnapRatioRequest {
    int32_t scale = -2;  // -1 global list, -2 global and active lists, else a scale
    int32_t macro = -1;  // -1 every macro
    int32_t step = -1;   // -1 no single step
    bool markOnly = false;
};

class TuningPipeline final : public TuningRequests {
public:
    TuningPipeline(TuningOwner& owner, LibraryBinding& binding);
    TuningPipeline(const TuningPipeline&) = delete;
    TuningPipeline& operator=(const TuningPipeline&) = delete;

    // The tables every reader starts from (the default scale's), before any update.
    void installTables(const KeyTable& initial);

    void updateTuning(bool fullRecompute) override;
    // The macro chain on the 128 values; changedMacros: [0] the active scale's list, [1] the global list.
    void computeMacroTuning(DegreeFactors& pairsOut, double values[128], StepMarks& stepMarks,
                            std::array<std::bitset<kNumMacros>, 2>& changedMacros, bool fullRecompute);
    // Applies N + 1 per-degree factors (the last the period's) to the values.
    void applyDegreeFactors(double values[128], const std::vector<double>& factors, double globalFactor);
    double getPairTableProduct(int degree) const;
    double getGlobalMacroFactor(int degree) const;
    double getScaleMacroFactor(int degree) const;
    DegreeFactors degreeFactors() const;
    // The whole-tuning ratio of the last update (reference bends and steps, transposition).
    double getGlobalRatioProduct() const { return globalRatioProduct_.load(); }
    void postTuningUpdate() override;
    void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) override;
    // The next posted update recomputes every macro (a scale's macros changed).
    void markFullRecompute() {
        int32_t clean = 0;
        tuningDirty_.compare_exchange_strong(clean, 1);
    }
    // Hands computed key frequencies to the synthesizer, the views and the library.
    void publishTuning(const KeyTable& computed);
    void copyCurrentTuning(double out[128]) const;
    KeyTable synthTable() const { return synthTable_->copy(); }
    // The values handed to the tuning library by the last update.
    KeyTable publishedTable() const { return publishedTable_->copy(); }
    // What a full update would hand to the tuning library now, computed into
    // a scratch table: nothing is published and no snap request is consumed.
    // None while macros take part: their evaluation keeps state of its own.
    std::optional<KeyTable> recomputeTuning() const;

private:
    TuningOwner& owner_;
    LibraryBinding& binding_;
    std::unique_ptr<TuningTableSlot> currentTable_;
    std::unique_ptr<TuningTableSlot> synthTable_;
    std::unique_ptr<TuningTableSlot> publishedTable_;
    moodycamel::ConcurrentQueue<SnapRatioRequest> snapRequests_;
    // Replaced whole under its mutex by each update; empty without macros.
    mutable std::mutex degreeFactorsMutex_;
    DegreeFactors degreeFactors_;
    std::atomic<double> globalRatioProduct_{1.0};
    double chainGlobalProduct_ = 1.0;  // the worker's running product during one update
    std::atomic<int32_t> tuningDirty_{0};
};

} // namespace zirade
