// Scale-side operations that look at the macros: the steps Priority adjusters
// follow and their ratio table, Scale morph upkeep when a scale changes, the
// reset of links to a morph scale, and the chord of the held keys. All run
// under the edit-log mutex; the held-chord result is read from any thread.
#include "tuning-source/engine/Plug.h"

#include "tuning-source/editlog/AdjusterRatioEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/editlog/ScaleEDLEntry.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zirade {

namespace {

// Keeps macro state in step with the scales and the held keys. For Priority adjusters,
// adjusterRatios_ remembers the ratio each held step had when last recorded; the apply methods
// compare it with the scale and turn differences into edit-log entries, and
// updatePriorityAdjusters then picks the steps anew. Scale edits arrive at scaleEdited, which has
// the morph targets recomputed when a morph may depend on the edited scale. analyseHeldChord
// builds a fresh result from the held keys and swaps it in under heldChordMutex_, where heldChord
// picks it up.
constexpr double kWholeTolerance = 2.220446049250313e-16;  // 2^-52
// This is 2^64. Above it toCommonIntegerForm gives up the integer gcd.
constexpr double kCommonFormLimit = 18446744073709551616.0;

// From magnitude 1 upward neighbouring doubles lie at least 2^-52 apart, so there the test passes
// exact whole numbers only; just below 1 it forgives the last bit.
bool isWhole(double x) { return std::fabs(std::round(x) - x) < kWholeTolerance; }

uint64_t binaryGcd(uint64_t a, uint64_t b) {
    // gcd(0, n) is n, so 0 can serve as the start value of a running gcd. For 12 and 18 the shared
    // factor 2 is taken out (shift 1), 6 and 9 come down to 3, and 3 << 1 gives 6.
    if (a == 0) return b;
    if (b == 0) return a;
    int shift = 0;
    while (((a | b) & 1) == 0) {
        a >>= 1;
        b >>= 1;
        ++shift;
    }
    while ((a & 1) == 0) a >>= 1;
    do {
        while ((b & 1) == 0) b >>= 1;
        // The smaller value goes to a, so the unsigned subtraction cannot wrap. Both are odd at
        // this point, which makes the difference even and lets the next round halve it.
        if (a > b) std::swap(a, b);
        b -= a;
    } while (b != 0);
    return a << shift;
}

} // namespace

void toCommonIntegerForm(RatioPairs& list) {
    // The product of the denominators serves as common denominator. For 1/1, 5/4, 3/2 it is 8, the
    // numerators become 8, 10, 12, and dividing by their gcd 2 leaves 4, 5, 6. Only the first
    // members are rewritten; the second ones keep the old denominators and no longer belong to
    // them.
    double d = 1.0;
    for (const auto& p : list) d *= p.second;
    if (d <= 1.0) return;
    bool overflow = false;
    for (auto& p : list) {
        p.first = d / p.second * p.first;
        overflow |= p.first > kCommonFormLimit;
    }
    double g = 0.0;
    if (overflow) {
        // Without an integer gcd the numbers are scaled by the first one, so the chord reads
        // relative to 1 when that number is above 1.
        g = list.empty() ? 1.0 : list.front().first;
    } else {
        uint64_t common = 0;
        for (const auto& p : list) {
            const auto n = static_cast<uint64_t>(std::llround(p.first));
            if (n != 0) common = binaryGcd(common, n);
        }
        g = static_cast<double>(common);
    }
    if (g > 1.0)
        for (auto& p : list) p.first /= g;
}

std::array<Ratio, kMaxMacroSteps> Plug::unsetRatios() {
    std::array<Ratio, kMaxMacroSteps> table;
    for (Ratio& r : table) r.clear();
    return table;
}

Ratio Plug::adjusterRatio(int step) const {
    // An index out of range gets a cleared ratio, the same answer as a step without an entry, so
    // one isSet() test covers both.
    if (step < 0 || step >= kMaxMacroSteps) {
        Ratio none;
        none.clear();
        return none;
    }
    return adjusterRatios_[static_cast<size_t>(step)];
}

