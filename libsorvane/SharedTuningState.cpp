#include "libsorvane/SharedTuningState.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace sorvane {

namespace {

inline void storeDouble(double& slot, double v) {
    std::atomic_ref<double>(slot).store(v, std::memory_order_relaxed);
}

// Two writers that picked the same slot would leave a mix of their names
// under a counter that calls it whole; no reader could tell.
constinit std::atomic<bool> gNameWriting{false};

void lockNameWriters() {
    for (unsigned spins = 0; gNameWriting.exchange(true, std::memory_order_acquire);) {
        while (gNameWriting.load(std::memory_order_relaxed))
            if (++spins % 64 == 0) std::this_thread::yield();
    }
}

}  // namespace

double twelveTet(int key) {
    return 440.0 * std::exp2((key - 69) / 12.0);
}

void nameWritersForked() {
    gNameWriting.store(false, std::memory_order_relaxed);
}

void writeName(SharedTuningState& s, const char* utf8, const NameCopyPause* pause) {
    size_t n = std::strlen(utf8);
    if (n >= kSorvaneNameBytes) {
        n = kSorvaneNameBytes - 1;
        // Never cut inside a UTF-8 sequence: drop the partial character.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0u) == 0x80u) --n;
    }
    lockNameWriters();
    uint32_t seq = s.nameSeq.load(std::memory_order_relaxed) + 1;
    char* dst = s.names[seq % kSorvaneSlots];
    // Release stores: a reader whose copy picks up any of these bytes is made
    // to see the counter already past the slot's old name, and copies again.
    for (size_t i = 0; i < kSorvaneNameBytes; ++i) {
        if (pause && i == pause->atByte) pause->run(pause->context);
        std::atomic_ref<char>(dst[i]).store(i < n ? utf8[i] : 0, std::memory_order_release);
    }
    s.nameSeq.store(seq, std::memory_order_release);
    gNameWriting.store(false, std::memory_order_release);
}

bool readName(const SharedTuningState& s, char* out, uint32_t& seq, const NameCopyPause* pause) {
    // Slot k holds name k until the writer starts name k + kSorvaneSlots, which
    // it does only after publishing name k + kSorvaneSlots - 1. A copy is whole
    // when the counter, read after it, is still short of that.
    for (int attempt = 0; attempt < 4; ++attempt) {
        seq = s.nameSeq.load(std::memory_order_acquire);
        auto* src = const_cast<char*>(s.names[seq % kSorvaneSlots]);
        size_t i = 0;
        for (; i + 1 < kSorvaneNameBytes; ++i) {
            if (pause && i == pause->atByte) pause->run(pause->context);
            // Acquire: the counter check below cannot be answered before these loads.
            char c = std::atomic_ref<char>(src[i]).load(std::memory_order_acquire);
            out[i] = c;
            if (c == 0) break;
        }
        out[i] = 0;
        if (s.nameSeq.load(std::memory_order_acquire) - seq < kSorvaneSlots - 1) return true;
    }
    // The writer kept lapping this reader (it was descheduled for whole
    // renames): no name rather than a mix of two.
    out[0] = 0;
    return false;
}

void writeTimeInfo(SharedTuningState& s, const void* bytes, size_t n) {
    // A running counter rather than a slot index, so that a reader can tell
    // that the writer came round to its slot; the slot is still counter % slots.
    const uint32_t count = s.timeSlot.load(std::memory_order_relaxed);
    const uint32_t next = count + 1;
    uint64_t words[sizeof(VstTimeInfo) / 8];
    auto* src = reinterpret_cast<uint64_t*>(&s.timeInfo[count % kSorvaneSlots]);
    for (size_t i = 0; i < sizeof words / 8; ++i)
        words[i] = std::atomic_ref<uint64_t>(src[i]).load(std::memory_order_relaxed);
    std::memcpy(words, bytes, n);
    auto* dst = reinterpret_cast<uint64_t*>(&s.timeInfo[next % kSorvaneSlots]);
    // Release: a reader that loads a word of this record also sees the
    // counter that was current before it (see readTimeInfo).
    for (size_t i = 0; i < sizeof words / 8; ++i)
        std::atomic_ref<uint64_t>(dst[i]).store(words[i], std::memory_order_release);
    s.timeSlot.store(next, std::memory_order_release);
}

