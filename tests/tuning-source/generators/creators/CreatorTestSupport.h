// A scale driven by the real scale creators, with helpers to set parameters
// by name and read results as text.
#pragma once

#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/generators/ScaleCreators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zirade {

// Gives each test a fresh Scale joined to a real ScaleCreators object. The creators learn the
// active scale through a callback, and the scale reads its unit converter through another, so both
// can be changed during a test. set() and get() find a parameter by name and pass the edit or the
// read to the creator. generate() returns intervals with their coordinates, while build() takes
// the longer way through buildScale() and returns plain ratios. The free functions turn both kinds
// of list into comparable text.
class CreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the converter at each call, so one installed after SetUp still takes
        // effect.
        scale = std::make_unique<Scale>(nullptr, [this] { return converter; }, &creators);
        active = scale.get();
    }

    int paramIndex(int c, const std::string& name) {
        ScaleCreator* cr = creators.creator(c);
        for (int i = 0; i < cr->numParams(); ++i)
            if (cr->params()[i].name == name)
                return i;
        // This marks the test as failed but does not stop it, and the caller goes on with index
        // -1.
        ADD_FAILURE() << "no parameter " << name;
        return -1;
    }
    void set(int c, const std::string& name, double v, double den = 1.0) {
        creators.setParam(*scale, c, paramIndex(c, name), v, den);
    }
    CreatorValue get(int c, const std::string& name) {
        return creators.creator(c)->paramValue(*scale, paramIndex(c, name));
    }
    bool enabled(int c, const std::string& name) {
        return creators.isParamEnabled(c, paramIndex(c, name), true);
    }
    std::string text(int c, const std::string& name, bool alt = false, int precision = -1) {
        return creators.paramValueText(c, paramIndex(c, name), alt, precision);
    }
    std::vector<CreatorInterval> generate(int c) { return creators.creator(c)->generate(*scale, false); }
    std::vector<Ratio> build(int c, std::vector<CreatorGenerator>* gens = nullptr) {
        // buildScale() needs a list to fill, so a local one serves callers that do not ask for the
        // generators.
        std::vector<CreatorGenerator> g;
        auto r = creators.buildScale(*scale, c, g, false, false);
        if (gens)
            *gens = g;
        return r;
    }
    void usePeriodUnits(double units, double num = 2, double den = 1, const char* name = "cents") {
        auto c = std::make_shared<LIMConvert>();
        // A failed assertion leaves only this helper, so the converter then stays as it was.
        ASSERT_TRUE(c->set(units, num, den, name));
        converter = c;
    }

    std::shared_ptr<const LIMConvert> converter = std::make_shared<const LIMConvert>();
    Scale* active = nullptr;
    ScaleCreators creators{[this] { return active; }};
    // Declared last and thus destroyed first, while the creators and the converter it refers to
    // still exist.
    std::unique_ptr<Scale> scale;
};

// "num/den" for whole parts, else the value with six decimals.
inline std::string ratioText(const Ratio& r) {
    char b[96];
    // Whole parts are printed as a fraction, so a test can tell an exact 2/1 from a value that is
    // merely close.
    if (r.isIntegral())
        std::snprintf(b, sizeof b, "%.0f/%.0f", r.num, r.den);
    else
        std::snprintf(b, sizeof b, "%.6f", r.value());
    return b;
}

inline std::vector<std::string> ratioTexts(const std::vector<CreatorInterval>& list) {
    std::vector<std::string> out;
    for (const auto& i : list)
        out.push_back(ratioText(i.ratio));
    return out;
}

inline std::vector<std::string> ratioTexts(const std::vector<Ratio>& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
        out.push_back(ratioText(r));
    return out;
}

inline std::vector<std::vector<int32_t>> coordsOf(const std::vector<CreatorInterval>& list) {
    std::vector<std::vector<int32_t>> out;
    for (const auto& i : list)
        out.push_back(i.coords);
    return out;
}

} // namespace zirade
