// The scale side of the engine: the priority adjusters and their ratio
// table, the morph links, control notes and the note filter, the held keys,
// degrees and chord, and what follows a change of the active scale. Runs
// under the edit-log mutex (or on the loading thread, which has the engine
// to itself); isControlNote is read on the audio thread from a lock-free
// mirror, noteFilter and heldChord from any thread under small locks, the
// held-degree counters from any thread (relaxed atomics, one writer).
#pragma once

#include "tuning-source/editlog/ScaleSideEdits.h"
#include "tuning-source/engine/scale/HeldChord.h"
#include "tuning-source/engine/scale/ScaleSideOwner.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Ratio.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zirade {

class Scale;
struct AdjusterRatioEDLEntry;

class ScaleSide final : public ScaleSideEdits {
public:
    explicit ScaleSide(ScaleSideOwner& owner);

    // ---- what follows a change ----
    void activeScaleSelected() override;
    void activeStepsChanged() override;
    bool scaleStepsChanged(int32_t s) override;
    void morphScaleChanged(int32_t s) override;
    void activeLayoutChanged() override;
    void activeStepRetuned(int32_t snapStep) override;
    void activeStepsReordered() override;
    void activeTableChanged() override;
    void activeKeysRemapped(EDLEntryList& undo) override;
    void adjusterRatiosApplied() override;
    void controlNotesChanged() override;
    void refreshControlNotes() override;
    void bypassEnded() override;
    void republishNoteFilter() override;

    // ---- priority adjusters ----
    // The held step each adjuster follows, and the ratios of the permanent
    // ones' steps (force: taken again from the active scale).
    void updatePriorityAdjusters(bool force);
    void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) override;
    void refreshPriorityAdjusters(EDLEntryList* undo = nullptr) override;
    void applyAdjusterRatio(int step, EDLEntryList* undo) override;
    // The ratio a priority adjuster's step had before the adjuster moved it (unset: -1/1).
    Ratio adjusterRatio(int step) const;
    // The held step's ratio from the adjusters that hold it (global list locked); unset: none.
    Ratio adjusterRetune(int step);
    // Before a live retune of the active scale: its sort order, kept until the
    // ratios are recorded so that the record's undo puts it back with them.
    void keepSortBeforeRetune(const Scale* scale, int32_t mode, bool up);
    // The step (0-based) of the held key picked by priority (0 last, 1 first,
    // 2 lowest, 3 highest) at position; -1 none.
    int pickHeldNoteStep(int priority, int position);

    // ---- morph links ----
    void updateScaleMorphs(int list, int macro) override;
    void resetMorphScaleLinks() override;
    bool hasScaleMorphMacro() override;
    // A scale's settings changed: the morph targets follow when it is one of theirs.
    void scaleEdited(Scale* scale);

    // ---- control notes and the note filter ----
    void updateControlNotes();
    void updateNoteFilter();
    // The filter bits of the last update (16 channels x 4 words; any thread).
    std::array<uint32_t, 64> noteFilter() const;
    // Audio thread: never locks.
    bool isControlNote(int channel, int key) const;

    // ---- held keys, degrees and chord ----
    int keyboardNoteOn(int key, bool retrigger) override;
    int keyboardNoteOff(int key) override;
    // Releases held keys the active scale does not map, recorded into undo.
    void releaseUnmappedNotes(EDLEntryList& undo);
    void analyseHeldChord() override;
    // The last held-chord result (any thread); never null.
    std::shared_ptr<const HeldChord> heldChord() const;
    // Held keys, oldest first.
    const std::vector<int>& heldKeys() const { return heldKeys_; }
    void setHeldKeys(std::vector<int> keys) {
        heldKeys_ = std::move(keys);
        publishHeldKeys();
    }
    // The number of held keys, readable from any thread.
    int heldKeyCount() const { return heldKeyCount_.load(); }
    // Whether key 0..127 is in the held list, readable from any thread.
    bool isKeyHeld(int key) const {
        if (key < 0 || key > 127) return false;
        return (heldKeyBits_[static_cast<size_t>(key / 64)].load(std::memory_order_relaxed) >> (key % 64)) & 1u;
    }
    // Counts the sounding keys on the active scale's degrees again.
    void countHeldDegrees();
    // Held notes counted on scale degree d, before transposition.
    int heldDegreeCount(int degree) const {
        return degree >= 0 && degree < static_cast<int>(heldDegrees_.size())
                   ? heldDegrees_[static_cast<size_t>(degree)].load(std::memory_order_relaxed)
                   : 0;
    }
    // Whether degree d, after transposition, is held (any thread: the views draw from it).
    bool isDegreeHeld(int degree) const;
    // The same with the transposition and the scale's size already taken (a view's many reads per frame).
    bool isDegreeHeld(int degree, int transpose, int size) const;
    static constexpr int kHeldDegreeSlots = 2049;

private:
    struct AdjusterSort {
        const Scale* scale = nullptr;
        int32_t mode = -1;
        bool up = false;
    };
    static std::array<Ratio, kMaxMacroSteps> unsetRatios();
    void takeAdjusterSort(AdjusterRatioEDLEntry& entry, const Scale* scale);
    void applyOrPush(EDLEntryPtr entry, EDLEntryList* undo);
    void releaseControlNotes(const std::array<uint32_t, 64>& controlBits);

    ScaleSideOwner& owner_;

    std::array<Ratio, kMaxMacroSteps> adjusterRatios_ = unsetRatios();
    // The active scale's sort order before the first live adjuster retune since the
    // ratios were last recorded.
    AdjusterSort adjusterSort_;

    std::vector<int> heldKeys_;
    std::atomic<int> heldKeyCount_{0};
    // The held list as bits for the other threads (the list is the worker's).
    std::array<std::atomic<uint64_t>, 2> heldKeyBits_{};
    void publishHeldKeys();
    // Written by the worker only; the views read them while it runs.
    std::array<std::atomic<int32_t>, kHeldDegreeSlots> heldDegrees_{};
    void addHeldDegree(int degree, int by);
    mutable std::mutex heldChordMutex_;
    std::shared_ptr<const HeldChord> heldChord_ = std::make_shared<const HeldChord>();

    std::array<uint32_t, 64> controlNoteBits_{};
    std::array<std::atomic<uint32_t>, 64> controlNoteMirror_{};  // read by the audio thread
    mutable std::mutex filterMutex_;
    std::array<uint32_t, 64> noteFilter_{};
};

} // namespace zirade
