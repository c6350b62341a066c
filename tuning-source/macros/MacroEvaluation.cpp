// Turns a macro's parameter value and settings into ratios: per step, for the
// whole tuning and per key. Runs on the thread that computes the tuning; the
// active scale is read under its own lock, one short access at a time.
#include "tuning-source/macros/MacroEvaluationSupport.h"
#include "tuning-source/model/Ratio.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <optional>

namespace zirade {

using macroeval::ActiveSteps;
using macroeval::kSameRatioTolerance;
using macroeval::posMod;

namespace macroeval {

// Takes a snapshot of the active scale's size and period and keeps the scale locked for as long as
// the object lives. The reference is stored before the lock, because it keeps the locked scale
// alive. Without a host or an active scale no lock is taken.
ActiveSteps::ActiveSteps(MacroHost* host) {
    if (!host) return;
    ref_ = host->macroActiveScale();
    if (!ref_) return;
    lock_ = std::unique_lock<std::recursive_mutex>(*ref_.get());
    scale_ = ref_.get();
    n = std::max(scale_->getSize(), 0);
    // The scale's last step is its period; an empty scale counts as 1/1.
    period = n > 0 ? scale_->stepValue(n - 1) : 1.0;
}

double power(const LIMConvert* conv, double r, double x) {
    if (x == 0.0 || r == 1.0) return 1.0;
    // A logarithm needs a positive ratio, so other values go straight to pow.
    if (!(r > 0.0)) return std::pow(r, x);
    if (!conv || !(conv->periodRatio > 0.0) || conv->periodRatio == 1.0) return std::pow(r, x);
    const double c = conv->periodRatio;
    return std::pow(c, x * std::log(r) / std::log(c));
}

} // namespace macroeval

namespace {

// An index that ends a search through a list of steps.
bool containsStep(const std::vector<int32_t>& steps, int step) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
}

// Exactly 0.5 is the centre and has no side, which makes a two-way macro at rest neutral.
double sideOf(double v) { return v > 0.5 ? 1.0 : (v < 0.5 ? -1.0 : 0.0); }

// Whole periods beyond one either side of 1/1 are dropped from a drift ratio:
// the drifted tonic keeps its place in the period, and automation, however
// long, cannot run the ratio away to infinity or zero. Without a period to
// drop, the ratio stays within the range of any ratio.
double foldDrift(double drift, double period) {
    // A descending period is inverted, so the folding below works with a base above 1.
    const double u = period < 1.0 ? 1.0 / period : period;
    if (!(u > 1.0) || !std::isfinite(u)) return std::clamp(drift, kRatioMin, kRatioMax);
    // trunc rounds towards zero, so both directions fold towards 1/1. With period 2, a drift of
    // 4.5 loses two periods and becomes 1.125, and 0.2 becomes 0.8; 1.5 is left as it is. The
    // drift must be positive, which the caller checks.
    const double whole = std::trunc(std::log(drift) / std::log(u));
    return whole == 0.0 ? drift : drift / std::pow(u, whole);
}

// The direction rule of the amount kinds; answers `otherwise` for unknown operators.
double directionRule(const LIMConvert* conv, int op, double r, double v, double g, double otherwise = 1.0) {
    switch (op) {
    case 0: return macroeval::power(conv, r, v * g);
    case 1: return macroeval::power(conv, 1.0 / r, v * g);
    // Two-way: the centre is neutral and either end gives the full ratio. With r = 1.5 and g = 1,
    // v = 0.75 gives the exponent 0.5 and about 1.2247, and v = 0.25 gives the inverse, about
    // 0.8165.
    case 2: {
        const double s = sideOf(v);
        if (s == 0.0) return 1.0;
        return macroeval::power(conv, s > 0 ? r : 1.0 / r, std::fabs(2.0 * v - 1.0) * g);
    }
    default: return otherwise;
    }
}

// A missing list or an index outside it counts as 1, so callers may multiply without checking.
double multiplierAt(const Macros::Multipliers* m, int index) {
    if (!m || index < 0 || index >= static_cast<int>(m->size())) return 1.0;
    return (*m)[static_cast<size_t>(index)];
}

// macroeval::power with the converter's period and its logarithm read once.
class PeriodPower {
public:
    explicit PeriodPower(const LIMConvert* conv)
        : viaPeriod_(conv && conv->periodRatio > 0.0 && conv->periodRatio != 1.0),
          c_(viaPeriod_ ? conv->periodRatio : 1.0), logC_(viaPeriod_ ? std::log(c_) : 1.0) {}

