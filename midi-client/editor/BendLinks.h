// The linked bend ranges: the wheel pair (up, down) and the synth pair move
// together while their link is on, as one change group of the processing
// object, gestures included. The snap controls edit the wheel ranges.
// UI thread, but the links: a state load sets them on its own thread.
#pragma once

#include <atomic>
#include <cstdint>

class PlugBase;

namespace midiclient {

class BendLinks {
public:
    std::atomic<bool> inLink{true};  // kPBUpRange with kPBDownRange
    std::atomic<bool> outLink{true}; // kInstPBUpRange with kInstPBDownRange

    // The other range of a pair (-1 for any other tag).
    static int32_t partnerOf(int32_t tag);
    // The range a snap control edits (-1 for any other tag).
    static int32_t snapTarget(int32_t tag);
    // The tag's partner while its pair is linked, else -1.
    int32_t linkedPartner(int32_t tag) const;

    // Sets the tag (and first its linked partner) to a normalised value, as automated.
    void setLinked(PlugBase& plug, int32_t tag, float normalized) const;
    // The same as one edit: a change group when linked, each range in its own gesture.
    void setLinkedAsEdit(PlugBase& plug, int32_t tag, float normalized) const;

    // The gesture of a control: a snap control's is its range's; a linked
    // range opens a change group and its partner's gesture. begin answers the
    // tag whose gesture the caller begins itself.
    int32_t beginEdit(PlugBase& plug, int32_t tag);
    int32_t endEdit(PlugBase& plug, int32_t tag);

private:
    int32_t groupPartner_ = -1; // the partner whose gesture the open group holds
};

} // namespace midiclient
