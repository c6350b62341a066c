// Capability mix-ins a widget inherits beside its GUI base; the editor finds
// them by run-time type. UI thread, under the view lock.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace VSTGUI {
class CDrawContext;
}

// An outline and a 2-pixel frame drawn over a control.
class CHighlightControl {
public:
    virtual ~CHighlightControl() = default;
    virtual void setHighlight(bool on, VSTGUI::CColor colour) {
        highlightOn = on;
        highlightColour = colour;
    }
    virtual void setFrame(bool on, VSTGUI::CColor colour) {
        frameOn = on;
        frameColour = colour;
    }
    virtual void drawHighlight(VSTGUI::CDrawContext* context, const VSTGUI::CRect& rect);

    bool highlightOn = false;
    VSTGUI::CColor highlightColour{0, 0, 0, 255};
    bool frameOn = false;
    VSTGUI::CColor frameColour{0, 0, 0, 255};
};

class nCanDisable {
public:
    virtual ~nCanDisable() = default;
    virtual void setDisabled(bool v) { disabled = v; }
    bool disabled = false;
};

class nCanMIDILearn {
public:
    virtual ~nCanMIDILearn() = default;
    virtual void setMIDILearn(bool v) { midiLearn = v; }
    // The editor's MIDI-learn mark: non-zero shows it (mapped, or blinking while learning).
    virtual void setLearnMark(int on) { setMIDILearn(on != 0); }
    bool midiLearn = false;
};

class nCanLink {
public:
    virtual ~nCanLink() = default;
    virtual void setLinked(bool v) { linked = v; }
    bool linked = false;
};

// Texts that show their whole text as a tooltip while the pointer rests on them.
class nCanMouseoverTooltip {
public:
    virtual ~nCanMouseoverTooltip() = default;
    virtual bool wantsTooltip() = 0;
    virtual int getTooltipTag() = 0;
};
