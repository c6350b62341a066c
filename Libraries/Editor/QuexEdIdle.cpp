// QuexEd: the idle work, the layout for the zoom and the tooltip strip, the
// free resize and the host's content scale.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <type_traits>

#include "Libraries/Editor/EditorGeometry.h"
#include "Libraries/Editor/FirstStartUpdate.h"
#include "Libraries/Editor/OGLFrame.h"
#include "Libraries/Editor/QuexEd.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Plugin/PlugBase.h"
#include "Libraries/Framework/TagDictionary.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Widgets/CPresetSubMenu.h"
#include "Libraries/Widgets/Capabilities.h"
#include "Libraries/Widgets/LineFader.h"
#include "Libraries/Widgets/Overlays.h"
#include "Libraries/Widgets/TooltipPanels.h"
#include "Libraries/Widgets/iControl.h"
#include "Libraries/Widgets/WidgetSettings.h"
#include "Libraries/Widgets/nControlMouse.h"
#include "Libraries/Widgets/nTable.h"
#include "platform/gui/StockControls.h"

using namespace VSTGUI;

namespace {

int tagNamed(const char* name) { return int(TagDictionary::instance().indexOf(name)); }

OGLFrame* glFrameOf(CFrame* frame) {
    auto* f = dynamic_cast<OGLFrame*>(frame);
    return f && f->render ? f : nullptr;
}

float systemFactorOf(const OGLFrame* f) { return f && f->render ? f->render->systemFactor : 1.0f; }

// The content scales both frames draw at: any factor within 0.5..4,
// fractions included; nonsense is scale 1.
float contentScaleOf(float factor) {
    if (!(factor > 0.0f) || !std::isfinite(factor)) return 1.0f;
    return std::clamp(factor, 0.5f, 4.0f);
}

} // namespace

void QuexEd::mouseoverTooltipIdle(const CPoint& p) {
    auto hide = [this] {
        if (mouseoverTooltip && mouseoverTooltip->isVisible()) {
            mouseoverTooltip->setVisible(false);
            mouseoverTooltip->setTag(-1);
        }
    };
    if (editGestureActive) {
        if (hoveredControl) {
            hoveredControl = nullptr;
            hide();
        }
        return;
    }
    if (!mouseoverTooltip) return;
    CView* v = viewForTooltip(p);
    auto* face = dynamic_cast<nCanMouseoverTooltip*>(v);
    if (!face) {
        hoveredControl = nullptr;
        hide();
        return;
    }
    const bool wants = face->wantsTooltip();
    const uint64_t now = frame->getClock().nowMs();
    if (wants && v != hoveredControl) {
        hoveredControl = v;
        hoverStartTime = now;
    }
    if (wants && !mouseoverTooltip->isVisible() && hoverStartTime != 0 && now - hoverStartTime > kTooltipRestMs) {
        const int tag = face->getTooltipTag();
        const CRect& f = frame->getViewSize();
        mouseoverTooltip->setTag(tag);
        mouseoverTooltip->setViewSize(CRect(f.left, f.top, f.right, p.v));
        mouseoverTooltip->setVisible(true);
        mouseoverTooltip->setValue(getParameter(tag));
        mouseoverTooltip->setDirty(true);
    } else if (!wants && mouseoverTooltip->isVisible()) {
        hoveredControl = nullptr;
        hide();
    }
}

CView* QuexEd::viewForTooltip(const CPoint& p) const {
    CView* v = frame->getViewAt(p, true);
    auto* table = dynamic_cast<nTable*>(v);
    if (!table) return v;
    // The table's own view at the point in its content, unless it is on a shown
    // scroll bar; the table scrolls by moving its rows, so no offset is added.
    CPoint q = p;
    table->frameToLocal(q);
    const CRect& r = table->getViewSize();
    const double bar = table->getScrollBarThickness();
    if ((table->isVerticalBarShown() && q.v > r.bottom - bar) || (table->isHorizontalBarShown() && q.h > r.right - bar))
        return table;
    // The table itself answers every point outside a wheel hand-over; ask the
    // container underneath for the row or cell.
    CView* inner = table->nScrollBox::getViewAt(q, true);
    return inner ? inner : table;
}

