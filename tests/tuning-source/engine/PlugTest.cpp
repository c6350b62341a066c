// The tuning source's processing object: parameters, scale lookups,
// registration, default bank, publication, preferences and engine control
// entries, against the built tuning library in a segment of this test's own.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/FileUtils.h"
#include "platform/vst2/VstEvents.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zirade;
using namespace enginetest;

namespace {

// States, parameters, preferences and control entries are fed to a plug, and its own lookups and
// tables are compared with what the library view shows to clients. What gets published depends on
// two conditions that several tests switch on and off: the instance must be the registered master,
// and it must not be bypassed. Entries are applied by a worker, so tests wait for the edit log
// between a change and its check. Preferences live in one object shared by the whole process; a
// running plug takes them over when applyPreferences is called, and the teardown puts changed ones
// back.
class PlugTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(view.ok()) << "the built tuning library must be found through SORVANE_LIBRARY_DIR";
        std::filesystem::remove_all(productFolder());
    }
    void TearDown() override {
        std::filesystem::remove_all(productFolder());
        // The preferences object outlives the plugs, so values set by one test would otherwise
        // reach the plugs of the next.
        auto& prefs = QuexGlobalPreferences::instance();
        prefs.setString("Frequency Upper Limit", "OFF");
        prefs.setString("Filter Unmapped Notes", "On");
        prefs.setString("Filter Control Notes", "Off");
        prefs.setString("MIDI Note Format", "Name");
        prefs.setInt("Accidental Labelling", 26);
        prefs.setInt("Snap Prime Limit", 5);
    }
    // On a timeout the fatal assertion leaves this helper only; the calling test is marked as
    // failed but continues.
    static void settle(Plug& plug) { ASSERT_TRUE(plug.waitForEditLog(5s)); }

    LibraryView view;
};

TEST_F(PlugTest, ParameterRecordsGroupsAndHostAnswers) {
    Plug plug(nullptr);
    ASSERT_EQ(plug.getNumParams(), 300);
    struct Row { int index; const char* name; float plain; int group; };
    // The rows include both sides of a group border. 299 is "Scale Macro 146", so "Scale Macro 1"
    // sits at 154, and the index before it must still be the last global macro, in group 2.
    const Row rows[] = {
        {kBypass, "Bypass", 0.f, 0}, {kSendDump, "Update MIDI Clients", 0.f, 0}, {kScale, "Scale", 0.f, 0},
        {kSynthMode, "Synth Mode", 2.f, 1}, {kSynthRelease, "Synth Release Time", 10.f, 1},
        {kSynthVelSense, "Synth Vel Sense", 100.f, 1}, {kMacroParam0, "Global Macro 1", 0.f, 2},
        {kScaleMacroParam0 - 1, "Global Macro 146", 0.f, 2}, {kScaleMacroParam0, "Scale Macro 1", 0.f, 3},
        {299, "Scale Macro 146", 0.f, 3},
    };
    for (const Row& r : rows) {
        char name[64] = {};
        plug.getParameterName(r.index, name);
        EXPECT_STREQ(name, r.name);
        EXPECT_FLOAT_EQ(plug.getParameterPlain(r.index), r.plain) << r.name;
        EXPECT_EQ(plug.getParameterGroup(r.index), r.group) << r.name;
    }
    EXPECT_NEAR(plug.getParameterPlain(kSynthVolume), 0.2511886, 1e-6);
    // Each record's group is the one its enum name's prefix gives.
    const TagDictionary& tags = TagDictionary::instance();
    for (int i = 0; i < 300; ++i) {
        // Goes from parameter value to dictionary position to name, so a parameter that is missing
        // from the dictionary shows up here as a null name.
        const char* enumName = tags.nameAt(tags.positionOfValue(i));
        ASSERT_NE(enumName, nullptr) << i;
        EXPECT_EQ(groupOfEnumName(enumName), plug.getParameterGroup(i)) << enumName;
    }
    // An instrument: it takes no audio in and gives two channels out.
    EXPECT_EQ(plug.getAeffect()->numInputs, 0);
    EXPECT_EQ(plug.getAeffect()->numOutputs, 2);
    EXPECT_TRUE(plug.getAeffect()->flags & effFlagsIsSynth);

    struct CanDo { const char* text; int answer; };
    for (CanDo c : {CanDo{"receiveVstEvents", 1}, {"receiveVstTimeInfo", 1}, {"bypass", 1}, {"Bypass", 0}, {"offline", 0}})
        EXPECT_EQ(plug.canDo(const_cast<char*>(c.text)), c.answer) << c.text;
    const int32_t family = vstFourCC('B', 'R', 'T', 'L');
    EXPECT_EQ(plug.vendorSpecific(family, vstFourCC('p', 'i', 't', 'c'), nullptr, 0), 1);
    EXPECT_EQ(plug.vendorSpecific(family, vstFourCC('m', 'c', 'h', 'n'), nullptr, 0), 1);
    EXPECT_EQ(plug.vendorSpecific(family, vstFourCC('m', 'c', 'h', 'c'), nullptr, 0), 0);
    // The same code under another family is refused, so both numbers have to match.
    EXPECT_EQ(plug.vendorSpecific(0, vstFourCC('p', 'i', 't', 'c'), nullptr, 0), 0);
    EXPECT_EQ(plug.getTagValue(99999), 0.f);
    EXPECT_EQ(plug.getTagValue(-1), 0.f);
    EXPECT_FLOAT_EQ(plug.getTagValue(kSynthMode), plug.valueToNormalized(kSynthMode, 2.f));
}