int Plug::pickHeldNoteStep(int priority, int position) {
    const int count = static_cast<int>(heldKeys_.size());
    if (count == 0 || position < 0 || position >= count) return -1;
    int key;
    // Priorities 0 and 1 count from the end and from the start of heldKeys_, 2 and 3 from the
    // lowest and from the highest key. With heldKeys_ 64, 60, 67 and position 0 they pick 67, 64,
    // 60 and 67. Sorting works on a copy because the list order matters to 0 and 1.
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
    ScaleRef active = getActiveScale();
    if (!active) return -1;
    auto s = active.lock();
    const int g = s->stepOfKey(key);
    if (g < 0) return -1;
    // Degree 0 maps to the last step and degree g to step g - 1: in a scale of 12, degree 0 gives
    // 11 and degree 4 gives 3.
    return g >= 1 ? g - 1 : s->getSize() - 1;
}

namespace {

// The held steps of the permanent adjusters of the global list.
std::set<int> permanentAdjusterSteps(Macros& global) {
    std::set<int> steps;
    for (int i = 0; i < global.count(); ++i) {
        const Macro& m = *global.at(i);
        // A step held only by a temporary adjuster is left out, so updatePriorityAdjusters clears
        // its table entry.
        if (m.bypass || m.type != kMacroKindPriorityAdjuster || m.adjusterTemporary || m.adjusterStep == -1) continue;
        steps.insert(m.adjusterStep);
    }
    return steps;
}

} // namespace

void Plug::updatePriorityAdjusters(bool force) {
    if (globalMacros_.countOfKind(kMacroKindPriorityAdjuster) == 0) return;
    for (int i = 0; i < globalMacros_.count(); ++i) {
        Macro& m = *globalMacros_.at(i);
        if (m.bypass || m.type != kMacroKindPriorityAdjuster) continue;
        const int s = pickHeldNoteStep(m.priority, m.priorityNum);
        // -1 stands for no control value: either no key fills this position or pickup is 2.
        m.lastControlValue = (s == -1 || m.pickup == 2) ? -1.0f : getParameter(kMacro0 + i);
        m.previousAdjusterStep = m.adjusterStep;
        m.adjusterStep = s;
    }
    // The set is built after the loop above because it reads the adjusterStep values just
    // assigned.
    const std::set<int> held = permanentAdjusterSteps(globalMacros_);
    ScaleRef active = getActiveScale();
    if (force) adjusterSort_ = AdjusterSort{};
    for (int j = 0; j < kMaxMacroSteps; ++j) {
        Ratio& entry = adjusterRatios_[static_cast<size_t>(j)];
        if (held.count(j)) {
            // An entry already set is kept unless forced: it is the ratio from before a retune,
            // and overwriting it would hide the change from applyPriorityAdjusters.
            if ((!entry.isSet() || force) && active) {
                auto s = active.lock();
                entry = Ratio{s->stepNum(j), s->stepDen(j)};
            }
        } else {
            entry.clear();
        }
    }
}

void Plug::takeAdjusterSort(AdjusterRatioEDLEntry& entry, const Scale* scale) {
    // The recorded ratios go with the order from before the retunes.
    if (adjusterSort_.scale == scale && adjusterSort_.mode >= 0) {
        entry.sortAfter = adjusterSort_.mode;
        entry.sortUpAfter = adjusterSort_.up;
    }
    // The order is cleared even when it belonged to another scale, so it goes into one entry at
    // most.
    adjusterSort_ = AdjusterSort{};
}

void Plug::applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) {
    ScaleRef active = getActiveScale();
    // No entry is made for a scale with a scale cache; the table stays as it is too.
    if (!active || active->hasScaleCache()) return;
    const std::set<int> held = globalMacros_.countOfKind(kMacroKindPriorityAdjuster) ? permanentAdjusterSteps(globalMacros_)
                                                                                      : std::set<int>{};
    auto entry = makeAdjusterRatioEDLEntry(getActiveScaleIndex(), 0);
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
            // An entry is made only for a real change. If the table holds 5/4 and the scale now
            // has 81/64, 5/4 is recorded and the table takes 81/64, so a second call finds nothing
            // to record.
            if (t.num == num && t.den == den) continue;
            entry->steps.push_back(StepRatio{e, t.num, t.den});
            t = Ratio{num, den};
        }
    }
    // Returning before takeAdjusterSort leaves the remembered order for a later entry that has
    // steps.
    if (entry->steps.empty()) return;
    takeAdjusterSort(*entry, active.get());
    EDLEntryPtr owned = std::move(entry);
    // With an undo list the entry is applied at once and collected there; otherwise it is queued.
    if (undo) applyEntry(owned, *undo);
    else pushEntry(std::move(owned));
}

