// One MIDI client instance's registration with the tuning library, its local
// tuning for when no tuning source is present, and the queries the engine uses.
// Every query may run on the audio thread: no locks, no allocation.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "midi-client/engine/LibraryBinding.h"

namespace midiclient {

struct LibraryClient {
    double localHz[128];
    char localName[16];
    char terminator = 0;
    // Channel bytes 0..15 are valid; 255 stands for no channel.
    std::atomic<uint8_t> filterChannelValid{0};
    std::atomic<uint8_t> freqChannelValid{0};
    std::atomic<uint8_t> freqQueried{0};
    std::atomic<uint8_t> hasReceivedTuning{0};
    const LibraryBinding* binding = nullptr;
};

LibraryClient* makeLibraryClient(const LibraryBinding& binding = LibraryBinding::instance());
void freeLibraryClient(LibraryClient* client);

bool clientHasMaster(const LibraryClient* client);
// The name (cut to nameBytes - 1 bytes) and the 128 key frequencies of one
// publication, as the single-key queries on channel 255 give them (and
// counting as one such query). False,
// with hz and name holding a mix, when every try met the master publishing:
// the caller keeps its previous copy and asks again later. No waits.
bool clientCopyTuning(LibraryClient* client, double hz[128], char* name, size_t nameBytes);
double clientNoteToFrequency(LibraryClient* client, uint8_t key, uint8_t channel);
double clientRetuningInSemitones(LibraryClient* client, uint8_t key, uint8_t channel);
bool clientShouldFilterNote(LibraryClient* client, uint8_t key, uint8_t channel);
const char* clientGetScaleName(const LibraryClient* client);
uint8_t clientGetMapSize(const LibraryClient* client);
double clientGetPeriodRatio(const LibraryClient* client);
uint8_t clientGetMapStartKey(const LibraryClient* client);
bool clientMasterIsBypassed(const LibraryClient* client);
int32_t clientGetNotifyKeyForRetuning(const LibraryClient* client);
int32_t clientGetNotifyKeyForDump(const LibraryClient* client);
const VstTimeInfo* clientGetTimeInfo(const LibraryClient* client, int32_t flags);
// Reads a received MIDI Tuning Standard message into localHz (and localName);
// true when it met a tuning message head. Every call reads its bytes by itself.
bool clientParseTuningMessage(LibraryClient* client, const uint8_t* bytes, size_t length);

} // namespace midiclient
