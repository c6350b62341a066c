// What the scale side needs of the processing object that owns it: the scale
// lookup and the global macros, the macro parameters, the edit log, the
// tuning requests that follow a change of the active scale, the keys that
// sound and the synthesizer that releases them, and the tuning library that
// takes the note filter. Called under the edit-log mutex, like the part.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/ScaleRef.h"

#include <cstdint>

struct VstMidiEvent;

namespace zirade {

class Macros;

class ScaleSideOwner {
public:
    virtual ~ScaleSideOwner() = default;

    virtual int getNumScales() const = 0;
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    // The default scale when the morph index names none.
    virtual ScaleRef getMorphScale() const = 0;
    virtual int getActiveScaleIndex() const = 0;
    virtual int getMorphScaleIndex() const = 0;
    // The reference setting as stored: -1 none, -2 follow the morph scale.
    virtual int getRefScaleSetting() const = 0;
    virtual Macros& getGlobalMacros() = 0;
    // A parameter's normalised value.
    virtual float getParameter(int32_t index) = 0;
    // The sum of the transpose macros' offsets, in steps.
    virtual int sumTransposeOffsets() = 0;

    // The edit log: an entry applied at once into undo, and an entry pushed.
    virtual void applyEntry(EDLEntryPtr& entry, EDLEntryList& undo) = 0;
    virtual void pushFollowUpEntry(EDLEntryPtr entry) = 0;

    // The tuning and the grid after a change of the active scale.
    virtual void queueSnapRequest(bool postUpdate, int scale, int macro, int step, bool markOnly) = 0;
    virtual void postTuningUpdate() = 0;
    // The next tuning update recomputes everything.
    virtual void markFullRecompute() = 0;
    virtual void refreshGridController() = 0;

    // How the editor shows a held chord: "valueDisplay" and "intervalDisplay" (0 without an editor).
    struct ChordDisplay {
        int valueDisplay = 0;
        int intervalDisplay = 0;
    };
    virtual ChordDisplay chordDisplay() const = 0;

    // Control notes: scale selection by MIDI note ranges, the filter
    // preferences, the keys sounding (bit c: on channel c) and the
    // synthesizer that takes a release.
    virtual int getScaleMidiControl(bool morph) const = 0;
    virtual int getScaleMidi(bool morph) const = 0;
    virtual bool filterControlNotes() const = 0;
    virtual bool filterUnmappedNotes() const = 0;
    virtual uint16_t soundingChannelsOf(int key) const = 0;
    virtual bool isKeySounding(int key) const = 0;
    virtual void queueSynthEvent(const VstMidiEvent& event) = 0;

    // The tuning library takes the note filter from a registered master that is not bypassed.
    virtual bool isRegisteredMaster() const = 0;
    virtual bool isBypassed() const = 0;
    virtual void publishNoteFilter(const uint32_t* bits) = 0;
};

} // namespace zirade
