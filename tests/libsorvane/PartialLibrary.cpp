// A stand-in tuning library that exports only some entry points, with a
// published table holding values a client must not trust.
#include <cmath>
#include <cstring>
#include <limits>

#include "libsorvane/sorvane_api.h"

namespace {
double gTable[128];
char gName[64];
int gRegisterCalls = 0;

struct Init {
    Init() {
        for (int k = 0; k < 128; ++k) gTable[k] = 440.0 * std::exp2((k - 69) / 19.0);
        gTable[60] = std::numeric_limits<double>::quiet_NaN();
        gTable[61] = 0.0;
        gTable[62] = -5.0;
        gTable[63] = std::numeric_limits<double>::infinity();
    }
} gInit;
}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

// Another process always holds the role here: every claim is refused.
EXPORT bool Sorvane_RegisterMaster(void*) {
    ++gRegisterCalls;
    return false;
}
EXPORT bool Sorvane_HasMaster(void) { return true; }
EXPORT int Sorvane_GetNumMidiClients(void) { return 3; }
EXPORT void Sorvane_SetScaleName(const char* name) { std::strncpy(gName, name, sizeof gName - 1); }
EXPORT const double* Sorvane_GetTuningTable(void) { return gTable; }
EXPORT uint8_t Sorvane_GetMapSize(void) { return 200; }
EXPORT int32_t Sorvane_GetNotifyKeyForRetuning(void) { return 7; }

// Test access, not part of the library's names.
EXPORT const char* PartialLibrary_LastName(void) { return gName; }
EXPORT int PartialLibrary_RegisterCalls(void) { return gRegisterCalls; }
