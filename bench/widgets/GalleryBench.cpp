// The gallery's pages: every fixture of the widget gallery drawn whole in one
// software pass (the largest page: target 4 ms), and one frame of a level
// meter whose levels change every frame (target 100 microseconds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/TrueType/GuiText.h"
#include "Libraries/Widgets/CVU.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "tools/widget-gallery/Fixture.h"

using namespace VSTGUI;

namespace {

void pagePass(benchmark::State& state, const std::string& path) {
    gallery::Gallery g;
    if (!gallery::loadFixture(path, g)) {
        state.SkipWithError("the fixture does not load");
        return;
    }
    gallery::runPass(g);
    const CRect r = g.frame->getViewSize();
    CBitmap bm(int(r.width()), int(r.height()));
    for (auto _ : state) {
        std::lock_guard<ViewLock> lock(g.frame->viewLock());
        g.frame->renderToDIB(bm);
    }
    state.counters["pixels"] = double(r.width() * r.height());
}

// A strip of the pixel-font character set, as the fixtures' generated one.
std::unique_ptr<CDIB> fontStrip() {
    const int cell = 7, h = 9, n = 70;
    auto strip = std::make_unique<CDIB>(cell * n, h);
    std::memset(strip->getPixels(), 0, size_t(strip->getStride()) * h);
    for (int g = 0; g < n; ++g)
        for (int y = 1; y < 8; ++y)
            for (int c = 0; c < 5; ++c)
                if ((y + c + g) % 2 == 0) std::memset(strip->getPixels() + y * strip->getStride() + (g * cell + c) * 4, 0xFF, 4);
    return strip;
}

void BM_MeterFrame(benchmark::State& state) {
    auto strip = fontStrip();
    CFrame* frame = new CFrame(CRect(0, 0, 60, 220), nullptr, nullptr);
    auto* meter = new CVU(CRect(0, 0, 60, 220), nullptr, strip.get());
    {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->addView(meter);
    }
    CBitmap bm(60, 220);
    frame->renderToDIB(bm);
    int i = 0;
    for (auto _ : state) {
        i = (i + 1) % 64;
        meter->setLevels(float(i) / 16, float(63 - i) / 16); // 0 .. 4, rising and falling
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->renderToDIB(bm);
    }
    {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        frame->removeAll();
    }
    frame->forget();
}
BENCHMARK(BM_MeterFrame)->Unit(benchmark::kMicrosecond);

// One benchmark a fixture, registered before the run.
const bool registered = [] {
    installGuiTextRenderer();
    std::vector<std::filesystem::path> fixtures;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(SORVANE_GALLERY_FIXTURES, ec))
        if (e.path().extension() == ".fixture") fixtures.push_back(e.path());
    std::sort(fixtures.begin(), fixtures.end());
    for (const auto& p : fixtures)
        benchmark::RegisterBenchmark(("BM_GalleryPage/" + p.stem().string()).c_str(), pagePass, p.string())
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace
