// scale-json FILE: loads a scale JSON file and prints its 128 key frequencies.
#include "tools/sorvane-probe/ProbeCommands.h"

#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/model/LIMConvert.h"
#include "tuning-source/model/Scale.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace zirade;

namespace {

int scaleJson(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: sorvane-probe scale-json FILE\n");
        return 2;
    }
    const std::string& path = args[0];
    // Binary mode keeps line ends as they are in the file, so the parser sees the same bytes on
    // every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "scale-json: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        std::fprintf(stderr, "scale-json: cannot read %s\n", path.c_str());
        return 1;
    }
    JsonPtr tree(jsonParse(text.str().c_str()));
    if (!tree) {
        std::fprintf(stderr, "scale-json: %s is not valid JSON\n", path.c_str());
        return 1;
    }
    // A bare number or an array is valid JSON too, but fromJson below is meant for an object, so
    // other roots stop here.
    if (jsonKind(tree.get()) != JsonObject) {
        std::fprintf(stderr, "scale-json: %s does not hold a JSON object\n", path.c_str());
        return 1;
    }
    auto converter = std::make_shared<const LIMConvert>();
    // The lambda holds the shared pointer by value, so the converter lives as long as any copy of
    // the function.
    Scale scale(nullptr, [converter] { return converter; }, nullptr);
    // Declared after the scale, so the lock is released before the scale is destroyed. It covers
    // both loading and reading.
    std::lock_guard<Scale> lock(scale);
    scale.fromJson(tree.get());
    // The # flag keeps the trailing zeros: 440 prints as 440.00000000000000, not as 440.
    for (int key = 0; key < kNumKeys; ++key)
        std::printf("%d %#.17g\n", key, scale.noteFrequency(key));
    return 0;
}

} // namespace

SORVANE_PROBE_COMMAND("scale-json", "FILE", scaleJson);
