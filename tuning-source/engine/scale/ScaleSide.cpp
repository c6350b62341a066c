/*
 * Keeps what is derived from the active scale, the macros and the held keys in step with edits:
 * control note and filter bit tables, held degree counts, adjuster base ratios, morph targets and
 * the displayed chord. Scale changes enter through the follow-up methods, which run the refreshes
 * that such a change needs. The adjusters work against a table of base ratios: a retune is
 * computed from the base, and when the scale's own ratio has moved away from it, an entry records
 * the old ratio and the base catches up. Results are published through atomics or under short
 * mutexes.
 */
#include "tuning-source/engine/scale/ScaleSide.h"

#include "platform/vst2/VstEvents.h"
#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"
#include "tuning-source/model/Scale.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace zirade {

namespace {

constexpr double kWholeTolerance = 2.220446049250313e-16;  // 2^-52

// The tolerance is absolute and the comparison strict. From 1.0 upwards neighbouring doubles lie
// at least 2^-52 apart, which means that only exact whole numbers pass there; the slack matters
// just below 1.0 and around 0.
bool isWhole(double x) { return std::fabs(std::round(x) - x) < kWholeTolerance; }

// The channel must be 0 to 15, since it is merged into the status byte: channel 3 gives 0x83.
// Velocity and the remaining fields stay zero from the initialisation.
VstMidiEvent noteOff(int channel, int key) {
    VstMidiEvent off{};
    off.type = kVstMidiType;
    off.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    off.flags = kVstMidiEventIsRealtime;
    off.midiData[0] = static_cast<char>(0x80 | channel);
    off.midiData[1] = static_cast<char>(key);
    return off;
}

} // namespace

ScaleSide::ScaleSide(ScaleSideOwner& owner) : owner_(owner) {}

// ---------------------------------------------------------------- follow-ups

void ScaleSide::activeScaleSelected() {
    // The control notes must be rebuilt before the note filter, which copies controlNoteBits_; the
    // other way round the filter would still hold the previous scale's control notes.
    updateControlNotes();
    updateNoteFilter();
    updatePriorityAdjusters(true);
    countHeldDegrees();
    owner_.refreshGridController();
    owner_.queueSnapRequest(true, -2, -1, -1, false);
    resetMorphScaleLinks();
}

void ScaleSide::activeStepsChanged() {
    updatePriorityAdjusters(true);
    owner_.queueSnapRequest(true, -2, -1, -1, false);
    updateNoteFilter();
    countHeldDegrees();
    owner_.refreshGridController();
}

// Returns true only when the edited scale is the active one and the whole set of follow-ups has
// run. An edit of the morph scale matters only while an unbypassed scale morph macro uses it, and
// then only the tuning is refreshed.
bool ScaleSide::scaleStepsChanged(int32_t s) {
    if (s == owner_.getActiveScaleIndex()) {
        activeStepsChanged();
        return true;
    }
    if (s == owner_.getMorphScaleIndex() && hasScaleMorphMacro()) owner_.postTuningUpdate();
    return false;
}

void ScaleSide::morphScaleChanged(int32_t s) {
    if (s != owner_.getActiveScaleIndex() && s == owner_.getMorphScaleIndex() && hasScaleMorphMacro())
        owner_.postTuningUpdate();
}

void ScaleSide::activeLayoutChanged() {
    updatePriorityAdjusters(true);
    updateNoteFilter();
    owner_.postTuningUpdate();
    countHeldDegrees();
    owner_.refreshGridController();
}

void ScaleSide::activeStepRetuned(int32_t snapStep) {
    owner_.queueSnapRequest(true, -2, -1, snapStep, false);
    updatePriorityAdjusters(true);
}

void ScaleSide::activeStepsReordered() {
    updatePriorityAdjusters(true);
    owner_.queueSnapRequest(true, -2, -1, -1, false);
    countHeldDegrees();
}

void ScaleSide::activeTableChanged() {
    updatePriorityAdjusters(true);
    owner_.queueSnapRequest(true, -2, -1, -1, false);
    updateNoteFilter();
    countHeldDegrees();
}

// The filter and the counts are renewed first, then held keys that lost their mapping are
// released. Those releases go into the caller's undo list, together with the remapping that caused
// them.
void ScaleSide::activeKeysRemapped(EDLEntryList& undo) {
    updateNoteFilter();
    countHeldDegrees();
    owner_.refreshGridController();
    releaseUnmappedNotes(undo);
}

void ScaleSide::adjusterRatiosApplied() { updatePriorityAdjusters(true); }

