// The tuning source's 300 parameters: numbers, records, groups and the enum
// text that names them in the state. Constant tables; read from any thread.
#pragma once

#include <cstdint>

#include "Libraries/Plugin/PlugBase.h"

namespace zirade {

enum ParamId : int32_t {
    kBypass = 0,
    kSendDump,
    kScale,
    kMorphScale,
    kSynthMode,
    kSynthRelease,
    kSynthVolume,
    kSynthVelSense,
    kMacroParam0,
    kScaleMacroParam0 = kMacroParam0 + 146,
    kNumParams = kScaleMacroParam0 + 146,
    kNumPrograms = 1,
};
static_assert(kNumParams == 300);

// Group numbers of the records; group g names groupNames()[g - 1].
enum ParamGroup : int32_t { kGroupNone = 0, kGroupSynth = 1, kGroupGlobalMacros = 2, kGroupScaleMacros = 3 };

// The 300 records, in parameter order.
const PlugParameter* parameterRecords();
// The parameter enum text ("kBypass=0, kSendDump, ...").
const char* parameterEnumText();
// "Synth", "Global Macros", "Scale Macros".
const char* const* parameterGroupNames();
constexpr int32_t kParameterGroupCount = 3;
// The group a parameter's enum name gives it (prefix "kSynth", "kMacro", "kScaleMacro").
int32_t groupOfEnumName(const char* name);

} // namespace zirade
