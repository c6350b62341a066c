// MIDI into the engine. The audio side (processEvents, postMidiBlock) only
// reads atomics and writes lock-free rings reserved at construction; the
// worker builds the block's MIDI entry from the ring and applies each message
// (handleMidiMessage) under the edit-log mutex.
#include "tuning-source/engine/midi/MidiInput.h"
#include "tuning-source/engine/common/ScaleStepWord.h"

#include "Libraries/Plugin/MIDIMap.h"
#include "platform/vst2/VstEvents.h"
#include "tuning-source/editlog/ControllerEDLEntry.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/MacroEDLEntry.h"
#include "tuning-source/editlog/MidiEDLEntry.h"
#include "tuning-source/engine/common/EngineEditor.h"
#include "tuning-source/macros/Macros.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/model/TagNumbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zirade {

namespace {

// Two lists of 146 macros share these slots: 0-145 are the global macros, 146-291 the macros of
// the active scale. A slot plus kMacroParam0 is the parameter number.
constexpr int kMacroSlots = kNumParams - kMacroParam0;  // 292
// Source pair of the host's MIDI entries.
constexpr int32_t kHostMidiSourceId = 1;
constexpr int32_t kHostMidiSourceSubId = 34;

float controllerLaw(int v) { return MIDIMap::controllerValue(v); }

// Two slopes put the centre and the top exactly on target: 0 gives 0, 8192 gives 0.5 and 16383
// gives 0.5 + 8191 * 0.5 / 8191 = 1. A single division by 16383 would miss the exact centre.
float fourteenBitLaw(int v) {
    const double x = v <= 8192 ? v / 16384.0 : 0.5 + (v - 8192) * 0.5 / 8191.0;
    return static_cast<float>(x);
}

bool stepHighSet(int32_t w) { return stepword::highSet(w); }
bool stepLowSet(int32_t w) { return stepword::lowSet(w); }
int stepHighNumber(int32_t w) { return stepword::highNumber(w); }
int stepHighValue(int32_t w) { return stepword::highValue(w); }
int stepLowNumber(int32_t w) { return stepword::lowNumber(w); }
int stepLowValue(int32_t w) { return stepword::lowValue(w); }

// Compares the controller number alone, so a hit means the controller belongs to stepping, not
// that a step is due. With w = 0x14010080, d1 = 20 matches the high half; d1 = 0 does not match
// the low half, because its value byte 0x80 marks it unset.
bool stepNumberMatches(int32_t w, int d1) {
    return (stepHighSet(w) && stepHighNumber(w) == d1) || (stepLowSet(w) && stepLowNumber(w) == d1);
}

// Macro types that step by whole plain values through stepCC, and that take raw d2 / 127 instead
// of the controller law.
bool isDiscrete(const Macro& m) { return m.type == 1 || m.type == 7 || m.type == 9; }

std::unique_ptr<MidiEDLEntry> hostMidiEntry() {
    auto e = std::make_unique<MidiEDLEntry>(0);
    e->sourceId = kHostMidiSourceId;
    e->sourceSubId = kHostMidiSourceSubId;
    return e;
}

} // namespace

// -1 means "no pickup pending" in the targets and "no input seen yet" in the last inputs.
MidiInput::MidiInput(MidiOwner& owner) : owner_(owner) {
    for (auto& t : pickupTarget_) t.store(-1.f);
    pickupLastInput_.fill(-1.f);
}

// Answers -1, the same as an unarmed slot, for a parameter outside the macro range.
float MidiInput::pickupTarget(int32_t parameter) const {
    if (parameter < kMacroParam0 || parameter >= kNumParams) return -1.f;
    return pickupTarget_[static_cast<size_t>(parameter - kMacroParam0)].load();
}

// From here on applyControllerPickup holds the controller back until it reaches or crosses this
// value. Storing -1 disarms the slot; a parameter outside the macro range is ignored.
void MidiInput::armPickup(int32_t parameter, float value) {
    if (parameter < kMacroParam0 || parameter >= kNumParams) return;
    pickupTarget_[static_cast<size_t>(parameter - kMacroParam0)].store(value);
}

// Stores the assignment without marking the state dirty; changeScaleSelectMidi is the form that
// also does that.
void MidiInput::setScaleSelectMidi(bool morph, int control, int midi, int stepMidi) {
    (morph ? morphScaleMidiControl_ : activeScaleMidiControl_).store(control);
    (morph ? morphScaleMidi_ : activeScaleMidi_).store(midi);
    (morph ? morphScaleStepMidi_ : activeScaleStepMidi_).store(stepMidi);
}

void MidiInput::changeScaleSelectMidi(bool morph, int control, int midi, int stepMidi) {
    setScaleSelectMidi(morph, control, midi, stepMidi);
    owner_.markStateDirty();
}

// ---------------------------------------------------------------- audio side

