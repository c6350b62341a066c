// A stand-in for everything the macro views reach outside themselves: two
// macro lists of its own (global and the active scale's), and a log of the
// entries, undo groups, parameter changes, learn targets and tag messages
// they send, each as one readable line.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "platform/gui/COptionMenu.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MacroListEDLEntry.h"
#include "tuning-source/editlog/MacroParamEDLEntry.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/views/MacroEntryPort.h"

namespace macrotest {

using namespace zirade;

// Takes at most two doubles, so the format may only hold floating-point conversions. With a single
// conversion the spare argument is ignored, and text beyond 127 characters is cut.
inline std::string format(const char* f, double a = 0, double b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, f, a, b);
    return text;
}

// {1, 4} gives "1,4" and an empty list gives an empty string.
inline std::string join(const std::vector<int32_t>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s;
}

// One line per entry: what the tests compare.
inline std::string describe(const EDLEntry& e) {
    // The entry's class is found by trying the casts in turn. The tests compare the text exactly,
    // so a change of order or spacing here breaks their expected strings.
    if (auto* m = dynamic_cast<const MacroEDLEntry*>(&e)) {
        std::string s = std::string(MacroEDLEntry::kActionNames[m->action]) + " s=" + std::to_string(m->scale) +
                        " m=" + std::to_string(m->macro) + format(" v=%g v2=%g", m->value, m->value2) +
                        " mode=" + std::to_string(m->midiControl) + " u=" + std::to_string(m->update);
        // An index of zero is left out of the line, here and for "at=", so an expected string for
        // destination 0 has no "mod=" part.
        if (m->stepModIndex) s += " mod=" + std::to_string(m->stepModIndex);
        if (m->discreteValIndex) s += " at=" + std::to_string(m->discreteValIndex);
        for (const auto& r : m->ratioMods) s += format(" [%g/%g:", r->amountNum, r->amountDen) + join(r->steps) + "]";
        for (const auto& d : m->discreteRatioMods) {
            int set = 0;
            // A numerator below zero marks a value as unset; only the others are counted.
            for (const Ratio& r : d->values) set += r.num >= 0;
            s += " {" + std::to_string(d->discreteStep) + " set=" + std::to_string(set) + "}";
        }
        return s;
    }
    if (auto* l = dynamic_cast<const MacroListEDLEntry*>(&e)) {
        std::string s = std::string("list ") + MacroListEDLEntry::kActionNames[l->action] +
                        " s=" + std::to_string(l->scale) + " m=" + std::to_string(l->macro) +
                        " type=" + std::to_string(l->newMacroKind) + " u=" + std::to_string(l->update);
        if (!l->indices.empty()) s += " rows=" + join(l->indices);
        std::vector<int32_t> types;
        for (const auto& m : l->macros) types.push_back(m->type);
        if (!types.empty()) s += " macros=" + join(types);
        return s;
    }
    if (auto* p = dynamic_cast<const MacroParamEDLEntry*>(&e))
        return "setting s=" + std::to_string(p->scale) + " m=" + std::to_string(p->macro) +
               " tag=" + std::to_string(p->tag) + format(" v=%g", p->paramValue);
    // A group describes its members by calling this function again and keeps their order, so a
    // test also sees which entry comes first inside one undo step.
    if (auto* g = dynamic_cast<const EDLGroupEntry*>(&e)) {
        std::string s = "group[";
        for (size_t i = 0; i < g->entries.size(); ++i) s += (i ? "; " : "") + describe(*g->entries[i]);
        return s + "]";
    }
    // Other classes still leave a line with their kind number, so an unexpected entry makes a
    // comparison fail instead of going unnoticed.
    return "kind " + std::to_string(e.kind);
}

// Entries as "A|-|*B|~C|D>": * checked, ~ disabled, > a sub-menu.
inline std::string entries(const VSTGUI::COptionMenu* menu) {
    // A null menu gives an empty string. An entry that is both checked and disabled reads "*~"
    // before its title.
    std::string out;
    if (!menu) return out;
    for (long i = 0; i < menu->getNbEntries(); ++i) {
        if (i) out += '|';
        if (menu->isSeparator(i)) {
            out += '-';
            continue;
        }
        if (menu->isCheckEntry(i)) out += '*';
        if (!menu->isEntryEnabled(i)) out += '~';
        out += menu->getEntry(i);
        if (menu->getSubMenu(i)) out += '>';
    }
    return out;
}

// The sub-menu under a title, or null.
inline VSTGUI::COptionMenu* subMenu(const VSTGUI::COptionMenu* menu, const std::string& title) {
    // An entry with the right title but no sub-menu is passed over, and a null menu simply ends
    // the loop at once.
    for (long i = 0; menu && i < menu->getNbEntries(); ++i)
        if (menu->getSubMenu(i) && title == menu->getEntry(i)) return menu->getSubMenu(i);
    return nullptr;
}

// Separators never match but do count, so the result is the menu's own numbering and can be queued
// as an answer for the menu driver. It is -1 if the title is not there.
inline long position(const VSTGUI::COptionMenu* menu, const std::string& title) {
    for (long i = 0; menu && i < menu->getNbEntries(); ++i)
        if (!menu->isSeparator(i) && title == menu->getEntry(i)) return i;
    return -1;
}

