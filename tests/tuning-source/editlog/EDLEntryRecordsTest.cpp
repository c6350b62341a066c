/*
 * Checks edit-log entries as plain data: factories are called with known arguments, and the
 * fields, ownership or text of the result are compared. Two tables carry most of the work. Their
 * rows hold a lambda that builds an entry, since the entries have different types and a single
 * owner, and a loop then looks at them through the common base pointer. One loop checks the base
 * fields, the other the exact text of describeText. The remaining tests cover defaults that the
 * tables do not reach, moving an entry, and freeing nested entries.
 */
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/LoadFromJSONEDLEntry.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/ResetEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// Kinds 0 to 4 can never be undoable: the flag is cleared even when the caller asks for it. From
// kind 5 on, makeEDLEntry keeps what was asked.
TEST(EDLEntryBase, PlainFactoriesClearUndoableForKindsZeroToFour) {
    struct Case {
        int32_t kind;
        uint8_t asked;
        uint8_t expected;
    };
    for (const Case& c : {Case{0, 1, 0}, Case{1, 1, 0}, Case{2, 1, 0}, Case{3, 1, 0}, Case{4, 1, 0},
                          Case{5, 1, 1}, Case{5, 0, 0}, Case{27, 0, 0}, Case{36, 1, 1}}) {
        auto e = makeEDLEntry(c.kind, c.asked);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->undoable, c.expected) << "kind " << c.kind;
        EXPECT_EQ(e->index, -1);
        EXPECT_EQ(e->sourceId, 0);
        EXPECT_EQ(e->sourceSubId, -1);
        auto s = makeEDLEntryWithSourceId(c.kind, 77, 3);
        // This factory takes no flag and chooses it by kind alone. Kind 27 is therefore undoable
        // here, although the plain entry above was made with 0.
        EXPECT_EQ(s->undoable, c.kind <= 4 ? 0 : 1) << "kind " << c.kind;
        EXPECT_EQ(s->sourceId, 77);
        EXPECT_EQ(s->sourceSubId, 3);
    }
    // The group undo entry is undoable itself and starts with no entries inside.
    auto undo = makeEDLGroupUndoEntry();
    EXPECT_EQ(undo->kind, 7);
    EXPECT_EQ(undo->undoable, 1);
    EXPECT_EQ(undo->index, -1);
    EXPECT_TRUE(undo->entries.empty());
}

TEST(EDLEntryBase, BaseDescriptionNamesFrameworkKindsOnly) {
    // A kind without a framework name leaves the name blank, but the comma and the index still
    // follow.
    EXPECT_EQ(makeEDLEntry(27, 0)->describeText(), "EDLEntry: , index=-1");
    auto param = makeEDLEntry(EDLEntry::kParamChange, 1);
    param->index = 3;
    EXPECT_EQ(param->describeText(), "EDLEntry: param change, index=3");
    EXPECT_EQ(makeEDLEntry(7, 1)->describeText(), "EDLEntry: edl group undo, index=-1");
    // A negative kind must give a blank name too, so a lookup by kind needs a lower bound as well
    // as an upper one.
    EXPECT_EQ(makeEDLEntry(-5, 0)->describeText(), "EDLEntry: , index=-1");
}

