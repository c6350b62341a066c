// The tag texts against a small engine view: they read every value through
// it (scales, selection, factors, statistics, editor settings) and build
// without the processing object.
#include "tuning-source/engine/texts/TagTexts.h"

#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/ScaleStats.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace zirade;

namespace {

ScaleRef namedScale(const std::string& name) {
    auto scale = std::make_shared<Scale>(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    scale->setName(name.c_str());
    return ScaleRef(scale);
}

// Fixed answers for what the cases do not vary, and plain fields for what they do. For macroRow
// and step, -1 means that nothing is selected.
class SettingsEditor : public EngineEditor {
public:
    bool isClosed() const override { return false; }
    int uiPage() const override { return 0; }
    void setGraphStale() override {}
    int octaveOffset() const override { return -2; }
    int valueDisplay() const override { return display; }
    bool macroAdjustmentDisplayDifference() const override { return difference; }
    int selectedMacro() const override { return 0; }
    int macroListSelectedRow() const override { return macroRow; }
    int tuningTableSelectedStep() const override { return step; }
    // This value is what makes the graph menu read "CIRCLE GRAPH" once the editor is open.
    int uiGraphDisplay() const override { return 1; }
    void applyPreferences() override {}
    void saveUISettings(JsonNode*, bool) override {}
    void loadUISettings(const JsonNode*, bool) override {}

    int display = 0;
    int macroRow = -1;
    int step = -1;
    bool difference = true;
};

// The engine as the texts see it: two scales, a global macro list, degree
// factors of a last update and an editor that may be absent.
class FakeSource : public TextSource {
public:
    // Index 0 of a scale is the first step above the tonic, so this 9/8 shows at tag 2001 while
    // 2000 reads 1/1 for the tonic itself.
    FakeSource() : creators(std::make_unique<ScaleCreators>()) {
        scales = {namedScale("first"), namedScale("second")};
        scales[0]->setStepRatio(0, 9, 8, true);
    }

    int getNumScales() const override { return static_cast<int>(scales.size()); }
    // Every index outside the list gives the fallback, negative ones and INT_MAX included, so the
    // active and reference scales cannot be null.
    ScaleRef getScale(int i) const override { return i >= 0 && i < getNumScales() ? scales[static_cast<size_t>(i)] : fallback; }
    ScaleRef getActiveScale() const override { return getScale(active); }
    // With ref at -1 this returns the fallback scale; the text "NONE" has to come from
    // getRefScaleIndex.
    ScaleRef getRefScale() const override { return getScale(ref); }
    ScaleRef getDefaultScale() const override { return fallback; }
    int getMorphScaleIndex() const override { return 0; }
    int getRefScaleIndex() const override { return ref; }
    std::shared_ptr<const LIMConvert> getLIMConvert() const override { return conv; }
    ScaleCreators& getScaleCreators() override { return *creators; }
    int sumTransposeOffsets() override { return 0; }
    double getGlobalRatioProduct() const override { return globalProduct; }
    double getPairTableProduct(int) const override { return 1.0; }
    DegreeFactors degreeFactors() const override { return factors; }
    std::shared_ptr<const HeldChord> heldChord() const override { return std::make_shared<const HeldChord>(); }
    std::string getNoteLabel(int key) const override { return "K" + std::to_string(key); }
    // Writes only the number of steps. No real formatter would produce "list of 0", so that text
    // proves the steps went through this method.
    std::string writeStepList(const std::vector<int>& steps) const override { return "list of " + std::to_string(steps.size()); }
    Macros& getGlobalMacros() override { return macros; }
    std::optional<Ratio> getMacroInterval(int, int, int) override { return std::nullopt; }
    std::vector<PrimeExponentRange> getGlobalPrimeTable() const override { return primes; }
    float getParameter(int32_t) override { return 0.f; }
    float getParameterPlain(int32_t) override { return 0.f; }
    float normalizedToValue(int32_t, float normalised) override { return normalised * 127.f; }
    // 32 bytes are enough: "framework " takes 10, the longest int 11 and the null 1. The index in
    // the text shows which parameter was passed on.
    void frameworkParameterText(int32_t index, float, char* text, bool, int32_t) override {
        std::snprintf(text, 32, "framework %d", index);
    }
    ScaleStats& statistics() override { return stats; }
    bool isStatisticsBusy() const override { return busy; }
    // Null stands for a closed editor. The method is const but the interface wants a mutable
    // pointer; the cast is valid because the tests create their FakeSource objects non-const.
    EngineEditor* engineEditor() const override { return editorOpen ? const_cast<SettingsEditor*>(&editor) : nullptr; }
    bool isEditorGestureActive() const override { return false; }

    std::vector<ScaleRef> scales;
    double globalProduct = 1.0;
    ScaleRef fallback = namedScale("fallback");
    int active = 0;
    int ref = -1;
    std::shared_ptr<const LIMConvert> conv = std::make_shared<const LIMConvert>();
    std::unique_ptr<ScaleCreators> creators;
    Macros macros{kMacroParam0};
    std::vector<PrimeExponentRange> primes;
    // Indexed by step with the tonic at 0; a step past the end has no factor and reads "-".
    DegreeFactors factors;
    ScaleStats stats;
    bool busy = false;
    SettingsEditor editor;
    bool editorOpen = false;
};

// The buffer starts as "unchanged", which tells a tag that writes nothing from one that writes an
// empty text. A precision of -1 leaves the number of decimals to the text.
std::string display(TagTexts& texts, int tag, int precision = -1) {
    char text[256] = "unchanged";
    texts.getParameterDisplayText(tag, text, false, precision);
    return text;
}

TEST(TagTextsTest, ReadsEveryValueThroughTheView) {
    FakeSource source;
    TagTexts texts(source);
    source.macros.insertNewMacro(0, kMacroKindBend);
    // Step 1 has the factors 1.5 and 1.0. The expected "1.500" is their product alone, not
    // multiplied by the step's own 9/8, which would give 1.6875. Step 2 has no entry.
    source.factors = {{1.0, 1.0}, {1.5, 1.0}};

    struct Case {
        const char* what;
        // Runs after the common defaults are restored, so a row states only how it differs from
        // them.
        std::function<void()> setup;
        int tag;
        std::string expected;
    };
    // Scale numbers are shown from 1. For INT_MAX this gives 2147483648, which an int cannot hold,
    // so the addition must be done in a wider type.
    const std::vector<Case> cases = {
        {"framework parameter", [] {}, kBypass, "framework 0"},
        {"scale parameter names the list's scale", [] {}, kScale, "1 : first"},
        {"active scale name", [] {}, tags::kScaleName, "first"},
        {"active scale follows the view", [&] { source.active = 1; }, tags::kScaleName, "second"},
        {"scale list row", [] {}, tags::kScale0Name + 1, "second"},
        {"row beyond the list", [] {}, tags::kScale0Name + 2, ""},
        {"scale type without a creator", [] {}, tags::kScale0Type, "FREE"},
        {"tonic ratio", [] {}, 2000, "1/1"},
        {"step ratio", [] {}, 2001, "9/8"},
        {"no reference scale", [] {}, tags::kRefScale, "NONE"},
        {"reference scale", [&] { source.ref = 1; }, tags::kRefScale, "2 : second"},
        {"reference index at the int limit", [&] { source.ref = INT_MAX; }, tags::kRefScale, "2147483648 : fallback"},
        {"statistics while busy", [&] { source.busy = true; }, tags::kPrimeLimit, "-"},
        {"macro list row without an editor", [] {}, tags::kMacroListType, ""},
        {"graph menu without an editor", [] {}, tags::kGraphTypeMenu, "-"},
        {"macro list row", [&] { source.editorOpen = true; source.editor.macroRow = 0; }, tags::kMacroListType, "BEND"},
        {"graph menu", [&] { source.editorOpen = true; }, tags::kGraphTypeMenu, "CIRCLE GRAPH"},
        {"degree factor of the last update", [&] { source.editorOpen = true; source.editor.step = 1; },
         tags::kMacroAdjustment, "1.500"},
        {"degree without a factor", [&] { source.editorOpen = true; source.editor.step = 2; }, tags::kMacroAdjustment, "-"},
        {"random steps without an editor", [] {}, tags::kMacroRandomSteps, "-"},
        {"random steps through the view's step list", [&] { source.editorOpen = true; }, tags::kMacroRandomSteps,
         "list of 0"},
        {"unknown tag writes nothing", [] {}, 99999, "unchanged"},
    };
    // Puts back every field that a setup may change, which keeps the rows independent of their
    // order. The macro list and the factors are not reset, because no setup touches them.
    for (const Case& c : cases) {
        source.active = 0;
        source.ref = -1;
        source.busy = false;
        source.editorOpen = false;
        source.editor = SettingsEditor{};
        c.setup();
        EXPECT_EQ(display(texts, c.tag), c.expected) << c.what;
    }
}

// The tuning table's frequency cells under whole-tuning products that no
// number of hertz can hold: never "inf" or "nan", at any precision.
TEST(TagTextsTest, FrequencyCellsOfExtremeProductsShowNoNonFiniteValue) {
    FakeSource source;
    TagTexts texts(source);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double product;
        // For a finite case the digits are not compared, only that the text reads as a finite
        // number.
        const char* expected;  // nullptr: a finite number
    };
    // 1e308 is finite by itself, but times a few hundred hertz it passes the largest double, about
    // 1.8e308. 1e300 times the same frequency still fits, and 1e-320 is so small that it is held
    // with reduced precision.
    const Case cases[] = {
        {inf, "-"}, {-inf, "-"}, {std::nan(""), "-"}, {1e308, "-"},  // the last overflows with the step's hertz
        {1e300, nullptr}, {1e-320, nullptr}, {0.0, nullptr},
    };
    for (const Case& c : cases) {
        // The product is changed on the live source, with no rebuild of texts, so the cell must
        // not be served from an earlier row.
        source.globalProduct = c.product;
        for (int precision : {-1, 0, 2}) {
            // Cell 0 is the tonic and the others are steps above it, so the product is tested both
            // alone and combined with a step's ratio.
            for (int k : {0, 1, 2}) {
                const std::string text = display(texts, tags::kTonicFreq + k, precision);
                const std::string label = std::to_string(c.product) + " at precision " + std::to_string(precision) +
                                          ", cell " + std::to_string(k) + ": " + text;
                // Searching for a part of the text also catches signed forms such as "-inf".
                EXPECT_EQ(text.find("inf"), std::string::npos) << label;
                EXPECT_EQ(text.find("nan"), std::string::npos) << label;
                if (c.expected) {
                    EXPECT_EQ(text, c.expected) << label;
                } else {
                    // strtod answers infinity for a number too large for a double, so digits
                    // beyond that range fail here as well.
                    EXPECT_TRUE(std::isfinite(std::strtod(text.c_str(), nullptr))) << label;
                }
            }
        }
    }
}

} // namespace