void Plug::applyAdjusterRatio(int step, EDLEntryList* undo) {
    if (step < 0 || step >= kMaxMacroSteps) return;
    Ratio& t = adjusterRatios_[static_cast<size_t>(step)];
    if (!t.isSet()) return;
    ScaleRef active = getActiveScale();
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
        // With a scale cache no entry is recorded, yet the table still takes the new ratio below.
        if (!creator) {
            auto entry = makeAdjusterRatioEDLEntry(getActiveScaleIndex(), 0);
            entry->steps.push_back(StepRatio{step, t.num, t.den});
            takeAdjusterSort(*entry, active.get());
            EDLEntryPtr owned = std::move(entry);
            if (undo) applyEntry(owned, *undo);
            else pushEntry(std::move(owned));
        }
        t = Ratio{num, den};
    }
    if (globalMacros_.countOfKind(kMacroKindPriorityAdjuster) == 0) return;
    for (int i = 0; i < globalMacros_.count(); ++i) {
        Macro& m = *globalMacros_.at(i);
        if (m.bypass || m.type != kMacroKindPriorityAdjuster || m.adjusterStep != step) continue;
        // The adjusters on this step start again from the present parameter value, but only with
        // pickup 0.
        m.lastControlValue = m.pickup == 0 ? getParameter(kMacro0 + i) : -1.0f;
    }
}

void Plug::refreshPriorityAdjusters() {
    // Recording must come first: the update picks new steps and clears the entries of released
    // ones, and a retune not yet recorded would be lost with them.
    applyPriorityAdjusters(nullptr, false);
    updatePriorityAdjusters(false);
}

void Plug::updateScaleMorphs(int list, int macro) {
    if (list >= getNumScales()) return;
    ScaleRef active = getActiveScale();
    if (!active) return;
    auto refresh = [&](Macros& m) {
        if (!m.isParallel() || m.countOfKind(kMacroKindScaleMorph) == 0) return;
        for (int i = 0; i < m.count(); ++i) {
            // Macro -1 takes the whole list.
            if (macro != -1 && i != macro) continue;
            Macro& mm = *m.at(i);
            if (mm.bypass || mm.type != kMacroKindScaleMorph) continue;
            ScaleRef target;
            // A macro with fixedScale morphs toward the scale it names and is skipped if that
            // index is out of range; the others follow the current morph scale.
            if (mm.fixedScale) {
                if (mm.scaleIndex < 0 || mm.scaleIndex >= getNumScales()) continue;
                target = getScale(mm.scaleIndex);
            } else {
                target = getMorphScale();
            }
            if (target) mm.computeMorphTargets(*active.get(), *target.get(), nullptr);
        }
    };
    refresh(list < 0 ? globalMacros_ : active.get()->macros);
    // -2 means the global list and the active scale's list; other negative values mean the global
    // list alone.
    if (list == -2) refresh(active.get()->macros);
    if (list >= 0 && list != getActiveScaleIndex()) return;
    tuning_.markFullRecompute();
}

void Plug::resetMorphScaleLinks() {
    // While a scale morph macro remains, links to the morph scale keep their meaning and nothing
    // is reset.
    if (hasScaleMorphMacro()) return;
    if (refIndex_.load() == -2)
        pushEntry(stampEDLEntry(makeScaleEDLEntry(-1, ScaleEDLEntry::kReference), EDLSource::kMorphLinkReset));
    auto reset = [this](Macros& list, int scale) {
        for (int i = 0; i < list.count(); ++i) {
            if (list.at(i)->driftScale != -2) continue;
            // The change goes through the edit log instead of being assigned here, and is marked
            // not undoable.
            auto entry = makeMacroParamEDLEntry(scale, i, kMacroTransposeDriftScale, -3.0);
            entry->undoable = 0;
            entry->update = 1;
            pushEntry(std::move(entry));
        }
    };
    reset(globalMacros_, -1);
    const int n = getNumScales();
    for (int s = 0; s < n; ++s)
        if (ScaleRef scale = getScale(s)) reset(scale.get()->macros, s);
}