int32_t MidiInput::processEvents(VstEvents* events) {
    if (!events) return 1;
    // Set from the event count before the type is checked, so a block holding only non-MIDI events
    // still gets its end marker, and drainMidiInput then pushes an entry without messages.
    if (events->numEvents > 0) midiBlockPending_.store(true, std::memory_order_relaxed);
    bool learned = false;
    // Learning takes a pass of its own ahead of the messages. Its record therefore enters the ring
    // before this block's messages, and the worker queues the learn entry before the block's MIDI
    // entry.
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = eventArray(events)[i];
        if (!e || e->type != kVstMidiType) continue;
        learnFromEvent(reinterpret_cast<const uint8_t*>(reinterpret_cast<const VstMidiEvent*>(e)->midiData), learned);
    }
    owner_.applyLearnMap(events, !editorOwnsLearn());
    // Runs after applyLearnMap, so the ring and the synth get the events as that call left them.
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* e = eventArray(events)[i];
        if (!e || e->type != kVstMidiType) continue;
        const auto& midi = *reinterpret_cast<const VstMidiEvent*>(e);
        MidiInputRecord r{};
        r.type = MidiInputRecord::kMessage;
        for (int b = 0; b < 3; ++b) r.bytes[b] = static_cast<uint8_t>(midi.midiData[b]);
        midiInputRing_.tryPush(r);  // a full ring drops the newest and counts it
        feedSynthFromHost(midi);
    }
    return 1;
}

// The editor takes scale-select learns in its learn modes and trigger
// learns; the learn map takes every other tag.
bool MidiInput::editorOwnsLearn() const {
    const int t = MIDIMap::instance().getLearnTag();
    EngineEditor* editor = owner_.engineEditor();
    if (t == -1 || !editor || editor->isClosed()) return false;
    // The same modes 1-3 that learnFromEvent handles; in another mode the learn map keeps the
    // scale tags too.
    if (t == kScale || t == kMorphScale) {
        const int mode = editor->scaleSelectLearnMode();
        return mode >= 1 && mode <= 3;
    }
    return t == tags::kMacroRandomRegenTrigger || t == tags::kMacroTransposeResetDriftTrig;
}

// Builds the record first and takes the learn tag last. A message that does not suit the learn
// returns early and leaves the tag waiting for the next one. Runs on the audio side, so the result
// goes to the ring and the worker makes the edit.
void MidiInput::learnFromEvent(const uint8_t* bytes, bool& learned) {
    if (learned) return;
    MIDIMap& map = MIDIMap::instance();
    const int t = map.getLearnTag();
    if (t == -1) return;
    EngineEditor* editor = owner_.engineEditor();
    if (!editor || editor->isClosed()) return;
    const int S = bytes[0] & 0xF0;
    const uint8_t d1 = bytes[1], d2 = bytes[2];
    MidiInputRecord r{};
    if (t == kScale || t == kMorphScale) {
        const bool morph = t == kMorphScale;
        const int mode = editor->scaleSelectLearnMode();
        // Mode 1 learns direct selection: a note gives control 5, a controller 3, a program change
        // 6. A program change stores number 0, since handleMidiMessage lets its program number
        // pick the scale and compares nothing.
        if (mode == 1) {
            if (S != 0x90 && S != 0xB0 && S != 0xC0) return;
            r = {MidiInputRecord::kScaleSelectLearn, {}, morph, S == 0x90 ? 5 : S == 0xB0 ? 3 : 6, S == 0xC0 ? 0 : d1, 0};
        } else if (mode == 2 || mode == 3) {
            // Modes 2 and 3 replace one half of the step word and keep the other: mode 2 the
            // increment (high), mode 3 the decrement (low). In mode 2, d1 = 20 and d2 = 1 give
            // half = 0x1401, which lands in the word as 0x1401xxxx. A pair equal to the other half
            // is refused, as one message could not mean both directions.
            const int32_t w = getScaleStepMidi(morph);
            const uint32_t uw = static_cast<uint32_t>(w);
            const uint32_t half = (static_cast<uint32_t>(d1) << 8) | d2;
            uint32_t next;
            if (mode == 3) {
                if (d1 == stepHighNumber(w) && d2 == stepHighValue(w)) return;
                next = (uw & 0xFFFF0000u) | half;
            } else {
                if (d1 == stepLowNumber(w) && d2 == stepLowValue(w)) return;
                next = (half << 16) | (uw & 0xFFFFu);
            }
            // The control and its number are sent along unchanged, because the entry carries the
            // whole assignment.
            r = {MidiInputRecord::kScaleSelectLearn, {}, morph, getScaleMidiControl(morph), getScaleMidi(morph),
                 static_cast<int32_t>(next)};
        } else {
            return;
        }
    } else if (t == tags::kMacroRandomRegenTrigger || t == tags::kMacroTransposeResetDriftTrig) {
        if (S != 0x90 && S != 0xB0) return;
        // A selection of 146 or more lies in the scale list: 150 becomes scale macro 4. With
        // nothing selected the index stays -1 and the list the editor shows decides. The trigger
        // code, 2 for a note and 3 for a controller, is what handleMidiMessage compares with
        // regenTrigger and resetDriftTrigger.
        const int s = editor->selectedMacro();
        const bool scaleList = s >= 146 || (s == -1 && editor->showsScaleMacros());
        r = {MidiInputRecord::kTriggerLearn, {static_cast<uint8_t>(scaleList), 0, 0},
             t == tags::kMacroRandomRegenTrigger ? MacroEDLEntry::kRandomRegen : MacroEDLEntry::kResetDriftMidi,
             s < 0 ? -1 : s % 146, S == 0x90 ? 2 : 3, d1};
    } else {
        return;
    }
    // One event completes one learn, also against a learn cleared meanwhile.
    if (!map.takeLearnTag(t)) return;
    learned = true;
    midiInputRing_.tryPush(r);
}

// Passes on notes and three controllers; macros and scale selection get their messages through the
// ring instead. Control notes are held back for press and release alike, so the synth sees
// neither.
void MidiInput::feedSynthFromHost(const VstMidiEvent& midi) {
    const uint8_t status = static_cast<uint8_t>(midi.midiData[0]);
    const int S = status & 0xF0;
    const int ch = status & 0x0F;
    const int k = static_cast<uint8_t>(midi.midiData[1]) & 0x7F;
    if (S == 0x80 || S == 0x90) {
        if (owner_.filterControlNotes() && owner_.isControlNote(ch, k)) return;
        // Velocity 0 is a release in MIDI, so it skips the mapping check and the retrigger below.
        // Releases pass even for unmapped keys, so a key whose mapping went away while it was held
        // can still end.
        if (S == 0x90 && static_cast<uint8_t>(midi.midiData[2]) > 0) {
            if (owner_.filterUnmappedNotes() && !owner_.isKeyMappedForInput(k)) return;
            // A key that already sounds gets a note-off queued ahead of its new note-on. The copy
            // keeps the event's deltaFrames, so both fall on the same sample and the queue order
            // puts the release first.
            if (owner_.soundingChannelsOf(k) != 0) {
                VstMidiEvent off = midi;
                off.midiData[0] = static_cast<char>(0x80 | ch);
                off.midiData[1] = static_cast<char>(k);
                off.midiData[2] = 0;
                off.midiData[3] = 0;
                off.noteLength = 0;
                off.noteOffset = 0;
                off.reserved1 = 0;
                off.reserved2 = 0;
                owner_.enqueueHostEvent(off);
            }
        }
        owner_.enqueueHostEvent(midi);
        return;
    }
    // Sustain pedal (64), all sound off (120) and all notes off (123), as the MIDI standard
    // numbers them.
    const int number = static_cast<uint8_t>(midi.midiData[1]);
    if (S == 0xB0 && (number == 64 || number == 120 || number == 123)) owner_.enqueueHostEvent(midi);
}

// Called at the start of each block: the previous block's messages become one entry.
void MidiInput::postMidiBlock() {
    if (!midiBlockPending_.load(std::memory_order_relaxed)) return;
    // A full ring keeps the block pending: its end goes with the next block.
    if (midiInputRing_.full()) return;
    MidiInputRecord r{};
    r.type = MidiInputRecord::kBlockEnd;
    // Room was checked above and the worker side just pops, so the marker fits. The flag is
    // cleared after the push, so it stays set for as long as a marker is owed.
    midiInputRing_.tryPush(r);
    midiBlockPending_.store(false, std::memory_order_relaxed);
    owner_.wakeEditLog();
}

// ---------------------------------------------------------------- worker side

void MidiInput::drainMidiInput() {
    // midiCollect_ outlives the call: if the ring runs empty in the middle of a block, the next
    // call adds to the same entry until the end marker arrives.
    MidiInputRecord r;
    while (midiInputRing_.tryPop(r)) {
        switch (r.type) {
        case MidiInputRecord::kMessage:
            if (!midiCollect_) midiCollect_ = hostMidiEntry();
            static_cast<MidiEDLEntry&>(*midiCollect_).addMessage(r.bytes[0], r.bytes[1], r.bytes[2]);
            break;
        case MidiInputRecord::kBlockEnd:
            if (!midiCollect_) midiCollect_ = hostMidiEntry();
            // Moving the entry out leaves midiCollect_ empty, which makes the next message start a
            // new one.
            owner_.pushFollowUpEntry(std::move(midiCollect_));
            break;
        case MidiInputRecord::kScaleSelectLearn:
            owner_.pushFollowUpEntry(makeScaleSelectMidiEDLEntry(static_cast<uint8_t>(r.a), r.b, r.c, r.d));
            break;
        // The record carries a flag, not a scale index; the active scale is looked up here, when
        // the record is drained. -1 addresses the global macros.
        case MidiInputRecord::kTriggerLearn: {
            auto e = std::make_unique<MacroEDLEntry>(r.a, r.bytes[0] ? owner_.getActiveScaleIndex() : -1, r.b, r.c, r.d, 0,
                                                     0, 0);
            e->undoable = 1;
            e->update = 1;
            owner_.pushFollowUpEntry(std::move(e));
            break;
        }
        default:
            break;
        }
    }
}

