/*
 * Checks the continued fraction expansion, and the ratio list filtered from it, against values
 * written by hand, an integer Euclid expansion and the plain pair-by-pair search. Prime limits are
 * passed as indexes into primeTable, not as primes: index 3 stands for 3, index 4 for 5 and index
 * 5 for 7. A limit of 0 switches the Tenney or compound rule off, but an error of 0 is a real
 * bound. The random tests use fixed seeds, so a failing case comes up again on the next run.
 */
#include "tuning-source/model/SnapToRatio.h"
#include "tests/tuning-source/model/snap/ApproximationsReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <numbers>
#include <numeric>
#include <random>

using namespace zirade;

namespace {

using Pairs = std::vector<std::pair<double, double>>;

// Exact convergents and semiconvergents of p/q by integer Euclid.
Pairs exactExpansion(int64_t p, int64_t q) {
    // Euclid gives the terms first: 6/5 has 1 and 5. Common factors do not matter, since 6/4
    // yields the same terms as 3/2.
    std::vector<int64_t> terms;
    while (q != 0) {
        int64_t a = p / q, r = p % q;
        // C++ division truncates toward zero, so a negative remainder is turned into a floored
        // quotient with a remainder of 0 or more.
        if (r < 0) {
            --a;
            r += q;
        }
        terms.push_back(a);
        p = q;
        q = r;
    }
    Pairs out;
    // The usual seeds 0/1 and 1/0 make the first convergent equal to the first term over 1.
    int64_t h0 = 0, k0 = 1, h1 = 1, k1 = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
        // For 6/5 the second term 5 gives l = 1 to 4, that is 2/1, 3/2, 4/3 and 5/4, before the
        // convergent 6/5. The first term gets no such steps, so 7 expands to 7/1 alone and not to
        // 1/1, 2/1 and so on.
        if (i > 0)
            for (int64_t l = 1; l < terms[i]; ++l)
                out.emplace_back(double(l * h1 + h0), double(l * k1 + k0));
        const int64_t h = terms[i] * h1 + h0, k = terms[i] * k1 + k0;
        out.emplace_back(double(h), double(k));
        h0 = h1, k0 = k1, h1 = h, k1 = k;
    }
    return out;
}

LIMConvert cents;
// Stands for no compound ratio: the reference search accepts only a numerator of at least 1.
const Ratio kNone(-1, 1);

} // namespace

TEST(ContinuedFraction, KnownExpansions) {
    EXPECT_EQ(continuedFraction(1.5), (Pairs{{1, 1}, {2, 1}, {3, 2}}));
    EXPECT_EQ(continuedFraction(1.25), (Pairs{{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}}));
    EXPECT_EQ(continuedFraction(7.0), (Pairs{{7, 1}}));
    EXPECT_TRUE(continuedFraction(NAN).empty());

    const Pairs pi = continuedFraction(std::numbers::pi);
    const Pairs head{{3, 1}, {4, 1}, {7, 2}, {10, 3}, {13, 4}, {16, 5}, {19, 6}, {22, 7}, {25, 8}, {47, 15}};
    // std::equal below reads head.size() entries of pi, so the length has to be established first.
    ASSERT_GE(pi.size(), head.size() + 4);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), pi.begin()));
    auto at = [&](std::pair<double, double> r) { return std::find(pi.begin(), pi.end(), r) - pi.begin(); };
    // 311/99 is the last step of the term 15, 333/106 its convergent. The next term is 1, which
    // gives 355/113 directly, and 688/219 = (355 + 333)/(113 + 106) starts the long run of the
    // term 292.
    const auto i311 = at({311, 99});
    ASSERT_LT(i311, static_cast<long>(pi.size()));
    EXPECT_EQ(pi[i311 + 1], (std::pair<double, double>{333, 106}));
    EXPECT_EQ(pi[i311 + 2], (std::pair<double, double>{355, 113}));
    EXPECT_EQ(pi[i311 + 3], (std::pair<double, double>{688, 219}));
    for (const auto& [n, d] : pi)
        EXPECT_LE(d, 1048576);
}

TEST(ContinuedFraction, AgreesWithExactExpansionOfRationals) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int64_t> pick(1, 3000);
    for (int k = 0; k < 500; ++k) {
        const int64_t p = pick(rng), q = pick(rng);
        // The quotient is a rounded double, yet its expansion must end at the exact fraction in
        // lowest terms instead of running on into the rounding error.
        EXPECT_EQ(continuedFraction(double(p) / double(q)), exactExpansion(p, q)) << p << "/" << q;
    }
}

