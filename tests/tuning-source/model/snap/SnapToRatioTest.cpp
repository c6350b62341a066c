/*
 * Tests snapToRatio, which looks for an allowed ratio near a value, through the wrapper snap(),
 * which supplies default settings and keeps the result with both outputs. Fixed cases cover the
 * edges and the order of choice, timed cases cover the search cap, and random cases are compared
 * with bruteForce(), a slow search written from the same rules. Limits are indexes into
 * primeTable, where index 2 is prime 2, and row r belongs to index r + 2. A result of Failed
 * depends on the time cap and so on the machine, which is why the random comparison passes over
 * it.
 */
#include "tuning-source/model/SnapToRatio.h"

#include "Libraries/Utils/Alerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <random>

using namespace zirade;

namespace {

const Ratio kNoCompound(-1.0, 1.0);

struct Snap {
    SnapResult result;
    double num, den;
};

Snap snap(double v, int L, double cents, double tenney = 0, int compoundLimit = 0,
          std::span<const PrimeExponentRange> rows = {}, Ratio compound = kNoCompound, int capMs = 5000) {
    LIMConvert cents1200;
    // -7 is a marker no search produces: finding it afterwards proves that an Unchanged result
    // left both outputs alone.
    Snap s{SnapResult::Unchanged, -7, -7};
    // The false keeps a failure from being queued as an alert, so that tests do not add to the
    // shared Alerts list.
    s.result = snapToRatio(v, L, cents, tenney, compoundLimit, cents1200, s.num, s.den, rows, compound, false, capMs);
    return s;
}

std::vector<PrimeExponentRange> defaultRows() { return std::vector<PrimeExponentRange>(kPrimeRowCount); }

// Plain trial-division factorisation.
std::map<uint64_t, int> factors(uint64_t n) {
    std::map<uint64_t, int> f;
    // Composite values of d never divide, because their primes have already been taken out of n.
    // For 12, d = 2 is counted twice and leaves 3, where the loop ends.
    for (uint64_t d = 2; d * d <= n; ++d)
        while (n % d == 0) {
            ++f[d];
            n /= d;
        }
    // What is left above 1 is a single prime; for n = 1 the map stays empty.
    if (n > 1)
        ++f[n];
    return f;
}

int tableIndexOf(uint64_t p) {
    for (int i = 2; i < kPrimeTableSize; ++i)
        if (static_cast<uint64_t>(primeTable[i]) == p)
            return i;
    // Callers subtract 2 and index the rows with the result, so they must reject primes above the
    // limit before they look one up.
    return -1;
}

// Brute force of the same rules: denominators in ascending order, numerators
// f, f±1, f∓1, ... until one leaves the bound; first allowed pair wins.
struct Rules {
    int L;
    // A factor, not cents: 50 cents is 2^(50/1200), about 1.029.
    double tol;
    std::vector<PrimeExponentRange> rows; // empty: none
    int compoundLimit;                    // with compound ratio 2/1
};

// Takes n/w as found, not in lowest terms. The prime bounds and on/off switches look at every
// factor of n, even one that cancels against w, while the exponent ranges use the net exponents.
// The factors of w are not tested here, since bruteForce screens them before it calls.
bool allowed(uint64_t n, uint64_t w, const Rules& r, uint64_t P0) {
    const uint64_t P = static_cast<uint64_t>(primeTable[r.L]);
    auto fn = factors(n), fw = factors(w);
    std::map<uint64_t, int> e;
    for (auto [p, k] : fn)
        e[p] += k;
    for (auto [p, k] : fw)
        e[p] -= k;
    // This has to come before the row lookups: a prime outside the table would give index -1
    // there.
    for (auto [p, k] : fn)
        if (p > P || p < P0)
            return false;
    for (auto [p, k] : e) {
        // A prime that cancels out is not held to its range, so a minimum of 1 does not force the
        // prime to occur.
        if (k == 0)
            continue;
        if (!r.rows.empty()) {
            const PrimeExponentRange& row = r.rows[static_cast<size_t>(tableIndexOf(p) - 2)];
            // The two ends may be given in either order, and an end of 0 means no limit on that
            // side: {0, 2} allows 5^-3 but not 5^3.
            const int lo = std::min(row.minExponent, row.maxExponent), hi = std::max(row.minExponent, row.maxExponent);
            if ((lo != 0 && k < lo) || (hi != 0 && k > hi))
                return false;
        }
    }
    if (!r.rows.empty())
        for (auto [p, k] : fn)
            if (!r.rows[static_cast<size_t>(tableIndexOf(p) - 2)].enabled)
                return false;
    if (r.compoundLimit) {
        // Powers of 2 removed by the compound rule: the odd part decides (when 2 occurs).
        int up = 0, down = 0;
        for (auto [p, k] : e)
            if (p != 2 || e.count(2) == 0)
                (k > 0 ? up : down) += std::abs(k);
        if (e.count(2) == 0 || e[2] == 0) {
            up = down = 0;
            for (auto [p, k] : e)
                (k > 0 ? up : down) += std::abs(k);
        }
        if (std::max(up, down) > r.compoundLimit)
            return false;
    }
    return true;
}

std::pair<double, double> bruteForce(double v, const Rules& r) {
    // The lowest enabled prime up to the limit; no numerator above 1 and no denominator may
    // contain a smaller one.
    uint64_t P0 = 2;
    if (!r.rows.empty())
        for (int i = 2; i <= r.L; ++i)
            if (r.rows[static_cast<size_t>(i - 2)].enabled) {
                P0 = static_cast<uint64_t>(primeTable[i]);
                break;
            }
    const uint64_t P = static_cast<uint64_t>(primeTable[r.L]);
    // Starting at 2 means whole numbers are found as a multiple, 3 as 6/2, and reduced on return.
    for (uint64_t w = 2; w < 200000; ++w) {
        auto fw = factors(w);
        bool skip = false;
        for (auto [p, k] : fw)
            if (p > P || p < P0 || (!r.rows.empty() && !r.rows[static_cast<size_t>(tableIndexOf(p) - 2)].enabled))
                skip = true;
        if (skip || w < P0)
            continue;
        const double t = v * static_cast<double>(w);
        const int64_t f = std::max<int64_t>(1, std::llround(t));
        // Tells on which side of f the exact product lies, so that the nearer neighbour is tried
        // first. For v = 1.4 and w = 2, t is 2.8 and f is 3, so the order is 3, 2, 4.
        const bool fBelow = t > static_cast<double>(f);
        for (int64_t k = 0;; ++k) {
            for (int side = 0; side < (k == 0 ? 1 : 2); ++side) {
                const int64_t n = k == 0 ? f : ((side == 0) == fBelow ? f + k : f - k);
                // A numerator of 1 is accepted before the error bound is looked at: 0.3 with w = 2
                // gives t = 0.6, f = 1 and at once 1/2, however tight the bound.
                if (n <= 1) {
                    const uint64_t g = std::gcd<uint64_t>(1, w);
                    return {1.0 / static_cast<double>(g), static_cast<double>(w / g)};
                }
                const double nd = static_cast<double>(n);
                // The first numerator out of bounds ends this denominator, even if the one on the
                // other side would fit. With t = 2.9 and a factor of 1.41, 2 is out (1.45), so 4
                // (1.38) is not tried. The goto leaves both loops, which a break could not do.
                if (std::max(nd, t) / std::min(nd, t) > r.tol)
                    goto nextDenominator;
                if (allowed(static_cast<uint64_t>(n), w, r, P0)) {
                    const uint64_t g = std::gcd(static_cast<uint64_t>(n), w);
                    return {static_cast<double>(static_cast<uint64_t>(n) / g), static_cast<double>(w / g)};
                }
            }
        }
    nextDenominator:;
    }
    return {0, 0};
}

} // namespace

