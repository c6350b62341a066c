// The client editor's parts, each against a table of its edge cases: the
// status line, the bend-range snap, the typed values, the tag dispatch with
// the linked ranges, the tooltip texts, the saved settings and the tag numbers.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "midi-client/editor/BendSnap.h"
#include "midi-client/editor/ConnectionStatus.h"
#include "midi-client/editor/TagDispatch.h"
#include "midi-client/editor/TooltipTexts.h"
#include "midi-client/editor/TypedValues.h"
#include "midi-client/plug/GuiTags.h"
#include "midi-client/plug/PlugParameters.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"

// The sanitizer builds have no stand-in library with missing entry points.
#ifndef SORVANE_PARTIAL_LIBRARY_FILE
#define SORVANE_PARTIAL_LIBRARY_FILE ""
#endif

using namespace midiclient;
using namespace clienteditortest;

namespace {

// ---------------------------------------------------------------- status

// A status strip that counts its writes.
class CountingLine : public StatusLine {
public:
    CountingLine() : StatusLine(VSTGUI::CRect(0, 0, 682, 22), gui::kGUIConnectionInfo, nullptr) {}
    // Counts first and then forwards to the base, so the tip text the tests read back is still the
    // one the real strip keeps. The colour is copied here for the tests to compare.
    void showStatus(const char* text, uint32_t c) override {
        ++writes;
        StatusLine::showStatus(text, c);
        shownColour = c;
    }
    int writes = 0;
    uint32_t shownColour = 0;
};

// kNoMaster, kBypassed and kLive load the same library file and differ in what the test's Master
// has published. kNone names a path that does not exist, and kPartial loads a different file.
enum class Library { kNone, kNoMaster, kBypassed, kLive, kPartial };

struct StatusCase {
    const char* name;
    Library library;
    const char* text;
    uint32_t colour;
};

class Status : public ::testing::TestWithParam<StatusCase> {};

// Three unforced updates with an unchanged state must give one write: the first tick shows the
// text, the next two find nothing new. The forced update then writes the same text again, which
// brings the count to 2.
TEST_P(Status, ShowsTheLibrarysStateOnceUntilItChanges) {
    const StatusCase& c = GetParam();
    if (c.library == Library::kPartial && !*SORVANE_PARTIAL_LIBRARY_FILE)
        GTEST_SKIP() << "no stand-in library in this build";
    // The Master is shared by the tests of this process, so each test that uses it starts with
    // reset() and ends with none(). Otherwise a master published by one test would still be there
    // for the next.
    Master& m = Master::instance();
    ASSERT_TRUE(m.ok());
    m.reset();
    // kPartial publishes nothing here, although its row expects a connected text. That state has
    // to come from the library file itself.
    if (c.library == Library::kBypassed || c.library == Library::kLive) {
        m.publishEdo(12);
        m.bypass(c.library == Library::kBypassed);
    }
    const char* file = c.library == Library::kNone      ? "/nonexistent/libsorvane.so"
                       : c.library == Library::kPartial ? SORVANE_PARTIAL_LIBRARY_FILE
                                                        : SORVANE_LIBRARY_FILE;
    EditedClient client(file);
    // A reference-counted view created with one reference that belongs to the test. It is given
    // back with forget() at the end, not with delete.
    auto* line = new CountingLine;
    client.editor->status().setLine(line);
    for (int tick = 0; tick < 3; ++tick) client.editor->updateConnectionStatus(false);
    EXPECT_STREQ(line->getTipText(), c.text);
    EXPECT_EQ(line->shownColour, c.colour);
    EXPECT_EQ(line->writes, 1) << "rewritten although nothing changed";
    client.editor->updateConnectionStatus(true);
    EXPECT_EQ(line->writes, 2) << "a forced update writes";
    // Detach before the release: after forget() the view may be gone, and the editor must not be
    // left holding a pointer to it.
    client.editor->status().setLine(nullptr);
    line->forget();
    m.none();
}

// LiveMaster is the one row with its own colour; the other four share theirs. A bypassed master
// therefore differs from a disconnected one in the text alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Status,
    ::testing::Values(StatusCase{"NoLibrary", Library::kNone, "DISCONNECTED", 0x8B3A0F},
                      StatusCase{"NoMaster", Library::kNoMaster, "DISCONNECTED", 0x8B3A0F},
                      StatusCase{"BypassedMaster", Library::kBypassed, "CONNECTED (MASTER BYPASSED)", 0x8B3A0F},
                      StatusCase{"LiveMaster", Library::kLive, "CONNECTED", 0x28684B},
                      // A library without the bypass query: its master counts as bypassed.
                      StatusCase{"MissingEntryPoints", Library::kPartial, "CONNECTED (MASTER BYPASSED)", 0x8B3A0F}),
    [](const auto& info) { return std::string(info.param.name); });

