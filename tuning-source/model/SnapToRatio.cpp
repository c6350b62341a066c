#include "tuning-source/model/SnapToRatio.h"

#include "Libraries/Utils/Alerts.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

namespace zirade {

namespace {

constexpr double kTwoPow20 = 1048576.0;
constexpr double kTwoPowMinus20 = 1.0 / 1048576.0;
// Clock reads on the pass-over path happen at least this often.
constexpr unsigned kClockEvery = 1024;

uint64_t toU64(double x) {
    if (!(x >= 0))
        return 0;
    if (x >= kTwoPow64)
        return UINT64_MAX;
    return static_cast<uint64_t>(x);
}

struct CompoundRule {
    bool active = false;
    PrimeFactors factors;
};

CompoundRule compoundRuleFor(int compoundLimit, const Ratio& compound) {
    CompoundRule rule;
    if (compoundLimit != 0 && compound.isSet() && compound.isIntegral() && compound.value() != 1.0 &&
        compound.num >= 1 && compound.den >= 1 && compound.num < kTwoPow64 && compound.den < kTwoPow64) {
        rule.active = true;
        rule.factors = ratioPrimeFactors(toU64(compound.num), toU64(compound.den));
    }
    return rule;
}

int compoundCountOf(const PrimeFactors& num, const PrimeFactors& den, const CompoundRule& rule) {
    PrimeFactors x = subtractPrimeFactors(num, den);
    removeCompoundPowers(x, rule.factors);
    return compoundCount(x);
}

void queueAlert(const std::string& text) {
    Alerts::instance().add(kSnapAlertCaption, text);
}

} // namespace

std::string snapFailureText(double value) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(3);
    s << "Couldn't snap to ratio " << value
      << " using snap contraints.\nTry adjusting these parameters in Setup.";
    return s.str();
}

SnapResult snapToRatio(double value, int primeLimitIndex, double maxError, double tenneyLimit,
                       int compoundLimit, const LIMConvert& convert, double& outNum, double& outDen,
                       PrimeRows rows, const Ratio& compoundRatio, bool showAlert, int timeCapMs) {
    const double v = value;
    if (!std::isfinite(v))
        return SnapResult::Unchanged;
    if (v == 1.0) {
        outNum = 1.0;
        outDen = 1.0;
        return SnapResult::Snapped;
    }
    if (v <= kTwoPowMinus20) {
        outNum = 1.0;
        outDen = kTwoPow20;
        return SnapResult::Snapped;
    }
    if (v >= kTwoPow20) {
        outNum = kTwoPow20;
        outDen = 1.0;
        return SnapResult::Snapped;
    }
    const int L = primeLimitIndex;
    if (L < 0 || L >= kPrimeTableSize)
        return SnapResult::Unchanged;
    const int i0 = firstEnabledPrimeIndex(rows, L);
    if (i0 > L)
        return SnapResult::Unchanged;
    const uint64_t P = static_cast<uint64_t>(primeTable[L]);
    const uint64_t P0 = static_cast<uint64_t>(primeTable[i0]);
    const bool haveRows = !rows.empty();
    const CompoundRule compound = compoundRuleFor(compoundLimit, compoundRatio);
    const double tol = std::pow(convert.periodRatio, maxError / convert.unitsPerPeriod);

    const auto start = std::chrono::steady_clock::now();
    auto timeUp = [&] {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        return elapsed.count() > timeCapMs;
    };
    auto fail = [&] {
        if (showAlert)
            queueAlert(snapFailureText(v));
        outNum = v;
        outDen = 1.0;
        return SnapResult::Failed;
    };

    auto rejectNumerator = [&](uint64_t n, uint64_t w) {
        if (P0 > 2 && smallestPrimeFactor(n) < P0)
            return true;
        if (largestPrimeFactorUpTo(n, P) > P)
            return true;
        if (hasDisabledPrimeFactor(n, i0, L, rows))
            return true;
        if (!haveRows && !compound.active)
            return false;
        const PrimeFactors nf = factorizeOverPrimeTable(n);
        const PrimeFactors wf = factorizeOverPrimeTable(w);
        if (haveRows && !exponentsWithinRanges(i0, L, nf, wf, rows))
            return true;
        if (compound.active && compoundCountOf(nf, wf, compound) > compoundLimit)
            return true;
        return false;
    };

    const uint64_t wStep = P0 > 2 ? 2 : 1;
    unsigned sinceClock = 0;
    double foundNum = 0, foundDen = 0;
    for (uint64_t w = std::max<uint64_t>(2, P0);; w += wStep) {
        const bool passOver = (P0 > 2 && smallestPrimeFactor(w) < P0) || (w > P && largestPrimeFactorUpTo(w, P) > P) ||
                              hasDisabledPrimeFactor(w, i0, L, rows);
        if (passOver) {
            if (++sinceClock >= kClockEvery) {
                sinceClock = 0;
                if (timeUp())
                    return fail();
            }
            continue;
        }
        const double wd = static_cast<double>(w);
        const double t = v * wd;
        double n = std::max(1.0, std::round(t));
        bool up = t > n;
        bool found = false;
        for (double s = 1;; ++s) {
            if (n <= 1) {
                found = true;
                break;
            }
            if (std::max(n, t) / std::min(n, t) > tol)
                break;
            if (!rejectNumerator(toU64(n), w)) {
                found = true;
                break;
            }
            n = up ? n + s : n - s;
            up = !up;
            sinceClock = 0;
            if (timeUp())
                return fail();
        }
        if (found) {
            foundNum = n;
            foundDen = wd;
            break;
        }
        sinceClock = 0;
        if (timeUp())
            return fail();
    }

    reduceRatio(foundNum, foundDen);
    if (tenneyLimit > 0) {
        const double h = log2OfProduct(toU64(foundNum), toU64(foundDen));
        if (std::isinf(h) || h > tenneyLimit)
            return fail();
    }
    outNum = foundNum;
    outDen = foundDen;
    return SnapResult::Snapped;
}