    double operator()(double r, double x) const {
        if (x == 0.0 || r == 1.0) return 1.0;
        if (!(r > 0.0) || !viaPeriod_) return std::pow(r, x);
        return std::pow(c_, x * std::log(r) / logC_);
    }
    // The same with log r given (r > 0).
    double withLog(double r, double logR, double x) const {
        if (x == 0.0 || r == 1.0) return 1.0;
        if (!(r > 0.0) || !viaPeriod_) return std::pow(r, x);
        return std::pow(c_, x * logR / logC_);
    }

private:
    // Declared ahead of c_ and logC_, whose initialisers read it; members are initialised in the
    // order of declaration.
    bool viaPeriod_;
    double c_;
    double logC_;
};

// One base raised to many exponents: its logarithm is taken once.
class FixedBasePower {
public:
    // For r at or below zero the stored logarithm is a placeholder, and withLog takes the pow path
    // without reading it.
    FixedBasePower(const PeriodPower& power, double r) : power_(power), r_(r), logR_(r > 0.0 ? std::log(r) : 0.0) {}
    double operator()(double x) const { return power_.withLog(r_, logR_, x); }

private:
    // Held by reference: the PeriodPower must outlive this object.
    const PeriodPower& power_;
    double r_;
    double logR_;
};

// directionRule for one operator and macro value, evaluated for one ratio r
// at many g: the side, the base and the exponent's factor are settled once.
class DirectionPower {
public:
    DirectionPower(const PeriodPower& power, int op, double v, double r) : fixed_(power, baseFor(op, v, r)) {
        switch (op) {
        case 0:
        case 1: factor_ = v; break;
        case 2:
            constant_ = sideOf(v) == 0.0;
            factor_ = std::fabs(2.0 * v - 1.0);
            break;
        // An unknown operator is neutral, like the default answer of directionRule.
        default: constant_ = true; break;
        }
    }
    double operator()(double g) const { return constant_ ? 1.0 : fixed_(factor_ * g); }

private:
    // Runs while fixed_ is being initialised, before factor_ and constant_ are settled, so it
    // depends on its arguments alone.
    static double baseFor(int op, double v, double r) {
        if (op == 1 || (op == 2 && sideOf(v) < 0.0)) return 1.0 / r;
        return r;
    }
    FixedBasePower fixed_;
    double factor_ = 0.0;
    bool constant_ = false;
};

// Compares representations, not values: a stored result is reused just for an identical input, a
// NaN matches itself, and 0.0 and -0.0 differ.
bool sameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

} // namespace

// ---- Macro ----

double Macro::lookupRatio(int step, int arg) const {
    if (bypass) return 1.0;
    switch (type) {
    case kMacroKindBend: {
        // Step -1 is the degree without a step, the 1/1 that opens the scale; a Bend has no ratio
        // for it.
        if (step == -1) return -1.0;
        for (auto it = stepMods.rbegin(); it != stepMods.rend(); ++it)
            if (*it && containsStep((*it)->steps, step)) return (*it)->amountNum / (*it)->amountDen;
        return -1.0;
    }
    case kMacroKindSwitch: {
        if (arg < 0 || arg > 127) return -1.0;
        for (auto it = discreteStepMods.rbegin(); it != discreteStepMods.rend(); ++it) {
            // The last table for this step decides alone: if its entry for arg is not set, the
            // answer is -1 and earlier tables are not asked.
            if (!*it || (*it)->discreteStep != step) continue;
            const Ratio& r = (*it)->values[static_cast<size_t>(arg)];
            return r.isSet() ? r.num / r.den : -1.0;
        }
        return -1.0;
    }
    case kMacroKindRandomise:
        if (step == -1) return 1.0;
        if (randomMode == 0 || randomMode == 1) return randomAmount.value();
        if (randomMode == 2) return containsStep(randomSteps, step) ? randomAmount.value() : 1.0;
        return 1.0;
    case kMacroKindScaleMorph:
        // Per-key morphs are answered by keyMorphTarget; here they are neutral.
        if (step == -1 || scaleMorphType != 0 || step < 0 || step >= kMacroTableSize) return 1.0;
        return morphTargets[static_cast<size_t>(step)];
    case kMacroKindExpandContract:
        if (step == -1) return 1.0;
        switch (op) {
        case 0: return expandRange.value();
        case 1: return 1.0 / collapseRange.value();
        // With both ways active, the side of centre picks the range: expanding above, contracting
        // below, neutral in the middle.
        case 2: return arg > 0 ? expandRange.value() : (arg < 0 ? 1.0 / collapseRange.value() : 1.0);
        default: return 1.0;
        }
    case kMacroKindSnapToRatio:
        if (step < 0 || step >= static_cast<int>(snappedRatios.size()) || randomMode < 0 || randomMode > 2)
            return 1.0;
        // An unlisted step answers -1, not 1, because 1 would be taken as a ratio to snap to.
        if (randomMode == 2 && !containsStep(randomSteps, step)) return -1.0;
        return snappedRatios[static_cast<size_t>(step)].value();
    case kMacroKindPriorityAdjuster:
        if (pickup != 0 && lastControlValue != -1.0f) return -1.0;
        // A temporary adjuster speaks for one step, the one held in adjusterStep.
        if (step == -1 || step != adjusterStep || !adjusterTemporary) return -1.0;
        return adjusterRange.value();
    default: return 1.0;
    }
}

double Macro::keyMorphTarget(int key) const {
    if (bypass || type != kMacroKindScaleMorph || scaleMorphType != 1 || key < 0 || key >= kMacroTableSize)
        return 1.0;
    return morphTargets[static_cast<size_t>(key)];
}

