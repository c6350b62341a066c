// The client's 38 parameters: indices, plain ranges and defaults, and the
// record of their values that the audio thread works from. Plain data, any thread.
#pragma once

#include <cmath>
#include <cstdint>

namespace midiclient {

// Each value is both the host-side index and the position in kParameterRanges and
// ClientSettings::values, so order matters: a new entry needs its range row at the same place, and
// kNumParams has to stay last to size both arrays.
enum ClientParameter : int32_t {
    kBypass = 0,
    kRetuningMethod,
    kVoiceMode,
    kRetuneType,
    kForceMono,
    kNotePriority,
    kGlideTriggerMode,
    kGlideTime,
    kGlideCurve,
    kGlideScaling,
    kPBUpRange,
    kPBDownRange,
    kInstPBUpRange,
    kInstPBDownRange,
    kChanLo,
    kChanHi,
    kPBThrottle,
    kMPEZone,
    kMPEReceive,
    kVSTDetuneTranspose,
    kSysexMode,
    kSysexDeviceID1,
    kSysexDeviceID2,
    kSysexDeviceID3,
    kTuningBankNum,
    kTuningProgNum,
    kSysexRealTime,
    kScaleOctByteFormat,
    kSendDump,
    kSysexPB,
    kAutoSendSysex,
    kSysexThrottle,
    kSingleLimit,
    kSysexChecksum,
    kCopyChanData,
    kContinuousRetune,
    kMPEVoices,
    kWaldorfModel,
    kNumParams
};

// These three enums are the plain values of kRetuningMethod, kVoiceMode and kNotePriority. Adding
// a choice also means raising that parameter's maximum in kParameterRanges, or set() clamps the
// new value away.
enum RetuningMethod : int32_t { kMethodMidiPB = 0, kMethodMts = 1, kMethodVstDetune = 2, kMethodFb01 = 3, kMethodWaldorf = 4 };
enum VoiceMode : int32_t { kVoiceMono = 0, kVoicePoly = 1, kVoiceMpe = 2 };
enum NotePriority : int32_t { kPriorityLast = 0, kPriorityFirst = 1, kPriorityLow = 2, kPriorityHigh = 3 };

struct ParameterRange {
    float defaultValue;
    float minimum;
    float maximum;
};

// Rows match ClientParameter by position only. A surplus row fails to compile, but a missing one
// leaves the last parameters with a range of 0 to 0, which pins them at 0.
constexpr ParameterRange kParameterRanges[kNumParams] = {
    {0, 0, 1},     {0, 0, 4},      {0, 0, 2},      {0, 0, 1},     {1, 0, 1},    {0, 0, 3},     {0, 0, 2},
    {0.00099f, 0.00099f, 8},       {0, -100, 100}, {0, 0, 100},   {0, 0, 96},   {0, 0, 96},    {12, 0, 96},
    {12, 0, 96},   {0, 0, 16},     {15, 0, 15},    {10, 1, 1000}, {0, 0, 1},    {0, 0, 1},     {0, 0, 1},
    {0, 0, 4},     {1, 1, 128},    {0, 0, 128},    {0, 0, 128},   {0, 0, 128},  {0, 0, 127},   {0, 0, 1},
    {0, 0, 1},     {0, 0, 1},      {0, 0, 1},      {2, 0, 2},     {10, 1, 5000}, {1, 1, 127},  {0, 0, 1},
    {1, 0, 1},     {1, 0, 1},      {15, 1, 15},    {0, 0, 1},
};

// Plain values of every parameter, each finite and inside its range.
struct ClientSettings {
    float values[kNumParams];

    // Defaults are copied without clamping, so every defaultValue in the table has to lie inside
    // its own range.
    ClientSettings() {
        for (int i = 0; i < kNumParams; ++i) values[i] = kParameterRanges[i].defaultValue;
    }
    // An unknown index is ignored. The finite test comes first because NaN fails both comparisons
    // and would be stored as it is; infinity also gives the default, not the nearer limit. For
    // kSingleLimit, 200 becomes 127 while infinity becomes 1.
    void set(int index, float plain) {
        if (index < 0 || index >= kNumParams) return;
        const ParameterRange& r = kParameterRanges[index];
        values[index] = !std::isfinite(plain) ? r.defaultValue : plain < r.minimum ? r.minimum
                                                               : plain > r.maximum ? r.maximum
                                                                                   : plain;
    }
    double value(int index) const { return values[index]; }
    // Rounds to the nearest whole number, halves upwards: 1.5 gives 2 and -2.5 gives -2. The floor
    // matters for negative values such as kGlideCurve's, which a bare cast would round towards
    // zero.
    int32_t whole(int index) const { return static_cast<int32_t>(std::floor(values[index] + 0.5f)); }
    bool on(int index) const { return values[index] >= 0.5f; }
};

} // namespace midiclient
