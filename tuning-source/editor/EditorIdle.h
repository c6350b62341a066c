// The editor's idle tick and its message drain: frees what the engine left
// for the UI thread, applies every applied entry and notice of the message
// queue to the views, works off the tuning-view refresh queue and the refresh
// flags, and keeps the learn blink and the statistics indicator current.
// Threading: run, drainMessages and handleMessage on the thread that runs the
// idle work (UI thread with a software frame, the render thread inside the
// view lock with an OpenGL frame), never two at once; queueCommand and
// postEntry from any thread.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/editor/HarmonicList.h"
#include "tuning-source/editor/RefreshQueue.h"
#include "tuning-source/model/CreatorValue.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace VSTGUI {
class CView;
struct CPoint;
} // namespace VSTGUI

namespace zirade {

class PlugEd;
struct CreatorParamDef;
struct StatsJob;

class EditorIdle {
public:
    explicit EditorIdle(PlugEd& editor);
    ~EditorIdle();

    // One idle tick (the editor's doIdleStuff).
    void run();
    // Hands every queued message to handleMessage until the queue is empty.
    void drainMessages();
    // Applies one message to the views and destroys it.
    void handleMessage(EDLEntryPtr message);
    // Destroys every message still queued; answers how many.
    int drainQueue();
    // Defers an entry to the next tick; an entry the queue cannot take is destroyed.
    void postEntry(EDLEntryPtr entry);
    void queueCommand(int harmonic, int step, int kind);

    // Frees the deferred macros (global and every scale's) and the scales the
    // engine released.
    void freeDeferred();

    // What the last tick did, for the driver and the tests.
    struct TickRecord {
        int messages = 0;                       // handled by the drain
        std::vector<const char*> flagsCleared;  // refresh flags worked off, in order
        std::vector<const char*> flagsRaisedAgain;
        std::vector<RefreshCommand> commands;   // taken from the refresh queue
        bool harmonicsChanged = false;
        bool relayoutRequested = false;
        std::vector<std::pair<int, float>> sentToPlug; // (tag, value) through the automated path
        std::vector<std::pair<int, float>> macroSettings; // the last showMacroSettings, in order
        int helpTag = -1;                                 // help shown for a list view's cell
    };
    const TickRecord& lastTick() const { return tick_; }
    // Ticks that left the views alone because the window could not be seen.
    int hiddenTicks() const { return hiddenTicks_; }
    const HarmonicList& harmonicList() const { return harmonicList_; }
    RefreshQueue& refreshQueue() { return refreshQueue_; }
    PlugEd& editor() const { return editor_; }

    // Statistics: the start of the running calculation (0: none), on the frame's clock.
    void refreshStatistics();
    // The active scale's steps may have changed: the graph page asks for new statistics.
    void markStatisticsDue() { statisticsDue_ = true; }
    uint64_t statisticsStartMs() const { return statisticsStart_; }
    uint64_t nowMs() const;
    // The "calculating" indicator: on once a running calculation is older than 250 ms.
    static bool statisticsIndicatorOn(uint64_t startMs, uint64_t nowMs);
    // The macro-list row a MIDI learn for a combined macro index highlights
    // now: 500 ms the row, 500 ms none (-1); no learn (negative) highlights none.
    static int learnBlinkRow(int learnTarget, uint64_t nowMs);

    // Shared steps of the handlers.
    bool onGraphPage() const;
    bool isActiveScale(int scale) const;
    // Sorted in keyboard order, the rows follow the mapping: sorts the active
    // scale again in its own direction; true when it did.
    bool resortIfKeyboardOrder();
    static constexpr int kSortKeyboardOrder = 2;

    // Shared refreshes of groups of views; each skips the views it lacks.
    void refreshScaleInfo();
    void refreshTuningViews(bool resetLineGraph);
    void refreshGeneratorList();
    // The column sets: the tuning table's by whether any macro exists, the
    // scale list's by whether a scale-morph macro is in use; a change places
    // the columns and resets the scroll position.
    void layoutTuningTableColumns();
    void layoutScaleListColumns();
    void updateGraphTooltipFromTable();
    void markKeyboardDirty();
    // Rows of the export-location table = entries of the "ExportLocations" preference.
    void fitExportLocationTable();
    // Whether the layout holds the generator display (it follows the active
    // scale being generator-driven; a relayout rebuilds it).
    bool generatorDisplayShown() const { return generatorShown_; }
    void setGeneratorDisplayShown(bool shown) { generatorShown_ = shown; }
    // Editor work the tick record notes: a relayout, a value sent through the
    // engine's automated-parameter path.
    void requestRelayout();
    // Drag steps of every tuning value text (table cells included) by the
    // "Default Tuning Adjust" preference.
    void applyTuningDragSteps();
    // The help tag of a list view under the pointer: the cell's tag in a
    // table, the keyboard's or the export table's own help; -1 for other views.
    int listHelpTag(const VSTGUI::CView* view, const VSTGUI::CPoint& where) const;
    // The selected macro's lists: rows = its entries whose step lies inside
    // the active scale; value = the selected macro. Prime tables 818 (the
    // selected macro's) and 819 (the setup's) by their prime limits.
    void refreshStepListRows(bool resetScroll);
    void refreshDiscreteListRows(bool resetScroll);
    void refreshPrimeTable(int tag, bool resetScroll);
    // Generator parameter controls. The control value of a parameter: an
    // integer as the number, a real through its value law, a ratio on the
    // log scale of ratio controls.
    static float creatorControlValue(const CreatorParamDef& def, const CreatorValue& value);
    // Display modes of unit-entered ratios and the value heading follow the
    // value display; then showCreatorValues for the active generator.
    void refreshCreatorCells();
    // The active generator's parameters whose changed bit is set, bit cleared.
    void refreshChangedCreatorValues();
    // Every parameter of one generator (all when negative), changed bits
    // cleared, dependent parameters enabled by the generator's answer.
    void showCreatorValues(int generator);
    // Step 10: the generator's values, or the reset buttons' and export
    // buttons' highlight by the modified states.
    void updateGeneratorAndModifiedState();
    // Sends the selected macro's settings to their controls (none without one).
    void showMacroSettings();
    void sendToPlug(int tag, float value);
    // Writes the scale's step count into its cell of the scale list.
    void writeStepCountCell(int scale);
    // The scale-morph menus: one entry renamed, or all entries made again
    // from the scale list; then the selected macro's morph scale, kRefScale
    // and kMacroTransposeDrift are shown again.
    void renameScaleInMenus(int scale);
    void rebuildScaleMenus();

private:
    void refreshHarmonics();
    void resendExpandContractValues();
    void workOffTableFlags();
    void updateSortIndicator();
    void updateStatisticsIndicator();
    void postStatisticsWhenDue();
    void updateLearnBlink();
    void showListHelp();
    void sendCreatorValue(int generator, int param);
    void refreshMacroStepRows(bool discrete, bool resetScroll);
    void scaleMenusTail();

    PlugEd& editor_;
    RefreshQueue refreshQueue_;
    HarmonicList harmonicList_;
    TickRecord tick_;
    uint64_t statisticsStart_ = 0;
    bool statisticsDue_ = true;
    std::unique_ptr<StatsJob> lastStatisticsJob_;
    int lastSortMode_ = 4;
    bool lastSortUp_ = false;
    bool generatorShown_ = false;
    bool generatorShownKnown_ = false;
    int hiddenTicks_ = 0;
};

} // namespace zirade
