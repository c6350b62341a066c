// The client's editor in a window of a private Xvfb, on the software frame:
// zoomed by its grip, by a size restored with the state or by the host's
// content scale, the window shows the views drawn offscreen at that zoom.
// A host's content scales that make no sense keep the zoom in its range.
// Skips without Xvfb.
// Before the X11 headers, whose macros clash with the adapter's names.
#include "tests/Libraries/Editor/ContentScaleProbe.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "midi-client/plug/GuiTags.h"
#include "midi-client/plug/Plug.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "tests/midi-client/editor/ClientEditorTestSupport.h"
#include "tests/platform/gui/WindowGrab.h"
#include "tests/platform/gui/XvfbServer.h"

using namespace midiclient;
using namespace clienteditortest;
using namespace std::chrono_literals;

namespace {

TEST(Zoom, TheWindowShowsTheViewsDrawnAtTheZoomFromEachSource) {
    // The layout, 682 x 365, at 1.5: 1023 x 547.5, cut to whole pixels by the
    // zoom and rounded by the content scale.
    constexpr float kZoom = 1.5f;
    constexpr int kWidth = 1023;
    struct Case {
        const char* source;
        std::string state;
        bool grip;
        float scale;
        int height;
    };
    const Case cases[] = {
        {"grip", "", true, 1, 547},
        {"restored size", R"({"settings": {"freeWidth": 1023}})", false, 1, 547},
        {"content scale", "", false, kZoom, 548},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        sorvane::testing::XvfbServer server;
        std::string why;
        if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
        Display* dpy = sorvane::testing::XvfbServer::connect();
        ASSERT_NE(dpy, nullptr);
        // The host gives the editor the size it asks for.
        const Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1280, 1024, 0, 0, 0);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        {
            EditedClient client;
            if (!c.state.empty()) {
                std::vector<char> chunk(c.state.begin(), c.state.end());
                chunk.push_back('\0');
                ASSERT_NE(client.plug->setChunk(chunk.data(), int32_t(chunk.size()), false), 0);
            }
            ASSERT_TRUE(client.editor->open(reinterpret_cast<void*>(uintptr_t(host))));
            VSTGUI::CFrame* frame = client.editor->getFrame();
            auto* backend = frame ? dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&frame->getBackend()) : nullptr;
            ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
            auto pump = [&] {
                XSync(dpy, False);
                XSync(VSTGUI::x11::X11Display::get(), False);
                VSTGUI::x11::X11Display::dispatchPending();
                backend->tick();
                client.plug->idle();
                client.editor->idle();
                usleep(2000);
            };
            // Pumped until a while goes by without a pass or a pending resize.
            auto settle = [&] {
                const auto limit = std::chrono::steady_clock::now() + 30s;
                auto quietSince = std::chrono::steady_clock::now();
                uint64_t last = frame->drawingPasses();
                while (std::chrono::steady_clock::now() < limit &&
                       std::chrono::steady_clock::now() - quietSince < 700ms) {
                    pump();
                    if (frame->drawingPasses() != last || client.editor->isResizePending()) {
                        last = frame->drawingPasses();
                        quietSince = std::chrono::steady_clock::now();
                    }
                }
            };
            settle();
            if (c.scale != 1) {
                client.editor->setZoom(c.scale);
                settle();
            }
            if (c.grip) {
                // Pressed on the grip at zoom 1 and dragged right to window x 1023.
                VSTGUI::CControl* grip = client.editor->getControl(client.editor->findTag(gui::kGUIResize, -1));
                ASSERT_NE(grip, nullptr);
                const VSTGUI::CRect r = grip->getViewSize();
                VSTGUI::CPoint corner(0, 0);
                grip->localToFrame(corner);
                auto rootOf = [&](float x, float y, int& rx, int& ry) {
                    Window child = 0;
                    XTranslateCoordinates(dpy, backend->window(), DefaultRootWindow(dpy), int(x), int(y), &rx, &ry,
                                          &child);
                };
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                const float y = corner.v + r.top + r.getHeight() / 2;
                rootOf(corner.h + r.left + r.getWidth() / 2, y, x0, y0);
                rootOf(kWidth, y, x1, y1);
                XTestFakeMotionEvent(dpy, -1, x0, y0, CurrentTime);
                XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
                for (int step = 1; step <= 4; ++step) {
                    XTestFakeMotionEvent(dpy, -1, x0 + (x1 - x0) * step / 4, y0, CurrentTime);
                    XSync(dpy, False);
                    for (int i = 0; i < 10; ++i) pump();
                }
                XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
                XSync(dpy, False);
                settle();
            }
            EXPECT_FLOAT_EQ(client.editor->getFreeZoom() * client.editor->getZoom(), kZoom);
            XWindowAttributes wa{};
            ASSERT_TRUE(XGetWindowAttributes(dpy, backend->window(), &wa));
            EXPECT_EQ(wa.width, kWidth);
            EXPECT_EQ(wa.height, c.height);
            VSTGUI::CBitmap drawn(kWidth, c.height);
            frame->renderToDIB(drawn, kZoom);
            EXPECT_EQ(sorvane::testing::windowPixelsDiffering(dpy, backend->window(), drawn), 0);
            client.editor->close();
        }
        XDestroyWindow(dpy, host);
        XCloseDisplay(dpy);
    }
}

// A host's content scale through the VST3 view, on both frames: scales that
// make no sense keep the zoom within 0.5..4 and the window drawn.
TEST(Zoom, HostScalesThatMakeNoSenseKeepTheZoomInRange) {
    // The port menu lists the in-memory system's ports, as in the other cases.
    struct Ports {
        sorvane::test::FakeMidiSystem midi;
        Ports() {
            gMidi = &midi;
            PlugEd::portsMaker = [] { return std::unique_ptr<MidiPortSource>(std::make_unique<FakePorts>(*gMidi)); };
        }
        ~Ports() { gMidi = nullptr; }
    } ports;
    editortest::expectHostScalesInRangeOnBothFrames(createEffectInstance);
}

} // namespace

// The processing object the adapter makes, with its editor, as the bundle's.
PlugBase* createEffectInstance(audioMasterCallback master) {
    midiclient::PlugEd::install();
    return new midiclient::Plug(master);
}
