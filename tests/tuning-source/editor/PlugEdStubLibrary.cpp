// A stand-in tuning library for the editor's tests: whether a master exists,
// whether a claim succeeds, the inter-process link (absent with
// STUB_WITHOUT_IPC) and the client counts, all set by the test.
#include "libsorvane/sorvane_api.h"

namespace {
bool gHasMaster = false;
bool gClaimGranted = true;
bool gIpc = false;
int gSvxClients = 0;
int gMidiClients = 0;
} // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT bool Sorvane_RegisterMaster(void*) { return gClaimGranted; }
EXPORT void Sorvane_DeregisterMaster(void) {}
EXPORT bool Sorvane_HasMaster(void) { return gHasMaster; }
#ifndef STUB_WITHOUT_IPC
EXPORT bool Sorvane_HasIPC(void) { return gIpc; }
#endif
EXPORT int Sorvane_GetNumSvxClients(void) { return gSvxClients; }
EXPORT int Sorvane_GetNumMidiClients(void) { return gMidiClients; }

// Test access, not part of the library's names.
EXPORT void StubLibrary_Set(bool hasMaster, bool claimGranted, bool ipc, int svxClients, int midiClients) {
    gHasMaster = hasMaster;
    gClaimGranted = claimGranted;
    gIpc = ipc;
    gSvxClients = svxClients;
    gMidiClients = midiClients;
}
