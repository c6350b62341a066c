/*
 * Forwards each wrapper call to a library function looked up by its Entry index, and records which
 * instance of this process holds the master role. A wrapper whose name is not bound does nothing
 * or returns a fixed answer, so callers need no check of their own. The setters do not test the
 * role either; Plug asks isRegisteredMaster first. Changes of role run under registration_, while
 * the role is read without a lock through the atomic master_.
 */
#include "tuning-source/engine/LibraryBinding.h"


namespace zirade {

// Indexed by Entry, so both lists must keep the same order: a swapped pair would call a function
// through the wrong signature. A name left out at the end would compile and leave a null pointer.
const char* const LibraryBinding::kEntryNames[kNumEntries] = {
    "Sorvane_RegisterMaster", "Sorvane_DeregisterMaster", "Sorvane_Reinitialize", "Sorvane_HasMaster",
    "Sorvane_HasIPC", "Sorvane_GetNumClients", "Sorvane_GetNumSvxClients", "Sorvane_GetNumMidiClients",
    "Sorvane_SetNoteTunings", "Sorvane_SetNoteTuning", "Sorvane_GetTuningTable", "Sorvane_SetScaleName",
    "Sorvane_SetPeriodRatio", "Sorvane_SetMapSize", "Sorvane_SetMapStartKey", "Sorvane_SetRefKey",
    "Sorvane_SetMasterBypassed", "Sorvane_SendDump", "Sorvane_FilterNote", "Sorvane_ClearNoteFilter",
    "Sorvane_SetNoteFilter", "Sorvane_SetMultiChannel", "Sorvane_SetMultiChannelNoteTunings",
    "Sorvane_SetMultiChannelNoteTuning", "Sorvane_GetMultiChannelTuningTable", "Sorvane_FilterNoteMultiChannel",
    "Sorvane_ClearNoteFilterMultiChannel", "Sorvane_SetNoteFilterMultiChannel", "Sorvane_SupplyTimeInfo",
    "Sorvane_BeginPublish", "Sorvane_EndPublish",
};

LibraryBinding& LibraryBinding::instance() {
    return processBinding<LibraryBinding>();
}

namespace {
// Binds when the module is loaded, before any instance exists.
[[maybe_unused]] LibraryBinding& moduleBinding = LibraryBinding::instance();
}  // namespace

// A missing name counts as a granted claim, which lets an instance run as master without the
// library.
bool LibraryBinding::registerMaster() const {
    auto f = fn<decltype(&Sorvane_RegisterMaster)>(kRegisterMaster);
    return !f || f(nullptr);
}

void LibraryBinding::deregisterMaster() const {
    if (auto f = fn<decltype(&Sorvane_DeregisterMaster)>(kDeregisterMaster)) f();
}

void LibraryBinding::reinitialize() const {
    if (auto f = fn<decltype(&Sorvane_Reinitialize)>(kReinitialize)) f();
}

bool LibraryBinding::canRegisterMaster() const {
    auto f = fn<decltype(&Sorvane_HasMaster)>(kHasMaster);
    return !f || !f();
}

// Unlike the master queries, a missing name answers false here.
bool LibraryBinding::hasIPC() const {
    auto f = fn<decltype(&Sorvane_HasIPC)>(kHasIPC);
    return f && f();
}

// Zero also stands for a missing name, so it does not prove that no client is connected.
int LibraryBinding::getNumSvxClients() const {
    auto f = fn<decltype(&Sorvane_GetNumSvxClients)>(kGetNumSvxClients);
    return f ? f() : 0;
}

int LibraryBinding::getNumMidiClients() const {
    auto f = fn<decltype(&Sorvane_GetNumMidiClients)>(kGetNumMidiClients);
    return f ? f() : 0;
}

void LibraryBinding::setNoteTunings(const double hz[128]) const {
    if (auto f = fn<decltype(&Sorvane_SetNoteTunings)>(kSetNoteTunings)) f(hz);
}

void LibraryBinding::setScaleName(const char* utf8) const {
    if (auto f = fn<decltype(&Sorvane_SetScaleName)>(kSetScaleName)) f(utf8);
}

void LibraryBinding::setPeriodRatio(double ratio) const {
    if (auto f = fn<decltype(&Sorvane_SetPeriodRatio)>(kSetPeriodRatio)) f(ratio);
}

void LibraryBinding::setMapSize(uint8_t size) const {
    if (auto f = fn<decltype(&Sorvane_SetMapSize)>(kSetMapSize)) f(size);
}

void LibraryBinding::setMapStartKey(uint8_t key) const {
    if (auto f = fn<decltype(&Sorvane_SetMapStartKey)>(kSetMapStartKey)) f(key);
}

void LibraryBinding::setRefKey(uint8_t key) const {
    if (auto f = fn<decltype(&Sorvane_SetRefKey)>(kSetRefKey)) f(key);
}

void LibraryBinding::setMasterBypassed(bool bypassed) const {
    if (auto f = fn<decltype(&Sorvane_SetMasterBypassed)>(kSetMasterBypassed)) f(bypassed);
}

void LibraryBinding::sendDump() const {
    if (auto f = fn<decltype(&Sorvane_SendDump)>(kSendDump)) f();
}

void LibraryBinding::setNoteFilter(const uint32_t bits[64]) const {
    if (auto f = fn<decltype(&Sorvane_SetNoteFilter)>(kSetNoteFilter)) f(bits);
}

// The struct's size as compiled here goes along with the pointer.
void LibraryBinding::supplyTimeInfo(const VstTimeInfo* info) const {
    if (auto f = fn<decltype(&Sorvane_SupplyTimeInfo)>(kSupplyTimeInfo)) f(info, static_cast<int>(sizeof(VstTimeInfo)));
}

// Both names or neither: an End without its Begin would close another's publication.
LibraryBinding::Publication::Publication(const LibraryBinding& binding)
    : binding_(binding), open_(binding.isBound(kBeginPublish) && binding.isBound(kEndPublish)) {
    if (open_) binding_.fn<decltype(&Sorvane_BeginPublish)>(kBeginPublish)();
}

// Relies on open_ from construction and calls without a null check, so the library must stay
// loaded while a Publication lives.
LibraryBinding::Publication::~Publication() {
    if (open_) binding_.fn<decltype(&Sorvane_EndPublish)>(kEndPublish)();
}

bool LibraryBinding::registerInstance(const void* owner) {
    std::lock_guard<std::mutex> lock(registration_);
    // A master of this process stays; one recorded for another process is
    // checked again by the claim itself (it may have exited unreaped).
    if (isBound(kHasMaster) && master_.load(std::memory_order_acquire)) return false;
    // Gives up only when a master is reported and there is no function to claim with;
    // registerMaster would otherwise answer true for the missing name and record a second master.
    if (!canRegisterMaster() && !isBound(kRegisterMaster)) return false;
    if (!registerMaster()) return false;
    master_.store(owner, std::memory_order_release);
    return true;
}

void LibraryBinding::reregisterInstance(const void* owner) {
    std::lock_guard<std::mutex> lock(registration_);
    reinitialize();
    // A refused claim stores null, so the former master loses the role too and no instance counts
    // as master.
    master_.store(registerMaster() ? owner : nullptr, std::memory_order_release);
}

void LibraryBinding::releaseInstance(const void* owner) {
    std::lock_guard<std::mutex> lock(registration_);
    if (master_.load(std::memory_order_acquire) != owner) return;
    // Cleared before the library call, so that lock-free readers stop seeing owner as master
    // before the role is given up.
    master_.store(nullptr, std::memory_order_release);
    deregisterMaster();
}

bool LibraryBinding::isRegisteredMaster(const void* owner) const {
    if (!isBound(kHasMaster)) return true;
    // master_ is null while nobody is registered, so without the first test a null owner would
    // compare equal.
    return owner && master_.load(std::memory_order_acquire) == owner;
}

} // namespace zirade
