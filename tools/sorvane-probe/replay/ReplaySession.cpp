/*
 * Plays a script of JSON lines against one plug-in instance and renders what the instance holds as
 * plain text for comparison. A line passes from runLine either to an entry pushed to the edit log
 * or to runOp, which handles undo, groups, direct application, parameters, state loads, editor
 * settings and the grid double. Pushed lines leave the edit-log mutex locked in batch_, so
 * consecutive pushes reach the worker together; code here that takes that mutex itself must call
 * releaseBatch first. Effects are settled only after drain, so a caller drains before it reads a
 * text it wants to compare. The two checks at the end build on this: one recomputes the published
 * table, the other walks the undo and redo stacks and compares state texts.
 */
#include "tools/sorvane-probe/replay/ReplaySession.h"

#include "Libraries/Framework/JsonNode.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "tools/sorvane-probe/replay/EntryJson.h"
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/engine/common/PlugParameters.h"
#include "tuning-source/grid/LaunchpadModels.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <typeinfo>
#include <vector>

namespace zirade {

namespace {

// Bounds a single wait for the edit log, not a whole drain, which may make up to 200 such waits.
constexpr std::chrono::seconds kDrainTimeout{20};

// Reads in binary so that the bytes arrive unchanged. ok tells only whether the file opened, so an
// empty file gives true and an empty text.
std::string readFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream text;
    if (ok) text << in.rdbuf();
    return text.str();
}

// Writes the kinds in list order, recursing into groups. An entry of kind 5, a null entry and a
// group of kind 9 holding kinds 2 and 3 give `5 - 9(2 3)`; the dash keeps a null entry visible in
// its place.
std::string kindsText(const EDLEntryList& list) {
    std::string out;
    for (const EDLEntryPtr& e : list) {
        if (!out.empty()) out += ' ';
        if (!e) {
            out += '-';
            continue;
        }
        out += std::to_string(e->kind);
        if (auto* group = dynamic_cast<const EDLGroupEntry*>(e.get())) out += "(" + kindsText(group->entries) + ")";
        if (auto* group = dynamic_cast<const EDLGroupUndoEntry*>(e.get())) out += "(" + kindsText(group->entries) + ")";
    }
    return out;
}

// Leaves out untouched on a refusal, which lets readWholeRows try a number next and lets the grid
// op keep its default.
bool readBool(const JsonNode* node, bool& out) {
    if (jsonKind(node) != JsonTrue && jsonKind(node) != JsonFalse) return false;
    out = jsonKind(node) == JsonTrue;
    return true;
}

// Accepts 3 and 3.0 but refuses 3.5. The 1e9 limit keeps the cast to int within range, and a NaN
// fails the floor comparison because it never equals itself.
bool readWhole(const JsonNode* node, int& out) {
    if (jsonKind(node) != JsonNumber || std::floor(node->valueDouble) != node->valueDouble ||
        std::fabs(node->valueDouble) > 1e9)
        return false;
    out = static_cast<int>(node->valueDouble);
    return true;
}

// A list of whole numbers, or of rows of `width` whole numbers (width 0: plain numbers).
bool readWholeRows(const JsonNode* node, size_t width, std::vector<std::vector<int>>& out) {
    // A value that is no array leaves out as it was; a bad element further in leaves the rows read
    // up to there, so callers use out only on true.
    if (jsonKind(node) != JsonArray) return false;
    out.clear();
    for (const JsonNode* c = node->child; c; c = c->next) {
        std::vector<int> row;
        // A plain list still becomes rows, of one number each: [60, 64] gives {{60}, {64}}. The
        // grid op flattens them again with column.
        if (width == 0) {
            int v = 0;
            if (!readWhole(c, v)) return false;
            row.push_back(v);
        } else {
            // Fixing the row length here is what lets the grid op index r[0], r[1] and r[2]
            // without checks of its own.
            if (jsonKind(c) != JsonArray || static_cast<size_t>(jsonGetArraySize(c)) != width) return false;
            for (const JsonNode* v = c->child; v; v = v->next) {
                int x = 0;
                bool flag = false;
                // Flags and numbers share one int row, so [11, 60, true] is stored as {11, 60, 1}.
                // A flag is accepted in any column of a row, but not in a plain list.
                if (readBool(v, flag)) x = flag ? 1 : 0;
                else if (!readWhole(v, x)) return false;
                row.push_back(x);
            }
        }
        out.push_back(std::move(row));
    }
    return true;
}

// Shows the first byte in hex and the others in decimal: the bytes 0x90, 60, 100 read `0x90 60
// 100`. Any length other than two or three shows only its size, so two such messages of equal
// length look the same in the text.
std::string messageText(const std::vector<uint8_t>& m) {
    char text[32];
    if (m.size() == 3)
        std::snprintf(text, sizeof text, "0x%02X %d %d", m[0], m[1], m[2]);
    else if (m.size() == 2)
        std::snprintf(text, sizeof text, "0x%02X %d", m[0], m[1]);
    else
        std::snprintf(text, sizeof text, "(%zu bytes)", m.size());
    return text;
}

// The typeid comparisons match the exact class only, so a new model class derived from one of
// these reads as "unknown" until it gets a line of its own.
const char* modelName(const LaunchpadControl* grid) {
    if (!grid) return "none";
    if (dynamic_cast<const ReplayGrid*>(grid)) return "double";
    const std::type_info& t = typeid(*grid);
    if (t == typeid(Launchpad)) return "Launchpad";
    if (t == typeid(LaunchpadMk2)) return "Launchpad Mk2";
    if (t == typeid(LaunchpadPro)) return "Launchpad Pro";
    if (t == typeid(LaunchpadX)) return "Launchpad X";
    if (t == typeid(LaunchpadProMk3)) return "Launchpad Pro Mk3";
    if (t == typeid(LaunchpadMiniMk3)) return "Launchpad Mini Mk3";
    return "unknown";
}

// Looks the table up anew on each call and gives null when the symbol is not found. The caller
// gets a pointer and not a copy, which is why checkPublished saves the values before it pushes an
// update.
const double* libraryTable() {
    void* library = SorvaneLoader::openFirst();
    auto get = reinterpret_cast<const double* (*)()>(SorvaneLoader::symbol(library, "Sorvane_GetTuningTable"));
    return get ? get() : nullptr;
}

} // namespace

