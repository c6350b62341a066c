// Files dragged from another X client onto the open editor's window: the
// frame takes the tuning source's import types and refuses the rest, SysEx
// included (export only); scale files dropped on the scale list insert at its
// marker; a scale-list row and the MIDI export files dragged out reach another
// client as files. The window zoomed by its grip, a restored size or the
// host's scale shows the views drawn at the zoom; a host's scale that makes no
// sense keeps the zoom in range. Under a private Xvfb; skips without one.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"
// Before the X11 headers, whose macros clash with the adapter's names.
#include "tests/Libraries/Editor/ContentScaleProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/CDragContainer.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/CDropSource.h"
#include "platform/gui/x11/X11DragSession.h"
#include "platform/gui/x11/XdndSource.h"
#include "platform/gui/x11/XdndTarget.h"
#include "platform/vst3/EmbeddedResources.h"
#include "tests/platform/gui/WindowGrab.h"
#include "tests/platform/gui/XvfbServer.h"
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Widgets/nTableRow.h"
#include "tuning-source/editor/files/MidiFileConversion.h"
#include "tuning-source/editlog/KeyboardEDLEntry.h"
#include "tuning-source/editlog/ScaleListEDLEntry.h"
#include "tuning-source/editlog/StepsEDLEntry.h"
#include "tuning-source/model/Scale.h"
#include "tuning-source/views/Keyboard.h"
#include "tuning-source/views/ScaleList.h"

using namespace VSTGUI;
using plugedtest::EditedPlug;
using namespace std::chrono_literals;

namespace {

// Stands over the editor's views and records what the frame lets through.
struct DropRecorder : CView {
    using CView::CView;
    std::vector<std::string> dropped;
    long onDragEnter(CDragContainer* drag, const CPoint&) override { return drag->getCount() > 0 ? kDropCopy : kDropNone; }
    long onDragMove(CDragContainer*, const CPoint&) override { return kDropCopy; }
    bool onDrop(CDragContainer* drag, const CPoint&) override {
        for (const auto& f : drag->filePaths()) dropped.push_back(f.substr(f.rfind('/') + 1));
        return true;
    }
};

// Another client's window taking files: records the paths it was handed.
struct PeerReceiver : VSTGUI::x11::DropReceiver {
    std::vector<std::string> dropped;
    bool dragEnter(const std::vector<std::string>&, const CPoint&) override { return true; }
    bool dragMove(const CPoint&) override { return true; }
    void dragLeave(const CPoint&) override {}
    bool drop(const std::vector<std::string>& paths, const CPoint&) override {
        dropped = paths;
        return true;
    }
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tuning source's own layout as the editor's "ui". The registration
// lasts for the process, so these tests run in one of their own.
void useShippedLayout() {
    static const std::string text = fileBytes(std::string(SORVANE_SOURCE_DIR) + "/tuning-source/resources/ui.xml");
    static const sorvane::EmbeddedResource resource{"ui", "xml", reinterpret_cast<const unsigned char*>(text.c_str()),
                                                    text.size()};
    static const sorvane::EmbeddedResources::Registrar registrar(&resource, 1);
}

// The open editor in a window of a private server, with a second client.
struct WindowedEditor {
    sorvane::testing::XvfbServer server;
    Display* dpy = nullptr;
    Window host = 0;
    std::unique_ptr<EditedPlug<>> p;
    CFrame* frame = nullptr;
    x11::X11FrameBackend* backend = nullptr;

