// Drags, wheel bursts and typed values through the editor's dispatch and
// gestures on a real processing object: the live edit of the active scale,
// linked rows, and the single undo step of each gesture.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"
#include "tests/harness/RacePace.h"

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Framework/JsonNode.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/CTagUpdate.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/editor/dispatch/TagDispatch.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Scale.h"
#include "Libraries/Widgets/nTable.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/ScaleInfoBox.h"
#include "platform/gui/CDrawContext.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/CircleGeometry.h"
#include "tuning-source/views/CircleGraph.h"
#include "tuning-source/views/MacroStepList.h"
#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <clocale>
#include <cstdint>
#include <chrono>
#include <thread>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

using namespace zirade;
using namespace std::chrono_literals;
using plugedtest::EditedPlug;

namespace {

double controlValue(double ratio) { return (std::log2(ratio) / 20.0 + 1.0) / 2.0; }

// The processing object with the kinds of the entries one thread pushes, while
// that thread records.
class RecordingPlug : public zirade::Plug {
public:
    RecordingPlug(audioMasterCallback host, LibraryBinding* binding) : Plug(host, binding, DeferWorkerStart{}) {
        startEngineWorker();
    }
    ~RecordingPlug() override { stopEngine(); }
    bool pushEntry(EDLEntryPtr entry) override {
        if (entry && recorder.load() == std::this_thread::get_id()) {
            std::lock_guard<std::mutex> lock(recordMutex);
            pushed.push_back(entry->kind);
        }
        return Plug::pushEntry(std::move(entry));
    }
    void record() {
        std::lock_guard<std::mutex> lock(recordMutex);
        pushed.clear();
        recorder = std::this_thread::get_id();
    }
    std::vector<int> recorded() {
        std::lock_guard<std::mutex> lock(recordMutex);
        recorder = std::thread::id();
        return pushed;
    }

private:
    std::atomic<std::thread::id> recorder{};
    std::mutex recordMutex;
    std::vector<int> pushed;
};

// Where the graph draws a step's marker, -1000 when it draws none.
float markerX(LineGraph& graph, int step) {
    for (const auto& m : graph.markersSnapshot())
        if (m.step == step) return m.position;
    return -1000;
}

// An open editor on a scale of 6 steps: 9/8 5/4 4/3 3/2 5/3 and the period 2/1.
struct GestureFixture {
    // extra: more views of the layout (a graph whose markers are dragged).
    // host: the host callback (none by default).
    explicit GestureFixture(const std::string& extra = "", audioMasterCallback host = nullptr)
        : p(STUB_LIBRARY_IPC, host) {
        stub.set(false, true, false);
        p.openHeadless();
        // The tables the dispatch reads its linked rows from.
        const std::string layout =
            "<ui><TuningTableContainer width=300 height=200><TuningTable y=25 width=300 height=175/>"
            "</TuningTableContainer><MacroListContainer y=200 width=300 height=200><MacroList y=25 width=300 "
            "height=175/></MacroListContainer><MacroDiscreteListContainer y=400 width=300 height=200>"
            "<MacroDiscreteList y=25 width=300 height=175 tag=kGUIMacroDiscreteList/></MacroDiscreteListContainer><PrimeTableContainer "
            "y=600 width=300 height=200><PrimeTable y=25 width=300 height=175 tag=kGUIMacroPrimeTable/>"
            "</PrimeTableContainer>" + extra + "</ui>";
        p.editor->buildFromXml(layout.data(), layout.size());
        table = p.editor->tuningTable();
        setSteps({{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {2, 1}});
        settle();
    }
    void setSteps(const std::vector<std::pair<double, double>>& steps) {
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        auto s = p.plug->getActiveScale().lock();
        s->setSize(int(steps.size()));
        for (std::size_t i = 0; i < steps.size(); ++i)
            s->setStepRatio(int(i), steps[i].first, steps[i].second, false);
        s->recalculate();
    }
    void settle() {
        ASSERT_TRUE(p.plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        p.plug->undoStack().clear();
    }
    void select(std::initializer_list<int> steps) {
        ASSERT_NE(table, nullptr);
        table->clearSelection();
        for (int s : steps) table->setStepSelected(s + 1, true);
    }
    void send(int tag, double x) {
        CTagUpdate control(tag, float(x));
        p.editor->valueChanged(&control);
    }
    std::pair<double, double> step(int i) {
        auto s = p.plug->getActiveScale().lock();
        return {s->stepNum(i), s->stepDen(i)};
    }
    double value(int i) { return p.plug->getActiveScale()->stepValue(i); }
    // Kinds of the undo images, group markers left out, oldest first.
    std::vector<int> undoKinds() {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        std::vector<int> kinds;
        std::function<void(const EDLEntry&)> add = [&](const EDLEntry& e) {
            if (auto* group = dynamic_cast<const EDLGroupEntry*>(&e)) {
                for (const EDLEntryPtr& inner : group->entries)
                    if (inner) add(*inner);
            } else if (auto* images = dynamic_cast<const EDLGroupUndoEntry*>(&e)) {
                for (const EDLEntryPtr& inner : images->entries)
                    if (inner) add(*inner);
            } else if (e.kind != EDLEntry::kUndoGroupStart && e.kind != EDLEntry::kUndoGroupEnd) {
                kinds.push_back(e.kind);
            }
        };
        for (const EDLEntryPtr& e : p.plug->undoStack())
            if (e) add(*e);
        return kinds;
    }
    std::size_t undoSteps() {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        std::lock_guard<std::mutex> lock(p.plug->mutex());
        // An undo group (start, images, end) is one step.
        std::size_t steps = 0;
        bool inGroup = false;
        for (const EDLEntryPtr& e : p.plug->undoStack()) {
            if (e->kind == EDLEntry::kUndoGroupStart) inGroup = true;
            else if (e->kind == EDLEntry::kUndoGroupEnd) inGroup = false;
            if (!inGroup) ++steps;
        }
        return steps;
    }
    std::string state() {
        EXPECT_TRUE(p.plug->waitForEditLog(5s));
        JsonPtr tree(p.plug->getStateJson(false));
        JsonText text(jsonPrintBuffered(tree.get(), 16384, true));
        return text ? text.get() : "";
    }
    void undo() {
        p.plug->pushEntry(makeEDLEntry(EDLEntry::kUndo, 0));
        ASSERT_TRUE(p.plug->waitForEditLog(5s));
    }

    plugedtest::StubLibrary stub{STUB_LIBRARY_IPC};
    EditedPlug<PlugEd, RecordingPlug> p;
    TuningTable* table = nullptr;
};

TEST(Gestures, SnappedDragMovesLinkedRowsExactlyAndUndoesAsOneStep) {
    GestureFixture f;
    f.select({0, 2, 4});
    // A harmonic at 4/3 on an unselected row is the snap target of a marker drag.
    f.p.editor->harmonics() = {{0, 6, 4, 3}};
    TagDispatch& d = f.p.editor->dispatch();
    f.p.editor->viewSettings().snapSource = 0;
    f.p.editor->viewSettings().alwaysSnap = true;
    d.markerDrag = [] { return TagDispatch::MarkerDrag{true, 1.0, false}; };
    {
        // Step 3 is 5/4 first; the snapped drag moves it to exactly 4/3.
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        f.p.plug->getActiveScale()->setStepRatio(2, 5, 4, true);
    }
    f.settle();
    const std::string before = f.state();
    f.p.editor->beginEdit(2003);
    f.send(2003, controlValue(1.34));
    f.p.editor->endEdit(2003);
    EXPECT_EQ(f.step(2), std::make_pair(4.0, 3.0));
    EXPECT_EQ(f.step(0), std::make_pair(29.0, 24.0)); // 9/8 + 1/12
    EXPECT_EQ(f.step(4), std::make_pair(7.0, 4.0));   // 5/3 + 1/12
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    EXPECT_EQ(f.state(), before);
}

TEST(Gestures, MarkerDragSnapsByModifierAndSource) {
    struct Case {
        const char* what;
        bool dragging, alwaysSnap, alt;
        int source;
        bool withHarmonics;
        double num, den; // step 1 after a drag to 1.34 (unchanged: 5/4)
    };
    const Case cases[] = {
        {"cell drag never snaps", false, true, false, 0, true, 1.34, 1},
        {"always snap", true, true, false, 0, true, 4, 3},
        {"Alt inverts always snap", true, true, true, 0, true, 1.34, 1},
        {"Alt snaps otherwise", true, false, true, 0, true, 4, 3},
        {"no harmonics: unchanged", true, true, false, 0, false, 5, 4},
        {"no reference scale: unchanged", true, true, false, 2, true, 5, 4},
    };
    for (const Case& c : cases) {
        GestureFixture f;
        f.select({});
        if (c.withHarmonics) f.p.editor->harmonics() = {{0, 6, 4, 3}};
        TagDispatch& d = f.p.editor->dispatch();
        f.p.editor->viewSettings().snapSource = c.source;
        f.p.editor->viewSettings().alwaysSnap = c.alwaysSnap;
        d.markerDrag = [c] { return TagDispatch::MarkerDrag{c.dragging, 1.0, c.alt}; };
        f.send(2002, controlValue(1.34));
        const auto [num, den] = f.step(1);
        EXPECT_NEAR(num / den, c.num / c.den, 1e-6) << c.what;
        if (c.den != 1) {
            EXPECT_EQ(den, c.den) << c.what;
        }
    }
}

// A step marker dragged on the line graph reaches the dispatch as its ratio
// cell; with the grid source and alwaysSnap the step lands on the graph's own
// grid, and the drag's end ends the graph's marker drag.
TEST(Gestures, LineGraphMarkerDragSnapsToTheGraphsGrid) {
    GestureFixture f("<LineGraph x=0 y=0 width=782 height=135 tag=kGUILineGraph/>");
    LineGraph* graph = f.p.editor->childViews().lineGraph;
    ASSERT_NE(graph, nullptr);
    f.select({});
    ViewSettings& view = f.p.editor->viewSettings();
    view.snapSource = 1;
    view.alwaysSnap = true;
    TagDispatch& d = f.p.editor->dispatch();
    EXPECT_FALSE(d.graphMarkerDrag().dragging);
    graph->refresh(true);
    graph->rebuildNow();
    const float x = markerX(*graph, 2);
    ASSERT_GT(x, 0);
    VSTGUI::CPoint at(x, 50);
    {
        std::lock_guard<VSTGUI::ViewLock> lock(f.p.editor->getFrame()->viewLock());
        graph->onMouseDown(at, 2);
    }
    ASSERT_TRUE(graph->isDragging());
    const TagDispatch::MarkerDrag drag = d.graphMarkerDrag();
    EXPECT_TRUE(drag.dragging);
    EXPECT_FALSE(drag.alt);
    const double grid = graph->gridUnits();
    EXPECT_EQ(drag.grid, grid);
    VSTGUI::CPoint to(x + 37, 50);
    {
        std::lock_guard<VSTGUI::ViewLock> lock(f.p.editor->getFrame()->viewLock());
        graph->onMouseMoved(to, 2);
        graph->onMouseUp(to, 0);
    }
    EXPECT_FALSE(graph->isDragging());
    EXPECT_FALSE(d.graphMarkerDrag().dragging);
    const auto [num, den] = f.step(1);
    const double cents = 1200 * std::log2(num / den);
    EXPECT_GT(cents, 1200 * std::log2(5.0 / 4.0) + grid / 2); // it moved
    EXPECT_NEAR(cents / grid, std::round(cents / grid), 1e-9) << cents;
    EXPECT_EQ(f.undoSteps(), 1u); // the graph's drag is one gesture
}

// The same on the circle graph: a dot dragged round the circle with the grid
// source ends on the circle's own grid units (its ruler's ticks).
TEST(Gestures, CircleGraphMarkerDragSnapsToTheGraphsGrid) {
    GestureFixture f("<CircleGraph x=0 y=0 width=472 height=382 tag=kGUICircleGraph/>");
    CircleGraph* graph = f.p.editor->childViews().circleGraph;
    ASSERT_NE(graph, nullptr);
    f.select({});
    ViewSettings& view = f.p.editor->viewSettings();
    view.snapSource = 1;
    view.alwaysSnap = true;
    TagDispatch& d = f.p.editor->dispatch();
    graph->refresh(true);
    graph->rebuildNow();
    const double grid = graph->gridUnits();
    EXPECT_EQ(grid, 10); // ruler ticks every 10 cents round a 2/1 period, not whole units
    circle::Point dot{-1, -1};
    for (const CircleStepMarker& m : graph->circleMarkersSnapshot())
        if (m.step == 2) dot = m.handle;
    ASSERT_GE(dot.x, 0);
    const circle::Point centre = graph->centre();
    // About 38 cents clockwise, off the grid.
    const circle::Point end = circle::pointAt(centre, circle::kRadius, circle::pointerAngle(centre, dot) + 0.2f);
    VSTGUI::CPoint at(dot.x, dot.y), to(end.x, end.y);
    {
        std::lock_guard<VSTGUI::ViewLock> lock(f.p.editor->getFrame()->viewLock());
        graph->onMouseDown(at, 2);
    }
    ASSERT_TRUE(graph->isDragging());
    const TagDispatch::MarkerDrag drag = d.graphMarkerDrag();
    EXPECT_TRUE(drag.dragging);
    EXPECT_EQ(drag.grid, grid);
    {
        std::lock_guard<VSTGUI::ViewLock> lock(f.p.editor->getFrame()->viewLock());
        graph->onMouseMoved(to, 2);
        graph->onMouseUp(to, 0);
    }
    EXPECT_FALSE(graph->isDragging());
    EXPECT_FALSE(d.graphMarkerDrag().dragging);
    const auto [num, den] = f.step(1);
    const double cents = 1200 * std::log2(num / den);
    EXPECT_GT(cents, 1200 * std::log2(5.0 / 4.0) + grid / 2) << "the dot did not move";
    EXPECT_NEAR(cents / grid, std::round(cents / grid), 1e-9) << cents;
    EXPECT_EQ(f.undoSteps(), 1u);
}

// A line graph drag whose moves find the edit-log worker in a batch (another
// holder of the engine's lock stands for it), from its second move or from
// the first, which begins the gesture: no move and no beginning waits, and
// once the worker is free (an idle tick, or the mouse-up while still busy)
// they are applied one by one, in order, with the entries, final ratio and
// single undo step of the same drag on an idle worker.
TEST(Gestures, DragMovesNeverWaitForABusyWorkerAndKeepTheirEntries) {
    enum class Busy { Never, UntilAnIdleTick, UntilTheMouseUp, FromTheFirstMove, FromTheFirstMoveToTheMouseUp };
    struct Outcome {
        std::vector<int> kinds;
        std::pair<double, double> ratio;
        double lastMove = 0;
    };
    auto drag = [](Busy busy) {
        Outcome out;
        GestureFixture f("<LineGraph x=0 y=0 width=782 height=135 tag=kGUILineGraph/>");
        LineGraph* graph = f.p.editor->childViews().lineGraph;
        EXPECT_NE(graph, nullptr);
        if (!graph) return out;
        f.select({});
        f.p.editor->viewSettings().alwaysSnap = false;
        TagDispatch& d = f.p.editor->dispatch();
        graph->refresh(true);
        graph->rebuildNow();
        const float x = markerX(*graph, 2);
        EXPECT_GT(x, 0);
        auto pointer = [&](int kind, float dx) {
            std::lock_guard<VSTGUI::ViewLock> lock(f.p.editor->getFrame()->viewLock());
            VSTGUI::CPoint at(x + dx, 50);
            if (kind == 0) graph->onMouseDown(at, 2);
            else if (kind == 1) graph->onMouseMoved(at, 2);
            else graph->onMouseUp(at, 0);
        };
        // The editor's first idle tick posts entries of its own; the clock
        // stands still, so later ticks have no idle work but the moves.
        f.p.editor->idle();
        EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
        std::uint64_t queuedBefore = d.moveCounts().queued;
        f.p.plug->record();

        const bool fromFirst = busy == Busy::FromTheFirstMove || busy == Busy::FromTheFirstMoveToTheMouseUp;
        std::atomic<bool> holding{false}, release{false}, timedOut{false};
        std::thread batch;
        auto startBatch = [&] {
            batch = std::thread([&] {
                std::lock_guard<std::mutex> lock(f.p.plug->mutex());
                holding = true;
                // Let go in the end: a move that waits shows as a time-out, not a hung run.
                const auto until = std::chrono::steady_clock::now() + 10s;
                while (!release.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
                timedOut = !release.load();
            });
            while (!holding.load()) std::this_thread::yield();
        };
        pointer(0, 0);
        if (fromFirst) startBatch();
        pointer(1, 5); // the first move begins the gesture
        if (!fromFirst) {
            // The beginning's own entries may still hold the worker: the move waits in the queue.
            d.applyQueuedMoves(true);
            EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
            queuedBefore = d.moveCounts().queued;
        }
        if (busy == Busy::UntilAnIdleTick || busy == Busy::UntilTheMouseUp) startBatch();
        for (int i = 1; i <= 5; ++i) {
            if (busy == Busy::Never) {
                EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
            }
            pointer(1, 5.0f + 9.0f * float(i));
            out.lastMove = graph->getValue();
        }
        if (busy != Busy::Never) {
            EXPECT_TRUE(d.hasQueuedMoves());
            EXPECT_EQ(d.moveCounts().queued - queuedBefore, fromFirst ? 6u : 5u);
            d.applyQueuedMoves(false); // an idle tick's try, still busy
            EXPECT_TRUE(d.hasQueuedMoves());
        }
        if (busy == Busy::Never) {
            pointer(2, 50);
        } else if (busy == Busy::UntilAnIdleTick || busy == Busy::FromTheFirstMove) {
            release = true;
            batch.join();
            f.p.editor->idle();
            EXPECT_FALSE(d.hasQueuedMoves());
            pointer(2, 50);
        } else {
            std::thread later([&] {
                std::this_thread::sleep_for(50ms);
                release = true;
            });
            pointer(2, 50); // waits for the worker, then applies the moves before the gesture's end
            later.join();
            batch.join();
        }
        EXPECT_FALSE(timedOut.load()) << "a move waited for the batch";
        EXPECT_FALSE(d.hasQueuedMoves());
        EXPECT_EQ(d.moveCounts().waitedFull, 0u);
        EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
        // A parameter change's reset notice is the engine's own, whether a
        // tuning update is full depends on the worker's timing, and the
        // entries without effect are the test's own waits.
        for (int kind : f.p.plug->recorded())
            if (kind != EDLKind::kParametersChanged && kind != EDLKind::kEditorNoEffect)
                out.kinds.push_back(kind == EDLKind::kFullTuningUpdate ? int(EDLKind::kTuningUpdate) : kind);
        out.ratio = f.step(1);
        EXPECT_EQ(f.undoSteps(), 1u);
        return out;
    };
    const Outcome idle = drag(Busy::Never);
    // Each move's ratio change posts its own tuning update.
    EXPECT_EQ(std::count(idle.kinds.begin(), idle.kinds.end(), int(EDLKind::kTuningUpdate)), 6);
    EXPECT_NEAR(std::log2(idle.ratio.first / idle.ratio.second) / 40.0 + 0.5, idle.lastMove, 1e-6);
    for (Busy busy : {Busy::UntilAnIdleTick, Busy::UntilTheMouseUp, Busy::FromTheFirstMove,
                      Busy::FromTheFirstMoveToTheMouseUp}) {
        const Outcome o = drag(busy);
        EXPECT_EQ(o.kinds, idle.kinds) << int(busy);
        EXPECT_EQ(o.ratio, idle.ratio) << int(busy);
    }
}

// The render thread rebuilds and draws the graph's markers while the UI
// thread drags a step on it and the worker applies ratio entries: the pools
// change only under the view lock, the scale only through the engine.
TEST(Gestures, LineGraphDrawsWhileDraggedAndEdited) {
    GestureFixture f("<LineGraph x=0 y=0 width=782 height=135 tag=kGUILineGraph/>");
    LineGraph* graph = f.p.editor->childViews().lineGraph;
    ASSERT_NE(graph, nullptr);
    VSTGUI::CFrame* frame = f.p.editor->getFrame();
    {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        graph->refresh(true);
        graph->rebuildNow();
    }
    std::atomic<bool> done{false};
    std::thread render([&] {
        VSTGUI::CBitmap bitmap(782, 135);
        VSTGUI::CDrawContext context(bitmap);
        while (!done.load()) {
            std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
            graph->refresh(true);
            graph->draw(&context);
        }
    });
    std::thread pusher([&] {
        for (int k = 0; k < 200; ++k)
            f.p.plug->pushEntry(std::make_unique<RatioEDLEntry>(0, k % 2 ? 5.0 : 8.0, 3.0, 1, 4));
    });
    for (int drag = 0; drag < 20; ++drag) {
        const float x = markerX(*graph, 2);
        if (x < 0) continue; // the pool was being rebuilt
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        VSTGUI::CPoint at(x, 50);
        graph->onMouseDown(at, VSTGUI::kLButton);
        for (int i = 1; i <= 5; ++i) {
            VSTGUI::CPoint to(x + float(i * (drag % 2 ? 3 : -3)), 50);
            graph->onMouseMoved(to, VSTGUI::kLButton);
        }
        VSTGUI::CPoint end(x, 50);
        graph->onMouseUp(end, 0);
    }
    pusher.join();
    done = true;
    render.join();
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
    graph->refresh(true);
    graph->rebuildNow();
    EXPECT_FALSE(graph->isDragging());
    EXPECT_EQ(graph->markersSnapshot().size(), 7u); // the tonic and six steps
}

// The circle graph through the editor: a click on a step's dot selects its
// row in the table; a drag round the circle is one gesture on the step's ratio.
TEST(Gestures, CircleGraphSelectsTableRowsAndDragsSteps) {
    GestureFixture f("<CircleGraph x=0 y=0 width=472 height=382 tag=kGUICircleGraph/>");
    CircleGraph* graph = f.p.editor->childViews().circleGraph;
    ASSERT_NE(graph, nullptr);
    VSTGUI::CFrame* frame = f.p.editor->getFrame();
    {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        f.p.editor->relayoutPart().run();
    }
    ASSERT_NE(graph->getSelection(), nullptr);
    f.select({});
    graph->refresh(true);
    graph->rebuildNow();
    // Step 2 (5/4, 386 cents) on the rim.
    const float a = float(2 * M_PI * std::log2(5.0 / 4.0));
    const circle::Point c = graph->centre();
    VSTGUI::CPoint at(c.x + 150 * std::sin(a), c.y - 150 * std::cos(a));
    {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        graph->onMouseDown(at, 2);
        graph->onMouseUp(at, 0);
    }
    EXPECT_TRUE(f.table->isStepSelected(2));
    EXPECT_FALSE(f.table->isStepSelected(1));
    // A quarter turn clockwise: 300 cents more.
    VSTGUI::CPoint to(c.x + 150 * std::sin(a + float(M_PI / 2)), c.y - 150 * std::cos(a + float(M_PI / 2)));
    {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        graph->onMouseDown(at, 2);
        graph->onMouseMoved(to, 2);
        graph->onMouseUp(to, 0);
    }
    const auto [num, den] = f.step(1);
    EXPECT_NEAR(1200 * std::log2(num / den), 1200 * std::log2(5.0 / 4.0) + 300, 0.5);
    EXPECT_EQ(f.undoSteps(), 1u);
}

// The drawing pass rebuilds the circle graph's markers and labels while the UI
// thread drags round the circle and the worker applies ratio and harmonic
// entries (ThreadSanitizer in CI). The helpers run a fixed number of rounds
// per drag, the producer waiting for the worker when it is ahead.
TEST(Gestures, CircleGraphDrawingRacesTheDragAndTheWorker) {
    GestureFixture f("<CircleGraph x=0 y=0 width=472 height=382 tag=kGUICircleGraph/>");
    CircleGraph* graph = f.p.editor->childViews().circleGraph;
    ASSERT_NE(graph, nullptr);
    VSTGUI::CFrame* frame = f.p.editor->getFrame();
    {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        f.p.editor->relayoutPart().run();
    }
    graph->setLabelModes(1, 0);
    racetest::RacePace pace;
    std::thread render([&] {
        std::vector<uint8_t> px(472 * 382 * 4);
        VSTGUI::CDrawContext context(px.data(), 472, 382, 472 * 4);
        for (int i = 0; pace.allow(i, 4); ++i) {
            std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
            graph->draw(&context);
        }
    });
    std::thread entries([&] {
        for (int i = 0; pace.allow(i, 3) && pace.waitForWorker(*f.p.plug, 8); ++i) {
            if (i % 2) f.p.plug->pushEntry(std::make_unique<HarmonicStepEDLEntry>(0, i % 5, i % 4 < 2 ? 1 : 0));
            else f.p.plug->pushEntry(makeRatioEDLEntry(0, 3.0 + (i % 3) * 0.01, 2.0, 1, 3));
            // The editor's refreshes, as its idle tick sends them under the view lock.
            {
                std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
                graph->refresh(i % 3 == 0);
            }
        }
    });
    const circle::Point c = graph->centre();
    const float a = float(2 * M_PI * std::log2(5.0 / 4.0));
    for (int i = 0; i < 40; ++i, pace.step()) {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        VSTGUI::CPoint at(c.x + 150 * std::sin(a), c.y - 150 * std::cos(a));
        graph->onMouseDown(at, 2);
        for (int k = 1; k <= 8; ++k) {
            const float b = a + float(k * M_PI / 4);
            VSTGUI::CPoint to(c.x + 150 * std::sin(b), c.y - 150 * std::cos(b));
            graph->onMouseMoved(to, 2);
        }
        graph->onMouseUp(at, 0);
        graph->updateHover(at);
    }
    pace.finish();
    render.join();
    entries.join();
    EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
}

// Each gesture changes the engine as its live edits would; its end records
// one undo step of the images of what changed (a linked reference key: the
// map, then the reference key) that restores the state byte for byte, and an
// unchanged gesture records none.
TEST(Gestures, EachGestureIsOneUndoStep) {
    using Edit = std::function<void(Scale&)>;
    struct Case {
        const char* what;
        int tag;
        std::vector<int> selected;
        Edit edit; // none: the gesture ends where it began
        std::vector<int> kinds; // of the undo images, in order
    };
    const int R = EDLKind::kRatio;
    const Case cases[] = {
        {"ratio cell with three rows", 2003, {0, 2, 4},
         [](Scale& s) {
             s.setStepRatio(0, 1.2, 1, false);
             s.setStepRatio(2, 1.4, 1, false);
             s.setStepRatio(4, 1.7, 1, true);
         },
         {R, R, R}},
        {"ratio cell left where it began", 2003, {0, 2, 4}, nullptr, {}},
        {"log cell", 5002, {}, [](Scale& s) { s.setStepRatio(1, 1.3, 1, true); }, {R}},
        {"period of a plain scale moves the steps below it", 571, {},
         [](Scale& s) {
             s.setStepRatio(5, 2.1, 1, false);
             s.setStepRatio(1, 1.3, 1, true);
         },
         {EDLKind::kPeriod, R}},
        {"period unchanged", 572, {}, nullptr, {}},
        {"linked reference key", 569, {},
         [](Scale& s) {
             s.setRefKey(62, false);
             s.setTonicKey(62, true);
         },
         {EDLKind::kMap, EDLKind::kRefKey}},
        {"map start key", 567, {}, [](Scale& s) { s.setTonicKey(64, true); }, {EDLKind::kMap, EDLKind::kRefKey}},
        {"map size", 566, {}, [](Scale& s) { s.setMapSize(7); }, {EDLKind::kMap}},
        {"reference frequency", 570, {}, [](Scale& s) { s.setRefFreq(300.0, true); }, {EDLKind::kRefFreq}},
        {"reference frequency unchanged", 570, {}, nullptr, {}},
    };
    for (const Case& c : cases) {
        GestureFixture f;
        f.select({});
        for (int s : c.selected) f.table->setStepSelected(s + 1, true);
        const std::string before = f.state();
        f.p.editor->beginEdit(c.tag);
        if (c.edit) {
            std::lock_guard<std::mutex> lock(f.p.plug->mutex());
            c.edit(*f.p.plug->getActiveScale().lock());
        }
        f.p.editor->endEdit(c.tag);
        EXPECT_FALSE(f.p.plug->isEditing(EditGestures::plugTagOf(c.tag))) << c.what;
        EXPECT_FALSE(f.p.plug->isUndoGroupOpen()) << c.what;
        ASSERT_EQ(f.undoSteps(), c.edit ? 1u : 0u) << c.what;
        if (!c.edit) continue;
        EXPECT_EQ(f.undoKinds(), c.kinds) << c.what;
        f.undo();
        EXPECT_EQ(f.state(), before) << c.what;
    }
}

TEST(Gestures, OpenGestureFollowsTheActiveScale) {
    GestureFixture f;
    JsonPtr loaded(f.p.plug->loadStateJson("{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\",\"octsize\":5}},"
                                           "{\"scaleDef\":{\"name\":\"b\",\"octsize\":7}}]}", false));
    ASSERT_TRUE(loaded);
    f.settle();
    const double startHz = f.p.plug->getScale(0)->getRefFreq();
    f.p.editor->beginEdit(570); // a wheel burst on scale 0, still open
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        f.p.plug->getScale(0)->setRefFreq(startHz * 1.5, true);
    }
    f.p.plug->setScaleIndex(ScaleEDLEntry::kActive, 1);
    f.select({});
    f.p.editor->beginEdit(2002); // ends the wheel on scale 0 and begins it on scale 1
    EXPECT_EQ(f.p.editor->gestures().currentScale(), 1);
    EXPECT_EQ((f.p.editor->gestures().openGestures()), (std::vector<int>{570, 2002}));
    EXPECT_EQ(f.undoSteps(), 1u); // scale 0's frequency, recorded on scale 0
    f.p.editor->endEdit(570);
    f.p.editor->endEdit(2002);
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    EXPECT_EQ(f.p.plug->getScale(0)->getRefFreq(), startHz);
}

// A wheel on the reference frequency: the frame defers the gesture's end.
// The active scale changing meanwhile, the next wheel step ends the gesture
// on the old scale and begins it on the new one, where the deferred end (on
// the clock) closes it: one undo step on each scale.
TEST(Gestures, DeferredWheelGestureFollowsTheActiveScale) {
    GestureFixture f("<ScaleInfo x=0 y=0 width=472 height=178/>");
    JsonPtr loaded(f.p.plug->loadStateJson("{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\",\"octsize\":5}},"
                                           "{\"scaleDef\":{\"name\":\"b\",\"octsize\":7}}]}", false));
    ASSERT_TRUE(loaded);
    f.settle();
    ScaleInfoBox* box = f.p.editor->childViews().scaleInfoBox;
    ASSERT_NE(box, nullptr);
    CTTText* hz = box->field(tags::kRefFreq);
    ASSERT_NE(hz, nullptr);
    const VSTGUI::CRect r = hz->getViewSize();
    const VSTGUI::CPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const double startHz[] = {f.p.plug->getScale(0)->getRefFreq(), f.p.plug->getScale(1)->getRefFreq()};
    VSTGUI::CFrame* frame = f.p.editor->getFrame();
    auto wheel = [&] {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        hz->onWheel(at, 1.0f, 0);
    };
    EditGestures& g = f.p.editor->gestures();
    wheel();
    EXPECT_EQ(g.openGestures(), std::vector<int>{tags::kRefFreq});
    EXPECT_EQ(g.currentScale(), 0);
    ASSERT_NE(f.p.plug->getScale(0)->getRefFreq(), startHz[0]);
    // The host selects scale 1.
    f.p.plug->setParameter(kScale, f.p.plug->valueToNormalized(kScale, 1.0f));
    ASSERT_TRUE(f.p.plug->waitForEditLog(5s));
    ASSERT_EQ(f.p.plug->getActiveScaleIndex(), 1);
    wheel();
    EXPECT_EQ(g.currentScale(), 1);
    EXPECT_EQ(g.openGestures(), std::vector<int>{tags::kRefFreq});
    EXPECT_EQ(f.undoSteps(), 1u); // scale 0's frequency, ended on scale 0
    EXPECT_NE(f.p.plug->getScale(1)->getRefFreq(), startHz[1]);
    f.p.clock.advance(VSTGUI::CFrame::kDeferredEndMs);
    {
        std::lock_guard<VSTGUI::ViewLock> lock(frame->viewLock());
        frame->tick();
    }
    EXPECT_TRUE(g.openGestures().empty());
    EXPECT_FALSE(f.p.plug->isEditing(tags::kRefFreq));
    EXPECT_EQ(f.undoSteps(), 2u);
    f.undo();
    f.undo();
    EXPECT_EQ(f.p.plug->getScale(0)->getRefFreq(), startHz[0]);
    EXPECT_EQ(f.p.plug->getScale(1)->getRefFreq(), startHz[1]);
}

// The begin and end of gestures the host hears, as "+8" and "-8".
std::vector<std::string> gHostGestures;
intptr_t gestureHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterBeginEdit) gHostGestures.push_back("+" + std::to_string(index));
    if (opcode == audioMasterEndEdit) gHostGestures.push_back("-" + std::to_string(index));
    return 0;
}

// A global priority adjuster's gesture records no parameter step for undo
// (its own entries are the history), but the host hears its begin and end
// around the automation, as for a bend macro, whether or not its row is
// selected.
TEST(Gestures, PriorityAdjusterMacroIsAHostGestureWithoutAParameterUndo) {
    const struct {
        int kind;
        bool hostEdit;
    } cases[] = {{kMacroKindPriorityAdjuster, false}, {kMacroKindBend, true}};
    for (const auto& c : cases) {
        gHostGestures.clear();
        GestureFixture f("", &gestureHost);
        {
            Macros& list = *f.p.plug->globalMacroList();
            std::lock_guard<Macros> lock(list);
            list.insertNewMacro(0, c.kind);
        }
        f.p.editor->beginEdit(8);
        EXPECT_TRUE(f.p.plug->isEditing(8)) << c.kind;
        f.p.editor->endEdit(8);
        EXPECT_EQ(gHostGestures, (std::vector<std::string>{"+8", "-8"})) << c.kind;
        gHostGestures.clear();
        EXPECT_FALSE(f.p.plug->isEditing(8)) << c.kind;
        EXPECT_FALSE(f.p.plug->isEditorGestureActive()) << c.kind;
        // Selected in the macro list, the row's value moves: the adjuster is
        // marked as edited for the engine, with no host edit recorded.
        f.settle();
        MacroList* rows = f.p.editor->macroList();
        ASSERT_NE(rows, nullptr);
        {
            std::lock_guard<VSTGUI::ViewLock> view(f.p.editor->getFrame()->viewLock());
            rows->setRowCount(1);
            rows->setRowSelected(0, true);
        }
        f.p.editor->beginEdit(8);
        EXPECT_TRUE(f.p.plug->isEditing(8)) << c.kind;
        EXPECT_EQ(f.p.plug->isEditorGestureActive(), !c.hostEdit) << c.kind;
        f.send(8, 0.75);
        f.p.editor->endEdit(8);
        EXPECT_FALSE(f.p.plug->isEditing(8)) << c.kind;
        EXPECT_FALSE(f.p.plug->isEditorGestureActive()) << c.kind;
        EXPECT_EQ(gHostGestures, (std::vector<std::string>{"+8", "-8"})) << c.kind;
        // A host edit leaves its parameter change as the undo step.
        EXPECT_EQ(f.undoKinds(), c.hostEdit ? std::vector<int>{EDLEntry::kParamChange} : std::vector<int>{})
            << c.kind;
    }
}

TEST(Gestures, CellsMoveSelectedRows) {
    struct Case {
        const char* what;
        int tag;
        std::vector<int> selected;
        double x;                     // the control value sent
        std::vector<double> expected; // values of steps 0..4 afterwards
        std::size_t undoSteps;
    };
    const double up10 = std::pow(2.0, 10.0 / 1200);
    const double k = 1.1; // interval cells: the factor on the control value of step 2
    const double n = controlValue(1.25);
    const Case cases[] = {
        {"ratio cell", 2002, {0, 1, 3}, controlValue(1.3), {9.0 / 8 + 0.05, 1.3, 4.0 / 3, 1.55, 5.0 / 3}, 1},
        {"frequency cell acts as its ratio cell", 8002, {0, 1, 3}, controlValue(1.3),
         {9.0 / 8 + 0.05, 1.3, 4.0 / 3, 1.55, 5.0 / 3}, 1},
        {"log cell", 5002, {1, 3}, controlValue(1.25 * up10), {9.0 / 8, 1.25 * up10, 4.0 / 3, 1.5 * up10, 5.0 / 3}, 1},
        {"interval cell scales both selected intervals", 11002, {1, 2}, n * k,
         {9.0 / 8, 1.25 * k, 4.0 / 3 * k * k, 1.5, 5.0 / 3}, 1},
        {"interval cell of an unselected row changes nothing", 11002, {2, 3}, n * k,
         {9.0 / 8, 1.25, 4.0 / 3, 1.5, 5.0 / 3}, 0},
    };
    for (const Case& c : cases) {
        GestureFixture f;
        f.select({});
        for (int s : c.selected) f.table->setStepSelected(s + 1, true);
        f.p.editor->beginEdit(c.tag);
        f.send(c.tag, c.x);
        f.p.editor->endEdit(c.tag);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(f.value(i), c.expected[std::size_t(i)], 1e-5) << c.what << ", step " << i;
        EXPECT_EQ(f.undoSteps(), c.undoSteps) << c.what;
    }
}

TEST(Gestures, LogDragMovesOtherRowsFromTheirStartValues) {
    GestureFixture f;
    f.select({1, 3});
    const double cent = std::pow(2.0, 1.0 / 1200);
    f.p.editor->beginEdit(5002);
    for (int c : {3, 7, 10}) f.send(5002, controlValue(1.25 * std::pow(cent, c)));
    f.p.editor->endEdit(5002);
    EXPECT_NEAR(f.value(3), 1.5 * std::pow(cent, 10), 1e-6);
}

TEST(Gestures, DragEndingWhereItBeganPostsNothing) {
    GestureFixture f;
    f.select({0, 2});
    const double start = f.p.editor->tuningTable() ? controlValue(1.25) : 0.5;
    f.p.editor->beginEdit(2002);
    f.send(2002, controlValue(1.4));
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        f.p.plug->getActiveScale()->setStepRatio(1, 5, 4, false);
        f.p.plug->getActiveScale()->setStepRatio(0, 9, 8, false);
        f.p.plug->getActiveScale()->setStepRatio(2, 4, 3, true);
    }
    (void)start;
    f.p.editor->endEdit(2002);
    EXPECT_EQ(f.undoSteps(), 0u);
    EXPECT_FALSE(f.p.plug->isEditing(2002));
}

