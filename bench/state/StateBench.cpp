// Printing, parsing and compressing states. The JSON printer and parser run
// beside nlohmann-json and RapidJSON on the same texts (a large state of about
// 400 KB and a small preferences-sized object): printing is held against
// nlohmann-json, parsing against RapidJSON; ours should be no slower.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/StateChunk.h"

#ifdef SORVANE_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef SORVANE_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// A state shaped like the tuning source's: programs with named parameter
// values, scales with step objects, maps and texts.
JsonPtr bigState() {
    // The fixed seed gives the same values on every run, so times from separate runs of one build
    // refer to the same document.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Only the root has an owning pointer. The other nodes are raw and must each be attached to a
    // parent, since nothing here frees them one by one.
    JsonPtr root(jsonCreateObject());
    JsonNode* presets = jsonCreateArray();
    for (int p = 0; p < 32; ++p) {
        JsonNode* preset = jsonCreateObject();
        JsonNode* params = jsonCreateObject();
        // 32 programs of 40 values make 1280 numbers. Rounding to float gives long decimals when
        // seen as a double: 0.1f is 0.100000001490116.
        for (int i = 0; i < 40; ++i)
            jsonAddItemToObject(params, ("kParam" + std::to_string(i)).c_str(),
                                jsonCreateNumber(static_cast<float>(unit(rng))));
        jsonAddItemToObject(preset, "parameters", params);
        jsonAddItemToObject(preset, "name", jsonCreateString(("Program " + std::to_string(p)).c_str()));
        jsonAddItemToArray(presets, preset);
    }
    jsonAddItemToObject(root.get(), "presets", presets);
    JsonNode* scales = jsonCreateArray();
    for (int s = 0; s < 32; ++s) {
        JsonNode* scale = jsonCreateObject();
        jsonAddItemToObject(scale, "name", jsonCreateString(("Scale " + std::to_string(s)).c_str()));
        // From 440 up to, but not including, 880.
        jsonAddItemToObject(scale, "reffreq", jsonCreateNumber(440.0 * (1 + unit(rng))));
        int mapping[128];
        // Repeats 0 to 11 over the keys: key 60 maps to 0 and key 127 to 7.
        for (int k = 0; k < 128; ++k) mapping[k] = k % 12;
        jsonAddItemToObject(scale, "mapping", jsonCreateIntArray(mapping, 128));
        JsonNode* steps = jsonCreateArray();
        for (int i = 0; i < 128; ++i) {
            JsonNode* step = jsonCreateObject();
            // Even steps are whole-number ratios over 128, such as 192/128 for i = 64; odd steps
            // are a random fraction from 1 up to 2 over 1. Both short integers and long decimals
            // are therefore printed and parsed.
            const bool just = i % 2 == 0;
            jsonAddItemToObject(step, "num", jsonCreateNumber(just ? 128 + i : 1.0 + unit(rng)));
            jsonAddItemToObject(step, "den", jsonCreateNumber(just ? 128 : 1));
            // Every seventh step, 19 of the 128, has a name with quotation marks that must be
            // escaped in the text; the others have an empty name.
            jsonAddItemToObject(step, "name", jsonCreateString(i % 7 ? "" : "step \"name\""));
            jsonAddItemToObject(step, "col", jsonCreateNumber(0));
            jsonAddItemToArray(steps, step);
        }
        jsonAddItemToObject(scale, "steps", steps);
        jsonAddItemToArray(scales, scale);
    }
    jsonAddItemToObject(root.get(), "scaleList", scales);
    jsonAddItemToObject(root.get(), "versionNumber", jsonCreateNumber(110));
    return root;
}

JsonPtr smallState() {
    // Small but mixed: nested objects, an array, negative and fractional numbers, a boolean and
    // strings, in place of the long runs of like items in the large state.
    JsonPtr root(jsonParse(R"({"Snap Prime Limit": 5, "Snap Max Error": {"num": 1.029302236643492, "den": 1},
        "Snap Max Tenney Height": 0, "Snap Compound Limit": 0, "Tuning Update Rate": 0.25,
        "Default Folder": "/home/user/Documents/Sorvane", "MIDI Channels": [1, 2, 3, 4, 5, 6, 7, 8],
        "Primes": {"0": {"minExponent": -3, "maxExponent": 3}, "1": {"enabled": false}}, "Theme": "dark",
        "Reference": 440.0, "Window": {"x": 120, "y": 80, "width": 1024.5, "height": 768}})"));
    return root;
}

// Both documents are built on the first call and live until program exit, so the returned
// references stay valid. 0 selects the large one and any other value the small one.
const JsonPtr& document(int64_t which) {
    static const JsonPtr big = bigState();
    static const JsonPtr small = smallState();
    return which == 0 ? big : small;
}