void Macro::onRegenTrigger(double value) {
    if (!regenFollowsControl()) return;
    const double last = lastControlValue;
    bool refill;
    // In two-way mode the table is redrawn on reaching 0.5 or jumping across it. Going from 0.4 to
    // 0.6 redraws once; going 0.4, 0.5, 0.6 redraws at 0.5 and not again on leaving it. The other
    // operators redraw at 0.
    if (op == 2)
        refill = value == 0.5 || (last != 0.5 && ((value < 0.5 && 0.5 <= last) || (value > 0.5 && 0.5 >= last)));
    else
        refill = value == 0.0;
    if (refill) refillRandomTable();
    // 0.5 is exact in a float, so the comparisons with the centre hold on the next call.
    lastControlValue = static_cast<float>(value);
}

bool Macro::onDriftResetTrigger(int midiValue) {
    if (!driftResetFollowsControl()) return false;
    const double last = lastControlValue;
    // The same crossing rule around 64: arriving at the centre or jumping over it resets, leaving
    // it does not.
    const bool reset = midiValue == 64 ||
                       (last != 64.0 && ((midiValue < 64 && 64.0 <= last) || (midiValue > 64 && 64.0 >= last)));
    if (reset) {
        // Offset and ratio are cleared together, so the next change of drift is measured from
        // offset 0.
        driftOffset = 0;
        driftRatio = 1.0;
    }
    lastControlValue = static_cast<float>(midiValue);
    return reset;
}

bool Macros::followControlTriggers(int index, double value, int plain) {
    // mutex_ is a plain std::mutex, so the caller must not hold it already.
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= count()) return false;
    Macro* macro = at(index);
    if (!macro) return false;
    // Each trigger checks the macro's type and settings itself. The two conditions need different
    // types, so at most one of them writes lastControlValue.
    macro->onRegenTrigger(value);
    return macro->onDriftResetTrigger(plain);
}

namespace {

// The entry of an ascending table nearest to x: an exact match, else the
// nearer neighbour, the lower one on a tie.
double nearestIn(const double* table, int count, double x) {
    if (count <= 0) return x;
    const double* end = table + count;
    // The first entry not below x; the nearest is either this one or the one before it. In 1.0,
    // 1.25, 1.5 with x = 1.3 that is 1.5, and 1.25 wins by 0.05 against 0.2. The table must be
    // ascending.
    const double* it = std::lower_bound(table, end, x);
    if (it == end) return *(end - 1);
    if (*it == x || it == table) return *it;
    const double below = *(it - 1);
    return (x - below) <= (*it - x) ? below : *it;
}

} // namespace

// Fills morphTargets with the ratios that carry the source scale onto the target, by step for type
// 0 and by key for type 1; other types leave the table alone. Each scale is copied under its own
// lock and the ratios are worked out afterwards. The two locks are not held together here, so no
// locking order between the scales is needed.
void Macro::computeMorphTargets(Scale& source, Scale& target, const std::vector<double>* multipliers) {
    auto entry = [multipliers](int index) {
        return (multipliers && index >= 0 && index < static_cast<int>(multipliers->size()))
                   ? (*multipliers)[static_cast<size_t>(index)]
                   : 1.0;
    };
    if (scaleMorphType == 0) {
        std::vector<double> from;
        {
            std::lock_guard<std::recursive_mutex> guard(source);
            const int n = std::min(source.getSize(), kMacroTableSize);
            from.resize(static_cast<size_t>(std::max(n, 0)));
            // Multipliers are indexed by degree, where 0 is the 1/1, so step i uses entry i + 1.
            for (int i = 0; i < n; ++i) from[static_cast<size_t>(i)] = source.stepValue(i) * entry(i + 1);
        }
        std::vector<double> steps, table;
        {
            std::lock_guard<std::recursive_mutex> guard(target);
            const int n = std::min(target.getSize(), kMacroTableSize);
            steps.resize(static_cast<size_t>(std::max(n, 0)));
            for (int i = 0; i < n; ++i) steps[static_cast<size_t>(i)] = target.stepValue(i);
            // One entry more than there are steps: the 1/1 is a candidate for the nearest match
            // too.
            table.assign(target.stepTable().begin(), target.stepTable().begin() + std::max(n, 0) + 1);
        }
        // A scale's steps may be out of order, and nearestIn searches by halves.
        std::sort(table.begin(), table.end());
        const int ns = static_cast<int>(from.size());
        const int nt = static_cast<int>(steps.size());
        for (int i = 0; i < ns; ++i) {
            const double t = from[static_cast<size_t>(i)];
            double e;
            // Mode 1 aims at the nearest pitch, other modes at the step with the same index. A
            // source step with no counterpart aims at itself and gets ratio 1. A step of 1.25
            // aimed at 1.2 gets 0.96.
            if (scaleMorphMode == 1)
                e = nearestIn(table.data(), static_cast<int>(table.size()), t);
            else
                e = i < nt ? steps[static_cast<size_t>(i)] : t;
            morphTargets[static_cast<size_t>(i)] = e / t;
        }
        // Clears what a larger source scale may have left behind.
        std::fill(morphTargets.begin() + ns, morphTargets.end(), 1.0);
    } else if (scaleMorphType == 1) {
        std::array<double, 128> from{};
        {
            std::lock_guard<std::recursive_mutex> guard(source);
            // The shift divides the source before the comparison: with a shift of 2, a key at 440
            // is matched as 220, and a target of 440 gives it the ratio 2.
            const double shift = scaleMorphShift.value();
            for (int k = 0; k < 128; ++k)
                from[static_cast<size_t>(k)] = source.frequencies()[static_cast<size_t>(k)] * entry(k) / shift;
        }
        std::array<double, 128> same{}, sorted{};
        {
            std::lock_guard<std::recursive_mutex> guard(target);
            same = target.frequencies();
            sorted = target.sortedFrequencies();
        }
        for (int k = 0; k < 128; ++k) {
            const double o = from[static_cast<size_t>(k)];
            const double e = scaleMorphMode == 1 ? nearestIn(sorted.data(), 128, o) : same[static_cast<size_t>(k)];
            morphTargets[static_cast<size_t>(k)] = e / o;
        }
        // Entries past the 128 keys may hold per-step targets from the other type.
        std::fill(morphTargets.begin() + 128, morphTargets.end(), 1.0);
    }
}