TEST(SnapToRatio, EdgeCases) {
    auto no2 = defaultRows();
    no2[0].enabled = false;
    struct Case {
        const char* what;
        Snap got;
        SnapResult result;
        double num, den;
    };
    // Each search runs while the array is built. A Failed case expects the value itself over 1, an
    // Unchanged case the marker -7.
    const Case cases[] = {
        {"1.5", snap(1.5, 5, 50), SnapResult::Snapped, 3, 2},
        {"3 found as 6/2", snap(3.0, 5, 50), SnapResult::Snapped, 3, 1},
        {"3 without prime 2 found as 9/3", snap(3.0, 5, 50, 0, 0, no2), SnapResult::Snapped, 3, 1},
        {"0.3 gives 1/2 at once", snap(0.3, 5, 1), SnapResult::Snapped, 1, 2},
        {"unison", snap(1.0, 5, 50), SnapResult::Snapped, 1, 1},
        {"below range", snap(1e-9, 5, 50), SnapResult::Snapped, 1, 1048576},
        {"above range", snap(3e6, 5, 50), SnapResult::Snapped, 1048576, 1},
        {"Tenney 4 fails on 5/4", snap(1.25, 5, 50, 4), SnapResult::Failed, 1.25, 1},
        {"Tenney 5 keeps 5/4", snap(1.25, 5, 50, 5), SnapResult::Snapped, 5, 4},
        {"compound 2/1 limit 1 keeps 5/4", snap(1.25, 5, 1, 0, 1, {}, Ratio(2, 1)), SnapResult::Snapped, 5, 4},
        {"index 1", snap(1.5, 1, 50), SnapResult::Unchanged, -7, -7},
        {"index 1231", snap(1.5, 1231, 50), SnapResult::Unchanged, -7, -7},
        {"NaN", snap(std::nan(""), 5, 50), SnapResult::Unchanged, -7, -7},
        {"infinity", snap(INFINITY, 5, 50), SnapResult::Unchanged, -7, -7},
        {"7-limit 7/4", snap(std::pow(2.0, 969.0 / 1200), 5, 3), SnapResult::Snapped, 7, 4},
        // A wide bound lets two numerators in: the nearer wins, the rounded one
        // first (3/2, not 2/2), then the nearer neighbour (2/2, not 4/2).
        {"wide bound: 3/2 over 2/2", snap(1.45, 3, 700), SnapResult::Snapped, 3, 2},
        {"wide bound: 2/2 over 4/2", snap(1.4, 2, 700), SnapResult::Snapped, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.result, c.result) << c.what;
        EXPECT_EQ(c.got.num, c.num) << c.what;
        EXPECT_EQ(c.got.den, c.den) << c.what;
    }

    auto none = defaultRows();
    // With 2, 3, 5 and 7 off, no prime up to index 5 is left to build a ratio from, and the search
    // is refused instead of run until the cap.
    for (int r = 0; r < 4; ++r)
        none[r].enabled = false;
    EXPECT_EQ(snap(1.5, 5, 50, 0, 0, none).result, SnapResult::Unchanged);
}

