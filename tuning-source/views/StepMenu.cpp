/*
 * Builds the step menu for a target and turns a chosen entry into edit log entries posted through
 * the table. build records an action and its values for the entries it adds, keyed by menu tag and
 * index; find looks one up, and run carries it out on the target that build stored, so build has
 * to come first. The scale is locked for short reads, and each lock is released before anything is
 * posted.
 */
#include "tuning-source/views/StepMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/ReorderScaleEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/editlog/TuningTableEDLEntry.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/model/SnapToRatio.h"
#include "tuning-source/views/MacroAssignmentMenu.h"
#include "tuning-source/views/TuningTable.h"

using namespace VSTGUI;

namespace zirade {

namespace {

// The engine's snap settings, as the snap and the approximations use them.
struct SnapSettings {
    std::shared_ptr<const LIMConvert> convert;
    double maxErrorUnits = 0;
    PrimeRows rows;
    int primeLimit = 0;
    double tenney = 0;
    int compound = 0;
};

SnapSettings snapSettings(EngineFace& engine) {
    SnapSettings s;
    s.convert = engine.scaleReads().getLIMConvert();
    const Ratio maxError = engine.snapPreferences().getSnapMaxError();
    // Turns the error ratio into interval units: with 1200 units to a 2/1 period, a maximum error
    // of 1.01 becomes about 17.2 units.
    s.maxErrorUnits = std::log(maxError.value()) * s.convert->unitsPerPeriod /
                      std::log(s.convert->periodNum / s.convert->periodDen);
    if (!engine.snapPreferences().isPrimeTableDefault()) s.rows = PrimeRows(engine.snapPreferences().getGlobalPrimeTable());
    s.primeLimit = engine.snapPreferences().getSnapPrimeLimit();
    s.tenney = engine.snapPreferences().getSnapTenneyHeight();
    s.compound = int(engine.snapPreferences().getSnapCompoundLimit());
    return s;
}

// The period as a factor a snapped step may carry: only a whole period, never for the period itself.
Ratio allowedFactor(const Scale& scale, int index) {
    // Indices count from zero, so getSize() - 1 is the period. For it, and for a period that is
    // not integral, the result is -1/1 instead of a factor.
    if (scale.isPeriodIntegral() && index != scale.getSize() - 1) return Ratio(scale.periodNum(), scale.periodDen());
    return Ratio(-1.0, 1.0);
}

// The table listens to each submenu, and the tag is what lets find tell their choices apart.
COptionMenu* newSubMenu(TuningTable& table, long tag) {
    return new COptionMenu(CRect(), static_cast<CControlListener*>(&table), tag);
}

} // namespace

// Fills in the tag and index itself, which is why callers pass zeros for both. The index is the
// count before the title goes in: with two entries present the new one gets 2. Reading it after
// menu.addEntry would be off by one and find would miss the choice.
void StepMenu::addEntry(COptionMenu& menu, const char* title, StepMenuEntry entry) {
    entry.menuTag = menu.getTag();
    entry.index = menu.getNbEntries();
    menu.addEntry(title);
    if (!entry.enabled) menu.setEntryEnabled(entry.index, false);
    list.push_back(entry);
}

void StepMenu::forgetMacroEntries() {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const StepMenuEntry& e) { return e.action == StepAction::Macro; }),
               list.end());
}

// The pointer goes into list, so build, keep and forgetMacroEntries can invalidate it.
const StepMenuEntry* StepMenu::find(long menuTag, long index) const {
    for (const StepMenuEntry& e : list)
        if (e.menuTag == menuTag && e.index == index) return &e;
    return nullptr;
}

