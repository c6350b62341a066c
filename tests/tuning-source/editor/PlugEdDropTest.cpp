// Files dragged from another X client onto the open editor's window: the
// frame takes the tuning source's import types and refuses the rest, SysEx
// included (export only). Under a private Xvfb; skips without one.
#include "tests/tuning-source/editor/PlugEdTestSupport.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gui/CDragContainer.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "platform/gui/x11/XdndSource.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace VSTGUI;
using plugedtest::EditedPlug;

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

} // namespace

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
