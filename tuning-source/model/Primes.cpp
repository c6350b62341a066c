/*
 * Factors whole numbers and applies per-prime rules to the results. Factor lists come from trial
 * division over primeTable, and the list operations rely on their ascending order. The smallest
 * and greatest factor searches handle any 64-bit number by combining short trial division with
 * Miller-Rabin and Pollard's rho. The rule checks look up rows by table index, where row r belongs
 * to primeTable[r + 2], and the rows read and write themselves as JSON.
 */
#include "tuning-source/model/Primes.h"

#include "Libraries/Framework/JsonNode.h"

#include <cstdlib>

namespace zirade {

PrimeFactors factorizeOverPrimeTable(uint64_t n) {
    PrimeFactors out;
    // Starts at index 2 because the table opens with 0 and 1: the first would divide by zero and
    // the second would never leave the inner loop. For example, 360 gives 2^3, 3^2, 5^1. A factor
    // above the table's last prime, 9973, gets no entry.
    for (int i = 2; i < kPrimeTableSize && n > 1; ++i) {
        const uint64_t p = static_cast<uint64_t>(primeTable[i]);
        if (n % p != 0)
            continue;
        int32_t count = 0;
        while (n % p == 0) {
            n /= p;
            ++count;
        }
        out.push_back({primeTable[i], count});
    }
    return out;
}

// Merges two ascending lists in one pass, as dividing a by b does. For 6 over 4, {2:1, 3:1} minus
// {2:2} gives {2:-1, 3:1}. Exponents that cancel to zero are dropped.
PrimeFactors subtractPrimeFactors(const PrimeFactors& a, const PrimeFactors& b) {
    PrimeFactors out;
    out.reserve(a.size() + b.size());
    size_t i = 0, j = 0;
    auto push = [&](int32_t prime, int32_t exponent) {
        if (exponent != 0)
            out.push_back({prime, exponent});
    };
    while (i < a.size() || j < b.size()) {
        if (j == b.size() || (i < a.size() && a[i].prime < b[j].prime)) {
            push(a[i].prime, a[i].exponent);
            ++i;
        } else if (i == a.size() || b[j].prime < a[i].prime) {
            push(b[j].prime, -b[j].exponent);
            ++j;
        } else {
            push(a[i].prime, a[i].exponent - b[j].exponent);
            ++i;
            ++j;
        }
    }
    return out;
}

PrimeFactors ratioPrimeFactors(uint64_t numerator, uint64_t denominator) {
    return subtractPrimeFactors(factorizeOverPrimeTable(numerator), factorizeOverPrimeTable(denominator));
}

// Divides x by the highest power of r that fits into it, or leaves x alone when r does not fit.
// With r = 81/80 = 2^-4 3^4 5^-1 and x = 2^-9 3^8 5^-2, each quotient truncates to 2, so two
// commas are removed and 2^-1 remains.
void removeCompoundPowers(PrimeFactors& x, const PrimeFactors& r) {
    if (x.empty() || r.empty())
        return;
    int32_t d = 0;
    int32_t sign = 0;
    for (const PrimeFactor& rp : r) {
        const PrimeFactor* xp = nullptr;
        for (const PrimeFactor& f : x)
            if (f.prime == rp.prime) {
                xp = &f;
                break;
            }
        if (!xp || rp.exponent == 0)
            return;
        const int32_t q = xp->exponent / rp.exponent;
        // A zero quotient means x holds less than one whole r at this prime.
        if (q == 0)
            return;
        // All quotients must share a sign; a negative one means that x holds the inverse of r, and
        // d then becomes negative.
        const int32_t s = q > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return;
        sign = s;
        // The quotient nearest zero decides, since a larger one would push some exponent past
        // zero.
        if (d == 0 || std::abs(q) < std::abs(d))
            d = q;
    }
    for (const PrimeFactor& rp : r)
        for (PrimeFactor& f : x)
            if (f.prime == rp.prime)
                f.exponent -= d * rp.exponent;
    std::erase_if(x, [](const PrimeFactor& f) { return f.exponent == 0; });
}

// Totals the prime factors above and below the line and returns the larger count: 9/8 has two 3s
// against three 2s, giving 3.
int compoundCount(const PrimeFactors& x) {
    int up = 0, down = 0;
    for (const PrimeFactor& f : x) {
        if (f.exponent > 0)
            up += f.exponent;
        else
            down -= f.exponent;
    }
    return up > down ? up : down;
}

namespace {

uint64_t mulMod(uint64_t a, uint64_t b, uint64_t m) {
    // The product of two 64-bit values needs up to 128 bits, so it is widened before the remainder
    // is taken.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b % m);
}

uint64_t powMod(uint64_t b, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    b %= m;
    // Square and multiply, one bit of e per round: for e = 5 the factors b and b^4 are multiplied
    // in.
    for (; e; e >>= 1) {
        if (e & 1)
            r = mulMod(r, b, m);
        b = mulMod(b, b, m);
    }
    return r;
}

// Miller-Rabin with bases that decide every 64-bit n.
bool isPrime64(uint64_t n) {
    if (n < 2)
        return false;
    // Settles even numbers and the bases themselves, so below this n is odd and no base is a
    // multiple of it.
    for (uint64_t p : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37})
        if (n % p == 0)
            return n == p;
    // Writes n - 1 as d * 2^s with d odd; for 41 that is 5 * 2^3.
    uint64_t d = n - 1;
    int s = 0;
    while ((d & 1) == 0) {
        d >>= 1;
        ++s;
    }
    for (uint64_t a : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
        uint64_t x = powMod(a, d, n);
        if (x == 1 || x == n - 1)
            continue;
        bool composite = true;
        // Up to s - 1 squarings look for n - 1. A base that never reaches it proves n composite.
        for (int r = 1; r < s && composite; ++r) {
            x = mulMod(x, x, n);
            composite = x != n - 1;
        }
        if (composite)
            return false;
    }
    return true;
}

uint64_t gcd64(uint64_t a, uint64_t b) {
    while (b) {
        const uint64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// A non-trivial factor of an odd composite n (Pollard's rho, Brent's cycle search).
uint64_t rhoFactor(uint64_t n) {
    for (uint64_t c = 1;; ++c) {
        auto f = [&](uint64_t x) { return (mulMod(x, x, n) + c) % n; };
        uint64_t y = 2, x = 2, g = 1, q = 1, ys = 2;
        // Differences are multiplied together in batches of up to 64, so that one gcd serves a
        // whole batch.
        const uint64_t m = 64;
        for (uint64_t r = 1; g == 1; r <<= 1) {
            x = y;
            for (uint64_t i = 0; i < r; ++i)
                y = f(y);
            for (uint64_t k = 0; k < r && g == 1; k += m) {
                // Remembers where the batch began, for the replay below.
                ys = y;
                for (uint64_t i = 0; i < m && i < r - k; ++i) {
                    y = f(y);
                    q = mulMod(q, x > y ? x - y : y - x, n);
                }
                g = gcd64(q, n);
            }
        }
        // The batch swallowed every factor at once, so it is replayed one step at a time to catch
        // the first shared factor. If that also gives n, the next c starts a different sequence.
        if (g == n) {
            do {
                ys = f(ys);
                g = gcd64(x > ys ? x - ys : ys - x, n);
            } while (g == 1);
        }
        if (g != n)
            return g;
    }
}

template <typename Visit>
void visitPrimeFactors(uint64_t n, Visit&& visit) {
    if (n < 2)
        return;
    // This test must come before rhoFactor, which would loop forever on a prime because its gcd
    // could only be 1 or n.
    if (isPrime64(n)) {
        visit(n);
        return;
    }
    const uint64_t f = rhoFactor(n);
    // Either part may still be composite, so both are split again; a repeated prime is visited
    // more than once.
    visitPrimeFactors(f, visit);
    visitPrimeFactors(n / f, visit);
}

// Small factors by trial division, the rest by rho; visit sees each prime factor at least once.
template <typename Visit>
void forEachPrimeFactor(uint64_t n, Visit&& visit) {
    uint64_t p = 2;
    // Steps 2, 3, 5, 7 and on through the odd numbers. Composite candidates never divide, as their
    // smaller primes are already gone. For 360, 2 leaves 45, 3 leaves 5, and the loop ends with 5
    // still to visit.
    for (; p < 1000 && p * p <= n; p += p == 2 ? 1 : 2) {
        if (n % p != 0)
            continue;
        visit(p);
        while (n % p == 0)
            n /= p;
    }
    if (p * p > n) {
        if (n > 1)
            visit(n); // no factor up to its root: prime
        return;
    }
    // What remains has no factor below 1000 and is therefore odd, as rhoFactor requires.
    visitPrimeFactors(n, visit);
}

} // namespace

uint64_t smallestPrimeFactor(uint64_t n) {
    if (n <= 1)
        return n;
    uint64_t smallest = UINT64_MAX;
    // Rho yields factors in no set order, so every one has to be compared.
    forEachPrimeFactor(n, [&](uint64_t p) { smallest = p < smallest ? p : smallest; });
    return smallest;
}

uint64_t greatestPrimeFactor(uint64_t n) {
    if (n <= 1)
        return n;
    uint64_t largest = 1;
    forEachPrimeFactor(n, [&](uint64_t p) { largest = p > largest ? p : largest; });
    return largest;
}

uint64_t largestPrimeFactorUpTo(uint64_t n, uint64_t limit) {
    if (n <= 1)
        return n;
    uint64_t largest = 1;
    for (int i = 2; i < kPrimeTableSize; ++i) {
        const uint64_t p = static_cast<uint64_t>(primeTable[i]);
        // Once p * p exceeds n, the rest is 1 or a prime. With limit 7, 154 is reduced to 11 and
        // the result 11 tells the caller that the limit is exceeded.
        if (p > limit || p * p > n)
            break;
        if (n % p != 0)
            continue;
        largest = p;
        while (n % p == 0)
            n /= p;
    }
    // What is left is 1, a prime, or a product of primes above the limit.
    return n > largest ? n : largest;
}

namespace {
const PrimeExponentRange* rowFor(PrimeRows rows, int index) {
    const int r = index - 2;
    if (r < 0 || static_cast<size_t>(r) >= rows.size())
        return nullptr;
    return &rows[static_cast<size_t>(r)];
}

int32_t exponentOf(const PrimeFactors& list, int32_t prime) {
    for (const PrimeFactor& f : list)
        if (f.prime == prime)
            return f.exponent;
    return 0;
}
} // namespace

// A prime without a row counts as enabled. If every prime up to the limit is disabled, the result
// is limitIndex + 1, one past the range.
int firstEnabledPrimeIndex(PrimeRows rows, int limitIndex) {
    if (rows.empty())
        return 2;
    for (int i = 2; i <= limitIndex; ++i) {
        const PrimeExponentRange* row = rowFor(rows, i);
        if (!row || row->enabled)
            return i;
    }
    return limitIndex + 1;
}

bool hasDisabledPrimeFactor(uint64_t n, int first, int last, PrimeRows rows) {
    if (rows.empty())
        return false;
    if (first < 2)
        first = 2;
    // Keeps the table lookup in bounds when the caller's range is wider than the table.
    if (last >= kPrimeTableSize)
        last = kPrimeTableSize - 1;
    for (int i = first; i <= last; ++i) {
        const PrimeExponentRange* row = rowFor(rows, i);
        if (row && !row->enabled && n % static_cast<uint64_t>(primeTable[i]) == 0)
            return true;
    }
    return false;
}

bool exponentsWithinRanges(int first, int last, const PrimeFactors& numerator,
                           const PrimeFactors& denominator, PrimeRows rows) {
    if ((numerator.empty() && denominator.empty()) || rows.empty() || first > last)
        return true;
    if (first < 2)
        first = 2;
    if (last >= kPrimeTableSize)
        last = kPrimeTableSize - 1;
    for (int i = first; i <= last; ++i) {
        const PrimeExponentRange* row = rowFor(rows, i);
        if (!row)
            continue;
        // The difference is the net exponent, so factors common to both sides cancel. For 9/8 the
        // row of 2 sees -3, which a minExponent of -2 refuses.
        const int32_t e = exponentOf(numerator, primeTable[i]) - exponentOf(denominator, primeTable[i]);
        if (!row->acceptsExponent(e))
            return false;
    }
    return true;
}

JsonNode* PrimeExponentRange::toJson() const {
    JsonNode* node = jsonCreateObject();
    if (minExponent != 0)
        jsonAddItemToObject(node, "minExponent", jsonCreateNumber(minExponent));
    if (maxExponent != 0)
        jsonAddItemToObject(node, "maxExponent", jsonCreateNumber(maxExponent));
    if (!enabled)
        jsonAddItemToObject(node, "enabled", jsonCreateBool(0));
    return node;
}

void PrimeExponentRange::fromJson(const JsonNode* node) {
    if (!node)
        return;
    *this = PrimeExponentRange{};
    if (const JsonNode* m = jsonGetObjectItem(node, "minExponent"))
        minExponent = m->valueInt;
    if (const JsonNode* m = jsonGetObjectItem(node, "maxExponent"))
        maxExponent = m->valueInt;
    if (const JsonNode* m = jsonGetObjectItem(node, "enabled"))
        enabled = jsonKind(m) != JsonFalse;
}

void PrimeExponentRange::writeIntoJson(JsonNode* node) const {
    if (!node)
        return;
    auto writeBound = [node](const char* key, int32_t value) {
        // A key already present is replaced even by 0, so that an old bound does not survive; an
        // absent key is added only for a non-default value.
        if (jsonGetObjectItem(node, key))
            jsonReplaceItemInObject(node, key, jsonCreateNumber(value));
        else if (value != 0)
            jsonAddItemToObject(node, key, jsonCreateNumber(value));
    };
    writeBound("minExponent", minExponent);
    writeBound("maxExponent", maxExponent);
    if (jsonGetObjectItem(node, "enabled"))
        jsonReplaceItemInObject(node, "enabled", jsonCreateBool(enabled ? 1 : 0));
    else if (!enabled)
        jsonAddItemToObject(node, "enabled", jsonCreateBool(0));
}

} // namespace zirade