TEST_F(PlugTest, LookupsFallBackToTheDefaultScale) {
    Plug plug(nullptr);
    settle(plug);
    ASSERT_TRUE(loadText(plug, stateWithScales(3) + ""));
    settle(plug);
    ASSERT_EQ(plug.getNumScales(), 3);
    // Holding the reference keeps the default scale alive, so the pointer comparisons below stay
    // meaningful.
    const ScaleRef def = plug.getDefaultScale();
    struct Case { int ref; Scale* expected; };
    // The expected pointers are taken once, before the loop. They remain right because the states
    // loaded in it carry no "scaleList" and so leave the scale objects in place. Of the negative
    // references, -2 alone has a meaning of its own here; -1, -3 and the too large 3 all end at
    // the default scale.
    const Case cases[] = {
        {-1, def.get()},
        {-3, def.get()},
        {3, def.get()},
        {1, plug.getScale(1).get()},
        {-2, plug.getScale(0).get()},  // follows the morph scale (index 0)
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(loadText(plug, "{\"refScaleIndex\":" + std::to_string(c.ref) + "}"));
        EXPECT_EQ(plug.getNumScales(), 3) << "a state without \"scaleList\" keeps the list";
        EXPECT_EQ(plug.getRefScale().get(), c.expected) << "reference " << c.ref;
    }
    EXPECT_EQ(plug.getScale(-1).get(), def.get());
    EXPECT_EQ(plug.getScale(3).get(), def.get());
    // While the list is being replaced every index, valid or not, answers the default scale.
    plug.scaleList().replacing.store(true);
    for (int i : {-1, 0, 1, 2, 3}) EXPECT_EQ(plug.getScale(i).get(), def.get()) << i;
    EXPECT_EQ(plug.getActiveScale().get(), def.get());
    plug.scaleList().replacing.store(false);
    EXPECT_NE(plug.getScale(0).get(), def.get());
}

TEST_F(PlugTest, OnlyTheRegisteredMasterPublishes) {
    // Held by pointer so that it can be destroyed while the second instance is still alive.
    auto first = std::make_unique<Plug>(nullptr);
    settle(*first);
    EXPECT_TRUE(first->isRegisteredMaster());
    EXPECT_TRUE(view.hasMaster());
    {
        Plug second(nullptr);
        settle(second);
        EXPECT_FALSE(second.isRegisteredMaster()) << "a second instance finds a master and stays unregistered";
        // The state loaded next has its own name and a reference of 300, so publishing it would
        // change both the name and this table.
        const auto before = view.table();
        ASSERT_TRUE(loadText(second, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"second\",\"reffreq\":300}}]}"));
        settle(second);
        EXPECT_NE(view.name(), "second");
        EXPECT_EQ(view.table(), before);

        // Re-registering moves the role: only the new master publishes from then on.
        EDLEntryPtr again = makeEDLEntry(EDLKind::kRegisterMaster, 0);
        second.pushEntry(std::move(again));
        settle(second);
        EXPECT_TRUE(second.isRegisteredMaster());
        EXPECT_FALSE(first->isRegisteredMaster());
        EXPECT_EQ(view.name(), "second");
        // The first instance still accepts the state, but having lost the role it must not replace
        // the name the second one published.
        ASSERT_TRUE(loadText(*first, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"first\"}}]}"));
        settle(*first);
        EXPECT_EQ(view.name(), "second");
        // The superseded instance's destruction leaves the new master registered.
        first.reset();
        EXPECT_TRUE(view.hasMaster());
        EXPECT_TRUE(second.isRegisteredMaster());
    }
    // The second instance was the master when its block ended, so its destruction gives up the
    // registration.
    EXPECT_FALSE(view.hasMaster());
}

