// Hand-overs from other threads while the UI thread runs drawing passes:
// scroll requests, deferred rebuilds and pending cell texts touch only atomics;
// the UI thread's passes and table operations take the view lock.
#include <atomic>
#include <thread>

#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nTable.h"
#include "Libraries/Widgets/nTableRow.h"
#include "WidgetFixture.h"

namespace wtest {
namespace {

using Handover = FrameFixture;

TEST_F(Handover, ScrollRebuildAndTextsFromOtherThreads) {
    auto* table = new nTable(CRect(0, 0, 300, 200), frame, 3, &rec, &editor, font, 200, true, 24, 2, 3, 0xFFCCCCCC,
                             0xFF164813);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    table->addValueColumn(1, 40, 100, 500, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->setRowCount(100);
    auto* label = new QuexTextLabel(CRect(0, 210, 200, 230), "", font, 0, 12, 0xFFCCCCCC);
    auto* box = new nTableContainer(CRect(300, 0, 400, 40), frame, -1, &rec, font, 25, 4, CColor{22, 46, 64, 255});
    box->setTable(table);
    box->addTextColumnWithHeading("name", 2, 140, 60, 0xFF6C889E, 0, "x", false, true, 700);
    nTableHeading* heading = box->getHeadings().front();
    add(table);
    add(box);
    add(label);
    frame->open();
    frame->update();

    std::atomic<bool> stop{false};
    std::thread scroller([&] {
        for (int i = 0; !stop; ++i) {
            table->setScrollY(float(i % 11) / 10.f);
            table->setScrollX(float(i % 3) / 2.f);
        }
    });
    std::thread rebuilder([&] {
        for (int i = 0; !stop; ++i) {
            table->requestRebuild(i % 2 == 0);
            label->setPendingText(i % 2 ? "one" : "two");
            heading->setHeadingText(i % 2 ? "Step" : "Ratio");
            std::this_thread::yield();
        }
    });
    // The UI thread: passes, presses and selection under the view lock.
    for (int i = 0; i < 300; ++i) {
        frame->update();
        if (i % 10 == 0) {
            press(60, 30);
            release(60, 30);
        }
        if (i % 7 == 0) {
            std::lock_guard<ViewLock> g(frame->viewLock());
            table->selectOnly(i % 5);
            table->setCellValue(i % 5, 500 + i % 5, 0.5f);
        }
    }
    stop = true;
    scroller.join();
    rebuilder.join();
    frame->update();
    frame->update();
    EXPECT_EQ(table->getRowCount(), 100);
    EXPECT_FALSE(table->getRows().empty());
}

// A render thread draws a 2,049-row lazy table while the UI thread moves focus
// into rows out of view and turns the wheel, and a third thread scrolls. The
// focus moves take the view lock and never wait for a pass.
TEST_F(Handover, LazyTableFocusAgainstARenderThread) {
    auto* table = new nLazyTable(CRect(0, 0, 300, 129), frame, 4, &rec, &editor, font, 2049, 24, 2, 3, 0xFF164813);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    table->addValueColumn(1, 40, 100, 2001, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->setRowCount(2049);
    table->requestRebuild(false);
    add(table);
    frame->open();
    frame->update();

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread render([&] {
        while (!stop) {
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                frame->invalid();
            }
            frame->update();
            ++passes;
        }
    });
    std::thread scroller([&] {
        for (int i = 0; !stop; ++i) {
            table->setScrollY(float(i % 100) / 99.f);
            std::this_thread::yield();
        }
    });
    while (passes.load() < 2) std::this_thread::yield(); // the render thread is running
    int moves = 0;
    for (int i = 0; i < 400; ++i) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        CView* cell = nullptr;
        for (auto* r : table->getRows())
            if (!r->isHidden() && r->getRowIndex() < 2048) cell = r->getCells()[1];
        if (cell && table->advanceNextFocusView(cell, i % 3 == 0)) ++moves;
        if (i % 5 == 0) table->onWheel(CPoint(50, 50), kMouseWheelAxisY, -1, 0);
    }
    stop = true;
    render.join();
    scroller.join();
    EXPECT_GT(moves, 0);
    EXPECT_GT(passes.load(), 0);
}

} // namespace
} // namespace wtest
