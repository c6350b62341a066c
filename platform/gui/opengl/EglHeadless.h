// Headless OpenGL: an EGL context on the surfaceless Mesa platform that draws
// into an offscreen framebuffer, read back as premultiplied BGRA pixels.
// One thread uses it at a time; the context is current only between
// makeCurrent() and doneCurrent().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace VSTGUI {

class EglHeadless {
public:
    // Null (and reason set) when EGL, the context or the framebuffer cannot be
    // made, or when the GL version is below 2.
    static std::unique_ptr<EglHeadless> create(int width, int height, std::string* reason = nullptr);
    ~EglHeadless();
    EglHeadless(const EglHeadless&) = delete;
    EglHeadless& operator=(const EglHeadless&) = delete;

    bool makeCurrent();
    void doneCurrent();
    // Context current: new framebuffer size (contents undefined).
    bool resize(int width, int height);
    int width() const { return w; }
    int height() const { return h; }
    // Context current: the framebuffer, top row first, into a target of
    // width x height pixels in rows of stride bytes (clipped to both).
    void readPixels(uint8_t* bgra, int stride, int width, int height) const;

private:
    EglHeadless() = default;
    bool makeFramebuffer(int width, int height);
    void freeFramebuffer();

    void* display = nullptr;
    void* context = nullptr;
    unsigned fbo = 0, colour = 0, depth = 0;
    int w = 0, h = 0;
};

// Whether a headless context can be made on this machine (probed once).
bool eglHeadlessAvailable(std::string* reason = nullptr);

// The rule for usable drivers: the version string starts above '1'.
bool glVersionUsable(const char* version);

} // namespace VSTGUI
