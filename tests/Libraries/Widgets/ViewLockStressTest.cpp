// The view lock under load: a render thread draws a page with a 2,049-row lazy
// table, a scroll box, a value text and a dual text while the UI thread replays
// 2,000 recorded events (double-clicks, Tab, wheel, drags, row menus through the
// menu driver) and a third thread hands over scroll positions and texts. A
// watchdog ends the process when nothing moves for 2 s (a deadlock). In debug
// builds the table asserts that its lock is only taken under the view lock, so
// the two are always taken in one order.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Libraries/Widgets/CTTText.h"
#include "Libraries/Widgets/DualControlRow.h"
#include "Libraries/Widgets/Labels.h"
#include "Libraries/Widgets/nLazyTable.h"
#include "Libraries/Widgets/nPage.h"
#include "Libraries/Widgets/nScrollBox.h"
#include "Libraries/Widgets/nTableContainer.h"
#include "Libraries/Widgets/nTableHeading.h"
#include "Libraries/Widgets/nTableRow.h"
#include "WidgetFixture.h"
#include "platform/gui/COptionMenu.h"

namespace wtest {
namespace {

enum class Kind { DoubleClick, Tab, Wheel, Drag, RowMenu };

struct Event {
    Kind kind;
    int x, y;
};

// The recorded session: a fixed sequence over the table's area.
std::vector<Event> recordedEvents() {
    std::vector<Event> out;
    uint32_t s = 0x5eed;
    auto next = [&] { return s = s * 1664525u + 1013904223u, s >> 8; };
    for (int i = 0; i < 2000; ++i) {
        Kind k = Kind(next() % 5);
        out.push_back({k, 45 + int(next() % 90), 10 + int(next() % 110)});
    }
    return out;
}

using Stress = FrameFixture;

TEST_F(Stress, RenderThreadUiReplayAndHandoversNeverDeadlock) {
    auto* page = new nPage(CRect(0, 0, 400, 300), frame, 9, 0);
    auto* table = new nLazyTable(CRect(0, 0, 300, 129), frame, 4, &rec, &editor, font, 2049, 24, 2, 3, 0xFF164813);
    table->addRowNumberColumn(0, 0, 40, 0xFF6C889E, 0, 0);
    table->addValueColumn(1, 40, 100, 2001, false, 0xFFCCCCCC, 0xFF808080, 0, true);
    table->setRowCount(2049);
    table->requestRebuild(false);
    auto* menu = new COptionMenu(CRect(0, 0, 0, 0), nullptr, 40);
    for (const char* e : {"CUT", "COPY", "PASTE"}) menu->addEntry(e);
    table->setRowMenu(menu);
    auto* box = new nTableContainer(CRect(300, 0, 400, 40), frame, -1, &rec, font, 25, 4, CColor{22, 46, 64, 255});
    box->setTable(table);
    box->addTextColumnWithHeading("name", 2, 140, 60, 0xFF6C889E, 0, "x", false, true, 700);
    nTableHeading* heading = box->getHeadings().front();
    auto* scroll = new nScrollBox(CRect(0, 140, 200, 240), frame, 10, &rec, false, true);
    auto* inner = new QuexTextLabel(CRect(0, 0, 180, 400), "inside", font, 0, 12, 0xFFCCCCCC);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        scroll->addView(inner);
    }
    auto* value = new CTTText(CRect(210, 140, 300, 160), &rec, 3000, &editor, font, 0, 12, 0xFFCCCCCC, false, 1.0,
                              0.1, 0x2E6288, 0, 0, false);
    auto* dual = new nQuexDualControlText(CRect(210, 170, 390, 190), &rec, 3001, -1, frame, &editor, font, "PAIR",
                                          false, 0, 0, -1, false);
    auto* label = new QuexTextLabel(CRect(210, 200, 390, 220), "", font, 0, 12, 0xFFCCCCCC);
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        for (CView* v : {static_cast<CView*>(table), static_cast<CView*>(box), static_cast<CView*>(scroll),
                         static_cast<CView*>(value), static_cast<CView*>(dual), static_cast<CView*>(label)})
            page->addView(v);
        page->setValue(0);
    }
    add(page);
    frame->open();
    frame->update();

    ScriptedMenuDriver menus;
    setMenuDriver(&menus);

    std::atomic<bool> stop{false};
    std::atomic<long> progress{0};
    std::atomic<int> replayed{0};
    std::thread watchdog([&] {
        long last = -1;
        auto since = std::chrono::steady_clock::now();
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            long now = progress.load();
            if (now != last) {
                last = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(2)) {
                std::fprintf(stderr, "watchdog: nothing moved for 2 s at event %d\n", replayed.load());
                std::abort();
            }
        }
    });
    std::atomic<int> passes{0};
    std::thread render([&] {
        while (!stop) {
            {
                std::lock_guard<ViewLock> g(frame->viewLock());
                frame->invalid();
            }
            frame->update();
            ++passes;
            ++progress;
        }
    });
    std::thread handover([&] {
        for (int i = 0; !stop; ++i) {
            table->setScrollY(float(i % 100) / 99.f);
            label->setPendingText(i % 2 ? "one" : "two");
            heading->setHeadingText(i % 2 ? "Step" : "Ratio");
            scroll->setScrollY(float(i % 10) / 9.f);
            std::this_thread::yield();
        }
    });
    while (passes.load() < 2) std::this_thread::yield();

    int menusShown = 0;
    for (const Event& e : recordedEvents()) {
        switch (e.kind) {
        case Kind::DoubleClick:
            press(e.x, e.y);
            release(e.x, e.y);
            press(e.x, e.y);
            release(e.x, e.y);
            key(VKEY_ESCAPE); // closes an entry the double-click opened
            break;
        case Kind::Tab:
            key(VKEY_TAB);
            break;
        case Kind::Wheel:
            wheel(e.x, e.y, (e.y % 2) ? 1.f : -1.f);
            break;
        case Kind::Drag:
            press(e.x, e.y);
            move(e.x + 3, e.y - 12);
            move(e.x + 6, e.y - 30);
            release(e.x + 6, e.y - 30);
            break;
        case Kind::RowMenu:
            menus.answers.push_back(e.x % 2 ? std::vector<long>{1} : std::vector<long>{});
            press(e.x, e.y, kRButton);
            release(e.x, e.y, kRButton);
            ++menusShown;
            break;
        }
        ++replayed;
        ++progress;
    }
    stop = true;
    render.join();
    handover.join();
    watchdog.join();
    setMenuDriver(nullptr);
    // Gestures that end on a timer (the wheel's) end now.
    for (int i = 0; i < 10; ++i) {
        clock.advance(200);
        frame->update();
    }
    EXPECT_EQ(replayed.load(), 2000);
    EXPECT_GT(menus.popups, 0);
    EXPECT_LE(menus.popups, menusShown);
    // Per tag: a row recycled mid-gesture still ends the gesture on its tag.
    for (auto& [tag, n] : rec.open) EXPECT_EQ(n, 0) << "gesture of tag " << tag << " left open";
    EXPECT_EQ(rec.unbalanced, 0);
    EXPECT_EQ(rec.count("beginEdit"), rec.count("endEdit"));
    EXPECT_EQ(table->getRowCount(), 2049);
}

} // namespace
} // namespace wtest