bool readTimeInfo(const SharedTuningState& s, VstTimeInfo& out, uint32_t& seq, const NameCopyPause* pause) {
    uint64_t words[sizeof(VstTimeInfo) / 8];
    for (int attempt = 0; attempt < 4; ++attempt) {
        seq = s.timeSlot.load(std::memory_order_acquire);
        auto* src = reinterpret_cast<uint64_t*>(const_cast<VstTimeInfo*>(&s.timeInfo[seq % kSorvaneSlots]));
        for (size_t i = 0; i < sizeof words / 8; ++i) {
            if (pause && i * 8 == pause->atByte) pause->run(pause->context);
            // Acquire: the counter check below cannot be answered before these loads.
            words[i] = std::atomic_ref<uint64_t>(src[i]).load(std::memory_order_acquire);
        }
        // The slot is rewritten only by the record kSorvaneSlots after it,
        // which the writer begins once the counter is seq + kSorvaneSlots - 1.
        if (s.timeSlot.load(std::memory_order_acquire) - seq < kSorvaneSlots - 1) {
            std::memcpy(&out, words, sizeof out);
            return true;
        }
    }
    out = VstTimeInfo{};
    return false;
}

namespace {

constexpr uint64_t kOpenOne = uint64_t{1} << 32;

inline uint64_t withSeq(uint64_t word, uint32_t seq) {
    return (word & ~uint64_t{0xFFFFFFFFu}) | seq;
}

}  // namespace

// One compare-exchange changes the count and the sequence together, so that
// publishes of two threads that overlap keep the sequence odd until both end.
void beginPublish(SharedTuningState& s) {
    uint64_t w = s.publishWord.load(std::memory_order_relaxed);
    for (;;) {
        const bool first = (w >> 32) == 0;
        const uint64_t next = withSeq(w + kOpenOne, publishSeq(w) + (first ? 1 : 0));
        if (s.publishWord.compare_exchange_weak(w, next, std::memory_order_relaxed)) break;
    }
    // The odd sequence is stored before any value of the publish.
    std::atomic_thread_fence(std::memory_order_release);
}

void endPublish(SharedTuningState& s) {
    uint64_t w = s.publishWord.load(std::memory_order_relaxed);
    for (;;) {
        const uint64_t open = w >> 32;
        uint64_t next;
        if (open == 0)
            next = withSeq(w, publishSeq(w) + 2);
        else
            next = withSeq(w - kOpenOne, publishSeq(w) + (open == 1 ? 1 : 0));
        // Release: the publish's values are stored before the sequence that closes it.
        if (s.publishWord.compare_exchange_weak(w, next, std::memory_order_release, std::memory_order_relaxed)) break;
    }
}

void bumpPublish(SharedTuningState& s) {
    uint64_t w = s.publishWord.load(std::memory_order_relaxed);
    while (!s.publishWord.compare_exchange_weak(w, withSeq(w, publishSeq(w) + 2), std::memory_order_release,
                                                std::memory_order_relaxed)) {
    }
}

void closePublishes(SharedTuningState& s) {
    uint64_t w = s.publishWord.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t seq = publishSeq(w);
        const uint64_t next = (seq & 1u) ? seq + 1u : seq + 2u;
        if (s.publishWord.compare_exchange_weak(w, static_cast<uint32_t>(next), std::memory_order_release,
                                                std::memory_order_relaxed))
            break;
    }
}

void resetPublished(SharedTuningState& s) {
    beginPublish(s);
    for (int k = 0; k < 128; ++k) {
        storeDouble(s.tuning[k], twelveTet(k));
        for (int c = 0; c < 16; ++c) storeDouble(s.channelTuning[c][k], twelveTet(k));
    }
    for (auto& u : s.useChannel) u.store(0, std::memory_order_relaxed);
    for (auto& w : s.noteFilter) w.store(0, std::memory_order_relaxed);
    for (auto& ch : s.channelFilter)
        for (auto& w : ch) w.store(0, std::memory_order_relaxed);
    s.periodRatio.store(2.0, std::memory_order_relaxed);
    s.mapSize.store(12, std::memory_order_relaxed);
    s.mapStartKey.store(60, std::memory_order_relaxed);
    s.refKey.store(60, std::memory_order_relaxed);
    s.bypassed.store(0, std::memory_order_relaxed);
    writeName(s, "12-TET");
    // Whatever publish was under way belongs to the record that was reset.
    closePublishes(s);
}

void initialiseState(SharedTuningState& s) {
    resetPublished(s);
    VstTimeInfo t{};
    t.tempo = 120.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    writeTimeInfo(s, &t, sizeof t);
    s.magic.store(kSorvaneStateMagic, std::memory_order_relaxed);
    s.version.store(kSorvaneStateVersion, std::memory_order_relaxed);
    s.layoutSize.store(sizeof(SharedTuningState), std::memory_order_relaxed);
    s.initState.store(kStateReady, std::memory_order_release);
}

}  // namespace sorvane

