// What a software frame's drawing pass redraws: the invalid region is a few
// disjoint rectangles, the pixels of such a partial pass equal a full pass,
// and what an opaque view hides is not drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

using namespace VSTGUI;

namespace {

// Keeps every rectangle handed to the window and the last presented pixels.
class RecordingBackend : public HeadlessBackend {
public:
    void invalidate(const CRect& rect) override {
        HeadlessBackend::invalidate(rect);
        rects.push_back(rect);
    }
    void present(const CBitmap& pixels, const CRect& rect) override {
        HeadlessBackend::present(pixels, rect);
        if (!shown || shown->getWidth() != pixels.getWidth() || shown->getHeight() != pixels.getHeight())
            shown = std::make_unique<CBitmap>(pixels.getWidth(), pixels.getHeight());
        std::memcpy(shown->getPixels(), pixels.getPixels(), size_t(pixels.getStride()) * size_t(pixels.getHeight()));
    }
    std::vector<CRect> rects;
    std::unique_ptr<CBitmap> shown;
};

// A filled square with a darker frame; its colour changes with `shade`.
// It counts its draws and, when `opaque`, says it hides what lies under it.
class Swatch : public CView {
public:
    explicit Swatch(const CRect& r) : CView(r) {}
    bool opaqueArea(CRect& area) const override {
        area = size;
        return opaque;
    }
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(CColor{uint8_t(40 * shade), 120, uint8_t(255 - 30 * shade), alpha});
        context->drawRect(size, kDrawFilled);
        context->setFrameColor(CColor{10, 10, uint8_t(10 * shade), 255});
        context->drawRect(size);
    }
    int shade = 1;
    int draws = 0;
    bool opaque = false;
    uint8_t alpha = 255;
};

bool samePixels(const CBitmap& a, const CBitmap& b) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return false;
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getPixels() + size_t(y) * size_t(a.getStride()),
                        b.getPixels() + size_t(y) * size_t(b.getStride()), size_t(a.getWidth()) * 4) != 0)
            return false;
    return true;
}

// A page with its own colour filling the frame and holding a panel, as an
// editor's pages do. Caller holds the view lock.
std::pair<CViewContainer*, CViewContainer*> addPageWithPanel(CFrame& frame, const CRect& panelRect) {
    auto* page = new CViewContainer(CRect(0, 0, 200, 100));
    page->setBackgroundColor(CColor{30, 40, 50, 255});
    frame.addView(page);
    auto* panel = new CViewContainer(panelRect);
    panel->setBackgroundColor(CColor{60, 70, 80, 255});
    page->addView(panel);
    return {page, panel};
}

double area(const std::vector<CRect>& rects) {
    double sum = 0;
    for (const CRect& r : rects) sum += r.getWidth() * r.getHeight();
    return sum;
}

TEST(RedrawRegion, ViewsFarApartRedrawApartWithTheFullPassPixels) {
    auto backendOwned = std::make_unique<RecordingBackend>();
    RecordingBackend* backend = backendOwned.get();
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr, std::move(backendOwned));
    std::vector<Swatch*> swatches;
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        auto [page, panel] = addPageWithPanel(*frame, CRect(100, 0, 200, 100));
        for (const CRect& r : {CRect(5, 5, 25, 25), CRect(90, 40, 110, 60), CRect(40, 70, 60, 90)}) {
            swatches.push_back(new Swatch(r));
            page->addView(swatches.back());
        }
        swatches.push_back(new Swatch(CRect(70, 70, 90, 90))); // inside the panel: 170, 70 on the frame
        panel->addView(swatches.back());
    }
    frame->invalid();
    frame->update();
    ASSERT_TRUE(backend->shown);

    // The two far corners change; the middle one and the panel do not.
    for (Swatch* s : {swatches[0], swatches[3]}) {
        s->shade = 4;
        s->setDirty(true);
    }
    const uint64_t passes = frame->drawingPasses();
    frame->update();
    EXPECT_EQ(frame->drawingPasses(), passes + 1);

    CBitmap full(200, 100);
    frame->renderToDIB(full);
    EXPECT_TRUE(samePixels(*backend->shown, full)) << "the partial pass shows what a full pass draws";

    // Marks that would join into most of the frame stay apart in the region.
    swatches[0]->shade = 2;
    swatches[3]->shade = 2;
    swatches[2]->shade = 3;
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (int i : {0, 2, 3}) swatches[size_t(i)]->invalid();
    }
    const std::vector<CRect> region = frame->getInvalidRects();
    EXPECT_EQ(region.size(), 3u);
    EXPECT_EQ(area(region), 3 * 20 * 20);
    frame->update();
    frame->renderToDIB(full);
    EXPECT_TRUE(samePixels(*backend->shown, full));
    frame->forget();
}

