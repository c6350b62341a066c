/*
 * Plays a script of one-line commands against the plug-in and its editor and records what happens
 * in the session's transcript. runScript reads the file, echoes the line and hands it to
 * Runner::run, which tries the command groups in a fixed order and leaves the mouse and keyboard
 * words to the window or headless input. The first line that fails ends the run with 2; otherwise
 * gestures or undo groups still open at the end give 1, and none give 0. Answers to file dialogs
 * wait in a queue in the session, so a `dialog` line has to stand before the line that opens the
 * dialog.
 */
#include "tools/editor-snapshot/DriverScript.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Libraries/Editor/FileDialogs.h"
#include "Libraries/Editor/ViewTreeDump.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/x11/FrameDropReceiver.h"
#include "tools/editor-snapshot/DriverEditorState.h"
#include "tools/editor-snapshot/DriverMenuLines.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverPrint.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/script-input/InputLines.h"
#include "tools/script-input/ScriptWords.h"
#include "tools/script-input/WindowInput.h"
#include "tools/sorvane-probe/replay/EntryJson.h"
#include "tuning-source/views/TuningTableSteps.h"

using namespace VSTGUI;

namespace zdriver {

namespace {

// Stands for a control a layout does not hold, so that a tag's report still
// reaches the editor as a control's would.
class ScriptControl : public CControl {
public:
    ScriptControl(CControlListener* l, long tag) : CControl(CRect(0, 0, 1, 1), l, tag) {}
    // The control isn't added to the frame, so there is nothing to draw.
    void draw(CDrawContext*) override {}
};

// Lives for one runScript call and refers to the session without owning it. Its methods share one
// contract: true when the line was carried out, false with error filled in, which stops the
// script.
struct Runner {
    Session& s;
    // The folder of the script file, "." when the path names none; relative paths in the script
    // start from here.
    std::string folder;
    // Used only when the session has no windowInput. runScript fills in the callbacks once, and
    // run sets the frame again before each use.
    scriptinput::InputTarget input;

    std::string resolve(const std::string& path) const {
        // Empty and absolute paths pass unchanged. With the folder "tests/a", "b.json" becomes
        // "tests/a/b.json" and "/tmp/b.json" stays as it is.
        if (path.empty() || path[0] == '/') return path;
        return (std::filesystem::path(folder) / path).string();
    }
    bool needOpen(std::string& error) const {
        if (s.open) return true;
        error = "the editor is closed";
        return false;
    }
    void drain() {
        // Each tick of a drain is a whole run of the idle work (30 a second
        // in software), so what one run starts it also finishes, however
        // many runs the edit log's worker takes.
        const auto wholeRun = [this] {
            s.clock.advance(24);
            s.tick();
        };
        // The plug-in gets wholeRun as the step to take while it waits, so idle work goes on
        // during the wait. A timeout is noted in the transcript and isn't an error: the script
        // continues.
        if (!s.plug->drain(wholeRun)) s.transcript.add("drain timed out");
        // The rest is about the editor's own idle work, so with the editor closed the first wait
        // is enough.
        if (!s.open) return;
        // A relayout a message asked for, and the values the applied entries
        // echoed, belong to this drain however many idle runs the edit log
        // took: one more run of the idle work (30 a second in software) shows
        // them, and what that pushes is drained with it.
        for (int i = 0; i < 20 && s.editor->isRelayoutPending(); ++i) wholeRun();
        wholeRun();
        if (!s.plug->drain(wholeRun)) s.transcript.add("drain timed out");
    }
    bool run(const std::string& line, const std::vector<std::string>& w, std::string& error);
    bool tagLine(const std::vector<std::string>& w, std::string& error);
    bool enterLine(const std::vector<std::string>& w, std::string& error);
    bool clickLine(const std::vector<std::string>& w, std::string& error);
    bool dropFilesLine(const std::vector<std::string>& w, std::string& error);
    bool dropStepsLine(const std::vector<std::string>& w, std::string& error);
    bool entryLine(const std::string& json, std::string& error);
    bool prefsLine(const std::vector<std::string>& w, std::string& error);
    bool settingsLine(const std::string& json, std::string& error);
};

// The text after the first word, for lines that carry JSON.
std::string rest(const std::string& line) {
    // Leading blanks are skipped first, so `  entry {"a":1}` gives `{"a":1}`. Only the one blank
    // after the word is cut, and the remaining text keeps its spacing and quotes. A line with a
    // single word gives an empty string.
    const size_t start = line.find_first_not_of(" \t");
    const size_t gap = line.find_first_of(" \t", start);
    return gap == std::string::npos ? std::string() : line.substr(gap + 1);
}

bool Runner::tagLine(const std::vector<std::string>& w, std::string& error) {
    long tag;
    char* end = nullptr;
    if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "gesture")) {
        error = "tag T V [gesture]";
        return false;
    }
    if (!tagOf(w[1], tag)) {
        error = "no tag named " + w[1];
        return false;
    }
    const float value = std::strtof(w[2].c_str(), &end);
    // strtof stops at the first character it can't use, so anything left over, as in "0.5x", is
    // refused. The empty word needs its own test, because nothing is left over there either.
    if (*end || w[2].empty()) {
        error = "tag T V: V is a number";
        return false;
    }
    if (!needOpen(error)) return false;
    const bool gesture = w.size() == 4;
    std::lock_guard<ViewLock> lock(s.frame->viewLock());
    CControl* c = controlWithTag(s.frame, tag);
    ScriptControl* standIn = c ? nullptr : new ScriptControl(s.editor, tag);
    if (!c) c = standIn;
    // The value is set before the report, because valueChanged is given only the control and has
    // to read the new value from it.
    c->setValue(value);
    // The change has to lie between the two calls to count as one gesture: `tag 12 0.5 gesture`
    // gives beginEdit(12), valueChanged, endEdit(12). Without the word the change is reported
    // alone.
    if (gesture) s.editor->beginEdit(tag);
    s.editor->valueChanged(c);
    if (gesture) s.editor->endEdit(tag);
    if (standIn) standIn->forget();
    return true;
}

