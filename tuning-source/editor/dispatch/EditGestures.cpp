// Edit gestures: capture at beginEdit, comparison and undo images at endEdit,
// the open-gesture list and its retargeting.
#include "tuning-source/editor/dispatch/EditGestures.h"

#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/dispatch/WorkerHold.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macro.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "Libraries/Widgets/nTable.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/MacroList.h"
#include "tuning-source/views/TuningTable.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>
#include <optional>

namespace zirade {

namespace {

// Number of steps that have a cell tag, a ratio template and a log snapshot slot. It is not
// tags::kSteps, used further down, which is the tag of a control.
constexpr int kSteps = 2048;
// Rows in one macro list. A selected-macro number below 146 means a global macro and one from 146
// up a macro of the scale, with the remainder as the row: 150 is row 4 of the scale's list.
constexpr int kMacroRows = 146;
constexpr int kScaleTag = 2, kMorphScaleTag = 3;

// Macro ratio settings and numeric settings whose gesture records an undo image.
bool isUndoableMacroInterval(int tag) {
    static constexpr int kTags[] = {guiTag("kMacroRefFreqRange"), guiTag("kMacroRefFreqStep"),
                                    guiTag("kMacroPAdjRange"),    guiTag("kMacroScaleMorphShift"),
                                    guiTag("kMacroRandomRange"),  guiTag("kMacroExpandRange"),
                                    guiTag("kMacroCollapseRange"), guiTag("kMacroSnapError")};
    return std::find(std::begin(kTags), std::end(kTags), tag) != std::end(kTags);
}
// The Hz controls of the reference-frequency range edit the range itself.
int rangeTagOf(int tag) {
    // Capture and comparison both map the tag through here, so the tag kept in the template
    // matches at the end of a gesture on either Hz control.
    return tag == guiTag("kMacroRefFreqRangeHzUp") || tag == guiTag("kMacroRefFreqRangeHzDn")
               ? guiTag("kMacroRefFreqRange")
               : tag;
}
bool isUndoableMacroSetting(int tag) {
    return tag == tags::kMacroSnapPrimeLimit || tag == tags::kMacroSnapTenneyHeight ||
           tag == tags::kMacroSnapCompoundLimit;
}

// Step j's ratio as the templates hold it: 1/1 beyond the table, the period
// for the last step.
void stepRatio(const Scale& s, int j, double& num, double& den) {
    if (j >= kSteps) {
        num = den = 1.0;
        return;
    }
    num = s.stepNum(j);
    den = s.stepDen(j);
}

// Exact comparison; a NaN on either side counts as changed.
bool differs(double a, double b) { return !(a == b); }

// Prime-table columns: the macro table's four, then the setup table's.
bool isPrimeTableColumn(int tag) {
    return (tag >= tags::kMacroSnapPrimeTableEnable && tag < tags::kMacroSnapPrimeTableEnable + 4) ||
           (tag >= tags::kSetupPrimeTableEnable && tag < tags::kSetupPrimeTableEnable + 4);
}
int primeTableOf(int column) {
    // Tells the tables apart by tag order alone, so the tag must already have passed
    // isPrimeTableColumn, and the macro columns must be numbered below the setup ones.
    return column < tags::kSetupPrimeTableEnable ? tags::kGUIMacroPrimeTable : tags::kGUISetupPrimeTable;
}
// The value a column edits in a row: the enabled flag, the exponent bounds; 0 for the prime.
double primeColumnValue(int column, const PrimeExponentRange& r) {
    switch (column - (column < tags::kSetupPrimeTableEnable ? tags::kMacroSnapPrimeTableEnable
                                                             : tags::kSetupPrimeTableEnable)) {
    case 0: return r.enabled ? 1.0 : 0.0;
    case 2: return r.minExponent;
    case 3: return r.maxExponent;
    default: return 0.0;
    }
}

// A generator parameter's tag is 100000 + 1000 * generator + parameter, so 103007 is parameter 7
// of generator 3. Capture divides the generator number back out, and postCreatorParamChanges
// builds the same tags for its undo entries.
bool isGeneratorTag(int tag) { return tag >= 100000 && tag <= 999999; }

// One range spans both the global and the scale macro tags; callers then compare with kScaleMacro0
// to learn which list the tag belongs to and subtract that base to get the row.
bool isMacroTag(int tag) { return tag >= kMacro0 && tag < kScaleMacro0 + kMacroRows; }

// The list of a macro tag's rows, the global one or a scale's, found once;
// each question about a row locks it for that question only.
struct MacroRows {
    EngineFace& engine;
    bool global;
    ScaleRef scale; // a scale's list: none when the scale is gone
    LockedMacros lock() const { return global ? engine.readouts().lockGlobalMacros() : scale.lockMacros(); }
};

// The scale index is ignored for the global list, which is why compare can pass -1 with kMacro0.
MacroRows macrosFor(EngineFace& engine, int base, int scale) {
    if (base == kMacro0) return MacroRows{engine, true, ScaleRef()};
    return MacroRows{engine, false, engine.scaleReads().getScale(scale)};
}

// Answers false when the list cannot be locked, when the row is out of range or when the row holds
// no macro, so callers may pass a row without checking it first. The lock is released on return;
// the macro pointer must not outlive it.
bool isUnbypassedAdjuster(const MacroRows& rows, int row) {
    LockedMacros list = rows.lock();
    const Macro* m = list && row >= 0 && row < list->count() ? list->at(row) : nullptr;
    return m && !m->bypass && m->type == kMacroKindPriorityAdjuster;
}

// True for an active transpose macro of type 2 or higher that allows drift. The end of a macro
// gesture posts a tuning update when the edited row or a selected row is one of these.
bool isDriftingTranspose(const MacroRows& rows, int row) {
    LockedMacros list = rows.lock();
    const Macro* m = list && row >= 0 && row < list->count() ? list->at(row) : nullptr;
    return m && !m->bypass && m->type == kMacroKindTranspose && m->transposeType >= 2 && m->allowDrift;
}

// The templates stay with the editor and are filled again by later gestures, so what goes to the
// edit log is a separate copy that the log can own.
template <class T>
EDLEntryPtr copyOf(const T& entry) { return std::make_unique<T>(entry); }

} // namespace

EditGestures::EditGestures(PlugEd& editor) : ed_(editor) {}

// The ratio, log, frequency and interval columns each have a block of 2048 tags starting one past
// the column's base tag. kTonicFreq + 1 + 5 gives step 5, while kTonicFreq itself lies outside its
// block and is handled as a control of its own. Returns -1 for a tag that is no cell.
int EditGestures::cellStep(int tag) {
    for (int first : {tags::kTonicRatio + 1, tags::kTonicLog + 1, tags::kTonicFreq + 1, tags::kTonicInterval + 1})
        if (tag >= first && tag < first + kSteps) return tag - first;
    return -1;
}

// A step has four cells but one parameter, the ratio one, so the log cell of step 5 begins and
// ends the ratio tag of step 5. Other tags pass through unchanged.
int EditGestures::plugTagOf(int tag) {
    const int c = cellStep(tag);
    return c >= 0 ? tags::kTonicRatio + 1 + c : tag;
}

bool EditGestures::stepSelected(int step) const {
    TuningTable* table = ed_.tuningTable();
    // The table numbers its rows' steps from the tonic (step id = index + 1).
    return table && table->isStepSelected(step + 1);
}

// True when a period control edits a scale without a generator cache. The gesture then records the
// steps below the period as well, since their ratios are compared at the end along with the
// period's own.
bool EditGestures::isPeriodGesture(int tag, int scale) const {
    if (tag != tags::kScaleInfoPeriod && tag != tags::kScaleInfoPeriodLog) return false;
    return !ed_.engine().scaleReads().getScale(scale)->hasScaleCache(); // no generator drives the scale
}

// Moves the open gestures to the active scale when it is no longer the one they began on. With
// guard_ down a retarget is already running, and its own begin and end calls must not start
// another.
void EditGestures::retargetIfNeeded() {
    if (guard_ && inProgress() && ed_.engine().scaleReads().getActiveScaleIndex() != currentScale_) retarget();
}

// Ends each open gesture against the scale it started on, then begins it again on the active one.
// While guard_ is down, compare uses currentScale_ instead of the active scale, and beginEdit and
// endEdit leave open_ alone, so currentScale_ may change only between the two loops.
void EditGestures::retarget() {
    guard_ = false;
    // A copy of the list, so the second loop begins the same gestures in the same order as the
    // first one ended them.
    const std::vector<int> tags = open_;
    for (int t : tags) endEdit(t);
    currentScale_ = ed_.engine().scaleReads().getActiveScaleIndex();
    for (int t : tags) beginEdit(t);
    guard_ = true;
}

// The first call fixes the UI thread that later begins and ends are asserted against. The hold is
// taken before the scale index is read and lasts through the capture.
void EditGestures::beginEdit(int tag) {
    if (uiThread_ == std::thread::id()) uiThread_ = std::this_thread::get_id();
    assert(uiThread_ == std::this_thread::get_id() && "gestures begin on the UI thread");
    WorkerHold hold(ed_.engine().edits(), ed_.conversionMutex());
    if (guard_) {
        // Retargeting comes before the new tag is added to open_; otherwise the tag would be ended
        // without having begun, and then begun twice. With nothing open there is nothing to move,
        // so the active scale is simply taken over.
        if (inProgress() && ed_.engine().scaleReads().getActiveScaleIndex() != currentScale_) retarget();
        else currentScale_ = ed_.engine().scaleReads().getActiveScaleIndex();
        open_.push_back(tag);
    }
    ed_.setEditInProgress(true);
    capture(tag);
}

// Stores the start state of what the tag edits in the shared entry templates, opens the edit-log
// groups the gesture needs and begins the parameter gestures. compare later checks these templates
// against the live state, so a branch here that opens a group or begins a second parameter has its
// counterpart there.
void EditGestures::capture(int tag) {
    EngineFace& engine = ed_.engine();
    // The menu tag stands for whichever creator parameter the menu was opened on. compare makes
    // the same substitution, so both ends of the gesture see one tag.
    if (tag == guiTag("kScaleCreatorParamMenu")) tag = creatorParamMenuTag;
    const int S = currentScale_;
    ScaleRef scale = engine.scaleReads().getScale(S);
    EntryTemplates& t = ed_.entryTemplates();
    bool skipPlugBegin = false;
    int plugTag = tag;
    {
        // Reads of engine state happen between worker batches.
        engine.edits().writeNow([&] {
            if (tag == tags::kRefFreq || tag == tags::kTonicFreq) {
                t.refFreq.scale = S;
                t.refFreq.freq = scale->getRefFreq();
            } else if (tag == kScaleTag || tag == kMorphScaleTag) {
                // The adjuster entry is pushed before the change group opens, so it stays outside
                // the group that the scale change is collected in.
                engine.edits().pushEntry(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
                engine.edits().beginChangeGroup();
            } else if (tag == tags::kMapSize) {
                t.map.scale = S;
                t.map.size = scale->getMapSize();
                t.map.start = scale->getTonicKey();
                engine.edits().beginUndoGroup();
            } else if (tag == tags::kSteps) {
                // Adjusters are applied before the size is read, so the template holds the step
                // count as it stands after them.
                engine.edits().applyPriorityAdjusters(nullptr, true);
                t.steps.scale = S;
                t.steps.numSteps = scale->getSize();
                engine.edits().setEditorGesture(true, true);
                engine.edits().beginUndoGroup();
            } else if (tag == tags::kRefKey || tag == tags::kMapStartKey) {
                engine.edits().beginUndoGroup();
                t.refKey.scale = S;
                t.refKey.noteNum = scale->getRefKey();
                // With a linked tonic, the reference key and the map start move together. Either
                // control then captures both templates and also begins the other's parameter;
                // compare ends that parameter again under the same link test.
                const bool linked = scale->isTonicLinked();
                if (tag == tags::kMapStartKey || linked) {
                    t.map.scale = S;
                    t.map.size = scale->getMapSize();
                    t.map.start = scale->getTonicKey();
                }
                if (linked) engine.params().beginEdit(tag == tags::kRefKey ? tags::kMapStartKey : tags::kRefKey);
            } else if (tag == tags::kScaleInfoPeriod || tag == tags::kScaleInfoPeriodLog) {
                engine.edits().setEditorGesture(true, true);
                auto s = scale.lock();
                t.period.scale = S;
                t.period.num = s->periodNum();
                t.period.den = s->periodDen();
                // With a generator driving the scale, a period edit can change its parameters and
                // the keyboard mapping, so those are captured too. Without one, the step capture
                // further down records the ratios below the period instead.
                if (s->hasScaleCache()) {
                    captureCreatorParams(tag, s->getScaleCreatorIndex(), *s);
                    engine.edits().applyPriorityAdjusters(nullptr, true);
                }
            } else if (isGeneratorTag(tag)) {
                engine.edits().applyPriorityAdjusters(nullptr, true);
                engine.edits().setEditorGesture(true, true);
                captureCreatorParams(tag, (tag - 100000) / 1000, *scale.lock());
            } else if (tag == tags::kMacroStepListAmt || tag == tags::kMacroDiscreteListVal) {
                captureMacroRow(tag, S);
            } else if (isUndoableMacroInterval(rangeTagOf(tag)) || isUndoableMacroSetting(tag)) {
                captureMacroSetting(rangeTagOf(tag), S);
            } else if (isPrimeTableColumn(tag)) {
                capturePrimeRows(tag, S);
            } else if (isMacroTag(tag) && ed_.macroList()) {
                const int base = tag >= kScaleMacro0 ? kScaleMacro0 : kMacro0;
                const MacroRows list = macrosFor(engine, base, S);
                MacroList* rows = ed_.macroList();
                engine.edits().beginChangeGroup();
                // A drag on one macro takes the selected rows along. Adjuster rows are just
                // flagged as being edited and open an editor gesture, while the other rows begin a
                // normal parameter gesture. The dragged row is left out of the latter because the
                // call after the batch begins it.
                for (int i = 0; i < kMacroRows; ++i) {
                    if (!rows->isRowSelected(i)) continue;
                    macroValueSnapshot[std::size_t(i)] = engine.params().getParameter(base + i);
                    if (isUnbypassedAdjuster(list, i)) {
                        engine.edits().setEditorGesture(true, true);
                        engine.params().setParameterEditing(base + i, true);
                    } else if (i != tag - base) {
                        engine.params().beginEdit(base + i);
                    }
                }
                // A global adjuster is flagged as being edited instead of begun. compare repeats
                // this test to choose the matching end call; a scale's adjuster goes through the
                // normal begin and end.
                if (base == kMacro0 && isUnbypassedAdjuster(list, tag - base)) skipPlugBegin = true;
            }

            // Step capture: selected rows (and the steps below a plain scale's
            // period) keep their start ratios; the cell's own step comes last.
            const int c = cellStep(tag);
            const bool period = isPeriodGesture(tag, S);
            // Selected rows count for cell edits and period edits alike. With rows 4 and 7
            // selected and the log cell of step 4 dragged, the loop captures 7 and begins its
            // parameter, then the block after it captures 4, whose parameter begins after the
            // batch. For a period edit on a 12-step scale the loop also takes steps 0 to 10, and
            // index 11, the period, is held by its own template.
            if ((c >= 0 && ed_.tuningTable()) || period) {
                engine.edits().applyPriorityAdjusters(nullptr, true);
                const bool logCell = (tag >= tags::kTonicLog + 1 && tag < tags::kTonicLog + 1 + kSteps);
                auto s = scale.lock();
                auto units = s->getLIMConvert();
                const int size = s->getSize();
                for (int j = 0; j < kSteps; ++j) {
                    if (!((stepSelected(j) && j != c) || (period && j < size - 1))) continue;
                    // Log snapshots are taken just for gestures in log units or on the period; for
                    // other columns the slot keeps its earlier content.
                    if (logCell || period) stepLogSnapshot[std::size_t(j)] = float(units->ratioToUnits(s->stepValue(j)));
                    RatioEDLEntry& r = *t.ratios[std::size_t(j)];
                    // In these templates ratioIndex holds the scale the ratio was read from.
                    // compare tests it so that a ratio captured on another scale is not taken for
                    // a change.
                    r.ratioIndex = S;
                    stepRatio(*s, j, r.num, r.den);
                    engine.params().beginEdit(tags::kTonicRatio + 1 + j);
                }
                if (c >= 0) {
                    if (logCell) stepLogSnapshot[std::size_t(c)] = float(units->ratioToUnits(s->stepValue(c)));
                    RatioEDLEntry& r = *t.ratios[std::size_t(c)];
                    r.ratioIndex = S;
                    stepRatio(*s, c, r.num, r.den);
                }
            }
            if (c >= 0) {
                engine.edits().setEditorGesture(true, true);
                // The gesture is reported on the step's ratio parameter whichever of the four
                // cells was edited, in agreement with plugTagOf at the end.
                plugTag = tags::kTonicRatio + 1 + c;
            }
        });
    }
    if (!skipPlugBegin) engine.params().beginEdit(plugTag);
    else engine.params().setParameterEditing(plugTag, true);
}

// Compares and closes a gesture on the UI thread, under the same kind of hold as its beginning.
// Ends made by retarget leave the tag in open_, because the gesture is about to begin again on the
// new scale.
void EditGestures::endEdit(int tag) {
    assert((uiThread_ == std::thread::id() || uiThread_ == std::this_thread::get_id()) &&
           "gestures end on the UI thread");
    WorkerHold hold(ed_.engine().edits(), ed_.conversionMutex());
    compare(tag);
    if (guard_) open_.erase(std::remove(open_.begin(), open_.end(), tag), open_.end());
    // The flag follows the open list: a wheel gesture ending mid-drag leaves
    // the drag in progress.
    ed_.setEditInProgress(inProgress());
}

// Checks the templates against the live state, pushes undo entries holding the start values for
// what changed, and then closes parameters and groups. A template captured for another scale fails
// its scale test and yields no entry, while the closing calls are still made.
void EditGestures::compare(int tag) {
    EngineFace& engine = ed_.engine();
    if (tag == guiTag("kScaleCreatorParamMenu")) tag = creatorParamMenuTag;
    // Normally the active scale. During a retarget the active scale is already the new one, so the
    // gesture's own scale is used instead.
    const int E = guard_ ? engine.scaleReads().getActiveScaleIndex() : currentScale_;
    ScaleRef scale = engine.scaleReads().getScale(E);
    EntryTemplates& t = ed_.entryTemplates();
    // Collects creator parameters, period and step ratios into one entry, so that a gesture that
    // changed several of them is undone in one step.
    auto group = std::make_unique<EDLGroupEntry>();
    bool refresh = true;
    // Parameter tags of the extra rows, collected inside the batch and ended after it.
    std::vector<int> plugEnds;
    engine.edits().writeNow([&] {
        const int c = cellStep(tag);
        const bool period = isPeriodGesture(tag, E);
        if (tag == tags::kScaleInfoPeriod || tag == tags::kScaleInfoPeriodLog) {
            auto s = scale.lock();
            if (t.period.scale == E && (differs(t.period.num, s->periodNum()) || differs(t.period.den, s->periodDen()))) {
                if (s->hasScaleCache()) {
                    postCreatorParamChanges(s->getScaleCreatorIndex(), E, *s, *group);
                    // A lone mapping entry without the parameters that made it is dropped.
                    const std::size_t kept = s->getAutoMappingTag() == -1 ? 1 : 0;
                    if (group->entries.size() <= kept) group->entries.clear();
                }
                group->entries.push_back(copyOf(t.period));
            } else {
                refresh = false;
            }
        } else if (isGeneratorTag(tag)) {
            // The tag must match as well as the scale, since generatorValues_ holds the parameters
            // of the latest captured generator and would be meaningless against another one.
            if (t.scaleCreator.scale == E && t.scaleCreator.index == tag)
                postCreatorParamChanges((tag - 100000) / 1000, E, *scale.lock(), *group);
        }
        if ((c >= 0 && ed_.tuningTable()) || period) {
            auto s = scale.lock();
            const int size = s->getSize();
            std::vector<int> noted;
            // True when the live ratio differs in numerator or denominator, so 2/1 turned into 4/2
            // counts as changed although the pitch is the same.
            auto changed = [&](int j) {
                const RatioEDLEntry& r = *t.ratios[std::size_t(j)];
                double num, den;
                stepRatio(*s, j, num, den);
                return r.ratioIndex == E && (differs(r.num, num) || differs(r.den, den));
            };
            for (int j = 0; j < kSteps; ++j) {
                // The same row test as in capture, so with an unchanged selection the rows begun
                // there are the rows ended here. A row is ended whether or not its ratio changed,
                // because its begin was made either way.
                if (!((stepSelected(j) && j != c) || (period && j < size - 1))) continue;
                if (changed(j)) noted.push_back(j);
                plugEnds.push_back(tags::kTonicRatio + 1 + j);
            }
            if (c >= 0 && changed(c)) noted.push_back(c);
            for (int j : noted) group->entries.push_back(copyOf(*t.ratios[std::size_t(j)]));
            // An untouched cell asks for no refresh at the closing setEditorGesture. A period
            // gesture is left out because its branch above has already decided.
            if (noted.empty() && !period) refresh = false;
        }

        if (tag == tags::kMacroStepListAmt || tag == tags::kMacroDiscreteListVal) compareMacroRow(tag, E);
        if (isUndoableMacroInterval(rangeTagOf(tag)) || isUndoableMacroSetting(tag))
            compareMacroSetting(rangeTagOf(tag), E);
        if (isPrimeTableColumn(tag)) comparePrimeRows(tag, E);
        if (tag == tags::kRefFreq || tag == tags::kTonicFreq) {
            if (t.refFreq.scale == E && differs(t.refFreq.freq, scale->getRefFreq())) engine.edits().pushEntry(copyOf(t.refFreq));
        } else if (tag == tags::kSteps) {
            if (t.steps.scale == E && t.steps.numSteps != scale->getSize()) engine.edits().pushEntry(copyOf(t.steps));
            else refresh = false;
        }
    });
    // Parameters of the extra rows end before the undo group is pushed; the gesture's own
    // parameter ends after it.
    for (int p : plugEnds) engine.params().endEdit(p);
    if (!group->entries.empty()) engine.edits().pushEntry(std::move(group));

    const int plugTag = plugTagOf(tag);
    const bool macro = isMacroTag(plugTag);
    const int base = plugTag >= kScaleMacro0 ? kScaleMacro0 : kMacro0;
    // Mirrors skipPlugBegin: a global adjuster that is not bypassed has its editing flag cleared,
    // and other tags get the endEdit that pairs with their beginEdit.
    if (!(macro && base == kMacro0 && isUnbypassedAdjuster(macrosFor(engine, kMacro0, -1), plugTag - base)))
        engine.params().endEdit(plugTag);
    else
        engine.params().setParameterEditing(plugTag, false);

    if (plugTag == kScaleTag || plugTag == kMorphScaleTag) {
        engine.edits().endChangeGroup();
    } else if (plugTag == tags::kMapSize) {
        // Pushed before endUndoGroup, so that the map's start image falls inside the undo group
        // opened at the beginning. The reference key and map start branch keeps the same order.
        if (t.map.scale == E && t.map.size != scale->getMapSize()) engine.edits().pushEntry(copyOf(t.map));
        engine.edits().endUndoGroup();
    } else if (plugTag == tags::kSteps) {
        engine.edits().endUndoGroup();
        engine.edits().setEditorGesture(false, refresh);
    } else if (plugTag == tags::kRefKey || plugTag == tags::kMapStartKey) {
        const bool linked = scale->isTonicLinked();
        if (linked) engine.params().endEdit(plugTag == tags::kRefKey ? tags::kMapStartKey : tags::kRefKey);
        if ((linked || plugTag == tags::kMapStartKey) && t.map.scale == E && t.map.start != scale->getTonicKey())
            engine.edits().pushEntry(copyOf(t.map));
        if (t.refKey.scale == E && t.refKey.noteNum != scale->getRefKey()) engine.edits().pushEntry(copyOf(t.refKey));
        engine.edits().endUndoGroup();
    } else if (macro && ed_.macroList()) {
        const MacroRows list = macrosFor(engine, base, E);
        MacroList* rows = ed_.macroList();
        const int l = plugTag - base;
        // Both flags start from the dragged row, which may not be selected, and then gather the
        // selected rows. The editor gesture and the tuning update are therefore posted at most
        // once, after the change group has closed, however many rows took part.
        bool adjuster = isUnbypassedAdjuster(list, l), drift = isDriftingTranspose(list, l);
        for (int i = 0; i < kMacroRows; ++i) {
            if (!rows->isRowSelected(i)) continue;
            drift = drift || isDriftingTranspose(list, i);
            if (isUnbypassedAdjuster(list, i)) {
                engine.params().setParameterEditing(base + i, false);
                adjuster = true;
            } else if (i != l) {
                engine.params().endEdit(base + i);
            }
        }
        engine.edits().endChangeGroup();
        if (adjuster) engine.edits().setEditorGesture(false, true);
        if (drift) engine.edits().postTuningUpdate();
    } else if (isGeneratorTag(plugTag)) {
        engine.edits().setEditorGesture(false, true);
    } else if (plugTag == tags::kScaleInfoPeriod || plugTag == tags::kScaleInfoPeriodLog || cellStep(tag) >= 0) {
        engine.edits().setEditorGesture(false, refresh);
    }
}

// The amount of a step entry or a value of a discrete entry of the selected
// macro (row r of its list), as numerator and denominator; false when missing.
bool EditGestures::macroRowValue(int tag, int scale, int row, int index, double& num, double& den) const {
    // The existence test comes first because the row is then used to index the entries unchecked.
    if (tag == tags::kMacroStepListAmt ? !ed_.stepEntryExists(row, scale) : !ed_.discreteEntryExists(row, scale))
        return false;
    // The lock is held to the end of the function, since the list, the macro and the ratio read
    // below are references into it.
    LockedMacros held = ed_.lockCurrentMacroList(scale);
    Macros& list = *held;
    // A negative selection stays negative under %, so -1 is caught by the range test on the next
    // line.
    const int m = ed_.selectedMacro() % kMacroRows;
    if (m < 0 || m >= list.count()) return false;
    const Macro* macro = list.at(m);
    if (tag == tags::kMacroStepListAmt) {
        num = macro->stepMods[std::size_t(row)]->amountNum;
        den = macro->stepMods[std::size_t(row)]->amountDen;
        return true;
    }
    if (index < 0 || index >= 128) return false;
    const Ratio& r = macro->discreteStepMods[std::size_t(row)]->values[std::size_t(index)];
    num = r.num;
    den = r.den;
    return true;
}

// Records the start value and the identity of the edited entry: action, scale, macro, row and
// switch position. With no macro selected or no such entry it returns with the template unchanged,
// and compareMacroRow then relies on its identity tests.
void EditGestures::captureMacroRow(int tag, int S) {
    EngineFace& engine = ed_.engine();
    MacroEDLEntry& m = ed_.entryTemplates().macro;
    const int M = ed_.selectedMacro();
    if (M < 0) return;
    const bool amount = tag == tags::kMacroStepListAmt;
    const int row = amount ? ed_.stepListActiveRow() : ed_.discreteListActiveRow();
    // The switch position: the integer part of the macro's plain value.
    const int index = amount ? 0 : int(engine.params().getParameterPlain(kMacro0 + M));
    double num, den;
    if (!macroRowValue(tag, S, row, index, num, den)) return;
    m.action = amount ? MacroEDLEntry::kRatioModAmt : MacroEDLEntry::kRatioModDiscreteVal;
    // -1 marks a global macro; a scale's macro carries the scale index. The macro setting and
    // prime table templates follow the same rule.
    m.scale = M >= kMacroRows ? S : -1;
    m.macro = M % kMacroRows;
    m.value = num;
    m.value2 = den;
    m.stepModIndex = row;
    m.discreteValIndex = index;
}

// Pushes the start value when numerator or denominator changed and the selection still points at
// the captured entry. If another macro or row has become active since, nothing is recorded.
void EditGestures::compareMacroRow(int tag, int E) {
    EngineFace& engine = ed_.engine();
    const MacroEDLEntry& m = ed_.entryTemplates().macro;
    const int M = ed_.selectedMacro();
    if (M < 0) return;
    const bool amount = tag == tags::kMacroStepListAmt;
    const int row = amount ? ed_.stepListActiveRow() : ed_.discreteListActiveRow();
    if (m.action != (amount ? MacroEDLEntry::kRatioModAmt : MacroEDLEntry::kRatioModDiscreteVal)) return;
    if (m.scale != (M >= kMacroRows ? E : -1) || m.macro != M % kMacroRows || m.stepModIndex != row) return;
    // The value the gesture edited is the one captured at its start: the
    // switch position is not read again (a value at d.5 or more would round
    // to another position and lose the undo).
    double num, den;
    if (!macroRowValue(tag, E, row, m.discreteValIndex, num, den)) return;
    if (!differs(m.value, num) && !differs(m.value2, den)) return;
    auto entry = std::make_unique<MacroEDLEntry>(m.action, m.scale, m.macro, m.value, m.value2, m.stepModIndex,
                                                 m.discreteValIndex, m.midiControl);
    entry->update = 0;
    engine.edits().pushEntry(std::move(entry));
}

// Ratio settings and numeric settings have separate templates. The interval is looked up with the
// full selected number M, while the template stores it split into scale and row: with M at 150 on
// scale 2, the lookup gets 150 and the template gets scale 2, macro 4.
void EditGestures::captureMacroSetting(int tag, int S) {
    EngineFace& engine = ed_.engine();
    EntryTemplates& t = ed_.entryTemplates();
    const int M = ed_.selectedMacro();
    if (M < 0) return;
    const int scale = M >= kMacroRows ? S : -1, macro = M % kMacroRows;
    if (isUndoableMacroInterval(tag)) {
        const std::optional<Ratio> r = engine.readouts().getMacroInterval(M, tag, S);
        if (!r) return;
        t.macroInterval.scale = scale;
        t.macroInterval.macro = macro;
        t.macroInterval.tag = tag;
        t.macroInterval.paramValueNum = r->num;
        t.macroInterval.paramValueDen = r->den;
    } else if (ed_.currentMacroExists(S)) {
        t.macroParam.scale = scale;
        t.macroParam.macro = macro;
        t.macroParam.tag = tag;
        t.macroParam.paramValue = ed_.currentMacro(S)->getParameter(tag);
    }
}

// Chooses the template by the same tag test as the capture, and requires scale, macro and tag to
// match before comparing. The pushed copy keeps the captured start value, which is what an undo
// restores.
void EditGestures::compareMacroSetting(int tag, int E) {
    EngineFace& engine = ed_.engine();
    EntryTemplates& t = ed_.entryTemplates();
    const int M = ed_.selectedMacro();
    if (M < 0) return;
    const int scale = M >= kMacroRows ? E : -1, macro = M % kMacroRows;
    if (isUndoableMacroInterval(tag)) {
        MacroIntervalParamEDLEntry& m = t.macroInterval;
        if (m.scale != scale || m.macro != macro || m.tag != tag) return;
        const std::optional<Ratio> r = engine.readouts().getMacroInterval(M, tag, E);
        if (!r || (!differs(m.paramValueNum, r->num) && !differs(m.paramValueDen, r->den))) return;
        m.update = 0;
        engine.edits().pushEntry(copyOf(m));
    } else {
        MacroParamEDLEntry& m = t.macroParam;
        if (m.scale != scale || m.macro != macro || m.tag != tag || !ed_.currentMacroExists(E)) return;
        if (!differs(m.paramValue, ed_.currentMacro(E)->getParameter(tag))) return;
        m.update = 0;
        engine.edits().pushEntry(copyOf(m));
    }
}

// Parameter p of generator g may live in a shared group, so it is first translated to a group and
// an index there. kind tells the caller which member of the returned value to read: integer, float
// or ratio.
CreatorValue EditGestures::creatorValue(int g, int p, Scale& scale, int& kind) const {
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    const int group = creators->paramGroup(g, p), index = creators->paramIndexInGroup(g, p);
    kind = creators->paramKind(group, index);
    return scale.creatorParamValue(group, index);
}

// Captures what a generator edit may alter beside its parameters. A scale whose auto mapping tag
// is -1 has its whole keyboard mapping saved; otherwise the reference key alone is saved. g comes
// from the tag or from the scale, and one outside the creator list simply leaves no parameter
// values.
void EditGestures::captureCreatorParams(int tag, int g, Scale& scale) {
    EntryTemplates& t = ed_.entryTemplates();
    if (scale.getAutoMappingTag() == -1) {
        KeyboardMenuEDLEntry& k = t.keyboardMenu;
        k.action = KeyboardMenuEDLEntry::kMap;
        k.scale = currentScale_;
        k.presetTag = -1;
        k.octaves = 0;
        k.mapStart = scale.getTonicKey();
        k.mapSize = scale.getMapSize();
        k.refKey = scale.getRefKey();
        k.refFreq = scale.getRefFreq();
        k.mapping.assign(scale.getMapping().begin(), scale.getMapping().end());
        k.update = 0;
    } else {
        t.refKey.scale = currentScale_;
        t.refKey.noteNum = scale.getRefKey();
    }
    t.scaleCreator.action = ScaleCreatorEDLEntry::kParamChangeUndoRedo;
    t.scaleCreator.scale = currentScale_;
    t.scaleCreator.index = tag;
    // Values are stored by position: slot p is parameter p of generator g. postCreatorParamChanges
    // must therefore be given the same g.
    generatorValues_.clear();
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    const int n = creators && g >= 0 && g < creators->creatorCount() ? creators->numParams(g) : 0;
    for (int p = 0; p < n; ++p) {
        int kind;
        generatorValues_.push_back(creatorValue(g, p, scale, kind));
    }
}

// Adds entries for the mapping or reference key first, then one for each changed parameter. It may
// consume the keyboard template, so it is meant to run once per capture.
void EditGestures::postCreatorParamChanges(int g, int E, Scale& scale, EDLGroupEntry& group) {
    EntryTemplates& t = ed_.entryTemplates();
    if (scale.getAutoMappingTag() == -1) {
        KeyboardMenuEDLEntry& k = t.keyboardMenu;
        // The sizes are compared first, because std::equal with a single end would read past a
        // shorter live mapping.
        const auto& mapping = scale.getMapping();
        const bool mapChanged = k.mapping.size() != mapping.size() ||
                                !std::equal(k.mapping.begin(), k.mapping.end(), mapping.begin());
        if (k.scale == E && (k.refKey != scale.getRefKey() || k.mapStart != scale.getTonicKey() ||
                             k.mapSize != scale.getMapSize() || mapChanged)) {
            auto entry = std::make_unique<KeyboardMenuEDLEntry>(k.action, k.scale, k.presetTag, k.mapStart, k.mapSize,
                                                                k.refKey, k.octaves, k.refFreq);
            // The saved mapping is moved, not copied, into the entry. The template is left without
            // one until the next capture fills it again.
            entry->mapping = std::move(k.mapping);
            entry->kbm = std::move(k.kbm);
            entry->update = 0;
            k.mapping.clear();
            group.entries.push_back(std::move(entry));
        }
    } else if (t.refKey.scale == E && t.refKey.noteNum != scale.getRefKey()) {
        group.entries.push_back(copyOf(t.refKey));
    }
    ScaleCreators* creators = (&ed_.engine().readouts().getScaleCreators());
    const int n = creators && g >= 0 && g < creators->creatorCount() ? creators->numParams(g) : 0;
    // Bounded by the saved values as well, so a generator that now reports more parameters than at
    // the start is compared just over those that have a start value.
    for (int p = 0; p < n && p < int(generatorValues_.size()); ++p) {
        int kind;
        const CreatorValue now = creatorValue(g, p, scale, kind);
        const CreatorValue& start = generatorValues_[std::size_t(p)];
        // An integer or float parameter stores its start value in v1 and leaves v2 at 0; a ratio
        // needs both, so a start of 3/2 gives v1 = 3 and v2 = 2.
        double v1 = 0.0, v2 = 0.0;
        bool changed;
        if (kind == kCreatorParamInt) {
            changed = now.intValue != start.intValue;
            v1 = start.intValue;
        } else if (kind == kCreatorParamFloat) {
            changed = differs(now.floatValue, start.floatValue);
            v1 = start.floatValue;
        } else {
            changed = differs(now.ratio.num, start.ratio.num) || differs(now.ratio.den, start.ratio.den);
            v1 = start.ratio.num;
            v2 = start.ratio.den;
        }
        if (!changed) continue;
        group.entries.push_back(std::make_unique<ScaleCreatorEDLEntry>(t.scaleCreator.action, t.scaleCreator.scale,
                                                                       100000 + 1000 * g + p, v1, v2, 0));
    }
}

// Reads the table's rows and sets reach, the number of leading rows a gesture may record: with a
// limit of 5 and 20 rows it is 4. The limit comes from the selected macro for the macro table and
// from the snap preferences for the setup table. When there are no rows, reach is left as the
// caller set it.
std::optional<std::vector<PrimeExponentRange>> EditGestures::primeRows(int T, int scale, int& reach) const {
    EngineFace& engine = ed_.engine();
    const int M = ed_.selectedMacro();
    auto rows = engine.readouts().getPrimeTableRows(T, M);
    if (!rows) return rows;
    const int limit = T == tags::kGUIMacroPrimeTable ? ed_.currentMacro(scale)->primeLimit : engine.snapPreferences().getSnapPrimeLimit();
    reach = std::min(limit - 1, int(rows->size()));
    return rows;
}

// Saves the column's value for the active row and the selected rows within reach. The change list
// is cleared before the later exits, so a capture that stops there leaves an empty list, which
// comparePrimeRows takes as nothing to compare.
void EditGestures::capturePrimeRows(int tag, int S) {
    PrimeTableParamEDLEntry& p = ed_.entryTemplates().primeTable;
    const int T = primeTableOf(tag), r = ed_.primeTableActiveRow(T), M = ed_.selectedMacro();
    if (!ed_.primeTableRowExists(T, r, S)) return;
    p.tableTag = T;
    p.columnTag = tag;
    p.scale = M >= kMacroRows ? S : -1;
    p.macro = M % kMacroRows;
    p.changes.clear();
    nTable* table = ed_.primeTable<nTable>(T);
    if (!table) return;
    int reach = 0;
    const auto rows = primeRows(T, S, reach);
    if (!rows) return;
    for (int i = 0; i < reach; ++i)
        if (i == r || table->isRowSelected(i)) p.changes.push_back({i, primeColumnValue(tag, (*rows)[std::size_t(i)])});
}

// The active row alone decides whether the gesture changed something; the entry then carries the
// start values of all the captured rows. An active row at or beyond reach has no record and
// produces no entry.
void EditGestures::comparePrimeRows(int tag, int E) {
    PrimeTableParamEDLEntry& p = ed_.entryTemplates().primeTable;
    const int T = primeTableOf(tag), r = ed_.primeTableActiveRow(T), M = ed_.selectedMacro();
    // Rows are read on the editor's current scale, as at the start.
    if (!ed_.primeTableRowExists(T, r, currentScale_) || p.changes.empty()) return;
    if (p.tableTag != T || p.columnTag != tag) return;
    const bool macroTable = T == tags::kGUIMacroPrimeTable;
    // The setup table does not belong to a macro, so the macro and scale are tested for the macro
    // table only.
    if (macroTable && (p.scale != (M >= kMacroRows ? E : -1) || p.macro != M % kMacroRows)) return;
    const auto record = std::find_if(p.changes.begin(), p.changes.end(), [r](const auto& c) { return c.row == r; });
    int reach = 0;
    const auto rows = primeRows(T, currentScale_, reach);
    if (record == p.changes.end() || !rows || r >= int(rows->size())) return;
    const double now = primeColumnValue(tag, (*rows)[std::size_t(r)]);
    const bool enabledColumn = tag == tags::kMacroSnapPrimeTableEnable || tag == tags::kSetupPrimeTableEnable;
    // The enabled column is compared as a flag, on or off, and the exponent columns by exact
    // value.
    const bool changed = enabledColumn ? (record->value != 0.0) != (now != 0.0) : differs(record->value, now);
    if (!changed) return;
    auto entry = std::make_unique<PrimeTableParamEDLEntry>(p.tableTag, p.columnTag, p.scale, p.macro);
    // A setup table change is still pushed to the edit log, but marked as not undoable.
    entry->undoable = macroTable ? 1 : 0;
    entry->update = 0;
    entry->changes = std::move(p.changes);
    // Emptied explicitly after the move, so that a second end without a new capture finds no
    // changes and returns early.
    p.changes.clear();
    ed_.engine().edits().pushEntry(std::move(entry));
}

} // namespace zirade
