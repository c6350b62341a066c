/*
 * Works out statistics of a scale on a worker thread: how varied its intervals are, their
 * propriety, the prime limit and a set of generators. A job is a copy of the scale's ratios;
 * posting one replaces a job still waiting and raises newerJob_, at which the running job gives
 * up. runJob first fills the interval table, then keeps the generators the job brought along or
 * hands over to Analysis. Analysis factorises whole-number ratios into primes, and otherwise looks
 * for interval sizes whose sums give the scale's degrees. Results sit behind resultsMutex_, held
 * for a whole job, so getters try the lock and return a fixed value when it is taken.
 */
#include "tuning-source/model/ScaleStats.h"

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/ScaleDefinition.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zirade {

namespace {

constexpr double kTol = 0.01;         // cents
// Difference in ratio value, not in cents, below which two ratios count as equal.
constexpr double kSame = 1e-6;
// Highest count of one interval size within a degree.
constexpr int kMaxCount = 10000;
// Milliseconds a counting pass may take before it is retried with smaller limits.
constexpr int kPassMs = 1000;

// The exact test also matches parts whose quotients can't be compared; the value test matches
// different spellings, such as 3/2 and 1.5/1.
bool sameRatio(const Ratio& a, const Ratio& b) {
    return (a.num == b.num && a.den == b.den) || std::fabs(a.value() - b.value()) < kSame;
}

// Trims the rounding error that repeated subtraction of cents would build up.
double round6(double x) { return std::round(x * 1000000.0) / 1000000.0; }

// Whether x is a multiple of size s; m receives round(x / s).
bool isMultiple(double x, double s, int& m) {
    // The larger is divided by the smaller, so an s above x would be tested the wrong way round;
    // callers pass sizes that exceed x by no more than the tolerance.
    const double big = std::max(x, s), small = std::min(x, s);
    if (!(small > 0))
        return false;
    const double r = std::fmod(big, small);
    m = static_cast<int>(std::lround(x / s));
    // A near multiple leaves a remainder close to 0 or close to s: against 100, both 700.001 and
    // 699.995 pass, and m is 7 for each.
    return r < kTol || std::fabs(r - s) < kTol;
}

Ratio product(const Ratio& a, const Ratio& b) {
    // Reducing after each step keeps the parts small while fold multiplies by the period again and
    // again.
    double n = a.num * b.num, d = a.den * b.den;
    reduceRatio(n, d);
    return Ratio(n, d);
}

Ratio quotient(const Ratio& a, const Ratio& b) {
    double n = a.num * b.den, d = a.den * b.num;
    reduceRatio(n, d);
    return Ratio(n, d);
}

// Dense factorisation: (2, e) first, then every odd prime up to the cofactor's root.
// A factor above the table gives the marker (-1, 0).
std::vector<PrimeFactor> factorizeInteger(uint64_t n) {
    std::vector<PrimeFactor> out;
    // 0 and 1 give an empty list, which leaves the largest prime of a 1/1 at 1.
    if (n <= 1)
        return out;
    int e = 0;
    while (n % 2 == 0) {
        n /= 2;
        ++e;
    }
    out.push_back({2, e});
    // Comparing d with n / d avoids the overflow d * d could have. Primes that don't divide n are
    // listed with exponent 0: 49 gives (2, 0), (3, 0), (5, 0), (7, 2).
    for (uint64_t d = 3; d <= n / d; d += 2) {
        if (smallestPrimeFactor(d) != d)
            continue;
        if (d > 9973)
            return {{-1, 0}};
        e = 0;
        while (n % d == 0) {
            n /= d;
            ++e;
        }
        out.push_back({static_cast<int32_t>(d), e});
    }
    // What is left has no divisor up to its root, so it is itself prime: 15 leaves 5 once 3 is
    // divided out.
    if (n >= 3) {
        if (n > 9973)
            return {{-1, 0}};
        out.push_back({static_cast<int32_t>(n), 1});
    }
    return out;
}

// Searches from index 2, where the primes begin. Anything else, 1 included, gives -1.
int tableIndex(int32_t prime) {
    const auto it = std::lower_bound(primeTable.begin() + 2, primeTable.end(), prime);
    return it != primeTable.end() && *it == prime ? static_cast<int>(it - primeTable.begin()) : -1;
}

// Exponents by table index (index 2 is prime 2); numerator added, denominator subtracted.
struct Exponents {
    std::vector<int> e;
    int largestPrime = 1;

    // Adds one side of a ratio: 3/2 merged with signs 1 and -1 has exponent -1 at 2 and 1 at 3.
    // Callers drop the record when this returns false.
    bool merge(uint64_t n, int sign) {
        for (const PrimeFactor& f : factorizeInteger(n)) {
            if (f.prime < 0)
                return false;
            const int idx = tableIndex(f.prime);
            if (idx < 0)
                return false;
            if (static_cast<int>(e.size()) <= idx)
                e.resize(static_cast<size_t>(idx) + 1, 0);
            e[static_cast<size_t>(idx)] += sign * f.exponent;
            largestPrime = std::max(largestPrime, f.prime);
        }
        return true;
    }
    // The vector is just as long as its highest prime needed, so indexes past its end read as
    // exponent 0.
    int at(int idx) const { return idx < static_cast<int>(e.size()) ? e[static_cast<size_t>(idx)] : 0; }
};

// Must hold before the parts are cast to uint64_t: a double outside that range has no defined
// conversion.
bool wholeParts(const Ratio& r) {
    return r.isIntegral() && r.num >= 1 && r.den >= 1 && r.num < kTwoPow64 && r.den < kTwoPow64;
}

// Prime limit by the dense factorisation; -1 without one.
int primeLimitOf(const Ratio& r) {
    if (!wholeParts(r))
        return -1;
    Exponents x;
    if (!x.merge(static_cast<uint64_t>(r.num), 1) || !x.merge(static_cast<uint64_t>(r.den), -1))
        return -1;
    return x.largestPrime;
}

// A generator's prime limit: -1 below 2; a factor above the table also turns the ratio into its value.
int generatorPrime(Ratio& g) {
    if (!wholeParts(g))
        return -1;
    Exponents x;
    // With a prime beyond the table the fraction is given up for its decimal value over 1, so g
    // can differ from what was passed in.
    if (!x.merge(static_cast<uint64_t>(g.num), 1) || !x.merge(static_cast<uint64_t>(g.den), -1)) {
        g = Ratio(g.value(), 1.0);
        return -1;
    }
    return x.largestPrime < 2 ? -1 : x.largestPrime;
}

// An unknown limit is kept: once -1 enters, the combined limit stays -1.
int combinePrime(int a, int b) { return (a == -1 || b == -1) ? -1 : std::max(a, b); }

struct StepRecord {
    Ratio ratio;
    // Set when the step was below 1 and its reciprocal is analysed; negateInvertedSteps turns the
    // spans back.
    bool inverted = false;
    // A step's own index with factor -1 marks the inversion. Other entries say the step is built
    // from those steps, each taken factor times.
    std::vector<std::pair<int, int>> notes; // (step index, factor)
};

// An interval with its size in cents. step is the index in steps_ it came from, or -1 for a gap
// between degrees.
struct Size {
    Ratio ratio;
    double cents = 0;
    int step = -1;
};

// Abort means the search was cut off by time or a newer job, so it says nothing about whether a
// sum exists.
enum class Search { Fail, Success, Abort };

struct Outcome {
    // While this is false, runJob leaves the previous prime limit and generators in place.
    bool complete = false;
    int primeLimit = -1;
    std::vector<GeneratorStats> generators;
};

// Working state for one job. generators sets the period and the folded steps first; the later
// stages fill degrees_, sizes_ and cand_ from them in that order.
class Analysis {
public:
    Analysis(const LIMConvert& convert, AtomicFlag* newer) : convert_(convert), newer_(newer) {}

    bool cancelled() const { return newer_ && newer_->isSet(); }
    double cents(const Ratio& r) const { return round6(convert_.ratioToUnits(r.value())); }

    // Folds, then runs the prime or interval analysis.
    Outcome generators(const StatsJob& job, bool primeSwitch) {
        // A period below 1 is analysed as its reciprocal, since fold needs a value of at least 1.
        // invert undoes this on the finished generators.
        period_ = Ratio(job.periodNum, job.periodDen);
        periodInverted_ = false;
        if (period_.num < period_.den) {
            period_ = Ratio(period_.den, period_.num);
            periodInverted_ = true;
        }
        period_.reduce();
        U_ = period_.value();
        periodPrime_ = U_ == 1.0 ? 1 : primeLimitOf(period_);
        steps_.clear();
        bool allWhole = true;
        for (size_t i = 0; i < job.steps.size(); ++i) {
            StepRecord rec;
            rec.ratio = fold(job.steps[i]);
            // Near unisons are made exactly 1/1, because isOne compares the parts and not the
            // value.
            if (sameRatio(rec.ratio, Ratio(1, 1))) {
                rec.ratio = Ratio(1, 1);
            } else if (rec.ratio.value() < 1) {
                rec.ratio.invert();
                rec.inverted = true;
                rec.notes.push_back({static_cast<int>(i), -1});
            }
            rec.ratio.reduce();
            allWhole = allWhole && wholeParts(rec.ratio);
            steps_.push_back(rec);
        }
        const bool anyStep = std::any_of(steps_.begin(), steps_.end(), [&](const StepRecord& r) { return !isOne(r); });
        if (allWhole && primeSwitch && anyStep) {
            Outcome o;
            // A prime beyond the table makes this return false, and the interval analysis takes
            // over.
            if (primeAnalysis(o))
                return o;
        }
        return intervalAnalysis();
    }

private:
    // Moves a step by whole periods into the range from 1 up to, but not including, the period.
    // With period 2, 9/4 becomes 9/8, 3/4 becomes 3/2 and 2/1 becomes 1/1.
    Ratio fold(const Ratio& step) const {
        Ratio r = step;
        if (U_ != 1.0) {
            // The guard bounds the loop when the period is barely above 1 and each round moves the
            // value very little.
            for (int guard = 0; r.value() < 1 && guard < 4096; ++guard)
                r = product(r, period_);
            for (int guard = 0; (r.value() >= U_ || std::fabs(r.value() - U_) < kSame) && guard < 4096; ++guard)
                r = quotient(r, period_);
        }
        // If the parts overflowed on the way, the unfolded step is used.
        if (!std::isfinite(r.num) || !std::isfinite(r.den) || !(r.value() > 0))
            r = step;
        return r;
    }

    bool isOne(const StepRecord& s) const { return s.ratio.num == 1 && s.ratio.den == 1; }

    // Treats each prime as a direction: steps become exponent vectors, and a prime used by some
    // step yields a generator. Steps 5/4 and 3/2 with period 2 give 3/2 with spans 0 and 1, and
    // 5/4 with spans 1 and 0.
    bool primeAnalysis(Outcome& o) {
        Exponents periodVec;
        if (U_ != 1.0 && (!periodVec.merge(static_cast<uint64_t>(period_.num), 1) ||
                          !periodVec.merge(static_cast<uint64_t>(period_.den), -1)))
            return false;
        int largest = U_ == 1.0 ? 1 : periodVec.largestPrime;
        std::vector<Exponents> vecs;
        for (const StepRecord& s : steps_) {
            if (isOne(s))
                continue;
            Exponents v;
            if (!v.merge(static_cast<uint64_t>(s.ratio.num), 1) || !v.merge(static_cast<uint64_t>(s.ratio.den), -1))
                return false;
            largest = std::max(largest, v.largestPrime);
            vecs.push_back(std::move(v));
        }
        // When nothing but 1 occurred, top is 1 and the loops starting at index 2 don't run.
        const int top = tableIndex(largest) < 0 ? 1 : tableIndex(largest);
        // The loops below write up to index top directly, so the vectors are brought to that
        // length first.
        for (Exponents& v : vecs)
            if (static_cast<int>(v.e.size()) <= top)
                v.e.resize(static_cast<size_t>(top) + 1, 0);
        if (static_cast<int>(periodVec.e.size()) <= top)
            periodVec.e.resize(static_cast<size_t>(top) + 1, 0);

        bool periodEmpty = true;
        for (int x : periodVec.e)
            periodEmpty = periodEmpty && x == 0;
        // A period of 1/1 has no exponents; covers would then hold for any vector and subtracting
        // would change nothing.
        if (!periodEmpty) {
            // Whether v holds each of the period's exponents with the same sign and at least the
            // same size, so that a whole period can be taken out.
            auto covers = [&](const Exponents& v, int sign) {
                for (int i = 2; i <= top; ++i) {
                    const int p = periodVec.at(i);
                    if (p == 0)
                        continue;
                    const int x = sign * v.at(i);
                    if (!((x > 0) == (p > 0) && x != 0 && std::abs(x) >= std::abs(p)))
                        return false;
                }
                return true;
            };
            for (Exponents& v : vecs) {
                // Takes out whole periods: with period 2, 8/5 has exponent 3 at prime 2 and ends
                // at 0, while 5/4 starts at -2 and is brought to 0 by the second loop.
                for (int guard = 0; covers(v, 1) && guard < 100000; ++guard)
                    for (int i = 2; i <= top; ++i)
                        v.e[static_cast<size_t>(i)] -= periodVec.at(i);
                for (int guard = 0; covers(v, -1) && guard < 100000; ++guard)
                    for (int i = 2; i <= top; ++i)
                        v.e[static_cast<size_t>(i)] += periodVec.at(i);
            }
        }
        o.primeLimit = largest;
        for (int i = 2; i <= top; ++i) {
            // Both start at 0, the exponent of the 1/1, so a prime that each step uses once still
            // spans 1. Exponents -1, 0 and 2 give a span of 3.
            int lo = 0, hi = 0;
            for (const Exponents& v : vecs) {
                lo = std::min(lo, v.at(i));
                hi = std::max(hi, v.at(i));
            }
            if (lo == hi)
                continue;
            const double p = primeTable[static_cast<size_t>(i)];
            // A prime equal to the period is no generator, as moving by it changes no folded step.
            if ((p == period_.num && period_.den == 1) || std::fabs(p - U_) < kSame)
                continue;
            Ratio g(p, 1);
            if (U_ != 1.0) {
                bool skip = false;
                bool byValue = false;
                double gv = p;
                // Folds the prime by the period, 5 becoming 5/4 under period 2. If the parts stop
                // being whole 64-bit numbers, folding goes on with the plain value.
                for (int guard = 0; !byValue && g.value() > U_ && guard < 4096; ++guard) {
                    g = quotient(g, period_);
                    if (!wholeParts(g)) {
                        byValue = true;
                        gv = g.value();
                    }
                }
                if (byValue) {
                    for (int guard = 0; gv > U_ && guard < 4096; ++guard)
                        gv /= U_;
                    if (std::fabs(gv - U_) < kSame)
                        skip = true;
                    g = Ratio(gv, 1);
                } else if (sameRatio(g, period_) || std::fabs(g.value() - U_) < kSame) {
                    skip = true;
                }
                if (skip)
                    continue;
            }
            GeneratorStats gen;
            gen.num = g.num;
            gen.den = g.den;
            gen.maxSpan = hi - lo;
            gen.maxPrime = static_cast<int32_t>(p);
            for (const Exponents& v : vecs)
                gen.stepSpans.push_back(v.at(i));
            o.generators.push_back(std::move(gen));
        }
        if (periodInverted_)
            for (GeneratorStats& g : o.generators)
                invert(g);
        o.complete = true;
        return true;
    }

    // The reciprocal ratio with opposite spans describes the same steps: two of 3/2 upwards equal
    // minus two of 2/3. maxSpan keeps its sign.
    static void invert(GeneratorStats& g) {
        std::swap(g.num, g.den);
        reduceRatio(g.num, g.den);
        for (int32_t& s : g.stepSpans)
            s = -s;
    }

    void negateInvertedSteps(GeneratorStats& g) const {
        for (size_t i = 0; i < steps_.size() && i < g.stepSpans.size(); ++i)
            if (steps_[i].inverted)
                g.stepSpans[i] = -g.stepSpans[i];
    }

    // g is a copy that generatorPrime may rewrite, so the parts are read after that call.
    GeneratorStats makeGenerator(Ratio g, int& prime) const {
        GeneratorStats gen;
        prime = generatorPrime(g);
        gen.num = g.num;
        gen.den = g.den;
        gen.maxPrime = prime;
        return gen;
    }

    // Used when the ratios can't be factorised or the prime method is off. Collects distinct steps
    // as degrees and the gaps between them as sizes, drops sizes that are sums of smaller ones,
    // then takes the simplest case that fits: one size, one generator per gap, or the counting
    // search.
    Outcome intervalAnalysis() {
        Outcome o;
        o.complete = true;
        std::vector<Size> cands;
        for (size_t i = 0; i < steps_.size(); ++i)
            if (!isOne(steps_[i]))
                cands.push_back({steps_[i].ratio, cents(steps_[i].ratio), static_cast<int>(i)});
        // Only unisons: the result is complete, with no generators.
        if (cands.empty())
            return o;
        // A single step other than 1/1 is its own generator with span 1.
        if (cands.size() == 1) {
            int prime = 0;
            GeneratorStats g = makeGenerator(cands[0].ratio, prime);
            g.maxSpan = 1;
            const bool firstInverted = !steps_.empty() && steps_[0].inverted;
            g.stepSpans.push_back(periodInverted_ != firstInverted ? -1 : 1);
            if (periodInverted_) {
                std::swap(g.num, g.den);
                reduceRatio(g.num, g.den);
            }
            o.primeLimit = combinePrime(periodPrime_, prime);
            o.generators.push_back(g);
            return o;
        }

        std::stable_sort(cands.begin(), cands.end(), [](const Size& a, const Size& b) { return a.ratio.value() < b.ratio.value(); });
        degrees_.clear();
        for (const Size& c : cands) {
            // A repeated pitch is noted as one times the step kept for it, and takes its span from
            // there later.
            if (!degrees_.empty() && sameRatio(c.ratio, degrees_.back().ratio)) {
                steps_[static_cast<size_t>(c.step)].notes.push_back({degrees_.back().step, 1});
                continue;
            }
            degrees_.push_back(c);
        }

        // Gaps between neighbouring degrees, the first measured from 1/1: 5/4 and 3/2 give 5/4 and
        // 6/5. Sorting afterwards puts equal gaps side by side for the removal of duplicates.
        std::vector<Ratio> raw;
        for (size_t i = 0; i < degrees_.size(); ++i)
            raw.push_back(i == 0 ? degrees_[0].ratio : quotient(degrees_[i].ratio, degrees_[i - 1].ratio));
        std::sort(raw.begin(), raw.end(), [](const Ratio& a, const Ratio& b) { return a.value() < b.value(); });
        raw.erase(uniqueRatios(raw.data(), raw.data() + raw.size()) - raw.data() + raw.begin(), raw.end());
        const RatioMultipleTest multipleOfPeriod{period_.num, period_.den, U_, kTol};
        sizes_.clear();
        for (const Ratio& r : raw)
            if (!multipleOfPeriod(r))
                sizes_.push_back({r, cents(r), -1});
        if (sizes_.empty())
            return o;

        if (sizes_.size() >= 2) {
            std::sort(sizes_.begin(), sizes_.end(), [](const Size& a, const Size& b) { return a.cents < b.cents; });
            // A sum of two or more sizes is at least twice the smallest, so smaller sizes need no
            // test. Going from the top down, erasing an entry doesn't shift those still to be
            // tested: 100, 200 and 300 reduce to 100.
            const double T = 2 * sizes_[0].cents;
            for (int i = static_cast<int>(sizes_.size()) - 1; i > 0 && sizes_[static_cast<size_t>(i)].cents >= T; --i) {
                std::vector<double> below;
                for (int j = 0; j < i; ++j)
                    below.push_back(sizes_[static_cast<size_t>(j)].cents);
                std::vector<std::pair<int, int>> rec;
                if (combination(sizes_[static_cast<size_t>(i)].cents, below, static_cast<int>(below.size()), T, rec))
                    sizes_.erase(sizes_.begin() + i);
            }
        }

        // With one size left, a step's span is its logarithm divided by that of the size, rounded:
        // 700 cents over a size of 100 gives 7.
        if (sizes_.size() == 1) {
            int prime = 0;
            GeneratorStats g = makeGenerator(sizes_[0].ratio, prime);
            const double lg = std::log(sizes_[0].ratio.value());
            int maxSpan = 0;
            for (const StepRecord& s : steps_) {
                const int span = static_cast<int>(std::lround(std::log(s.ratio.value()) / lg));
                g.stepSpans.push_back(span);
                maxSpan = std::max(maxSpan, span);
            }
            g.maxSpan = maxSpan;
            o.primeLimit = combinePrime(periodPrime_, prime);
            if (periodInverted_)
                invert(g);
            negateInvertedSteps(g);
            o.generators.push_back(g);
            return o;
        }

        // Degrees that are sums of lower degrees are left out of the search.
        const double T = 2 * degrees_[0].cents;
        bool removed = false;
        for (int i = static_cast<int>(degrees_.size()) - 1; i > 0 && degrees_[static_cast<size_t>(i)].cents >= T; --i) {
            std::vector<double> below;
            for (int j = 0; j < i; ++j)
                below.push_back(degrees_[static_cast<size_t>(j)].cents);
            std::vector<std::pair<int, int>> rec;
            if (combination(degrees_[static_cast<size_t>(i)].cents, below, static_cast<int>(below.size()), T, rec)) {
                auto& notes = steps_[static_cast<size_t>(degrees_[static_cast<size_t>(i)].step)].notes;
                std::vector<std::pair<int, int>> summed;
                // rec can name the same degree more than once, one entry per recursion level, so
                // the counts are added up per step.
                for (auto [idx, count] : rec) {
                    const int step = degrees_[static_cast<size_t>(idx)].step;
                    auto it = std::find_if(summed.begin(), summed.end(), [&](auto& p) { return p.first == step; });
                    if (it == summed.end())
                        summed.push_back({step, count});
                    else
                        it->second += count;
                }
                notes.insert(notes.end(), summed.begin(), summed.end());
                degrees_.erase(degrees_.begin() + i);
                removed = true;
            }
        }

        // As many sizes as steps, and no degree that is a sum: each gap becomes its own generator.
        if (!removed && sizes_.size() == steps_.size()) {
            o.primeLimit = periodPrime_;
            for (size_t k = 0; k < degrees_.size(); ++k) {
                int prime = 0;
                const Ratio r = k == 0 ? degrees_[0].ratio : quotient(degrees_[k].ratio, degrees_[k - 1].ratio);
                GeneratorStats g = makeGenerator(r, prime);
                g.maxSpan = 1;
                // Step s is the stack of gaps 0 to s, which relies on steps_ being in ascending
                // order. For 5/4 and 3/2, gap 5/4 has spans 1 and 1, and gap 6/5 has 0 and 1.
                for (size_t s = 0; s < steps_.size(); ++s)
                    g.stepSpans.push_back(s < k ? 0 : 1);
                o.primeLimit = combinePrime(o.primeLimit, prime);
                if (periodInverted_)
                    invert(g);
                negateInvertedSteps(g);
                o.generators.push_back(g);
            }
            return o;
        }
        return countingSearch();
    }

    // Whether x (cents) is a sum of sizes 0..n-1; rec receives (index, count).
    bool combination(double x, const std::vector<double>& sizes, int n, double T,
                     std::vector<std::pair<int, int>>& rec, int depth = 0) {
        // Counts the active calls per n, so that nested calls can be limited below.
        std::vector<int> uses(sizes.size() + 2, 0);
        return combinationStep(x, sizes, n, T, rec, depth, uses);
    }

    bool combinationStep(double x, const std::vector<double>& sizes, int n, double T,
                         std::vector<std::pair<int, int>>& rec, int depth, std::vector<int>& uses) {
        if (n <= 0)
            return false;
        if (n == 1) {
            const double big = std::max(x, sizes[0]), small = std::min(x, sizes[0]);
            return x > sizes[0] - kTol && small > 0 && std::fmod(big, small) < kTol;
        }
        // Bounds the recursion to a few levels; a sum that needs more counts as not found.
        if (depth > 3 || uses[static_cast<size_t>(n)] > 3)
            return false;
        ++uses[static_cast<size_t>(n)];
        // Half of x, rounded up to six decimals. The smallest part of a sum of two or more is at
        // most half of x, so larger sizes need not be tried first.
        const double h = std::ceil(x * 500000.0) / 1000000.0;
        int last = -1;
        bool found = false;
        for (int i = 0; i < n && (sizes[static_cast<size_t>(i)] <= h || std::fabs(sizes[static_cast<size_t>(i)] - h) < kTol); ++i) {
            last = i;
            int m = 0;
            if (isMultiple(x, sizes[static_cast<size_t>(i)], m)) {
                rec.push_back({i, m});
                found = true;
                break;
            }
        }
        // Takes one size off, the largest first, and looks for the rest among sizes no larger than
        // it. A rest below T is not pursued.
        for (int i = last; !found && i >= 0; --i) {
            const double r = round6(x - sizes[static_cast<size_t>(i)]);
            if (r >= T - kTol && combinationStep(r, sizes, i + 1, T, rec, depth + 1, uses)) {
                rec.push_back({i, 1});
                found = true;
            }
        }
        --uses[static_cast<size_t>(n)];
        return found;
    }

    using Clock = std::chrono::steady_clock;

    // Looks for counts of the first n candidates that add up to x, within the limits on depth,
    // nesting and time. c changes only along a path that succeeds, so a failed attempt leaves it
    // as it was.
    Search express(double x, int n, std::vector<int>& c, std::vector<int>& u, int depth, bool outermost) {
        if (cancelled() || Clock::now() - passStart_ > std::chrono::milliseconds(kPassMs))
            return Search::Abort;
        if (n <= 0)
            return Search::Fail;
        if (n == 1) {
            if (x <= cand_[0].cents - kTol)
                return Search::Fail;
            int m = 0;
            if (isMultiple(x, cand_[0].cents, m) && c[0] + m <= kMaxCount) {
                c[0] += m;
                return Search::Success;
            }
            return Search::Fail;
        }
        const size_t un = static_cast<size_t>(n);
        if (depth > limitDepth_ || u[un] > limitUse_ || u[un] > kMaxCount)
            return Search::Fail;
        ++u[un];
        Search result = Search::Fail;
        int last = -1;
        for (int i = 0; i < n && (cand_[static_cast<size_t>(i)].cents <= x || std::fabs(cand_[static_cast<size_t>(i)].cents - x) < kTol); ++i) {
            last = i;
            int m = 0;
            // The outermost call skips plain multiples, since countingSearch has already tried
            // them for each of these candidates.
            if (!outermost && isMultiple(x, cand_[static_cast<size_t>(i)].cents, m) && c[static_cast<size_t>(i)] + m <= kMaxCount) {
                c[static_cast<size_t>(i)] += m;
                result = Search::Success;
                break;
            }
        }
        // Passing j + 1 keeps the candidates from rising again, so the same sum isn't tried in
        // another order. With sizes 200 and 300, x = 700 takes one 300, then finds 400 as two
        // 200s.
        for (int j = last; result == Search::Fail && j >= 0; --j) {
            const double r = round6(x - cand_[static_cast<size_t>(j)].cents);
            if (r >= cand_[0].cents - kTol && c[static_cast<size_t>(j)] < kMaxCount) {
                const Search s = express(r, j + 1, c, u, depth + 1, false);
                if (s == Search::Success) {
                    c[static_cast<size_t>(j)] += 1;
                    result = Search::Success;
                } else if (s == Search::Abort) {
                    // Ends the loop too, because result is no longer Fail.
                    result = Search::Abort;
                }
            }
        }
        --u[un];
        return result;
    }

    // Expresses each degree as counts of the candidate sizes. A pass that runs out of time is
    // started again with halved limits: 20, 10, 5, 3, 2, 1.
    Outcome countingSearch() {
        Outcome o;
        limitUse_ = 20;
        limitDepth_ = 20;
        for (;;) {
            if (cancelled())
                return o; // not complete
            // Starts again from sizes_, dropping candidates that an aborted pass had added.
            cand_ = sizes_;
            std::vector<std::vector<int>> vectors(degrees_.size());
            std::vector<bool> recorded(degrees_.size(), false);
            std::vector<int> latest;
            passStart_ = Clock::now();
            bool aborted = false;
            for (size_t di = 0; di < degrees_.size() && !aborted; ++di) {
                const double x = degrees_[di].cents;
                bool expressed = false;
                // Tries the smallest sizes first, each as a plain multiple and then as the largest
                // member of a sum.
                for (size_t k = 0; k < cand_.size() && cand_[k].cents < x + kTol; ++k) {
                    int m = 0;
                    if (isMultiple(x, cand_[k].cents, m) && m <= kMaxCount) {
                        vectors[di].assign(cand_.size(), 0);
                        vectors[di][k] = m;
                        expressed = true;
                        break;
                    }
                    if (k > 0) {
                        std::vector<int> c(cand_.size(), 0), u(cand_.size() + 2, 0);
                        const Search s = express(x, static_cast<int>(k) + 1, c, u, 0, true);
                        if (s == Search::Abort) {
                            aborted = true;
                            break;
                        }
                        if (s == Search::Success) {
                            vectors[di] = c;
                            expressed = true;
                            break;
                        }
                    }
                }
                if (aborted)
                    break;
                if (expressed) {
                    recorded[di] = true;
                    latest = vectors[di];
                    continue;
                }
                const Ratio s = di == 0 ? degrees_[0].ratio : quotient(degrees_[di].ratio, degrees_[di - 1].ratio);
                int m = 0;
                // A gap of whole periods adds no generator, and the degree is left without a
                // vector.
                if (sameRatio(s, period_) || std::fabs(s.value() - U_) < kSame ||
                    (s.value() > U_ && isMultiple(cents(s), cents(period_), m)))
                    continue;
                // A degree that can't be expressed is the last recorded one plus a single gap s.
                // The vector is padded first, as candidates may have been added since it was made.
                std::vector<int> v = latest;
                v.resize(cand_.size(), 0);
                size_t k = 0;
                while (k < cand_.size() && !sameRatio(cand_[k].ratio, s))
                    ++k;
                // A gap that isn't a candidate yet joins the list, and later degrees in this pass
                // can use it.
                if (k == cand_.size()) {
                    cand_.push_back({s, cents(s), -1});
                    v.push_back(0);
                }
                v[k] += 1;
                vectors[di] = v;
                recorded[di] = true;
                latest = v;
            }
            if (!aborted)
                return buildGenerators(vectors, recorded);
            // The search ends once a pass with the smallest limits ran out of time.
            if (limitUse_ == 1 && limitDepth_ == 1) {
                // Even the smallest limits ran out of time, so the result counts as complete but
                // has no generators.
                o.complete = true;
                return o;
            }
            limitUse_ = (limitUse_ + 1) / 2;
            limitDepth_ = (limitDepth_ + 1) / 2;
        }
    }

    // Span of a step that was left out as a repeat or a sum: the spans of the noted steps times
    // their factors. A note of two times a step with span 3 gives 6. Steps without notes use their
    // own count.
    int resolveSpan(const std::vector<int>& direct, int step, int depth) const {
        const StepRecord& rec = steps_[static_cast<size_t>(step)];
        bool hasNotes = false;
        int sum = 0;
        // The inversion mark is passed over, since the sign is applied at the end by
        // negateInvertedSteps.
        for (auto [idx, factor] : rec.notes) {
            if (idx == step && factor == -1)
                continue;
            hasNotes = true;
            if (depth < 8 && idx >= 0 && static_cast<size_t>(idx) < steps_.size())
                sum += resolveSpan(direct, idx, depth + 1) * factor;
        }
        return hasNotes ? sum : direct[static_cast<size_t>(step)];
    }

    // Turns the count vectors around: a candidate becomes a generator, and its count in each
    // degree becomes the span of that degree's step.
    Outcome buildGenerators(const std::vector<std::vector<int>>& vectors, const std::vector<bool>& recorded) {
        Outcome o;
        o.complete = true;
        o.primeLimit = periodPrime_;
        for (size_t k = 0; k < cand_.size(); ++k) {
            int largest = 0;
            bool used = false;
            // Vectors made before a candidate was added are shorter, hence the length check.
            for (size_t d = 0; d < vectors.size(); ++d)
                if (recorded[d] && k < vectors[d].size() && vectors[d][k] != 0) {
                    used = true;
                    largest = std::max(largest, vectors[d][k]);
                }
            if (!used)
                continue;
            int prime = 0;
            GeneratorStats g = makeGenerator(cand_[k].ratio, prime);
            g.maxSpan = largest;
            std::vector<int> direct(steps_.size(), 0);
            for (size_t d = 0; d < vectors.size(); ++d)
                if (recorded[d] && k < vectors[d].size())
                    direct[static_cast<size_t>(degrees_[d].step)] = vectors[d][k];
            g.stepSpans.assign(direct.begin(), direct.end());
            for (size_t s = 0; s < steps_.size(); ++s) {
                bool hasNotes = false;
                for (auto [idx, factor] : steps_[s].notes)
                    hasNotes = hasNotes || !(idx == static_cast<int>(s) && factor == -1);
                if (!hasNotes)
                    continue;
                // Steps with notes have no vector of their own, and their sums can exceed the
                // counts seen so far, so maxSpan is raised along with them.
                g.stepSpans[s] = resolveSpan(direct, static_cast<int>(s), 0);
                g.maxSpan = std::max(g.maxSpan, g.stepSpans[s]);
            }
            o.primeLimit = combinePrime(o.primeLimit, prime);
            o.generators.push_back(std::move(g));
        }
        for (GeneratorStats& g : o.generators) {
            if (periodInverted_)
                invert(g);
            negateInvertedSteps(g);
        }
        return o;
    }

    const LIMConvert& convert_;
    AtomicFlag* newer_;
    Ratio period_;
    bool periodInverted_ = false;
    // Value of the period after any inversion; 1 means there is nothing to fold by.
    double U_ = 2;
    int periodPrime_ = -1;
    // One record per step of the job, in the same order, so indexes serve for both.
    std::vector<StepRecord> steps_;
    // Distinct steps in ascending order, without those found to be sums once that reduction has
    // run.
    std::vector<Size> degrees_;
    std::vector<Size> sizes_;
    // The sizes of the current counting pass, including gaps added during it.
    std::vector<Size> cand_;
    int limitUse_ = 20;
    int limitDepth_ = 20;
    Clock::time_point passStart_;
};

} // namespace

const char* proprietyName(int code) {
    switch (code) {
    case kProprietyImproper: return "Improper";
    case kProprietyProper: return "Proper";
    case kProprietyStrict: return "Strictly Proper";
    default: return "-";
    }
}

// Compares the parts exactly, so 3/2 and 6/4 differ, and the order of the generators counts.
bool StatsJob::operator==(const StatsJob& o) const {
    if (periodNum != o.periodNum || periodDen != o.periodDen || steps.size() != o.steps.size() ||
        generators.size() != o.generators.size())
        return false;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].num != o.steps[i].num || steps[i].den != o.steps[i].den)
            return false;
    for (size_t i = 0; i < generators.size(); ++i) {
        const GeneratorStats& a = generators[i];
        const GeneratorStats& b = o.generators[i];
        if (a.num != b.num || a.den != b.den || a.maxSpan != b.maxSpan || a.maxPrime != b.maxPrime ||
            a.stepSpans != b.stepSpans)
            return false;
    }
    return true;
}

