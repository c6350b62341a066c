// The idle tick on a processing object with its editor on a headless frame:
// the drain of the message queue by kind, the refresh flags worked off once
// per tick, and the error page's idle that still frees what the engine hands
// over.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "platform/gui/FrameBackend.h"
#include "platform/gui/opengl/EglHeadless.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "Libraries/Widgets/DualTexts.h"
#include "tuning-source/editor/EditorIdle.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "tuning-source/model/ScaleStats.h"
#include "Libraries/Widgets/KickButtons.h"
#include "tuning-source/generators/CreatorParam.h"
#include "tuning-source/views/ExportLocationTable.h"
#include "tuning-source/views/GraphTooltip.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/LineGraph.h"
#include "tuning-source/views/TuningTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "Libraries/Widgets/nOptionMenu.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/editor/MessageHandlers.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

using namespace zirade;
using plugedtest::EditedPlug;
using plugedtest::StubLibrary;

namespace {

using IdleEd = PlugEd;

struct CountedEntry : EDLEntry {
    CountedEntry() : EDLEntry(EDLKind::kEditorNoEffect, 0) {}
    ~CountedEntry() override { ++destroyed; }
    static inline int destroyed = 0;
};

int countFlag(const EditorIdle::TickRecord& t, const char* name) {
    return static_cast<int>(std::count_if(t.flagsCleared.begin(), t.flagsCleared.end(),
                                          [name](const char* f) { return std::strcmp(f, name) == 0; }));
}

// The registered master (through the stand-in library), open, its edit-log
// worker stopped so that only the test's messages arrive, and the ticks done
// that take the opening's messages and the first sort-indicator update.
struct MasterFixture {
    MasterFixture() : stub(STUB_LIBRARY_IPC) {
        stub.set(false, true, false);
        p = std::make_unique<EditedPlug<IdleEd>>(STUB_LIBRARY_IPC);
        p->openHeadless();
        p->plug->stopWorker();
        tick();
        tick();
    }
    void tick() {
        p->clock.advance(40);
        p->editor->doIdleStuff();
    }
    void post(EDLEntryPtr e) { ASSERT_TRUE(p->plug->postToEditor(e)); }
    const EditorIdle::TickRecord& last() const { return p->editor->idlePart().lastTick(); }

    StubLibrary stub;
    std::unique_ptr<EditedPlug<IdleEd>> p;
};

} // namespace

