/*
 * Times three pieces of editor work: parsing a generated layout and building its views, setting a
 * parameter by tag, and draining the value cache. The layout text is built once, outside the timed
 * loop, and goes through an editor subclass whose factory makes containers for pages and plain
 * controls for the rest. The other two benchmarks use an editor that was never opened, so it has
 * neither frame nor views.
 */
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Widgets/CGViewContainer.h"
#include "platform/gui/CControl.h"

using namespace VSTGUI;

namespace {

// A layout shaped like the products': pages of rows, unquoted values, flags,
// quoted multi-line texts, factory elements.
std::string bigLayout() {
    TagDictionary::instance().parse("kBenchA=0, kBenchB, kBenchC, kBenchD, kBenchE");
    std::string s = "<?xml version=\"1.0\"?>\n<!-- benchmark layout -->\n<ui>\n<Page x=0 y=0 width=992 height=702>\n";
    int n = 1;
    for (int page = 0; page < 20; ++page, ++n) {
        s += "  <Page x=0 y=0 width=992 height=702 tag=kBenchA>\n";
        for (int row = 0; row < 29; ++row, ++n) {
            // Rows 0, 4, up to 28 carry the colour and the text: 8 of the 29 rows on a page, so
            // 160 of the 580 knobs.
            s += "    <Knob _x=4 y=" + std::to_string(row * 20) + " width=40 height=18 tag=kBenchB" +
                 (row % 4 == 0 ? " col=0xff8080 text=\"MONO\\nPOLY\\nPOLY MPE\"" : "") + " showtriangle/>\n";
        }
        s += "  </Page>\n";
    }
    s += "</Page>\n</ui>\n";
    return s;
}

class BenchEditor : public QuexEd {
public:
    BenchEditor() : QuexEd(nullptr, kTuningSourceEditor) {}
    void openAndBuild(const std::string& text) {
        frame = createFrame(CRect(0, 0, 992, 702), nullptr);
        buildFromXml(text.data(), text.size());
    }
    CView* createElement(const char* name, const CRect& r, CControlListener* l, int tag, CFrame* f, const CPoint&,
                         const CPoint&, XmlAttributes a) override {
        if (name[0] == 'P') {
            return new CGViewContainer(r, f);
        }
        (void)getAttributeHex(a, "col");
        (void)getAttributeBool(a, "showtriangle");
        return new CControl(r, l, tag);
    }
};

void BM_ParseAndBuildLayout(benchmark::State& state) {
    const std::string text = bigLayout();
    for (auto _ : state) {
        BenchEditor ed;
        ed.openAndBuild(text);
        benchmark::DoNotOptimize(ed.numControls());
        ed.close();
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ParseAndBuildLayout)->Unit(benchmark::kMillisecond);

void BM_SetParameter(benchmark::State& state) {
    BenchEditor ed;
    int tag = 0;
    for (auto _ : state) {
        ed.setParameter(tag, 0.5f);
        // 7 and 4500 share no factor, so the tags 0 to 4499 all come up before one repeats: after
        // 4494 comes 4501 % 4500 = 1.
        tag = (tag + 7) % 4500;
    }
}
BENCHMARK(BM_SetParameter);

void BM_IdleOverCleanTags(benchmark::State& state) {
    BenchEditor ed;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ed.drainValueCache());
    }
}
BENCHMARK(BM_IdleOverCleanTags);

} // namespace