// Copies the values, so the job can run without touching the scale definition again. A size of 7
// gives 6 steps, the 1/1 being implied.
StatsJob statsJobOf(const ScaleDefinition& def, const std::vector<GeneratorStats>& generators) {
    StatsJob job;
    job.periodNum = def.period.num;
    job.periodDen = def.period.den;
    const int size = std::clamp(def.octsize, 1, kMaxScaleSize);
    job.steps.reserve(static_cast<size_t>(size - 1));
    for (int s = 1; s < size; ++s)
        job.steps.push_back(Ratio(def.steps[static_cast<size_t>(s - 1)].num, def.steps[static_cast<size_t>(s - 1)].den));
    job.generators = generators;
    return job;
}

ScaleStats::ScaleStats() = default;

// The thread uses the members, so it is joined before they are destroyed.
ScaleStats::~ScaleStats() { stop(); }

void ScaleStats::start(ProgressCallback callback) {
    std::lock_guard<std::mutex> lock(jobMutex_);
    // A second start while the thread exists is ignored, and so is its callback.
    if (worker_.joinable())
        return;
    callback_ = std::move(callback);
    runningFlag_ = true;
    worker_ = std::thread([this] { workerLoop(); });
}

void ScaleStats::postJob(std::unique_ptr<StatsJob> job) {
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        pending_ = std::move(job);
        // Raised under the same lock that guards pending_, so the worker sees the flag and the job
        // together.
        newerJob_.tryLock();
    }
    wake_.notify_all();
}

