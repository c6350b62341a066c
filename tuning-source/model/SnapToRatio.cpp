#include "tuning-source/model/SnapToRatio.h"

#include "Libraries/Utils/Alerts.h"

#include <algorithm>
#include <array>
#include <bit>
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
// Passing over a denominator costs up to a division per prime it is tested
// against; the clock is read after about this many divisions, and after at
// most 1024 pass-overs.
constexpr unsigned kDivisionsPerClockRead = 4096;
constexpr unsigned kMaxPassOversPerClockRead = 1024;
// Trial divisions smallestPrimeFactor may make before it turns to its
// primality test.
constexpr unsigned kSmallestFactorDivisions = 500;

// The smaller of the smallest prime factors of a and b. 1 has no prime
// factors, so it passes every lower bound: UINT64_MAX when neither has one.
uint64_t smallestPrimeFactorOfPair(uint64_t a, uint64_t b) {
    const auto smallest = [](uint64_t n) { return n <= 1 ? UINT64_MAX : smallestPrimeFactor(n); };
    return std::min(smallest(a), smallest(b));
}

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

    // Measured on the monotonic clock to the nanosecond. Reading the clock
    // costs about as much as testing a denominator, so it is read once per
    // chunk of work (about kDivisionsPerClockRead divisions), never per
    // denominator; the first read, a chunk in, starts the cap. Most searches
    // end within their first chunk and never read the clock; a search that
    // cannot succeed ends just after cap plus one chunk.
    const auto cap = std::chrono::milliseconds(timeCapMs);
    std::chrono::steady_clock::time_point start;
    bool started = false;
    auto timeUp = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!started) {
            started = true;
            start = now;
        }
        return now - start > cap;
    };
    const unsigned passOverCost = static_cast<unsigned>(L - 1) + (P0 > 2 ? kSmallestFactorDivisions : 0) +
                                  (haveRows ? static_cast<unsigned>(L - i0 + 1) : 0);
    const unsigned clockEvery =
        std::clamp(kDivisionsPerClockRead / std::max(passOverCost, 1u), 1u, kMaxPassOversPerClockRead);
    // A numerator test costs a pass-over's divisions, and two factorizations
    // over the prime table when rows or a compound limit take part.
    const unsigned numeratorCost = (haveRows || compound.active) ? 3 : 1;
    unsigned sinceClock = 0; // work since the last clock read, in pass-overs
    auto chunkDone = [&](unsigned work) {
        sinceClock += work;
        if (sinceClock < clockEvery)
            return false;
        sinceClock = 0;
        return timeUp();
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
    double foundNum = 0, foundDen = 0;
    for (uint64_t w = std::max<uint64_t>(2, P0);; w += wStep) {
        const bool passOver = (P0 > 2 && smallestPrimeFactor(w) < P0) || (w > P && largestPrimeFactorUpTo(w, P) > P) ||
                              hasDisabledPrimeFactor(w, i0, L, rows);
        if (passOver) {
            if (chunkDone(1))
                return fail();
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
            if (chunkDone(numeratorCost))
                return fail();
        }
        if (found) {
            foundNum = n;
            foundDen = wd;
            break;
        }
        if (chunkDone(1))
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

namespace {

// One stretch of the expansion: the pairs (l h1 + h0)/(l k1 + k0) for l from
// first to last. Below the term they are the semiconvergents, at it the
// convergent; their values move monotonically with l.
struct ExpansionRun {
    double h0, k0, h1, k1;
    double first, last;
    double num(double l) const { return l * h1 + h0; }
    double den(double l) const { return l * k1 + k0; }
};

bool tooBig(double h, double k) { return k > kTwoPow20 || h > kTwoPow64; }

// Visits the runs of value's expansion in order. Numerators and denominators
// only grow along a run, so the first pair that is too big ends the expansion
// and is found by bisection.
template <typename Visit>
void forEachExpansionRun(double value, Visit&& visit) {
    if (!std::isfinite(value))
        return;
    std::array<double, 15> terms{};
    size_t count = 0;
    double x = value;
    while (count < terms.size()) {
        const double f = std::floor(x);
        if (f < INT32_MIN || f > INT32_MAX)
            break;
        const int32_t a = static_cast<int32_t>(f);
        terms[count++] = a;
        x -= a;
        if (x <= kTwoPowMinus20)
            break;
        x = 1.0 / x;
    }
    double h0 = 0, k0 = 1, h1 = 1, k1 = 0; // seeds 0/1 and 1/0
    for (size_t idx = 0; idx < count; ++idx) {
        const double a = terms[idx];
        ExpansionRun run{h0, k0, h1, k1, idx >= 1 ? 1.0 : a, a};
        const bool ends = tooBig(run.num(a), run.den(a));
        if (ends) {
            if (idx == 0 || tooBig(run.num(1), run.den(1))) {
                run.last = 0;
            } else {
                double fits = 1, big = a;
                while (big - fits > 1) {
                    const double mid = std::floor((fits + big) / 2);
                    (tooBig(run.num(mid), run.den(mid)) ? big : fits) = mid;
                }
                run.last = fits;
            }
        }
        if (run.last >= run.first)
            visit(run);
        if (ends)
            return;
        const double h = run.num(a), k = run.den(a);
        h0 = h1;
        k0 = k1;
        h1 = h;
        k1 = k;
    }
}

uint64_t mulMod(uint64_t a, uint64_t b, uint64_t m) {
    if (m <= UINT32_MAX)
        return a * b % m;
    return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

// a^-1 mod m for a coprime to m (m below 2^62).
uint64_t inverseMod(uint64_t a, uint64_t m) {
    int64_t t0 = 0, t1 = 1;
    int64_t r0 = static_cast<int64_t>(m), r1 = static_cast<int64_t>(a % m);
    while (r1 != 0) {
        const int64_t q = r0 / r1;
        const int64_t r = r0 - q * r1;
        r0 = r1;
        r1 = r;
        const int64_t t = t0 - q * t1;
        t0 = t1;
        t1 = t;
    }
    return static_cast<uint64_t>(t0 < 0 ? t0 + static_cast<int64_t>(m) : t0);
}

// A prime power q = p^j and the residue of the indices i with q | base + i step.
struct SievePower {
    uint64_t modulus;
    uint64_t residue;
    float log2Prime;
    uint16_t prime; // set on the first power only
};

// The powers of the primes up to limit (below 2^16) that divide some value
// base + i step with i below count, primes ascending; false when a prime
// divides both base and step.
bool sievePowers(uint64_t base, uint64_t step, uint64_t count, uint64_t limit, std::vector<SievePower>& out) {
    out.clear();
    const uint64_t largest = base + (count - 1) * step;
    for (int i = 2; i < kPrimeTableSize; ++i) {
        const uint64_t p = static_cast<uint64_t>(primeTable[i]);
        if (p > limit || p > largest)
            break;
        if (step % p == 0) {
            if (base % p == 0)
                return false;
            continue; // p divides none of them
        }
        uint64_t top = p;
        while (top <= largest / p)
            top *= p;
        const uint64_t inverse = inverseMod(step % top, top);
        const float lp = std::log2(static_cast<float>(p));
        for (uint64_t q = p;; q *= p) {
            const uint64_t residue = mulMod((q - base % q) % q, inverse % q, q);
            if (q < count || residue < count)
                out.push_back({q, residue, lp, q == p ? static_cast<uint16_t>(p) : uint16_t(0)});
            if (q == top)
                break;
        }
    }
    return true;
}

constexpr uint64_t kSieveBlock = 4096;
// Stretches of a run at least this long are narrowed before the pairs are
// tested one by one.
constexpr double kNarrowFrom = 256;

// What the sieve learns of one value: the logs of its prime powers up to the
// limit, and its smallest and largest prime factor among them.
struct SieveBlock {
    explicit SieveBlock(uint64_t size) : log2Sum(size), smallest(size), largest(size) {}
    std::vector<float> log2Sum;
    std::vector<uint16_t> smallest;
    std::vector<uint16_t> largest;

    void fill(const std::vector<SievePower>& powers, uint64_t from, uint64_t n) {
        std::fill_n(log2Sum.begin(), n, 0.0f);
        std::fill_n(smallest.begin(), n, uint16_t(0));
        for (const SievePower& s : powers) {
            uint64_t i = s.residue >= from ? s.residue - from : (s.modulus - (from - s.residue) % s.modulus) % s.modulus;
            if (s.prime) {
                for (; i < n; i += s.modulus) {
                    log2Sum[i] += s.log2Prime;
                    if (!smallest[i])
                        smallest[i] = s.prime;
                    largest[i] = s.prime;
                }
            } else {
                for (; i < n; i += s.modulus)
                    log2Sum[i] += s.log2Prime;
            }
        }
    }
    // A value free of primes above the limit has logs adding up to its log2;
    // any other falls short by the log2 of a prime above the limit, at least
    // log2 3. Its factors are then known: 1 for the value 1.
    bool smooth(uint64_t i, uint64_t value) const {
        return log2Sum[i] >= static_cast<float>(std::bit_width(value) - 1) - 0.01f;
    }
    // A value without prime factors (1) has no smallest one: it passes any lower bound.
    uint64_t smallestFactor(uint64_t i) const { return smallest[i] ? smallest[i] : UINT64_MAX; }
    uint64_t largestFactor(uint64_t i) const { return smallest[i] ? largest[i] : 1; }
};

// The numbers from low to high free of primes above limit, ascending; false
// when more than cap numbers up to high are free of them.
bool smoothNumbers(uint64_t low, uint64_t high, uint64_t limit, size_t cap, std::vector<uint64_t>& out) {
    out.clear();
    // Each number is made once: extended only by primes at or above its largest.
    struct Frame {
        uint64_t value;
        int index;
    };
    std::vector<Frame> stack{{1, 2}};
    size_t made = 0;
    while (!stack.empty()) {
        const Frame f = stack.back();
        stack.pop_back();
        if (++made > cap)
            return false;
        if (f.value >= low)
            out.push_back(f.value);
        for (int i = f.index; i < kPrimeTableSize; ++i) {
            const uint64_t p = static_cast<uint64_t>(primeTable[i]);
            if (p > limit || f.value > high / p)
                break;
            stack.push_back({f.value * p, i});
        }
    }
    std::sort(out.begin(), out.end());
    return true;
}

// The factors of a pair found by the sieve.
struct PairFactors {
    uint64_t largest;  // the larger of the two largest prime factors
    uint64_t smallest; // the smaller of the two smallest prime factors
};

// Calls visit(i, factors) in order for every i below count at which both
// progressions base + i step are free of primes above limit; all other i
// cannot be. False when the sieve does not apply and the caller must test
// every i.
template <typename Visit>
bool forEachSmoothPair(uint64_t numBase, uint64_t numStep, uint64_t denBase, uint64_t denStep, uint64_t count,
                       uint64_t limit, Visit&& visit) {
    if (limit > UINT16_MAX)
        return false;
    std::vector<SievePower> numPowers, denPowers;
    if (!sievePowers(numBase, numStep, count, limit, numPowers) ||
        !sievePowers(denBase, denStep, count, limit, denPowers))
        return false;
    SieveBlock num(std::min(kSieveBlock, count)), den(std::min(kSieveBlock, count));
    for (uint64_t from = 0; from < count; from += kSieveBlock) {
        const uint64_t n = std::min(kSieveBlock, count - from);
        den.fill(denPowers, from, n);
        num.fill(numPowers, from, n);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t k = from + i;
            if (den.smooth(i, denBase + k * denStep) && num.smooth(i, numBase + k * numStep))
                visit(k, PairFactors{std::max(num.largestFactor(i), den.largestFactor(i)),
                                     std::min(num.smallestFactor(i), den.smallestFactor(i))});
        }
    }
    return true;
}

} // namespace

std::vector<std::pair<double, double>> continuedFraction(double value) {
    std::vector<std::pair<double, double>> out;
    forEachExpansionRun(value, [&](const ExpansionRun& run) {
        for (double l = run.first; l <= run.last; ++l)
            out.emplace_back(run.num(l), run.den(l));
    });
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

    auto errorOf = [&](double m, double d) {
        return std::fabs(std::log((m / d) / v)) * convert.unitsPerPeriod / std::log(convert.periodRatio);
    };
    // The error bound and the prime rules, in that order. Factors the sieve
    // found need not be found again.
    auto consider = [&](double m, double d, const PairFactors* known = nullptr) {
        if (m / d == v)
            return;
        const double e = errorOf(m, d);
        if (e > maxError)
            return;
        const uint64_t mu = toU64(m), du = toU64(d);
        if (mu == 0 || du == 0)
            return;
        const uint64_t C =
            known ? known->largest : std::max(largestPrimeFactorUpTo(mu, P), largestPrimeFactorUpTo(du, P));
        if (C > P)
            return;
        if ((known ? known->smallest : smallestPrimeFactorOfPair(mu, du)) < P0)
            return;
        double T = 0;
        if (tenneyLimit != 0) {
            T = log2OfProduct(du, mu);
            if (std::isinf(T) || T > tenneyLimit)
                return;
        }
        if (!rows.empty() || compound.active) {
            const PrimeFactors mf = factorizeOverPrimeTable(mu);
            const PrimeFactors df = factorizeOverPrimeTable(du);
            if (!rows.empty() && (hasDisabledPrimeFactor(mu, i0, L, rows) || hasDisabledPrimeFactor(du, i0, L, rows) ||
                                  !exponentsWithinRanges(i0, L, mf, df, rows)))
                return;
            if (compound.active && compoundCountOf(mf, df, compound) > compoundLimit)
                return;
        }
        out.push_back({m, d, static_cast<int64_t>(C), e, T});
    };

    // Every l of [first, last] in order. Only pairs free of primes above P can
    // pass the prime rules, so a long stretch is narrowed to those first: by
    // listing the denominators free of them when there are few, else by a
    // sieve over both progressions.
    std::vector<uint64_t> smoothDenominators;
    auto considerRange = [&](const ExpansionRun& run, double first, double last) {
        const double count = last - first + 1;
        if (count >= kNarrowFrom && run.num(last) < 0x1p53 && run.h0 >= 0 && run.h1 >= 0 && run.k1 >= 1) {
            const uint64_t denFirst = toU64(run.den(first)), denStep = toU64(run.k1);
            if (smoothNumbers(denFirst, toU64(run.den(last)), P, toU64(count) / 8, smoothDenominators)) {
                for (const uint64_t d : smoothDenominators) {
                    if ((d - denFirst) % denStep)
                        continue;
                    const double l = first + static_cast<double>((d - denFirst) / denStep);
                    consider(run.num(l), run.den(l));
                }
                return;
            }
            const bool sieved = forEachSmoothPair(
                toU64(run.num(first)), toU64(run.h1), denFirst, denStep, toU64(count), P,
                [&](uint64_t i, const PairFactors& factors) {
                    const double l = first + static_cast<double>(i);
                    consider(run.num(l), run.den(l), &factors);
                });
            if (sieved)
                return;
        }
        for (double l = first; l <= last; ++l)
            consider(run.num(l), run.den(l));
    };

    // The pairs of a run within the error bound. A run's values move one way,
    // so they lie on one side of v, then possibly on v, then on the other;
    // on each side the error changes monotonically and the pairs within the
    // bound form one stretch, found by bisection.
    auto within = [&](const ExpansionRun& run, double l) {
        const double m = run.num(l), d = run.den(l);
        return m / d != v && !(errorOf(m, d) > maxError);
    };
    auto side = [&](const ExpansionRun& run, double l) {
        const double q = run.num(l) / run.den(l);
        return q < v ? -1 : (q > v ? 1 : 0);
    };
    // First l in (lo, hi] for which pred is true, pred(lo) false and pred
    // monotone; hi + 1 when there is none.
    auto firstTrue = [](double lo, double hi, auto&& pred) {
        if (!pred(hi))
            return hi + 1;
        while (hi - lo > 1) {
            const double mid = std::floor((lo + hi) / 2);
            (pred(mid) ? hi : lo) = mid;
        }
        return hi;
    };
    auto considerSide = [&](const ExpansionRun& run, double first, double last) {
        const bool atFirst = within(run, first), atLast = within(run, last);
        if (atFirst && atLast) {
            considerRange(run, first, last);
        } else if (atFirst) {
            const double end = firstTrue(first, last, [&](double l) { return !within(run, l); });
            considerRange(run, first, end - 1);
        } else if (atLast) {
            considerRange(run, firstTrue(first, last, [&](double l) { return within(run, l); }), last);
        }
    };

    constexpr double kLinearBelow = 16;
    forEachExpansionRun(v, [&](const ExpansionRun& run) {
        if (run.last - run.first + 1 < kLinearBelow) {
            for (double l = run.first; l <= run.last; ++l)
                consider(run.num(l), run.den(l));
            return;
        }
        double from = run.first;
        while (from <= run.last) {
            const int s = side(run, from);
            const double next = firstTrue(from, run.last, [&](double l) { return side(run, l) != s; });
            if (s != 0)
                considerSide(run, from, next - 1);
            from = next;
        }
    });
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
