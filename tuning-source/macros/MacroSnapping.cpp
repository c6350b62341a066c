// Re-snapping the steps of Snap to ratio macros to simple ratios. Runs on the
// thread that computes the tuning; the active scale is looked up and locked
// once per call, not per snap.
#include "tuning-source/macros/MacroEvaluationSupport.h"
#include "tuning-source/model/SnapToRatio.h"

#include <cmath>

namespace zirade {

namespace {

constexpr int kSnapTimeCapMs = 1;

double multiplierAt(const Macros::Multipliers* m, int index) {
    if (!m || index < 0 || index >= static_cast<int>(m->size())) return 1.0;
    return (*m)[static_cast<size_t>(index)];
}

// The prime rows take part only when one of those the limit reaches differs from the default.
PrimeRows snapRows(const Macro& m) {
    const PrimeExponentRange standard;
    const int reach = std::min<int>(m.primeLimit - 1, static_cast<int>(m.snapPrimes.size()));
    for (int r = 0; r < reach; ++r) {
        const PrimeExponentRange& row = m.snapPrimes[static_cast<size_t>(r)];
        if (row.minExponent != standard.minExponent || row.maxExponent != standard.maxExponent ||
            row.enabled != standard.enabled)
            return PrimeRows(m.snapPrimes);
    }
    return {};
}

// What one macro's snaps share: the converter, its error bound and prime rows.
struct SnapSettings {
    SnapSettings(const Macro& m, const LIMConvert& c)
        : conv(c), bound(c.unitsPerPeriod * std::log(m.convertError.value()) / std::log(c.periodRatio)),
          rows(snapRows(m)) {}
    const LIMConvert& conv;
    double bound;
    PrimeRows rows;
};

// Snaps step `step` of the active scale (held locked by st), times g, for one macro.
void snapOne(Macro& m, const SnapSettings& settings, const macroeval::ActiveSteps& st, int step, double g,
             const Ratio& allowed) {
    const double value = st.value(step) * g;
    double num = value, den = 1.0;
    if (snapToRatio(value, m.primeLimit, settings.bound, m.tenneyHeight, m.compoundLimit, settings.conv, num, den,
                    settings.rows, allowed, false, kSnapTimeCapMs) == SnapResult::Unchanged) {
        num = value;
        den = 1.0;
    }
    m.snappedRatios[static_cast<size_t>(step)] = Ratio{num, den};
}

} // namespace

void Macros::resnapStep(int step, int i, const Multipliers* multipliers) {
    StepMarks marks;
    if (step >= 0 && step < kMaxMacroSteps) marks.set(static_cast<size_t>(step));
    resnapMarkedSteps(marks, i, multipliers);
}

void Macros::resnapMarkedSteps(const StepMarks& steps, int i, const Multipliers* multipliers) {
    if (countOfKind(kMacroKindSnapToRatio) == 0 || i >= count() || steps.none()) return;
    const macroeval::ActiveSteps st(host_);
    const int n = st.n;
    const auto conv = host_ ? host_->macroConverter() : nullptr;
    if (!conv) return;
    // Each snap reads only its own macro's ratios: macro by macro gives what step by step would.
    for (int k = i >= 0 ? i : 0; k < (i >= 0 ? i + 1 : count()); ++k) {
        Macro& m = *macros_[static_cast<size_t>(k)];
        if (m.type != kMacroKindSnapToRatio) continue;
        const SnapSettings settings(m, *conv);
        for (int step = 0; step < n && step < kMaxMacroSteps; ++step) {
            if (!steps.test(static_cast<size_t>(step)) || step >= static_cast<int>(m.snappedRatios.size())) continue;
            Ratio allowed;
            allowed.clear();
            if (n > 0 && step != n - 1 && static_cast<int>(m.snappedRatios.size()) == n)
                allowed = m.snappedRatios[static_cast<size_t>(n - 1)];
            snapOne(m, settings, st, step, multiplierAt(multipliers, step + 1), allowed);
        }
    }
}

void Macros::resnapAllSteps(int i, const Multipliers* multipliers) {
    if (i >= count()) return;
    const macroeval::ActiveSteps st(host_);
    const int n = st.n;
    const auto conv = host_ ? host_->macroConverter() : nullptr;
    for (int k = 0; k < count(); ++k) {
        if (i >= 0 && k != i) continue;
        Macro& m = *macros_[static_cast<size_t>(k)];
        if (m.bypass || m.type != kMacroKindSnapToRatio) {
            m.snappedRatios.clear();
            continue;
        }
        m.snappedRatios.resize(static_cast<size_t>(std::max(n, 0)), Ratio{1.0, 1.0});
        if (!conv) continue;
        const SnapSettings settings(m, *conv);
        Ratio allowed;
        allowed.clear();
        for (int j = n - 1; j >= 0; --j) {
            snapOne(m, settings, st, j, multiplierAt(multipliers, j + 1), allowed);
            if (j == n - 1) allowed = m.snappedRatios[static_cast<size_t>(n - 1)];
        }
    }
}

} // namespace zirade