bool ScaleStats::isIdle() {
    std::lock_guard<std::mutex> lock(jobMutex_);
    return !pending_ && !running_;
}

void ScaleStats::stop() {
    {
        // Raised under the lock so the worker cannot clear it while taking a job.
        std::lock_guard<std::mutex> lock(jobMutex_);
        runningFlag_ = false;
        newerJob_.tryLock();
    }
    wake_.notify_all();
    // A stop called from within the callback runs on the worker itself, which can't join itself.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id())
        worker_.join();
}

void ScaleStats::workerLoop() {
    for (;;) {
        std::unique_ptr<StatsJob> job;
        {
            std::unique_lock<std::mutex> lock(jobMutex_);
            wake_.wait(lock, [this] { return pending_ || !runningFlag_; });
            if (!runningFlag_)
                break;
            running_ = std::move(pending_);
            // Cleared together with taking the job, so a raised flag from here on means a newer
            // post or a stop.
            newerJob_.unlock();
        }
        // Called without jobMutex_ held, so the callback may post another job. A job that gives up
        // gets the true call but no false one.
        if (callback_)
            callback_(true);
        const bool complete = runJob(*running_);
        if (complete && callback_)
            callback_(false);
        {
            std::unique_lock<std::mutex> lock(jobMutex_);
            running_.reset();
            // A burst of posts costs at most about ten jobs a second.
            wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !runningFlag_; });
            if (!runningFlag_)
                break;
        }
    }
}