TEST(RatioApproximations, NeverTheValueItself) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> centsDist(-2400, 4800);
    for (int k = 0; k < 300; ++k) {
        const double v = std::pow(2.0, centsDist(rng) / 1200);
        // The highest table index, a huge error bound and zeros for the other limits leave the
        // prime limit as the one filter that can still drop pairs.
        const auto list = findRatioApproximations(v, 1230, 1e9, 0, 0, cents, {}, kNone);
        for (const RatioApproximation& a : list) {
            EXPECT_NE(a.num / a.den, v);
            EXPECT_NEAR(a.error, std::fabs(1200 * std::log2(a.num / a.den / v)), 1e-9);
            // Convergents and semiconvergents come out in lowest terms without a reduction step,
            // and the list must keep that.
            EXPECT_EQ(std::gcd(uint64_t(a.num), uint64_t(a.den)), 1u);
        }
        // Equal denominators are allowed, because steps such as 1/1 and 2/1 share one.
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_GE(list[i].den, list[i - 1].den);
    }
}

TEST(RatioApproximations, LimitsFilterTheExpansion) {
    // 1.2 = 6/5: expansion 1/1, 2/1, 3/2, 4/3, 5/4, 6/5; within 100 cents only 5/4.
    const auto all = findRatioApproximations(1.2, 5, 1200, 0, 0, cents, {}, kNone);
    // Six pairs less one: 6/5 equals the value itself and is left out.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].num, 1);
    // 1/1 has no prime factor, and its prime limit is reported as 1.
    EXPECT_EQ(all[0].primeLimit, 1);
    EXPECT_EQ(all[1].num, 2);
    EXPECT_EQ(all[2].num, 3);
    EXPECT_EQ(all[3].num, 4);
    auto list = findRatioApproximations(1.2, 5, 100, 0, 0, cents, {}, kNone);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].num, 5);
    EXPECT_EQ(list[0].den, 4);
    EXPECT_EQ(list[0].primeLimit, 5);
    // The height is computed only when a Tenney limit is set; otherwise the field stays 0.
    EXPECT_EQ(list[0].tenneyHeight, 0);
    // A 3-limit forbids 5/4; a Tenney limit of 4 too; 10 cents error too.
    EXPECT_TRUE(findRatioApproximations(1.2, 3, 100, 0, 0, cents, {}, kNone).empty());
    // The height of 5/4 is log2(5 * 4), about 4.32, so a limit of 4 rejects it and the limit of 5
    // further down keeps it.
    EXPECT_TRUE(findRatioApproximations(1.2, 5, 100, 4, 0, cents, {}, kNone).empty());
    EXPECT_TRUE(findRatioApproximations(1.2, 5, 10, 0, 0, cents, {}, kNone).empty());
    auto withHeight = findRatioApproximations(1.2, 5, 100, 5, 0, cents, {}, kNone);
    ASSERT_EQ(withHeight.size(), 1u);
    EXPECT_NEAR(withHeight[0].tenneyHeight, std::log2(20.0), 1e-12);
    // Rows: 5 switched off forbids it; every prime off applies no row test.
    std::vector<PrimeExponentRange> rows(kPrimeRowCount);
    // Row r belongs to table index r + 2, so row 0 is prime 2 and row 2 is prime 5.
    rows[2].enabled = false;
    EXPECT_TRUE(findRatioApproximations(1.2, 5, 100, 0, 0, cents, rows, kNone).empty());
    // Rows 0 to 3 are 2, 3, 5 and 7, which is every prime up to index 5. The list then still holds
    // 5/4, whereas snapToRatio returns Unchanged for the same rows.
    for (int r = 0; r < 4; ++r)
        rows[r].enabled = false;
    EXPECT_EQ(findRatioApproximations(1.2, 5, 100, 0, 0, cents, rows, kNone).size(), 1u);
    // Compound 2/1, limit 1: 5/4 counts 1.
    EXPECT_EQ(findRatioApproximations(1.2, 5, 100, 0, 1, cents, {}, Ratio(2, 1)).size(), 1u);
    // Bad input gives an empty list.
    EXPECT_TRUE(findRatioApproximations(NAN, 5, 1200, 0, 0, cents, {}, kNone).empty());
    EXPECT_TRUE(findRatioApproximations(-1.5, 5, 1200, 0, 0, cents, {}, kNone).empty());
    // 1231 is one past the last index of the prime table.
    EXPECT_TRUE(findRatioApproximations(1.2, 1231, 1200, 0, 0, cents, {}, kNone).empty());
}

