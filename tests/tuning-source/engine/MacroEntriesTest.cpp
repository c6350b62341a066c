// Macro list, macro and macro setting entries on the processing object: the
// edge cases of each, their undo, and the parameters that follow the macros.
#include "tests/tuning-source/engine/EngineTestSupport.h"
#include "tools/sorvane-probe/replay/ReplaySession.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zirade;
using namespace enginetest;

namespace {

// Drives a fresh replay session through the edits a user or the engine can make, and checks what
// each leaves in the macros, the parameters and the undo list. An edit travels as an entry: apply
// pushes it and drains the queue, after which the test reads the result. Undo and redo go in as
// replay lines through op. Exactness is judged by comparing the whole state text before and after.
// The test framework builds a new fixture for each test, so no session outlives its test.
class MacroEntries : public ::testing::Test {
protected:
    // Clears the product folder first, so files left by an earlier test cannot shape this one. The
    // loaded state has four scales, indices 0 to 3, which the clamping tests rely on. A fatal
    // failure here keeps the test body from running.
    void SetUp() override {
        std::filesystem::remove_all(productFolder());
        std::string error;
        ASSERT_TRUE(session.loadState(stateWithScales(4), error)) << error;
        session.markStart();
    }
    // Takes ownership of the entry, so read anything needed from it before the call. The drain has
    // to finish before a test looks at the result. A failed assertion in this helper leaves only
    // the helper: the calling test carries on.
    void apply(EDLEntryPtr entry) {
        session.plug().pushEntry(std::move(entry));
        ASSERT_TRUE(session.drain());
    }
    // Puts the name into the JSON unescaped, so it suits plain words such as undo and redo. An
    // operation that needs further fields has to go to runLine directly.
    void op(const std::string& name) {
        std::string error;
        ASSERT_TRUE(session.runLine("{\"op\":\"" + name + "\"}", error)) << error;
        ASSERT_TRUE(session.drain());
    }
    // The -1 selects the global macro list; a value of 0 or more in that place selects the list of
    // that scale. Entries throughout these tests use the same convention.
    void addGlobal(int index, int kind) {
        apply(makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, -1, index, kind, 1));
    }
    Macros& global() { return session.plug().getGlobalMacros(); }
    float param(int i) { return session.plug().getParameter(i); }

    ReplaySession session;
};

