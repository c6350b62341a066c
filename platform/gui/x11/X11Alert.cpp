/*
 * Shows a message box drawn by hand into a child of the frame's window and blocks until it is
 * dismissed. showAlert lays everything out in view units, converts the outer rectangle to device
 * pixels for X, and converts clicks back to view units for the hit test. The modal session is made
 * first, because it releases the view lock; the window is then created, given the keyboard and
 * painted before the session pumps its events. Afterwards the focus goes back and the covered area
 * is invalidated.
 */
#include "platform/gui/x11/X11Alert.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/x11/ModalSession.h"
#include "platform/gui/x11/X11Display.h"

namespace VSTGUI::x11 {

namespace {

std::function<void(unsigned long)>& shownHook() {
    static std::function<void(unsigned long)> hook;
    return hook;
}

constexpr int kPad = 12, kCaptionHeight = 22, kLineHeight = 16, kButtonWidth = 70, kButtonHeight = 24;

// Word-wraps text to the width; explicit line breaks are kept.
std::vector<std::string> wrap(CDrawContext& ctx, const std::string& text, int width) {
    // Words are added to a line while the measured result fits. A word wider than the limit is not
    // split but gets a line of its own, since the width is tested only when the line already holds
    // something. Each paragraph gives at least one line, so empty text gives one empty line and
    // "a\n" gives "a" and an empty one; the height in showAlert relies on this count.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string para = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            size_t space = para.find(' ', i);
            std::string word = para.substr(i, space == std::string::npos ? std::string::npos : space - i);
            std::string candidate = line.empty() ? word : line + " " + word;
            if (!line.empty() && ctx.getStringWidth(candidate.c_str()) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = candidate;
            }
            if (space == std::string::npos) break;
            i = space + 1;
        }
        lines.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

} // namespace

void setAlertShownHook(std::function<void(unsigned long)> hook) { shownHook() = std::move(hook); }

bool showAlert(CFrame& frame, const std::string& caption, const std::string& text) {
    Display* d = X11Display::get();
    Window fw = Window(reinterpret_cast<uintptr_t>(frame.getBackend().getNativeWindow()));
    if (!d || !fw) return false;
    // Declared before the other guards, the session is destroyed after them, so the caller's lock
    // depth is restored last, on the failing returns as well.
    ModalSession session(&frame);
    if (!session.started()) return false;

    const int frameWidth = int(frame.getViewSize().width()), frameHeight = int(frame.getViewSize().height());
    // A frame 400 wide gives 360, one 300 wide gives 276, and one 150 wide gives 160: the minimum
    // wins over the frame, and x below is then held at 0.
    const int width = std::max(160, std::min(360, frameWidth - 2 * kPad));
    // The one-pixel bitmap is never shown; it only gives the context that measures text.
    CBitmap probe(1, 1);
    CDrawContext measure(probe);
    std::vector<std::string> lines = wrap(measure, text, width - 2 * kPad);
    // One line of text makes 12 + 22 + 16 + 12 + 24 + 12 = 98, each further line adds 16. With a
    // width of 360 the button then spans 278 to 348 across and 62 to 86 down.
    const int height = kPad + kCaptionHeight + int(lines.size()) * kLineHeight + kPad + kButtonHeight + kPad;
    const int x = std::max(0, (frameWidth - width) / 2), y = std::max(0, (frameHeight - height) / 2);
    const CRect button(width - kPad - kButtonWidth, height - kPad - kButtonHeight, width - kPad, height - kPad);
    // The message is laid out in view units and shown at the scale popups get:
    // the frame's pixel scale, times a zoom the position hook applies (an
    // OpenGL frame draws its views zoomed into a larger window).
    CPoint unit(frame.getPixelScale(), 0);
    if (popupPositionHook) popupPositionHook(&frame, unit);
    // The hook may have changed unit, so a zero, negative or non-finite value falls back to 1;
    // inView divides by the scale.
    const float scale = unit.h > 0 && std::isfinite(unit.h) ? float(unit.h) : 1.0f;
    auto toDevice = [scale](int v) { return int(std::lround(double(v) * double(scale))); };
    const int deviceX = toDevice(x), deviceY = toDevice(y);
    const int deviceWidth = toDevice(width), deviceHeight = toDevice(height);
    // The inverse of toDevice for clicks: at scale 1.5 the 360 wide box covers 540 pixels, and a
    // click at pixel 450 is tested at 300.
    auto inView = [scale](int px, int py) { return CPoint(CCoord(px / scale), CCoord(py / scale)); };

    Window previousFocus = None;
    int revert = 0;
    XGetInputFocus(d, &previousFocus, &revert);
    Window win = 0;
    {
        // Our frame window dies with the host's: creating on it may fail.
        X11ErrorTrap trap(d);
        XSetWindowAttributes a{};
        a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask;
        a.override_redirect = True;
        win = XCreateWindow(d, fw, deviceX, deviceY, unsigned(deviceWidth), unsigned(deviceHeight), 0, CopyFromParent,
                            InputOutput,
                            CopyFromParent, CWEventMask | CWOverrideRedirect, &a);
        if (!trap.failed()) {
            XMapRaised(d, win);
            XSetInputFocus(d, win, RevertToParent, CurrentTime);
        }
        // XCreateWindow hands out an id even when the server refuses the request, so win being set
        // proves nothing and the trap decides. The destroy runs inside the trap too, as the id may
        // name no window.
        if (trap.failed()) {
            if (win) XDestroyWindow(d, win);
            return false;
        }
    }
    session.addWindow(win);

    // Paints the whole box afresh into a bitmap of device size, with the context scaled so that
    // the coordinates stay view units, then copies it in one go. It keeps no picture between
    // calls.
    auto draw = [&] {
        CBitmap px(deviceWidth, deviceHeight);
        CDrawContext ctx(px, scale);
        ctx.setFillColor(CColor{236, 236, 236, 255});
        ctx.fillRect(CRect(0, 0, width, height));
        ctx.setFrameColor(CColor{90, 90, 90, 255});
        ctx.drawRect(CRect(0, 0, width, height), kDrawStroked);
        ctx.setFontColor(CColor{0, 0, 0, 255});
        ctx.setFontSize(15);
        ctx.drawString(caption.c_str(), CRect(kPad, kPad, width - kPad, kPad + kCaptionHeight), kLeftText);
        ctx.setFontSize(12);
        for (size_t i = 0; i < lines.size(); ++i) {
            int top = kPad + kCaptionHeight + int(i) * kLineHeight;
            ctx.drawString(lines[i].c_str(), CRect(kPad, top, width - kPad, top + kLineHeight), kLeftText);
        }
        ctx.setFillColor(CColor{250, 250, 250, 255});
        ctx.fillRect(button);
        ctx.drawRect(button, kDrawStroked);
        ctx.drawString("OK", button, kCenterText);
        XImage* image = XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))),
                                     ZPixmap, 0, reinterpret_cast<char*>(px.getPixels()), unsigned(deviceWidth),
                                     unsigned(deviceHeight), 32, px.getStride());
        if (!image) return;
        // Tells Xlib how the bitmap's pixels lie in memory, so that it can swap them for a server
        // with the other byte order.
        image->byte_order = LSBFirst;
        X11ErrorTrap trap(d);
        GC gc = XCreateGC(d, win, 0, nullptr);
        XPutImage(d, win, gc, image, 0, 0, 0, 0, unsigned(deviceWidth), unsigned(deviceHeight));
        XFreeGC(d, gc);
        // The pixels belong to px; XDestroyImage would free them if the pointer were left in
        // place.
        image->data = nullptr;
        XDestroyImage(image);
    };
    draw();
    // The server has handled the mapping, focus and drawing requests by the time the hook runs.
    XSync(d, False);
    if (shownHook()) shownHook()(win);

    bool done = false, pressedOnButton = false;
    session.run([&] { return done; },
                [&](XEvent& ev) {
                    switch (ev.type) {
                    case Expose:
                        // Exposes come in a series counting down to 0, and one full redraw at the
                        // last covers them all.
                        if (ev.xexpose.count == 0) draw();
                        break;
                    case KeyPress: {
                        KeySym sym = XLookupKeysym(&ev.xkey, 0);
                        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape) done = true;
                        break;
                    }
                    case ButtonPress:
                        // A click counts only when press and release both fall on OK, so sliding
                        // off the button before letting go keeps the message open.
                        pressedOnButton =
                            ev.xbutton.button == 1 && button.pointInside(inView(ev.xbutton.x, ev.xbutton.y));
                        break;
                    case ButtonRelease:
                        if (pressedOnButton && button.pointInside(inView(ev.xbutton.x, ev.xbutton.y))) done = true;
                        pressedOnButton = false;
                        break;
                    default:
                        break;
                    }
                });
    // The parent or the window that had the focus may have gone while the message was up; the trap
    // takes the errors of both requests.
    X11ErrorTrap trap(d);
    XDestroyWindow(d, win);
    // None and PointerRoot are not windows, so there is nothing to hand the keyboard back to.
    if (previousFocus != None && previousFocus != PointerRoot) XSetInputFocus(d, previousFocus, revert, CurrentTime);
    // The frame repaints what the message covered.
    std::lock_guard<ViewLock> g(frame.viewLock());
    frame.invalidFrameRect(CRect(x, y, x + width, y + height));
    return true;
}

} // namespace VSTGUI::x11
