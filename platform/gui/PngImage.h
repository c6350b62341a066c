// PNG files in and out (libpng), as straight (not premultiplied) RGBA rows.
// Plain functions on values; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

struct PngImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // straight alpha, rows top down

    // From premultiplied blue, green, red, alpha pixels.
    static PngImage fromPremultipliedBGRA(const uint8_t* pixels, int width, int height, int stride);
    std::unique_ptr<uint8_t[]> toPremultipliedBGRA() const;
};

// False (with a message) for anything that is not a readable PNG.
bool readPng(const uint8_t* data, size_t size, PngImage& out, std::string* error = nullptr);
bool readPngFile(const std::string& path, PngImage& out, std::string* error = nullptr);
bool writePngFile(const std::string& path, const PngImage& image, std::string* error = nullptr);

} // namespace VSTGUI