TEST_F(MacroEntries, RemovalTakesEachIndexOnceAndUndoRestoresMacrosAndParameters) {
    // Two kinds alternate, so a removal that takes the wrong macro also shows in the kinds when
    // the state text is compared.
    for (int i = 0; i < 8; ++i) addGlobal(i, i % 2 ? kMacroKindBend : kMacroKindExpandContract);
    for (int i = 0; i < 8; ++i) session.plug().setParameter(kMacro0 + i, 0.1f * static_cast<float>(i + 1));
    const std::string before = session.stateText();
    std::vector<float> values;
    // The values are read back rather than computed again, so the later checks compare what the
    // parameters really held after being set.
    for (int i = 0; i < 8; ++i) values.push_back(param(kMacro0 + i));
    const size_t undo = session.undoSize();
    auto remove = makeMacroListEDLEntry(MacroListEDLEntry::kRemove, -1);
    // Out of order, with a repeat and an index past the end. Of eight macros, 9 is ignored and the
    // second 5 must not take a further macro, so 2 and 5 go and six remain. Slot 2 then holds the
    // value of old macro 3, and slot 4 that of old macro 6.
    remove->indices = {5, 2, 9, 5};
    apply(std::move(remove));
    ASSERT_EQ(global().count(), 6);
    EXPECT_EQ(session.undoSize(), undo + 1);
    // The parameters moved down with their macros.
    const std::vector<int> kept = {0, 1, 3, 4, 6, 7};
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_FLOAT_EQ(param(kMacro0 + static_cast<int>(i)), values[kept[i]]);
    op("undo");
    ASSERT_EQ(global().count(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(param(kMacro0 + i), values[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(session.stateText(), before);
}

TEST_F(MacroEntries, InsertSingleGivesStepKindsTheMiddleAndAFullListRefuses) {
    addGlobal(0, kMacroKindRandomise);
    addGlobal(1, kMacroKindTranspose);
    // Read as plain values, not normalised ones: the randomiser starts at 0, the transposer at 64.
    EXPECT_FLOAT_EQ(session.plug().getParameterPlain(kMacro0), 0.f);
    EXPECT_FLOAT_EQ(session.plug().getParameterPlain(kMacro0 + 1), 64.f);
    // Fill the list; the 147th macro changes nothing and stores nothing.
    while (global().count() < kNumMacros) addGlobal(global().count(), kMacroKindBend);
    // A marker in the scale macros' parameters. A refused insertion into the full global list must
    // not push a shifted value into them.
    session.plug().setParameter(kScaleMacro0, 0.25f);
    const size_t undo = session.undoSize();
    addGlobal(0, kMacroKindBend);
    // The second way in: this entry brings its own macro along with the index to put it at, and
    // must meet the same limit as the single insertion above.
    auto copy = makeMacroListEDLEntry(MacroListEDLEntry::kInsertCopy, -1);
    copy->indices = {3};
    copy->macros.push_back(std::make_unique<Macro>(kMacroKindBend));
    apply(std::move(copy));
    EXPECT_EQ(global().count(), kNumMacros);
    EXPECT_EQ(session.undoSize(), undo);
    EXPECT_FLOAT_EQ(param(kScaleMacro0), 0.25f);
}

TEST_F(MacroEntries, RemovalWithoutAMacroMovesTheEditorSelection) {
    for (int i = 0; i < 5; ++i) addGlobal(i, kMacroKindBend);
    session.editor().setSelectedMacro(3);
    auto remove = makeMacroListEDLEntry(MacroListEDLEntry::kRemove, -1);
    // Removal entries carry no macros here, just indices, and the selection has to be corrected
    // from those alone. It follows the macro it pointed at: old macro 3 ends up in slot 1, behind
    // old macro 2.
    remove->indices = {0, 1, 4};
    apply(std::move(remove));
    ASSERT_EQ(global().count(), 2);
    // Selected 3: index 4 lies above it, 1 and 0 move it down to 1.
    EXPECT_EQ(session.editor().getSelectedMacroSlot(), 1);
    // Never below 0.
    session.editor().setSelectedMacro(0);
    // This removes the selected macro itself, so moving the selection down by one would give -1.
    auto first = makeMacroListEDLEntry(MacroListEDLEntry::kRemove, -1);
    first->indices = {0};
    apply(std::move(first));
    EXPECT_EQ(session.editor().getSelectedMacroSlot(), 0);
}

TEST_F(MacroEntries, MidiLearnRefusesBadNumbersAndStoresASecondLearnOfTheSameControllerOnce) {
    addGlobal(0, kMacroKindBend);
    const size_t undo = session.undoSize();
    auto learn = [&](double number) {
        // After the action come the scale, the macro, value, value2, the ratio modification index,
        // the discrete value index and the MIDI control type. For a learn, value is the controller
        // number and the final 3 is what midiControl takes.
        apply(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kMidi, -1, 0, number, -1.0, 0, 0, 3));
    };
    // Controller numbers end at 127, so 128 is refused whole: midiControl stays 0 and no undo step
    // appears.
    learn(128);
    EXPECT_EQ(global().at(0)->midiControl, 0);
    EXPECT_EQ(session.undoSize(), undo);
    learn(7);
    learn(7);
    EXPECT_EQ(global().at(0)->midiCC, 7);
    EXPECT_EQ(session.undoSize(), undo + 1);
    // One undo is enough to unlearn, because the second learn of controller 7 changed nothing and
    // stored nothing.
    op("undo");
    EXPECT_EQ(global().at(0)->midiControl, 0);
}

TEST_F(MacroEntries, TypeChangeThroughBypassUndoesExactly) {
    addGlobal(0, kMacroKindSnapToRatio);
    const std::string before = session.stateText();
    // The type goes to -1 for bypass and then to 1, which effectiveKind reports as a switch. Each
    // change is its own undo step, and the text comparison after two undos covers all the printed
    // state, not just the type.
    apply(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kType, -1, 0, -1.0, 0.0, 0, 0, 0));
    apply(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kType, -1, 0, 1.0, 0.0, 0, 0, 0));
    EXPECT_EQ(global().at(0)->effectiveKind(), kMacroKindSwitch);
    op("undo");
    op("undo");
    EXPECT_EQ(session.stateText(), before);
}

TEST_F(MacroEntries, RatioModificationRemovalNeedsACountOfOne) {
    addGlobal(0, kMacroKindBend);
    auto insert = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertRatioMod, -1, 0, 0.0, 0.0, 0, 0, 0);
    insert->ratioMods.push_back(std::make_unique<MacroStepMod>());
    apply(std::move(insert));
    ASSERT_EQ(global().at(0)->stepMods.size(), 1u);
    const size_t undo = session.undoSize();
    // The value is the number of modifications to remove. With one in the list, 2 asks for more
    // than there are and is refused outright instead of being cut down to 1.
    for (double count : {0.0, -1.0, 2.0}) {
        apply(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRemoveRatioMod, -1, 0, count, 0.0, 0, 0, 0));
        EXPECT_EQ(global().at(0)->stepMods.size(), 1u) << count;
    }
    EXPECT_EQ(session.undoSize(), undo);
}

