// The tuning library's C interface: the tuning source publishes through the
// master functions, MIDI clients read through the client functions. Included
// by the library and by both plug-ins' bindings so that argument widths match.
//
// Every function may be called from any thread at any time, the audio thread
// included: none of them blocks, allocates, does I/O or throws. The client
// read functions make no system call at all; registration calls may ask the
// system whether a master's process still exists.
#pragma once

#include <cstdint>

#include "platform/vst2/VstTimeInfo.h"

#if defined(SORVANE_BUILDING_LIBRARY)
#define SORVANE_API __attribute__((visibility("default")))
#else
#define SORVANE_API
#endif

extern "C" {

// Master side.
// Claims the master role for the calling process (reserved: null). True when
// the process holds the role afterwards; false when another live process holds
// it. Of two processes claiming at once exactly one wins.
SORVANE_API bool Sorvane_RegisterMaster(void* reserved);
SORVANE_API void Sorvane_DeregisterMaster(void);
SORVANE_API void Sorvane_Reinitialize(void);
SORVANE_API bool Sorvane_HasMaster(void);
SORVANE_API bool Sorvane_HasIPC(void);
SORVANE_API int Sorvane_GetNumClients(void);
SORVANE_API int Sorvane_GetNumSvxClients(void);
SORVANE_API int Sorvane_GetNumMidiClients(void);
SORVANE_API void Sorvane_SetNoteTunings(const double hz[128]);
SORVANE_API void Sorvane_SetNoteTuning(uint8_t key, double hz);
SORVANE_API const double* Sorvane_GetTuningTable(void);
SORVANE_API void Sorvane_SetScaleName(const char* utf8);
SORVANE_API void Sorvane_SetPeriodRatio(double ratio);
SORVANE_API void Sorvane_SetMapSize(uint8_t size);
SORVANE_API void Sorvane_SetMapStartKey(uint8_t key);
SORVANE_API void Sorvane_SetRefKey(uint8_t key);
SORVANE_API void Sorvane_SetMasterBypassed(bool bypassed);
SORVANE_API void Sorvane_SendDump(void);
SORVANE_API void Sorvane_FilterNote(uint8_t key, uint8_t ch, bool drop);
SORVANE_API void Sorvane_ClearNoteFilter(void);
// 16 channels x 4 little-endian words: key k of channel c is bit k % 32 of
// word 4c + k / 32; a set bit tells clients to drop the note.
SORVANE_API void Sorvane_SetNoteFilter(const uint32_t bits[64]);
SORVANE_API void Sorvane_SetMultiChannel(uint8_t ch, bool use);
SORVANE_API void Sorvane_SetMultiChannelNoteTunings(uint8_t ch, const double hz[128]);
SORVANE_API void Sorvane_SetMultiChannelNoteTuning(uint8_t ch, uint8_t key, double hz);
SORVANE_API const double* Sorvane_GetMultiChannelTuningTable(uint8_t ch);
SORVANE_API void Sorvane_FilterNoteMultiChannel(uint8_t key, uint8_t ch, bool drop);
SORVANE_API void Sorvane_ClearNoteFilterMultiChannel(uint8_t ch);
SORVANE_API void Sorvane_SetNoteFilterMultiChannel(uint8_t ch, const uint32_t bits[4]);
SORVANE_API void Sorvane_SupplyTimeInfo(const VstTimeInfo* info, int size);
// Around the calls of one publication (name, mapping, tables): clients copy
// the name with the tables of one publication or not at all. The retuning
// notify key is odd from the first Begin to the last End and has moved on
// after it; each setter above is a publication of its own when called outside.
SORVANE_API void Sorvane_BeginPublish(void);
SORVANE_API void Sorvane_EndPublish(void);

// Client side.
SORVANE_API void Sorvane_RegisterMidiClient(void);
SORVANE_API void Sorvane_DeregisterMidiClient(void);
SORVANE_API bool Sorvane_ShouldFilterNote(uint8_t key, uint8_t ch);
SORVANE_API bool Sorvane_ShouldFilterNoteMultiChannel(uint8_t key, uint8_t ch);
SORVANE_API bool Sorvane_UseMultiChannelTuning(uint8_t ch);
// The calling thread's copy, at most 255 bytes and a NUL, unchanged until the
// same thread asks again (past 128 threads: a copy shared by the process,
// unchanged until 64 newer names have been read). Always one whole name: when
// the name cannot be read whole, the previous one ("" when there is none yet).
SORVANE_API const char* Sorvane_GetScaleName(void);
SORVANE_API double Sorvane_GetPeriodRatio(void);
SORVANE_API uint8_t Sorvane_GetMapSize(void);
SORVANE_API uint8_t Sorvane_GetMapStartKey(void);
SORVANE_API uint8_t Sorvane_GetRefKey(void);
SORVANE_API bool Sorvane_MasterIsBypassed(void);
// The calling thread's copy of the newest time record, unchanged until the
// same thread asks again (past 128 threads: a copy shared by the process,
// unchanged until 64 newer records have been read). Always one whole record:
// when none can be read whole, the previous one (all zero, no field valid,
// when there is none yet). flags is not read.
SORVANE_API const VstTimeInfo* Sorvane_GetTimeInfo(int32_t flags);
// Changes with every change of the tuning; odd while a publication is under way.
SORVANE_API int32_t Sorvane_GetNotifyKeyForRetuning(void);
SORVANE_API int32_t Sorvane_GetNotifyKeyForDump(void);

}  // extern "C"