std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream a(expected), b(actual);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool ha = static_cast<bool>(std::getline(a, la));
        const bool hb = static_cast<bool>(std::getline(b, lb));
        if (!ha && !hb) return "";
        if (!ha) la = "(end)";
        if (!hb) lb = "(end)";
        // Testing ha and hb again keeps a missing line different from a real line that happens to
        // read "(end)".
        if (!ha || !hb || la != lb)
            return "line " + std::to_string(line) + ": expected `" + la + "`, got `" + lb + "`";
    }
}

// The plug takes ownership of the editor; editor_ is only a borrowed pointer and must not be used
// once the plug is gone.
ReplaySession::ReplaySession() : plug_(std::make_unique<ReplayPlug>()) {
    auto editor = std::make_unique<RecordingEditor>(*plug_);
    editor_ = editor.get();
    plug_->attachEditor(std::move(editor));
}

// The mutex that batch_ may hold belongs to the plug, so it has to be unlocked before the plug is
// destroyed.
ReplaySession::~ReplaySession() {
    releaseBatch();
    plug_.reset();
}

// Does nothing when the lock is already held, so a run of pushes shares one lock. Locking the same
// std::mutex twice from one thread would be undefined behaviour.
void ReplaySession::holdBatch() {
    if (!batch_.owns_lock()) batch_ = std::unique_lock<std::mutex>(plug_->mutex());
}

// May be called with or without a held batch. Unlocking is what lets the worker get at the entries
// pushed so far.
void ReplaySession::releaseBatch() {
    if (batch_.owns_lock()) batch_.unlock();
}

// With the folder "scripts", "a.json" becomes "scripts/a.json". An empty path is returned as it
// is, because joining it would name the folder itself.
std::string ReplaySession::resolve(const std::string& path) const {
    std::filesystem::path p(path);
    if (p.is_absolute() || path.empty()) return path;
    return (std::filesystem::path(folder_) / p).string();
}

