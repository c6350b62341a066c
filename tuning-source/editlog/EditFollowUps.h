// Checks and steps shared by the handlers of one scale's settings, steps and
// keyboard map (what follows a change of a scale is the scale side's). Called
// while an entry is applied, under the edit-log mutex.
#pragma once

#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EditTarget.h"

#include <cmath>
#include <utility>

namespace zirade {
namespace followup {

inline bool validScale(EditTarget& plug, int32_t scale) { return scale >= 0 && scale < plug.scales().getNumScales(); }

// A ratio part a scale can hold: finite and above 0.
inline bool validRatioPart(double x) { return std::isfinite(x) && x > 0.0; }

// The kind-39 notice when s is the reference scale.
inline void refNotice(EditTarget& plug, int32_t s) {
    if (s != plug.scales().getRefScaleIndex()) return;
    EDLEntryPtr notice = makeEDLEntry(EDLKind::kRefScaleChanged, 0);
    plug.editorPort().postToEditor(notice);
}

// Record only: the entry becomes its own inverse with update 1.
template <class Entry>
void recordOnly(Entry* e, EDLEntryPtr& holder, EDLEntryList& target) {
    e->update = 1;
    target.push_back(std::move(holder));
}

}  // namespace followup
}  // namespace zirade
