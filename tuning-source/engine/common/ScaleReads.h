// The engine's scales as the editor and its views read them: the list, the
// active, morph, reference and default scales with their indices, the
// interval measure, the held keys and the transposition. Any thread; every
// answer is a copy or a shared hold (a scale locks itself through its ScaleRef).
#pragma once

#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/ScaleRef.h"

#include <memory>
#include <vector>

namespace zirade {

class ScaleReads {
public:
    virtual ~ScaleReads() = default;

    virtual int getNumScales() const = 0;
    // Scale index; an index beyond the list answers the default scale.
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    virtual ScaleRef getMorphScale() const = 0;
    virtual ScaleRef getRefScale() const = 0;
    virtual ScaleRef getDefaultScale() const = 0;
    virtual int getActiveScaleIndex() const = 0;
    virtual int getMorphScaleIndex() const = 0;
    // The reference scale in use, and the setting (-1: follows the active scale).
    virtual int getRefScaleIndex() const = 0;
    virtual int getRefScaleSetting() const = 0;
    // The whole list as one immutable snapshot, and whether a state load is
    // replacing it (then index lookups answer the default scale).
    virtual std::shared_ptr<const std::vector<ScaleRef>> listSnapshot() const = 0;
    virtual bool isListBeingReplaced() const = 0;
    // The interval measure every scale converts with.
    virtual std::shared_ptr<const LIMConvert> getLIMConvert() const = 0;

    // ---- held keys and transposition ----
    virtual int heldKeyCount() const = 0;
    // Whether key 0..127 is among the held keys.
    virtual bool isKeyHeld(int key) const = 0;
    // Whether step k of the active scale (0..size-1), transposed, has a held key;
    // the second form for a view that took the transposition and size once.
    virtual bool isStepSounding(int step) const = 0;
    virtual bool isStepSounding(int step, int transpose, int size) const = 0;
    // Whether a degree of the active scale is held, untransposed.
    virtual bool isDegreeHeld(int degree) const = 0;
    // The sum of the active Transpose macros, in steps.
    virtual int sumTransposeOffsets() = 0;
    // Whether the active scale has a scale morph macro.
    virtual bool hasScaleMorphMacro() = 0;

    // ---- scale selection by MIDI (morph: the morph scale's) ----
    virtual int getScaleMidiControl(bool morph) const = 0;
    virtual int getScaleMidi(bool morph) const = 0;
    virtual int getScaleStepMidi(bool morph) const = 0;
};

} // namespace zirade
