// The status and information lines: the connection status (or the update
// message while the first-start update is due), the clutter box that makes
// room for the MIDI clients' controls, the selected macro's line and the
// scales' modified marks. UI thread (the idle work under the view lock).
#include "tuning-source/editor/PlugEd.h"

#include "Libraries/Editor/EditorGeometry.h"
#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Widgets/NameTexts.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CFrame.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/engine/common/EngineFace.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/ScaleRef.h"
#include "tuning-source/model/TagNumbers.h"
#include "tuning-source/views/ScaleList.h"

#include <cctype>
#include <cstdio>

namespace zirade {

namespace {

constexpr int kHasMidiClients = guiTag("kHasMidiClients");
constexpr int kGUIClutterBox = guiTag("kGUIClutterBox");

// The label has no colour setter; the status line changes its colour while
// it runs, so the member is reached through a derived class's access.
struct LabelColour : CStaticTextLabel {
    static void set(CStaticTextLabel& label, uint32_t colour) { label.*(&LabelColour::colour) = colour; }
};

} // namespace

std::string PlugEd::connectionStatusText(int libraryClients, int midiClients) {
    char text[128];
    std::snprintf(text, sizeof text, "%d SVX CLIENT%s CONNECTED : %d MIDI CLIENT%s CONNECTED", libraryClients,
                  libraryClients == 1 ? "" : "S", midiClients, midiClients == 1 ? "" : "S");
    return text;
}

std::string PlugEd::updatingText(uint64_t nowMs) {
    return "UPDATING PRESETS AND RESOURCES" + std::string(std::size_t((nowMs / 1000) % 4), '.');
}

std::string PlugEd::macroInfoText(int selected, int kind) {
    if (selected < 0) return {};
    static const char* const kKinds[kNumMacroKinds] = {"Bend",          "Switch",           "Randomise",
                                                       "Ref freq bend", "Scale morph",      "Expand/contract",
                                                       "Snap to ratio", "Transpose",        "Priority Adjuster",
                                                       "Ref freq step"};
    const char* name = kind < 0 ? "Bypassed" : kind < kNumMacroKinds ? kKinds[kind] : "";
    char text[96];
    std::snprintf(text, sizeof text, "%s %d : %s", selected >= kNumMacros ? "SCALE" : "GLOBAL",
                  selected % kNumMacros + 1, name);
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

void PlugEd::setStatusColour(uint32_t colour) {
    if (views_.connectionStatusLine) LabelColour::set(*views_.connectionStatusLine, colour);
}

void PlugEd::updateConnectionStatus() {
    nToolTips* line = views_.connectionStatusLine;
    const int state = presetUpdateState().load();
    if (state != 0 && line) {
        const uint64_t now = frame ? frame->getClock().nowMs() : VSTGUI::SteadyClock::instance().nowMs();
        setStatusColour(kUpdatingColour);
        line->setTipText(updatingText(now).c_str());
        forceStatusRefresh_ = true;
    }
    int libraryClients = 0, midiClients = 0;
    if (engine_.readouts().isRegisteredMaster()) {
        libraryClients = binding().getNumSvxClients();
        midiClients = binding().getNumMidiClients();
    }
    if (state == 0 && line &&
        (libraryClients != lastLibraryClients_ || midiClients != lastMidiClients_ || forceStatusRefresh_)) {
        line->setTipText(connectionStatusText(libraryClients, midiClients).c_str());
        setStatusColour(kStatusColour);
        forceStatusRefresh_ = false;
    }
    // The header follows the clients whatever the line shows (an update
    // message, or no line yet), so a later relayout puts it in the same place.
    const bool clientsCame = (midiClients > 0) != (lastMidiClients_ > 0);
    lastLibraryClients_ = libraryClients;
    lastMidiClients_ = midiClients;
    if (clientsCame) placeClutterBox();
}

void PlugEd::tellMissingMidiSystem() {
    // Waits for the strip: with mouse-over help off there is nowhere to say it.
    if (midiSystemToldMissing_ || !toolTipsBar || !tooltipStripShown) return;
    if (!engine_.readouts().gridMidiSystemMissing()) return;
    midiSystemToldMissing_ = true;
    toolTipsBar->setTipText(kNoMidiSystemText);
}

void PlugEd::placeClutterBox() {
    const bool clients = lastMidiClients_ > 0;
    setParameter(kHasMidiClients, clients ? 1.0f : 0.0f);
    const float left = clients ? 490.0f : 524.0f;
    for (int i = findTag(kGUIClutterBox, -1); i != -1; i = findTag(kGUIClutterBox, i))
        if (VSTGUI::CControl* box = getControl(i)) {
            setViewBounds(box, left, 0.0f, left + 434.0f, 33.0f);
            box->setDirty(true);
        }
}

void PlugEd::updateMacroInfoText(int scale) {
    nToolTips* line = views_.macroInfoLine;
    if (!line) return;
    std::string text;
    if (currentMacroExists(scale)) {
        const Macro* macro = currentMacro(scale);
        text = macroInfoText(selectedMacro(), macro->bypass ? -1 : macro->type);
    }
    line->setTipText(text.c_str());
}

void PlugEd::refreshScaleModifiedMarks() {
    // The scale is locked only when its marks or the active scale changed.
    const uint64_t marks = Scale::marksCount();
    ScaleRef scale = activeScale();
    if (marks != activeMarksSeen_ || !scale || activeScaleSeen_.lock() != scale.shared()) {
        activeMarksSeen_ = marks;
        activeScaleSeen_ = scale.shared();
        activeModified_ = false;
        if (scale) {
            auto locked = scale.lock();
            activeModified_ = !locked->hasScaleCache() && (locked->isTuningModified() || locked->isMappingModified());
        }
    }
    const bool modified = activeModified_;
    for (int i = findTag(tags::kScaleName, -1); i != -1; i = findTag(tags::kScaleName, i)) {
        auto* name = dynamic_cast<CNameTTText*>(getControl(i));
        if (!name) continue;
        if (name->modifiedMarker != modified) {
            name->modifiedMarker = modified;
            name->setDirty(true);
        }
    }
    if (views::ScaleList* list = scaleList()) list->refreshModifiedMarks();
}

} // namespace zirade