TEST_F(MacroEntries, MorphScaleSettingIsClampedToTheList) {
    addGlobal(0, kMacroKindScaleMorph);
    // Four scales are loaded, so the last valid index is 3 and 99 comes down to it.
    apply(makeMacroParamEDLEntry(-1, 0, kMacroScaleMorphScale, 99.0));
    EXPECT_EQ(global().at(0)->scaleIndex, 3);
    // A drift scale keeps to the bound its record reads, so a trip through JSON keeps it.
    for (const auto& [value, stored] : {std::pair{99.0, 3}, std::pair{-10.0, -3}, std::pair{2.0, 2}}) {
        apply(makeMacroParamEDLEntry(-1, 0, kMacroTransposeDriftScale, value));
        EXPECT_EQ(global().at(0)->driftScale, stored) << value;
    }
    const size_t undo = session.undoSize();
    apply(makeMacroParamEDLEntry(-1, 0, 9999, 1.0));  // unknown tag
    EXPECT_EQ(session.undoSize(), undo);
}

TEST_F(MacroEntries, PrimeTableResetStoresOneGroupAndChangesStopAtARowOutside) {
    addGlobal(0, kMacroKindSnapToRatio);
    // A reference into the macro's own table, so it shows each edit without being fetched again.
    // It is last read before the undos, which are judged by the state text instead.
    auto& rows = global().at(0)->snapPrimes;
    ASSERT_GE(rows.size(), 3u);
    const std::string before = session.stateText();
    auto edit = makePrimeTableParamEDLEntry(818, 704, -1, 0);
    // Changes are applied in order up to the first bad row. Row 0 is switched off, row 100000 ends
    // the entry, and the valid change to row 1 behind it is dropped. What was done before the bad
    // row stays.
    edit->changes = {{0, 0.0}, {100000, 0.0}, {1, 0.0}};
    apply(std::move(edit));
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_TRUE(rows[1].enabled);
    auto second = makePrimeTableParamEDLEntry(818, 704, -1, 0);
    second->changes = {{1, 0.0}};
    apply(std::move(second));
    auto minimum = makePrimeTableParamEDLEntry(818, kMacroSnapPrimeTableMinExp, -1, 0);
    minimum->changes = {{2, -2.0}};
    apply(std::move(minimum));
    const std::string edited = session.stateText();
    const size_t undo = session.undoSize();
    // By now rows 0 and 1 are off and row 2 has a minimum exponent of -2. The reset puts all of it
    // back as one undo step, so a single undo must return to the edited table and not to a half
    // reset one.
    apply(makeResetPrimeTableEDLEntry(818, -1, 0));
    EXPECT_EQ(session.undoSize(), undo + 1);
    EXPECT_TRUE(rows[0].enabled && rows[1].enabled && rows[2].minExponent == 0);
    // Already at the defaults: nothing more is stored.
    apply(makeResetPrimeTableEDLEntry(818, -1, 0));
    EXPECT_EQ(session.undoSize(), undo + 1);
    op("undo");
    EXPECT_EQ(session.stateText(), edited);
    // The three edits before the reset were stored one by one: row 0, row 1, then the minimum
    // exponent.
    for (int i = 0; i < 3; ++i) op("undo");
    EXPECT_EQ(session.stateText(), before);
}

TEST_F(MacroEntries, PasteSnapsOnlyForASnapToRatioMacro) {
    addGlobal(0, kMacroKindBend);
    struct Case {
        int kind;
        int snaps;
    };
    // The order matters. The last case pastes a plain bend over a snap macro, showing that the
    // pasted kind decides and not the one being replaced. It also leaves the snap macro as what
    // the undo after the loop must bring back.
    for (const Case c : {Case{kMacroKindBend, 0}, Case{kMacroKindSnapToRatio, 1}, Case{kMacroKindBend, 0}}) {
        // The counter only has meaning as a difference here, since earlier edits may have raised
        // it.
        const int before = session.plug().snapRequests.load();
        auto paste = makeMacroListEDLEntryWithMacro(MacroListEDLEntry::kPaste, -1, 0);
        paste->macros.push_back(std::make_unique<Macro>(c.kind));
        apply(std::move(paste));
        EXPECT_EQ(global().at(0)->type, c.kind);
        // A parameter move also marks its macro: count only the requests beyond those.
        EXPECT_GE(session.plug().snapRequests.load() - before, c.snaps) << c.kind;
        if (!c.snaps) {
            EXPECT_EQ(session.plug().snapRequests.load() - before, 0) << c.kind;
        }
    }
    op("undo");
    EXPECT_EQ(global().at(0)->type, kMacroKindSnapToRatio);
}

