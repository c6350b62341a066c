/*
 * Turns menu choices, file picks, drops and row moves into edit-log entries. Changes to the list
 * itself (select, remove, insert, move) fill one pending entry and end in send, which signals the
 * editor; the entry is then collected through takePendingEntry. Type and keyboard-map choices
 * bypass the pending entry and go straight to the engine's edit log through ScaleListPort. Where a
 * scale has to be locked, the lock is released before anything is posted.
 */
#include "tuning-source/views/ScaleListCommands.h"

#include <algorithm>

#include "Libraries/Utils/Alerts.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CControlListener.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ScaleCreatorEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/KeyboardMap.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/ScaleFolderMenu.h"
#include "tuning-source/views/ScaleListMenuPlan.h"

using namespace VSTGUI;

namespace zirade::views {

// The control lives on the stack, so the editor may use the pointer only during this call.
void ScaleListPort::tellEditor(long tag, float value) {
    if (!editor_) return;
    CControl message(CRect(), nullptr, tag);
    message.setValue(value);
    editor_->valueChanged(&message);
}

// Here the editor is also the control's listener, so beginEdit and endEdit have someone to report
// to; the value change has to stay between them.
void ScaleListPort::tellEditorGesture(long tag, float value) {
    if (!editor_) return;
    CControl message(CRect(), editor_, tag);
    message.setValue(value);
    message.beginEdit();
    editor_->valueChanged(&message);
    message.endEdit();
}

// Takes ownership: a null entry, or any entry while there is no engine, is dropped silently.
void ScaleListPort::push(EDLEntryPtr entry) {
    if (engine_ && entry) engine_->edits().pushEntry(std::move(entry));
}

namespace {

std::unique_ptr<ScaleListEDLEntry> freshPending() {
    auto e = std::make_unique<ScaleListEDLEntry>(ScaleListEDLEntry::kNone);
    e->index = -1;
    return e;
}

// The scale's generator, -1 for a free scale.
int creatorOf(const Scale& s) { return s.hasScaleCache() ? s.getScaleCreatorIndex() : -1; }

} // namespace

ScaleListCommands::ScaleListCommands(ScaleListPort& port) : port_(port), pending_(freshPending()) {}

// Copies the scalar fields and moves the lists out. The action, index and source ids stay behind
// in pending_, so a command that relies on index has to set it; the lists are cleared because a
// moved-from vector's contents are unspecified.
std::unique_ptr<ScaleListEDLEntry> ScaleListCommands::takePendingEntry() {
    auto out = std::make_unique<ScaleListEDLEntry>(pending_->action);
    out->undoable = pending_->undoable;
    out->sourceId = pending_->sourceId;
    out->sourceSubId = pending_->sourceSubId;
    out->index = pending_->index;
    out->positions = std::move(pending_->positions);
    out->savedActive = std::move(pending_->savedActive);
    out->sources = std::move(pending_->sources);
    out->scales = std::move(pending_->scales);
    pending_->positions.clear();
    pending_->savedActive.clear();
    pending_->sources.clear();
    pending_->scales.clear();
    return out;
}

// Gives 0 without an engine, so row checks against it reject every row.
int ScaleListCommands::scaleCount() const { return port_.engine() ? port_.engine()->scaleReads().getNumScales() : 0; }

// Signals the editor synchronously, so whatever else the command needs (index, sources, scales,
// creator_) has to be in place before this is called.
void ScaleListCommands::send(ScaleListEDLEntry::Action action, std::vector<int> positions) {
    pending_->action = action;
    pending_->positions.assign(positions.begin(), positions.end());
    port_.tellEditor(kScaleListEDLTag, 0.0f);
}

void ScaleListCommands::postSelect(int row) { send(ScaleListEDLEntry::kSelect, {row}); }

void ScaleListCommands::deleteRows(const std::vector<int>& rows) {
    // Clears the row that an earlier insertNew may have left in index.
    pending_->index = -1;
    send(ScaleListEDLEntry::kRemove, rows);
}

void ScaleListCommands::chooseType(int row, int value) {
    EngineFace* engine = port_.engine();
    if (!engine || row < 0 || row >= scaleCount()) return;
    ScaleRef scale = engine->scaleReads().getScale(row);
    if (!scale) return;
    // The temporary lock ends with this statement, so the pushes below run with the scale
    // unlocked.
    const TypeChoicePlan plan = typeChoicePlan(creatorOf(*scale.lock()), value);
    if (plan.postsNothing) return;
    if (plan.exitCreator) {
        port_.push(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kExitScaleCreatorOk, row, -1, 0, 0, 1));
        return;
    }
    if (plan.priorityKind36) port_.push(makeEDLEntry(EDLKind::kApplyAdjusters, 1));
    auto group = makeEDLGroupEntry();
    if (plan.enterCreator)
        group->entries.push_back(makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kEnterScaleCreator, row, -1, 0, 0, 1));
    group->entries.push_back(
        makeScaleCreatorEDLEntry(ScaleCreatorEDLEntry::kCreatorSelect, row, plan.selectCreator, 0, 0, 1));
    port_.push(std::move(group));
}

