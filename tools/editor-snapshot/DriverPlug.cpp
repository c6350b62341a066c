#include "tools/editor-snapshot/DriverPlug.h"

#include <cstdio>

#include "tuning-source/editlog/EDLKinds.h"

namespace zdriver {

namespace {

DriverPlug* gPlug = nullptr;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (gPlug) gPlug->hostCall(opcode, index, opt);
    return opcode == audioMasterVersion ? 2400 : 0;
}

} // namespace

DriverPlug::DriverPlug() : Plug(hostCallback, nullptr, DeferWorkerStart{}) {
    gPlug = this;
    startEngineWorker();
}

DriverPlug::~DriverPlug() {
    stopEngine();
    gPlug = nullptr;
}

void DriverPlug::hostCall(int32_t opcode, int32_t index, float value) {
    char line[96];
    if (opcode == audioMasterAutomate) std::snprintf(line, sizeof line, "perform %d %.4f", index, double(value));
    else if (opcode == audioMasterBeginEdit) std::snprintf(line, sizeof line, "begin %d", index);
    else if (opcode == audioMasterEndEdit) std::snprintf(line, sizeof line, "end %d", index);
    else if (opcode == audioMasterIOChanged) std::snprintf(line, sizeof line, "io-changed");
    else return;
    {
        std::lock_guard<std::mutex> lock(hostMutex);
        if (opcode == audioMasterBeginEdit) ++gestures[index];
        if (opcode == audioMasterEndEdit) --gestures[index];
    }
    addHost(line);
}

void DriverPlug::addHost(const std::string& line) {
    std::lock_guard<std::mutex> lock(hostMutex);
    if (recording) host.push_back(line);
}

// The change groups that gather a host's undo steps.
void DriverPlug::beginChangeGroup() {
    addHost("group begin");
    Plug::beginChangeGroup();
}

void DriverPlug::endChangeGroup() {
    Plug::endChangeGroup();
    addHost("group end");
}

namespace {

// The entry's describe text; a plain entry of the processing object's kinds
// has no kind name there, so its number stands in.
// Whether an update the editor posts is full depends on what the worker has
// done by then, so both kinds of tuning update print as one.
std::string describe(const EDLEntry& e) {
    std::string text = e.describeText();
    const std::string unnamed = "EDLEntry: , ";
    const int kind = e.kind == zirade::EDLKind::kFullTuningUpdate ? int(zirade::EDLKind::kTuningUpdate) : e.kind;
    if (text.compare(0, unnamed.size(), unnamed) == 0)
        text = "EDLEntry: kind " + std::to_string(kind) + ", " + text.substr(unnamed.size());
    return text;
}

} // namespace

void DriverPlug::addEdl(const std::string& line) { edl.push_back(std::string(std::size_t(depth) * 2, ' ') + line); }

bool DriverPlug::pushEntry(EDLEntryPtr entry) {
    // A parameter change's reset notice is the engine's own, and how many of
    // them there are depends on the worker's timing.
    if (entry && fromEditor() && applying == 0 && entry->kind != zirade::EDLKind::kParametersChanged) {
        addEdl(describe(*entry));
        if (entry->kind == EDLEntry::kEDLGroup)
            for (auto& e : static_cast<EDLGroupEntry&>(*entry).entries) addEdl("  " + describe(*e));
    }
    return Plug::pushEntry(std::move(entry));
}

void DriverPlug::beginUndoGroup() {
    if (fromEditor()) {
        addEdl("group");
        ++depth;
    }
    Plug::beginUndoGroup();
}

void DriverPlug::endUndoGroup() {
    if (fromEditor() && depth > 0) --depth;
    Plug::endUndoGroup();
}

void DriverPlug::applyEntry(EDLEntryPtr& entry, EDLEntryList& target) {
    // On the UI thread an entry is applied at once (the worker is held); the
    // entries it applies in turn are part of it.
    if (std::this_thread::get_id() != ui) {
        Plug::applyEntry(entry, target); // the worker's
        return;
    }
    if (entry && fromEditor() && applying == 0) addEdl("now " + describe(*entry));
    ++applying;
    Plug::applyEntry(entry, target);
    --applying;
}

std::vector<std::string> DriverPlug::takeEdl() { return std::exchange(edl, {}); }

std::vector<std::string> DriverPlug::takeHost() {
    std::lock_guard<std::mutex> lock(hostMutex);
    return std::exchange(host, {});
}

std::map<int, int> DriverPlug::openGestures() const {
    std::lock_guard<std::mutex> lock(hostMutex);
    std::map<int, int> open;
    for (auto& [tag, n] : gestures)
        if (n != 0) open[tag] = n;
    return open;
}

} // namespace zdriver
