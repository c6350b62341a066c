/*
 * Builds and applies the entries that set step ratios of one scale or swap a whole scale object,
 * and starts the priority adjusters. The two undoable handlers check the scale index, make the
 * change and add an inverse of the same kind to target, so undo runs through the same handler. An
 * entry is posted to the editor only after its last use, because the post can take it away.
 */
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"

#include "tuning-source/editlog/EDLText.h"

namespace zirade {

// Two steps of scale 2 read "scale=2", then "steps: 0:3/2, 4:5/4" on the next line. The int64_t
// casts are needed: an int32_t argument would be ambiguous between the double and int64_t
// overloads.
std::string AdjusterRatioEDLEntry::describeText() const {
    std::string text = "AdjusterRatioEDLEntry: scale=" + edltext::number(int64_t(scale)) + "\nsteps: ";
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i)
            text += ", ";
        text += edltext::number(int64_t(steps[i].step)) + ":" + edltext::number(steps[i].num) + "/" +
                edltext::number(steps[i].den);
    }
    return text;
}

std::unique_ptr<AdjusterRatioEDLEntry> makeAdjusterRatioEDLEntry(int32_t scale, uint8_t update) {
    return std::make_unique<AdjusterRatioEDLEntry>(scale, update);
}

// scaleObject starts empty and must be filled before the entry is applied, or
// applyFreqMacroResetEntry drops it.
std::unique_ptr<FreqMacroResetEDLEntry> makeFreqMacroResetEDLEntry(int32_t scale) {
    return std::make_unique<FreqMacroResetEDLEntry>(scale);
}

} // namespace zirade

// ---- applying kinds 26, 35, 36 and 37 ----

#include "tuning-source/editlog/EditFollowUps.h"
#include "tuning-source/editlog/EntryHandlers.h"

#include <cmath>

namespace zirade {

namespace {

void noticeReferenceScale(EditTarget& plug, int scale) {
    if (scale != plug.scales().getRefScaleIndex()) return;
    EDLEntryPtr notice = makeEDLEntry(EDLKind::kRefScaleChanged, 0);
    plug.editorPort().postToEditor(notice);
}

// The quotient is tested as well as the parts: 3/0 gives infinity and 0/5 gives 0, so both are
// refused, while -3/-2 passes as 1.5.
bool usableRatio(const StepRatio& r) {
    const double q = r.num / r.den;
    return std::isfinite(r.num) && std::isfinite(r.den) && std::isfinite(q) && q > 0.0;
}

} // namespace

// With update set, the old ratios are read into the inverse and the new ones written. With update
// 0 nothing is written: the entry's own ratios become the inverse, so they must be the ones undo
// should restore.
void applyAdjusterRatioEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<AdjusterRatioEDLEntry*>(entry.get());
    if (!e || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    ScaleRef scale = plug.scales().getScale(e->scale);
    if (!scale) return;
    // Records naming no step of the scale, or no usable ratio, are dropped.
    {
        auto s = scale.lock();
        const int size = s->getSize();
        std::vector<StepRatio> kept;
        for (const StepRatio& r : e->steps)
            if (r.step >= 0 && r.step < size && r.step < kMaxMacroSteps && usableRatio(r)) kept.push_back(r);
        // The entry itself is filtered, since the inverse is built from it and the editor may
        // receive it.
        e->steps.swap(kept);
    }
    if (e->steps.empty()) return;
    // The inverse has update 1 even for a record-only entry, because undo has to write the ratios.
    auto inverse = makeAdjusterRatioEDLEntry(e->scale, 1);
    const bool active = e->scale == plug.scales().getActiveScaleIndex();
    if (e->update) {
        {
            auto s = scale.lock();
            // Read before the first ratio changes, as recalculate() may alter the sort order.
            inverse->sortAfter = s->getSortMode();
            inverse->sortUpAfter = s->isSortUp();
            for (const StepRatio& r : e->steps) {
                inverse->steps.push_back(StepRatio{r.step, s->stepNum(r.step), s->stepDen(r.step)});
                s->setStepRatio(r.step, r.num, r.den, false);
            }
            s->recalculate();
            // A pitch sort the new ratios broke became a custom order; undo sorts by pitch again.
            if (e->sortAfter >= 0 && (e->sortAfter != s->getSortMode() || e->sortUpAfter != s->isSortUp()))
                s->setSortOrder(e->sortAfter, e->sortUpAfter);
        }
        if (!active && e->scale == plug.scales().getMorphScaleIndex() && plug.scaleSide().hasScaleMorphMacro()) plug.tuningRequests().postTuningUpdate();
    } else {
        // A record carries the order that went with the ratios it names, when the engine knew it.
        inverse->steps = e->steps;
        inverse->sortAfter = e->sortAfter;
        inverse->sortUpAfter = e->sortUpAfter;
    }
    // Copied now because postToEditor can move the entry away, after which e must not be used.
    const int index = e->scale;
    const bool forward = active && e->update;
    if (forward) plug.scaleSide().adjusterRatiosApplied();
    if (active) {
        for (const StepRatio& r : inverse->steps) plug.tuningRequests().queueSnapRequest(false, -2, -1, r.step, false);
        plug.tuningRequests().postTuningUpdate();
    }
    target.push_back(std::move(inverse));
    if (forward) plug.editorPort().postToEditor(entry);
    noticeReferenceScale(plug, index);
}

void applyFreqMacroResetEntry(EditTarget& plug, EDLEntryPtr& entry, EDLEntryList& target) {
    auto* e = dynamic_cast<FreqMacroResetEDLEntry*>(entry.get());
    if (!e || !e->scaleObject || e->scale < 0 || e->scale >= plug.scales().getNumScales()) return;
    // The exchange is made in a copy of the list, which then replaces the list as a whole.
    std::vector<ScaleRef> list = plug.scales().scaleListSnapshot();
    if (static_cast<size_t>(e->scale) >= list.size()) return;
    auto inverse = makeFreqMacroResetEDLEntry(e->scale);
    // After the swap the entry holds the scale that was in the list, and that one goes into the
    // inverse.
    std::swap(list[static_cast<size_t>(e->scale)], e->scaleObject);
    plug.scales().setScaleList(std::move(list));
    if (ScaleRef now = plug.scales().getScale(e->scale)) now->updateFrequencies(true, false);
    inverse->scaleObject = std::move(e->scaleObject);
    target.push_back(std::move(inverse));
    const int index = e->scale;
    if (plug.scaleSide().scaleStepsChanged(index)) plug.editorPort().postToEditor(entry);
    noticeReferenceScale(plug, index);
}

void applyAdjustersEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList& target) {
    // A run of these computes once, at its last.
    if (plug.nextEntryKind() == EDLKind::kApplyAdjusters) return;
    plug.scaleSide().applyPriorityAdjusters(&target, false);
}

void applyAdjustersNoUndoEntry(EditTarget& plug, EDLEntryPtr&, EDLEntryList&) {
    plug.scaleSide().applyPriorityAdjusters(nullptr, true);
}

} // namespace zirade
