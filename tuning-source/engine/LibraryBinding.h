// The tuning source's binding of the tuning library: the master entry points,
// bound once per process when the module loads, and thin wrappers that answer
// neutral defaults when the library or a name is missing.
#pragma once

#include <atomic>
#include <mutex>

#include "libsorvane/loader/LibraryEntries.h"
#include "libsorvane/sorvane_api.h"

namespace zirade {

class LibraryBinding {
public:
    // Entry points, in binding order.
    enum Entry {
        kRegisterMaster, kDeregisterMaster, kReinitialize, kHasMaster, kHasIPC,
        kGetNumClients, kGetNumSvxClients, kGetNumMidiClients, kSetNoteTunings, kSetNoteTuning,
        kGetTuningTable, kSetScaleName, kSetPeriodRatio, kSetMapSize, kSetMapStartKey,
        kSetRefKey, kSetMasterBypassed, kSendDump, kFilterNote, kClearNoteFilter,
        kSetNoteFilter, kSetMultiChannel, kSetMultiChannelNoteTunings, kSetMultiChannelNoteTuning,
        kGetMultiChannelTuningTable, kFilterNoteMultiChannel, kClearNoteFilterMultiChannel,
        kSetNoteFilterMultiChannel, kSupplyTimeInfo,
        // Beyond the master's table: bracket one publication (optional).
        kBeginPublish, kEndPublish,
        kNumEntries
    };
    static const char* const kEntryNames[kNumEntries];

    // The process-wide binding, loaded along the library search folders at module load.
    static LibraryBinding& instance();

    LibraryBinding() = default;
    LibraryBinding(const LibraryBinding&) = delete;
    LibraryBinding& operator=(const LibraryBinding&) = delete;

    void load() { lib_.load(); }
    void loadFile(const char* path) { lib_.loadFile(path); }
    void unload() { lib_.unload(); }
    bool isLoaded() const { return lib_.isLoaded(); }
    bool isBound(Entry e) const { return lib_.isBound(e); }

    // True when this process holds the master role afterwards (or the name is missing).
    bool registerMaster() const;
    void deregisterMaster() const;
    void reinitialize() const;
    bool canRegisterMaster() const;
    bool hasIPC() const;
    int getNumSvxClients() const;
    int getNumMidiClients() const;
    void setNoteTunings(const double hz[128]) const;
    void setScaleName(const char* utf8) const;
    void setPeriodRatio(double ratio) const;
    void setMapSize(uint8_t size) const;
    void setMapStartKey(uint8_t key) const;
    void setRefKey(uint8_t key) const;
    void setMasterBypassed(bool bypassed) const;
    void sendDump() const;
    void setNoteFilter(const uint32_t bits[64]) const;
    void supplyTimeInfo(const VstTimeInfo* info) const;

    // Holds one publication open for its lifetime, so that clients copy its
    // name and table together. No effect when the library lacks the names.
    class Publication {
    public:
        explicit Publication(const LibraryBinding& binding);
        ~Publication();
        Publication(const Publication&) = delete;
        Publication& operator=(const Publication&) = delete;

    private:
        const LibraryBinding& binding_;
        bool open_;
    };

    // Which tuning-source instance of this process is the registered master.
    // Construction: registers when no master exists and the library grants the
    // claim (another process may win a race for it); true when owner became master.
    bool registerInstance(const void* owner);
    // Re-register: forgets the present master and makes owner the master, unless
    // another process claims the role in between.
    void reregisterInstance(const void* owner);
    // Destruction: deregisters only when owner is still the registered master.
    void releaseInstance(const void* owner);
    // Without the library every instance counts as master.
    bool isRegisteredMaster(const void* owner) const;

private:
    template <typename F>
    F fn(Entry e) const {
        return lib_.fn<F>(e);
    }

    LibraryEntries<kNumEntries> lib_{kEntryNames};
    std::atomic<const void*> master_{nullptr};
    std::mutex registration_;
};

} // namespace zirade
