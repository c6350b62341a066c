// The one output-port menu of the editor, moved between the MTS Sysex and the
// Waldorf page's slot, and its link to the engine's output: a choice asks the
// output for the port by name (the output opens it on its idle round), and
// the editor's idle brings the menu in line with the port the output chose.
// Nothing outside the UI thread touches the menu.
// UI thread (or the idle work under the view lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Libraries/Widgets/MidiPortSource.h"

class MidiPortSelectMenu;
class VGEditor;

namespace VSTGUI {
class CControlListener;
}

namespace midiclient {

class MidiOutput;
class MidiPortSelectControl;

class PortSelector {
public:
    static constexpr const char* kHost = "HOST";

    // Makes the list of the system's output ports when it is first read (a
    // host's scan makes editors and must not start a MIDI client); null or a
    // throwing maker lists none. ownTrack names the client's track: the
    // host's input port of that track is left out of the list.
    using PortsMaker = std::function<std::unique_ptr<MidiPortSource>()>;
    PortSelector(VSTGUI::CControlListener* listener, MidiOutput& output, PortsMaker ports,
                 std::function<std::string()> ownTrack = nullptr);
    ~PortSelector();
    PortSelector(const PortSelector&) = delete;
    PortSelector& operator=(const PortSelector&) = delete;

    MidiPortSelectMenu& menu() { return *menu_; }
    // Finds the two slots of a newly built window and puts the menu into the
    // one of the method (the sysex slot for any other method).
    void findSlots(VGEditor& editor, int method);
    void forgetSlots();
    // Method 1 moves the menu into the sysex slot, 4 into the Waldorf slot.
    void followMethod(int method);
    MidiPortSelectControl* sysexSlot() const { return sysexSlot_; }
    MidiPortSelectControl* waldorfSlot() const { return waldorfSlot_; }

    // The menu's entry was chosen: the output is asked for it ("HOST": the host).
    void entryChosen(int entry);
    // The stored choice, "HOST" for the host's output (any thread).
    std::string portName() const;
    // A saved choice: kept and asked of the output.
    void restorePortName(const std::string& name);
    // Selects by name as a click would (null: "HOST"); false when the list is
    // being rebuilt.
    bool selectByName(const char* name);
    // Idle: the menu shows the output's chosen port when it changed (or
    // always, forced). True when the menu was brought in line.
    bool followOutput(bool force = false);

private:
    // The menu entry of the output's chosen port name (0: the host).
    long entryOf(const std::string& chosen) const;

    MidiOutput& output_;
    class LazyPorts;
    std::unique_ptr<LazyPorts> ports_;
    MidiPortSelectMenu* menu_;
    MidiPortSelectControl* sysexSlot_ = nullptr;
    MidiPortSelectControl* waldorfSlot_ = nullptr;
    // Written on the UI thread and by a state load on the host's thread.
    mutable std::mutex nameMutex_;
    std::string portName_ = kHost;
    uint32_t followedStamp_ = 0; // of the output's choice last shown
    bool followedAny_ = false;
};

} // namespace midiclient
