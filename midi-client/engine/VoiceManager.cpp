/*
 * Tracks which output channel sounds which key and works out the pitch bend each one needs.
 * applySettings turns the settings into a channel set, and takeChannelSetChange puts it in force
 * as lastMask. For a new note noteOnTakeover comes first and frees a voice when the key wins;
 * voiceNoteOn then claims a channel, or answers 0 when it finds none. channelBend adds retune,
 * wheel and glide from what note-on stored in the channel, and pitchBendValue scales the sum to 14
 * bits.
 */
#include "midi-client/engine/VoiceManager.h"

#include <bit>
#include <cmath>

#include "midi-client/engine/TuningValues.h"

namespace midiclient {

namespace {

// Limits come before the cast, because a double outside the int range has no defined conversion;
// 130.0 gives 127.
int clampKey(double k) {
    return k < 0.0 ? 0 : k > 127.0 ? 127 : static_cast<int>(k);
}

} // namespace

VoiceManager::VoiceManager(const VoiceContext& context) : ctx(context) {
    for (auto& c : channels) {
        // The pointer leads into this same object, so a copied manager would still point at the
        // monoGlide of the one it was copied from.
        c.glide.shared = &monoGlide;
        c.glide.useShared = true;
        c.reset();
    }
}

void VoiceManager::applySettings() {
    const ClientSettings& s = *ctx.settings;
    const int mode = s.whole(kVoiceMode);
    uint16_t set = 0;
    if (mode == kVoiceMpe) {
        const int n = s.whole(kMPEVoices);
        // Channels count from 0. With 5 voices the upper zone takes 10..14 and the lower 1..5,
        // which keeps the zone's master channel, 15 or 0, out of the set.
        const int first = s.whole(kMPEZone) != 0 ? 15 - n : 1;
        for (int c = first; c < first + n; ++c) set = static_cast<uint16_t>(set | (1u << c));
    } else if (mode == kVoiceMono) {
        const int lo = s.whole(kChanLo);
        // A low channel above 15 stands for all sixteen.
        set = lo > 15 ? 0xFFFF : static_cast<uint16_t>(1u << lo);
    } else {
        for (int c = s.whole(kChanLo); c <= s.whole(kChanHi) && c <= 15; ++c) set = static_cast<uint16_t>(set | (1u << c));
    }
    channelSet = set;
    // The comparison is with the set in force, not with the last one requested; the new set waits
    // for takeChannelSetChange.
    if (channelSet != lastMask) {
        resetNeeded = true;
        if (voiceMode == kVoiceMpe) mcmNeeded = true;
    }
    channelSetChanged = true;

    continuousRetune = s.on(kContinuousRetune);
    const int trigger = s.whole(kGlideTriggerMode);
    const double time = trigger != 0 ? s.value(kGlideTime) : 0.0;
    auto apply = [&](Glide& g) {
        g.setGlideTime(time);
        g.setGlideCurve(s.value(kGlideCurve));
        g.scalingPercent = s.value(kGlideScaling);
        g.always = trigger != 1;
    };
    apply(monoGlide);
    for (auto& c : channels) apply(c.glide);
}

bool VoiceManager::takeChannelSetChange() {
    if (!channelSetChanged) return false;
    channelSetChanged = false;
    const bool differed = lastMask != channelSet;
    lastMask = channelSet;
    channelCount = std::popcount(static_cast<unsigned>(channelSet));
    // Picks the highest channel of the set: mask 0x0014 gives 4. An empty set gives 255, which
    // noteOnTakeover checks before it indexes channels.
    monoChannel = channelSet ? static_cast<uint8_t>(15 - std::countl_zero(static_cast<uint16_t>(channelSet))) : 255;
    if (voiceMode == kVoiceMono && channelSet == 0xFFFF) {
        channelCount = 1;
        monoChannel = 0;
    }
    return differed;
}

int VoiceManager::nearestOutputKey(int key) const {
    const double f = hz(key);
    if (ctx.method == kMethodMts) return ctx.tuning->nearestInstrumentKey(f);
    return nearestSemitone(f);
}

double VoiceManager::retuneOf(int key) const {
    // The tables hold inverse frequencies, so the product below is a ratio: 452.89 Hz wanted on a
    // 440 Hz key gives 0.5 semitones.
    const double inv = ctx.method == kMethodMts ? ctx.tuning->invInstrumentHz[key & 127] : ctx.tuning->inv12TetHz[key & 127];
    return std::log(inv * hz(key)) * 12.0 / std::log(2.0);
}

void VoiceManager::removeAllocated(int index) {
    // Shifting keeps the list oldest first, which lets noteOnTakeover treat entry 0 as the oldest
    // voice.
    for (int i = index; i + 1 < allocatedCount; ++i) allocated[i] = allocated[i + 1];
    --allocatedCount;
}

VoiceManager::Takeover VoiceManager::noteOnTakeover(int k, int inputChannel) {
    k &= 127;
    Takeover t;
    if (voiceMode == kVoiceMono) {
        if (monoKey < 0) return t;
        const int h = monoKey;
        // With key 60 held, low priority lets 55 or 60 win but not 64, and first priority accepts
        // only 60 again.
        bool wins = notePriority == kPriorityLast || (notePriority == kPriorityFirst && k == h) ||
                    (notePriority == kPriorityLow && k <= h) || (notePriority == kPriorityHigh && k >= h);
        if (wins) {
            const uint8_t ch = monoChannel;
            if (ch < 16) {
                t.key = channels[ch].outputKey;
                channels[ch].sounding = false;
            }
            lowerHeld(monoGlide);
            // voiceNoteOn refuses a mono note while monoKey is set, so it has to be cleared here.
            monoKey = -1;
            t.channel = ctx.forceMono ? ch : 255;
            return t;
        }
        // The new key lost. Without forceMono the answer names the new note's own channel and key,
        // not those of the held one.
        if (ctx.forceMono) return t;
        t.channel = lastMask == 0xFFFF ? static_cast<uint8_t>(inputChannel & 15) : monoChannel;
        t.key = retuneTypeNotePlusPB ? nearestOutputKey(k) : k;
        return t;
    }
    if (!polyAllocation) return t;
    // The zero test also covers an empty channel set, where the code below would read a list
    // without entries.
    if (allocatedCount < channelCount || allocatedCount == 0) return t;
    int victim = -1;
    switch (notePriority) {
    case kPriorityLast: victim = 0; break;
    case kPriorityFirst: return t;
    // The highest held key gives way unless the new one lies above it: with 60, 64 and 67 held, 62
    // replaces 67 and 70 replaces nothing. Of equal keys the older entry goes.
    case kPriorityLow: {
        int best = 0;
        for (int i = 1; i < allocatedCount; ++i)
            if (allocated[i].key > allocated[best].key) best = i;
        if (k <= allocated[best].key) victim = best;
        break;
    }
    case kPriorityHigh: {
        int best = 0;
        for (int i = 1; i < allocatedCount; ++i)
            if (allocated[i].key < allocated[best].key) best = i;
        if (k >= allocated[best].key) victim = best;
        break;
    }
    default: break;
    }
    if (victim < 0) return t;
    const int ch = allocated[victim].channel;
    channels[ch].sounding = false;
    lowerHeld(channels[ch].glide);
    lowerHeld(monoGlide);
    removeAllocated(victim);
    t.channel = static_cast<uint8_t>(ch);
    t.key = channels[ch].outputKey;
    return t;
}

uint16_t VoiceManager::voiceNoteOn(int inputChannel, int k, double time, int outputKey, double r) {
    k &= 127;
    inputChannel &= 15;
    if (r == kNoRetune || !std::isfinite(r)) r = retuneOf(k);
    uint16_t set = 0;
    int glideChannel = -1;
    if (voiceMode == kVoiceMono) {
        if (monoKey != -1) return 0;
        monoKey = k;
        monoRetune = r;
        set = lastMask;
        if (lastMask == 0xFFFF) {
            monoChannel = static_cast<uint8_t>(inputChannel);
            set = static_cast<uint16_t>(1u << inputChannel);
        }
    } else if (polyAllocation) {
        if (allocatedCount >= channelCount || allocatedCount >= 16) return 0;
        // At most 16 steps: an empty set never loops.
        int c = nextChannel;
        bool found = false;
        for (int step = 0; step < 16; ++step) {
            // The search starts after the channel used last, so notes go round the set and a
            // released channel rests before reuse. With channels 1..3 in the set and nextChannel
            // at 3, it wraps round to 1.
            c = (c + 1) & 15;
            if ((lastMask >> c & 1) && !channels[c].sounding) {
                found = true;
                break;
            }
        }
        if (!found) return 0;
        nextChannel = c;
        allocated[allocatedCount++] = {k, static_cast<int8_t>(c), r};
        set = static_cast<uint16_t>(1u << c);
        glideChannel = c;
    } else {
        set = static_cast<uint16_t>(1u << inputChannel);
        glideChannel = inputChannel;
    }
    for (int c = 0; c < 16; ++c) {
        if (!(set >> c & 1)) continue;
        Channel& ch = channels[c];
        ch.sounding = true;
        ch.inputKey = static_cast<int8_t>(k);
        ch.retune = r;
        int o = k;
        if (retuneTypeNotePlusPB) o = outputKey >= 0 && outputKey <= 127 ? outputKey : nearestOutputKey(k);
        ch.outputKey = static_cast<uint8_t>(o);
        ch.noteHz = hz(o);
        if (voiceMode == kVoiceMpe) ch.wheelBend = 0.0;
    }
    if (set) {
        if (voiceMode != kVoiceMono && glideChannel >= 0) {
            monoGlide.glideOffset(false);
            // The channel's glide starts first, while the monoGlide it points to still holds the
            // state from before this key.
            channels[glideChannel].glide.glideStart(k, time, ctx.tuning->targetHz);
        }
        monoGlide.glideStart(k, time, ctx.tuning->targetHz);
    }
    return set;
}

uint16_t VoiceManager::voiceNoteOff(int inputChannel, int k) {
    k &= 127;
    inputChannel &= 15;
    uint16_t set = 0;
    if (voiceMode == kVoiceMono) {
        if (k == monoKey) monoKey = -1;
        set = lastMask == 0xFFFF ? static_cast<uint16_t>(1u << inputChannel) : lastMask;
    } else if (polyAllocation) {
        for (int i = 0; i < allocatedCount;) {
            // The index stays put after a removal, since the next entry has moved into it. A key
            // held on several channels frees them all.
            if (allocated[i].key == k) {
                const int c = allocated[i].channel;
                lowerHeld(channels[c].glide);
                set = static_cast<uint16_t>(set | (1u << c));
                removeAllocated(i);
            } else {
                ++i;
            }
        }
    } else {
        lowerHeld(channels[inputChannel].glide);
        set = static_cast<uint16_t>(1u << inputChannel);
    }
    // While another key holds the mono voice, a late note-off of the replaced key must not lower
    // the held count again; noteOnTakeover already did.
    if (set && !(voiceMode == kVoiceMono && monoKey != -1)) {
        for (int c = 0; c < 16; ++c)
            if ((set >> c & 1) && channels[c].inputKey == k) channels[c].sounding = false;
        lowerHeld(monoGlide);
    }
    return set;
}

uint16_t VoiceManager::setWheelBend(int inputChannel, double v) {
    inputChannel &= 15;
    if (!std::isfinite(v)) v = 0.0;
    wheelBend = v;
    // Where channels are kept apart the wheel moves only the one it came in on. The returned mask
    // names the channels whose stored wheel value was set.
    if (mpeReceive() || keepsInputChannel()) {
        channels[inputChannel].wheelBend = v;
        return static_cast<uint16_t>(1u << inputChannel);
    }
    for (int c = 0; c < 16; ++c)
        if (lastMask >> c & 1) channels[c].wheelBend = v;
    return lastMask;
}

double VoiceManager::channelBend(int channel, bool force) {
    Channel& ch = channels[channel & 15];
    const Tuning& t = *ctx.tuning;
    double e = 0.0;
    const bool hasKey = ch.inputKey >= 0;
    const int d = hasKey ? ch.inputKey : 0;
    const int q = ch.outputKey <= 127 ? ch.outputKey : d;
    if (hasKey) {
        if (ctx.method == kMethodMts) {
            // With continuousRetune the present target table counts; otherwise the value fixed at
            // note-on holds, so a tuning change leaves this part of a sounding note's bend alone.
            e = continuousRetune ? std::log(t.invInstrumentHz[d] * t.targetHz[d]) * 12.0 / std::log(2.0) : ch.retune;
            e -= 12.0 * std::log2(t.invInstrumentHz[d] / t.invInstrumentHz[q]);
        } else {
            e = continuousRetune ? std::log(t.inv12TetHz[d] * t.targetHz[d]) * 12.0 / std::log(2.0) : ch.retune;
            // The retune is measured from key d but key q was sent, so the distance between them
            // comes off. Key 60 wanted at 61.7 and sent as 62 gives 1.7 - 2 = -0.3.
            e -= q - d;
        }
    }
    double h = 0.0;
    if (voiceMode != kVoiceMpe) {
        h = keepsInputChannel() ? ch.wheelBend : wheelBend;
    } else if (polyAllocation) {
        h = wheelBend;
    } else {
        // Here the wheel counts keys of the scale, not semitones. With 0.5 semitones per key, w =
        // 1.5 lies between a = 0.5 and b = 1.0 and gives 0.75.
        const double w = ch.wheelBend;
        const double m = continuousRetune ? t.targetHz[q] : (ch.noteHz > 0.0 ? ch.noteHz : t.targetHz[q]);
        const double fw = std::floor(w);
        // Keys beyond the keyboard hold at its ends.
        const double a = 12.0 * std::log2(t.targetHz[clampKey(q + fw)] / m);
        const double b = 12.0 * std::log2(t.targetHz[clampKey(q + std::ceil(w))] / m);
        h = a + (w - fw) * (b - a);
    }
    const double g = voiceMode == kVoiceMono ? monoGlide.glideOffset(force) : ch.glide.glideOffset(force);
    return e + h + g;
}

int32_t VoiceManager::pitchBendValue(int channel, bool force) {
    const ClientSettings& s = *ctx.settings;
    const double up = s.value(kInstPBUpRange);
    const double down = s.value(kInstPBDownRange);
    double d = channelBend(channel, force);
    // NaN would pass both range checks below and reach the integer cast, so the centre value is
    // sent instead.
    if (!std::isfinite(d)) return 8192;
    if (d < -down) d = -down;
    if (d > up) d = up;
    double v;
    if (d < 0.0) {
        if (down == 0.0) return 8192;
        v = 8192.0 + d * 8192.0 / down;
    } else {
        if (up == 0.0) return 8192;
        // The factor 8191 makes the top 16383. With a range of 2, +1 gives 12287.5, cut to 12287,
        // while -1 gives 4096.
        v = 8192.0 + d * 8191.0 / up;
    }
    v = std::trunc(v);
    return v < 0.0 ? 0 : v > 16383.0 ? 16383 : static_cast<int32_t>(v);
}

void VoiceManager::advanceGlides(double clock) {
    monoGlide.advance(clock);
    for (auto& c : channels) c.glide.advance(clock);
}

// lastMask, nextChannel and wheelBend survive, so the channel rotation and the wheel carry on
// after a reset.
void VoiceManager::resetVoices() {
    for (auto& c : channels) c.reset();
    monoGlide.reset();
    allocatedCount = 0;
    monoKey = -1;
}

bool VoiceManager::glideRunning(int channel) const {
    const Glide& g = voiceMode == kVoiceMono ? monoGlide : channels[channel & 15].glide;
    return g.gliding && g.elapsed > 0.0;
}

} // namespace midiclient
