// Notices a scale sends to the object that owns it.
#pragma once

namespace zirade {

class MacroHost;
class Scale;

class ScaleOwner {
public:
    virtual ~ScaleOwner() = default;
    // The scale's steps changed.
    virtual void postGraphUpdate(Scale* scale) = 0;
    // The scale's tuning changed.
    virtual void scaleEdited(Scale* scale) = 0;
    // Steps by which Modulate transposition shifts the keyboard sort order.
    virtual int sumTransposeOffsets() { return 0; }
    // What the scale's macros are evaluated against; none by default.
    virtual MacroHost* macroHost() { return nullptr; }
};

} // namespace zirade
