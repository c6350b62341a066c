// Keyboard mapping repair and automatic mappings, size and display order,
// and the step edits of a Scale.
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/BlackKey.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zirade {

namespace {


// Step of the j-th item when items are spread c (or c + 1 for the first r
// steps) to a step; -1 once the steps are used up.
int spreadStep(int j, int c, int r, int size) {
    // With 12 items over 7 steps, c is 1 and r is 5: items 0 to 9 go in pairs to steps 0 to 4, and
    // items 10 and 11 take steps 5 and 6.
    int step;
    if (j < r * (c + 1))
        step = j / (c + 1);
    else
        step = r + (j - r * (c + 1)) / c;
    // Reached when there are more items than the counts c and r were worked out for, as when 13
    // slots starting on a C hold 8 white keys but 7 * 13 / 12 gives 7.
    return step < size ? step : -1;
}

} // namespace

// Moves the reference key to the nearest mapped key at or below startKey. The binary search needs
// mappedKeys_ sorted and current, so callers run rebuildMappedKeys first.
void Scale::searchRefKeyDown(int startKey) {
    auto mapped = [&](int k) { return std::binary_search(mappedKeys_.begin(), mappedKeys_.end(), k); };
    for (int k = std::min(startKey, kNumKeys - 1); k >= 0; --k)
        if (mapped(k)) {
            scaleDef.refkey = k;
            return;
        }
    // Nothing is mapped at or below startKey, so the search restarts from key mapsize - 1. If that
    // fails too, refkey keeps its value.
    for (int k = std::min(scaleDef.mapsize - 1, kNumKeys - 1); k >= 0; --k)
        if (mapped(k)) {
            scaleDef.refkey = k;
            return;
        }
}

// Brings the first mapsize slots back into a valid state: at least one slot is mapped and each
// entry is below octsize. A frozen mapping is left untouched, reference key included.
void Scale::fixMapping(bool withRefresh) {
    if (mappingFrozen_)
        return;
    ScaleDefinition& d = scaleDef;
    const int m = d.mapsize;
    const int size = d.octsize;
    int n = 0;
    for (int s = 0; s < m; ++s)
        if (d.mapping[s] >= 0)
            ++n;
    // An empty mapping gets one entry in its last slot: the first step found beyond mapsize, or
    // step 0. That step may be too large for the scale, so this must come before the range check
    // below.
    if (n == 0) {
        int found = 0;
        for (int s = m; s < kNumKeys; ++s)
            if (d.mapping[s] >= 0) {
                found = d.mapping[s];
                break;
            }
        d.mapping[m - 1] = found;
        n = 1;
    }
    for (int s = 0; s < m; ++s) {
        if (d.mapping[s] < size)
            continue;
        // A slot naming a step that no longer exists is unmapped as long as another mapped slot
        // remains; the last one is pulled down to size - 1 instead. With size 5, entries {7, 8}
        // become {-1, 4}.
        if (n >= 2) {
            d.mapping[s] = -1;
            --n;
        } else {
            for (int t = 0; t < m; ++t)
                if (d.mapping[t] >= size)
                    d.mapping[t] = size - 1;
            break;
        }
    }
    // Must precede searchRefKeyDown, which looks keys up in the list rebuilt here.
    rebuildMappedKeys();
    // Slot 0 is the tonic key's slot. Once it is unmapped the reference key can't follow the
    // tonic, so the link is dropped and the search branch below picks the key.
    if (tonicLinked_ && d.mapping[0] < 0)
        tonicLinked_ = false;
    if (tonicLinked_) {
        if (d.tonickey >= 0 && d.tonickey < kNumKeys && d.refkey != d.tonickey)
            d.refkey = d.tonickey;
    } else {
        searchRefKeyDown(d.refkey);
    }
    if (withRefresh)
        refresh(kMapChanged);
    updateMappingModified();
}

// Fills the slots of the mapping for one menu command, slot s standing for key tonickey + s. An
// unknown command changes nothing. mappedKeys_ is not rebuilt here, so a caller that needs it must
// do that afterwards.
void Scale::applyKeyboardMapping(int command, bool update) {
    ScaleDefinition& d = scaleDef;
    const int m = d.mapsize;
    const int size = d.octsize;
    const int t = d.tonickey;
    // Keys past 127 wrap down by one mapping length, which decides whether the slot counts as
    // black or white: with tonic 120 and 12 slots, slot 10 is key 130 and becomes 118.
    auto keyOfSlot = [&](int s) { int k = t + s; return k > 127 ? k - m : k; };
    int next = 0;
    auto takeNext = [&]() { return next++; };

    // Deals consecutive steps to blocks of 12 slots, b to a block, and hands the remainder out one
    // per block from the first. With 24 slots and 17 steps, b is 8 and extra is 1: the first block
    // gets steps 0 to 8, the second 9 to 16.
    auto divide = [&](int perBlockMax, const int* positions, int colour /* -1 any, 0 white, 1 black */) {
        const int blocks = std::clamp(m / 12, 1, 10);
        const int b = std::clamp(size / blocks, 1, perBlockMax);
        int extra = size % blocks;
        for (int block = 0; block < blocks; ++block) {
            bool hadExtra = false;
            for (int k = 0; k < 12; ++k) {
                const int s = 12 * block + k;
                if (colour < 0) {
                    if (k < b)
                        d.mapping[s] = takeNext();
                    else if (k == b && extra > 0) {
                        d.mapping[s] = takeNext();
                        --extra;
                    } else
                        d.mapping[s] = -1;
                    continue;
                }
                int key = t + 12 * block + k;
                if (key > 127)
                    key -= m;
                const bool black = isBlackKey(key);
                if (black != (colour == 1)) {
                    // Slots of the other colour are unmapped without calling takeNext, so the step
                    // numbers stay consecutive across them.
                    d.mapping[s] = -1;
                } else if (k <= positions[b - 1]) {
                    // positions[b - 1] is the offset of the b-th key of this colour counted from a
                    // C. For white keys and b = 3 that is 4, so offsets 0, 2 and 4 take steps.
                    d.mapping[s] = takeNext();
                } else if (extra > 0 && !hadExtra) {
                    // hadExtra holds a block to one extra step; without it the remaining keys of
                    // this colour in the first block would use up the whole remainder.
                    d.mapping[s] = takeNext();
                    --extra;
                    hadExtra = true;
                } else {
                    d.mapping[s] = -1;
                }
            }
        }
    };

    // Spreads the steps over about n keys of one colour, leaving the other colour unmapped. For 14
    // white keys and 5 steps, c is 2 and r is 4: steps 0 to 3 get three keys each and step 4 gets
    // two.
    auto spreadOver = [&](int n, int cap, bool black) {
        const int f = n / size;
        const int c = std::clamp(f, 1, cap);
        // With more steps than keys f is 0, and a remainder would then double up the first steps;
        // r = 0 gives one key to a step until the keys run out.
        const int r = f > 0 ? n % size : 0;
        int j = 0;
        for (int s = 0; s < m; ++s) {
            if (isBlackKey(keyOfSlot(s)) != black) {
                d.mapping[s] = -1;
                continue;
            }
            d.mapping[s] = spreadStep(j++, c, r, size);
        }
    };

    // Offsets of the white and the black keys from a C, read by divide.
    static const int kWhitePositions[7] = {0, 2, 4, 5, 7, 9, 11};
    static const int kBlackPositions[5] = {1, 3, 6, 8, 10};

    switch (command) {
    case kKeyboardMenuMapChromatic:
    case kKeyboardMenuMapChromaticRestart:
        for (int s = 0; s < m; ++s)
            d.mapping[s] = s < size ? s : -1;
        break;
    case kKeyboardMenuMapChromaticDivide:
        divide(12, nullptr, -1);
        break;
    case kKeyboardMenuMapChromaticSpread: {
        // 24 slots and 7 steps give c = 3 and r = 3, so steps 0 to 2 take four neighbouring keys
        // each and steps 3 to 6 take three.
        const int f = m / size;
        const int c = std::clamp(f, 1, 128);
        const int r = f > 0 ? m % size : 0;
        for (int s = 0; s < m; ++s)
            d.mapping[s] = spreadStep(s, c, r, size);
        break;
    }
    case kKeyboardMenuMapWhiteRestart:
    case kKeyboardMenuMapBlackRestart: {
        const bool black = command == kKeyboardMenuMapBlackRestart;
        // takeNext runs only when both conditions hold, so keys of the other colour use up no
        // step. Once size steps are dealt, the remaining slots are unmapped.
        for (int s = 0; s < m; ++s)
            d.mapping[s] = (isBlackKey(keyOfSlot(s)) == black && next < size) ? takeNext() : -1;
        break;
    }
    case kKeyboardMenuMapWhiteDivide:
        divide(7, kWhitePositions, 0);
        break;
    case kKeyboardMenuMapBlackDivide:
        divide(5, kBlackPositions, 1);
        break;
    case kKeyboardMenuMapWhiteSpread:
        // Seven of twelve keys are white, so this estimates the white keys in the mapping. Keys 0
        // to 127 hold 75 white and 53 black ones, which the two caps match.
        spreadOver(std::clamp(7 * m / 12, 1, 75), 75, false);
        break;
    case kKeyboardMenuMapBlackSpread:
        spreadOver(std::clamp(5 * m / 12, 1, 53), 53, true);
        break;
    default:
        return;
    }
    if (update)
        updateMappingModified();
}

// Rebuilds the mapping from the remembered automatic choice, including mapsize and, for the
// coloured mappings, the tonic. The range tests rely on the tags being ordered chromatic, white,
// black.
void Scale::reapplyAutoMapping(bool withRefresh) {
    if (!scaleCache_ || mappingFrozen_ || autoMappingTag_ == -1)
        return;
    if (autoMappingTag_ < kAutoMapMenuChromatic || autoMappingTag_ > kAutoMapMenuBlackSpread)
        return;
    ScaleDefinition& d = scaleDef;
    // Set ahead of applyKeyboardMapping, which reads it as the slot count. Two octaves give 24
    // slots; without an octave count the mapping is as long as the scale.
    d.mapsize = autoMappingNumOctaves_ > 0 ? 12 * autoMappingNumOctaves_ : std::min(d.octsize, kNumKeys);
    if (d.tonickey == 127 && autoMappingTag_ >= kAutoMapMenuBlack) {
        // Key 127 is white and has no black key above it, so the tonic steps down to 126, which is
        // black.
        d.tonickey = 126;
    } else if (autoMappingTag_ >= kAutoMapMenuWhite) {
        const bool wantBlack = autoMappingTag_ >= kAutoMapMenuBlack;
        // The tonic moves up to a key of the wanted colour, so that slot 0 can receive a step and
        // the tonic link can hold.
        while (isBlackKey(d.tonickey) != wantBlack && d.tonickey < 127)
            ++d.tonickey;
    }
    // The modified state is left for the end of this method, after the key list and the reference
    // key have been settled.
    applyKeyboardMapping(autoMappingTag_ - kAutoMapCommandOffset, false);
    rebuildMappedKeys();
    const int oldRef = d.refkey;
    if (tonicLinked_ && d.mapping[0] >= 0)
        d.refkey = d.tonickey;
    else
        searchRefKeyDown(d.refkey);
    // A moved reference key triggers a refresh even when the caller asked for none.
    if (d.refkey != oldRef) {
        refresh(kMapChanged);
        updateMappingModified();
    }
    if (withRefresh)
        refresh(kMapChanged);
    updateMappingModified();
}

// ---- size, display order, sorting ----

void Scale::setSize(int n) {
    // An unchanged size returns here as well, so the sort order and the mapping are not worked out
    // again.
    if (n < 1 || n > kMaxScaleSize || n == scaleDef.octsize)
        return;
    // The old size is still needed here and by the loop below, so octsize is replaced after both.
    adjustDisplayOrderForSize(scaleDef.octsize, n);
    for (int b = n; b < scaleDef.octsize; ++b)
        displayHarmonics_.reset(b);
    scaleDef.octsize = n;
    setSortOrder(sortMode_, sortUp_);
    fixMapping(false);
    // fixMapping returns early on a frozen mapping, so the key list is rebuilt here in any case.
    rebuildMappedKeys();
    recalculate();
}

// Keeps a custom row order usable when the size changes. Rows hold step numbers 0 to size, where
// size stands for the period.
void Scale::adjustDisplayOrderForSize(int oldSize, int newSize) {
    const bool alreadyPlaced = insertedDisplayRowFor_ == newSize && newSize == oldSize + 1;
    // Cleared on each call, so the row insertStep placed exempts just the size change that
    // directly follows it.
    insertedDisplayRowFor_ = -1;
    if (sortMode_ != kSortCustom || oldSize == newSize || alreadyPlaced)
        return;
    oldSize = std::clamp(oldSize, 0, kDisplayOrderRows - 1);
    newSize = std::clamp(newSize, 0, kDisplayOrderRows - 1);
    std::vector<int32_t> rows;
    rows.reserve(kDisplayOrderRows);
    // Shrinking keeps the surviving rows in their order and numbers the rest upwards: from size 4
    // to 2, {0, 3, 1, 4, 2} becomes {0, 1, 2, 3, 4}.
    if (newSize < oldSize) {
        for (int r = 0; r <= oldSize; ++r)
            if (displayOrder_[r] <= newSize)
                rows.push_back(displayOrder_[r]);
        for (int v = newSize + 1; v < kDisplayOrderRows; ++v)
            rows.push_back(v);
    } else {
        // Growing puts the new rows right behind the old period's row: from size 2 to 4, {0, 2, 1}
        // becomes {0, 2, 3, 4, 1}. Older entries pushed behind these are outside the rows in use.
        int at = oldSize + 1;
        for (int r = 0; r <= oldSize; ++r)
            if (displayOrder_[r] == oldSize) {
                at = r + 1;
                break;
            }
        rows.assign(displayOrder_.begin(), displayOrder_.begin() + at);
        for (int v = oldSize + 1; v <= newSize; ++v)
            rows.push_back(v);
        rows.insert(rows.end(), displayOrder_.begin() + at, displayOrder_.end());
    }
    rows.resize(kDisplayOrderRows);
    std::copy(rows.begin(), rows.end(), displayOrder_.begin());
}

namespace {
// Value by step number: 0 is the implied 1/1 and octsize the period, neither of which is stored in
// steps.
double stepNumberValue(const ScaleDefinition& d, int s) {
    if (s <= 0)
        return 1.0;
    if (s >= d.octsize)
        return d.period.value();
    return d.stepRatio(s);
}
} // namespace

// Rebuilds the rows for a mode. Custom mode just records the choice and keeps the rows, which is
// why setSize may call this after adjusting them.
void Scale::setSortOrder(int mode, bool reversed) {
    if (mode < kSortCustom || mode > kSortPitch)
        return;
    sortMode_ = mode;
    sortUp_ = reversed;
    const int size = scaleDef.octsize;
    auto byValue = [&](int a, int b) {
        double va = stepNumberValue(scaleDef, a), vb = stepNumberValue(scaleDef, b);
        // Ties fall back to the step number, giving equal pitches a fixed order.
        return va != vb ? va < vb : a < b;
    };
    int rows = 0;
    switch (mode) {
    case kSortCustom:
        return;
    case kSortStep:
        for (int r = 0; r <= size; ++r)
            displayOrder_[r] = r;
        rows = size + 1;
        break;
    case kSortKeyboard: {
        const int t = owner_ ? owner_->sumTransposeOffsets() : 0;
        std::vector<bool> named(size, false);
        std::vector<int32_t> list;
        for (int s = 0; s < scaleDef.mapsize; ++s) {
            int e = scaleDef.mapping[s];
            if (e < 0)
                continue;
            // The result indexes named, so it has to land in 0 to size - 1 even when e - t is
            // negative.
            int step = floorMod(e - t, size);
            // A step mapped to several keys gets a row for each, so the list can outgrow size + 1
            // and is cut to the row table below.
            list.push_back(step);
            named[step] = true;
        }
        // Steps on no key follow the mapped ones in pitch order, and the period comes last.
        std::vector<int32_t> rest;
        for (int s = 0; s < size; ++s)
            if (!named[s])
                rest.push_back(s);
        std::sort(rest.begin(), rest.end(), byValue);
        list.insert(list.end(), rest.begin(), rest.end());
        list.push_back(size);
        rows = std::min(static_cast<int>(list.size()), kDisplayOrderRows);
        std::copy(list.begin(), list.begin() + rows, displayOrder_.begin());
        break;
    }
    case kSortPitch: {
        std::vector<int32_t> list(size + 1);
        std::iota(list.begin(), list.end(), 0);
        std::stable_sort(list.begin(), list.end(), byValue);
        rows = size + 1;
        std::copy(list.begin(), list.end(), displayOrder_.begin());
        break;
    }
    }
    if (reversed)
        std::reverse(displayOrder_.begin(), displayOrder_.begin() + rows);
}

// Falls back to custom order once the rows are no longer in pitch order, so an edit doesn't
// reshuffle them. Returns whether a sort mode is still active.
bool Scale::checkPitchSort() {
    if (sortMode_ == kSortPitch) {
        const int size = scaleDef.octsize;
        for (int r = 1; r <= size; ++r) {
            double a = stepNumberValue(scaleDef, displayOrder_[r - 1]);
            double b = stepNumberValue(scaleDef, displayOrder_[r]);
            // The comparison is strict: two neighbouring rows of equal value also end the pitch
            // sort.
            if (sortUp_ ? !(b < a) : !(b > a)) {
                sortMode_ = kSortCustom;
                break;
            }
        }
    }
    return sortMode_ != kSortCustom;
}

// ---- step edits ----

bool Scale::insertStep(int i, double num, double den) {
    // Entry i of steps holds step i + 1, so the new step gets number i + 1. octsize stays as it
    // is; the matching size change has to follow.
    const int size = scaleDef.octsize;
    if (i < 0 || i >= size || size >= kMaxScaleSize)
        return false;
    slot(size - 1);
    // Runs from the top down so that each entry is copied before it is overwritten.
    for (int s = size - 2; s >= i; --s) {
        scaleDef.steps[s + 1] = scaleDef.steps[s];
    }
    ScaleStep& at = scaleDef.steps[i];
    at.name.clear();
    at.num = num;
    at.den = den;
    if (sortMode_ == kSortCustom) {
        // The new step takes the row of the step that had its number, which must be found before
        // renumbering. For i = 0, {0, 2, 1, 3} is renumbered to {0, 3, 2, 4} and becomes {0, 3, 1,
        // 2, 4}.
        auto it = std::find(displayOrder_.begin(), displayOrder_.end(), i + 1);
        const bool found = it != displayOrder_.end();
        const long row = found ? it - displayOrder_.begin() : std::min(size + 1, kDisplayOrderRows - 1);
        for (auto& e : displayOrder_)
            if (e > i)
                ++e;
        std::vector<int32_t> rows(displayOrder_.begin(), displayOrder_.end());
        rows.insert(rows.begin() + row, i + 1);
        rows.resize(kDisplayOrderRows);
        std::copy(rows.begin(), rows.end(), displayOrder_.begin());
        insertedDisplayRowFor_ = size + 1;  // the size change that follows adds no second row
    }
    return true;
}

bool Scale::insertStepBetween(int i, int, bool useUnits) {
    const int size = scaleDef.octsize;
    if (i < 0 || i >= size || size >= kMaxScaleSize)
        return false;
    // The new step lies between step i and step i + 1; the missing neighbours at the ends are 1/1
    // and the period.
    const Ratio lower = i == 0 ? Ratio(1.0, 1.0) : Ratio(scaleDef.steps[i - 1].num, scaleDef.steps[i - 1].den);
    const Ratio upper = i == size - 1 ? scaleDef.period : Ratio(slot(i).num, slot(i).den);
    Ratio result;
    if (useUnits) {
        const auto conv = getLIMConvert();
        // Averaging units averages logarithms, so the result is the geometric middle: between 1
        // and 4 it is 2, not 2.5.
        auto units = [&](double x) { return std::log(x) * conv->unitsPerPeriod / conv->logPeriodRatio; };
        const double mid = (units(upper.value()) + (i == 0 ? 0.0 : units(lower.value()))) / 2.0;
        result = conv->ratioFromUnits(mid);
    } else if (lower.isIntegral() && upper.isIntegral() && lower.den >= 1.0 && upper.den >= 1.0 &&
               lower.den < kTwoPow64 && upper.den < kTwoPow64) {
        // Averages over a common denominator: for 5/4 and 3/2, h is 4 and l is 5.5, so both are
        // doubled to give 11/8. A result outside 64 bits falls back to 1/1.
        double h = leastCommonMultiple(static_cast<uint64_t>(lower.den), static_cast<uint64_t>(upper.den));
        double l = h * (lower.value() + upper.value()) / 2.0;
        if (!isIntegerValue(l)) {
            l *= 2.0;
            h *= 2.0;
        }
        if (l >= 0.0 && l < kTwoPow64 && h < kTwoPow64 && isIntegerValue(l) && isIntegerValue(h)) {
            reduceRatio(l, h);
            result = Ratio(l, h);
        } else {
            result = Ratio(1.0, 1.0);
        }
    } else {
        result = Ratio((lower.value() + upper.value()) / 2.0, 1.0);
    }
    return insertStep(i, result.num, result.den);
}

// Removes step i + 1. The period can't be removed, and octsize is left for the caller to change.
void Scale::deleteStep(int i) {
    const int size = scaleDef.octsize;
    if (i < 0 || i >= size - 1)
        return;
    for (int s = i; s < size - 2; ++s)
        scaleDef.steps[s] = scaleDef.steps[s + 1];
    ScaleStep& last = slot(size - 2);
    last.num = last.den = 1.0;
    last.name.clear();
    // Keys on the deleted step become unmapped and higher steps move down by one: deleting step 2
    // turns entry 3 into 2.
    for (int s = 0; s < scaleDef.mapsize; ++s) {
        int& e = scaleDef.mapping[s];
        if (e == i + 1)
            e = -1;
        else if (e > i + 1)
            --e;
    }
    rebuildMappedKeys();
    std::vector<int32_t> rows;
    rows.reserve(kDisplayOrderRows);
    bool removed = false;
    for (int32_t e : displayOrder_) {
        if (e == i + 1 && !removed) {
            removed = true;
            continue;
        }
        rows.push_back(e > i + 1 ? e - 1 : e);
    }
    while (rows.size() < static_cast<size_t>(kDisplayOrderRows))
        rows.push_back(kDisplayOrderRows - 1);
    std::copy(rows.begin(), rows.begin() + kDisplayOrderRows, displayOrder_.begin());
}

// Makes step k the new 1/1 while the period stays. Steps 5/4 and 3/2 with period 2, rotated to
// step 1, become 6/5 and 8/5.
void Scale::rotateToStep(int k) {
    const int size = scaleDef.octsize;
    if (k < 0 || k >= size)
        return;
    const Ratio p = scaleDef.period;
    const Ratio base = k == 0 ? Ratio(1.0, 1.0) : Ratio(scaleDef.steps[k - 1].num, scaleDef.steps[k - 1].den);
    // Collects the notes above step k, then the period, then the lower steps raised by one period.
    // They are copied out first because the loop below overwrites steps.
    std::vector<Ratio> seq;
    for (int s = k + 1; s <= size - 1; ++s)
        seq.emplace_back(scaleDef.steps[s - 1].num, scaleDef.steps[s - 1].den);
    seq.push_back(p);
    for (int s = 1; s <= k - 1; ++s)
        seq.emplace_back(scaleDef.steps[s - 1].num * p.num, scaleDef.steps[s - 1].den * p.den);
    for (int s = 1; s <= size - 1; ++s) {
        Ratio r;
        r.set(seq[s - 1].num * base.den, seq[s - 1].den * base.num);
        ScaleStep& st = slot(s - 1);
        st.num = r.num;
        st.den = r.den;
        st.name.clear();
        st.col = 0xffffff;
    }
    recalculate();
}

// Puts the steps and the period in ascending order; the largest value ends up as the period.
void Scale::sortSteps() {
    const int size = scaleDef.octsize;
    if (size == 1) {
        if (scaleDef.period.value() < 1.0)
            scaleDef.period.invertAndReduce();
    } else {
        slot(size - 2);
        std::vector<ScaleStep> items(scaleDef.steps.cbegin(), scaleDef.steps.cbegin() + (size - 1));
        items.emplace_back(scaleDef.period.num, scaleDef.period.den);
        auto byValue = [](const ScaleStep& a, const ScaleStep& b) { return a.value() < b.value(); };
        std::vector<bool> isPeriod(items.size(), false);
        isPeriod.back() = true;
        std::vector<size_t> order(items.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return byValue(items[a], items[b]); });
        std::vector<ScaleStep> sorted;
        for (size_t j : order)
            sorted.push_back(items[j]);
        const size_t smallestIndex = order.front();
        // A value below 1 becomes the new 1/1 and the others are divided by it. Steps 3/4 and 3/2
        // with period 2 give 4/3 and 2, with 8/3 as the new period.
        if (sorted.front().value() < 1.0) {
            const ScaleStep s0 = sorted.front();
            for (size_t j = 0; j < items.size(); ++j) {
                ScaleStep& it = items[j];
                if (j == smallestIndex) {
                    it = ScaleStep(s0.den, s0.num);  // the old unison
                } else {
                    it.num *= s0.den;
                    it.den *= s0.num;
                }
                // The former period may now be an ordinary step, so it starts without name and
                // colour.
                if (isPeriod[j]) {
                    it.name.clear();
                    it.col = 0xffffff;
                }
            }
            sorted = items;
            std::stable_sort(sorted.begin(), sorted.end(), byValue);
        }
        for (auto& it : sorted) {
            Ratio r;
            r.set(it.num, it.den);
            it.num = r.num;
            it.den = r.den;
        }
        scaleDef.period = Ratio(sorted.back().num, sorted.back().den);
        for (int s = 0; s < size - 1; ++s)
            scaleDef.steps[s] = sorted[s];
    }
    refresh(kStepsReplaced | kRefreshTuningModified);
    setSortOrder(kSortPitch, false);
}

} // namespace zirade
