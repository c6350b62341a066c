// The MIDI-control menu of one macro: its control mode, controller, key
// range or step, the increment and decrement controllers of stepped macros,
// and MIDI learn. Built from a copy of the macro's settings before each popup;
// a choice is read back from the menu that holds it and the entry's position,
// never from a title. UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct EDLGroupEntry;

namespace VSTGUI {
class COptionMenu;
class CControlListener;
}

namespace zirade {

class Macro;
class Macros;

class MacroMidiMenu {
public:
    enum Tag : long {
        kMain = 92007,
        kCC = 92008,
        kCC14 = 92009,
        kNoteOn = 92010,
        kChannel = 92011,
        kKeyRangeStart = 92012,
        kKeyRangeEnd = 92013,
        kStepVelocity = 92014,
        kZeroKey = 92015,
        kIncrement = 92016,
        kIncrementCC = 92017,
        kIncrementValue = 92018,
        kDecrement = 92019,
        kDecrementCC = 92020,
        kDecrementValue = 92021,
    };
    // Learn targets of the increment and decrement controllers, after the combined index.
    static constexpr int kIncrementLearn = 292;
    static constexpr int kDecrementLearn = 584;

    struct Settings {
        int combined = 0;        // the macro's combined index
        bool lastInList = false; // no macro follows it in its list
        int stepCount = 0;       // of the scale whose steps "Step velocity" lists
        int learnTarget = -1;    // the processing object's macro learn target
        bool hexKeys = false;    // "MIDI Note Format" is "Hex"
        int octaveStart = -2;    // "Octave Labelling Start"
        std::function<std::string(int)> noteName; // by pitch class
    };

    struct Choice {
        enum Kind { kNothing, kMidi, kLearn, kCancelLearn, kContinue } kind = kNothing;
        int32_t value = 0;  // packed MIDI value
        int32_t value2 = 0; // step controllers
        int32_t mode = 0;
        int learnTarget = -1;
    };

    explicit MacroMidiMenu(VSTGUI::CControlListener* listener);
    ~MacroMidiMenu();
    MacroMidiMenu(const MacroMidiMenu&) = delete;
    MacroMidiMenu& operator=(const MacroMidiMenu&) = delete;

    VSTGUI::COptionMenu* menu() const { return main_; }
    // Empties the menu, then fills it for the macro; a missing, bypassed or
    // typeless macro leaves it empty.
    void build(const Macro* macro, const Settings& settings);
    // What choosing entry index of the menu with that tag does.
    Choice choose(long tag, long index) const;

    // "Continue assigning ...": the midi entries for the macros after `from`
    // in list (held locked by the caller), one group; null when none.
    static std::unique_ptr<EDLGroupEntry> continueAssigning(const Macros& list, int from, int scale);

    // Key items: "%d : %s%d" or "%2.2Xh : %s%d".
    static std::string keyText(int key, const Settings& settings);

private:
    enum Action { kNone, kPitchBend, kAftertouch, kVelocity, kLearn, kUnlearn, kCancel, kContinue, kLowestNote,
                  kMapZero };
    VSTGUI::COptionMenu* sub(long tag);
    void addAction(VSTGUI::COptionMenu* menu, const char* title, Action action);
    void addLearnEntries(VSTGUI::COptionMenu* menu, int offset, bool set, bool controllerSet);
    void addStepMenu(long tag, long ccTag, long valueTag, bool increment);
    void addKeyRange();
    Choice midi(int32_t value, int32_t value2, int32_t mode) const;
    Choice stepBytes(int shift, long index) const;

    VSTGUI::CControlListener* listener_;
    VSTGUI::COptionMenu* main_;
    // The actions of the entries of the main, "Note on", "Increment" and
    // "Decrement" menus, by menu tag and entry position.
    std::map<long, std::vector<Action>> actions_;
    Settings settings_;
    int32_t type_ = -1, mode_ = 0, packed_ = 0, stepCC_ = -1;
    bool built_ = false;
};

} // namespace zirade
