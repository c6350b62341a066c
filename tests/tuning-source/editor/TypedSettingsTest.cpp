// Typed values of the named settings: the readers (note keys, the custom
// comma, mode lists, levels, frequencies, prime bounds) as tables, and the
// rows that change the processing object on a headless editor.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Editor/QuexPreferences.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/EntryTemplates.h"
#include "tuning-source/editor/dispatch/TypedSettings.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

using namespace zirade;

// Table of typed note texts against the key they give, where -1 means the text is rejected. With
// octaves counted from -2, "A3" is (3 + 2) * 12 + 9 = 69, and "B#8" is (8 + 2) * 12 + 11 + 1 =
// 132, so a note name can give a key above 127 and callers must check for it. A plain number is
// held to 127 instead, as "200" shows.
TEST(TypedSettings, NoteKeys) {
    struct Case {
        const char* text;
        // Number of the lowest octave. It shifts note names only: "C0" is key 24 when octaves
        // start at -2 and key 0 when they start at 0, while "60" is key 60 whatever the start.
        int octaveStart;
        // Numbers are read as hexadecimal, so "3C" is 60. "A3" could be read both ways; as a
        // hexadecimal number it would be 163, beyond the last key, and the expected result is the
        // note A3, key 69.
        bool hex;
        int key;
    };
    const Case cases[] = {
        {"A3", -2, false, 69},  {"C#0", -2, false, 25}, {"Db0", -2, false, 25}, {"C0", -2, false, 24},
        {"c4", -2, false, 72},  {"H3", -2, false, -1},  {"A", -2, false, -1},   {"C-1", -2, false, -1},
        {"Cx3", -2, false, -1}, {"60", -2, false, 60},  {"200", -2, false, 127}, {"C0", 0, false, 0},
        {"3C", -2, true, 60},   {"7F", -2, true, 127},  {"A3", -2, true, 69},   {"B#8", -2, false, 132},
        {"C99", -2, false, 120}, {"", -2, false, -1},   {"#4", -2, false, -1},  {"C-3", 0, false, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(typed::noteKey(c.text, c.octaveStart, c.hex), c.key) << c.text;
}

// A comma ratio must lie above 1. Fractions at or below 1 are refused, but the plain number "1"
// and the unreadable "abc" are raised to 1.000001 instead. A colon puts the larger part second:
// "2:3" is 3/2 and accepted, "3:2" is 2/3 and refused. Values beyond 1048576 are cut to it, and a
// zero denominator counts as 1.
TEST(TypedSettings, CustomComma) {
    struct Case {
        const char* text;
        // The pair the reader should return, numerator first; nullopt means that nothing is to be
        // stored.
        std::optional<std::pair<double, double>> stored;
    };
    // Builds 40 nines followed by "/2". The part before the separator is too long to be read, so
    // the text is refused, unlike the shorter "3000000", which is only cut to the ceiling.
    std::string longBefore(42, '9');
    longBefore[40] = '/';
    longBefore[41] = '2';
    const Case cases[] = {
        {"81/80", {{81, 80}}},     {"80/81", std::nullopt},   {"1", {{1.000001, 1}}},
        {"2:3", {{3, 2}}},         {"3:2", std::nullopt},     {"3/2.5", {{1.2, 1}}},
        {"2000000/1", {{1048576, 1}}}, {"5/0", {{5, 1}}},     {"4/4", std::nullopt},
        {"abc", {{1.000001, 1}}},  {"3000000", {{1048576, 1}}},
        {longBefore.c_str(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = typed::customComma(c.text);
        // Both sides must agree on whether there is a value before either is dereferenced; the
        // refused cases then leave the loop at the next line.
        ASSERT_EQ(got.has_value(), c.stored.has_value()) << c.text;
        if (!got) continue;
        EXPECT_NEAR(got->num, c.stored->first, 1e-9) << c.text;
        EXPECT_DOUBLE_EQ(got->den, c.stored->second) << c.text;
    }
}

// A mode list is the run of positive whole numbers at the start of the text, separated by spaces
// or tabs. Reading ends at the first word that is no number, so "2 x 1" keeps the 2 and loses the
// 1. Zero and negative numbers are not kept, and an empty result is valid.
TEST(TypedSettings, ModeLists) {
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"2 2 1 2 2 2 1", {2, 2, 1, 2, 2, 2, 1}}, {"2 x 1", {2}}, {"0 -1", {}}, {"", {}}, {"  3\t4 ", {3, 4}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(typed::modeList(text), want) << text;
}

TEST(TypedSettings, LevelsFrequenciesAndBounds) {
    // Decibels become amplitudes by 10^(dB / 20), so -20 gives 0.1. Levels above 0 dB are held to
    // amplitude 1, and -250 and NaN give silence. -200 still gives 1e-10, which is why the
    // tolerance is as small as 1e-12: a wider one could not tell it from 0.
    const std::pair<double, double> levels[] = {{-250, 0}, {6, 1}, {0, 1}, {-20, 0.1}, {-200, 1e-10}, {NAN, 0}};
    for (const auto& [db, amplitude] : levels) EXPECT_NEAR(typed::volumeAmplitude(db), amplitude, 1e-12) << db;
    // Frequencies are held between 0.001 and 21999.999 Hz, so zero and negative input still gives
    // a usable positive frequency.
    const std::pair<double, double> freqs[] = {{432, 432}, {30000, 21999.999}, {0, 0.001}, {-5, 0.001}};
    for (const auto& [typedHz, hz] : freqs) EXPECT_DOUBLE_EQ(typed::clampFrequency(typedHz), hz) << typedHz;
    // Bounds lose their fraction towards zero, -3.7 giving -3 and not -4, and are held to
    // -2048..2048. NaN gives 0, since converting it to an int directly would be undefined.
    const std::pair<double, int> bounds[] = {{5000, 2048}, {-5000, -2048}, {3.7, 3}, {-3.7, -3}, {NAN, 0}};
    for (const auto& [v, bound] : bounds) EXPECT_EQ(typed::clampBound(v), bound) << v;
}

namespace {

// A headless editor whose typed settings report to the test: posted entries are collected in one
// vector, and the tags of controls to be refreshed in another. The vectors keep growing across
// calls, so a test that applies several texts on one fixture clears them in between.
struct TypedFixture {
    TypedFixture() {
        p.openHeadless();
        // Typed text arrives from a text field's commit, under the view lock.
        viewHold = std::unique_lock<VSTGUI::ViewLock>(p.editor->getFrame()->viewLock());
        typed().post = [this](EDLEntryPtr e) { posted.push_back(std::move(e)); };
        typed().resend = [this](int tag) { resent.push_back(tag); };
    }
    TypedSettings& typed() { return p.editor->typedSettings(); }
    // A text field's commit holds the worker; here the wait has no time limit,
    // so a slow batch (under a sanitizer) never overlaps the edit.
    bool apply(int tag, const char* text) {
        // The worker gets a pointer to this local variable, so the block has to be lifted by the
        // second setBlocked call before the function returns.
        std::condition_variable waiter;
        {
            // The block is requested and the busy state is checked under the same mutex, so a
            // batch that ends between the two cannot be missed. The predicate is tested before the
            // first sleep, so an idle worker causes no wait. The mutex is released at the end of
            // the scope, before the text is applied, while the block stays in force.
            std::unique_lock<std::mutex> lock(p.plug->mutex());
            p.plug->setBlocked(true, &waiter);
            waiter.wait(lock, [&] { return !p.plug->isBusy(); });
        }
        // False means that the table of typed settings has no row for the tag. Refused text still
        // counts as handled.
        const bool handled = typed().apply(tag, text);
        p.plug->setBlocked(false, nullptr);
        return handled;
    }
    Scale* scale() { return p.plug->getActiveScale().lock().operator->(); }
    double refFreq() { return p.plug->getActiveScale().lock()->getRefFreq(); }
    plugedtest::EditedPlug<> p;
    std::unique_lock<VSTGUI::ViewLock> viewHold; // released before the editor goes
    std::vector<EDLEntryPtr> posted;
    std::vector<int> resent;
};

} // namespace

// Runs the clamped frequencies and levels through the editor to the processing object. The volume
// is compared in normalized form, because the parameter is stored that way: "6" is held to
// amplitude 1, which is then normalized.
TEST(TypedSettings, ReferenceFrequencyAndVolume) {
    TypedFixture f;
    const std::pair<const char*, double> freqs[] = {{"432", 432}, {"30000", 21999.999}, {"0", 0.001}};
    for (const auto& [text, hz] : freqs) {
        EXPECT_TRUE(f.apply(guiTag("kRefFreq"), text));
        EXPECT_NEAR(f.refFreq(), hz, 1e-6) << text;
    }
    const std::pair<const char*, float> levels[] = {
        {"-250", 0.0f}, {"6", f.p.plug->valueToNormalized(kSynthVolume, 1.0f)}};
    for (const auto& [text, normalized] : levels) {
        EXPECT_TRUE(f.apply(kSynthVolume, text));
        EXPECT_FLOAT_EQ(f.p.plug->getParameter(kSynthVolume), normalized) << text;
    }
    EXPECT_FALSE(f.apply(guiTag("kGUIUndo"), "1")); // no row: the router forwards it
}

// A typed mode list is posted as one group of two entries, the reference key first and the mode
// second. The order matters here, as the entries are picked by position. An empty list such as "0
// -1" is posted as well.
TEST(TypedSettings, ModeTextPostsAGroupOfReferenceKeyAndMode) {
    TypedFixture f;
    const std::pair<const char*, std::vector<int32_t>> cases[] = {
        {"2 2 1 2 2 2 1", {2, 2, 1, 2, 2, 2, 1}}, {"2 x 1", {2}}, {"0 -1", {}}};
    for (const auto& [text, modes] : cases) {
        // One fixture serves all cases, so the entry of the previous case has to go before the
        // count is checked.
        f.posted.clear();
        ASSERT_TRUE(f.apply(tags::kScaleCreatorMode, text));
        ASSERT_EQ(f.posted.size(), 1u) << text;
        auto* group = dynamic_cast<EDLGroupEntry*>(f.posted[0].get());
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->entries.size(), 2u);
        auto* key = dynamic_cast<RefKeyEDLEntry*>(group->entries[0].get());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->noteNum, f.p.plug->getActiveScale().lock()->getRefKey());
        auto* mode = dynamic_cast<CreatorModeEDLEntry*>(group->entries[1].get());
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->modes, modes) << text;
    }
}

TEST(TypedSettings, CustomCommaIsStoredOnlyAboveOne) {
    TypedFixture f;
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    // The editor here works on the process-wide preferences, so the present comma is kept and
    // written back at the end.
    JsonPtr kept = prefs.getValueItem("Comma Ratio");
    struct Case {
        const char* text;
        double num, den; // stored afterwards
    };
    // The cases build on each other. After "80/81" the stored value is still the 81/80 of the case
    // before, and after "3:2" it is still 3/2, which shows that refused text leaves the old comma
    // in place.
    const Case cases[] = {{"81/80", 81, 80}, {"80/81", 81, 80}, {"2:3", 3, 2}, {"3:2", 3, 2}, {"1", 1.000001, 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(f.apply(guiTag("kCustomCommaRatio"), c.text));
        JsonPtr item = prefs.getValueItem("Comma Ratio");
        EXPECT_NEAR(jsonGetObjectItem(item.get(), "num")->valueDouble, c.num, 1e-9) << c.text;
        EXPECT_EQ(jsonGetObjectItem(item.get(), "den")->valueDouble, c.den) << c.text;
    }
    if (kept) prefs.setItem("Comma Ratio", jsonDuplicate(kept.get()));
}

// A shift in Hz becomes a ratio against the reference frequency fr. Upwards it is (fr + hz) / fr,
// so fr / 2 gives 1.5; downwards it is fr / (fr - |hz|), so fr / 3 gives 1 / (2/3) = 1.5. If the
// shifted frequency is zero or negative there is no ratio: the text is refused and the control is
// sent again. A ratio that exists is clamped to the setting's range.
TEST(TypedSettings, RangeInHzRefusesNoRatioAndClampsTheRest) {
    TypedFixture f;
    {
        Macros& list = *f.p.plug->globalMacroList();
        // The macro list is locked only while it is changed; the lock is gone before the text is
        // applied.
        std::lock_guard<Macros> lock(list);
        list.insertNewMacro(0, kMacroKindRefFreqBend);
    }
    f.p.editor->viewSettings().selectedMacro = 0;
    const double fr = f.refFreq();
    struct Case {
        int tag;
        double hz;
        // The control is asked to show its old value again. A clamped value is not a refusal: ten
        // times fr upwards gives 11, which is stored as 2.0 without a resend.
        bool refused;
        // The cases share one macro, so a refused case repeats the ratio that the previous case
        // left.
        double ratio; // the macro's range afterwards
    };
    const int up = guiTag("kMacroRefFreqRangeHzUp"), down = guiTag("kMacroRefFreqRangeHzDn");
    const Case cases[] = {
        {up, fr / 2, false, 1.5},
        {down, -2 * fr, true, 1.5},  // 2 fr down: no ratio
        {up, -fr, true, 1.5},        // q = 0
        {up, 10 * fr, false, 2.0},   // the setting's ceiling
        {down, fr, true, 2.0},       // down to 0 Hz: no ratio
        // The down field shows its shift as negative Hz: either sign is a shift down.
        {down, fr / 3, false, 1.5},
        {down, -fr / 3, false, 1.5},
        {up, -fr / 3, false, 1.000005776243187}, // 2/3 is below its floor
    };
    for (const Case& c : cases) {
        f.resent.clear();
        char text[40];
        // 17 significant digits bring a double back unchanged from its text, so the limit cases at
        // exactly fr are not moved off zero by rounding.
        std::snprintf(text, sizeof text, "%.17g", c.hz);
        ASSERT_TRUE(f.apply(c.tag, text));
        EXPECT_EQ(!f.resent.empty(), c.refused) << c.hz;
        const Macro* m = f.p.editor->currentMacro();
        EXPECT_NEAR(m->refFreqRange.value(), c.ratio, 1e-9) << c.tag << " " << c.hz;
    }
}

// The bounds of one row, changed step by step. Each case starts from what the last one left, so
// the final 7 meets a maximum of -2048 and the minimum stays there.
TEST(TypedSettings, PrimeBoundsAreHeldToTheirRange) {
    TypedFixture f;
    // The setup page builds its prime table.
    f.p.editor->getFrame()->addView(new QuexPreferences(VSTGUI::CRect(0, 0, 992, 654), f.p.editor->getFrame(),
                                                        f.p.editor, f.p.editor, nullptr,
                                                        "TUNING\\nDISPLAY\\nFILE\\nMOUSE\\nMIDI\\nABOUT", 6));
    nTable* table = f.p.editor->primeTable<nTable>(tags::kGUISetupPrimeTable);
    ASSERT_NE(table, nullptr);
    table->setRowCount(3);
    // The typed bound goes to the table's current row, here row 1, which is also the index read
    // back from the global prime table.
    table->setCurrentRow(1);
    ASSERT_GT(f.p.plug->getGlobalPrimeTable().size(), 1u);
    // The starting minimum is read and not assumed, as the first case has to show that typing a
    // maximum leaves it alone.
    const int firstMin = f.p.plug->getGlobalPrimeTable()[1].minExponent;
    struct Case {
        int tag;
        const char* text;
        int min, max;
    };
    const Case cases[] = {
        {guiTag("kSetupPrimeTableMaxExp"), "5000", firstMin, 2048},
        {guiTag("kSetupPrimeTableMinExp"), "-5000", -2048, 2048},
        {guiTag("kSetupPrimeTableMaxExp"), "-3000", -2048, -2048},
        {guiTag("kSetupPrimeTableMinExp"), "7", -2048, -2048}, // never above a set maximum
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(f.apply(c.tag, c.text));
        const std::vector<PrimeExponentRange> rows = f.p.plug->getGlobalPrimeTable();
        EXPECT_EQ(rows[1].minExponent, c.min) << c.text;
        EXPECT_EQ(rows[1].maxExponent, c.max) << c.text;
    }
}

namespace {

// The key where the map starts, the number of keys in the map and the reference key, copied out so
// that they can be compared after the scale has changed.
struct ScaleKeys {
    int start, size, ref;
};

ScaleKeys keysOf(TypedFixture& f) {
    auto s = f.p.plug->getActiveScale().lock();
    return {s->getTonicKey(), s->getMapSize(), s->getRefKey()};
}

} // namespace

// Each case gets a fixture of its own, so the starts do not depend on order. Text that names no
// usable key changes nothing and sends one notification, which refreshes the controls. Key 132 is
// refused as a reference key, but as a map start it counts as applied although the scale keeps its
// start. In no case is an entry posted.
TEST(TypedSettings, NoteTextsMoveTheMapStartAndTheReferenceKey) {
    struct Case {
        int tag;
        const char* text;
        bool applied;  // else only the controls are refreshed
        int start, ref; // afterwards; -1: as before
    };
    const Case cases[] = {
        {tags::kMapStartKey, "C4", true, 72, 72}, // the linked reference key follows
        {tags::kMapStartKey, "B#8", true, -1, -1}, // key 132: the scale keeps its start
        {tags::kMapStartKey, "H3", false, -1, -1},
        {tags::kRefKey, "B#8", false, -1, -1},     // no mapped key
        {tags::kRefKey, "Cx3", false, -1, -1},
        {tags::kRefKey, "A3", true, 69, 69}, // a linked tonic moves the map start too
    };
    for (const Case& c : cases) {
        TypedFixture f;
        const ScaleKeys before = keysOf(f);
        std::vector<EDLEntryPtr> notified;
        // Collects the refresh notifications apart from the posted entries, so the checks below
        // can tell the two routes apart.
        f.typed().notify = [&](EDLEntryPtr e) { notified.push_back(std::move(e)); };
        ASSERT_TRUE(f.apply(c.tag, c.text));
        const ScaleKeys after = keysOf(f);
        EXPECT_EQ(after.start, c.start >= 0 ? c.start : before.start) << c.text;
        EXPECT_EQ(after.ref, c.ref >= 0 ? c.ref : before.ref) << c.text;
        EXPECT_EQ(notified.size(), c.applied ? 0u : 1u) << c.text;
        EXPECT_TRUE(f.posted.empty()) << c.text;
    }
}

TEST(TypedSettings, ASmallerMapPostsTheWholeMapAfterItsEntry) {
    TypedFixture f;
    const ScaleKeys before = keysOf(f);
    // The default map must be longer than 5 keys, or the first edit would not shrink it.
    ASSERT_GT(before.size, 5);
    // The mapping is copied before the edit, because afterwards the scale reports only the
    // shortened map.
    std::vector<int32_t> mapping;
    {
        auto s = f.p.plug->getActiveScale().lock();
        mapping.assign(s->getMapping().begin(), s->getMapping().end());
    }
    ASSERT_TRUE(f.apply(tags::kMapSize, "5"));
    EXPECT_EQ(keysOf(f).size, 5);
    // Shrinking posts one entry, and it holds the map as it was before: the old size and every old
    // assignment, including the keys that were cut off.
    ASSERT_EQ(f.posted.size(), 1u);
    auto* image = dynamic_cast<KeyboardMenuEDLEntry*>(f.posted[0].get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->action, KeyboardMenuEDLEntry::kMap);
    EXPECT_EQ(image->update, 0);
    EXPECT_EQ(image->mapSize, before.size);
    EXPECT_EQ(image->mapping, mapping);

    f.posted.clear();
    // Growing from 5 to 9 cuts no key, so no image of the map is posted. Other entries are
    // allowed.
    ASSERT_TRUE(f.apply(tags::kMapSize, "9"));
    EXPECT_EQ(keysOf(f).size, 9);
    for (const EDLEntryPtr& e : f.posted) EXPECT_EQ(dynamic_cast<KeyboardMenuEDLEntry*>(e.get()), nullptr);
}

// With 7 steps left, the map still refers to steps that no longer exist, so its image is posted
// first.
TEST(TypedSettings, FewerStepsPostTheMapWhenItReachesACutStep) {
    TypedFixture f;
    ASSERT_TRUE(f.apply(tags::kSteps, "7"));
    EXPECT_EQ(f.p.plug->getActiveScale().lock()->getSize(), 7);
    ASSERT_FALSE(f.posted.empty());
    EXPECT_NE(dynamic_cast<KeyboardMenuEDLEntry*>(f.posted[0].get()), nullptr);
}

namespace {

// An editor on preferences of its own, so that the process-wide ones stay untouched.
class OwnPrefsEd : public PlugEd {
public:
    using PlugEd::PlugEd;
    // The object is static, so a const method can hand out a pointer through which it may be
    // changed.
    GlobalPreferences* preferences() const override { return &own; }
    static GlobalPreferences& ownPreferences() { return own; }

private:
    static inline GlobalPreferences own{"Software\\QuexSound\\SorvaneTypedSettingsTest"};
};

} // namespace

TEST(TypedSettings, ExportLocationPathsAreReplacedInPlace) {
    plugedtest::EditedPlug<OwnPrefsEd> p;
    GlobalPreferences& prefs = OwnPrefsEd::ownPreferences();
    prefs.initFromDefaults(R"({"Mouseover Help": {"value": "On", "page": 1, "datatype": 2, "values": ["Off", "On"]}})");
    // The second location has no "path" on purpose, and there is no third, so both a row without a
    // path and a row past the end are covered.
    prefs.setItem("ExportLocations", jsonParse(R"([{"path": "/a", "format": 1}, {"format": 2}])"));
    // The row is added to the base tag, so row 5 points past the two stored locations. The text is
    // then still reported as handled, but the array must not grow.
    const std::pair<int, const char*> cases[] = {{0, "/b"}, {1, "/c"}, {5, "/d"}};
    for (const auto& [row, text] : cases)
        EXPECT_TRUE(p.editor->typedSettings().apply(tags::kExportTableLocation + row, text));
    JsonPtr now = prefs.getValueItem("ExportLocations");
    ASSERT_EQ(jsonGetArraySize(now.get()), 2);
    EXPECT_STREQ(jsonGetObjectItem(jsonGetArrayItem(now.get(), 0), "path")->valueString, "/b");
    EXPECT_EQ(jsonGetObjectItem(jsonGetArrayItem(now.get(), 0), "format")->valueInt, 1);
    EXPECT_EQ(jsonGetObjectItem(jsonGetArrayItem(now.get(), 1), "path"), nullptr); // no "path": unchanged
}

// A discrete value that equals the ratio of its own step is stored as unset. The order of the
// cases matters: "5/4" sets the value first, so that "6/5" visibly clears it, and "2:3" shows that
// it can be set again.
TEST(TypedSettings, ADiscreteValueEqualToItsStepsRatioBecomesUnset) {
    TypedFixture f;
    static const char layout[] = "<ui><MacroDiscreteListContainer width=300 height=200><MacroDiscreteList y=25 tag=kGUIMacroDiscreteList "
                                 "width=300 height=175/></MacroDiscreteListContainer></ui>";
    // The discrete list has to exist as a view, since its current row chooses the step to edit.
    // The length leaves out the terminating null of the literal.
    f.p.editor->buildFromXml(layout, sizeof layout - 1);
    {
        auto s = f.p.plug->getActiveScale().lock();
        // Gives the step with index 3 the ratio 6/5, the one that the second case types.
        s->setStepRatio(3, 6, 5, true);
    }
    {
        Macros& list = *f.p.plug->globalMacroList();
        std::lock_guard<Macros> lock(list);
        list.insertNewMacro(0, kMacroKindSwitch);
        auto mod = std::make_unique<MacroDiscreteStepMod>();
        mod->discreteStep = 3;
        list.at(0)->discreteStepMods.push_back(std::move(mod));
    }
    f.p.editor->viewSettings().selectedMacro = 0;
    nTable* discrete = f.p.editor->macroDiscreteList<nTable>();
    ASSERT_NE(discrete, nullptr);
    discrete->setRowCount(1);
    discrete->setCurrentRow(0);
    // Chooses which of the step's values is edited; the check below reads the same index 5.
    f.p.editor->entryTemplates().macro.discreteValIndex = 5;
    struct Case {
        const char* text;
        bool set;
        double value;
    };
    const Case cases[] = {{"5/4", true, 1.25}, {"6/5", false, 0}, {"2:3", true, 1.5}};
    const int tag = guiTag("kMacroDiscreteListVal");
    for (const Case& c : cases) {
        ASSERT_TRUE(f.apply(tag, c.text));
        Ratio r;
        {
            Macros& list = *f.p.plug->globalMacroList();
            std::lock_guard<Macros> lock(list);
            // The ratio is copied under the lock, so it can be examined after the list is
            // released.
            r = list.at(0)->discreteStepMods[0]->values[5];
        }
        EXPECT_EQ(r.isSet(), c.set) << c.text;
        if (c.set) {
            EXPECT_DOUBLE_EQ(r.value(), c.value) << c.text;
        }
    }
}

// The same "-3" is stored differently by kind: the transposing macro counts from 64 and gets 64 -
// 3 = 61, while the bend macro takes -3 as it stands. The parameter tag follows the macro's
// position in the global list.
TEST(TypedSettings, StepMacroParametersCentreOn64) {
    TypedFixture f;
    {
        Macros& list = *f.p.plug->globalMacroList();
        std::lock_guard<Macros> lock(list);
        list.insertNewMacro(0, kMacroKindTranspose);
        list.insertNewMacro(1, kMacroKindBend);
    }
    const std::pair<int, float> cases[] = {{kMacroParam0, 61.0f}, {kMacroParam0 + 1, -3.0f}};
    for (const auto& [tag, plain] : cases) {
        ASSERT_TRUE(f.apply(tag, "-3"));
        EXPECT_FLOAT_EQ(f.p.plug->getParameter(tag), f.p.plug->valueToNormalized(tag, plain)) << tag;
    }
}

// Typed snap settings and ratio settings of the selected macro are stored
// (ratios through the setting's clamping setter); the snap settings then ask
// the engine to snap that macro again, in the list it belongs to.
TEST(TypedSettings, MacroSettingsAreStoredAndSnapSettingsNoticeTheirMacro) {
    struct Case {
        int selected;  // combined index: 146 and up the active scale's list
        int tag;
        const char* text;
        double stored; // the setting afterwards
        bool notice;
    };
    const int snapError = guiTag("kMacroSnapError"), range = guiTag("kMacroPAdjRange");
    // With prime 2 at index 2, prime 3 is at 3, 5 at 4 and 7 at 5, so typing 7 stores 5. A limit
    // below 2 gives index 2 and one past the table gives its last index. Tenney height 20.7 loses
    // its fraction, and compound limit 30 is held to 10.
    const Case cases[] = {
        // Prime limits are indices of the prime table, whose prime 2 is at index 2.
        {0, guiTag("kMacroSnapPrimeLimit"), "7", 5, true},
        {0, guiTag("kMacroSnapPrimeLimit"), "1", 2, true},
        {0, guiTag("kMacroSnapPrimeLimit"), "100000", kPrimeTableSize - 1, true},
        {0, guiTag("kMacroSnapTenneyHeight"), "20.7", 20, true},
        {0, guiTag("kMacroSnapCompoundLimit"), "30", 10, true},
        {0, snapError, "3/2", 1.5, true},
        {0, snapError, "1/2", 1.000005776243187, true},
        {147, snapError, "5/4", 1.25, true},
        {147, guiTag("kMacroSnapCompoundLimit"), "2", 2, true},
        {0, range, "3/2", 1.5, false},
        {0, range, "5/1", 2.0, false}, // the setter's ceiling
        {0, guiTag("kMacroRefFreqRange"), "9/8", 1.125, false},
    };
    static const char layout[] = "<ui><PrimeTableContainer width=300 height=200><PrimeTable y=25 width=300 "
                                 "height=175 tag=kGUIMacroPrimeTable/></PrimeTableContainer></ui>";
    for (const Case& c : cases) {
        TypedFixture f;
        f.p.editor->buildFromXml(layout, sizeof layout - 1);
        const int scaleIndex = f.p.plug->getActiveScaleIndex();
        {
            Macros& global = *f.p.plug->globalMacroList();
            std::lock_guard<Macros> lock(global);
            global.insertNewMacro(0, kMacroKindSnapToRatio);
        }
        {
            auto s = f.p.plug->getActiveScale().lock();
            std::lock_guard<Macros> lock(s->macros);
            // A macro of another kind comes first in the scale's list, so the snapping one is at
            // position 1, against 0 in the global list. A notice with the wrong list or position
            // would therefore show.
            s->macros.insertNewMacro(0, kMacroKindBend);
            s->macros.insertNewMacro(1, kMacroKindSnapToRatio);
        }
        f.p.editor->viewSettings().selectedMacro = c.selected;
        // The flag has to agree with the combined index, as 146 is where the scale's own list
        // begins.
        f.p.editor->viewSettings().showScaleMacros = c.selected >= 146;
        std::vector<std::pair<int, int>> notices;
        f.typed().snapNotice = [&](int scale, int macro) { notices.emplace_back(scale, macro); };
        ASSERT_TRUE(f.apply(c.tag, c.text));
        double stored = 0;
        {
            Macro* m = f.p.editor->currentMacro();
            LockedMacros held = f.p.editor->lockCurrentMacroList();
            // Settings that are ratios are found as intervals by their tag. For the other tags the
            // pointer is null and the value is read as a plain parameter.
            if (Ratio* r = m->intervalForTag(c.tag)) stored = r->value();
            else stored = m->getParameter(c.tag);
        }
        EXPECT_NEAR(stored, c.stored, 1e-9) << c.tag << " " << c.text;
        // A typed prime limit shows the macro's primes up to it.
        if (c.tag == guiTag("kMacroSnapPrimeLimit")) {
            nTable* table = f.p.editor->primeTable<nTable>(tags::kGUIMacroPrimeTable);
            ASSERT_NE(table, nullptr);
            // Indices start at 2, so a stored index of 5 means four rows: 2, 3, 5 and 7.
            EXPECT_EQ(table->getRowCount(), int(c.stored) - 1) << c.text;
        }
        // A macro of the global list is reported with scale -1, one of the scale's list with the
        // scale's index. The position within the list is the remainder by 146, so 147 becomes 1.
        const std::vector<std::pair<int, int>> want =
            c.notice ? std::vector<std::pair<int, int>>{{c.selected >= 146 ? scaleIndex : -1, c.selected % 146}}
                     : std::vector<std::pair<int, int>>{};
        EXPECT_EQ(notices, want) << c.tag << " " << c.text;
    }
}

// A bound typed into one row of a prime table moves the other rows its
// gesture captured by the same change, each held to -2048..2048 and to its
// own other bound; a gesture on the typed row alone moves nothing else.
TEST(TypedSettings, PrimeBoundsMoveTheOtherCapturedRows) {
    const int maxTag = guiTag("kSetupPrimeTableMaxExp"), minTag = guiTag("kSetupPrimeTableMinExp");
    struct Case {
        const char* what;
        int tag;
        const char* text;
        // The column in which the gesture began. If it differs from the typed column, the captured
        // rows are ignored and only the typed row changes.
        int capturedColumn;
        // Row and starting value of each captured cell. Typing 7 over a captured 3 gives a change
        // of 4, so -1 becomes 3, 6 becomes 10, and 2046 stops at 2048. In the last case the change
        // is 3, and the minimum 4 of row 3 would become 7 but is held to its maximum 6.
        std::vector<PrimeTableParamEDLEntry::Change> captured;
        std::vector<std::pair<int, int>> after; // rows 0..3: min, max
    };
    // Rows before each case: {0, -1}, {0, 3}, {0, 2046}, {4, 6}; row 1 is typed into.
    const Case cases[] = {
        {"maxima move by 4", maxTag, "7", maxTag, {{0, -1}, {1, 3}, {2, 2046}, {3, 6}},
         {{0, 3}, {0, 7}, {0, 2048}, {4, 10}}},
        {"the typed row alone", maxTag, "7", maxTag, {{1, 3}}, {{0, -1}, {0, 7}, {0, 2046}, {4, 6}}},
        {"captured for another column", minTag, "3", maxTag, {{1, 3}, {3, 6}},
         {{0, -1}, {3, 3}, {0, 2046}, {4, 6}}},
        {"a minimum stays under its maximum", minTag, "3", minTag, {{1, 0}, {3, 4}},
         {{0, -1}, {3, 3}, {0, 2046}, {6, 6}}},
    };
    for (const Case& c : cases) {
        TypedFixture f;
        f.p.editor->getFrame()->addView(new QuexPreferences(VSTGUI::CRect(0, 0, 992, 654), f.p.editor->getFrame(),
                                                            f.p.editor, f.p.editor, nullptr,
                                                            "TUNING\\nDISPLAY\\nFILE\\nMOUSE\\nMIDI\\nABOUT", 6));
        nTable* table = f.p.editor->primeTable<nTable>(tags::kGUISetupPrimeTable);
        ASSERT_NE(table, nullptr);
        table->setRowCount(4);
        table->setCurrentRow(1);
        ASSERT_GT(f.p.plug->getGlobalPrimeTable().size(), 3u);
        const std::pair<int, int> before[] = {{0, -1}, {0, 3}, {0, 2046}, {4, 6}};
        f.p.plug->edits().editGlobalPrimes([&](std::vector<PrimeExponentRange>& rows) {
            for (int i = 0; i < 4; ++i) {
                rows[std::size_t(i)].minExponent = before[i].first;
                rows[std::size_t(i)].maxExponent = before[i].second;
            }
        });
        // The editor's entry template stands for the gesture: table, column and captured rows must
        // all be set before the text is applied.
        PrimeTableParamEDLEntry& start = f.p.editor->entryTemplates().primeTable;
        start.tableTag = tags::kGUISetupPrimeTable;
        start.columnTag = c.capturedColumn;
        start.changes = c.captured;
        ASSERT_TRUE(f.apply(c.tag, c.text));
        const std::vector<PrimeExponentRange> rows = f.p.plug->getGlobalPrimeTable();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rows[std::size_t(i)].minExponent, c.after[std::size_t(i)].first) << c.what << " row " << i;
            EXPECT_EQ(rows[std::size_t(i)].maxExponent, c.after[std::size_t(i)].second) << c.what << " row " << i;
        }
    }
}