// Runs on the calling thread. A raised newerJob_ ends this early as well, with false.
bool ScaleStats::runJobNow(const StatsJob& job) { return runJob(job); }

bool ScaleStats::runJob(const StatsJob& job) {
    // Held until the job ends, which is why the getters try the lock and don't wait for it.
    std::lock_guard<std::mutex> results(resultsMutex_);
    // The number of degrees, counting the 1/1 that the job doesn't list.
    const int N = static_cast<int>(job.steps.size()) + 1;
    const Ratio P(job.periodNum, job.periodDen);
    auto degree = [&](int d) { return d == 0 ? Ratio(1, 1) : job.steps[static_cast<size_t>(d - 1)]; };

    int maxVariety = 1;
    double meanVariety = 1;
    int propriety = kProprietyStrict;
    if (N >= 2) {
        if (static_cast<int>(intervalTable_.size()) != N - 1)
            intervalTable_.assign(static_cast<size_t>(N - 1), std::vector<Ratio>(static_cast<size_t>(N), Ratio(1, 1)));
        for (int k = 1; k < N; ++k) {
            if (newerJob_.isSet())
                return false;
            std::vector<Ratio>& row = intervalTable_[static_cast<size_t>(k - 1)];
            row.resize(static_cast<size_t>(N));
            // Row k - 1 holds the interval of k steps from each degree, with the period added when
            // it wraps. For 5/4 and 3/2 under period 2, one step up from 3/2 gives 4/3.
            for (int j = 0; j < N; ++j) {
                const Ratio top = degree((j + k) % N);
                const Ratio bottom = degree(j);
                double n = top.num * bottom.den, d = top.den * bottom.num;
                if (j + k >= N) {
                    n *= P.num;
                    d *= P.den;
                }
                row[static_cast<size_t>(j)].set(n, d);
            }
        }
        int sum = 0;
        maxVariety = 0;
        double previousLargest = 0;
        std::vector<Ratio> distinct;
        for (int k = 1; k < N; ++k) {
            if (newerJob_.isSet())
                return false;
            const std::vector<Ratio>& row = intervalTable_[static_cast<size_t>(k - 1)];
            distinct.clear();
            double largest = 0;
            for (const Ratio& r : row) {
                // Variety is the number of different sizes an interval of k steps has, so sizes
                // equal within kSame are counted once.
                if (std::none_of(distinct.begin(), distinct.end(), [&](const Ratio& d) { return sameRatio(d, r); }))
                    distinct.push_back(r);
                const double v = r.value();
                largest = std::max(largest, v);
                // Each interval is compared with the largest one of k - 1 steps: an equal one
                // makes the scale proper at best, a smaller one improper for good. previousLargest
                // starts at 0, so one-step intervals can't fail.
                if (propriety != kProprietyImproper) {
                    if (std::fabs(v - previousLargest) < kSame)
                        propriety = kProprietyProper;
                    else if (v < previousLargest)
                        propriety = kProprietyImproper;
                }
            }
            previousLargest = largest;
            sum += static_cast<int>(distinct.size());
            maxVariety = std::max(maxVariety, static_cast<int>(distinct.size()));
        }
        meanVariety = static_cast<double>(sum) / (N - 1);
    }
    // Stored ahead of the generator search, so these three are updated even if that search is
    // cancelled.
    maxVariety_ = maxVariety;
    meanVariety_ = meanVariety;
    propriety_ = propriety;

    // Period prime limit.
    Ratio period = P;
    int periodPrime = P.value() == 1.0 ? 1 : primeLimitOf(period);

    // Generators that came with the job are kept and no search is run. One with span 0 is dropped,
    // but its prime still counts towards the limit.
    if (!job.generators.empty()) {
        int limit = periodPrime;
        std::vector<GeneratorStats> kept;
        for (const GeneratorStats& g : job.generators) {
            limit = std::max(limit, static_cast<int>(g.maxPrime));
            if (g.maxSpan != 0)
                kept.push_back(g);
        }
        primeLimit_ = limit;
        generators_ = std::move(kept);
        return true;
    }

    Analysis analysis(converter_, &newerJob_);
    Outcome o = analysis.generators(job, primeGenerators_.load());
    if (!o.complete)
        return false;
    primeLimit_ = o.primeLimit;
    generators_ = std::move(o.generators);
    return true;
}

