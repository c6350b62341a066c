/*
 * Keeps one port menu, moves it between two slots of the window and keeps its choice in step with
 * the MIDI output. A choice by the user or a loaded state stores the name and sends a request to
 * the output; followOutput later reads back what the output really took and corrects menu and
 * name. The menu belongs to the selector and outlives the window, so forgetSlots must detach it
 * before the slots are deleted. The name is shared between threads and is accessed under
 * nameMutex_.
 */
#include "midi-client/editor/PortSelector.h"

#include <exception>
#include <vector>

#include "Libraries/Editor/VGEditor.h"
#include "Libraries/TrueType/FontCache.h"
#include "Libraries/Utils/DebugLog.h"
#include "Libraries/Widgets/MidiPortSelectMenu.h"
#include "Libraries/Widgets/iControl.h"
#include "midi-client/editor/OwnTrackPort.h"
#include "midi-client/editor/PortSlot.h"
#include "midi-client/engine/MidiOutput.h"
#include "midi-client/plug/GuiTags.h"
#include "platform/midi/PortNameMatch.h"

namespace midiclient {

namespace {

// Several controls may share the tag, so the search goes on until a wrapper holding a port slot
// turns up; null if there is none.
MidiPortSelectControl* slotOf(VGEditor& editor, int tag) {
    for (int i = editor.findTag(tag, -1); i >= 0; i = editor.findTag(tag, i))
        if (auto* w = dynamic_cast<iControlWrapper*>(editor.getControl(i)))
            if (auto* slot = dynamic_cast<MidiPortSelectControl*>(w->getControl())) return slot;
    return nullptr;
}

void move(MidiPortSelectControl* from, MidiPortSelectControl* to, VSTGUI::CView* control) {
    if (!to || to->attachedControl() == control) return;
    // Detached before it is attached, so the menu does not sit in two slots at once. With no
    // target slot it stays where it is.
    if (from && from->attachedControl() == control) from->detach();
    to->attach(control);
}

} // namespace

// Delays making the real source until the first count or name request, so building the selector
// does not touch the MIDI system.
class PortSelector::LazyPorts : public MidiPortSource {
public:
    LazyPorts(PortsMaker maker, std::function<std::string()> ownTrack)
        : maker_(std::move(maker)), ownTrack_(std::move(ownTrack)) {}
    // The listing leaves out the input of the client's own track: the count
    // reads the names once, and the names are asked by listed index.
    unsigned int getPortCount() override {
        listed_.clear();
        MidiPortSource* p = ports();
        if (!p) return 0;
        const unsigned int count = p->getPortCount();
        const std::string track = ownTrack_ ? ownTrack_() : std::string();
        for (unsigned int i = 0; i < count; ++i) {
            if (!track.empty()) {
                std::string name;
                try {
                    // A port whose name cannot be read keeps an empty name, matches no track and
                    // so stays listed.
                    name = p->getPortName(i);
                } catch (...) {
                }
                if (isOwnTrackInput(name, track)) continue;
            }
            // Maps menu order to system order: with ports 0, 1 and 2 and port 1 left out, this
            // holds 0 and 2, and listed index 1 asks for system port 2. A name asked before the
            // first count is therefore empty.
            listed_.push_back(i);
        }
        return static_cast<unsigned int>(listed_.size());
    }
    std::string getPortName(unsigned int index) override {
        MidiPortSource* p = ports();
        return p && index < listed_.size() ? p->getPortName(listed_[index]) : std::string();
    }

private:
    MidiPortSource* ports() {
        if (!tried_) {
            tried_ = true; // one attempt: a missing MIDI system stays missing
            try {
                if (maker_) real_ = maker_();
            } catch (const std::exception& e) {
                debugLog("MIDI output ports unavailable: %s", e.what());
            }
        }
        return real_.get();
    }
    PortsMaker maker_;
    std::function<std::string()> ownTrack_;
    std::vector<unsigned int> listed_; // system indices of the listed ports
    std::unique_ptr<MidiPortSource> real_;
    bool tried_ = false;
};

PortSelector::PortSelector(VSTGUI::CControlListener* listener, MidiOutput& output, PortsMaker ports,
                           std::function<std::string()> ownTrack)
    : output_(output), ports_(std::make_unique<LazyPorts>(std::move(ports), std::move(ownTrack))) {
    // The menu gets a plain pointer to ports_ and a callback into this object, so neither may go
    // before the menu is released.
    menu_ = new MidiPortSelectMenu(VSTGUI::CRect(0, 0, 0, 0), listener, gui::kMidiOut, getFont("Montserrat-Bold"),
                                   ports_.get(), [this] { return portName(); }, kHost);
}

PortSelector::~PortSelector() {
    // Detached first, while the menu is sure to be alive; then the selector gives up its own
    // reference, before ports_ is destroyed.
    forgetSlots();
    menu_->forget();
}

void PortSelector::findSlots(VGEditor& editor, int method) {
    sysexSlot_ = slotOf(editor, gui::kGUIMidiOut);
    waldorfSlot_ = slotOf(editor, gui::kGUIWaldorfMidiOut);
    // followMethod ignores methods other than 1 and 4, so these are mapped to 1 here; method 2,
    // for example, starts in the sysex slot.
    followMethod(method == 4 ? 4 : 1);
}

void PortSelector::forgetSlots() {
    // A slot is emptied only if it holds this menu.
    if (sysexSlot_ && sysexSlot_->attachedControl() == menu_) sysexSlot_->detach();
    if (waldorfSlot_ && waldorfSlot_->attachedControl() == menu_) waldorfSlot_->detach();
    sysexSlot_ = waldorfSlot_ = nullptr;
}

void PortSelector::followMethod(int method) {
    if (method == 1) move(waldorfSlot_, sysexSlot_, menu_);
    else if (method == 4) move(sysexSlot_, waldorfSlot_, menu_);
}

std::string PortSelector::portName() const {
    std::lock_guard<std::mutex> lock(nameMutex_);
    // Returns a copy made under the lock, as a state load may write the name meanwhile.
    return portName_;
}

void PortSelector::entryChosen(int entry) {
    const char* text = entry > 0 ? menu_->getEntry(entry) : nullptr;
    // Entry 0, a separator and an entry without text all mean the host.
    if (!text || menu_->isSeparator(entry)) {
        entry = 0;
        text = kHost;
    }
    const std::string name = text;
    {
        std::lock_guard<std::mutex> lock(nameMutex_);
        portName_ = name;
    }
    // The output applies it on its next idle round; the host is the empty name.
    output_.requestPort(entry == 0 ? std::string() : name);
}

void PortSelector::restorePortName(const std::string& name) {
    const std::string kept = name.empty() ? kHost : name;
    {
        std::lock_guard<std::mutex> lock(nameMutex_);
        portName_ = kept;
    }
    // Both an empty name and kHost become the empty request. The menu is not touched here;
    // followOutput sets it once the output has taken the port.
    output_.requestPort(kept == kHost ? std::string() : kept);
}

bool PortSelector::selectByName(const char* name) {
    if (!menu_->rebuildPortList()) return false;
    menu_->selectPortByName(name ? name : kHost);
    return true;
}

// Finds the menu entry of a port name, or 0 if no entry matches. Separators are skipped, so
// entries translates the match back: if entry 4 is a separator, the names come from 2, 3 and 5,
// and match 2 gives entry 5.
long PortSelector::entryOf(const std::string& chosen) const {
    if (chosen.empty()) return 0;
    std::vector<std::string> names;
    std::vector<long> entries;
    for (long i = 2; i < menu_->getNbEntries(); ++i)
        if (!menu_->isSeparator(i)) {
            names.emplace_back(menu_->getEntry(i));
            entries.push_back(i);
        }
    const int found = sorvane::midi::matchPortName(names, chosen);
    return found >= 0 ? entries[std::size_t(found)] : 0;
}

bool PortSelector::followOutput(bool force) {
    // A request still waiting is the newer word: the menu keeps showing it.
    if (output_.hasPendingPort()) return false;
    // Read before the name: if the port changes in between, the newer stamp differs next time and
    // the menu is updated again.
    const uint32_t stamp = output_.chosenPortStamp();
    if (followedAny_ && stamp == followedStamp_ && !force) return false;
    if (!menu_->rebuildPortList()) return false;
    // Recorded only after the list was rebuilt, so a failed rebuild is tried again on the next
    // call.
    followedStamp_ = stamp;
    followedAny_ = true;
    const std::string chosen = output_.chosenPortName();
    const long entry = entryOf(chosen);
    // A chosen port that is not listed selects entry 0, but portName_ keeps its name so that it is
    // still saved.
    menu_->setValue(float(entry));
    // The name as the system lists it now (its ALSA numbers may have moved).
    const std::string name = chosen.empty() ? std::string(kHost) : entry > 0 ? menu_->getEntry(entry) : chosen;
    std::lock_guard<std::mutex> lock(nameMutex_);
    portName_ = name;
    return true;
}

} // namespace midiclient