TEST_F(PlugTest, DefaultBankFromFactoryAndAppliedBeforeTheWorkerStarts) {
    std::vector<char> bank;
    {
        Plug maker(nullptr);
        ASSERT_TRUE(loadText(maker, stateWithScales(3)));
        // Set before the chunk is built, so the bank carries the bypass that is checked at the
        // end.
        maker.setParameter(kBypass, 1.f);
        bank = maker.buildChunk(false);
    }
    ASSERT_FALSE(bank.empty());

    // Only a "Factory" bank: it is applied; saves still go to "Default".
    writeFile(productFolder() / "Factory", bank);
    {
        Plug plug(nullptr);
        // Read without waiting for the log: the bank is already applied when the constructor
        // returns.
        EXPECT_EQ(plug.getNumScales(), 3);
        EXPECT_EQ(std::filesystem::path(plug.getDefaultBankPath()), productFolder() / "Default");
        EXPECT_STREQ(static_cast<const char*>(plug.getPlugData()), plug.getDefaultBankPath().c_str());
    }
    // A "Default" bank wins; loading it inside the constructor returns (no park
    // before the worker exists), and the bypass it carries is applied once the worker runs.
    writeFile(productFolder() / "Default", bank);
    // The factory bank is replaced by a single byte that holds no scales, so the three scales
    // found below can come from "Default" alone.
    writeFile(productFolder() / "Factory", {'x'});
    {
        Plug plug(nullptr);
        EXPECT_EQ(plug.getNumScales(), 3);
        settle(plug);
        EXPECT_TRUE(plug.isBypassed());
        EXPECT_TRUE(view.bypassed());
    }
}

