// The engine's parameters as the editor reads and sets them: values and
// their laws, automated, plain and grouped sets (the host hears each),
// gestures, the program and the preset JSON. The thread named with a call;
// value reads are safe on any thread.
#pragma once

#include <cstdint>

struct JsonNode;

namespace zirade {

class ParameterPort {
public:
    virtual ~ParameterPort() = default;

    virtual float getParameter(int32_t index) = 0;
    virtual float getParameterPlain(int32_t index) = 0;
    virtual float getTagValue(int32_t tag) = 0;
    // A macro parameter's plain value (0..127).
    virtual double macroParameterPlain(int parameter) const = 0;
    virtual float valueToNormalized(int32_t index, float plain) = 0;
    virtual float normalizedToValue(int32_t index, float normalised) = 0;
    virtual float plainToNormalised(int32_t index, float plain) = 0;

    // Sets that the host hears (hostOnly: the engine's value stays).
    virtual void setParameterAutomated(int32_t index, float value) = 0;
    virtual void setParameterPlain(int32_t index, float plain, bool hostOnly = false) = 0;
    virtual void setParameterPlainGrouped(int32_t index, float plain, bool hostOnly = false) = 0;
    virtual void setParameterWithEdit(int32_t index, float value, bool hostOnly = false) = 0;
    // Gestures.
    virtual bool beginEdit(int32_t index) = 0;
    virtual bool endEdit(int32_t index) = 0;
    virtual void setParameterEditing(int32_t parameter, bool editing) = 0;

    virtual int32_t getProgram() = 0;
    virtual bool getProductString(char* text) = 0;
    // The preset JSON (the caller frees what makePresetJson answers).
    virtual JsonNode* makePresetJson() = 0;
    virtual bool readPresetJson(const JsonNode* tree) = 0;
};

} // namespace zirade
