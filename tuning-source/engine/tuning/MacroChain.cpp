// The macro chain of the tuning update: switches first, then the active
// scale's macro list and the global list, each in series or in parallel,
// and the per-degree factors it leaves for the views. Runs on the edit-log
// worker under the edit-log mutex; the degree factor table is read under its
// own mutex and the global ratio product through an atomic.
#include "tuning-source/engine/tuning/TuningPipeline.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace zirade {

namespace {

constexpr double kSameRatioTolerance = 1.1920928955078125e-7;  // 2^-23

// Brings a shift of either sign into 0 to n - 1: -5 with n = 12 gives 7. An n of 0 or less answers
// 0 and avoids a division by zero.
int posMod(int a, int n) {
    if (n <= 0) return 0;
    const int r = a % n;
    return r < 0 ? r + n : r;
}

bool isGroupFollower(const Macro& m) {
    return !m.bypass && (m.type == kMacroKindBend || m.type == kMacroKindRandomise ||
                         m.type == kMacroKindPriorityAdjuster);
}

} // namespace

// Multiplies the 128 key values by the factor of the degree each key plays. The factors run from
// the tonic at 0 to the period in the last entry. Keys without a degree copy the nearest mapped
// key below them, and keys under the first mapped one copy that key. If no key is mapped, this
// part leaves the values alone.
void TuningPipeline::applyDegreeFactors(double values[128], const std::vector<double>& factors, double globalFactor) {
    ScaleRef active = owner_.getActiveScale();
    if (!active || factors.empty()) return;
    std::array<int, 128> degrees{};
    int mapStart = 0, mapSize = 0;
    {
        auto s = active.lock();
        // The degrees are copied under the lock so that the arithmetic below can run without it.
        for (int k = 0; k < 128; ++k) degrees[static_cast<size_t>(k)] = s->stepOfKey(k);
        mapStart = s->getTonicKey();
        mapSize = s->getMapSize();
    }
    const int n = static_cast<int>(factors.size()) - 1;
    auto factorOf = [&](int d) { return d >= 0 && d <= n ? factors[static_cast<size_t>(d)] : 1.0; };
    bool haveLast = false, pending = false;
    double last = 0.0;
    for (int k = 0; k < 128; ++k) {
        const int d = degrees[static_cast<size_t>(k)];
        if (d >= 0) {
            values[k] = globalFactor * factorOf(d) * values[k];
            last = values[k];
            haveLast = true;
            if (pending) {
                // The first mapped key fills the keys below it: if that is key 3, keys 0 to 2 take
                // its new value.
                for (int j = 0; j < k; ++j) values[j] = last;
                pending = false;
            }
        } else if (haveLast) {
            values[k] = last;
        } else {
            pending = true;
        }
    }
    const double periodFactor = factors[static_cast<size_t>(n)];
    if (periodFactor != 1.0 && mapSize > 0) {
        for (int k = 0; k < 128; ++k) {
            // Counts how many map lengths the key lies from the map's start. With start 60 and
            // size 12, key 72 gives 1 and key 59 gives -1. Integer division would round -1/12 to 0
            // and leave the keys just below the start unscaled.
            const int m = static_cast<int>(std::floor(static_cast<double>(k - mapStart) / mapSize));
            if (m != 0) values[k] *= std::pow(periodFactor, m);
        }
    }
}