void QuexEd::sliderTooltipIdle(const CPoint& p, CView* found) {
    if (!sliderTooltip) return;
    auto hide = [this] {
        if (sliderTooltip->isVisible()) {
            sliderTooltip->setVisible(false);
            sliderTooltip->setTag(-1);
        }
    };
    CView* v = found ? found : viewForTooltip(p);
    auto* fader = dynamic_cast<LineFader*>(v);
    if (sliderTooltipFader) {
        // Followed while the pointer stays over it.
        CRect r = static_cast<CView*>(sliderTooltipFader)->getViewSize();
        CPoint corner(r.left, r.top);
        sliderTooltipFader->localToFrame(corner);
        r.offset(corner.h - r.left, corner.v - r.top);
        if (v != sliderTooltipFader || !r.pointInside(p)) {
            sliderTooltipFader = nullptr;
            hide();
            return;
        }
        if (sliderTooltip->isVisible()) {
            sliderTooltip->setValue(getParameter(int32_t(sliderTag)));
            sliderTooltip->setDirty(true);
        }
        return;
    }
    if (!fader || fader->disabled) {
        hide();
        return;
    }
    sliderTooltipFader = fader;
    sliderTag = fader->getTag();
    CRect r = static_cast<CView*>(fader)->getViewSize();
    r.offset(0, -(r.getHeight() + 5));
    r.top = r.bottom - (float(widgets::standardFontSize) + 2 * sliderTooltip->margin);
    CPoint corner(r.left, r.top);
    fader->localToFrame(corner);
    r.offset(corner.h - r.left, corner.v - r.top);
    sliderTooltip->setTag(sliderTag);
    sliderTooltip->setViewSize(r);
    sliderTooltip->setVisible(true);
    sliderTooltip->setValue(getParameter(int32_t(sliderTag)));
    sliderTooltip->setDirty(true);
}

bool QuexEd::frameIsOpenGL() const { return glFrameOf(frame) != nullptr; }

void QuexEd::resizeFrame() {
    OGLFrame* gl = glFrameOf(frame);
    auto* software = gl ? nullptr : dynamic_cast<CGFrame*>(frame);
    if (software) {
        // The views keep the layout's units and are drawn at the zoom: the
        // window is the zoomed size at the content scale, the host is told
        // the zoomed size and scales it by getZoom itself.
        const float z = zoom > 0 ? zoom : 1.0f;
        software->setFreeZoom(z);
        software->setViewSize(CRect(0, 0, float(rect.right) / z, float(rect.bottom) / z));
        hostRect.right = rect.right;
        hostRect.bottom = rect.bottom;
        message(1, 0);
        return;
    }
    if (!gl) {
        VGEditor::resizeFrame();
        return;
    }
    gl->setSize(float(rect.right), float(rect.bottom));
    // The frame is in window pixels (content scale included); the host is
    // told the unscaled size and scales it by getZoom itself.
    const CRect& s = gl->getViewSize();
    const float p = gl->pixelScaleCopy > 0 ? gl->pixelScaleCopy : 1.0f;
    hostRect.right = int16_t(std::lround(s.getWidth() / p));
    hostRect.bottom = int16_t(std::lround(s.getHeight() / p));
    message(1, 0);
}

bool QuexEd::tooltipStripWanted() const {
    GlobalPreferences* prefs = preferences();
    const auto help = prefs ? prefs->getString("Mouseover Help") : std::nullopt;
    return help && strcasecmp(help->c_str(), "On") == 0;
}

int QuexEd::layoutHeight() const {
    return int(baseHeight) + (tooltipStripShown ? int(k.tooltipStripHeight) : 0);
}

void QuexEd::idle() {
    if (!frame || !isOpened() || closed) return;
    Alerts::instance().showPending();
    if (closed || !frame) return; // an alert's modal loop may have closed the editor
    if (resizePending.exchange(false)) {
        std::lock_guard<ViewLock> g(frame->viewLock());
        resizeFrame();
    }
    frame->processUiQueue();
    {
        std::lock_guard<ViewLock> g(frame->viewLock());
        frame->tick();
    }
    if (!drawnByOpenGL) {
        doIdleStuff();
        frame->update();
    }
}