bool ReplaySession::loadState(const std::string& text, std::string& error) {
    releaseBatch();
    // The tree serves only to refuse a text that is no JSON object before the plug sees it; the
    // loader is given the text itself.
    JsonPtr tree(jsonParse(text.c_str()));
    if (jsonKind(tree.get()) != JsonObject) {
        error = "not a state (a JSON object)";
        return false;
    }
    std::vector<char> bytes(text.begin(), text.end());
    // The terminating zero is counted in the size handed over, so "{}" is passed as 3 bytes.
    bytes.push_back('\0');
    if (plug_->setChunk(bytes.data(), static_cast<int32_t>(bytes.size())) == 0) {
        error = "the state loader refused it";
        return false;
    }
    if (!drain()) {
        error = "the edit log did not become idle after the load";
        return false;
    }
    return true;
}

void ReplaySession::markStart() {
    // Comes first for two reasons: entries still running from the load would otherwise raise the
    // counters after their reset, and drain releases the batch lock that the lock_guard below
    // needs free.
    drain();
    plug_->clearStacks();
    editor_->clearForwarded();
    plug_->plainRecomputes = 0;
    plug_->fullRecomputes = 0;
    plug_->snapRequests = 0;
    {
        // Reads and drops the messages left over from before the script; clearing hostOut_ then
        // drops those that midiText had already collected.
        auto reader = plug_->hostOutputRing().createReader();
        while (reader.read()) {}
    }
    hostOut_.clear();
    // The log is emptied in place because an attached double shares the same object. Pointing
    // gridLog_ at a new log would leave the double writing to the old one.
    std::lock_guard<std::mutex> lock(plug_->mutex());
    *gridLog_ = ReplayGridLog{};
    // The editor's counter is not reset but remembered, and gridText prints the difference: 3
    // requests before the script and 5 now show as 2.
    reopenMark_ = editor_->reopenRequests();
}

bool ReplaySession::drain() {
    // The worker needs the mutex to take entries, so waiting with the batch still held could only
    // time out.
    releaseBatch();
    // Each round costs one marker push. If pushes stood at 10 and now reads 11, only the marker
    // was added and the log may be idle; 12 means that something else was pushed meanwhile and
    // another round is needed. The limit of 200 ends a script whose entries keep causing new ones,
    // with false as the result.
    for (int round = 0; round < 200; ++round) {
        const uint64_t before = plug_->pushes.load();
        if (!plug_->waitForEditLog(kDrainTimeout)) return false;
        // The marker signals from inside the worker's run: let the run end.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (plug_->isBusy() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        // Runs before the count is compared, so anything pushed from here also shows in pushes and
        // forces another round.
        editor_->idle();
        // Idle once the marker was the only push of the round and nothing is left.
        if (plug_->pushes.load() == before + 1 && !plug_->hasQueuedEntries() && !plug_->isBusy()) return true;
    }
    return false;
}

bool ReplaySession::runLine(const std::string& line, std::string& error) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') return true;  // blank or comment
    JsonPtr tree(jsonParse(line.c_str() + start));
    if (jsonKind(tree.get()) != JsonObject) {
        error = "not a JSON object";
        return false;
    }
    const bool isEntry = jsonGetObjectItem(tree.get(), "kind") != nullptr;
    const bool isOp = jsonGetObjectItem(tree.get(), "op") != nullptr;
    // Both flags equal means that the line has both keys or neither, and either case is refused
    // before anything is pushed.
    if (isEntry == isOp) {
        error = "a line has either \"kind\" (an entry) or \"op\"";
        return false;
    }
    if (isOp) return runOp(tree.get(), error);

    EntryJsonContext context;
    context.scaleFromJson = [this](const JsonNode* json) {
        ScaleRef scale = plug_->edits().newScale();
        scale->fromJson(json);
        return scale;
    };
    context.resolvePath = [this](const std::string& path) { return resolve(path); };
    EDLEntryPtr entry = entryFromJson(tree.get(), context, error);
    if (!entry) return false;
    // Taken only once the entry has been read in full, so a bad line queues nothing. The lock
    // stays held on return: three entry lines followed by a drain op reach the worker as one batch
    // of three.
    holdBatch();
    plug_->pushEntry(std::move(entry));
    return true;
}