// Every factory sets the kind and undoable flag of its kind, index -1 (or
// its own index) and the source pair (0, -1) unless it stamps one.
TEST(EDLEntryRecords, FactoriesSetTheBaseFields) {
    // The field stamped marks the factories that fill in the source pair themselves.
    struct Case {
        const char* name;
        std::function<EDLEntryPtr()> make;
        int32_t kind;
        uint8_t undoable;
        bool stamped;
    };
    // Within one kind the action can decide the undoable flag. For kind 21, noteOn and mouseOff
    // give 0 but mapSlot and removeMap give 1; for kind 25, randomSeed and resetDrift give 0 but
    // macroType gives 1. Stamping does not follow from the factory's name either: creatorRatio is
    // stamped without saying so. That row passes -1 as its index argument, which the common index
    // check below relies on.
    const std::vector<Case> cases = {
        {"scaleList", [] { return makeScaleListEDLEntry(ScaleListEDLEntry::kInsert); }, 8, 1, false},
        {"scale", [] { return makeScaleEDLEntry(2, 1); }, 9, 0, false},
        {"scaleParam", [] { return makeScaleEDLEntryWithSourceId(3.9f, 0); }, 9, 0, true},
        {"name", [] { return makeScaleNameEDLEntry(1, "a"); }, 10, 1, false},
        {"nameOther", [] { return makeScaleNameEDLEntryWithOtherSourceId(1, "a"); }, 10, 1, true},
        {"description", [] { return makeScaleDescriptionEDLEntryWithSourceId(1, "d"); }, 11, 1, true},
        {"steps", [] { return makeStepsEDLEntry(0, 12, 1); }, 12, 0, false},
        {"map", [] { return makeMapEDLEntryNoUpdate(0, 12, 60); }, 13, 0, false},
        {"tonic", [] { return makeTonicLinkEDLEntryWithSourceId(0, 1); }, 14, 1, true},
        {"refFreq", [] { return makeRefFreqEDLEntry(0, 440.0, 1); }, 15, 1, false},
        {"refKey", [] { return makeRefKeyEDLEntryNoUpdate(0, 69); }, 16, 1, false},
        {"period", [] { return makePeriodEDLEntry(0, 3, 1, 1); }, 17, 1, false},
        {"ratio", [] { return makeRatioEDLEntry(0, 5, 4, 1, 3); }, 18, 1, false},
        {"reset", [] { return makeResetEDLEntryWithSourceId(ResetEDLEntry::kAll, 0, nullptr); }, 19, 1, true},
        {"table", [] { return makeTuningTableEDLEntryBare(TuningTableEDLEntry::kRemove, 0); }, 20, 1, false},
        {"noteOn", [] { return makeKeyboardEDLEntryNoRefKey(KeyboardEDLEntry::kNoteOn, 0, 60, -1, 0); }, 21, 0,
         false},
        {"mapSlot", [] { return makeKeyboardEDLEntry(KeyboardEDLEntry::kMap, 0, 3, 2, 1, -1); }, 21, 1, false},
        {"removeMap", [] { return makeKeyboardEDLEntry(KeyboardEDLEntry::kRemoveMap, 0, 3, 2, 1, -1); }, 21, 1,
         false},
        {"mouseOff", [] { return makeKeyboardEDLEntry(KeyboardEDLEntry::kMouseNoteOff, 0, 3, 2, 1, -1); }, 21, 0,
         false},
        {"menu", [] { return makeKeyboardMenuEDLEntryEmpty(); }, 22, 1, false},
        {"drop", [] { return makeKeyboardDropEDLEntry(0, 60, 1); }, 23, 1, false},
        {"macroList", [] { return makeMacroListEDLEntry(MacroListEDLEntry::kRemove, -1); }, 24, 1, false},
        {"macroType", [] { return makeMacroEDLEntryBare(MacroEDLEntry::kType, -1, 0); }, 25, 1, false},
        {"randomSeed", [] { return makeMacroEDLEntryBare(MacroEDLEntry::kRandomSeed, -1, 0); }, 25, 0, false},
        {"resetDrift", [] { return makeMacroEDLEntryBare(MacroEDLEntry::kResetDrift, -1, 0); }, 25, 0, false},
        {"adjuster", [] { return makeAdjusterRatioEDLEntry(0, 1); }, 26, 1, false},
        {"reorder", [] { return makeReorderScaleEDLEntryWithSourceId(0); }, 29, 1, true},
        {"midi", [] { return std::make_unique<MidiEDLEntry>(); }, 34, 0, false},
        {"freqReset", [] { return makeFreqMacroResetEDLEntry(0); }, 35, 1, false},
        {"scaleSelectMidi", [] { return makeScaleSelectMidiEDLEntry(1, 3, 20, -1); }, 38, 1, false},
        {"setMode", [] { return makeSetModeEDLEntry(0, 2); }, 41, 1, false},
        {"controller", [] { return makeControllerEDLEntry(4); }, 42, 0, false},
        {"controllerSetup", [] { return std::make_unique<ControllerSetupEDLEntry>(1, -1, "Pad"); }, 43, 0, false},
        {"creatorRatio", [] { return makeScaleCreatorEDLEntryWithRatio(2, 0, -1, 3, 2, 1); }, 44, 1, true},
        {"creatorMode", [] { return makeCreatorModeEDLEntry(0); }, 45, 1, false},
        {"harmonic", [] { return std::make_unique<HarmonicStepEDLEntry>(0, -1, 1); }, 46, 0, false},
        {"subPreset", [] { return std::make_unique<SubPresetEDLEntry>(2, -1, "f"); }, 47, 1, false},
        {"load", [] { return std::make_unique<LoadFromJSONEDLEntry>(nullptr); }, 53, 0, false},
        {"macroParam", [] { return makeMacroParamEDLEntryFromInt(-1, 0, 660, 2); }, 55, 1, false},
        {"interval", [] { return makeMacroIntervalParamEDLEntry(-1, 0, 700, 3, 2); }, 56, 1, false},
        {"primeTable", [] { return makePrimeTableParamEDLEntry(818, 704, 0, 1); }, 57, 1, false},
        {"primeReset", [] { return makeResetPrimeTableEDLEntryForTable(819); }, 58, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EDLEntryPtr e = c.make();
        // A null entry ends the test here, because the checks below dereference it.
        ASSERT_TRUE(e);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->undoable, c.undoable);
        // The scale or step number passed to a factory goes into a field of the derived entry, so
        // the base index stays at -1 in these rows.
        EXPECT_EQ(e->index, -1);
        if (c.stamped) {
            EXPECT_EQ(e->sourceId, EDLSource::kCode);
            // Only the sign of the sub id is checked, so its exact value may change freely.
            EXPECT_GT(e->sourceSubId, 0);
        } else {
            EXPECT_EQ(e->sourceId, 0);
            EXPECT_EQ(e->sourceSubId, -1);
        }
    }
}