TEST(RatioApproximations, LabelsAndParsing) {
    // The label rounds: the error to three significant digits, 1.955 to 1.96, and the numbers to
    // six, so 1048576 no longer appears exactly.
    EXPECT_EQ((RatioApproximation{3, 2, 3, 1.955, 0}).toString(), "3/2 (Prime limit=3, Error=1.96)");
    EXPECT_EQ((RatioApproximation{1048576, 3, 3, 0.5, 0}).toString(), "1.04858e+06/3 (Prime limit=3, Error=0.5)");
    struct Case {
        const char* text;
        double num, den;
    };
    // Null text gives 1/1 and a missing slash gives denominator 1. A part that cannot be read
    // gives 0, so "12/" yields a denominator of 0 that a caller must expect.
    const Case cases[] = {
        {nullptr, 1, 1},
        {"3/2 (Prime limit=3, Error=1.96)", 3, 2},
        {"  -7/4", -7, 4},
        {"5", 5, 1},
        {"x/3", 0, 3},
        {"12/", 12, 0},
    };
    for (const Case& c : cases) {
        const Ratio r = parseRatio(c.text);
        EXPECT_EQ(r.num, c.num) << (c.text ? c.text : "null");
        EXPECT_EQ(r.den, c.den) << (c.text ? c.text : "null");
    }
    // Both numbers have fewer than seven digits, so the label carries them exactly and the round
    // trip can compare for equality.
    const RatioApproximation a{311, 99, 311, 0.02, 0};
    const Ratio back = parseRatio(a.toString().c_str());
    EXPECT_EQ(back.num, 311);
    EXPECT_EQ(back.den, 99);
}

// The search that skips through the semiconvergents gives the very list the
// pair-by-pair search gives: same entries, same order, same numbers.
TEST(RatioApproximations, SameListAsTestingEveryPair) {
    enum Rows { kNoRows, kTwoOff, kRanges };
    struct Case {
        double value;
        int limitIndex;
        double maxError;
        double tenney = 0;
        int compoundLimit = 0;
        Ratio compound = Ratio(-1, 1);
        Rows rows = kNoRows;
        // A ratio the list must hold, with its prime limit (0: none checked).
        double listedNum = 0, listedDen = 0;
        int64_t listedLimit = 0;
    };
    const double nan = std::nan("");
    const std::vector<Case> cases = {
        // A whole number and a hair: 416,669 pairs, almost all in one run.
        {512.0000024, 1230, 1e-6},
        {512.0000024, 5, 1e-6},
        {512.0000024, 5, 50},
        {512.0000024, 25, 1},
        {512.0000024, 1230, 50},
        {512.0000024, 1230, 1e-9},
        {512.0000024, 3, 1e9, 40},
        {512.0000024, 10, 50, 0, 2, Ratio(2, 1)},
        {512.0000024, 25, 50, 0, 0, Ratio(-1, 1), kRanges},
        // Near-whole ratios from above and below, and near 1.
        {3.0000011, 1230, 1e-4},
        {2.9999989, 5, 50},
        {2.9999989, 100, 0.5, 0, 0, Ratio(-1, 1), kTwoOff},
        {1.000002, 1230, 0.01},
        {1.000002, 4, 1200},
        {0.9999985, 1230, 1e-3},
        {0.9999985, 6, 50, 30},
        // Small and large values.
        {1 / 1000.5, 1230, 5},
        {std::exp2(-19.5), 1230, 1e9},
        {std::exp2(-19.5), 2, 1e9},
        {1.0 / 700001.0 + 1e-14, 1230, 1},
        {1000000.3, 1230, 1e-3},
        {1000000.3, 3, 50},
        {std::exp2(19.9), 1230, 50},
        {777777.77, 5, 1e9, 0, 0, Ratio(-1, 1), kRanges},
        // Ordinary values with short runs.
        {std::numbers::pi, 1230, 1e9},
        {std::numbers::sqrt2, 5, 50},
        {std::exp2(7.0 / 12), 1230, 50, 60},
        {std::numbers::phi, 1230, 1e9, 0, 3, Ratio(3, 2)},
        {1.25, 1230, 1e9},
        // Whole numbers and their inverses: 1 has no prime factors and passes every prime rule.
        {3.0001, 5, 50, 0, 0, Ratio(-1, 1), kNoRows, 3, 1, 3},
        {3.0001, 5, 50, 0, 0, Ratio(-1, 1), kTwoOff, 3, 1, 3},
        {1 / 3.0001, 5, 50, 0, 0, Ratio(-1, 1), kNoRows, 1, 3, 3},
        {1 / 5.00001, 1230, 1, 0, 0, Ratio(-1, 1), kRanges, 1, 5, 5},
        {1000000.3, 1230, 1, 0, 0, Ratio(-1, 1), kNoRows, 1000000, 1, 5},
        // Odd limits and bounds.
        {512.0000024, 1, 1e9},
        {512.0000024, 0, 1e9},
        {512.0000024, 2, 1e9},
        {512.0000024, 1230, 0},
        {512.0000024, 1230, nan},
        {1.000002, 1230, -1},
    };
    // With 2 off, the lowest allowed prime becomes 3. The second set bounds the exponents of 2 and
    // 3 and switches 7 off, so range and on/off tests are both exercised.
    std::vector<PrimeExponentRange> twoOff(kPrimeRowCount);
    twoOff[0].enabled = false;
    std::vector<PrimeExponentRange> ranges(kPrimeRowCount);
    ranges[0] = {-12, 12, true};
    ranges[1] = {-4, 4, true};
    ranges[3].enabled = false;
    for (const Case& c : cases) {
        // kNoRows passes an empty set and not default rows, because the reference skips all row
        // tests only when the set is empty.
        const PrimeRows rows = c.rows == kTwoOff ? PrimeRows(twoOff) : c.rows == kRanges ? PrimeRows(ranges) : PrimeRows();
        const auto fast = findRatioApproximations(c.value, c.limitIndex, c.maxError, c.tenney, c.compoundLimit, cents,
                                                  rows, c.compound);
        const auto plain = referenceRatioApproximations(c.value, c.limitIndex, c.maxError, c.tenney,
                                                        c.compoundLimit, cents, rows, c.compound);
        // 17 significant digits identify a double exactly, so the failing value can be pasted back
        // into a case.
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.value << " index " << c.limitIndex
                                        << " error " << c.maxError);
        // Comparing the two searches cannot reveal a mistake they share, so these cases also name
        // an entry that must be present.
        if (c.listedNum != 0) {
            const auto it = std::find_if(fast.begin(), fast.end(), [&](const RatioApproximation& a) {
                return a.num == c.listedNum && a.den == c.listedDen;
            });
            // This must be an ASSERT: the next line dereferences the iterator, which is not
            // allowed at end().
            ASSERT_NE(it, fast.end()) << c.listedNum << "/" << c.listedDen << " not listed";
            EXPECT_EQ(it->primeLimit, c.listedLimit);
        }
        // Stops here on different lengths, as the loop indexes both lists with the size of the
        // first.
        ASSERT_EQ(fast.size(), plain.size());
        for (size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].num, plain[i].num) << i;
            EXPECT_EQ(fast[i].den, plain[i].den) << i;
            EXPECT_EQ(fast[i].primeLimit, plain[i].primeLimit) << i;
            // Exact equality of doubles is intended. Rearranging the error formula in either
            // search can change the last bit and fail here.
            EXPECT_EQ(fast[i].error, plain[i].error) << i;
            EXPECT_EQ(fast[i].tenneyHeight, plain[i].tenneyHeight) << i;
        }
    }
}