bool ReplaySession::runOp(const JsonNode* line, std::string& error) {
    const JsonNode* opNode = jsonGetObjectItem(line, "op");
    if (jsonKind(opNode) != JsonString) {
        error = "\"op\" must be a text";
        return false;
    }
    const std::string op = opNode->valueString;
    // Lets each op name the fields it accepts and is called before the op has any effect, so a
    // misspelled field stops the line and is not silently ignored.
    auto known = [&](std::initializer_list<const char*> keys) {
        for (const JsonNode* c = line->child; c; c = c->next) {
            bool found = std::string(c->key) == "op";
            for (const char* k : keys) found = found || std::string(c->key) == k;
            if (!found) {
                error = "unknown field \"" + std::string(c->key) + "\" of op \"" + op + "\"";
                return false;
            }
        }
        return true;
    };

    if (op == "undo" || op == "redo") {
        if (!known({})) return false;
        // Undo and redo are queued like any other entry, so they keep their place among the edits
        // of the same batch.
        holdBatch();
        plug_->pushEntry(makeEDLEntry(op == "undo" ? EDLEntry::kUndo : EDLEntry::kRedo, 0));
        return true;
    }
    if (op == "group-start" || op == "group-end") {
        if (!known({})) return false;
        // Group bounds are set under the same held lock as the pushes around them, so the worker
        // cannot run between a bound and the entries that follow it in the batch.
        holdBatch();
        if (op == "group-start")
            plug_->beginUndoGroup();
        else
            plug_->endUndoGroup();
        return true;
    }
    if (op == "drain") {
        if (!known({})) return false;
        if (!drain()) {
            error = "the edit log did not become idle";
            return false;
        }
        return true;
    }
    if (op == "now") {
        if (!known({"entry"})) return false;
        EntryJsonContext context;
        context.scaleFromJson = [this](const JsonNode* json) {
            ScaleRef scale = plug_->edits().newScale();
            scale->fromJson(json);
            return scale;
        };
        context.resolvePath = [this](const std::string& path) { return resolve(path); };
        EDLEntryPtr entry = entryFromJson(jsonGetObjectItem(line, "entry"), context, error);
        if (!entry) {
            error = "\"entry\": " + error;
            return false;
        }
        // The thread may still hold the mutex from earlier entry lines, and the lock_guard below
        // would then lock it a second time.
        releaseBatch();
        // As the editor does it: block the worker, apply at once, unblock.
        std::condition_variable waiter;
        {
            // The guard's scope ends before applyNow, which therefore runs without this thread
            // holding the mutex. waiter is declared outside the scope because the plug has its
            // address until setBlocked(false, nullptr).
            std::lock_guard<std::mutex> lock(plug_->mutex());
            plug_->setBlocked(true, &waiter);
        }
        plug_->applyNow(entry);
        plug_->setBlocked(false, nullptr);
        editor_->idle();
        return true;
    }
    if (op == "param") {
        if (!known({"id", "value"})) return false;
        const JsonNode* id = jsonGetObjectItem(line, "id");
        const JsonNode* value = jsonGetObjectItem(line, "value");
        // The range is checked on the double, before the cast, so a huge number cannot overflow
        // int32_t.
        if (jsonKind(id) != JsonNumber || std::floor(id->valueDouble) != id->valueDouble || id->valueDouble < 0 ||
            id->valueDouble >= static_cast<double>(kNumParams)) {
            error = "\"id\" must be a parameter number, 0 to " + std::to_string(kNumParams - 1);
            return false;
        }
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (jsonKind(value) != JsonNumber || !(value->valueDouble >= 0.0 && value->valueDouble <= 1.0)) {
            error = "\"value\" must be a normalised value, 0 to 1";
            return false;
        }
        releaseBatch();
        const auto index = static_cast<int32_t>(id->valueDouble);
        // One complete gesture per line: begin, a single value, end. It runs with the batch
        // released, unlike the entry lines.
        plug_->beginEdit(index);
        plug_->setParameterAutomated(index, static_cast<float>(value->valueDouble));
        plug_->endEdit(index);
        return true;
    }
    if (op == "load-state") {
        if (!known({"file"})) return false;
        const JsonNode* file = jsonGetObjectItem(line, "file");
        if (jsonKind(file) != JsonString) {
            error = "\"file\" must be a text";
            return false;
        }
        bool ok = false;
        const std::string path = resolve(file->valueString);
        const std::string text = readFile(path, ok);
        if (!ok) {
            error = "cannot read " + path;
            return false;
        }
        // loadState drains before it returns, so the next line of the script starts from a settled
        // state.
        if (!loadState(text, error)) {
            error = path + ": " + error;
            return false;
        }
        return true;
    }
    if (op == "editor") {
        if (!known({"open", "showScaleMacros", "selectedMacro"})) return false;
        bool flag = false;
        // Fields take effect one by one, in the order open, showScaleMacros, selectedMacro,
        // whatever their order in the line; those before a refused field have already been set.
        if (const JsonNode* open = jsonGetObjectItem(line, "open")) {
            if (!readBool(open, flag)) {
                error = "\"open\" must be true or false";
                return false;
            }
            editor_->setOpen(flag);
        }
        if (const JsonNode* shows = jsonGetObjectItem(line, "showScaleMacros")) {
            if (!readBool(shows, flag)) {
                error = "\"showScaleMacros\" must be true or false";
                return false;
            }
            editor_->setShowScaleMacros(flag);
        }
        if (const JsonNode* macro = jsonGetObjectItem(line, "selectedMacro")) {
            // The upper limit comes from kMacrosPerList, while the message spells it out as 291,
            // so the two have to be changed together.
            if (jsonKind(macro) != JsonNumber || std::floor(macro->valueDouble) != macro->valueDouble ||
                macro->valueDouble < -1 || macro->valueDouble >= 2 * RecordingEditor::kMacrosPerList) {
                error = "\"selectedMacro\" must be -1 to 291";
                return false;
            }
            editor_->setSelectedMacro(static_cast<int>(macro->valueDouble));
        }
        return true;
    }
    if (op == "grid") {
        if (!known({"pads", "setPads", "activeSets", "held", "offsets", "selectedSets", "midiOutOpen", "inPorts",
                    "outPorts"}))
            return false;
        // Everything is read before the double changes: a bad line changes nothing.
        std::vector<std::vector<int>> pads, setPads, activeSets, held, offsets;
        std::vector<std::string> inPorts, outPorts;
        bool selectedSets = false, midiOutOpen = false;
        auto rows = [&](const char* key, size_t width, std::vector<std::vector<int>>& out, const char* what) {
            const JsonNode* node = jsonGetObjectItem(line, key);
            // An absent key counts as success and leaves the list empty. The difference between
            // absent and empty is settled further down by asking for the key again: "held": []
            // clears the held notes, while leaving "held" out keeps them.
            if (!node || readWholeRows(node, width, out)) return true;
            error = std::string("\"") + key + "\" must be " + what;
            return false;
        };
        auto texts = [&](const char* key, std::vector<std::string>& out) {
            const JsonNode* node = jsonGetObjectItem(line, key);
            if (!node) return true;
            bool ok = jsonKind(node) == JsonArray;
            for (const JsonNode* c = ok ? node->child : nullptr; c && ok; c = c->next) {
                ok = jsonKind(c) == JsonString;
                if (ok) out.push_back(c->valueString);
            }
            if (!ok) error = std::string("\"") + key + "\" must be a list of texts";
            return ok;
        };
        auto flag = [&](const char* key, bool& out) {
            const JsonNode* node = jsonGetObjectItem(line, key);
            if (!node || readBool(node, out)) return true;
            error = std::string("\"") + key + "\" must be true or false";
            return false;
        };
        if (!rows("pads", 3, pads, "a list of [pad, note, plays a step] rows") ||
            !rows("setPads", 2, setPads, "a list of [pad, note set] rows") ||
            !rows("activeSets", 0, activeSets, "a list of note-set numbers") ||
            !rows("held", 0, held, "a list of notes") || !rows("offsets", 0, offsets, "a list of note offsets") ||
            !texts("inPorts", inPorts) || !texts("outPorts", outPorts) || !flag("selectedSets", selectedSets) ||
            !flag("midiOutOpen", midiOutOpen))
            return false;
        releaseBatch();
        std::lock_guard<std::mutex> lock(plug_->mutex());
        // An attached double is kept, so several grid lines build up one layout; any other model,
        // or none, is replaced by a new double on the shared log.
        auto* grid = dynamic_cast<ReplayGrid*>(plug_->launchpad());
        if (!grid) {
            ReplayPlug* plug = plug_.get();
            auto made = std::make_unique<ReplayGrid>(plug_->launchpadHost(), gridLog_, [plug](int set) {
                ScaleRef active = plug->getActiveScale();
                // A negative set has to stop here, because / and % would turn it into negative
                // slot indexes. Set 13 asks for chordMemorySlot(1, 5), as 13 / 8 is 1 and 13 % 8
                // is 5.
                if (!active || set < 0) return std::vector<uint8_t>{};
                return active.lock()->chordMemorySlot(set / 8, set % 8);
            });
            // The raw pointer is taken before the move, since made is empty afterwards and the
            // settings below still need the double.
            grid = made.get();
            plug_->setLaunchpad(std::move(made));
        }
        if (jsonGetObjectItem(line, "pads")) {
            grid->pads.clear();
            // When a pad appears in two rows, the later row wins.
            for (const auto& r : pads) grid->pads[r[0]] = {r[1], r[2] != 0};
        }
        if (jsonGetObjectItem(line, "setPads")) {
            grid->setPads.clear();
            for (const auto& r : setPads) grid->setPads[r[0]] = r[1];
        }
        auto column = [](const std::vector<std::vector<int>>& r) {
            std::vector<int> out;
            for (const auto& row : r) out.push_back(row[0]);
            return out;
        };
        if (jsonGetObjectItem(line, "activeSets")) {
            const std::vector<int> sets = column(activeSets);
            grid->activeSets = std::set<int>(sets.begin(), sets.end());
        }
        if (jsonGetObjectItem(line, "held")) {
            const std::vector<int> notes = column(held);
            grid->held = std::set<int>(notes.begin(), notes.end());
        }
        if (jsonGetObjectItem(line, "offsets")) grid->setOffsets(column(offsets));
        if (jsonGetObjectItem(line, "inPorts")) grid->inPorts = inPorts;
        if (jsonGetObjectItem(line, "outPorts")) grid->outPorts = outPorts;
        if (jsonGetObjectItem(line, "selectedSets")) grid->selectedSets = selectedSets;
        if (jsonGetObjectItem(line, "midiOutOpen")) grid->midiOutOpen = midiOutOpen;
        return true;
    }
    error = "unknown op \"" + op + "\"";
    return false;
}

