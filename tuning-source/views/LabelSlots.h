// Label-cache slots a view draws its texts through: one per text, so every
// text keeps its own cached bitmap however many are drawn in a frame. Grows
// to the highest index used and releases its slots with the view.
// Drawing thread (under the view lock).
#pragma once

#include <cstddef>
#include <vector>

#include "Libraries/TrueType/Text.h"

namespace zirade {

class LabelSlots {
public:
    LabelSlots() = default;
    LabelSlots(const LabelSlots&) = delete;
    LabelSlots& operator=(const LabelSlots&) = delete;
    ~LabelSlots() { clear(); }

    CDIB** at(size_t i) {
        if (i >= slots.size()) slots.resize(i + 1, nullptr);
        return &slots[i];
    }
    size_t size() const { return slots.size(); }
    void clear() {
        for (CDIB*& s : slots) StaticTextLabelCache::instance().releaseSlot(s);
        slots.clear();
    }

private:
    std::vector<CDIB*> slots;
};

} // namespace zirade