void Plug::analyseHeldChord() {
    auto result = std::make_shared<HeldChord>();
    ScaleRef active = getActiveScale();
    if (heldKeys_.size() >= 2 && active) {
        std::vector<int> keys = heldKeys_;
        // After sorting, the first key is the lowest, and the others are measured against it.
        std::sort(keys.begin(), keys.end());
        const int offset = sumTransposeOffsets();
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
                // floor, not integer division, places keys below the tonic: key 59 with the tonic
                // at 60 and a map of 12 gives -1, where integer division would give 0.
                int j = static_cast<int>(std::floor(static_cast<double>(b - mapStart) / mapSize));
                int f = b > 127 ? -1 : s->stepOfKey(b);
                // The remainder is smaller than n in magnitude and keeps its sign, so one wrap is
                // enough for a mapped key. With n 12, degree 1 and offset 3, f is -2 and becomes
                // 10 one period lower.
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
                // Counting from the lowest period keeps the exponents below from going negative:
                // periods -1 and 0 become 0 and 1.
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
            // This divides by the lowest key's step ratio: with 5/4 lowest, 3/2 gives 12/10,
            // reduced to 6/5.
            double num = t * f, den = c * b;
            reduceRatio(num, den);
            whole &= isWhole(num) && isWhole(den);
            chord.emplace_back(num, den);
        }
        EngineEditor* editor = engineEditor_.load();
        const int valueDisplay = editor ? editor->valueDisplay() : 0;
        const int intervalDisplay = editor ? editor->intervalDisplay() : 0;
        const bool integers = chord.size() >= 3 && whole && valueDisplay == 0 && (intervalDisplay == 1 || intervalDisplay == 2);
        if (integers) {
            // The copy is taken before the conversion, which overwrites the numerators the
            // inversion needs.
            if (intervalDisplay == 2) result->inverted = chord;
            toCommonIntegerForm(chord);
        } else {
            // Each ratio becomes the interval to its lower neighbour. Going from the top down
            // leaves chord[i - 1] unconverted while it is needed: 1/1, 5/4, 3/2 becomes 1/1, 5/4,
            // 6/5.
            for (size_t i = chord.size() - 1; i >= 1; --i) {
                double num = chord[i].first * chord[i - 1].second, den = chord[i].second * chord[i - 1].first;
                reduceRatio(num, den);
                chord[i] = {num, den};
            }
            chord.front() = {1.0, 1.0};
        }
        if (integers && intervalDisplay == 2) {
            // The inverted form stays only if its sum is smaller. For 1/1, 6/5, 3/2 the plain form
            // 10, 12, 15 sums to 37 and the inverted 6, 5, 4 to 15, so it is kept. On a tie it is
            // dropped.
            for (auto& p : result->inverted) std::swap(p.first, p.second);
            toCommonIntegerForm(result->inverted);
            uint64_t mine = 0, theirs = 0;
            for (const auto& p : chord) mine += static_cast<uint64_t>(p.first);
            for (const auto& p : result->inverted) theirs += static_cast<uint64_t>(p.first);
            if (!(theirs < mine)) result->inverted.clear();
        } else {
            result->inverted.clear();
        }
    }
    // Declared outside the locked block, so a last reference to the old result is released after
    // the mutex. With fewer than two keys an empty result replaces the old one.
    std::shared_ptr<const HeldChord> previous;
    {
        std::lock_guard<std::mutex> guard(heldChordMutex_);
        previous = std::exchange(heldChord_, std::move(result));
    }
}

std::shared_ptr<const HeldChord> Plug::heldChord() const {
    std::lock_guard<std::mutex> guard(heldChordMutex_);
    return heldChord_;
}

void Plug::scaleEdited(Scale* scale) {
    if (!scale || getNumScales() == 0) return;
    ScaleRef active = getActiveScale();
    bool affects = active.get() == scale;
    // The edited scale is locked here: the active scale's macros are read
    // without taking a second scale lock, as below.
    const bool morphMacro = globalMacros_.hasUnbypassedScaleMorph() ||
                            (active && active.get()->macros.hasUnbypassedScaleMorph());
    if (!affects && morphMacro) affects = getMorphScale().get() == scale;
    auto names = [&](Macros& list) {
        for (int i = 0; i < list.count() && !affects; ++i) {
            const Macro& m = *list.at(i);
            if (m.bypass || m.type != kMacroKindScaleMorph) continue;
            // The range test is needed because getScale falls back to the default scale, which
            // could match by mistake.
            if (m.scaleIndex >= 0 && m.scaleIndex < getNumScales() && getScale(m.scaleIndex).get() == scale) affects = true;
        }
    };
    names(globalMacros_);
    if (active) names(active.get()->macros);
    if (affects) updateScaleMorphs(-2, -1);
}

} // namespace zirade