// A typed generator cell is read by its parameter's kind and applied to the
// active scale at once: whole numbers truncated, reals as read, ratios as
// ratio texts (or in the interval measure when the cell shows units).
TEST(TypedSettings, GeneratorCellsAreReadByTheirKind) {
    using namespace std::chrono_literals;
    TypedFixture f;
    // Generator parameters are kept with the scale once it has entered the scale creator, so that
    // entry must be fully processed before any cell is typed into.
    f.p.plug->pushEntry(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, 0, -1, 0, 0, 1));
    ASSERT_TRUE(f.p.plug->waitForEditLog(60s));
    ASSERT_TRUE(f.p.plug->getActiveScale().lock()->hasScaleCache());
    ScaleCreators& creators = *f.p.plug->creatorTable();
    std::shared_ptr<const LIMConvert> measure = f.p.plug->getLIMConvert();
    ASSERT_NE(measure, nullptr);
    // The first parameter of each kind among all generators.
    bool seen[3] = {};
    for (int g = 0; g < creators.creatorCount(); ++g) {
        for (int p = 0; p < creators.numParams(g); ++p) {
            const int group = creators.paramGroup(g, p), index = creators.paramIndexInGroup(g, p);
            const CreatorParamDef def = creators.tableEntry(group, index);
            // One parameter of each kind is enough; kinds outside the three known ones would index
            // past the array.
            if (def.kind < 0 || def.kind > 2 || seen[def.kind]) continue;
            // The tag encodes generator and parameter: generator 2, parameter 3 is 102003.
            const int tag = 100000 + 1000 * g + p;
            auto stored = [&] { return f.p.plug->getActiveScale().lock()->creatorParamValue(group, index); };
            char text[64];
            if (def.kind == kCreatorParamInt) {
                // Takes a neighbour of the default, going down when the default is already the
                // maximum. A cell that ignored its text would keep the default and fail.
                const int v = def.def.intValue < def.max.intValue ? def.def.intValue + 1 : def.def.intValue - 1;
                // The added .7 tells truncation from rounding: "4.7" has to give 4, not 5.
                std::snprintf(text, sizeof text, "%d.7", v);
                ASSERT_TRUE(f.apply(tag, text));
                EXPECT_EQ(stored().intValue, v) << def.name;
            } else if (def.kind == kCreatorParamFloat) {
                const double v = def.min.floatValue + (def.max.floatValue - def.min.floatValue) / 3;
                // Four decimals can move the value by up to 0.00005, well within the tolerance of
                // the check.
                std::snprintf(text, sizeof text, "%.4f", v);
                ASSERT_TRUE(f.apply(tag, text));
                EXPECT_NEAR(stored().floatValue, v, 1e-3) << def.name;
            } else {
                // A cell that shows units takes "100" in the current interval measure, and the
                // expected ratio comes from that same measure. Otherwise the text is an ordinary
                // ratio.
                const bool units = creators.param(g, p).ratioEntry == 2;
                const double want = units ? measure->unitsToRatio(100.0) : 17.0 / 16.0;
                ASSERT_TRUE(f.apply(tag, units ? "100" : "17/16"));
                EXPECT_NEAR(stored().ratio.value(), want, 1e-6) << def.name;
            }
            seen[def.kind] = true;
        }
    }
    // Without these checks a kind that no generator uses would be skipped in silence and the loop
    // would still pass.
    EXPECT_TRUE(seen[kCreatorParamInt]);
    EXPECT_TRUE(seen[kCreatorParamFloat]);
    EXPECT_TRUE(seen[kCreatorParamRatio]);
}

