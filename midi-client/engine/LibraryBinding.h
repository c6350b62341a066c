// The MIDI client's binding of the tuning library: the client entry points and
// the table pointers, fetched once when the module loads and never refreshed.
#pragma once

#include "libsorvane/sorvane_api.h"

namespace midiclient {

class LibraryBinding {
public:
    // Entry points, in binding order.
    enum Entry {
        kRegisterMidiClient, kDeregisterMidiClient, kHasMaster, kShouldFilterNote,
        kShouldFilterNoteMultiChannel, kGetTuningTable, kGetMultiChannelTuningTable,
        kUseMultiChannelTuning, kGetScaleName, kGetPeriodRatio, kGetMapSize, kGetMapStartKey,
        kGetRefKey, kMasterIsBypassed, kGetTimeInfo, kGetNotifyKeyForRetuning, kGetNotifyKeyForDump,
        kNumEntries
    };
    static const char* const kEntryNames[kNumEntries];

    // The process-wide binding, loaded along the library search folders at module load.
    static LibraryBinding& instance();

    LibraryBinding();
    ~LibraryBinding();
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    void load();
    void loadFile(const char* path);
    void unload();
    bool isLoaded() const { return handle_ != nullptr; }
    bool isBound(Entry e) const { return entries_[e] != nullptr; }

    template <typename F>
    F fn(Entry e) const {
        return reinterpret_cast<F>(entries_[e]);
    }

    double inv12Tet[128];
    const double* masterTable = nullptr;
    const double* channelTables[16] = {};
    double middleCHz;

private:
    void bind();

    void* handle_ = nullptr;
    void* entries_[kNumEntries] = {};
};

} // namespace midiclient
