/*
 * Carries a change of one bend range over to its up or down partner while that pair's link is on.
 * The set functions write both values in one call. For a longer gesture, beginEdit opens the
 * partner's edit inside a change group and endEdit closes both, with groupPartner_ holding the
 * partner's tag in between and -1 otherwise.
 */
#include "midi-client/editor/BendLinks.h"

#include "Libraries/Plugin/PlugBase.h"
#include "midi-client/engine/ClientParameters.h"
#include "midi-client/plug/GuiTags.h"

namespace midiclient {

int32_t BendLinks::partnerOf(int32_t tag) {
    switch (tag) {
    case kPBUpRange: return kPBDownRange;
    case kPBDownRange: return kPBUpRange;
    case kInstPBUpRange: return kInstPBDownRange;
    case kInstPBDownRange: return kInstPBUpRange;
    default: return -1;
    }
}

int32_t BendLinks::snapTarget(int32_t tag) {
    if (tag == gui::kPBUpRangeSnap) return kPBUpRange;
    if (tag == gui::kPBDownRangeSnap) return kPBDownRange;
    return -1;
}

int32_t BendLinks::linkedPartner(int32_t tag) const {
    const bool wheel = tag == kPBUpRange || tag == kPBDownRange;
    const bool synth = tag == kInstPBUpRange || tag == kInstPBDownRange;
    return (wheel && inLink) || (synth && outLink) ? partnerOf(tag) : -1;
}

// With inLink on, 0.5 for kPBUpRange goes to kPBDownRange first, then to kPBUpRange.
void BendLinks::setLinked(PlugBase& plug, int32_t tag, float normalized) const {
    if (const int32_t other = linkedPartner(tag); other >= 0) plug.setParameterAutomated(other, normalized);
    plug.setParameterAutomated(tag, normalized);
}

void BendLinks::setLinkedAsEdit(PlugBase& plug, int32_t tag, float normalized) const {
    const int32_t other = linkedPartner(tag);
    if (other >= 0) {
        plug.beginChangeGroup();
        plug.beginEdit(other);
        plug.setParameterAutomated(other, normalized);
        plug.endEdit(other);
    }
    plug.beginEdit(tag);
    plug.setParameterAutomated(tag, normalized);
    plug.endEdit(tag);
    if (other >= 0) plug.endChangeGroup();
}

// Opens only the partner's edit; that of the returned tag is left to the caller.
int32_t BendLinks::beginEdit(PlugBase& plug, int32_t tag) {
    if (const int32_t target = snapTarget(tag); target >= 0) tag = target;
    const int32_t other = linkedPartner(tag);
    // A begin while a group is open starts no second one, since groupPartner_ can remember only
    // one.
    if (other >= 0 && groupPartner_ < 0) {
        plug.beginChangeGroup();
        plug.beginEdit(other);
        groupPartner_ = other;
    }
    return tag;
}

int32_t BendLinks::endEdit(PlugBase& plug, int32_t tag) {
    if (const int32_t target = snapTarget(tag); target >= 0) tag = target;
    // Asks partnerOf, not linkedPartner, so the group is still closed when the link was switched
    // off in mid-gesture.
    if (groupPartner_ >= 0 && groupPartner_ == partnerOf(tag)) {
        plug.endEdit(groupPartner_);
        plug.endChangeGroup();
        groupPartner_ = -1;
    }
    return tag;
}

} // namespace midiclient
