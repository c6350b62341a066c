#include "tuning-source/editlog/ScaleListEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

const char* const ScaleListEDLEntry::kActionNames[kActionCount] = {
    "none", "select", "move", "insert", "insertDefault", "insertDefaultCreator", "insertFiles", "remove",
    "undoRemove", "removeFiles", "load"};

std::string ScaleListEDLEntry::describeText() const {
    return edltext::format("ScaleListEDLEntry: action=%s", edltext::name(kActionNames, kActionCount, action));
}

std::unique_ptr<ScaleListEDLEntry> makeScaleListEDLEntry(int32_t action) {
    return std::make_unique<ScaleListEDLEntry>(action);
}

std::unique_ptr<ScaleListEDLEntry> makeScaleListEDLEntryWithFlag(int32_t action, int32_t index, uint8_t editorFlag) {
    auto entry = std::make_unique<ScaleListEDLEntry>(action);
    entry->index = index;
    entry->editorFlag = editorFlag;
    return entry;
}

ScaleRef makeLockedAccessPtr(Scale* scale) { return ScaleRef(std::shared_ptr<Scale>(scale)); }

} // namespace zirade

// ---- application of kind 8 ----

#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"

#include <algorithm>

namespace zirade {

namespace {

using List = std::vector<ScaleRef>;

// The "Scale" parameter reaches list positions 0..127: inserts stop there.
constexpr size_t kMaxScales = 128;

bool names(const List& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size());
}

Scale* at(const List& list, int index) {
    return names(list, index) ? list[static_cast<size_t>(index)].get() : nullptr;
}

// The active, morph and reference indices that a change of the list ends with.
struct Roles {
    int active;
    int morph;
    int ref;  // only positions (0 or more) move with the list
};

void shiftForInsert(Roles& r, int p) {
    auto up = [p](int& x) {
        if (p <= x) ++x;
    };
    up(r.active);
    up(r.morph);
    if (r.ref >= 0) up(r.ref);
}

void shiftForRemove(Roles& r, int p) {
    auto down = [p](int& x) {
        if (x >= p && x > 0) --x;
    };
    down(r.active);
    down(r.morph);
    if (r.ref >= 0) down(r.ref);
}

// The distinct positions that name a scale, highest first.
std::vector<int32_t> validPositionsDescending(std::vector<int32_t> positions, int size) {
    positions.erase(std::remove_if(positions.begin(), positions.end(), [size](int32_t p) { return p < 0 || p >= size; }),
                    positions.end());
    std::sort(positions.begin(), positions.end(), std::greater<int32_t>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

// One application of a kind-8 entry: what the list and the roles were before.
class ListChange {
public:
    ListChange(EditTarget& plug, EDLEntryPtr& holder, EDLEntryList& target)
        : plug_(plug), holder_(holder), target_(target), entry_(static_cast<ScaleListEDLEntry&>(*holder)),
          before_(plug.scales().scaleListSnapshot()),
          roles_{plug.scales().getActiveScaleIndex(), plug.scales().getMorphScaleIndex(), plug.scales().getRefScaleSetting()},
          restoresRoles_(entry_.restoresRoles != 0) {
        activeScale_ = at(before_, roles_.active);
        morphScale_ = at(before_, roles_.morph);
        if (roles_.ref >= 0) refScale_ = at(before_, roles_.ref);
    }

    void apply() {
        switch (entry_.action) {
        case ScaleListEDLEntry::kSelect: forward(); break;
        case ScaleListEDLEntry::kMove: move(); break;
        case ScaleListEDLEntry::kInsert: insert(); break;
        case ScaleListEDLEntry::kInsertDefault: insertDefault("default"); break;
        case ScaleListEDLEntry::kInsertDefaultCreator: insertDefault("defaultCreator"); break;
        case ScaleListEDLEntry::kInsertFiles: insertFiles(); break;
        case ScaleListEDLEntry::kRemove:
        case ScaleListEDLEntry::kUndoRemove: remove(); break;
        case ScaleListEDLEntry::kRemoveFiles: removeFiles(); break;
        case ScaleListEDLEntry::kLoad: load(); break;
        default: break;
        }
    }

private:
    // The editor may destroy the entry as soon as it has it: nothing reads it afterwards.
    void forward() { plug_.editorPort().postToEditor(holder_); }
    void store(EDLEntryPtr inverse) {
        static_cast<ScaleListEDLEntry&>(*inverse).restoresRoles = 1;
        target_.push_back(std::move(inverse));
    }
    int size() const { return static_cast<int>(before_.size()); }

    // An index taken from the entry replaces the computed one only when it names a scale.
    static void takeIfNamed(int& role, int index, const List& list) {
        if (names(list, index)) role = index;
    }

    // savedActive: the active index to restore, then optionally the morph
    // and reference settings that a removal saved for its undo.
    void restoreSaved(Roles& roles) const {
        const std::vector<int32_t>& saved = entry_.savedActive;
        const List now = plug_.scales().scaleListSnapshot();
        if (!saved.empty()) takeIfNamed(roles.active, saved[0], now);
        if (saved.size() < 3) return;
        takeIfNamed(roles.morph, saved[1], now);
        if (saved[2] == -1 || saved[2] == -2 || names(now, saved[2])) roles.ref = saved[2];
    }

    void move() {
        const std::vector<int32_t>& positions = entry_.positions;
        const int n = size();
        if (positions.empty() || static_cast<int>(positions.size()) != n) return;
        // Only a permutation of the list is a move: anything else would lose or double scales.
        std::vector<int32_t> inverse(static_cast<size_t>(n), -1);
        for (int i = 0; i < n; ++i) {
            const int32_t p = positions[static_cast<size_t>(i)];
            if (p < 0 || p >= n || inverse[static_cast<size_t>(p)] != -1) return;
            inverse[static_cast<size_t>(p)] = i;
        }
        List next;
        next.reserve(before_.size());
        for (int32_t p : positions) next.push_back(before_[static_cast<size_t>(p)]);
        Roles roles = roles_;
        auto follow = [&](int& x) {
            if (names(before_, x)) x = inverse[static_cast<size_t>(x)];
        };
        follow(roles.active);
        follow(roles.morph);
        if (roles.ref >= 0) follow(roles.ref);

        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kMove);
        undo->positions = std::move(inverse);
        plug_.scales().setScaleList(std::move(next));
        store(std::move(undo));
        forward();
        updateRoles(roles, false);
    }

    void insert() {
        std::vector<int32_t>& positions = entry_.positions;
        std::vector<ScaleRef>& scales = entry_.scales;
        if (positions.empty() || positions.size() != scales.size()) return;
        List next = before_;
        Roles roles = roles_;
        std::vector<const Scale*> inserted;
        for (size_t i = 0; i < positions.size(); ++i) {
            const int32_t p = positions[i];
            if (!scales[i] || p < 0 || p > static_cast<int32_t>(next.size()) || next.size() >= kMaxScales) {
                plug_.scales().queueRemovedScale(std::move(scales[i]));
                continue;
            }
            inserted.push_back(scales[i].get());
            next.insert(next.begin() + p, std::move(scales[i]));
            shiftForInsert(roles, p);
        }
        scales.clear();
        if (inserted.empty()) return;

        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kUndoRemove);
        undo->positions = finalPositions(next, inserted);
        positions.clear();
        undo->savedActive = entry_.savedActive;
        undo->index = entry_.index;
        undo->allowRemoveAll = entry_.allowRemoveAll;
        plug_.scales().setScaleList(std::move(next));
        restoreSaved(roles);
        store(std::move(undo));
        forward();
        updateRoles(roles, true);
    }

    void insertDefault(const char* source) {
        const int32_t index = entry_.index;
        if (index < 0 || index > size() || before_.size() >= kMaxScales) return;
        ScaleRef scale = plug_.scales().createScale(source);
        if (!scale) return;
        List next = before_;
        next.insert(next.begin() + index, std::move(scale));
        Roles roles = roles_;
        shiftForInsert(roles, index);
        roles.active = index;

        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kRemoveFiles);
        undo->positions = {index};
        undo->sources = {source};
        undo->savedActive = {roles_.active};
        plug_.scales().setScaleList(std::move(next));
        store(std::move(undo));
        forward();
        updateRoles(roles, true);
    }