std::vector<std::pair<double, double>> continuedFraction(double value) {
    std::vector<std::pair<double, double>> out;
    if (!std::isfinite(value))
        return out;
    std::vector<double> terms;
    double x = value;
    for (int k = 0; k < 15; ++k) {
        const double f = std::floor(x);
        if (f < INT32_MIN || f > INT32_MAX)
            break;
        const int32_t a = static_cast<int32_t>(f);
        terms.push_back(a);
        x -= a;
        if (x <= kTwoPowMinus20)
            break;
        x = 1.0 / x;
    }
    auto tooBig = [](double h, double k) { return k > kTwoPow20 || h > kTwoPow64; };
    double h0 = 0, k0 = 1, h1 = 1, k1 = 0; // seeds 0/1 and 1/0
    for (size_t idx = 0; idx < terms.size(); ++idx) {
        const double a = terms[idx];
        if (idx >= 1) {
            for (double l = 1; l <= a - 1; ++l) {
                const double h = l * h1 + h0, k = l * k1 + k0;
                if (tooBig(h, k))
                    break;
                out.emplace_back(h, k);
            }
        }
        const double h = a * h1 + h0, k = a * k1 + k0;
        if (tooBig(h, k))
            break;
        out.emplace_back(h, k);
        h0 = h1;
        k0 = k1;
        h1 = h;
        k1 = k;
    }
    return out;
}

std::vector<RatioApproximation> findRatioApproximations(double value, int primeLimitIndex,
                                                        double maxError, double tenneyLimit,
                                                        int compoundLimit, const LIMConvert& convert,
                                                        PrimeRows rows, const Ratio& compoundRatio) {
    std::vector<RatioApproximation> out;
    const double v = value;
    const int L = primeLimitIndex;
    // Outside the ratio range the factor searches would not be bounded.
    if (!std::isfinite(v) || v < kTwoPowMinus20 || v > kTwoPow20 || L < 0 || L >= kPrimeTableSize)
        return out;
    const uint64_t P = static_cast<uint64_t>(primeTable[L]);
    const int i0 = firstEnabledPrimeIndex(rows, L);
    const uint64_t P0 = i0 <= L ? static_cast<uint64_t>(primeTable[i0]) : 2;
    const CompoundRule compound = compoundRuleFor(compoundLimit, compoundRatio);

    for (const auto& [m, d] : continuedFraction(v)) {
        if (m / d == v)
            continue;
        const double e = std::fabs(std::log((m / d) / v)) * convert.unitsPerPeriod / std::log(convert.periodRatio);
        if (e > maxError)
            continue;
        const uint64_t mu = toU64(m), du = toU64(d);
        if (mu == 0 || du == 0)
            continue;
        const uint64_t C = std::max(largestPrimeFactorUpTo(mu, P), largestPrimeFactorUpTo(du, P));
        if (C > P)
            continue;
        if (std::min(smallestPrimeFactor(mu), smallestPrimeFactor(du)) < P0)
            continue;
        double T = 0;
        if (tenneyLimit != 0) {
            T = log2OfProduct(du, mu);
            if (std::isinf(T) || T > tenneyLimit)
                continue;
        }
        if (!rows.empty() || compound.active) {
            const PrimeFactors mf = factorizeOverPrimeTable(mu);
            const PrimeFactors df = factorizeOverPrimeTable(du);
            if (!rows.empty() && (hasDisabledPrimeFactor(mu, i0, L, rows) || hasDisabledPrimeFactor(du, i0, L, rows) ||
                                  !exponentsWithinRanges(i0, L, mf, df, rows)))
                continue;
            if (compound.active && compoundCountOf(mf, df, compound) > compoundLimit)
                continue;
        }
        out.push_back({m, d, static_cast<int64_t>(C), e, T});
    }
    return out;
}

std::string RatioApproximation::toString() const {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << num << "/" << den << " (Prime limit=" << primeLimit << ", Error=";
    s.precision(3);
    s << error << ")";
    return s.str();
}

Ratio parseRatio(const char* text) {
    if (!text)
        return Ratio(1.0, 1.0);
    const double num = static_cast<double>(std::strtoll(text, nullptr, 10));
    double den = 1.0;
    if (const char* slash = std::strchr(text, '/'))
        den = static_cast<double>(std::strtoll(slash + 1, nullptr, 10));
    return Ratio(num, den);
}

} // namespace zirade
