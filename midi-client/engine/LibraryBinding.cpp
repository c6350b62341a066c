/*
 * Fills the tables that frequency queries read: the 12-TET reference, computed in the constructor,
 * and the library's own table pointers, fetched by bind after a successful load. If the library or
 * an entry point is missing, the pointers concerned stay null, and users must test for that.
 */
#include "midi-client/engine/LibraryBinding.h"

#include <cmath>


namespace midiclient {

// Same order as Entry, whose values select the entry points.
const char* const LibraryBinding::kEntryNames[kNumEntries] = {
    "Sorvane_RegisterMidiClient", "Sorvane_DeregisterMidiClient", "Sorvane_HasMaster",
    "Sorvane_ShouldFilterNote", "Sorvane_ShouldFilterNoteMultiChannel", "Sorvane_GetTuningTable",
    "Sorvane_GetMultiChannelTuningTable", "Sorvane_UseMultiChannelTuning", "Sorvane_GetScaleName",
    "Sorvane_GetPeriodRatio", "Sorvane_GetMapSize", "Sorvane_GetMapStartKey", "Sorvane_GetRefKey",
    "Sorvane_MasterIsBypassed", "Sorvane_GetTimeInfo", "Sorvane_GetNotifyKeyForRetuning",
    "Sorvane_GetNotifyKeyForDump", "Sorvane_BeginPublish",
};

LibraryBinding& LibraryBinding::instance() {
    return processBinding<LibraryBinding>();
}

namespace {
// Binds when the module is loaded, before any instance exists.
[[maybe_unused]] LibraryBinding& moduleBinding = LibraryBinding::instance();
}  // namespace

LibraryBinding::LibraryBinding() {
    // Reciprocals, so that multiplying a frequency by its key's entry gives its ratio to 12-TET;
    // key 69 holds 1/440.
    for (int k = 0; k < 128; ++k) inv12Tet[k] = 1.0 / (440.0 * std::pow(2.0, (k - 69) / 12.0));
    // Key 60 lies nine semitones below 69, hence 2^(9/12), about 261.63 Hz.
    middleCHz = 440.0 / std::pow(2.0, 0.75);
}

void LibraryBinding::load() {
    if (lib_.load()) bind();
}

void LibraryBinding::loadFile(const char* path) {
    if (lib_.loadFile(path)) bind();
}

void LibraryBinding::bind() {
    if (auto f = fn<decltype(&Sorvane_GetTuningTable)>(kGetTuningTable)) masterTable = f();
    if (auto f = fn<decltype(&Sorvane_GetMultiChannelTuningTable)>(kGetMultiChannelTuningTable))
        for (uint8_t c = 0; c < 16; ++c) channelTables[c] = f(c);
}

} // namespace midiclient