void QuexEd::doIdleStuff() {
    if (closed || !frame || !isOpened()) return;
    std::lock_guard<ViewLock> g(frame->viewLock());
    // 30 runs a second on either frame: the OpenGL frame's quiet rounds
    // (OGLRender::kQuietRoundMs) come at this period.
    constexpr double kRunsPerSecond = 30.0;
    const auto t = int64_t(double(frame->getClock().nowMs()) * 0.001 * kRunsPerSecond);
    if (t == lastIdleTick) return;
    lastIdleTick = t;
    // Nothing here changes the engine: with the window out of sight it all
    // waits (relayouts, values and menus are kept pending) until it shows.
    if (frame->getBackend().knownHidden()) return;

    const bool software = !drawnByOpenGL;
    if (uiMode != appliedUiMode && !relayoutPending) {
        applyLayout(); // a plug-in editor's override changes the layout for the mode
    }
    if (relayoutPending) {
        relayout();
        if (software) frame->invalid();
    }
    // A finished folder update asks every editor to rebuild its preset menu.
    const unsigned generation = presetRebuildGeneration().load(std::memory_order_acquire);
    if (generation != seenRebuildGeneration) {
        seenRebuildGeneration = generation;
        presetMenuRebuild = true;
    }
    if (presetMenuRebuild.exchange(false) && presetMenu) {
        rebuildPresetMenu(presetMenu);
    }
    if (presetNameChanged.exchange(false)) {
        if (presetMenu) {
            char name[256] = {};
            if (effect) effect->getProgramName(name);
            presetMenu->setPresetName(name);
            presetMenu->setValue(-1.0f);
            presetMenu->setDirty(true);
        }
        if (software) frame->invalid();
    }
    if (auto* cg = dynamic_cast<CGFrame*>(frame)) {
        const CPoint p = cg->getCurrentMouseLocation();
        if (!editGestureActive && tooltipStripShown) {
            int tag = -1, viewTag = -1;
            getTagAtPoint(int(p.h), int(p.v), tag);
            VGEditor::getTagAtPoint(int(p.h), int(p.v), viewTag);
            showTooltip(tag, viewTag);
        }
        mouseoverTooltipIdle(p);
        if (sliderTooltips) sliderTooltipIdle(p, nullptr);
    }
    learnIdle(frame->getClock().nowMs());
    if (wheelUpdate || hideMouseUpdate) {
        const bool wheel = wheelUpdate.exchange(false);
        const bool hide = hideMouseUpdate.exchange(false);
        for (CControl* c : controls) {
            if (!c) continue;
            if (wheel) c->setWheelInc(dynamic_cast<CSlider*>(c) ? wheelSensitivity * 0.01f : wheelSensitivity);
            if (!hide) continue;
            auto* mouse = dynamic_cast<nControlMouse*>(c);
            if (!mouse) {
                if (auto* w = dynamic_cast<iControlWrapper*>(c)) mouse = dynamic_cast<nControlMouse*>(w->getControl());
            }
            if (mouse) mouse->setEnabled(hideMouse);
        }
        // Tables wrapped as controls take both settings themselves.
        for (CControl* c : controls) {
            auto* w = dynamic_cast<iControlWrapper*>(c);
            auto* table = w ? dynamic_cast<nTable*>(w->getControl()) : nullptr;
            if (!table) continue;
            if (wheel) table->setCellWheelIncrement(wheelSensitivity);
            if (hide) table->setCursorCapture(hideMouse);
        }
    }
    idleHook();
    drainValueCache();
    for (std::size_t w = 0; w < prefValueDirty.size(); ++w) {
        uint64_t bits = prefValueDirty[w].load(std::memory_order_relaxed)
                            ? prefValueDirty[w].exchange(0, std::memory_order_acquire)
                            : 0;
        while (bits) {
            const int i = int(w * 64) + __builtin_ctzll(bits);
            bits &= bits - 1;
            VGEditor::setParameter(firstPreferenceTag() + i, prefValueCache[std::size_t(i)].load());
        }
    }
}