TEST_F(PlugTest, PublicationFloorsLimitsAndLabels) {
    Plug plug(nullptr);
    settle(plug);
    KeyTable values;
    // Rising from 100 Hz at key 0 to 12800 Hz at key 127, all below the 22050 Hz limit. The four
    // lowest keys are then replaced by two values that are not finite and two below 1 Hz.
    for (int k = 0; k < 128; ++k) values[static_cast<size_t>(k)] = 100.0 * (k + 1);
    values[0] = std::numeric_limits<double>::quiet_NaN();
    values[1] = std::numeric_limits<double>::infinity();
    values[2] = 0.25;
    values[3] = -5.0;
    QuexGlobalPreferences::instance().setString("Frequency Upper Limit", "22.05kHz");
    plug.applyPreferences();
    EXPECT_DOUBLE_EQ(plug.getFrequencyLimit(), 22050.0);
    // Applying the preferences may queue a tuning update; it has to be finished first, or it could
    // overwrite the hand-made table published next.
    settle(plug);
    plug.tuning().publishTuning(values);

    double current[128];
    // Three copies are compared: the plug's current tuning, the table for its synthesizer and the
    // published one. Values that are not finite are replaced in all three, while the floor and the
    // limit affect the published one alone.
    plug.tuning().copyCurrentTuning(current);
    const KeyTable synth = plug.tuning().synthTable();
    const auto published = view.table();
    // Not finite: 1.0 Hz in every table.
    for (int k : {0, 1}) {
        EXPECT_EQ(current[k], 1.0) << k;
        EXPECT_EQ(synth[static_cast<size_t>(k)], 1.0) << k;
        EXPECT_EQ(published[static_cast<size_t>(k)], 1.0) << k;
    }
    // Below 1 Hz: floored when published only; above the limit: capped when published only.
    EXPECT_EQ(current[2], 0.25);
    EXPECT_EQ(published[2], 1.0);
    EXPECT_EQ(published[3], 1.0);
    EXPECT_EQ(current[127], 12800.0);
    EXPECT_EQ(current[126], 12700.0);
    EXPECT_EQ(published[126], 12700.0);
    values[100] = 30000.0;
    plug.tuning().publishTuning(values);
    plug.tuning().copyCurrentTuning(current);
    // 30000 Hz exceeds the limit: clients get 22050, and the plug's own two tables keep the full
    // value.
    EXPECT_EQ(view.table()[100], 22050.0);
    EXPECT_EQ(current[100], 30000.0);
    EXPECT_EQ(plug.tuning().synthTable()[100], 30000.0);

    // Bypassed: the tables still change, nothing is published.
    plug.setBypass(true);
    // The reset pushes the entry through which the worker takes up the new bypass state; hence the
    // wait before the state is checked.
    plug.requestReset(true);
    settle(plug);
    ASSERT_TRUE(plug.isBypassed());
    values[100] = 555.0;
    plug.tuning().publishTuning(values);
    plug.tuning().copyCurrentTuning(current);
    EXPECT_EQ(current[100], 555.0);
    EXPECT_NE(view.table()[100], 555.0);

    struct Label { int format; int key; const char* text; };
    // Hex labels have two digits and a trailing h. For names the octave is the key divided by 12,
    // minus 2: key 60 gives 5 - 2 = 3 and so "C3", and key 0 gives "C-2".
    for (Label l : {Label{2, 5, "05h"}, {2, 127, "7Fh"}, {1, 60, "60"}, {0, 60, "C3"}, {0, 61, "C#3"}, {0, 0, "C-2"}}) {
        QuexGlobalPreferences::instance().setString("MIDI Note Format", l.format == 2 ? "Hex" : l.format == 1 ? "Decimal" : "Name");
        plug.applyPreferences();
        EXPECT_EQ(plug.getNoteLabel(l.key), l.text);
    }
    // The default scale has 12 steps: step index 11 is the period.
    EXPECT_EQ(plug.writeStepList({1, 2, 3, 4}), "2-5");
    EXPECT_EQ(plug.writeStepList({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), "3-Period");
    EXPECT_EQ(plug.writeStepList({0, 1, 5}), "1, 2, 6");
    EXPECT_EQ(plug.writeStepList({}), "-");
}

TEST_F(PlugTest, UnregisteredInstancePublishesNothing) {
    // Created first and kept alive, so the role is taken when the other instance starts.
    Plug master(nullptr);
    settle(master);
    // A known table in the view, so that a publication by the other instance would be noticed at
    // any key.
    view.setTable(440.0);
    const auto before = view.table();
    Plug other(nullptr);
    settle(other);
    KeyTable values;
    values.fill(123.0);
    other.tuning().publishTuning(values);
    other.scaleSide().updateNoteFilter();
    EXPECT_EQ(view.table(), before);
    EXPECT_EQ(other.tuning().synthTable()[5], 123.0) << "its own tables still change";
}

TEST_F(PlugTest, PreferencesAppliedToTheEngine) {
    Plug plug(nullptr);
    settle(plug);
    auto& prefs = QuexGlobalPreferences::instance();
    struct Limit { int value; int expected; };
    // Accepted values run from 2 to 1230. 1 and 1231 lie just outside and leave the 7 from the
    // first row in force, so the order of the rows matters.
    for (Limit l : {Limit{7, 7}, {1, 7}, {1231, 7}, {1230, 1230}, {2, 2}}) {
        prefs.setInt("Snap Prime Limit", l.value);
        plug.applyPreferences();
        EXPECT_EQ(plug.snapPreferences().getSnapPrimeLimit(), l.expected) << l.value;
    }
    struct ErrorCase { const char* json; double num; double den; };
    // The error is kept between a ratio just above 1 and 2/1: 3/1 comes down to 2 and 1/1 is
    // raised to the lower bound. A ratio inside, such as 81/80, passes unchanged.
    const ErrorCase errors[] = {
        {"{\"num\":3,\"den\":1}", 2.0, 1.0},
        {"{\"num\":1,\"den\":1}", 1.000005776243187, 1.0},
        {"{\"num\":5,\"den\":0}", 1.000005776243187, 1.0},  // den 0 ignored: the previous value stays
        {"{\"num\":81,\"den\":80}", 81.0, 80.0},
    };
    for (const ErrorCase& e : errors) {
        prefs.setItem("Snap Max Error", jsonParse(e.json));
        plug.applyPreferences();
        // Compares the quotients, so the stored pair may be any multiple of the expected one.
        EXPECT_NEAR(plug.snapPreferences().getSnapMaxError().num / plug.snapPreferences().getSnapMaxError().den, e.num / e.den, 1e-12) << e.json;
    }
    struct LimitText { const char* text; double hz; };
    // Both spellings of "off" follow a row with a limit above zero, so they have to reset it to 0
    // and cannot pass by being ignored. The host entry follows the plug's current sample rate.
    for (LimitText t : {LimitText{"44.1kHz", 44100.0}, {"Host Nyquist", plug.getSampleRate() / 2.0}, {"off", 0.0},
                        {"96kHz", 96000.0}, {"OFF", 0.0}}) {
        prefs.setString("Frequency Upper Limit", t.text);
        plug.applyPreferences();
        EXPECT_DOUBLE_EQ(plug.getFrequencyLimit(), t.hz) << t.text;
    }
    const std::string sharps = "C C# D D# E F F# G G# A A# B";
    const std::string flats = "C Db D Eb E F Gb G Ab A Bb B";
    // With 0 the five black keys are named as sharps, and with 31, which has its five lowest bits
    // set, as flats.
    for (auto [bits, names] : {std::pair{0, sharps}, std::pair{31, flats}}) {
        prefs.setInt("Accidental Labelling", bits);
        plug.applyPreferences();
        std::string got;
        for (int pc = 0; pc < 12; ++pc) got += (pc ? " " : "") + plug.snapPreferences().getNoteName(pc);
        EXPECT_EQ(got, names);
    }
    // A "Primes" member whose key is negative or not a number changes no row.
    prefs.setItem("Primes", jsonParse("{\"-1\":{\"enabled\":false},\"x\":{\"minExponent\":2},\"3\":{\"maxExponent\":4}}"));
    plug.applyPreferences();
    const auto& primes = plug.getGlobalPrimeTable();
    // The key of a member is the row index, so "3" changes row 3, and each other row must still
    // equal a default range.
    for (size_t i = 0; i < primes.size(); ++i)
        EXPECT_EQ(primes[i].differs(PrimeExponentRange{}), i == 3) << i;
    // Clears the stored member again, because this preference would be read by plugs created later
    // in the process.
    prefs.setItem("Primes", jsonParse("{}"));
    plug.applyPreferences();
}

TEST_F(PlugTest, NoteFilterAndLearnTarget) {
    Plug plug(nullptr);
    settle(plug);
    auto& prefs = QuexGlobalPreferences::instance();
    // A scale mapping 5 of 12 keys: the rest are unmapped.
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"m\",\"mapsize\":12,"
                               "\"mapping\":[0,-1,1,-1,2,3,-1,4,-1,-1,-1,-1]}}]}"));
    settle(plug);
    prefs.setString("Filter Unmapped Notes", "On");
    plug.applyPreferences();
    settle(plug);
    // Counted through the scale itself, because 128 keys are not a whole number of 12-key patterns
    // and the last pattern is cut short.
    const int unmapped = [&] {
        int n = 0;
        auto s = plug.getActiveScale();
        for (int k = 0; k < 128; ++k) n += s->stepOfKey(k) < 0;
        return n;
    }();
    ASSERT_GT(unmapped, 0);
    // The filter has one bit for each key on each of 16 channels, so an unmapped key counts 16
    // times.
    EXPECT_EQ(view.filteredCount(), unmapped * 16);
    // Both filters off publish all-clear bits.
    prefs.setString("Filter Unmapped Notes", "Off");
    plug.applyPreferences();
    settle(plug);
    EXPECT_EQ(view.filteredCount(), 0);

    // Six global macros, with indices 0 to 5; macro targets for them start at 292.
    for (int i = 0; i < 6; ++i) plug.getGlobalMacros().insertNewMacro(i, 0);
    // An armed macro learn cancels a pending parameter learn; a refused target leaves it.
    MIDIMap& map = MIDIMap::instance();
    // The MIDI map is shared by the process. A learn is left pending here to see which of the
    // following targets cancels it.
    map.setLearnTag(kMacro0 + 1);
    // 292 + 6 asks for a seventh global macro. It is refused, so no macro target is set and the
    // pending learn stays.
    plug.edits().setMacroLearnTarget(292 + 6);
    EXPECT_EQ(plug.midi().getMacroLearnTarget(), -1);
    EXPECT_EQ(map.getLearnTag(), kMacro0 + 1);
    plug.edits().setMacroLearnTarget(146 + 0);
    EXPECT_EQ(plug.midi().getMacroLearnTarget(), -1) << "the active scale has no macros";
    EXPECT_EQ(map.getLearnTag(), kMacro0 + 1);
    // 292 + 5 is the last existing global macro. It is accepted as 297, and the pending parameter
    // learn is cleared to -1.
    plug.edits().setMacroLearnTarget(292 + 5);
    EXPECT_EQ(plug.midi().getMacroLearnTarget(), 297);
    EXPECT_EQ(map.getLearnTag(), -1);
    plug.edits().setMacroLearnTarget(-1);

    // "default" inserts an untouched default scale; a source that does not load inserts nothing.
    const int before = plug.getNumScales();
    // Inserted at position 0, so the new scale is found there and the existing ones move up.
    EXPECT_TRUE(plug.makeDefaultScale(0, "default"));
    EXPECT_EQ(plug.getNumScales(), before + 1);
    EXPECT_EQ(plug.getScale(0)->getSourcePath(), "default");
    EXPECT_FALSE(plug.makeDefaultScale(0, "/nonexistent/file.scl"));
    EXPECT_EQ(plug.getNumScales(), before + 1);
}

