// Helpers for tests of the tuning source's processing object: the tuning
// library as a client reads it, a Plug that records what it pushes and how it
// updates, and an editor double. The test's environment (ctest) gives each
// executable its own home, segment and library folder.
#pragma once

#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "platform/os/KnownFolders.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/grid/LaunchpadControl.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace enginetest {

using namespace std::chrono_literals;

// The tuning library seen from a client of this process.
class LibraryView {
public:
    // The first open happens here, and a failure shows only through ok(). Check it before trusting
    // a reading, since the getters answer zero, false or an empty string when a function cannot be
    // found.
    LibraryView() : handle_(SorvaneLoader::openFirst()) {}
    bool ok() const { return handle_ != nullptr; }

    std::array<double, 128> table() const {
        std::array<double, 128> t{};
        // Without the function the table stays all zeros. The pointer is fetched again for each
        // key, so a table that another thread is changing can be read half old and half new.
        if (auto f = fn<const double* (*)()>("Sorvane_GetTuningTable"))
            for (int k = 0; k < 128; ++k) t[static_cast<size_t>(k)] = f()[k];
        return t;
    }
    bool hasMaster() const { return call<bool>("Sorvane_HasMaster"); }
    std::string name() const {
        auto f = fn<const char* (*)()>("Sorvane_GetScaleName");
        return f && f() ? f() : "";
    }
    double period() const { return call<double>("Sorvane_GetPeriodRatio"); }
    // The library answers with a byte; int keeps it from being printed as a character in a failed
    // check.
    int mapSize() const { return call<uint8_t>("Sorvane_GetMapSize"); }
    int mapStart() const { return call<uint8_t>("Sorvane_GetMapStartKey"); }
    int refKey() const { return call<uint8_t>("Sorvane_GetRefKey"); }
    bool bypassed() const { return call<bool>("Sorvane_MasterIsBypassed"); }
    int32_t dumpKey() const { return call<int32_t>("Sorvane_GetNotifyKeyForDump"); }
    bool filtered(int key, int channel) const {
        auto f = fn<bool (*)(uint8_t, uint8_t)>("Sorvane_ShouldFilterNote");
        return f && f(static_cast<uint8_t>(key), static_cast<uint8_t>(channel));
    }
    // Counts over 16 channels of 128 keys, so the result runs from 0 to 2048, the latter when each
    // note on each channel is filtered.
    int filteredCount() const {
        int n = 0;
        for (int c = 0; c < 16; ++c)
            for (int k = 0; k < 128; ++k) n += filtered(k, c);
        return n;
    }
    void setTable(double value) const {
        std::array<double, 128> t;
        t.fill(value);
        // The library gets a pointer to a local array, good only until the call returns.
        if (auto f = fn<void (*)(const double*)>("Sorvane_SetNoteTunings")) f(t.data());
    }

private:
    // F must repeat the library function's exact signature: the cast checks nothing, and a wrong
    // type is undefined behaviour when called. A symbol that resolves to null gives a null
    // function pointer, which the callers test.
    template <class F>
    F fn(const char* name) const {
        return reinterpret_cast<F>(SorvaneLoader::symbol(handle_, name));
    }
    // R{} stands in for a missing function, that is 0, 0.0 or false, so the result alone cannot
    // tell a missing function from a real zero.
    template <class R>
    R call(const char* name) const {
        auto f = fn<R (*)()>(name);
        return f ? f() : R{};
    }
    // The class releases nothing, so copies of a view share one handle.
    void* handle_;
};

// A Plug that records the kinds it pushes and the updates it runs.
class RecordingPlug : public zirade::Plug {
public:
    // The worker is started from this body and not by the base constructor. By then the mutex and
    // vectors exist and virtual calls reach the overrides below; a worker started earlier could
    // miss them or touch members not yet built.
    RecordingPlug() : zirade::Plug(nullptr, nullptr, DeferWorkerStart{}) { startEngineWorker(); }
    // The engine is stopped here, before the recording members are destroyed, because the worker
    // can still call updateTuning or pushEntry until then.
    ~RecordingPlug() override { stopEngine(); }
    bool pushEntry(EDLEntryPtr entry) override {
        // The kind is noted before the entry is moved away. A null entry is not recorded but still
        // reaches the base class, so its answer is unchanged.
        if (entry) {
            std::lock_guard<std::mutex> lock(recordMutex);
            pushed.push_back(entry->kind);
        }
        return zirade::Plug::pushEntry(std::move(entry));
    }
    void updateTuning(bool full) override {
        {
            // The lock ends before the base class runs. Engine code may push entries during an
            // update, which would lock recordMutex again on the same thread and hang.
            std::lock_guard<std::mutex> lock(recordMutex);
            updates.push_back(full);
        }
        zirade::Plug::updateTuning(full);
    }
    // Reads and clears in one locked step, so an entry pushed meanwhile lands either in this
    // result or in the next, never in both.
    std::vector<int> takePushed() {
        std::lock_guard<std::mutex> lock(recordMutex);
        return std::exchange(pushed, {});
    }
    std::vector<bool> takeUpdates() {
        std::lock_guard<std::mutex> lock(recordMutex);
        return std::exchange(updates, {});
    }

private:
    std::mutex recordMutex;
    std::vector<int> pushed;
    // One element per call, in call order, holding the full argument: true, false means a full
    // update followed by a partial one.
    std::vector<bool> updates;
};

