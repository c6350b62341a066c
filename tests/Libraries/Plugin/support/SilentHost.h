// A host callback that answers nothing, for plug-ins made in tests. Any thread.
#pragma once

#include "platform/vst2/AEffect.h"

inline intptr_t silentHost(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
