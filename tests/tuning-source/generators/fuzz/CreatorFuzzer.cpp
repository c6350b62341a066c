// Any sequence of parameter edits, periods and mode lists gives every creator
// a bounded list of finite, positive intervals.
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/generators/ScaleCreators.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

using namespace zirade;

namespace {

// Hands out the fuzz input as typed values by copying raw bytes. When fewer bytes are left than T
// needs, the missing ones stay zero from the initialiser, so reads at the end of the input give
// zeros and never go outside it.
struct Reader {
    const uint8_t* data;
    size_t size;
    template <typename T> T take() {
        T v{};
        const size_t n = std::min(sizeof(T), size);
        std::memcpy(&v, data, n);
        data += n;
        size -= n;
        return v;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Scale* active = nullptr;
    // The creators look up the scale through this callback while the scale takes a pointer to the
    // creators, so active starts null and is filled in once both exist.
    ScaleCreators creators([&active] { return active; });
    static const auto converter = std::make_shared<const LIMConvert>();
    Scale scale(nullptr, [] { return converter; }, &creators);
    active = &scale;
    std::lock_guard<Scale> lock(scale);
    Reader in{data, size};

    const uint8_t periodPick = in.take<uint8_t>();
    const double periods[][2] = {{2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 1}, {1048576, 1}};
    scale.setPeriodRatio(periods[periodPick % 6][0], periods[periodPick % 6][1], true);
    std::vector<int32_t> modes;
    for (int i = in.take<uint8_t>() % 4; i > 0; --i)
        modes.push_back(in.take<int8_t>());
    scale.swapScaleCreatorModes(modes);

    // A round takes at least three bytes for its choices, so the loop ends. With exactly four
    // left, the value is made of one real byte and zeros.
    while (in.size >= 4) {
        const uint8_t c = in.take<uint8_t>() % kNumScaleCreators;
        const uint8_t p = in.take<uint8_t>();
        const uint8_t how = in.take<uint8_t>();
        double a, b = 1.0;
        if (how & 1) {
            // A pair may be negative or have a zero denominator.
            a = static_cast<double>(in.take<int16_t>());
            b = static_cast<double>(in.take<int16_t>());
        } else {
            // Raw bits also give NaN, infinities and denormals.
            a = in.take<double>();
        }
        // The extra one in the modulus lets index reach numParams(c), one past the last parameter
        // counted from 0.
        const int index = p % (creators.numParams(c) + 1);
        if (how & 2)
            creators.setParamValue(scale, c, index, a, b);
        else
            creators.setParam(scale, c, index, a, b);
        if (how & 4) {
            std::vector<CreatorGenerator> gens;
            const auto steps = creators.buildScale(scale, c, gens, (how & 8) != 0, false);
            if (steps.size() > 2047)
                std::abort();
            // The negated comparison also catches NaN, which a plain test for <= 0 would let
            // through.
            for (const Ratio& r : steps)
                if (!(r.value() > 0.0) || !std::isfinite(r.value()))
                    std::abort();
            (void)creators.paramValueText(c, index, (how & 16) != 0, (how & 32) ? 3 : -1);
            (void)creators.isParamEnabled(c, index, (how & 64) != 0);
        }
    }
    // From here each creator regenerates the scale itself, with the parameters the edits above
    // left behind.
    scale.beginScaleCreator(nullptr);
    for (int c = 0; c < kNumScaleCreators; ++c) {
        scale.setScaleCreatorIndex(c);
        scale.regenerateFromCreator(true, true, false);
        if (scale.getSize() < 1 || scale.getSize() > 2048)
            std::abort();
    }
    return 0;
}