// Step numbers run from 0, the tonic, to size, the period. Step k sits in the scale's slot k - 1,
// so step 0 has no slot and is kept out of the slot reads below.
bool StepMenu::build(TuningTable& table, COptionMenu& menu, const StepMenuTarget& target) {
    menu.removeAllEntry();
    list.clear();
    // Stored before the early returns, so target() gives the latest target even when nothing is
    // offered.
    shown = target;
    EngineFace* engine = table.getEngine();
    if (!engine || target.steps.empty()) return false;
    ScaleRef active = engine->scaleReads().getActiveScale();
    if (!active) return false;
    const int scaleIndex = engine->scaleReads().getActiveScaleIndex();
    int size = 0;
    bool generated = false, anyDiffers = false, anchorDiffers = false;
    double anchorValue = 1;
    {
        auto s = active.lock();
        size = s->getSize();
        // A scale with a cache gets no entry that edits its steps; the reference frequency and the
        // macro choices are what remain.
        generated = s->hasScaleCache();
        for (int k : target.steps)
            if (k >= 1 && k <= size && !s->isStepUnchanged(k - 1)) anyDiffers = true;
        const int k = target.anchorStep;
        anchorDiffers = k >= 1 && k <= size && !s->isStepUnchanged(k - 1);
        anchorValue = k >= 1 ? s->stepValue(k - 1) : 1.0;
    }
    // A scale whose step slots are all used takes no further step.
    const bool canInsert = !generated && size < kMaxScaleSize;
    const std::string unitName = engine->scaleReads().getLIMConvert()->unitName;
    char midUnit[96];
    std::snprintf(midUnit, sizeof midUnit, "Mid %s", unitName.c_str());
    auto insertMenu = [&](long tag, bool after) {
        COptionMenu* sub = newSubMenu(table, tag);
        addEntry(*sub, "Mid ratio/frequency", {0, 0, StepAction::Insert, after, false});
        addEntry(*sub, midUnit, {0, 0, StepAction::Insert, after, true});
        return sub;
    };
    // The creating reference is dropped once the parent has been given the submenu, so a submenu
    // has to be filled before it is handed over.
    auto hand = [&](COptionMenu& parent, COptionMenu* sub, const char* title) {
        parent.addEntry(sub, title);
        sub->forget();
    };

    // The tonic has no slot to delete, reset or invert, so it is offered insertion after it and
    // the reference frequency.
    if (!target.several && target.anchorStep == 0) {
        if (canInsert) hand(menu, insertMenu(kStepMenuInsertAfter, true), "Insert step after");
        addEntry(menu, "Set as ref freq", {0, 0, StepAction::RefFreq});
        return true;
    }
    if (!target.several) {
        const int k = target.anchorStep;
        if (!generated) {
            if (canInsert) {
                COptionMenu* insert = newSubMenu(table, kStepMenuInsert);
                hand(*insert, insertMenu(kStepMenuInsertBefore, false), "Before");
                // Nothing may follow the period, so the last step can only be inserted before. The
                // same test keeps it from being deleted or chosen as the mode.
                if (k != size) hand(*insert, insertMenu(kStepMenuInsertAfter, true), "After");
                hand(menu, insert, "Insert step");
            }
            if (k != size) addEntry(menu, "Delete step", {0, 0, StepAction::Delete});
            StepMenuEntry reset{0, 0, StepAction::Reset};
            // For one step the entry stays in the menu but is disabled when the step equals its
            // saved value; for several steps it is left out.
            reset.enabled = anchorDiffers;
            addEntry(menu, "Reset step", reset);
            addEntry(menu, "Invert ratio", {0, 0, StepAction::Invert});
            addEntry(menu, "Snap to ratio", {0, 0, StepAction::Snap});
            std::vector<RatioApproximation> found;
            if (k >= 1) {
                const SnapSettings snap = snapSettings(*engine);
                Ratio allowed(-1.0, 1.0);
                {
                    auto s = active.lock();
                    // The lock covers just this read, so the search below runs without holding the
                    // scale.
                    allowed = allowedFactor(*s, k - 1);
                }
                found = findRatioApproximations(anchorValue, snap.primeLimit, snap.maxErrorUnits, snap.tenney,
                                                snap.compound, *snap.convert, snap.rows, allowed);
            }
            if (!found.empty()) {
                COptionMenu* sub = newSubMenu(table, kStepMenuApproximations);
                for (const RatioApproximation& a : found) {
                    StepMenuEntry e{0, 0, StepAction::Approximation};
                    e.num = a.num;
                    e.den = a.den;
                    addEntry(*sub, a.toString().c_str(), e);
                }
                hand(menu, sub, "Best approximations");
            }
        }
        addEntry(menu, "Set as ref freq", {0, 0, StepAction::RefFreq});
        if (!generated && k != size) addEntry(menu, "Set mode from selected step", {0, 0, StepAction::SetMode});
        buildMacroAssignmentMenu(&table, &menu, generated || !anchorDiffers, 0, scaleIndex, true);
        return true;
    }
    if (!generated) {
        addEntry(menu, "Delete steps", {0, 0, StepAction::Delete});
        if (anyDiffers) addEntry(menu, "Reset steps", {0, 0, StepAction::Reset});
        addEntry(menu, "Invert ratios", {0, 0, StepAction::Invert});
        addEntry(menu, "Snap to ratios", {0, 0, StepAction::Snap});
    }
    buildMacroAssignmentMenu(&table, &menu, generated || !anyDiffers, 1, scaleIndex, true);
    return true;
}