TEST(SnapToRatio, CompoundLimitRejects15Over8) {
    const Snap s = snap(1.875, 5, 1, 0, 1, {}, Ratio(2, 1), 30);
    // Only 15/8 is ruled out, since its odd part counts 3 and 5; another ratio or a failure are
    // both fine. The second search shows that 15/8 is the answer once the compound limit is gone.
    EXPECT_FALSE(s.num == 15 && s.den == 8);
    const Snap free = snap(1.875, 5, 1);
    EXPECT_EQ(free.num, 15);
    EXPECT_EQ(free.den, 8);
}

TEST(SnapToRatio, FailureTextAndResult) {
    // 50 cents is a factor of about 1.0293, which the message shows as 1.03.
    const double v = std::pow(2.0, 50.0 / 1200);
    EXPECT_EQ(snapFailureText(v),
              "Couldn't snap to ratio 1.03 using snap contraints.\nTry adjusting these parameters in Setup.");
    // 2 and 3 only, 0.01 cents: nothing within reach in 20 ms.
    const Snap s = snap(v, 3, 0.0001, 0, 0, {}, kNoCompound, 20);
    EXPECT_EQ(s.result, SnapResult::Failed);
    // On failure the outputs hold the value itself over 1, so num / den is still usable.
    EXPECT_EQ(s.num, v);
    EXPECT_EQ(s.den, 1.0);

    // With alerts on, the failure is queued for the editor.
    const size_t before = Alerts::instance().count();
    LIMConvert c;
    double n = 0, d = 0;
    snapToRatio(v, 3, 0.0001, 0, 0, c, n, d, {}, kNoCompound, true, 5);
    // Must hold before back() below, which is undefined on an empty list.
    ASSERT_EQ(Alerts::instance().count(), before + 1);
    const auto last = Alerts::instance().pending().back();
    EXPECT_EQ(last.first, "Sorvane Zirade");
    EXPECT_EQ(last.second, snapFailureText(v));
}