void ScaleListCommands::applyPreset(int menuTag, int value, const std::vector<int>& rows) {
    EngineFace* engine = port_.engine();
    if (!engine) return;
    auto group = makeEDLGroupEntry();
    for (int row : rows) {
        if (row < 0 || row >= scaleCount()) continue;
        ScaleRef ref = engine->scaleReads().getScale(row);
        if (!ref) continue;
        PresetMapPlan plan;
        int start = 0, refKey = 0;
        {
            auto s = ref.lock();
            // One refused row abandons the whole call: entries gathered for earlier rows are
            // discarded with the group, unpushed.
            if (!presetMapPlan(menuTag, value, s->hasScaleCache(), s->getAutoMappingTag(), s->getSize(), plan)) return;
            start = s->getTonicKey();
            refKey = s->getRefKey();
        }
        if (plan.autoMapOffFirst)
            group->entries.push_back(
                makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kSetAutoMap, row, -1, -1, -1, -1, 0, -1.0));
        group->entries.push_back(makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kPresetMap, row,
                                                                   plan.mappingTag, start, plan.mapSize, refKey,
                                                                   plan.octaves, -1.0));
    }
    if (!group->entries.empty()) port_.push(std::move(group));
}

bool ScaleListCommands::applyKbmFile(const std::string& path, const std::vector<int>& rows) {
    EngineFace* engine = port_.engine();
    if (!engine || path.empty()) return false;
    auto group = makeEDLGroupEntry();
    for (int row : rows) {
        if (row < 0 || row >= scaleCount()) continue;
        ScaleRef ref = engine->scaleReads().getScale(row);
        if (!ref) continue;
        auto map = std::make_unique<KeyboardMap>();
        bool read = false, autoMapped = false;
        std::string why;
        {
            auto s = ref.lock();
            // The file is read again for each row because the read takes that scale's size; each
            // row fills its own KeyboardMap, which its entry then owns.
            read = readKbmFile(path, *map, s->getSize(), &why);
            autoMapped = s->hasScaleCache() && s->getAutoMappingTag() != -1;
        }
        if (!read) {
            Alerts::instance().add("Sorvane Zirade", kbmErrorText(why));
            return false; // the rows read before are not applied either
        }
        if (autoMapped)
            group->entries.push_back(
                makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kSetAutoMap, row, -1, -1, -1, -1, 0, -1.0));
        auto entry = makeKeyboardMenuEDLEntryWithRatio(KeyboardMenuEDLEntry::kKbmMap, row, -1, -1, -1, -1, -1, -1.0);
        entry->kbm = std::move(map);
        group->entries.push_back(std::move(entry));
    }
    if (group->entries.empty()) return false;
    port_.push(std::move(group));
    return true;
}