// Random values across the whole ratio range, with random settings.
TEST(RatioApproximations, SameListAsTestingEveryPairForRandomValues) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> octaves(-19.9, 19.9);
    std::uniform_int_distribution<int> index(2, 1230);
    std::uniform_real_distribution<double> error(-7, 3);
    std::uniform_int_distribution<int> hair(1, 40);
    for (int k = 0; k < 200; ++k) {
        double v = std::exp2(octaves(rng));
        // An odd k lands above the whole number and an even k below it, by a fraction between 1/2
        // and 2^-40 of its size. The result can exceed 2^20, for which the reference returns an
        // empty list.
        if (k % 3 == 0)  // a whole number and a hair: long runs
            v = std::round(v) * (1 + std::exp2(-hair(rng)) * (k % 2 ? 1 : -1));
        // A value below 0.5 rounds to 0 in the step above and has no ratio to look for.
        if (!(v > 0))
            continue;
        const int L = index(rng);
        // The bound runs from 1e-7 to 1000 cents on a logarithmic scale, so tight and wide bounds
        // come up equally often.
        const double maxError = std::pow(10.0, error(rng));
        const auto fast = findRatioApproximations(v, L, maxError, 0, 0, cents, {}, kNone);
        const auto plain = referenceRatioApproximations(v, L, maxError, 0, 0, cents, {}, kNone);
        ASSERT_EQ(fast.size(), plain.size()) << std::setprecision(17) << v << " " << L << " " << maxError;
        for (size_t i = 0; i < fast.size(); ++i) {
            // ASSERT ends the test at the first difference; one early slip could otherwise report
            // thousands of shifted entries.
            ASSERT_EQ(fast[i].num, plain[i].num) << v;
            ASSERT_EQ(fast[i].den, plain[i].den) << v;
            ASSERT_EQ(fast[i].error, plain[i].error) << v;
        }
    }
}
