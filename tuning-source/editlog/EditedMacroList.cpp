/*
 * Finds the macro list an entry edits, locks it, and moves values between vectors and that list's
 * parameters. editedMacroList comes first; its result must be tested, since the other helpers and
 * Guard use the list pointer unchecked.
 */
#include "tuning-source/editlog/EditedMacroList.h"

#include "tuning-source/editlog/EditFollowUps.h"

#include <algorithm>

namespace zirade {

EditedMacroList::Guard::Guard(const EditedMacroList& edited) : list_(edited.list) {
    // The scale is locked before its list. On destruction the list is unlocked first, then the
    // scale_ member releases the scale.
    if (edited.scale) scale_.emplace(edited.scale.get());
    list_->lock();
}

EditedMacroList::Guard::~Guard() { list_->unlock(); }

EditedMacroList editedMacroList(EditTarget& plug, int scale) {
    EditedMacroList edited;
    edited.scaleIndex = scale;
    if (scale == -1) {
        edited.list = plug.parameters().globalMacroList();
        edited.live = true;
        return edited;
    }
    if (scale < 0 || scale >= plug.scales().getNumScales()) return edited;
    edited.scale = plug.scales().getScale(scale);
    if (!edited.scale) return edited;
    // Points into the scale object, which edited.scale refers to.
    edited.list = &edited.scale.get()->macros;
    edited.first = kScaleMacro0;
    edited.live = scale == plug.scales().getActiveScaleIndex();
    return edited;
}

bool isMacroControlKind(int kind) {
    return kind == kMacroKindSwitch || kind == kMacroKindRandomise || kind == kMacroKindTranspose;
}

bool editorShowsMacroList(EditTarget& plug, int scale) {
    if (plug.editorPort().editorShowsScaleMacros()) return scale >= 0 && scale == plug.scales().getActiveScaleIndex();
    return scale == -1;
}

void setMacroParameters(EditTarget& plug, const EditedMacroList& edited, const std::vector<float>& values,
                        int bound) {
    // Only the list's own parameters: the global range ends where the scale range starts.
    const int own = std::min(bound < 0 ? edited.list->count() : bound, kNumMacros);
    const int n = std::min<int>(static_cast<int>(values.size()), own);
    for (int i = 0; i < n; ++i) {
        const float v = values[static_cast<size_t>(i)];
        // Values are clamped to 0..1: 1.7 becomes 1 and -0.2 becomes 0. NaN fails the comparison
        // and also becomes 0.
        plug.parameters().setEditParameter(edited.first + i, v >= 0.f ? std::min(v, 1.f) : 0.f);
    }
}

// Reads the parameters rather than the macros, from the same first index that setMacroParameters
// writes to.
std::vector<float> macroParameterValues(EditTarget& plug, const EditedMacroList& edited) {
    std::vector<float> values;
    const int n = std::min(edited.list->count(), kNumMacros);
    values.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values.push_back(plug.parameters().editParameterValue(edited.first + i));
    return values;
}

} // namespace zirade
