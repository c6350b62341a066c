// Importing tuning files: each row is one small fixture file (with the .kbm
// of the same stem beside it where there is one) and what the import must
// give: success or failure, the alert, key frequencies and map entries. The
// same rows go through a bare definition and through a Scale.
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleFiles.h"

#include "Libraries/Utils/Alerts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace zirade;

namespace {

const std::string kFixtures = SORVANE_SOURCE_DIR "/tests/tuning-source/model/import/fixtures/";

constexpr double kMidiNote0 = 8.175798915643707;

double cents(double base, double c) { return base * std::pow(2.0, c / 1200.0); }

struct Row {
    const char* what;
    const char* file;
    bool imports;
    // The alert the import must raise ("" for none): the file it names and the reader's message.
    const char* alertFile;
    const char* alertMessage;
    std::vector<std::pair<int, double>> keyHz;
    std::vector<std::pair<int, int>> slots; // map slot, entry
    int refKey;                             // -1: not checked
};

const std::vector<Row>& rows() {
    static const std::vector<Row> all = {
        {"an unmapped reference key is taken as given, as step 0 of its octave",
         "ref-unmapped.scl", true, "", "",
         {{60, 440.0}, {69, cents(440.0, 800)}, {72, 880.0}, {48, 220.0}},
         {{9, -1}, {8, 8}},
         69},
        {"a .kbm of nothing but x: the last slot gets a step, slot 0 stays unmapped",
         "all-x.scl", true, "", "",
         {{71, cents(261.6255653005986, 1100)}, {59, cents(261.6255653005986 / 2, 1100)}},
         {{0, -1}, {10, -1}, {11, 11}},
         60},
        {"all x on a 7-key map: slot 6 takes the entry past the map",
         "all-x-seven.scl", true, "", "",
         {{66, cents(200.0, 700)}, {73, cents(400.0, 700)}},
         {{0, -1}, {6, 7}},
         60},
        {"an error on an unterminated last line carries the number of the line before it",
         "unterminated-last-line.scl", false, "unterminated-last-line.scl", "Line 5: Division by zero.", {}, {}, -1},
        {"a lone CR in a file of LF lines ends a line without counting one",
         "lone-cr.scl", false, "lone-cr.scl", "Line 5: Division by zero.", {}, {}, -1},
        {"the same for a .tun file",
         "unterminated-last-line.tun", false, "unterminated-last-line.tun", "Line 1: Syntax error", {}, {}, -1},
        {"[Exact Tuning] keeps a given note 0; the notes above repeat from it",
         "exact-note-zero.tun", true, "", "",
         {{0, cents(kMidiNote0, 10)}, {1, cents(kMidiNote0, 110)}, {127, cents(kMidiNote0, 12710)}},
         {},
         -1},
        {"[Exact Tuning] keeps the highest given note; the fill starts above it",
         "exact-given-notes.tun", true, "", "",
         {{0, cents(kMidiNote0, 5)}, {11, cents(kMidiNote0, 1100)}, {12, cents(kMidiNote0, 1205)},
          {13, cents(kMidiNote0, 1305)}, {24, cents(kMidiNote0, 2410)}},
         {},
         -1},
        {"a .kbm that fails to read is reported; the scale comes in without it",
         "bad-entry.scl", true, "bad-entry.kbm", "Line 9: Mapping entry is neither a number nor \"x\".",
         {{60, 261.6255653005986}, {61, 261.6255653005986 * 1.25}, {63, 523.2511306011972}},
         {{0, 0}, {1, 1}, {2, 2}},
         60},
        {"a .kbm that ends in its header is reported with its line",
         "short-header.scl", true, "short-header.kbm", "Line 2: Premature end of file.",
         {{60, 261.6255653005986}, {62, 261.6255653005986 * 1.5}},
         {},
         60},
    };
    return all;
}

// Runs one row through `import` (which imports the path into some target)
// and checks the outcome on the definition the target then holds.
template <typename Import>
void checkRow(const Row& row, Import import) {
    SCOPED_TRACE(row.what);
    const size_t before = Alerts::instance().count();
    const std::string path = kFixtures + row.file;
    const ScaleDefinition* def = import(path);
    ASSERT_EQ(def != nullptr, row.imports);

    const auto alerts = Alerts::instance().pending();
    if (*row.alertFile == '\0') {
        EXPECT_EQ(alerts.size(), before);
    } else {
        ASSERT_EQ(alerts.size(), before + 1);
        EXPECT_EQ(alerts.back().first, kScaleFileAlertCaption);
        EXPECT_EQ(alerts.back().second, "In file (" + kFixtures + row.alertFile + "), " + row.alertMessage);
    }
    if (!def)
        return;
    for (auto [key, hz] : row.keyHz)
        EXPECT_NEAR(def->frequencies[key], hz, 1e-9 * hz) << "key " << key;
    for (auto [slot, entry] : row.slots)
        EXPECT_EQ(def->mapping[slot], entry) << "slot " << slot;
    if (row.refKey >= 0) {
        EXPECT_EQ(def->refkey, row.refKey);
    }
    for (int k = 0; k < kNumKeys; ++k) {
        ASSERT_TRUE(std::isfinite(def->frequencies[k]) && def->frequencies[k] > 0) << "key " << k;
    }
}

} // namespace

TEST(ImportFaults, Definition) {
    for (const Row& row : rows()) {
        ScaleDefinition def;
        def.name = "before";
        checkRow(row, [&](const std::string& path) -> const ScaleDefinition* {
            if (def.importFile(path))
                return &def;
            // A failed import loses nothing.
            EXPECT_EQ(def.name, "before");
            EXPECT_EQ(def.octsize, 12);
            return nullptr;
        });
    }
}

TEST(ImportFaults, Scale) {
    for (const Row& row : rows()) {
        Scale scale(nullptr, nullptr, nullptr);
        std::lock_guard<Scale> lock(scale);
        checkRow(row, [&](const std::string& path) -> const ScaleDefinition* {
            if (!scale.loadFromPath(path)) {
                EXPECT_EQ(scale.getName(), "New scale");
                EXPECT_EQ(scale.getSourcePath(), "default");
                return nullptr;
            }
            // The scale keeps the import's map and reference as they are.
            EXPECT_FALSE(scale.isTuningModified());
            EXPECT_FALSE(scale.isMappingModified());
            EXPECT_EQ(scale.getSourcePath(), path);
            for (int k = 0; k < kNumKeys; ++k)
                EXPECT_EQ(scale.noteFrequency(k), scale.scaleDef.frequencies[k]);
            return &scale.scaleDef;
        });
    }
}