TEST_F(MacroEntries, ScaleListsAndSubPresetsKeepToTheirOwnParameters) {
    // Fill scale 0's list (the active scale): the global parameters below it never move.
    auto& list = session.plug().getScale(0).get()->macros;
    while (list.count() < kNumMacros)
        apply(makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, 0, list.count(), 7, 1));
    // The last global macro parameter serves as a marker: neither the refused insertion nor the
    // oversized preset for scale 0 may touch it.
    session.plug().setParameter(kMacro0 + kNumMacros - 1, 0.6f);
    const size_t undo = session.undoSize();
    apply(makeMacroListEDLEntryCopyingSettings(MacroListEDLEntry::kInsertSingle, 0, 0, 7, 1));
    // Builds 149 macros and 149 values, three more than a list holds. The surplus has to be
    // dropped from both, leaving 146 macros, with the last scale parameter at 0.5. The only undo
    // step is the preset's, as the insertion before it was refused.
    std::string json = "{\"macros\":[";
    for (int i = 0; i < kNumMacros + 3; ++i) json += std::string(i ? "," : "") + "{\"type\":0}";
    json += "],\"macroVals\":[";
    for (int i = 0; i < kNumMacros + 3; ++i) json += std::string(i ? "," : "") + "0.5";
    auto preset = std::make_unique<SubPresetEDLEntry>(2, 0, "big.json");
    preset->json.reset(jsonParse((json + "]}").c_str()));
    apply(std::move(preset));
    EXPECT_EQ(list.count(), kNumMacros);
    EXPECT_EQ(session.undoSize(), undo + 1);
    EXPECT_FLOAT_EQ(param(kMacro0 + kNumMacros - 1), 0.6f);
    EXPECT_FLOAT_EQ(param(kScaleMacro0 + kNumMacros - 1), 0.5f);
}

TEST_F(MacroEntries, SubPresetLoadsAtMostOneValuePerMacroAndUnloadsForUndo) {
    // The slot just past the three macros to be loaded, set beforehand to show whether the load
    // writes too far.
    session.plug().setParameter(kMacro0 + 3, 0.8f);
    const std::string before = session.stateText();
    auto preset = std::make_unique<SubPresetEDLEntry>(2, -1, "three.json");
    // Values are matched to macros as usable numbers come up, not by position in the array. 0.25
    // goes to macro 0, the text takes no slot, 7 goes to macro 1 as 1, and 0.5 to macro 2. The
    // 0.75 finds no macro left, so parameter 3 keeps 0.8.
    preset->json.reset(jsonParse(
        "{\"macros\":[{\"type\":0},{\"type\":5},{\"type\":3}],\"macroVals\":[0.25,\"x\",7,0.5,0.75]}"));
    apply(std::move(preset));
    ASSERT_EQ(global().count(), 3);
    EXPECT_FLOAT_EQ(param(kMacro0), 0.25f);
    EXPECT_FLOAT_EQ(param(kMacro0 + 1), 1.f);  // the text is skipped, 7 is clamped
    EXPECT_FLOAT_EQ(param(kMacro0 + 2), 0.5f);
    EXPECT_FLOAT_EQ(param(kMacro0 + 3), 0.8f);
    const std::string loaded = session.stateText();
    op("undo");
    EXPECT_EQ(global().count(), 0);
    EXPECT_EQ(session.stateText(), before);
    op("redo");
    EXPECT_EQ(session.stateText(), loaded);
    // Another type does nothing.
    const size_t undo = session.undoSize();
    auto other = std::make_unique<SubPresetEDLEntry>(1, -1, "one.json");
    other->json.reset(jsonParse("{\"macros\":[{\"type\":0}]}"));
    apply(std::move(other));
    EXPECT_EQ(session.undoSize(), undo);
    EXPECT_EQ(global().count(), 3);
}

TEST_F(MacroEntries, AdjusterRatiosRecordOnlyWithUpdateZeroAndUndoExactly) {
    ScaleRef active = session.plug().getActiveScale();
    const int scale = session.plug().getActiveScaleIndex();
    const double num = active->stepNum(2), den = active->stepDen(2);
    const std::string before = session.stateText();
    int snaps = session.plug().snapRequests.load();
    // With update 0 the entry is stored but leaves the scale's ratios alone. Steps 2 and 3 each
    // ask for a snap, while 999 is no step of the scale, hence two requests for three steps.
    auto record = makeAdjusterRatioEDLEntry(scale, 0);
    record->steps = {{2, 5.0, 4.0}, {3, 4.0, 3.0}, {999, 3.0, 2.0}};
    apply(std::move(record));
    EXPECT_EQ(active->stepNum(2), num);
    EXPECT_EQ(active->stepDen(2), den);
    EXPECT_EQ(session.plug().snapRequests.load() - snaps, 2);  // the step outside the scale is dropped
    EXPECT_EQ(session.undoSize(), 1u);
    // With update 1 the ratios are written to the scale: step 1 becomes 9/8. Undo must return to
    // the text taken after the record above, not to the start of the test.
    auto set = makeAdjusterRatioEDLEntry(scale, 1);
    set->steps = {{1, 9.0, 8.0}, {4, std::nan(""), 1.0}};
    const std::string recorded = session.stateText();
    apply(std::move(set));
    EXPECT_EQ(active->stepNum(1), 9.0);
    op("undo");
    EXPECT_EQ(session.stateText(), recorded);
    EXPECT_EQ(before.empty(), false);
}

