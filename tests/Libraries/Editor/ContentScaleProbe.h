// The content scales of a host that misbehaves (not a number, infinite, not
// above 0, far out of range), and one it may send, given to an editor's VST3
// view attached to a window of a private Xvfb as a Linux host attaches it.
// Test thread only.
#pragma once

// Before the X11 headers, whose macros clash with its names.
#include "Libraries/Adapter/VST3Wrap.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tests/Libraries/Editor/HoverProbe.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/platform/gui/PopupWindows.h"
#include "tests/platform/gui/WindowGrab.h"
#include "tests/platform/gui/XvfbServer.h"

namespace editortest {

// With `view` attached to a window of its own: after each scale the editor
// draws at a zoom within 0.5..4, asks the host for no size outside its own
// times that range, and its window shows a picture. Answers false, having
// checked nothing, when the OpenGL frame was asked for and another opened.
inline bool expectHostScalesInRange(Display* dpy, Steinberg::IPlugView& view, QuexEd& ed, bool openGL) {
    using namespace std::chrono_literals;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float scales[] = {kNaN, kInf, -kInf, 0.f, -1.f, 1e-30f, 1e30f, 1.5f};

    const Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1280, 1024, 0, 0, 0);
    XMapWindow(dpy, host);
    XSync(dpy, False);
    Steinberg::IPtr<testhost::TestPlugFrame> frame = Steinberg::owned(new testhost::TestPlugFrame);
    view.setFrame(frame);
    bool checked = false;
    [&] {
        ASSERT_EQ(view.attached(reinterpret_cast<void*>(uintptr_t(host)), Steinberg::kPlatformTypeX11EmbedWindowID),
                  Steinberg::kResultOk);
        VSTGUI::CFrame* f = ed.getFrame();
        auto* backend = f ? dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&f->getBackend()) : nullptr;
        ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
        if (openGL != (dynamic_cast<OGLFrame*>(f) != nullptr)) return;
        checked = true;
        // Pumped until a while goes by without a new request or a pending resize.
        auto settle = [&] {
            const auto limit = std::chrono::steady_clock::now() + 30s;
            auto quietSince = std::chrono::steady_clock::now();
            size_t asked = frame->resizes.size();
            while (std::chrono::steady_clock::now() < limit && std::chrono::steady_clock::now() - quietSince < 300ms) {
                XSync(dpy, False);
                XSync(VSTGUI::x11::X11Display::get(), False);
                frame->pumpFor(5ms);
                if (frame->resizes.size() != asked || ed.isResizePending()) {
                    asked = frame->resizes.size();
                    quietSince = std::chrono::steady_clock::now();
                }
            }
        };
        settle();
        ASSERT_FALSE(frame->resizes.empty());
        const Steinberg::ViewRect own = frame->resizes.back();
        Steinberg::FUnknownPtr<Steinberg::IPlugViewContentScaleSupport> scaling(&view);
        ASSERT_TRUE(scaling);
        for (const float scale : scales) {
            SCOPED_TRACE(testing::Message() << "content scale " << scale);
            ASSERT_EQ(scaling->setContentScaleFactor(scale), Steinberg::kResultOk);
            settle();
            const float zoom = ed.getZoom();
            EXPECT_TRUE(zoom >= 0.5f && zoom <= 4.f) << zoom;
            const Steinberg::ViewRect& asked = frame->resizes.back();
            EXPECT_GE(asked.getWidth(), own.getWidth() / 2);
            EXPECT_LE(asked.getWidth(), own.getWidth() * 4);
            EXPECT_GE(asked.getHeight(), own.getHeight() / 2);
            EXPECT_LE(asked.getHeight(), own.getHeight() * 4);
            XWindowAttributes wa{};
            ASSERT_TRUE(XGetWindowAttributes(VSTGUI::x11::X11Display::get(), backend->window(), &wa));
            const VSTGUI::CBitmap black(wa.width, wa.height);
            EXPECT_GT(sorvane::testing::windowPixelsDiffering(dpy, backend->window(), black), 0) << "a black window";
        }
        // The driver the render thread loaded stays mapped: its globals would
        // show up as leaks from an unknown module.
        if (openGL) sorvane::testing::keepGlDriversMapped();
    }();
    view.removed();
    view.setFrame(nullptr);
    XDestroyWindow(dpy, host);
    XSync(dpy, False);
    return checked;
}

// The software frame, then the OpenGL one, on a private Xvfb: a processing
// object from `make` behind the VST3 adapter, its editor's view given every
// scale. Skips without Xvfb, and after the software frame without GLX.
inline void expectHostScalesInRangeOnBothFrames(PlugBase* (*make)(audioMasterCallback)) {
    sorvane::testing::XvfbServer server;
    std::string why;
    if (!server.start(why, "1280x1024x24")) GTEST_SKIP() << why;
    Display* dpy = sorvane::testing::XvfbServer::connect();
    ASSERT_NE(dpy, nullptr);
    bool openGLChecked = true;
    for (bool openGL : {false, true}) {
        SCOPED_TRACE(openGL ? "OpenGL frame" : "software frame");
        chooseFrame(openGL);
        testhost::TestHostApplication app("Scale Host");
        Steinberg::IPtr<VST3Wrap> wrap = Steinberg::owned(new VST3Wrap(make));
        [&] {
            ASSERT_EQ(wrap->initialize(&app), Steinberg::kResultOk);
            Steinberg::IPtr<Steinberg::IPlugView> view =
                Steinberg::owned(wrap->createView(Steinberg::Vst::ViewType::kEditor));
            ASSERT_TRUE(view);
            auto* ed = dynamic_cast<QuexEd*>(wrap->getPlug()->getEditor());
            ASSERT_NE(ed, nullptr);
            const bool checked = expectHostScalesInRange(dpy, *view, *ed, openGL);
            if (openGL) openGLChecked = checked;
            else EXPECT_TRUE(checked) << "the software frame was asked for and another opened";
        }();
        wrap->terminate();
    }
    chooseFrame(false);
    XCloseDisplay(dpy);
    if (!openGLChecked) GTEST_SKIP() << "no OpenGL frame on this server";
}

} // namespace editortest
