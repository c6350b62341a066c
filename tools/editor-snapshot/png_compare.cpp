// png_compare: compares two PNGs channel by channel.
//   png_compare A.png B.png [--tolerance N] [--max-pixels K] [--diff OUT.png]
// Exit 0 when at most K pixels differ by more than N in any channel (default
// N 2, K 0); 1 otherwise or on a size mismatch; 2 on a usage error; 3 on
// unreadable input. The diff image marks differing pixels red over a dimmed
// copy of A.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gui/PngImage.h"

using namespace VSTGUI;

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: png_compare A.png B.png [--tolerance N] [--max-pixels K] [--diff OUT.png]\n");
}

int usage() {
    printUsage(stderr);
    return 2;
}

// A whole non-negative number, or -1.
long count(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return end != text && !*end && v >= 0 ? v : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        printUsage(stdout);
        return 0;
    }
    if (argc < 3 || !std::strncmp(argv[1], "--", 2) || !std::strncmp(argv[2], "--", 2)) return usage();
    int tolerance = 2;
    long maxPixels = 0;
    std::string diffPath;
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        if (!std::strcmp(argv[i], "--tolerance") && count(argv[i + 1]) >= 0 && count(argv[i + 1]) <= 255)
            tolerance = int(count(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--max-pixels") && count(argv[i + 1]) >= 0)
            maxPixels = count(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--diff"))
            diffPath = argv[i + 1];
        else
            return usage();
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