    // state: a saved state (JSON) loaded before the editor opens; empty: the defaults.
    bool start(std::string& why, const std::string& state = {}) {
        if (!server.start(why, "1280x1024x24")) return false;
        dpy = sorvane::testing::XvfbServer::connect();
        if (!dpy) {
            why = "no connection";
            return false;
        }
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 760, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        useShippedLayout();
        p = std::make_unique<EditedPlug<>>();
        if (!state.empty()) {
            std::vector<char> chunk(state.begin(), state.end());
            chunk.push_back('\0');
            if (p->plug->setChunk(chunk.data(), int32_t(chunk.size())) == 0) {
                why = "the state was refused";
                return false;
            }
            for (int i = 0; i < 20; ++i) {
                p->plug->waitForEditLog(std::chrono::seconds(2));
                p->plug->idle();
            }
        }
        presetUpdateState().store(0);
        if (!p->editor->open(reinterpret_cast<void*>(uintptr_t(host)))) return false;
        frame = p->editor->getFrame();
        backend = frame ? dynamic_cast<x11::X11FrameBackend*>(&frame->getBackend()) : nullptr;
        return backend != nullptr;
    }
    ~WindowedEditor() {
        if (p) {
            p->editor->close();
            p.reset();
        }
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }
    // One round of the editor's window: its events, its tick, the editor's
    // idle work and a drawing pass.
    void pump() {
        XSync(dpy, False);
        XSync(x11::X11Display::get(), False);
        x11::X11Display::dispatchPending();
        backend->tick();
        p->editor->doIdleStuff();
        frame->update();
        usleep(2000);
    }
    // The root position of a point of the frame (zoom 1).
    void rootOf(CPoint framePoint, int& x, int& y) {
        Window child = 0;
        XTranslateCoordinates(dpy, backend->window(), DefaultRootWindow(dpy), int(framePoint.h), int(framePoint.v),
                              &x, &y, &child);
    }
};

} // namespace

// A selected row dragged out of the list through the drag session the row
// drag runs: the other client is handed a file whose bytes are the scale's
// .tun as the landed writer writes it. The MIDI export files go the same way.
TEST(PlugEdLayoutDrops, ARowAndTheExportFilesLeaveAsFiles) {
    WindowedEditor w;
    std::string why;
    if (!w.start(why)) {
        if (!w.p) GTEST_SKIP() << why;
        FAIL() << "the editor opened no X11 window";
    }
    zirade::Plug& plug = *w.p->plug;
    plug.getScale(0).lock()->setName("a/b");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("plugeddrag-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(plug.getScale(0).lock()->writeTunFile((dir / "fixture.tun").string()));

    Display* peer = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(peer, nullptr);
    const Window peerWindow = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 1050, 100, 200, 200, 0, 0, 0);
    XMapWindow(peer, peerWindow);
    XSync(peer, False);
    PeerReceiver received;
    x11::XdndTarget target;
    target.attach(peer, peerWindow, &received);
    XSync(peer, False);

    // Drives one drag out to the peer window; the paths it was handed.
    auto dragOut = [&](const CDropSource& items) {
        received.dropped.clear();
        x11::X11DragSession session(x11::X11Display::get(), w.backend->window(), items);
        EXPECT_NE(session.outside(), nullptr);
        auto round = [&] {
            Display* d = x11::X11Display::get();
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (!session.handleEvent(ev)) x11::X11Display::dispatchEvent(ev);
            }
            session.tick();
            while (XPending(peer)) {
                XEvent ev;
                XNextEvent(peer, &ev);
                target.handleEvent(ev);
            }
            target.tick();
            usleep(1000);
        };
        auto until = [&](const std::function<bool()>& done) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done() && std::chrono::steady_clock::now() < end) round();
            return done();
        };
        session.moveTo(1050 + 40, 100 + 40);
        EXPECT_TRUE(until([&] { return session.outside() && session.outside()->targetAccepts(); }));
        session.release();
        EXPECT_TRUE(until([&] { return !received.dropped.empty(); }));
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string& path : received.dropped)
            files.emplace_back(std::filesystem::path(path).filename().string(), fileBytes(path));
        EXPECT_TRUE(until([&] { return session.finished(); }));
        return files;
    };

    // Row 0 with "Default Export Format" "Tun": one file, the fixture's bytes.
    for (int i = 0; i < 5; ++i) w.pump(); // the editor shows the row
    auto* list = w.p->editor->scaleList<zirade::views::ScaleList>();
    ASSERT_NE(list, nullptr);
    CDropSource rowItems;
    {
        std::lock_guard<ViewLock> g(w.frame->viewLock());
        list->selectOnly(0);
        list->fillDropSource(&rowItems);
    }
    const auto rowFiles = dragOut(rowItems);
    ASSERT_EQ(rowFiles.size(), 1u);
    EXPECT_EQ(rowFiles[0].first, "a_b.tun");
    EXPECT_EQ(rowFiles[0].second, fileBytes((dir / "fixture.tun").string()));

    // A converted MIDI file in the export folder: the same bytes reach the peer.
    const std::string midi = std::string(SORVANE_SOURCE_DIR) + "/tests/platform/kits/midi_seeds/format1.mid";
    if (std::filesystem::exists(midi)) {
        std::filesystem::copy_file(midi, dir / "tune.mid");
        w.p->editor->convertMidiFiles(plug.getScale(0), plug.getScale(0), {(dir / "tune.mid").string()});
        const std::string exported = w.p->editor->midiFiles().exportFolderPath() + "tune.mid";
        ASSERT_TRUE(std::filesystem::exists(exported));
        CDropSource exportItems;
        w.p->editor->fillDragData(&exportItems);
        const auto midiFiles = dragOut(exportItems);
        ASSERT_EQ(midiFiles.size(), 1u);
        EXPECT_EQ(midiFiles[0].first, "tune.mid");
        EXPECT_EQ(midiFiles[0].second, fileBytes(exported));
    } else {
        ADD_FAILURE() << "missing fixture " << midi;
    }

    target.detach();
    XDestroyWindow(peer, peerWindow);
    XCloseDisplay(peer);
    std::filesystem::remove_all(dir);
}

