/*
 * Builds the parameter records and the matching enum text, and maps enum names to group numbers.
 * Records and text are each built on the first request and then kept for the life of the program,
 * so callers receive pointers they must not free. The numbering in ParamId ties the parts
 * together: records are stored by it, and the text lists its names in the same order.
 */
#include "tuning-source/engine/common/PlugParameters.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace zirade {

namespace {

PlugParameter record(const char* name, const char* unit, float value, float lo, float hi, int32_t law,
                     int32_t group) {
    PlugParameter p{};
    // snprintf cuts a name too long for the field and still terminates it.
    std::snprintf(p.name, sizeof p.name, "%s", name);
    std::snprintf(p.unit, sizeof p.unit, "%s", unit);
    p.value = value;
    p.min = lo;
    p.max = hi;
    p.law = law;
    p.group = group;
    return p;
}

std::array<PlugParameter, kNumParams> buildRecords() {
    std::array<PlugParameter, kNumParams> r{};
    r[kBypass] = record("Bypass", "On/Off", 0.f, 0.f, 1.f, 6, kGroupNone);
    r[kSendDump] = record("Update MIDI Clients", "Update/ ", 0.f, 0.f, 1.f, 6, kGroupNone);
    r[kScale] = record("Scale", "", 0.f, 0.f, 127.f, 4, kGroupNone);
    r[kMorphScale] = record("Morph Scale", "", 0.f, 0.f, 127.f, 4, kGroupNone);
    r[kSynthMode] = record("Synth Mode", "", 2.f, 0.f, 4.f, 4, kGroupSynth);
    r[kSynthRelease] = record("Synth Release Time", "ms", 10.f, 0.01f, 15000.f, 3, kGroupSynth);
    // -12 dB as a gain.
    r[kSynthVolume] = record("Synth Level", "", 0.25118863582611084f, 0.f, 1.f, 2, kGroupSynth);
    r[kSynthVelSense] = record("Synth Vel Sense", "%%", 100.f, 0.f, 100.f, 0, kGroupSynth);
    char name[32];
    // Fills both macro blocks in one pass: i = 0 writes records 8 and 154, i = 145 writes 153 and
    // 299. Displayed names count from 1, the enum names from 0.
    for (int i = 0; i < 146; ++i) {
        std::snprintf(name, sizeof name, "Global Macro %d", i + 1);
        r[kMacroParam0 + i] = record(name, "", 0.f, 0.f, 127.f, 0, kGroupGlobalMacros);
        std::snprintf(name, sizeof name, "Scale Macro %d", i + 1);
        r[kScaleMacroParam0 + i] = record(name, "", 0.f, 0.f, 127.f, 0, kGroupScaleMacros);
    }
    return r;
}

std::string buildEnumText() {
    // Only the first name carries a number and the rest count up from it, so the order must follow
    // ParamId: kMacro0 falls on 8, kScaleMacro0 on 154 and kNumParams on 300.
    std::string text = "kBypass=0, kSendDump, kScale, kMorphScale, kSynthMode, kSynthRelease, kSynthVolume, "
                       "kSynthVelSense";
    for (int i = 0; i < 146; ++i) text += ", kMacro" + std::to_string(i);
    for (int i = 0; i < 146; ++i) text += ", kScaleMacro" + std::to_string(i);
    text += ", kNumParams, kNumPrograms=1, kNumMacros=146";
    return text;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

} // namespace

const PlugParameter* parameterRecords() {
    // Initialisation of a local static is thread-safe, so simultaneous first calls still build the
    // table once.
    static const std::array<PlugParameter, kNumParams> records = buildRecords();
    return records.data();
}

const char* parameterEnumText() {
    static const std::string text = buildEnumText();
    return text.c_str();
}

const char* const* parameterGroupNames() {
    // Group numbers start at 1 but this array at 0, so group 2 is names[1].
    static const char* const names[kParameterGroupCount] = {"Synth", "Global Macros", "Scale Macros"};
    return names;
}

int32_t groupOfEnumName(const char* name) {
    if (!name) return kGroupNone;
    if (startsWith(name, "kSynth")) return kGroupSynth;
    if (startsWith(name, "kMacro")) return kGroupGlobalMacros;
    // The full prefix matters: "kScale" alone is no macro and falls through to kGroupNone.
    if (startsWith(name, "kScaleMacro")) return kGroupScaleMacros;
    return kGroupNone;
}

} // namespace zirade