namespace {

// An entry of no kind the engine knows: the worker applies nothing for it and
// destroys it inside its batch, where this one runs its hook.
struct BatchHookEntry : EDLEntry {
    explicit BatchHookEntry(std::function<void()> hook) : EDLEntry(0x7ffe, 0), hook(std::move(hook)) {}
    // The hook member is still alive here, because members are destroyed after the destructor's
    // body. The hook must not be empty: calling an empty function throws, and a throw from a
    // destructor ends the program.
    ~BatchHookEntry() override { hook(); }
    std::function<void()> hook;
};

} // namespace

// A typed frequency arriving while the worker runs a long batch waits for the
// batch to end: the batch's last entry still sees the old value, and the
// typed one lands after it.
TEST(TypedSettings, ATypedValueWaitsOutARunningBatch) {
    plugedtest::StubLibrary stub{STUB_LIBRARY_IPC};
    plugedtest::EditedPlug<> p{STUB_LIBRARY_IPC};
    // The shared fixture is not used, as it would keep the view lock on this thread. The second
    // thread below needs that lock, and joining it would then never end.
    p.openHeadless();
    auto refFreq = [&] { return p.plug->getActiveScale().lock()->getRefFreq(); };
    const double before = refFreq();
    // The old frequency must differ clearly from 432, or the later comparisons could not tell the
    // old value from the typed one.
    ASSERT_GT(std::abs(before - 432.0), 1.0);

    std::promise<void> entered;
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic<double> seenAtBatchEnd{0.0};
    std::promise<void> batchEnded;
    // Holds the worker inside its batch: it reports that it has arrived, then sleeps until the
    // test releases it.
    ASSERT_TRUE(p.plug->pushEntry(std::make_unique<BatchHookEntry>([&] {
        entered.set_value();
        released.wait();
    })));
    // Reads the frequency from the worker itself, after the release but before the typed value may
    // be applied.
    ASSERT_TRUE(p.plug->pushEntry(std::make_unique<BatchHookEntry>([&] {
        seenAtBatchEnd.store(refFreq());
        batchEnded.set_value();
    })));
    // The typing thread may start only once the worker is inside the batch; otherwise the text
    // could be applied before there is anything to wait for.
    entered.get_future().wait();

    // The text field's commit, on the UI thread under the view lock.
    std::atomic<bool> typed{false};
    std::thread ui([&] {
        std::lock_guard<VSTGUI::ViewLock> views(p.editor->getFrame()->viewLock());
        p.editor->setParameterText(guiTag("kRefFreq"), "432");
        typed.store(true);
    });
    // Far longer than a bounded wait for the batch would last.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A commit that gave up waiting would have set the flag by now.
    EXPECT_FALSE(typed.load());
    EXPECT_DOUBLE_EQ(refFreq(), before);
    // The release has to come before the join, since the typing thread waits for the worker and
    // the worker waits for this signal.
    go.set_value();
    ui.join();
    batchEnded.get_future().wait();
    EXPECT_DOUBLE_EQ(seenAtBatchEnd.load(), before);
    EXPECT_NEAR(refFreq(), 432.0, 1e-6);
}
