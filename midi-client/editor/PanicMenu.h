// The "!" button's menu of MIDI resets: made hidden in the frame once per
// opening of the window (the frame owns it, this keeps a plain pointer until
// the window closes), popped up at the pointer, its chosen entry handed to the
// processing object as the panic request, which the engine takes at its next
// block. UI thread; the request word itself is atomic.
#pragma once

namespace VSTGUI {
class CFrame;
class CControlListener;
class COptionMenu;
} // namespace VSTGUI

class QuexEd;

namespace midiclient {

class Plug;

class PanicMenu {
public:
    // The entries in menu order; an entry's index is the request the engine knows.
    static constexpr const char* kEntries[] = {"Reset pitch bend", "Send all notes off", "Send 12-TET sysex dump"};
    static constexpr int kEntryCount = 3;

    // Makes the hidden menu (tag kPanicMenu) and adds it to the frame.
    void create(VSTGUI::CFrame& frame, VSTGUI::CControlListener* listener);
    // The window closes: the frame deletes the menu.
    void forget() { menu_ = nullptr; }
    VSTGUI::COptionMenu* menu() const { return menu_; }

    // The "!" button: a press (value not 0) pops the menu up at the pointer.
    void buttonPressed(QuexEd& editor, float value);
    // An entry was chosen: a known index becomes the panic request; false otherwise.
    static bool choose(Plug& plug, int index);

private:
    VSTGUI::COptionMenu* menu_ = nullptr;
};

} // namespace midiclient
