// png_compare: compares two PNGs channel by channel.
//   png_compare A.png B.png [--tolerance N] [--max-pixels K] [--diff OUT.png]
// Exit 0 when at most K pixels differ by more than N in any channel (default
// N 2, K 0); 1 otherwise or on a size mismatch; 3 on unreadable input. The
// diff image marks differing pixels red over a dimmed copy of A.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/PngImage.h"

using namespace VSTGUI;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: png_compare A.png B.png [--tolerance N] [--max-pixels K] [--diff OUT.png]\n");
        return 3;
    }
    int tolerance = 2;
    long maxPixels = 0;
    std::string diffPath;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--tolerance")) tolerance = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--max-pixels")) maxPixels = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--diff")) diffPath = argv[i + 1];
    }
    PngImage a, b;
    std::string err;
    if (!readPngFile(argv[1], a, &err) || !readPngFile(argv[2], b, &err)) {
        std::fprintf(stderr, "png_compare: %s\n", err.c_str());
        return 3;
    }
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "png_compare: sizes differ (%dx%d, %dx%d)\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    long differing = 0;
    int worst = 0;
    PngImage diff = a;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int m = 0;
        for (int k = 0; k < 4; ++k) m = std::max(m, std::abs(int(a.rgba[i + k]) - int(b.rgba[i + k])));
        worst = std::max(worst, m);
        bool bad = m > tolerance;
        differing += bad;
        uint8_t* d = &diff.rgba[i];
        if (bad) {
            d[0] = 255; d[1] = 0; d[2] = 0; d[3] = 255;
        } else {
            d[0] /= 3; d[1] /= 3; d[2] /= 3; d[3] = 255;
        }
    }
    if (!diffPath.empty()) writePngFile(diffPath, diff, &err);
    std::printf("png_compare: %ld pixels differ by more than %d (largest difference %d)\n", differing, tolerance, worst);
    return differing > maxPixels ? 1 : 0;
}
