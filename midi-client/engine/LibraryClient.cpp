/*
 * Answers tuning queries for one client, from the library while a master is present and otherwise
 * from the client's local tuning or fixed defaults. Each query tests for the master afresh, so a
 * master may come or go between two calls. Frequency and filter queries also leave relaxed flags
 * in the client about the channels they were given, and these flags decide whether later queries
 * use a channel's own table or the master table. Keys are masked to 0..127 before they index a
 * table.
 */
#include "midi-client/engine/LibraryClient.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace midiclient {

namespace {

constexpr double kSemitonesPerLn = 17.312340490667562;  // 12 / ln 2

bool validChannel(uint8_t ch) {
    // 0 to 15 pass; 16 and above, including 255, have a high bit set and fail.
    return (ch & 0xF0) == 0;
}

// Present master: a client, a fetched table and a registered tuning source.
bool masterPresent(const LibraryClient* client) {
    // The table test also protects publishedHz and clientCopyTuning, which read masterTable
    // without testing it again.
    if (!client || !client->binding->masterTable) return false;
    auto hasMaster = client->binding->fn<decltype(&Sorvane_HasMaster)>(LibraryBinding::kHasMaster);
    return hasMaster && hasMaster();
}

double twelveTet(const LibraryBinding& b, unsigned key) {
    return 1.0 / b.inv12Tet[key];
}

// A frequency the library or a message gave: not finite or not above 0 means 12-TET.
double sane(const LibraryBinding& b, unsigned key, double hz) {
    return std::isfinite(hz) && hz > 0.0 ? hz : twelveTet(b, key);
}

double readTable(const double* table, unsigned key) {
    // The library may write the table while it is read here. The atomic load keeps each double
    // whole, but says nothing about neighbouring keys belonging to the same publication;
    // clientCopyTuning checks for that.
    return std::atomic_ref<double>(const_cast<double&>(table[key])).load(std::memory_order_relaxed);
}

// The published frequency of key on channel; master present.
double publishedHz(const LibraryClient* client, unsigned key, uint8_t channel) {
    const LibraryBinding& b = *client->binding;
    const double* table = b.masterTable;
    // Both flags are needed: the client must have last asked about filtering with a valid channel,
    // and the current frequency query must carry one too. Otherwise, or when the library does not
    // use multi-channel tuning for this channel, the master table answers.
    if (client->filterChannelValid.load(std::memory_order_relaxed) &&
        client->freqChannelValid.load(std::memory_order_relaxed)) {
        auto use = b.fn<decltype(&Sorvane_UseMultiChannelTuning)>(LibraryBinding::kUseMultiChannelTuning);
        if (use && use(channel) && b.channelTables[channel & 15]) table = b.channelTables[channel & 15];
    }
    return sane(b, key, readTable(table, key));
}

void noteFrequencyQuery(LibraryClient* client, uint8_t channel) {
    // Once set, freqQueried stops clientShouldFilterNote from overwriting freqChannelValid.
    client->freqQueried.store(1, std::memory_order_relaxed);
    client->freqChannelValid.store(validChannel(channel), std::memory_order_relaxed);
}

const VstTimeInfo* defaultTimeInfo() {
    // Built once, on the first call, so the returned pointer stays valid; the fields not set here
    // are zero.
    static const VstTimeInfo info = [] {
        VstTimeInfo t{};
        t.tempo = 120.0;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        return t;
    }();
    return &info;
}

}  // namespace

LibraryClient* makeLibraryClient(const LibraryBinding& binding) {
    auto* client = new LibraryClient;
    client->binding = &binding;
    for (unsigned k = 0; k < 128; ++k) client->localHz[k] = twelveTet(binding, k);
    // Clearing the whole array first leaves the six copied characters terminated.
    std::memset(client->localName, 0, sizeof client->localName);
    std::memcpy(client->localName, "12-TET", 6);
    if (auto f = binding.fn<decltype(&Sorvane_RegisterMidiClient)>(LibraryBinding::kRegisterMidiClient)) f();
    return client;
}

