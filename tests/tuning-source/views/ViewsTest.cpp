// The skeleton views: the editor's calls in their logs, the view states they
// write and read back, and the settings whose rules the editor relies on.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>
#include <string>

#include "Libraries/Framework/JsonNode.h"
#include "tests/tuning-source/views/ElementTestSupport.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/PrimeTable.h"
#include "tuning-source/views/ScaleList.h"
#include "tuning-source/views/TuningTable.h"
#include "tuning-source/views/ViewCallLog.h"
#include "tuning-source/views/ViewLogDump.h"

using namespace zirade;
using VSTGUI::CRect;

namespace {

// The characters belong to the JsonText, so they are copied into the string before it goes out of
// scope. A print that yields nothing gives an empty string.
std::string print(const JsonNode* node) {
    JsonText text(jsonPrintUnformatted(node));
    return text ? text.get() : "";
}

// The returned pointer owns the whole tree. Nodes reached through it are valid only while it
// lives, so callers keep it in a local variable.
JsonPtr parse(const char* text) { return JsonPtr(jsonParse(text)); }

// This file's tests read the views' logs, so they ask for recording.
class RecordingOn : public ::testing::Environment {
    // Recording is one switch for all logs, not a setting of each log, so it is turned on once
    // before the first test runs.
    void SetUp() override { ViewCallLog::setRecording(true); }
    void TearDown() override { ViewCallLog::setRecording(false); }
};
// The variable exists only so that the registration runs during static initialization, before the
// tests start. GoogleTest takes ownership of the environment, so it is not deleted here. It
// applies to every test in the program.
const auto* const recordingOn = ::testing::AddGlobalTestEnvironment(new RecordingOn);

// Recording turned off for one test, back on after it.
struct RecordingOff {
    RecordingOff() { ViewCallLog::setRecording(false); }
    // Turns recording on without looking at what it was before, so this relies on the environment
    // having turned it on. Being a destructor, it also runs when an ASSERT leaves the test early.
    ~RecordingOff() { ViewCallLog::setRecording(true); }
};

TEST(ViewCallLogTest, CallsReadAsNameAndArguments) {
    ViewCallLog log;
    log.record("selectStep", 3);
    log.record("setTagValue", 565L, 0.25f);
    log.record("setStepSelected", 4, true);
    log.record("loadViewState", "MacroStepList");
    log.record("refreshModifiedMarks");
    // Strings are logged in quotes, bools as words, and a call without arguments keeps its empty
    // parentheses. The other tests compare against this exact form.
    EXPECT_EQ(log.joined(),
              "selectStep(3) setTagValue(565,0.25) setStepSelected(4,true) loadViewState(\"MacroStepList\") "
              "refreshModifiedMarks()");
    EXPECT_TRUE(log.contains("selectStep(3)"));
    // Reading with joined() and contains() leaves the log as it was; take() hands out the five
    // calls and empties it.
    EXPECT_EQ(log.take().size(), 5u);
    EXPECT_TRUE(log.calls().empty());
}

// The shipped editor never asks: neither a log nor a view's calls keep anything.
TEST(ViewCallLogTest, KeepsNothingUnlessAsked) {
    RecordingOff off;
    ViewCallLog log;
    log.record("selectStep", 3);
    // record() builds the text from a name and arguments while add() gets it ready-made, so both
    // ways in have to obey the switch.
    log.add("refreshModifiedMarks()");
    EXPECT_TRUE(log.calls().empty());
}

// A long gesture keeps only the newest calls.
TEST(ViewCallLogTest, KeepsTheNewestUpToTheBound) {
    ViewCallLog log;
    const size_t extra = 100;
    // The calls are numbered from 0 and 100 more are made than fit. Calls 0 to 99 must therefore
    // be dropped, which leaves setRatio(100) in front and the very last number at the back.
    for (size_t i = 0; i < ViewCallLog::kMaxEntries + extra; ++i) log.record("setRatio", double(i));
    const std::vector<std::string> calls = log.take();
    ASSERT_EQ(calls.size(), ViewCallLog::kMaxEntries);
    EXPECT_EQ(calls.front(), "setRatio(" + std::to_string(extra) + ")");
    EXPECT_EQ(calls.back(), "setRatio(" + std::to_string(ViewCallLog::kMaxEntries + extra - 1) + ")");
}

// Each view writes its own object, and a fresh view reading it writes it back the same.
struct StateCase {
    const char* name;
    std::function<void(JsonNode*)> changeAndSave; // a view changed by a state, then saved
    std::function<void(const JsonNode*, JsonNode*)> loadAndSave;
    const char* object;
};

// Holds a frame and its view lock for the whole of each test, so the tests can call the views
// directly without locking again.
class ViewStateTest : public ::testing::Test {
protected:
    VSTGUI::CFrame frame{CRect(0, 0, 800, 600), nullptr, nullptr};
    // Declared after the frame on purpose: members are destroyed in reverse order, so the lock is
    // released before the frame goes away.
    std::unique_lock<VSTGUI::ViewLock> hold{frame.viewLock()};
    template <class V, class... A>
    V* make(A&&... args) {
        auto* v = new V(std::forward<A>(args)...);
        // The view is handed to the frame here, so tests keep plain pointers and never delete
        // them.
        frame.addView(v);
        return v;
    }
};

TEST_F(ViewStateTest, StatesRoundTripThroughTheTree) {
    const CRect r(0, 0, 400, 300);
    LabelWidths widths;
    std::vector<Harmonic> harmonics;
    // These are factories, not views: each call makes a new one, so the second round of a case
    // cannot draw on anything the first view still remembers.
    auto tuningTable = [&] { return make<TuningTable>(r, &frame, 1, nullptr, nullptr, nullptr, nullptr); };
    auto keyboard = [&] { return make<Keyboard>(r, &frame, 1, nullptr, nullptr, nullptr); };
    auto lineGraph = [&] { return make<LineGraph>(r, nullptr, 1, nullptr, nullptr, &widths, &harmonics); };
    auto circleGraph = [&] { return make<CircleGraph>(r, nullptr, 1, nullptr, nullptr, &widths, &harmonics); };
    auto stepList = [&] { return make<MacroStepList>(r, &frame, 1, nullptr, nullptr, nullptr, nullptr); };
    auto prime = [&] { return make<PrimeTable>(r, &frame, 1, nullptr, nullptr, nullptr, 24.0f, nullptr); };
    auto scaleList = [&] { return make<views::ScaleList>(r, &frame, 1, nullptr, nullptr, nullptr, nullptr); };
    auto macroList = [&] { return make<MacroList>(r, &frame, 1, nullptr, nullptr, nullptr, nullptr); };

    struct Case {
        const char* state;
        std::function<void(const JsonNode*, JsonNode*)> loadAndSave;
    };
    const Case cases[] = {
        {R"({"TuningTable":{"scroll":0.25,"selection":[2,5,3]}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* t = tuningTable();
             // The rows have to exist before the state is read, as it selects rows 2, 5 and 3. The
             // order matters too: the list must come back as 2, 5, 3 and not sorted.
             t->setRowCount(12);
             t->loadViewState(in);
             EXPECT_EQ(t->selectionList(), (std::vector<int>{2, 5, 3}));
             EXPECT_TRUE(t->isRowSelected(5));
             EXPECT_FALSE(t->isRowSelected(4));
             t->saveViewState(out);
         }},
        {R"({"Keyboard":{"scroll":0.375,"zoom":0.5}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* k = keyboard();
             k->loadViewState(in);
             EXPECT_FLOAT_EQ(k->getZoom(), 0.5f);
             k->saveViewState(out);
         }},
        {R"({"LineGraph":{"scroll":0.5,"zoom":3}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* g = lineGraph();
             g->loadViewState(in);
             g->saveViewState(out);
         }},
        {R"({"CircleGraph":{"circumferenceIsPeriod":false}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* g = circleGraph();
             // The view starts with the opposite of the state's value, so the check after loading
             // shows that the state was really read.
             EXPECT_TRUE(g->isCircumferenceIsPeriod());
             g->loadViewState(in);
             EXPECT_FALSE(g->isCircumferenceIsPeriod());
             g->saveViewState(out);
         }},
        {R"({"MacroDiscreteList":{"scroll":0.75}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* l = stepList();
             // This view and the prime table take the name of their object from the caller, so
             // loading and saving must pass the same name.
             l->loadViewState(in, "MacroDiscreteList");
             l->saveViewState(out, "MacroDiscreteList");
         }},
        {R"({"SetupPrimeTable":{"scroll":0.125}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* p = prime();
             p->loadViewState(in, "SetupPrimeTable");
             p->saveViewState(out, "SetupPrimeTable");
         }},
        {R"({"ScaleList":{"scroll":0.5}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* l = scaleList();
             l->loadViewState(in);
             l->saveViewState(out);
         }},
        {R"({"MacroList":{"scroll":0.5}})",
         [&](const JsonNode* in, JsonNode* out) {
             auto* l = macroList();
             l->loadViewState(in);
             l->saveViewState(out);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        JsonPtr in = parse(c.state);
        // Stops at a state that does not parse; otherwise in->child below would go through a null
        // pointer.
        ASSERT_TRUE(in);
        JsonPtr out(jsonCreateObject());
        c.loadAndSave(in.get(), out.get());
        // Key order of the written object is the view's own; compare through a second round.
        JsonPtr again(jsonCreateObject());
        // What the first view wrote is read by a second, new view, and both outputs must print the
        // same.
        c.loadAndSave(out.get(), again.get());
        EXPECT_EQ(print(out.get()), print(again.get()));
        // Two equal rounds would also come from a view that ignores its state and writes defaults,
        // so the first output is compared with the input as well. Each state has a single
        // top-level object, the view's own.
        const JsonNode* object = in->child;
        ASSERT_NE(object, nullptr);
        const JsonNode* written = jsonGetObjectItem(out.get(), object->key);
        ASSERT_NE(written, nullptr) << object->key;
        // Walks the input's keys only: every value given must come back unchanged, while a view
        // may write further keys. The numbers in the states, such as 0.375, are exact in binary,
        // so comparing printed text does not trip over rounding.
        for (const JsonNode* m = object->child; m; m = m->next) {
            const JsonNode* w = jsonGetObjectItem(written, m->key);
            ASSERT_NE(w, nullptr) << m->key;
            EXPECT_EQ(print(w), print(m)) << m->key;
        }
    }
}