// Control notes enter the note filter only while the owner filters them, hence no rebuild
// otherwise. refreshControlNotes rebuilds it regardless, which also removes control notes that are
// no longer filtered.
void ScaleSide::controlNotesChanged() {
    updateControlNotes();
    if (owner_.filterControlNotes()) updateNoteFilter();
}

void ScaleSide::refreshControlNotes() {
    updateControlNotes();
    updateNoteFilter();
}

void ScaleSide::bypassEnded() {
    updateNoteFilter();
    countHeldDegrees();
}

void ScaleSide::republishNoteFilter() { updateNoteFilter(); }

// ---------------------------------------------------------------- adjusters

void ScaleSide::applyOrPush(EDLEntryPtr entry, EDLEntryList* undo) {
    if (undo) owner_.applyEntry(entry, *undo);
    else owner_.pushFollowUpEntry(std::move(entry));
}

// The first call for a scale wins: further retunes keep the order noted before the first one,
// until takeAdjusterSort consumes it or a forced update drops it. A call for a different scale
// replaces the note. A negative mode means that nothing is kept.
void ScaleSide::keepSortBeforeRetune(const Scale* scale, int32_t mode, bool up) {
    if (adjusterSort_.scale != scale || adjusterSort_.mode < 0) adjusterSort_ = AdjusterSort{scale, mode, up};
}

std::array<Ratio, kMaxMacroSteps> ScaleSide::unsetRatios() {
    std::array<Ratio, kMaxMacroSteps> table;
    for (Ratio& r : table) r.clear();
    return table;
}

Ratio ScaleSide::adjusterRatio(int step) const {
    if (step < 0 || step >= kMaxMacroSteps) {
        Ratio none;
        none.clear();
        return none;
    }
    return adjusterRatios_[static_cast<size_t>(step)];
}

// position counts from 0 in the chosen order: priority 0 starts at the newest key, 1 at the
// oldest, 2 at the lowest and 3 at the highest. heldKeys_ is in order of pressing, so only the
// last two need a sorted copy.
int ScaleSide::pickHeldNoteStep(int priority, int position) {
    const int count = static_cast<int>(heldKeys_.size());
    if (count == 0 || position < 0 || position >= count) return -1;
    int key;
    switch (priority) {
    case 0: key = heldKeys_[static_cast<size_t>(count - 1 - position)]; break;
    case 1: key = heldKeys_[static_cast<size_t>(position)]; break;
    case 2:
    case 3: {
        std::vector<int> sorted = heldKeys_;
        std::sort(sorted.begin(), sorted.end());
        key = priority == 2 ? sorted[static_cast<size_t>(position)] : sorted[static_cast<size_t>(count - 1 - position)];
        break;
    }
    default: return -1;
    }
    ScaleRef active = owner_.getActiveScale();
    if (!active) return -1;
    auto s = active.lock();
    const int g = s->stepOfKey(key);
    if (g < 0) return -1;
    // Scale steps are stored one below the degree, with degree 0 represented by the last step. In
    // a scale of 7, degree 3 gives step 2 and degree 0 gives step 6.
    return g >= 1 ? g - 1 : s->getSize() - 1;
}

namespace {

// The held steps of the permanent adjusters of the global list.
std::set<int> permanentAdjusterSteps(Macros& global) {
    std::set<int> steps;
    for (int i = 0; i < global.count(); ++i) {
        const Macro& m = *global.at(i);
        if (m.bypass || m.type != kMacroKindPriorityAdjuster || m.adjusterTemporary || m.adjusterStep == -1) continue;
        steps.insert(m.adjusterStep);
    }
    return steps;
}

} // namespace

