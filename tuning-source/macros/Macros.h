// An ordered list of at most 146 macros with its own mutex, the per-kind
// counts and the "parallel" flag.
#pragma once

#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/MacroHost.h"

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct JsonNode;

namespace zirade {

class Scale;
namespace macroeval {
struct ActiveSteps;
}

constexpr int kMaxMacroSteps = 2048;
using StepMarks = std::bitset<kMaxMacroSteps>;

constexpr int kNumMacros = 146;
constexpr int kMacro0 = 8;
constexpr int kScaleMacro0 = 154;
constexpr int kMacroListVersion = 110;

class Macros {
public:
    // host: what the evaluation reads (none: every macro reads v = 0 and no scale).
    Macros(int firstParameter, MacroHost* host = nullptr);
    Macros(const Macros&) = delete;
    Macros& operator=(const Macros&) = delete;
    virtual ~Macros();

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    // Direct access for the holder of the lock or the editing thread.
    int count() const { return static_cast<int>(macros_.size()); }
    Macro* at(int index) const { return macros_[index].get(); }

    Macro* getMacro(int index);
    void removeMacro(int index);
    void insertNewMacro(int index, int kind);
    void insertMacro(int index, std::unique_ptr<Macro> macro);
    // For the holder of the lock: takes the macro out of the list (none when out of range).
    std::unique_ptr<Macro> takeMacro(int index);
    // For the holder of the lock: puts macro at index and answers the one it replaces.
    std::unique_ptr<Macro> exchangeMacro(int index, std::unique_ptr<Macro> macro);
    bool isFull() const { return count() >= kNumMacros; }
    // The macro's parameter moved (normalised value, rounded plain value): its
    // armed regeneration and drift-reset triggers follow it under the list's
    // lock. Answers whether the drift was reset. Takes the lock: not for its holder.
    bool followControlTriggers(int index, double value, int plain);
    void clear(bool defer);
    // Macros handed over by deferred clears; they stay alive until this is called.
    void releaseDeferred();
    int deferredCount() const;
    // Whether any are handed over: an atomic read, safe without either lock.
    bool hasDeferred() const { return hasDeferred_.load(std::memory_order_acquire); }
    // Whether any list of the process holds deferred macros (any thread, no lock):
    // a pass over every scale's list is skipped while none does.
    static bool anyDeferred();
    void recountKinds();
    int countOfKind(int kind) const;
    bool hasActiveScaleMorph() const;
    // Any Scale morph macro that is not bypassed, whatever scale it follows.
    bool hasUnbypassedScaleMorph() const;
    bool isParallel() const { return parallel_; }
    void setParallel(bool p) { parallel_ = p; }
    int firstParameter() const { return firstParameter_; }
    MacroHost* host() const { return host_; }

    // ---- evaluation (on the thread that computes the tuning; see MacroEvaluation.cpp) ----
    // Multipliers: one factor per degree 0..N (entry k + 1 belongs to step k,
    // the last to the period), or none.
    using Multipliers = std::vector<double>;
    double stepRatio(int step, int i, double x, double a) const;
    // stepRatio(d - 1, i, x[d], a) for every degree d below `degrees`, into out
    // (x none: every x is 1): the macro's settings are read once, not per step.
    void stepRatios(int i, const double* x, double a, int degrees, double* out) const;
    double switchRatio(int step, StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask,
                       bool allMarked) const;
    double stepProduct(int step, StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask,
                       bool allMarked) const;
    // holdDrift false moves the Transpose drift state: only the tuning computation passes it.
    double globalRatio(int i, bool holdDrift, const Multipliers* multipliers);
    double globalProduct(StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask, bool allMarked);
    double morphKeyRatio(int key, int i) const;
    double keyMorphProduct(int key, StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask,
                           bool allMarked) const;
    void resnapStep(int step, int i, const Multipliers* multipliers);
    // resnapStep for every marked step, in ascending order, with one scale lookup.
    void resnapMarkedSteps(const StepMarks& steps, int i, const Multipliers* multipliers);
    void resnapAllSteps(int i, const Multipliers* multipliers);
    // The macro's normalised value v and rounded plain value p.
    double macroValue(int i) const;
    int macroPlain(int i) const;
    // Per-step loops of one tuning computation: while a batch is open each
    // macro's value, the converter and the active scale are read from the host
    // once, not per step; the scale stays locked from its first use until the
    // batch closes.
    class Batch {
    public:
        explicit Batch(const Macros& list);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        const Macros& list_;
    };

    // Replaces this list's macros by copies of another's (both unlocked).
    void copyFrom(Macros& other);

    JsonNode* toJson() const;
    void fromJson(const JsonNode* json, bool skipPriorityAdjusters, int scaleCount, int stepBound);

private:
    bool insertAllowed(int index) const;

    std::vector<std::unique_ptr<Macro>> macros_;
    std::vector<std::unique_ptr<Macro>> deferred_;
    mutable std::mutex deferredMutex_;
    std::atomic<bool> hasDeferred_{false}; // written under deferredMutex_
    std::unique_ptr<Macro> defaultMacro_;
    MacroHost* host_;
    std::array<int32_t, kNumMacroKinds> kindCounts_{};
    int firstParameter_;
    bool parallel_ = false;
    mutable std::mutex mutex_;
    // Open batch state, used only by the thread that opened the batch: readers
    // on other threads evaluate as if no batch were open.
    mutable std::atomic<std::thread::id> batchOwner_{};
    bool batching() const { return batchOwner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    mutable std::bitset<kNumMacros> batchHave_;
    mutable std::array<double, kNumMacros> batchValues_{};
    mutable std::shared_ptr<const LIMConvert> batchConv_;
    // The active scale, looked up and locked on its first use in a batch.
    mutable std::shared_ptr<const macroeval::ActiveSteps> batchSteps_;
    // A Bend macro's ratio per step (-1: none), built on its first use in a batch.
    mutable std::bitset<kNumMacros> batchBendHave_;
    mutable std::array<std::vector<double>, kNumMacros> batchBend_;
    double bendRatio(const Macro& m, int i, int step, int side) const;
    // The open batch's per-step table of Bend macro i.
    const std::vector<double>& bendTable(const Macro& m, int i) const;
    // The open batch's active scale, else a fresh lookup held in own.
    const macroeval::ActiveSteps& activeSteps(std::optional<macroeval::ActiveSteps>& own) const;
};

// The second base of a scale: it holds the scale's macro list.
class MacroController {
public:
    MacroController(int firstParameter, MacroHost* host = nullptr) : macros(firstParameter, host) {}
    MacroController(const MacroController& other) : macros(other.macros.firstParameter(), other.macros.host()) {
        macros.copyFrom(const_cast<Macros&>(other.macros));
    }
    virtual ~MacroController() = default;
    Macros macros;
};

} // namespace zirade