TEST_F(MacroEntries, CreatorChangesRegenerateAtTheLastOfARunAndExitsUndo) {
    const int scale = 1;
    apply(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, scale, -1, 0, 0, 1));
    const std::string entered = session.stateText();
    {
        // A run of three changes pushed as one batch.
        std::lock_guard<std::mutex> hold(session.plug().mutex());
        // The lock is held over all three pushes so that the entries are waiting together when
        // they are processed, and released before the drain. The scale is generated from the last
        // value, giving 11 steps.
        for (int v : {7, 9, 11})
            session.plug().pushEntry(makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange, scale,
                                                                       100000, v, 0, 1));
    }
    ASSERT_TRUE(session.drain());
    EXPECT_EQ(session.plug().getScale(scale)->getSize(), 11);
    // Four steps: entering the creator and the three changes. Being handled as a run saves
    // regenerating the scale, but each change can still be undone by itself.
    const size_t undo = session.undoSize();
    EXPECT_EQ(undo, 4u);
    // A code outside every creator does nothing.
    for (int code : {-5, 99999, 106000, 100999})
        apply(makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange, scale, code, 3, 0, 1));
    EXPECT_EQ(session.undoSize(), undo);
    // Both ways out start from the same state inside the creator. The final undo in the loop goes
    // back in, so the second exit is not tried from outside.
    for (int action : {ScaleCreatorEDLEntry::kExitScaleCreatorOk, ScaleCreatorEDLEntry::kExitScaleCreatorCancel}) {
        SCOPED_TRACE(action);
        const std::string inside = session.stateText();
        apply(makeScaleCreatorEDLEntry(action, scale, -1, 0, 0, 1));
        const std::string outside = session.stateText();
        EXPECT_NE(outside, inside);
        op("undo");
        EXPECT_EQ(session.stateText(), inside);
        op("redo");
        EXPECT_EQ(session.stateText(), outside);
        op("undo");
    }
    // Takes back the three changes and then the entering itself, so the text must differ from the
    // one saved just after entering.
    for (int i = 0; i < 4; ++i) op("undo");
    EXPECT_NE(session.stateText(), entered);
}

TEST_F(MacroEntries, GlobalPrimeTableWithUpdateZeroWritesThePreferenceAndStoresNothing) {
    const size_t undo = session.undoSize();
    auto edit = makePrimeTableParamEDLEntry(819, 711, -1, -1);
    edit->changes = {{1, 0.0}};
    apply(std::move(edit));
    auto save = makePrimeTableParamEDLEntry(819, 711, -1, -1);
    // The same row and value as the first edit; what differs is update 0, after which row 1 is
    // expected in the preference under the key "1".
    save->changes = {{1, 0.0}};
    save->update = 0;
    apply(std::move(save));
    JsonPtr primes = QuexGlobalPreferences::instance().getValueItem("Primes");
    ASSERT_EQ(jsonKind(primes.get()), JsonObject);
    EXPECT_NE(jsonGetObjectItem(primes.get(), "1"), nullptr);
    apply(makeResetPrimeTableEDLEntryForTable(819));
    // Fetched again, since the earlier result was read before the reset. The reset must take the
    // row's key out, and none of the three entries may have added an undo step.
    primes = QuexGlobalPreferences::instance().getValueItem("Primes");
    EXPECT_EQ(jsonGetObjectItem(primes.get(), "1"), nullptr);
    EXPECT_EQ(session.undoSize(), undo);
}

} // namespace

// A state comparison that names the first line that differs instead of printing whole states.
std::string stateDifference(const std::string& a, const std::string& b) {
    // Walks past the common beginning, then back to the start of that line. If the texts are "x"
    // and "ab" against "x" and "ac" on two lines, i stops at 3, the line starts at 2 and the
    // message ends in "ab / ac". Without a further newline the length comes out huge, and substr
    // runs to the end of the text.
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    const size_t start = a.rfind('\n', i) == std::string::npos ? 0 : a.rfind('\n', i) + 1;
    return "first difference at line: " + a.substr(start, a.find('\n', i) - start) + " / " +
           b.substr(start, b.find('\n', i) - start);
}
// Needs a session in scope. The state is read once into a local, so the text compared and the text
// reported are the same. The message is built only on failure, and the do-while makes the macro a
// single statement. Do not pass a variable called now: the local would hide it.
#define EXPECT_STATE(expected)                                                                                    \
    do {                                                                                                          \
        const std::string now = session.stateText();                                                              \
        EXPECT_TRUE(now == (expected)) << stateDifference(now, (expected));                                       \
    } while (0)