// Starts from the base ratio and not from the scale's current one, so that repeated control moves
// do not accumulate. An adjuster contributes only once its lastControlValue is -1; until then it
// is still waiting for pickup. An unset base is returned unchanged.
Ratio ScaleSide::adjusterRetune(int step) {
    Ratio base = adjusterRatio(step);
    if (!base.isSet()) return base;
    double num = base.num;
    double den = base.den;
    for (int i = 0; i < owner_.getGlobalMacros().count(); ++i) {
        const Macro& other = *owner_.getGlobalMacros().at(i);
        if (other.bypass || other.type != kMacroKindPriorityAdjuster || other.adjusterStep != step ||
            other.lastControlValue != -1.f)
            continue;
        const double r = other.adjusterRange.num / other.adjusterRange.den;
        const double v = owner_.getParameter(kMacro0 + i);
        if (other.op == 0)
            num *= std::pow(r, v);
        else if (other.op == 1)
            num *= std::pow(1.0 / r, v);
        else if (v != 0.5)
            num *= std::pow(v > 0.5 ? r : 1.0 / r, std::fabs(2.0 * v - 1.0));
    }
    constexpr double kWhole = 2.220446049250313e-16;  // 2^-52
    // Below 2^53 a double holds whole numbers exactly, so the pair can be reduced as integers: a
    // base of 3/2 raised by 2/1 at full value is 6/2 and returns 3/1. Results that are not whole
    // come back as a quotient over 1.
    const bool whole = std::fabs(num - std::round(num)) < kWhole && std::fabs(den - std::round(den)) < kWhole &&
                       num >= 1.0 && den >= 1.0 && num < 9007199254740992.0 && den < 9007199254740992.0;
    if (whole) {
        const uint64_t n = static_cast<uint64_t>(std::llround(num));
        const uint64_t d = static_cast<uint64_t>(std::llround(den));
        const uint64_t c = greatestCommonDivisor(n, d);
        return Ratio{static_cast<double>(n / c), static_cast<double>(d / c)};
    }
    return Ratio{num / den, 1.0};
}

// First each unbypassed adjuster is pointed at the step its priority picks from the held keys,
// then the base table follows: newly held steps take the scale's present ratio and the others are
// cleared. Without force an existing base survives, which preserves the starting point of a retune
// in progress. With force the bases are read again and the kept sort is dropped.
void ScaleSide::updatePriorityAdjusters(bool force) {
    if (owner_.getGlobalMacros().countOfKind(kMacroKindPriorityAdjuster) == 0) return;
    for (int i = 0; i < owner_.getGlobalMacros().count(); ++i) {
        Macro& m = *owner_.getGlobalMacros().at(i);
        if (m.bypass || m.type != kMacroKindPriorityAdjuster) continue;
        const int s = pickHeldNoteStep(m.priority, m.priorityNum);
        // Latching the present control value makes adjusterRetune leave this adjuster out, so a
        // newly picked step does not jump to wherever the control stands. With pickup 2, or with
        // no step, there is nothing to wait for and -1 is stored.
        m.lastControlValue = (s == -1 || m.pickup == 2) ? -1.0f : owner_.getParameter(kMacro0 + i);
        m.previousAdjusterStep = m.adjusterStep;
        m.adjusterStep = s;
    }
    const std::set<int> held = permanentAdjusterSteps(owner_.getGlobalMacros());
    ScaleRef active = owner_.getActiveScale();
    if (force) adjusterSort_ = AdjusterSort{};
    for (int j = 0; j < kMaxMacroSteps; ++j) {
        Ratio& entry = adjusterRatios_[static_cast<size_t>(j)];
        if (held.count(j)) {
            if ((!entry.isSet() || force) && active) {
                auto s = active.lock();
                entry = Ratio{s->stepNum(j), s->stepDen(j)};
            }
        } else {
            entry.clear();
        }
    }
}

void ScaleSide::takeAdjusterSort(AdjusterRatioEDLEntry& entry, const Scale* scale) {
    // The recorded ratios go with the order from before the retunes.
    if (adjusterSort_.scale == scale && adjusterSort_.mode >= 0) {
        entry.sortAfter = adjusterSort_.mode;
        entry.sortUpAfter = adjusterSort_.up;
    }
    adjusterSort_ = AdjusterSort{};
}

// Compares each base with the scale's ratio and gathers the steps that differ into one entry. The
// entry carries the base, that is the ratio from before the retune, and the base then takes the
// current ratio, so the next call finds no difference. Bases of steps that no permanent adjuster
// holds are dropped without a record; with no adjusters at all, that is the whole table.
void ScaleSide::applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) {
    ScaleRef active = owner_.getActiveScale();
    if (!active || active->hasScaleCache()) return;
    const std::set<int> held = owner_.getGlobalMacros().countOfKind(kMacroKindPriorityAdjuster) ? permanentAdjusterSteps(owner_.getGlobalMacros())
                                                                                      : std::set<int>{};
    auto entry = makeAdjusterRatioEDLEntry(owner_.getActiveScaleIndex(), 0);
    entry->undoable = notUndoable ? 0 : 1;
    {
        auto s = active.lock();
        for (int e = 0; e < kMaxMacroSteps; ++e) {
            Ratio& t = adjusterRatios_[static_cast<size_t>(e)];
            if (!t.isSet()) continue;
            if (!held.count(e)) {
                t.clear();
                continue;
            }
            const double num = s->stepNum(e), den = s->stepDen(e);
            if (t.num == num && t.den == den) continue;
            entry->steps.push_back(StepRatio{e, t.num, t.den});
            t = Ratio{num, den};
        }
    }
    if (entry->steps.empty()) return;
    takeAdjusterSort(*entry, active.get());
    applyOrPush(std::move(entry), undo);
}

