/*
 * Builds the client's parameter table and turns plain parameter values into display text. The
 * table joins the names, units and laws listed here with the defaults and ranges of
 * kParameterRanges, by index, and callers share one array made on first use. The text function
 * chooses by parameter index and leans on small helpers for lists, two-way choices and rounding.
 * It keeps no state of its own, so the current sysex mode, which changes one text, comes in as an
 * argument.
 */
#include "midi-client/plug/PlugParameters.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace midiclient {

namespace {

struct Row {
    const char* name;
    const char* unit;
    int32_t law;
};

// Names, units and laws in parameter order; values and ranges come from kParameterRanges.
constexpr Row kRows[kNumParams] = {
    {"Bypass", "On/Off", 6},
    {"Retuning Method", "", 4},
    {"Voice Mode", "", 4},
    {"Retune Type", "", 6},
    {"Force Mono", "", 6},
    {"Note Priority", "", 4},
    {"Glide Trigger Mode", "", 4},
    {"Glide Time", "seconds", 11},
    {"Glide Curve", "%", 8},
    {"Glide Scaling", "%", 0},
    {"Wheel Bend Up Range", "", 0},
    {"Wheel Bend Down Range", "", 0},
    {"Inst Bend Up Range", "", 4},
    {"Inst Bend Down Range", "", 4},
    {"Channel Low", "", 4},
    {"Channel High", "", 4},
    {"Pitch Bend Throttle", "ms", 0},
    {"MPE Zone", "", 6},
    {"MPE Receive", "", 6},
    {"VST Detune Transpose", "", 6},
    {"Sysex Mode", "", 4},
    {"Sysex Device ID 1", "", 4},
    {"Sysex Device ID 2", "", 4},
    {"Sysex Device ID 3", "", 4},
    {"Tuning Bank Number", "", 4},
    {"Tuning Prog Number", "", 4},
    {"Sysex Real Time", "", 6},
    {"Scale/Octave Byte Format", "", 6},
    {"Send Dump", "", 6},
    {"Use MIDI PB", "", 6},
    {"Auto-send Sysex", "", 4},
    {"Auto-send Throttle", "ms", 0},
    {"Single note limit", "", 4},
    {"Checksum", "", 6},
    {"Poly Channel Data", "", 6},
    {"Update", "", 6},
    {"MPE Voices", "", 4},
    {"Waldorf Model", "Wave/Microwave", 6},
};

// Rows and ranges are matched by position alone, so a parameter added to one table must go into
// the other at the same place, or later names get the wrong range. A row left out at the end still
// compiles, but its name is null and must not reach the %s below.
std::array<PlugParameter, kNumParams> buildRecords() {
    std::array<PlugParameter, kNumParams> r{};
    for (int i = 0; i < kNumParams; ++i) {
        PlugParameter& p = r[static_cast<size_t>(i)];
        // A name longer than the record's array is cut to fit and still terminated.
        std::snprintf(p.name, sizeof p.name, "%s", kRows[i].name);
        std::snprintf(p.unit, sizeof p.unit, "%s", kRows[i].unit);
        p.value = kParameterRanges[i].defaultValue;
        p.min = kParameterRanges[i].minimum;
        p.max = kParameterRanges[i].maximum;
        p.law = kRows[i].law;
        p.group = 0;
    }
    return r;
}

// Rounds to the nearest entry; the array's length is deduced, so lists can grow freely. With the
// five methods, 1.4 gives entry 1, "MTS Sysex", while 5.0 is past the end and gives an empty text.
template <std::size_t N>
void listText(const char* const (&entries)[N], float v, char* text, std::size_t size) {
    const long i = std::lround(std::floor(v + 0.5f));
    std::snprintf(text, size, "%s", i >= 0 && i < static_cast<long>(N) ? entries[i] : "");
}

// Exactly 0.5 already counts as the upper choice.
void binaryText(float v, const char* below, const char* above, char* text, std::size_t size) {
    std::snprintf(text, size, "%s", v < 0.5f ? below : above);
}

// Halves go up: 2.5 gives 3. The floor matters below zero, where the cast alone would cut towards
// zero: -0.7 gives -1, not 0.
int whole(float v) {
    return static_cast<int>(std::floor(v + 0.5f));
}

} // namespace

const PlugParameter* parameterRecords() {
    // Built on the first call, which the language makes safe from several threads, and valid until
    // the program ends.
    static const std::array<PlugParameter, kNumParams> records = buildRecords();
    return records.data();
}

