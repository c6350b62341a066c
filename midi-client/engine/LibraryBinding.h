// The MIDI client's binding of the tuning library: the client entry points and
// the table pointers, fetched once when the module loads and never refreshed.
#pragma once

#include "libsorvane/loader/LibraryEntries.h"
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
        // Beyond the client's table, never called: its presence says the
        // library brackets publications, so an odd retuning key means one is under way.
        kBeginPublish,
        kNumEntries
    };
    static const char* const kEntryNames[kNumEntries];

    // The process-wide binding, loaded along the library search folders at module load.
    static LibraryBinding& instance();

    LibraryBinding();
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    void load();
    void loadFile(const char* path);
    // Tables and pointers stay valid: the library is never unmapped.
    void unload() { lib_.unload(); }
    bool isLoaded() const { return lib_.isLoaded(); }
    bool isBound(Entry e) const { return lib_.isBound(e); }

    template <typename F>
    F fn(Entry e) const {
        return lib_.fn<F>(e);
    }

    double inv12Tet[128];
    const double* masterTable = nullptr;
    const double* channelTables[16] = {};
    double middleCHz;

private:
    void bind();

    LibraryEntries<kNumEntries> lib_{kEntryNames};
};

} // namespace midiclient