TEST(EditorIdle, StatisticsIndicatorAfterAQuarterSecond) {
    const uint64_t start = 5000;
    EXPECT_FALSE(EditorIdle::statisticsIndicatorOn(start, start + 250));
    EXPECT_TRUE(EditorIdle::statisticsIndicatorOn(start, start + 251));
    EXPECT_FALSE(EditorIdle::statisticsIndicatorOn(0, 100000)); // no calculation

    // Through the idle tick on the frame's clock: the engine's notice that a
    // calculation started, one tick that takes it, then the tick `after` ms
    // later shows the indicator.
    MasterFixture f;
    const int indicator = guiTag("kCalculatingStats");
    const struct {
        bool busy;
        uint64_t after;
        float shown;
    } cases[] = {{false, 1000, 0.0f}, {true, 0, 0.0f}, {true, 250, 0.0f}, {true, 251, 1.0f}, {true, 5000, 1.0f}};
    auto waitBusy = [&](bool busy) {
        for (int i = 0; i < 30000 && f.p->plug->readouts().isStatisticsBusy() != busy; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return f.p->plug->readouts().isStatisticsBusy() == busy;
    };
    ASSERT_TRUE(waitBusy(false)); // the opening's own calculation, if any
    bool calculating = false;
    for (const auto& c : cases) {
        if (c.busy && !calculating) {
            // A long calculation, cancelled once it runs: the engine never
            // hears it end and stays busy for the rest of the test.
            ScaleStats& stats = f.p->plug->scaleStatistics();
            auto slow = std::make_unique<StatsJob>();
            for (int i = 1; i < 2000; ++i)
                slow->steps.push_back(Ratio(std::pow(2.0, (i + std::fmod(i * 0.618, 1.0)) / 2001.0), 1));
            stats.postJob(std::move(slow));
            waitBusy(true);
            stats.stop();
            ASSERT_TRUE(f.p->plug->readouts().isStatisticsBusy()) << "the calculation never started, or ended before its cancel";
            calculating = true;
        }
        f.post(makeEDLEntry(EDLKind::kEditorRefresh, 0));
        f.tick();
        f.p->clock.advance(c.after);
        f.p->editor->doIdleStuff();
        EXPECT_EQ(f.p->editor->cachedValue(indicator), c.shown) << (c.busy ? "calculating, " : "idle, ") << c.after
                                                                << " ms after the notice";
    }
}

TEST(EditorIdle, LearnTargetBlinksItsRow) {
    const struct {
        int target;
        uint64_t ms;
        int row;
    } cases[] = {{300, 0, -1}, {300, 499, -1}, {300, 500, 8}, {300, 999, 8}, {300, 1000, -1}, {300, 1500, 8},
                 {17, 500, 17}, {-1, 500, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(EditorIdle::learnBlinkRow(c.target, c.ms), c.row) << c.target << " at " << c.ms;
}

// Requests from several threads between two ticks cost one piece of work each.
TEST(EditorIdle, RefreshFlagsWorkOnceWhateverTheRequests) {
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    std::thread a([&] {
        for (int i = 0; i < 100; ++i) ed.markTableCellsDirty();
    });
    for (int i = 0; i < 100; ++i)
        ed.refreshFlags().macroControlsDirty.tryLock();
    a.join();
    f.tick();
    // The macro controls' re-show asks for the cells again: done in the same tick.
    const std::vector<std::string> want = {"macro controls dirty", "table cells dirty"};
    EXPECT_EQ(std::vector<std::string>(f.last().flagsCleared.begin(), f.last().flagsCleared.end()), want);
    f.tick();
    EXPECT_TRUE(f.last().flagsCleared.empty());
}

// A window that cannot be seen: each tick still takes the engine's messages
// (and frees them), but leaves the views and the refresh flags alone; the
// first tick once it shows again works them off.
TEST(EditorIdle, HiddenWindowTakesMessagesAndLeavesTheViews) {
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    auto* backend = dynamic_cast<VSTGUI::HeadlessBackend*>(&ed.getFrame()->getBackend());
    ASSERT_NE(backend, nullptr);
    backend->viewable = false;
    const int hidden = ed.idlePart().hiddenTicks();
    const int destroyed = CountedEntry::destroyed;
    ed.markTableCellsDirty();
    for (int i = 0; i < 3; ++i) {
        f.post(EDLEntryPtr(new CountedEntry));
        f.tick();
        EXPECT_EQ(f.last().messages, 1) << i;
        EXPECT_TRUE(f.last().flagsCleared.empty()) << i;
    }
    EXPECT_EQ(CountedEntry::destroyed - destroyed, 3);
    EXPECT_EQ(ed.idlePart().hiddenTicks() - hidden, 3);
    backend->viewable = true;
    f.tick();
    EXPECT_EQ(countFlag(f.last(), "table cells dirty"), 1);
    EXPECT_EQ(ed.idlePart().hiddenTicks() - hidden, 3);
}

// With the error page open the engine still forwards every applied entry and
// releases scales: two ticks destroy them all.
TEST(EditorIdle, ErrorPageFreesMessagesAndReleasedScales) {
    StubLibrary stub(STUB_LIBRARY_IPC);
    stub.set(true, false, false); // another instance is the master
    EditedPlug<IdleEd> p(STUB_LIBRARY_IPC);
    p.openHeadless();
    ASSERT_FALSE(p.plug->isRegisteredMaster());
    ASSERT_FALSE(p.editor->isClosed());
    std::vector<std::weak_ptr<Scale>> released;
    for (int i = 0; i < 50; ++i) {
        auto s = std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr);
        released.push_back(s);
        p.plug->scaleList().pushRemoved(ScaleRef(std::move(s)));
    }
    CountedEntry::destroyed = 0;
    for (int i = 0; i < 1000; ++i) {
        EDLEntryPtr e = std::make_unique<CountedEntry>();
        ASSERT_TRUE(p.plug->postToEditor(e));
    }
    for (int t = 0; t < 2; ++t) {
        p.clock.advance(40);
        p.editor->doIdleStuff();
    }
    EXPECT_EQ(CountedEntry::destroyed, 1000);
    EXPECT_EQ(p.plug->takeEditorEntry(), nullptr);
    EXPECT_EQ(p.plug->scaleList().removedCount(), 0);
    EXPECT_TRUE(std::all_of(released.begin(), released.end(), [](const auto& w) { return w.expired(); }));
}

// Macros the engine hands over by a deferred clear, of the global list or of
// any scale, are freed by the next tick; a tick with none frees nothing.
TEST(EditorIdle, TickFreesTheMacrosHandedOver) {
    MasterFixture f;
    Plug& plug = *f.p->plug;
    ASSERT_TRUE(plug.isRegisteredMaster());
    plug.insertScale(plug.getNumScales(), plug.edits().newScale()); // the worker is stopped
    ASSERT_GE(plug.getNumScales(), 2);
    const struct {
        bool global;
        int scale; // -1: none
    } cases[] = {{true, -1}, {false, 1}, {true, 0}, {false, -1}};
    for (const auto& c : cases) {
        std::vector<Macros*> lists;
        if (c.global)
            lists.push_back(&plug.getGlobalMacros());
        if (c.scale >= 0)
            lists.push_back(&plug.getScale(c.scale).lock()->macros);
        for (Macros* list : lists) {
            list->insertNewMacro(0, kMacroKindBend);
            list->clear(true);
            ASSERT_EQ(list->deferredCount(), 1);
        }
        f.tick();
        EXPECT_EQ(plug.getGlobalMacros().deferredCount(), 0) << c.global << " " << c.scale;
        for (int i = 0; i < plug.getNumScales(); ++i)
            EXPECT_EQ(plug.getScale(i).lock()->macros.deferredCount(), 0) << c.global << " " << c.scale << " scale " << i;
    }
}

// Ten ratio entries and their tuning updates in one tick on the graph page:
// ten cell values, ten recompute commands, one refresh of the table rows.
TEST(EditorIdle, TenRatioEntriesRefreshTheRowsOnce) {
    MasterFixture f;
    ASSERT_TRUE(f.p->plug->isRegisteredMaster());
    f.p->editor->viewSettings().uiPage = 2;
    const int active = f.p->plug->getActiveScaleIndex();
    for (int i = 0; i < 10; ++i) {
        f.post(std::make_unique<RatioEDLEntry>(active, 1.0, 1.0, 1, i));
        f.post(makeEDLEntry(EDLKind::kTuningUpdate, 0));
    }
    f.tick();
    EXPECT_EQ(f.last().messages, 20);
    ASSERT_EQ(f.last().commands.size(), 10u);
    ScaleRef scale = f.p->plug->getActiveScale();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(f.last().commands[i].step, i + 1);
        EXPECT_EQ(f.last().commands[i].kind, RefreshQueue::kRecompute);
        EXPECT_FLOAT_EQ(f.p->editor->cachedValue(2001 + i), static_cast<float>(scale->stepNormalized(i)));
    }
    EXPECT_EQ(countFlag(f.last(), "table rows refresh"), 1);
    f.tick();
    EXPECT_EQ(countFlag(f.last(), "table rows refresh"), 0);
}

// One row per kind: the message, then what the tick worked off.
TEST(EditorIdle, MessagesByKind) {
    struct Row {
        const char* name;
        std::function<EDLEntryPtr(int active)> make;
        std::vector<const char*> flags;
        std::vector<RefreshCommand> commands; // on the graph page
    };
    const int other = 1000; // no scale of the list
    const std::vector<Row> rows = {
        {"map of the active scale", [](int a) { return std::make_unique<MapEDLEntry>(a, -1, -1, 1); },
         {"table cells dirty"}, {{-1, -1, RefreshQueue::kReevaluate}}},
        {"map of another scale", [&](int) { return std::make_unique<MapEDLEntry>(other, -1, -1, 1); }, {}, {}},
        {"steps of another scale", [&](int) { return std::make_unique<StepsEDLEntry>(other, 7, 1); }, {}, {}},
        {"steps of the active scale", [](int a) { return std::make_unique<StepsEDLEntry>(a, 7, 1); },
         {"table rows reset"}, {{-1, -1, RefreshQueue::kReevaluate}}},
        {"period", [](int a) { return std::make_unique<PeriodEDLEntry>(a, 2.0, 1.0, 1); },
         {"table cells dirty"}, {{RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRecompute}}},
        {"tuning update", [](int) { return makeEDLEntry(EDLKind::kFullTuningUpdate, 0); },
         {"table rows refresh"}, {{RefreshQueue::kAllHarmonics, -1, RefreshQueue::kReevaluate}}},
        {"harmonics shown for step 4", [](int a) { return std::make_unique<HarmonicStepEDLEntry>(a, 4, 1); },
         {}, {{-1, 4, RefreshQueue::kShow}}},
        {"harmonics of a step beyond the scale", [](int a) { return std::make_unique<HarmonicStepEDLEntry>(a, 5000, 0); },
         {}, {{RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild}}},
        {"leave the generator, keep", [](int a) {
             return std::make_unique<ScaleCreatorEDLEntry>(ScaleCreatorEDLEntry::kExitScaleCreatorOk, a, 0, 0.0, 0.0, 1);
         // The relayout it asks for rebuilds the records again on the graph page.
         }, {"table rows reset"}, {{RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild},
                                   {RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuild}}},
        {"reload", [](int) { return makeEDLEntry(EDLKind::kViewSettingsLoaded, 0); },
         {"table rows reset keeping scroll"}, {}},
        {"active scale chosen", [](int a) {
             auto e = std::make_unique<ScaleEDLEntry>(a, ScaleEDLEntry::kActive);
             e->update = 1;
             return e;
         }, {"table rows reset keeping scroll"}, {{RefreshQueue::kAllHarmonics, -1, RefreshQueue::kRebuildWithoutSelection}}},
        {"a kind that changes nothing", [](int) { return makeEDLEntry(EDLKind::kGraphUpdate, 0); }, {}, {}},
    };
    MasterFixture f;
    f.p->editor->viewSettings().uiPage = 2;
    const int active = f.p->plug->getActiveScaleIndex();
    // Flags of the message's tick; commands of that tick and the next (the
    // rows' refresh queues its command after the harmonics ran).
    for (const Row& row : rows) {
        f.post(row.make(active));
        f.tick();
        EXPECT_EQ(f.last().messages, 1) << row.name;
        // A relayout re-reads the preferences, and with an "ExportLocations"
        // entry in the user's file sizes that table: not the message's work.
        std::vector<std::string> flags;
        for (const char* flag : f.last().flagsCleared)
            if (std::strcmp(flag, "export locations dirty") != 0)
                flags.emplace_back(flag);
        EXPECT_EQ(flags, std::vector<std::string>(row.flags.begin(), row.flags.end())) << row.name;
        std::vector<RefreshCommand> commands = f.last().commands;
        f.tick();
        commands.insert(commands.end(), f.last().commands.begin(), f.last().commands.end());
        ASSERT_EQ(commands.size(), row.commands.size()) << row.name;
        for (std::size_t i = 0; i < row.commands.size(); ++i) {
            EXPECT_EQ(commands[i].harmonic, row.commands[i].harmonic) << row.name;
            EXPECT_EQ(commands[i].step, row.commands[i].step) << row.name;
            EXPECT_EQ(commands[i].kind, row.commands[i].kind) << row.name;
        }
    }
    // Off the graph page no command is queued.
    f.p->editor->viewSettings().uiPage = 0;
    f.post(std::make_unique<MapEDLEntry>(active, -1, -1, 1));
    f.tick();
    f.tick();
    EXPECT_TRUE(f.last().commands.empty());
    EXPECT_EQ(f.p->editor->idlePart().refreshQueue().sizeApprox(), 0u);
}

// The relayout needs a frame: a closed editor's does nothing; an open one's
// runs at the first idle tick and again only when asked.
TEST(EditorIdle, RelayoutRunsOnlyWithAFrameAndWhenAsked) {
    EditedPlug<IdleEd> closed;
    closed.editor->relayout();
    EXPECT_EQ(closed.editor->relayoutPart().runs(), 0);

    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    const int runs = ed.relayoutPart().runs();
    EXPECT_GE(runs, 1);
    EXPECT_FALSE(ed.isRelayoutPending());
    f.tick();
    EXPECT_EQ(ed.relayoutPart().runs(), runs);
    ed.requestRelayout();
    f.tick();
    EXPECT_EQ(ed.relayoutPart().runs(), runs + 1);
}

// The scale list may change while the macro page is away: a relayout fills
// every scale-morph menu again, one entry per scale, and shows the selected
// macro's morph scale.
TEST(EditorIdle, RelayoutRefillsTheMorphScaleMenus) {
    MasterFixture f;
    Plug& plug = *f.p->plug;
    PlugEd& ed = *f.p->editor;
    std::vector<ScaleRef> scales = plug.scaleListSnapshot();
    for (const char* name : {"second", "third"}) {
        auto s = std::make_shared<Scale>(nullptr, LIMConvertProvider{}, nullptr);
        s->setName(name);
        scales.push_back(ScaleRef(std::move(s)));
    }
    plug.setScaleList(std::move(scales));
    const int count = plug.getNumScales();
    ASSERT_GE(count, 3);
    {
        Macros& list = *plug.globalMacroList();
        std::lock_guard<Macros> lock(list);
        list.insertNewMacro(0, kMacroKindScaleMorph);
        list.at(0)->scaleIndex = 2;
    }
    ed.viewSettings().showScaleMacros = false;
    ed.viewSettings().selectedMacro = 0;
    static const char layout[] = "<ui><ControlMenu width=440 height=20 tag=kMacroScaleMorphScale showTriangle/>"
                                 "<ControlMenu y=20 width=440 height=20 tag=kMacroScaleMorphScale/></ui>";
    ed.buildFromXml(layout, sizeof layout - 1);
    std::vector<nOptionMenu*> menus;
    const int tag = guiTag("kMacroScaleMorphScale");
    {
        std::lock_guard<VSTGUI::ViewLock> views(ed.getFrame()->viewLock());
        for (int i = ed.findTag(tag, -1); i >= 0; i = ed.findTag(tag, i))
            if (auto* menu = dynamic_cast<nOptionMenu*>(ed.getControl(i))) {
                menu->removeAllEntry();
                menu->addEntry("stale");
                menus.push_back(menu);
            }
    }
    ASSERT_EQ(menus.size(), 2u);
    ed.requestRelayout();
    f.tick();
    std::lock_guard<VSTGUI::ViewLock> views(ed.getFrame()->viewLock());
    for (nOptionMenu* menu : menus) {
        ASSERT_EQ(menu->getNbEntries(), count);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(std::string(menu->getEntry(i)), ed.menus().scaleTitle(i)) << i;
        EXPECT_EQ(std::string(menu->getEntry(2)).rfind("3 : ", 0), 0u);
        EXPECT_FLOAT_EQ(menu->getValue(), 2.0f);
    }
}

// The tuning-adjust preference reaches every tuning value text at the tick
// that works off its flag, the snap error (set in cents) its own pair, the
// texts of a dual text the general one.
TEST(EditorIdle, TuningAdjustGivesDragSteps) {
    const struct {
        const char* preference;
        double plain, modifier, errorPlain, errorModifier;
    } cases[] = {{"Fine", 0.0005, 0.05, 0.001, 0.1},
                 {"Coarse", 0.05, 0.0005, 0.1, 0.001},
                 {"fine", 0.0005, 0.05, 0.001, 0.1},
                 {"", 0.05, 0.0005, 0.1, 0.001}};
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    VSTGUI::CFrame* frame = ed.getFrame();
    ASSERT_NE(frame, nullptr);
    auto* ratio = new CTuningTTText(VSTGUI::CRect(0, 0, 80, 20), &ed, guiTag("kMacroRandomRange"), &ed, nullptr, 0, 12,
                                    0, 0, 1.0, 1.0);
    auto* error = new CTuningTTText(VSTGUI::CRect(0, 20, 80, 40), &ed, guiTag("kMacroSnapError"), &ed, nullptr, 0, 12,
                                    0, 0, 1.0, 1.0);
    auto* dual = new nDualCTuningTTText(VSTGUI::CRect(0, 40, 160, 60), &ed, guiTag("kMacroExpandRange"),
                                        guiTag("kMacroCollapseRange"), frame, &ed, nullptr);
    // Inside a container, as the pages hold them.
    auto* page = new CGViewContainer(VSTGUI::CRect(0, 0, 200, 100), frame);
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        page->addView(ratio);
        page->addView(error);
        page->addView(dual);
        frame->addView(page);
    }
    ASSERT_NE(dual->getFirst(), nullptr);
    std::vector<CTTText*> plain = {ratio, dual->getFirst(), dual->getSecond()};
    QuexGlobalPreferences& prefs = QuexGlobalPreferences::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preference);
        prefs.setItem("Default Tuning Adjust", jsonCreateString(c.preference));
        ratio->setDragSpeeds(1, 1);
        f.tick();
        EXPECT_EQ(ratio->getCoarseSpeed(), 1.0) << "changed without the flag";
        ed.refreshFlags().tuningAdjustDirty.tryLock();
        f.tick();
        EXPECT_EQ(countFlag(f.last(), "tuning adjust dirty"), 1);
        for (CTTText* t : plain) {
            EXPECT_EQ(t->getCoarseSpeed(), c.plain) << t->getTag();
            EXPECT_EQ(t->getFineSpeed(), c.modifier) << t->getTag();
        }
        EXPECT_EQ(error->getCoarseSpeed(), c.errorPlain);
        EXPECT_EQ(error->getFineSpeed(), c.errorModifier);
    }
    prefs.setItem("Default Tuning Adjust", jsonCreateString("Coarse"));
}

