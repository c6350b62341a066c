// The cell of a periodicity block: which lattice points (powers j, k of two
// generators) a parallelogram or hexagon spanned by two unison vectors holds.
// Membership is decided exactly, with every edge half-open, so the cell holds
// one point of each class of the lattice modulo the unison vectors.
// Immutable after construction; safe to share between threads.
#pragma once

#include <cstdint>
#include <vector>

namespace zirade {

class PeriodicityBlockCell {
public:
    enum Shape { kParallelogram = 0, kHexagonPlus = 1, kHexagonMinus = 2 };

    struct Params {
        // The unison vectors in powers of generator 1 and generator 2. Their
        // parts must stay within +-2^22 (the creator's COEFF x MULT) so that
        // all integer work fits in 64 bits.
        int64_t first[2] = {1, 0};
        int64_t second[2] = {0, 1};
        int shape = kParallelogram;
        // Stored float parameters, taken as the exact binary numbers they are.
        float pos1 = 0, pos2 = 0, skew = 0, hexPosition = 0;
    };

    explicit PeriodicityBlockCell(const Params& p);

    // Number of classes, |det| of the vectors; 0 when the cell is empty
    // (parallel vectors, a degenerate hexagon or a non-finite parameter).
    int64_t size() const { return size_; }
    // Lattice points further out than 2^31 steps are never inside.
    bool contains(int64_t j, int64_t k) const;
    // Every point of the cell has |j| <= window1 and |k| <= window2, each
    // capped at `cap`.
    int window1(int cap) const { return window(extent1_, cap); }
    int window2(int cap) const { return window(extent2_, cap); }

private:
    // c * x, where x is a float, a product of two floats or half a float:
    // exact in a double.
    struct Term {
        int64_t c;
        double x;
    };
    // A linear form in the point's integer block coordinates (U, V) with
    // exact dyadic coefficients, its rounded value and a bound on the size
    // of its terms for the rounding error.
    struct Form {
        std::vector<Term> terms;
        double value = 0, magnitude = 0;
        void add(int64_t c, double x);
    };
    // One pair of parallel edges: a U + b V + lo >= 0 and a U + b V + hi < 0.
    struct Band {
        Form a, b, lo, hi;
    };

    static int window(double extent, int cap);
    // Sign of a U + b V + c: -1, 0 or 1.
    static int sign(const Band& band, const Form& c, int64_t u, int64_t v);

    int64_t size_ = 0;
    int64_t h_ = 1, i_ = 0, j_ = 0, k_ = 1;
    std::vector<Band> bands_;
    double extent1_ = 0, extent2_ = 0;
};

} // namespace zirade
