/*
 * Carries out script lines that act on the editor's menus and writes what came of popups and
 * clicks to the session's transcript. A line goes through isMenuLine and then menuLine, which
 * settles the preference and engine lines first, as they need no editor. The other lines require
 * an open PlugEd and run under the frame's view lock: build looks its handler up in a table of
 * lambdas, while popup and modclick first resolve a tag. printMenuTree takes the same lock and
 * walks a menu recursively.
 */
#include "tools/editor-snapshot/DriverMenuLines.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include "Libraries/Editor/PresetFolders.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "platform/gui/CControl.h"
#include "tools/editor-snapshot/DriverPoints.h"
#include "tools/editor-snapshot/DriverPrint.h"
#include "tools/editor-snapshot/DriverSession.h"
#include "tools/script-input/ScriptWords.h"
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/menus/EditorMenus.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/TagNumbers.h"

using namespace VSTGUI;

namespace zdriver {

namespace {

// Carries a tag and a listener for a click on a tag that no control in the frame has. It is not
// added to a frame, so its size is nominal and draw has nothing to do.
class StandIn : public CControl {
public:
    StandIn(CControlListener* l, long tag) : CControl(CRect(0, 0, 1, 1), l, tag) {}
    void draw(CDrawContext*) override {}
};

// Null both when the editor is closed and when it is of another class; the callers report either
// case as a closed editor.
zirade::PlugEd* plugEd(Session& s) { return s.open ? dynamic_cast<zirade::PlugEd*>(s.editor) : nullptr; }

// The whole word must be a number, so "12a" and an empty word fail. Base 0 lets the prefix choose
// the base: "0x10" is 16 and "010" is 8. out is written even on failure.
bool integer(const std::string& text, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 0);
    return !text.empty() && !*end;
}

// A menu's entries as the menu driver records them, a disabled entry marked
// "(x)", and the value an entry keeps in braces: an index, a ratio or a path.
std::string entries(const Session& s, const COptionMenu& menu) {
    // Null for a menu that is not a MenuValues; its entries then print without braces.
    const zirade::MenuValues* values = dynamic_cast<const zirade::MenuValues*>(&menu);
    return menuEntries(menu, [&](long i) -> std::string {
        const zirade::MenuEntryValue* v = values ? values->entryValue(i) : nullptr;
        if (!v) return {};
        // The order matters: a path wins over the numbers, and a zero denominator marks an entry
        // that holds an index. What is left is a ratio, so num 3 with den 2 prints as {3/2}.
        if (!v->path.empty()) return "{" + transcriptText(s, v->path) + "}";
        if (v->den == 0) return "{" + std::to_string(v->index) + "}";
        char text[64];
        std::snprintf(text, sizeof text, "{%g/%g}", v->num, v->den);
        return text;
    });
}

// Prints a menu before its sub-menus, two spaces per level, so a sub-menu of a sub-menu starts
// after four spaces.
void addTree(Session& s, const COptionMenu& menu, int depth) {
    s.transcript.add(std::string(std::size_t(depth) * 2, ' ') + "menu " + std::to_string(menu.getTag()) + " \"" +
                     entries(s, menu) + "\"");
    for (long i = 0; i < menu.getNbEntries(); ++i)
        if (const COptionMenu* sub = menu.getSubMenu(i)) addTree(s, *sub, depth + 1);
}

using Builder = std::function<bool(zirade::EditorMenus&, const std::vector<std::string>&, std::string&)>;

// build NAME ...: the dispatch's calls of the builders.
const std::map<std::string, Builder>& builders() {
    using zirade::guiTag;
    // Built once, on the first call. Each handler gets the whole line, so its own arguments start
    // at w[2], and one that returns false must have set the error text.
    static const std::map<std::string, Builder> table{
        {"table", [](zirade::EditorMenus& m, const std::vector<std::string>&, std::string&) {
             m.buildTableMenu(-1);
             return true;
         }},
        {"mapping", [](zirade::EditorMenus& m, const std::vector<std::string>&, std::string&) {
             m.buildMappingFileMenu(m.staticMenu(guiTag("kKeyboardFileMenu")), guiTag("kKeyboardFileMenuSub"), true);
             return true;
         }},
        {"macrofile", [](zirade::EditorMenus& m, const std::vector<std::string>&, std::string&) {
             m.buildMacroFileMenu();
             return true;
         }},
        {"refscale", [](zirade::EditorMenus& m, const std::vector<std::string>& w, std::string& e) {
             if (w.size() != 3 || (w[2] != "morph" && w[2] != "nomorph")) {
                 e = "build refscale morph|nomorph";
                 return false;
             }
             m.buildScaleChoiceMenu(m.staticMenu(guiTag("kRefScale")), true, false, w[2] == "morph", false,
                                    m.refScaleMenuIndex());
             return true;
         }},
        {"graphscale", [](zirade::EditorMenus& m, const std::vector<std::string>&, std::string&) {
             // The graph menu's snap and scale sections, after its static entries.
             m.addScaleMenuSection(m.staticMenu(guiTag("kGraphMenu")), -1);
             return true;
         }},
        {"randomsteps", [](zirade::EditorMenus& m, const std::vector<std::string>&, std::string&) {
             m.buildRandomStepsMenu(-1);
             return true;
         }},
        {"trigger", [](zirade::EditorMenus& m, const std::vector<std::string>& w, std::string& e) {
             long type = 0, value = 0;
             // The word count is tested first because the later terms read up to w[4].
             if (w.size() != 5 || (w[2] != "regen" && w[2] != "drift") || !integer(w[3], type) ||
                 !integer(w[4], value)) {
                 e = "build trigger regen|drift TYPE VALUE";
                 return false;
             }
             // Both cases use the same builder; what differs is the set of tags for the menu, its
             // MIDI sub-menu and the trigger itself.
             if (w[2] == "regen")
                 m.buildTriggerMenu(m.staticMenu(guiTag("kMacroRandomRegenTriggerMenu")), -1,
                                    guiTag("kMacroRandomRegenMidiMenu"), guiTag("kMacroRandomRegenTrigger"), int(type),
                                    int(value));
             else
                 m.buildTriggerMenu(m.staticMenu(guiTag("kMacroTransposeResetDriftTrigMenu")), -1,
                                    guiTag("kMacroTransposeResetDriftMidiMenu"),
                                    guiTag("kMacroTransposeResetDriftTrig"), int(type), int(value));
             return true;
         }},
        {"scalemidi", [](zirade::EditorMenus& m, const std::vector<std::string>& w, std::string&) {
             // The scale list menu's "MIDI" / "Active scale select".
             COptionMenu* list = m.staticMenu(guiTag("kScaleListMenu"));
             // Each step down may find no menu; the null is then handed to the builder as it is.
             COptionMenu* midi = list ? list->getSubMenu(0) : nullptr;
             m.buildScaleMidiMenu(midi ? midi->getSubMenu(0) : nullptr, w.size() == 3 && w[2] == "morph");
             return true;
         }},
        {"approx", [](zirade::EditorMenus& m, const std::vector<std::string>& w, std::string& e) {
             // atof gives 0 for a word that is no number, so the test for positive values below
             // also turns such words away. A fifth word sets the period flag by being there; its
             // text is not compared.
             const double num = w.size() >= 4 ? std::atof(w[2].c_str()) : 0, den = w.size() >= 4 ? std::atof(w[3].c_str()) : 0;
             if (w.size() < 4 || w.size() > 5 || num <= 0 || den <= 0) {
                 e = "build approx NUM DEN [period]";
                 return false;
             }
             m.addBestApproximationsMenu(zirade::Ratio(num, den), w.size() == 5);
             return true;
         }},
    };
    return table;
}

} // namespace