// Does for a single step what applyPriorityAdjusters does for the table, except that a scale with
// a cache still gets its base moved on, only without an entry.
void ScaleSide::applyAdjusterRatio(int step, EDLEntryList* undo) {
    if (step < 0 || step >= kMaxMacroSteps) return;
    Ratio& t = adjusterRatios_[static_cast<size_t>(step)];
    if (!t.isSet()) return;
    ScaleRef active = owner_.getActiveScale();
    if (!active) return;
    double num, den;
    bool creator;
    {
        auto s = active.lock();
        num = s->stepNum(step);
        den = s->stepDen(step);
        creator = s->hasScaleCache();
    }
    if (t.num != num || t.den != den) {
        if (!creator) {
            auto entry = makeAdjusterRatioEDLEntry(owner_.getActiveScaleIndex(), 0);
            entry->steps.push_back(StepRatio{step, t.num, t.den});
            takeAdjusterSort(*entry, active.get());
            applyOrPush(std::move(entry), undo);
        }
        t = Ratio{num, den};
    }
    if (owner_.getGlobalMacros().countOfKind(kMacroKindPriorityAdjuster) == 0) return;
    for (int i = 0; i < owner_.getGlobalMacros().count(); ++i) {
        Macro& m = *owner_.getGlobalMacros().at(i);
        if (m.bypass || m.type != kMacroKindPriorityAdjuster || m.adjusterStep != step) continue;
        // The base now contains the retune, and applying the control value again would count it
        // twice. With pickup 0 the present value is latched, which keeps the adjuster out of
        // adjusterRetune for now.
        m.lastControlValue = m.pickup == 0 ? owner_.getParameter(kMacro0 + i) : -1.0f;
    }
}

void ScaleSide::refreshPriorityAdjusters(EDLEntryList* undo) {
    // Recording must come first, while adjusterStep still names the steps of the previous chord.
    // Updating first would clear the bases of released steps, and their retunes would never reach
    // an entry.
    applyPriorityAdjusters(undo, false);
    updatePriorityAdjusters(false);
}

// A list of -1 refreshes the global macros, -2 those and the active scale's, and 0 or more the
// active scale's; macro -1 takes all macros of the list. Lists that are not parallel are passed
// over. The recompute is marked unless list names a scale that is not active.
void ScaleSide::updateScaleMorphs(int list, int macro) {
    if (list >= owner_.getNumScales()) return;
    ScaleRef active = owner_.getActiveScale();
    if (!active) return;
    auto refresh = [&](Macros& m) {
        if (!m.isParallel() || m.countOfKind(kMacroKindScaleMorph) == 0) return;
        for (int i = 0; i < m.count(); ++i) {
            if (macro != -1 && i != macro) continue;
            Macro& mm = *m.at(i);
            if (mm.bypass || mm.type != kMacroKindScaleMorph) continue;
            ScaleRef target;
            if (mm.fixedScale) {
                if (mm.scaleIndex < 0 || mm.scaleIndex >= owner_.getNumScales()) continue;
                target = owner_.getScale(mm.scaleIndex);
            } else {
                target = owner_.getMorphScale();
            }
            if (target) mm.computeMorphTargets(*active.get(), *target.get(), nullptr);
        }
    };
    refresh(list < 0 ? owner_.getGlobalMacros() : active.get()->macros);
    if (list == -2) refresh(active.get()->macros);
    if (list >= 0 && list != owner_.getActiveScaleIndex()) return;
    owner_.markFullRecompute();
}

