/*
 * Turns queued refresh commands into a list of harmonic and subharmonic ratios for the chosen
 * steps, sorted by size. A refresh first empties the queue into sets of steps and harmonic
 * numbers, then applies removals, additions and recomputations in that order and sorts once at the
 * end. The chosen steps and their records persist between calls, so a later batch only touches
 * what its commands name unless one asks for all harmonics or a rebuild.
 */
#include "tuning-source/editor/HarmonicList.h"

#include "tuning-source/model/Ratio.h"

#include <algorithm>

namespace zirade {

namespace {

bool contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool removeValue(std::vector<int>& list, int value) {
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Steps or harmonic numbers in the order first added, each once: a
// re-evaluation adds every step of a 2,048-step scale, so membership is a
// lookup, not a search of the list.
class UniqueList {
public:
    std::vector<int> items;

    // Negative values cannot index the flag array, so they are searched for in the list; for the
    // others, flag and list entry must change together.
    bool has(int v) const { return v >= 0 ? size_t(v) < in_.size() && in_[size_t(v)] : contains(items, v); }
    void add(int v) {
        if (v < 0) {
            if (!contains(items, v))
                items.push_back(v);
            return;
        }
        if (size_t(v) >= in_.size())
            in_.resize(size_t(v) + 1, 0);
        if (!in_[size_t(v)]) {
            in_[size_t(v)] = 1;
            items.push_back(v);
        }
    }
    bool remove(int v) {
        if (!has(v))
            return false;
        if (v >= 0)
            in_[size_t(v)] = 0;
        return removeValue(items, v);
    }
    void clear() {
        // Resets only the flags of listed values and keeps the array's size, so clearing costs no
        // more than the entries present.
        for (int v : items)
            if (v >= 0)
                in_[size_t(v)] = 0;
        items.clear();
    }

private:
    std::vector<char> in_;
};

} // namespace

// Bit n - 1 stands for harmonic number n. The divisor loop does not run for 1, so 1 is set along
// with the primes up to 19: bits 0, 1, 2, 4, 6, 10, 12, 16 and 18.
std::bitset<99> primeHarmonicMask() {
    std::bitset<99> mask;
    for (int n = 1; n <= 19; ++n) {
        bool prime = true;
        for (int d = 2; d <= n / 2; ++d)
            if (n % d == 0)
                prime = false;
        if (prime)
            mask.set(n - 1);
    }
    return mask;
}

// The index is zero-based, so the factor is index + 1. Without octave reduction, a step of 3/2
// with index 4 gives 15/2 for kind 0 and 3/10 for kind 1. Step s is stored at s - 1, step 0 stays
// 1/1, and the step equal to the size takes the period.
void computeHarmonicRatio(Harmonic& record, const Scale& scale, bool octaveReduced) {
    const int size = scale.getSize();
    const int n = record.index;
    if (octaveReduced) {
        const Ratio r = record.kind == 0 ? scale.stepHarmonic(record.step, n) : scale.stepSubharmonic(record.step, n);
        record.num = r.num;
        record.den = r.den;
        return;
    }
    Ratio r(1.0, 1.0);
    if (record.step == size)
        r = Ratio(scale.periodNum(), scale.periodDen());
    else if (record.step >= 1 && record.step < size && record.step <= kMaxScaleSize)
        r = Ratio(scale.stepNum(record.step - 1), scale.stepDen(record.step - 1));
    if (record.kind == 0)
        r.num *= n + 1;
    else
        r.den *= n + 1;
    if (r.isIntegral())
        reduceRatio(r.num, r.den);
    record.num = r.num;
    record.den = r.den;
}

void HarmonicList::appendRecords(int step, int index, const Scale& scale, const HarmonicSettings& settings) {
    for (int kind = 0; kind < 2; ++kind) {
        // Type 0 keeps only kind 0, type 1 only kind 1; another value yields both records.
        if (settings.harmonicType == (kind == 0 ? 1 : 0))
            continue;
        Harmonic h{index, step, 1.0, 1.0, kind};
        computeHarmonicRatio(h, scale, settings.octaveReduced);
        records_.push_back(h);
    }
}

void HarmonicList::appendStep(int step, const Scale& scale, const HarmonicSettings& settings,
                              const std::bitset<99>& mask) {
    for (int n = 0; n < 99; ++n)
        if (mask.test(n))
            appendRecords(step, n, scale, settings);
}

bool HarmonicList::refresh(RefreshQueue& queue, const ScaleRef& scaleRef, const HarmonicChoice& choice,
                           const HarmonicSettings& settings, const std::bitset<99>& mask,
                           std::vector<RefreshCommand>* taken) {
    if (!scaleRef)
        return false;
    const int S = scaleRef->getSize();
    // Every step's flag under one lock, taken only by the passes that read them.
    std::bitset<kMaxScaleSize> displayed;
    bool displayedRead = false;
    auto isDisplayed = [&](int s) {
        if (!displayedRead) {
            displayed = scaleRef->displayedHarmonics();
            displayedRead = true;
        }
        return s >= 0 && s < kMaxScaleSize && displayed.test(size_t(s));
    };
    UniqueList toAdd, toRemove, changed, recompute;
    // Steps the scale no longer has leave the list even when no command is queued.
    for (int s : chosen_)
        if (s >= S)
            toRemove.add(s);

    bool fullRebuild = false, leaveSelection = false, allRecords = false, any = false;
    RefreshCommand c;
    while (queue.pop(c)) {
        any = true;
        if (taken)
            taken->push_back(c);
        if (c.kind == RefreshQueue::kRebuild || c.kind == RefreshQueue::kRebuildWithoutSelection) {
            fullRebuild = true;
            if (c.kind == RefreshQueue::kRebuildWithoutSelection)
                leaveSelection = true;
            // A rebuild starts from an empty choice, so step changes gathered earlier are void;
            // commands after it still count.
            toAdd.clear();
            toRemove.clear();
            changed.clear();
        } else if (c.kind == RefreshQueue::kReevaluate) {
            // A displayed step that is neither held nor selected lands in neither set, so it keeps
            // its present state.
            if (choice.hasTable()) {
                for (int s = 0; s < S; ++s) {
                    if ((settings.showPlayed && choice.isHeld(s)) || (settings.showSelected && choice.isSelected(s)))
                        toAdd.add(s);
                    else if (!isDisplayed(s))
                        toRemove.add(s);
                }
            }
        } else if (c.step >= 0 && c.step < S && c.kind >= RefreshQueue::kShow && c.kind <= RefreshQueue::kRecompute) {
            if (c.kind == RefreshQueue::kHide) {
                // Hiding a step shown earlier in the same batch just cancels that pending
                // addition.
                if (!toAdd.remove(c.step))
                    toRemove.add(c.step);
            } else if (c.kind == RefreshQueue::kShow) {
                toAdd.add(c.step);
            }
            if (c.kind != RefreshQueue::kShow)
                changed.add(c.step);
        }
        if (c.harmonic == RefreshQueue::kAllHarmonics) {
            allRecords = true;
            // All records will be made again, so single harmonic numbers need no tracking from
            // here on.
            recompute.clear();
        } else if (c.harmonic >= 0 && c.harmonic < RefreshQueue::kAllHarmonics && !allRecords) {
            recompute.add(c.harmonic);
        }
    }
    if (!any && toRemove.items.empty())
        return false;

    UniqueList chosen;
    if (fullRebuild) {
        records_.clear();
        // With all records due, steps go straight into the choice; otherwise they pass through the
        // additions, which also create their records.
        auto choose = [&](int s) {
            if (allRecords)
                chosen.add(s);
            else
                toAdd.add(s);
        };
        for (int s = 0; s < S; ++s)
            if (isDisplayed(s))
                choose(s);
        if (settings.showPlayed)
            for (int s = 0; s < S; ++s)
                if (choice.isHeld(s))
                    choose(s);
        if (!leaveSelection && settings.showSelected && choice.hasTable())
            for (int s = 0; s < S; ++s)
                if (choice.isSelected(s))
                    choose(s);
    } else {
        for (int s : chosen_)
            chosen.add(s);
    }

    // Held from here on, with no other object's lock taken inside: one
    // consistent reading of the steps for every record.
    auto scale = scaleRef.lock();
    if (!chosen.items.empty() || !records_.empty()) {
        for (int s : toRemove.items) {
            // The step must leave the choice in either case; erasing its records is skipped when
            // they are all discarded below.
            if (chosen.remove(s) && !allRecords)
                std::erase_if(records_, [s](const Harmonic& h) { return h.step == s; });
        }
    }
    for (int s : toAdd.items) {
        // A step already chosen gets its ratios recomputed instead of a second set of records.
        if (chosen.has(s)) {
            changed.add(s);
            continue;
        }
        chosen.add(s);
        if (!allRecords)
            appendStep(s, *scale, settings, mask);
    }
    chosen_ = chosen.items;
    if (allRecords) {
        records_.clear();
        for (int s : chosen_)
            appendStep(s, *scale, settings, mask);
    } else {
        for (int n : recompute.items) {
            // Erasing the number for all steps before appending prevents duplicates, also for
            // steps added just above; a number now off in the mask simply disappears.
            std::erase_if(records_, [n](const Harmonic& h) { return h.index == n; });
            if (mask.test(static_cast<std::size_t>(n)))
                for (int s : chosen_)
                    appendRecords(s, n, *scale, settings);
        }
        for (Harmonic& h : records_)
            if (changed.has(h.step))
                computeHarmonicRatio(h, *scale, settings.octaveReduced);
    }
    // Ascending by quotient, so 3/10 comes before 15/2; equal ratios keep their order.
    std::stable_sort(records_.begin(), records_.end(),
                     [](const Harmonic& a, const Harmonic& b) { return a.num / a.den < b.num / b.den; });
    return true;
}

} // namespace zirade