TEST(EDLEntryRecords, FactoryDefaults) {
    // The float scale is cut toward zero: 3.9 becomes 3, and -1.5 below becomes -1, where rounding
    // down would give -2.
    auto scale = makeScaleEDLEntryWithSourceId(3.9f, ScaleEDLEntry::kMorph);
    EXPECT_EQ(scale->scale, 3);
    EXPECT_EQ(scale->update, 0);
    EXPECT_EQ(scale->adjust, 1);
    EXPECT_EQ(scale->force, 0);
    EXPECT_EQ(makeScaleEDLEntryWithSourceId(-1.5f, 2)->scale, -1);

    // The last argument must land in editorFlag and leave the other flag, allowRemoveAll, at 0.
    auto flagged = makeScaleListEDLEntryWithFlag(ScaleListEDLEntry::kSelect, 4, 1);
    EXPECT_EQ(flagged->index, 4);
    EXPECT_EQ(flagged->editorFlag, 1);
    EXPECT_EQ(flagged->allowRemoveAll, 0);

    // A preset entry carries only its tag. The mapping fields hold -1 to mean not given, and so
    // does the frequency as -1.0, while update is on.
    auto preset = makeKeyboardMenuEDLEntryForPreset(KeyboardMenuEDLEntry::kPresetMap, 2, 605);
    EXPECT_EQ(preset->presetTag, 605);
    EXPECT_EQ(preset->mapStart, -1);
    EXPECT_EQ(preset->mapSize, -1);
    EXPECT_EQ(preset->refKey, -1);
    EXPECT_EQ(preset->octaves, -1);
    EXPECT_EQ(preset->refFreq, -1.0);
    EXPECT_EQ(preset->update, 1);
    // The empty entry has action 0 and no scale, in contrast to the preset entry above, which
    // names both.
    auto empty = makeKeyboardMenuEDLEntryEmpty();
    EXPECT_EQ(empty->action, 0);
    EXPECT_EQ(empty->scale, -1);
    EXPECT_EQ(empty->presetTag, -1);

    // The bare factory takes no refKey, so the field reads -1 rather than 0, which would be a
    // valid key number.
    auto table = makeTuningTableEDLEntryBare(TuningTableEDLEntry::kRemove, 1);
    EXPECT_EQ(table->midLog, 0);
    EXPECT_EQ(table->refKey, -1);

    // Only the table's tag is given, so scale and macro both stay at -1.
    auto reset = makeResetPrimeTableEDLEntryForTable(819);
    EXPECT_EQ(reset->scale, -1);
    EXPECT_EQ(reset->macro, -1);

    // This factory does set the base index, to 101002. The argument 7 ends up as the double 7.0 in
    // the second value.
    auto creator = makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange, 1, 101002, 0.5, 7, 0);
    EXPECT_EQ(creator->index, 101002);
    EXPECT_EQ(creator->paramVal1, 0.5);
    EXPECT_EQ(creator->paramVal2, 7.0);

    MidiEDLEntry midi(1);
    midi.addMessage(0x90, 60, 100);
    // A message of two bytes is padded with a zero to three, so every message takes the same room
    // and two messages make six bytes.
    midi.addMessage(0xc0, 5);
    EXPECT_EQ(midi.messageCount(), 2u);
    EXPECT_EQ(midi.messages, (std::vector<uint8_t>{0x90, 60, 100, 0xc0, 5, 0}));
}

