/*
 * Ties the framework editor to the client's parts: it builds the client's own controls, routes
 * edits and typed text through the bend links, and saves and restores the settings. Opening a
 * window runs through createElement and then relayout, which fills the controls and sets built_;
 * idle work and tooltips wait for that flag, and close clears it. Parameter changes come back
 * through showParameterValue, which also moves the port menu and corrects the method menu. The
 * link flags and the device ID format outlive the window, so each relayout pushes them into the
 * new controls.
 */
#include "midi-client/editor/PlugEd.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Editor/JsonMerge.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/ControlRows.h"
#include "Libraries/Widgets/ValueTextVariants.h"
#include "midi-client/editor/PortSlot.h"
#include "midi-client/editor/PresetMenuExtras.h"
#include "midi-client/editor/SavedSettings.h"
#include "midi-client/editor/TagDispatch.h"
#include "midi-client/editor/TooltipTexts.h"
#include "midi-client/editor/TypedValues.h"
#include "midi-client/plug/GuiTags.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/GuiTypes.h"
#include "platform/midi/MidiPort.h"
#include "platform/os/ModuleFolder.h"
#include "platform/vst3/EmbeddedResources.h"

using namespace VSTGUI;

namespace midiclient {

namespace {

std::unique_ptr<ClientEditor> makePlugEd(Plug& plug) {
    // Every new instance, before its editor: the preference values, the
    // preset folder and, once per release, the folders' update.
    setupPresetFolders(sorvane::module::resourcesFolder());
    return std::make_unique<PlugEd>(plug);
}

// The output ports of the MIDI port layer as the port menu lists them.
class SystemPorts : public MidiPortSource {
public:
    // The port object may be null; the two queries then answer 0 ports and an empty name.
    SystemPorts() : port_(sorvane::midi::makeRtMidiOutPort()) {}
    unsigned int getPortCount() override { return port_ ? port_->portCount() : 0; }
    std::string getPortName(unsigned int index) override { return port_ ? port_->portName(index) : std::string(); }

private:
    std::unique_ptr<sorvane::midi::MidiOutPort> port_;
};

std::unique_ptr<MidiPortSource> makeSystemPorts() { return std::make_unique<SystemPorts>(); }

constexpr int kMethodEntries = 6; // with the separator

} // namespace

// Read when an editor is constructed, so a replacement takes effect only for editors made after
// it.
PortSelector::PortsMaker PlugEd::portsMaker = &makeSystemPorts;

PlugEd::PlugEd(Plug& plug)
    : QuexEd(&plug, kMidiClientEditor), plug_(plug),
      ports_(this, plug.engine().midiOutput(), portsMaker, [&plug] { return plug.trackName(); }) {
    // The resource is embedded in the module: no file is read.
    if (const sorvane::EmbeddedResource* r = sorvane::EmbeddedResources::find("uisettings", "json")) {
        const std::string text(r->text());
        uiSettings_ = jsonParse(text.c_str());
    }
    // From here on uiSettings_ is an object, empty if the resource is absent or is not a JSON
    // object. Loading merges into it and saving copies it, and the destructor deletes it.
    if (jsonKind(uiSettings_) != JsonObject) {
        jsonDelete(uiSettings_);
        uiSettings_ = jsonCreateObject();
    }
}

PlugEd::~PlugEd() {
    // Closed here, while ports_, status_ and panic_ still exist: the base destructor runs after
    // these members are gone.
    close();
    jsonDelete(uiSettings_);
    // The processing object owns this editor; its base must not delete it again.
    if (effect && effect->getEditor() == this) effect->setEditor(nullptr);
}

void PlugEd::install() { Plug::setEditorFactory(&makePlugEd); }

int PlugEd::plainOf(int32_t tag) const { return int(std::lround(plug_.getParameterPlain(tag))); }

// ---------------------------------------------------------------- window

void PlugEd::close() {
    {
        // The menu leaves its slot before the frame deletes the slots, under
        // the lock that the drawing and the idle work hold.
        std::unique_lock<ViewLock> lock;
        // Without a frame the lock stays empty and the pointers are cleared all the same.
        if (frame) lock = std::unique_lock<ViewLock>(frame->viewLock());
        ports_.forgetSlots();
        status_.setLine(nullptr);
        panic_.forget();
        // Stops idleHook and showTooltip until the next relayout.
        built_ = false;
    }
    // The inner scope has released the frame's lock, so it is not held while the base closes the
    // window.
    QuexEd::close();
}

void PlugEd::postBuild() {
    QuexEd::postBuild();
    // After the base call. The frame takes the menu over, and close drops the pointer before the
    // frame goes.
    if (frame) panic_.create(*frame, this);
}

void PlugEd::rebuildPresetMenu(CPresetSubMenu* menu) {
    QuexEd::rebuildPresetMenu(menu);
    if (!menu) return;
    const int method = plainOf(kRetuningMethod);
    appendClientPresetEntries(*menu, method);
    // Counted for the same method as the entries just appended; a count for another method could
    // make the framework take presets for fixed entries or the reverse.
    fixedPresetEntries = trailingPresetEntries(method);
}

CView* PlugEd::createElement(const char* name, const CRect& rect, CControlListener* listener, int tag, CFrame* frm,
                             const CPoint& offset, const CPoint& handleOffset, XmlAttributes attrs) {
    if (name && strcasecmp(name, "ConnectionInfoText") == 0) {
        auto* line = new StatusLine(rect, tag, getFont("Montserrat-Bold"));
        // The frame's view is only borrowed here; close resets the pointer under the view lock
        // before the view is deleted.
        status_.setLine(line);
        return line;
    }
    if (name && strcasecmp(name, "MidiPortSelect") == 0)
        return new MidiPortSelectControl(rect, tag, frm, this, getFont("Montserrat-Bold"),
                                         getAttributeString(attrs, "label"),
                                         float(getAttributeInt(attrs, "colonXPos")));
    CView* view = QuexEd::createElement(name, rect, listener, tag, frm, offset, handleOffset, attrs);
    if (view && tag == kRetuningMethod && name && strcasecmp(name, "ControlMenu") == 0) {
        // The framework cuts a menu to its parameter's steps; this one has one
        // entry more, the separator, which is never chosen.
        auto* row = dynamic_cast<nQuexControlText*>(view);
        // The menu sits inside a row control, so both casts must succeed; otherwise the view is
        // returned as the framework made it.
        if (auto* menu = row ? dynamic_cast<COptionMenu*>(row->getControl()) : nullptr) {
            const char* text = getAttributeString(attrs, "text");
            std::string entries = text ? text : "";
            for (int i = 0; i < kMethodEntries; ++i) {
                // The separator is the two characters backslash and n, not a line break, hence the
                // step of 2 below. For A\nB the cut is at 1, the entry is A and the rest starts at
                // 3.
                const std::size_t cut = entries.find("\\n");
                const std::string entry = entries.substr(0, cut);
                // Entries the framework already made are only skipped over. With five present,
                // just the sixth (i = 5) is added; if the text has run out, it is added empty.
                if (i >= menu->getNbEntries()) menu->addEntry(entry.c_str());
                entries = cut == std::string::npos ? std::string() : entries.substr(cut + 2);
            }
            menu->setEntryEnabled(3, false);
        }
    }
    return view;
}

void PlugEd::relayout() {
    QuexEd::relayout();
    if (!frame) return;
    // Held for the rest of the layout work, as the idle work reads built_ and the same parts under
    // this lock.
    std::lock_guard<ViewLock> lock(frame->viewLock());
    built_ = true;
    VGEditor::setParameter(gui::kPBInLink, links_.inLink ? 1.0f : 0.0f);
    VGEditor::setParameter(gui::kPBOutLink, links_.outLink ? 1.0f : 0.0f);
    updateConnectionStatus(true);
    if (!midiSystemToldMissing_ && !plug_.engine().midiOutput().hasPortObject()) {
        // Once per editor, in the help strip (never a modal alert from the idle).
        midiSystemToldMissing_ = true;
        if (toolTipsBar) {
            toolTipsBar->setTipText(kNoMidiSystemText);
            noticeShown_ = true;
        }
    }
    ports_.findSlots(*this, plainOf(kRetuningMethod));
    // Forced, because the output's stamp may be the same as at the last opening although the
    // system's ports have changed. A request still waiting is not overridden even so.
    ports_.followOutput(true);
    // Setting the same value again is deliberate: a state load changes only the flag, and the new
    // controls have not seen it.
    setDeviceIdHex(deviceIdHex_);
    // findTag continues after the index it is given, so -1 starts the search and a negative answer
    // ends it. Several controls may carry the tag; the first that is a menu is the one set.
    for (int i = findTag(kRetuningMethod, -1); i >= 0; i = findTag(kRetuningMethod, i))
        if (auto* menu = dynamic_cast<COptionMenu*>(getControl(i))) {
            menu->setEntryEnabled(3, false);
            // The separator takes up an entry, so the method number cannot be used as the entry
            // index directly.
            menu->setValue(float(menuEntryOfMethod(plainOf(kRetuningMethod))));
            break;
        }
}

void PlugEd::idleHook() {
    // The window may be closed or not yet laid out, and then the slots and the strip are not there
    // to be written.
    if (!built_ || closed) return;
    updateConnectionStatus(false);
    ports_.followOutput();
}

void PlugEd::updateConnectionStatus(bool force) { status_.update(readLinkState(plug_.getLibraryClient()), force); }

void PlugEd::setDeviceIdHex(bool on) {
    deviceIdHex_ = on;
    // Without a window the flag alone is kept, and the next relayout applies it.
    if (!frame) return;
    for (int i = findTag(kSysexDeviceID1, -1); i >= 0; i = findTag(kSysexDeviceID1, i))
        if (auto* text = dynamic_cast<CTTText*>(getControl(i))) {
            text->setDisplayMode(on ? 1 : 0);
            text->setValue(text->getValue()); // the text is asked for again
            text->setDirty(true);
        }
}

// ---------------------------------------------------------------- values

void PlugEd::getParameterDisplay(int32_t tag, char* text, size_t capacity, int option, int precision) {
    // The editor's own format overrides the caller's option, so the device ID reads the same
    // wherever it is shown.
    if (tag == kSysexDeviceID1) option = deviceIdHex_ ? 1 : 0;
    QuexEd::getParameterDisplay(tag, text, capacity, option, precision);
}

// Typed text takes one of three ways. A refused text changes nothing, a plain number is normalised
// and written as a complete edit here, and anything else is left to the framework's own parser. A
// bend range takes its linked partner along in both of the last two.
void PlugEd::setParameterText(int32_t tag, const char* text, int option) {
    if (!text) return;
    const TypedValue typed = readTypedValue(tag, text, deviceIdHex_);
    if (typed.kind == TypedValue::kRefused) return;
    const bool range = BendLinks::partnerOf(tag) >= 0;
    if (typed.kind == TypedValue::kPlain) {
        const float normalized = plug_.valueToNormalized(tag, float(typed.plain));
        if (range) {
            links_.setLinkedAsEdit(plug_, tag, normalized);
        } else {
            plug_.beginEdit(tag);
            plug_.setParameterAutomated(tag, normalized);
            plug_.endEdit(tag);
        }
        return;
    }
    // Stays -1 for a tag that is no bend range and for a range whose link is off; the framework
    // then handles the text alone.
    const int32_t other = range ? links_.linkedPartner(tag) : -1;
    if (other < 0) {
        QuexEd::setParameterText(tag, text, option);
        return;
    }
    // The partner reads the same text first; both as one change.
    plug_.beginChangeGroup();
    for (int32_t t : {other, tag}) {
        // Each range gets its own gesture inside the group, so begin and end must stay paired per
        // tag and the group must close after both.
        plug_.beginEdit(t);
        QuexEd::setParameterText(t, text, option);
        plug_.endEdit(t);
    }
    plug_.endChangeGroup();
}

void PlugEd::showParameterValue(int32_t tag, float value) {
    // Shows the bank number again when the mode changes. The call names the base class, so it does
    // not pass through the bank branch below.
    if (tag == kSysexMode) QuexEd::showParameterValue(kTuningBankNum, plug_.getParameter(kTuningBankNum));
    if (tag == kTuningBankNum) {
        // The REALTIME switch of the single-note pages shows only while a bank is set.
        const float bank = plug_.normalizedToValue(kTuningBankNum, value);
        VGEditor::setParameter(gui::kGUIShowRealtime, std::lround(bank) != 0 ? 1.0f : 0.0f);
    }
    QuexEd::showParameterValue(tag, value);
    if (tag != kRetuningMethod) return;
    // The client's entries in the preset menu depend on the method, so the menu is marked for
    // rebuilding.
    presetMenuRebuild = true;
    const int method = int(std::lround(plug_.normalizedToValue(kRetuningMethod, value)));
    ports_.followMethod(method);
    // From method 3 on the separator at entry 3 lies in between, so entry and method number
    // differ. This must follow the base call, which would otherwise have the last word on the
    // menu's value.
    if (method >= 3)
        for (int i = findTag(kRetuningMethod, -1); i >= 0; i = findTag(kRetuningMethod, i))
            if (auto* menu = dynamic_cast<COptionMenu*>(getControl(i))) {
                menu->setValue(float(menuEntryOfMethod(method)));
                break;
            }
}

void PlugEd::valueChanged(CControl* control) {
    if (!control) return;
    // Set before the dispatch, so the state counts as changed whichever side handles the control.
    plug_.setStateChanged(true);
    if (!dispatchClientTag(*this, *control)) QuexEd::valueChanged(control);
}

// A snap control has no gesture of its own: the links answer its range's tag, and that is the
// gesture the framework begins.
void PlugEd::beginEdit(long index) { QuexEd::beginEdit(links_.beginEdit(plug_, int32_t(index))); }

void PlugEd::endEdit(long index) {
    const int32_t tag = links_.endEdit(plug_, int32_t(index));
    QuexEd::endEdit(tag);
    // Tests the control's original index, not the mapped tag, because only a snap control has a
    // reference to renew.
    if (BendLinks::snapTarget(int32_t(index)) < 0 || !frame) return;
    // The snap control starts its next gesture from the snapped value.
    for (int i = findTag(int(index), -1); i >= 0; i = findTag(int(index), i))
        if (auto* s = dynamic_cast<nSnappedTTText*>(getControl(i))) s->takeSnapReference();
}

long PlugEd::controlModifierClicked(CControl* control, long buttons) {
    if (!frame || !control) return 0;
    const long tag = control->getTag();
    if (tag == kSysexDeviceID1) {
        // Left click with Shift and Control, but without kApple, switches between decimal and
        // hexadecimal. Other clicks on the device ID answer 0 and do not reach the framework.
        const bool toggle = (buttons & kLButton) && (buttons & kShift) && (buttons & kControl) && !(buttons & kApple);
        if (!toggle) return 0;
        setDeviceIdHex(!deviceIdHex_);
        return 1;
    }
    if (tag == kBypass) return QuexEd::controlModifierClicked(control, buttons);
    return 0;
}

const char* PlugEd::tooltipFor(int tag) const {
    return tooltipText(tag, plainOf(kRetuningMethod), plainOf(kVoiceMode));
}

void PlugEd::showTooltip(int tag, int viewTag) {
    if (!toolTipsBar || !built_) return;
    const char* text = tooltipFor(tag);
    // The control's tag goes first and the view's tag is the fallback. The text is dereferenced,
    // so tooltipFor must give an empty string, not null, when there is none.
    if (!*text) text = tooltipFor(viewTag);
    // A notice stays until a control's own text replaces it.
    if (!*text && noticeShown_) return;
    noticeShown_ = false;
    // The strip is written only when the text differs, so moving within one control does not
    // rewrite it.
    if (std::strcmp(text, toolTipsBar->getTipText()) != 0) toolTipsBar->setTipText(text);
}

// ---------------------------------------------------------------- saved settings

void PlugEd::saveUISettings(JsonNode* root, bool) {
    if (!root) return;
    QuexEd::saveUISettings(root);
    SavedSettings s{links_.inLink, links_.outLink, ports_.portName(), deviceIdHex_};
    writeSavedSettings(jsonGetObjectItem(root, "settings"), s);
    // A duplicate is added, so the saved tree and this editor each keep a tree of their own.
    jsonAddItemToObject(root, "uiprefs", jsonDuplicate(uiSettings_));
}

void PlugEd::loadUISettings(const JsonNode* root, bool) {
    if (!root) return;
    // Starts from the current values, so a field that readSavedSettings leaves untouched keeps its
    // setting.
    SavedSettings s{links_.inLink, links_.outLink, ports_.portName(), deviceIdHex_};
    const bool port = readSavedSettings(jsonGetObjectItem(root, "settings"), s);
    links_.inLink = s.pitchBendInLink;
    links_.outLink = s.pitchBendOutLink;
    deviceIdHex_ = s.deviceIdHex; // the controls follow at the next relayout
    // Requested only when the read reports a port, so a state without one leaves the current
    // output alone.
    if (port) ports_.restorePortName(s.midiOutPortName);
    QuexEd::loadUISettings(root);
    // Merged rather than replaced: uiSettings_ remains the same tree, and a missing or malformed
    // item leaves it as it is.
    if (const JsonNode* prefs = jsonGetObjectItem(root, "uiprefs"); jsonKind(prefs) == JsonObject)
        jsonMergeObject(prefs, uiSettings_);
}

} // namespace midiclient