// An editor double: open or closed, counting what the engine asks of it.
class EditorDouble : public zirade::EngineEditor {
public:
    explicit EditorDouble(bool closed) : closed(closed) {}
    bool isClosed() const override { return closed; }
    int uiPage() const override { return page; }
    void setGraphStale() override { ++graphStale; }
    int octaveOffset() const override { return -2; }
    int valueDisplay() const override { return valueShown.load(); }
    int intervalDisplay() const override { return intervalShown.load(); }
    int selectedMacro() const override { return selected.load(); }
    bool showsScaleMacros() const override { return scaleMacrosShown.load(); }
    // Keeps each value told, in order, under a lock, since the engine may report from a thread
    // other than the one that reads the list.
    void tagValueChanged(int tag, float value) override {
        std::lock_guard<std::mutex> lock(toldMutex);
        told.emplace_back(tag, value);
    }
    // Returns a copy and leaves the list as it is, so a second call shows the earlier values
    // again.
    std::vector<std::pair<int, float>> toldValues() {
        std::lock_guard<std::mutex> lock(toldMutex);
        return told;
    }
    void applyPreferences() override {}
    void saveUISettings(JsonNode*, bool) override {}
    void loadUISettings(const JsonNode*, bool) override {}
    // Not atomic, unlike the counters below: change it only while the engine is idle. QuietEditor
    // has an atomic flag for tests that flip it during work.
    bool closed;
    std::atomic<int> selected{-1};
    std::atomic<bool> scaleMacrosShown{false};
    std::mutex toldMutex;
    std::vector<std::pair<int, float>> told;
    std::atomic<int> page{0};
    std::atomic<int> graphStale{0};
    std::atomic<int> valueShown{0};
    std::atomic<int> intervalShown{0};
};

// An editor that records nothing, for thread tests; any thread may open or
// close it through closed.
class QuietEditor : public zirade::EngineEditor {
public:
    bool isClosed() const override { return closed.load(); }
    int uiPage() const override { return 0; }
    void setGraphStale() override {}
    int octaveOffset() const override { return -2; }
    void applyPreferences() override {}
    void saveUISettings(JsonNode*, bool) override {}
    void loadUISettings(const JsonNode*, bool) override {}
    std::atomic<bool> closed{false};
};

// A grid-controller double: a scripted pad layout and note sets, recording
// thru mode, refreshes, the messages sent through its MIDI port and every
// other call the engine makes.
class GridDouble : public zirade::LaunchpadControl {
public:
    void setThruMode(bool on) override { thru = on; }
    bool isThruMode() const override { return thru; }
    void reselectBank() override { ++refreshes; }
    void setPadIntervals(int across, int up) override {
        // The pair keeps only the latest intervals, while the call record keeps each change in
        // order.
        intervals = {across, up};
        call("intervals " + std::to_string(across) + " " + std::to_string(up));
    }
    int lowestAllowedScroll() const override { return -39; }
    void remapPads() override { ++remaps; }
    bool isMidiOutOpen() const override { return outOpen; }
    void sendMidiOut(const std::vector<uint8_t>& message) override { sent.push_back(message); }
    void selectGridInPort(int index, const std::string& name) override { call("in " + std::to_string(index) + " " + name); }
    void selectGridOutPort(int index, const std::string& name) override { call("out " + std::to_string(index) + " " + name); }
    void selectMidiOutPort(int index, const std::string& name) override { call("midiout " + std::to_string(index) + " " + name); }
    void portNames(std::vector<std::string>& list, bool inputs) override { list = inputs ? inPorts : outPorts; }
    void recheckPorts() override { ++rechecks; }
    // pad is both input and output. An unknown pad returns false and stays as it was. A known pad
    // is replaced by its note even when the answer is false: with 19 mapped to (61, false), pad
    // becomes 61 and the result says it plays no scale step.
    bool padToNote(int& pad) const override {
        auto it = padNotes.find(pad);
        if (it == padNotes.end()) return false;
        pad = it->second.first;
        return it->second.second;
    }
    int noteSetForPad(int pad) const override {
        auto it = setPads.find(pad);
        return it == setPads.end() ? -1 : it->second;
    }
    bool isNoteSetActive(int set) const override { return activeSets.count(set) != 0; }
    // True when some active set other than excluded holds the note. With note 60 in sets 0 and 1
    // and 0 excluded, the answer is true only while set 1 is active. An excluded value that names
    // no set, such as -1, leaves out nothing.
    bool isNoteInActiveSets(int note, int excluded) const override {
        for (const auto& [set, notes] : setNotes)
            if (set != excluded && activeSets.count(set) && notes.count(note)) return true;
        return false;
    }
    bool isNoteHeld(int note) const override { return held.count(note) != 0; }
    bool hasSelectedNoteSets() const override { return selectedSets; }
    void onPadEvent(int pad, int velocity) override { call("pad " + std::to_string(pad) + " " + std::to_string(velocity)); }
    std::vector<int> noteOffsets() const override { return offsets; }
    void loadNoteOffsets() override { call("load offsets"); }
    void clearNoteOffsets() override { call("clear offsets"); }
    void lightNote(int note) override { call("light " + std::to_string(note)); }
    void unlightNote(int note) override { call("unlight " + std::to_string(note)); }
    void shiftSelectedNoteSets(bool up, int amount) override { call(std::string(up ? "shift up " : "shift down ") + std::to_string(amount)); }
    void cutOrCopyChords(bool cut) override { call(cut ? "cut" : "copy"); }
    void pasteChords() override { call("paste"); }
    void selectBank(int bank, bool force) override {
        // The base class runs first, so its own bank state stays real and the double only adds a
        // record.
        LaunchpadControl::selectBank(bank, force);
        call("bank " + std::to_string(bank));
    }
    void enterSelectMode() override { call("select on"); }
    void leaveSelectMode() override { call("select off"); }
    void enterNoteSetPage() override { call("page on"); }
    void leaveNoteSetPage() override { call("page off"); }
    void setLowestNote(int note) override {
        LaunchpadControl::setLowestNote(note);
        // Records what the base class reports afterwards and not the argument, so a limit applied
        // there would show in the record.
        call("lowest " + std::to_string(lowestNote()));
    }
    std::vector<std::string> takeCalls() {
        std::lock_guard<std::mutex> lock(callMutex);
        return std::exchange(calls, {});
    }

