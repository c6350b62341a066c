#include "midi-client/engine/LibraryBinding.h"

#include <cmath>

#include "libsorvane/loader/SorvaneLoader.h"

namespace midiclient {

const char* const LibraryBinding::kEntryNames[kNumEntries] = {
    "Sorvane_RegisterMidiClient", "Sorvane_DeregisterMidiClient", "Sorvane_HasMaster",
    "Sorvane_ShouldFilterNote", "Sorvane_ShouldFilterNoteMultiChannel", "Sorvane_GetTuningTable",
    "Sorvane_GetMultiChannelTuningTable", "Sorvane_UseMultiChannelTuning", "Sorvane_GetScaleName",
    "Sorvane_GetPeriodRatio", "Sorvane_GetMapSize", "Sorvane_GetMapStartKey", "Sorvane_GetRefKey",
    "Sorvane_MasterIsBypassed", "Sorvane_GetTimeInfo", "Sorvane_GetNotifyKeyForRetuning",
    "Sorvane_GetNotifyKeyForDump",
};

LibraryBinding& LibraryBinding::instance() {
    static LibraryBinding binding;
    static const bool loaded = (binding.load(), true);
    (void)loaded;
    return binding;
}

namespace {
// Binds when the module is loaded, before any instance exists.
[[maybe_unused]] LibraryBinding& moduleBinding = LibraryBinding::instance();
}  // namespace

LibraryBinding::LibraryBinding() {
    for (int k = 0; k < 128; ++k) inv12Tet[k] = 1.0 / (440.0 * std::pow(2.0, (k - 69) / 12.0));
    middleCHz = 440.0 / std::pow(2.0, 0.75);
}

LibraryBinding::~LibraryBinding() {
    unload();
}

void LibraryBinding::load() {
    if (handle_) return;
    handle_ = SorvaneLoader::openFirst();
    bind();
}

void LibraryBinding::loadFile(const char* path) {
    if (handle_) return;
    handle_ = SorvaneLoader::openFile(path);
    bind();
}

void LibraryBinding::bind() {
    for (int i = 0; i < kNumEntries; ++i) entries_[i] = SorvaneLoader::symbol(handle_, kEntryNames[i]);
    if (auto f = fn<decltype(&Sorvane_GetTuningTable)>(kGetTuningTable)) masterTable = f();
    if (auto f = fn<decltype(&Sorvane_GetMultiChannelTuningTable)>(kGetMultiChannelTuningTable))
        for (uint8_t c = 0; c < 16; ++c) channelTables[c] = f(c);
}

// Pointers and tables stay valid: the library is opened so that it is never unmapped.
void LibraryBinding::unload() {
    SorvaneLoader::close(handle_);
    handle_ = nullptr;
}

} // namespace midiclient
