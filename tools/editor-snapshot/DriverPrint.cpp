/*
 * Answers the `print` lines of an editor test script by adding plain text to the session's
 * transcript. printLine chooses a branch by the second word and the word count, answers short
 * requests in place and passes larger ones to the helpers above it. printLayout, printBoxes,
 * printColumns and printCells read the view tree without locking, so printLine takes the frame's
 * view lock before it calls them. Idle work takes another path: watchIdleTicks installs a callback
 * that gathers tick records in one shared store, and printing flags or commands empties that half
 * of it. The callback therefore has to be installed before the ticks that are to be reported.
 */
#include "tools/editor-snapshot/DriverPrint.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "platform/gui/COptionMenu.h"
#include "tools/editor-snapshot/DriverMenuLines.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/editor-snapshot/DriverViews.h"
#include "tools/editor-snapshot/DriverWindow.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/layout/EditorRelayout.h"
#include "tuning-source/editor/HostValues.h"
#include "tuning-source/model/TagNumbers.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nTableRow.h"
#include "platform/gui/CViewContainer.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/ViewLogDump.h"

using namespace VSTGUI;

namespace zdriver {

namespace {

// Copies the printed text into a string before releasing the C buffer with free. A null result
// becomes the text "null", and since free accepts null both cases share the one release.
std::string jsonText(const JsonNode* n) {
    char* text = jsonPrintUnformatted(n);
    std::string out = text ? text : "null";
    std::free(text);
    return out;
}

// "steps.3.num": object keys and array positions joined by dots; "." the whole.
const JsonNode* jsonAt(const JsonNode* root, const std::string& path) {
    const JsonNode* n = root;
    size_t start = 0;
    // For "steps.3.num" the dots are found at 5 and 7, so the keys are "steps", "3" and "num".
    // After the last key start is 12, past the length of 11, and the loop ends. A lookup that
    // gives null also ends it, and the caller then gets null.
    while (n && start < path.size()) {
        size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        const std::string key = path.substr(start, dot - start);
        start = dot + 1;
        // Empty keys are skipped, which is what makes "." give the root: its only key is empty and
        // n is still the root when the loop ends. Doubled dots are harmless for the same reason,
        // so "a..b" reads as "a.b".
        if (key.empty()) continue;
        if (jsonKind(n) == JsonArray) {
            char* end = nullptr;
            const long i = std::strtol(key.c_str(), &end, 10);
            // The whole key has to be a number inside the array, so "3x", "-1" and an index equal
            // to the size all give null. The range test comes before the cast to int, which
            // therefore can't cut the value short.
            if (*end || i < 0 || i >= jsonGetArraySize(n)) return nullptr;
            n = jsonGetArrayItem(n, int(i));
        } else {
            n = jsonGetObjectItem(n, key.c_str());
        }
    }
    return n;
}


void addAll(Session& s, const std::vector<std::string>& lines) {
    for (auto& l : lines) s.transcript.add(l);
}

// Null has two causes here: the editor is closed, or it isn't a PlugEd. s.open is tested first, so
// s.editor isn't looked at while the editor is closed.
zirade::EditorIdle* idlePart(Session& s) {
    auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
    return ed ? &ed->idlePart() : nullptr;
}

// What the idle ticks did since the last print of it: an entry's drain may
// take more than one tick when the work it starts pushes entries of its own,
// and how many is the edit log's timing, so only the work is shown.
struct IdleSince {
    // Ready-made texts in the order the ticks added them, repeats included; repeats are dropped
    // only when they are printed.
    std::vector<std::string> flags;
    // Kept and printed with repeats, unlike the flags.
    std::vector<zirade::RefreshCommand> commands;
};
IdleSince& idleSince() {
    // One store for the whole process, created on first use. The tick callback writes it and
    // printIdle reads and empties it. It isn't tied to an editor, so what was gathered before a
    // close is still there after a reopen.
    static IdleSince since;
    return since;
}

// The idle part's record of its last tick, the harmonic records, and the
// calls the views took since the last `print calls`.
bool printIdle(Session& s, const std::string& what, std::string& error) {
    // Asked for even when only gathered records are wanted, so `print flags` with a closed editor
    // fails and leaves the records in place for a later print.
    zirade::EditorIdle* idle = idlePart(s);
    if (!idle) {
        error = "the editor is closed";
        return false;
    }
    char line[256];
    IdleSince& since = idleSince();
    if (what == "flags") {
        s.transcript.add("flags:");
        // Each piece of work once: how many idle runs it took is the edit
        // log's and the idle work's timing.
        std::vector<std::string> seen;
        for (const std::string& f : since.flags) {
            // Looks through what was already printed, so the order of first appearance is kept.
            // "cleared a", "sent 3 0.5", "cleared a" comes out as two lines, in that order.
            if (std::find(seen.begin(), seen.end(), f) != seen.end()) continue;
            seen.push_back(f);
            s.transcript.add("  " + f);
        }
        // Empties the flags alone. The commands stay until they are printed themselves, so the two
        // prints can come in either order without losing anything.
        since.flags.clear();
    } else if (what == "commands") {
        s.transcript.add("commands:");
        for (const zirade::RefreshCommand& c : since.commands) {
            std::snprintf(line, sizeof line, "  %d %d %d", c.harmonic, c.step, c.kind);
            s.transcript.add(line);
        }
        since.commands.clear();
    } else if (what == "harmonics") {
        std::string steps;
        for (int step : idle->harmonicList().chosenSteps()) steps += " " + std::to_string(step);
        s.transcript.add("harmonics: steps" + steps);
        for (const zirade::Harmonic& h : idle->harmonicList().records()) {
            // The index is stored from 0 and shown from 1, so index 0 with kind 0 prints as "harm
            // 1". A nonzero kind prints as "sub".
            std::snprintf(line, sizeof line, "  %s %d step %d %g/%g", h.kind ? "sub" : "harm", h.index + 1, h.step,
                          h.num, h.den);
            s.transcript.add(line);
        }
    } else {
        // Only `calls` gets here, since printLine passes on just four words and the other three
        // are handled above. This branch takes the view lock itself, so the caller must not be
        // relied on to hold it.
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        s.transcript.add("calls:");
        const std::string dump = zirade::dumpViewLogs(s.frame, true);
        size_t start = 0;
        while (start < dump.size()) {
            size_t end = dump.find('\n', start);
            // A last line without a newline runs to the end of the text. start then becomes one
            // more than the size, which ends the loop.
            if (end == std::string::npos) end = dump.size();
            const std::string l = dump.substr(start, end - start);
            start = end + 1;
            // Lines ending in a colon are left out along with empty ones, so only the entries
            // below such headings reach the transcript. An entry whose own text ended in a colon
            // would be dropped too.
            if (!l.empty() && l.back() != ':') s.transcript.add("  " + l);
        }
    }
    return true;
}

std::string rectText(const CRect& r) {
    char text[96];
    // Writes edges, not a size: a view at 10,20 that is 30 wide and 5 high gives "10 20 40 25". %g
    // drops trailing zeros, so whole numbers stay short and 10.5 keeps its fraction.
    std::snprintf(text, sizeof text, "%g %g %g %g", double(r.left), double(r.top), double(r.right),
                  double(r.bottom));
    return text;
}

// The view of a tag's first control, a wrapped page unwrapped.
CView* viewOf(zirade::PlugEd& ed, int tag) { return ed.relayoutPart().viewOfTag(tag); }

// The window as the relayout left it: size, strip, the frame-wide views.
void printLayout(Session& s, zirade::PlugEd& ed) {
    char line[256];
    const CRect& r = s.frame->getViewSize();
    // Stays null if getRect sets nothing, and the rect part of the line then reads 0x0.
    ERect* e = nullptr;
    ed.getRect(&e);
    // The frame's window in pixels (a software frame zooms its view units).
    std::snprintf(line, sizeof line, "layout frame %dx%d rect %dx%d hideTooltips %g setup %d saves %d",
                  s.frame->toDevice(r.getWidth()), s.frame->toDevice(r.getHeight()), e ? e->right - e->left : 0,
                  e ? e->bottom - e->top : 0,
                  double(ed.relayoutPart().lastWindow().hideTooltips), ed.isSetupShown() ? 1 : 0,
                  ed.hostValuesPart().listStateSaves());
    s.transcript.add(line);
    // A missing view still gets its line, with "none" in place of the rectangle, so the number and
    // order of lines doesn't depend on the layout.
    auto add = [&](const char* name, const CView* v) {
        s.transcript.add(std::string("  ") + name + " " + (v ? rectText(v->getViewSize()) : "none"));
    };
    add("page", viewOf(ed, zirade::guiTag("kGUIFrame")));
    add("keyboard", viewOf(ed, zirade::guiTag("kGUIKeyboardBox")));
    add("undoRedo", viewOf(ed, zirade::guiTag("kGUIUndoRedoBox")));
    add("resize", viewOf(ed, zirade::guiTag("kGUIResize")));
    add("overlay", ed.relayoutPart().firstOfClass<nBypassOverlay>(0));
    add("darken", ed.relayoutPart().firstOfClass<nDarken>(zirade::guiTag("kGUISetup")));
}

// The boxes of the main area: rectangle and whether each shows.
void printBoxes(Session& s, zirade::PlugEd& ed) {
    // This order is the order of the lines in the transcript, so moving a name changes the output
    // of scripts that print the boxes.
    static const char* const names[] = {
        "kGUIScaleInfoBox", "kGUIScaleListBox", "kGUIMacroListBox", "kGUIMacroSettingsBox", "kGUIScaleStatsBox",
        "kGUIGeneratorListBox", "kGUILineGraphBox", "kGUICircleGraphBox", "kGUITuningTableBox",
        "kGUITuningTableFrame", "kGUIScaleCreatorBox", "kGUIProcessMIDIBox", "kGUIKeyboardBox",
        "kGUISmallTuningLineBox"};
    s.transcript.add("boxes:");
    for (const char* name : names) {
        long tag = -1;
        // An unknown tag name and a tag without a view both give null here, and both print as
        // "none". tag is read only when tagOf has filled it.
        const CView* v = tagOf(name, tag) ? viewOf(ed, int(tag)) : nullptr;
        if (!v) {
            s.transcript.add(std::string("  ") + name + " none");
            continue;
        }
        s.transcript.add(std::string("  ") + name + " " + rectText(v->getViewSize()) + (v->isVisible() ? " shown" : " hidden"));
    }
}

// Each table's columns: heading text, x, width, kind, the first row's cell
// tag and whether the heading is active with its tag.
void printColumns(Session& s, zirade::PlugEd& ed) {
    const zirade::ChildViews& v = ed.childViews();
    // Pairs the name shown in the transcript with the container that holds the table. A null
    // container is allowed and gives a "none" line in the loop below.
    const std::pair<const char*, nTableContainer*> tables[] = {
        {"scaleList", v.scaleListContainer},         {"macroList", v.macroListContainer},
        {"stepList", v.macroStepListContainer},      {"discreteList", v.macroDiscreteListContainer},
        {"macroPrimes", v.macroPrimeTableContainer}, {"setupPrimes", v.setupPrimeTableContainer},
        {"tuningTable", v.tuningTableContainer},     {"generators", v.generatorListContainer},
        {"exportLocations", v.exportLocationContainer}};
    char line[256];
    s.transcript.add("columns:");
    for (const auto& [name, container] : tables) {
        nTable* table = container ? container->getTable() : nullptr;
        if (!table) {
            s.transcript.add(std::string("  ") + name + " none");
            continue;
        }
        std::snprintf(line, sizeof line, "  %s %d columns, rows %d", name, table->getColumnCount(),
                      table->getRowCount());
        s.transcript.add(line);
        const auto& headings = container->getHeadings();
        const auto& columns = table->getColumns();
        for (size_t i = 0; i < columns.size(); ++i) {
            const TableColumn& c = columns[i];
            // Headings and columns are matched by position. If there are fewer headings than
            // columns, the remaining columns show "?" as their text and -1 as their heading tag.
            const nTableHeading* h = i < headings.size() ? headings[i] : nullptr;
            // The cell tag is asked of the column itself, not read from a built row, so a table
            // with no rows still reports one.
            std::snprintf(line, sizeof line, "    \"%s\" x %g w %g kind %d tag %ld heading %ld%s",
                          h ? h->nextText().c_str() : "?", double(c.x), double(c.width), c.kind, c.tagFor(1),
                          h ? h->getTag() : -1L, h && h->isSortMarkShown() ? " sorted" : "");
            s.transcript.add(line);
        }
    }
}

// Gathers rows at any depth, in the order of the view tree and not by row index. The row test
// comes first, so a row that is itself a container is taken as it is and not searched further. The
// pointers are borrowed from the view tree, so they must be used while the view lock is still
// held.
void collectRows(const CViewContainer* c, std::vector<const nTableRow*>& rows) {
    for (const CView* v : c->getChildren()) {
        if (auto* row = dynamic_cast<const nTableRow*>(v)) rows.push_back(row);
        else if (auto* sub = dynamic_cast<const CViewContainer*>(v)) collectRows(sub, rows);
    }
}

// The built rows of a list, each with the value of every cell that has a tag.
bool printCells(Session& s, zirade::PlugEd& ed, const std::string& name, std::string& error) {
    const zirade::ChildViews& v = ed.childViews();
    // An unknown name and a known list whose container or table is missing both lead to null, and
    // so to the same usage error below.
    nTableContainer* container = name == "macroList"      ? v.macroListContainer
                                 : name == "discreteList" ? v.macroDiscreteListContainer
                                 : name == "stepList"     ? v.macroStepListContainer
                                 : name == "tuningTable"  ? v.tuningTableContainer
                                 : name == "scaleList"    ? v.scaleListContainer
                                 : name == "macroPrimes"  ? v.macroPrimeTableContainer
                                 : name == "setupPrimes"  ? v.setupPrimeTableContainer
                                                          : nullptr;
    nTable* table = container ? container->getTable() : nullptr;
    if (!table) {
        error = "print cells macroList|discreteList|stepList|tuningTable|scaleList|macroPrimes|setupPrimes";
        return false;
    }
    std::vector<const nTableRow*> rows;
    collectRows(table, rows);
    // Tree order need not match row order, so sorting by index keeps the output the same however
    // the rows were added to the table.
    std::sort(rows.begin(), rows.end(),
              [](const nTableRow* a, const nTableRow* b) { return a->getRowIndex() < b->getRowIndex(); });
    s.transcript.add("cells " + name + ":");
    for (const nTableRow* row : rows) {
        // Hidden rows are left out, so the printed indexes can have gaps.
        if (!row->isVisible()) continue;
        std::string line = "  row " + std::to_string(row->getRowIndex()) + " tag " + std::to_string(row->getTag());
        for (const CView* cell : row->getCells()) {
            auto* c = dynamic_cast<const CControl*>(cell);
            // Cells that aren't controls and controls with a negative tag are passed over, since
            // the output names a cell by its tag.
            if (!c || c->getTag() < 0) continue;
            char one[64];
            // Value first, then default: tag 12 holding one third with a default of one half adds
            // " 12=0.3333/0.5". Four significant digits keep small rounding differences out of the
            // transcript.
            std::snprintf(one, sizeof one, " %ld=%.4g/%.4g", c->getTag(), double(c->getValue()),
                          double(c->getDefaultValue()));
            line += one;
        }
        s.transcript.add(line);
    }
    return true;
}

// The tag a print line names, in an open editor; false with the error otherwise.
bool openEditorTag(const Session& s, const std::string& name, long& tag, std::string& error) {
    // The name is checked before the editor's state, so a misspelt tag is reported as such even
    // while the editor is closed. On success the caller may also use s.frame, because the editor
    // is known to be open.
    if (!tagOf(name, tag)) {
        error = "no tag named " + name;
        return false;
    }
    if (!s.open) {
        error = "the editor is closed";
        return false;
    }
    return true;
}

} // namespace

void watchIdleTicks(Session& s) {
    // The callback keeps a reference to s, so the session has to outlive it. It is assigned, not
    // added, so a second call replaces the first and the ticks aren't counted twice. What was
    // already gathered is left as it is.
    s.afterIdle = [&s] {
        // Looked up again on each tick, because a script can close and reopen the editor in
        // between and a stored pointer would then be stale.
        zirade::EditorIdle* idle = idlePart(s);
        if (!idle) return;
        const zirade::EditorIdle::TickRecord& tick = idle->lastTick();
        IdleSince& since = idleSince();
        for (const char* f : tick.flagsCleared) since.flags.push_back(std::string("cleared ") + f);
        for (const char* f : tick.flagsRaisedAgain) since.flags.push_back(std::string("raised again ") + f);
        if (tick.relayoutRequested) since.flags.push_back("relayout requested");
        for (const auto& [tag, value] : tick.sentToPlug) {
            char sent[64];
            // The tag and value are part of the text, so when the flags are printed "sent 5 0.25"
            // and "sent 5 0.5" both appear, while two equal ones become a single line.
            std::snprintf(sent, sizeof sent, "sent %d %g", tag, double(value));
            since.flags.push_back(sent);
        }
        // The settings of one tick form one entry, such as "macro settings 12=0.5 13=1". Repeats
        // are therefore judged on the whole set: a tick that changes one value of it gives a new
        // line.
        if (!tick.macroSettings.empty()) {
            std::string settings = "macro settings";
            for (const auto& [tag, value] : tick.macroSettings) {
                char one[48];
                std::snprintf(one, sizeof one, " %d=%.4g", tag, double(value));
                settings += one;
            }
            since.flags.push_back(settings);
        }
        since.commands.insert(since.commands.end(), tick.commands.begin(), tick.commands.end());
    };
}

bool printLine(Session& s, const std::vector<std::string>& w, std::string& error) {
    // w[0] is the word `print` itself. Without a second word this is empty, matches no branch and
    // ends in the usage error at the bottom.
    const std::string what = w.size() > 1 ? w[1] : "";
    char line[512];
    // The focus view: its tag, and its table row when it is a cell.
    if (what == "focus" && w.size() == 2) {
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        CView* focus = s.frame->getFocusView();
        auto* control = dynamic_cast<CControl*>(focus);
        int row = -1;
        // Climbs from the focus view itself, so the nearest enclosing row wins. row stays -1 when
        // there is no focus or when the focus lies outside a table.
        for (CView* v = focus; v; v = v->getParentView())
            if (auto* r = dynamic_cast<nTableRow*>(v)) {
                row = r->getRowIndex();
                break;
            }
        std::snprintf(line, sizeof line, "focus: %s tag %ld row %d", focus ? "view" : "none",
                      control ? control->getTag() : -1L, row);
        s.transcript.add(line);
        return true;
    }
    if (what == "edl" && w.size() == 2) {
        s.transcript.add("edl:");
        for (auto& l : s.plug->takeEdl()) s.transcript.add("  " + l);
        return true;
    }
    if (what == "host" && w.size() == 2) {
        s.transcript.add("host:");
        for (auto& l : s.plug->takeHost()) s.transcript.add("  " + l);
        return true;
    }
    if (what == "learn" && w.size() == 2) {
        // The scale-select learn: the learn map's tag, the editor's learn mark
        // (the tag it marks), its pending learn and the active scale's source.
        zirade::EngineEditor* editor = s.plug->engineEditor();
        // Either part may be missing: without an engine editor pending reads 0, and with the
        // editor closed the mark reads -1. The line is printed in both cases.
        const int pending = editor ? editor->scaleSelectLearnMode() : 0;
        const int mark = s.open ? s.editor->getLearningTag() : -1;
        std::snprintf(line, sizeof line, "learn tag %d mark %d pending %d source %d %d",
                      MIDIMap::instance().getLearnTag(), mark, pending, s.plug->getScaleMidiControl(false),
                      s.plug->getScaleMidi(false));
        s.transcript.add(line);
        return true;
    }
    if (what == "scale" && w.size() == 3) {
        // json owns the tree that n points into, so the text is made while json is still in scope.
        // A path that leads nowhere prints "(none)" and isn't an error.
        JsonPtr json(s.plug->getActiveScale()->toJson());
        const JsonNode* n = jsonAt(json.get(), w[2]);
        s.transcript.add("scale " + w[2] + " = " + (n ? jsonText(n) : "(none)"));
        return true;
    }
    if ((what == "tag" || what == "menu") && w.size() == 3) {
        long tag;
        // Has to come before the lock, since it is what makes sure the editor is open and s.frame
        // can be used.
        if (!openEditorTag(s, w[2], tag, error)) return false;
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        CControl* c = controlWithTag(s.frame, tag);
        if (what == "menu") {
            // A tag without a control and a control that isn't a menu both give null here, so they
            // share one error.
            auto* menu = dynamic_cast<COptionMenu*>(c);
            if (!menu) {
                error = "no menu of tag " + w[2];
                return false;
            }
            s.transcript.add("menu " + std::to_string(tag) + " \"" + menuEntries(*menu) + "\"");
            return true;
        }
        // Zeroed first, so the text prints as empty if the editor writes nothing into it.
        char text[256] = {};
        s.editor->getParameterDisplay(int32_t(tag), text, sizeof text, 0, -1);
        // The editor's value and the control's value are printed side by side, so a control that
        // lags behind the editor shows up in the transcript. A tag without a control in this
        // layout still reports the editor's value. Nine significant digits are enough to tell any
        // two different 32-bit floats apart.
        if (c)
            std::snprintf(line, sizeof line, "tag %ld value %.9g control %.9g text \"%s\"", tag,
                          double(s.editor->getParameter(int32_t(tag))), double(c->getValue()), text);
        else
            std::snprintf(line, sizeof line, "tag %ld value %.9g no control text \"%s\"", tag,
                          double(s.editor->getParameter(int32_t(tag))), text);
        s.transcript.add(line);
        return true;
    }
    if (what == "style" && w.size() == 3) {
        long tag;
        if (!openEditorTag(s, w[2], tag, error)) return false;
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        auto* text = dynamic_cast<CTTText*>(controlWithTag(s.frame, tag));
        if (!text) {
            error = "no text control of tag " + w[2];
            return false;
        }
        std::snprintf(line, sizeof line, "style %ld %s split %d number 0x%08X disabled colour 0x%08X", tag,
                      text->isDisabled() ? "disabled" : "enabled", int(text->isSplitNumber()),
                      unsigned(text->getNumberColour()), unsigned(text->getDisabledColour()));
        std::string out = line;
        // Menus extend the same line with their triangle and wheel state; a plain text control
        // ends after the colours.
        if (auto* menu = dynamic_cast<DynamicMenu*>(text)) {
            std::snprintf(line, sizeof line, " triangle %s 0x%08X wheel ", menu->showTriangle ? "on" : "off",
                          unsigned(menu->triangleColour));
            out += line;
            // A negative wheelTag means that the wheel acts on the control's own tag, so that tag
            // is printed. With tag 40, wheelTag -1 prints "wheel 40" and wheelTag 52 prints "wheel
            // 52".
            out += menu->wheelDisabled ? std::string("off") : std::to_string(menu->wheelTag >= 0 ? menu->wheelTag : tag);
        }
        s.transcript.add(out);
        return true;
    }
    if (what == "keys" && w.size() == 2) {
        auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
        // Null for a closed editor, for another kind of editor and for one without a keyboard
        // view, so the one error below covers the three cases.
        zirade::Keyboard* keyboard = ed ? ed->childViews().keyboard : nullptr;
        if (!keyboard) {
            error = "no keyboard";
            return false;
        }
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        std::string out = "keys pressed";
        for (const zirade::Keyboard::Key& k : keyboard->getKeys())
            if (k.pressed) out += " " + std::to_string(k.note);
        s.transcript.add(out);
        return true;
    }
    // The word count isn't checked here, so printMenuTree has to judge the words itself.
    if (what == "menutree") return printMenuTree(s, w, error);
    if (what == "tooltip" && w.size() == 3) {
        long tag;
        if (!tagOf(w[2], tag)) {
            error = "no tag named " + w[2];
            return false;
        }
        auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
        if (!ed) {
            error = "the editor is closed";
            return false;
        }
        const std::optional<std::string> tip = ed->tooltipFor(int(tag));
        // An empty tooltip and no tooltip are kept apart: the first prints as a pair of quotes,
        // the second as none.
        s.transcript.add("tooltip " + std::to_string(tag) + (tip ? " \"" + *tip + "\"" : std::string(" none")));
        return true;
    }
    if (what == "views" && w.size() == 2) {
        // A closed editor isn't refused here; childViewLines gets null and supplies the lines for
        // that case.
        addAll(s, childViewLines(s.open ? s.editor : nullptr));
        return true;
    }
    if ((what == "flags" || what == "commands" || what == "harmonics" || what == "calls") && w.size() == 2)
        return printIdle(s, what, error);
    if (what == "cells" && w.size() == 3) {
        auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
        if (!ed) {
            error = "the editor is closed";
            return false;
        }
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        return printCells(s, *ed, w[2], error);
    }
    if ((what == "layout" || what == "boxes" || what == "columns") && w.size() == 2) {
        auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
        if (!ed) {
            error = "the editor is closed";
            return false;
        }
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        if (what == "layout") printLayout(s, *ed);
        else if (what == "boxes") printBoxes(s, *ed);
        else printColumns(s, *ed);
        return true;
    }
    // Where a point lands in the window (event units), for tests that click
    // the real editor from outside.
    if (what == "point" && w.size() >= 3) {
        if (!s.open) {
            error = "the editor is closed";
            return false;
        }
        CPoint p;
        size_t next = 0;
        {
            // The lock is held only while the point is read, because that needs the view tree.
            std::lock_guard<ViewLock> lock(s.frame->viewLock());
            if (!readPoint(s.frame, w, 2, p, next, error)) return false;
        }
        // next is the first word readPoint didn't use, so anything left over after the point
        // refuses the line.
        if (next != w.size()) {
            error = "print point P";
            return false;
        }
        const CPoint e = toEvent(s.frame, p);
        std::snprintf(line, sizeof line, "point %d %d", int(e.h), int(e.v));
        s.transcript.add(line);
        return true;
    }
    if (what == "window" && w.size() == 2) {
        // Being closed is a valid answer to this question, unlike the prints that need the
        // editor's views, so the line succeeds.
        if (!s.open) {
            s.transcript.add("window closed");
            return true;
        }
        const CRect& r = s.frame->getViewSize();
        std::snprintf(line, sizeof line, "window %dx%d zoom %.3f", s.frame->toDevice(r.getWidth()),
                      s.frame->toDevice(r.getHeight()), double(s.editor->getFreeZoom()));
        s.transcript.add(line);
        return true;
    }
    if (what == "popups" && w.size() == 2) {
        if (!s.input) {
            error = "print popups: only in a window";
            return false;
        }
        s.pump(false);
        s.transcript.add(zdriver::popupState(s.input));
        return true;
    }
    // Also reached by a known word with the wrong number of words, such as `print edl x`, since
    // the branches test both.
    error = "print edl|host|learn|scale JSONPATH|tag T|menu T|menutree T|views|point P|window|layout|boxes|columns|cells L|flags|commands|harmonics|calls|tooltip T|popups";
    return false;
}

std::string menuEntries(const COptionMenu& menu, const std::function<std::string(long)>& valueOf) {
    std::string out;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        if (i) out += '|';
        // A separator is written as a bare "-" and skips the rest of the loop, so it gets no marks
        // and valueOf isn't called for it.
        if (menu.isSeparator(i)) {
            out += '-';
            continue;
        }
        // The marks come in a fixed order: disabled, checked, title, added value, submenu. A
        // disabled and checked entry B with a submenu, for which valueOf gives "=3", prints as
        // "(x)*B=3>".
        if (!menu.isEntryEnabled(i)) out += "(x)";
        if (menu.isCheckEntry(i)) out += '*';
        out += menu.getEntry(i);
        // valueOf is empty by default, and an empty std::function tests as false, so the call is
        // made only when the caller passed one.
        if (valueOf) out += valueOf(i);
        if (menu.getSubMenu(i)) out += '>';
    }
    return out;
}

} // namespace zdriver
