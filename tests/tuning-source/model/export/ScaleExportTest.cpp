// Scale exporters: .scl, .kbm and .tun files read back by our own readers.
#include "libTun/CSCL_Import.h"
#include "libTun/CSingleScale.h"
#include "libTun/CStringParser.h"
#include "tuning-source/model/KeyboardMap.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace zirade;

namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary folder and a fresh Scale, so files and settings do not leak
// from one test to the next.
class ScaleExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the trailing X characters in place, so the template has to be a
        // writable array and not a string literal.
        char tmpl[] = "/tmp/scale_export_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        scale = std::make_unique<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    // Reads in binary so that line ends arrive unchanged, which the search for CRLF in the .tun
    // text relies on. A missing file gives an empty string.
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
        // octsize counts the period as the last step, so seven steps give 8. The slots after the
        // given steps are reset to 1/1 so that a longer scale set earlier leaves nothing behind.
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
    // An empty description is written as a lone dash, because the .scl format needs a description
    // line there. The default scale supplies the twelve equal steps.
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
    // Each control character becomes one space, so the carriage return and tab leave two. A raw
    // line break would otherwise push the rest of the description onto the line where the note
    // count belongs.
    EXPECT_EQ(text.substr(0, text.find("\n 5\n")), "! odd.scl\n!\ntwo lines  and control\n!");

    TUN::CStringParser p(path("odd.scl"));
    TUN::CSCL_Import scl;
    ASSERT_TRUE(scl.readScl(p)) << scl.errorText();
    EXPECT_EQ(scl.scaleName, "two lines  and control");
    ASSERT_EQ(scl.noteCount, 5);
    // The reader keeps the unison at index 0, so the first step given to setSteps is found at
    // index 1 and the period at index 5.
    EXPECT_EQ(scl.numerators[1], 9);
    EXPECT_EQ(scl.denominators[1], 8);
    EXPECT_TRUE(scl.inCents[2]);
    // Cents are written with five decimals, so rounding can move a value by at most 0.000005,
    // which is the tolerance here.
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
    // Above 2^53 a double can no longer hold every whole number, so an exact ratio cannot be
    // promised. The last case uses limit + 2 because limit + 1 has no double of its own. At the
    // limit itself the cents are 53 x 1200 = 63600.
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
        // The searched text is six characters long, so adding 6 lands on the first pitch line,
        // just after the note count and its comment line.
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
    // Multiplying by 5 visits all eight residues in a scrambled order, and residue 7 becomes a
    // hole. Key 1 maps to step 5, key 2 to step 2, and key 3 gives 15 % 8 = 7 and is unmapped.
    for (int j = 0; j < 128; ++j)
        d.mapping[j] = (j * 5) % 8 == 7 ? -1 : (j * 5) % 8;
    scale->writeSclFile(path("full.scl"));
    scale->writeKbmFile(path("full.kbm"));

    TUN::CSCL_Import imp;
    TUN::CStringParser ps(path("full.scl")), pk(path("full.kbm"));
    // The scale is read before the map, since the map's entries refer to its steps.
    ASSERT_TRUE(imp.readScl(ps)) << imp.errorText();
    ASSERT_TRUE(imp.readKbm(pk)) << imp.errorText();
    ASSERT_EQ(imp.noteCount, 8);
    // The definition stores its first step at index 0 while the reader puts the unison there,
    // hence the offset of one.
    for (int s = 1; s < 8; ++s) {
        EXPECT_EQ(imp.numerators[s], d.steps[s - 1].num) << s;
        EXPECT_EQ(imp.denominators[s], d.steps[s - 1].den) << s;
    }
    EXPECT_EQ(imp.numerators[8], 2);
    EXPECT_EQ(imp.mapSize, 128);
    EXPECT_EQ(imp.middleNote, 3);
    EXPECT_EQ(imp.referenceNote, 69);
    // Compared exactly, not within a tolerance: the writer must print enough digits for the same
    // double to come back.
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
    // A five-note scale given as bytes: a description, the count, four steps in cents and the
    // period. The exported scale has twelve steps, so the map size of 5 found below comes from
    // this scale and not from the .kbm file.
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
    // Empty steps or an empty map leave the defaults in place. Slots in map are counted from the
    // tonic key, and -1 marks a key without a step.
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
        // The reference key's slot unmapped: it sounds the unison of its octave.
        {"white keys from 59, reference 69 unmapped", {}, Ratio(2, 1), 12, 59, 69, 440,
         {0, -1, 2, -1, 4, 5, -1, 7, -1, 9, -1, 11}},
        // Slot 0 on another step, and unmapped: the map start key is no unison.
        // (Maps of at least 7 keys per octave: an import keeps ratios within 20 octaves of key 0.)
        {"slot 0 on step 2", {}, Ratio(2, 1), 12, 62, 64, 330, {2, 4, -1, 7, 9, 11, 0, 1, 3, 5, 6, 8}},
        {"slot 0 unmapped", {Ratio(9, 8), Ratio(5, 4), Ratio(4, 3), Ratio(3, 2), Ratio(5, 3), Ratio(15, 8)},
         Ratio(2, 1), 8, 60, 60, 261.6, {-1, 1, 2, 3, 4, 5, 6, 0}},
        // Keys below the first mapped key take its frequency, not the period's repetition.
        {"first keys unmapped", {}, Ratio(2, 1), 12, 7, 69, 440, {-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1}},
        {"one key per period", {Ratio(17, 16)}, Ratio(16, 15), 1, 0, 60, 200, {1}},
    };
    for (const auto& c : cases) {
        ScaleDefinition& d = scale->scaleDef;
        // The definition is shared by all the cases, so it is reset first; otherwise steps and map
        // entries from the previous case would remain.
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
        // The frequency table is derived from the fields set above and has to be recomputed before
        // it serves as the expected result.
        d.computeFrequencies();
        scale->writeTunFile(path("x.tun"));
        // The definition's import reads the file back to the same table.
        ScaleDefinition back;
        // A separate definition does the import, so a table left over from the export cannot make
        // the comparison pass.
        ASSERT_TRUE(back.importFile(path("x.tun"))) << c.name;
        for (int k = 0; k < 128; ++k)
            EXPECT_NEAR(back.frequencies[k], d.frequencies[k], d.frequencies[k] * 1e-12) << c.name << " key " << k;

        std::string text = slurp(path("x.tun"));
        ASSERT_FALSE(text.empty()) << c.name;
        TUN::CStringParser p(path("x.tun"));
        TUN::CSingleScale tun;
        ASSERT_EQ(tun.read(p), 1) << c.name << ": " << tun.errorText();
        EXPECT_EQ(tun.tuningKind, 7);
        EXPECT_EQ(tun.description, c.name);
        // The formulas give frequencies per note, and mappedNote turns a key into its note. The
        // tolerance is relative, so low and high keys are held to the same precision.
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

// Every keyboard map of the public corpus over a 12-step and a 7-step scale:
// the .scl with the .kbm, the same .kbm read by the keyboard-map reader, the
// .tun's formulas, its exact section alone and its import all give the table
// the imported scale computes.
TEST_F(ScaleExport, CorpusMapsReadBackToTheSameTable)
{
    // The corpus is optional test data, so a machine without it skips the test and does not fail.
    const fs::path corpus = fs::path(SORVANE_TEST_DATA_DIR) / "scala-tuning-library";
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "public Scala corpus not found at " << corpus;
    std::vector<fs::path> maps;
    // Maps directly inside a folder named bad are left out of the search.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(corpus))
        if (e.path().extension() == ".kbm" && e.path().parent_path().filename() != "bad")
            maps.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes failures appear in the same sequence
    // on each run.
    std::sort(maps.begin(), maps.end());
    // Guards against a corpus folder that exists but is nearly empty, where the loops below would
    // prove little.
    ASSERT_GE(maps.size(), 25u);

    struct ScaleCase {
        const char* name;
        const char* scl;
    };
    const ScaleCase scales[] = {
        {"12 steps", "12 steps, ratios and cents\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n600.00000\n3/2\n8/5\n5/3\n7/4\n"
                     "15/8\n2/1\n"},
        {"7 steps", "7 steps over a tritave\n7\n9/8\n350.00000\n4/3\n3/2\n5/3\n7/4\n3/1\n"},
    };
    // Reports at most three wrong keys per table to keep the output readable. The negated
    // comparison also catches NaN, for which a plain greater-than test would be false. The ASSERT
    // leaves just this lambda, not the calling test.
    auto expectTable = [](const std::string& label, const std::vector<double>& got, const ScaleDefinition& want) {
        ASSERT_EQ(got.size(), 128u) << label;
        int wrong = 0;
        for (int k = 0; k < 128 && wrong < 3; ++k)
            if (!(std::fabs(got[k] - want.frequencies[k]) <= want.frequencies[k] * 1e-12)) {
                ADD_FAILURE() << label << ": key " << k << " " << got[k] << " Hz, want " << want.frequencies[k];
                ++wrong;
            }
    };
    auto table = [](const ScaleDefinition& d) { return std::vector<double>(d.frequencies.begin(), d.frequencies.end()); };
    int checked = 0;
    for (const fs::path& kbm : maps)
        for (const ScaleCase& sc : scales) {
            const std::string label = std::string(sc.name) + " + " + fs::relative(kbm, corpus).string();
            // Both folders are rebuilt for each pair, so a writer that produced nothing cannot be
            // hidden by the previous pair's output.
            fs::remove_all(path("in"));
            fs::remove_all(path("out"));
            fs::create_directories(path("in"));
            fs::create_directories(path("out"));
            // The temporary stream is destroyed at the end of the statement, so the text is
            // flushed and closed before the import opens it.
            std::ofstream(path("in/s.scl"), std::ios::binary) << sc.scl;
            // The map shares the scale's name and folder, which is how importing the .scl finds
            // it.
            fs::copy_file(kbm, path("in/s.kbm"));
            ScaleDefinition& d = scale->scaleDef;
            if (!d.importFile(path("in/s.scl")))
                continue; // the scale alone is fine, so only a map the reader refuses gets here
            // d now holds the imported scale with its map, and its table is the expected result
            // for the five comparisons that follow.
            scale->writeSclFile(path("out/s.scl"));
            scale->writeKbmFile(path("out/s.kbm"));
            scale->writeTunFile(path("out/s.tun"));

            ScaleDefinition scala;
            ASSERT_TRUE(scala.importFile(path("out/s.scl"))) << label;
            expectTable(label + " as .scl + .kbm", table(scala), d);

            KeyboardMap map;
            ASSERT_TRUE(readKbmFile(path("out/s.kbm"), map, d.octsize)) << label;
            // Starts from the imported scale and replaces the map fields with those from the
            // keyboard-map reader. A difference in the table therefore points to the map and not
            // to the steps.
            ScaleDefinition mapped = d;
            mapped.mapsize = map.mapSize;
            mapped.tonickey = map.mapStart;
            mapped.refkey = map.refKey;
            mapped.reffreq = map.refFreq;
            for (int i = 0; i < 128; ++i)
                mapped.mapping[i] = map.entries[static_cast<size_t>(i)];
            mapped.computeFrequencies();
            expectTable(label + " as .kbm by the keyboard-map reader", table(mapped), d);

            TUN::CStringParser p(path("out/s.tun"));
            TUN::CSingleScale tun;
            ASSERT_EQ(tun.read(p), 1) << label << ": " << tun.errorText();
            // Collected in key order through mappedNote, so that the formulas can be compared like
            // the other tables.
            std::vector<double> functional(128);
            for (int k = 0; k < 128; ++k)
                functional[k] = tun.frequencies[tun.mappedNote(k)];
            expectTable(label + " as .tun formulas", functional, d);

            const std::string text = slurp(path("out/s.tun"));
            // As in the fixed cases above, the formulas are cut away so that this section is
            // tested alone.
            std::string v1 = text.substr(text.find("[Exact Tuning]"));
            v1 = v1.substr(0, v1.find(";\r\n; Version 0"));
            TUN::CStringParser p1(TUN::CStringParser::FromBytes{}, v1);
            TUN::CSingleScale exact;
            ASSERT_EQ(exact.read(p1), 1) << label << ": " << exact.errorText();
            expectTable(label + " as .tun exact tuning", exact.frequencies, d);

            ScaleDefinition anamark;
            ASSERT_TRUE(anamark.importFile(path("out/s.tun"))) << label;
            expectTable(label + " as .tun import", table(anamark), d);
            ++checked;
        }
    // Each map is tried with two scales, so the allowance of 4 covers two refused maps. Without
    // this check, an importer that refused every map would pass through the continue above.
    EXPECT_GE(checked, static_cast<int>(2 * maps.size()) - 4);
}

TEST_F(ScaleExport, UnwritablePathWritesNothing)
{
    // The parent folder does not exist. The writers must neither create it nor leave part of a
    // path behind, which the final check on the folder confirms.
    const std::string bad = path("missing/dir/x");
    scale->writeSclFile(bad + ".scl");
    scale->writeKbmFile(bad + ".kbm");
    scale->writeEmptyKbmFile(bad + ".kbm");
    scale->writeTunFile(bad + ".tun");
    // An empty path must also be turned down quietly.
    scale->writeSclFile("");
    EXPECT_FALSE(fs::exists(path("missing")));
}

// Each writer answers whether the file is in place; a failed write (the path
// names a folder, which a rename cannot replace) keeps what was there.
TEST_F(ScaleExport, WritersReportTheirResultAndKeepThePreviousFileOnFailure)
{
    using Writer = bool (Scale::*)(const std::string&) const;
    // Pairs each writer with its own file name, so the four results stand side by side and can be
    // counted at the end.
    const struct {
        const char* file;
        Writer write;
    } writers[] = {
        {"a.scl", &Scale::writeSclFile},
        {"a.kbm", &Scale::writeKbmFile},
        {"e.kbm", &Scale::writeEmptyKbmFile},
        {"a.tun", &Scale::writeTunFile},
    };
    for (const auto& w : writers) {
        // std::unique_ptr has no ->* operator, so the member pointer is applied to the raw
        // pointer.
        EXPECT_TRUE((scale.get()->*w.write)(path(w.file))) << w.file;
        EXPECT_FALSE(slurp(path(w.file)).empty()) << w.file;
        const std::string busy = path(std::string("busy-") + w.file);
        // The inner folder makes the target a non-empty directory, which a rename cannot replace.
        // It also serves as the earlier content that has to survive the failed write.
        fs::create_directories(busy + "/inside");
        EXPECT_FALSE((scale.get()->*w.write)(busy)) << w.file;
        EXPECT_TRUE(fs::is_directory(busy + "/inside")) << w.file;
        EXPECT_FALSE((scale.get()->*w.write)(path("missing/") + w.file)) << w.file;
    }
    // Only the written files and the folders: no temporary file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 8);
}

// Only the last dot of the file name starts the extension: a.b.scl keeps a.b. A dot in a folder
// name does not count, and neither does a leading one, so .hidden gains .kbm instead of losing its
// whole name.
TEST(ScaleExportNames, TheKbmCompanionReplacesOnlyTheFileNamesExtension)
{
    const struct {
        const char* scl;
        const char* kbm;
    } cases[] = {
        {"/d/x", "/d/x.kbm"},
        {"/d/x.scl", "/d/x.kbm"},
        {"/d/x.scala", "/d/x.kbm"},
        {"/d/a.b.scl", "/d/a.b.kbm"},
        {"/my.folder/x", "/my.folder/x.kbm"},
        {"/d/.hidden", "/d/.hidden.kbm"},
        {"x.s", "x.kbm"},
        {"x", "x.kbm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kbmCompanionPath(c.scl), c.kbm) << c.scl;
}

} // namespace