// Over a list view the help follows the cell under the pointer, whichever
// view of the cell the deep search finds; the keyboard and the export table
// have one help each; other views none.
TEST(EditorIdle, ListHelpFollowsTheCellUnderThePointer) {
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    VSTGUI::CFrame* frame = ed.getFrame();
    auto* table = new TuningTable(VSTGUI::CRect(0, 0, 300, 200), frame, guiTag("kGUITuningTable"), &ed, &ed,
                                  f.p->plug.get(), nullptr);
    auto* keyboard = new Keyboard(VSTGUI::CRect(300, 0, 600, 100), frame, guiTag("kGUIKeyboard"), &ed,
                                  f.p->plug.get(), nullptr);
    auto* exports = new ExportLocationTable(VSTGUI::CRect(300, 100, 600, 200), frame,
                                            guiTag("kGUIExportLocationTable"), &ed, &ed, nullptr);
    auto* plainBox = new CGViewContainer(VSTGUI::CRect(0, 200, 300, 300), frame);
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        table->addValueColumn(0, 0, 100, 5000, false, 0xFFCCCCCC, 0xFF808080, 0, true);
        table->addValueColumn(1, 100, 100, 6000, false, 0xFFCCCCCC, 0xFF808080, 0, true);
        for (VSTGUI::CView* v : std::initializer_list<VSTGUI::CView*>{table, keyboard, exports, plainBox})
            frame->addView(v);
        table->setRowCount(3);
        table->rebuildRows(true);
    }
    ASSERT_GE(table->getRows().size(), 2u);
    auto cellPoint = [](VSTGUI::CView* cell) {
        VSTGUI::CPoint p(cell->getViewSize().left + 2, cell->getViewSize().top + 2);
        return cell->localToFrame(p);
    };
    VSTGUI::CView* cell = table->getRows()[1]->getCells().at(1);
    const long cellTag = dynamic_cast<VSTGUI::CControl*>(cell)->getTag();
    const struct {
        const char* name;
        VSTGUI::CView* view;
        VSTGUI::CPoint where;
        long tag;
    } cases[] = {
        {"a tuning table cell", cell, cellPoint(cell), cellTag},
        {"its row", table->getRows()[1], cellPoint(cell), cellTag},
        {"the frame's deep search", frame->getViewAt(cellPoint(cell), true), cellPoint(cell), cellTag},
        {"the keyboard", keyboard, VSTGUI::CPoint(350, 50), guiTag("kGUIKeyboard")},
        {"the export table", exports, VSTGUI::CPoint(350, 150), guiTag("kGUIExportLocationTable")},
        {"a plain view", plainBox, VSTGUI::CPoint(10, 250), -1},
        {"nothing", nullptr, VSTGUI::CPoint(10, 250), -1},
    };
    EXPECT_EQ(cellTag, 6001);
    for (const auto& c : cases)
        EXPECT_EQ(ed.idlePart().listHelpTag(c.view, c.where), c.tag) << c.name;
}

