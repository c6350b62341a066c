// The steps of the hover-help tests: an editor embedded in a host's window,
// the pointer rested on its controls through XTest and its help strip read.
// Test thread only; the strip is read under the view lock the OpenGL frame's
// render thread sets it under.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Widgets/nToolTips.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/x11/X11Display.h"
#include "platform/gui/x11/X11FrameBackend.h"
#include "tests/platform/gui/HostStripWindow.h"
#include "tests/platform/gui/PopupWindows.h"

namespace editortest {

// The frame the editor opens on, chosen by the switches it reads.
inline void chooseFrame(bool openGL) {
    if (openGL) {
        unsetenv("SORVANE_SOFTWARE_FRAME");
        setenv("SORVANE_OPENGL_FRAME", "1", 1);
        setenv("LP_NUM_THREADS", "0", 0); // the rasteriser draws on the render thread itself
    } else {
        setenv("SORVANE_SOFTWARE_FRAME", "1", 1);
        unsetenv("SORVANE_OPENGL_FRAME");
    }
}

struct HoverTarget {
    int tag;
    std::string text;
    VSTGUI::CPoint middle; // frame coordinates
};

class HoverProbe {
public:
    // hostIdle: what the host calls beside the editor's idle (the plug-in's own).
    HoverProbe(QuexEd& editor, VSTGUI::x11::X11FrameBackend& backend, sorvane::testing::HostStripWindow& host,
               std::function<void()> hostIdle = {})
        : ed(editor), backend(backend), host(host), hostIdle(std::move(hostIdle)) {}

    void pump() {
        XSync(VSTGUI::x11::X11Display::get(), False);
        VSTGUI::x11::X11Display::dispatchPending();
        backend.tick();
        if (hostIdle) hostIdle();
        ed.idle(); // the host's idle: a new size reaches the window
        ed.doIdleStuff();
        host.drain();
        usleep(2000);
    }

    // Settled: the layout built and the window at its size, with the help strip.
    void settle() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int quiet = 0; quiet < 20 && std::chrono::steady_clock::now() < limit;) {
            pump();
            quiet = ed.isResizePending() ? 0 : quiet + 1;
        }
    }

    // Every shown control with a help text (helpText answers "" for none)
    // that is the view under its middle.
    std::vector<HoverTarget> targets(const std::function<std::string(int)>& helpText) {
        std::vector<HoverTarget> out;
        VSTGUI::CFrame* frame = ed.getFrame();
        std::lock_guard<VSTGUI::ViewLock> g(frame->viewLock());
        for (int i = 0; i < ed.numControls(); ++i) {
            VSTGUI::CControl* c = ed.getControl(i);
            if (!c || !c->isVisible()) continue;
            std::string text = helpText(int(c->getTag()));
            if (text.empty()) continue;
            const VSTGUI::CRect r = c->getViewSize();
            VSTGUI::CPoint middle(r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
            c->localToFrame(middle);
            if (frame->getViewSize().pointInside(middle) && frame->getViewAt(middle, true) == c)
                out.push_back({int(c->getTag()), std::move(text), middle});
        }
        return out;
    }

    // Rests the pointer on the target's middle until the strip shows its text
    // (at most 5 s); answers the text shown, or "?" when the pointer could
    // not be placed.
    std::string restOn(const HoverTarget& t) {
        const float scale = ed.getFrame()->getPixelScale();
        if (!host.pointAt(backend.window(), int(t.middle.h * scale), int(t.middle.v * scale))) return "?";
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (t.text != stripText() && std::chrono::steady_clock::now() < limit) pump();
        return stripText();
    }

    std::string stripText() {
        nToolTips* strip = ed.getToolTipsBar();
        if (!strip) return {};
        std::lock_guard<VSTGUI::ViewLock> g(ed.getFrame()->viewLock());
        return strip->getTipText();
    }

private:
    QuexEd& ed;
    VSTGUI::x11::X11FrameBackend& backend;
    sorvane::testing::HostStripWindow& host;
    std::function<void()> hostIdle;
};

// With the editor open in host's window: the pointer resting on each shown
// control with a help text shows that text; the editor is closed after.
// Answers false, having checked nothing, when the OpenGL frame was asked for
// and the server gave another.
inline bool expectHelpUnderThePointer(QuexEd& ed, sorvane::testing::HostStripWindow& host, bool openGL,
                                      const std::function<std::string(int)>& helpText,
                                      std::function<void()> hostIdle = {}) {
    VSTGUI::CFrame* frame = ed.getFrame();
    auto* backend = frame ? dynamic_cast<VSTGUI::x11::X11FrameBackend*>(&frame->getBackend()) : nullptr;
    if (openGL && backend && !dynamic_cast<OGLFrame*>(frame)) {
        ed.close();
        return false;
    }
    [&] {
        ASSERT_NE(backend, nullptr) << "the editor opened no X11 window";
        HoverProbe probe(ed, *backend, host, std::move(hostIdle));
        probe.settle();
        ASSERT_NE(ed.getToolTipsBar(), nullptr);
        const auto targets = probe.targets(helpText);
        ASSERT_GE(targets.size(), 8u);
        for (const HoverTarget& t : targets)
            EXPECT_EQ(probe.restOn(t), t.text) << "tag " << t.tag << " at " << t.middle.h << "," << t.middle.v;
        // The driver the render thread loaded stays mapped: its globals would
        // show up as leaks from an unknown module.
        if (openGL) sorvane::testing::keepGlDriversMapped();
    }();
    ed.close();
    return true;
}

} // namespace editortest