TEST(SnapToRatio, TimeCapHoldsWhenNearlyEveryDenominatorIsPassedOver) {
    auto rows = defaultRows();
    // Allowed denominators are now powers of 9973, first 9973 and then 99460729. Almost all the
    // time goes into passing others over, so the clock has to be read on that path too.
    for (int r = 0; r < kPrimeRowCount - 1; ++r)
        rows[r].enabled = false; // only 9973 is left
    const auto start = std::chrono::steady_clock::now();
    const Snap s = snap(1.37, kPrimeTableSize - 1, 1, 0, 0, rows, kNoCompound, 20);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(s.result, SnapResult::Failed);
    EXPECT_LT(ms.count(), 2000);
}

// The macros' cap of 1 ms ends every search that cannot succeed: whether most
// denominators are tested, passed over cheaply or passed over after costly
// factor tests. Uncapped, each search runs for minutes, so a bound of seconds
// tells a working cap from a missing one on any loaded machine; the cap itself
// is measured in bench/snap.
TEST(SnapToRatio, OneMillisecondCapEndsHugeSearches) {
    auto onlyLargest = defaultRows();
    for (int r = 0; r < kPrimeRowCount - 1; ++r)
        onlyLargest[r].enabled = false;
    auto twoOff = defaultRows();
    twoOff[0].enabled = false;
    // 3^41 is larger than 2^64, so no 64-bit number can break this range: the exponent test costs
    // time without rejecting anything.
    twoOff[1] = {-40, 40, true};
    struct Case {
        const char* what;
        int limitIndex;
        std::vector<PrimeExponentRange> rows;
        int compoundLimit;
    };
    const Case cases[] = {
        {"every denominator tested", kPrimeTableSize - 1, {}, 0},
        {"7-limit: most passed over", 5, {}, 0},
        {"2 switched off: odd denominators with factor tests", kPrimeTableSize - 1, twoOff, 0},
        {"only 9973 left", kPrimeTableSize - 1, onlyLargest, 0},
        {"rows and a compound limit", 40, twoOff, 3},
    };
    for (const Case& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        // The compound ratio 2/1 is passed in every case but takes effect only where compoundLimit
        // is not 0.
        const Snap s = snap(std::exp2(7.0 / 12), c.limitIndex, 1e-12, 0, c.compoundLimit, c.rows, Ratio(2, 1), 1);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(s.result, SnapResult::Failed) << c.what;
        EXPECT_LT(elapsed, std::chrono::milliseconds(2000)) << c.what;
    }
}

TEST(SnapToRatio, AgreesWithBruteForce) {
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> cents(-1200, 2400);
    std::uniform_int_distribution<int> limit(2, 8);
    std::uniform_real_distribution<double> err(2, 40);
    int compared = 0;
    for (int k = 0; k < 300; ++k) {
        Rules r;
        r.L = limit(rng);
        const double errorCents = err(rng);
        // The same bound in the form bruteForce needs, while snap takes it in cents.
        r.tol = std::pow(2.0, errorCents / 1200);
        r.compoundLimit = k % 4 == 1 ? 2 + k % 3 : 0;
        if (k % 3 == 2) {
            r.rows = defaultRows();
            r.rows[static_cast<size_t>(k % 3)].enabled = (k % 6) != 2;
            // Rows are set only when k % 3 is 2, so prime 3 gets the range -3 to 2.
            r.rows[1] = {-(1 + k % 3), 2, true};
            // For odd k prime 5 may appear only above the line, with exponent 1 or 2; for even k
            // the 0 leaves the lower side open and the upper end is 1.
            r.rows[2] = {k % 2 ? 1 : 0, 1 + k % 2, true};
        }
        const double v = std::pow(2.0, cents(rng) / 1200);
        const Snap s = snap(v, r.L, errorCents, 0, r.compoundLimit, r.rows,
                            r.compoundLimit ? Ratio(2, 1) : kNoCompound, 50);
        // Every setting generated here is valid, so a refused search is an error and not a case to
        // pass over.
        ASSERT_NE(s.result, SnapResult::Unchanged);
        if (s.result == SnapResult::Failed)
            continue;
        const auto [bn, bd] = bruteForce(v, r);
        EXPECT_EQ(s.num, bn) << "v=" << v << " L=" << r.L << " err=" << errorCents << " k=" << k;
        EXPECT_EQ(s.den, bd) << "v=" << v << " L=" << r.L << " err=" << errorCents << " k=" << k;
        ++compared;
    }
    // Skipped failures could leave nothing compared and the test would still pass; more than 200
    // of the 300 values must have reached the comparison.
    EXPECT_GT(compared, 200);
}
