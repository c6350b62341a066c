// What the macro evaluation reads of the object that owns the macro lists:
// parameter values, the active scale and the interval converter.
// Implementations answer from any thread without blocking.
#pragma once

#include <memory>

namespace zirade {

class LIMConvert;
class ScaleRef;

class MacroHost {
public:
    virtual ~MacroHost() = default;
    // The parameter's normalised value (0..1).
    virtual double macroParameterValue(int parameter) const = 0;
    // The parameter's plain value (0..127 for a macro parameter).
    virtual double macroParameterPlain(int parameter) const = 0;
    virtual ScaleRef macroActiveScale() const = 0;
    virtual std::shared_ptr<const LIMConvert> macroConverter() const = 0;
};

} // namespace zirade