// Does not wait for the edit log: entries still queued are absent from the text, so a caller that
// wants the settled state drains first. If printing gives no text, a bare newline stands in its
// place and the macro lines still follow.
std::string ReplaySession::stateText() {
    releaseBatch();
    JsonPtr tree(plug_->getStateJson(false));
    JsonText text(jsonPrintBuffered(tree.get(), 1 << 16, true));
    return (text ? std::string(text.get()) + "\n" : "\n") + macroParametersText();
}

std::string ReplaySession::macroParametersText() {
    // The state keeps only parameters away from their defaults; all 292 show here,
    // so that one which failed to follow its macro shows even at its default.
    std::string out;
    char line[64];
    for (int i = 0; i < 2 * kNumMacros; ++i) {
        // The first half of the range is the global macros and the second half the scale macros.
        // With 146 in each list, i = 150 is scale macro 4.
        const bool scale = i >= kNumMacros;
        const int id = (scale ? kScaleMacro0 : kMacro0) + i % kNumMacros;
        // Nine significant digits are enough to tell any two floats apart, so a text comparison
        // misses no change of value.
        std::snprintf(line, sizeof line, "%s macro %d: %.9g\n", scale ? "scale" : "global", i % kNumMacros,
                      static_cast<double>(plug_->getParameter(id)));
        out += line;
    }
    return out;
}