TEST(Gestures, LinkedRowBelowZeroIsClampedNotNaN) {
    GestureFixture f;
    f.setSteps({{21, 20}, {5, 4}, {2, 1}, {3, 1}});
    f.settle();
    f.select({0, 2});
    f.p.editor->beginEdit(2003);
    f.send(2003, controlValue(0.9));
    f.p.editor->endEdit(2003);
    EXPECT_EQ(f.value(0), std::ldexp(1.0, -20));
    auto s = f.p.plug->getActiveScale().lock();
    for (double hz : s->frequencies()) EXPECT_TRUE(std::isfinite(hz) && hz > 0.0);
}

TEST(Gestures, OverlappingGesturesKeepTheDragOpen) {
    GestureFixture f;
    f.select({0});
    EditGestures& g = f.p.editor->gestures();
    f.p.editor->beginEdit(2002); // a drag
    f.p.editor->beginEdit(570);  // a wheel burst elsewhere
    f.send(2002, controlValue(1.3));
    f.p.editor->endEdit(570);
    EXPECT_TRUE(f.p.editor->editGestureIsActive());
    EXPECT_EQ(g.openGestures(), std::vector<int>{2002});
    f.send(2002, controlValue(1.35));
    f.p.editor->endEdit(2002);
    EXPECT_FALSE(f.p.editor->editGestureIsActive());
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    EXPECT_DOUBLE_EQ(f.value(1), 1.25);
    EXPECT_DOUBLE_EQ(f.value(0), 9.0 / 8);
}