const std::string& documentText(int64_t which) {
    // The text is copied into the string before the temporary JsonText releases the printer's
    // buffer at the end of the statement.
    static const std::string big = JsonText(jsonPrintBuffered(document(0).get(), 16384, true)).get();
    static const std::string small = JsonText(jsonPrintBuffered(document(1).get(), 16384, true)).get();
    return which == 0 ? big : small;
}

// To be called after the loop, when the iteration count is final. The byte rate is based on the
// formatted text from documentText, also for the unformatted printers, so rates for one document
// share the same base across libraries.
void label(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "state ~400 KB" : "preferences");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(documentText(state.range(0)).size()));
}

void BM_PrintFormatted(benchmark::State& state) {
    // Fetched before the loop, so that building the document on first use is not timed.
    const JsonNode* root = document(state.range(0)).get();
    for (auto _ : state) {
        // The text is released at the end of each pass, so the time includes freeing it.
        JsonText text(jsonPrintBuffered(root, 16384, true));
        benchmark::DoNotOptimize(text.get());
    }
    label(state);
}
BENCHMARK(BM_PrintFormatted)->Arg(0)->Arg(1);

void BM_PrintUnformatted(benchmark::State& state) {
    const JsonNode* root = document(state.range(0)).get();
    for (auto _ : state) {
        JsonText text(jsonPrintUnformatted(root));
        benchmark::DoNotOptimize(text.get());
    }
    label(state);
}
BENCHMARK(BM_PrintUnformatted)->Arg(0)->Arg(1);

void BM_Parse(benchmark::State& state) {
    const std::string& text = documentText(state.range(0));
    for (auto _ : state) {
        // The parser gets only a zero-terminated pointer, no length. The tree is freed within the
        // pass and counted in the time.
        JsonPtr parsed(jsonParse(text.c_str()));
        benchmark::DoNotOptimize(parsed.get());
    }
    label(state);
}
BENCHMARK(BM_Parse)->Arg(0)->Arg(1);

#ifdef SORVANE_BENCH_NLOHMANN
void BM_Nlohmann_PrintFormatted(benchmark::State& state) {
    // Parsed from the text our printer made, so both libraries print the same content. This type
    // keeps object members sorted by key, so their order can differ from ours.
    const nlohmann::json j = nlohmann::json::parse(documentText(state.range(0)));
    for (auto _ : state) {
        // One tab per nesting level, with line breaks.
        std::string text = j.dump(1, '\t');
        benchmark::DoNotOptimize(text.data());
    }
    label(state);
}
BENCHMARK(BM_Nlohmann_PrintFormatted)->Arg(0)->Arg(1);

void BM_Nlohmann_PrintUnformatted(benchmark::State& state) {
    const nlohmann::json j = nlohmann::json::parse(documentText(state.range(0)));
    for (auto _ : state) {
        // Without arguments dump writes everything on one line with no added spaces.
        std::string text = j.dump();
        benchmark::DoNotOptimize(text.data());
    }
    label(state);
}
BENCHMARK(BM_Nlohmann_PrintUnformatted)->Arg(0)->Arg(1);

void BM_Nlohmann_Parse(benchmark::State& state) {
    const std::string& text = documentText(state.range(0));
    for (auto _ : state) {
        // Passing c_str() makes the library find the end of the text itself, as our parser has to
        // in BM_Parse.
        nlohmann::json j = nlohmann::json::parse(text.c_str());
        benchmark::DoNotOptimize(j.is_object());
    }
    label(state);
}
BENCHMARK(BM_Nlohmann_Parse)->Arg(0)->Arg(1);
#endif

#ifdef SORVANE_BENCH_RAPIDJSON
// A fresh document per text, as ours builds a fresh tree: parsing, building
// and releasing it are measured alike.
void BM_RapidJson_Parse(benchmark::State& state) {
    const std::string& text = documentText(state.range(0));
    for (auto _ : state) {
        rapidjson::Document d;
        // Also given a bare pointer, for the same terms as the other two parsers.
        d.Parse(text.c_str());
        benchmark::DoNotOptimize(d.IsObject());
    }
    label(state);
}
BENCHMARK(BM_RapidJson_Parse)->Arg(0)->Arg(1);
#endif

// Compressing and decoding are timed together, on the large document only.
void BM_ChunkRoundTrip(benchmark::State& state) {
    const std::string& text = documentText(0);
    for (auto _ : state) {
        auto chunk = StateChunk::make(text, 9);
        // A new string in every pass, so decoding never finds storage left from the previous one.
        std::string back;
        StateChunk::decode(chunk.data(), chunk.size(), back);
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_ChunkRoundTrip);

} // namespace