TEST_F(PlugTest, EngineControlEntries) {
    RecordingPlug plug;
    auto gridOwner = std::make_unique<GridDouble>();
    // Ownership moves to the plug in the next line; this pointer stays usable for as long as the
    // plug keeps the controller.
    GridDouble* grid = gridOwner.get();
    plug.attachGridController(std::move(gridOwner));
    settle(plug);
    ASSERT_TRUE(plug.isRegisteredMaster());
    // A reference of 400 keeps the real tuning apart from the default one, which has 440 Hz at key
    // 69.
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"real\",\"reffreq\":400}}]}"));
    settle(plug);
    ASSERT_EQ(view.name(), "real");

    // Two bypass entries with the parameter on: the first publishes the default tuning and starts the fade.
    plug.setParameter(kBypass, 1.f);
    plug.pushEntry(makeEDLEntry(EDLKind::kParametersChanged, 0));
    settle(plug);
    EXPECT_TRUE(view.bypassed());
    EXPECT_NE(view.name(), "real");
    EXPECT_NEAR(view.table()[69], 440.0, 1e-9);
    EXPECT_EQ(plug.bypassFade(), 1000);
    EXPECT_TRUE(grid->thru.load());
    // Drops the updates recorded so far, so the empty check after the new registration speaks for
    // that step alone.
    plug.takeUpdates();
    view.setTable(3.0);  // marks what a second publication would overwrite
    plug.pushEntry(makeEDLEntry(EDLKind::kParametersChanged, 0));
    settle(plug);
    EXPECT_TRUE(view.bypassed());
    EXPECT_EQ(view.table()[0], 3.0) << "the second only repeats the bypassed flag";

    // Send dump while bypassed sends nothing; after the bypass ends it does.
    const int32_t dump = view.dumpKey();
    plug.pushEntry(makeEDLEntry(EDLKind::kSendDump, 0));
    settle(plug);
    EXPECT_EQ(view.dumpKey(), dump);

    // Register again while bypassed: registered, bypassed, the default tuning.
    plug.pushEntry(makeEDLEntry(EDLKind::kRegisterMaster, 0));
    settle(plug);
    EXPECT_TRUE(view.bypassed());
    EXPECT_NE(view.name(), "real");
    EXPECT_TRUE(plug.takeUpdates().empty()) << "the scale's tuning is not computed for publication";

    // Ending the bypass publishes the real tuning through the snap request.
    plug.setParameter(kBypass, 0.f);
    plug.pushEntry(makeEDLEntry(EDLKind::kParametersChanged, 0));
    settle(plug);
    EXPECT_FALSE(view.bypassed());
    EXPECT_FALSE(grid->thru.load()) << "ending the bypass turns the grid's thru mode off";
    EXPECT_GT(grid->remaps.load(), 0);
    EXPECT_EQ(view.name(), "real");
    // The reference key is asked of the view, and 400 Hz there shows that the scale's own tuning
    // is back.
    EXPECT_NEAR(view.table()[static_cast<size_t>(view.refKey())], 400.0, 1e-9);
    plug.pushEntry(makeEDLEntry(EDLKind::kSendDump, 0));
    settle(plug);
    EXPECT_NE(view.dumpKey(), dump);
}

} // namespace