// Two .scl files dragged by another client onto row 0's lower half: two
// scales inserted at 1, the engine's list in that order.
TEST(PlugEdLayoutDrops, ScaleFilesDroppedOnTheListInsertAtTheMarker) {
    WindowedEditor w;
    std::string why;
    if (!w.start(why)) {
        if (!w.p) GTEST_SKIP() << why;
        FAIL() << "the editor opened no X11 window";
    }
    zirade::Plug& plug = *w.p->plug;
    ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(5)));
    auto insert = zirade::makeScaleListEDLEntry(zirade::ScaleListEDLEntry::kInsertDefault);
    insert->index = 1;
    plug.pushEntry(std::move(insert));
    ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(5)));
    for (int i = 0; i < 20; ++i) w.pump(); // the editor shows both rows
    auto* list = w.p->editor->scaleList<zirade::views::ScaleList>();
    ASSERT_NE(list, nullptr);
    CPoint at;
    {
        std::lock_guard<ViewLock> g(w.frame->viewLock());
        ASSERT_EQ(list->getRowCount(), 2);
        nTableRow* row0 = nullptr;
        for (nTableRow* r : list->getRows())
            if (r->getRowIndex() == 0) row0 = r;
        ASSERT_NE(row0, nullptr);
        // 150 px in, in the row's lower half (frame coordinates).
        const CRect r = row0->getViewSize();
        CPoint origin(0, 0);
        row0->localToFrame(origin);
        at = CPoint(origin.h + 150, origin.v + r.getHeight() * 0.75);
    }
    int x = 0, y = 0;
    w.rootOf(at, x, y);
    const std::string scales = std::string(SORVANE_SOURCE_DIR) + "/tests/tuning-source/views/fixtures/scales/";
    const Window ours = XCreateSimpleWindow(w.dpy, DefaultRootWindow(w.dpy), 1100, 900, 10, 10, 0, 0, 0);
    {
        x11::XdndSource drag(w.dpy, ours, {scales + "b.scl", scales + "Extra/Set.2/d.scl"});
        auto until = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 500 && !done(); ++i) {
                w.pump();
                while (XPending(w.dpy)) {
                    XEvent ev;
                    XNextEvent(w.dpy, &ev);
                    drag.handleEvent(ev);
                }
                drag.tick();
            }
            return done();
        };
        drag.moveTo(x, y);
        ASSERT_EQ(drag.currentTarget(), w.backend->window());
        ASSERT_TRUE(until([&] { return !drag.statusPending(); }));
        EXPECT_TRUE(drag.targetAccepts());
        drag.release();
        EXPECT_TRUE(until([&] { return drag.state() != x11::XdndSource::State::dropping; }));
        EXPECT_EQ(drag.state(), x11::XdndSource::State::dropped);
    }
    XDestroyWindow(w.dpy, ours);
    ASSERT_TRUE(plug.waitForEditLog(std::chrono::seconds(5)));
    ASSERT_EQ(plug.getNumScales(), 4);
    std::vector<std::string> names;
    for (int i = 0; i < 4; ++i) names.push_back(plug.getScale(i).lock()->getName());
    EXPECT_EQ(names[0], "New scale");
    EXPECT_EQ(names[3], "New scale");
    EXPECT_NE(names[1], "New scale");
    EXPECT_NE(names[2], "New scale");
    EXPECT_NE(names[1], names[2]);
}