// Acts only when no unbypassed scale morph macro is left. A reference setting of -2 is then set to
// -1 and each drift scale of -2 to -3, in the global list and in all scales. The changes are
// pushed as follow-up entries, the drift ones not undoable.
void ScaleSide::resetMorphScaleLinks() {
    if (hasScaleMorphMacro()) return;
    if (owner_.getRefScaleSetting() == -2)
        owner_.pushFollowUpEntry(stampEDLEntry(makeScaleEDLEntry(-1, ScaleEDLEntry::kReference), EDLSource::kMorphLinkReset));
    auto reset = [this](Macros& list, int scale) {
        for (int i = 0; i < list.count(); ++i) {
            if (list.at(i)->driftScale != -2) continue;
            auto entry = makeMacroParamEDLEntry(scale, i, kMacroTransposeDriftScale, -3.0);
            entry->undoable = 0;
            entry->update = 1;
            owner_.pushFollowUpEntry(std::move(entry));
        }
    };
    reset(owner_.getGlobalMacros(), -1);
    const int n = owner_.getNumScales();
    for (int s = 0; s < n; ++s)
        if (ScaleRef scale = owner_.getScale(s)) reset(scale.get()->macros, s);
}

// Places each held key as a scale step plus a number of periods, turns that into a ratio to the
// lowest key, and shapes the list as the display asks. With fewer than two held keys or no active
// scale an empty chord is published, which replaces the old one.
void ScaleSide::analyseHeldChord() {
    auto result = std::make_shared<HeldChord>();
    ScaleRef active = owner_.getActiveScale();
    if (heldKeys_.size() >= 2 && active) {
        std::vector<int> keys = heldKeys_;
        std::sort(keys.begin(), keys.end());
        const int offset = owner_.sumTransposeOffsets();
        struct Placed {
            int step;
            int periods;
        };
        std::vector<Placed> placed;
        double pNum, pDen;
        std::vector<std::pair<double, double>> ratios;
        {
            auto s = active.lock();
            const int n = s->getSize(), mapStart = s->getTonicKey(), mapSize = std::max(1, s->getMapSize());
            pNum = s->periodNum();
            pDen = s->periodDen();
            int lowest = 0;
            for (size_t i = 0; i < keys.size(); ++i) {
                const int b = keys[i];
                // Rounding down, not towards zero, keeps keys below the tonic in the right period:
                // with the tonic at 60 and a map of 12, key 59 falls in period -1.
                int j = static_cast<int>(std::floor(static_cast<double>(b - mapStart) / mapSize));
                int f = b > 127 ? -1 : s->stepOfKey(b);
                // Removing the transposition can leave the scale's range, and the period then
                // moves along. In a scale of 12 with an offset of 2, degree 1 becomes -1, which is
                // degree 11 one period lower.
                f -= n > 0 ? offset % n : 0;
                if (f < 0) {
                    --j;
                    f += n;
                } else if (f >= n) {
                    ++j;
                    f -= n;
                }
                placed.push_back({f - 1, j});
                lowest = i == 0 ? j : std::min(lowest, j);
            }
            for (Placed& p : placed) {
                p.periods -= lowest;
                ratios.emplace_back(s->stepNum(p.step), s->stepDen(p.step));
            }
        }
        const double c = ratios.front().first, f = ratios.front().second;
        RatioPairs& chord = result->chord;
        bool whole = true;
        for (size_t i = 0; i < placed.size(); ++i) {
            double t = ratios[i].first, b = ratios[i].second;
            if (placed[i].periods != 0) {
                t *= std::pow(pNum, placed[i].periods);
                b *= std::pow(pDen, placed[i].periods);
            }
            double num = t * f, den = c * b;
            reduceRatio(num, den);
            whole &= isWhole(num) && isWhole(den);
            chord.emplace_back(num, den);
        }
        const ScaleSideOwner::ChordDisplay display = owner_.chordDisplay();
        const int valueDisplay = display.valueDisplay;
        const int intervalDisplay = display.intervalDisplay;
        const bool integers = chord.size() >= 3 && whole && valueDisplay == 0 && (intervalDisplay == 1 || intervalDisplay == 2);
        if (integers) {
            // The copy has to be taken before toCommonIntegerForm, which rewrites the numerators
            // in place.
            if (intervalDisplay == 2) result->inverted = chord;
            toCommonIntegerForm(chord);
        } else {
            // Walks from the top down because each interval needs its lower neighbour still
            // relative to the lowest key. 1/1, 5/4, 3/2 becomes 6/5 at the top first, then 5/4,
            // and the front is set to 1/1.
            for (size_t i = chord.size() - 1; i >= 1; --i) {
                double num = chord[i].first * chord[i - 1].second, den = chord[i].second * chord[i - 1].first;
                reduceRatio(num, den);
                chord[i] = {num, den};
            }
            chord.front() = {1.0, 1.0};
        }
        if (integers && intervalDisplay == 2) {
            for (auto& p : result->inverted) std::swap(p.first, p.second);
            toCommonIntegerForm(result->inverted);
            // The inverted form is kept only when its numbers add up to strictly less; a tie drops
            // it. 1/1, 6/5, 3/2 is 10, 12, 15 with sum 37, while its inversion is 6, 5, 4 with sum
            // 15 and stays.
            uint64_t mine = 0, theirs = 0;
            for (const auto& p : chord) mine += static_cast<uint64_t>(p.first);
            for (const auto& p : result->inverted) theirs += static_cast<uint64_t>(p.first);
            if (!(theirs < mine)) result->inverted.clear();
        } else {
            result->inverted.clear();
        }
    }
    // Declared outside the guarded block so that the old chord, if this was its last owner, is
    // freed after the mutex is released and readers do not wait for it.
    std::shared_ptr<const HeldChord> previous;
    {
        std::lock_guard<std::mutex> guard(heldChordMutex_);
        previous = std::exchange(heldChord_, std::move(result));
    }
}

