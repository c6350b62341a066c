// The scale list and the three selections as the entry handlers see them.
// Every call is made while an entry is applied, under the edit-log mutex;
// only that thread replaces the list.
#pragma once

#include "tuning-source/model/ScaleRef.h"

#include <string>
#include <vector>

namespace zirade {

class ScaleListEdits {
public:
    virtual ~ScaleListEdits() = default;

    virtual int getNumScales() const = 0;
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    virtual int getActiveScaleIndex() const = 0;
    virtual int getMorphScaleIndex() const = 0;
    virtual int getRefScaleIndex() const = 0;
    // The reference setting as stored: -1 none, -2 follow the morph scale.
    virtual int getRefScaleSetting() const = 0;
    // Stores a selection index: 0 active, 1 morph, 2 reference.
    virtual void setScaleIndex(int whichScale, int index) = 0;

    // The list as it stands.
    virtual std::vector<ScaleRef> scaleListSnapshot() const = 0;
    // Replaces the whole list; lookups answer the default scale meanwhile.
    virtual void setScaleList(std::vector<ScaleRef> next) = 0;
    // A new scale, loaded from source unless it is "default"; empty when loading fails.
    virtual ScaleRef createScale(const std::string& source) = 0;
    // A scale taken out of the list, destroyed later off the applying thread.
    virtual void queueRemovedScale(ScaleRef scale) = 0;
    // A scale's graph is drawn again.
    virtual void postGraphUpdate(Scale* scale) = 0;
};

} // namespace zirade