bool Runner::enterLine(const std::vector<std::string>& w, std::string& error) {
    long tag;
    // Quoted text arrives as a single word, so text with spaces still makes three words.
    if (w.size() != 3) {
        error = "enter T \"text\"";
        return false;
    }
    if (!tagOf(w[1], tag)) {
        error = "no tag named " + w[1];
        return false;
    }
    if (!needOpen(error)) return false;
    std::lock_guard<ViewLock> lock(s.frame->viewLock());
    s.editor->beginEdit(tag);
    s.editor->setParameterText(int32_t(tag), w[2].c_str());
    // Read back after the text was set and before the gesture ends, so the transcript shows what
    // the editor made of the text: text taken as one half gives "= 0.5000".
    const float v = s.editor->getParameter(int32_t(tag));
    s.editor->endEdit(tag);
    char line[96];
    std::snprintf(line, sizeof line, "= %.4f", double(v));
    s.transcript.add(line);
    return true;
}

bool Runner::clickLine(const std::vector<std::string>& w, std::string& error) {
    long tag;
    if (w.size() < 2 || !tagOf(w[1], tag)) {
        // The word count is looked at first in both places, so w[1] is read only when it exists.
        error = w.size() < 2 ? "click T [right] [mods]" : "no tag named " + w[1];
        return false;
    }
    bool ok = true;
    const long buttons = scriptinput::modifiers(w, 2, kLButton, ok);
    if (!ok) {
        error = "unknown modifier";
        return false;
    }
    if (!needOpen(error)) return false;
    CControl* c = nullptr;
    {
        // The lock covers just the search for the control and is released before the mouse events
        // are sent.
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        c = controlWithTag(s.frame, tag);
    }
    if (!c) {
        error = "no control of tag " + w[1];
        return false;
    }
    const CRect r = frameRect(c);
    if (s.windowInput) {
        // Through XTest: the press's answer is not the click's.
        char x[32], y[32];
        // The click goes to the middle of the control: edges at 10 and 30 give 20.
        std::snprintf(x, sizeof x, "%g", double((r.left + r.right) / 2));
        std::snprintf(y, sizeof y, "%g", double((r.top + r.bottom) / 2));
        std::vector<std::string> press = {"press", x, y}, release = {"release", x, y};
        // Further words such as `right` or modifiers go with the press only; the release carries
        // just the position.
        for (size_t i = 2; i < w.size(); ++i) press.push_back(w[i]);
        // The press would add its own answer to the transcript, so its output is muted for that
        // one call. It is restored before the result is looked at, so a failed press doesn't leave
        // later lines silent.
        auto add = s.windowInput->add;
        s.windowInput->add = [](const std::string&) {};
        const bool pressed = scriptinput::runWindowLine(*s.windowInput, press, error) == scriptinput::WindowResult::Done;
        s.windowInput->add = add;
        // The release is sent only if the press worked, and error then holds the reason of
        // whichever of the two failed.
        return pressed && scriptinput::runWindowLine(*s.windowInput, release, error) == scriptinput::WindowResult::Done;
    }
    const CPoint p = toEvent(s.frame, CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    // The frame takes the point by reference and may change it, so the press and the release each
    // start from a fresh copy of p.
    CPoint q = p;
    s.frame->onMouseDown(q, buttons);
    q = p;
    const CMouseEventResult result = s.frame->onMouseUp(q, buttons);
    // Only the answer to the release is recorded, which matches the window route above.
    s.transcript.add("= " + std::to_string(int(result)));
    return true;
}

bool Runner::dropFilesLine(const std::vector<std::string>& w, std::string& error) {
    CPoint p;
    size_t next = 0;
    if (w.size() < 3) {
        error = "dropfiles T PATH...";
        return false;
    }
    if (!needOpen(error)) return false;
    {
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        // The target may be written with or without the leading "@": "12" and "@12" both become
        // "@12" before readPoint sees them.
        std::vector<std::string> at = {w[0], w[1][0] == '@' ? w[1] : "@" + w[1]};
        if (!readPoint(s.frame, at, 1, p, next, error)) return false;
    }
    std::vector<std::string> paths;
    for (size_t i = 2; i < w.size(); ++i) paths.push_back(resolve(w[i]));
    // Through the frame's own drop receiver, as a drop from another program arrives.
    x11::FrameDropReceiver receiver;
    receiver.setFrame(s.frame);
    // Counted before the drag starts, so the transcript shows how many files the frame accepts
    // even when the drop itself is refused.
    const size_t accepted = s.frame->acceptedDropFiles(paths).size();
    // The receiver gets a complete sequence: a drop only follows an accepted enter, and an entered
    // drag that wasn't taken is ended with a leave. A refused drop is still a completed line, so
    // the script goes on.
    const bool entered = receiver.dragEnter(paths, p);
    const bool taken = entered && receiver.drop(paths, p);
    if (!taken && entered) receiver.dragLeave(p);
    s.transcript.add("dropfiles accepted " + std::to_string(accepted) + " of " + std::to_string(paths.size()) +
                     (taken ? " taken" : " refused"));
    return true;
}

bool Runner::dropStepsLine(const std::vector<std::string>& w, std::string& error) {
    CPoint p;
    size_t next = 0;
    if (w.size() < 3) {
        error = "dropsteps P STEPS (as 2,5)";
        return false;
    }
    if (!needOpen(error)) return false;
    {
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        if (!readPoint(s.frame, w, 1, p, next, error)) return false;
    }
    std::vector<int> steps;
    // Exactly one word has to follow the point, and it is the list of steps.
    bool bad = next + 1 != w.size();
    // "2,5" gives 2, then 5, and start reaches 4, past the size of 3. The test is <= so that a
    // trailing comma is noticed: in "2," start lands on the size, the piece is empty and the line
    // is refused.
    for (size_t start = 0; !bad && start <= w.back().size();) {
        size_t comma = w.back().find(',', start);
        if (comma == std::string::npos) comma = w.back().size();
        const std::string one = w.back().substr(start, comma - start);
        char* end = nullptr;
        const long step = std::strtol(one.c_str(), &end, 10);
        bad = one.empty() || *end || step < 0;
        steps.push_back(int(step));
        start = comma + 1;
    }
    if (bad) {
        error = "dropsteps P STEPS (as 2,5)";
        return false;
    }
    // The item the tuning table's own drag carries, entered, moved and dropped
    // at one point as the frame's in-process drags deliver it.
    const std::string item = zirade::tuningDragItemText(s.plug->makePresetJson(), steps);
    CDropSource source;
    // The size is passed along, so the item holds the characters without a closing null.
    source.add(item.data(), long(item.size()), CDropSource::kText);
    CDragContainer drag(source);
    bool taken = false;
    {
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        const CPoint where = s.frame->deviceToView(p.h, p.v);
        // A frame without an active drop counts as a refusal, so the move and the drop are skipped
        // and the drag ends in onDragLeave. The same happens when the enter or the move is
        // refused; once onDrop has been called no leave follows.
        long answer = s.frame->isDropActive() ? s.frame->onDragEnter(&drag, where) : long(CView::kDropNone);
        if (answer != CView::kDropNone) answer = s.frame->onDragMove(&drag, where);
        if (answer != CView::kDropNone) taken = s.frame->onDrop(&drag, where);
        else s.frame->onDragLeave(&drag, where);
    }
    s.transcript.add(std::string("dropsteps ") + (taken ? "taken" : "refused"));
    return true;
}

bool Runner::entryLine(const std::string& json, std::string& error) {
    JsonPtr tree(jsonParse(json.c_str()));
    if (jsonKind(tree.get()) != JsonObject) {
        error = "entry {JSON}: not a JSON object";
        return false;
    }
    zirade::EntryJsonContext context;
    // Entries that carry a scale need a real one to hold, so it is made by the plug-in's edits and
    // then filled from the JSON.
    context.scaleFromJson = [this](const JsonNode* j) {
        zirade::ScaleRef scale = s.plug->edits().newScale();
        scale->fromJson(j);
        return scale;
    };
    // Paths inside the entry follow the same rule as paths on other script lines.
    context.resolvePath = [this](const std::string& p) { return resolve(p); };
    EDLEntryPtr entry = zirade::entryFromJson(tree.get(), context, error);
    if (!entry) return false;
    // A named guard lives until the function returns, so it is still in force during the push
    // below.
    DriverPlug::OwnPush own(*s.plug);
    // The entry is only pushed here and not waited for. A script that needs its effect puts a
    // `drain` line after it, and several entries can be pushed before one drain.
    s.plug->pushEntry(std::move(entry));
    return true;
}

bool Runner::prefsLine(const std::vector<std::string>& w, std::string& error) {
    const size_t eq = w.size() == 2 ? w[1].find('=') : std::string::npos;
    // Needs a name before the first equals sign. Later ones belong to the value, so "a=b=c" sets a
    // to "b=c".
    if (eq == std::string::npos || eq == 0) {
        error = "prefs NAME=VALUE";
        return false;
    }
    const std::string name = w[1].substr(0, eq), value = w[1].substr(eq + 1);
    // A number or other JSON value as it stands, anything else as a text.
    JsonNode* item = jsonParse(value.c_str());
    if (!item) item = jsonCreateString(value.c_str());
    QuexGlobalPreferences::instance().setItem(name.c_str(), item);
    // The preference is stored first and applied second, to the plug-in and then to the editor if
    // one is open, so that both find the new value.
    s.plug->applyPreferences();
    if (s.open) s.editor->applyPreferences();
    return true;
}

bool Runner::settingsLine(const std::string& json, std::string& error) {
    // Held as a plain pointer because the state object below takes it over. Only the refusal
    // deletes it by hand; deleting it after it has joined the state would free it twice.
    JsonNode* settings = jsonParse(json.c_str());
    if (jsonKind(settings) != JsonObject) {
        if (settings) jsonDelete(settings);
        error = "settings {JSON}: not a JSON object";
        return false;
    }
    // As a saved state carries them, applied as opening with that state applies them.
    JsonPtr state(jsonCreateObject());
    jsonAddItemToObject(state.get(), "settings", settings);
    if (zirade::EngineEditor* e = s.plug->engineEditor()) e->loadUISettings(state.get(), false);
    // Loading the settings doesn't by itself rearrange an open editor here, so a relayout is asked
    // for. It happens in later idle work and not on this line.
    if (s.open) s.editor->requestRelayout();
    return true;
}

bool Runner::run(const std::string& line, const std::vector<std::string>& w, std::string& error) {
    const std::string& op = w[0];
    // These two read the raw line, because runScript leaves only the first word in w for them.
    // Splitting JSON into words would lose its quotes and spacing.
    if (op == "entry") return entryLine(rest(line), error);
    if (op == "settings") return settingsLine(rest(line), error);
    if (op == "print") return printLine(s, w, error);
    if (isMenuLine(op)) return menuLine(s, w, error);
    bool handled = false;
    // handled tells whether the word was one of that function's own, and done whether it worked.
    // Without the separate flag a failed line would fall through and be reported as an unknown
    // command.
    const bool done = editorStateLine(s, w, handled, error);
    if (handled) return done;
    if (op == "tag") return tagLine(w, error);
    if (op == "enter") return enterLine(w, error);
    if (op == "click") return clickLine(w, error);
    if (op == "dropfiles") return dropFilesLine(w, error);
    if (op == "dropsteps") return dropStepsLine(w, error);
    if (op == "prefs") return prefsLine(w, error);
    if (op == "dialog") {
        // `cancel` has to stand alone, so "dialog cancel x" is refused and not read as two files.
        if (w.size() < 2 || (w[1] == "cancel" && w.size() != 2)) {
            error = "dialog PATH...|cancel";
            return false;
        }
        // An empty list stands for cancel; the dialog hook in runScript reads it that way. One
        // line answers one dialog, in the order the lines were written.
        std::vector<std::string> paths;
        if (w[1] != "cancel")
            for (size_t i = 1; i < w.size(); ++i) paths.push_back(resolve(w[i]));
        s.dialogs.push_back(paths);
        return true;
    }
    if (op == "drain" || op == "undo" || op == "redo") {
        if (w.size() != 1) {
            error = op + " takes nothing";
            return false;
        }
        if (op != "drain") {
            // The guard ends with this block, so it covers the push and not the waiting that
            // follows.
            DriverPlug::OwnPush own(*s.plug);
            s.plug->pushEntry(makeEDLEntry(op == "undo" ? EDLEntry::kUndo : EDLEntry::kRedo, 0));
        }
        drain();
        return true;
    }
    if (op == "midi") {
        // One message into the engine's MIDI input as a host hands it over,
        // then one audio block, whose start passes it to the worker.
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = int32_t(sizeof event);
        // A status byte with one or two data bytes. If the second is left out it stays 0, because
        // the event was zeroed when it was made.
        bool bad = w.size() < 3 || w.size() > 4;
        for (size_t i = 1; !bad && i < w.size(); ++i) {
            char* end = nullptr;
            const long b = std::strtol(w[i].c_str(), &end, 16);
            // The first byte must have its top bit set and the others must not, which is how MIDI
            // tells status from data. "90 3C 64" passes, while "3C 90" fails at its first byte.
            // The range test keeps the cast to char from cutting anything off.
            bad = *end || w[i].empty() || b < 0 || b > 255 || (i == 1) != (b >= 0x80);
            event.midiData[i - 1] = char(b);
        }
        if (bad) {
            error = "midi STATUS DATA1 [DATA2] (hex)";
            return false;
        }
        VstEvents events{};
        events.numEvents = 1;
        // The event list holds generic event pointers, and the type field set above tells the
        // receiver that this one is MIDI.
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        s.plug->processEvents(&events);
        float left[32] = {}, right[32] = {};
        float* outs[2] = {left, right};
        // No inputs are given and the output is thrown away; the block is run for its effect on
        // the queued message.
        s.plug->processReplacing(nullptr, outs, 32);
        drain();
        return true;
    }
    if (op == "host" && w.size() == 3) {
        // A value as the host or the engine hands it to the editor's cache.
        long tag;
        char* end = nullptr;
        const float value = std::strtof(w[2].c_str(), &end);
        // The three checks share one usage error, so here a misspelt tag isn't named separately as
        // it is for `tag`.
        if (!tagOf(w[1], tag) || *end || w[2].empty()) {
            error = "host T V";
            return false;
        }
        if (!needOpen(error)) return false;
        // Goes straight to the editor's parameter and past its controls, unlike a `tag` line,
        // which reports a change as a control does.
        s.editor->setParameter(int32_t(tag), value);
        for (int i = 0; i < 4; ++i) s.tick();
        return true;
    }
    if (op == "relayout" && w.size() == 1) {
        // As a view change asks for it: the next idle work lays out again.
        if (!s.open) {
            error = "the editor is closed";
            return false;
        }
        s.editor->requestRelayout();
        // The software idle work runs 30 times a second; then one more run
        // resizes the window and lets the drawing pass apply the new sizes.
        for (int i = 0; i < 20 && s.editor->isRelayoutPending(); ++i) s.tick();
        for (int i = 0; i < 4; ++i) s.tick();
        return true;
    }
    if (op == "tick" || op == "pass") {
        long n = 1;
        if (op == "tick" && w.size() == 2) {
            char* end = nullptr;
            n = std::strtol(w[1].c_str(), &end, 10);
            // A count outside 1 to 100000, or with trailing characters, becomes -1 so that the
            // test below refuses it with the other mistakes.
            if (*end || n < 1 || n > 100000) n = -1;
        }
        // `tick` may have one word after it and `pass` none, so "pass 3" is refused. A bare `tick`
        // runs once.
        if (n < 1 || w.size() > (op == "tick" ? 2u : 1u)) {
            error = op == "tick" ? "tick [N]" : "pass";
            return false;
        }
        for (long i = 0; i < n; ++i) s.tick();
        return true;
    }
    if (op == "close-editor") {
        // needOpen fills in error only when the editor is closed. A wrong word count stops before
        // that call and leaves error empty, so the next line supplies the usage text.
        if (w.size() != 1 || !needOpen(error)) {
            if (error.empty()) error = "close-editor";
            return false;
        }
        s.editor->close();
        // From here on needOpen refuses lines that need the editor. The frame pointer is dropped
        // as well, so that nothing goes on using the frame of the closed editor.
        s.open = false;
        s.frame = nullptr;
        s.transcript.add("editor closed");
        return true;
    }
    if (op == "open-editor") {
        // Refused while the editor is open and when the session has no way to reopen it.
        if (w.size() != 1 || s.open || !s.reopen) {
            error = "open-editor (headless, after close-editor)";
            return false;
        }
        // Nothing here sets s.open, s.editor or s.frame again, so reopen has to do that before it
        // returns true.
        if (!s.reopen()) {
            error = "the editor did not open";
            return false;
        }
        s.transcript.add("editor opened");
        return true;
    }
    if (op == "png") {
        if (w.size() != 2) {
            error = "png FILE";
            return false;
        }
        if (!needOpen(error)) return false;
        // The file name is passed on as written, not through resolve as the paths of `dialog` and
        // `dropfiles` are.
        if (!s.writePng(w[1])) {
            error = "cannot write " + w[1];
            return false;
        }
        return true;
    }
    if (op == "drop") {
        if (w.size() != 2 || (w[1] != "0" && w[1] != "1" && w[1] != "2")) {
            error = "drop 0|1|2";
            return false;
        }
        // Queued as an answer for a later drag, so this line belongs before the one that starts
        // it. The check above lets only the three digits through, so atoi can't fail.
        s.drags.answers.push_back(std::atoi(w[1].c_str()));
        return true;
    }
    if (op == "dump") {
        if (!needOpen(error)) return false;
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        // The dump is one text with line breaks and is split so that the transcript gets one entry
        // a line.
        std::istringstream lines(dumpViews(s.frame));
        for (std::string l; std::getline(lines, l);) s.transcript.add(l);
        return true;
    }
    if (op == "menu" && w.size() > 2) {
        error = "menu PATH|cancel";
        return false;
    }
    const bool isInput = op == "press" || op == "move" || op == "release" || op == "dblclick" || op == "wheel" ||
                         op == "key" || op == "type" || op == "wait" || op == "menu";
    if (!isInput) {
        error = "unknown command " + op;
        return false;
    }
    // `menu` and `wait` are let through with the editor closed; the other input words need its
    // frame.
    if (op != "menu" && op != "wait" && !needOpen(error)) return false;
    if (s.windowInput) {
        // Three outcomes are possible: Done succeeds, Refused gets a prefix saying that the line
        // doesn't work in a window, and any other failure keeps its own message.
        const scriptinput::WindowResult r = scriptinput::runWindowLine(*s.windowInput, w, error);
        if (r == scriptinput::WindowResult::Refused) error = "not in a window: " + error;
        return r == scriptinput::WindowResult::Done;
    }
    // Set again for each line, because closing and reopening the editor replaces the frame.
    input.frame = s.frame;
    const scriptinput::InputResult r = scriptinput::runInputLine(input, w, error);
    return r == scriptinput::InputResult::Done;
}

const char* kindName(DialogAsk::Kind k) {
    switch (k) {
    case DialogAsk::OpenFile: return "open";
    case DialogAsk::SaveFile: return "save";
    case DialogAsk::OpenFiles: return "open-files";
    case DialogAsk::Folder: return "folder";
    }
    // Covers a value outside the enumeration. There is no default label above, so a compiler can
    // still warn when a new kind isn't listed.
    return "?";
}

} // namespace

