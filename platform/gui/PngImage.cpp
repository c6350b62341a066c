/*
 * Converts between premultiplied BGRA pixels and straight RGBA, and moves the straight form in and
 * out of PNG data through libpng's simplified API. Reading a file loads its bytes whole and hands
 * them to the memory reader, which checks the header's size before it allocates. Failures return
 * false and, when the caller gave a string, leave a message in it.
 */
#include "platform/gui/PngImage.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace VSTGUI {

// stride is the byte distance between source rows and may exceed width * 4; the result's rows are
// packed tightly. Null pixels or a size that is not positive give an empty image.
PngImage PngImage::fromPremultipliedBGRA(const uint8_t* pixels, int width, int height, int stride) {
    PngImage img;
    if (!pixels || width <= 0 || height <= 0) return img;
    img.width = width;
    img.height = height;
    img.rgba.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = pixels + size_t(y) * stride;
        uint8_t* d = img.rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, s += 4, d += 4) {
            unsigned a = s[3];
            // Undoes the premultiplication, rounding to nearest: colour 64 at alpha 128 gives
            // (16320 + 64) / 128 = 128. Zero alpha returns early to avoid dividing by it, and a
            // colour larger than its alpha is held at 255.
            auto un = [a](unsigned c) -> uint8_t {
                if (a == 0) return 0;
                unsigned v = (c * 255 + a / 2) / a;
                return uint8_t(v > 255 ? 255 : v);
            };
            d[0] = un(s[2]);
            d[1] = un(s[1]);
            d[2] = un(s[0]);
            d[3] = uint8_t(a);
        }
    }
    return img;
}

// Expects rgba to hold width * height * 4 bytes. The division truncates: 128 at alpha 128 gives
// 64. Null is returned for an empty image.
std::unique_ptr<uint8_t[]> PngImage::toPremultipliedBGRA() const {
    if (width <= 0 || height <= 0) return nullptr;
    std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(width) * height * 4]);
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        const uint8_t* s = &rgba[i * 4];
        unsigned a = s[3];
        out[i * 4 + 0] = uint8_t(s[2] * a / 255);
        out[i * 4 + 1] = uint8_t(s[1] * a / 255);
        out[i * 4 + 2] = uint8_t(s[0] * a / 255);
        out[i * 4 + 3] = uint8_t(a);
    }
    return out;
}

bool readPng(const uint8_t* data, size_t size, PngImage& out, std::string* error) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) {
        if (error) *error = img.message;
        return false;
    }
    // Set once the header is read and before the buffer is sized: libpng then converts whatever
    // the file holds to four bytes per pixel.
    img.format = PNG_FORMAT_RGBA;
    // Refuse sizes whose buffer would not fit comfortably in memory.
    if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
        if (error) *error = "PNG size out of range";
        // The read state opened by the successful begin call has to be released on this early
        // exit.
        png_image_free(&img);
        return false;
    }
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        if (error) *error = img.message;
        png_image_free(&img);
        return false;
    }
    // out is touched only after the whole decode succeeded, so a failed read leaves the caller's
    // image as it was.
    out.width = int(img.width);
    out.height = int(img.height);
    out.rgba = std::move(buf);
    return true;
}

bool readPngFile(const std::string& path, PngImage& out, std::string* error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        if (error) *error = "cannot open " + path;
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return readPng(bytes.data(), bytes.size(), out, error);
}

bool writePngFile(const std::string& path, const PngImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0) {
        if (error) *error = "empty image";
        return false;
    }
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(image.width);
    img.height = png_uint_32(image.height);
    img.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&img, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
        if (error) *error = img.message;
        return false;
    }
    return true;
}

} // namespace VSTGUI
