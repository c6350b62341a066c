// The editor tag names against the numbers the editor and its layout rely on:
// every number stated for a named tag is the one the enum text gives it, and no
// number is given to two names.
#include "Libraries/Framework/TagDictionary.h"
#include "tuning-source/model/TagNumbers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace zirade {
namespace {

// Ties a tag's name to the number the tests expect for it. The rows of kStated are the fixed side
// of the comparison, and the dictionary parsed from the enum text is the side being checked. A tag
// that moves in the enum text therefore fails here until its row is changed as well.
struct StatedTag {
    // Points at a string literal, which lives for the whole run, so nothing has to be copied or
    // freed. The spelling must match the enum text exactly, because this string is the lookup key
    // and also the label in a failure message.
    const char* name;
    // The number written out by hand rather than taken from the enum, so that a shift in the enum
    // cannot carry the expectation along with it. Other code depends on such numbers as plain
    // literals: the typed-text fuzzer addresses the period cell as 571, which is the row for
    // kScaleInfoPeriod.
    int value;
};

// Every GUI tag whose number is fixed, by number.
const StatedTag kStated[] = {
        {"kGUIMode", 500}, {"kGUISetup", 501}, {"kGUIAbout", 502}, {"kGUISetupPage", 503}, {"kGUIPrefsChange", 504},
        {"kGUIUIPrefsChange", 505}, {"kGUIUndo", 506}, {"kGUIRedo", 507}, {"kGUIResize", 508}, {"kGUIResizeY", 509},
        {"kGUIPresetPage", 510}, {"kGUIABMenu", 511}, {"kGUIABMenuAlt", 512}, {"kGUICopyTo", 513},
        {"kGUIPresetBox", 514}, {"kGUIPresetPrev", 515}, {"kGUIPresetMenu", 516}, {"kDefaultPresetFolderMenu", 517},
        {"kGUIPresetNext", 518}, {"kGUIPresetName", 519}, {"kGUISave", 520}, {"kGUILoad", 521},
        {"kGUISnapMenu", 525}, {"kSnapMenuApprox", 526}, {"kGUIScaleList", 527}, {"kGUIScaleListSteps", 528},
        {"kGUIScaleListMorph", 529}, {"kGUIScaleListInsert", 530}, {"kGUIScaleListEDL", 531},
        {"kGUIScaleListFileMenu", 532}, {"kScaleListFileMenu", 533}, {"kScaleListMenuImport", 534},
        {"kScaleListMenuExport", 535}, {"kGUIScaleListMenu", 536}, {"kScaleListMenu", 537},
        {"kScaleListMenuMidiScale", 539}, {"kScaleListMenuMidiScaleNote", 540},
        {"kScaleListMenuMidiScaleNoteChannel", 541}, {"kScaleListMenuMidiScaleNoteRangeLo", 542},
        {"kScaleListMenuMidiScaleNoteRangeHi", 543}, {"kScaleListMenuMidiScaleCC", 544},
        {"kScaleListMenuMidiScaleIncrement", 545}, {"kScaleListMenuMidiScaleIncrementCC", 546},
        {"kScaleListMenuMidiScaleIncrementVal", 547}, {"kScaleListMenuMidiScaleDecrement", 548},
        {"kScaleListMenuMidiScaleDecrementCC", 549}, {"kScaleListMenuMidiScaleDecrementVal", 550},
        {"kScaleListMenuMidiMorphScale", 551}, {"kScaleName", 563}, {"kScaleInfo", 564}, {"kSteps", 565},
        {"kMapSize", 566}, {"kMapStartKey", 567}, {"kMapSizeSnap", 568}, {"kRefKey", 569}, {"kRefFreq", 570},
        {"kScaleInfoPeriod", 571}, {"kScaleInfoPeriodLog", 572}, {"kLinkTonicKey", 573}, {"kGUIScaleMenu", 574},
        {"kScaleMenu", 575}, {"kScaleMenuSave", 576}, {"kScaleMenuExport", 577}, {"kSaveScale", 579},
        {"kSaveSelectedScales", 580}, {"kMacroAdjustment", 582}, {"kSortStep", 583}, {"kSortKey", 584},
        {"kSortTuning", 585}, {"kResetTable", 586}, {"kGUIRemapKeys", 587}, {"kGUITableMenu", 588},
        {"kTableMenu", 589}, {"kTableMenuIntervalDisplay", 590}, {"kTableMenuMacroDisplay", 591},
        {"kApproximateMenu", 592}, {"kGUITuningLine", 593}, {"kGUIKeyboard", 594}, {"kGUIKey", 595},
        {"kGUIKeyboardFileMenu", 596}, {"kKeyboardFileMenu", 597}, {"kKeyboardFileMenuSub", 598},
        {"kGUIKeyboardMenu", 599}, {"kKeyboardMenu", 600}, {"kKeyboardMenuMapChromatic", 601},
        {"kKeyboardMenuMapWhite", 605}, {"kKeyboardMenuMapBlack", 609}, {"kAutoMapMenu", 613},
        {"kAutoMapMenuChromatic", 614}, {"kAutoMapMenuWhite", 618}, {"kAutoMapMenuBlack", 622},
        {"kResetMapping", 626}, {"kGUIAutoMapMenu", 627}, {"kGUIMacroList", 628}, {"kGUIMacroListInsert", 629},
        {"kGUIMacroType", 630}, {"kMacroListType", 631}, {"kMacroListOperator", 632}, {"kMacroListMIDI", 633},
        {"kMacroListPage", 634}, {"kMacroParallel", 635}, {"kGUIMacroMenu", 636}, {"kMacroMenu", 637},
        {"kMacroMenuReset", 638}, {"kMacroMenuBypass", 639}, {"kMacroMenuUnbypass", 640}, {"kMacroMenuApply", 641},
        {"kMacroMenuApplyCopy", 642}, {"kMacroMenuApplyCopyReset", 643}, {"kGUIMacroFileMenu", 644},
        {"kMacroFileMenu", 645}, {"kMacroFileMenuSub", 646}, {"kGUIMacroStepListInsert", 649},
        {"kMacroStepListSteps", 650}, {"kMacroStepListAmt", 651}, {"kMacroDiscreteListSteps", 653},
        {"kMacroDiscreteListVal", 654}, {"kMacroRefFreqRange", 655}, {"kMacroRefFreqRangeHzUp", 656},
        {"kMacroRefFreqRangeHzDn", 657}, {"kMacroRefFreqStep", 658}, {"kMacroPAdjPriority", 659},
        {"kMacroPAdjPriorityNum", 660}, {"kMacroPAdjRange", 661}, {"kMacroPAdjPickupBuildMenu", 662},
        {"kMacroPAdjPickup", 663}, {"kMacroPAdjMode", 664}, {"kMacroScaleMorphType", 665},
        {"kMacroScaleMorphMode", 666}, {"kMacroScaleMorphShift", 667}, {"kMacroScaleMorphFixedScale", 668},
        {"kMacroScaleMorphScale", 669}, {"kMacroRandomRange", 670}, {"kMacroRandomRegenTrigger", 671},
        {"kMacroRandomRegenTriggerMenu", 672}, {"kMacroRandomMode", 673}, {"kMacroRandomSteps", 674},
        {"kMacroRandomStepsMenu", 675}, {"kGUIBuildMacroRandomStepMenu", 676},
        {"kGUIBuildMacroRandomRegenTrigMenu", 677}, {"kMacroRandomRegenMidiMenu", 678},
        {"kMacroRandomRegenMidiMenuNote", 679}, {"kMacroRandomRegenMidiMenuCC", 680},
        {"kMacroRandomRegenMidiMenuChannel", 681}, {"kRandomRegnerate", 682}, {"kMacroExpandRange", 683},
        {"kMacroCollapseRange", 684}, {"kMacroECPage", 685}, {"kMacroSnapPrimeLimit", 686}, {"kMacroSnapError", 687},
        {"kMacroSnapTenneyHeight", 688}, {"kMacroSnapCompoundLimit", 689}, {"kMacroTransposeType", 690},
        {"kMacroTransposeAdaptive", 691}, {"kMacroTransposeAllowDrift", 692}, {"kMacroTransposeResetDriftTrig", 693},
        {"kGUIBuildMacroTransposeResetDriftTrigMenu", 694}, {"kMacroTransposeResetDriftTrigMenu", 695},
        {"kMacroTransposeResetDriftMidiMenu", 696}, {"kMacroTransposeResetDriftMenuNote", 697},
        {"kMacroTransposeResetDriftMenuCC", 698}, {"kMacroTransposeResetDriftMenuChannel", 699},
        {"kMacroTransposeDrift", 700}, {"kMacroTransposeDriftScale", 701},
        {"kGUIBuildMacroTransposeDriftScaleMenu", 702}, {"kResetDrift", 703}, {"kMacroSnapPrimeTableEnable", 704},
        {"kMacroSnapPrimeTablePrime", 705}, {"kMacroSnapPrimeTableMinExp", 706}, {"kMacroSnapPrimeTableMaxExp", 707},
        {"kResetMacroPrimeTable", 708}, {"kGUIMacroSnapMenu", 709}, {"kMacroSnapMenu", 710},
        {"kSetupPrimeTableEnable", 711}, {"kSetupPrimeTablePrime", 712}, {"kSetupPrimeTableMinExp", 713},
        {"kSetupPrimeTableMaxExp", 714}, {"kResetSetupPrimeTable", 715}, {"kPrimeLimit", 716}, {"kMaxVariety", 717},
        {"kMeanVariety", 718}, {"kPropriety", 719}, {"kInterval", 720}, {"kCalculatingStats", 721},
        {"kGUILineGraph", 722}, {"kGUIGraphMenu", 723}, {"kGraphMenu", 724}, {"kGraphMenuSnapSource", 725},
        {"kGraphMenuHarmonics", 726}, {"kGraphMenuHarmonicsShow", 727}, {"kGraphMenuHarmonicsShowSteps", 728},
        {"kGraphMenuHarmonicsShowHarmonics", 729}, {"kGraphMenuHarmonicsShowHarmonicsRange", 730},
        {"kGraphMenuHarmonicsShowHarmonicsPrimeRange", 731}, {"kGraphMenuHarmonicsShowHarmonicsSelect", 732},
        {"kGraphMenuLabels", 733}, {"kGraphMenuRefLabels", 734}, {"kLineGraphShowLIMScale", 735}, {"kRefScale", 736},
        {"kGUIBuildRefScaleMenu", 737}, {"kGUICircleGraph", 745}, {"kGUICircleGraphInner", 746},
        {"kCircleGraphInner", 747}, {"kGUIScaleInfoHighlight", 748}, {"kGUIScaleCreatorHighlight", 752},
        {"kGUIScaleCreator", 753}, {"kScaleCreatorMode", 758}, {"kScaleCreatorParamMenu", 759},
        {"kGUIScaleCreatorValueDisplay", 760}, {"kGUICreatorDisplayMenu", 761}, {"kCreatorDisplayMenu", 762},
        {"kGUIShowCreatorDisplayMenu", 763}, {"kGUIPage", 764}, {"kGUITooltips", 765}, {"kGUIDisableTooltips", 766},
        {"kHideTooltips", 767}, {"kGUIMIDILearn", 768}, {"kCancelMIDILearn", 769}, {"kGUIGraphTypeMenu", 770},
        {"kGraphTypeMenu", 771}, {"kGUIExportLocationTable", 772}, {"kAddExportLocation", 774},
        {"kExportTableRemove", 775}, {"kGUIDisplayMenu", 776}, {"kDisplayMenu", 777}, {"kIntervalMeasureMenu", 778},
        {"kUIMode", 779}, {"kHasMidiClients", 780}, {"kGUIClutterBox", 781}, {"kGUIValueDisplay", 782},
        {"kValueDisplay", 783}, {"kCommaRatioMenu", 784}, {"kCustomCommaRatio", 785}, {"kConvertMidiFromMenu", 786},
        {"kConvertMidiToMenu", 787}, {"kGUIBuildConvertMidiDestScaleSelectMenu", 788},
        {"kGUIConvertMidiDestScaleSelectMenu", 789}, {"kConvertMidiDestScaleSelectMenu", 790},
        {"kGUIBuildConvertMidiSrcScaleSelectMenu", 791}, {"kGUIConvertMidiSrcScaleSelectMenu", 792},
        {"kConvertMidiSrcScaleSelectMenu", 793}, {"kGUICreateSubsetFromMidi", 794},
        {"kGUIConvertMidiFromScale", 795}, {"kGUIConvertMidiToScale", 796}, {"kGUIMidiDrop", 797},
        {"kGUICloseProcessMIDI", 798}, {"kGUIExportMidi", 799}, {"kGUIScaleParamsMenu", 800},
        {"kScaleParamsMenu", 801}, {"kGUIFrame", 802}, {"kGUIUndoRedoBox", 803}, {"kGUIScaleListBox", 804},
        {"kGUIScaleInfoBox", 805}, {"kGUIMacroListBox", 806}, {"kGUIMacroSettingsBox", 807},
        {"kGUIScaleStatsBox", 808}, {"kGUIGeneratorListBox", 809}, {"kGUITuningTableBox", 810},
        {"kGUITuningTableFrame", 811}, {"kGUILineGraphBox", 812}, {"kGUICircleGraphBox", 813},
        {"kGUIScaleCreatorBox", 814}, {"kGUISmallTuningLineBox", 815}, {"kGUIKeyboardBox", 816},
        {"kGUIProcessMIDIBox", 817}, {"kGUIMacroPrimeTable", 818}, {"kGUISetupPrimeTable", 819},
        {"kResetScale", 820}, {"kReinitializeSorvane", 821},
};

// Hands every test the same parsed dictionary. The enum text is parsed on the first call,
// whichever test makes it, and later calls return the finished object, so the tests do not depend
// on the order they run in. The reference is const, so no test can change what the next one sees.
const TagDictionary& dictionary() {
    // Static, so the reference returned below stays valid after the call. It has to be declared
    // before the flag, because the flag's initializer already uses it.
    static TagDictionary d;
    // The comma expression runs the parse, drops its result and yields true, which turns a call
    // into the initializer of a static and so makes it happen once. The flag says only that parse
    // has returned. Whether the text was read correctly shows in the lookups of the tests.
    static const bool parsed = (d.parse(kGuiTagEnumText), true);
    (void)parsed;
    return d;
}

// Looks up each stated name and compares the number found with the stated one, for example
// kGUIMode with 500 and kReinitializeSorvane with 821. A tag inserted in the middle of an enum
// that counts upwards would shift the names behind it, and this test would then list them.
TEST(LayoutTags, StatedNumbersAreTheEnumTextsNumbers) {
    // The check inside is an EXPECT, so the loop goes on after a mismatch and a single run names
    // every tag that is off. The first and last names reported show where a shift begins and ends.
    for (const StatedTag& t : kStated)
        EXPECT_EQ(dictionary().indexOf(t.name), t.value) << t.name;
}

// Checks uniqueness twice with the same method, first over the table of the enum text and then
// over kStated. The first pass also covers tags that have no row in kStated, which the comparison
// of stated numbers cannot reach.
TEST(LayoutTags, NoNumberNamesTwoTags) {
    // Keyed by number, with the first name seen for that number as the value, so that a clash can
    // be reported with both names.
    std::map<int, std::string> byValue;
    for (const tagtext::Entry& e : kGuiTagTable) {
        // emplace leaves an existing entry alone. With a number already taken, fresh is false and
        // at points to the earlier entry. With a new number, at points to the entry just made.
        const auto [at, fresh] = byValue.emplace(e.value, std::string(e.name));
        // at->second is the name that came first and e.name the one that collides with it. If
        // three names shared a number, the second and the third would each be reported against the
        // first.
        EXPECT_TRUE(fresh) << e.value << " names both " << at->second << " and " << e.name;
    }
    // The table itself states each number once.
    std::map<int, std::string> stated;
    // Needed besides the lookup test, which would accept the same row entered twice: {"kGUIMode",
    // 500} repeated matches the enum text both times. The pass over the enum table would not
    // notice it either, because it never reads kStated.
    for (const StatedTag& t : kStated) {
        // A separate map is used here, since the names of kStated are expected in the enum table
        // too and would all collide with the entries of the first pass.
        const auto [at, fresh] = stated.emplace(t.value, t.name);
        EXPECT_TRUE(fresh) << t.value << " stated for " << at->second << " and " << t.name;
    }
}

// Tags the layout names whose numbers are free to choose: they exist, stay in
// the editor's range and clear of the numbers the text leaves to the graph
// tooltip's fields (739 to 744).
TEST(LayoutTags, LayoutOnlyNamesHaveTheirOwnNumbers) {
    // These two have no row in kStated, so their numbers may change freely as long as they meet
    // the three conditions below. That they share no number with another tag is covered by the
    // uniqueness test if they are in its table.
    for (const char* name : {"kGraphTooltip", "kGUIScaleCreatorTuningLine"}) {
        // A lookup that gave a negative number for an unknown name would fail the lower bound, so
        // the range check doubles as the check that the name exists.
        const int v = dictionary().indexOf(name);
        // The lower bound is inclusive and the upper one is not: 500 and 999 pass, 499 and 1000
        // fail.
        EXPECT_GE(v, 500) << name;
        EXPECT_LT(v, 1000) << name;
        // Both ends of the reserved span are excluded: 738 and 745 pass this line, 739 and 744 do
        // not. 745 would still clash with kGUICircleGraph in the uniqueness test.
        EXPECT_TRUE(v < 739 || v > 744) << name;
    }
    // The other half of the rule: not just the two names above but no tag at all may hold one of
    // these six numbers, and -1 is the position expected for a number without a tag. kStated
    // agrees, as it jumps from 737 to 745. A new tag placed in this gap fails here.
    for (int v = 739; v <= 744; ++v)
        EXPECT_EQ(dictionary().positionOfValue(v), -1) << v;
}

} // namespace
} // namespace zirade
