// The editor tag numbers against the framework's tag dictionary: every tag
// constant of the code has the number the enum text gives its name, and the
// numbers the text does not name stay clear of it.
#include "Libraries/Framework/TagDictionary.h"
#include "tuning-source/engine/GuiTags.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace zirade {
namespace {

// Compares three sources of the same tag numbers: the constants used in the code, the table parsed
// from the enum text at compile time, and the runtime TagDictionary filled from that text. Checks
// go by name, to prove that values agree, and by number, to prove that ranges reserved for rows
// and steps take no number the text uses. The name table and the run table are kept by hand, so a
// new constant is covered only once it is added to one of them.
struct NamedTag {
    const char* name;
    int value;
};
// Builds the name and the value from one token, so they cannot differ: TAG(tags, kSteps) gives
// {"kSteps", tags::kSteps}.
#define TAG(ns, name) NamedTag{#name, ns::name}

// Parses the text into the shared instance at every call, so the tests rely on a repeated parse
// giving the same numbers.
const TagDictionary& dictionary() {
    TagDictionary::instance().parse(guiTagEnumText());
    return TagDictionary::instance();
}

TEST(TagNumbers, EveryConstantHasTheNumberOfItsName) {
    // Some names, such as kMacroRefFreqRange, stand in both tags and zirade. Those are separate
    // constants, so each is checked on its own.
    const NamedTag table[] = {
        TAG(tags, kScaleName), TAG(tags, kScaleInfo), TAG(tags, kSteps), TAG(tags, kMapSize),
        TAG(tags, kMapStartKey), TAG(tags, kMapSizeSnap), TAG(tags, kRefKey), TAG(tags, kRefFreq),
        TAG(tags, kScaleInfoPeriod), TAG(tags, kScaleInfoPeriodLog), TAG(tags, kMacroAdjustment),
        TAG(tags, kAutoMapMenu), TAG(tags, kMacroListType), TAG(tags, kMacroListOperator), TAG(tags, kMacroListMIDI),
        TAG(tags, kMacroStepListSteps), TAG(tags, kMacroStepListAmt), TAG(tags, kMacroDiscreteListSteps),
        TAG(tags, kMacroDiscreteListVal), TAG(tags, kMacroRefFreqRange), TAG(tags, kMacroRefFreqRangeHzUp),
        TAG(tags, kMacroRefFreqRangeHzDn), TAG(tags, kMacroRefFreqStep), TAG(tags, kMacroPAdjRange),
        TAG(tags, kMacroPAdjPickup), TAG(tags, kMacroScaleMorphShift), TAG(tags, kMacroScaleMorphScale),
        TAG(tags, kMacroRandomRange), TAG(tags, kMacroRandomRegenTrigger), TAG(tags, kMacroRandomSteps),
        TAG(tags, kMacroExpandRange), TAG(tags, kMacroCollapseRange), TAG(tags, kMacroSnapPrimeLimit),
        TAG(tags, kMacroSnapError), TAG(tags, kMacroSnapTenneyHeight), TAG(tags, kMacroSnapCompoundLimit),
        TAG(tags, kMacroTransposeResetDriftTrig), TAG(tags, kMacroTransposeDrift),
        TAG(tags, kMacroSnapPrimeTableEnable), TAG(tags, kMacroSnapPrimeTablePrime),
        TAG(tags, kMacroSnapPrimeTableMinExp), TAG(tags, kMacroSnapPrimeTableMaxExp),
        TAG(tags, kSetupPrimeTableEnable), TAG(tags, kSetupPrimeTablePrime), TAG(tags, kSetupPrimeTableMinExp),
        TAG(tags, kSetupPrimeTableMaxExp), TAG(tags, kPrimeLimit), TAG(tags, kMaxVariety), TAG(tags, kMeanVariety),
        TAG(tags, kPropriety), TAG(tags, kInterval), TAG(tags, kRefScale), TAG(tags, kGUICircleGraph),
        TAG(tags, kGUIScaleCreator), TAG(tags, kScaleCreatorMode), TAG(tags, kGUIScaleCreatorValueDisplay),
        TAG(tags, kCreatorDisplayMenu), TAG(tags, kGraphTypeMenu), TAG(tags, kGUIConvertMidiDestScaleSelectMenu),
        TAG(tags, kGUIConvertMidiSrcScaleSelectMenu), TAG(tags, kGUIMacroPrimeTable), TAG(tags, kGUISetupPrimeTable),
        TAG(zirade, kMacroRefFreqRange), TAG(zirade, kMacroRefFreqStep), TAG(zirade, kMacroPAdjPriority),
        TAG(zirade, kMacroPAdjPriorityNum), TAG(zirade, kMacroPAdjRange), TAG(zirade, kMacroPAdjPickup),
        TAG(zirade, kMacroPAdjMode), TAG(zirade, kMacroScaleMorphType), TAG(zirade, kMacroScaleMorphMode),
        TAG(zirade, kMacroScaleMorphShift), TAG(zirade, kMacroScaleMorphFixedScale),
        TAG(zirade, kMacroScaleMorphScale), TAG(zirade, kMacroRandomRange), TAG(zirade, kMacroRandomMode),
        TAG(zirade, kMacroExpandRange), TAG(zirade, kMacroCollapseRange), TAG(zirade, kMacroSnapPrimeLimit),
        TAG(zirade, kMacroSnapError), TAG(zirade, kMacroSnapTenneyHeight), TAG(zirade, kMacroSnapCompoundLimit),
        TAG(zirade, kMacroTransposeType), TAG(zirade, kMacroTransposeAdaptive),
        TAG(zirade, kMacroTransposeAllowDrift), TAG(zirade, kMacroTransposeDriftScale),
        TAG(zirade, kMacroSnapPrimeTableMinExp), TAG(zirade, kMacroSnapPrimeTableMaxExp),
        TAG(zirade, kSetupPrimeTableMinExp), TAG(zirade, kSetupPrimeTableMaxExp),
        TAG(zirade, kAutoMapMenu), TAG(zirade, kAutoMapMenuChromatic), TAG(zirade, kAutoMapMenuWhite),
        TAG(zirade, kAutoMapMenuBlack), TAG(zirade, kAutoMapMenuBlackSpread), TAG(zirade, kKeyboardMenuMapChromatic),
        TAG(zirade, kKeyboardMenuMapWhite), TAG(zirade, kKeyboardMenuMapBlack),
    };
    // A name the text lacks is answered with -1, so a constant that was renamed on one side only
    // fails here too.
    for (const NamedTag& t : table)
        EXPECT_EQ(dictionary().indexOf(t.name), t.value) << t.name;
}

// The compile-time reader the constants come from reads the text as the dictionary does.
TEST(TagNumbers, CompileTimeReaderAgreesWithTheDictionary) {
    // indexOf takes a C string, so the name is copied into a std::string to be sure of a
    // terminating null.
    for (const tagtext::Entry& e : kGuiTagTable)
        EXPECT_EQ(dictionary().indexOf(std::string(e.name).c_str()), e.value) << e.name;

    // Mixes spaces, a tab, a value that is no number, a negative value and names without a value.
    // No expected numbers are written down: the test asks only that both readers treat the text
    // alike.
    static constexpr char kSpaced[] = " kA = 7 ,kB,\tkC=x, kD=-3, kE";
    // The count of pieces is a template argument, so the text must be a constant expression. Being
    // static also gives it a fixed address, which a constexpr result needs if it points into the
    // text.
    constexpr auto spaced = tagtext::parse<tagtext::pieceCount(kSpaced)>(kSpaced);
    // A separate dictionary, so the shared one is not filled with these sample names.
    TagDictionary local;
    local.parse(kSpaced);
    // The loop below visits only the compile-time entries; comparing sizes first catches a piece
    // that the dictionary alone has found.
    ASSERT_EQ(local.size(), static_cast<int>(spaced.size()));
    for (const tagtext::Entry& e : spaced)
        EXPECT_EQ(local.indexOf(std::string(e.name).c_str()), e.value) << e.name;
}

// A run of one tag per row or step from a first tag the text does not name.
struct TagRun {
    // The name itself must be unknown to the dictionary, not just the numbers.
    const char* name;
    int first;
    // The run covers first up to first + count - 1: a run of 128 from 1000 ends at 1127.
    int count;
};

TEST(TagNumbers, NumbersOutsideTheTextAreNamedByNoneOfIt) {
    const TagRun runs[] = {
        {"kGraphTooltipStep", tags::kGraphTooltipStep, 1},
        {"kGraphTooltipRefStep", tags::kGraphTooltipRefStep, 1},
        {"kGraphTooltipMacroAdjustment", tags::kGraphTooltipMacroAdjustment, 1},
        {"kGraphTooltipHarmonicStep", tags::kGraphTooltipHarmonicStep, 1},
        {"kGraphTooltipHarmonic", tags::kGraphTooltipHarmonic, 1},
        {"kGraphTooltipHarmonicRatio", tags::kGraphTooltipHarmonicRatio, 1},
        {"kScale0Name", tags::kScale0Name, 128},
        {"kScale0Type", tags::kScale0Type, 128},
        {"kTonicRatio", tags::kTonicRatio, 2049},
        {"kTonicLog", tags::kTonicLog, 2049},
        {"kTonicFreq", tags::kTonicFreq, 2049},
        {"kTonicInterval", tags::kTonicInterval, 2049},
        {"kTonicKey", tags::kTonicKey, 2049},
        {"kGenerator0", tags::kGenerator0, 2048},
        {"kGenerator0Prime", tags::kGenerator0Prime, 2048},
        {"kGenerator0Span", tags::kGenerator0Span, 2048},
        {"kRefTonicRatio", tags::kRefTonicRatio, 2049},
        {"kRefTonicLog", tags::kRefTonicLog, 2049},
        {"kRefTonicInterval", tags::kRefTonicInterval, 2049},
        {"kExportTableLocation", tags::kExportTableLocation, 100},
        {"kKeyboardMenuMapChromaticRestart", kKeyboardMenuMapChromaticRestart, 3},
        {"kKeyboardMenuMapWhiteRestart", kKeyboardMenuMapWhiteRestart, 3},
        {"kKeyboardMenuMapBlackRestart", kKeyboardMenuMapBlackRestart, 3},
    };
    for (const TagRun& r : runs) {
        EXPECT_EQ(dictionary().indexOf(r.name), -1) << r.name;
        // Looks up by number, so a clash with any name in the text is found. ASSERT stops at the
        // first clash rather than reporting up to 2049 of them.
        for (int v = r.first; v < r.first + r.count; ++v)
            ASSERT_EQ(dictionary().positionOfValue(v), -1) << r.name << " + " << v - r.first;
    }
    // Runs of one family do not reach into the next.
    for (size_t i = 0; i + 1 < std::size(runs); ++i) {
        // Only neighbours in the table with ascending starts are compared, so the order of the
        // rows decides what is checked. After a run of 128 from 1000, the next may start at 1128
        // but not at 1127.
        if (runs[i].first < runs[i + 1].first) {
            EXPECT_LE(runs[i].first + runs[i].count, runs[i + 1].first) << runs[i].name;
        }
    }
}

// The automatic mappings are the keyboard menu's commands shifted by one offset.
TEST(TagNumbers, AutomaticMappingsFollowTheKeyboardMenu) {
    // The blocks must stay adjacent: the white-key commands start right after the chromatic
    // spread, the black-key ones right after the white spread, and the automatic menu right after
    // the black spread. A command inserted between two blocks breaks these sums.
    EXPECT_EQ(kKeyboardMenuMapWhite, kKeyboardMenuMapChromaticSpread + 1);
    EXPECT_EQ(kKeyboardMenuMapBlack, kKeyboardMenuMapWhiteSpread + 1);
    EXPECT_EQ(kAutoMapMenu, kKeyboardMenuMapBlackSpread + 1);
    // A single offset has to fit the first white, the first black and the last black command, so
    // code may turn one kind of command into the other by adding or subtracting it.
    EXPECT_EQ(kAutoMapMenuWhite, kKeyboardMenuMapWhite + kAutoMapCommandOffset);
    EXPECT_EQ(kAutoMapMenuBlack, kKeyboardMenuMapBlack + kAutoMapCommandOffset);
    EXPECT_EQ(kAutoMapMenuBlackSpread, kKeyboardMenuMapBlackSpread + kAutoMapCommandOffset);
}

} // namespace
} // namespace zirade