// An opaque view over part of the page: what lies wholly under it is not
// drawn, what shows around it is, the pixels are those of a pass that draws
// everything, and a mark under it calls for no pass after the first.
TEST(RedrawRegion, WhatAnOpaqueViewHidesIsNotDrawn) {
    auto* frame = new CFrame(CRect(0, 0, 200, 100), nullptr, nullptr);
    Swatch *under = nullptr, *edge = nullptr, *cover = nullptr;
    Swatch* translucent = nullptr;
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        auto [page, panel] = addPageWithPanel(*frame, CRect(20, 10, 120, 90));
        under = new Swatch(CRect(20, 20, 40, 40)); // 40, 30 on the frame: under the cover
        panel->addView(under);
        edge = new Swatch(CRect(0, 0, 30, 20)); // 20, 10: half outside the cover
        panel->addView(edge);
        // A darkening over everything, drawn only where it shows.
        translucent = new Swatch(CRect(0, 0, 200, 100));
        translucent->alpha = 100;
        page->addView(translucent);
        cover = new Swatch(CRect(30, 20, 180, 80));
        cover->shade = 5;
        page->addView(cover);
    }

    CBitmap everything(200, 100), skipping(200, 100);
    frame->renderToDIB(everything);
    EXPECT_EQ(under->draws, 1);
    cover->opaque = true;
    under->draws = edge->draws = 0;
    frame->renderToDIB(skipping);
    EXPECT_EQ(under->draws, 0) << "wholly under the opaque view";
    EXPECT_GE(edge->draws, 1) << "partly around it: once for each part that shows";
    EXPECT_TRUE(samePixels(everything, skipping));

    frame->update();
    const uint64_t passes = frame->drawingPasses();
    under->setDirty(true);
    frame->update();
    frame->update();
    EXPECT_EQ(under->draws, 0);
    EXPECT_FALSE(under->isDirty());
    EXPECT_LE(frame->drawingPasses(), passes + 1) << "a hidden mark is taken once, not at every pass";
    frame->forget();
}

struct RegionCase {
    const char* name;
    std::vector<CRect> added;
    std::vector<CRect> expected;
};

TEST(RedrawRegion, RectanglesMergeWhenTheyTouchAndPastTheLimit) {
    std::vector<CRect> nine;
    for (int i = 0; i < 9; ++i) nine.push_back(CRect(i * 20, 0, i * 20 + 10, 10));
    const std::vector<RegionCase> cases = {
        {"apart", {CRect(0, 0, 10, 10), CRect(50, 50, 60, 60)}, {CRect(0, 0, 10, 10), CRect(50, 50, 60, 60)}},
        {"sharing an edge", {CRect(0, 0, 10, 10), CRect(10, 0, 30, 10)}, {CRect(0, 0, 30, 10)}},
        {"overlapping", {CRect(0, 0, 10, 10), CRect(5, 5, 20, 20)}, {CRect(0, 0, 20, 20)}},
        {"inside another", {CRect(0, 0, 50, 50), CRect(10, 10, 20, 20)}, {CRect(0, 0, 50, 50)}},
        {"a bridge joins two", {CRect(0, 0, 10, 10), CRect(40, 0, 50, 10), CRect(5, 0, 45, 5)}, {CRect(0, 0, 50, 10)}},
        {"a merge reaching a third", {CRect(0, 0, 10, 10), CRect(30, 0, 40, 10), CRect(8, 0, 32, 10)},
         {CRect(0, 0, 40, 10)}},
        {"empty", {CRect(5, 5, 5, 20)}, {}},
        {"nine apart", nine, {CRect(0, 0, 170, 10)}},
    };
    for (const RegionCase& c : cases) {
        std::vector<CRect> region;
        for (const CRect& r : c.added) CFrame::addInvalidRect(region, r);
        EXPECT_EQ(region, c.expected) << c.name;
    }
}

} // namespace