void StepMenu::run(TuningTable& table, const StepMenuEntry& entry) const {
    EngineFace* engine = table.getEngine();
    if (!engine) return;
    ScaleRef active = engine->scaleReads().getActiveScale();
    if (!active) return;
    const int scaleIndex = engine->scaleReads().getActiveScaleIndex(); // read once for every entry
    const int anchor = shown.anchorStep;
    // The priority adjusters are applied by the worker, in order, just before the edit.
    auto adjustersThen = [&](EDLEntryPtr e) {
        table.postEntry(makeEDLEntry(EDLKind::kApplyAdjusters, 1));
        table.postEntry(std::move(e));
    };
    switch (entry.action) {
    case StepAction::Insert: {
        // h is the number the new step will have and h - 1 its slot. With anchor 3, inserting
        // after gives step 4 in slot 3, and inserting before gives step 3 in slot 2.
        const int h = anchor + (entry.after ? 1 : 0);
        auto e = makeTuningTableEDLEntry(TuningTableEDLEntry::kInsertSingleTable, scaleIndex, entry.midLog ? 1 : 0,
                                         -1);
        e->ratios.push_back({h - 1, 1.0, 1.0});
        e->selection.push_back(h);
        adjustersThen(std::move(e));
        break;
    }
    case StepAction::Delete: {
        int size = 0;
        {
            auto s = active.lock();
            size = s->getSize();
        }
        auto e = makeTuningTableEDLEntry(TuningTableEDLEntry::kRemove, scaleIndex, 0, -1);
        // Tonic and period are passed over even when selected: steps 0, 2 and 5 of a five-step
        // scale leave slot 1 alone to be removed.
        for (int k : shown.steps)
            if (k != 0 && k != size) e->ratios.push_back({k - 1, 1.0, 1.0});
        adjustersThen(std::move(e));
        break;
    }
    case StepAction::RefFreq: {
        // The frequency is read under the lock and posted after it. No adjusters go ahead here, as
        // no step is edited.
        double f = 0;
        {
            auto s = active.lock();
            f = s->stepFrequency(anchor);
        }
        table.postEntry(makeRefFreqEDLEntry(scaleIndex, f, 1));
        break;
    }
    case StepAction::SetMode:
        adjustersThen(makeSetModeEDLEntry(scaleIndex, anchor));
        break;
    case StepAction::Approximation: {
        const int k = shown.steps.empty() ? -1 : shown.steps.front();
        if (k < 1) break;
        double num = 1, den = 1;
        {
            auto s = active.lock();
            num = s->stepNum(k - 1);
            den = s->stepDen(k - 1);
        }
        // Choosing the ratio the step already has posts nothing.
        if (num == entry.num && den == entry.den) break;
        adjustersThen(makeRatioEDLEntry(scaleIndex, entry.num, entry.den, 1, k - 1));
        break;
    }
    case StepAction::Reset:
    case StepAction::Invert:
    case StepAction::Snap: {
        // The changes of all the steps are collected in one group, so the adjusters are applied
        // once ahead of the whole set.
        auto group = makeEDLGroupEntry();
        const SnapSettings snap = entry.action == StepAction::Snap ? snapSettings(*engine) : SnapSettings{};
        for (int k : shown.steps) {
            if (k < 1) continue;
            const int i = k - 1;
            double num = 1, den = 1;
            Ratio allowed(-1.0, 1.0);
            bool asSaved = true, integral = true;
            Ratio result;
            {
                auto s = active.lock();
                // The lock is taken anew for each step, so the size is checked each time in case
                // the scale has shrunk in between.
                if (k > s->getSize()) continue;
                num = s->stepNum(i);
                den = s->stepDen(i);
                asSaved = s->isStepUnchanged(i);
                integral = s->isStepIntegral(i);
                allowed = allowedFactor(*s, i);
                if (entry.action == StepAction::Reset) result = Ratio(s->savedStepNum(i), s->savedStepDen(i));
                if (entry.action == StepAction::Invert) {
                    // Swapping the parts turns 3/2 into 2/3, which reduceToPeriod then adjusts to
                    // the scale's period.
                    result = Ratio(den, num);
                    s->reduceToPeriod(result);
                }
            }
            if (entry.action == StepAction::Reset && asSaved) continue;
            if (entry.action == StepAction::Snap) {
                if (integral) continue;
                double outNum = 1, outDen = 1;
                // Works on the values copied above, with the scale already unlocked.
                snapToRatio(num / den, snap.primeLimit, snap.maxErrorUnits, snap.tenney, snap.compound,
                            *snap.convert, outNum, outDen, snap.rows, allowed, true, 5000);
                if (outNum == num && outDen == den) continue;
                result = Ratio(outNum, outDen);
            }
            group->entries.push_back(makeRatioEDLEntry(scaleIndex, result.num, result.den, 1, i));
        }
        // When each step was skipped, for instance a reset of unchanged steps, not even the
        // adjusters are posted.
        if (!group->entries.empty()) adjustersThen(std::move(group));
        break;
    }
    case StepAction::Macro:
        runMacroAssignment(table, entry);
        break;
    default:
        break;
    }
}

} // namespace zirade