// Keep this list in step with menuLine. Its last section handles modclick without testing the op,
// so an op added here needs a branch of its own before that.
bool isMenuLine(const std::string& op) {
    return op == "popup" || op == "build" || op == "modclick" || op == "scalemidi" || op == "presetfolder";
}

// Expects at least one word. Returns false with a usage text or a reason in error.
bool menuLine(Session& s, const std::vector<std::string>& w, std::string& error) {
    const std::string& op = w[0];
    if (op == "presetfolder") {
        if (w.size() != 2) {
            error = "presetfolder DIR";
            return false;
        }
        writeRegistryValue(productPreferenceKey("Sorvane Zirade"), "PresetFolder", w[1].c_str());
        resetPresetFolderForTests();
        return true;
    }
    // Goes straight to the engine, so it works with the editor closed. For example, "scalemidi 16
    // 0x24 1 morph" passes control 16, MIDI 36 and step 1 with the morph flag on.
    if (op == "scalemidi") {
        long control = 0, midi = 0, step = 0;
        if (w.size() < 4 || w.size() > 5 || !integer(w[1], control) || !integer(w[2], midi) || !integer(w[3], step)) {
            error = "scalemidi CONTROL MIDI STEP [morph]";
            return false;
        }
        s.plug->setScaleSelectMidi(w.size() == 5 && w[4] == "morph", int(control), int(midi), int(step));
        return true;
    }
    zirade::PlugEd* ed = plugEd(s);
    if (!ed) {
        error = "the editor is closed";
        return false;
    }
    // Held until the function returns, so building, popping up and clicking all happen under it.
    std::lock_guard<ViewLock> lock(s.frame->viewLock());
    if (op == "build") {
        // A line without a name takes the end iterator and so shares the error for an unknown
        // name. Comparing iterators from separate builders() calls works because they all refer to
        // the one static map.
        const auto it = w.size() >= 2 ? builders().find(w[1]) : builders().end();
        if (it == builders().end()) {
            error = "build table|graphscale|mapping|macrofile|refscale|randomsteps|trigger|scalemidi|approx ...";
            return false;
        }
        return it->second(ed->menus(), w, error);
    }
    long tag = 0;
    // The size test guards w[1], and the message again tells a missing word from an unknown name.
    if (w.size() < 2 || !tagOf(w[1], tag)) {
        error = w.size() < 2 ? op + " T" : "no tag named " + w[1];
        return false;
    }
    if (op == "popup") {
        COptionMenu* menu = ed->menus().staticMenu(int(tag));
        if (!menu || w.size() != 2) {
            error = "popup T: T names a static menu";
            return false;
        }
        // The choice is read straight after the call, so the popup must have finished by then. The
        // chosen entry may sit in a sub-menu, so the tag printed need not be the T of the line.
        ed->popupMenuAtMouse(menu);
        long value = -1;
        const COptionMenu* chosen = menu->getLastItemMenu(value);
        s.transcript.add(chosen ? "chose " + std::to_string(chosen->getTag()) + " " + std::to_string(value)
                                : std::string("chose nothing"));
        return true;
    }
    // modclick T [right] [mods]: the click's buttons as the control reports them.
    bool ok = true;
    // Reading starts at index 2, after the op and the tag.
    const long buttons = scriptinput::modifiers(w, 2, kLButton, ok);
    if (!ok) {
        error = "modclick T [right] [mods]";
        return false;
    }
    CControl* c = controlWithTag(s.frame, tag);
    CControl* standIn = c ? nullptr : new StandIn(ed, tag);
    const long result = ed->controlModifierClicked(c ? c : standIn, buttons);
    // Gives up the reference that new created, once the click is done with it. A control found in
    // the frame belongs to the frame and is not released here.
    if (standIn) standIn->forget();
    s.transcript.add("= " + std::to_string(result) + " target " + std::to_string(ed->menus().snapTargetTag()));
    return true;
}

// The tag is w[2], since "print" and "menutree" come before it.
bool printMenuTree(Session& s, const std::vector<std::string>& w, std::string& error) {
    long tag = 0;
    if (w.size() != 3 || !tagOf(w[2], tag)) {
        error = "print menutree T";
        return false;
    }
    zirade::PlugEd* ed = plugEd(s);
    if (!ed) {
        error = "the editor is closed";
        return false;
    }
    std::lock_guard<ViewLock> lock(s.frame->viewLock());
    const COptionMenu* menu = ed->menus().staticMenu(int(tag));
    // The editor's static menus come first, then the controls in the frame. A control that is not
    // an option menu casts to null and is reported as no menu.
    if (!menu) menu = dynamic_cast<COptionMenu*>(controlWithTag(s.frame, tag));
    if (!menu) {
        error = "no menu of tag " + w[2];
        return false;
    }
    addTree(s, *menu, 0);
    return true;
}

} // namespace zdriver
