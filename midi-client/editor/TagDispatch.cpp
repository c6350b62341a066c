/*
 * Routes a control's change to the handler that its tag selects in kHandlers, and tells the caller
 * whether one was found. Plain parameters go to the plug as automated normalised values, bend
 * ranges go through the editor's links, and the port, panic and preset menus go to their own
 * helpers. A handled tag answers true, so the preset menu's handler itself passes on to the
 * framework what the framework still has to see.
 */
#include "midi-client/editor/TagDispatch.h"

#include <cmath>

#include "midi-client/editor/BendSnap.h"
#include "midi-client/editor/PanicMenu.h"
#include "midi-client/editor/PresetMenuExtras.h"
#include "midi-client/editor/SysexExport.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "platform/gui/CFrame.h"
#include "midi-client/editor/PlugEd.h"
#include "midi-client/plug/GuiTags.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CControl.h"

namespace midiclient {

namespace {

constexpr int kSeparatorEntry = 3;

// A control's value as the parameter's normalised value: whole-step
// controls carry the plain value.
float normalizedOf(Plug& plug, int tag, float value) {
    return plug.getParameterLaw(tag) == 4 ? plug.valueToNormalized(tag, value) : value;
}

void retuningMethod(PlugEd& ed, VSTGUI::CControl& c) {
    const int method = methodOfMenuEntry(int(std::lround(c.getValue())));
    if (method < 0) return; // the separator is no method
    ed.clientPlug().setParameterAutomated(kRetuningMethod,
                                          ed.clientPlug().valueToNormalized(kRetuningMethod, float(method)));
}

void linkedRange(PlugEd& ed, VSTGUI::CControl& c) {
    const int tag = int(c.getTag());
    // Goes through the editor's links, which hold the inLink and outLink flags, where direct()
    // sets the parameter itself.
    ed.links().setLinked(ed.clientPlug(), tag, normalizedOf(ed.clientPlug(), tag, c.getValue()));
}

void direct(PlugEd& ed, VSTGUI::CControl& c) {
    const int tag = int(c.getTag());
    ed.clientPlug().setParameterAutomated(tag, normalizedOf(ed.clientPlug(), tag, c.getValue()));
}

// Switching a link only stores the flag; no range is set here.
void inLink(PlugEd& ed, VSTGUI::CControl& c) { ed.links().inLink = c.getValue() != 0.0f; }
void outLink(PlugEd& ed, VSTGUI::CControl& c) { ed.links().outLink = c.getValue() != 0.0f; }

// The snap control's value is read as a normalised value of the range it belongs to and turned
// into semitones for the search. When snapBendRange() finds nothing, the range is left as it is.
void snap(PlugEd& ed, VSTGUI::CControl& c) {
    Plug& plug = ed.clientPlug();
    const int target = BendLinks::snapTarget(int(c.getTag()));
    const double semitones = plug.normalizedToValue(target, c.getValue());
    const LibraryTuningQueries tuning(plug.getLibraryClient());
    if (const std::optional<double> snapped = snapBendRange(semitones, tuning))
        ed.links().setLinked(plug, target, plug.valueToNormalized(target, float(*snapped)));
}

void midiOut(PlugEd& ed, VSTGUI::CControl& c) { ed.ports().entryChosen(int(std::lround(c.getValue()))); }

void panicButton(PlugEd& ed, VSTGUI::CControl& c) { ed.panic().buttonPressed(ed, c.getValue()); }
void panicEntry(PlugEd& ed, VSTGUI::CControl& c) { PanicMenu::choose(ed.clientPlug(), int(std::lround(c.getValue()))); }

// The client's trailing entries; presets and the framework's entries go on
// to the framework (also after the manual, as the framework expects).
void presetMenu(PlugEd& ed, VSTGUI::CControl& c) {
    const int trailing = trailingPresetEntries(ed.plainOf(kRetuningMethod));
    // The count depends on the method, 8 for MTS Sysex and 6 otherwise, so it is refreshed before
    // the choice can reach the framework below.
    ed.setTrailingPresetEntries(trailing);
    auto* menu = dynamic_cast<CPresetSubMenu*>(&c);
    // Only an index of the editor's main preset menu can be counted from that menu's end; any
    // other control with this tag gets -1 and goes on to the framework.
    const int entry = menu && menu == ed.getPresetMenu()
                          ? trailingEntryOf(menu->getNbEntries(), trailing, int(std::lround(c.getValue())))
                          : -1;
    if (entry == kExportSysexEntry) {
        exportSysex(ed.clientPlug(), ed.getFrame());
        // The export ends here, while the manual entry falls through to the framework call.
        return;
    }
    if (entry == kReadManualEntry && ed.getFrame()) {
        VSTGUI::CFrame* frame = ed.getFrame();
        openClientManual(ed.getProductName(), [frame](const std::string& path) { return frame->showHelpTopic(path.c_str()); });
    }
    ed.frameworkValueChanged(&c);
}

struct Handler {
    int tag;
    void (*handle)(PlugEd&, VSTGUI::CControl&);
};

// The first row with a matching tag wins, so a second row for the same tag would have no effect. A
// new client control needs a row here, or its tag is left to the framework.
constexpr Handler kHandlers[] = {
    {kRetuningMethod, retuningMethod},
    {kPBUpRange, linkedRange},
    {kPBDownRange, linkedRange},
    {kInstPBUpRange, linkedRange},
    {kInstPBDownRange, linkedRange},
    {kChanLo, direct},
    {kChanHi, direct},
    {kSysexDeviceID1, direct},
    {kTuningBankNum, direct},
    {kTuningProgNum, direct},
    {kSingleLimit, direct},
    {kMPEVoices, direct},
    {gui::kPBInLink, inLink},
    {gui::kPBOutLink, outLink},
    {gui::kPBUpRangeSnap, snap},
    {gui::kPBDownRangeSnap, snap},
    {gui::kMidiOut, midiOut},
    {gui::kGUIPanicMenu, panicButton},
    {gui::kPanicMenu, panicEntry},
    {gui::kGUIPresetMenu, presetMenu},
};

} // namespace

int methodOfMenuEntry(int entry) {
    if (entry == kSeparatorEntry) return -1;
    // With the separator at 3, entries 0 to 2 are methods 0 to 2, entry 4 is method 3 and entry 5
    // is method 4.
    return entry > kSeparatorEntry ? entry - 1 : entry;
}

// The inverse of methodOfMenuEntry(): method 2 stays at entry 2 and method 3 moves to entry 4, so
// no method lands on the separator.
int menuEntryOfMethod(int method) { return method >= kSeparatorEntry ? method + 1 : method; }

bool dispatchClientTag(PlugEd& editor, VSTGUI::CControl& control) {
    const int tag = int(control.getTag());
    for (const Handler& h : kHandlers)
        if (h.tag == tag) {
            h.handle(editor, control);
            return true;
        }
    return false;
}

} // namespace midiclient