// Without its own entry the keyboard keeps its zoom and puts key 48 at its left edge.
TEST_F(ViewStateTest, AStateWithoutTheKeyboardsObjectPutsKey48AtItsLeftEdge) {
    auto* k = make<Keyboard>(CRect(0, 0, 750, 80), &frame, 1, nullptr, nullptr, nullptr);
    k->scrollToKey48();
    const float key48 = k->getScroll();
    // The loop sets the scroll to 0 before each load. If key 48 also sat at 0, a load that did
    // nothing would pass.
    ASSERT_GT(key48, 0.0f);
    JsonPtr other = parse(R"({"LineGraph":{"zoom":4}})");
    // Two ways of having no entry: a tree that holds only another view's object, and no tree at
    // all. The casts give both elements the same pointer type, which the braced list needs.
    for (const JsonNode* state : {static_cast<const JsonNode*>(other.get()), static_cast<const JsonNode*>(nullptr)}) {
        k->setScroll(0.0f);
        k->loadViewState(state);
        EXPECT_EQ(k->getScroll(), key48);
        EXPECT_EQ(k->getZoom(), 0.25f);
    }
}

TEST_F(ViewStateTest, TuningTableSelectionFollowsStepsMostRecentLast) {
    auto* t = make<TuningTable>(CRect(0, 0, 400, 300), &frame, 1, nullptr, nullptr, nullptr, nullptr);
    t->setRowCount(8);
    t->setStepSelected(3, true);
    t->setStepSelected(1, true);
    // Selecting step 3 again moves it to the end instead of adding it twice: 3, 1 becomes 1, 3.
    t->setStepSelected(3, true);
    EXPECT_EQ(t->selectionList(), (std::vector<int>{1, 3}));
    EXPECT_TRUE(t->isStepSelected(3));
    t->setStepSelected(1, false);
    EXPECT_EQ(t->selectionList(), (std::vector<int>{3}));
    // Unlike setStepSelected, this replaces the whole selection, and -1 below leaves it empty.
    t->selectStep(5);
    EXPECT_EQ(t->selectionList(), (std::vector<int>{5}));
    EXPECT_TRUE(t->isRowSelected(5));
    EXPECT_FALSE(t->isRowSelected(3));
    t->selectStep(-1);
    EXPECT_TRUE(t->selectionList().empty());
    EXPECT_EQ(t->countSelectedRows(), 0);
    // With 8 rows set there is no row for step 9, and the answer is an empty list.
    EXPECT_EQ(t->rowsOfStep(9), std::vector<int>{});
    // Only the calls that change the table are logged; the queries made in between leave no trace.
    EXPECT_EQ(t->callLog().joined(),
              "setRowCount(8) setStepSelected(3,true) setStepSelected(1,true) setStepSelected(3,true) "
              "setStepSelected(1,false) selectStep(5) selectStep(-1)");

    // Row values refresh only when the table's section is free (another thread holds it here).
    std::promise<void> held, done;
    std::thread holder([&] {
        t->lock();
        held.set_value();
        done.get_future().wait();
        t->unlock();
    });
    // Without this wait the refresh could run before the other thread has the section, and would
    // then succeed.
    held.get_future().wait();
    // Must return at once instead of waiting for the section: done is set only after this call, so
    // a blocking refresh would hang the test.
    EXPECT_FALSE(t->refreshRowValues());
    done.set_value();
    // After the join the section has certainly been released, so the second refresh has to
    // succeed.
    holder.join();
    EXPECT_TRUE(t->refreshRowValues());
}

