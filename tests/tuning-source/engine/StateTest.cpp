// The tuning source's state: its keys, how a load replaces the scale list,
// and how a load waits for the worker.
#include "tests/tuning-source/engine/EngineTestSupport.h"

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zirade;
using namespace enginetest;

namespace {

// Checks how a Plug's state is loaded from JSON text and saved again. A test builds a state
// string, hands it to loadText, then reads the result through getters or through stateText. A
// worker thread applies queued edits meanwhile, so tests drain it with waitForEditLog before they
// compare what it may change. Several tests load one Plug many times, and a load without a given
// key may keep or reset what the former load set, so the order of loads matters.
std::vector<std::string> names(Plug& plug) {
    std::vector<std::string> out;
    for (int i = 0; i < plug.getNumScales(); ++i) out.push_back(plug.getScale(i)->getName());
    return out;
}

std::string renamed(int n, const char* prefix) {
    return stateWithScales(n, prefix);
}

TEST(PlugState, ScaleListSizes) {
    Plug plug(nullptr);
    ASSERT_TRUE(plug.waitForEditLog(5s));
    struct Case { std::string state; std::vector<std::string> expected; };
    const Case cases[] = {
        {renamed(5, "a"), {"a0", "a1", "a2", "a3", "a4"}},
        {renamed(3, "b"), {"b0", "b1", "b2"}},  // three into five: three left, rewritten
        {renamed(4, "c"), {"c0", "c1", "c2", "c3"}},
        {"{\"scaleList\":[]}", {}},             // an empty list empties the list
        {"{\"macros\":{}}", {}},                // no "scaleList": the list stays
    };
    // The rows build on one another and cannot be reordered: the last one expects no names only
    // because the row before it emptied the list.
    for (const Case& c : cases) {
        ASSERT_TRUE(loadText(plug, c.state));
        EXPECT_EQ(names(plug), c.expected) << c.state;
    }
    // The list is empty here, so the active index has no entry. Comparing raw pointers shows that
    // the same default object is answered, not an equal copy.
    EXPECT_EQ(plug.getActiveScale().get(), plug.getDefaultScale().get()) << "every index answers the default scale";

    // One scale over the limit: names count from 0, so the last one kept is s127 and s128 is
    // dropped.
    ASSERT_TRUE(loadText(plug, stateWithScales(129)));
    ASSERT_EQ(plug.getNumScales(), 128) << "a list over 128 loads its first 128";
    EXPECT_EQ(plug.getScale(127)->getName(), "s127");
    ASSERT_TRUE(plug.waitForEditLog(5s));
}

TEST(PlugState, MissingNumbersTakeTheirDefaults) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(3)));
    // Without "scaleList" the three scales from the load before stay, which makes 2 the last valid
    // reference index.
    ASSERT_TRUE(loadText(plug, "{\"refScaleIndex\":2,\"activeScaleStepMidi\":7,\"morphScaleMidiControl\":3}"));
    EXPECT_EQ(plug.getRefScaleSetting(), 2);
    // The bool picks the side: false reads the activeScale keys, true the morphScale keys.
    EXPECT_EQ(plug.getScaleStepMidi(false), 7);
    ASSERT_TRUE(loadText(plug, "{}"));
    EXPECT_EQ(plug.getRefScaleSetting(), -1) << "no \"refScaleIndex\": the reference scale is none";
    EXPECT_EQ(plug.getScaleStepMidi(false), -1);
    // The morph control was 3, so 0 shows that a missing key resets the setting instead of keeping
    // it.
    EXPECT_EQ(plug.getScaleMidiControl(true), 0);
    // Text that does not parse changes nothing and still releases the worker.
    ASSERT_TRUE(loadText(plug, "{\"refScaleIndex\":-2}"));
    // The closing brace is missing. The -2 loaded just before differs from both the default -1 and
    // the 1 in this text, so a partial load and a reset would each show.
    EXPECT_FALSE(loadText(plug, "{\"refScaleIndex\":1"));
    EXPECT_EQ(plug.getRefScaleSetting(), -2);
    EXPECT_TRUE(plug.waitForEditLog(5s));
    EXPECT_EQ(plug.setChunk(nullptr, 0), 0);
    // A refused load must also resume recording, or later edits would go unrecorded.
    EXPECT_FALSE(plug.isRecordingSuspended());
}