void QuexEd::relayout() {
    if (!frame) return;
    std::lock_guard<ViewLock> g(frame->viewLock());
    frame->setBackgroundColor(CColor{3, 3, 3, 255});
    appliedUiMode = uiMode;
    relayoutPending = false;

    tooltipStripShown = tooltipStripWanted();
    const int hideTag = tagNamed("kHideTooltips");
    for (int i = hideTag == -1 ? -1 : findTag(hideTag, -1); i >= 0; i = findTag(hideTag, i)) {
        if (CControl* c = getControl(i)) c->setValue(tooltipStripShown ? 0.0f : 1.0f);
    }

    const int W = int(baseWidth), H = layoutHeight();
    // Software frames clamp too, so that a saved width cannot make the window
    // smaller than the layout or larger than the monitor.
    fitWindowToMonitor();

    auto firstOf = [this](const char* name) -> CControl* {
        const int tag = tagNamed(name);
        const int i = tag == -1 ? -1 : findTag(tag, -1);
        return i >= 0 ? getControl(i) : nullptr;
    };
    if (CControl* c = firstOf("kGUIFrame")) setViewBounds(c, 0, 0, float(W), float(H));
    if (CControl* c = firstOf("kGUIResize")) setViewBounds(c, float(W - 18), float(H - 18), float(W), float(H));
    // The bypass overlay and the setup darkening cover the layout below the
    // header and end above the strip.
    const float strip = float(H - int(baseHeight));
    auto firstOfClass = [this](int tag, auto* typed) -> CControl* {
        using T = std::remove_pointer_t<decltype(typed)>;
        for (int i = tag == -1 ? -1 : findTag(tag, -1); i >= 0; i = findTag(tag, i))
            if (dynamic_cast<T*>(getControl(i))) return getControl(i);
        return nullptr;
    };
    if (CControl* c = firstOfClass(0, static_cast<nBypassOverlay*>(nullptr)))
        setViewBounds(c, 0, 32, float(W), float(H) - strip);
    if (CControl* c = firstOfClass(tagNamed("kGUISetup"), static_cast<nDarken*>(nullptr)))
        setViewBounds(c, 0, 32, float(W), float(H) - strip);

    if (auto* menu = dynamic_cast<CPresetSubMenu*>(firstOf("kGUIPresetMenu"))) {
        presetMenu = menu;
        presetMenu->setVisible(true);
    }
    presetLoaded();

    PlugBase* p = plug();
    for (std::size_t i = 0; p && i < controls.size(); ++i) {
        CControl* c = controls[i];
        if (!c) continue;
        const int tag = i < tags.size() ? tags[i] : int(c->getTag());
        c->setValue(tag >= 0 ? p->getTagValue(tag) : -1.0f);
    }
    for (int i = 0; i < k.numParams; ++i) setParameter(i, getParameter(i));
    const int modeTag = tagNamed("kGUIMode"), abTag = tagNamed("kGUIABMenu");
    if (modeTag != -1) setParameter(modeTag, float(appliedUiMode));
    if (abTag != -1) setParameter(abTag, effect ? float(effect->getProgram()) : 0.0f);
    updateUndoRedoButtons();
    refreshLearnMarks();
    const int setupTag = tagNamed("kGUISetup");
    for (int i = setupTag == -1 ? -1 : findTag(setupTag, -1); i >= 0; i = findTag(setupTag, i)) {
        if (CControl* c = getControl(i)) c->setValue(setupShown ? 1.0f : 0.0f);
    }
    processingPreferencesChanged();
}

void QuexEd::applyLayout() {
    relayout();
    if (frame && !drawnByOpenGL) frame->invalid();
}

void QuexEd::fitWindowToMonitor() {
    const float z = fitZoom();
    applyContentScale(fitContentScale(z));
    if (OGLFrame* gl = glFrameOf(frame)) gl->setZoom(z / systemFactorOf(gl));
    resizePending = true;
    freeWidth = rect.right = int16_t(int(zoom * float(int(baseWidth))));
    rect.bottom = int16_t(int(zoom * float(layoutHeight())));
}