TEST_F(ViewStateTest, GraphSettingsTheEditorRelyOn) {
    LabelWidths widths;
    std::vector<Harmonic> harmonics;
    auto* circle = make<CircleGraph>(CRect(0, 0, 300, 300), nullptr, 1, nullptr, nullptr, &widths, &harmonics);
    struct InnerCase {
        int mode;
        bool on;
    };
    // Below 2 the mode switches the inner circle; 2 leaves it as it was.
    for (const InnerCase& c : {InnerCase{1, true}, InnerCase{2, true}, InnerCase{0, false}, InnerCase{2, false}}) {
        circle->setInnerCircleMode(c.mode);
        EXPECT_EQ(circle->getInnerCircleMode(), c.mode);
        EXPECT_EQ(circle->isInnerCircleOn(), c.on) << c.mode;
    }

    auto* tooltip = make<GraphTooltip>(CRect(0, 0, 200, 60), &frame, 1, nullptr, nullptr, nullptr, nullptr,
                                       &harmonics);
    tooltip->setSelectedStep(4);
    EXPECT_EQ(tooltip->getSelectedStep(), 4);
    // The step shown follows the selected one when nothing else has been pointed at.
    EXPECT_EQ(tooltip->getShownStep(), 4);
    tooltip->setSelectedStep(-1);
    EXPECT_EQ(tooltip->getSelectedStep(), -1);
    EXPECT_EQ(tooltip->callLog().joined(), "setSelectedStep(4) setSelectedStep(-1)");

    auto* line = make<LineGraph>(CRect(0, 0, 600, 200), nullptr, 1, nullptr, nullptr, &widths, &harmonics);
    line->setShowUnitsRuler(true);
    line->setMarkedSteps({1, 4});
    EXPECT_FALSE(line->isDragging());
    // The harmonics are empty here, and the grid must still have a positive spacing.
    EXPECT_GT(line->gridUnits(), 0.0);
    // For the marked steps the log holds their number, 2, and not the steps 1 and 4 themselves.
    EXPECT_EQ(line->callLog().joined(), "setShowUnitsRuler(true) setMarkedSteps(2)");
}