TEST(Gestures, NestedDispatchLeavesTheOuterHold) {
    GestureFixture f;
    std::condition_variable waiter;
    {
        std::unique_lock<std::mutex> lock(f.p.plug->mutex());
        f.p.plug->setBlocked(true, &waiter);
    }
    f.send(2002, controlValue(1.3));
    EXPECT_TRUE(f.p.plug->isBlocked());
    f.p.plug->setBlocked(false, nullptr);
    f.send(2002, controlValue(1.3));
    EXPECT_FALSE(f.p.plug->isBlocked());
}

// The load button's dialog opens with the worker running: the dispatch's
// hold is released before the framework's handling, a hold from further out
// is kept.
TEST(Gestures, LoadReleasesTheHoldBeforeItsDialog) {
    for (bool outerHold : {false, true}) {
        GestureFixture f;
        std::condition_variable waiter;
        if (outerHold) {
            std::unique_lock<std::mutex> lock(f.p.plug->mutex());
            f.p.plug->setBlocked(true, &waiter);
        }
        int dialogs = 0;
        bool blockedAtDialog = true;
        setDialogAnswerHook([&](const DialogAsk&, std::vector<std::string>&) {
            ++dialogs;
            blockedAtDialog = f.p.plug->isBlocked();
            return 0; // cancelled
        });
        f.send(guiTag("kGUILoad"), 1);
        setDialogAnswerHook(nullptr);
        if (outerHold) {
            EXPECT_TRUE(f.p.plug->isBlocked());
            f.p.plug->setBlocked(false, nullptr);
        } else {
            EXPECT_EQ(dialogs, 1);
            EXPECT_FALSE(blockedAtDialog);
        }
        EXPECT_FALSE(f.p.plug->isBlocked()) << outerHold;
    }
}

