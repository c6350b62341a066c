// The parameters, macros and preferences the entry handlers edit: parameter
// values and their law, the scale parameters, the global macro list, the
// global prime rows and the scale generators. Called while an entry is
// applied, under the edit-log mutex.
#pragma once

#include "tuning-source/generators/ScaleCreators.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Primes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zirade {

class ParameterEdits {
public:
    virtual ~ParameterEdits() = default;

    // Normalised and plain values of a parameter, and the plain-to-normalised law.
    virtual float editParameterValue(int32_t index) = 0;
    virtual float editParameterPlain(int32_t index) = 0;
    virtual float plainToNormalised(int32_t index, float plain) = 0;
    // Sets a normalised value with the host's begin, automate and end.
    virtual void setEditParameter(int32_t index, float value) = 0;
    // Suspends (or resumes) recording parameter steps; answers the previous setting.
    virtual bool suspendParameterRecording(bool suspended) = 0;
    // The index the "Scale" (0) or "Morph Scale" (1) parameter names now, within the list.
    virtual int scaleParameterIndex(int whichScale) = 0;
    // Moves the "Scale" (or "Morph Scale") parameter to a list position.
    virtual void setScaleParameter(bool morph, int index) = 0;

    virtual Macros* globalMacroList() = 0;
    // Changes the global prime rows under their owner's lock (applying thread
    // only); false when there is no table to change. Then their preference.
    virtual bool editGlobalPrimeRows(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) = 0;
    virtual void savePrimesPreference() = 0;
    // The scale generators.
    virtual ScaleCreators* creatorTable() = 0;
};

} // namespace zirade