TEST_F(ViewStateTest, KeyboardKeysCarryNotesAndPressedMarks) {
    auto* k = make<Keyboard>(CRect(0, 0, 750, 80), &frame, 1, nullptr, nullptr, nullptr);
    ASSERT_EQ(k->getKeys().size(), 128u);
    EXPECT_EQ(k->getKeys()[60].note, 60);
    k->pressKey(60);
    // There are 128 keys, 0 to 127, so 200 has no entry to mark. The call must be ignored, and key
    // 60 stays pressed.
    k->pressKey(200);
    EXPECT_TRUE(k->getKeys()[60].pressed);
    k->releaseKey(60);
    EXPECT_FALSE(k->getKeys()[60].pressed);
    // 750 px: 10 px white keys at zoom 0, 107 at zoom 1; it starts at zoom 0.25.
    EXPECT_FLOAT_EQ(k->getKeys()[0].width, 34.0f);
    EXPECT_EQ(k->relayoutFlag().tryLock(), 0) << "raised by anyone";
}

TEST_F(ViewStateTest, DumpListsEveryLoggedViewWithItsCallsOnce) {
    auto* table = make<TuningTable>(CRect(0, 0, 400, 300), &frame, 540, nullptr, nullptr, nullptr, nullptr);
    auto* keyboard = make<Keyboard>(CRect(0, 300, 750, 380), &frame, 594, nullptr, nullptr, nullptr);
    table->setRowCount(3);
    keyboard->pressKey(60);
    // One line for each view, in the order they were added, with its name, tag and calls.
    EXPECT_EQ(dumpViewLogs(&frame, true), "TuningTable tag=540: setRowCount(3)\nKeyboard tag=594: pressKey(60)\n");
    keyboard->releaseKey(60);
    // The first dump emptied the logs, so setRowCount(3) and pressKey(60) do not come back. A view
    // without new calls still gets its line, with nothing after the colon.
    EXPECT_EQ(dumpViewLogs(&frame, false), "TuningTable tag=540:\nKeyboard tag=594: releaseKey(60)\n");
}

TEST_F(ViewStateTest, ViewsKeepNoCallsUnlessAsked) {
    // Stands before the views are made, so that calls made during their construction would not be
    // kept either.
    RecordingOff off;
    auto* table = make<TuningTable>(CRect(0, 0, 400, 300), &frame, 540, nullptr, nullptr, nullptr, nullptr);
    auto* keyboard = make<Keyboard>(CRect(0, 300, 750, 380), &frame, 594, nullptr, nullptr, nullptr);
    table->setRowCount(3);
    keyboard->pressKey(60);
    // Both views are still listed; only their calls are absent.
    EXPECT_EQ(dumpViewLogs(&frame, true), "TuningTable tag=540:\nKeyboard tag=594:\n");
}

} // namespace