TEST(PlugEdDrops, TheFrameTakesTheImportTypesAndRefusesTheRest) {
    std::string why;
    sorvane::testing::XvfbServer server;
    if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
    Display* dpy = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(dpy, nullptr);
    const Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 720, 0, 0, 0);
    XMapWindow(dpy, host);
    XSync(dpy, False);
    {
        EditedPlug<> p;
        presetUpdateState().store(0);
        ASSERT_TRUE(p.editor->open(reinterpret_cast<void*>(uintptr_t(host))));
        CFrame* frame = p.editor->getFrame();
        ASSERT_NE(frame, nullptr);
        auto* backend = dynamic_cast<x11::X11FrameBackend*>(&frame->getBackend());
        ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
        auto* recorder = new DropRecorder(CRect(100, 100, 300, 300));
        {
            std::lock_guard<ViewLock> g(frame->viewLock());
            frame->addView(recorder);
        }
        auto pump = [&] {
            XSync(dpy, False);
            XSync(x11::X11Display::get(), False);
            x11::X11Display::dispatchPending();
            backend->tick();
            usleep(2000);
        };
        struct Case {
            std::vector<std::string> paths;
            std::vector<std::string> taken; // empty: the drag is refused
        } cases[] = {
            {{"/tmp/a.scl"}, {"a.scl"}},
            {{"/tmp/b.tun"}, {"b.tun"}},
            {{"/tmp/c.kbm"}, {"c.kbm"}},
            {{"/tmp/d.mid"}, {"d.mid"}},
            {{"/tmp/e.RoredoRuzod"}, {"e.RoredoRuzod"}},
            {{"/tmp/f.txt"}, {}},
            {{"/tmp/g.syx"}, {}},
            {{"/tmp/h.txt", "/tmp/i.SCL", "/tmp/j.syx"}, {"i.SCL"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.paths.front());
            recorder->dropped.clear();
            const Window ours = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 1100, 900, 10, 10, 0, 0, 0);
            {
                x11::XdndSource drag(dpy, ours, c.paths);
                auto until = [&](const std::function<bool()>& done) {
                    for (int i = 0; i < 300 && !done(); ++i) {
                        pump();
                        while (XPending(dpy)) {
                            XEvent ev;
                            XNextEvent(dpy, &ev);
                            drag.handleEvent(ev);
                        }
                        drag.tick();
                    }
                    return done();
                };
                drag.moveTo(150, 150);
                ASSERT_EQ(drag.currentTarget(), backend->window());
                ASSERT_TRUE(until([&] { return !drag.statusPending(); }));
                EXPECT_EQ(drag.targetAccepts(), !c.taken.empty());
                drag.release();
                EXPECT_TRUE(until([&] { return drag.state() != x11::XdndSource::State::dropping; }));
            }
            XDestroyWindow(dpy, ours);
            EXPECT_EQ(recorder->dropped, c.taken);
        }
        p.editor->close();
    }
    XDestroyWindow(dpy, host);
    XCloseDisplay(dpy);
}