CRect QuexEd::monitorInPixels() const {
    CRect m;
    getMonitorRect(frame, m);
    // The monitor comes in the frame's view units: the software frame's are
    // device pixels over its pixel scale; the OpenGL frame keeps scale 1.
    const float s = frame ? frame->getPixelScale() : 1.0f;
    return CRect(0, 0, m.width() * s, m.height() * s);
}

float QuexEd::fitZoom() {
    CRect m = monitorInPixels();
    if (m.width() == 0 || m.height() == 0) return std::max(zoom, 1.0f);
    // The window is the zoomed layout times the host's content scale.
    if (hostScale > 0) m = CRect(0, 0, m.width() / hostScale, m.height() / hostScale);
    const float f = std::min(float(int(m.height()) - 100) / baseHeight, float(int(m.width()) - 100) / baseWidth);
    if (zoom > f) zoom = f;
    if (zoom < 1) zoom = 1;
    return zoom;
}

void QuexEd::freeResize() {
    if (!frame) return;
    OGLFrame* gl = glFrameOf(frame);
    CPoint p;
    auto* cg = dynamic_cast<CGFrame*>(frame);
    if (cg) p = cg->getCurrentMouseLocation();
    if (gl) {
        const float s = systemFactorOf(gl);
        p.h *= gl->getZoom() * s * s; // back to window pixels
    } else if (cg) {
        p.h *= cg->getFreeZoom(); // the zoom the frame draws at now
    }
    freeWidth = int(p.h);
    zoom = float(freeWidth) / float(int(baseWidth));
    // Without a monitor fitZoom answers the clamped zoom without storing it;
    // the window still never gets smaller than the layout.
    const float z = zoom = fitZoom();
    if (gl) gl->setZoom(z / systemFactorOf(gl));
    freeWidth = rect.right = int16_t(int(zoom * float(int(baseWidth))));
    const float strip = tooltipStripShown ? k.tooltipStripHeight : 0.0f;
    rect.bottom = int16_t(int(zoom * float(int(baseHeight + strip))));
    resizePending = true;
}

float QuexEd::fitContentScale(float z) const {
    const CRect m = monitorInPixels();
    if (m.width() == 0 || m.height() == 0 || !(hostScale > 1.0f)) return hostScale;
    // The same 100 pixels as the zoom fit are left for the host's own frame;
    // the layout at zoom 1 and scale 1 is the smallest the editor gets.
    const float w = z * float(int(baseWidth)), h = z * float(layoutHeight());
    const float f = std::min((float(m.width()) - 100) / w, (float(m.height()) - 100) / h);
    return std::clamp(f, 1.0f, hostScale);
}

void QuexEd::applyContentScale(float scale) {
    OGLFrame* gl = glFrameOf(frame);
    if (!gl) {
        // The software frame draws at the content scale itself (times its
        // zoom); the host is told the unscaled size and scales it by getZoom.
        if (auto* cg = dynamic_cast<CGFrame*>(frame)) cg->setContentScale(scale);
        else if (frame) frame->setPixelScale(scale);
        return;
    }
    std::lock_guard<ViewLock> g(gl->viewLock()); // the render thread reads these
    const float p = systemFactorOf(gl) * scale;
    if (gl->render->pixelScale == p && gl->pixelScaleCopy == p) return;
    gl->render->pixelScale = p;
    gl->pixelScaleCopy = p;
    gl->inverseScaleX = gl->inverseScaleY = 1.0f / (p * gl->zoom);
}

void QuexEd::setZoom(float factor) {
    const float scale = contentScaleOf(factor);
    if (!frame) {
        hostScale = scale;
        return;
    }
    // A larger scale may take the zoomed window past the monitor's work area:
    // the fit draws at a smaller scale then.
    std::lock_guard<ViewLock> g(frame->viewLock()); // the render thread's relayout reads hostScale
    hostScale = scale;
    fitWindowToMonitor();
}

float QuexEd::getZoom() const {
    const OGLFrame* gl = glFrameOf(frame);
    if (gl) return gl->pixelScaleCopy / systemFactorOf(gl);
    if (const auto* cg = dynamic_cast<const CGFrame*>(frame)) return cg->getContentScale();
    return frame ? frame->getPixelScale() : 1.0f;
}