bool ScaleListCommands::loadFiles(const std::vector<std::string>& chosen, int row) {
    if (chosen.empty()) return false;
    std::vector<std::string> paths;
    std::vector<int> positions;
    // The rule fills local lists, so a refused choice leaves the pending entry untouched.
    if (!loadFilesRule(chosen, scaleCount(), row, paths, positions)) {
        Alerts::instance().add("Sorvane Zirade", "Load error: one or more file types not recognised.");
        return false;
    }
    if (paths.empty()) return false;
    pending_->sources = std::move(paths);
    send(ScaleListEDLEntry::kInsertFiles, positions);
    return true;
}

void ScaleListCommands::insertFile(const std::string& path, int row) {
    if (path.empty() || scaleCount() >= scalelisttags::kMaxScales) return;
    pending_->sources = {path};
    send(ScaleListEDLEntry::kInsertFiles, {row});
}

void ScaleListCommands::insertNew(int row, int value) {
    // A full list offers no new scale.
    if (scaleCount() >= scalelisttags::kMaxScales || value == 1 || value < 0) return;
    pending_->index = row;
    // Value 0 is the free scale, 1 the separator rejected above, and generators start at 2, so
    // value 5 gives creator_ 3. The target row travels in index, as positions is sent empty.
    creator_ = value == 0 ? -1 : value - 2;
    send(value == 0 ? ScaleListEDLEntry::kInsertDefault : ScaleListEDLEntry::kInsertDefaultCreator, {});
}

void ScaleListCommands::insertCopies(const std::vector<int>& sources, int row) {
    EngineFace* engine = port_.engine();
    const int count = scaleCount();
    if (!engine) return;
    std::vector<int> positions;
    std::vector<ScaleRef> copies;
    for (int source : sources) {
        // Copies already made count towards the limit: with 126 scales and a limit of 128, three
        // sources give two copies and the third is skipped.
        if (source < 0 || source >= count || count + int(copies.size()) >= scalelisttags::kMaxScales) continue;
        ScaleRef ref = engine->scaleReads().getScale(source);
        if (!ref) continue;
        Scale* copy = nullptr;
        {
            auto s = ref.lock();
            // Copied under the source's lock; the renaming below needs none, as the copy is not
            // shared yet.
            copy = new Scale(*s);
        }
        copy->commitAsSaved(false);
        copy->setName(copyName(copy->getName()).c_str());
        copies.push_back(makeLockedAccessPtr(copy));
        // Counts accepted copies only, so skipped sources leave no gaps: two copies inserted at
        // row 5 get positions 5 and 6.
        positions.push_back(row + int(positions.size()));
    }
    if (copies.empty()) return;
    pending_->scales = std::move(copies);
    send(ScaleListEDLEntry::kInsert, positions);
}

void ScaleListCommands::moveRows(const std::vector<int>& dragged, int position) {
    const int count = scaleCount();
    const std::vector<int> kept = keptDraggedRows(dragged, count);
    if (kept.empty()) return;
    // For a move, positions carries the order computed by moveOrder, not the dragged rows
    // themselves.
    send(ScaleListEDLEntry::kMove, moveOrder(count, kept, position));
}

bool ScaleListCommands::dropFiles(const std::vector<DroppedItem>& items, int position) {
    std::vector<std::string> paths;
    std::vector<int> positions;
    dropFilesRule(items, scaleCount(), position, paths, positions);
    // Unlike loadFiles, a drop that yields no paths raises no alert here and just answers false.
    if (paths.empty()) return false;
    pending_->sources = std::move(paths);
    send(ScaleListEDLEntry::kInsertFiles, positions);
    return true;
}

void ScaleListCommands::setMorph(int row) {
    EngineFace* engine = port_.engine();
    if (!engine) return;
    // The row is a plain parameter value, so it is normalised before being sent as a complete edit
    // gesture.
    port_.tellEditorGesture(kMorphScaleTag, engine->params().plainToNormalised(kMorphScaleTag, float(row)));
}

} // namespace zirade::views