// Calls f(macro, index, offset), where index + offset is the slot: macro 3 of the active scale is
// slot 149. f runs under the lock of the list being walked, so callers collect slots or queue
// entries in it and set parameters after it returns. The global lock ends with its block, before
// the scale is locked.
template <class F>
void MidiInput::forEachMacro(F&& f) {
    {
        std::lock_guard<Macros> lock(owner_.getGlobalMacros());
        for (int j = 0; j < owner_.getGlobalMacros().count(); ++j)
            if (Macro* m = owner_.getGlobalMacros().at(j)) f(*m, j, 0);
    }
    if (ScaleRef active = owner_.getActiveScale()) {
        auto s = active.lock();
        for (int j = 0; j < s->macros.count(); ++j)
            if (Macro* m = s->macros.getMacro(j)) f(*m, j, 146);
    }
}

// Moves the selection by one when both controller number and value match a half of the step word;
// the increment is tested first. Any other message leaves the parameter alone. From scale 4 an
// increment writes 5 / 127.
void MidiInput::stepScaleSelection(int parameter, int32_t w, int current, uint8_t d1, uint8_t d2) {
    int target;
    if (stepHighSet(w) && d1 == stepHighNumber(w) && d2 == stepHighValue(w))
        target = std::min(current + 1, owner_.getNumScales());
    else if (stepLowSet(w) && d1 == stepLowNumber(w) && d2 == stepLowValue(w))
        target = std::max(0, current - 1);
    else
        return;
    // Past the last scale the index is clamped before it is normalised.
    target = std::clamp(target, 0, 127);
    owner_.setParameterAutomated(parameter, static_cast<float>(target / 127.0));
}

// Lets a controller take over a parameter without a jump. While a target is armed, input is
// watched but not written until it equals the target or passes it. With target 0.5, inputs 0.2 and
// 0.4 are held back; 0.6 lies on the other side, clears the target and is written.
void MidiInput::applyControllerPickup(int i, float v) {
    if (i < 0 || i >= kMacroSlots) return;
    auto& target = pickupTarget_[static_cast<size_t>(i)];
    float& last = pickupLastInput_[static_cast<size_t>(i)];
    float t = target.load();
    if (t != -1.f) {
        // The first input has no predecessor, so it is compared with itself and cannot count as a
        // crossing.
        if (last == -1.f) last = v;
        if (v == t) {
            t = -1.f;
        } else {
            const bool before = (t - last) >= 0.f;
            const bool now = (t - v) >= 0.f;
            if (before != now) t = -1.f;
        }
        target.store(t);
    }
    // Recorded while no target is armed too, so a later armed target is judged against the
    // controller's real last position.
    last = v;
    if (t == -1.f) {
        // pickupArming_ is off exactly while the controller's own value is being written.
        pickupArming_.store(false);
        owner_.setParameterAutomated(i + kMacroParam0, v);
        pickupArming_.store(true);
    }
}