// ---- undo that puts back everything the entry changed ----

TEST_F(MacroEntries, UndoingASubPresetLoadPutsBackTheListThatWasThere) {
    // Starts from a list with macros in it, so undo has to rebuild what the load replaced and not
    // merely empty the list.
    addGlobal(0, kMacroKindBend);
    addGlobal(1, kMacroKindSnapToRatio);
    session.plug().setParameter(kMacro0, 0.3f);
    const std::string before = session.stateText();
    auto preset = std::make_unique<SubPresetEDLEntry>(2, -1, "three.json");
    preset->json.reset(jsonParse("{\"macros\":[{\"type\":0},{\"type\":5},{\"type\":3}],\"macroVals\":[0.5]}"));
    apply(std::move(preset));
    ASSERT_EQ(global().count(), 3);
    const std::string loaded = session.stateText();
    op("undo");
    ASSERT_EQ(global().count(), 2);
    EXPECT_EQ(global().at(1)->type, kMacroKindSnapToRatio);
    EXPECT_FLOAT_EQ(param(kMacro0), 0.3f);
    EXPECT_STATE(before);
    op("redo");
    EXPECT_STATE(loaded);
    // A second undo after the redo shows that redoing the load keeps what is needed to take it
    // back again.
    op("undo");
    EXPECT_STATE(before);
}

TEST_F(MacroEntries, UndoingAdjusterRatiosPutsBackThePitchSort) {
    const int scale = session.plug().getActiveScaleIndex();
    ScaleRef active = session.plug().getActiveScale();
    active.lock()->setSortOrder(kSortPitch, false);
    const std::string before = session.stateText();
    // Step 1 above step 3: the rows are no longer in pitch order.
    auto set = makeAdjusterRatioEDLEntry(scale, 1);
    set->steps = {{1, 15.0, 8.0}};
    apply(std::move(set));
    // The new ratio breaks the pitch order, so the sort mode falls to custom. Restoring the ratio
    // alone would leave it there; the entry has to put the mode back as well.
    EXPECT_EQ(active->getSortMode(), kSortCustom);
    const std::string after = session.stateText();
    op("undo");
    EXPECT_EQ(active->getSortMode(), kSortPitch);
    EXPECT_STATE(before);
    op("redo");
    EXPECT_STATE(after);
}

TEST_F(MacroEntries, UndoingTheEnginesAdjusterRecordPutsBackThePitchSort) {
    // A permanent adjuster on the highest held note retunes its step live; the record the
    // engine makes of it afterwards (update 0) undoes to the ratio and the order from before.
    addGlobal(0, kMacroKindPriorityAdjuster);
    ScaleRef active = session.plug().getActiveScale();
    int step = -1;
    {
        std::lock_guard<std::mutex> lock(session.plug().mutex());
        Macro& m = *global().at(0);
        // The fields are set directly, outside the entry queue, hence the lock. The order counts:
        // the sort and the held keys must be in place before the update, and adjusterStep is read
        // after the update has found it.
        m.priority = 3;
        m.pickup = 1;
        m.op = 0;
        m.adjusterRange = Ratio(3, 2);
        active.lock()->setSortOrder(kSortPitch, false);
        session.plug().scaleSide().setHeldKeys({60, 62});
        session.plug().scaleSide().updatePriorityAdjusters(true);
        step = m.adjusterStep;
    }
    ASSERT_GE(step, 1);
    // Taken before the parameter moves. These are the values the undo must reach, from before the
    // live change and not from the moment the record is made.
    const double num = active->stepNum(step), den = active->stepDen(step);
    const std::string before = session.stateText();
    const size_t undo = session.undoSize();
    std::string error;
    ASSERT_TRUE(session.runLine(R"({"op":"param","id":)" + std::to_string(kMacroParam0) + R"(,"value":1})", error))
        << error;
    ASSERT_TRUE(session.drain());
    // Guards the rest of the test: if nothing was retuned, the undo checks would pass without
    // proving anything. Quotients are compared, since different number pairs can give the same
    // ratio.
    ASSERT_NE(active->stepNum(step) / active->stepDen(step), num / den) << "the adjuster retuned its step";
    ASSERT_EQ(active->getSortMode(), kSortCustom);
    {
        std::lock_guard<std::mutex> lock(session.plug().mutex());
        session.plug().scaleSide().applyPriorityAdjusters(nullptr, false);
    }
    ASSERT_TRUE(session.drain());
    ASSERT_EQ(session.undoSize(), undo + 2) << "the parameter change, then the record";
    // Takes back only the record; the parameter change is still in place. The ratio was already
    // altered when the record was made, so the record must carry the earlier ratio and sort mode
    // itself.
    op("undo");
    EXPECT_EQ(active->stepNum(step), num);
    EXPECT_EQ(active->stepDen(step), den);
    EXPECT_EQ(active->getSortMode(), kSortPitch);
    op("redo");
    EXPECT_EQ(active->getSortMode(), kSortCustom);
    op("undo");
    EXPECT_EQ(active->getSortMode(), kSortPitch);
    EXPECT_FALSE(before.empty());
}

