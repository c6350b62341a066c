// Table of primes, prime factor lists and per-prime exponent rules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct JsonNode;

namespace zirade {

inline constexpr int kPrimeTableSize = 1231;
// One prime-row list holds a row for every table entry from index 2 on.
inline constexpr int kPrimeRowCount = kPrimeTableSize - 2;

namespace detail {
constexpr std::array<int32_t, kPrimeTableSize> buildPrimeTable() {
    std::array<int32_t, kPrimeTableSize> table{};
    int count = 0;
    for (int32_t i = 0; i < 10000 && count < kPrimeTableSize; ++i) {
        bool prime = true;
        if (i >= 4)
            for (int32_t j = 2; j * j <= i; ++j)
                if (i % j == 0) {
                    prime = false;
                    break;
                }
        if (prime)
            table[count++] = i;
    }
    return table;
}
} // namespace detail

// 0, 1 and every prime below 10000; prime-limit settings index into it.
inline constexpr std::array<int32_t, kPrimeTableSize> primeTable = detail::buildPrimeTable();
static_assert(primeTable[0] == 0 && primeTable[1] == 1 && primeTable[2] == 2 &&
              primeTable[kPrimeTableSize - 1] == 9973);

struct PrimeFactor {
    int32_t prime = 0;
    int32_t exponent = 0;
    bool operator==(const PrimeFactor&) const = default;
};

// Ascending by prime, one entry per prime; negative exponents for denominators.
using PrimeFactors = std::vector<PrimeFactor>;

// One row of a prime table: exponent bounds (0 = open) and an enabled flag.
struct PrimeExponentRange {
    int32_t minExponent = 0;
    int32_t maxExponent = 0;
    bool enabled = true;

    bool differs(const PrimeExponentRange& other) const {
        return minExponent != other.minExponent || maxExponent != other.maxExponent ||
               enabled != other.enabled;
    }
    // Bounds only; the enabled flag is tested by hasDisabledPrimeFactor.
    bool acceptsExponent(int32_t e) const {
        if (e == 0)
            return true;
        const int32_t lo = minExponent < maxExponent ? minExponent : maxExponent;
        const int32_t hi = minExponent < maxExponent ? maxExponent : minExponent;
        if (lo != 0 && e < lo)
            return false;
        if (hi != 0 && e > hi)
            return false;
        return true;
    }

    // {} for the default row; members only where they differ from it.
    JsonNode* toJson() const;
    // Resets the row, then takes the members present; null changes nothing.
    void fromJson(const JsonNode* node);
    // Updates an object that already holds a row, keeping its other members.
    void writeIntoJson(JsonNode* node) const;
};

// A list of rows; row r governs primeTable[r + 2]. Empty means no rows.
using PrimeRows = std::span<const PrimeExponentRange>;

PrimeFactors factorizeOverPrimeTable(uint64_t n);
PrimeFactors subtractPrimeFactors(const PrimeFactors& a, const PrimeFactors& b);
PrimeFactors ratioPrimeFactors(uint64_t numerator, uint64_t denominator);
void removeCompoundPowers(PrimeFactors& x, const PrimeFactors& r);
int compoundCount(const PrimeFactors& x);
// 1 for 1, 0 for 0.
uint64_t smallestPrimeFactor(uint64_t n);
// Largest prime factor of any 64-bit n; 1 for 1, 0 for 0.
uint64_t greatestPrimeFactor(uint64_t n);
// The largest prime factor when it is at most limit (limit up to the table's
// last prime); otherwise some value above limit. Costs at most one division per
// table prime up to the limit.
uint64_t largestPrimeFactorUpTo(uint64_t n, uint64_t limit);
int firstEnabledPrimeIndex(PrimeRows rows, int limitIndex);
bool hasDisabledPrimeFactor(uint64_t n, int first, int last, PrimeRows rows);
bool exponentsWithinRanges(int first, int last, const PrimeFactors& numerator,
                           const PrimeFactors& denominator, PrimeRows rows);

} // namespace zirade