// ---- Macros ----

double Macros::macroValue(int i) const {
    if (!host_) return 0.0;
    // Inside a batch each parameter is read once, so all steps of one computation see the same
    // value even if automation moves it meanwhile.
    const bool cacheable = batching() && i >= 0 && i < kNumMacros;
    if (cacheable && batchHave_.test(static_cast<size_t>(i))) return batchValues_[static_cast<size_t>(i)];
    const double v = std::clamp(host_->macroParameterValue(firstParameter_ + i), 0.0, 1.0);
    if (cacheable) {
        batchValues_[static_cast<size_t>(i)] = v;
        batchHave_.set(static_cast<size_t>(i));
    }
    return v;
}

// Opens a span in which the host's values, the converter, the active scale and the Bend tables are
// kept and reused. The caches are emptied before the thread id is stored, so a value from an
// earlier batch is not taken for a current one.
Macros::Batch::Batch(const Macros& list) : list_(list) {
    list_.batchHave_.reset();
    list_.batchBendHave_.reset();
    list_.batchConv_ = list_.host_ ? list_.host_->macroConverter() : nullptr;
    list_.batchOwner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

// Ends the span by clearing the owner first, then lets go of the converter and the active scale.
// References obtained from activeSteps in this batch must not be used afterwards.
Macros::Batch::~Batch() {
    list_.batchOwner_.store(std::thread::id{}, std::memory_order_relaxed);
    list_.batchConv_.reset();
    list_.batchSteps_.reset();
}

// Outside a batch the steps are built in the caller's optional, which then holds the scale's lock
// until it goes away. Inside one they are built at the first request and stay locked until the
// batch closes.
const ActiveSteps& Macros::activeSteps(std::optional<ActiveSteps>& own) const {
    if (!batching()) return own.emplace(host_);
    if (!batchSteps_) batchSteps_ = std::make_shared<const ActiveSteps>(host_);
    return *batchSteps_;
}

int Macros::macroPlain(int i) const {
    // Rounded to the nearest integer, and asked of the host at each call, even inside a batch.
    if (!host_) return 0;
    return static_cast<int>(std::lround(host_->macroParameterPlain(firstParameter_ + i)));
}

// Gives the same answer as lookupRatio; inside a batch a Bend reads it from a table instead of
// searching its lists. The index i must be that of m, since the table is stored under i.
double Macros::bendRatio(const Macro& m, int i, int step, int side) const {
    if (!batching() || m.type != kMacroKindBend || i < 0 || i >= kNumMacros || step < 0 || step >= kMaxMacroSteps)
        return m.lookupRatio(step, side);
    return bendTable(m, i)[static_cast<size_t>(step)];
}

const std::vector<double>& Macros::bendTable(const Macro& m, int i) const {
    std::vector<double>& table = batchBend_[static_cast<size_t>(i)];
    // Built at the first request in a batch. Steps that no list names keep -1, the mark for no
    // ratio.
    if (!batchBendHave_.test(static_cast<size_t>(i))) {
        // Later step lists win, as in the lookup's search from the back.
        table.assign(static_cast<size_t>(kMaxMacroSteps), -1.0);
        for (const auto& mod : m.stepMods) {
            if (!mod) continue;
            const double r = mod->amountNum / mod->amountDen;
            for (const int32_t st : mod->steps)
                if (st >= 0 && st < kMaxMacroSteps) table[static_cast<size_t>(st)] = r;
        }
        batchBendHave_.set(static_cast<size_t>(i));
    }
    return table;
}

// The ratio by which macro i changes one step at its present value. x is a factor already applied
// to the step and a the factor applied to the period. Results must stay in line with stepRatios,
// which computes the same for a whole scale.
double Macros::stepRatio(int step, int i, double x, double a) const {
    if (i < 0 || i >= count()) return 1.0;
    const Macro& m = *macros_[static_cast<size_t>(i)];
    if (m.bypass) return 1.0;
    const double v = macroValue(i);
    const int s = static_cast<int>(sideOf(v));
    // The open batch holds the converter; otherwise each call asks the host.
    std::shared_ptr<const LIMConvert> held;
    // Keeps the converter alive until the call returns; conv below is a bare pointer to it.
    if (!batching() && host_) held = host_->macroConverter();
    struct ConvView {
        const LIMConvert* p;
        const LIMConvert* get() const { return p; }
    } const conv{batching() ? batchConv_.get() : held.get()};
    // Outside a batch each use looks the active scale up and locks it anew.
    std::optional<ActiveSteps> ownSteps;
    switch (m.type) {
    case kMacroKindBend:
    case kMacroKindPriorityAdjuster: {
        const double r = bendRatio(m, i, step, s);
        // -1 is a mark and not a ratio, so it must be passed on before any power is taken.
        if (r == -1.0) return -1.0;
        return directionRule(conv.get(), m.op, r, v, 1.0);
    }
    case kMacroKindRandomise: {
        if (m.randomMode == 0) {
            const ActiveSteps& st = activeSteps(ownSteps);
            // Mode 0 leaves the last step, the period, where it is.
            if (step == st.n - 1) return 1.0;
        }
        // The random value scales the exponent, so a negative one moves the step the other way.
        // Steps outside the table get the full amount.
        const double g = (step < 0 || step >= kMacroTableSize) ? 1.0 : m.randomTable[static_cast<size_t>(step)];
        return directionRule(conv.get(), m.op, m.lookupRatio(step, s), v, g);
    }
    case kMacroKindSwitch: {
        const double r = m.lookupRatio(step, macroPlain(i));
        if (r == -1.0) return 1.0;
        const ActiveSteps& st = activeSteps(ownSteps);
        // A Switch replaces the step, so the present value is divided out: 1.5 over a step of 1.25
        // gives 1.2, and 1.25 * 1.2 is 1.5 again.
        return r / (st.value(step) * x);
    }
    // The value works as an exponent, so the morph moves evenly in pitch: halfway to 0.96 is about
    // 0.98.
    case kMacroKindScaleMorph: return macroeval::power(conv.get(), m.lookupRatio(step, 0), v);
    case kMacroKindExpandContract: {
        const double b = m.lookupRatio(step, s);
        const double c = m.op == 2 ? std::fabs(2.0 * v - 1.0) : v;
        const ActiveSteps& st = activeSteps(ownSteps);
        // With c = 0 every finite exponent below gives 1: no logarithm is needed.
        const double w = st.value(step) * x;
        if (c == 0.0 && w > 0.0 && std::isfinite(w)) return 1.0;
        const double span = std::log(st.period * a);
        // A 1/1 period (or one its factor brings to 1/1) has no size to stretch by.
        if (span == 0.0 || !std::isfinite(span)) return 1.0;
        // The exponent is the step's share of the period in pitch. With period 2, b = 1.1 and c =
        // 1, the step 2 is multiplied by 1.1 and the step 1.5 by 1.1 to the 0.585, about 1.057.
        return macroeval::power(conv.get(), b, c * std::log(w) / span);
    }
    case kMacroKindSnapToRatio: {
        if (step < 0) return -1.0;
        const ActiveSteps& st = activeSteps(ownSteps);
        if (m.randomMode == 0 && step == st.n - 1) return -1.0;
        const double o = m.lookupRatio(step, 0);
        // Covers the -1 of an unlisted step as well as ratios that cannot be divided and raised.
        if (o <= 0.0) return -1.0;
        // At v = 1 the step lands on the snapped ratio, and lower values stop part of the way
        // there.
        return macroeval::power(conv.get(), o / (st.value(step) * x), v);
    }
    case kMacroKindTranspose: {
        if (step == -1 || m.transposeType == 2) return -1.0;
        const ActiveSteps& st = activeSteps(ownSteps);
        if (st.n <= 0) return -1.0;
        // The plain value 64 is no transposition.
        const int d = macroPlain(i) - 64;
        const int h = m.transposeType == 3 ? -d : d;
        const int r = posMod(h, st.n);
        const int k = posMod(step + r, st.n);
        // The scale restarted from degree r: the step found r places on, over the value of the new
        // tonic, with a period added where the index wraps. In 9/8, 5/4, 3/2, 2 with r = 1, step 0
        // becomes 1.25 / 1.125 = 1.1111 and the result is 0.98765; step 3 wraps to index 0, comes
        // out as 2 again and answers -1.
        const double w = st.value(k) * (k < r ? st.period : 1.0) / st.value(r - 1);
        if (std::fabs(w - st.value(step)) < kSameRatioTolerance) return -1.0;
        return w / st.value(step);
    }
    default: return 1.0;
    }
}

// Writes the ratios of macro i for a whole scale: out[0] is the degree without a step and out[d]
// belongs to step d - 1. x is indexed by degree in the same way, and null means all 1. Work that
// does not depend on the step is done once ahead of each loop.
void Macros::stepRatios(int i, const double* x, double a, int degrees, double* out) const {
    if (degrees <= 0) return;
    if (i < 0 || i >= count() || macros_[static_cast<size_t>(i)]->bypass) {
        std::fill(out, out + degrees, 1.0);
        return;
    }
    std::optional<Batch> own;
    // A new batch empties the caches, so one is opened just when none is open yet.
    if (!batching()) own.emplace(*this);
    const Macro& m = *macros_[static_cast<size_t>(i)];
    auto xAt = [x](int d) { return x ? x[d] : 1.0; };
    // The degree without a step takes the general path.
    out[0] = stepRatio(-1, i, xAt(0), a);
    const int steps = degrees - 1;
    const double v = macroValue(i);
    const int s = static_cast<int>(sideOf(v));
    const PeriodPower power(batchConv_.get());
    std::optional<ActiveSteps> unused;  // the open batch holds the active scale
    // Steps named by a list, as a table: the lookup searches the list per step.
    auto listed = [steps](const std::vector<int32_t>& list) {
        // Entries outside the steps asked for are ignored.
        std::vector<char> in(static_cast<size_t>(steps), 0);
        for (const int32_t st : list)
            if (st >= 0 && st < steps) in[static_cast<size_t>(st)] = 1;
        return in;
    };
    switch (m.type) {
    case kMacroKindBend:
    case kMacroKindPriorityAdjuster: {
        const std::vector<double>* table =
            m.type == kMacroKindBend && i < kNumMacros ? &bendTable(m, i) : nullptr;
        // A Bend's steps share a few ratios: each distinct one is raised once.
        double lastR = 0.0, lastOut = 0.0;
        // Needed because the 0.0 that lastR starts with could also be a ratio from a list.
        bool have = false;
        for (int step = 0; step < steps; ++step) {
            double r = -1.0;  // an adjuster answers at its own step only
            if (table && step < kMaxMacroSteps) r = (*table)[static_cast<size_t>(step)];
            else if (m.type == kMacroKindBend || step == m.adjusterStep) r = m.lookupRatio(step, s);
            double& o = out[step + 1];
            if (r == -1.0) {
                o = -1.0;
                continue;
            }
            if (!have || !sameBits(r, lastR)) {
                lastOut = DirectionPower(power, m.op, v, r)(1.0);
                lastR = r;
                have = true;
            }
            o = lastOut;
        }
        return;
    }
    case kMacroKindRandomise: {
        // -1 matches none of the steps below, so the other modes hold back no step.
        const int last = m.randomMode == 0 ? activeSteps(unused).n - 1 : -1;
        const std::vector<char> in = m.randomMode == 2 ? listed(m.randomSteps) : std::vector<char>();
        const DirectionPower amount(power, m.op, v, m.randomAmount.value());
        // Steps that are not moved use the base 1, which gives 1 for every exponent.
        const DirectionPower unit(power, m.op, v, 1.0);
        for (int step = 0; step < steps; ++step) {
            double& o = out[step + 1];
            if (step == last) {
                o = 1.0;
                continue;
            }
            const double g = step < kMacroTableSize ? m.randomTable[static_cast<size_t>(step)] : 1.0;
            const bool moved = m.randomMode == 0 || m.randomMode == 1 || (m.randomMode == 2 && in[static_cast<size_t>(step)]);
            o = moved ? amount(g) : unit(g);
        }
        return;
    }
    case kMacroKindSwitch: {
        const int plain = macroPlain(i);
        for (int step = 0; step < steps; ++step) {
            const double r = m.lookupRatio(step, plain);
            // The active scale is asked for after the first ratio is found, so a Switch with
            // nothing set does not lock it.
            out[step + 1] = r == -1.0 ? 1.0 : r / (activeSteps(unused).value(step) * xAt(step + 1));
        }
        return;
    }
    case kMacroKindScaleMorph:
        for (int step = 0; step < steps; ++step) {
            const double r = m.scaleMorphType != 0 || step >= kMacroTableSize ? 1.0 : m.morphTargets[static_cast<size_t>(step)];
            out[step + 1] = power(r, v);
        }
        return;
    case kMacroKindExpandContract: {
        // For this kind the ratio depends on the operator and the side alone, so step 0 can answer
        // for all steps.
        const double b = m.lookupRatio(0, s);
        const double c = m.op == 2 ? std::fabs(2.0 * v - 1.0) : v;
        const ActiveSteps& st = activeSteps(unused);
        const double span = std::log(st.period * a);
        const bool noSpan = span == 0.0 || !std::isfinite(span);
        const FixedBasePower raise(power, b);
        for (int step = 0; step < steps; ++step) {
            const double w = st.value(step) * xAt(step + 1);
            double& o = out[step + 1];
            // The three neutral cases, decided before any logarithm of w is taken.
            if ((c == 0.0 && w > 0.0 && std::isfinite(w)) || noSpan || b == 1.0) o = 1.0;
            else o = raise(c * std::log(w) / span);
        }
        return;
    }
    case kMacroKindSnapToRatio: {
        const ActiveSteps& st = activeSteps(unused);
        const int mode = m.randomMode;
        const std::vector<char> in = mode == 2 ? listed(m.randomSteps) : std::vector<char>();
        const int snapped = static_cast<int>(m.snappedRatios.size());
        for (int step = 0; step < steps; ++step) {
            double& o = out[step + 1];
            if (mode == 0 && step == st.n - 1) {
                o = -1.0;
                continue;
            }
            // The starting value stands for steps past snappedRatios and for unknown modes, as
            // lookupRatio answers them.
            double r = 1.0;
            if (step < snapped && mode >= 0 && mode <= 2) {
                if (mode == 2 && !in[static_cast<size_t>(step)]) {
                    o = -1.0;
                    continue;
                }
                r = m.snappedRatios[static_cast<size_t>(step)].value();
            }
            if (r <= 0.0) o = -1.0;
            else o = v == 0.0 ? 1.0 : power(r / (st.value(step) * xAt(step + 1)), v);
        }
        return;
    }
    case kMacroKindTranspose: {
        if (m.transposeType == 2) {
            std::fill(out + 1, out + degrees, -1.0);
            return;
        }
        const ActiveSteps& st = activeSteps(unused);
        if (st.n <= 0) {
            std::fill(out + 1, out + degrees, -1.0);
            return;
        }
        const int d = macroPlain(i) - 64;
        const int r = posMod(m.transposeType == 3 ? -d : d, st.n);
        // The value of the new tonic, the same for all steps.
        const double below = st.value(r - 1);
        for (int step = 0; step < steps; ++step) {
            const int k = posMod(step + r, st.n);
            const double w = st.value(k) * (k < r ? st.period : 1.0) / below;
            const double own = st.value(step);
            out[step + 1] = std::fabs(w - own) < kSameRatioTolerance ? -1.0 : w / own;
        }
        return;
    }
    default: std::fill(out + 1, out + degrees, 1.0); return;
    }
}

namespace {

void markStep(StepMarks& marks, int step, bool allMarked) {
    // Step -1 has no mark. When everything is marked already there is nothing to add.
    if (!allMarked && step >= 0 && step < kMaxMacroSteps) marks.set(static_cast<size_t>(step));
}

} // namespace

double Macros::switchRatio(int step, StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask,
                           bool allMarked) const {
    // Goes from the end of the list, so the last Switch that is not bypassed is asked first.
    for (int i = count() - 1; i >= 0; --i) {
        const Macro& m = *macros_[static_cast<size_t>(i)];
        if (m.bypass || m.type != kMacroKindSwitch) continue;
        const double r = stepRatio(step, i, 1.0, 1.0);
        if (r == -1.0) continue;
        if (i < kNumMacros && macroMask.test(static_cast<size_t>(i))) markStep(changedSteps, step, allMarked);
        return r;
    }
    return -1.0;
}

// Multiplies the ratios of all macros but the live Switches, which switchRatio answers. It returns
// -1 if every macro answered -1 or the list is empty. A live Switch or a bypassed macro is not
// counted as skipped, so its presence alone gives 1.
double Macros::stepProduct(int step, StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask,
                           bool allMarked) const {
    double product = 1.0;
    int skipped = 0;
    for (int i = 0; i < count(); ++i) {
        const Macro& m = *macros_[static_cast<size_t>(i)];
        if (!m.bypass && m.type == kMacroKindSwitch) continue;
        const double r = stepRatio(step, i, 1.0, 1.0);
        if (r == -1.0) {
            ++skipped;
            continue;
        }
        product *= r;
        if (i < kNumMacros && macroMask.test(static_cast<size_t>(i))) markStep(changedSteps, step, allMarked);
    }
    return skipped == count() ? -1.0 : product;
}

// The factor macro i applies to the whole tuning, or -1 if it has none. Unless holdDrift is set, a
// Transpose with drift also moves its stored offset and ratio on to the present value. With
// holdDrift they are just read.
double Macros::globalRatio(int i, bool holdDrift, const Multipliers* multipliers) {
    if (i < 0 || i >= count()) return -1.0;
    Macro& m = *macros_[static_cast<size_t>(i)];
    if (m.bypass) return -1.0;
    const double v = macroValue(i);
    auto conv = host_ ? host_->macroConverter() : nullptr;
    switch (m.type) {
    case kMacroKindRefFreqBend: return directionRule(conv.get(), m.op, m.refFreqRange.value(), v, 1.0, -1.0);
    // One refFreqStep for each unit away from 64: a step of 1.5 at 66 gives 2.25.
    case kMacroKindRefFreqStep: return std::pow(m.refFreqStep.value(), macroPlain(i) - 64);
    case kMacroKindTranspose: break;
    default: return -1.0;
    }
    if (m.transposeType == 1) return -1.0;
    // Holds the active scale's lock until the function returns, so all values below come from one
    // state of the scale.
    const ActiveSteps st(host_);
    const int n = st.n;
    if (n <= 0) return -1.0;
    const double P = st.period;
    const int d = macroPlain(i) - 64;
    const bool drift = m.allowDrift;

    // T(d): d whole steps up, periods included.
    auto transposition = [&](bool withMultipliers) {
        // floor keeps k between 0 and n - 1 for downward moves as well: with n = 12, d = -1 gives
        // q = -1 and k = 11, eleven steps up and one period down.
        const int q = static_cast<int>(std::floor(static_cast<double>(d) / n));
        const int k = d - q * n;
        double mm = st.value(k - 1), u = P;
        if (multipliers && withMultipliers) {
            mm *= multiplierAt(multipliers, k);
            u *= multiplierAt(multipliers, n);
        }
        return mm * std::pow(u, q);
    };
    double result;
    if (m.transposeType == 0 || m.transposeType == 4 || (m.transposeType == 2 && !drift)) {
        // Type 0 takes the multipliers in any case; for the others modIntervals leaves them out.
        result = transposition(!m.modIntervals || m.transposeType == 0);
    } else if (m.transposeType == 3 || m.transposeType == 2) {
        // M(d): the modulation that keeps the rotated mode's tonic in place.
        const int k = posMod(-d, n);
        // A whole number of periods leaves the mode as it was, so there is nothing to make up for.
        if (k == 0) {
            result = -1.0;
        } else {
            const int j = posMod(d, n);
            double r0 = st.value(j - 1);
            if (multipliers && !m.modIntervals) r0 *= multiplierAt(multipliers, j);
            double t = P / st.value(k - 1);
            if (multipliers)
                t = P * multiplierAt(multipliers, n) / (st.value(k - 1) * multiplierAt(multipliers, k));
            // Compares the interval j steps up with the one the rotated mode has in its place. For
            // 9/8, 5/4, 3/2, 2 and d = 1, r0 is 1.125 and t is 2 / 1.5, so the result is 0.84375.
            // Where they agree, as in an equal division, the answer is -1.
            result = (std::fabs(t - r0) < kSameRatioTolerance || r0 / t == 1.0) ? -1.0 : r0 / t;
        }
    } else {
        result = -1.0;
    }
    if (drift && !holdDrift) {
        const int o = m.driftOffset;
        // Stored even if the ratio stays the same, so the next call measures from here. Repeating
        // a call with the same value then adds no drift.
        m.driftOffset = d;
        if (d != o) {
            // a is the old place in the period, b the new one and c the distance between them. mm
            // is that distance measured from the tonic, t the same distance as it lies in the
            // scale. In 9/8, 5/4, 3/2, 2, going from 1 to 2 has mm = 1.125 and t = 1.1111, so the
            // drift grows by 1.0125.
            const int a = posMod(o, n), b = posMod(d, n), c = posMod(d - o, n);
            double mm = st.value(c - 1);
            double t = st.value(b - 1) * (b < a ? P : 1.0) / st.value(a - 1);
            if (multipliers && !m.modIntervals) {
                mm *= multiplierAt(multipliers, c);
                t = st.value(b - 1) * multiplierAt(multipliers, b) *
                    (b < a ? P * multiplierAt(multipliers, n) : 1.0) / (st.value(a - 1) * multiplierAt(multipliers, a));
            }
            const double next = m.driftRatio.load() * (mm / t);
            // Equal intervals are left out, so rounding errors do not pile up, and a result that
            // is not finite and positive is dropped.
            if (std::fabs(t - mm) >= kSameRatioTolerance && std::isfinite(next) && next > 0.0)
                m.driftRatio.store(foldDrift(next, P));
        }
    }
    const double driftRatio = m.driftRatio.load();
    // Replaces the result worked out above for this type: the plain transposition times the drift.
    if (drift && m.transposeType == 2) return transposition(!m.modIntervals) * driftRatio;
    // A result of -1 counts as 1 here, since the drift must still apply when the macro has no
    // transposition of its own.
    if (drift && driftRatio != 1.0) result = (result <= 0.0 ? 1.0 : result) * driftRatio;
    return result;
}

// Combines the factors for the whole tuning and moves each drift on. Bypassed macros count as
// skipped here, unlike in stepProduct, so a list of nothing else gives -1.
double Macros::globalProduct(StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask, bool allMarked) {
    double product = 1.0;
    int skipped = 0;
    for (int i = 0; i < count(); ++i) {
        const double r = globalRatio(i, false, nullptr);
        if (r == -1.0) {
            ++skipped;
            continue;
        }
        product *= r;
        // A factor on the whole tuning moves every step, so all marks are set.
        if (i < kNumMacros && macroMask.test(static_cast<size_t>(i)) && !allMarked) changedSteps.set();
    }
    return skipped == count() ? -1.0 : product;
}

// The value of macro i is the exponent of the key's target, as in per-step morphs. Keys outside
// the table and macros of other kinds give 1.
double Macros::morphKeyRatio(int key, int i) const {
    if (i < 0 || i >= count()) return 1.0;
    const Macro& m = *macros_[static_cast<size_t>(i)];
    if (m.bypass || m.type != kMacroKindScaleMorph) return 1.0;
    auto conv = host_ ? host_->macroConverter() : nullptr;
    return macroeval::power(conv.get(), m.keyMorphTarget(key), macroValue(i));
}

// Multiplies the per-key morphs alone and gives 1, not -1, when there are none.
double Macros::keyMorphProduct(int key, StepMarks& changedSteps, const std::bitset<kNumMacros>& macroMask,
                               bool allMarked) const {
    double product = 1.0;
    for (int i = 0; i < count(); ++i) {
        const Macro& m = *macros_[static_cast<size_t>(i)];
        if (m.bypass || m.type != kMacroKindScaleMorph || m.scaleMorphType != 1) continue;
        product *= morphKeyRatio(key, i);
        // A key is not traced back to its step here, so all steps are marked.
        if (i < kNumMacros && macroMask.test(static_cast<size_t>(i)) && !allMarked) changedSteps.set();
    }
    return product;
}

} // namespace zirade