TEST_F(MacroEntries, UndoingACreatorChangePutsBackTheParametersItMoved) {
    const int scale = 1;
    apply(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kCreatorSelect, scale, kCreatorHarmonicSeries, 0, 0, 1));
    apply(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, scale, -1, 0, 0, 1));
    ScaleRef s = session.plug().getScale(scale);
    // Reads the scale anew at each call, so it gives the lower harmonic as it stands after the
    // latest edit, undo or redo.
    auto lower = [&] { return s->creatorParamValue(kGroupHarmonicSeries, 1).intValue; };
    const int lowerBefore = lower();
    const std::string before = session.stateText();
    // An upper harmonic below the lower one takes the lower one with it.
    apply(makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange, scale, 105000, -5, 0, 1));
    ASSERT_EQ(lower(), -5);
    // If the lower harmonic had been -5 from the start, the change would not have moved it and the
    // undo check would be empty.
    ASSERT_NE(lowerBefore, -5);
    const std::string after = session.stateText();
    op("undo");
    EXPECT_EQ(lower(), lowerBefore);
    EXPECT_STATE(before);
    op("redo");
    EXPECT_STATE(after);
}

TEST_F(MacroEntries, EveryMacroActionUndoesAndRedoesExactly) {
    // Macro 0 with two ratio modifications and a discrete one; macro 1 a randomiser.
    addGlobal(0, kMacroKindBend);
    addGlobal(1, kMacroKindRandomise);
    {
        auto mods = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertRatioMod, -1, 0, 0.0, 0.0, 0, 0, 0);
        for (int i = 0; i < 2; ++i) mods->ratioMods.push_back(std::make_unique<MacroStepMod>());
        mods->ratioMods[0]->steps = {1, 3};
        apply(std::move(mods));
        auto discrete = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kInsertDiscreteRatioMod, -1, 0, 0.0, 0.0, 0, 0, 0);
        discrete->discreteRatioMods.push_back(std::make_unique<MacroDiscreteStepMod>());
        apply(std::move(discrete));
    }
    using Fill = void (*)(MacroEDLEntry&);
    // One row per action. stores tells whether the action must add an undo step. fill supplies the
    // modifications some actions carry; it is a function because the entry owns them and is
    // consumed, so they are built anew for each case.
    struct Case {
        int action, macro;
        double value, value2;
        int stepModIndex, discreteValIndex, midiControl;
        bool stores;
        Fill fill;
    };
    const Fill oneMod = [](MacroEDLEntry& e) {
        e.ratioMods.push_back(std::make_unique<MacroStepMod>());
        e.ratioMods.back()->steps = {0, 2};
    };
    const Fill oneDiscrete = [](MacroEDLEntry& e) {
        e.discreteRatioMods.push_back(std::make_unique<MacroDiscreteStepMod>());
        e.discreteRatioMods.back()->values[4] = Ratio(5.0, 4.0);
    };
    // All rows assume two macros, with two ratio modifications and one discrete one on macro 0.
    // Index 2 is therefore valid for inserting, which appends, but refused for changing an amount,
    // where 1 is the last. Removing 2 empties the list. Changing the setup means checking the
    // expected results again.
    const Case cases[] = {
        {MacroEDLEntry::kNone, 0, 0, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kType, 0, 5, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kType, 0, -1, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kOp, 0, 2, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kScaling, 0, 1, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kMidi, 0, 11, -1, 0, 0, 3, true, nullptr},
        {MacroEDLEntry::kGenerator, 0, 1, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kGeneratorAmt, 0, 1, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kGeneratorDiscreteVal, 0, 1, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kRatioModRatioIndex, 0, 4, 0, 1, 0, 0, true, nullptr},
        {MacroEDLEntry::kRatioModDiscreteRatioIndex, 0, 3, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kRatioModAmt, 0, 9, 8, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kRatioModDiscreteVal, 0, 7, 6, 0, 5, 0, true, nullptr},
        {MacroEDLEntry::kRatioModAllDiscreteVals, 0, 0, 0, 0, 0, 0, true, oneDiscrete},
        {MacroEDLEntry::kInsertRatioMod, 0, 0, 0, 2, 0, 0, true, oneMod},
        {MacroEDLEntry::kRemoveRatioMod, 0, 2, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kInsertDiscreteRatioMod, 0, 0, 0, 0, 0, 0, true, oneDiscrete},
        {MacroEDLEntry::kRemoveDiscreteRatioMod, 0, 1, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kMacroParam, 0, 1, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kRandomRegen, 1, 1, 60, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kRandomStep, 1, 2, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kRandomStepDrop, 1, 0, 0, 0, 0, 0, true, oneMod},
        {MacroEDLEntry::kRandomSeed, 1, 0, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kParallel, -1, 1, 0, 0, 0, 0, true, nullptr},
        {MacroEDLEntry::kResetDrift, 0, 0, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kResetDriftMidi, 1, 2, 61, 0, 0, 0, true, nullptr},
        // Refused: an index outside the lists, a count of 0, a macro outside the list.
        {MacroEDLEntry::kRatioModAmt, 0, 9, 8, 2, 0, 0, false, nullptr},
        {MacroEDLEntry::kRatioModDiscreteVal, 0, 7, 6, 0, 128, 0, false, nullptr},
        {MacroEDLEntry::kRemoveRatioMod, 0, 0, 0, 0, 0, 0, false, nullptr},
        {MacroEDLEntry::kOp, 2, 1, 0, 0, 0, 0, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(MacroEDLEntry::kActionNames[c.action]);
        const std::string before = session.stateText();
        const size_t undo = session.undoSize();
        auto entry = std::make_unique<MacroEDLEntry>(c.action, -1, c.macro, c.value, c.value2, c.stepModIndex,
                                                     c.discreteValIndex, c.midiControl);
        if (c.fill) c.fill(*entry);
        apply(std::move(entry));
        ASSERT_EQ(session.undoSize(), undo + (c.stores ? 1 : 0));
        if (!c.stores) continue;
        const std::string after = session.stateText();
        // An action that stores must also change the printed state, otherwise the undo comparison
        // below could not fail.
        EXPECT_TRUE(after != before);
        op("undo");
        EXPECT_STATE(before);
        op("redo");
        EXPECT_STATE(after);
        // Back to the common starting state, so no case depends on those before it.
        op("undo");
    }
}