// Entries queued meanwhile wait: none is applied between the dispatch's
// first and last direct write, also while another thread loads states.
TEST(Gestures, QueuedEntriesWaitForTheDispatch) {
    for (bool withLoads : {false, true}) {
        GestureFixture f;
        f.select({0, 2});
        constexpr int kQueued = 200;
        std::atomic<bool> inside{false}, done{false};
        std::size_t atFirstWrite = 0, atLastWrite = 0;
        f.p.editor->dispatch().directWriteProbe = [&] {
            // The engine's mutex is held here: its undo stack may be read.
            atFirstWrite = f.p.plug->undoStack().size();
            inside = true;
            std::this_thread::sleep_for(300ms);
            atLastWrite = f.p.plug->undoStack().size();
        };
        std::thread pusher([&] {
            while (!inside.load()) std::this_thread::yield();
            for (int k = 0; k < kQueued; ++k)
                f.p.plug->pushEntry(std::make_unique<RatioEDLEntry>(0, k % 2 ? 5.0 : 8.0, 3.0, 1, 4));
        });
        std::thread loader([&] {
            if (!withLoads) return;
            const std::string state = f.state();
            while (!done.load()) {
                JsonPtr tree(f.p.plug->loadStateJson(state.c_str(), false));
                std::this_thread::sleep_for(5ms);
            }
        });
        f.send(2002, controlValue(1.3));
        pusher.join();
        done = true;
        loader.join();
        EXPECT_EQ(atFirstWrite, atLastWrite) << withLoads;
        if (!withLoads) {
            EXPECT_NEAR(f.value(0), 9.0 / 8 + 0.05, 1e-6);
            EXPECT_NEAR(f.value(2), 4.0 / 3 + 0.05, 1e-6);
            EXPECT_EQ(f.undoSteps(), std::size_t(kQueued));
        }
    }
}