void freeLibraryClient(LibraryClient* client) {
    if (!client) return;
    // Balances the registration made in makeLibraryClient, so each client must be freed exactly
    // once.
    if (auto f = client->binding->fn<decltype(&Sorvane_DeregisterMidiClient)>(LibraryBinding::kDeregisterMidiClient))
        f();
    delete client;
}

bool clientHasMaster(const LibraryClient* client) {
    return masterPresent(client);
}

bool clientCopyTuning(LibraryClient* client, double hz[128], char* name, size_t nameBytes) {
    auto copyName = [&](const char* text) {
        if (nameBytes == 0) return;
        // strncpy leaves no terminator when the text fills the space, so the last byte is set by
        // hand.
        std::strncpy(name, text ? text : "", nameBytes - 1);
        name[nameBytes - 1] = 0;
    };
    if (!client) {
        for (unsigned k = 0; k < 128; ++k) hz[k] = twelveTet(LibraryBinding::instance(), k);
        copyName("");
        return true;
    }
    const LibraryBinding& b = *client->binding;
    // Has to precede the master test, so that the query counts even when the local tuning answers.
    noteFrequencyQuery(client, 255);
    if (!masterPresent(client)) {
        for (unsigned k = 0; k < 128; ++k) hz[k] = sane(b, k, client->localHz[k]);
        copyName(client->localName);
        return true;
    }
    auto key = b.fn<decltype(&Sorvane_GetNotifyKeyForRetuning)>(LibraryBinding::kGetNotifyKeyForRetuning);
    auto getName = b.fn<decltype(&Sorvane_GetScaleName)>(LibraryBinding::kGetScaleName);
    // The notify key is the publications' sequence: even and unchanged across
    // the copy means no publication touched it. A library that does not
    // bracket publications only tells a change.
    const bool bracketed = b.isBound(LibraryBinding::kBeginPublish);
    // A bounded retry instead of a wait, as this may run on the audio thread. An attempt that
    // meets an odd key is used up without copying.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Without the notify entry nothing can be compared, and the first copy is accepted.
        const int32_t before = key ? key() : 0;
        if (bracketed && (before & 1)) continue;
        copyName(getName ? getName() : client->localName);
        for (unsigned k = 0; k < 128; ++k) hz[k] = sane(b, k, readTable(b.masterTable, k));
        // Keeps the relaxed table reads above from moving past the second read of the key; without
        // it a copy torn by a publication could pass the check.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!key || key() == before) return true;
    }
    return false;
}

double clientNoteToFrequency(LibraryClient* client, uint8_t key, uint8_t channel) {
    unsigned k = key & 127;
    if (!client) return twelveTet(LibraryBinding::instance(), k);
    // Must run before publishedHz, which reads the channel flag stored here.
    noteFrequencyQuery(client, channel);
    if (masterPresent(client)) return publishedHz(client, k, channel);
    return sane(*client->binding, k, client->localHz[k]);
}

double clientRetuningInSemitones(LibraryClient* client, uint8_t key, uint8_t channel) {
    if (!client) return 0.0;
    unsigned k = key & 127;
    noteFrequencyQuery(client, channel);
    double f;
    // Local frequencies count only once a tuning has been received; until then the retuning is
    // exactly 0.
    if (masterPresent(client))
        f = publishedHz(client, k, channel);
    else if (client->hasReceivedTuning.load(std::memory_order_relaxed))
        f = sane(*client->binding, k, client->localHz[k]);
    else
        return 0.0;
    // The ratio to 12-TET, turned into semitones: key 69 at 466.16 Hz has ratio 1.0595, whose
    // logarithm 0.0578 times 17.3123 gives 1.
    return std::log(f * client->binding->inv12Tet[k]) * kSemitonesPerLn;
}

