// Every entry kind through the handler table on a small context: the real
// scale list and scale side, recording stand-ins for the rest. An undoable
// entry is applied, then what it recorded into undo is applied back; the
// scales' JSON and the state the context holds must come back byte for byte.
// A kind without undo is checked by what it posts.
#include "tuning-source/editlog/EDLKinds.h"
#include "tuning-source/editlog/EntryHandlers.h"
#include "tuning-source/editlog/LoadFromJSONEDLEntry.h"
#include "tuning-source/engine/ScaleList.h"
#include "tuning-source/engine/scale/ScaleSide.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/ScaleOwner.h"
#include "tools/sorvane-probe/replay/EntryJson.h"
#include "Libraries/Framework/JsonNode.h"
#include "tests/tuning-source/editlog/QuietParts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zirade;

namespace {

// Takes ownership of node, so it is meant for a fresh toJson() result that nobody else will free.
// The printed text is a separate C buffer and is released with free(); if printing gives null, the
// result is an empty string.
std::string printed(JsonNode* node) {
    JsonPtr owned(node);
    char* text = jsonPrintUnformatted(owned.get());
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

// Three small scales; the first carries macros of its own.
const char* const kScales[] = {
    R"({"scaleDef":{"name":"a","octsize":5},"macros":{"macros":[{"type":0},{"type":5}]}})",
    R"({"scaleDef":{"name":"b","octsize":7}})",
    R"({"scaleDef":{"name":"c","octsize":12}})",
};
// The constructor loads this into globalMacros and state() prints it back, so an edit to one of
// these three macros shows up when two states are compared.
const char* const kGlobalMacros = R"({"macros":[{"type":0},{"type":1},{"type":5}]})";

// One object plays all the roles a handler can ask for: the EditTarget accessors hand out this
// same object, except scaleSide(), which returns the ScaleSide member built on it. Calls that
// change something are either kept in fields, which state() prints, or written as a line to log,
// which the kPosts and kNoUndo rows compare. A new override has to choose between the two, or the
// test will not notice the call.
class TableTarget : public EditTarget,
                    public ScaleListEdits,
                    public ScaleSideOwner,
                    public TuningRequests,
                    public quiet::QuietControls,
                    public EditorPort,
                    public quiet::QuietParameters,
                    public quiet::QuietMidi,
                    public ScaleOwner {
public:
    // Builds the same starting point for every row: three scales published as one list, then the
    // global macros. Row indices such as "scale":2 count on this order.
    TableTarget() {
        std::vector<ScaleRef> list;
        for (const char* text : kScales) list.push_back(scaleFrom(text));
        scales_.publish(std::move(list));
        JsonPtr macros(jsonParse(kGlobalMacros));
        globalMacros.fromJson(macros.get(), false, -1, -1);
    }

    ScaleRef newScale() {
        // Each scale is given this object as its owner, so scales, and entries that carry them,
        // should be gone before the target is.
        return ScaleRef(std::make_shared<Scale>(this, [] { return std::make_shared<const LIMConvert>(); }, nullptr));
    }
    ScaleRef scaleFrom(const char* text) {
        // The parsed tree is freed on return, after fromJson() has read it.
        JsonPtr json(jsonParse(text));
        ScaleRef s = newScale();
        s->fromJson(json.get());
        return s;
    }

    // Every scale's JSON, the selections and the engine-side state held here.
    std::string state() {
        // log, grid and bypassParameter are left out on purpose of the comparison: the
        // kControllerSetup row installs a launchpad model and still has to compare equal, and its
        // effect is seen in log instead.
        std::ostringstream out;
        for (const ScaleRef& s : *scales_.snapshot()) out << printed(s->toJson()) << "\n";
        // Prints ref as it is stored, not the index it resolves to, so a change between -2 and the
        // morph scale's own index counts as a change.
        out << "roles " << active << " " << morph << " " << ref << "\n";
        out << "global " << printed(globalMacros.toJson()) << "\n";
        // A parameter set back to 0 is as one never set.
        for (const auto& [index, value] : params)
            if (value != 0.f) out << "param " << index << " " << value << "\n";
        for (const PrimeExponentRange& r : primeRows)
            out << "prime " << r.minExponent << " " << r.maxExponent << " " << r.enabled << "\n";
        // Control, MIDI value and step for row 0, then the same for row 1. An untouched target
        // prints "select 0 0 -1 0 0 -1".
        out << "select " << selectMidi[0][0] << " " << selectMidi[0][1] << " " << selectMidi[0][2] << " "
            << selectMidi[1][0] << " " << selectMidi[1][1] << " " << selectMidi[1][2] << "\n";
        out << "bypass " << bypassed << "\n";
        return out.str();
    }

    // ---- EditTarget ----
    ScaleListEdits& scales() override { return *this; }
    ScaleSideEdits& scaleSide() override { return side; }
    TuningRequests& tuningRequests() override { return *this; }
    MidiEdits& midi() override { return *this; }
    EngineControls& controls() override { return *this; }
    EditorPort& editorPort() override { return *this; }
    ParameterEdits& parameters() override { return *this; }

    // The edit-log engine's own kinds as it applies them; the others through the table.
    void applyEntry(EDLEntryPtr& entry, EDLEntryList& target) override {
        // A null entry is ignored, so nothing is recorded for it.
        if (!entry) return;
        switch (entry->kind) {
        // These entries go into target as they are, without touching the state: a kParamChange
        // applied here leaves params alone.
        case EDLEntry::kUndoGroupStart:
        case EDLEntry::kUndoGroupEnd:
        case EDLEntry::kParamChange:
            target.push_back(std::move(entry));
            return;
        case EDLEntry::kEDLGroup:
        case EDLEntry::kEDLGroupUndo: {
            // Collects what the inner entries record, in the order they were applied. A group {A,
            // B} runs A then B and leaves {A', B'}; as a kEDLGroupUndo that runs B' then A' and
            // leaves {B'', A''}, which from the back is A'' then B'' again. So the one undo kind
            // serves for both undo and redo.
            auto images = std::make_unique<EDLGroupUndoEntry>();
            const bool backwards = entry->kind == EDLEntry::kEDLGroupUndo;
            EDLEntryList& inner = backwards ? static_cast<EDLGroupUndoEntry*>(entry.get())->entries
                                            : static_cast<EDLGroupEntry*>(entry.get())->entries;
            while (!inner.empty()) {
                // The entry is moved out before the pop, so the list never keeps a null pointer
                // while the inner entry is being applied. The group is empty when the loop ends.
                EDLEntryPtr e = std::move(backwards ? inner.back() : inner.front());
                backwards ? inner.pop_back() : inner.pop_front();
                applyEntry(e, images->entries);
            }
            // The group is recorded even when its inner entries recorded nothing, so target grows
            // by exactly one entry for a group.
            target.push_back(std::move(images));
            return;
        }
        default:
            break;
        }
        // A kind with no handler is passed over silently; the entry stays with the caller and
        // target gets nothing.
        if (EntryHandler handler = entryHandlerFor(entry->kind)) handler(*this, entry, target);
    }
    // Logs the kind and lets the entry go without applying it, so a row sees that a follow-up was
    // asked for but not what it would have done. The kControllerSetup row expects "push 42" for
    // this reason.
    void pushFollowUpEntry(EDLEntryPtr entry) override { log.push_back("push " + std::to_string(entry->kind)); }
    // Together with the next two answers this tells a handler that nothing follows and no undo
    // group is open, so each row is judged as a lone entry.
    int nextEntryKind() override { return -1; }
    const EDLEntry* peekNextEntry() override { return nullptr; }
    bool isUndoGroupOpen() const override { return false; }

    // ---- the scale list, on the real one ----
    int getNumScales() const override { return scales_.size(); }
    ScaleRef getScale(int i) const override { return scales_.at(i); }
    ScaleRef getActiveScale() const override { return scales_.at(active); }
    ScaleRef getMorphScale() const override { return scales_.at(morph); }
    int getActiveScaleIndex() const override { return active; }
    int getMorphScaleIndex() const override { return morph; }
    // A stored -2 means that the reference follows the morph scale: with ref -2 and morph 1 this
    // returns 1. Any other value, -1 included, is returned unchanged, while getRefScaleSetting()
    // gives back the raw -2.
    int getRefScaleIndex() const override { return ref == -2 ? morph : ref; }
    int getRefScaleSetting() const override { return ref; }
    // 0 selects active, 1 selects morph and any other number selects ref. The index is stored
    // without a range check.
    void setScaleIndex(int which, int index) override { (which == 0 ? active : which == 1 ? morph : ref) = index; }
    // Returns a copy of the list, so changes to the vector take effect only once setScaleList()
    // publishes them. The scales themselves are shared through their ScaleRefs.
    std::vector<ScaleRef> scaleListSnapshot() const override { return *scales_.snapshot(); }
    void setScaleList(std::vector<ScaleRef> next) override { scales_.publish(std::move(next)); }
    ScaleRef createScale(const std::string& source) override {
        // "default" is the one source known here; anything else yields an empty ScaleRef.
        if (source != "default") return {};
        return newScale();
    }
    void queueRemovedScale(ScaleRef scale) override { scales_.pushRemoved(std::move(scale)); }
    void postGraphUpdate(Scale* scale) override {
        // A null scale is allowed and is logged as "graph none".
        log.push_back(std::string("graph ") + (scale ? scale->getName() : "none"));
    }
    void scaleEdited(Scale*) override {}

    // ---- what the scale side asks of its owner ----
    Macros& getGlobalMacros() override { return globalMacros; }
    // Looks before using operator[], so reading an unset parameter gives 0 without adding it to
    // the map.
    float getParameter(int32_t index) override { return params.count(index) ? params[index] : 0.f; }
    int sumTransposeOffsets() override { return 0; }
    void markFullRecompute() override { log.push_back("full"); }
    ChordDisplay chordDisplay() const override { return {}; }
    bool filterControlNotes() const override { return false; }
    bool filterUnmappedNotes() const override { return false; }
    uint16_t soundingChannelsOf(int) const override { return 0; }
    void queueSynthEvent(const VstMidiEvent&) override { log.push_back("synth"); }
    void publishNoteFilter(const uint32_t*) override { log.push_back("filter"); }

    // ---- tuning requests ----
    void updateTuning(bool full) override { log.push_back(full ? "tuning full" : "tuning"); }
    void postTuningUpdate() override { log.push_back("update"); }
    // The numbers are logged in the order scale, macro, step, and " update" is added when post is
    // true: (true, -2, -1, -1) gives "snap -2 -1 -1 update". The last flag does not appear in the
    // log.
    void queueSnapRequest(bool post, int scale, int macro, int step, bool) override {
        log.push_back("snap " + std::to_string(scale) + " " + std::to_string(macro) + " " + std::to_string(step) +
                      (post ? " update" : ""));
    }

    // ---- controls ----
    bool bypassParameterOn() override { return bypassParameter; }
    bool isBypassed() const override { return bypassed; }
    void setBypassState(bool b) override { bypassed = b; }
    void startBypassFade() override { log.push_back("fade"); }
    bool isRegisteredMaster() const override { return true; }
    void publishDefaultTuning() override { log.push_back("default tuning"); }
    void publishMasterBypassed(bool b) override { log.push_back(std::string("master bypassed ") + (b ? "on" : "off")); }
    void sendDump() override { log.push_back("dump"); }
    void publishScaleName(const std::string& name) override { log.push_back("name " + name); }
    void registerAgain() override { log.push_back("register"); }
    void parkForStateLoad(std::atomic<bool>* reached) override {
        // With a null flag nothing is logged either, so the "park" expected by the kLoadFromJSON
        // row also shows that its entry carried the flag.
        if (!reached) return;
        reached->store(true);
        log.push_back("park");
    }
    bool isKeySounding(int) const override { return false; }
    void mouseNote(int key, bool on) override { log.push_back("mouse " + std::to_string(key) + (on ? " on" : " off")); }
    void refreshGridController() override { log.push_back("grid"); }
    LaunchpadControl* launchpad() override { return grid.get(); }
    void setLaunchpad(std::unique_ptr<LaunchpadControl> next) override {
        // Has to come before the move, which leaves next null and would make every call log "no
        // grid".
        log.push_back(next ? "grid model" : "no grid");
        grid = std::move(next);
    }

    // ---- editor port ----
    bool hasOpenEditor() const override { return true; }
    bool postToEditor(EDLEntryPtr& entry) override {
        // The kind must be read before reset() destroys the entry. The caller is left with a null
        // pointer and true, meaning that the editor took it, so such an entry cannot also end up
        // in an undo list.
        log.push_back("editor " + std::to_string(entry->kind));
        entry.reset();
        return true;
    }
    int selectedMacroRow() const override { return -1; }
    int selectedGlobalMacro() const override { return 0; }
    int selectedScaleMacro() const override { return 0; }
    bool editorShowsScaleMacros() const override { return false; }

    // ---- parameters ----
    float editParameterValue(int32_t index) override { return getParameter(index); }
    float editParameterPlain(int32_t index) override { return getParameter(index); }
    void setEditParameter(int32_t index, float value) override { params[index] = value; }
    Macros* globalMacroList() override { return &globalMacros; }
    // Lets the callback change the rows in place; state() prints them, so the edit and its inverse
    // are both visible.
    bool editGlobalPrimeRows(const std::function<void(std::vector<PrimeExponentRange>&)>& edit) override {
        edit(primeRows);
        return true;
    }

    // ---- MIDI: scale selection stored ----
    int getScaleMidiControl(bool m) const override { return selectMidi[m][0]; }
    int getScaleMidi(bool m) const override { return selectMidi[m][1]; }
    int getScaleStepMidi(bool m) const override { return selectMidi[m][2]; }
    void changeScaleSelectMidi(bool m, int control, int midiValue, int stepMidi) override {
        selectMidi[m][0] = control;
        selectMidi[m][1] = midiValue;
        selectMidi[m][2] = stepMidi;
    }
    void handleMidiMessage(const uint8_t* m, bool, EDLEntryList&) override {
        // Reads the first two bytes, so a message must have at least that many: 144, 60, 100 is
        // logged as "midi 144 60".
        log.push_back("midi " + std::to_string(m[0]) + " " + std::to_string(m[1]));
    }

    ScaleList scales_;
    Macros globalMacros{8};
    // Members are constructed in the order declared, so scales_ and globalMacros exist when side
    // receives *this, while the indices and containers below do not have their values yet. Keep
    // that in mind before moving any of them.
    ScaleSide side{*this};
    // The three roles start out different, so an entry that sets or shifts the wrong one shows in
    // the "roles" line.
    int active = 0, morph = 1, ref = -1;
    std::map<int32_t, float> params;
    std::vector<PrimeExponentRange> primeRows = std::vector<PrimeExponentRange>(3);
    int selectMidi[2][3] = {{0, 0, -1}, {0, 0, -1}};
    bool bypassParameter = false, bypassed = false;
    std::unique_ptr<LaunchpadControl> grid;
    std::vector<std::string> log;
};

// Reads one entry from JSON, with scales inside it created for the given target. A failure is
// reported with the text and the parser's message but does not end the test; the caller gets a
// null entry and has to skip the row.
EDLEntryPtr readEntry(TableTarget& target, const char* text) {
    JsonPtr json(jsonParse(text));
    EntryJsonContext context;
    context.scaleFromJson = [&target](const JsonNode* j) {
        ScaleRef s = target.newScale();
        s->fromJson(j);
        return s;
    };
    // File names pass through unchanged, so the "three.json" of the kSubPreset row reaches the
    // entry as written.
    context.resolvePath = [](const std::string& path) { return path; };
    std::string error;
    EDLEntryPtr entry = entryFromJson(json.get(), context, error);
    EXPECT_TRUE(entry) << text << ": " << error;
    return entry;
}

// How a row is checked.
enum class Check {
    kUndo,     // changes the state; its recorded inverse restores it
    kPosts,    // leaves the state; posts what the row lists
    kNoUndo,   // changes the state, records no inverse; posts what the row lists
};

// A row uses either entry or make. When make is set, entry is not parsed and serves merely as text
// for the failure trace, which is why it must still be a valid string. Rows are filled by
// position, so one with make but no setup has to write the nullptr between them.
struct Row {
    int32_t kind;
    const char* entry;  // entry JSON, read as scripts are read
    Check check;
    std::vector<std::string> posts;  // the calls and posts, in order (not checked for kUndo)
    const char* setup = nullptr;     // an entry applied first, so that there is something to change
    EDLEntryPtr (*make)() = nullptr; // for a kind scripts cannot write: the entry, made here
};

// The state loader's entry parks the applier; the stand-in answers at once.
std::atomic<bool> loadReached{false};
// The flag is a global because the entry keeps just its address, which must stay valid for as long
// as the entry does.
EDLEntryPtr makeLoadEntry() { return std::make_unique<LoadFromJSONEDLEntry>(&loadReached); }

// The rows are in ascending kind order with one row per kind, which EveryKindHasARow compares
// exactly; a new kind gets its row at its place in the sequence. The table is built once, on first
// use, and both tests share it, so it must stay const.
const std::vector<Row>& rows() {
    static const std::vector<Row> table = {
        {EDLKind::kScaleList, R"({"kind":8,"action":"insertDefault","index":1})", Check::kUndo, {}},
        {EDLKind::kScale, R"({"kind":9,"scale":2,"whichScale":0})", Check::kNoUndo,
         {"graph c", "filter", "grid", "snap -2 -1 -1 update", "editor 8", "editor 9"}},
        {EDLKind::kScaleName, R"({"kind":10,"scale":1,"name":"renamed"})", Check::kUndo, {}},
        {EDLKind::kScaleDescription, R"({"kind":11,"scale":0,"description":"the active one"})", Check::kUndo, {}},
        {EDLKind::kSteps, R"({"kind":12,"scale":0,"numSteps":9})", Check::kUndo, {}},
        {EDLKind::kMap, R"({"kind":13,"scale":0,"start":61})", Check::kUndo, {}},
        {EDLKind::kTonicLink, R"({"kind":14,"scale":2,"linked":1})", Check::kUndo, {}},
        {EDLKind::kRefFreq, R"({"kind":15,"scale":2,"freq":432})", Check::kUndo, {}},
        {EDLKind::kRefKey, R"({"kind":16,"scale":0,"noteNum":75})", Check::kUndo, {}},
        {EDLKind::kPeriod, R"({"kind":17,"scale":0,"num":3,"den":1})", Check::kUndo, {}},
        {EDLKind::kRatio, R"({"kind":18,"scale":0,"step":2,"num":16,"den":13,"update":1})", Check::kUndo, {}},
        {EDLKind::kReset, R"({"kind":19,"scale":1,"action":"all"})", Check::kUndo, {},
         R"({"kind":18,"scale":1,"step":2,"num":16,"den":13})"},
        {EDLKind::kTuningTable, R"({"kind":20,"scale":0,"action":"remove","ratios":[[1,1,1]]})", Check::kUndo, {}},
        {EDLKind::kKeyboard, R"({"kind":21,"action":"map","scale":0,"noteNum":1,"step":3,"refKey":62})",
         Check::kUndo, {}},
        {EDLKind::kKeyboardMenu,
         R"({"kind":22,"action":"map","scale":0,"mapSize":7,"mapStart":62,"refKey":64,"refFreq":300})",
         Check::kUndo, {}},
        {EDLKind::kKeyboardDrop, R"({"kind":23,"scale":0,"dragKey":60,"dragSteps":[1,2]})", Check::kUndo, {}},
        {EDLKind::kMacroList, R"({"kind":24,"action":"insertSingle","scale":0,"macro":0,"newMacroKind":1})",
         Check::kUndo, {}},
        {EDLKind::kMacro, R"({"kind":25,"action":"type","scale":-1,"macro":0,"value":2})", Check::kUndo, {}},
        {EDLKind::kAdjusterRatio, R"({"kind":26,"scale":0,"update":1,"steps":[[1,9,8],[2,6,5]]})", Check::kUndo, {}},
        {EDLKind::kTuningUpdate, R"({"kind":27})", Check::kPosts, {"tuning", "editor 27"}},
        {EDLKind::kFullTuningUpdate, R"({"kind":28})", Check::kPosts, {"tuning full", "editor 28"}},
        {EDLKind::kReorderScale, R"({"kind":29,"scale":0})", Check::kUndo, {}},
        {EDLKind::kEditorRefresh, R"({"kind":30})", Check::kPosts, {"editor 30"}},
        {EDLKind::kGraphUpdate, R"({"kind":31})", Check::kPosts, {"graph a"}},
        {EDLKind::kEditorNoEffect, R"({"kind":32})", Check::kPosts, {}},
        {EDLKind::kHeldChord, R"({"kind":33})", Check::kPosts, {"editor 33"}},
        {EDLKind::kMidi, R"({"kind":34,"messages":[144,60,100]})", Check::kPosts, {"midi 144 60"}},
        {EDLKind::kFreqMacroReset, R"({"kind":35,"scale":1,"scaleObject":{"scaleDef":{"name":"reset","octsize":9}}})",
         Check::kUndo, {}},
        {EDLKind::kApplyAdjusters, R"({"kind":36})", Check::kPosts, {}},
        {EDLKind::kApplyAdjustersNoUndo, R"({"kind":37})", Check::kPosts, {}},
        {EDLKind::kScaleSelectMidi, R"({"kind":38,"morph":0,"midiControl":3,"midi":7,"stepMidi":2})", Check::kUndo, {}},
        {EDLKind::kRefScaleChanged, R"({"kind":39})", Check::kPosts, {}},
        {EDLKind::kGraphTooltip, R"({"kind":40})", Check::kPosts, {}},
        {EDLKind::kSetMode, R"({"kind":41,"scale":0,"step":2})", Check::kUndo, {}},
        {EDLKind::kController, R"({"kind":42,"type":1,"bytes":[144,11,100]})", Check::kPosts, {}},
        {EDLKind::kControllerSetup, R"({"kind":43,"setupType":1,"name":"Launchpad Mk2"})", Check::kPosts,
         {"grid model", "push 42"}},
        {EDLKind::kScaleCreator, R"({"kind":44,"action":"enterScaleCreator","scale":0})", Check::kUndo, {}},
        {EDLKind::kCreatorMode, R"({"kind":45,"scale":1,"modes":[1,0,2]})", Check::kUndo, {}},
        {EDLKind::kHarmonicStep, R"({"kind":46,"scale":0,"step":1,"enable":1})", Check::kNoUndo, {"editor 46"}},
        {EDLKind::kSubPreset,
         R"({"kind":47,"type":2,"scale":-1,"filename":"three.json","json":{"macros":[{"type":0}]}})",
         Check::kUndo, {}},
        {EDLKind::kViewSettingsLoaded, R"({"kind":48})", Check::kPosts, {}},
        {EDLKind::kScaleSelectMidiChanged, R"({"kind":49})", Check::kPosts, {}},
        {EDLKind::kControlNotes, R"({"kind":50})", Check::kPosts, {"filter"}},
        {EDLKind::kParametersChanged, R"({"kind":51})", Check::kPosts, {"master bypassed off"}},
        {EDLKind::kSendDump, R"({"kind":52})", Check::kPosts, {"dump"}},
        {EDLKind::kLoadFromJSON, "posted by the state loader only", Check::kPosts, {"park"}, nullptr, makeLoadEntry},
        {EDLKind::kRegisterMaster, R"({"kind":54})", Check::kPosts,
         {"register", "master bypassed off", "filter", "tuning", "grid", "dump", "editor 54"}},
        {EDLKind::kMacroParam, R"({"kind":55,"scale":-1,"macro":0,"tag":669,"paramValue":99})", Check::kUndo, {}},
        {EDLKind::kMacroIntervalParam,
         R"({"kind":56,"scale":-1,"macro":1,"tag":687,"paramValueNum":81,"paramValueDen":80})", Check::kUndo, {}},
        {EDLKind::kPrimeTableParam,
         R"({"kind":57,"tableTag":818,"columnTag":704,"scale":-1,"macro":1,"changes":[[0,0],[1,0]]})",
         Check::kUndo, {}},
        {EDLKind::kResetPrimeTable, R"({"kind":58,"tableTag":818,"scale":-1,"macro":1})", Check::kUndo, {},
         R"({"kind":57,"tableTag":818,"columnTag":704,"scale":-1,"macro":1,"changes":[[0,0],[1,0]]})"},
    };
    return table;
}

// Empty when equal; else where the two states first part, with a little context.
std::string difference(const std::string& want, const std::string& got) {
    if (want == got) return {};
    // Stops at the first differing character, or at the end of the shorter string if that is a
    // prefix of the other.
    size_t at = 0;
    while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
    // Steps back up to 60 characters without wrapping below zero: a difference at 70 starts the
    // excerpt at 10, one at 20 starts it at 0. As from never exceeds at, it is inside or at the
    // end of both strings, and substr() cannot throw.
    const size_t from = at > 60 ? at - 60 : 0;
    return "at " + std::to_string(at) + ": wanted ..." + want.substr(from, 160) +
           "\n   got ..." + got.substr(from, 160);
}

// One string with a line per call lets gtest show a mismatch as a line diff. An empty list gives
// an empty string, so a row without posts demands an empty log.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// One step of undo (or redo): what the step recorded, last first.
void applyBackwards(TableTarget& target, EDLEntryList& from, EDLEntryList& into) {
    // Empties from and fills into, so the two must be different lists; otherwise each recorded
    // inverse would be taken out and applied straight away. Since into is again in order of
    // application, a second call with the lists swapped goes the other way.
    while (!from.empty()) {
        EDLEntryPtr e = std::move(from.back());
        from.pop_back();
        target.applyEntry(e, into);
    }
}

TEST(HandlerTable, EveryKindHasARow) {
    std::vector<int32_t> kinds;
    for (const Row& row : rows()) kinds.push_back(row.kind);
    std::vector<int32_t> expected;
    for (int32_t k = EDLEntry::kFirstPlugKind; k <= EDLKind::kLastKind; ++k) expected.push_back(k);
    // Compares the whole sequence, so a missing, repeated or misplaced row fails, not just a wrong
    // number of rows.
    EXPECT_EQ(kinds, expected);
    // Below them, the edit-log engine's own kinds: never the table's.
    for (int32_t k = 0; k < EDLEntry::kFirstPlugKind; ++k) EXPECT_EQ(entryHandlerFor(k), nullptr) << k;
    EXPECT_EQ(entryHandlerFor(EDLKind::kLastKind + 1), nullptr);
}

TEST(HandlerTable, EntriesAndTheirInversesRestoreTheState) {
    for (const Row& row : rows()) {
        SCOPED_TRACE("kind " + std::to_string(row.kind) + ": " + row.entry);
        // A new target for each row keeps one row's changes and log out of the next. It is
        // declared before the entries and lists, so it is destroyed after them and the scales they
        // may hold.
        TableTarget target;
        if (row.setup) {
            EDLEntryPtr setup = readEntry(target, row.setup);
            EDLEntryList ignored;
            target.applyEntry(setup, ignored);
            // The setup belongs to the starting state: its inverse is dropped with ignored, its
            // log lines are cleared here, and before is taken later.
            target.log.clear();
        }
        EDLEntryPtr entry = row.make ? row.make() : readEntry(target, row.entry);
        // readEntry() has already reported the failure, so the remaining rows can still run.
        if (!entry) continue;
        const std::string before = target.state();
        EDLEntryList undo;
        target.applyEntry(entry, undo);
        const std::string after = target.state();
        if (row.check != Check::kUndo) {
            if (row.check == Check::kPosts) EXPECT_EQ(difference(before, after), "");
            else EXPECT_FALSE(after == before) << "the entry changed nothing";
            // An inverse appearing for these kinds is a failure too, since the row says that they
            // have none.
            EXPECT_TRUE(undo.empty());
            EXPECT_EQ(joined(target.log), joined(row.posts));
            continue;
        }
        // Without this an entry that did nothing would pass, because undoing nothing also restores
        // the state.
        EXPECT_FALSE(after == before) << "the entry changed nothing";
        if (undo.empty()) {
            ADD_FAILURE() << "no inverse was recorded";
            continue;
        }
        // Undo, then redo from what the undo recorded.
        EDLEntryList redo;
        applyBackwards(target, undo, redo);
        EXPECT_EQ(difference(before, target.state()), "") << "undo";
        // The first pass left undo empty, so it can take what the redo records. The result is
        // compared with after, the state the entry first produced.
        applyBackwards(target, redo, undo);
        EXPECT_EQ(difference(after, target.state()), "") << "redo";
    }
}

} // namespace