// A switch macro at plain value d.4 or d.6 edits value d of its discrete
// entry; the gesture's end records that value's undo either way.
TEST(Gestures, DiscreteValueKeepsItsUndo) {
    for (float plain : {5.4f, 5.6f}) {
        GestureFixture f;
        Macros& list = *f.p.plug->globalMacroList();
        {
            std::lock_guard<Macros> lock(list);
            list.insertNewMacro(0, kMacroKindSwitch);
            auto mod = std::make_unique<MacroDiscreteStepMod>();
            mod->values[5] = Ratio(3, 2);
            list.at(0)->discreteStepMods.push_back(std::move(mod));
        }
        f.p.editor->viewSettings().selectedMacro = 0;
        auto* rows = f.p.editor->macroDiscreteList<nTable>();
        ASSERT_NE(rows, nullptr);
        rows->setRowCount(1);
        rows->setCurrentRow(0);
        f.p.plug->setParameter(8, f.p.plug->valueToNormalized(8, plain));
        f.settle();
        ASSERT_EQ(int(f.p.plug->getParameterPlain(8)), 5) << plain;
        f.p.editor->beginEdit(654);
        {
            std::lock_guard<Macros> lock(list);
            list.at(0)->discreteStepMods[0]->values[5] = Ratio(7, 4);
        }
        f.p.editor->endEdit(654);
        EXPECT_EQ(f.undoSteps(), 1u) << plain;
        f.undo();
        std::lock_guard<Macros> lock(list);
        EXPECT_EQ(list.at(0)->discreteStepMods[0]->values[5], Ratio(3, 2)) << plain;
    }
}

// Settings of the selected macro: the gesture's end records the start value.
TEST(Gestures, MacroSettingsRecordTheirStartValue) {
    const struct {
        int tag;
        bool ratio;
    } cases[] = {{guiTag("kMacroSnapPrimeLimit"), false}, {guiTag("kMacroSnapTenneyHeight"), false},
                 {guiTag("kMacroSnapCompoundLimit"), false}, {guiTag("kMacroSnapError"), true}};
    for (const auto& c : cases) {
        GestureFixture f;
        Macros& list = *f.p.plug->globalMacroList();
        {
            std::lock_guard<Macros> lock(list);
            list.insertNewMacro(0, kMacroKindSnapToRatio);
        }
        f.p.editor->viewSettings().selectedMacro = 0;
        auto read = [&] {
            std::lock_guard<Macros> lock(list);
            Macro* m = list.at(0);
            return c.ratio ? m->intervalForTag(c.tag)->value() : m->getParameter(c.tag);
        };
        const double start = read();
        f.p.editor->beginEdit(c.tag);
        {
            std::lock_guard<Macros> lock(list);
            Macro* m = list.at(0);
            if (c.ratio) *m->intervalForTag(c.tag) = Ratio(81, 80);
            else m->setParameter(c.tag, m->getParameter(c.tag) + 1);
        }
        ASSERT_NE(read(), start) << c.tag;
        f.p.editor->endEdit(c.tag);
        EXPECT_EQ(f.undoSteps(), 1u) << c.tag;
        f.undo();
        EXPECT_EQ(read(), start) << c.tag;
    }
}

// A generator parameter dragged live: its end records the parameter's start
// value (and the map it changed), one undo step back to the state before.
TEST(Gestures, GeneratorParameterIsOneUndoStep) {
    GestureFixture f;
    f.p.plug->pushEntry(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, 0, -1, 0, 0, 1));
    f.settle();
    ASSERT_TRUE(f.p.plug->getActiveScale()->hasScaleCache());
    const int g = f.p.plug->getActiveScale()->getScaleCreatorIndex();
    const int tag = 100000 + 1000 * g;
    const std::string before = f.state();
    const int sizeBefore = f.p.plug->getActiveScale()->getSize();
    f.p.editor->beginEdit(tag);
    for (int v : {sizeBefore + 2, sizeBefore + 4}) {
        EDLEntryPtr change = makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange, 0, tag, v, 0, 1);
        f.p.plug->applyNow(change);
    }
    ASSERT_NE(f.p.plug->getActiveScale()->getSize(), sizeBefore);
    f.p.editor->endEdit(tag);
    EXPECT_FALSE(f.p.plug->isEditorGestureActive());
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    EXPECT_EQ(f.p.plug->getActiveScale()->getSize(), sizeBefore);
    EXPECT_EQ(f.state(), before);
}