// Tests set the public fields to choose what the views are told, and read the log to see what they
// did. The lists belong to the port, and references from add() point into them.
class FakePort : public MacroEntryPort {
public:
    FakePort() : MacroEntryPort(nullptr, nullptr, nullptr) {}

    Macros global{kMacro0};
    Macros inScale{kScaleMacro0};
    std::vector<std::string> log;
    bool groupOpen = false;
    bool scalePage = false;
    bool alt = false;
    int learn = -1;
    int stepCount = 12;
    int selected = -1;
    bool tuningTable = true;
    bool ratios = true;
    double plain = 0.0;                    // every macro parameter's plain value
    std::vector<RatioApproximation> found; // the approximations of any ratio
    Ratio snapped{3.0, 2.0};               // what a snap gives

    // Appends a macro of that type to the global or the scale list.
    Macro& add(int type, bool scale = false) {
        Macros& list = scale ? inScale : global;
        // Inserting at the current count puts the macro last, so the calls to add() in a test give
        // the indexes 0, 1, 2 and so on, separately for each list.
        list.insertNewMacro(list.count(), type);
        return *list.at(list.count() - 1);
    }
    // The log without the selection messages a click sends the editor.
    std::vector<std::string> sent() const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can only match at the very start, which makes this a
        // test for a prefix.
        for (const std::string& s : log)
            if (s.rfind("editor 628=", 0) != 0) out.push_back(s);
        return out;
    }
    // Joins the lines with " | " in the order they were logged, and gives an empty string if
    // nothing was sent, which is what cases without an effect compare with.
    std::string sentText() const {
        std::string s;
        for (const std::string& l : sent()) s += (s.empty() ? "" : " | ") + l;
        return s;
    }

    // The entry is only written down and never applied, so the macro lists stay as the test built
    // them: after a posted delete the destination is still there.
    void push(EDLEntryPtr entry) override { log.push_back(describe(*entry)); }
    bool isUndoGroupOpen() const override { return groupOpen; }
    void beginUndoGroup() override {
        // The state is kept as well as logged, because a view can ask isUndoGroupOpen() before it
        // opens a group of its own.
        groupOpen = true;
        log.push_back("groupStart");
    }
    void endUndoGroup() override {
        groupOpen = false;
        log.push_back("groupEnd");
    }
    void setParameterAutomated(int index, float value) override {
        log.push_back("parameter " + std::to_string(index) + format("=%.4f", value));
    }
    // The same 0 to 127 range is used for every parameter, whatever its index: 63.5 gives 0.5.
    float plainToNormalised(int, float plain) const override { return plain / 127.0f; }
    int learnTarget() const override { return learn; }
    void setLearnTarget(int target) override {
        // Stored as well as logged, so learnTarget() returns the new target from then on.
        learn = target;
        log.push_back("learn " + std::to_string(target));
    }
    void tellEditor(long tag, float value) override {
        log.push_back("editor " + std::to_string(tag) + format("=%g", value));
    }
    bool tellTuningTable(long tag, float value) override {
        // With tuningTable off the message leaves no trace in the log and the caller learns of it
        // only through the false result.
        if (!tuningTable) return false;
        log.push_back("table " + std::to_string(tag) + format("=%g", value));
        return true;
    }
    bool altKeyDown() const override { return alt; }
    bool isOwnJson(const JsonNode* tree) const override {
        // A null tree, a missing name or a name that has no string all count as foreign.
        const JsonNode* name = tree ? jsonGetObjectItem(tree, "plugname") : nullptr;
        return name && name->valueString && std::string(name->valueString) == "Zirade";
    }
    bool showsScaleMacros() const override { return scalePage; }
    int selectedMacro() const override { return selected; }
    // This fixed index is the s=3 in the expected lines for scale macros; global ones have s=-1.
    int activeScaleIndex() const override { return 3; }
    int activeStepCount() const override { return stepCount; }
    double parameterPlain(int) const override { return plain; }
    // Step item k of the active scale: (k + 2)/(k + 1).
    Ratio stepInterval(int item) const override { return Ratio(item + 2, item + 1); }
    bool showsRatios() const override { return ratios; }
    std::vector<RatioApproximation> approximations(const Ratio&) const override { return found; }
    // The reply is the same for every ratio, so the ratio asked about can be checked only through
    // the log line. The method is const in the interface, hence the cast to write to the log.
    bool snap(const Ratio& ratio, Ratio& out) const override {
        const_cast<FakePort*>(this)->log.push_back(format("snap %g/%g", ratio.num, ratio.den));
        out = snapped;
        return true;
    }
    MacroListRef macroList(int scale) const override {
        // Any negative scale means the global list, and every other number gives the one scale
        // list, so the scale index itself is not checked here.
        return MacroListRef(const_cast<Macros*>(scale < 0 ? &global : &inScale));
    }
};

// A drag of "tuningtable" JSON text items.
inline std::string tuningTableItem(const char* steps, const char* plugname = "Zirade") {
    // The steps go into the text as they are and must already be a JSON array, such as "[2,5]".
    // Another plugin name makes an item that isOwnJson() turns down.
    return std::string("{\"plugname\":\"") + plugname + "\",\"tuningtable\":" + steps + "}";
}

} // namespace macrotest