namespace {
// Reads under the lock if it is free, and otherwise returns busy at once, so a caller never waits
// for a running job.
template <typename T, typename F>
T whenFree(std::mutex& m, T busy, F read) {
    std::unique_lock<std::mutex> lock(m, std::try_to_lock);
    if (!lock.owns_lock())
        return busy;
    return read();
}
} // namespace

int ScaleStats::getPrimeLimit() { return whenFree(resultsMutex_, -1, [&] { return primeLimit_; }); }
int ScaleStats::getMaxVariety() { return whenFree(resultsMutex_, -1, [&] { return maxVariety_; }); }
double ScaleStats::getMeanVariety() { return whenFree(resultsMutex_, -1.0, [&] { return meanVariety_; }); }
int ScaleStats::getPropriety() { return whenFree(resultsMutex_, 0, [&] { return propriety_; }); }
int ScaleStats::getGeneratorCount() {
    return whenFree(resultsMutex_, 0, [&] { return static_cast<int>(generators_.size()); });
}

// Gives -1/1 both for an index out of range and while a job is running.
Ratio ScaleStats::getGeneratorRatio(int index) {
    return whenFree(resultsMutex_, Ratio(-1, 1), [&] {
        if (index < 0 || index >= static_cast<int>(generators_.size()))
            return Ratio(-1, 1);
        return Ratio(generators_[static_cast<size_t>(index)].num, generators_[static_cast<size_t>(index)].den);
    });
}