TEST_F(MacroEntries, FullListsRefuseEveryKindOfInsertion) {
    for (int scale : {-1, 0}) {
        SCOPED_TRACE(scale);
        Macros& list = scale == -1 ? global() : session.plug().getScale(0).get()->macros;
        // Filled in one step: a sub-preset of 146 macros.
        std::string json = "{\"macros\":[";
        for (int i = 0; i < kNumMacros; ++i) json += std::string(i ? "," : "") + "{\"type\":0}";
        // The preset brings no values, just macros. Since the second pass fills scale 0 while the
        // global list is still full, both lists are at their limit by then.
        auto fill = std::make_unique<SubPresetEDLEntry>(2, scale, "full.json");
        fill->json.reset(jsonParse((json + "]}").c_str()));
        apply(std::move(fill));
        ASSERT_EQ(list.count(), kNumMacros);
        // The printed state holds all 292 macro parameters: none may move.
        const std::string full = session.stateText();
        // Taken once for all three actions: as each must be refused, the count and the text stay
        // valid from one to the next.
        const size_t undo = session.undoSize();
        for (int action : {MacroListEDLEntry::kInsertSingle, MacroListEDLEntry::kInsert,
                           MacroListEDLEntry::kInsertCopy}) {
            SCOPED_TRACE(MacroListEDLEntry::kActionNames[action]);
            std::unique_ptr<MacroListEDLEntry> entry;
            if (action == MacroListEDLEntry::kInsertSingle) {
                entry = makeMacroListEDLEntryCopyingSettings(action, scale, 0, kMacroKindBend, 1);
            } else {
                entry = makeMacroListEDLEntry(action, scale);
                // One index for each macro carried. Position 0 would shift every macro parameter
                // of the list, so a refusal that comes too late would show in the state text.
                entry->indices = {0, 5};
                for (int i = 0; i < 2; ++i) entry->macros.push_back(std::make_unique<Macro>(kMacroKindBend));
            }
            apply(std::move(entry));
            EXPECT_EQ(list.count(), kNumMacros);
            EXPECT_EQ(session.undoSize(), undo);
            EXPECT_STATE(full);
        }
    }
}
