// Scale exporters: .scl, .kbm and .tun files read back by our own readers.
#include "libTun/CSCL_Import.h"
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"
#include "tuning-source/model/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

using namespace zirade;

namespace fs = std::filesystem;

namespace {

class ScaleExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/scale_export_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        scale = std::make_unique<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    static std::string slurp(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Steps 1..n-1 and the period as given; identity map over mapSize keys.
    void setSteps(const std::vector<Ratio>& steps, Ratio period)
    {
        ScaleDefinition& d = scale->scaleDef;
        d.octsize = (int)steps.size() + 1;
        for (size_t i = 0; i < steps.size(); ++i)
            d.steps[i] = ScaleStep(steps[i].num, steps[i].den);
        for (size_t i = steps.size(); i < d.steps.size(); ++i)
            d.steps[i] = ScaleStep(1, 1);
        d.period = period;
    }

    std::string dir;
    std::unique_ptr<Scale> scale;
};

TEST_F(ScaleExport, TwelveToneScl)
{
    scale->scaleDef.description.clear();
    scale->writeSclFile(path("et.scl"));
    std::string want = "! et.scl\n!\n-\n!\n 12\n!\n";
    for (int i = 1; i < 12; ++i)
        want += " " + std::to_string(i * 100) + ".00000\n";
    want += " 2/1\n";
    EXPECT_EQ(slurp(path("et.scl")), want);
}

TEST_F(ScaleExport, SclTextIsSafeAndReadsBack)
{
    // Line breaks in the description; a ratio too large for whole-number text.
    scale->scaleDef.description = "two\nlines\r\tand\x01" "control";
    setSteps({Ratio(9, 8), Ratio(1e20, 3), Ratio(std::pow(2.0, 0.5), 1), Ratio(5, 1)}, Ratio(3, 1));
    scale->writeSclFile(path("odd.scl"));
    std::string text = slurp(path("odd.scl"));
    EXPECT_EQ(text.substr(0, text.find("\n 5\n")), "! odd.scl\n!\ntwo lines  and control\n!");

    TUN::CStringParser p(path("odd.scl"));
    TUN::CSCL_Import scl;
    ASSERT_TRUE(scl.readScl(p)) << scl.errorText();
    EXPECT_EQ(scl.scaleName, "two lines  and control");
    ASSERT_EQ(scl.noteCount, 5);
    EXPECT_EQ(scl.numerators[1], 9);
    EXPECT_EQ(scl.denominators[1], 8);
    EXPECT_TRUE(scl.inCents[2]);
    EXPECT_NEAR(scl.centsValues[2], 1200 * std::log2(1e20 / 3), 5e-6);
    EXPECT_NEAR(scl.centsValues[3], 600, 5e-6);
    EXPECT_EQ(scl.numerators[4], 5);
    EXPECT_EQ(scl.numerators[5], 3);
}

// The exporter and the definition's own .scl writer share one pitch-line
// printer; they differ only for whole numerators over 1 beyond 32-bit range.
TEST_F(ScaleExport, PitchLinesOfBothSclWriters)
{
    struct Case {
        Ratio step;
        const char* exporter;
        const char* definition;
    };
    const double limit = 9007199254740992.0; // 2^53
    const Case cases[] = {
        {Ratio(3, 2), " 3/2", " 3/2"},
        {Ratio(3e9, 1), " 3000000000/1", " 37778.77843"},
        {Ratio(limit, 1), " 9007199254740992/1", " 63600.00000"},
        {Ratio(limit + 2, 3), " 61698.04500", " 61698.04500"},
    };
    for (const Case& c : cases) {
        setSteps({c.step}, Ratio(2, 1));
        scale->writeSclFile(path("a.scl"));
        ASSERT_EQ(scale->scaleDef.writeSclFile(path("b.scl")), 1);
        const std::string a = slurp(path("a.scl")), b = slurp(path("b.scl"));
        EXPECT_EQ(a.substr(a.find("\n 2\n!\n") + 6), std::string(c.exporter) + "\n 2/1\n") << c.exporter;
        EXPECT_EQ(b.substr(b.find("\n 2\n!\n") + 6), std::string(c.definition) + "\n 2/1\n") << c.definition;
    }
}

TEST_F(ScaleExport, FullKeyboardMapReadsBackIdentical)
{
    ScaleDefinition& d = scale->scaleDef;
    setSteps({Ratio(16, 15), Ratio(9, 8), Ratio(6, 5), Ratio(5, 4), Ratio(4, 3), Ratio(45, 32), Ratio(3, 2)},
             Ratio(2, 1));
    d.mapsize = 128;
    d.tonickey = 3;
    d.refkey = 69;
    d.reffreq = 440.123456789;
    for (int j = 0; j < 128; ++j)
        d.mapping[j] = (j * 5) % 8 == 7 ? -1 : (j * 5) % 8;
    scale->writeSclFile(path("full.scl"));
    scale->writeKbmFile(path("full.kbm"));

    TUN::CSCL_Import imp;
    TUN::CStringParser ps(path("full.scl")), pk(path("full.kbm"));
    ASSERT_TRUE(imp.readScl(ps)) << imp.errorText();
    ASSERT_TRUE(imp.readKbm(pk)) << imp.errorText();
    ASSERT_EQ(imp.noteCount, 8);
    for (int s = 1; s < 8; ++s) {
        EXPECT_EQ(imp.numerators[s], d.steps[s - 1].num) << s;
        EXPECT_EQ(imp.denominators[s], d.steps[s - 1].den) << s;
    }
    EXPECT_EQ(imp.numerators[8], 2);
    EXPECT_EQ(imp.mapSize, 128);
    EXPECT_EQ(imp.middleNote, 3);
    EXPECT_EQ(imp.referenceNote, 69);
    EXPECT_EQ(imp.referenceFrequency, 440.123456789);
    EXPECT_EQ(imp.octaveDegree, 8);
    EXPECT_EQ(imp.firstNote, 0);
    EXPECT_EQ(imp.lastNote, 127);
    for (int j = 0; j < 128; ++j)
        EXPECT_EQ(imp.mapping[j], d.mapping[j]) << j;
    EXPECT_NE(slurp(path("full.kbm")).find("\n440.123456789\n"), std::string::npos);
}

TEST_F(ScaleExport, EmptyKbmMapsLinearly)
{
    scale->scaleDef.reffreq = 440;
    scale->scaleDef.refkey = 69;
    scale->writeEmptyKbmFile(path("lin.kbm"));
    EXPECT_NE(slurp(path("lin.kbm")).find("given:\n69\n! Frequency to tune the above note to:\n440.000000\n"),
              std::string::npos);
    TUN::CSCL_Import imp;
    TUN::CStringParser ps(TUN::CStringParser::FromBytes{}, "d\n5\n1.0\n2.0\n3.0\n4.0\n2/1\n");
    ASSERT_TRUE(imp.readScl(ps));
    TUN::CStringParser pk(path("lin.kbm"));
    ASSERT_TRUE(imp.readKbm(pk)) << imp.errorText();
    EXPECT_EQ(imp.mapSize, 5);
    EXPECT_EQ(imp.octaveDegree, 5);
    EXPECT_EQ(imp.middleNote, 60);
    EXPECT_EQ(imp.referenceNote, 69);
    EXPECT_EQ(imp.referenceFrequency, 440);
}

// The .tun export reads back as formulas giving the scale's own 128 key
// frequencies, and as exact cents giving the same.
TEST_F(ScaleExport, TunReadsBackToTheScaleFrequencies)
{
    struct Case {
        const char* name;
        std::vector<Ratio> steps;
        Ratio period;
        int mapSize, tonic, ref;
        double freq;
        std::vector<int> map;
    };
    const Case cases[] = {
        {"12-TET", {}, Ratio(2, 1), 12, 60, 69, 440, {}},
        {"just 7 on D", {Ratio(9, 8), Ratio(5, 4), Ratio(4, 3), Ratio(3, 2), Ratio(5, 3), Ratio(15, 8)}, Ratio(2, 1),
         7, 62, 60, 261.63, {0, 1, 2, 3, 4, 5, 6}},
        {"tritave with holes", {Ratio(27, 25), Ratio(25, 21), Ratio(9, 7), Ratio(7, 5), Ratio(75, 49)}, Ratio(3, 1),
         9, 61, 61, 300, {0, -1, 1, 2, 3, -1, 4, 5, -1}},
        {"cents steps", {Ratio(std::pow(2.0, 0.3), 1), Ratio(std::pow(2.0, 0.61), 1)}, Ratio(2, 1), 3, 0, 5, 123.4,
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        ScaleDefinition& d = scale->scaleDef;
        d.setDefault();
        d.description = c.name;
        if (!c.steps.empty())
            setSteps(c.steps, c.period);
        d.mapsize = c.mapSize;
        d.tonickey = c.tonic;
        d.refkey = c.ref;
        d.reffreq = c.freq;
        for (size_t j = 0; j < c.map.size(); ++j)
            d.mapping[j] = c.map[j];
        d.computeFrequencies();
        scale->writeTunFile(path("x.tun"));

        std::string text = slurp(path("x.tun"));
        ASSERT_FALSE(text.empty()) << c.name;
        TUN::CStringParser p(path("x.tun"));
        TUN::CSingleScale tun;
        ASSERT_EQ(tun.read(p), 1) << c.name << ": " << tun.errorText();
        EXPECT_EQ(tun.tuningKind, 7);
        EXPECT_EQ(tun.description, c.name);
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR(tun.frequencies[tun.mappedNote(k)], d.frequencies[k], d.frequencies[k] * 1e-12)
                << c.name << " key " << k;

        // Older readers see the same table in [Exact Tuning].
        std::string v1 = text.substr(text.find("[Exact Tuning]"));
        v1 = v1.substr(0, v1.find(";\r\n; Version 0"));
        TUN::CStringParser p1(TUN::CStringParser::FromBytes{}, v1);
        TUN::CSingleScale exact;
        ASSERT_EQ(exact.read(p1), 1) << exact.errorText();
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR(exact.frequencies[k], d.frequencies[k], d.frequencies[k] * 1e-12) << c.name << " key " << k;
    }
}

TEST_F(ScaleExport, UnwritablePathWritesNothing)
{
    const std::string bad = path("missing/dir/x");
    scale->writeSclFile(bad + ".scl");
    scale->writeKbmFile(bad + ".kbm");
    scale->writeEmptyKbmFile(bad + ".kbm");
    scale->writeTunFile(bad + ".tun");
    scale->writeSclFile("");
    EXPECT_FALSE(fs::exists(path("missing")));
}

} // namespace
