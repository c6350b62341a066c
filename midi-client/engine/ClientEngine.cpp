/*
 * Retunes the host's MIDI events and keeps an instrument's tuning current while the tuning source
 * connects, changes or goes away. processBlock does the work of a block in a fixed order:
 * settings, panic requests, the settings pass, automatic dumps, then pitch-bend updates;
 * processEvents handles the notes one event at a time. The settings in current may change between
 * two events, while the c-prefixed copies change only at the end of a settings pass. Where a
 * method moves a key, the note-off uses the output key recorded at the note-on, because the tuning
 * can change in between.
 */
#include "midi-client/engine/ClientEngine.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "midi-client/engine/Fb01NoteMessage.h"
#include "midi-client/engine/OutputEvents.h"
#include "midi-client/engine/TuningSysex.h"
#include "midi-client/engine/TuningValues.h"
#include "midi-client/engine/WaldorfMessages.h"
#include "platform/vst2/VstTimeInfo.h"

namespace midiclient {

namespace {

constexpr int32_t kFlagsRealtime = 1;

bool isNoteOn(const VstMidiEvent& e) {
    return (e.midiData[0] & 0xF0) == 0x90 && (e.midiData[2] & 0x7F) > 0;
}
// A note-on with velocity 0 ends the note in every method.
bool isNoteOff(const VstMidiEvent& e) {
    const int s = e.midiData[0] & 0xF0;
    return s == 0x80 || (s == 0x90 && (e.midiData[2] & 0x7F) == 0);
}

} // namespace

ClientEngine::ClientEngine(ClientEngineOwner& o, LibraryClient* c, EngineClock clk, const MidiOutput::PortFactory& factory)
    : owner(o), client(c), clock(clk), voices(context), output(*this, factory) {
    // A clock that lacks either function is replaced whole, so ticks and seconds come from the
    // same source.
    if (!clock.ticks || !clock.seconds) clock = systemEngineClock();
    // context is handed to voices and points at members of this object, so the tuning and settings
    // seen through it are the ones the event code uses.
    context.tuning = &tuningRecord;
    context.settings = &current;
    // Room for a whole dump beside the notes of a block, without allocating later.
    outputList.reserve(256 + kMaxDumpMessages);
    outputList.reserveSysex(kMaxDumpMessages, kMaxDumpMessageBytes);
    for (auto& p : pendingBends) {
        p = VstMidiEvent{};
        // A negative deltaFrames marks the slot as empty; processEvents tests for it before it
        // sends or drops a pending bend.
        p.deltaFrames = -1;
    }
    connected = client && clientHasMaster(client);
    // The table is filled before it is copied to lastSentHz, so at the start no key counts as
    // changed since the last send.
    refillTargets();
    std::memcpy(lastSentHz, tuningRecord.targetHz, sizeof lastSentHz);
    // Publishing and taking straight away gives current the owner's values before the first block
    // or event arrives.
    parametersChanged();
    takeSettings();
}

ClientEngine::~ClientEngine() = default;

void ClientEngine::refillTargets() {
    double hz[128];
    char name[sizeof lastScaleName];
    if (clientCopyTuning(client, hz, name, sizeof name)) {
        for (int k = 0; k < 128; ++k) tuningRecord.setTarget(k, hz[k]);
        return;
    }
    // The master is publishing: one key at a time now, one publication's table with the retuning pass.
    for (int k = 0; k < 128; ++k) tuningRecord.setTarget(k, clientNoteToFrequency(client, static_cast<uint8_t>(k), 255));
    retuneRequest.store(1, std::memory_order_release);
}

// Publishes a full set of the owner's parameters in one step, so takeSettings gets values that
// belong together. It also turns the Send Dump switch into a request that processBlock picks up
// later.
void ClientEngine::parametersChanged() {
    exchange.publish([this](ClientSettings& s) {
        for (int i = 0; i < kNumParams; ++i) s.set(i, owner.parameterPlain(i));
    });
    // A dump on each switch of Send Dump from 0 to 1.
    const float sendDump = owner.parameterPlain(kSendDump);
    const int method = static_cast<int>(std::floor(owner.parameterPlain(kRetuningMethod) + 0.5f));
    // The exchange hands each caller the previous value in one atomic step, so one switch from 0
    // to 1 is seen as a rise by a single caller. A value that stays at 1 asks for nothing more.
    const float before = lastSendDumpValue.exchange(sendDump, std::memory_order_acq_rel);
    if ((method == kMethodMts || method == kMethodWaldorf) && sendDump >= 0.5f && before < 0.5f) {
        // The dump flag is raised before the retune flag: processBlock looks at dumpRequest only
        // after it has found retuneRequest set. In the other order a block could take the retune
        // request alone and leave the dump waiting without a trigger.
        dumpRequest.store(1, std::memory_order_release);
        retuneRequest.store(1, std::memory_order_release);
    }
}

// Replaces current when a new set was published and leaves it as it is otherwise. The voice
// manager is told at once, since its channels depend on the same settings.
void ClientEngine::takeSettings() {
    if (const ClientSettings* s = exchange.take()) {
        current = *s;
        voices.applySettings();
    }
}

// Writes current directly as well as the owner, so the next event of the same list already works
// with the new value instead of waiting for a published set.
void ClientEngine::setOwnParameter(int index, float plain) {
    current.set(index, plain);
    owner.setParameterPlain(index, plain);
}

// Gathers what the dump builders need. The tables and the name refer to this object's members, so
// a message must be built before those change; the settings are copied and clamped, and the
// builders get them in range.
TuningMessageInput ClientEngine::tuningMessageInput() {
    TuningMessageInput in;
    in.targetHz = tuningRecord.targetHz;
    in.inv12TetHz = tuningRecord.inv12TetHz;
    in.scaleName = lastScaleName;
    SysexSettings& s = in.settings;
    s.deviceId1 = current.whole(kSysexDeviceID1);
    s.bankNum = current.whole(kTuningBankNum);
    s.progNum = current.whole(kTuningProgNum);
    s.realTime = current.on(kSysexRealTime);
    s.twoByteScaleOct = current.on(kScaleOctByteFormat);
    s.singleLimit = current.whole(kSingleLimit);
    s.fixedChecksum = current.on(kSysexChecksum);
    s.chanLo = current.whole(kChanLo);
    s.chanHi = current.whole(kChanHi);
    s.waldorfModel = current.whole(kWaldorfModel);
    s.sysexMode = current.whole(kSysexMode);
    in.settings = s.clamped();
    return in;
}

// Keeps the table the instrument was last given. retuneEvent and sendWaldorfKey compare against it
// to see whether a key has moved since.
void ClientEngine::recordSentTuning() {
    std::memcpy(lastSentHz, tuningRecord.targetHz, sizeof lastSentHz);
}

void ClientEngine::handOut() {
    handToHost(outputList, *this);
}

bool ClientEngine::setOfflineProcessing(bool value) {
    // Offline ticks are counted from the sample position and live ticks from the clock, so a tick
    // of one kind must not be compared with the other. The next pitchBendClock starts afresh.
    bendTick = -1;
    if (value == offline) return false;
    offline = value;
    // The next processBlock turns this into a settings pass with a reset, which ends the notes
    // still sounding.
    processLevelChanged = true;
    return true;
}

// Gives the time of an event in seconds, on the base that pitchBendClock uses to advance glides.
// Offline it follows the song: frame 441 of a block at sample 44100, at 44100 Hz, is 1.01 s,
// however fast the host renders. Live it is the clock's time plus the offset in the block. A
// missing or zero sample rate counts as 44100.
double ClientEngine::eventTime(int32_t deltaFrames) {
    const VstTimeInfo* ti = owner.hostTimeInfo();
    const double rate = ti && ti->sampleRate > 0.0 ? ti->sampleRate : 44100.0;
    if (offline && ti) return (deltaFrames + ti->samplePos) / rate;
    return deltaFrames / rate + clock.seconds();
}

// ---------------------------------------------------------------- settings pass

void ClientEngine::applySettingsPass(bool resetWanted, int32_t offset) {
    // Compares the settings with those of the previous pass, ends the notes and bends that the old
    // ones started, and only then adopts the new ones. While passRunning is set, a processEvents
    // call does not clear the list being built here.
    passRunning = true;
    outputList.clear();
    VoiceManager& vm = voices;
    const int mode = current.whole(kVoiceMode);
    const bool mpeReceive = current.on(kMPEReceive);
    const int previousMode = vm.voiceMode;
    bool changed = false;
    // MPE without MPE input is allocated like poly: the notes arrive on ordinary channels and are
    // spread over the zone here.
    const bool poly = mode == kVoicePoly || (mode == kVoiceMpe && !mpeReceive);
    if (poly != vm.polyAllocation) {
        vm.polyAllocation = poly;
        // The zone has to be announced again only if MPE was already the mode. A change of the
        // mode itself is settled below, where the flag is set anew.
        vm.mcmNeeded = previousMode == kVoiceMpe;
        changed = true;
    }
    const bool notePlus = current.whole(kRetuneType) != 0;
    if (notePlus != vm.retuneTypeNotePlusPB) {
        vm.retuneTypeNotePlusPB = notePlus;
        changed = true;
    }
    const bool upper = current.whole(kMPEZone) != 0;
    if (upper != vm.upperZone) {
        vm.upperZone = upper;
        vm.mcmNeeded = previousMode == kVoiceMpe;
        changed = true;
    }
    if (mode != previousMode) {
        // Both entering and leaving MPE need a configuration message, the one to open the zone and
        // the other to close it.
        vm.mcmNeeded = mode == kVoiceMpe || previousMode == kVoiceMpe;
        changed = true;
    }
    vm.voiceMode = mode;
    vm.notePriority = current.whole(kNotePriority);
    // The flag is cleared only in the pitch-bend part below. If that part is not in use now, the
    // reset waits for the first pass in which it is.
    if (changed) vm.resetNeeded = true;

    const bool bypassed = current.on(kBypass);
    const int method = current.whole(kRetuningMethod);
    const bool bypassChanged = bypassed != cBypassed;
    const bool masterLost = cConnected && !connected;
    const bool methodChanged = method != cMethod;
    const bool forceMono = current.on(kForceMono);
    if (pitchBendInUse()) {
        // The c-prefixed values still belong to the previous pass here, so each comparison finds a
        // change once; they are overwritten at the end of the pass.
        const bool reset = resetWanted || bypassChanged || masterLost || methodChanged || mode != cVoiceMode ||
                           current.whole(kRetuneType) != cRetuneType || current.on(kSysexPB) != cUsePitchBend ||
                           forceMono != cForceMono || vm.resetNeeded;
        vm.resetNeeded = false;
        if (reset) {
            // Bit c of heldNotes[k] says that key k is on at channel c of the output. A mask of
            // 0x0005 for key 60 sends two note-offs, on channels 0 and 2. Clearing the mask
            // afterwards keeps a later loop from ending the same notes again.
            for (int k = 0; k < 128; ++k) {
                for (int c = 0; c < 16; ++c)
                    if (heldNotes[k] >> c & 1)
                        addNoteEvent(outputList, static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(k), 0, offset,
                                     kFlagsRealtime, 0, 0.f, 0, 0);
                heldNotes[k] = 0;
            }
            // The bends return to the centre, 8192, after the note-offs and on all 16 channels, so
            // channels that leave the set are not left detuned.
            for (int c = 0; c < 16; ++c) sendBend(c, 8192, offset);
            vm.resetVoices();
        }
        if (vm.mcmNeeded) {
            vm.mcmNeeded = false;
            // Outside MPE the count is 0, which closes the zones. In MPE it is the number of
            // channels in the set: five set bits announce five member channels.
            const int n = vm.voiceMode == kVoiceMpe ? std::popcount(static_cast<unsigned>(vm.channelSet)) : 0;
            auto mcm = [this](int ch, int count) {
                // Resets the channel's controllers, selects registered parameter 6 (the MPE
                // configuration message) through controllers 100 and 101, and writes the member
                // count with controller 6. The parameter must be selected before the count is
                // sent, or the count would go to whichever parameter was selected last.
                const uint8_t s = static_cast<uint8_t>(0xB0 | ch);
                addMidiEvent(outputList, s, 121, 0, 0);
                addMidiEvent(outputList, s, 100, 6, 0);
                addMidiEvent(outputList, s, 101, 0, 0);
                addMidiEvent(outputList, s, 6, static_cast<uint8_t>(count), 0);
            };
            if (n > 0) {
                // The message goes to the master channel of the zone: channel 15 for the upper
                // one, channel 0 for the lower, counted from 0.
                mcm(vm.upperZone ? 15 : 0, n);
            } else {
                // Closing goes to both masters, since the zone setting may have changed together
                // with the mode.
                mcm(0, 0);
                mcm(15, 0);
            }
        }
    }
    // cMethod is still the old method, and it decides how the old notes are ended. Where the
    // pitch-bend part above has already ended them, their masks are 0 and the plain loop sends
    // nothing twice.
    if (cMethod >= kMethodMts && cMethod <= kMethodWaldorf && (resetWanted || bypassChanged || masterLost || methodChanged)) {
        if (cMethod == kMethodFb01) {
            // These notes were sent with a key and a fraction, so each is ended by an event with
            // velocity 0 that repeats both. Entries without an output key never sounded and are
            // skipped.
            for (int i = 0; i < held.size(); ++i)
                if (held[i].outputKey >= 0)
                    addFb01NoteEvent(outputList, offset, kFlagsRealtime, held[i].channel, held[i].outputKey, 0,
                                     held[i].retune);
        } else {
            for (int k = 0; k < 128; ++k) {
                for (int c = 0; c < 16; ++c)
                    if (heldNotes[k] >> c & 1)
                        addNoteEvent(outputList, static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(k), 0, offset,
                                     kFlagsRealtime, 0, 0.f, 0, 0);
                heldNotes[k] = 0;
            }
        }
    }
    const int sysexMode = current.whole(kSysexMode);
    // A change of SysEx mode matters only for kMethodMts, where the mode selects the kind of dump;
    // kMethodWaldorf needs a request only when the method was just chosen.
    if (connected && !bypassed && current.whole(kAutoSendSysex) != 0 &&
        ((method == kMethodWaldorf && methodChanged) ||
         (method == kMethodMts && (methodChanged || sysexMode != cSysexMode)))) {
        // The instrument holds no tuning in this form yet: unless automatic
        // dumps are off, the block's automatic dump sends the whole current one.
        dumpRequest.store(1, std::memory_order_release);
        retuneRequest.store(1, std::memory_order_release);
    }
    cSysexMode = sysexMode;
    if (method == kMethodMts || method == kMethodWaldorf) {
        if (bypassChanged && bypassed) {
            // Entering bypass sends the 12-TET dump and drops a replay that was still waiting;
            // otherwise a later pass would have a stale request to restore the tuning.
            replayPending = false;
            if (method == kMethodWaldorf) output.sendWaldorfDump(true);
            else output.sendMtsDump(true);
        } else if ((bypassChanged && !bypassed) || (replayPending && !bypassed)) {
            // A stored single-note delta would leave the other keys at 12-TET:
            // send the whole current tuning instead.
            bool done;
            if (storedDumpIsDelta) {
                done = method == kMethodWaldorf ? output.sendWaldorfDump(false) : output.sendMtsDump(false);
                if (done) storedDumpIsDelta = false;
            } else {
                done = output.sendStoredDump();
                if (done) recordSentTuning();
            }
            // A replay that could not be sent stays pending, and each following pass tries again
            // until it succeeds or bypass is switched on.
            replayPending = !done;
        }
    }
    handOut();
    // The new values are remembered only now. retuneEvent works from these copies for the method
    // and the voice mode, so notes keep being handled the old way until a pass has ended the old
    // notes.
    cBypassed = bypassed;
    cConnected = connected;
    cMethod = method;
    cVoiceMode = mode;
    cRetuneType = current.whole(kRetuneType);
    cUsePitchBend = current.on(kSysexPB);
    cAutoSendOn = current.whole(kAutoSendSysex) == 2;
    cForceMono = forceMono;
    cMpeReceive = mpeReceive;
    // The voice manager sees the method and the mono setting through context, so both must move
    // together with the copies above.
    context.method = cMethod;
    context.forceMono = cForceMono;
    passRunning = false;
}

// ---------------------------------------------------------------- event handler

bool ClientEngine::isBypassMessage(const VstMidiEvent& e) {
    if ((e.midiData[0] & 0xF0) != 0xB0) return false;
    // A negative controller number means that none is assigned, and no message can then match.
    const int cc = owner.bypassController();
    return cc >= 0 && (e.midiData[1] & 0x7F) == cc;
}

// Takes one list of events from the host, retunes or forwards each in order and hands the result
// over at the end. An empty or null list sends nothing. The return value is 1 in each case.
int32_t ClientEngine::processEvents(VstEvents* events) {
    takeSettings();
    if (!passRunning) outputList.clear();
    if (!events || events->numEvents <= 0) return 1;
    const int32_t firstOffset = events->events[0] ? events->events[0]->deltaFrames : 0;
    // takeChannelSetChange is tested last, so it is not called while bypass, a missing master or
    // another method would keep the pass from acting on its answer. The pass runs at the first
    // event's offset, with a negative one raised to 0, so the reset comes ahead of the new notes.
    if (!current.on(kBypass) && connected && pitchBendInUse() && voices.takeChannelSetChange())
        applySettingsPass(true, firstOffset > 0 ? firstOffset : 0);
    if (owner.midiLearnPending()) owner.handToMidiMap(events);

    // Read once for the whole list: the copies behind it change only in a settings pass, and the
    // pending bends filled in the loop must be flushed under the same condition after it.
    const bool mpeReceive = cVoiceMode == kVoiceMpe && cMpeReceive && pitchBendInUse();
    for (int32_t i = 0; i < events->numEvents; ++i) {
        VstEvent* ev = eventArray(events)[i];
        if (!ev) continue;
        // Settings are taken again for each event, so a change published while the list is being
        // worked on applies from the next event.
        takeSettings();
        if (ev->type == kVstMidiType) {
            const VstMidiEvent& e = *reinterpret_cast<const VstMidiEvent*>(ev);
            if (isBypassMessage(e)) {
                // The layout follows VstEvents with room for a single event, so the MIDI map
                // receives this message alone and not the rest of the list.
                struct {
                    int32_t numEvents;
                    intptr_t reserved;
                    VstEvent* events[2];
                } one{1, 0, {ev, nullptr}};
                owner.handToMidiMap(reinterpret_cast<VstEvents*>(&one));
                // The map may have switched bypass, and the next event must already see it. The
                // controller message itself is not forwarded.
                takeSettings();
                continue;
            }
            if (current.on(kBypass) || !connected) {
                // In this state retuneEvent only keeps the masks of held keys. They let the
                // settings pass end notes that were started during bypass once bypass is switched
                // off.
                retuneEvent(e, 0.0);
                passOn(ev);
                continue;
            }
            // This must see each MIDI event that is not bypassed, in order and ahead of the note
            // filter, because an event in between breaks off a parameter sequence.
            mpeConfigure(static_cast<uint8_t>(e.midiData[0]), static_cast<uint8_t>(e.midiData[1]),
                         static_cast<uint8_t>(e.midiData[2]));
            // Only note-ons are filtered. A note-off still goes on, so a key pressed before the
            // filter applied to it can be released.
            if (isNoteOn(e) && clientShouldFilterNote(client, static_cast<uint8_t>(e.midiData[1] & 0x7F),
                                                      static_cast<uint8_t>(e.midiData[0] & 0x0F)))
                continue;
            if (mpeReceive) {
                // A note-on in MPE leaves a repeat of its bend waiting one frame later. A bend
                // arriving on that channel replaces the repeat; any other event sends it first if
                // it is due earlier. After a note-on at frame 100 the repeat is due at 101, so an
                // event at 100 leaves it waiting and one at 105 sends it out ahead of itself.
                const bool isBend = (e.midiData[0] & 0xF0) == 0xE0;
                for (int c = 0; c < 16; ++c) {
                    VstMidiEvent& p = pendingBends[c];
                    if (p.deltaFrames < 0) continue;
                    if (isBend && (e.midiData[0] & 0x0F) == c) {
                        p.deltaFrames = -1;
                    } else if (p.deltaFrames < e.deltaFrames) {
                        outputList.add(reinterpret_cast<const VstEvent*>(&p));
                        p.deltaFrames = -1;
                    }
                }
            }
            const double t = eventTime(e.deltaFrames);
            retuneEvent(e, t);
            // With these methods the instrument holds the tuning, and retuneEvent only records the
            // note. The event itself is forwarded here, after any key message that retuneEvent has
            // put in front of it.
            if (cMethod == kMethodWaldorf || (cMethod == kMethodMts && !pitchBendInUse())) passOn(ev);
        } else if (ev->type == kVstSysExType) {
            if (!current.on(kBypass) && connected) {
                const auto& s = *reinterpret_cast<const VstMidiSysexEvent*>(ev);
                if (s.sysexDump && s.dumpBytes > 0 &&
                    clientParseTuningMessage(client, reinterpret_cast<const uint8_t*>(s.sysexDump),
                                             static_cast<size_t>(s.dumpBytes)) &&
                    !clientHasMaster(client))
                    refillTargets();
            }
            // The message is forwarded whether or not a tuning was read from it.
            passOn(ev);
        } else {
            passOn(ev);
        }
    }
    if (mpeReceive) {
        // Repeats still waiting go out with this list, so none is carried into the next one with
        // an offset that no longer fits.
        for (auto& p : pendingBends) {
            if (p.deltaFrames < 0) continue;
            outputList.add(reinterpret_cast<const VstEvent*>(&p));
            p.deltaFrames = -1;
        }
    }
    handOut();
    return 1;
}

// Follows the controller sequence that selects a registered parameter and writes its value. State
// 1 has seen controller 100, state 2 controller 101 with value 0, state 3 both, and state 4 the
// whole semitones of a bend range. Controllers 100 and 101 may come in either order, but all must
// be on one channel.
void ClientEngine::mpeConfigure(uint8_t status, uint8_t cc, uint8_t value) {
    const int ch = status & 0x0F;
    const bool isCc = (status & 0xF0) == 0xB0;
    cc &= 0x7F;
    value &= 0x7F;
    const int state = mpeState;
    // The state falls back to 0 before the message is examined, so only a message that continues
    // the sequence sets it again. A note or another controller in between breaks it off.
    mpeState = 0;
    if (!isCc) return;
    switch (state) {
    case 0:
        if (cc == 100) {
            mpeParameter = value;
            mpeChannel = ch;
            mpeState = 1;
        } else if (cc == 101 && value == 0) {
            mpeChannel = ch;
            mpeState = 2;
        }
        break;
    case 1:
        if (cc == 101 && value == 0 && ch == mpeChannel) mpeState = 3;
        break;
    case 2:
        if (cc == 100 && ch == mpeChannel) {
            mpeParameter = value;
            mpeState = 3;
        }
        break;
    case 3:
        if (cc != 6 || ch != mpeChannel) break;
        if (mpeParameter == 6) {
            // A zone is configured only on its master channel, 0 or 15; the same message on
            // another channel is ignored.
            if (ch != 0 && ch != 15) break;
            // One to fifteen members open the zone and set both bend ranges to 48 semitones. A
            // later bend range message can change them. Zero members switch MPE input off and
            // leave the other settings alone.
            if (value >= 1 && value <= 15) {
                setOwnParameter(kMPEReceive, 1.f);
                setOwnParameter(kMPEZone, ch == 15 ? 1.f : 0.f);
                setOwnParameter(kMPEVoices, value);
                setOwnParameter(kPBUpRange, 48.f);
                setOwnParameter(kPBDownRange, 48.f);
            } else if (value == 0) {
                setOwnParameter(kMPEReceive, 0.f);
            }
        } else if (mpeParameter == 0) {
            // Parameter 0 is the bend range, accepted only on a member channel of the active zone.
            // With five channels in the set, the members are 1 to 5 in the lower zone and 10 to 14
            // in the upper one.
            const int n = std::popcount(static_cast<unsigned>(voices.channelSet));
            const bool upper = current.whole(kMPEZone) != 0;
            const bool member = upper ? (ch >= 15 - n && ch <= 14) : (ch >= 1 && ch <= n);
            if (pitchBendInUse() && cVoiceMode == kVoiceMpe && current.on(kMPEReceive) && member) {
                const float r = static_cast<float>(value > 96 ? 96 : value);
                setOwnParameter(kPBUpRange, r);
                setOwnParameter(kPBDownRange, r);
                // The whole part is kept without the limit of 96, which is applied again once the
                // fraction has been added.
                mpeWhole = value;
                mpeState = 4;
            }
        }
        break;
    case 4:
        // The fine part counts in hundredths of a semitone: 48 followed by 50 gives 48.5. A fine
        // part of 0 changes nothing, since the whole value was set already.
        if (cc == 38 && ch == mpeChannel && value != 0) {
            double r = value / 100.0 + mpeWhole;
            r = r < 0.0 ? 0.0 : r > 96.0 ? 96.0 : r;
            setOwnParameter(kPBUpRange, static_cast<float>(r));
            setOwnParameter(kPBDownRange, static_cast<float>(r));
        }
        break;
    default: break;
    }
}

void ClientEngine::sendBend(int channel, int32_t value, int32_t delta) {
    // The 14-bit value is sent low seven bits first: the centre, 8192, becomes 0 and 64.
    addMidiEvent(outputList, static_cast<uint8_t>(0xE0 | (channel & 15)), static_cast<uint8_t>(value & 0x7F),
                 static_cast<uint8_t>((value >> 7) & 0x7F), delta);
}

void ClientEngine::sendNote(uint8_t status, int key, int velocity, const VstMidiEvent& e, float cents) {
    // Offset, flags, length and release data come from the input event; only status, key, velocity
    // and detune are chosen by the caller.
    addNoteEvent(outputList, status, static_cast<uint8_t>(key & 0x7F), static_cast<uint8_t>(velocity & 0x7F), e.deltaFrames,
                 e.flags, e.noteLength, cents, static_cast<uint8_t>(e.noteOffVelocity), e.noteOffset);
}

// Sends up to two messages that retune a single key. Nothing is sent during bypass, when the
// instrument is meant to stay in 12-TET.
void ClientEngine::sendWaldorfKey(int key, int32_t delta, int32_t flags) {
    if (current.on(kBypass)) return;
    const TuningMessageInput in = tuningMessageInput();
    for (int part = 0; part < 2; ++part) {
        // The first message is left out while the key's nearest semitone is still the one sent
        // last; a move from 60.1 to 60.3, for example, needs only the second.
        if (part == 0 && nearestSemitone(usableHz(lastSentHz[key], key)) == nearestSemitone(tuningRecord.targetHz[key]))
            continue;
        uint8_t bytes[kWaldorfKeyBytes];
        const size_t n = buildWaldorfKeyMessage(in, bytes, sizeof bytes, key, part);
        if (n == 0) continue;
        // An open MIDI port takes the message directly. Without one it joins the output list at
        // the note's own offset, ahead of the note.
        if (!output.sendToOpenPort(bytes, n)) addSysexEvent(outputList, bytes, n, delta, flags);
    }
}

// Handles one event by the method of the last settings pass. Methods that leave the tuning to the
// instrument only record the key, two methods send notes with their own detune, and whatever
// remains goes to retunePitchBend. held remembers which output key each input key became;
// heldNotes remembers what sounds on each output channel.
void ClientEngine::retuneEvent(const VstMidiEvent& e, double t) {
    const uint8_t status = static_cast<uint8_t>(e.midiData[0]);
    const int kind = status & 0xF0;
    const int ch = status & 0x0F;
    const int k = e.midiData[1] & 0x7F;
    const int v = e.midiData[2] & 0x7F;
    const bool on = isNoteOn(e);
    const bool off = isNoteOff(e);
    if (current.on(kBypass) || !connected) {
        if (on) heldNotes[k] = static_cast<uint16_t>(heldNotes[k] | (1u << ch));
        if (off) heldNotes[k] = static_cast<uint16_t>(heldNotes[k] & ~(1u << ch));
        return;
    }
    if ((cMethod == kMethodMts && !pitchBendInUse()) || cMethod == kMethodWaldorf) {
        if (on) {
            heldNotes[k] = static_cast<uint16_t>(heldNotes[k] | (1u << ch));
            held.add({static_cast<uint8_t>(ch), static_cast<int8_t>(k), static_cast<int8_t>(k), static_cast<uint8_t>(v), 0.0});
            // In real-time mode a key is retuned just before it sounds, and only if its frequency
            // differs from the one last sent. Recording the new value right away keeps the next
            // press from sending it again.
            if (cMethod == kMethodWaldorf && current.whole(kWaldorfModel) == 1 && current.on(kSysexRealTime) &&
                lastSentHz[k] != tuningRecord.targetHz[k]) {
                sendWaldorfKey(k, e.deltaFrames, e.flags);
                lastSentHz[k] = tuningRecord.targetHz[k];
            }
        } else if (off) {
            heldNotes[k] = static_cast<uint16_t>(heldNotes[k] & ~(1u << ch));
            held.removeAll(ch, k);
        }
        return;
    }
    if (cMethod == kMethodVstDetune) {
        if (on) {
            int o = k;
            // With transposing on, the note moves to the nearest semitone and only the rest is
            // left as detune. If key 60 is to sound 1.3 semitones higher, key 61 is sent with 30
            // cents; with transposing off, key 60 is sent with 130.
            if (current.on(kVSTDetuneTranspose))
                o = nearestSemitone(usableHz(clientNoteToFrequency(client, static_cast<uint8_t>(k), static_cast<uint8_t>(ch)), k));
            double r = clientRetuningInSemitones(client, static_cast<uint8_t>(k), static_cast<uint8_t>(ch));
            if (!std::isfinite(r)) r = 0.0;
            const float cents = static_cast<float>((r - (o - k)) * 100.0);
            sendNote(static_cast<uint8_t>(0x90 | ch), o, v, e, cents);
            held.add({static_cast<uint8_t>(ch), static_cast<int8_t>(k), static_cast<int8_t>(o), static_cast<uint8_t>(v), 0.0});
            heldNotes[o] = static_cast<uint16_t>(heldNotes[o] | (1u << ch));
        } else if (off) {
            // The note-off goes to the key that was sent at the note-on, whatever the tuning says
            // by now. A release without a recorded press is dropped, since no output key is known
            // for it.
            const int i = held.first(ch, k);
            if (i < 0) return;
            const int o = held[i].outputKey;
            held.removeAt(i);
            if (o >= 0) {
                sendNote(static_cast<uint8_t>(0x80 | ch), o, v, e, 0.f);
                heldNotes[o] = static_cast<uint16_t>(heldNotes[o] & ~(1u << ch));
            }
        } else if (kind == 0xA0 && current.on(kVSTDetuneTranspose)) {
            // Key pressure must follow the note to its output key; without a recorded one it stays
            // on the input key.
            const int i = held.first(ch, k);
            const int o = i >= 0 && held[i].outputKey >= 0 ? held[i].outputKey : k;
            addMidiEvent(outputList, status, static_cast<uint8_t>(o), static_cast<uint8_t>(v), e.deltaFrames);
        } else {
            passOn(reinterpret_cast<const VstEvent*>(&e));
        }
        return;
    }
    if (cMethod == kMethodFb01) {
        if (on) {
            const double f = clientNoteToFrequency(client, static_cast<uint8_t>(k), static_cast<uint8_t>(ch));
            const double r = clientRetuningInSemitones(client, static_cast<uint8_t>(k), static_cast<uint8_t>(ch));
            // The pitch is split into a key and a fraction. Both are stored in held, because the
            // release has to repeat them exactly even if the tuning has moved by then.
            const Fb01Note n = fb01NoteFor(k, r, f);
            addFb01NoteEvent(outputList, e.deltaFrames, e.flags, ch, n.key, v, n.fraction);
            held.add({static_cast<uint8_t>(ch), static_cast<int8_t>(k), static_cast<int8_t>(n.key), static_cast<uint8_t>(v),
                      n.fraction});
            heldNotes[n.key] = static_cast<uint16_t>(heldNotes[n.key] | (1u << ch));
        } else if (off) {
            const int i = held.first(ch, k);
            if (i < 0) return;
            const HeldVoice hv = held[i];
            held.removeAt(i);
            if (hv.outputKey >= 0) {
                // Velocity 0 ends the note, and the stored fraction is sent along with it.
                addFb01NoteEvent(outputList, e.deltaFrames, e.flags, ch, hv.outputKey, 0, hv.retune);
                heldNotes[hv.outputKey] = static_cast<uint16_t>(heldNotes[hv.outputKey] & ~(1u << ch));
            }
        } else {
            passOn(reinterpret_cast<const VstEvent*>(&e));
        }
        return;
    }
    retunePitchBend(e, t);
}

// Retunes one event by giving notes channels of their own and bending each channel. The steps run
// in order and most return early: key pressure, MPE routing, note-on, wheel, other messages,
// note-off, and last the return to an older note in mono. The original event is kept in the
// parameter in for messages that are forwarded unchanged.
void ClientEngine::retunePitchBend(const VstMidiEvent& in, double t) {
    VstMidiEvent e = in;
    VoiceManager& vm = voices;
    const bool notePlus = cRetuneType != 0;
    const int mode = cVoiceMode;
    const bool mpeReceive = mode == kVoiceMpe && cMpeReceive;
    const bool forceMono = cForceMono;
    const int master = current.whole(kMPEZone) != 0 ? 15 : 0;
    uint8_t status = static_cast<uint8_t>(e.midiData[0]);
    int kind = status & 0xF0;
    const bool system = kind == 0xF0;
    int ch = status & 0x0F;
    int k = e.midiData[1] & 0x7F;
    const int v = e.midiData[2] & 0x7F;
    // 1.
    if (notePlus && mode != kVoiceMpe && kind == 0xA0) {
        for (int c = 15; c >= 0; --c) {
            if (vm.channels[c].sounding && vm.channels[c].inputKey == k) {
                addMidiEvent(outputList, static_cast<uint8_t>(0xA0 | c), vm.channels[c].outputKey, static_cast<uint8_t>(v),
                             e.deltaFrames);
                return;
            }
        }
    }
    // 2.
    if (mode == kVoiceMpe && !system) {
        if (mpeReceive) {
            const int n = current.whole(kMPEVoices);
            const bool noteOrBend = kind == 0x80 || kind == 0x90 || kind == 0xE0;
            // With five voices the lower zone covers channels 0 to 5 and the upper one 10 to 15,
            // master included. Events outside the zone, and notes or bends on its master, belong
            // to no single voice and are forwarded unchanged.
            const bool outside = master == 0 ? ch + 1 > n + 1 : ch + 1 < 16 - n;
            if (outside || (noteOrBend && ch == master)) {
                passOn(reinterpret_cast<const VstEvent*>(&in));
                return;
            }
        } else if (kind != 0x80 && kind != 0x90) {
            // Key pressure has no place on the master channel and is dropped here; the remaining
            // messages move to the master, where they act on the whole zone.
            if (kind == 0xA0) return;
            addMidiEvent(outputList, static_cast<uint8_t>(kind | master), static_cast<uint8_t>(k), static_cast<uint8_t>(v),
                         e.deltaFrames);
            return;
        }
    }
    const bool on = isNoteOn(e);
    const bool off = isNoteOff(e);
    const float detune = static_cast<float>(e.detune);
    // 3.
    if (on) {
        // Asks which sounding note this one replaces before a channel is given out; channel 255
        // means none.
        const VoiceManager::Takeover tk = vm.noteOnTakeover(k, ch);
        int outKey = 255;
        bool ended = false;
        if (tk.channel != 255) {
            ended = true;
            if (mode != kVoiceMono || forceMono) {
                // The replaced note is ended before the new one starts, and its bit is cleared so
                // that a later reset does not end it a second time.
                if (tk.key >= 0 && tk.key <= 127) {
                    addNoteEvent(outputList, static_cast<uint8_t>(0x80 | tk.channel), static_cast<uint8_t>(tk.key), 0,
                                 e.deltaFrames, e.flags, 0, 0.f, 0, 0);
                    heldNotes[tk.key] = static_cast<uint16_t>(heldNotes[tk.key] & ~(1u << tk.channel));
                }
            } else {
                // Mono without forced retriggering does not end the old note. A new note-on goes
                // to its channel, on the output key of an earlier press of this key if there is
                // one, and otherwise on the key that was sounding.
                const int last = held.last(-1, k);
                const int key = last >= 0 && held[last].outputKey >= 0 ? held[last].outputKey : tk.key;
                sendNote(static_cast<uint8_t>(0x90 | tk.channel), key, v, e, detune);
                heldNotes[key & 127] = static_cast<uint16_t>(heldNotes[key & 127] | (1u << tk.channel));
                outKey = key;
            }
        }
        if (!ended) {
            // A key that is already held keeps the output key of its earlier press, so that both
            // releases concern the same key. 255 leaves the choice to the voice manager.
            if (mode == kVoiceMpe && !mpeReceive) {
                const int last = held.last(ch, k);
                if (last >= 0 && held[last].outputKey >= 0) outKey = held[last].outputKey;
            } else {
                const int last = held.last(-1, k);
                if (last >= 0 && held[last].outputKey >= 0) outKey = held[last].outputKey;
            }
        }
        const uint16_t set = vm.voiceNoteOn(ch, k, t, outKey);
        int lastOut = -1;
        for (int c = 0; c < 16; ++c) {
            if (!(set >> c & 1)) continue;
            // The bend goes out ahead of the note, so the note starts at its own pitch and not at
            // that of the channel's previous note.
            const int32_t value = vm.pitchBendValue(c, true);
            sendBend(c, value, e.deltaFrames);
            const int o = vm.channels[c].outputKey & 127;
            sendNote(static_cast<uint8_t>(0x90 | c), o, v, e, detune);
            if (mpeReceive) {
                // The same bend is queued once more, one frame later. processEvents sends it or
                // drops it when the input brings a bend of its own for that channel.
                VstMidiEvent& p = pendingBends[c];
                p = VstMidiEvent{};
                p.type = kVstMidiType;
                p.byteSize = sizeof(VstMidiEvent);
                p.deltaFrames = e.deltaFrames + 1;
                p.flags = kFlagsRealtime;
                p.midiData[0] = static_cast<char>(0xE0 | c);
                p.midiData[1] = static_cast<char>(value & 0x7F);
                p.midiData[2] = static_cast<char>((value >> 7) & 0x7F);
            }
            heldNotes[o] = static_cast<uint16_t>(heldNotes[o] | (1u << c));
            lastOut = o;
        }
        // If no channel was started but a key was settled above, the entry in held still records
        // that key; -1 stands for no output key.
        if (lastOut < 0 && outKey >= 0 && outKey <= 127) lastOut = outKey;
        const int o = lastOut >= 0 ? lastOut : -1;
        double r = 0.0;
        if (o >= 0) {
            // The distance is measured from what the instrument plays without a bend: its stored
            // tuning for kMethodMts, 12-TET otherwise. A target of 452.9 Hz over a stored 440 Hz
            // gives about 0.5 semitones.
            const double inv = cMethod == kMethodMts ? tuningRecord.invInstrumentHz[o] : tuningRecord.inv12TetHz[o];
            r = 12.0 * std::log2(tuningRecord.targetHz[o] * inv);
        }
        // The entry is added only now, so the searches above found earlier presses and not this
        // one.
        held.add({static_cast<uint8_t>(ch), static_cast<int8_t>(k), static_cast<int8_t>(o), static_cast<uint8_t>(v), r});
        return;
    }
    // 4.
    if (kind == 0xE0) {
        const int w = (e.midiData[1] & 0x7F) | ((e.midiData[2] & 0x7F) << 7);
        // The two sides are scaled apart because there are 8192 steps below the centre and 8191
        // above it. With both ranges at 2, wheel value 0 gives exactly -2 and 16383 exactly +2.
        const double b = w < 8192 ? -(8192 - w) * current.value(kPBDownRange) / 8192.0
                                  : (w - 8192) * current.value(kPBUpRange) / 8191.0;
        const uint16_t set = vm.setWheelBend(ch, b);
        // In MPE input the bend goes out one frame late. That puts it after the bend that a
        // note-on at the same frame sends for itself.
        for (int c = 0; c < 16; ++c)
            if (set >> c & 1) sendBend(c, vm.pitchBendValue(c, false), e.deltaFrames + (mpeReceive ? 1 : 0));
        return;
    }
    // 5.
    if (!off) {
        if (system) {
            passOn(reinterpret_cast<const VstEvent*>(&in));
            return;
        }
        if (mode == kVoiceMono) {
            const int lo = current.whole(kChanLo);
            // In mono the message goes to the single output channel, the lower one of the range.
            // If that is above 15 or the set is empty, there is nowhere to redirect it and it is
            // forwarded as it came.
            if (lo <= 15 && vm.channelSet != 0)
                addMidiEvent(outputList, static_cast<uint8_t>(kind | lo), static_cast<uint8_t>(k), static_cast<uint8_t>(v),
                             e.deltaFrames);
            else
                passOn(reinterpret_cast<const VstEvent*>(&in));
        } else if (mode == kVoicePoly && current.on(kCopyChanData) && kind != 0xA0) {
            // Each channel of the set may carry a note of its own, so channel data is copied to
            // all of them. Key pressure is left out, since it concerns one key only.
            for (int c = 0; c < 16; ++c)
                if (vm.channelSet >> c & 1)
                    addMidiEvent(outputList, static_cast<uint8_t>(kind | c), static_cast<uint8_t>(k),
                                 static_cast<uint8_t>(v), e.deltaFrames);
        } else {
            passOn(reinterpret_cast<const VstEvent*>(&in));
        }
        return;
    }
    // 6.
    const bool wasSounding = [&] {
        // This is read before voiceNoteOff runs, because step 7 needs to know whether the released
        // key was the one sounding.
        for (int c = 0; c < 16; ++c)
            if (vm.channels[c].sounding && vm.channels[c].inputKey == k) return true;
        return false;
    }();
    const uint16_t set = vm.voiceNoteOff(ch, k);
    const bool holdBack = mode == kVoiceMono && !forceMono;
    int heldBackChannel = -1;
    int heldBackKey = -1;
    for (int j = 0; j < 16; ++j) {
        if (!(set >> j & 1)) continue;
        int o;
        // In mono and MPE input the released output key comes from held. Otherwise the channel
        // knows it, or it is the input key itself when the retune type does not move keys.
        if (mode == kVoiceMono || mpeReceive) {
            const int last = held.last(mode == kVoiceMono ? -1 : ch, k, true);
            o = last >= 0 ? held[last].outputKey : k;
        } else {
            o = notePlus ? vm.channels[j].outputKey & 127 : k;
        }
        const uint8_t offStatus = static_cast<uint8_t>(kind | j);
        // In mono without retriggering the note-off is kept back until step 7 knows whether an
        // older note takes over; sent now, it could end the very note that goes on sounding.
        if (holdBack) {
            heldBackChannel = j;
            heldBackKey = o;
        } else {
            sendNote(offStatus, o, v, e, 0.f);
        }
        heldNotes[o] = static_cast<uint16_t>(heldNotes[o] & ~(1u << j));
    }
    if (mode == kVoicePoly || (mode == kVoiceMpe && !mpeReceive)) {
        bool still = false;
        for (int c = 0; c < 16; ++c)
            if (vm.channels[c].sounding && vm.channels[c].inputKey == k) still = true;
        // If no channel sounds the key any longer, every press recorded for it is removed;
        // otherwise this release accounts for one press only.
        if (!still) held.removeAll(ch, k);
        else if (const int i = held.first(ch, k); i >= 0) held.removeAt(i);
    } else if (const int i = held.first(ch, k); i >= 0) {
        held.removeAt(i);
    }
    // 7.
    auto sendHeldBack = [&] {
        if (holdBack && heldBackChannel >= 0)
            sendNote(static_cast<uint8_t>(kind | heldBackChannel), heldBackKey, v, e, 0.f);
    };
    if (mode != kVoiceMono) return;
    // With no older key left, or after the release of a key that was not sounding, nothing returns
    // and only the note-off kept back is due.
    if (held.size() == 0 || !wasSounding) {
        sendHeldBack();
        return;
    }
    // Picks the held key to return to. With keys 64, 60 and 67 in the list, last and high priority
    // give 67, low gives 60 and first gives 64. Equal keys leave the earlier entry chosen for low
    // and high.
    int pick = 0;
    for (int i = 1; i < held.size(); ++i) {
        const int pk = held[pick].key;
        const int ik = held[i].key;
        switch (vm.notePriority) {
        case kPriorityLast: pick = i; break;
        case kPriorityFirst: break;
        case kPriorityLow: if (ik < pk) pick = i; break;
        case kPriorityHigh: if (ik > pk) pick = i; break;
        default: break;
        }
    }
    HeldVoice& back = held[pick];
    if (forceMono) {
        // The older note starts anew, with its stored velocity and retune. 255 lets the voice
        // manager choose the key, and the entry is updated to it so that the later release ends
        // the right one.
        const uint16_t s = vm.voiceNoteOn(back.channel, back.key, t, 255, back.retune);
        for (int c = 0; c < 16; ++c) {
            if (!(s >> c & 1)) continue;
            sendBend(c, vm.pitchBendValue(c, true), e.deltaFrames);
            const int o = vm.channels[c].outputKey & 127;
            addNoteEvent(outputList, static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(o), back.velocity, e.deltaFrames,
                         e.flags, 0, 0.f, 0, 0);
            heldNotes[o] = static_cast<uint16_t>(heldNotes[o] | (1u << c));
            back.outputKey = static_cast<int8_t>(o);
            break;
        }
    } else {
        // The note-off kept back is left unsent when it names the returning note's own key and
        // channel, as it would end that note. After it, only bends are sent: the pitch moves to
        // the older note without a new note-on.
        if (!(heldBackKey == back.outputKey && heldBackChannel == back.channel)) sendHeldBack();
        const uint16_t s = vm.voiceNoteOn(back.channel, back.key, t, back.outputKey, back.retune);
        for (int c = 0; c < 16; ++c)
            if (s >> c & 1) sendBend(c, vm.pitchBendValue(c, true), e.deltaFrames);
    }
}

// ---------------------------------------------------------------- block flow

void ClientEngine::processBlock(int32_t sampleCount) {
    // Runs once per block. Settings and the block size come first because the panic and settings
    // passes depend on them, and the pitch-bend clock comes last because it has to know whether
    // the tuning has just changed.
    output.followMidiOutPort();
    takeSettings();
    blockSize = sampleCount > 0 ? sampleCount : 0;
    takePanicRequest(lastSample());
    // connected is updated before the settings pass, which compares it with cConnected to notice a
    // lost master. The table is refilled on both connecting and disconnecting.
    const bool nowConnected = client && clientHasMaster(client);
    if (nowConnected != connected) {
        connected = nowConnected;
        refillTargets();
    }
    bool resetWanted = false;
    if (processLevelChanged) {
        processLevelChanged = false;
        resetWanted = true;
    }
    applySettingsPass(resetWanted, lastSample());
    pollNotifyKeys();
    bool handled = false;
    // Each flag is read and cleared in one step, so a request raised during the work is kept for
    // the next block. The dump flag is looked at only behind the retune flag.
    if (retuneRequest.exchange(0, std::memory_order_acq_rel) == 1)
        handled = runAutomaticDump(dumpRequest.exchange(0, std::memory_order_acq_rel) == 1);
    // With kMethodMts, bends serve only while pitch bend is enabled and continuous automatic dumps
    // are off; otherwise the dumps and the bends would both apply the same change.
    const bool bendPath = cMethod == kMethodMidiPB || (cMethod == kMethodMts && cUsePitchBend && !cAutoSendOn);
    if (bendPath && !cBypassed && connected) pitchBendClock(handled);
}

// Carries out a request left by another part of the program; -1 means there is none, and reading
// it clears it.
void ClientEngine::takePanicRequest(int32_t offset) {
    const int32_t kind = panicRequest.exchange(-1, std::memory_order_acq_rel);
    if (kind == 0) {
        outputList.clear();
        for (int c = 0; c < 16; ++c) sendBend(c, 8192, offset);
        handOut();
    } else if (kind == 1) {
        // The settings pass ends the notes recorded here. Controller 123, all notes off, then
        // reaches notes on each of the 16 channels that were not recorded.
        applySettingsPass(true, offset);
        for (int c = 0; c < 16; ++c) addMidiEvent(outputList, static_cast<uint8_t>(0xB0 | c), 123, 0, offset);
        handOut();
    } else if (kind == 2) {
        // The record of what the instrument holds is set to 12-TET to match the dump that follows.
        tuningRecord.instrumentTo12Tet();
        const bool sent = current.whole(kRetuningMethod) == kMethodWaldorf ? output.sendWaldorfDump(true)
                                                                           : output.sendMtsDump(true);
        if (!sent) {
            int32_t expected = -1;
            // A dump that could not be sent is asked for again, but only if the slot is still
            // empty, so a newer request is not overwritten.
            panicRequest.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
        }
    }
}

void ClientEngine::pollNotifyKeys() {
    // The keys are compared for any difference, not for growth. Without a master both count as 0,
    // so a connection or its loss can also show up as a change.
    const int32_t r = connected ? clientGetNotifyKeyForRetuning(client) : 0;
    const int32_t d = connected ? clientGetNotifyKeyForDump(client) : 0;
    if (r != notifyRetune) retuneRequest.store(1, std::memory_order_release);
    if (d != notifyDump) {
        // As elsewhere, the dump flag is raised before the retune flag that leads to it.
        dumpRequest.store(1, std::memory_order_release);
        retuneRequest.store(1, std::memory_order_release);
    }
    notifyRetune = r;
    notifyDump = d;
}

// Takes over the source's current table and sends what the automatic mode asks for. True tells
// processBlock that the bends have to follow the change; false means that nothing changed or that
// the work was put off.
bool ClientEngine::runAutomaticDump(bool dumpWanted) {
    auto lock = output.tryLockOutput();
    // Puts the requests back for the next block. Without this a busy output or an unfinished
    // publication would lose the change.
    auto again = [&] {
        if (dumpWanted) dumpRequest.store(1, std::memory_order_release);
        retuneRequest.store(1, std::memory_order_release);
    };
    // The lock is only tried, so the block does not wait while something else is using the output.
    if (!lock.owns_lock()) {
        again();
        return false;
    }
    const int method = cMethod;
    const bool dumpMethod = method == kMethodMts || method == kMethodWaldorf;
    const int autoSend = current.whole(kAutoSendSysex);
    if (!dumpWanted && dumpMethod && autoSend == 2) {
        // Continuous sending happens at most once per throttle period. With a throttle of 50,
        // ticks 1000 to 1049 all give 20, so a second change in that span keeps its request and
        // goes out in a later period. A dump that was asked for does not wait.
        const int64_t tick = clock.ticks() / static_cast<uint32_t>(current.whole(kSysexThrottle) > 0 ? current.whole(kSysexThrottle) : 1);
        if (tick == autoSendTick) {
            retuneRequest.store(1, std::memory_order_release);
            return false;
        }
        autoSendTick = tick;
    }
    // The name and the table of one publication, or the previous ones and another pass later.
    char name[sizeof lastScaleName];
    double hz[128];
    if (!clientCopyTuning(client, hz, name, sizeof name)) {
        again();
        return false;
    }
    const bool nameChanged = std::strncmp(lastScaleName, name, sizeof lastScaleName - 1) != 0;
    uint8_t changed[128];
    bool anyChanged = false;
    for (int k = 0; k < 128; ++k) {
        // Unusable frequencies are replaced before the comparison, so changed marks exactly the
        // keys whose stored target moves. The single-note messages below are built from these
        // marks.
        const double f = usableHz(hz[k], k);
        changed[k] = f != tuningRecord.targetHz[k];
        anyChanged = anyChanged || changed[k];
        tuningRecord.targetHz[k] = f;
    }
    std::memcpy(lastScaleName, name, sizeof lastScaleName);
    if (!dumpWanted) {
        // In this mode only a new scale name triggers a dump. The table has been updated all the
        // same, and true lets the bends follow it.
        if (dumpMethod && autoSend == 1 && !nameChanged) return true;
        if (!anyChanged && !nameChanged) return false;
    }
    if (dumpWanted) {
        if (!dumpMethod) return true;
        // The instrument is about to hold the target tuning, so bends measured against its record
        // have to start from there.
        tuningRecord.instrumentToTarget();
        // The send functions below are called without the lock, while sendDumpMessages further
        // down runs with it held; keep the two apart when moving code.
        lock.unlock();
        if (method == kMethodWaldorf) output.sendWaldorfDump(false);
        else output.sendMtsDump(false);
        storedDumpIsDelta = false;
        return true;
    }
    if (method == kMethodMts && autoSend != 0) {
        if (autoSend == 1 && nameChanged) tuningRecord.instrumentToTarget();
        const int mode = current.whole(kSysexMode);
        // The mixed mode sends a full dump when the scale name changes and single notes when only
        // frequencies move.
        const bool single = mode == kSysexModeSingle || (mode == kSysexModeBulkSingle && !nameChanged);
        const TuningMessageInput in = tuningMessageInput();
        DumpBuffer& messages = *autoDump;
        messages.clear();
        uint8_t buffer[kTuningSysexMaxBytes];
        if (single) {
            int32_t start = 0;
            while (start <= 127) {
                const int32_t before = start;
                // Each call builds one message for changed keys and moves start past those it has
                // covered. The loop ends at key 127, when no message results, or when start does
                // not advance, which would otherwise repeat without end.
                const size_t n = buildTuningSysex(in, kTuningSingleNote, buffer, sizeof buffer, &start, changed);
                if (n == 0 || start <= before) break;
                messages.add(buffer, n);
            }
        } else {
            const int32_t kind = mode == kSysexModeBulkSingle ? kTuningBulk : dumpKindForMode(mode);
            const size_t n = buildTuningSysex(in, kind, buffer, sizeof buffer);
            if (n > 0) messages.add(buffer, n);
        }
        // Remembered for the end of bypass: single notes alone cannot restore a whole tuning, so
        // the settings pass then sends a full dump instead of the stored one.
        storedDumpIsDelta = single;
        output.sendDumpMessages(messages);
        recordSentTuning();
    } else if (method == kMethodWaldorf && autoSend != 0) {
        buildWaldorfDump(tuningMessageInput(), false, *autoDump);
        output.sendDumpMessages(*autoDump);
        storedDumpIsDelta = false;
        recordSentTuning();
    }
    return true;
}

// Sends bends for a changed tuning and for running glides, at most once per throttle period.
// handled says that the tuning was just updated. Without the host's time information nothing is
// done.
void ClientEngine::pitchBendClock(bool handled) {
    const VstTimeInfo* ti = owner.hostTimeInfo();
    if (!ti) return;
    const double rate = ti->sampleRate > 0.0 ? ti->sampleRate : 44100.0;
    const int throttle = current.whole(kPBThrottle) > 0 ? current.whole(kPBThrottle) : 1;
    // Ticks count milliseconds divided by the throttle. Offline, sample 44100 at 44100 Hz with a
    // throttle of 5 gives tick 200, so the spacing follows the song and not the speed of
    // rendering.
    const int64_t tick = offline ? static_cast<int64_t>(std::trunc(ti->samplePos / rate * 1000.0 / throttle))
                                 : static_cast<int64_t>(clock.ticks() / static_cast<uint32_t>(throttle));
    const bool sameTick = bendTick >= 0 && bendTick == tick;
    if (!sameTick) bendTick = tick;
    const uint16_t set = voices.channelSet;
    if (handled || bendPending) {
        if (!sameTick && voices.continuousRetune) {
            outputList.clear();
            for (int c = 0; c < 16; ++c)
                if (set >> c & 1) sendBend(c, voices.pitchBendValue(c, false), 0);
            handOut();
        }
        // A change that falls into a period already used stays pending and goes out in the next
        // one. In a new period the flag is cleared.
        bendPending = sameTick;
    }
    // Glides advance in each block, even when no bend may be sent, so the next bend has the
    // position that belongs to its time.
    voices.advanceGlides(offline ? ti->samplePos / rate : clock.seconds());
    if (!sameTick) {
        // The list is emptied first, so bends handed out just above are not sent again with the
        // glides. Channels without a running glide need no update here.
        outputList.clear();
        for (int c = 0; c < 16; ++c)
            if ((set >> c & 1) && voices.glideRunning(c)) sendBend(c, voices.pitchBendValue(c, false), 0);
        handOut();
    }
}

} // namespace midiclient
