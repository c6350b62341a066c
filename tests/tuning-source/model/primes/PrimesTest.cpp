/*
 * Checks the prime table, the factoring functions and the per-prime exponent limits. Table and
 * factor lists are compared with the output of the coreutils factor command, which coreutilsFactor
 * runs through a pipe and parses into a map; fromFlatList then brings those lists into the prime
 * and exponent form that factorizeOverPrimeTable returns. Random inputs come from fixed seeds, so
 * a failure can be repeated. The exponent limits, held in PrimeExponentRange rows, are checked
 * against small worked tables and by a round trip through JSON.
 */
#include "tuning-source/model/Primes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>

using namespace zirade;

namespace {

// Runs coreutils `factor` on the numbers and returns each number's prime factors.
std::map<uint64_t, std::vector<uint64_t>> coreutilsFactor(const std::vector<uint64_t>& numbers) {
    std::map<uint64_t, std::vector<uint64_t>> out;
    // Batches of 500 keep the command line short: at up to 20 digits a number, one batch stays
    // near 10 KB.
    for (size_t start = 0; start < numbers.size(); start += 500) {
        std::string cmd = "factor";
        for (size_t i = start; i < numbers.size() && i < start + 500; ++i)
            cmd += " " + std::to_string(numbers[i]);
        FILE* pipe = popen(cmd.c_str(), "r");
        // A missing factor program does not end up here: the shell still starts, prints nothing to
        // the pipe, and the map stays empty. Callers therefore assert on the map's size or
        // emptiness.
        if (!pipe)
            return {};
        // The longest line is that of 2^63, with 63 factors of 2, and is far shorter than the
        // buffer, so one fgets call reads a whole line.
        char buf[4096];
        while (std::fgets(buf, sizeof buf, pipe)) {
            std::istringstream line(buf);
            std::string head;
            line >> head;
            head.pop_back(); // trailing ':'
            std::vector<uint64_t> factors;
            uint64_t f;
            while (line >> f)
                factors.push_back(f);
            // A number that occurs twice in the input overwrites its own entry, so the map can
            // hold fewer entries than the input has numbers.
            out[std::stoull(head)] = factors;
        }
        pclose(pipe);
    }
    return out;
}

// Counts runs of equal neighbours, so the input must be sorted, as factor prints it. 360 arrives
// as 2 2 2 3 3 5 and becomes {2,3}, {3,2}, {5,1}. Primes above 9973, the last one in the table,
// are dropped: 20014 = 2 * 10007 leaves {2,1}.
PrimeFactors fromFlatList(const std::vector<uint64_t>& flat) {
    PrimeFactors out;
    for (uint64_t f : flat) {
        // This test comes before the casts to int32_t, which could not hold a large 64-bit factor.
        if (f > 9973)
            continue;
        if (!out.empty() && out.back().prime == static_cast<int32_t>(f))
            ++out.back().exponent;
        else
            out.push_back({static_cast<int32_t>(f), 1});
    }
    return out;
}

} // namespace

