// Scale JSON from outside: loading never crashes and always leaves a scale
// whose map and frequencies are sound, and which writes and reads back.
#include "Libraries/Framework/JsonNode.h"
#include "tuning-source/model/Scale.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace zirade;

// Parses the input bytes as JSON, loads the tree into a Scale and aborts when a size, a mapping
// entry or a note frequency breaks its rule. The scale is then written out and read into a second
// one, which must have the same sizes. The edits at the end have no check of their own, so only a
// crash can fail them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    JsonPtr tree(jsonParse(text.c_str()));
    if (!tree)
        return 0;
    static auto converter = std::make_shared<const LIMConvert>();
    Scale scale(nullptr, [] { return converter; }, nullptr);
    std::lock_guard<Scale> lock(scale);
    scale.fromJson(tree.get());
    const ScaleDefinition& d = scale.scaleDef;
    if (d.mapsize < 1 || d.mapsize > 128 || d.octsize < 1 || d.octsize > 2048 || d.reffreq < 0.001)
        std::abort();
    int mapped = 0;
    for (int i = 0; i < d.mapsize; ++i) {
        // -1 is a valid entry but does not count as mapped, so a map of nothing but -1 aborts
        // after the loop.
        if (d.mapping[i] < -1 || d.mapping[i] >= d.octsize)
            std::abort();
        mapped += d.mapping[i] >= 0;
    }
    if (mapped == 0)
        std::abort();
    for (int k = 0; k < 128; ++k)
        if (std::isnan(scale.noteFrequency(k)))
            std::abort();
    JsonPtr again(scale.toJson());
    Scale copy(nullptr, [] { return converter; }, nullptr);
    copy.fromJson(again.get());
    if (copy.getSize() != scale.getSize() || copy.getMapSize() != scale.getMapSize())
        std::abort();
    scale.insertStepBetween(0, 0, false);
    scale.rotateToStep(scale.getSize() - 1);
    scale.sortSteps();
    return 0;
}