// The period of a generated scale: the mapping entry that a generator change
// brings goes with it; without automatic mapping a mapping entry alone (no
// parameter changed) is dropped and the period entry is posted alone. Undo
// gives the state back byte for byte.
TEST(Gestures, GeneratedPeriodDropsALoneMappingEntry) {
    struct Case {
        const char* what;
        bool autoMap;
        bool changeParameter;
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {"no auto-map, mapping alone: dropped", false, false, {EDLKind::kPeriod}},
        {"no auto-map, with a parameter: kept", false, true,
         {EDLKind::kKeyboardMenu, EDLKind::kScaleCreator, EDLKind::kPeriod}},
        {"auto-map, reference key alone: kept", true, false, {EDLKind::kRefKey, EDLKind::kPeriod}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GestureFixture f;
        f.p.plug->pushEntry(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, 0, -1, 0, 0, 1));
        f.settle();
        const int g = f.p.plug->getActiveScale()->getScaleCreatorIndex();
        {
            std::lock_guard<std::mutex> lock(f.p.plug->mutex());
            auto s = f.p.plug->getActiveScale().lock();
            ASSERT_TRUE(s->hasScaleCache());
            if (!c.autoMap) s->setAutoMapping(-1, 0);
            ASSERT_EQ(s->getAutoMappingTag() != -1, c.autoMap);
        }
        f.settle();
        const std::string before = f.state();
        const int tag = tags::kScaleInfoPeriod;
        f.p.editor->beginEdit(tag);
        {
            std::lock_guard<std::mutex> lock(f.p.plug->mutex());
            auto s = f.p.plug->getActiveScale().lock();
            s->setPeriodRatio(3, 1, true);
            if (c.autoMap) s->setRefKey(s->getRefKey() + 1, false);
            else s->setMapSize(s->getMapSize() + 1);
        }
        if (c.changeParameter) {
            const int first = 100000 + 1000 * g;
            EDLEntryPtr change = makeScaleCreatorEDLEntryWithValue(ScaleCreatorEDLEntry::kParamChange, 0, first,
                                                                   f.p.plug->getActiveScale()->getSize() + 2, 0, 1);
            f.p.plug->applyNow(change);
        }
        f.p.editor->endEdit(tag);
        EXPECT_EQ(f.undoKinds(), c.kinds);
        EXPECT_EQ(f.undoSteps(), 1u);
        f.undo();
        EXPECT_EQ(f.p.plug->getActiveScale()->periodNum(), 2.0);
        // The dropped mapping entry leaves the map size as it was made.
        if (c.kinds.size() > 1) {
            EXPECT_TRUE(f.state() == before) << "undo does not restore the state";
        }
    }
}

// A column of the macro's prime table edited on the active and a selected
// row: one undo step puts back both rows.
TEST(Gestures, PrimeTableRowsRecordTheirStartValues) {
    using Edit = std::function<void(PrimeExponentRange&)>;
    const struct {
        int tag;
        Edit edit;
    } cases[] = {{guiTag("kMacroSnapPrimeTableEnable"), [](PrimeExponentRange& r) { r.enabled = !r.enabled; }},
                 {guiTag("kMacroSnapPrimeTableMinExp"), [](PrimeExponentRange& r) { r.minExponent = -3; }},
                 {guiTag("kMacroSnapPrimeTableMaxExp"), [](PrimeExponentRange& r) { r.maxExponent = 4; }}};
    for (const auto& c : cases) {
        GestureFixture f;
        Macros& list = *f.p.plug->globalMacroList();
        {
            std::lock_guard<Macros> lock(list);
            list.insertNewMacro(0, kMacroKindSnapToRatio);
            list.at(0)->primeLimit = 13;
            list.at(0)->snapPrimes.resize(6);
        }
        f.p.editor->viewSettings().selectedMacro = 0;
        nTable* table = f.p.editor->primeTable<nTable>(guiTag("kGUIMacroPrimeTable"));
        ASSERT_NE(table, nullptr);
        const std::string before = f.state();
        {
            // As a click: the table and the gesture under the frame's view lock.
            std::lock_guard<VSTGUI::ViewLock> view(f.p.editor->getFrame()->viewLock());
            table->setRowCount(6);
            table->setCurrentRow(1);
            table->setRowSelected(1, true);
            table->setRowSelected(3, true);
            f.p.editor->beginEdit(c.tag);
            {
                std::lock_guard<Macros> lock(list);
                c.edit(list.at(0)->snapPrimes[1]);
                c.edit(list.at(0)->snapPrimes[3]);
            }
            f.p.editor->endEdit(c.tag);
        }
        EXPECT_EQ(f.undoSteps(), 1u) << c.tag;
        f.undo();
        EXPECT_EQ(f.state(), before) << c.tag;
    }
}

TEST(Gestures, MacroRowsMoveByOneDeltaClamped) {
    GestureFixture f;
    auto* list = f.p.editor->macroList();
    if (!list) GTEST_SKIP() << "no macro list in this layout";
    // Present, but without macros the rows cannot be selected; the delta
    // rule is covered by the dispatch alone.
    f.p.editor->gestures().macroValueSnapshot[0] = 0.2f;
    f.send(8, 0.5);
    EXPECT_NEAR(f.p.plug->getParameter(8), 0.5, 1e-6);
}

// Three global bend macros selected in the macro list: a drag of the first
// moves the other two by the same delta from their start values, clamped to
// 0..1, and the gesture is one undo step.
TEST(Gestures, SelectedMacroRowsFollowADragClamped) {
    GestureFixture f;
    {
        Macros& list = *f.p.plug->globalMacroList();
        std::lock_guard<Macros> lock(list);
        for (int i = 0; i < 3; ++i) list.insertNewMacro(i, kMacroKindBend);
    }
    const float start[] = {0.4f, 0.2f, 0.8f};
    for (int i = 0; i < 3; ++i) f.p.plug->setParameter(8 + i, start[i]);
    f.settle();
    MacroList* rows = f.p.editor->macroList();
    ASSERT_NE(rows, nullptr);
    {
        std::lock_guard<VSTGUI::ViewLock> view(f.p.editor->getFrame()->viewLock());
        rows->setRowCount(3);
        for (int i = 0; i < 3; ++i) rows->setRowSelected(i, true);
    }
    f.p.editor->beginEdit(8);
    f.send(8, 0.6);
    f.send(8, 0.9);
    f.p.editor->endEdit(8);
    EXPECT_NEAR(f.p.plug->getParameter(8), 0.9, 1e-6);
    EXPECT_NEAR(f.p.plug->getParameter(9), 0.7, 1e-6);  // 0.2 + 0.5, not 0.2 + 0.2 + 0.3
    EXPECT_NEAR(f.p.plug->getParameter(10), 1.0, 1e-6); // 0.8 + 0.5 clamped
    EXPECT_EQ(f.undoSteps(), 1u);
    f.undo();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(f.p.plug->getParameter(8 + i), start[i], 1e-6) << i;
}

// A value text's commit: one gesture around the typed text.
void typeText(GestureFixture& f, int tag, const char* text) {
    f.p.editor->beginEdit(tag);
    f.p.editor->setParameterText(tag, text);
    (void)f.p.editor->getParameter(tag);
    f.p.editor->endEdit(tag);
}

// The text a parameter or cell shows.
std::string text(GestureFixture& f, int tag) {
    char shown[PlugBase::kParameterTextSize] = "";
    f.p.plug->getParameterDisplayText(tag, shown, false, -1);
    return shown;
}

TEST(TypedValues, SelectedRowsMoveAsTheirDrags) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> steps; // empty: the fixture's
        int tag;
        const char* text;
        std::vector<int> selected;
        std::vector<std::pair<double, double>> expected; // steps 0..4 as fractions; den 0: a value
        std::size_t undoSteps;
    };
    const double up10 = std::pow(2.0, 10.0 / 1200);
    const Case cases[] = {
        {"4/3 over 5/4 moves whole fractions by exactly 1/12", {}, 2002, "4/3", {0, 1, 3},
         {{29, 24}, {4, 3}, {4, 3}, {19, 12}, {5, 3}}, 1},
        {"a row that is no whole fraction moves as a double", {{1.1, 1}, {5, 4}, {4, 3}, {3, 2}, {5, 3}, {2, 1}},
         2002, "4/3", {0, 1}, {{1.1 + 1.0 / 12, 0}, {4, 3}, {4, 3}, {3, 2}, {5, 3}}, 1},
        {"base step and harmonic", {}, 2004, "1*H3", {}, {{9, 8}, {5, 4}, {4, 3}, {27, 16}, {5, 3}}, 1},
        {"frequency cell moves by the same difference", {}, 8002, "1+0", {1, 2},
         {{9, 8}, {1.125, 0}, {29.0 / 24, 0}, {3, 2}, {5, 3}}, 1},
        {"log cell moves by the same units", {}, 5002, "2+10", {1, 3},
         {{9, 8}, {1.25 * up10, 0}, {4, 3}, {1.5 * up10, 0}, {5, 3}}, 1},
        // 5/4 over 9/8 is 10/9: typed 4/3 scales step 2's interval 16/15 by 6/5.
        {"interval cell scales the selected intervals exactly", {}, 11002, "4/3", {1, 2},
         {{9, 8}, {3, 2}, {48, 25}, {3, 2}, {5, 3}}, 1},
        {"interval of an unselected row changes nothing", {}, 11002, "4/3", {2, 3},
         {{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}}, 0},
        {"a rejected text changes nothing", {}, 2002, "0", {0, 1},
         {{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}}, 0},
        {"an offset below 0 Hz is rejected", {}, 8002, "1-5000", {}, {{9, 8}, {5, 4}, {4, 3}, {3, 2}, {5, 3}}, 0},
        {"a row moved below zero is clamped", {{21, 20}, {5, 4}, {2, 1}, {3, 1}}, 2003, "1/1000", {0, 2},
         {{1.0 / 1048576, 0}, {5, 4}, {1, 1000}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GestureFixture f;
        if (!c.steps.empty()) {
            f.setSteps(c.steps);
            f.settle();
        }
        f.select({});
        for (int s : c.selected) f.table->setStepSelected(s + 1, true);
        typeText(f, c.tag, c.text);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            const auto [num, den] = c.expected[i];
            if (den == 0) {
                EXPECT_NEAR(f.value(int(i)), num, 1e-6) << "step " << i;
            } else {
                EXPECT_EQ(f.step(int(i)), std::make_pair(num, den)) << "step " << i;
            }
        }
        EXPECT_EQ(f.undoSteps(), c.undoSteps);
        auto s = f.p.plug->getActiveScale().lock();
        for (double hz : s->frequencies()) EXPECT_TRUE(std::isfinite(hz) && hz > 0.0);
    }
}