// The lists hold unique pointers, so a move has to hand them over and leave the old entry's lists
// empty. Plain values and the base fields must come along as well.
TEST(EDLEntryRecords, MacroEntryMoveTakesTheLists) {
    auto entry = makeMacroEDLEntryWithPair(MacroEDLEntry::kInsertRatioMod, 2, 1, 3.0, 2.0, 0);
    entry->ratioMods.push_back(std::make_unique<MacroStepMod>());
    entry->discreteRatioMods.push_back(std::make_unique<MacroDiscreteStepMod>());
    // Differs from the default of -1, so the check below fails if the move forgets the base part.
    entry->sourceSubId = 9;
    MacroEDLEntry moved(std::move(*entry));
    EXPECT_EQ(moved.ratioMods.size(), 1u);
    EXPECT_EQ(moved.discreteRatioMods.size(), 1u);
    EXPECT_TRUE(entry->ratioMods.empty());
    EXPECT_EQ(moved.value, 3.0);
    EXPECT_EQ(moved.scale, 2);
    EXPECT_EQ(moved.sourceSubId, 9);
    EXPECT_EQ(moved.kind, 25);
}

// Entries own what they carry; destroying them frees it (checked under ASan).
TEST(EDLEntryRecords, CarriedObjectsAreOwned) {
    // Fills the members that own memory: a keyboard map, a nested entry with its own list, and a
    // vector.
    auto menu = makeKeyboardMenuEDLEntry(KeyboardMenuEDLEntry::kKbmMap, 0, -1, 60, 12, 69, 0);
    menu->kbm = std::make_unique<KeyboardMap>();
    menu->dropEntry = makeKeyboardDropEDLEntry(0, 60, 0);
    menu->dropEntry->dragSteps = {1, 2};
    menu->mapping.assign(128, 0);
    // From here the entry is held by its base type, so destroying it has to reach the derived
    // members too.
    EDLEntryPtr owned = std::move(menu);

    auto group = makeEDLGroupEntry();
    group->entries.push_back(makeRatioEDLEntry(0, 5, 4, 1, 1));
    // Ownership is now three levels deep: the group owns the menu entry, which owns the drop
    // entry.
    group->entries.push_back(std::move(owned));
    EDLEntryPtr whole = std::move(group);
    // Destroys the whole chain at this point. No expectation follows, so a leak or a double free
    // shows only under a memory checker.
    whole.reset();

    // The scale lives on the stack, so the entries below need copies of their own. The name set on
    // it shows whether a copy was really made.
    Scale source(nullptr, [] { return std::make_shared<const LIMConvert>(); }, nullptr);
    source.setName("copied");
    auto reset = makeResetEDLEntry(ResetEDLEntry::kTable, 0, &source);
    ASSERT_TRUE(reset->scaleCopy);
    EXPECT_EQ(reset->scaleCopy->getName(), "copied");
    // Without a source scale there is nothing to copy, and scaleCopy stays null instead of holding
    // an empty scale.
    EXPECT_FALSE(makeResetEDLEntry(ResetEDLEntry::kTable, 0, nullptr)->scaleCopy);

    auto list = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
    // The list gets its own heap copy and shares nothing with the stack object's lifetime.
    list->scales.push_back(makeLockedAccessPtr(new Scale(source)));
    EXPECT_EQ(list->scales[0]->getName(), "copied");
}