// Runs the switches, then the scale's list, then the global list, and changes values in place
// along the way. total holds the product per degree of everything applied, and scalePart the share
// of the scale's own list. Entry 0 is the tonic and entry d belongs to step d - 1, up to the
// period at n. In the macro calls an answer of -1 means that the macro does not act on that step.
void TuningPipeline::computeMacroTuning(DegreeFactors& pairsOut, double values[128], StepMarks& stepMarks,
                              std::array<std::bitset<kNumMacros>, 2>& changedMacros, bool fullRecompute) {
    chainGlobalProduct_ = 1.0;
    pairsOut.clear();
    ScaleRef active = owner_.getActiveScale();
    if (!active) {
        // The product is reset on the early returns too, so readers do not keep the ratio of an
        // earlier tuning.
        globalRatioProduct_.store(1.0);
        return;
    }
    std::vector<double> ownSteps;
    std::array<double, 128> ownFrequencies{};
    int n = 0;
    double period = 1.0;
    {
        auto s = active.lock();
        n = s->getSize();
        ownSteps.resize(static_cast<size_t>(std::max(n, 0)));
        // Steps, period and frequencies are copied under the lock, and the ratios below are worked
        // out from these copies.
        for (int k = 0; k < n; ++k) ownSteps[static_cast<size_t>(k)] = s->stepValue(k);
        period = s->periodNum() / s->periodDen();
        ownFrequencies = s->frequencies();
    }
    if (n <= 0) {
        globalRatioProduct_.store(1.0);
        return;
    }
    // Step -1 is the tonic, so an index outside the scale answers 1.
    auto R = [&](int x) { return x >= 0 && x < n ? ownSteps[static_cast<size_t>(x)] : 1.0; };
    Macros& scaleList = active.get()->macros;
    Macros& globalList = owner_.getGlobalMacros();
    const size_t size = static_cast<size_t>(n) + 1;
    std::vector<double> total(size, 1.0), scalePart(size, 1.0);
    auto markAll = [&stepMarks] { stepMarks.set(); };
    // The tonic arrives here as step -1 and has no mark. The upper bound keeps the index inside
    // the bitset, whose set would throw beyond it.
    auto markStep = [&stepMarks](int s) {
        if (s >= 0 && s < kMaxMacroSteps && !stepMarks.all()) stepMarks.set(static_cast<size_t>(s));
    };

    // Switches decide a step's ratio before anything else moves it.
    bool anySwitch = false;
    // The batches are optionals so that they can be ended right after the switch loop, before
    // multiplyGroup opens one of its own on the same list.
    std::optional<Macros::Batch> globalBatch(std::in_place, globalList), scaleBatch(std::in_place, scaleList);
    for (int d = 0; d <= n; ++d) {
        const int s = d - 1;
        const double g = globalList.switchRatio(s, stepMarks, changedMacros[1], stepMarks.all());
        // A global switch that answers something other than 1 wins over the scale's switches. An
        // answer of 1 or -1 lets the scale's list decide, where 1 does count as an answer.
        // scalePart stays 1 for a global win, so the ratio is credited to the global share.
        if (g != 1.0 && g != -1.0) {
            total[static_cast<size_t>(d)] = g;
            anySwitch = true;
            continue;
        }
        const double a = scaleList.switchRatio(s, stepMarks, changedMacros[0], stepMarks.all());
        if (a != -1.0) {
            total[static_cast<size_t>(d)] = a;
            scalePart[static_cast<size_t>(d)] = a;
            anySwitch = true;
        }
    }
    scaleBatch.reset();
    globalBatch.reset();
    if (anySwitch) applyDegreeFactors(values, total, 1.0);

    // Scratch of the group loops: one macro's ratio per degree and the products per degree.
    std::vector<double> column(size), group(size);

    auto morphTarget = [&](const Macro& m) -> ScaleRef {
        // A fixed index that names no scale gives an empty reference, and refreshMorph then leaves
        // the macro's targets as they are.
        if (m.fixedScale) return (m.scaleIndex >= 0 && m.scaleIndex < owner_.getNumScales()) ? owner_.getScale(m.scaleIndex) : ScaleRef();
        return owner_.getMorphScale();  // the default scale when the morph index names none
    };
    auto refreshMorph = [&](Macro& m, bool changed, bool asStored) {
        // Targets are recomputed when everything is, when a step has moved or when the macro
        // itself changed; otherwise the earlier ones still hold.
        if (!(fullRecompute || stepMarks.any() || changed)) return;
        ScaleRef target = morphTarget(m);
        if (!target) return;
        if (asStored) {
            m.computeMorphTargets(*active.get(), *target.get(), nullptr);
        } else if (m.scaleMorphType == 0) {
            m.computeMorphTargets(*active.get(), *target.get(), &total);
        } else {
            std::vector<double> perKey(128);
            // The ratio between a key's present value and its stored frequency: 660 over a stored
            // 440 gives 1.5. It carries what the chain has done so far to that key.
            for (int k = 0; k < 128; ++k) perKey[static_cast<size_t>(k)] = values[k] / ownFrequencies[static_cast<size_t>(k)];
            m.computeMorphTargets(*active.get(), *target.get(), &perKey);
        }
    };

    for (int pass = 0; pass < 2; ++pass) {
        Macros& list = pass == 0 ? scaleList : globalList;
        const std::bitset<kNumMacros>& changedSet = changedMacros[static_cast<size_t>(pass)];
        const int count = list.count();
        if (count == 0) continue;
        const int firstParameter = pass == 0 ? kScaleMacro0 : kMacro0;
        auto changed = [&](int i) { return i >= 0 && i < kNumMacros && changedSet.test(static_cast<size_t>(i)); };
        auto scaleAlso = [&](size_t d, double f) {
            total[d] *= f;
            // Factors of the scale's list go into both products and those of the global list into
            // total alone, so total / scalePart leaves the global share.
            if (pass == 0) scalePart[d] *= f;
        };
        // Macros [first, end) evaluated macro by macro over every degree into
        // `group`, their ratios multiplied per degree in list order (x and a
        // are read before any of them moves the totals). A degree no macro
        // answers keeps 1, so the group can multiply every degree: x * 1 is x.
        auto multiplyGroup = [&](int first, int end, const double* x, double a, bool skipSwitches) {
            Macros::Batch batch(list);
            bool any = false;
            for (int k = first; k < end; ++k) {
                const Macro& m = *list.at(k);
                // A parallel list is passed in whole, and its switches have already been applied
                // above. Evaluating them here would count them twice.
                if (skipSwitches && !m.bypass && m.type == kMacroKindSwitch) continue;
                double* out = any ? column.data() : group.data();
                list.stepRatios(k, x, a, static_cast<int>(size), out);
                // The marks must be set before the -1 answers are replaced by 1, since afterwards
                // an untouched degree looks like one answered with 1.
                if (changed(k))
                    for (size_t d = 0; d < size; ++d)
                        if (out[d] != -1.0) markStep(static_cast<int>(d) - 1);
                if (!any) {
                    for (size_t d = 0; d < size; ++d) group[d] = group[d] == -1.0 ? 1.0 : group[d];
                    any = true;
                    continue;
                }
                for (size_t d = 0; d < size; ++d) group[d] *= column[d] == -1.0 ? 1.0 : column[d];
            }
            // The scratch still holds the previous group's products, so it is reset when no macro
            // was evaluated.
            if (!any) std::fill(group.begin(), group.end(), 1.0);
        };
        auto takeGroup = [&] {
            for (size_t d = 0; d < size; ++d) total[d] *= group[d];
            if (pass == 0)
                for (size_t d = 0; d < size; ++d) scalePart[d] *= group[d];
        };

        if (list.isParallel()) {
            // Every macro sees the scale as stored; the results multiply.
            for (int i = 0; i < count; ++i) {
                Macro& m = *list.at(i);
                if (!m.bypass && m.type == kMacroKindScaleMorph) refreshMorph(m, changed(i), true);
            }
            // The null totals and the period factor of 1 keep each macro from seeing what the
            // others did.
            multiplyGroup(0, count, nullptr, 1.0, true);
            takeGroup();
            double g = 1.0;
            bool answered = false;
            for (int i = 0; i < count; ++i) {
                const double r = list.globalRatio(i, false, nullptr);
                if (r == -1.0) continue;
                g *= r;
                answered = true;
                if (changed(i)) markAll();
            }
            if (!answered) {
                g = 1.0;
            } else if (g > 0.0) {
                // A product of 0 or below would leave no usable frequency, so it is dropped and
                // the tuning keeps a ratio of 1.
                chainGlobalProduct_ *= g;
            } else {
                g = 1.0;
            }
            applyDegreeFactors(values, group, g);
            if (list.countOfKind(kMacroKindScaleMorph) > 0) {
                for (int i = 0; i < count; ++i) {
                    const Macro& m = *list.at(i);
                    if (m.bypass || m.type != kMacroKindScaleMorph || m.scaleMorphType != 1) continue;
                    // This kind of morph works key by key and has no ratio per degree. It comes
                    // after applyDegreeFactors, which would overwrite the unmapped keys with their
                    // neighbour's value, and it does not enter total.
                    for (int k = 0; k < 128; ++k) values[k] *= list.morphKeyRatio(k, i);
                    if (changed(i)) markAll();
                }
            }
            continue;
        }

        // In series: each macro sees the tuning as those before it left it.
        auto wholeTuningStep = [&](int i) {
            const int parameter = firstParameter + i;
            const bool editing = owner_.isEditing(parameter);
            const double D = list.globalRatio(i, editing, &total);
            // This also passes over the -1 of a macro with no answer. The ratio goes into the
            // global product and not into total, because the frequency texts multiply by both and
            // would otherwise count it twice.
            if (D > 0.0) {
                chainGlobalProduct_ *= D;
                if (D != 1.0)
                    for (int k = 0; k < 128; ++k) values[k] *= D;
                if (changed(i)) markAll();
            }
        };
        for (int i = 0; i < count;) {
            Macro& m = *list.at(i);
            const bool live = !m.bypass;
            // Switches were applied before the passes began, so they are skipped here.
            if (live && m.type == kMacroKindSwitch) {
                ++i;
                continue;
            }
            if (live && m.type == kMacroKindScaleMorph) refreshMorph(m, changed(i), false);
            if (live && m.type == kMacroKindSnapToRatio && (changed(i) || stepMarks.any())) {
                // If the period step has moved, all steps are snapped again, otherwise only the
                // marked ones. The size test comes first because test throws for a position
                // outside the bitset.
                if (stepMarks.all() || (n - 1 < kMaxMacroSteps && stepMarks.test(static_cast<size_t>(n - 1)))) {
                    list.resnapAllSteps(i, &total);
                } else {
                    list.resnapMarkedSteps(stepMarks, i, &total);
                }
            }
            if (live && (m.type == kMacroKindRefFreqBend || m.type == kMacroKindRefFreqStep ||
                         (m.type == kMacroKindTranspose && m.transposeType == 2))) {
                wholeTuningStep(i);
                ++i;
                continue;
            }
            if (live && m.type == kMacroKindScaleMorph && m.scaleMorphType == 1) {
                for (int k = 0; k < 128; ++k) values[k] *= list.morphKeyRatio(k, i);
                if (changed(i)) markAll();
                ++i;
                continue;
            }
            if (live && m.type == kMacroKindTranspose) {
                if (m.transposeType != 1) wholeTuningStep(i);
                const double plain = owner_.macroParameterPlain(firstParameter + i);
                // A plain value of 64 means no shift: 67 gives 3, and type 3 turns that into -3.
                int shift = static_cast<int>(std::lround(plain - 64.0));
                if (m.transposeType == 3) shift = -shift;
                // With 12 steps a shift of -3 becomes 9. A shift by whole periods gives 0 and
                // leaves the degrees as they are.
                const int F = posMod(shift, n);
                if (F != 0) {
                    std::vector<double> factors(size, 1.0);
                    for (int j = 0; j < n; ++j) {
                        const int a = (F + j) % n;
                        // Rebuilds the scale from degree F as the new tonic. With 12 steps and F =
                        // 7, j = 4 gives a = 11, the period, divided by degree 7: 2 over 3/2 is
                        // 4/3. For j = 5, a wraps to 0, which is below F, so the period is
                        // multiplied in to reach the next one up.
                        const double w = a < F ? period * total[static_cast<size_t>(n)] : 1.0;
                        const double L = R(a) * total[static_cast<size_t>(a + 1)] * w / (R(F - 1) * total[static_cast<size_t>(F)]);
                        const double M = R(j) * total[static_cast<size_t>(j + 1)];
                        // Differences from rounding become exactly 1, so that such steps are
                        // neither scaled nor marked as changed.
                        factors[static_cast<size_t>(j + 1)] = std::fabs(L - M) < kSameRatioTolerance ? 1.0 : L / M;
                    }
                    // The factors are applied in a second loop because the first reads totals of
                    // other steps, which must not have moved yet.
                    for (int j = 0; j < n; ++j) {
                        const double f = factors[static_cast<size_t>(j + 1)];
                        if (f == 1.0) continue;
                        scaleAlso(static_cast<size_t>(j + 1), f);
                        if (changed(i)) markStep(j);
                    }
                    applyDegreeFactors(values, factors, 1.0);
                }
                ++i;
                continue;
            }
            // A group: this macro and the live Bend, Randomise and Priority adjuster macros after it.
            int end = i + 1;
            while (end < count && isGroupFollower(*list.at(end))) ++end;
            // Members of a group all read the totals as they stood at its start; the next group
            // sees their combined result. A bypassed macro does not count as a follower, so it
            // ends a group and starts one of its own.
            multiplyGroup(i, end, total.data(), total[static_cast<size_t>(n)], false);
            takeGroup();
            applyDegreeFactors(values, group, 1.0);
            i = end;
        }
    }

    pairsOut.reserve(size);
    for (size_t d = 0; d < size; ++d) {
        // A scale part of 0 would make the global part 0/0.
        const double sp = scalePart[d];
        // The first value is the global share and the second the scale's: a total of 1.8 with a
        // scale part of 1.2 gives 1.5 and 1.2.
        pairsOut.emplace_back(sp == 0.0 ? 1.0 : total[d] / sp, sp);
    }
    // The product is published once, when the chain is complete, so a reader does not see it half
    // built.
    globalRatioProduct_.store(chainGlobalProduct_);
}