// Writes 128 lines even without a library, then all zeros, so the layout stays the same. Seventeen
// significant digits identify a double exactly.
std::string ReplaySession::publishedText() {
    const double* table = libraryTable();
    std::string out;
    char line[64];
    for (int k = 0; k < 128; ++k) {
        std::snprintf(line, sizeof line, "%d %.17g\n", k, table ? table[k] : 0.0);
        out += line;
    }
    return out;
}

std::string ReplaySession::forwardedText() {
    std::string out;
    for (const std::string& text : editor_->forwarded()) out += text + "\n";
    return out;
}

std::string ReplaySession::stacksText() {
    releaseBatch();
    // Keeps the worker from changing the stacks while kindsText walks them.
    std::lock_guard<std::mutex> lock(plug_->mutex());
    return "undo: " + kindsText(plug_->undoStack()) + "\nredo: " + kindsText(plug_->redoStack()) + "\n";
}

// Reads atomics only, so it takes no lock and leaves a held batch as it is.
std::string ReplaySession::countsText() {
    return "plain recomputes " + std::to_string(plug_->plainRecomputes.load()) + "\nfull recomputes " +
           std::to_string(plug_->fullRecomputes.load()) + "\nsnap requests " +
           std::to_string(plug_->snapRequests.load()) + "\n";
}

