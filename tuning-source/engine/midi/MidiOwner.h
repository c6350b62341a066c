// What MIDI input needs of the processing object that owns it: the scale
// lookup and the global macros, the parameters it
// moves, the edit log, the editor (for learns), and the synthesizer and
// filters of the host's notes. The audio-side calls (engineEditor,
// applyLearnMap, enqueueHostEvent, the filters, wakeEditLog) never lock;
// the rest is called on the edit-log worker under its mutex.
#pragma once

#include "Libraries/Framework/EDLEntry.h"
#include "tuning-source/model/ScaleRef.h"

#include <cstdint>

struct VstEvents;
struct VstMidiEvent;

namespace zirade {

class EngineEditor;
class Macros;

class MidiOwner {
public:
    virtual ~MidiOwner() = default;

    virtual int getNumScales() const = 0;
    virtual ScaleRef getScale(int index) const = 0;
    virtual ScaleRef getActiveScale() const = 0;
    virtual int getActiveScaleIndex() const = 0;
    virtual int getMorphScaleIndex() const = 0;
    virtual Macros& getGlobalMacros() = 0;

    // The parameters MIDI moves and their value law.
    virtual void setParameterAutomated(int32_t index, float value) = 0;
    virtual float getParameterPlain(int32_t index) = 0;
    virtual float getParameterMin(int32_t index) = 0;
    virtual float getParameterMax(int32_t index) = 0;
    virtual float valueToNormalized(int32_t index, float plain) = 0;

    // The edit log: an entry applied at once into undo, an entry pushed, and
    // the worker woken for a finished block.
    virtual void applyEntry(EDLEntryPtr& entry, EDLEntryList& undo) = 0;
    virtual void pushFollowUpEntry(EDLEntryPtr entry) = 0;
    virtual void wakeEditLog() = 0;
    // The state differs from the one last saved.
    virtual void markStateDirty() = 0;
    // After a keyboard note: the priority adjusters follow the held chord.
    virtual void applyPriorityAdjusters(EDLEntryList* undo, bool notUndoable) = 0;
    virtual void updatePriorityAdjusters(bool force) = 0;

    // The open editor, which owns some learns (null without one).
    virtual EngineEditor* engineEditor() const = 0;
    // The framework's learn map: learns and the parameters of mapped controllers.
    virtual void applyLearnMap(const VstEvents* events, bool learn) = 0;

    // The host's notes: the filters, the keys sounding, and the synthesizer.
    virtual bool filterControlNotes() const = 0;
    virtual bool filterUnmappedNotes() const = 0;
    virtual bool midiCCPickup() const = 0;
    virtual bool isControlNote(int channel, int key) const = 0;
    virtual bool isKeyMappedForInput(int key) const = 0;
    virtual uint16_t soundingChannelsOf(int key) const = 0;
    // Bit c of bits: key sounds on channel c.
    virtual void setKeySounding(int key, uint16_t bits) = 0;
    virtual void enqueueHostEvent(const VstMidiEvent& event) = 0;
};

} // namespace zirade
