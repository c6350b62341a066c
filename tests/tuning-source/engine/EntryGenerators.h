// Random edit-log entries as script lines for the replay session: one
// generator per kind, with valid values and hostile ones (negative, huge,
// duplicated, empty). Edits of further kinds add their generators here.
#pragma once

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace enginetest {

struct GeneratorContext {
    std::mt19937& rng;
    int numScales;
    // Hostile values as well as valid ones.
    bool hostile;
    // Only edits whose undo is exact: no removal of files made elsewhere and
    // no selection carried by an insertion.
    bool exactUndo;
    const std::string& filesFolder;

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    // A list position, now and then one that names nothing.
    int position(int extra = 0) {
        if (hostile && chance(0.15)) {
            static const int wild[] = {-1, -7, 2147483647, -2147483647, 128, 4096};
            return wild[pick(0, 5)];
        }
        return pick(0, std::max(0, numScales - 1 + extra));
    }
    std::string positions(int count, int extra = 0) {
        std::string out = "[";
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(position(extra));
        if (hostile && count > 0 && chance(0.2)) out += "," + std::to_string(position(extra));  // a duplicate
        return out + "]";
    }
};

using EntryGenerator = std::function<std::string(GeneratorContext&)>;

// Kind -> generator of one script line.
inline const std::map<int, EntryGenerator>& entryGenerators() {
    static const std::map<int, EntryGenerator> table = [] {
        std::map<int, EntryGenerator> t;
        t[8] = [](GeneratorContext& g) -> std::string {
            const char* const files[] = {"just.scl", "slendro.scl", "missing.scl"};
            auto source = [&] {
                const int f = g.pick(0, g.hostile ? 2 : 1);
                return "\"" + g.filesFolder + "/" + files[f] + "\"";
            };
            const int n = g.numScales;
            switch (g.pick(0, g.exactUndo ? 7 : 9)) {
            case 0: {  // move: a permutation, or a damaged one
                std::vector<int> p(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = i;
                std::shuffle(p.begin(), p.end(), g.rng);
                if (g.hostile && n > 1 && g.chance(0.3)) p[0] = p[1];
                std::string out = "{\"kind\":8,\"action\":\"move\",\"positions\":[";
                for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(p[static_cast<size_t>(i)]);
                return out + "]}";
            }
            case 1: {
                const int count = g.pick(g.hostile ? 0 : 1, 2);
                std::string scales = "[";
                for (int i = 0; i < count; ++i)
                    scales += std::string(i ? "," : "") + "{\"scaleDef\":{\"name\":\"ins" + std::to_string(g.pick(0, 99)) +
                              "\",\"octsize\":" + std::to_string(g.pick(2, 13)) + "}}";
                return "{\"kind\":8,\"action\":\"insert\",\"positions\":" + g.positions(count, 1) +
                       ",\"scales\":" + scales + "]}";
            }
            case 2: return "{\"kind\":8,\"action\":\"insertDefault\",\"index\":" + std::to_string(g.position(1)) + "}";
            case 3:
                return "{\"kind\":8,\"action\":\"insertDefaultCreator\",\"index\":" + std::to_string(g.position(1)) + "}";
            case 4: {
                const int count = g.pick(1, 3);
                std::string sources = "[";
                for (int i = 0; i < count; ++i) sources += (i ? "," : "") + source();
                return "{\"kind\":8,\"action\":\"insertFiles\",\"positions\":" + g.positions(count, 1) +
                       ",\"sources\":" + sources + "]}";
            }
            case 5:
                return "{\"kind\":8,\"action\":\"remove\",\"positions\":" + g.positions(g.pick(g.hostile ? 0 : 1, n)) +
                       (g.chance(0.2) ? ",\"index\":" + std::to_string(g.position()) : "") + "}";
            case 6: return "{\"kind\":8,\"action\":\"load\",\"index\":" + std::to_string(g.position()) +
                           ",\"sources\":[" + source() + "]}";
            case 7: return "{\"kind\":8,\"action\":\"select\",\"positions\":[" + std::to_string(g.position()) + "]}";
            case 8:
                return "{\"kind\":8,\"action\":\"removeFiles\",\"positions\":" + g.positions(g.pick(0, 2)) +
                       ",\"savedActive\":[" + std::to_string(g.position()) + "]}";
            default:
                return "{\"kind\":8,\"action\":\"undoRemove\",\"positions\":" + g.positions(1) +
                       ",\"savedActive\":[" + std::to_string(g.position()) + "]}";
            }
        };
        t[9] = [](GeneratorContext& g) {
            return "{\"kind\":9,\"scale\":" + std::to_string(g.hostile ? g.position() : g.pick(0, g.numScales - 1)) +
                   ",\"whichScale\":" + std::to_string(g.pick(0, 2)) + ",\"force\":" + std::to_string(g.pick(0, 1)) + "}";
        };
        t[10] = [](GeneratorContext& g) {
            return "{\"kind\":10,\"scale\":" + std::to_string(g.position()) + ",\"name\":\"n" +
                   std::to_string(g.pick(0, 999)) + "\"}";
        };
        t[11] = [](GeneratorContext& g) {
            return "{\"kind\":11,\"scale\":" + std::to_string(g.position()) + ",\"description\":\"" +
                   (g.chance(0.2) ? std::string() : "d" + std::to_string(g.pick(0, 999))) + "\"}";
        };
        t[29] = [](GeneratorContext& g) { return "{\"kind\":29,\"scale\":" + std::to_string(g.position()) + "}"; };
        t[41] = [](GeneratorContext& g) {
            return "{\"kind\":41,\"scale\":" + std::to_string(g.position()) + ",\"step\":" +
                   std::to_string(g.hostile && g.chance(0.2) ? -3 : g.pick(0, 12)) + "}";
        };
        for (int kind : {27, 28, 30, 31, 50, 51, 52, 54})
            t[kind] = [kind](GeneratorContext&) { return "{\"kind\":" + std::to_string(kind) + "}"; };
        return t;
    }();
    return table;
}

// Entries that every handler must refuse: nothing changes and nothing is stored.
inline std::vector<std::string> refusedEntries(int numScales) {
    const std::string n = std::to_string(numScales);
    return {
        "{\"kind\":8,\"action\":\"move\",\"positions\":[0,0]}",
        "{\"kind\":8,\"action\":\"move\",\"positions\":[-1]}",
        "{\"kind\":8,\"action\":\"remove\",\"positions\":[" + n + ",-1,99]}",
        "{\"kind\":8,\"action\":\"removeFiles\",\"positions\":[" + n + "," + n + "]}",
        "{\"kind\":8,\"action\":\"insertFiles\",\"positions\":[" + std::to_string(numScales + 1) + "],\"sources\":[\"x.scl\"]}",
        "{\"kind\":8,\"action\":\"insert\",\"positions\":[0,1],\"scales\":[{}]}",
        "{\"kind\":8,\"action\":\"insertDefault\",\"index\":" + std::to_string(numScales + 1) + "}",
        "{\"kind\":8,\"action\":\"load\",\"index\":" + n + ",\"sources\":[\"x.scl\"]}",
        "{\"kind\":8,\"action\":\"load\",\"index\":0,\"sources\":[\"/nonexistent/x.scl\"]}",
        "{\"kind\":8,\"action\":0}",
        "{\"kind\":10,\"scale\":" + n + ",\"name\":\"x\"}",
        "{\"kind\":11,\"scale\":-1,\"description\":\"x\"}",
        "{\"kind\":29,\"scale\":" + n + "}",
        "{\"kind\":41,\"scale\":-2,\"step\":1}",
    };
}

} // namespace enginetest