int ScaleStats::getGeneratorSpan(int index) {
    return whenFree(resultsMutex_, -1, [&] {
        return index < 0 || index >= static_cast<int>(generators_.size()) ? -1
                                                                           : generators_[static_cast<size_t>(index)].maxSpan;
    });
}

int ScaleStats::getGeneratorPrime(int index) {
    return whenFree(resultsMutex_, -1, [&] {
        return index < 0 || index >= static_cast<int>(generators_.size()) ? -1
                                                                           : generators_[static_cast<size_t>(index)].maxPrime;
    });
}

// A false return leaves out unchanged.
bool ScaleStats::getGenerators(std::vector<GeneratorStats>& out) {
    return whenFree(resultsMutex_, false, [&] {
        out = generators_;
        return true;
    });
}

JsonNode* GeneratorStats::toJson() const {
    JsonNode* o = jsonCreateObject();
    jsonAddItemToObject(o, "num", jsonCreateNumber(num));
    jsonAddItemToObject(o, "den", jsonCreateNumber(den));
    jsonAddItemToObject(o, "maxSpan", jsonCreateNumber(maxSpan));
    jsonAddItemToObject(o, "maxPrime", jsonCreateNumber(maxPrime));
    JsonNode* spans = jsonCreateArray();
    for (int32_t s : stepSpans)
        jsonAddItemToArray(spans, jsonCreateNumber(s));
    jsonAddItemToObject(o, "stepSpans", spans);
    return o;
}

// Keys that are missing keep the member's present value, except stepSpans, which is cleared in any
// case. A null node changes nothing.
void GeneratorStats::fromJson(const JsonNode* node) {
    if (!node)
        return;
    if (const JsonNode* m = jsonGetObjectItem(node, "num"))
        num = m->valueDouble;
    if (const JsonNode* m = jsonGetObjectItem(node, "den"))
        den = m->valueDouble;
    if (const JsonNode* m = jsonGetObjectItem(node, "maxSpan")) {
        const double v = m->valueDouble;
        // Converting a double outside the int32_t range is undefined, so such values and NaN
        // become 0.
        maxSpan = std::isfinite(v) && std::fabs(v) < 2147483647.0 ? static_cast<int32_t>(v) : 0;
    }
    if (const JsonNode* m = jsonGetObjectItem(node, "maxPrime"))
        maxPrime = m->valueInt;
    stepSpans.clear();
    if (const JsonNode* spans = jsonGetObjectItem(node, "stepSpans"))
        for (const JsonNode* e = spans->child; e; e = e->next)
            stepSpans.push_back(e->valueInt);
}

} // namespace zirade