int runScript(Session& s, const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path.c_str());
        return 2;
    }
    Runner r{s, std::filesystem::path(path).parent_path().string(), {}};
    // Installed before the first line runs, so idle work from the start of the script is there for
    // `print flags` and `print commands`.
    watchIdleTicks(s);
    // A script named without a folder has an empty parent path. "run.txt" gives ".", and
    // scriptFolder below becomes "./".
    if (r.folder.empty()) r.folder = ".";
    s.scriptFolder = r.folder + "/";
    r.input.clock = &s.clock;
    r.input.point = [&s](const std::vector<std::string>& w, size_t at, CPoint& p, size_t& next, std::string& e) {
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        return readPoint(s.frame, w, at, p, next, e);
    };
    r.input.pass = [&s] { s.tick(); };
    r.input.observe = [] {};
    r.input.add = [&s](const std::string& l) { s.transcript.add(l); };
    // Menu choices are queued in the session, as dialog and drag answers are.
    r.input.menuAnswer = [&s](const std::vector<long>& p, long) { s.menus.answers.push_back(p); };
    // Unanswered dialogs cancel.
    setDialogAnswerHook([&s](const DialogAsk& ask, std::vector<std::string>& paths) {
        s.transcript.add(std::string("dialog ") + kindName(ask.kind) + " \"" + transcriptText(s, ask.title) + "\"");
        // An empty queue and an empty list at its front both cancel, but only the list is an entry
        // to remove. The dialog is written down before this, so the transcript shows one the
        // script didn't expect.
        if (s.dialogs.empty() || s.dialogs.front().empty()) {
            if (!s.dialogs.empty()) s.dialogs.pop_front();
            s.transcript.add("  cancelled");
            return 0;
        }
        paths = s.dialogs.front();
        s.dialogs.pop_front();
        return 1;
    });
    // The hook is global and refers to s, so it must not outlast this function. The destructor
    // runs on every return below, including the early ones for a failed line.
    struct HookReset {
        ~HookReset() { setDialogAnswerHook(nullptr); }
    } hookReset;

    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Scripts saved with Windows line ends would otherwise carry a carriage return into the
        // last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w;
        std::string error;
        // Lines that carry JSON are not split into words.
        const size_t start = line.find_first_not_of(" \t");
        // If no blank follows the word, find_first_of gives npos and the length is larger than
        // what is left, so substr simply takes the rest of the line.
        const std::string first = start == std::string::npos ? "" : line.substr(start, line.find_first_of(" \t", start) - start);
        if (first == "entry" || first == "settings") {
            w = {first};
        } else if (!scriptinput::splitWords(line, w, error)) {
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, error.c_str());
            return 2;
        }
        if (w.empty() || w[0][0] == '#') continue;
        // Echoed without its indentation and before it runs, so that whatever the line adds stands
        // below it. A failing line is therefore the last one echoed.
        s.transcript.add("> " + line.substr(line.find_first_not_of(" \t")));
        // Cleared because run and its helpers only write error on failure, and close-editor tests
        // whether it is empty.
        error.clear();
        if (!r.run(line, w, error)) {
            std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, error.c_str());
            // The first failure ends the script at once, without the settling and the gesture
            // checks below.
            return 2;
        }
    }
    // A text entry still open ends as a click elsewhere ends it.
    if (s.open && s.frame && s.frame->getFocusView()) s.frame->setFocusView(nullptr);
    // Deferred gesture ends fall due; the edit log settles; anything still open is unbalanced.
    for (int i = 0; i < 30; ++i) s.tick();
    r.drain();
    int status = 0;
    for (auto& [tag, n] : s.plug->openGestures()) {
        s.transcript.add("unbalanced " + std::to_string(tag));
        // Something left open doesn't stop the report: all the remaining tags are still listed,
        // and the result becomes 1.
        status = 1;
    }
    // The editor's open-gesture list, the engine's gesture flag and its undo group close with them.
    const bool editorOpen = s.open && s.editor && s.editor->editGestureIsActive();
    if (editorOpen || s.plug->isEditorGestureActive() || s.plug->isUndoGroupOpen()) {
        s.transcript.add(std::string("unbalanced") + (editorOpen ? " editor" : "") +
                         (s.plug->isEditorGestureActive() ? " engine" : "") +
                         (s.plug->isUndoGroupOpen() ? " undo-group" : ""));
        status = 1;
    }
    return status;
}

} // namespace zdriver