namespace {

TEST_F(PlugTest, MacroLookupsAndThePrimesPreference) {
    Plug plug(nullptr);
    settle(plug);
    Macros& global = plug.getGlobalMacros();
    global.insertNewMacro(0, kMacroKindTranspose);
    global.insertNewMacro(1, kMacroKindTranspose);
    global.insertNewMacro(2, kMacroKindBend);
    {
        // The macro list is its own lock. It is held while fields are written directly, since the
        // plug's worker is running at the same time.
        std::lock_guard<Macros> lock(global);
        global.at(0)->transposeType = 3;
        global.at(1)->transposeType = 2;  // not a mode transposition: no offset
        // Checked before the rows are written by index.
        ASSERT_FALSE(global.at(2)->snapPrimes.empty());
        global.at(2)->snapPrimes[1].enabled = false;
        global.at(2)->snapPrimes[4].maxExponent = 3;
    }
    // The macro fields were written past the list's own methods, so its counts are renewed before
    // the sums are read.
    global.recountKinds();
    // 67 gives an offset of 3, so 64 is the centre. The second macro stands at 100 and would add
    // 36 if its transpose type counted, which makes a wrong sum easy to see.
    plug.setParameter(kMacroParam0, plug.valueToNormalized(kMacroParam0, 67.f));
    plug.setParameter(kMacroParam0 + 1, plug.valueToNormalized(kMacroParam0 + 1, 100.f));
    EXPECT_EQ(plug.sumTransposeOffsets(), 3);

    // Tag and macro index must both fit: 818 is the macro prime table, 817 is not, and just three
    // macros exist.
    EXPECT_FALSE(plug.readouts().getPrimeTableRows(818, 7)) << "no macro 7";
    EXPECT_FALSE(plug.readouts().getPrimeTableRows(817, 0)) << "another tag";
    ASSERT_TRUE(plug.readouts().getPrimeTableRows(818, 2));
    EXPECT_FALSE((*plug.readouts().getPrimeTableRows(818, 2))[1].enabled);
    EXPECT_FALSE(plug.getMacroInterval(5, 655, -1)) << "no macro 5";

    // The global table takes a macro's rows, is saved as "Primes" and read back.
    plug.edits().copyPrimesFromMacro(9, -1);  // no such macro: nothing happens
    EXPECT_TRUE(plug.snapPreferences().isPrimeTableDefault());
    plug.edits().copyPrimesFromMacro(2, -1);
    EXPECT_FALSE(plug.getGlobalPrimeTable()[1].enabled);
    EXPECT_EQ(plug.getGlobalPrimeTable()[4].maxExponent, 3);
    EXPECT_FALSE(plug.snapPreferences().isPrimeTableDefault());
    JsonPtr saved = QuexGlobalPreferences::instance().getValueItem("Primes");
    ASSERT_EQ(jsonKind(saved.get()), JsonObject);
    // Of the whole table the two changed rows alone are stored, 1 and 4; rows at their default are
    // left out.
    EXPECT_EQ(jsonGetArraySize(saved.get()), 2);
    // A fresh table of default rows, so the two differences found below can come from the stored
    // preference alone.
    std::vector<PrimeExponentRange> reread(plug.getGlobalPrimeTable().size());
    plug.loadPrimesPreference(reread);
    EXPECT_FALSE(reread[1].enabled);
    EXPECT_EQ(reread[4].maxExponent, 3);
    // Empties the process-wide preference, so the copied rows do not reach later plugs.
    QuexGlobalPreferences::instance().setItem("Primes", jsonParse("{}"));
}

} // namespace