// The text is compared whole, so spaces, line breaks and a label with nothing after it all count.
struct DescriptionCase {
    const char* name;
    std::function<EDLEntryPtr()> make;
    const char* text;
};

// A locale with a decimal comma must not change the output: 440.5 has to read 440.500000 and not
// 440,500000.
TEST(EDLEntryRecords, DescriptionsReadTheSameInAnyLocale) {
    // Two number styles appear. The refFreq, period and ratio rows print six decimals, while the
    // other entries print only the digits needed, such as 0.125 or 261.625. An action outside the
    // known range, here 99, leaves the action text blank instead of failing.
    const std::vector<DescriptionCase> cases = {
        {"scaleList", [] { return makeScaleListEDLEntry(ScaleListEDLEntry::kInsertFiles); },
         "ScaleListEDLEntry: action=insertFiles"},
        {"actionOutOfRange", [] { return makeScaleListEDLEntry(99); }, "ScaleListEDLEntry: action="},
        {"scale", [] { return makeScaleEDLEntry(3, 2); }, "ScaleEDLEntry: scale=3, whichScale=2, update=0"},
        {"name", [] { return makeScaleNameEDLEntry(1, "Just 7"); }, "ScaleNameEDLEntry: scale=1, Just 7"},
        {"refFreq", [] { return makeRefFreqEDLEntry(2, 440.5, 1); },
         "RefFreqEDLEntry: scale=2, freq=440.500000, update=1"},
        {"period", [] { return makePeriodEDLEntry(0, 3, 2, 0); },
         "PeriodEDLEntry: scale=0, 3.000000/2.000000, update=0"},
        {"ratio", [] { return makeRatioEDLEntry(1, 5, 4, 1, 3); },
         "RatioEDLEntry: ratioIndex=1, step=3, 5.000000/4.000000, update=1"},
        {"map", [] { return makeMapEDLEntry(0, 12, 60, 1); }, "MapEDLEntry: scale=0, size=12, start=60, update=1"},
        {"reset", [] { return makeResetEDLEntry(ResetEDLEntry::kMapping, 0, nullptr); },
         "ResetEDLEntry: action=mapping"},
        {"table",
         [] {
             auto e = makeTuningTableEDLEntry(TuningTableEDLEntry::kInsertUndo, 1, 1, 69);
             // Each record is step, numerator, denominator, so {2, 9, 8} reads 2:9/8. The mapping
             // is left empty on purpose of the row: its label is still printed, with nothing
             // behind it.
             e->ratios = {{2, 9, 8}, {3, 1.5, 1}};
             e->selection = {4, 5};
             return e;
         },
         "TuningTableEDLEntry: action=insertUndo, scale=1, midLog=1, refKey=69\nratios: 2:9/8, 3:1.5/1\n"
         "selection: 4, 5\nmapping: "},
        {"keyboard", [] { return makeKeyboardEDLEntry(KeyboardEDLEntry::kUndoMap, 0, 4, -1, 1, 62); },
         "KeyboardEDLEntry: action=undoMap, scale=0, noteNum=4, step=-1, update=1, refKey=62"},
        {"menu",
         [] {
             auto e = makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kSetAutoMap, 1, 3, 60, 12, 69, 2, 261.625);
             // An entry of -1 is printed as it stands and is not left out of the list.
             e->mapping = {0, -1, 2};
             return e;
         },
         "KeyboardMenuEDLEntry: action=setAutoMap, scale=1, presetTag=3, mapStart=60, mapSize=12, refKey=69, "
         "refFreq=261.625, octaves=2\nmapping: 0, -1, 2"},
        {"drop",
         [] {
             auto e = makeKeyboardDropEDLEntry(2, 61, 1);
             e->dragSteps = {3, 1};
             return e;
         },
         "KeyboardDropEDLEntry: scale=2, dragKey=61, altDown=1\ndragSteps: 3, 1"},
        {"adjuster",
         [] {
             auto e = makeAdjusterRatioEDLEntry(0, 1);
             // Step first, then the ratio: {1, 16, 15} reads 1:16/15.
             e->steps = {{1, 16, 15}};
             return e;
         },
         "AdjusterRatioEDLEntry: scale=0\nsteps: 1:16/15"},
        {"macro",
         [] {
             // The arguments after the action are scale, macro, the two values and the step mod
             // index. The discrete index and the MIDI control are not given and print as 0.
             auto e = makeMacroEDLEntryWithPair(MacroEDLEntry::kRatioModAmt, -1, 2, 0.25, 1.5, 1);
             auto mod = std::make_unique<MacroStepMod>();
             // The steps of the mod appear under "ratios=" in the text, and its amount as two
             // separate numbers, 81 and 80.
             mod->steps = {1, 4};
             mod->amountNum = 81;
             mod->amountDen = 80;
             e->ratioMods.push_back(std::move(mod));
             return e;
         },
         "MacroEDLEntry: action=ratioModAmt, scale=-1, macro=2, value=0.25, value2=1.5, stepModIndex=1, "
         "discreteValIndex=0, midiControl=0\nratioMod: ratios=1, 4 amtNum=81, amtDen=80"},
        {"creator", [] { return makeScaleCreatorEDLEntryWithRatio(2, 1, 100001, 3, 2, 1); },
         "ScaleCreatorEDLEntry: action=paramChange, scale=1, index=100001, paramVal1=3, paramVal2=2, update=1"},
        {"subPreset", [] { return std::make_unique<SubPresetEDLEntry>(2, -1, "warm.json"); },
         "SubPresetEDLEntry: type=2, scale=-1, filename=warm.json"},
        {"macroParam", [] { return makeMacroParamEDLEntry(0, 1, 661, 0.125); },
         "MacroParamEDLEntry: scale=0, macro=1, tag=661, paramValue=0.125"},
        {"interval", [] { return makeMacroIntervalParamEDLEntry(-1, 0, 700, 3, 2); },
         "MacroIntervalParamEDLEntry: scale=-1, macro=0, tag=700, paramValueNum=3, paramValueDen=2"},
        {"primeTable",
         [] {
             auto e = makePrimeTableParamEDLEntry(818, 706, 1, 2);
             // Each change is printed as key:value, and a whole value loses its decimals, so -2.0
             // reads -2.
             e->changes = {{3, -2.0}, {4, 1.5}};
             return e;
         },
         "PrimeTableParamEDLEntry: tag=706 ,scale=1, macro=2\nparamChanges: 3:-2, 4:1.5"},
        {"primeReset", [] { return makeResetPrimeTableEDLEntry(818, 1, 2); },
         "ResetPrimeTableEDLEntry: tableTag=818, scale=1, macro=2"},
        {"setMode", [] { return makeSetModeEDLEntry(1, 4); }, "SetModeEDLEntry: scale=1, step=4"},
        {"harmonic", [] { return std::make_unique<HarmonicStepEDLEntry>(0, -1, 1); },
         "HarmonicStepEDLEntry: scale=0, step=-1, enable=1"},
    };
    // The call returns null and changes nothing when the locale is not installed. The loop runs in
    // either case.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make()->describeText(), c.text);
    }
    // The locale belongs to the whole process, so it is put back before later tests format or
    // parse numbers.
    std::setlocale(LC_ALL, "C");
    // The skip comes after the loop, so the texts have been compared even on a machine without the
    // German locale, and a mismatch there is still reported.
    if (!german)
        GTEST_SKIP() << "de_DE.UTF-8 missing: checked in the C locale only";
}

}  // namespace