DegreeFactors TuningPipeline::degreeFactors() const {
    // Returns a copy made under the mutex, so the caller can walk the table while the next update
    // replaces it.
    std::lock_guard<std::mutex> guard(degreeFactorsMutex_);
    return degreeFactors_;
}

double TuningPipeline::getPairTableProduct(int degree) const {
    std::lock_guard<std::mutex> guard(degreeFactorsMutex_);
    // A degree outside the table, or any degree while the table is empty, answers the neutral
    // factor 1, so callers can multiply without a check.
    if (degree < 0 || degree >= static_cast<int>(degreeFactors_.size())) return 1.0;
    const auto& p = degreeFactors_[static_cast<size_t>(degree)];
    return p.first * p.second;
}

double TuningPipeline::getGlobalMacroFactor(int degree) const {
    std::lock_guard<std::mutex> guard(degreeFactorsMutex_);
    if (degree < 0 || degree >= static_cast<int>(degreeFactors_.size())) return 1.0;
    return degreeFactors_[static_cast<size_t>(degree)].first;
}

double TuningPipeline::getScaleMacroFactor(int degree) const {
    std::lock_guard<std::mutex> guard(degreeFactorsMutex_);
    if (degree < 0 || degree >= static_cast<int>(degreeFactors_.size())) return 1.0;
    return degreeFactors_[static_cast<size_t>(degree)].second;
}

} // namespace zirade
