#include "tuning-source/generators/PeriodicityBlockCell.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstdlib>

namespace zirade {

namespace {

// Exact sum of terms c * x (c a 64-bit integer, x a double between 2^-300
// and 2^260, which holds every product of two finite floats) as a two's
// complement fixed-point number whose lowest bit weighs 2^-400.
class ExactSum {
public:
    void add(int64_t c, double x) {
        if (c == 0 || x == 0.0)
            return;
        int exponent = 0;
        const double fraction = std::frexp(x, &exponent);
        // x = mantissa * 2^(exponent - 53), mantissa a 53-bit integer.
        const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
        const __int128 product = static_cast<__int128>(c) * mantissa;
        const int position = exponent - 53 + kLowExponent;
        assert(position >= 0 && position / 64 + 3 <= kLimbs);
        const bool negative = product < 0;
        const auto magnitude = static_cast<unsigned __int128>(negative ? -product : product);
        const int limb = position / 64, shift = position % 64;
        const auto low = static_cast<uint64_t>(magnitude), high = static_cast<uint64_t>(magnitude >> 64);
        const uint64_t words[3] = {low << shift, shift ? (high << shift) | (low >> (64 - shift)) : high,
                                   shift ? high >> (64 - shift) : 0};
        if (negative)
            subtractAt(limb, words);
        else
            addAt(limb, words);
    }

    int sign() const {
        if (limbs_[kLimbs - 1] >> 63)
            return -1;
        for (uint64_t l : limbs_)
            if (l)
                return 1;
        return 0;
    }

private:
    static constexpr int kLimbs = 12;
    static constexpr int kLowExponent = 400;

    void addAt(int limb, const uint64_t (&words)[3]) {
        uint64_t carry = 0;
        for (int l = limb; l < kLimbs; ++l) {
            const uint64_t w = l - limb < 3 ? words[l - limb] : 0;
            if (l - limb >= 3 && !carry)
                break;
            const unsigned __int128 s = static_cast<unsigned __int128>(limbs_[l]) + w + carry;
            limbs_[l] = static_cast<uint64_t>(s);
            carry = static_cast<uint64_t>(s >> 64);
        }
    }

    void subtractAt(int limb, const uint64_t (&words)[3]) {
        uint64_t borrow = 0;
        for (int l = limb; l < kLimbs; ++l) {
            const uint64_t w = l - limb < 3 ? words[l - limb] : 0;
            if (l - limb >= 3 && !borrow)
                break;
            const uint64_t before = limbs_[l];
            const uint64_t after = before - w - borrow;
            borrow = (before < w || (before == w && borrow)) ? 1 : 0;
            limbs_[l] = after;
        }
    }