std::shared_ptr<const HeldChord> ScaleSide::heldChord() const {
    std::lock_guard<std::mutex> guard(heldChordMutex_);
    return heldChord_;
}


namespace {

// Each channel has four words of 32 keys: key 60 on channel 2 is bit 28 of word 9. A channel
// outside 0 to 15 sets the key on all sixteen. The range is clamped to 0 to 127, and an empty
// range sets nothing.
void setKeyBits(std::array<uint32_t, 64>& bits, int low, int high, int channel) {
    for (int c = 0; c < 16; ++c) {
        if (channel >= 0 && channel < 16 && c != channel) continue;
        for (int k = std::max(low, 0); k <= std::min(high, 127); ++k)
            bits[static_cast<size_t>(4 * c + k / 32)] |= 1u << (k % 32);
    }
}

// The low seven bits are the key and the upper half is the channel plus one, with 0 for all
// channels: 0x0003003C is key 60 on channel 2.
void setPackedKey(std::array<uint32_t, 64>& bits, int32_t packed) {
    const int key = packed & 0x7f;
    const int channel = static_cast<int>((static_cast<uint32_t>(packed) >> 16) & 0xffff) - 1;
    setKeyBits(bits, key, key, channel);
}

void addMacroControlNotes(std::array<uint32_t, 64>& bits, Macros& macros) {
    std::lock_guard<Macros> lock(macros);
    for (int i = 0; i < macros.count(); ++i) {
        const Macro* m = macros.at(i);
        // Tested before the bypass check: a bypassed macro still claims the notes of its own
        // range, whereas the trigger notes below count only when it is not bypassed.
        if (m->midiControl == 5) {
            const MacroNoteRange r = MacroNoteRange::unpack(m->midiCC);
            setKeyBits(bits, r.low, r.high, r.channel);
        }
        if (m->bypass) continue;
        if (m->type == kMacroKindRandomise && m->regenTrigger == 2) setPackedKey(bits, m->regenMidi);
        if (m->type == kMacroKindTranspose && m->transposeType > 1 && m->allowDrift && m->resetDriftTrigger == 2)
            setPackedKey(bits, m->resetDriftMidi);
    }
}

} // namespace

void ScaleSide::updateControlNotes() {
    std::array<uint32_t, 64> bits{};
    if (owner_.getScaleMidiControl(false) == 5) {
        const MacroNoteRange r = MacroNoteRange::unpack(owner_.getScaleMidi(false));
        setKeyBits(bits, r.low, r.high, r.channel);
    }
    if (owner_.getScaleMidiControl(true) == 5) {
        const MacroNoteRange r = MacroNoteRange::unpack(owner_.getScaleMidi(true));
        setKeyBits(bits, r.low, r.high, r.channel);
    }
    if (ScaleRef active = owner_.getActiveScale()) {
        auto locked = active.lock();
        addMacroControlNotes(bits, locked->macros);
    }
    addMacroControlNotes(bits, owner_.getGlobalMacros());
    {
        std::lock_guard<std::mutex> lock(filterMutex_);
        controlNoteBits_ = bits;
    }
    // The mirror lets isControlNote read without a lock. Words are stored one by one, so a reader
    // can briefly meet a mixture of old and new ones.
    for (size_t w = 0; w < bits.size(); ++w) controlNoteMirror_[w].store(bits[w], std::memory_order_relaxed);
    if (owner_.filterControlNotes()) releaseControlNotes(bits);
}

