// A place OpenGL draws into with its own context (a headless framebuffer, or a
// window). Used by one thread at a time, under the owner's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace VSTGUI {

class GLSurface {
public:
    virtual ~GLSurface() = default;
    virtual bool makeCurrent() = 0;
    virtual void doneCurrent() = 0;
    virtual void swapBuffers() {}
    // Context current: the drawing size in pixels changed.
    virtual bool resize(int width, int height) = 0;
    // Context current: the last frame as premultiplied BGRA, top row first,
    // into a target of width x height pixels (what lies outside either is left
    // alone); false when the surface cannot be read.
    virtual bool readPixels(uint8_t* bgra, int stride, int width, int height) = 0;
    // Whether the context has multisampling on.
    virtual bool multisampled() const { return false; }
    // Drawing thread: whether the shown pixels were lost since the last call
    // (the window uncovered or mapped again) and the next frame must be drawn.
    virtual bool takeExposed() { return false; }
    // Drawing thread: whether what is drawn can be seen (false while the
    // window, or one it sits in, is unmapped). Headless surfaces always can.
    virtual bool shown() { return true; }
};

// Makes a surface of the given size with the given samples per pixel (0: none),
// or null with a reason. Tests install their own to inject failures.
using GLSurfaceFactory = std::function<std::unique_ptr<GLSurface>(int width, int height, int samples,
                                                                  std::string* reason)>;

// Makes a surface in a child window of parent (an X window id) at (x, y).
using GLWindowSurfaceFactory = std::function<std::unique_ptr<GLSurface>(
    unsigned long parent, int x, int y, int width, int height, int samples, std::string* reason)>;

// The headless surface on EGL.
std::unique_ptr<GLSurface> makeEglSurface(int width, int height, int samples, std::string* reason);

} // namespace VSTGUI