namespace {

// The editor the factory makes for the next construction: open or closed.
bool gFactoryEditorClosed = false;
// The arguments do not say whether the editor should be open, so the choice is passed through the
// global flag.
std::unique_ptr<EngineEditor> makeEditorDouble(AudioEffect&, EngineFace&) {
    return std::make_unique<EditorDouble>(gFactoryEditorClosed);
}

// The factory is set for the class and not for one plug. The destructor takes it back even when a
// fatal assertion leaves the test early; otherwise later tests would get editors they did not ask
// for.
struct FactoryScope {
    explicit FactoryScope(EngineEditorFactory f) { Plug::setEditorFactory(f); }
    ~FactoryScope() { Plug::setEditorFactory(nullptr); }
};

} // namespace

TEST_F(PlugTest, ConstructionNamesTagsAndMakesTheEditor) {
    {
        Plug plug(nullptr);
        EXPECT_EQ(plug.engineEditor(), nullptr) << "no factory: no editor";
        EXPECT_EQ(plug.takeEditorEntry(), nullptr);
        EXPECT_EQ(brandName(), "QuexSound");
    }
    // Editor tags and parameters live side by side in the dictionary; the
    // macro-setting tags the engine uses are the ones the names give.
    const TagDictionary& tags = TagDictionary::instance();
    struct Tag { const char* name; int value; };
    // The first rows fix plain numbers, and the later ones tie a name to the constant the engine
    // uses, so a shift on either side is noticed.
    for (Tag t : {Tag{"kBypass", 0}, {"kGUIMode", 500}, {"kGUIUndo", 506}, {"kGUIPresetNext", 518},
                  {"kGUIScaleList", 527}, {"kMacroTransposeDrift", 700}, {"kGUIMacroPrimeTable", 818},
                  {"kGUISetupPrimeTable", 819}, {"kReinitializeSorvane", 821},
                  {"kMacroRefFreqRange", kMacroRefFreqRange}, {"kMacroPAdjPickup", kMacroPAdjPickup},
                  {"kMacroScaleMorphScale", kMacroScaleMorphScale}, {"kMacroSnapCompoundLimit", kMacroSnapCompoundLimit},
                  {"kMacroTransposeDriftScale", kMacroTransposeDriftScale},
                  {"kMacroSnapPrimeTableMaxExp", kMacroSnapPrimeTableMaxExp},
                  {"kSetupPrimeTableMaxExp", kSetupPrimeTableMaxExp}})
        EXPECT_EQ(tags.indexOf(t.name), t.value) << t.name;

    // A made editor hears of the new list at once, unless it is closed.
    FactoryScope factory(makeEditorDouble);
    for (bool closed : {false, true}) {
        // Must be set before the plug is built, because the constructor is what calls the factory.
        gFactoryEditorClosed = closed;
        Plug plug(nullptr);
        ASSERT_NE(plug.engineEditor(), nullptr);
        // The editor queue keeps order per posting thread only: the worker's
        // notices may come before the constructor's, so look at all of them.
        ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(10)));
        std::vector<EDLEntryPtr> notices;
        while (EDLEntryPtr n = plug.takeEditorEntry()) notices.push_back(std::move(n));
        const auto isList = [](const EDLEntryPtr& n) { return n->kind == EDLKind::kScaleList; };
        // Counted over all notices, since neither the position nor the number of tuning updates
        // around the list notice is fixed.
        const auto lists = std::count_if(notices.begin(), notices.end(), isList);
        if (closed) {
            // A closed editor hears only of tuning updates.
            for (const EDLEntryPtr& n : notices) EXPECT_EQ(n->kind, EDLKind::kTuningUpdate);
            continue;
        }
        ASSERT_EQ(lists, 1);
        const EDLEntryPtr& notice = *std::find_if(notices.begin(), notices.end(), isList);
        // The cast relies on the kind that the search matched. An undoable insert is how the
        // constructor's list is announced.
        EXPECT_EQ(static_cast<ScaleListEDLEntry&>(*notice).action, ScaleListEDLEntry::kInsert);
        EXPECT_EQ(notice->undoable, 1);
    }
}