// One client lives through all the steps, so the test covers changes after the editor has already
// shown a state, where the table above starts a new client for each state.
TEST(Status, RewritesWhenTheMasterComesGoesOrIsBypassed) {
    Master& m = Master::instance();
    ASSERT_TRUE(m.ok());
    m.reset();
    EditedClient client(SORVANE_LIBRARY_FILE);
    auto* line = new CountingLine;
    client.editor->status().setLine(line);
    // Each step acts on what the step before it left, and writes is the running total since the
    // line was set. The third row does nothing and keeps the total at 2, which shows that an
    // unchanged state is not rewritten. Moving or adding a row changes the totals after it.
    struct Step {
        void (*act)(Master&);
        const char* text;
        int writes;
    };
    const Step steps[] = {
        {[](Master&) {}, "DISCONNECTED", 1},
        {[](Master& mm) { mm.publishEdo(12); }, "CONNECTED", 2},
        {[](Master&) {}, "CONNECTED", 2},
        {[](Master& mm) { mm.bypass(true); }, "CONNECTED (MASTER BYPASSED)", 3},
        {[](Master& mm) { mm.bypass(false); }, "CONNECTED", 4},
        {[](Master& mm) { mm.none(); }, "DISCONNECTED", 5},
    };
    for (const Step& s : steps) {
        s.act(m);
        client.editor->updateConnectionStatus(false);
        EXPECT_STREQ(line->getTipText(), s.text);
        EXPECT_EQ(line->writes, s.writes) << s.text;
    }
    client.editor->status().setLine(nullptr);
    line->forget();
}

// ---------------------------------------------------------------- snap

// A tuning given by the retuning of each key.
struct TableTuning : TuningQueries {
    // The defaults describe a map of 12 keys from key 60 that repeats at the octave, with every
    // key at its ordinary pitch.
    int start = 60, size = 12;
    double period = 2.0;
    // Offsets in semitones from the key's own number: key k sounds at k + retune[k]. With 0.0
    // throughout, the table is plain 12-tone equal temperament.
    std::vector<double> retune = std::vector<double>(128, 0.0);
    std::set<int> filtered;
    int mapStartKey() const override { return start; }
    int mapSize() const override { return size; }
    double periodRatio() const override { return period; }
    // The index is not checked, so a key must lie in 0..127. The map that starts at key 120 relies
    // on this: its upper keys do not exist and must not be asked for.
    double retuneSemitones(int key) const override { return retune[std::size_t(key)]; }
    bool isFiltered(int key) const override { return filtered.count(key) != 0; }
};

// An equal division of the octave; period keeps its default of 2.0. For edo(19, 60, 19), key 61
// should sound 12/19 = 0.632 above key 60 but lies 1 semitone above it, so its retuning is 0.632 -
// 1 = -0.368. Keys below the start follow the same formula with negative steps.
TableTuning edo(int steps, int start, int size) {
    TableTuning t;
    t.start = start;
    t.size = size;
    // Key start + i sounds i steps of the division above the start key.
    for (int k = 0; k < 128; ++k) t.retune[std::size_t(k)] = (k - start) * 12.0 / steps - (k - start);
    return t;
}

// The candidates leave out the start key's own interval 0 and include the repeat at 12, so the
// list runs 1..12 and not 0..11. The size is asserted first because the loop indexes the list.
TEST(Snap, TwelveTetFromKey60GivesTheSemitones) {
    const std::vector<double> c = snapCandidates(edo(12, 60, 12));
    ASSERT_EQ(c.size(), 12u);
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(c[std::size_t(i)], i + 1.0, 1e-9);
}

struct SnapCase {
    const char* name;
    TableTuning tuning;
    double target;
    std::optional<double> snapped; // none: the range stays
};

class SnapTable : public ::testing::TestWithParam<SnapCase> {};

// The ladder goes on past the repeat interval: 13.2 is 12 plus 1.2, 1.2 goes down to 1, and the
// result is 13. No result and a result of 0 are different outcomes, since a target of 0.5 gives
// 0.0 while an unusable tuning gives nothing.
TEST_P(SnapTable, SnapsDownToTheLadder) {
    const SnapCase& c = GetParam();
    const std::optional<double> got = snapBendRange(c.target, c.tuning);
    // Asserted, not merely expected: once both agree on having a value, the dereference of
    // c.snapped below is valid whenever got is set.
    ASSERT_EQ(got.has_value(), c.snapped.has_value());
    if (got) {
        EXPECT_NEAR(*got, *c.snapped, 1e-9);
    }
}

