// Printing, parsing and compressing a state of the size a large scale list makes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "Libraries/Plugin/JsonNode.h"
#include "Libraries/Plugin/StateChunk.h"

namespace {

JsonPtr bigState() {
    JsonPtr root(jsonCreateObject());
    JsonNode* scales = jsonCreateArray();
    for (int s = 0; s < 64; ++s) {
        JsonNode* scale = jsonCreateObject();
        jsonAddItemToObject(scale, "name", jsonCreateString(("Scale " + std::to_string(s)).c_str()));
        JsonNode* steps = jsonCreateArray();
        for (int i = 0; i < 128; ++i) {
            JsonNode* step = jsonCreateObject();
            jsonAddItemToObject(step, "num", jsonCreateNumber(1.0 + i / 127.0));
            jsonAddItemToObject(step, "den", jsonCreateNumber(1));
            jsonAddItemToArray(steps, step);
        }
        jsonAddItemToObject(scale, "steps", steps);
        jsonAddItemToArray(scales, scale);
    }
    jsonAddItemToObject(root.get(), "scaleList", scales);
    return root;
}

void BM_PrintBuffered(benchmark::State& state) {
    JsonPtr root = bigState();
    for (auto _ : state) {
        JsonText text(jsonPrintBuffered(root.get(), 16384, true));
        benchmark::DoNotOptimize(text.get());
    }
}
BENCHMARK(BM_PrintBuffered);

void BM_Parse(benchmark::State& state) {
    JsonPtr root = bigState();
    JsonText text(jsonPrint(root.get()));
    for (auto _ : state) {
        JsonPtr parsed(jsonParse(text.get()));
        benchmark::DoNotOptimize(parsed.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::strlen(text.get())));
}
BENCHMARK(BM_Parse);

void BM_ChunkRoundTrip(benchmark::State& state) {
    JsonPtr root = bigState();
    JsonText text(jsonPrint(root.get()));
    for (auto _ : state) {
        auto chunk = StateChunk::make(text.get(), 9);
        std::string back;
        StateChunk::decode(chunk.data(), chunk.size(), back);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_ChunkRoundTrip);

} // namespace