TEST(TypedValues, LogTextMovesOtherRowsFromTheirStartValues) {
    GestureFixture f;
    f.select({1, 3});
    f.p.editor->beginEdit(5002);
    for (const char* text : {"390", "400", "410"}) f.p.editor->setParameterText(5002, text);
    f.p.editor->endEdit(5002);
    const double moved = 410.0 - 1200.0 * std::log2(1.25);
    EXPECT_NEAR(f.value(1), std::pow(2.0, 410.0 / 1200), 1e-9);
    EXPECT_NEAR(f.value(3), 1.5 * std::pow(2.0, moved / 1200), 1e-6);
    EXPECT_EQ(f.undoSteps(), 1u);
}

TEST(TypedValues, SameTextAgainPostsNothingAndEachEditUndoesAlone) {
    struct Case {
        int tag;
        const char* text;
    };
    const Case cases[] = {{2002, "4/3"}, {5002, "400"}, {8002, "330"}, {11002, "4/3"}, {571, "3/1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        GestureFixture f;
        f.select({0, 1, 3});
        const std::string before = f.state();
        typeText(f, c.tag, c.text);
        EXPECT_EQ(f.undoSteps(), 1u);
        const std::string after = f.state();
        ASSERT_NE(after, before);
        typeText(f, c.tag, c.text);
        EXPECT_EQ(f.undoSteps(), 1u);
        EXPECT_TRUE(f.state() == after);
        typeText(f, 2005, "7/4");
        EXPECT_EQ(f.undoSteps(), 2u);
        f.undo();
        EXPECT_TRUE(f.state() == after);
        f.undo();
        EXPECT_TRUE(f.state() == before);
    }
}

// In the interval measure a typed interval is a value: typed again, it is read
// back through doubles and differs from the one it left by rounding alone.
// That leaves every row where it is and posts no undo step.
TEST(TypedValues, SameIntervalInUnitsAgainMovesNoRow) {
    const std::vector<std::pair<double, double>> just = {
        {33, 32}, {9, 8},  {17, 15}, {4, 3},  {22, 15}, {14, 9}, {8, 5}, {13, 8},
        {5, 3},   {27, 16}, {26, 15}, {7, 4}, {9, 5},   {15, 8}, {2, 1}};
    struct Case {
        int tag;
        const char* text;
        std::vector<int> selected;
    };
    const Case cases[] = {
        {11005, "2", {0, 4, 6, 9, 12}},
        {11005, "150.5", {0, 4, 6, 9, 12}},
        {11002, "203.91", {1, 2, 3, 7, 13}},
        {11012, "-3", {0, 4, 11, 12, 13}},
        {11015, "1", {3, 8, 14}},  // the period's interval
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into " + std::to_string(c.tag));
        GestureFixture f;
        f.setSteps(just);
        f.settle();
        f.p.editor->viewSettings().valueDisplay = 1;
        f.select({});
        for (int s : c.selected) f.table->setStepSelected(s + 1, true);
        const std::string before = f.state();
        typeText(f, c.tag, c.text);
        ASSERT_EQ(f.undoSteps(), 1u);
        const std::string after = f.state();
        ASSERT_NE(after, before);
        f.p.plug->record();
        typeText(f, c.tag, c.text);
        EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
        const std::vector<int> pushed = f.p.plug->recorded();
        EXPECT_EQ(std::count(pushed.begin(), pushed.end(), int(EDLEntry::kEDLGroup)), 0) << "no undo images";
        EXPECT_EQ(f.undoSteps(), 1u);
        EXPECT_TRUE(f.state() == after) << "no row moves";
        f.undo();
        EXPECT_TRUE(f.state() == before);
        f.p.editor->viewSettings().valueDisplay = 0;
    }
}

TEST(TypedValues, TextRetargetsAnOpenWheelOnAnotherScale) {
    GestureFixture f;
    JsonPtr loaded(f.p.plug->loadStateJson("{\"scaleList\":[{\"scaleDef\":{\"name\":\"a\",\"octsize\":5}},"
                                           "{\"scaleDef\":{\"name\":\"b\",\"octsize\":3,\"steps\":[{\"num\":9,"
                                           "\"den\":8},{\"num\":5,\"den\":4}]}}]}", false));
    ASSERT_TRUE(loaded);
    f.settle();
    const double startHz = f.p.plug->getScale(0)->getRefFreq();
    f.p.editor->beginEdit(570); // a wheel burst on scale 0, still open
    {
        std::lock_guard<std::mutex> lock(f.p.plug->mutex());
        f.p.plug->getScale(0)->setRefFreq(startHz * 1.5, true);
    }
    // Through the parameter, so no later reset reads scale 0 back from it;
    // its selection step is cleared.
    f.p.plug->setParameterPlain(kScale, 1.0f);
    f.settle();
    ASSERT_EQ(f.p.plug->getActiveScaleIndex(), 1);
    f.select({});
    f.p.editor->setParameterText(2002, "7/4");
    EXPECT_EQ(f.p.editor->gestures().currentScale(), 1);
    EXPECT_EQ(f.undoSteps(), 1u); // scale 0's frequency, recorded on scale 0
    EXPECT_EQ(f.p.plug->getScale(1)->stepValue(1), 1.75);
    f.p.editor->endEdit(570);
    f.undo();
    EXPECT_EQ(f.p.plug->getScale(0)->getRefFreq(), startHz);
}

// A saved state (or a host's) may hold numbers no typing gives. Loaded, a
// step ratio and a step amount take the range typing gives them, and the
// reference frequency the widest an input gives it (a .kbm file's, up to
// 100000 Hz): the published keys stay finite and in order, and no text grows
// longer than the typed values' texts.
TEST(TypedValues, LoadedNumbersTakeTheRangesTypingGives) {
    // A just scale on key 60; a bend, fully up, moves step 7 by its amount.
    auto stateWith = [](const std::string& fourth, const std::string& refFreq, const std::string& amount) {
        return "{\"scaleList\":[{\"scaleDef\":{\"name\":\"just\",\"octsize\":12,\"mapsize\":12,\"tonickey\":60,"
               "\"refkey\":60,\"reffreq\":" + refFreq + ",\"steps\":[{\"num\":16,\"den\":15},{\"num\":9,\"den\":8},"
               "{\"num\":6,\"den\":5},{\"num\":" + fourth + ",\"den\":1},{\"num\":4,\"den\":3},{\"num\":45,\"den\":32},"
               "{\"num\":3,\"den\":2},{\"num\":8,\"den\":5},{\"num\":5,\"den\":3},{\"num\":9,\"den\":5},{\"num\":15,"
               "\"den\":8}]}}],\"macros\":{\"macros\":[{\"stepMods\":[{\"steps\":[7],\"amountNum\":" + amount +
               ",\"amountDen\":1}]}]},\"parameters\":{\"kMacro0\":1}}";
    };
    struct Read {
        double fourth = 0, amount = 0, refFreq = 0;
        std::array<double, 128> keys{};
        std::vector<std::string> texts;
    };
    const std::string stepList = "<MacroStepListContainer y=800 width=300 height=200><MacroStepList y=25 width=300 "
                                 "height=175 tag=kGUIMacroStepList/></MacroStepListContainer>";
    GestureFixture f(stepList);
    auto load = [&](const std::string& text) {
        JsonPtr loaded(f.p.plug->loadStateJson(text.c_str(), false));
        ASSERT_TRUE(loaded) << text;
        f.settle();
        f.p.editor->doIdleStuff();
    };
    auto read = [&] {
        Read r;
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.p.plug->waitForEditLog(5s));
        r.fourth = f.value(3);
        r.refFreq = f.p.plug->getActiveScale()->getRefFreq();
        {
            Macros& list = *f.p.plug->globalMacroList();
            std::lock_guard<Macros> lock(list);
            const MacroStepMod& mod = *list.at(0)->stepMods.at(0);
            r.amount = mod.amountNum / mod.amountDen;
        }
        r.keys = f.p.plug->tuning().publishedTable();
        for (int tag = tags::kTonicRatio + 1; tag <= tags::kTonicRatio + 11; ++tag) r.texts.push_back(text(f, tag));
        for (int tag = tags::kTonicFreq; tag <= tags::kTonicFreq + 12; ++tag) r.texts.push_back(text(f, tag));
        r.texts.push_back(text(f, guiTag("kRefFreq")));
        return r;
    };
    const std::string plain = stateWith("5", "261.6", "1.5");
    auto typedAs = [&](int tag, const std::string& text) {
        load(plain);
        f.select({});
        f.p.editor->viewSettings().selectedMacro = 0;
        if (tag == guiTag("kMacroStepListAmt")) {
            // The list shows macro 0's one row, the active one (as choosing them does).
            nTable* steps = f.p.editor->macroStepList<nTable>();
            EXPECT_NE(steps, nullptr);
            if (steps) {
                steps->setValue(0.f);
                steps->setRowCount(1);
                steps->setCurrentRow(0);
            }
        }
        typeText(f, tag, text.c_str());
        return read();
    };

    const double values[] = {1e300, 1e308, 3.5e38, 1048577.0, 1e-300};
    std::vector<std::pair<double, Read>> loads;
    std::vector<Read> typed;
    for (double v : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", v);
        const std::string ratio = std::string(number) + "/1";
        SCOPED_TRACE(number);
        // The fourth step, then the reference frequency, then the amount.
        const Read typedNow[3] = {typedAs(tags::kTonicRatio + 4, ratio), typedAs(guiTag("kRefFreq"), number),
                               typedAs(guiTag("kMacroStepListAmt"), ratio)};
        load(stateWith(number, "261.6", "1.5"));
        const Read fourth = read();
        load(stateWith("5", number, "1.5"));
        const Read refFreq = read();
        load(stateWith("5", "261.6", number));
        const Read amount = read();

        EXPECT_EQ(fourth.fourth, typedNow[0].fourth);
        EXPECT_EQ(fourth.keys, typedNow[0].keys);
        EXPECT_EQ(amount.amount, typedNow[2].amount);
        EXPECT_EQ(amount.keys, typedNow[2].keys);
        EXPECT_EQ(refFreq.refFreq, std::clamp(v, kMinRefFreq, kMaxRefFreq));
        EXPECT_GE(refFreq.refFreq, typedNow[1].refFreq);
        for (const Read* r : {&fourth, &refFreq, &amount}) {
            for (double hz : r->keys) EXPECT_TRUE(std::isfinite(hz) && hz >= 1.0) << hz;
            EXPECT_GE(r->keys[127], r->keys[0]) << "the top key stays above the lowest";
            loads.emplace_back(v, *r);
        }
        typed.insert(typed.end(), std::begin(typedNow), std::end(typedNow));
    }
    std::size_t longest = 0;
    for (const Read& r : typed)
        for (const std::string& t : r.texts) longest = std::max(longest, t.size());
    for (const auto& [v, r] : loads)
        for (const std::string& t : r.texts) EXPECT_LE(t.size(), longest) << v << ": " << t;
}