// Turns one message into a value for slot i. A matching step controller comes first, then pickup,
// then the note and velocity forms; what is left gets the message value c. Call it without a macro
// list lock held, as it writes parameters.
void MidiInput::driveMacroTarget(int i, uint8_t d1, uint8_t d2, float c, float velocity, int matchedNote) {
    Macro* x = nullptr;
    // Declared out here so the hold on the scale lasts as long as x points into its macros.
    ScaleRef active;
    if (i < 146) {
        x = owner_.getGlobalMacros().getMacro(i);
    } else if ((active = owner_.getActiveScale())) {
        x = active->macros.getMacro(i - 146);
    }
    if (!x) return;
    const int p = i + kMacroParam0;
    const bool discrete = isDiscrete(*x);
    const int32_t w = x->stepCC;
    // Once the number matches, the message belongs to stepping even if its value does not. A
    // button set to step at 127 sends 0 on release; that gives delta 0 and returns, instead of
    // setting the macro to 0.
    if (discrete && stepNumberMatches(w, d1)) {
        int delta = 0;
        if (stepHighSet(w) && stepHighNumber(w) == d1 && stepHighValue(w) == d2)
            delta = 1;
        else if (stepLowSet(w) && stepLowNumber(w) == d1 && stepLowValue(w) == d2)
            delta = -1;
        if (delta == 0) return;
        // Clamp the plain value before normalising: nothing outside 0..1 leaves.
        const float lo = owner_.getParameterMin(p), hi = owner_.getParameterMax(p);
        const float plain = std::clamp(std::round(owner_.getParameterPlain(p)) + delta, std::min(lo, hi), std::max(lo, hi));
        owner_.setParameterAutomated(p, std::clamp(owner_.valueToNormalized(p, plain), 0.f, 1.f));
        return;
    }
    float v = c;
    // Discrete macros take the raw controller value, so 127 gives exactly 1.
    if (discrete && x->isControllerLearnMode()) v = d2 / 127.f;
    if (owner_.midiCCPickup() && x->isControllerLearnMode()) {
        applyControllerPickup(i, v);
        return;
    }
    if (x->midiControl == 5) {
        const MacroNoteRange r = MacroNoteRange::unpack(x->midiCC);
        // Kind 7 centres the range on 64, so notes can transpose down as well as up. With low = 48
        // and rangeStart = 0, note 48 gives 64 / 127 and note 52 gives 68 / 127. Results below 0
        // are held at 0; those above 127 are ignored.
        if (x->effectiveKind() == 7) {
            int n = matchedNote;
            // Starts from the message's note and takes the lowest among it and the held notes on
            // the range's channel; a negative channel accepts any.
            if (r.lowestHeld) {
                for (const auto& [note, ch] : heldMidiNotes_)
                    if (r.channel < 0 || ch == r.channel) n = n < 0 ? note : std::min<int>(n, note);
            }
            if (n < 0) return;
            const int u = std::max(-64, n - r.rangeStart - r.low) + 64;
            if (u > 127) return;
            v = u / 127.f;
        } else if (r.relative) {
            v = std::max(0, matchedNote - r.low) / 127.f;
        }
    } else if (x->midiControl == 7 || x->midiControl == 8) {
        v = discrete ? d2 / 127.f : velocity;
    }
    owner_.setParameterAutomated(p, v);
}