// A key that became a control note while it sounds is released, on the lowest
// channel it sounds on, in the engine and in the synthesizer.
void ScaleSide::releaseControlNotes(const std::array<uint32_t, 64>& controlBits) {
    auto group = std::make_unique<EDLGroupEntry>();
    const int active = owner_.getActiveScaleIndex();
    for (int k = 0; k < 128; ++k) {
        const uint16_t channels = owner_.soundingChannelsOf(k);
        if (channels == 0) continue;
        bool control = false;
        for (int c = 0; c < 16 && !control; ++c)
            control = (controlBits[static_cast<size_t>(4 * c + k / 32)] >> (k % 32)) & 1u;
        if (!control) continue;
        int lowest = 0;
        while (!(channels & (1u << lowest))) ++lowest;
        group->entries.push_back(
            std::make_unique<KeyboardEDLEntry>(KeyboardEDLEntry::kNoteOff, active, k, -1, uint8_t{1}, -1));
        owner_.queueSynthEvent(noteOff(lowest, k));
    }
    if (group->entries.empty()) return;
    EDLEntryPtr entry = std::move(group);
    // The undo list is thrown away here, so these releases cannot be undone.
    EDLEntryList discarded;
    owner_.applyEntry(entry, discarded);
}

// The filter is the union of the control notes and the unmapped keys, each only if the owner
// filters them. The mutex is let go before the scale is locked and taken again to store the
// result, so the two locks are not nested.
void ScaleSide::updateNoteFilter() {
    std::array<uint32_t, 64> bits{};
    if (owner_.filterControlNotes()) {
        std::lock_guard<std::mutex> lock(filterMutex_);
        bits = controlNoteBits_;
    }
    if (owner_.filterUnmappedNotes()) {
        if (ScaleRef active = owner_.getActiveScale()) {
            auto s = active.lock();
            for (int k = 0; k < 128; ++k)
                if (s->stepOfKey(k) < 0) setKeyBits(bits, k, k, -1);
        }
    }
    {
        std::lock_guard<std::mutex> lock(filterMutex_);
        noteFilter_ = bits;
    }
    // The table above is stored even when nothing is published. bypassEnded runs this method
    // again, which sends out what was withheld during bypass.
    if (owner_.isRegisteredMaster() && !owner_.isBypassed()) owner_.publishNoteFilter(bits.data());
}

std::array<uint32_t, 64> ScaleSide::noteFilter() const {
    std::lock_guard<std::mutex> lock(filterMutex_);
    return noteFilter_;
}


// A scale affects the sound when it is active, when it is the morph scale of an unbypassed morph
// macro, or when such a macro names it by index. The checks run in that order and stop at the
// first match; only then are the morph targets computed again.
void ScaleSide::scaleEdited(Scale* scale) {
    if (!scale || owner_.getNumScales() == 0) return;
    ScaleRef active = owner_.getActiveScale();
    bool affects = active.get() == scale;
    // The edited scale is locked here: the active scale's macros are read
    // without taking a second scale lock, as below.
    const bool morphMacro = owner_.getGlobalMacros().hasUnbypassedScaleMorph() ||
                            (active && active.get()->macros.hasUnbypassedScaleMorph());
    if (!affects && morphMacro) affects = owner_.getMorphScale().get() == scale;
    auto names = [&](Macros& list) {
        for (int i = 0; i < list.count() && !affects; ++i) {
            const Macro& m = *list.at(i);
            if (m.bypass || m.type != kMacroKindScaleMorph) continue;
            if (m.scaleIndex >= 0 && m.scaleIndex < owner_.getNumScales() && owner_.getScale(m.scaleIndex).get() == scale) affects = true;
        }
    };
    names(owner_.getGlobalMacros());
    if (active) names(active.get()->macros);
    if (affects) updateScaleMorphs(-2, -1);
}

// ---------------------------------------------------------------- held keys

int ScaleSide::keyboardNoteOn(int key, bool retrigger) {
    // Removing the earlier press moves a retriggered key to the newest position, which
    // pickHeldNoteStep relies on. Without retrigger a key can stand in the list more than once.
    if (retrigger) heldKeys_.erase(std::remove(heldKeys_.begin(), heldKeys_.end(), key), heldKeys_.end());
    heldKeys_.push_back(key);
    publishHeldKeys();
    int d = -1;
    if (ScaleRef active = owner_.getActiveScale(); active && key >= 0 && key < 128) d = active.lock()->stepOfKey(key);
    addHeldDegree(d, 1);
    return d;
}

