// Re-snapping the steps of Snap to ratio macros to simple ratios. Runs on the
// thread that computes the tuning; each snap holds the active scale's lock.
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

// Snaps step `step` of the active scale, times g, for one macro.
void snapOne(Macro& m, MacroHost* host, int step, double g, const Ratio& allowed) {
    if (!host) return;
    auto conv = host->macroConverter();
    ScaleRef ref = host->macroActiveScale();
    if (!conv || !ref) return;
    const double bound = conv->unitsPerPeriod * std::log(m.convertError.value()) / std::log(conv->periodRatio);
    const PrimeRows rows = snapRows(m);
    auto s = ref.lock();
    const double value = s->stepValue(step) * g;
    double num = value, den = 1.0;
    if (snapToRatio(value, m.primeLimit, bound, m.tenneyHeight, m.compoundLimit, *conv, num, den, rows, allowed,
                    false, kSnapTimeCapMs) == SnapResult::Unchanged) {
        num = value;
        den = 1.0;
    }
    m.snappedRatios[static_cast<size_t>(step)] = Ratio{num, den};
}

} // namespace

void Macros::resnapStep(int step, int i, const Multipliers* multipliers) {
    if (countOfKind(kMacroKindSnapToRatio) == 0 || i >= count()) return;
    const macroeval::ActiveSteps st(host_);
    const int n = st.n;
    if (step < 0 || step >= n) return;
    for (int k = 0; k < count(); ++k) {
        if (i >= 0 && k != i) continue;
        Macro& m = *macros_[static_cast<size_t>(k)];
        if (m.type != kMacroKindSnapToRatio || step >= static_cast<int>(m.snappedRatios.size())) continue;
        Ratio allowed;
        allowed.clear();
        if (n > 0 && step != n - 1 && static_cast<int>(m.snappedRatios.size()) == n)
            allowed = m.snappedRatios[static_cast<size_t>(n - 1)];
        snapOne(m, host_, step, multiplierAt(multipliers, step + 1), allowed);
    }
}

void Macros::resnapAllSteps(int i, const Multipliers* multipliers) {
    if (i >= count()) return;
    const macroeval::ActiveSteps st(host_);
    const int n = st.n;
    for (int k = 0; k < count(); ++k) {
        if (i >= 0 && k != i) continue;
        Macro& m = *macros_[static_cast<size_t>(k)];
        if (m.bypass || m.type != kMacroKindSnapToRatio) {
            m.snappedRatios.clear();
            continue;
        }
        m.snappedRatios.resize(static_cast<size_t>(std::max(n, 0)), Ratio{1.0, 1.0});
        Ratio allowed;
        allowed.clear();
        for (int j = n - 1; j >= 0; --j) {
            snapOne(m, host_, j, multiplierAt(multipliers, j + 1), allowed);
            if (j == n - 1) allowed = m.snappedRatios[static_cast<size_t>(n - 1)];
        }
    }
}

} // namespace zirade
