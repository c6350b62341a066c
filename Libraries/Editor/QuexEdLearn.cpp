// QuexEd: the MIDI-learn menu of a right-clicked control, the marks of mapped
// controls and the blinking of the controls waiting to learn.
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/iControl.h"
#include "platform/gui/COptionMenu.h"

#include <cstdio>
#include <set>

using namespace VSTGUI;

namespace {
// A control's learn face: its own, or the wrapped view's for a wrapper.
nCanMIDILearn* learnFaceOf(CControl* c) {
    // The control itself is asked first, so a wrapper that can learn on its own keeps its own
    // mark. A wrapper round something that can't learn gives null, and callers skip it.
    if (auto* face = dynamic_cast<nCanMIDILearn*>(c)) return face;
    if (auto* w = dynamic_cast<iControlWrapper*>(c)) return dynamic_cast<nCanMIDILearn*>(w->getControl());
    return nullptr;
}
} // namespace

MIDIMap& QuexEd::midiMap() const { return MIDIMap::instance(); }

long QuexEd::controlModifierClicked(CControl* control, long buttons) {
    if (!frame || !learnMenu || !control) return 0;
    const bool right = (buttons & kRButton) != 0;
    // The comparison needs both bits set: a plain left click or the Apple key alone isn't enough.
    const bool appleLeft = (buttons & (kLButton | kApple)) == (kLButton | kApple);
    if (!right && !appleLeft) return 0;
    // Checked before anything is kept: a tag outside the learnable range never reaches the map.
    const int tag = int(control->getTag());
    if (tag < 0 || tag > k.numParams) return 0;
    if (!dynamic_cast<nCanMIDILearn*>(control)) return 0;
    // Kept because the choice arrives later through valueChanged, which hands learnMenuChosen the
    // entry number but not the control that was clicked.
    learnMenuTag = tag;
    buildLearnMenu(learnMenu, control, learnMenuTag);
    popupMenuAtMouse(learnMenu);
    return 1;
}

// Fills the menu for one of three states and stores which one in learnMenuState. The same entry
// number means different things in each state, so entries and state must change together.
void QuexEd::buildLearnMenu(COptionMenu* menu, CControl* control, int tag) {
    if (!menu || !control) return;
    MIDIMap& map = midiMap();
    // Looks for this very control in the marked list: while another control is learning, this one
    // still gets its ordinary menu.
    bool learningHere = false;
    if (map.isLearning())
        for (CControl* c : learnMarkedControls) learningHere |= c == control;
    menu->removeAllEntry();
    const int cc = map.controllerForTag(tag);
    if (learningHere) {
        learnMenuState = 1;
        menu->addEntry("Cancel MIDI Learn");
    } else if (cc == -1) {
        learnMenuState = 0;
        menu->addEntry("Learn MIDI CC...");
    } else {
        learnMenuState = 2;
        char text[64];
        std::snprintf(text, sizeof text, "Mapped to MIDI CC#%d", cc);
        menu->addEntry(text);
        menu->addSeparator();
        menu->addEntry("Relearn MIDI CC...");
        menu->addEntry("Unlearn MIDI CC");
    }
}

void QuexEd::learnMenuChosen(int entry) {
    MIDIMap& map = midiMap();
    // Marks go out before the list is emptied, since setLearnMark walks that list. A new learn
    // then starts with only its own controls in it.
    if (map.isLearning()) {
        setLearnMark(0);
        learnMarkedControls.clear();
    }
    if (learnMenuTag < 0 || learnMenuTag > k.numParams) return;
    auto startLearn = [&] {
        learningTag = learnMenuTag;
        addLearnableControls(learnMenuTag);
        map.setLearnTag(learnMenuTag);
    };
    switch (learnMenuState) {
    case 0:
        startLearn();
        break;
    case 1:
        learningTag = -1;
        map.setLearnTag(-1);
        // Clearing the blink also took the mark off controls whose tag still has a controller;
        // this puts it back.
        refreshLearnMarks();
        break;
    case 2:
        // The separator counts as an entry: 0 is the "Mapped to" line, 1 the separator, 2 relearn
        // and 3 unlearn.
        if (entry == 2) {
            startLearn();
        } else if (entry == 3) {
            map.unlearn(learnMenuTag);
            refreshLearnMarks();
        }
        break;
    default:
        break;
    }
}

void QuexEd::startEditorLearn(int tag) {
    if (tag < 0) return;
    MIDIMap& map = midiMap();
    if (map.isLearning()) {
        setLearnMark(0);
        learnMarkedControls.clear();
    }
    learningTag = tag;
    addLearnableControls(tag);
    map.setLearnTag(tag);
}

void QuexEd::cancelLearn() {
    MIDIMap& map = midiMap();
    if (map.isLearning()) {
        setLearnMark(0);
        learnMarkedControls.clear();
    }
    learningTag = -1;
    map.setLearnTag(-1);
    refreshLearnMarks();
}

// Several controls may share a tag, and each that can learn is added, so they blink together. The
// tags and controls arrays run in parallel, so one index serves both.
void QuexEd::addLearnableControls(int tag) {
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (tags[i] == tag && learnFaceOf(controls[i])) learnMarkedControls.push_back(controls[i]);
}

void QuexEd::setLearnMark(int on) {
    for (CControl* c : learnMarkedControls) {
        if (nCanMIDILearn* face = learnFaceOf(c)) {
            face->setLearnMark(on);
            c->setDirty(true);
        }
    }
}

// Works the marks out afresh from the map: the mapped tags are gathered once, then each learnable
// control is set on or off by its own tag.
void QuexEd::refreshLearnMarks() {
    MIDIMap& map = midiMap();
    std::set<int> mapped;
    for (int cc = 0; cc < MIDIMap::kNumControllers; ++cc)
        if (const int t = map.getTag(cc); t >= 0) mapped.insert(t);
    for (std::size_t i = 0; i < controls.size(); ++i) {
        nCanMIDILearn* face = learnFaceOf(controls[i]);
        if (!face) continue;
        face->setLearnMark(mapped.count(tags[i]) ? 1 : 0);
        controls[i]->setDirty(true);
    }
}

// Needs regular calls: it makes the blink, and it is also where the editor notices that the map's
// learn tag has gone back to -1.
void QuexEd::learnIdle(uint64_t nowMs) {
    if (learningTag == -1) {
        if (learnMarksRecheck) {
            learnMarksRecheck = false;
            refreshLearnMarks();
        }
        return;
    }
    if (midiMap().getLearnTag() == -1) {
        // Learnt on the audio thread, or cancelled.
        setLearnMark(0);
        learningTag = -1;
        learnMarkedControls.clear();
        refreshLearnMarks();
        // The audio thread gives the learn up just before it stores the
        // mapping: look once more on the next pass.
        learnMarksRecheck = true;
    } else {
        // The mark changes every 500 ms: at 1250 ms the product is 2.5, cut to 2, so off; at 1750
        // ms it is 3.5, cut to 3, so on.
        setLearnMark(int(int64_t(double(nowMs) * 0.002)) & 1);
    }
}

void QuexEd::clearControls() {
    // The list points into the controls that go now.
    learnMarkedControls.clear();
    sliderTooltipFader = nullptr;
    VGEditor::clearControls();
}
