// A control's value or old value: a plain float to read, whose writes count
// as a dirty mark when they change it (a control is dirty while the two
// differ, and subclasses write them directly). Same thread rules as its control.
#pragma once

#include "platform/gui/DirtyMarks.h"

namespace VSTGUI {

class ControlValue {
public:
    ControlValue(float v = 0) : v(v) {}
    ControlValue(const ControlValue& other) = default;
    ControlValue& operator=(const ControlValue& other) { return *this = other.v; }
    ControlValue& operator=(float x) {
        // NaN differs from itself: such a write always counts, as it always did for isDirty.
        if (!(x == v)) {
            v = x;
            noteDirtyMark();
        }
        return *this;
    }
    ControlValue& operator+=(float d) { return *this = v + d; }
    ControlValue& operator-=(float d) { return *this = v - d; }
    operator float() const { return v; }
    // A write that makes nothing dirty (the old value catching up after a draw).
    void setQuietly(float x) { v = x; }

private:
    float v;
};

} // namespace VSTGUI