// The keyboard on the open editor while three threads work at once: a render
// thread drawing the frame (the keyboard's refresh pass runs there), the
// worker applying map, drop and note entries, and the UI tick taking the
// worker's notices (run under ThreadSanitizer).
TEST(PlugEdLayoutKeyboard, RefreshesOnTheRenderThreadWhileTheWorkerAppliesMapsAndDrops) {
    useShippedLayout();
    EditedPlug<> p;
    p.openHeadless();
    VSTGUI::CFrame* frame = p.editor->getFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(p.editor->childViews().keyboard, nullptr);
    const VSTGUI::CRect size = frame->getViewSize();

    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread render([&] {
        CBitmap target(int(size.getWidth()), int(size.getHeight()));
        while (!stop.load()) {
            frame->renderToDIB(target, 1.0f);
            passes.fetch_add(1);
            // A render thread rests between frames; a loop that never did
            // would keep the view lock from the UI thread's tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    zirade::Plug& plug = *p.plug;
    for (int i = 0; i < 40; ++i) {
        plug.pushEntry(std::make_unique<zirade::MapEDLEntry>(0, 1 + i % 12, 48 + i % 24, 1));
        auto drop = std::make_unique<zirade::KeyboardDropEDLEntry>(0, 60 + i % 7, uint8_t(i % 2));
        drop->dragSteps = {1, 2, 3};
        plug.pushEntry(std::move(drop));
        plug.pushEntry(std::make_unique<zirade::KeyboardEDLEntry>(zirade::KeyboardEDLEntry::kMouseNoteOn, 0, 60 + i % 5, -1, 1, -1));
        plug.pushEntry(std::make_unique<zirade::KeyboardEDLEntry>(zirade::KeyboardEDLEntry::kMouseNoteOff, 0, 60 + i % 5, -1, 1, -1));
        // The UI thread's tick takes the notices the worker left.
        p.clock.advance(10);
        p.editor->doIdleStuff();
    }
    EXPECT_TRUE(plug.waitForEditLog(5s));
    // At least one pass after the last notices were taken.
    p.clock.advance(10);
    p.editor->doIdleStuff();
    const int seen = passes.load();
    while (passes.load() < seen + 2) std::this_thread::yield();
    stop.store(true);
    render.join();
    const int mapSize = plug.getActiveScale().lock()->getMapSize();
    EXPECT_GE(mapSize, 1);
    EXPECT_LE(mapSize, 128);
}

// Saved view settings loaded on another thread while the render thread draws:
// nothing reaches the views until the next UI tick, which applies the page
// and the keyboard's own state (run under ThreadSanitizer).
TEST(PlugEdLayoutKeyboard, SettingsLoadedWhileTheRenderThreadDrawsApplyAtTheNextTick) {
    useShippedLayout();
    EditedPlug<> p;
    p.openHeadless();
    VSTGUI::CFrame* frame = p.editor->getFrame();
    ASSERT_NE(frame, nullptr);
    zirade::Keyboard* keyboard = p.editor->childViews().keyboard;
    ASSERT_NE(keyboard, nullptr);
    const VSTGUI::CRect size = frame->getViewSize();
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread render([&] {
        CBitmap target(int(size.getWidth()), int(size.getHeight()));
        while (!stop.load()) {
            frame->renderToDIB(target, 1.0f);
            passes.fetch_add(1);
            // A render thread rests between frames; a loop that never did
            // would keep the view lock from the UI thread's tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    JsonPtr state(jsonParse(R"({"settings": {"uiPage": 1, "uiState": {"Keyboard": {"scroll": 0.25, "zoom": 1}}}})"));
    std::thread loader([&] { p.editor->loadUISettings(state.get(), false); });
    loader.join();
    const int seen = passes.load();
    while (passes.load() < seen + 2) std::this_thread::yield();
    {
        std::lock_guard<ViewLock> lock(frame->viewLock());
        EXPECT_FLOAT_EQ(keyboard->getZoom(), 0.25f); // the start zoom: not applied yet
    }
    p.clock.advance(10);
    p.editor->doIdleStuff();
    const int after = passes.load();
    while (passes.load() < after + 2) std::this_thread::yield();
    stop.store(true);
    render.join();
    EXPECT_EQ(p.editor->uiPage(), 1);
    std::lock_guard<ViewLock> lock(frame->viewLock());
    EXPECT_FLOAT_EQ(keyboard->getZoom(), 1.0f);
    EXPECT_FLOAT_EQ(keyboard->getScroll(), 0.25f);
}

// 128 scales of 5 to 31 steps and 40 global macros: the scale list holds
// more rows than it shows.
std::string manyScalesState() {
    std::string s = "{\"scaleList\":[";
    for (int i = 0; i < 128; ++i) {
        const int steps = 5 + i % 27;
        s += i ? ",{" : "{";
        s += "\"scaleDef\":{\"name\":\"scale " + std::to_string(i) + "\",\"octsize\":" + std::to_string(steps) +
             ",\"steps\":[";
        for (int k = 1; k < steps; ++k)
            s += (k > 1 ? ",{\"num\":" : "{\"num\":") + std::to_string(steps + k) + ",\"den\":" + std::to_string(steps) + "}";
        s += "]}}";
    }
    s += "],\"macros\":{\"macros\":[";
    for (int i = 0; i < 40; ++i)
        s += std::string(i ? "," : "") + "{\"stepMods\":[{\"steps\":[" + std::to_string(1 + i % 11) +
             "],\"amountNum\":" + std::to_string(2 + i % 5) + ",\"amountDen\":" + std::to_string(1 + i % 3) + "}]}";
    return s + "]}}";
}

// Drawing passes of the open editor in a window: none while nothing changes,
// a few for one changed value, none while the host's window is unmapped, and
// the kept region drawn once it is mapped again. With the defaults, and with
// a scale list longer than its box (rows scrolled out of it are never drawn,
// so their marks must not call for passes).
TEST(PlugEdLayoutIdle, DrawsOnlyWhatChangedAndNothingWhileUnmapped) {
    struct Case {
        const char* name;
        std::string state;
        int scales;
    };
    const Case cases[] = {{"default state", "", -1}, {"128 scales, 40 macros", manyScalesState(), 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowedEditor w;
        std::string why;
        if (!w.start(why, c.state)) {
            if (!w.p) GTEST_SKIP() << why;
            FAIL() << (why.empty() ? "the editor opened no X11 window" : why);
        }
        if (c.scales >= 0) {
            ASSERT_EQ(w.p->plug->getNumScales(), c.scales);
        }
        auto pumpFor = [&](std::chrono::milliseconds span) {
            const auto end = std::chrono::steady_clock::now() + span;
            while (std::chrono::steady_clock::now() < end) w.pump();
        };
        // Settles (the first drawing, lazy layouts, the exposes): pumped until a
        // second goes by without a pass, however slow the machine or the build.
        {
            const auto limit = std::chrono::steady_clock::now() + 30s;
            auto quietSince = std::chrono::steady_clock::now();
            uint64_t last = w.frame->drawingPasses();
            while (std::chrono::steady_clock::now() < limit && std::chrono::steady_clock::now() - quietSince < 1s) {
                w.pump();
                if (w.frame->drawingPasses() != last) {
                    last = w.frame->drawingPasses();
                    quietSince = std::chrono::steady_clock::now();
                }
            }
        }
        const uint64_t settled = w.frame->drawingPasses();
        EXPECT_GT(settled, 0u);
        pumpFor(2s);
        EXPECT_EQ(w.frame->drawingPasses(), settled) << "nothing changed";

        const int32_t tag = 0;
        const float before = w.p->editor->getParameter(tag);
        w.p->editor->setParameter(tag, before > 0.5f ? 0.1f : 0.9f);
        pumpFor(1s);
        const uint64_t changed = w.frame->drawingPasses() - settled;
        EXPECT_GE(changed, 1u);
        EXPECT_LE(changed, 3u);

        XUnmapWindow(w.dpy, w.host);
        pumpFor(200ms);
        // Known from the host's unmap, nothing drawn or asked: the host's idle slows.
        EXPECT_EQ(w.p->editor->idlePeriodMs(), HostedEditor::kHiddenIdleMs);
        const uint64_t unmapped = w.frame->drawingPasses();
        w.p->editor->setParameter(tag, before);
        pumpFor(1s);
        EXPECT_EQ(w.frame->drawingPasses(), unmapped) << "an unmapped window is not drawn";

        XMapWindow(w.dpy, w.host);
        pumpFor(500ms);
        EXPECT_GT(w.frame->drawingPasses(), unmapped) << "mapped again, the kept region is drawn";
        EXPECT_EQ(w.p->editor->idlePeriodMs(), HostedEditor::kIdleMs);
    }
}

// The software frame zoomed from each source (the grip dragged in the
// window, a size restored with the state, the host's content scale) shows
// in its window the editor's views drawn offscreen at that zoom, pixel for
// pixel, in a window of the zoomed size.
TEST(PlugEdLayoutZoom, TheWindowShowsTheViewsDrawnAtTheZoomFromEachSource) {
    // The layout with its tooltip strip, 992 x 750, at 1.125: 1116 x 843.75,
    // cut to whole pixels by the zoom and rounded by the content scale.
    constexpr float kZoom = 1.125f;
    constexpr int kWidth = 1116;
    struct Case {
        const char* source;
        std::string state;
        bool grip;
        float scale;
        int height;
    };
    const Case cases[] = {
        {"grip", "", true, 1, 843},
        {"restored size", R"({"settings": {"freeWidth": 1116}})", false, 1, 843},
        {"content scale", "", false, kZoom, 844},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        WindowedEditor w;
        std::string why;
        if (!w.start(why, c.state)) {
            if (!w.p) GTEST_SKIP() << why;
            FAIL() << (why.empty() ? "the editor opened no X11 window" : why);
        }
        // The host gives the editor the size it asks for.
        XResizeWindow(w.dpy, w.host, 1280, 1024);
        // Pumped, with the host's idle (which resizes the frame), until a
        // while goes by without a pass or a pending resize.
        auto settle = [&] {
            const auto limit = std::chrono::steady_clock::now() + 30s;
            auto quietSince = std::chrono::steady_clock::now();
            uint64_t last = w.frame->drawingPasses();
            while (std::chrono::steady_clock::now() < limit &&
                   std::chrono::steady_clock::now() - quietSince < 700ms) {
                w.pump();
                w.p->editor->idle();
                if (w.frame->drawingPasses() != last || w.p->editor->isResizePending()) {
                    last = w.frame->drawingPasses();
                    quietSince = std::chrono::steady_clock::now();
                }
            }
        };
        settle();
        if (c.scale != 1) {
            w.p->editor->setZoom(c.scale);
            settle();
        }
        if (c.grip) {
            // Pressed on the grip at zoom 1 and dragged right to window x 1116.
            CControl* grip = w.p->editor->getControl(w.p->editor->findTag(zirade::guiTag("kGUIResize"), -1));
            ASSERT_NE(grip, nullptr);
            CRect r = grip->getViewSize();
            CPoint corner(0, 0);
            grip->localToFrame(corner);
            const CPoint at(corner.h + r.left + r.getWidth() / 2, corner.v + r.top + r.getHeight() / 2);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            w.rootOf(at, x0, y0);
            w.rootOf(CPoint(kWidth, at.v), x1, y1);
            XTestFakeMotionEvent(w.dpy, -1, x0, y0, CurrentTime);
            XTestFakeButtonEvent(w.dpy, 1, True, CurrentTime);
            for (int step = 1; step <= 4; ++step) {
                XTestFakeMotionEvent(w.dpy, -1, x0 + (x1 - x0) * step / 4, y0, CurrentTime);
                XSync(w.dpy, False);
                for (int i = 0; i < 10; ++i) w.pump();
            }
            XTestFakeButtonEvent(w.dpy, 1, False, CurrentTime);
            XSync(w.dpy, False);
            settle();
        }
        EXPECT_FLOAT_EQ(w.p->editor->getFreeZoom() * w.p->editor->getZoom(), kZoom);
        XWindowAttributes wa{};
        ASSERT_TRUE(XGetWindowAttributes(w.dpy, w.backend->window(), &wa));
        EXPECT_EQ(wa.width, kWidth);
        EXPECT_EQ(wa.height, c.height);
        CBitmap drawn(kWidth, c.height);
        w.frame->renderToDIB(drawn, kZoom);
        EXPECT_EQ(sorvane::testing::windowPixelsDiffering(w.dpy, w.backend->window(), drawn), 0);
    }
}

// The processing object the adapter makes.
PlugBase* createEffectInstance(audioMasterCallback master) { return new zirade::Plug(master); }

// A host's content scale through the VST3 view, on both frames: scales that
// make no sense keep the zoom within 0.5..4 and the window drawn.
TEST(PlugEdLayoutZoom, HostScalesThatMakeNoSenseKeepTheZoomInRange) {
    useShippedLayout();
    presetUpdateState().store(0);
    // Each processing object made here makes its editor, as in the bundle;
    // the later tests attach editors of their own.
    struct EditorFactory {
        EditorFactory() { zirade::PlugEd::install(); }
        ~EditorFactory() { zirade::Plug::setEditorFactory(nullptr); }
    } factory;
    editortest::expectHostScalesInRangeOnBothFrames(createEffectInstance);
}