    std::array<uint64_t, kLimbs> limbs_{};
};

} // namespace

void PeriodicityBlockCell::Form::add(int64_t c, double x) {
    terms.push_back({c, x});
    const double t = static_cast<double>(c) * x;
    value += t;
    magnitude += std::fabs(t);
}

PeriodicityBlockCell::PeriodicityBlockCell(const Params& p)
    : h_(p.first[0]), i_(p.first[1]), j_(p.second[0]), k_(p.second[1]) {
    const int64_t d = std::llabs(h_ * k_ - j_ * i_);
    const float sigma = p.skew, hexPos = p.hexPosition;
    if (d == 0 || !std::isfinite(p.pos1) || !std::isfinite(p.pos2) || !std::isfinite(sigma) || !std::isfinite(hexPos))
        return;
    const int shape = p.shape == kHexagonPlus || p.shape == kHexagonMinus ? p.shape : kParallelogram;
    if (shape != kParallelogram && sigma == 1.0f)
        return;  // the shaping transform has no inverse

    // Window: the block's extent in lattice steps, from bounds on |u| and |v|
    // in doubles; the margin of one step covers rounding.
    double uMax = std::fabs(double(p.pos1)) + 0.5, vMax = std::fabs(double(p.pos2)) + 0.5;
    if (shape != kParallelogram) {
        const double n = sigma * 0.5;
        const double m = shape == kHexagonPlus ? -n : n;
        const double q = std::fabs((1.0 - n) * (1.0 - n) - m * m);
        const double a = (1.0 - n) / q, c = -m / q;
        const double w = shape == kHexagonPlus ? n : -n;
        const double wShift = w * a + c * n, xShift = c * w + a * n;
        const double p1 = p.pos1 + wShift * hexPos, p2 = p.pos2 + xShift * hexPos;
        const double e1 = std::fabs(wShift) * 0.5 + 0.5, e2 = std::fabs(xShift) * 0.5 + 0.5;
        if (n >= 0.0 && n < 0.5) {
            // u = (1 - 2n) u' + n (u' -+ v') and likewise v: the diagonal
            // band keeps a hexagon of high SKEW narrow, however long its box.
            const double diagonal = n * (std::fabs(shape == kHexagonPlus ? p2 - p1 : p2 + p1) + 1.0);
            uMax = (1.0 - 2.0 * n) * (std::fabs(p1) + e1) + diagonal;
            vMax = (1.0 - 2.0 * n) * (std::fabs(p2) + e2) + diagonal;
        } else {
            uMax = (1.0 - n) * (std::fabs(p1) + e1) + n * (std::fabs(p2) + e2);
            vMax = n * (std::fabs(p1) + e1) + (1.0 - n) * (std::fabs(p2) + e2);
        }
    }
    extent1_ = uMax * std::fabs(double(h_)) + vMax * std::fabs(double(j_));
    extent2_ = uMax * std::fabs(double(i_)) + vMax * std::fabs(double(k_));

    // With the vectors (H, I) and (J, K), a point (j, k) has the integer block
    // coordinates U = K j - J k and V = H k - I j; u = U / d and v = V / d
    // count the vectors. Each edge condition is written in U and V and
    // multiplied by a positive number until its coefficients are sums of
    // integer multiples of floats and of products of two floats.
    auto band = [](std::initializer_list<Term> a, std::initializer_list<Term> b, std::initializer_list<Term> centre,
                   std::initializer_list<Term> halfWidth) {
        // centre - halfWidth <= a U + b V < centre + halfWidth
        Band out;
        for (const Term& t : a)
            out.a.add(t.c, t.x);
        for (const Term& t : b)
            out.b.add(t.c, t.x);
        for (const Term& t : centre) {
            out.lo.add(-t.c, t.x);
            out.hi.add(-t.c, t.x);
        }
        for (const Term& t : halfWidth) {
            out.lo.add(t.c, t.x);
            out.hi.add(-t.c, t.x);
        }
        return out;
    };
    const double p1 = p.pos1, p2 = p.pos2, s = sigma, hp = hexPos;
    if (shape == kParallelogram) {
        // p - 1/2 <= U / d < p + 1/2, times d.
        bands_.push_back(band({{1, 1.0}}, {}, {{d, p1}}, {{d, 0.5}}));
        bands_.push_back(band({}, {{1, 1.0}}, {{d, p2}}, {{d, 0.5}}));
    } else {
        // With n = skew / 2, q = |1 - skew| and g = 1 for hexagon +, -1 for
        // hexagon -: u' = ((1 - n) u + g n v) / q, v' = (g n u + (1 - n) v) / q;
        // HEX POSITION moves the centre to (p1 + g n h / q, p2 + n h / q); the
        // half-width is n / 2q + 1/2; the diagonal v' - g u', which is
        // (1 - skew) (v - g u) / q, lies within 1 of p2 - g p1. All times 2 q d.
        const int64_t g = shape == kHexagonPlus ? 1 : -1;
        const int64_t sq = sigma < 1.0f ? 1 : -1;  // q = sq (1 - skew)
        const std::initializer_list<Term> halfWidth = {{d, std::fabs(s) * 0.5}, {d * sq, 1.0}, {-d * sq, s}};
        bands_.push_back(band({{2, 1.0}, {-1, s}}, {{g, s}}, {{2 * d * sq, p1}, {-2 * d * sq, s * p1}, {g * d, s * hp}},
                              halfWidth));
        bands_.push_back(band({{g, s}}, {{2, 1.0}, {-1, s}}, {{2 * d * sq, p2}, {-2 * d * sq, s * p2}, {d, s * hp}},
                              halfWidth));
        bands_.push_back(band({{-2 * g, 1.0}, {2 * g, s}}, {{2, 1.0}, {-2, s}},
                              {{2 * d * sq, p2}, {-2 * d * sq, s * p2}, {-2 * d * sq * g, p1}, {2 * d * sq * g, s * p1}},
                              {{2 * d * sq, 1.0}, {-2 * d * sq, s}}));
    }
    size_ = d;
}

int PeriodicityBlockCell::window(double extent, int cap) {
    return static_cast<int>(std::min(std::ceil(extent) + 1.0, static_cast<double>(cap)));
}

int PeriodicityBlockCell::sign(const Band& band, const Form& c, int64_t u, int64_t v) {
    const double du = static_cast<double>(u), dv = static_cast<double>(v);
    const double approx = band.a.value * du + band.b.value * dv + c.value;
    // The rounded sum is off by far less than this (a few units in the last
    // place of its largest term); only points on an edge or very close to
    // one need the exact sum.
    const double bound = 1e-12 * (band.a.magnitude * std::fabs(du) + band.b.magnitude * std::fabs(dv) + c.magnitude);
    if (approx > bound)
        return 1;
    if (approx < -bound)
        return -1;
    ExactSum sum;
    for (const Term& t : band.a.terms)
        sum.add(t.c * u, t.x);
    for (const Term& t : band.b.terms)
        sum.add(t.c * v, t.x);
    for (const Term& t : c.terms)
        sum.add(t.c, t.x);
    return sum.sign();
}

bool PeriodicityBlockCell::contains(int64_t j, int64_t k) const {
    constexpr int64_t kFar = int64_t(1) << 31;
    if (size_ == 0 || j > kFar || j < -kFar || k > kFar || k < -kFar)
        return false;
    const int64_t u = k_ * j - j_ * k;
    const int64_t v = h_ * k - i_ * j;
    for (const Band& b : bands_)
        if (sign(b, b.lo, u, v) < 0 || sign(b, b.hi, u, v) >= 0)
            return false;
    return true;
}

} // namespace zirade