// "refScaleIndex" is -1 (none), -2 (the morph scale) or a place in the list
// as loaded; anything else, however large, is none, and is saved as none.
TEST(PlugState, AReferenceIndexOutOfItsRangeIsNone) {
    Plug plug(nullptr);
    // In order; scales is the list the state carries, -1 none (the list stays).
    const struct {
        int scales;
        // Kept as text so that numbers too large for an int, such as 2147483648 or 1e300, reach
        // the parser unaltered.
        const char* text;
        int want;
    } cases[] = {
        {128, "127", 127}, {-1, "128", -1},
        {2, "100", -1},  // a list of 128 before, of 2 after
        {-1, "1", 1},      {-1, "2", -1},   {-1, "127", -1},        {-1, "-2", -2},         {-1, "0", 0},
        {-1, "-1", -1},    {-1, "-3", -1},  {-1, "2147483648", -1}, {-1, "1e300", -1},      {-1, "-2147483649", -1},
        {2, "1", 1},       {0, "0", -1},    {-1, "-2", -2},
    };
    // The index is judged against the list of the same state: 100 would fit the 128 scales loaded
    // earlier, yet it arrives with a list of 2 and becomes -1. On an empty list even 0 is out of
    // range.
    for (const auto& c : cases) {
        std::string state = c.scales >= 0 ? stateWithScales(c.scales) : std::string("{}");
        // Inserts the key before the closing brace. "{}" becomes {"refScaleIndex":128} without a
        // comma, while a state that already has a scale list needs one.
        state.insert(state.size() - 1, std::string(c.scales >= 0 ? "," : "") + "\"refScaleIndex\":" + c.text);
        const std::string label =
            (c.scales >= 0 ? std::to_string(c.scales) + " scales, " : std::string("list kept, ")) + c.text;
        ASSERT_TRUE(loadText(plug, state)) << label;
        EXPECT_EQ(plug.getRefScaleSetting(), c.want) << label;
        // The saved text is checked as well as the getter, since a raw index could still be
        // written out. The node found below belongs to this tree and is valid only while saved
        // lives.
        JsonPtr saved(jsonParse(stateText(plug).c_str()));
        ASSERT_TRUE(saved) << label;
        const JsonNode* ref = jsonGetObjectItem(saved.get(), "refScaleIndex");
        ASSERT_NE(ref, nullptr) << label;
        EXPECT_EQ(ref->valueInt, c.want) << label << ": saved back";
    }
    EXPECT_TRUE(plug.waitForEditLog(5s));
}

// JSON that is not an object is refused like a damaged state: the host hears
// of the failure and the scales and every parameter stay as they were.
TEST(PlugState, JsonThatIsNotAnObjectIsRefused) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, renamed(3, "k")));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // Set after the load, so the snapshot holds a value that did not come from the loaded text.
    plug.setParameter(kBypass, 1.f);
    std::vector<float> before;
    for (int32_t i = 0; i < plug.getNumParams(); ++i) before.push_back(plug.getParameter(i));
    // Each text is valid JSON with the wrong root. The last one hides an empty scale list in an
    // array; if it were read as an object it would empty the list.
    for (std::string text : {"[1,2,3]", "42", "\"scaleList\"", "null", "[{\"scaleList\":[]}]"}) {
        EXPECT_FALSE(loadText(plug, text)) << text;
        // The same text goes straight to setChunk too, because its 0 is the answer a host
        // receives.
        EXPECT_EQ(plug.setChunk(text.data(), static_cast<int32_t>(text.size())), 0) << text;
        ASSERT_TRUE(plug.waitForEditLog(5s));
        // The outer parentheses keep the commas in the braces from being read as separate macro
        // arguments.
        EXPECT_EQ(names(plug), (std::vector<std::string>{"k0", "k1", "k2"})) << text;
        for (int32_t i = 0; i < plug.getNumParams(); ++i)
            EXPECT_EQ(plug.getParameter(i), before[static_cast<size_t>(i)]) << text << " parameter " << i;
    }
}

