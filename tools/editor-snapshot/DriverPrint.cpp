#include "tools/editor-snapshot/DriverPrint.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "Libraries/Framework/JsonNode.h"
#include "platform/gui/COptionMenu.h"
#include "tools/editor-snapshot/DriverMenuLines.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/editor-snapshot/DriverViews.h"
#include "tuning-source/editor/EditorIdle.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/views/ViewLogDump.h"

using namespace VSTGUI;

namespace zdriver {

namespace {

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
    while (n && start < path.size()) {
        size_t dot = path.find('.', start);
        if (dot == std::string::npos) dot = path.size();
        const std::string key = path.substr(start, dot - start);
        start = dot + 1;
        if (key.empty()) continue;
        if (jsonKind(n) == JsonArray) {
            char* end = nullptr;
            const long i = std::strtol(key.c_str(), &end, 10);
            if (*end || i < 0 || i >= jsonGetArraySize(n)) return nullptr;
            n = jsonGetArrayItem(n, int(i));
        } else {
            n = jsonGetObjectItem(n, key.c_str());
        }
    }
    return n;
}

// The popup's entries as the menu driver records them ("A|-|*B|C>"), a
// disabled entry marked "(x)".
std::string menuEntries(const COptionMenu& menu) {
    std::string out;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        if (i) out += '|';
        if (menu.isSeparator(i)) {
            out += '-';
            continue;
        }
        if (!menu.isEntryEnabled(i)) out += "(x)";
        if (menu.isCheckEntry(i)) out += '*';
        out += menu.getEntry(i);
        if (menu.getSubMenu(i)) out += '>';
    }
    return out;
}

void addAll(Session& s, const std::vector<std::string>& lines) {
    for (auto& l : lines) s.transcript.add(l);
}

zirade::EditorIdle* idlePart(Session& s) {
    auto* ed = s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr;
    return ed ? &ed->idlePart() : nullptr;
}

// What the idle ticks did since the last print of it: an entry's drain may
// take more than one tick when the work it starts pushes entries of its own,
// and how many is the edit log's timing, so only the work is shown.
struct IdleSince {
    std::vector<std::string> flags;
    std::vector<zirade::RefreshCommand> commands;
};
IdleSince& idleSince() {
    static IdleSince since;
    return since;
}

// The idle part's record of its last tick, the harmonic records, and the
// calls the views took since the last `print calls`.
bool printIdle(Session& s, const std::string& what, std::string& error) {
    zirade::EditorIdle* idle = idlePart(s);
    if (!idle) {
        error = "the editor is closed";
        return false;
    }
    char line[256];
    IdleSince& since = idleSince();
    if (what == "flags") {
        s.transcript.add("flags:");
        for (const std::string& f : since.flags) s.transcript.add("  " + f);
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
            std::snprintf(line, sizeof line, "  %s %d step %d %g/%g", h.kind ? "sub" : "harm", h.index + 1, h.step,
                          h.num, h.den);
            s.transcript.add(line);
        }
    } else {
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        s.transcript.add("calls:");
        const std::string dump = zirade::dumpViewLogs(s.frame, true);
        size_t start = 0;
        while (start < dump.size()) {
            size_t end = dump.find('\n', start);
            if (end == std::string::npos) end = dump.size();
            const std::string l = dump.substr(start, end - start);
            start = end + 1;
            if (!l.empty() && l.back() != ':') s.transcript.add("  " + l);
        }
    }
    return true;
}

} // namespace

void watchIdleTicks(Session& s) {
    s.afterIdle = [&s] {
        zirade::EditorIdle* idle = idlePart(s);
        if (!idle) return;
        const zirade::EditorIdle::TickRecord& tick = idle->lastTick();
        IdleSince& since = idleSince();
        for (const char* f : tick.flagsCleared) since.flags.push_back(std::string("cleared ") + f);
        for (const char* f : tick.flagsRaisedAgain) since.flags.push_back(std::string("raised again ") + f);
        if (tick.relayoutRequested) since.flags.push_back("relayout requested");
        for (const auto& [tag, value] : tick.sentToPlug) {
            char sent[64];
            std::snprintf(sent, sizeof sent, "sent %d %g", tag, double(value));
            since.flags.push_back(sent);
        }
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
    const std::string what = w.size() > 1 ? w[1] : "";
    char line[512];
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
    if (what == "scale" && w.size() == 3) {
        JsonPtr json(s.plug->getActiveScale()->toJson());
        const JsonNode* n = jsonAt(json.get(), w[2]);
        s.transcript.add("scale " + w[2] + " = " + (n ? jsonText(n) : "(none)"));
        return true;
    }
    if ((what == "tag" || what == "menu") && w.size() == 3) {
        long tag;
        if (!tagOf(w[2], tag)) {
            error = "no tag named " + w[2];
            return false;
        }
        if (!s.open) {
            error = "the editor is closed";
            return false;
        }
        std::lock_guard<ViewLock> lock(s.frame->viewLock());
        CControl* c = controlWithTag(s.frame, tag);
        if (what == "menu") {
            auto* menu = dynamic_cast<COptionMenu*>(c);
            if (!menu) {
                error = "no menu of tag " + w[2];
                return false;
            }
            s.transcript.add("menu " + std::to_string(tag) + " \"" + menuEntries(*menu) + "\"");
            return true;
        }
        char text[256] = {};
        s.editor->getParameterDisplay(int32_t(tag), text, sizeof text, 0, -1);
        if (c)
            std::snprintf(line, sizeof line, "tag %ld value %.4f control %.4f text \"%s\"", tag,
                          double(s.editor->getParameter(int32_t(tag))), double(c->getValue()), text);
        else
            std::snprintf(line, sizeof line, "tag %ld value %.4f no control text \"%s\"", tag,
                          double(s.editor->getParameter(int32_t(tag))), text);
        s.transcript.add(line);
        return true;
    }
    if (what == "menutree") return printMenuTree(s, w, error);
    if (what == "views" && w.size() == 2) {
        addAll(s, childViewLines(s.open ? s.editor : nullptr));
        return true;
    }
    if ((what == "flags" || what == "commands" || what == "harmonics" || what == "calls") && w.size() == 2)
        return printIdle(s, what, error);
    if (what == "window" && w.size() == 2) {
        if (!s.open) {
            s.transcript.add("window closed");
            return true;
        }
        const CRect& r = s.frame->getViewSize();
        std::snprintf(line, sizeof line, "window %dx%d zoom %.3f", int(r.getWidth()), int(r.getHeight()),
                      double(s.editor->getFreeZoom()));
        s.transcript.add(line);
        return true;
    }
    error = "print edl|host|scale JSONPATH|tag T|menu T|menutree T|views|window|flags|commands|harmonics|calls";
    return false;
}

} // namespace zdriver
