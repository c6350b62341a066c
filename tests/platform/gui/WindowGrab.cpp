/*
 * Reads a window's pixels back from the X server, then either counts those that differ from a
 * rendered bitmap or repacks them as opaque BGRA for the PNG writer.
 */
#include "tests/platform/gui/WindowGrab.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/PngImage.h"

namespace sorvane::testing {

long windowPixelsDiffering(Display* display, Window window, const VSTGUI::CBitmap& render) {
    const int width = render.getWidth(), height = render.getHeight();
    // A window that is unmapped or reaches off the screen raises BadMatch; null is returned only
    // if the installed error handler returns, and Xlib's default one exits.
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return -1;
    long differing = 0;
    for (int y = 0; y < height; ++y) {
        // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
        const auto* row = reinterpret_cast<const uint32_t*>(render.getPixels() + size_t(y) * size_t(render.getStride()));
        // Masking drops the top byte: 0xFF102030 equals 0x00102030.
        for (int x = 0; x < width; ++x)
            if ((XGetPixel(image, x, y) & 0xFFFFFFu) != (row[x] & 0xFFFFFFu)) ++differing;
    }
    XDestroyImage(image);
    return differing;
}

bool grabWindowPng(Display* display, Window window, int width, int height, const std::string& path,
                   std::string* error) {
    XImage* image = XGetImage(display, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) {
        *error = "cannot read the window's pixels";
        return false;
    }
    std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            uint8_t* o = &bgra[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Blue goes first: 0xFA140A is stored as 0A, 14, FA.
            o[0] = uint8_t(px);
            o[1] = uint8_t(px >> 8);
            o[2] = uint8_t(px >> 16);
            // At full alpha, premultiplied and straight colours are the same.
            o[3] = 255;
        }
    XDestroyImage(image);
    return VSTGUI::writePngFile(path, VSTGUI::PngImage::fromPremultipliedBGRA(bgra.data(), width, height, width * 4),
                                error);
}

} // namespace sorvane::testing