// Applies one message in a fixed order: note learn and note targets, keyboard, controller learn,
// parameter targets. With internal set, a note skips learning, held notes and control notes and
// goes straight to the keyboard step. Edits go through applyEntry with undo or are queued as
// follow-up entries.
void MidiInput::handleMidiMessage(const uint8_t* message, bool internal, EDLEntryList& undo) {
    const uint8_t s = message[0], d1 = message[1], d2 = message[2];
    const int S = s & 0xF0;
    const int ch = s & 0x0F;
    const int k = d1 & 0x7F;

    // 1. The macro awaiting learn.
    const int32_t rawTarget = macroLearnTarget_.load();
    // The learn target holds slot and purpose in one number: 0-291 learns the main control,
    // 292-583 the step up, 584-875 the step down. 730 is 730 % 292 = 146, the step down of the
    // active scale's macro 0. -1 means no learn and stays -1.
    int t = rawTarget >= 292 ? rawTarget % 292 : rawTarget;
    const bool scaleListLearn = t >= 146;
    const int learnIndex = scaleListLearn ? t - 146 : t;
    const int learnScale = scaleListLearn ? owner_.getActiveScaleIndex() : -1;
    // Holds the scale for the whole message, since learnMacro returns pointers into it.
    ScaleRef learnOwner = scaleListLearn ? owner_.getActiveScale() : ScaleRef{};
    auto learnMacro = [&]() -> Macro* {
        if (learnIndex < 0) return nullptr;
        if (!scaleListLearn) return owner_.getGlobalMacros().getMacro(learnIndex);
        return learnOwner ? learnOwner->macros.getMacro(learnIndex) : nullptr;
    };
    // These lists are members, so the slots of the previous message must go or they would be
    // driven again.
    midiTargets_.clear();
    midiTargets14Bit_.clear();
    float c = 0.f;
    float velocity = 0.f;
    int matchedNote = -1;
    // Clears the learn target after queuing the entry, so one message completes one learn.
    auto pushLearn = [&](int32_t value, int32_t value2, int32_t midiControl) {
        auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kMidi, learnScale, learnIndex, value, value2, 0, 0,
                                                 midiControl);
        e->undoable = 1;
        e->update = 1;
        owner_.pushFollowUpEntry(std::move(e));
        macroLearnTarget_.store(-1);
    };

    bool toKeyboard = false;
    if (S == 0x80 || S == 0x90) {
        const bool on = S == 0x90 && d2 > 0;
        // 2.1 learn by note.
        if (!internal && S == 0x90 && rawTarget >= 0 && rawTarget < 292) {
            if (Macro* m = learnMacro()) {
                if (m->type == 1 || m->type == 7)
                    pushLearn(((ch + 1) << 16) | 0x7F00, m->stepCC, 5);
                else if (m->type == 0 || m->type == 2)
                    pushLearn(0, m->stepCC, 7);
            }
        }
        toKeyboard = true;
        if (!internal) {
            // 2.3 held notes and note-controlled macros.
            if (on) {
                const std::pair<uint8_t, uint8_t> held{d1, static_cast<uint8_t>(ch)};
                // One pair of note and channel is kept once, so the single erase on release fully
                // removes it. The same note on two channels counts as two.
                if (std::find(heldMidiNotes_.begin(), heldMidiNotes_.end(), held) == heldMidiNotes_.end())
                    heldMidiNotes_.push_back(held);
            }
            bool rangeMatched = false;
            // -2 means not looked up yet, -1 that the key has no step. The scale is asked at the
            // first macro with control 8 and the answer serves the rest.
            int degree = -2;
            int scaleSize = 0;
            forEachMacro([&](Macro& m, int j, int offset) {
                if (m.midiControl == 5) {
                    const MacroNoteRange r = MacroNoteRange::unpack(m.midiCC);
                    if ((r.channel < 0 || r.channel == ch) && r.low <= k && k <= r.high) {
                        midiTargets_.push_back(j + offset);
                        rangeMatched = true;
                    }
                } else if (m.midiControl == 7) {
                    midiTargets_.push_back(j + offset);
                } else if (m.midiControl == 8) {
                    if (degree == -2) {
                        degree = -1;
                        if (ScaleRef a = owner_.getActiveScale()) {
                            auto l = a.lock();
                            degree = l->stepOfKey(k);
                            scaleSize = l->getSize();
                        }
                    }
                    if (degree >= 0) {
                        // midiCC counts degrees from the one after the root, with the root last:
                        // in a scale of 12, degree 1 is 0 and degree 0 is 11.
                        const int e = degree == 0 ? scaleSize - 1 : degree - 1;
                        if (e == m.midiCC) midiTargets_.push_back(j + offset);
                    }
                }
            });
            if (rangeMatched) {
                c = d1 / 127.f;
                matchedNote = d1;
            }
            // Removed before the targets are driven, so the lowest-held search no longer finds the
            // released note in the list.
            if (!on)
                heldMidiNotes_.erase(std::remove(heldMidiNotes_.begin(), heldMidiNotes_.end(),
                                                 std::pair<uint8_t, uint8_t>{d1, static_cast<uint8_t>(ch)}),
                                     heldMidiNotes_.end());
            velocity = controllerLaw(d2);
            // 2.5 control notes.
            if (on) {
                bool control = rangeMatched;
                // Both selections are checked, so one note can choose the active and the morph
                // scale. A relative range counts from its low key: low 36 and key 38 select index
                // 2.
                for (bool morph : {false, true}) {
                    if (getScaleMidiControl(morph) != 5) continue;
                    const int32_t packed = getScaleMidi(morph);
                    const MacroNoteRange r = MacroNoteRange::unpack(packed);
                    if ((r.channel < 0 || r.channel == ch) && r.low <= k && k <= r.high) {
                        const int index = r.relative ? k - r.low : k;
                        owner_.setParameterAutomated(morph ? kMorphScale : kScale, static_cast<float>(index / 127.0));
                        control = true;
                    }
                }
                forEachMacro([&](Macro& m, int j, int offset) {
                    if (m.bypass) return;
                    const int owner = offset ? owner_.getActiveScaleIndex() : -1;
                    // The low byte is the note, the upper 16 bits the channel plus one, 0
                    // accepting any channel. 0x3003C matches note 60 with ch = 2.
                    if (m.type == 2 && m.regenTrigger == 2 && (m.regenMidi & 0xFF) == d1 &&
                        (((m.regenMidi >> 16) & 0xFFFF) == 0 || ((m.regenMidi >> 16) & 0xFFFF) == ch + 1)) {
                        owner_.pushFollowUpEntry(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRandomSeed, owner, j, 0, 0, 0, 0, 0));
                        control = true;
                    }
                    if (m.type == 7 && m.transposeType > 1 && m.allowDrift && m.resetDriftTrigger == 2 &&
                        (m.resetDriftMidi & 0xFF) == d1 &&
                        (((m.resetDriftMidi >> 16) & 0xFFFF) == 0 || ((m.resetDriftMidi >> 16) & 0xFFFF) == ch + 1)) {
                        owner_.pushFollowUpEntry(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kResetDrift, owner, j, 0, 0, 0, 0, 0));
                        control = true;
                    }
                });
                // Decided for presses alone: a release leaves toKeyboard set, so it can still end
                // a key pressed before the filter was turned on.
                if (control && owner_.filterControlNotes()) toKeyboard = false;
            }
        }
    }

    // 3. Keyboard.
    if (toKeyboard) {
        bool pass = true;
        // With the filter on, a 0x90 message needs a step in the active scale, and without an
        // active scale none passes. 0x80 messages are not filtered.
        if (S == 0x90 && owner_.filterUnmappedNotes()) {
            pass = false;
            if (d1 < 128)
                if (ScaleRef a = owner_.getActiveScale()) pass = a.lock()->stepOfKey(d1) >= 0;
        }
        if (pass && d1 < 128) {
            const bool on = S == 0x90 && d2 > 0;
            // Read before the entry is applied, because applying it may change the key's channels.
            const bool retrigger = on && owner_.soundingChannelsOf(d1) != 0;
            EDLEntryPtr key = std::make_unique<KeyboardEDLEntry>(on ? KeyboardEDLEntry::kNoteOn : KeyboardEDLEntry::kNoteOff,
                                                                 owner_.getActiveScaleIndex(), d1, -1, uint8_t{retrigger}, -1);
            owner_.applyEntry(key, undo);
            // The keyboard entry may have changed the key's channels: read them again.
            const uint16_t sounding = owner_.soundingChannelsOf(d1);
            // One bit per channel: a key sounding on channels 0 and 2 holds 0b101, and a release
            // on channel 0 leaves 0b100, so the key still sounds.
            const uint16_t bits = on ? static_cast<uint16_t>(sounding | (1u << ch))
                                     : static_cast<uint16_t>(sounding & ~(1u << ch));
            owner_.setKeySounding(d1, bits);
            auto lights = makeControllerEDLEntry(on ? 3 : 4);
            lights->bytes = {static_cast<uint8_t>(S), d1, d2};
            owner_.pushFollowUpEntry(std::move(lights));
            // Kept after setKeySounding, so both calls run with the key's new channels in place.
            owner_.applyPriorityAdjusters(nullptr, false);
            owner_.updatePriorityAdjusters(false);
        }
    }

    // 4. Macro learn by controller, pressure or bend.
    if (S == 0xB0 || S == 0xD0 || S == 0xE0) {
        if (Macro* m = rawTarget >= 0 ? learnMacro() : nullptr) {
            const bool discrete = isDiscrete(*m);
            // Pressure (control 2) and bend (control 1) are learnt by continuous macros; for a
            // discrete one the learn goes on waiting.
            if (S == 0xD0 || S == 0xE0) {
                if (!discrete) pushLearn(0, m->stepCC, S == 0xD0 ? 2 : 1);
            } else {
                const int cur = m->isControllerLearnMode() ? m->midiCC : -1;
                // A macro with control 4 also uses the controller 32 above its own for the fine
                // half, so that number counts as taken.
                const int curLow = m->midiControl == 4 ? cur + 32 : -1;
                if (discrete && rawTarget >= 292 && rawTarget < 876) {
                    const bool up = rawTarget < 584;
                    const int32_t w = m->stepCC;
                    const uint32_t uw = static_cast<uint32_t>(w);
                    const uint32_t half = (static_cast<uint32_t>(d1) << 8) | d2;
                    const bool sameAsOther = up ? (d1 == stepLowNumber(w) && d2 == stepLowValue(w))
                                                : (d1 == stepHighNumber(w) && d2 == stepHighValue(w));
                    // A step is refused on a controller that already drives the macro, and on the
                    // exact pair used by the opposite step. The same number with another value is
                    // fine: 20 with 1 for up, 20 with 2 for down.
                    if (d1 != cur && d1 != curLow && !sameAsOther) {
                        const uint32_t next = up ? ((half << 16) | (uw & 0xFFFFu)) : ((uw & 0xFFFF0000u) | half);
                        pushLearn(m->midiCC, static_cast<int32_t>(next), m->midiControl);
                    }
                } else {
                    if (!discrete) {
                        pending14BitMacro_ = learnIndex;
                        pending14BitScale_ = learnScale;
                    }
                    if (!(discrete && stepNumberMatches(m->stepCC, d1))) pushLearn(d1, m->stepCC, 3);
                }
            }
        }
        if (S == 0xB0 && pending14BitMacro_ != -1) {
            // MIDI pairs controllers 0-31 with 32-63 as the coarse and fine halves of a 14-bit
            // value: 1 followed by 33 passes this test. The single-controller learn is then undone
            // and replaced by control 4 on the lower number.
            if (previousControllerNumber_ >= 0 && previousControllerNumber_ < 32 && previousControllerNumber_ == d1 - 32) {
                owner_.pushFollowUpEntry(makeEDLEntry(EDLEntry::kUndo, 0));
                Macro* m = nullptr;
                if (pending14BitScale_ < 0) {
                    m = owner_.getGlobalMacros().getMacro(pending14BitMacro_);
                } else if (ScaleRef owner = owner_.getScale(pending14BitScale_)) {
                    m = owner->macros.getMacro(pending14BitMacro_);
                }
                auto e = std::make_unique<MacroEDLEntry>(MacroEDLEntry::kMidi, pending14BitScale_, pending14BitMacro_,
                                                         previousControllerNumber_, m ? m->stepCC : -1, 0, 0, 4);
                e->undoable = 1;
                e->update = 1;
                owner_.pushFollowUpEntry(std::move(e));
            }
            pending14BitMacro_ = -1;
            pending14BitScale_ = -1;
        }
    }

    // 5. Targets and the message value.
    float value14 = 0.f;
    if (S == 0xB0) {
        forEachMacro([&](Macro& m, int j, int offset) {
            // One condition joined by "or", so a macro that fits both ways is listed once.
            if ((isDiscrete(m) && stepNumberMatches(m.stepCC, d1)) || (m.midiControl == 3 && m.midiCC == d1))
                midiTargets_.push_back(j + offset);
        });
        // The coarse value is held until its partner follows directly: controller 1 with 64, then
        // 33 with 0, gives 64 << 7 = 8192, which is 0.5. Resetting the number afterwards means a
        // further fine message needs a new coarse one.
        if (previousControllerNumber_ >= 0 && previousControllerNumber_ < 32 && previousControllerNumber_ == d1 - 32) {
            const int msb = previousControllerNumber_;
            forEachMacro([&](Macro& m, int j, int offset) {
                if (m.midiControl == 4 && m.midiCC == msb) midiTargets14Bit_.push_back(j + offset);
            });
            value14 = fourteenBitLaw((previousControllerValue_ << 7) | (d2 & 0x7F));
            previousControllerNumber_ = -1;
        } else {
            previousControllerNumber_ = d1;
        }
        previousControllerValue_ = d2 & 0x7F;
        c = controllerLaw(d2);
        for (bool morph : {false, true}) {
            const int param = morph ? kMorphScale : kScale;
            // The value is the scale index over 127, taken raw and not through the controller law.
            // If the controller is not the one for direct selection, it is tried as a step.
            if (getScaleMidiControl(morph) == 3 && d1 == (getScaleMidi(morph) & 0x7F))
                owner_.setParameterAutomated(param, static_cast<float>(std::min<int>(d2, 127) / 127.0));
            else
                stepScaleSelection(param, getScaleStepMidi(morph), morph ? owner_.getMorphScaleIndex() : owner_.getActiveScaleIndex(),
                                   d1, d2);
        }
    } else if (S == 0xD0) {
        forEachMacro([&](Macro& m, int j, int offset) {
            if (m.midiControl == 2) midiTargets_.push_back(j + offset);
        });
        c = controllerLaw(d1 & 0x7F);
    } else if (S == 0xE0) {
        forEachMacro([&](Macro& m, int j, int offset) {
            if (m.midiControl == 1) midiTargets_.push_back(j + offset);
        });
        // Bend sends its low seven bits first. At rest d1 = 0 and d2 = 64 give 8192, exactly 0.5.
        c = fourteenBitLaw(((d2 & 0x7F) << 7) | (d1 & 0x7F));
    } else if (S == 0xC0) {
        if (getScaleMidiControl(false) == 6) owner_.setParameterAutomated(kScale, static_cast<float>((d1 & 0x7F) / 127.0));
        if (getScaleMidiControl(true) == 6) owner_.setParameterAutomated(kMorphScale, static_cast<float>((d1 & 0x7F) / 127.0));
    }

    // 6, 7. Drive the targets.
    for (int32_t i : midiTargets_) driveMacroTarget(i, d1, d2, c, velocity, matchedNote);
    for (int32_t i : midiTargets14Bit_) {
        Macro* m = i < 146 ? owner_.getGlobalMacros().getMacro(i) : nullptr;
        ScaleRef a;
        if (i >= 146 && (a = owner_.getActiveScale())) m = a->macros.getMacro(i - 146);
        // 14-bit targets need none of the step, note or velocity cases, so they bypass
        // driveMacroTarget and keep just the pickup.
        if (m && owner_.midiCCPickup() && m->isControllerLearnMode())
            applyControllerPickup(i, value14);
        else
            owner_.setParameterAutomated(i + kMacroParam0, value14);
    }

    // 8. End of the message.
    if (S != 0xB0) {
        pending14BitMacro_ = -1;
        pending14BitScale_ = -1;
        previousControllerNumber_ = -1;
        return;
    }
    // Controller triggers fire at full value alone, so a button acts on its press (127) and not on
    // its release (0). Unlike the note triggers above, they compare the number and not the
    // channel.
    if (d2 != 127) return;
    forEachMacro([&](Macro& m, int j, int offset) {
        if (m.bypass) return;
        const int owner = offset ? owner_.getActiveScaleIndex() : -1;
        if (m.type == 2 && m.regenTrigger == 3 && (m.regenMidi & 0x7F) == d1)
            owner_.pushFollowUpEntry(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kRandomSeed, owner, j, 0, 0, 0, 0, 0));
        if (m.type == 7 && m.transposeType > 1 && m.allowDrift && m.resetDriftTrigger == 3 &&
            (m.resetDriftMidi & 0x7F) == d1)
            owner_.pushFollowUpEntry(std::make_unique<MacroEDLEntry>(MacroEDLEntry::kResetDrift, owner, j, 0, 0, 0, 0, 0));
    });
}

} // namespace zirade
