/*
 * Tests naturalCompare and naturalLess, an ordering of names that ignores letter case and reads
 * runs of digits as numbers. A table pins the sign of single comparisons. Two further tests feed
 * seeded random names to naturalLess, to show that it keeps the rules std::sort depends on.
 */
#include "Libraries/Utils/NaturalCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// The variable's mere presence counts, whatever its value. With a locale é sorts like an e,
// between eagle and fox; without one it comes after z.
bool noLocale() { return std::getenv("SORVANE_EXPECT_NO_LOCALE") != nullptr; }

TEST(NaturalCompare, Order) {
    struct Case { const char* a; const char* b; int expected; };
    // Digits after a point follow other rules than whole numbers: leading zeros are ignored in
    // a007b but count in x.05, and the trailing zero of x.50 changes nothing.
    const std::vector<Case> cases = {
        {"scale 2", "scale 10", -1},
        {"Scale", "sCALE", 0},
        {"a007b", "a7b", 0},
        {"x.05", "x.5", -1},
        {"x.5", "x.50", 0},
        {"x.10", "x.9", -1},     // fractions compare digit by digit
        {"a_", "a-", -1},        // first and second of the punctuation order
        {"a$", "a~", 1},
        {"a  b", "a b", 0},
        {"a\t b", "a b", 0},
        {"", "a", -1},
        {"", "", 0},
        {"ab", "abc", -1},
        {"a1", "ab", -1},        // digit before letter
        {"a-", "a1", -1},        // punctuation before digit
        {"a ", "a-", -1},        // other symbols before the punctuation order
        {"a:", "a ", 0},         // two symbols outside the order are equivalent
        {"z", "\xC3\xA9", noLocale() ? -1 : 1},          // z against é
        {"eagle", "\xC3\xA9mile", -1},
        {"\xC3\xA9mile", "fox", noLocale() ? 1 : -1},
        {"a\x80", "a\xC3\xA9", 1},                        // malformed byte after every character
    };
    for (const auto& c : cases) {
        // The size of the result is free; just its sign is compared.
        int r = naturalCompare(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(naturalLess(c.a, c.b), c.expected < 0);
        EXPECT_EQ(naturalLess(c.b, c.a), c.expected > 0);
    }
}

// Joins zero to six pieces per name, so empty and repeated names can occur. The pieces include a
// lone malformed byte and pairs that differ in case or leading zeros, which produce equivalent
// names.
std::vector<std::string> randomNames(std::size_t count, unsigned seed) {
    static const std::vector<std::string> pieces = {
        "a", "B", "b", "z", "0", "1", "2", "9", "007", "10", ".", ".", "_", "-", " ", "  ", "\t", ":", "~",
        "\xC3\xA9", "\xC3\x89", "\xC3\xBC", "\xE2\x82\xAC", "\x80", "scale", "Scale",
    };
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> len(0, 6), pick(0, pieces.size() - 1);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
        std::string s;
        for (std::size_t k = len(rng); k > 0; --k) s += pieces[pick(rng)];
        names.push_back(s);
    }
    return names;
}

// Irreflexivity, asymmetry, transitivity and transitivity of equivalence are tried on 90 × 90 × 90
// = 729,000 triples.
TEST(NaturalCompare, StrictWeakOrderingOverRandomNames) {
    const auto names = randomNames(90, 1234);
    auto less = [](const std::string& x, const std::string& y) { return naturalLess(x.c_str(), y.c_str()); };
    int failures = 0;
    for (const auto& a : names) {
        if (less(a, a)) ++failures;
        for (const auto& b : names) {
            if (less(a, b) && less(b, a)) ++failures;
            for (const auto& c : names) {
                if (less(a, b) && less(b, c) && !less(a, c)) ++failures;
                const bool eqAB = !less(a, b) && !less(b, a);
                const bool eqBC = !less(b, c) && !less(c, b);
                if (eqAB && eqBC && (less(a, c) || less(c, a))) ++failures;
            }
        }
        // Stops after the first name with a failure, so the count is no total.
        if (failures > 0) break;
    }
    EXPECT_EQ(failures, 0);
}

TEST(NaturalCompare, SortIsClean) {
    auto names = randomNames(3000, 99);
    auto less = [](const std::string& x, const std::string& y) { return naturalLess(x.c_str(), y.c_str()); };
    // An inconsistent comparison would make this call undefined behaviour, not merely misorder the
    // names.
    std::sort(names.begin(), names.end(), less);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), less));
}

} // namespace