    std::atomic<bool> thru{false};
    std::atomic<int> refreshes{0};
    std::atomic<int> remaps{0};
    std::atomic<int> rechecks{0};
    std::pair<int, int> intervals{0, 0};
    bool outOpen = false;
    bool selectedSets = false;
    // This and the plain members below have no lock. Fill them before the engine uses the grid,
    // and read sent only once it is idle.
    std::vector<std::vector<uint8_t>> sent;
    std::map<int, std::pair<int, bool>> padNotes;  // pad -> (note, plays a scale step)
    std::map<int, int> setPads;                    // pad -> note-set index
    std::map<int, std::set<int>> setNotes;         // note-set index -> notes
    std::set<int> activeSets;
    std::set<int> held;
    std::vector<int> offsets;
    std::vector<std::string> inPorts, outPorts;

private:
    // Each recorded call passes through here, so callMutex protects calls and nothing else.
    void call(std::string what) {
        std::lock_guard<std::mutex> lock(callMutex);
        calls.push_back(std::move(what));
    }
    std::mutex callMutex;
    std::vector<std::string> calls;
};

// The product folder the Plug reads its default bank from.
inline std::filesystem::path productFolder() {
    return std::filesystem::path(sorvane::folders::documents()) / "QuexSound" / "Sorvane Zirade";
}

inline void writeFile(const std::filesystem::path& path, const std::vector<char>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so the file is closed by the end of the statement and can be read
    // at once. An existing file is replaced.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives the state as text, so two states can be compared as strings. A failed print gives an empty
// string, so check for that where it matters.
inline std::string stateText(zirade::Plug& plug) {
    JsonPtr tree(plug.getStateJson(false));
    JsonText text(jsonPrintBuffered(tree.get(), 16384, true));
    return text ? text.get() : "";
}

// Only success is reported; the returned tree is released when the function ends.
inline bool loadText(zirade::Plug& plug, const std::string& text) {
    JsonPtr tree(plug.loadStateJson(text.c_str(), false));
    return tree != nullptr;
}

// A state of n scales named prefix + "0".."n-1", of sizes 5 to 24.
inline std::string stateWithScales(int n, const std::string& prefix = "s") {
    // The size is 5 + i % 20: scale 0 has 5, scale 19 has 24 and scale 20 has 5 again. The prefix
    // goes into the JSON unescaped, so it must hold no quote or backslash. With n = 0 the list is
    // empty.
    std::string text = "{\"scaleList\":[";
    for (int i = 0; i < n; ++i) {
        if (i) text += ",";
        text += "{\"scaleDef\":{\"name\":\"" + prefix + std::to_string(i) + "\",\"octsize\":" + std::to_string(5 + i % 20) + "}}";
    }
    // The text must end with the outer object's brace: stateWithMacros cuts off that last
    // character to add another member.
    return text + "]}";
}

} // namespace enginetest