namespace {

// Records the note events handed to the synthesizer.
class SynthRecordingPlug : public RecordingPlug {
public:
    using RecordingPlug::soundingChannels;
    // The event is recorded and not passed on, so the synthesizer does not react. The lock is
    // needed because events arrive from the worker while the test thread takes them.
    void queueSynthEvent(const VstMidiEvent& event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events.push_back({static_cast<uint8_t>(event.midiData[0]), static_cast<uint8_t>(event.midiData[1]),
                          static_cast<uint8_t>(event.midiData[2]), event.byteSize, event.flags});
    }
    struct Event {
        int status, key, velocity, size, flags;
        // Lets whole event lists be compared at once, in order and in each field.
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> take() {
        // Hands out the events and leaves an empty list, so each call covers what came since the
        // one before.
        std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(events, {});
    }

private:
    std::mutex mutex_;
    std::vector<Event> events;
};

} // namespace

TEST_F(PlugTest, SoundingKeysThatBecomeControlNotesAreReleased) {
    // Keys 60 and 61 on every channel select the active scale.
    MacroNoteRange range;
    range.low = 60;
    range.high = 61;
    range.channel = -1;
    // The packed range is written as a number, in the same form the state stores it.
    const std::string state = "{\"activeScaleMidiControl\":5,\"activeScaleMidi\":" + std::to_string(range.pack()) + "}";
    using Event = SynthRecordingPlug::Event;
    struct Case { const char* filter; std::vector<Event> released; };
    // Key 60 sounds on channels 3 and 7 and is released once, on channel 3: status 0x80 + 3 =
    // 0x83. Key 61 sounds on channel 0 and gives 0x80. With the filter off the same state must
    // release nothing.
    const Case cases[] = {
        {"On", {{0x83, 60, 0, 32, 1}, {0x80, 61, 0, 32, 1}}},  // the lowest channel each sounds on
        {"Off", {}},
    };
    for (const Case& c : cases) {
        // Set before the plug is built, so the plug starts with it and no applyPreferences call is
        // needed.
        QuexGlobalPreferences::instance().setString("Filter Control Notes", c.filter);
        SynthRecordingPlug plug;
        settle(plug);
        // One bit per channel: bits 3 and 7 mark key 60 as sounding on these two.
        plug.soundingChannels()[60].store(1u << 3 | 1u << 7);
        plug.soundingChannels()[61].store(1u << 0);
        plug.soundingChannels()[72].store(1u << 2);  // not a control note
        // Drops events from before the state is loaded, so the comparison sees the releases alone.
        plug.take();
        ASSERT_TRUE(loadText(plug, state));
        settle(plug);
        EXPECT_EQ(plug.take(), c.released) << c.filter;
        // The undo stack is shared with the worker, so it is read under the plug's own mutex.
        std::lock_guard<std::mutex> lock(plug.mutex());
        EXPECT_TRUE(plug.undoStack().empty()) << "the release is not an edit to undo";
    }
}