TEST(PlugState, EveryKeyRoundTrips) {
    // The numbers under the top-level keys all differ, so two keys swapped on saving or loading
    // would show.
    const std::string source =
        "{\"scaleList\":[{\"scaleDef\":{\"name\":\"x\",\"octsize\":7,\"reffreq\":432}},"
        "{\"scaleDef\":{\"name\":\"y\",\"octsize\":31}}],"
        "\"macros\":{\"macros\":[{\"type\":0},{\"type\":2}],\"parallel\":true},"
        "\"activeScaleMidiControl\":5,\"morphScaleMidiControl\":3,\"activeScaleMidi\":1234,"
        "\"morphScaleMidi\":17,\"activeScaleStepMidi\":40,\"morphScaleStepMidi\":41,\"refScaleIndex\":1,"
        "\"presets\":[{\"name\":\"Mine\",\"parameters\":{\"kBypass\":1,\"kMacro3\":0.5}}]}";
    Plug a(nullptr);
    ASSERT_TRUE(loadText(a, source));
    const std::string first = stateText(a);
    JsonPtr tree(jsonParse(first.c_str()));
    ASSERT_TRUE(tree);
    EXPECT_EQ(jsonGetArraySize(jsonGetObjectItem(tree.get(), "scaleList")), 2);
    EXPECT_EQ(jsonGetArraySize(jsonGetObjectItem(jsonGetObjectItem(tree.get(), "macros"), "macros")), 2);
    struct Key { const char* name; int value; };
    // versionNumber is not in the source text: saving adds it.
    for (Key k : {Key{"activeScaleMidiControl", 5}, {"morphScaleMidiControl", 3}, {"activeScaleMidi", 1234},
                  {"morphScaleMidi", 17}, {"activeScaleStepMidi", 40}, {"morphScaleStepMidi", 41},
                  {"refScaleIndex", 1}, {"versionNumber", 110}}) {
        const JsonNode* n = jsonGetObjectItem(tree.get(), k.name);
        ASSERT_NE(n, nullptr) << k.name;
        EXPECT_EQ(n->valueInt, k.value) << k.name;
    }
    Plug b(nullptr);
    ASSERT_TRUE(loadText(b, first));
    // The second save is compared with the first, not with the source, because saving adds keys of
    // its own. Loading a saved state and saving it again must change nothing.
    EXPECT_EQ(stateText(b), first);
    ASSERT_TRUE(a.waitForEditLog(5s));
    ASSERT_TRUE(b.waitForEditLog(5s));
}

TEST(PlugState, LoadWaitsForEarlierEntries) {
    RecordingPlug plug;
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"old\"}}]}"));
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // Blocked, the worker applies its queue only at its deadline: the entry below
    // is still queued when the load starts.
    std::condition_variable waiter;
    {
        std::unique_lock<std::mutex> lock(plug.mutex());
        // The worker is handed the address of waiter, which therefore lives outside this block
        // until setBlocked(false, nullptr) takes it back. The wait may simply run out after 10 ms;
        // its result is not needed.
        plug.setBlocked(true, &waiter);
        waiter.wait_for(lock, std::chrono::milliseconds(10), [&] { return !plug.isBusy(); });
    }
    plug.pushEntry(makeSetModeEDLEntry(0, 3));
    ASSERT_TRUE(loadText(plug, "{\"scaleList\":[{\"scaleDef\":{\"name\":\"new\"}}]}"));
    plug.setBlocked(false, nullptr);
    ASSERT_TRUE(plug.waitForEditLog(5s));
    // The set-mode entry was applied before the load replaced the scale.
    auto scale = plug.getScale(0);
    EXPECT_EQ(scale->getName(), "new");
    // The new scale keeps its first step of a twelfth of an octave, about 1.0595. Run after the
    // load, the set-mode entry would have acted on this scale instead of the old one.
    EXPECT_DOUBLE_EQ(scale->stepNum(0) / scale->stepDen(0), std::pow(2.0, 1.0 / 12.0));
    // The worker also uses the undo stack, so it is read under the mutex. The set-mode entry on
    // top shows that it was recorded and that the load pushed nothing above it.
    std::lock_guard<std::mutex> lock(plug.mutex());
    ASSERT_FALSE(plug.undoStack().empty());
    EXPECT_EQ(plug.undoStack().back()->kind, EDLKind::kSetMode);
}

} // namespace

namespace {

TEST(PlugState, ScalesLeavingTheListDieOnlyWhenNobodyHoldsThem) {
    Plug plug(nullptr);
    ASSERT_TRUE(loadText(plug, stateWithScales(5, "r")));
    // A strong reference to r4 and a weak one to r3: both leave the list when it shrinks to three,
    // but only r4 still has a holder.
    ScaleRef held = plug.getScale(4);
    std::weak_ptr<Scale> dropped = plug.getScale(3).shared();
    ASSERT_TRUE(loadText(plug, stateWithScales(3, "r")));
    plug.idle();
    EXPECT_TRUE(dropped.expired()) << "a removed scale nobody holds is destroyed at the safe point";
    EXPECT_EQ(held->getName(), "r4") << "a reader's scale outlives its removal";
    // r3 is gone, and r4 still counts as removed but not yet destroyed.
    EXPECT_EQ(plug.scaleList().removedCount(), 1);
    // Dropping the last outside reference lets the next idle call clear the count.
    held = ScaleRef();
    plug.idle();
    EXPECT_EQ(plug.scaleList().removedCount(), 0);
    ASSERT_TRUE(plug.waitForEditLog(5s));
}

} // namespace
