// What the tag texts read of the engine: the scale lookup, the current
// tuning's products, the macro lists, the statistics and the editor's
// settings. Read-only; any thread that asks for a text: each call takes the
// lock its data needs and answers a copy or a reference that outlives it.
#pragma once

#include "tuning-source/engine/common/EngineEditor.h"
#include "tuning-source/engine/scale/HeldChord.h"
#include "tuning-source/engine/common/DegreeFactors.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Primes.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/ScaleRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zirade {

class Macros;
class ScaleCreators;
class ScaleStats;

class TextSource {
public:
    virtual ~TextSource() = default;

    // Scale lookup: an index that names no scale answers the default scale.
    virtual int getNumScales() const = 0;
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    virtual ScaleRef getRefScale() const = 0;
    virtual ScaleRef getDefaultScale() const = 0;
    virtual int getMorphScaleIndex() const = 0;
    virtual int getRefScaleIndex() const = 0;
    virtual std::shared_ptr<const LIMConvert> getLIMConvert() const = 0;
    virtual ScaleCreators& getScaleCreators() = 0;

    // The current table: transposition, products and factors of the last update.
    virtual int sumTransposeOffsets() = 0;
    virtual double getGlobalRatioProduct() const = 0;
    virtual double getPairTableProduct(int degree) const = 0;
    virtual DegreeFactors degreeFactors() const = 0;
    virtual std::shared_ptr<const HeldChord> heldChord() const = 0;
    virtual std::string getNoteLabel(int key) const = 0;
    virtual std::string writeStepList(const std::vector<int>& steps) const = 0;

    // Macro lists and prime tables.
    virtual Macros& getGlobalMacros() = 0;
    virtual std::optional<Ratio> getMacroInterval(int combinedMacro, int tag, int scale) = 0;
    virtual std::vector<PrimeExponentRange> getGlobalPrimeTable() const = 0;

    // Parameters: the framework's normalised and plain values, its value law,
    // and its own text of the parameters it defines (0 and 1).
    virtual float getParameter(int32_t index) = 0;
    virtual float getParameterPlain(int32_t index) = 0;
    virtual float normalizedToValue(int32_t index, float normalised) = 0;
    virtual void frameworkParameterText(int32_t index, float value, char* text, bool compactText, int32_t precision) = 0;

    // Statistics of the active scale; busy while the worker computes them.
    virtual ScaleStats& statistics() = 0;
    virtual bool isStatisticsBusy() const = 0;

    // The open editor's settings (none without one) and its gesture.
    virtual EngineEditor* engineEditor() const = 0;
    virtual bool isEditorGestureActive() const = 0;
};

} // namespace zirade