// Keys 61 to 72 are the twelve keys above the start, the repeat key 72 included. The start key
// stays unfiltered but offers no step, so nothing is left to snap to.
TableTuning allFiltered() {
    TableTuning t = edo(12, 60, 12);
    for (int k = 61; k <= 72; ++k) t.filtered.insert(k);
    return t;
}

// The period ratio stays at 2.0 here. It is the interval sounded at the repeat key that is 0, and
// a ladder that repeats every 0 semitones cannot reach any target.
TableTuning allUnison() {
    // Every key sounds the start key's pitch: every interval is 0.
    TableTuning t;
    for (int k = 0; k < 128; ++k) t.retune[std::size_t(k)] = 60.0 - k;
    return t;
}

TableTuning oddKeysFiltered() {
    TableTuning t = edo(12, 60, 12);
    for (int k = 61; k <= 72; k += 2) t.filtered.insert(k);
    return t;
}

// One step of 19-EDO in semitones, about 0.632. Eleven steps are 6.947 and twelve are 7.579, so
// 7.5 snaps to the eleventh. Past the octave, 12.632 is the last step below 13.2, as the next is
// 13.263.
constexpr double kStep19 = 12.0 / 19.0;

INSTANTIATE_TEST_SUITE_P(
    Cases, SnapTable,
    ::testing::Values(SnapCase{"Tet12Below8", edo(12, 60, 12), 7.5, 7.0},
                      SnapCase{"Tet12AboveTheRepeat", edo(12, 60, 12), 13.2, 13.0},
                      SnapCase{"Tet12OnAStep", edo(12, 60, 12), 5.0, 5.0},
                      SnapCase{"BelowTheFirstStepIsZero", edo(12, 60, 12), 0.5, 0.0},
                      SnapCase{"AllKeysFilteredLeavesTheRange", allFiltered(), 7.5, std::nullopt},
                      SnapCase{"RepeatIntervalZeroLeavesTheRange", allUnison(), 7.5, std::nullopt},
                      SnapCase{"FilteredKeysAreNoSteps", oddKeysFiltered(), 7.5, 6.0},
                      // Keys 121..127 give 1..7, the keys below take the rest a period down.
                      SnapCase{"MapPastKey127", edo(12, 120, 12), 13.2, 13.0},
                      SnapCase{"MapPastKey127Inside", edo(12, 120, 12), 9.5, 9.0},
                      SnapCase{"Edo19", edo(19, 60, 19), 7.5, 11 * kStep19},
                      SnapCase{"Edo19PastTheRepeat", edo(19, 60, 19), 13.2, 12.0 + kStep19},
                      SnapCase{"NotANumberLeavesTheRange", edo(12, 60, 12), std::nan(""), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the list itself, where the table sees just the snapped result. The first and last entries
// are tested as smallest and largest, so the list has to be in ascending order.
TEST(Snap, MapPastKey127FindsTheWholePeriod) {
    const std::vector<double> c = snapCandidates(edo(12, 120, 12));
    ASSERT_EQ(c.size(), 12u);
    EXPECT_NEAR(c.front(), 1.0, 1e-9);
    EXPECT_NEAR(c.back(), 12.0, 1e-9);
}

// The snap control through the editor, on a 19-EDO master of the library:
// the wheel range snaps, and its linked partner follows.
TEST(Snap, SnapControlSnapsBothLinkedWheelRangesOnA19EdoMaster) {
    Master& m = Master::instance();
    ASSERT_TRUE(m.ok());
    m.reset();
    m.publishEdo(19);
    EditedClient client(SORVANE_LIBRARY_FILE);
    // The snap control has its own tag, but its value is a position on the wheel range's scale.
    // That is why 7.5 semitones are normalized with kPBUpRange and not with the snap tag.
    CTagUpdate snap(gui::kPBUpRangeSnap, client.plug->valueToNormalized(kPBUpRange, 7.5f));
    client.editor->valueChanged(&snap);
    EXPECT_NEAR(client.plain(kPBUpRange), 11 * kStep19, 1e-3);
    // No link switch is touched in this test: a new editor starts with the incoming ranges linked,
    // and the down range follows for that reason. The tolerance is wider than in the table because
    // the value passes through float and a normalized form.
    EXPECT_NEAR(client.plain(kPBDownRange), 11 * kStep19, 1e-3);
    m.none();
}

// ---------------------------------------------------------------- typed values

struct TypedCase {
    const char* name;
    int32_t tag;
    const char* text;
    bool hex;
    float expected; // the plain value after the text
    // Set before the text is entered, so a refused text shows as a value that has not moved: the
    // refused ratios expect the same 5.0.
    float before = 5.0f;
};

class TypedValues : public ::testing::TestWithParam<TypedCase> {};

// The hex setting has to be in place before the text is given, since it decides how a device ID is
// read. The result is then taken from the parameter, so parsing, clamping and storing are tested
// together.
TEST_P(TypedValues, GiveThePlainValue) {
    const TypedCase& c = GetParam();
    EditedClient client;
    client.setPlain(c.tag, c.before);
    client.editor->setDeviceIdHex(c.hex);
    client.editor->setParameterText(c.tag, c.text);
    EXPECT_NEAR(client.plain(c.tag), c.expected, 1e-4) << c.text;
}

// A ratio r becomes 12 * log2(r) semitones: 3/2 gives 7.01955, and 3/0, read as 3/1, gives
// 19.01955. Device IDs and banks are stored one higher than typed: hex 7F is 127 and gives 128, FF
// is held to 127 first, and bank 0 gives 1 because 0 means off. Channels are stored one lower and
// clamped to 0..15, so 17 gives 15. Text that is no number ends at channel 0 and is not refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypedValues,
    ::testing::Values(TypedCase{"RatioThreeHalves", kPBUpRange, "3/2", false, 7.01955f},
                      TypedCase{"RatioOverZeroReadsOverOne", kPBDownRange, "3/0", false, 19.01955f},
                      TypedCase{"NegativeRatioRefused", kPBUpRange, "-3/2", false, 5.0f},
                      TypedCase{"ZeroRatioRefused", kPBUpRange, "0/5", false, 5.0f},
                      TypedCase{"NegativeDenominatorRefused", kPBUpRange, "3/-2", false, 5.0f},
                      TypedCase{"PlainSemitones", kPBUpRange, "2", false, 2.0f},
                      TypedCase{"Hex7F", kSysexDeviceID1, "7F", true, 128.0f},
                      TypedCase{"HexFFClamped", kSysexDeviceID1, "FF", true, 128.0f},
                      TypedCase{"DecimalId", kSysexDeviceID1, "16", false, 17.0f},
                      TypedCase{"BankOff", kTuningBankNum, "off", false, 0.0f},
                      TypedCase{"BankOffCapitals", kTuningBankNum, "OFF", false, 0.0f},
                      TypedCase{"BankZero", kTuningBankNum, "0", false, 1.0f},
                      TypedCase{"GlideMilliseconds", kGlideTime, "250", false, 0.25f, 1.0f},
                      TypedCase{"ChannelZero", kChanLo, "0", false, 0.0f, 3.0f},
                      TypedCase{"Channel17", kChanHi, "17", false, 15.0f, 3.0f},
                      TypedCase{"ChannelNotANumber", kChanHi, "abc", false, 0.0f, 3.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the reader directly, because through the editor a refusal can be seen only as an unchanged
// value. 0/0 is refused even though a zero denominator reads as one, since the ratio is then 0.
// Text without a slash is no ratio and is handed on as kFramework.
TEST(TypedValues, RatiosWithoutANumberAreRefused) {
    for (const char* text : {"-3/2", "0/5", "0/0", "nan/2", "3/-1"})
        EXPECT_EQ(readRatioSemitones(text).kind, TypedValue::kRefused) << text;
    EXPECT_EQ(readRatioSemitones("7").kind, TypedValue::kFramework);
}

// ---------------------------------------------------------------- dispatch

TEST(Dispatch, MenuEntriesPastTheSeparatorAreOneMethodLower) {
    // One client serves all the rows, and their order matters: entry 3 appears once after method 3
    // and once after method 2, and must leave each as it is.
    EditedClient client;
    client.setPlain(kRetuningMethod, 0);
    struct Row {
        int entry;
        int method;
    };
    // Entry 3 is the separator: the method stays as it was.
    for (Row r : {Row{1, 1}, Row{4, 3}, Row{3, 3}, Row{5, 4}, Row{2, 2}, Row{3, 2}, Row{0, 0}}) {
        // The menu sends its raw entry index, not a normalized value. Entries 0 to 2 are the
        // methods of the same number, while 4 and 5 become 3 and 4.
        CTagUpdate menu(kRetuningMethod, float(r.entry));
        client.editor->valueChanged(&menu);
        EXPECT_EQ(int(client.plain(kRetuningMethod)), r.method) << "entry " << r.entry;
    }
    // The two mappings must be inverses for all five methods, or the menu would show a different
    // entry from the one that was chosen.
    for (int m = 0; m < 5; ++m) EXPECT_EQ(methodOfMenuEntry(menuEntryOfMethod(m)), m);
}

TEST(Dispatch, LinkSwitchesDecideWhetherThePartnerFollows) {
    EditedClient client;
    struct Row {
        int32_t link;
        bool on;
        int32_t tag;
        int32_t partner;
        float value;
        bool follows;
    };
    // Each pair is tried with its link off and on, and the edited side is swapped between the two
    // rows, so following is tested in both directions.
    const Row rows[] = {
        {gui::kPBInLink, false, kPBUpRange, kPBDownRange, 24.0f, false},
        {gui::kPBInLink, true, kPBDownRange, kPBUpRange, 36.0f, true},
        {gui::kPBOutLink, false, kInstPBDownRange, kInstPBUpRange, 7.0f, false},
        {gui::kPBOutLink, true, kInstPBUpRange, kInstPBDownRange, 9.0f, true},
    };
    for (const Row& r : rows) {
        CTagUpdate link(r.link, r.on ? 1.0f : 0.0f);
        client.editor->valueChanged(&link);
        // Puts the partner at 1, a value no row sends, so a partner that followed can be told from
        // one that stayed.
        client.setPlain(r.partner, 1.0f);
        // What an update carries depends on the parameter's law: with law 4 it is the plain value,
        // otherwise the normalized one. Sending the wrong form would set a different range from
        // the one the row names.
        const float v = client.plug->getParameterLaw(r.tag) == 4 ? r.value
                                                                  : client.plug->valueToNormalized(r.tag, r.value);
        CTagUpdate range(r.tag, v);
        client.editor->valueChanged(&range);
        EXPECT_NEAR(client.plain(r.tag), r.value, 1e-3);
        EXPECT_NEAR(client.plain(r.partner), r.follows ? r.value : 1.0f, 1e-3) << r.tag;
    }
}

// ---------------------------------------------------------------- linked edits

// Gestures the host saw, by parameter.
int gestures(const HostRecord& h, int32_t opcode, int index) {
    return int(std::count(h.gestures.begin(), h.gestures.end(), std::make_pair(opcode, index)));
}

TEST(Linked, DragOfALinkedRangeIsOneChangeWithBothGestures) {
    HostRecord host;
    // gHost points at a local record, so it is set before the client exists and cleared before the
    // test returns. The test checks with EXPECT throughout, so no early return can skip the
    // clearing.
    gHost = &host;
    EditedClient client;
    client.setPlain(kPBUpRange, 2.0f);
    client.setPlain(kPBDownRange, 2.0f);
    // Forget what the client's creation and the two setPlain calls may have recorded, so that the
    // counts below cover the drag alone.
    host.gestures.clear();
    client.editor->beginEdit(kPBUpRange);
    for (float v : {3.0f, 5.0f, 12.0f}) {
        CTagUpdate drag(kPBUpRange, client.plug->valueToNormalized(kPBUpRange, v));
        client.editor->valueChanged(&drag);
    }
    client.editor->endEdit(kPBUpRange);
    EXPECT_NEAR(client.plain(kPBDownRange), 12.0f, 1e-3);
    // The partner gets its own begin and end although the test names just the up range. Three
    // values in one drag must still give one pair of gestures per parameter, not three.
    for (int tag : {kPBUpRange, kPBDownRange}) {
        EXPECT_EQ(gestures(host, audioMasterBeginEdit, tag), 1) << tag;
        EXPECT_EQ(gestures(host, audioMasterEndEdit, tag), 1) << tag;
    }
    // One undo takes both back.
    client.plug->undoParameters();
    EXPECT_NEAR(client.plain(kPBUpRange), 2.0f, 1e-3);
    EXPECT_NEAR(client.plain(kPBDownRange), 2.0f, 1e-3);
    gHost = nullptr;
}

// No beginEdit is called here: entering a text has to open the gestures for both ranges by itself.
// The text goes to the down range, so the up range is the partner.
TEST(Linked, TypedValueOfALinkedRangeIsOneChange) {
    HostRecord host;
    gHost = &host;
    EditedClient client;
    for (const char* text : {"3/2", "4"}) {
        client.setPlain(kPBUpRange, 2.0f);
        client.setPlain(kPBDownRange, 2.0f);
        host.gestures.clear();
        client.editor->setParameterText(kPBDownRange, text);
        EXPECT_NEAR(client.plain(kPBUpRange), client.plain(kPBDownRange), 1e-4) << text;
        // The ranges start at 2, and the texts give about 7.02 and 4. A bound of 3.9 therefore
        // proves for both that the pair moved, where equality alone would also hold if neither
        // had.
        EXPECT_GT(client.plain(kPBUpRange), 3.9f) << text;
        for (int tag : {kPBUpRange, kPBDownRange}) EXPECT_EQ(gestures(host, audioMasterBeginEdit, tag), 1) << text;
        client.plug->undoParameters();
        EXPECT_NEAR(client.plain(kPBUpRange), 2.0f, 1e-3) << text;
        EXPECT_NEAR(client.plain(kPBDownRange), 2.0f, 1e-3) << text;
    }
    gHost = nullptr;
}

// The snap tag lies past the last parameter number, so the host has no parameter to match it. The
// gesture has to be passed on as that of the down range, and through the link as that of the up
// range too.
TEST(Linked, SnapGestureIsTheWheelRangesGesture) {
    HostRecord host;
    gHost = &host;
    EditedClient client;
    host.gestures.clear();
    client.editor->beginEdit(gui::kPBDownRangeSnap);
    client.editor->endEdit(gui::kPBDownRangeSnap);
    EXPECT_EQ(gestures(host, audioMasterBeginEdit, kPBDownRange), 1);
    EXPECT_EQ(gestures(host, audioMasterBeginEdit, kPBUpRange), 1);
    EXPECT_EQ(gestures(host, audioMasterBeginEdit, gui::kPBDownRangeSnap), 0);
    gHost = nullptr;
}

// ---------------------------------------------------------------- tooltips

struct TipCase {
    int32_t tag;
    int method;
    int voice;
    const char* text;
};

class Tooltips : public ::testing::TestWithParam<TipCase> {};

// A tag without a text gives an empty string, not a null pointer. The last rows expect it, and the
// test after the table dereferences the result unchecked.
TEST_P(Tooltips, TextOfTheTag) {
    const TipCase& c = GetParam();
    EXPECT_STREQ(tooltipText(c.tag, c.method, c.voice), c.text);
}

// The same tag can have several texts. For the incoming ranges the MPE wording needs method 0
// together with voice 2: with method 2 and voice 2 the down range gets the ordinary text. The
// general note priority text needs both values at 0; voice 1 or method 1 is enough to bring the
// one about output channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, Tooltips,
    ::testing::Values(
        TipCase{kBypass, 0, 0, "Click to soft-bypass the plugin."},
        TipCase{kNotePriority, 0, 0, "Set the note priority used when multiple keys are pressed."},
        TipCase{kNotePriority, 0, 1, "Set note priority used when no. of keys pressed exceeds no. of output MIDI channels."},
        TipCase{kNotePriority, 1, 0, "Set note priority used when no. of keys pressed exceeds no. of output MIDI channels."},
        TipCase{kPBUpRange, 0, 2, "Set this to match the upward pitch bend range of the source of incoming MPE MIDI data."},
        TipCase{kPBUpRange, 0, 1, "Set the upward pitch bend range in semitones for incoming pitch bend data."},
        TipCase{kPBDownRange, 2, 2, "Set the downward pitch bend range in semitones for incoming pitch bend data."},
        TipCase{kInstPBUpRange, 0, 2, "Set this to match the upward MPE pitch bend range of the synth being retuned."},
        TipCase{kInstPBDownRange, 0, 0, "Set this to match the downward pitch bend range of the synth being retuned."},
        TipCase{kChanLo, 1, 0, "Set the range of MIDI channels that will respond to the dump."},
        TipCase{kChanLo, 0, 0, "Set the MIDI channel on which data will be sent."},
        TipCase{kChanLo, 0, 1, "Set the range of MIDI channels on which data will be sent."},
        TipCase{kChanHi, 1, 0, "Set the range of MIDI channels that will respond to the dump."},
        TipCase{kChanHi, 0, 0, "Set the range of MIDI channels on which data will be sent."},
        TipCase{kSysexDeviceID1, 1, 0,
                "Set the device ID byte of receiving device. Ctrl/Cmd-Shift click toggles hex display."},
        TipCase{gui::kMidiOut, 4, 0, "Set the destination for sysex dumps."},
        TipCase{gui::kGUIPanicMenu, 0, 0, "Click for MIDI reset and panic options."},
        TipCase{gui::kGUIResize, 0, 0, "Click and drag to resize the UI."},
        TipCase{gui::kGUIPresetMenu, 0, 0, "Click to open the preset menu."},
        TipCase{kSysexDeviceID2, 0, 0, ""}, TipCase{kWaldorfModel, 4, 0, ""}, TipCase{gui::kGUIAbout, 0, 0, ""}));

// Compares both ways: a parameter outside the silent set must have a text, and one inside it must
// have none. A new parameter without a text fails here until it is given one or added to the set.
TEST(Tooltips, EveryControlOfTheWindowButTheSilentOnesHasAText) {
    // The parameters without a text of their own.
    const std::set<int> silent = {kSysexDeviceID2, kSysexDeviceID3, kMPEVoices, kWaldorfModel};
    int texts = 0;
    for (int tag = 0; tag < kNumParams; ++tag) {
        const bool has = *tooltipText(tag, 0, 0) != 0;
        EXPECT_EQ(has, silent.count(tag) == 0) << tag;
        texts += has;
    }
    for (int tag : {gui::kMidiOut, gui::kGUIPanicMenu, gui::kGUIResize, gui::kGUIPresetMenu})
        texts += *tooltipText(tag, 0, 0) != 0;
    // 38 parameters less the 4 silent ones give 34, and the 4 window controls bring the sum to 38.
    // That this equals the number of parameters is a coincidence.
    EXPECT_EQ(texts, 38);
}

// ---------------------------------------------------------------- saved settings

struct StateCase {
    const char* name;
    const char* settings; // the "settings" object of a loaded state
    bool inLink, outLink, hex;
    const char* port;
};

class SavedSettings : public ::testing::TestWithParam<StateCase> {};

// The row's settings are spliced in as raw JSON, so a malformed row fails at the assertion on
// root, before the editor sees anything.
TEST_P(SavedSettings, LoadReadsTheClientsKeys) {
    const StateCase& c = GetParam();
    EditedClient client;
    const std::string text = std::string("{\"settings\":") + c.settings + ",\"uiprefs\":{}}";
    JsonPtr root(jsonParse(text.c_str()));
    ASSERT_TRUE(root);
    client.editor->loadUISettings(root.get(), false);
    EXPECT_EQ(client.editor->links().inLink, c.inLink);
    EXPECT_EQ(client.editor->links().outLink, c.outLink);
    EXPECT_EQ(client.editor->deviceIdHex(), c.hex);
    EXPECT_EQ(client.editor->getMidiOutPortName(), c.port);
}

// The Empty row gives the starting values: both links on, decimal display and the port HOST. The
// other rows list a full result too, so a key they leave out must keep its starting value;
// KeysInAnyCase has no outgoing link and expects true.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedSettings,
    ::testing::Values(
        StateCase{"Empty", "{}", true, true, false, "HOST"},
        StateCase{"AllFour", R"({"pnInLink":false,"pnOutLink":false,"MidiOutPort":"Synth A","deviceIDAltText":true})",
                  false, false, true, "Synth A"},
        StateCase{"KeysInAnyCase", R"({"PNINLINK":false,"midioutport":"B","DeviceIdAltText":true})", false, true,
                  true, "B"},
        // Only false is false.
        StateCase{"NonBooleansAreTrue", R"({"pnInLink":0,"pnOutLink":null})", true, true, false, "HOST"},
        StateCase{"PortNotAStringKeepsTheName", R"({"MidiOutPort":7})", true, true, false, "HOST"},
        StateCase{"PortObjectKeepsTheName", R"({"MidiOutPort":{"name":"X"}})", true, true, false, "HOST"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavedSettings, RoundTripThroughTheState) {
    // Outlives the first client, so the text is all that passes from one client to the other.
    std::string saved;
    {
        EditedClient client;
        client.editor->links().inLink = false;
        client.editor->links().outLink = true;
        client.editor->setDeviceIdHex(true);
        client.editor->ports().restorePortName("Synth A 24:0");
        JsonPtr root(client.plug->getStateJson(false));
        ASSERT_TRUE(root);
        // The printed text and the tree are released at the end of this block, which is why the
        // text is copied into saved.
        JsonText text(jsonPrintValue(root.get(), 0, false, nullptr));
        saved = text.get();
        const JsonNode* prefs = jsonGetObjectItem(root.get(), "uiprefs");
        // jsonGetObjectItem hands out a node inside root, which root still owns. The kind is
        // asserted before the child pointer is read.
        ASSERT_EQ(jsonKind(prefs), JsonObject);
        EXPECT_EQ(prefs->child, nullptr) << "uiprefs round-trips as {}";
    }
    EditedClient other;
    JsonNode* tree = other.plug->loadStateJson(saved.c_str(), false);
    ASSERT_NE(tree, nullptr);
    // The returned tree belongs to the caller. It is deleted before the checks, so the settings
    // must hold without it, the port name included.
    jsonDelete(tree);
    EXPECT_FALSE(other.editor->links().inLink);
    EXPECT_TRUE(other.editor->links().outLink);
    EXPECT_TRUE(other.editor->deviceIdHex());
    EXPECT_EQ(other.editor->getMidiOutPortName(), "Synth A 24:0");
}

// A host loads states on its own thread while the UI thread reads the links
// and the device ID's display (ThreadSanitizer in CI); the last load stands.
TEST(SavedSettings, StateLoadsWhileTheEditorReadsTheFlags) {
    constexpr int kLoads = 200;
    EditedClient client;
    client.openHeadless();
    std::string states[2];
    // State 0 has the incoming link off, the outgoing link on and hex display on; state 1 is the
    // opposite in all three. Each load therefore changes every flag that the other thread reads.
    for (int k = 0; k < 2; ++k) {
        client.editor->links().inLink = k == 1;
        client.editor->links().outLink = k == 0;
        client.editor->setDeviceIdHex(k == 0);
        JsonPtr root(client.plug->getStateJson(false));
        ASSERT_TRUE(root);
        JsonText text(jsonPrintValue(root.get(), 0, false, nullptr));
        states[k] = text.get();
    }
    // The thread uses client and states by reference, so it has to be joined before they go out of
    // scope. The checks after the join then see the final values.
    std::thread host([&] {
        for (int i = 0; i < kLoads; ++i) jsonDelete(client.plug->loadStateJson(states[i % 2].c_str(), false));
    });
    char display[64];
    for (int i = 0; i < kLoads * 5; ++i) {
        (void)client.editor->links().linkedPartner(kPBUpRange);
        (void)client.editor->links().linkedPartner(kInstPBUpRange);
        client.editor->getParameterDisplay(kSysexDeviceID1, display, sizeof display, 0, 2);
    }
    host.join();
    // The loads alternate and their number is even: the last has index 199, and 199 % 2 picks
    // state 1. An odd kLoads would end on state 0 and turn all three expectations round.
    EXPECT_TRUE(client.editor->links().inLink);
    EXPECT_FALSE(client.editor->links().outLink);
    EXPECT_FALSE(client.editor->deviceIdHex());
}

// ---------------------------------------------------------------- tag numbers

TEST(TagNumbers, EnumTextGivesEveryStatedNumber) {
    // The numbers are read from the enum's text by name and compared with fixed values, so moving
    // an entry shows up here. Rows that name a gui constant check that text and compiled enum
    // agree.
    TagDictionary d;
    d.parse(parameterEnumText());
    struct Row {
        const char* name;
        int32_t value;
    };
    const Row rows[] = {
        {"kBypass", 0}, {"kRetuningMethod", 1}, {"kPBUpRange", 10}, {"kPBDownRange", 11}, {"kInstPBUpRange", 12},
        {"kInstPBDownRange", 13}, {"kSysexDeviceID1", 21}, {"kWaldorfModel", 37}, {"kNumParams", 38},
        {"kNumPrograms", 1}, {"kGUIABSwitch", 500}, {"kPBInLink", gui::kPBInLink}, {"kPBOutLink", gui::kPBOutLink},
        {"kGUIConnectionInfo", gui::kGUIConnectionInfo}, {"kGUIShowRealtime", 504}, {"kPBUpRangeSnap", 505},
        {"kPBDownRangeSnap", 506}, {"kMidiOut", 507}, {"kGUIMidiOut", gui::kGUIMidiOut},
        {"kGUIWaldorfMidiOut", gui::kGUIWaldorfMidiOut}, {"kGUIPanicMenu", gui::kGUIPanicMenu}, {"kPanicMenu", 511},
        {"kGUIResize", 513}, {"kGUIResizeY", 514}, {"kGUIUndo", 515}, {"kGUIRedo", 516}, {"kGUIPresetMenu", 517},
        {"kDefaultPresetFolderMenu", 518}, {"kGUITooltips", 519}, {"kGUIMIDILearn", 520}, {"kHideTooltips", 521},
        {"kGUIDisableTooltips", 522}, {"kGUIAbout", 523}, {"kGUISetup", 524}, {"kGUIMode", 525},
        {"kGUIABMenu", 526}, {"kGUIABMenuAlt", 527}, {"kGUICopyTo", 528}, {"kGUIPresetName", 529},
        {"kGUIPresetPrev", 530}, {"kGUIPresetNext", 531}, {"kGUISave", 532}, {"kGUILoad", 533},
        {"kGUISetupPage", 534}, {"kGUIPrefsChange", 535}, {"kGUIFrame", 536},
    };
    // For an enum name, indexOf gives its number, not its position in the dictionary.
    for (const Row& r : rows) EXPECT_EQ(d.indexOf(r.name), r.value) << r.name;
    // The six tags no text numbers take free places.
    EXPECT_EQ(std::set<int>({gui::kPBInLink, gui::kPBOutLink, gui::kGUIConnectionInfo, gui::kGUIMidiOut,
                             gui::kGUIWaldorfMidiOut, gui::kGUIPanicMenu}),
              std::set<int>({501, 502, 503, 508, 509, 510}));
    EXPECT_EQ(kMidiOutTag, gui::kMidiOut);
    // No two names share a number.
    std::set<int32_t> seen;
    // Limited to numbers from 500 up, because lower ones may repeat: kNumPrograms and
    // kRetuningMethod are both 1.
    for (int i = 0; i < d.size(); ++i)
        if (d.valueAt(i) >= 500) {
            EXPECT_TRUE(seen.insert(d.valueAt(i)).second) << d.nameAt(i);
        }
}

} // namespace
