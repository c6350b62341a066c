// Owner, generator table and checks shared by the scale tests.
#pragma once

#include "tuning-source/model/Scale.h"

#include "tests/tuning-source/model/scaledef/ReferenceTuning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zirade {

struct CountingOwner : ScaleOwner {
    int graphUpdates = 0;
    int edits = 0;
    int transpose = 0;
    void postGraphUpdate(Scale*) override { ++graphUpdates; }
    void scaleEdited(Scale*) override { ++edits; }
    int sumTransposeOffsets() override { return transpose; }
};

// Two generators: equal divisions of the period (group 0, parameter 0 the
// count) and a harmonic series (group 1, parameter 0 the last harmonic).
struct FakeCreators : ScaleCreatorTable {
    int builds = 0;
    int creatorCount() const override { return 2; }
    int groupCount() const override { return 2; }
    std::string groupName(int g) const override { return g == 0 ? "QuexSoundRank1" : "QuexSoundHarmonicSeries"; }
    int paramCount(int g) const override { return g == 0 ? 3 : 1; }
    // In group 0 the parameter index doubles as its kind, so the three parameters cover an
    // integer, a float and a ratio, matching defaultValue.
    int paramKind(int g, int p) const override { return g == 0 ? p : 0; }
    CreatorValue defaultValue(int g, int p) const override {
        if (g == 1)
            return CreatorValue::ofInt(8);
        if (p == 0)
            return CreatorValue::ofInt(5);
        if (p == 1)
            return CreatorValue::ofFloat(0.25f);
        return CreatorValue::ofRatio(3, 2);
    }
    void buildScale(std::vector<Ratio>& steps, Scale& scale, int creator, bool, bool) override {
        ++builds;
        steps.clear();
        if (creator == 0) {
            // The count is read back from the scale, so values set by a test take effect. A count
            // of 5 gives four steps; a count of 1 gives none, which leaves a scale of size 1.
            const int n = scale.creatorParamValue(0, 0).intValue;
            for (int i = 1; i < n; ++i)
                steps.emplace_back(std::pow(2.0, double(i) / n), 1.0);
        } else if (creator == 1) {
            // The parameter is the denominator and the harmonics run above it: 8 gives 9/8 up to
            // 15/8, leaving out 8/8 and 16/8, the unison and the octave.
            const int n = scale.creatorParamValue(1, 0).intValue;
            for (int h = n + 1; h < 2 * n; ++h)
                steps.emplace_back(h, n);
        }
    }
};

inline std::shared_ptr<const LIMConvert> centsConverter() {
    // Built once on first use, which C++ makes thread-safe, and then shared by the scales of all
    // tests.
    static auto c = std::make_shared<const LIMConvert>();
    return c;
}

// Owner and creators are passed as plain pointers and stay with the caller; tests declare them
// before the scale so that they outlive it.
inline std::unique_ptr<Scale> makeScale(ScaleOwner* owner = nullptr, ScaleCreatorTable* creators = nullptr) {
    return std::make_unique<Scale>(owner, [] { return centsConverter(); }, creators);
}

// The derived data of a scale agree with a fresh computation.
inline void expectConsistent(Scale& s, const char* what) {
    SCOPED_TRACE(what);
    const ScaleDefinition& d = s.scaleDef;
    // The bounds come first because the reference computation divides by mapsize and indexes the
    // steps. A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_GE(d.mapsize, 1);
    ASSERT_LE(d.mapsize, 128);
    ASSERT_GE(d.octsize, 1);
    ASSERT_LE(d.octsize, 2048);
    int mapped = 0;
    for (int i = 0; i < d.mapsize; ++i) {
        ASSERT_GE(d.mapping[i], -1) << "slot " << i;
        ASSERT_LT(d.mapping[i], d.octsize) << "slot " << i;
        mapped += d.mapping[i] >= 0;
    }
    ASSERT_GT(mapped, 0);
    auto fresh = reference::frequencies(d);
    EXPECT_LT(reference::maxRelativeError(s.frequencies(), fresh), 1e-12);
    // NaN needs its own check: std::max(worst, NaN) keeps worst, so maxRelativeError would pass
    // over it.
    for (int k = 0; k < 128; ++k)
        ASSERT_FALSE(std::isnan(s.frequencies()[k])) << k;
    auto sorted = fresh;
    std::sort(sorted.begin(), sorted.end());
    for (int k = 0; k < 128; ++k) {
        const double a = s.sortedFrequencies()[k], b = sorted[k];
        if (std::isfinite(b) && b > 0) {
            EXPECT_TRUE(a == b || std::fabs(a - b) <= std::fabs(b) * 1e-12) << k << ": " << a << " " << b;
        }
    }
    std::vector<int> keys;
    for (int k = 0; k < 128; ++k)
        if (s.stepOfKey(k) >= 0)
            keys.push_back(k);
    EXPECT_EQ(s.mappedKeys(), keys);
    // The expected table has octsize + 1 values in ascending order: unison, period and the octsize
    // - 1 stored steps. At size 1 only the first two remain.
    std::vector<double> table = {1.0, d.period.value()};
    for (int i = 1; i < d.octsize; ++i)
        table.push_back(d.steps[i - 1].value());
    std::sort(table.begin(), table.end());
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(s.stepTable()[i], table[i]) << i;
}

} // namespace zirade