bool clientShouldFilterNote(LibraryClient* client, uint8_t key, uint8_t channel) {
    if (!client) return false;
    bool valid = validChannel(channel);
    client->filterChannelValid.store(valid, std::memory_order_relaxed);
    // Until the first frequency query, the filter query's channel stands in for the missing one.
    // After that only frequency queries change this flag, so a client that last asked for
    // frequencies without a channel gets the single-table filter below.
    if (!client->freqQueried.load(std::memory_order_relaxed))
        client->freqChannelValid.store(valid, std::memory_order_relaxed);
    // The flags are stored before this return, so channel use is remembered even while no master
    // is there.
    if (!masterPresent(client)) return false;
    const LibraryBinding& b = *client->binding;
    uint8_t k = key & 127;
    auto use = b.fn<decltype(&Sorvane_UseMultiChannelTuning)>(LibraryBinding::kUseMultiChannelTuning);
    if (valid && client->freqChannelValid.load(std::memory_order_relaxed) && use && use(channel)) {
        auto f = b.fn<decltype(&Sorvane_ShouldFilterNoteMultiChannel)>(LibraryBinding::kShouldFilterNoteMultiChannel);
        return f && f(k, channel);
    }
    auto f = b.fn<decltype(&Sorvane_ShouldFilterNote)>(LibraryBinding::kShouldFilterNote);
    // Without the entry point no note is filtered.
    return f && f(k, channel);
}

const char* clientGetScaleName(const LibraryClient* client) {
    if (!client) return "";
    if (masterPresent(client)) {
        if (auto f = client->binding->fn<decltype(&Sorvane_GetScaleName)>(LibraryBinding::kGetScaleName))
            if (const char* name = f()) return name;
    }
    return client->localName;
}

uint8_t clientGetMapSize(const LibraryClient* client) {
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_GetMapSize)>(LibraryBinding::kGetMapSize)) {
            uint8_t size = f();
            // A size of 0 or above 128 cannot describe a map of 128 keys and gives way to the
            // default of 12.
            if (size >= 1 && size <= 128) return size;
        }
    return 12;
}

double clientGetPeriodRatio(const LibraryClient* client) {
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_GetPeriodRatio)>(LibraryBinding::kGetPeriodRatio)) {
            double ratio = f();
            // Rejects NaN, infinity, zero and negative ratios, so callers can take a logarithm or
            // divide; the default is the octave.
            if (std::isfinite(ratio) && ratio > 0.0) return ratio;
        }
    return 2.0;
}

uint8_t clientGetMapStartKey(const LibraryClient* client) {
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_GetMapStartKey)>(LibraryBinding::kGetMapStartKey)) {
            uint8_t key = f();
            if (key <= 127) return key;
        }
    return 60;
}

bool clientMasterIsBypassed(const LibraryClient* client) {
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_MasterIsBypassed)>(LibraryBinding::kMasterIsBypassed))
            return f();
    // No master counts as bypassed, as does a library without this entry point.
    return true;
}

int32_t clientGetNotifyKeyForRetuning(const LibraryClient* client) {
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_GetNotifyKeyForRetuning)>(
                LibraryBinding::kGetNotifyKeyForRetuning))
            return f();
    return 0;
}

int32_t clientGetNotifyKeyForDump(const LibraryClient* client) {
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_GetNotifyKeyForDump)>(LibraryBinding::kGetNotifyKeyForDump))
            return f();
    return 0;
}

const VstTimeInfo* clientGetTimeInfo(const LibraryClient* client, int32_t flags) {
    // Only a null client yields null; otherwise missing or null library time info is replaced by
    // the default of 120 BPM in 4/4.
    if (!client) return nullptr;
    if (masterPresent(client))
        if (auto f = client->binding->fn<decltype(&Sorvane_GetTimeInfo)>(LibraryBinding::kGetTimeInfo))
            if (const VstTimeInfo* info = f(flags)) return info;
    return defaultTimeInfo();
}

} // namespace midiclient
