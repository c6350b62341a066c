// The tuning library's state: one fixed, versioned layout, kept in a POSIX
// shared-memory segment (or in process memory when no segment can be made).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/vst2/VstTimeInfo.h"

constexpr uint32_t kSorvaneStateMagic = 0x4E565253u;  // "SRVN"
constexpr uint32_t kSorvaneStateVersion = 1;
constexpr size_t kSorvaneNameBytes = 256;
constexpr unsigned kSorvaneSlots = 4;  // rotating copies of the name and the time record

enum SorvaneInitState : uint32_t { kStateFresh = 0, kStateInitialising = 1, kStateReady = 2 };

struct alignas(64) SharedTuningState {
    std::atomic<uint32_t> initState;
    std::atomic<uint32_t> magic;
    std::atomic<uint32_t> version;
    std::atomic<uint32_t> layoutSize;

    std::atomic<int32_t> masterPid;  // 0: no master
    std::atomic<int32_t> numMidiClients;
    std::atomic<uint32_t> retuneKey;
    std::atomic<uint32_t> dumpKey;

    std::atomic<double> periodRatio;
    std::atomic<uint8_t> bypassed;
    std::atomic<uint8_t> mapSize;
    std::atomic<uint8_t> mapStartKey;
    std::atomic<uint8_t> refKey;
    std::atomic<uint8_t> useChannel[16];
    std::atomic<uint32_t> nameSlot;
    std::atomic<uint32_t> timeSlot;

    std::atomic<uint32_t> noteFilter[64];
    std::atomic<uint32_t> channelFilter[16][4];

    // Written with 8-byte atomic stores; clients read them through plain pointers.
    alignas(64) double tuning[128];
    alignas(64) double channelTuning[16][128];

    char names[kSorvaneSlots][kSorvaneNameBytes];
    VstTimeInfo timeInfo[kSorvaneSlots];
};

static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<uint8_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<uint32_t>) == 4 && sizeof(std::atomic<double>) == 8);
static_assert(sizeof(VstTimeInfo) % 8 == 0 && alignof(VstTimeInfo) == 8);
