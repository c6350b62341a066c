// Typed text into the period and the step cells of a 12-step scale, on a real
// processing object and its editor: nothing crashes, and every step stays a
// finite ratio within 2^-20..2^20 with finite, positive frequencies.
// Input: byte 0 the cell kind, byte 1 the step (two past the scale's size
// included), byte 2 bit 0 the interval measure of interval cells; the rest is
// the text, cut at 255 characters as a value text's buffer cuts it.
#include "tuning-source/editor/PlugEd.h"
#include "tuning-source/editor/ViewSettings.h"
#include "tuning-source/editor/dispatch/EditGestures.h"
#include "tuning-source/engine/LibraryBinding.h"
#include "tuning-source/engine/Plug.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Ratio.h"
#include "tuning-source/model/Scale.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

using namespace zirade;

namespace {

constexpr int kSteps = 12;
const double kRatios[kSteps][2] = {{16, 15}, {9, 8}, {6, 5}, {5, 4}, {4, 3}, {45, 32},
                                   {3, 2},   {8, 5}, {5, 3}, {9, 5}, {15, 8}, {2, 1}};

struct World {
    World() {
        binding.loadFile("/nonexistent/libsorvane.so");
        plug = std::make_unique<Plug>(nullptr, &binding);
        auto owned = std::make_unique<PlugEd>(*plug, *plug, &binding);
        editor = owned.get();
        plug->attachEditor(std::move(owned));
    }
    LibraryBinding binding;
    std::unique_ptr<Plug> plug;
    PlugEd* editor = nullptr;
};

// Made once and never torn down: the fuzzer ends the process itself.
World& world() {
    static World* w = new World();
    return *w;
}

void resetScale(World& w) {
    std::lock_guard<std::mutex> lock(w.plug->mutex());
    auto s = w.plug->getActiveScale().lock();
    s->setSize(kSteps);
    s->setPeriodRatio(2, 1, false);
    for (int i = 0; i < kSteps; ++i) s->setStepRatio(i, kRatios[i][0], kRatios[i][1], false);
    s->recalculate();
    auto units = s->getLIMConvert();
    for (int i = 0; i < kSteps; ++i)
        w.editor->gestures().stepLogSnapshot[std::size_t(i)] = float(units->ratioToUnits(s->stepValue(i)));
}

bool inRange(double v) {
    return std::isfinite(v) && v >= kRatioMin * (1 - 1e-9) && v <= kRatioMax * (1 + 1e-9);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    World& w = world();
    resetScale(w);
    static const int kBases[] = {2001, 5001, 8001, 11001};
    const int kind = data[0] % 5;
    const int step = data[1] % (kSteps + 2);
    const int tag = kind == 4 ? 571 : kBases[kind] + step;
    w.editor->viewSettings().valueDisplay = data[2] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 3), std::min<size_t>(size - 3, 255));

    w.editor->setParameterText(tag, text.c_str());
    (void)w.editor->getParameter(tag);
    char shown[256];
    std::memset(shown, 'x', sizeof shown);
    w.editor->getParameterDisplay(tag, shown, sizeof shown, 0, -1);
    if (!std::memchr(shown, '\0', sizeof shown)) std::abort();

    std::lock_guard<std::mutex> lock(w.plug->mutex());
    auto s = w.plug->getActiveScale().lock();
    if (s->getSize() != kSteps) std::abort();
    for (int i = 0; i < kSteps; ++i)
        if (!inRange(s->stepValue(i))) std::abort();
    for (double hz : s->frequencies())
        if (!std::isfinite(hz) || !(hz > 0.0)) std::abort();
    return 0;
}