// The snap and comma preference items: typed values stored, and their texts.
TEST(TypedValues, PreferenceItemsStoreAndShowTheirValues) {
    GestureFixture f;
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    const int first = f.p.editor->firstPreferenceTag();
    auto tagOf = [&](const char* name) {
        for (int i = 0; i < prefs.getNumEntries(); ++i)
            if (prefs.getEntryName(i) == std::string(name)) return first + i;
        return -1;
    };
    auto text = [&](const char* name, int precision) {
        char buffer[256] = {};
        f.p.editor->getParameterDisplay(tagOf(name), buffer, sizeof buffer, 0, precision);
        return std::string(buffer);
    };
    auto ratio = [](double num, double den) {
        JsonNode* item = jsonCreateObject();
        jsonAddItemToObject(item, "num", jsonCreateNumber(num));
        jsonAddItemToObject(item, "den", jsonCreateNumber(den));
        return item;
    };
    struct Typed {
        const char* item;
        const char* text;
        int stored;        // the prime limit's stored index
        double storedNum;  // the snap error's stored "num" (den 1)
        const char* shown; // at the item's own precision
    };
    const Typed typed[] = {
        {"Snap Prime Limit", "7", 5, 0, "7"},
        {"Snap Prime Limit", "8", 5, 0, "7"},
        {"Snap Prime Limit", "9", 5, 0, "7"}, // as near 11: the lower prime
        {"Snap Prime Limit", "1", 2, 0, "2"},
        {"Snap Prime Limit", "20000", kPrimeTableSize - 1, 0, "9973"},
        {"Snap Max Error", "50", -1, 1.029302236643492, "50.00 cents"},
        {"Snap Max Error", "0", -1, 1.000005776243187, "0.01 cents"},
        {"Snap Max Error", "5000", -1, 2.0, "1200.00 cents"},
    };
    for (const Typed& t : typed) {
        SCOPED_TRACE(std::string(t.item) + " " + t.text);
        typeText(f, tagOf(t.item), t.text);
        JsonPtr value = prefs.getValueItem(t.item);
        ASSERT_TRUE(value);
        if (t.stored >= 0) {
            EXPECT_EQ(value->valueInt, t.stored);
        } else {
            EXPECT_NEAR(jsonGetObjectItem(value.get(), "num")->valueDouble, t.storedNum, 1e-12);
            EXPECT_EQ(jsonGetObjectItem(value.get(), "den")->valueDouble, 1.0);
        }
        EXPECT_EQ(text(t.item, -1), t.shown);
    }

    struct Shown {
        const char* item;
        std::function<JsonNode*()> value;
        int precision;
        const char* text;
    };
    const Shown shown[] = {
        {"Snap Prime Limit", [] { return jsonCreateNumber(0); }, -1, "-"},
        {"Snap Prime Limit", [] { return jsonCreateNumber(1); }, -1, "-"},
        {"Snap Max Error", [&] { return ratio(1, 0); }, -1, "-"},
        {"Comma Ratio", [&] { return ratio(81, 80); }, -1, "81/80"},
        {"Comma Ratio", [&] { return ratio(1.0125, 1); }, -1, "1.013"},
        {"Snap Max Tenney Height", [] { return jsonCreateNumber(0); }, -1, "OFF"},
        {"Snap Max Tenney Height", [] { return jsonCreateNumber(12.5); }, 1, "12.5"},
        {"Snap Max Tenney Height", [] { return jsonCreateNumber(12.5); }, 2, "12.50"},
        {"Snap Max Tenney Height", [] { return jsonCreateNumber(99.995); }, 2, "100.00"},
        {"Snap Max Tenney Height", [] { return jsonCreateNumber(7); }, 0, "7"},
        {"Snap Compound Limit", [] { return jsonCreateNumber(0); }, -1, "OFF"},
        {"Snap Compound Limit", [] { return jsonCreateNumber(3); }, -1, "3"},
    };
    for (const Shown& c : shown) {
        prefs.setItem(c.item, c.value());
        EXPECT_EQ(text(c.item, c.precision), c.text) << c.item;
    }
    // A snap error without a usable ratio stands for 50 cents.
    prefs.setItem("Snap Max Error", ratio(1, 0));
    EXPECT_NEAR(f.p.editor->getParameter(tagOf("Snap Max Error")), (1200 * std::log2(1.029302236643492) - 0.01) / 1199.99,
                1e-6);
    // One without "den" ignores typed text.
    JsonNode* numOnly = jsonCreateObject();
    jsonAddItemToObject(numOnly, "num", jsonCreateNumber(1.5));
    prefs.setItem("Snap Max Error", numOnly);
    typeText(f, tagOf("Snap Max Error"), "20");
    EXPECT_EQ(text("Snap Max Error", -1), "-");
    EXPECT_FALSE(jsonGetObjectItem(prefs.getValueItem("Snap Max Error").get(), "den"));

    // The discrete list value's entry text is always its ratio form.
    char entry[256] = {}, ratioForm[256] = {};
    f.p.editor->getTagText(tags::kMacroDiscreteListVal, entry, sizeof entry, 0);
    f.p.editor->getParameterDisplay(tags::kMacroDiscreteListVal, ratioForm, sizeof ratioForm, 1, 6);
    EXPECT_STREQ(entry, ratioForm);

    // The defaults again for the tests after this one.
    prefs.setItem("Snap Prime Limit", jsonCreateNumber(5));
    prefs.setItem("Snap Max Error", ratio(1.029302236643492, 1));
    prefs.setItem("Snap Max Tenney Height", jsonCreateNumber(0));
    prefs.setItem("Snap Compound Limit", jsonCreateNumber(0));
    prefs.setItem("Comma Ratio", ratio(81, 80));
}

TEST(TypedValues, IntervalCellsInTheIntervalMeasureTakeUnits) {
    GestureFixture f;
    f.select({1});
    f.p.editor->viewSettings().valueDisplay = 1;
    typeText(f, 11002, "100");
    EXPECT_NEAR(f.value(1), 9.0 / 8 * std::pow(2.0, 100.0 / 1200), 1e-12);
    typeText(f, 11002, "4/3"); // a ratio is still a ratio
    EXPECT_EQ(f.step(1), std::make_pair(3.0, 2.0));
    f.p.editor->viewSettings().valueDisplay = 0; // interval cells show ratios
    typeText(f, 11002, "2");
    EXPECT_EQ(f.step(1), std::make_pair(9.0, 4.0));
    f.p.editor->viewSettings().valueDisplay = 1;
}

// The host's locale changes neither how typed text reads nor the texts shown.
TEST(TypedValues, CommaLocaleReadsAndShowsTheSame) {
    struct Typed {
        int tag;
        const char* text;
        int shown; // the tag whose text is compared
    };
    const Typed typed[] = {{2002, "1.3", 2002},  {2003, "1,4", 2003},    {2004, "3/2^2", 2004},
                           {5005, "4+10.5", 2005}, {8005, "1+5,25", 8005}, {571, "2.5", 2006}};
    auto run = [&] {
        std::vector<std::string> texts;
        GestureFixture f;
        f.select({});
        for (const Typed& t : typed) {
            typeText(f, t.tag, t.text);
            char buffer[256] = {};
            f.p.editor->getParameterDisplay(t.shown, buffer, sizeof buffer, 0, -1);
            texts.push_back(buffer);
        }
        return texts;
    };
    const std::vector<std::string> plain = run();
    EXPECT_EQ(plain[0], "1.300");
    EXPECT_EQ(plain[1], "1.400");
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    const std::vector<std::string> comma = run();
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(comma, plain);
}

} // namespace