int ScaleSide::keyboardNoteOff(int key) {
    heldKeys_.erase(std::remove(heldKeys_.begin(), heldKeys_.end(), key), heldKeys_.end());
    publishHeldKeys();
    int d = -1;
    if (ScaleRef active = owner_.getActiveScale(); active && key >= 0 && key < 128) d = active.lock()->stepOfKey(key);
    // The counts may have been rebuilt since the key went down, for instance after a remapping, so
    // the degree found now can already be at zero and must not go below it.
    if (heldDegreeCount(d) > 0) addHeldDegree(d, -1);
    return d;
}

void ScaleSide::publishHeldKeys() {
    uint64_t bits[2] = {0, 0};
    for (int key : heldKeys_)
        if (key >= 0 && key < 128) bits[key / 64] |= uint64_t{1} << (key % 64);
    heldKeyBits_[0].store(bits[0], std::memory_order_relaxed);
    heldKeyBits_[1].store(bits[1], std::memory_order_relaxed);
    // The count is the length of the list, including repeated keys and keys outside 0 to 127, and
    // can therefore exceed the number of bits set.
    heldKeyCount_.store(int(heldKeys_.size()));
}

// The releases are collected first and applied as one group after the loop, so no entry runs while
// heldKeys_ is being walked. A key outside 0 to 127 counts as unmapped and is masked to seven bits
// for the synthesizer.
void ScaleSide::releaseUnmappedNotes(EDLEntryList& undo) {
    auto group = std::make_unique<EDLGroupEntry>();
    const int active = owner_.getActiveScaleIndex();
    ScaleRef scale = owner_.getActiveScale();
    for (int q : heldKeys_) {
        bool unmapped = q > 127 || q < 0;
        if (!unmapped && scale) unmapped = scale.lock()->stepOfKey(q) < 0;
        if (!unmapped) continue;
        group->entries.push_back(
            std::make_unique<KeyboardEDLEntry>(KeyboardEDLEntry::kNoteOff, active, q, -1, uint8_t{1}, -1));
        owner_.queueSynthEvent(noteOff(0, q & 0x7F));
    }
    if (group->entries.empty()) return;
    EDLEntryPtr entry = std::move(group);
    owner_.applyEntry(entry, undo);
}

void ScaleSide::addHeldDegree(int degree, int by) {
    if (degree < 0 || degree >= static_cast<int>(heldDegrees_.size())) return;
    auto& count = heldDegrees_[static_cast<size_t>(degree)];
    // A separate load and store, not an atomic increment: readers on other threads are fine, but
    // two concurrent writers could lose a count.
    count.store(count.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// Counts from the keys that are sounding, not from heldKeys_, and each key once. A reader may see
// counts that are too low between the clearing and the end of the loop.
void ScaleSide::countHeldDegrees() {
    for (auto& count : heldDegrees_) count.store(0, std::memory_order_relaxed);
    ScaleRef active = owner_.getActiveScale();
    if (!active) return;
    auto s = active.lock();
    for (int k = 0; k < 128; ++k) {
        if (!owner_.isKeySounding(k)) continue;
        const int d = s->stepOfKey(k);
        addHeldDegree(d, 1);
    }
}

bool ScaleSide::isDegreeHeld(int degree) const {
    ScaleRef active = owner_.getActiveScale();
    const int n = active ? active->getSize() : 0;
    if (degree < 0 || degree >= n) return false;
    return isDegreeHeld(degree, owner_.sumTransposeOffsets(), n);
}

// The range check also rejects size 0 before the modulo. The remainder can be negative and is
// lifted back: in a scale of 7, degree 1 with transpose -3 gives -2 and reads degree 5.
bool ScaleSide::isDegreeHeld(int degree, int transpose, int size) const {
    if (degree < 0 || degree >= size) return false;
    int d = (degree + transpose) % size;
    if (d < 0) d += size;
    return heldDegreeCount(d) != 0;
}

bool ScaleSide::hasScaleMorphMacro() {
    if (owner_.getGlobalMacros().hasUnbypassedScaleMorph()) return true;
    ScaleRef active = owner_.getActiveScale();
    return active && active->macros.hasUnbypassedScaleMorph();
}

// The index is not checked: channel must be 0 to 15 and key 0 to 127. It reads the mirror that
// updateControlNotes fills and takes no lock.
bool ScaleSide::isControlNote(int channel, int key) const {
    const uint32_t word = controlNoteMirror_[static_cast<size_t>(4 * channel + key / 32)].load(std::memory_order_relaxed);
    return (word >> (key % 32)) & 1u;
}

} // namespace zirade