    void insertFiles() {
        std::vector<int32_t>& positions = entry_.positions;
        std::vector<std::string>& sources = entry_.sources;
        if (positions.empty() || positions.size() != sources.size()) return;
        List next = before_;
        Roles roles = roles_;
        std::vector<const Scale*> inserted;
        for (size_t i = 0; i < sources.size();) {
            const int32_t p = positions[i];
            // A position beyond the end is skipped with its file, as insert skips it;
            // so is every file once the list is full.
            if (p < 0 || p > static_cast<int32_t>(next.size()) || next.size() >= kMaxScales) {
                positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(i));
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ScaleRef scale = plug_.scales().createScale(sources[i]);
            if (!scale) {
                // Later files close the gap: they take this file's place.
                sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
                positions.pop_back();
                continue;
            }
            inserted.push_back(scale.get());
            next.insert(next.begin() + p, std::move(scale));
            shiftForInsert(roles, p);
            ++i;
        }
        if (inserted.empty()) return;

        // The inverse names where each file ended up, lowest first, with its source beside it.
        std::vector<int32_t> finals = finalPositions(next, inserted);
        std::vector<size_t> order(finals.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return finals[a] < finals[b]; });
        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kRemoveFiles);
        for (size_t i : order) {
            undo->positions.push_back(finals[i]);
            undo->sources.push_back(std::move(sources[i]));
        }
        positions.clear();
        sources.clear();
        undo->savedActive = {roles_.active};
        roles.active = finals.front();
        plug_.scales().setScaleList(std::move(next));
        // As the undo of a file removal, the selection from before that removal comes back.
        if (!entry_.savedActive.empty()) takeIfNamed(roles.active, entry_.savedActive.front(), plug_.scales().scaleListSnapshot());
        store(std::move(undo));
        forward();
        updateRoles(roles, true);
    }

    void remove() {
        std::vector<int32_t> positions = entry_.positions;
        if (positions.empty()) return;
        // Duplicates and positions naming no scale count once and not at all.
        std::vector<int32_t> distinct;
        for (int32_t p : positions)
            if (p >= 0 && p < size() && std::find(distinct.begin(), distinct.end(), p) == distinct.end())
                distinct.push_back(p);
        if (!entry_.allowRemoveAll && !distinct.empty() && static_cast<int>(distinct.size()) == size())
            distinct.erase(distinct.begin());  // one scale always remains
        const std::vector<int32_t> removed = validPositionsDescending(distinct, size());
        if (removed.empty()) return;

        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kInsert);
        undo->index = entry_.index;
        undo->allowRemoveAll = entry_.allowRemoveAll;
        // Undo puts the morph and reference selections back too, after the active one.
        if (entry_.action == ScaleListEDLEntry::kRemove)
            undo->savedActive = {roles_.active, roles_.morph, roles_.ref};
        else
            undo->savedActive = entry_.savedActive;

        Roles roles = roles_;
        if (roles.ref >= 0 && std::find(removed.begin(), removed.end(), roles.ref) != removed.end()) roles.ref = -1;
        for (int32_t p : removed) shiftForRemove(roles, p);

        List next = before_;
        for (auto p = removed.rbegin(); p != removed.rend(); ++p) {
            undo->scales.push_back(before_[static_cast<size_t>(*p)]);
            undo->positions.push_back(*p);
        }
        for (int32_t p : removed) next.erase(next.begin() + p);
        plug_.scales().setScaleList(std::move(next));
        takeIfNamed(roles.active, entry_.index, plug_.scales().scaleListSnapshot());
        const bool allowRemoveAll = entry_.allowRemoveAll != 0;
        store(std::move(undo));
        forward();
        if (allowRemoveAll) {
            // The insertion that follows in the group selects; until then the tuning follows the list.
            plug_.tuningRequests().postTuningUpdate();
            return;
        }
        updateRoles(roles, true);
    }

    void removeFiles() {
        if (entry_.positions.empty()) return;
        const std::vector<int32_t> removed = validPositionsDescending(entry_.positions, size());
        if (removed.empty()) return;

        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kInsertFiles);
        undo->savedActive = {roles_.active};
        Roles roles = roles_;
        for (int32_t p : removed) shiftForRemove(roles, p);

        List next = before_;
        for (auto p = removed.rbegin(); p != removed.rend(); ++p) {
            const ScaleRef& scale = before_[static_cast<size_t>(*p)];
            undo->sources.push_back(scale->getSourcePath());
            undo->positions.push_back(*p);
        }
        for (int32_t p : removed) next.erase(next.begin() + p);
        const bool empty = next.empty();
        plug_.scales().setScaleList(std::move(next));
        for (int32_t p : removed) plug_.scales().queueRemovedScale(before_[static_cast<size_t>(p)]);
        if (!entry_.savedActive.empty()) takeIfNamed(roles.active, entry_.savedActive.front(), plug_.scales().scaleListSnapshot());
        store(std::move(undo));
        forward();
        if (empty) {
            // Nothing left to select: the default scale's tuning is published.
            plug_.tuningRequests().postTuningUpdate();
            return;
        }
        updateRoles(roles, true);
    }

    void load() {
        const int32_t index = entry_.index;
        if (entry_.sources.empty() || !names(before_, index)) return;
        auto undo = makeScaleListEDLEntry(ScaleListEDLEntry::kLoad);
        undo->sources = entry_.sources;
        undo->index = index;
        const ScaleRef& current = before_[static_cast<size_t>(index)];
        if (entry_.scales.empty() || !entry_.scales.front()) {
            // A first load: the scale at index keeps its identity and takes the file.
            {
                auto locked = current.lock();
                undo->scales.push_back(ScaleRef(std::make_shared<Scale>(*locked)));
                if (!locked->loadFromPath(entry_.sources.front())) return;
            }
        } else {
            List next = before_;
            next[static_cast<size_t>(index)] = std::move(entry_.scales.front());
            entry_.scales.clear();
            plug_.scales().setScaleList(std::move(next));
            plug_.scales().queueRemovedScale(current);
        }
        plug_.scaleSide().scaleStepsChanged(index);
        store(std::move(undo));
        forward();
    }

    // Where each inserted scale stands in the finished list.
    static std::vector<int32_t> finalPositions(const List& list, const std::vector<const Scale*>& inserted) {
        std::vector<int32_t> out;
        out.reserve(inserted.size());
        for (const Scale* s : inserted)
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].get() == s) {
                    out.push_back(static_cast<int32_t>(i));
                    break;
                }
        return out;
    }

    // Selects the scales the change leaves in each role: through selection
    // entries applied here for the active and morph scales, by storing the
    // reference index and telling the editor. An active or morph index that
    // names no scale after the change is brought back into the list; such a
    // reference becomes none.
    void updateRoles(Roles roles, bool force) {
        const List now = plug_.scales().scaleListSnapshot();
        if (now.empty()) return;
        const int last = static_cast<int>(now.size()) - 1;
        auto inList = [&](int& x) {
            if (!names(now, x)) x = std::clamp(x, 0, last);
        };
        inList(roles.active);
        inList(roles.morph);
        if (roles.ref >= 0 && !names(now, roles.ref)) roles.ref = -1;

        const bool wasSuspended = plug_.parameters().suspendParameterRecording(true);
        const int active = plug_.scales().getActiveScaleIndex();
        if (roles.active != active || at(now, active) != activeScale_) {
            auto select = makeScaleEDLEntry(roles.active, ScaleEDLEntry::kActive);
            select->adjust = 0;
            select->force = force ? 1 : 0;
            // An undo or redo that makes a scale of the list active again leaves its steps as they were.
            const Scale* chosen = at(now, roles.active);
            if (restoresRoles_ &&
                std::any_of(before_.begin(), before_.end(), [&](const ScaleRef& s) { return s.get() == chosen; }))
                select->regenerate = 0;
            EDLEntryPtr owned = std::move(select);
            plug_.applyEntry(owned, target_);
            plug_.parameters().setScaleParameter(false, roles.active);
        }
        const int morph = plug_.scales().getMorphScaleIndex();
        if (roles.morph != morph || at(now, morph) != morphScale_) {
            auto select = makeScaleEDLEntry(roles.morph, ScaleEDLEntry::kMorph);
            select->force = force ? 1 : 0;
            EDLEntryPtr owned = std::move(select);
            plug_.applyEntry(owned, target_);
            plug_.parameters().setScaleParameter(true, roles.morph);
        }
        const int ref = plug_.scales().getRefScaleSetting();
        if (roles.ref != ref || (ref >= 0 && at(now, ref) != refScale_)) {
            plug_.scales().setScaleIndex(ScaleEDLEntry::kReference, roles.ref);
            EDLEntryPtr notice = makeScaleEDLEntry(roles.ref, ScaleEDLEntry::kReference);
            plug_.editorPort().postToEditor(notice);
        }
        plug_.parameters().suspendParameterRecording(wasSuspended);
    }

    EditTarget& plug_;
    EDLEntryPtr& holder_;
    EDLEntryList& target_;
    ScaleListEDLEntry& entry_;
    const List before_;
    const Roles roles_;
    const bool restoresRoles_; // read before the entry goes to the editor
    const Scale* activeScale_ = nullptr;
    const Scale* morphScale_ = nullptr;
    const Scale* refScale_ = nullptr;
};

} // namespace

void applyScaleListEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    if (!dynamic_cast<ScaleListEDLEntry*>(entry.get())) return;
    ListChange(plug, entry, target).apply();
}

} // namespace zirade