TEST(PrimeTable, MatchesCoreutilsFactor) {
    std::vector<uint64_t> numbers;
    for (uint64_t i = 2; i < 10000; ++i)
        numbers.push_back(i);
    auto factored = coreutilsFactor(numbers);
    ASSERT_EQ(factored.size(), numbers.size()) << "coreutils factor is needed";

    // The table starts with 0 and 1, so the first prime, 2, sits at index 2. The 1229 primes below
    // 10000 then fill indices 2 to 1230, and the map's ascending order gives them sorted.
    std::vector<int32_t> expected{0, 1};
    for (auto& [n, f] : factored)
        if (f.size() == 1 && f[0] == n)
            expected.push_back(static_cast<int32_t>(n));
    ASSERT_EQ(expected.size(), primeTable.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(primeTable[i], expected[i]) << "index " << i;
    EXPECT_EQ(primeTable[5], 7);
    EXPECT_EQ(primeTable[1230], 9973);
}

TEST(PrimeFactorLists, FactorisationsMatchCoreutilsFactor) {
    std::mt19937_64 rng(91);
    std::vector<uint64_t> numbers{1, 2, 360, 20014, 9973, 9973ull * 9973ull, 10007, 1ull << 63,
                                  18446744073709551557ull /* largest 64-bit prime */};
    std::uniform_int_distribution<int> pick(2, kPrimeTableSize - 1);
    for (int k = 0; k < 400; ++k) {
        // Products of table primes, now and then with a factor above the table.
        uint64_t n = 1;
        for (int j = 0; j < 4; ++j) {
            // The remainder plus 2 skips the entries 0 and 1. Every third round draws from the
            // first twelve primes, 2 to 37, which makes repeated factors likely; the other rounds
            // use the whole table.
            const uint64_t p = static_cast<uint64_t>(primeTable[pick(rng) % (k % 3 == 0 ? 12 : kPrimeTableSize - 2) + 2]);
            // Leaves room for this prime and for the factor 10007 that may follow, so neither
            // product overflows 64 bits.
            if (n > UINT64_MAX / p / 10007)
                break;
            n *= p;
        }
        if (k % 5 == 0)
            n *= 10007;
        numbers.push_back(n);
        // The shift runs from 24 to 63 bits, which gives numbers of many sizes. At 63 bits only 0
        // or 1 is left, hence the separate branch in the checking loop.
        numbers.push_back(rng() >> (24 + k % 40));
    }
    auto factored = coreutilsFactor(numbers);
    ASSERT_FALSE(factored.empty());
    for (uint64_t n : numbers) {
        // 0 and 1 have no prime factors, so there is no front or back element to compare with.
        if (n == 0 || n == 1) {
            EXPECT_TRUE(factorizeOverPrimeTable(n).empty());
            continue;
        }
        const auto& flat = factored.at(n);
        EXPECT_EQ(factorizeOverPrimeTable(n), fromFlatList(flat)) << n;
        EXPECT_EQ(smallestPrimeFactor(n), flat.front()) << n;
        EXPECT_EQ(greatestPrimeFactor(n), flat.back()) << n;
    }
}

// Numbers whose factors are all large: trial division up to the root would take
// minutes; pseudoprimes catch a weak primality test.
TEST(PrimeFactorLists, HardSixtyFourBitNumbersMatchCoreutilsFactor) {
    std::mt19937_64 rng(7);
    std::vector<uint64_t> numbers{
        18446744073709551557ull,            // largest 64-bit prime
        4294967291ull * 4294967291ull,      // square of the largest 32-bit prime
        4294967291ull * 4294967279ull,      // two 32-bit primes
        3825123056546413051ull,             // strong pseudoprime to bases 2..23
        561, 1105, 1729, 3215031751ull,     // Carmichael and strong pseudoprimes
        1000003ull * 1000033ull * 1000037ull,
        (1ull << 61) - 1,                   // Mersenne prime
        UINT64_MAX};
    // Setting the lowest bit makes the numbers odd, so a factor of 2 cannot shorten the work.
    for (int k = 0; k < 200; ++k)
        numbers.push_back(rng() | 1);
    auto factored = coreutilsFactor(numbers);
    ASSERT_FALSE(factored.empty()) << "coreutils factor is needed";
    for (uint64_t n : numbers) {
        const auto& flat = factored.at(n);
        EXPECT_EQ(smallestPrimeFactor(n), flat.front()) << n;
        EXPECT_EQ(greatestPrimeFactor(n), flat.back()) << n;
        // Bounded form: exact up to the limit, above it when the factor is larger.
        for (uint64_t limit : {2ull, 7ull, 1000ull, 9973ull}) {
            // When the greatest factor exceeds the limit, the exact result is left open and need
            // only lie above the limit. For 561 = 3 * 11 * 17, limit 7 accepts whatever is greater
            // than 7, while limit 1000 requires 17.
            const uint64_t got = largestPrimeFactorUpTo(n, limit);
            if (flat.back() <= limit)
                EXPECT_EQ(got, flat.back()) << n << " limit " << limit;
            else
                EXPECT_GT(got, limit) << n << " limit " << limit;
        }
    }
    EXPECT_EQ(largestPrimeFactorUpTo(1, 7), 1u);
    EXPECT_EQ(largestPrimeFactorUpTo(2 * 3 * 7 * 7, 7), 7u);
    EXPECT_EQ(largestPrimeFactorUpTo(2 * 11, 7), 11u);
}

TEST(PrimeFactorLists, KnownLists) {
    using PF = PrimeFactors;
    EXPECT_EQ(factorizeOverPrimeTable(360), (PF{{2, 3}, {3, 2}, {5, 1}}));
    EXPECT_EQ(factorizeOverPrimeTable(20014), (PF{{2, 1}}));
    EXPECT_TRUE(factorizeOverPrimeTable(0).empty());
    EXPECT_EQ(ratioPrimeFactors(30, 5), (PF{{2, 1}, {3, 1}}));
    EXPECT_EQ(ratioPrimeFactors(42, 5), (PF{{2, 1}, {3, 1}, {5, -1}, {7, 1}}));
    EXPECT_TRUE(ratioPrimeFactors(12, 12).empty());
    EXPECT_EQ(smallestPrimeFactor(1), 1u);
    EXPECT_EQ(smallestPrimeFactor(49), 7u);
    EXPECT_EQ(compoundCount({}), 0);
    // The count is not the sum of the absolute exponents, which would be 4: for 5/8 the three twos
    // below the line outnumber the single 5 above it, giving 3.
    EXPECT_EQ(compoundCount(PF{{2, -3}, {5, 1}}), 3);
}

// The power of r to divide out is the exponent quotient nearest zero, provided r's primes all
// occur in x with quotients of one sign. For 27/2 by 3/2 the quotients are 1 for prime 2 and 3 for
// prime 3, so 3/2 is removed once and 9 remains. A negative quotient multiplies instead: 5/8 by
// 2/1 gives -3 and leaves 5. If a prime is absent or the signs differ, x stays as it is.
TEST(PrimeFactorLists, RemoveCompoundPowers) {
    using PF = PrimeFactors;
    struct Case {
        PF x, r, expected;
        int count;
    };
    const Case cases[] = {
        {{{2, -1}, {3, 1}}, {{2, 1}}, {{3, 1}}, 1},           // 3/2 by 2/1
        {{{2, -2}, {3, 2}}, {{2, -1}, {3, 1}}, {}, 0},        // 9/4 by 3/2
        {{{2, 1}, {3, 1}, {5, -1}}, {{2, -1}, {3, 1}}, {{2, 1}, {3, 1}, {5, -1}}, 2}, // 6/5: signs differ
        {{{2, -3}, {5, 1}}, {{2, 1}}, {{5, 1}}, 1},           // 5/8 by 2/1
        {{{3, 1}, {5, 1}}, {{2, 1}}, {{3, 1}, {5, 1}}, 2},    // 15 by 2/1: 2 absent
        {{{2, -1}, {3, 3}}, {{2, -1}, {3, 1}}, {{3, 2}}, 2},  // 27/2 by 3/2: smallest quotient wins
        {{}, {{2, 1}}, {}, 0},
    };
    for (const Case& c : cases) {
        PF x = c.x;
        removeCompoundPowers(x, c.r);
        EXPECT_EQ(x, c.expected);
        EXPECT_EQ(compoundCount(x), c.count);
    }
}

// The two bounds may come in either order, so 2..-2 behaves like -2..2. A bound of 0 leaves its
// side open: in {1, 0} the 1 is the upper bound, so -9 passes and 2 fails. Exponent 0 passes even
// for 1..5, which means a row does not demand that its prime be present.
TEST(PrimeExponentRules, RowBounds) {
    struct Case {
        PrimeExponentRange row;
        int exponent;
        bool accepted;
    };
    const Case cases[] = {
        {{0, 0, true}, 17, true},  {{0, 0, true}, -17, true},
        {{-2, 2, true}, 3, false}, {{-2, 2, true}, -3, false}, {{-2, 2, true}, 2, true},
        {{2, -2, true}, 3, false}, {{2, -2, true}, -3, false}, {{2, -2, true}, -2, true},
        {{1, 0, true}, -9, true},  {{1, 0, true}, 2, false},   {{1, 0, true}, 1, true},
        {{1, 5, true}, -1, false}, {{1, 5, true}, 5, true},    {{1, 5, true}, 6, false},
        {{1, 5, true}, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.row.acceptsExponent(c.exponent), c.accepted)
            << c.row.minExponent << ".." << c.row.maxExponent << " e=" << c.exponent;
}

// Row r belongs to table index r + 2, because the table's first two entries are not primes;
// rows[0] is prime 2. An empty row list restricts nothing.
TEST(PrimeExponentRules, RowListTests) {
    std::vector<PrimeExponentRange> rows(kPrimeRowCount);
    EXPECT_EQ(firstEnabledPrimeIndex({}, 5), 2);
    EXPECT_EQ(firstEnabledPrimeIndex(rows, 5), 2);
    rows[0].enabled = false; // prime 2
    EXPECT_EQ(firstEnabledPrimeIndex(rows, 5), 3);
    EXPECT_TRUE(hasDisabledPrimeFactor(12, 2, 5, rows));
    EXPECT_FALSE(hasDisabledPrimeFactor(15, 2, 5, rows));
    EXPECT_FALSE(hasDisabledPrimeFactor(12, 3, 5, rows)); // 2 outside the index range
    EXPECT_FALSE(hasDisabledPrimeFactor(12, 2, 5, {}));
    for (int r = 0; r < 4; ++r)
        rows[r].enabled = false;
    // With the rows for 2, 3, 5 and 7 off, no index up to 5 is left, and the result is one past
    // the limit.
    EXPECT_EQ(firstEnabledPrimeIndex(rows, 5), 6);

    std::vector<PrimeExponentRange> bounds(kPrimeRowCount);
    bounds[1] = {-1, 1, true}; // 3
    bounds[2] = {-1, 1, true}; // 5
    // The exponents tested are those of the quotient: 9/3 passes with 3 to the power 1, while 9/8
    // fails with 3 to the power 2. Primes outside the index range are not tested, so 25 passes for
    // indices 2 to 3, and a reversed range such as 5 to 2 tests nothing.
    EXPECT_TRUE(exponentsWithinRanges(2, 5, factorizeOverPrimeTable(7), factorizeOverPrimeTable(4), bounds));
    EXPECT_FALSE(exponentsWithinRanges(2, 5, factorizeOverPrimeTable(9), factorizeOverPrimeTable(8), bounds));
    EXPECT_TRUE(exponentsWithinRanges(2, 5, factorizeOverPrimeTable(9), factorizeOverPrimeTable(3), bounds));
    EXPECT_TRUE(exponentsWithinRanges(2, 3, factorizeOverPrimeTable(25), factorizeOverPrimeTable(1), bounds));
    EXPECT_TRUE(exponentsWithinRanges(5, 2, factorizeOverPrimeTable(9), {}, bounds));
    EXPECT_TRUE(exponentsWithinRanges(2, 5, factorizeOverPrimeTable(9), {}, {}));
    // A short row list leaves the primes beyond it open.
    std::vector<PrimeExponentRange> shortRows(2, PrimeExponentRange{-1, 1, false});
    EXPECT_TRUE(exponentsWithinRanges(2, 10, factorizeOverPrimeTable(125), {}, shortRows));
    EXPECT_FALSE(hasDisabledPrimeFactor(125, 2, 10, shortRows));
}

#include "Libraries/Framework/JsonNode.h"

namespace {
std::string printed(const JsonNode* node) {
    JsonText text(jsonPrintUnformatted(node));
    return text.get();
}
JsonPtr parsed(const char* text) { return JsonPtr(jsonParse(text)); }
} // namespace

TEST(PrimeExponentRangeJson, WriteAndRead) {
    struct Case {
        PrimeExponentRange row;
        const char* json;
    };
    const Case cases[] = {
        {{0, 0, true}, "{}"},
        {{-1, 0, false}, R"({"minExponent":-1,"enabled":false})"},
        {{2, -3, true}, R"({"minExponent":2,"maxExponent":-3})"},
    };
    for (const Case& c : cases) {
        JsonPtr node(c.row.toJson());
        EXPECT_EQ(printed(node.get()), c.json);
        // Starts from values that differ from the defaults, so that members missing in the JSON
        // are seen to be reset rather than left alone.
        PrimeExponentRange back{7, 7, false};
        back.fromJson(node.get());
        EXPECT_FALSE(back.differs(c.row)) << c.json;
    }
    PrimeExponentRange row{5, 5, false};
    // A numeric 0 does not count as false here: enabled falls back to true, and the absent bounds
    // go back to 0.
    row.fromJson(parsed(R"({"enabled": 0})").get());
    EXPECT_FALSE(row.differs({0, 0, true}));
    row = {-4, 9, false};
    // Member names match regardless of case. A null node, unlike an empty object, leaves the row
    // unchanged.
    row.fromJson(parsed(R"({"MAXEXPONENT": 3})").get());
    EXPECT_FALSE(row.differs({0, 3, true}));
    row.fromJson(nullptr);
    EXPECT_FALSE(row.differs({0, 3, true}));
}

// Members already present are overwritten in place, even with default values, since a stale 2 or
// false would otherwise survive. Missing members are added only when they differ from the default,
// so maxExponent 4 is appended, while the empty object gains nothing but enabled.
TEST(PrimeExponentRangeJson, WriteIntoKeepsOtherMembers) {
    JsonPtr node = parsed(R"({"note":"x","minExponent":2,"enabled":false})");
    PrimeExponentRange{0, 4, true}.writeIntoJson(node.get());
    EXPECT_EQ(printed(node.get()), R"({"note":"x","minExponent":0,"enabled":true,"maxExponent":4})");
    JsonPtr empty = parsed("{}");
    PrimeExponentRange{0, 0, false}.writeIntoJson(empty.get());
    EXPECT_EQ(printed(empty.get()), R"({"enabled":false})");
    PrimeExponentRange{}.writeIntoJson(nullptr);
}
