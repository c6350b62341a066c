/*
 * Decides, from plain values, which edit entries bring one field of a scale back to its saved
 * value, where a reference key stands among the keys its field counts, and how far a row's width
 * should change. refKeyOf reads what it needs from a Scale and leaves the rule itself to
 * refKeyField. Apart from one constant key table nothing is kept between calls, so no order of
 * calls is needed.
 */
#include "tuning-source/views/ScaleInfoFields.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

namespace zirade::scaleinfo {

std::vector<EDLEntryPtr> resetEntries(int tag, int scale, const Values& now, const Values& saved,
                                      bool savedRefKeyMapped) {
    std::vector<EDLEntryPtr> out;
    switch (tag) {
    case tags::kScaleInfoPeriod:
    case tags::kScaleInfoPeriodLog:
        if (now.periodNum == saved.periodNum && now.periodDen == saved.periodDen) break;
        // The priority adjusters run ahead of the period change.
        out.push_back(makeEDLEntry(EDLKind::kApplyAdjusters, 0));
        out.push_back(std::make_unique<PeriodEDLEntry>(scale, saved.periodNum, saved.periodDen, 1));
        break;
    case tags::kSteps:
        if (now.steps != saved.steps) out.push_back(std::make_unique<StepsEDLEntry>(scale, saved.steps, 1));
        break;
    case tags::kMapStartKey:
        // A map entry carries size and start together, so resetting one passes the current value
        // of the other. With a current size of 10 and a saved start of 48, the entry holds 10 and
        // 48.
        if (now.mapStart != saved.mapStart)
            out.push_back(std::make_unique<MapEDLEntry>(scale, now.mapSize, saved.mapStart, 1));
        break;
    case tags::kMapSize:
        if (now.mapSize != saved.mapSize)
            out.push_back(std::make_unique<MapEDLEntry>(scale, fieldMapSize(saved.mapSize), now.mapStart, 1));
        break;
    case tags::kRefKey:
        if (now.refKey != saved.refKey && savedRefKeyMapped)
            out.push_back(std::make_unique<RefKeyEDLEntry>(scale, saved.refKey, 1));
        break;
    case tags::kRefFreq:
        if (now.refFreq != saved.refFreq) out.push_back(std::make_unique<RefFreqEDLEntry>(scale, saved.refFreq, 1));
        break;
    default:
        break;
    }
    return out;
}

int fieldMapSize(int typed) { return std::clamp(typed, kMapSizeMin, kMapSizeMax); }

RefKeyField refKeyField(int refKey, bool generated, int autoMapTag, bool linked, const std::vector<int>& mappedKeys) {
    auto positionIn = [&](const std::vector<int>& list) {
        // A key missing from the list gives value -1, still with the list's length as the number
        // of positions.
        const auto it = std::find(list.begin(), list.end(), refKey);
        return RefKeyField{it == list.end() ? -1 : int(it - list.begin()), int(list.size())};
    };
    const bool whiteMap = autoMapTag >= 618 && autoMapTag <= 621;
    const bool blackMap = autoMapTag >= 622 && autoMapTag <= 625;
    if (generated && (whiteMap || blackMap)) {
        // Built once, on first use: 75 white and 53 black keys out of 128. Key 60 is position 35
        // of the white list, while key 61 gives -1 there.
        static const std::array<std::vector<int>, 2> lists = [] {
            constexpr bool black[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
            std::vector<int> whites, blacks;
            for (int k = 0; k < 128; ++k) (black[k % 12] ? blacks : whites).push_back(k);
            return std::array<std::vector<int>, 2>{whites, blacks};
        }();
        return positionIn(lists[blackMap ? 1u : 0u]);
    }
    if (linked) return {refKey, 128};
    return positionIn(mappedKeys);
}

RefKeyField refKeyOf(const Scale& scale, int refKey, bool keyLists) {
    return refKeyField(refKey, keyLists && scale.hasScaleCache(), scale.getAutoMappingTag(), scale.isTonicLinked(),
                       scale.mappedKeys());
}

float widthChange(float measured, float current, bool pressed) {
    // Measured 50 against current 60 gives -10, but 0 while pressed; growth passes in both states.
    const float d = measured - current;
    if (std::fabs(d) <= 0.001f) return 0.0f;
    if (pressed && d < 0) return 0.0f;
    return d;
}

} // namespace zirade::scaleinfo
