// The module's MIDI-learn table: controller number -> control tag, and the one
// tag waiting to learn, stored as the registry value "MIDIMap" of the plug-in's
// preference key. No lock: entries and the learn tag are atomic ints shared by
// the audio thread and the GUI or render thread. The audio thread never writes
// the store: a learn it completes marks the map changed, and the idle timer
// (or the next GUI-side change) writes it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

class AudioEffect;
struct VstEvents;

class MIDIMap {
public:
    static constexpr int kNumControllers = 128;

    // The module's map, made and loaded on first use under the preference key
    // of QuexGlobalPreferences.
    static MIDIMap& instance();
    // Writes the module's map when a learn changed it; run by the idle timer.
    // Does nothing when the map was never made.
    static void storeInstanceIfChanged();

    // A map stored under its own key path (tests); loaded at once.
    explicit MIDIMap(std::string keyPath);
    MIDIMap(const MIDIMap&) = delete;
    MIDIMap& operator=(const MIDIMap&) = delete;

    void load();
    // Prints and writes the whole map now. Not on the audio thread.
    void save();
    bool storeIfChanged();
    bool hasUnstoredChange() const { return changed.load(std::memory_order_acquire); }

    bool isLearning() const { return getLearnTag() != -1; }
    int getLearnTag() const { return learnTag.load(std::memory_order_acquire); }
    void setLearnTag(int tag) { learnTag.store(tag < 0 ? -1 : tag, std::memory_order_release); }
    // Clears the learn tag when it still is tag; true for the one caller that did.
    bool takeLearnTag(int tag) { return learnTag.compare_exchange_strong(tag, -1, std::memory_order_acq_rel); }
    int getTag(int cc) const;
    // The lowest controller mapped to tag, or -1.
    int controllerForTag(int tag) const;
    // Clears every controller of tag, then saves (also when none had it).
    void unlearn(int tag);

    // Audio thread: completes a pending learn with the first control change and
    // moves the parameters of mapped controllers (setParameterAutomated).
    // learn false: a pending learn is left for its owner.
    void processEvents(const VstEvents* events, AudioEffect* effect, bool learn = true);

    // Normalised parameter value of a controller value: 64 -> 0.5, 127 -> 1.
    static float controllerValue(int value);

    // Test hook: called on the writing thread with the text each time the store is written.
    using StoreObserver = void (*)(const char* text);
    static void setStoreObserver(StoreObserver observer);

private:
    void write();

    std::string keyPath;
    std::atomic<int> ccToTag[kNumControllers];
    std::atomic<int> learnTag{-1};
    std::atomic<bool> changed{false};
    std::mutex storeMutex; // one writer of the store at a time (GUI and idle threads)
};
