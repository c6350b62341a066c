// OpenGL in a window: a GLX child window of a parent X window, with its own
// X Display connection and a compatibility-profile context (drawing into the
// window, or with a software driver into a pixmap copied to it). The window
// selects no input (only its exposes), so pointer and key events reach the
// parent. Made and
// destroyed on the UI thread; while a render thread runs only that thread
// uses the surface (a resize is recorded and carried out at the next
// makeCurrent), so the connection never needs XInitThreads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gui/opengl/GLSurface.h"

namespace VSTGUI {

// Failure injection for tests: the probe context's version string, the
// framebuffer configurations found (none, or none with samples), whether the
// driver counts as a software one, a call just before each bind, and the
// renderer string glxRendererIsSoftware reads.
struct GlxTestHooks {
    std::function<std::string(const std::string& real)> version;
    bool noConfig = false;
    bool noMultisampleConfig = false;
    std::optional<bool> software;
    std::function<void()> beforeBind;
    std::function<std::string(const std::string& real)> renderer;
};
void setGlxTestHooks(const GlxTestHooks* hooks);

// A GLX surface as a child of parent at (x, y); null with a reason when there
// is no display, no GLX, a GL version below 2 or no usable configuration.
std::unique_ptr<GLSurface> makeGlxSurface(unsigned long parent, int x, int y, int width, int height, int samples,
                                          std::string* reason);

// Whether a GL_RENDERER string names a software rasteriser (llvmpipe,
// softpipe, swrast or Mesa's "Software Rasterizer").
bool rendererIsSoftware(const std::string& renderer);
// Whether the display's OpenGL is a software rasteriser, as a throwaway
// context reports its renderer; asked once per display name (null: $DISPLAY)
// and remembered. False without a display or GLX. Any thread.
bool glxRendererIsSoftware(const char* displayName = nullptr);
// Without asking anything: whether a display already asked of answered yes.
bool glxSoftwareRendererSeen();

// What the GL window of a surface is, for tests (0 for other surfaces).
unsigned long glxSurfaceWindow(const GLSurface* surface);
bool glxSurfaceSwapIntervalSet(const GLSurface* surface);
// Whether it draws into a pixmap of its own and copies to the window (with a
// software driver) rather than into the window.
bool glxSurfaceDrawsIntoPixmap(const GLSurface* surface);

} // namespace VSTGUI