std::string ReplaySession::midiText() {
    releaseBatch();
    {
        // Reading takes the messages out of the ring, so they are gathered in hostOut_; a second
        // call still prints everything since markStart.
        auto reader = plug_->hostOutputRing().createReader();
        while (auto m = reader.read()) hostOut_.emplace_back(m->data(), m->data() + m->size());
    }
    std::lock_guard<std::mutex> lock(plug_->mutex());
    std::string out = "held keys:";
    for (int k : plug_->scaleSide().heldKeys()) out += " " + std::to_string(k);
    out += "\nsounding keys:";
    for (int k = 0; k < 128; ++k)
        if (plug_->isKeySounding(k)) out += " " + std::to_string(k);
    out += "\nheld degrees (degree=count):";
    // Only degrees with a count other than zero are listed: degree 3 held twice shows as ` 3=2`.
    for (int d = 0; d < ScaleSide::kHeldDegreeSlots; ++d)
        if (const int n = plug_->scaleSide().heldDegreeCount(d)) out += " " + std::to_string(d) + "=" + std::to_string(n);
    out += "\nto the host:\n";
    for (const auto& m : hostOut_) out += messageText(m) + "\n";
    return out;
}

std::string ReplaySession::gridText() {
    releaseBatch();
    std::lock_guard<std::mutex> lock(plug_->mutex());
    const LaunchpadControl* grid = plug_->launchpad();
    std::string out = std::string("model: ") + modelName(grid) + "\n";
    if (grid) {
        out += "lowest note " + std::to_string(grid->lowestNote()) + ", bank " + std::to_string(grid->currentBank()) +
               ", intervals " + std::to_string(grid->padIntervalAcross()) + " " + std::to_string(grid->padIntervalUp()) +
               ", thru " + (grid->isThruMode() ? "on" : "off") + ", select mode " +
               (grid->isSelectMode() ? "on" : "off") + ", note-set page " + (grid->isNoteSetPage() ? "on" : "off") +
               "\noffsets:";
        for (int o : grid->noteOffsets()) out += " " + std::to_string(o);
        out += "\n";
    }
    // The log belongs to the session and not to the grid, so this part is printed even when no
    // grid is attached or the double has since been replaced.
    out += "port rechecks " + std::to_string(gridLog_->rechecks) + ", reopen requests to the editor " +
           std::to_string(editor_->reopenRequests() - reopenMark_) + "\ncalls:\n";
    for (const std::string& c : gridLog_->calls) out += c + "\n";
    out += "sent through its MIDI port:\n";
    for (const auto& m : gridLog_->sent) out += messageText(m) + "\n";
    return out;
}

// Ends an open batch as a side effect. A group on the stack counts as one step, however many
// entries it holds.
size_t ReplaySession::undoSize() {
    releaseBatch();
    std::lock_guard<std::mutex> lock(plug_->mutex());
    return plug_->undoStack().size();
}

