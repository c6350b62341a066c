#include "midi-client/editor/BendSnap.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "midi-client/engine/LibraryClient.h"

namespace midiclient {

namespace {

// 12 / ln 2: semitones of a natural logarithm.
constexpr double kSemitonesPerLn = 17.312340490667562;
// More ladder rungs than this below the target means a repeat interval that
// is all but 0: the range is left alone rather than walked for ever.
constexpr double kMaxRungs = 1.0e6;

} // namespace

int LibraryTuningQueries::mapStartKey() const { return clientGetMapStartKey(client_); }
int LibraryTuningQueries::mapSize() const { return clientGetMapSize(client_); }
double LibraryTuningQueries::periodRatio() const { return clientGetPeriodRatio(client_); }

// Read straight from the published table and entry points: the client's own
// queries also record which channel the engine last asked about, which the
// audio thread relies on and the editor must not change.
double LibraryTuningQueries::retuneSemitones(int key) const {
    if (!clientHasMaster(client_) || key < 0 || key > 127) return 0.0;
    const LibraryBinding& b = *client_->binding;
    const double hz = std::atomic_ref<const double>(b.masterTable[key]).load(std::memory_order_relaxed);
    if (!std::isfinite(hz) || hz <= 0.0) return 0.0;
    return std::log(hz * b.inv12Tet[key]) * kSemitonesPerLn;
}

bool LibraryTuningQueries::isFiltered(int key) const {
    if (!clientHasMaster(client_) || key < 0 || key > 127) return false;
    auto f = client_->binding->fn<decltype(&Sorvane_ShouldFilterNote)>(LibraryBinding::kShouldFilterNote);
    return f && f(uint8_t(key), 255);
}

std::vector<double> snapCandidates(const TuningQueries& tuning) {
    const int start = std::clamp(tuning.mapStartKey(), 0, 127);
    const int size = std::clamp(tuning.mapSize(), 1, 128);
    const double base = tuning.retuneSemitones(start);
    std::vector<double> out;
    out.reserve(std::size_t(size) + 1);
    auto add = [&](double c) {
        if (std::isfinite(c)) out.push_back(std::fabs(c));
    };
    for (int i = 1; i <= size && start + i < 128; ++i)
        if (!tuning.isFiltered(start + i)) add(tuning.retuneSemitones(start + i) + i - base);
    if (127 - start < size) {
        // The map runs past key 127: its top steps are found an octave (a
        // period) below, from the keys that would have continued it.
        const double ratio = tuning.periodRatio();
        const double period = std::log(ratio > 0.0 && std::isfinite(ratio) ? ratio : 2.0) * kSemitonesPerLn;
        for (int k = 128 - size; k <= start; ++k)
            if (!tuning.isFiltered(k)) add(period - (start - k) + tuning.retuneSemitones(k) - base);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::optional<double> snapBendRange(double target, const TuningQueries& tuning) {
    const std::vector<double> c = snapCandidates(tuning);
    if (c.empty() || !std::isfinite(target)) return std::nullopt;
    const double repeat = c.back();
    if (!(repeat > 0.0) || target / repeat > kMaxRungs) return std::nullopt;
    double snapped = 0.0;
    for (double n = 0;; ++n)
        for (double step : c) {
            const double v = n * repeat + step;
            if (v > target) return snapped;
            snapped = v;
        }
}

} // namespace midiclient