const char* parameterEnumText() {
    // Written by hand, so it must follow any change to the enums. Read as a C enum, a name without
    // a number is one more than the name before it: counting from kGUIABSwitch=500, kMidiOut comes
    // to 507, which is kMidiOutTag. A name inserted before it would shift that.
    return "kBypass=0, kRetuningMethod, kVoiceMode, kRetuneType, kForceMono, kNotePriority, kGlideTriggerMode, "
           "kGlideTime, kGlideCurve, kGlideScaling, kPBUpRange, kPBDownRange, kInstPBUpRange, kInstPBDownRange, "
           "kChanLo, kChanHi, kPBThrottle, kMPEZone, kMPEReceive, kVSTDetuneTranspose, kSysexMode, "
           "kSysexDeviceID1, kSysexDeviceID2, kSysexDeviceID3, kTuningBankNum, kTuningProgNum, kSysexRealTime, "
           "kScaleOctByteFormat, kSendDump, kSysexPB, kAutoSendSysex, kSysexThrottle, kSingleLimit, "
           "kSysexChecksum, kCopyChanData, kContinuousRetune, kMPEVoices, kWaldorfModel, kNumParams, "
           "kNumPrograms=1, kGUIABSwitch=500, kPBInLink, kPBOutLink, kGUIConnectionInfo, kGUIShowRealtime, "
           "kPBUpRangeSnap, kPBDownRangeSnap, kMidiOut, kGUIMidiOut, kGUIWaldorfMidiOut, kGUIPanicMenu, kPanicMenu, "
           "kGUIResize=513, kGUIResizeY, kGUIUndo, kGUIRedo, kGUIPresetMenu, kDefaultPresetFolderMenu, kGUITooltips, "
           "kGUIMIDILearn, kHideTooltips, kGUIDisableTooltips, kGUIAbout, kGUISetup, kGUIMode, kGUIABMenu, "
           "kGUIABMenuAlt, kGUICopyTo, kGUIPresetName, kGUIPresetPrev, kGUIPresetNext, kGUISave, kGUILoad, "
           "kGUISetupPage, kGUIPrefsChange, kGUIFrame";
}

bool clientParameterText(int32_t index, float v, bool alternative, int32_t sysexMode, char* text, std::size_t size) {
    // False with no usable buffer too, so false does not always mean that a default text can be
    // written.
    if (!text || size == 0) return false;
    static const char* const methods[] = {"MIDI PB", "MTS Sysex", "VST Detune", "Yamaha FB-01", "Waldorf"};
    static const char* const voiceModes[] = {"Mono", "Poly", "MPE"};
    static const char* const priorities[] = {"Last", "First", "Low", "High"};
    static const char* const glideModes[] = {"Off", "Legato", "Always"};
    static const char* const sysexModes[] = {"Bulk", "Single Note", "Bulk+Single", "Scale/Oct", "Scale/Oct Ext"};
    static const char* const autoSend[] = {"Off", "Scale Select", "On"};
    switch (index) {
    case kRetuningMethod: listText(methods, v, text, size); return true;
    case kVoiceMode: listText(voiceModes, v, text, size); return true;
    case kNotePriority: listText(priorities, v, text, size); return true;
    case kGlideTriggerMode: listText(glideModes, v, text, size); return true;
    case kSysexMode: listText(sysexModes, v, text, size); return true;
    case kAutoSendSysex: listText(autoSend, v, text, size); return true;
    case kRetuneType: binaryText(v, "PB only", "Note + PB", text, size); return true;
    case kMPEZone: binaryText(v, "Zone 1", "Zone 2", text, size); return true;
    case kVSTDetuneTranspose: binaryText(v, "Detune only", "Note + Detune", text, size); return true;
    case kScaleOctByteFormat: binaryText(v, "1 byte", "2 byte", text, size); return true;
    case kSysexChecksum: binaryText(v, "Calculate", "7Fh", text, size); return true;
    case kCopyChanData: binaryText(v, "Pass Thru", "Copy To All", text, size); return true;
    case kWaldorfModel: binaryText(v, "Wave", "Microwave I", text, size); return true;
    // The record's unit is seconds but this text is in milliseconds: 0.25 reads "250 ms".
    case kGlideTime:
        // Rounded: the fourth-power law does not give back 0.5 s exactly.
        std::snprintf(text, size, "%d %s", static_cast<int>(std::lround(v * 1000.0)), "ms");
        return true;
    case kChanLo:
    case kChanHi: {
        // Channels count from 0 here and from 1 in the text: 0 reads "1", 15 reads "16", and 16 or
        // more reads "KEEP CHAN".
        const int c = whole(v);
        if (c > 15)
            std::snprintf(text, size, "%s", "KEEP CHAN");
        else
            std::snprintf(text, size, "%d", c + 1);
        return true;
    }
    case kPBThrottle:
    case kSysexThrottle: std::snprintf(text, size, "%d ms", whole(v)); return true;
    case kSysexDeviceID1:
    case kSysexDeviceID2:
    case kSysexDeviceID3:
    case kTuningBankNum: {
        // Stored one above the number shown, which leaves 0 free for "OFF": 1 reads "0".
        const int n = whole(v);
        if (n == 0) {
            // Sysex mode 3 is "Scale/Oct" in the list above; there a bank value of 0 reads "0", as
            // the value 1 does.
            std::snprintf(text, size, "%s", index == kTuningBankNum && sysexMode == 3 ? "0" : "OFF");
            return true;
        }
        // The bank number stays decimal even when the alternative form is asked for.
        if (index == kTuningBankNum || !alternative)
            std::snprintf(text, size, "%d", n - 1);
        else
            std::snprintf(text, size, "%.2Xh", static_cast<unsigned>(n - 1));
        // Only the first device id gets the suffix: 128 reads "127 (ALL)", or "7Fh (ALL)" in the
        // alternative form.
        if (index == kSysexDeviceID1 && n == 128) {
            // Appends behind the number already written; a short buffer cuts the suffix, not the
            // number.
            const std::size_t used = std::strlen(text);
            if (used < size) std::snprintf(text + used, size - used, "%s", " (ALL)");
        }
        return true;
    }
    // The buffer is left untouched here, so the caller has to fill it.
    default: return false;
    }
}

} // namespace midiclient