size_t ReplaySession::redoSize() {
    releaseBatch();
    std::lock_guard<std::mutex> lock(plug_->mutex());
    return plug_->redoStack().size();
}

// Chooses the expected table in one of three ways: the default tuning when bypassed, a scratch
// recompute when the engine can give one, or else a real full update compared before and after.
// Only the last pushes an entry and so alters the counters.
std::string ReplaySession::checkPublished() {
    if (!drain()) return "check-published: the edit log did not become idle";
    if (!plug_->isRegisteredMaster()) return "check-published: this instance is not the tuning master";
    const double* table = libraryTable();
    if (!table) return "check-published: the tuning library was not found";
    KeyTable expected{};
    if (plug_->isBypassed()) {
        // Equal temperament around key 69: k = 69 gives 440 and k = 81 gives 880.
        for (int k = 0; k < 128; ++k) expected[static_cast<size_t>(k)] = 440.0 * std::pow(2.0, (k - 69) / 12.0);
    } else if (std::optional<KeyTable> scratch = plug_->tuning().recomputeTuning()) {
        expected = *scratch;
    } else {
        // Macros take part: the engine's own full update is the recompute.
        KeyTable before{};
        // Saved before the push, because the update may rewrite the table that the pointer refers
        // to.
        std::copy(table, table + 128, before.begin());
        plug_->pushEntry(makeEDLEntry(EDLKind::kFullTuningUpdate, 0));
        if (!drain()) return "check-published: the edit log did not become idle";
        std::copy(libraryTable(), libraryTable() + 128, expected.begin());
        for (int k = 0; k < 128; ++k) {
            const double a = before[static_cast<size_t>(k)], b = expected[static_cast<size_t>(k)];
            // The tolerance is relative, about 4.4e-10 at 440. Two zeros pass as 0 <= 0, and the
            // negated form makes a NaN count as a difference.
            if (!(std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b)))) {
                char text[160];
                std::snprintf(text, sizeof text, "check-published: key %d: published %.17g, recomputed %.17g", k, a, b);
                return text;
            }
        }
        // Returns here because the table now holds the update's own result; the loop below would
        // compare it with itself.
        return "";
    }
    for (int k = 0; k < 128; ++k) {
        const double a = table[k], b = expected[static_cast<size_t>(k)];
        if (!(std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b)))) {
            char text[160];
            std::snprintf(text, sizeof text, "check-published: key %d: published %.17g, recomputed %.17g%s", k, a, b,
                          plug_->isBypassed() ? " (bypassed: the default tuning)" : "");
            return text;
        }
    }
    return "";
}

// Expects afterLoad and afterScript to be earlier stateText results, with the stacks cleared in
// between loading and scripting, as markStart does; otherwise the undo walk would go back past
// afterLoad. A passing check leaves the session in its state after the script, while a difference
// found after the undo walk leaves it undone.
std::string ReplaySession::checkUndoRoundTrip(const std::string& afterLoad, const std::string& afterScript) {
    auto walk = [this](bool undo) {
        // Each step leaves the stack smaller; the bound only guards against a step that does not.
        size_t left = undo ? undoSize() : redoSize();
        // With 3 steps on the stack the walk makes at most 2 * 3 + 16 = 22 pushes.
        for (size_t guard = 2 * left + 16; left > 0 && guard > 0; --guard) {
            plug_->pushEntry(makeEDLEntry(undo ? EDLEntry::kUndo : EDLEntry::kRedo, 0));
            // Each step must be applied before the size is read again, or the loop would go by a
            // stale count.
            if (!drain()) return false;
            left = undo ? undoSize() : redoSize();
        }
        return left == 0;
    };
    if (!walk(true)) return "check-undo-roundtrip: the undo stack did not empty";
    const std::string undone = stateText();
    if (undone != afterLoad) return "check-undo-roundtrip: after undoing every step, " + firstDifference(afterLoad, undone);
    // The redo stack holds what the first walk undid, so the two walks cannot change places.
    if (!walk(false)) return "check-undo-roundtrip: the redo stack did not empty";
    const std::string redone = stateText();
    if (redone != afterScript) return "check-undo-roundtrip: after redoing every step, " + firstDifference(afterScript, redone);
    return "";
}

} // namespace zirade