// A generator parameter's control value by its kind.
TEST(EditorIdle, CreatorControlValueByKind) {
    auto def = [](int kind, int law, float lo, float hi) {
        CreatorParamDef d;
        d.kind = kind;
        d.valueLaw = law;
        d.min = CreatorValue::ofFloat(lo);
        d.max = CreatorValue::ofFloat(hi);
        return d;
    };
    const struct {
        const char* name;
        CreatorParamDef def;
        CreatorValue value;
        float expected;
    } cases[] = {
        {"integer as the number", def(kCreatorParamInt, 4, 0, 100), CreatorValue::ofInt(7), 7.0f},
        {"real, linear law", def(kCreatorParamFloat, 0, 0, 10), CreatorValue::ofFloat(2.5f), 0.25f},
        {"real above its range", def(kCreatorParamFloat, 0, 0, 10), CreatorValue::ofFloat(20.0f), 1.0f},
        {"ratio 1/1", def(kCreatorParamRatio, 0, 0, 0), CreatorValue::ofRatio(1, 1), 0.5f},
        {"ratio 2/1", def(kCreatorParamRatio, 0, 0, 0), CreatorValue::ofRatio(2, 1), 0.525f},
        {"ratio 1/4", def(kCreatorParamRatio, 0, 0, 0), CreatorValue::ofRatio(1, 4), 0.45f},
        {"ratio beyond 2^20", def(kCreatorParamRatio, 0, 0, 0), CreatorValue::ofRatio(std::ldexp(1.0, 30), 1), 1.0f},
        {"unset ratio", def(kCreatorParamRatio, 0, 0, 0), CreatorValue::ofRatio(0, 0), 0.5f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EditorIdle::creatorControlValue(c.def, c.value), c.expected, 1e-6) << c.name;
}

// The reset buttons light by what differs from the saved scale; a
// generator-driven scale lights none and shows its values instead; the
// export buttons follow the folder.
TEST(EditorIdle, ModifiedStatesLightTheResetButtons) {
    const struct {
        const char* name;
        std::function<void(Scale&)> edit;
        bool table, mapping, modified;
    } cases[] = {
        {"unchanged", [](Scale&) {}, false, false, false},
        {"steps edited", [](Scale& s) { s.setTuningModified(); }, true, false, true},
        {"mapping edited", [](Scale& s) { s.setMappingModified(); }, false, true, true},
        {"both", [](Scale& s) { s.setTuningModified(); s.setMappingModified(); }, true, true, true},
        {"generator-driven",
         [](Scale& s) {
             s.setTuningModified();
             s.setMappingModified();
             s.beginScaleCreator(nullptr);
         },
         false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MasterFixture f;
        PlugEd& ed = *f.p->editor;
        auto button = [&] { return new nTTKickButton(VSTGUI::CRect(0, 0, 40, 20), &ed, 0, nullptr, "R", 12.0f,
                                                     0xFFFFFFFF, 0xFF808080, 1); };
        nTTKickButton* table[2] = {button(), button()};
        nTTKickButton* mapping = button();
        nTTKickButton* modified = button();
        nTTKickButton* exportButton = button();
        PlugEd::LayoutViews& lv = ed.layoutViews();
        lv.tableModifiedViews = {table[0], table[1]};
        lv.mappingModifiedView = mapping;
        lv.modifiedView = modified;
        lv.exportFolderViews = {exportButton};
        for (nTTKickButton* b : {table[0], table[1], mapping, modified, exportButton})
            b->setActive(!c.modified); // the tick must set each one
        ed.relayoutPart().setExportFolder(c.table, false);
        {
            ScaleRef scale = f.p->plug->getActiveScale();
            auto locked = scale.lock();
            c.edit(*locked.operator->());
        }
        // The generator's cells are worked off only while it drives the scale.
        ed.refreshFlags().creatorCellsDirty.tryLock();
        f.tick();
        const bool generator = std::strcmp(c.name, "generator-driven") == 0;
        EXPECT_EQ(countFlag(f.last(), "creator cells dirty"), generator ? 1 : 0);
        EXPECT_EQ(table[0]->isActive(), c.table);
        EXPECT_EQ(table[1]->isActive(), c.table);
        EXPECT_EQ(mapping->isActive(), c.mapping);
        EXPECT_EQ(modified->isActive(), c.modified);
        EXPECT_EQ(exportButton->isActive(), c.table);
        lv = PlugEd::LayoutViews{};
        for (nTTKickButton* b : {table[0], table[1], mapping, modified, exportButton})
            b->forget();
    }
}

// The generator table never waits for the statistics: while a calculation
// runs it shows no rows, and once the results are in, one row per generator.
TEST(EditorIdle, GeneratorListEmptyWhileStatisticsRun) {
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    VSTGUI::CFrame* frame = ed.getFrame();
    auto* container = new nTableContainer(VSTGUI::CRect(0, 0, 300, 200), frame, 0, &ed, nullptr, 20, 0,
                                          VSTGUI::CColor{0, 0, 0, 255});
    auto* table = new nTable(VSTGUI::CRect(0, 20, 300, 200), frame, 0, &ed, &ed, nullptr, 2048, false, 20, 0, 1,
                             0xFFFFFFFF, 0xFF202020);
    {
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        container->addView(table);
        container->setTable(table);
        frame->addView(container);
    }
    ed.childViews().generatorListContainer = container;
    auto twelveEqual = [] {
        auto job = std::make_unique<StatsJob>();
        for (int i = 1; i < 12; ++i)
            job->steps.push_back(Ratio(std::pow(2.0, i / 12.0), 1));
        return job;
    };
    auto waitBusy = [&](bool busy) {
        for (int i = 0; i < 3000 && f.p->plug->readouts().isStatisticsBusy() != busy; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return f.p->plug->readouts().isStatisticsBusy() == busy;
    };
    ScaleStats& stats = f.p->plug->scaleStatistics();
    ASSERT_TRUE(waitBusy(false));
    ASSERT_TRUE(stats.runJobNow(*twelveEqual()));
    ed.idlePart().refreshGeneratorList();
    EXPECT_EQ(table->getRowCount(), 1);

    // Many unrelated steps keep the worker busy for a while.
    auto slow = std::make_unique<StatsJob>();
    for (int i = 1; i < 2000; ++i)
        slow->steps.push_back(Ratio(std::pow(2.0, (i + std::fmod(i * 0.618, 1.0)) / 2001.0), 1));
    stats.postJob(std::move(slow));
    ASSERT_TRUE(waitBusy(true));
    ed.idlePart().refreshGeneratorList();
    EXPECT_EQ(table->getRowCount(), 0) << "rows shown from stale results";

    stats.postJob(twelveEqual());
    ASSERT_TRUE(waitBusy(false));
    ed.idlePart().refreshGeneratorList();
    EXPECT_EQ(table->getRowCount(), 1);
    ed.childViews().generatorListContainer = nullptr;
}

// The rows' refresh asks the engine to analyse the held chord again only
// while a chord (two keys or more) is held: key changes analyse it themselves,
// so a run without a chord posts no request however its ticks fall.
TEST(EditorIdle, RowsRefreshAsksForTheHeldChordOnlyWithAChord) {
    MasterFixture f;
    Plug& plug = *f.p->plug;
    PlugEd& ed = *f.p->editor;
    struct Case {
        std::vector<int> keys;
        bool asks;
    };
    // The worker is stopped: requests stay queued.
    for (const Case& c : {Case{{}, false}, Case{{60}, false}, Case{{60, 64}, true}, Case{{60, 64, 67}, true}}) {
        plug.scaleSide().setHeldKeys(c.keys);
        const size_t before = plug.queuedEntryCount();
        ed.markTableRowsRefresh();
        f.tick();
        ASSERT_EQ(countFlag(f.last(), "table rows refresh"), 1);
        EXPECT_EQ(plug.queuedEntryCount() - before, c.asks ? 1u : 0u) << c.keys.size() << " keys";
    }
    // With a chord held the requests follow the changes: ten in one tick ask
    // once, and ticks without a change ask nothing.
    plug.scaleSide().setHeldKeys({60, 64});
    size_t before = plug.queuedEntryCount();
    for (int i = 0; i < 10; ++i)
        ed.markTableRowsRefresh();
    f.tick();
    EXPECT_EQ(plug.queuedEntryCount() - before, 1u);
    before = plug.queuedEntryCount();
    for (int i = 0; i < 5; ++i)
        f.tick();
    EXPECT_EQ(plug.queuedEntryCount() - before, 0u);
}

// The editor's refresh of its tuning views makes every line take the scale
// again (a retuned step moves), and the line graph's tooltip shows the new
// values of the step under the pointer although that step did not change.
TEST(EditorIdle, RefreshedTuningViewsRetakeTheScaleAndTheHoveredValues) {
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    const std::string layout = "<ui><TuningLine y=0 width=480 height=25/><LineGraph y=30 width=782 height=135/>"
                               "<GraphTooltip y=170 width=782 height=25/></ui>";
    ed.buildFromXml(layout.data(), layout.size());
    ed.viewSettings().uiPage = 2;
    ed.viewSettings().uiGraphDisplay = 0;
    TuningLine* line = ed.childViews().tuningLine;
    LineGraph* graph = ed.childViews().lineGraph;
    GraphTooltip* tooltip = ed.childViews().graphTooltip;
    ASSERT_NE(line, nullptr);
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(tooltip, nullptr);
    VSTGUI::CFrame* frame = ed.getFrame();
    std::lock_guard<VSTGUI::ViewLock> views(frame->viewLock());
    auto position = [](TuningLine& l, int step) {
        l.rebuildNow();
        for (const auto& m : l.markersSnapshot())
            if (m.step == step) return m.position;
        return -1000.0f;
    };
    const float lineAt3 = position(*line, 3), graphAt3 = position(*graph, 3);
    ASSERT_GT(graphAt3, 0);
    // The pointer rests on step 3: the frame keeps its point, the graph hovers it.
    VSTGUI::CPoint over(graph->getViewSize().left + graphAt3, graph->getViewSize().top + 50);
    VSTGUI::CPoint atFrame = over;
    graph->localToFrame(atFrame);
    frame->onMouseMoved(atFrame, 0);
    graph->onMouseMoved(over, 0);
    ASSERT_EQ(tooltip->getShownStep(), 3);
    VSTGUI::CControl* ratio = tooltip->fieldControl(GraphTooltip::kRatioField);
    ASSERT_NE(ratio, nullptr);
    const float before = ratio->getValue();
    double retuned = 0;
    {
        std::lock_guard<std::mutex> lock(f.p->plug->mutex());
        auto scale = f.p->plug->getActiveScale().lock();
        scale->setStepRatio(2, 7, 5, true);
        retuned = scale->stepNormalized(2);
    }
    f.post(makeEDLEntry(EDLKind::kRefScaleChanged, 0));
    f.tick();
    EXPECT_GT(position(*line, 3), lineAt3 + 50) << "the tuning line moved step 3";
    EXPECT_GT(position(*graph, 3), graphAt3 + 50) << "the line graph moved step 3";
    EXPECT_EQ(tooltip->getShownStep(), 3);
    EXPECT_NE(ratio->getValue(), before);
    EXPECT_FLOAT_EQ(ratio->getValue(), float(retuned));
}

namespace {

// Destroyed by the thread that drains the editor's messages.
struct ThreadMarker : EDLEntry {
    explicit ThreadMarker(std::atomic<bool>& drained, std::thread::id& by)
        : EDLEntry(EDLKind::kEditorNoEffect, 0), drained(drained), by(by) {}
    ~ThreadMarker() override {
        by = std::this_thread::get_id();
        drained.store(true);
    }
    std::atomic<bool>& drained;
    std::thread::id& by;
};

VSTGUI::CFrame* headlessGLFrame(VGEditor* editor, const VSTGUI::CRect& r, void* parent, int flag) {
    return createGLFrame(static_cast<VSTGUI::VSTGUIEditorInterface*>(editor), editor, r, parent, flag);
}

} // namespace

// The editor on an OpenGL frame while everything runs at once: two threads
// push 10,000 ratio edits that the worker applies and forwards, an audio
// thread raises refresh flags and host values, the render thread runs the
// idle work and the UI thread dispatches pointer input. Afterwards every edit
// is applied and its last value shown.
TEST(EditorIdle, OpenGLFrameUnderEditsFlagsAndInput) {
    std::string why;
    if (!VSTGUI::eglHeadlessAvailable(&why)) GTEST_SKIP() << "no headless OpenGL: " << why;
    const auto start = std::chrono::steady_clock::now();
    StubLibrary stub(STUB_LIBRARY_IPC);
    stub.set(false, true, false);
    EditedPlug<IdleEd> p(STUB_LIBRARY_IPC);
    OpenGLView::setManualStepping(false);
    VGEditor::frameFactoryHook = headlessGLFrame;
    p.openHeadless();
    VGEditor::frameFactoryHook = nullptr;
    Plug& plug = *p.plug;
    PlugEd& ed = *p.editor;
    auto* gl = dynamic_cast<OGLFrame*>(ed.getFrame());
    ASSERT_TRUE(gl && gl->render && gl->render->hasRenderThread());
    ASSERT_TRUE(plug.isRegisteredMaster());
    ed.viewSettings().uiPage = 2;
    const int active = plug.getActiveScaleIndex();

    constexpr int kPerThread = 5000;
    constexpr double kDen = 20000;
    auto pusher = [&](int step, double base) {
        for (int k = 0; k < kPerThread; ++k)
            while (!plug.pushEntry(std::make_unique<RatioEDLEntry>(active, base + k, kDen, 1, step)))
                std::this_thread::yield();
    };
    std::atomic<bool> stopAudio{false};
    std::thread audio([&] {
        for (int i = 0; !stopAudio.load(); ++i) {
            ed.markTableRowsRefresh();
            ed.markTableCellsDirty();
            ed.refreshFlags().macroControlsDirty.tryLock();
            ed.setParameter(i % 8, float(i % 100) / 100.0f);
            std::this_thread::yield();
        }
    });
    std::thread a(pusher, 1, 20000.0), b(pusher, 2, 30000.0);
    std::atomic<bool> applied{false}, waited{false};
    std::thread waiter([&] {
        a.join();
        b.join();
        applied = plug.waitForEditLog(std::chrono::seconds(50));
        waited = true;
    });

    // The UI thread: its own idle and pointer input until the worker is done
    // and the render thread has drained a marker posted after it.
    std::atomic<bool> drained{false};
    std::thread::id drainedBy;
    bool markerPosted = false;
    const VSTGUI::CRect size = gl->getViewSize();
    for (int i = 0; !drained.load(); ++i) {
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(55));
        ed.idle();
        {
            std::lock_guard<VSTGUI::ViewLock> views(gl->viewLock());
            VSTGUI::CPoint at(float((i * 37) % int(size.getWidth())), float((i * 53) % int(size.getHeight())));
            gl->onMouseMoved(at, 0);
            if (i % 16 == 0) gl->onWheel(at, VSTGUI::kMouseWheelAxisY, 1.0f, 0);
        }
        if (waited.load() && !markerPosted) {
            ed.idlePart().postEntry(std::make_unique<ThreadMarker>(drained, drainedBy));
            markerPosted = true;
        }
        std::this_thread::yield();
    }
    stopAudio = true;
    audio.join();
    waiter.join();
    EXPECT_TRUE(applied);
    EXPECT_NE(drainedBy, std::this_thread::get_id()) << "the idle work ran on the UI thread";
    {
        std::lock_guard<std::mutex> lock(plug.mutex());
        auto scale = plug.getActiveScale().lock();
        EXPECT_DOUBLE_EQ(scale->stepNum(1) / scale->stepDen(1), (20000.0 + kPerThread - 1) / kDen);
        EXPECT_DOUBLE_EQ(scale->stepNum(2) / scale->stepDen(2), (30000.0 + kPerThread - 1) / kDen);
    }
    ed.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A tuning line's refresh comes from a thread other than the drawing one (the
// idle work's hand-over) while the drawing passes read and clear its dirty
// mark (ThreadSanitizer in CI); a refresh after the last pass is drawn.
TEST(EditorIdle, TuningLineRefreshesMeetTheDrawingPasses) {
    constexpr int kPasses = 300;
    MasterFixture f;
    PlugEd& ed = *f.p->editor;
    const std::string layout = "<ui><TuningLine y=0 width=480 height=25/></ui>";
    ed.buildFromXml(layout.data(), layout.size());
    TuningLine* line = ed.childViews().tuningLine;
    ASSERT_NE(line, nullptr);
    VSTGUI::CFrame* frame = ed.getFrame();
    std::thread render([&] {
        for (int i = 0; i < kPasses; ++i) frame->update();
    });
    for (int i = 0; i < kPasses; ++i) line->refresh(i % 8 == 0);
    render.join();
    line->refresh(false);
    EXPECT_TRUE(line->isDirty());
    frame->update();
    EXPECT_FALSE(line->isDirty());
}
