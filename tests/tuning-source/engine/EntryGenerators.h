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

// What the generators draw from. It holds references to the random engine and the folder name, so
// both must outlive it. numScales is a plain copy that the caller has to keep in step with the
// list, since the ranges below depend on it. All randomness comes from rng, so a seed repeats its
// sequence within one build.
struct GeneratorContext {
    std::mt19937& rng;
    int numScales;
    // Hostile values as well as valid ones.
    bool hostile;
    // Only edits whose undo is exact: no removal of files made elsewhere and
    // no selection carried by an insertion.
    bool exactUndo;
    // Spliced into JSON strings as it stands, so the path must need no escaping. The file names
    // that the generators add are expected inside it.
    const std::string& filesFolder;

    // Both ends are included and low must not exceed high; the distribution has no defined result
    // otherwise.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng); }
    // A list position, now and then one that names nothing.
    int position(int extra = 0) {
        // hostile is tested first, so a run without hostile values spends no random number here.
        if (hostile && chance(0.15)) {
            static const int wild[] = {-1, -7, 2147483647, -2147483647, 128, 4096};
            return wild[pick(0, 5)];
        }
        // With 3 scales this gives 0 to 2; extra = 1 allows 3 as well, the place after the last
        // scale, where an insertion may go. The max keeps the range legal for an empty list, which
        // then yields 0, or 0 to 1 with extra = 1.
        return pick(0, std::max(0, numScales - 1 + extra));
    }
    // Builds a JSON array of count independent draws, so positions can repeat even in valid runs.
    // A hostile run may add one more, which also makes the list longer than the scales or sources
    // sent beside it. A count of 0 gives an empty array.
    std::string positions(int count, int extra = 0) {
        std::string out = "[";
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(position(extra));
        if (hostile && count > 0 && chance(0.2)) out += "," + std::to_string(position(extra));  // a duplicate
        return out + "]";
    }
};

using EntryGenerator = std::function<std::string(GeneratorContext&)>;

// Kinds 12 to 23: one scale's settings, revert, tuning table and keyboard map.
inline void addScaleSettingGenerators(std::map<int, EntryGenerator>& t) {
    auto num = [](int v) { return std::to_string(v); };
    // A ratio part, now and then one a scale cannot hold.
    auto part = [](GeneratorContext& g, int low, int high) -> std::string {
        // Zero and a negative number are plain JSON numbers. JSON has no literal for the other
        // two, so they travel as quoted strings, and the reader must cope with text where a number
        // belongs.
        if (g.hostile && g.chance(0.1)) {
            static const char* const wild[] = {"0", "-3", "\"nan\"", "\"inf\""};
            return wild[g.pick(0, 3)];
        }
        return std::to_string(g.pick(low, high));
    };
    // Record-only entries keep the value from before a drag the log never saw: not in exact sequences.
    auto update = [](GeneratorContext& g) {
        // Mostly 1. The other value appears only when exact undo is not asked for, in about 15 of
        // 100 entries.
        return std::string(",\"update\":") + (!g.exactUndo && g.chance(0.15) ? "0" : "1");
    };
    t[12] = [num, update](GeneratorContext& g) {
        // One hostile draw in ten leaves the normal 1 to 24: half of those ask for a thousand
        // million steps, which must not lead to an allocation of that size, the rest for -2 to 0.
        const int n = g.hostile && g.chance(0.1) ? (g.chance(0.5) ? 1000000000 : g.pick(-2, 0)) : g.pick(1, 24);
        return "{\"kind\":12,\"scale\":" + num(g.position()) + ",\"numSteps\":" + num(n) + update(g) + "}";
    };
    t[13] = [num, update](GeneratorContext& g) {
        // size and start draw their -1 separately, so entries come with either, both or neither
        // set to it. Hostile ranges reach a little past both ends of the 128 keys.
        return "{\"kind\":13,\"scale\":" + num(g.position()) + ",\"size\":" +
               num(g.chance(0.3) ? -1 : g.pick(g.hostile ? -5 : 1, g.hostile ? 300 : 128)) + ",\"start\":" +
               num(g.chance(0.3) ? -1 : g.pick(g.hostile ? -5 : 0, g.hostile ? 200 : 127)) + update(g) + "}";
    };
    t[14] = [num](GeneratorContext& g) {
        return "{\"kind\":14,\"scale\":" + num(g.position()) + ",\"linked\":" + num(g.pick(0, 1)) + "}";
    };
    t[15] = [num, part, update](GeneratorContext& g) {
        return "{\"kind\":15,\"scale\":" + num(g.position()) + ",\"freq\":" + part(g, 20, 900) + update(g) + "}";
    };
    t[16] = [num, update](GeneratorContext& g) {
        return "{\"kind\":16,\"scale\":" + num(g.position()) + ",\"noteNum\":" +
               num(g.pick(g.hostile ? -3 : 0, g.hostile ? 140 : 127)) + update(g) + "}";
    };
    // The two parts are drawn apart, so the ratio may be below 1, as with 2/4, or exactly 1, as
    // with 4/4, even without hostile values.
    t[17] = [num, part, update](GeneratorContext& g) {
        return "{\"kind\":17,\"scale\":" + num(g.position()) + ",\"num\":" + part(g, 2, 9) + ",\"den\":" +
               part(g, 1, 4) + update(g) + "}";
    };
    // The step goes up to 4 in valid runs, just inside the smallest size that stateWithScales
    // makes, and up to 40 in hostile ones, beyond its largest.
    t[18] = [num, part, update](GeneratorContext& g) {
        return "{\"kind\":18,\"scale\":" + num(g.position()) + ",\"step\":" +
               num(g.pick(g.hostile ? -2 : 0, g.hostile ? 40 : 4)) + ",\"num\":" + part(g, 1, 30) + ",\"den\":" +
               part(g, 1, 16) + update(g) + "}";
    };
    t[19] = [num](GeneratorContext& g) {
        static const char* const actions[] = {"none", "table", "mapping", "all"};
        return "{\"kind\":19,\"scale\":" + num(g.position()) + ",\"action\":\"" + actions[g.pick(0, 3)] + "\"}";
    };
    t[20] = [num](GeneratorContext& g) -> std::string {
        // head leaves the object open, and each case below adds its own members and the closing
        // brace.
        const std::string head = "{\"kind\":20,\"scale\":" + num(g.position());
        // Each call draws afresh, so the slots of one remove entry can repeat or come in any
        // order.
        auto slot = [&] { return num(g.pick(g.hostile ? -2 : 0, g.hostile ? 30 : 5)); };
        switch (g.pick(0, 2)) {
        case 0:
            return head + ",\"action\":\"insertSingleTable\",\"midLog\":" + num(g.pick(0, 1)) + ",\"ratios\":[[" +
                   slot() + ",1,1]]}";
        case 1: return head + ",\"action\":\"insertSingleLine\",\"ratios\":[[" + slot() + ",7,6]]}";
        default: {
            std::string ratios = "[[" + slot() + ",1,1]";
            // Adds none to two triples to the first, so a removal names one to three slots.
            for (int i = g.pick(0, 2); i > 0; --i) ratios += ",[" + slot() + ",1,1]";
            return head + ",\"action\":\"remove\",\"ratios\":" + ratios + "]}";
        }
        }
    };
    t[21] = [num](GeneratorContext& g) {
        // undoMap names the step the slot holds, which only the poster knows: not in exact sequences.
        static const char* const actions[] = {"map", "undoMap"};
        // Exact sequences always take action 0, map, and also drop the optional update member.
        return "{\"kind\":21,\"action\":\"" + std::string(actions[g.exactUndo ? 0 : g.pick(0, 1)]) + "\",\"scale\":" +
               num(g.position()) + ",\"noteNum\":" + num(g.pick(g.hostile ? -2 : 0, g.hostile ? 140 : 4)) +
               ",\"step\":" + num(g.pick(-1, 6)) + ",\"refKey\":" + num(g.chance(0.5) ? -1 : g.pick(50, 70)) +
               (!g.exactUndo && g.chance(0.15) ? ",\"update\":0" : "") + "}";
    };
    // Four ways to set a whole keyboard map: a preset by tag, an explicit table, a file, or an
    // automatic map. Valid preset tags run from 601 to 612. The hostile range 590 to 620
    // overshoots both ends and also crosses into the tags from 613 on that the setAutoMap case
    // uses.
    t[22] = [num](GeneratorContext& g) -> std::string {
        const std::string head = "{\"kind\":22,\"scale\":" + num(g.position());
        switch (g.pick(0, 3)) {
        case 0:
            return head + ",\"action\":\"presetMap\",\"presetTag\":" +
                   num(g.pick(g.hostile ? 590 : 601, g.hostile ? 620 : 612)) + ",\"octaves\":" + num(g.pick(-1, 11)) + "}";
        case 1: {
            std::string mapping = "[";
            // Writes 128 elements whatever mapSize says, each -1 one time in five and otherwise a
            // step from 0 to 6. The reader thus meets a table longer than the map it describes.
            for (int k = 0; k < 128; ++k) mapping += (k ? "," : "") + num(g.chance(0.2) ? -1 : g.pick(0, 6));
            return head + ",\"action\":\"map\",\"mapStart\":" + num(g.pick(40, 70)) + ",\"mapSize\":" +
                   num(g.pick(1, 24)) + ",\"refKey\":" + num(g.pick(40, 80)) + ",\"refFreq\":" +
                   num(g.pick(200, 500)) + ",\"mapping\":" + mapping + "]}";
        }
        case 2:
            // Hostile runs sometimes leave out the file member altogether, which tests a missing
            // path as opposed to a wrong one.
            return head + ",\"action\":\"kbmMap\"" + (g.hostile && g.chance(0.3) ? "" : ",\"kbm\":\"" + g.filesFolder + "/whole.kbm\"") + "}";
        default:
            return head + ",\"action\":\"setAutoMap\",\"presetTag\":" + num(g.pick(613, 625)) + ",\"octaves\":" +
                   num(g.pick(0, 3)) + "}";
        }
    };
    t[23] = [num](GeneratorContext& g) {
        std::string steps = "[";
        // Counts down from the drawn length, so the list may be empty. The comma depends on the
        // text: a length above 1 means something already follows the opening bracket.
        for (int i = g.pick(0, 5); i > 0; --i)
            steps += std::string(steps.size() > 1 ? "," : "") + num(g.pick(g.hostile ? -3 : 0, g.hostile ? 40 : 6));
        return "{\"kind\":23,\"scale\":" + num(g.position()) + ",\"dragKey\":" +
               num(g.pick(g.hostile ? -10 : 0, g.hostile ? 140 : 127)) + ",\"altDown\":" + num(g.pick(0, 1)) +
               ",\"dragSteps\":" + steps + "]}";
    };
}

// Kinds 33, 34 and 38 (MIDI and learned scale selection), 42 and 43 (grid
// events and setup). The grid double that gridDoubleLine() sets up lays pads
// 11..18 on notes, pad 19 off the scale and pads 20, 21 on note sets 0, 1.
// Exact sequences play notes only: a controller, a program change or a
// learned note range selects a scale, and a selection is no undoable step;
// for the same reason they leave out pad intervals, which the scale keeps.
inline void addMidiAndGridGenerators(std::map<int, EntryGenerator>& t) {
    auto num = [](int v) { return std::to_string(v); };
    // The hostile values have the top bit set, which in MIDI marks a status byte, so they appear
    // where a data byte is expected.
    auto byte = [](GeneratorContext& g, int low, int high) {
        return g.hostile && g.chance(0.08) ? g.pick(128, 255) : g.pick(low, high);
    };
    t[33] = [](GeneratorContext&) { return std::string("{\"kind\":33}"); };
    t[34] = [num, byte](GeneratorContext& g) {
        // The eighth status, a system message, can be drawn only in hostile runs: the index stops
        // at 6 otherwise.
        static const int statuses[] = {0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
        std::string bytes = "[";
        for (int i = g.pick(1, 4); i > 0; --i) {
            // The channel is added to the second branch only. Exact sequences therefore send plain
            // 0x90 or 0x80 on channel 0, valid runs use channels 0 and 1, and hostile ones all 16.
            const int status = g.exactUndo ? (g.chance(0.5) ? 0x90 : 0x80)
                                           : statuses[g.pick(0, g.hostile ? 7 : 6)] | g.pick(0, g.hostile ? 15 : 1);
            // Each message takes three numbers, even a program change or channel pressure, which
            // have a single data byte in MIDI. The reader can thus step through the list in
            // threes.
            bytes += std::string(bytes.size() > 1 ? "," : "") + num(status) + "," + num(byte(g, 40, 90)) + "," +
                     num(byte(g, 0, 127));
        }
        // One or two numbers are left over, so the length is no longer a multiple of three and a
        // reader stepping by three must stop before the end.
        if (g.hostile && g.chance(0.1)) bytes += "," + num(0x90) + (g.chance(0.5) ? ",60" : "");  // a partial message
        return "{\"kind\":34,\"internal\":" + num(g.pick(0, 1)) + ",\"messages\":" + bytes + "]}";
    };
    t[38] = [num](GeneratorContext& g) {
        static const int modes[] = {0, 3, 5, 6, -1, 99};
        // The first four modes are for any run; -1 and 99 name no mode and come only with hostile
        // values. Exact sequences keep to 3 and 0.
        const int mode = g.exactUndo ? (g.chance(0.5) ? 3 : 0) : modes[g.pick(0, g.hostile ? 5 : 3)];
        // Step-word halves: controller number and value; hostile halves set the value's
        // top bit or name a number above 127, and must never match a controller.
        auto half = [&] {
            // The number goes into the high byte and the value into the low one: 7 and 100 give
            // 0x0764, which is 1892. A value above 127 is drawn in valid runs too, a number above
            // 127 only in hostile ones.
            const int number = g.hostile && g.chance(0.2) ? g.pick(128, 255) : g.pick(0, 127);
            const int value = g.chance(0.2) ? g.pick(128, 255) : g.pick(0, 127);
            return (number << 8) | value;
        };
        // The halves are joined as unsigned numbers, because a first half of 0x8000 or more would
        // overflow a signed shift. The result may come out negative once cast back. -1, drawn
        // three times in ten, has all 32 bits set.
        const int step = g.chance(0.3) ? -1 : static_cast<int>((static_cast<uint32_t>(half()) << 16) | static_cast<uint32_t>(half()));
        // Mode 5 draws up to 0x7F7F, leaving room for a second number in the high byte; the other
        // modes stay within 0 to 127. Hostile runs add the extremes -1 and the largest int.
        const int midi = g.hostile && g.chance(0.1) ? (g.chance(0.5) ? -1 : 2147483647) : g.pick(0, mode == 5 ? 0x7F7F : 127);
        return "{\"kind\":38,\"morph\":" + num(g.pick(0, 1)) + ",\"midiControl\":" + num(mode) + ",\"midi\":" +
               num(midi) + ",\"stepMidi\":" + num(step) + "}";
    };
    t[42] = [num, byte](GeneratorContext& g) {
        // Types 1 to 18 are the normal range, and hostile draws also take the neighbours on either
        // side, 0 and 19.
        int type = g.hostile && g.chance(0.05) ? (g.chance(0.5) ? 0 : 19) : g.pick(1, 18);
        // Type 12 carries the pad intervals that exact sequences must avoid. Type 9, put in its
        // place, needs no bytes, so the entry stays well formed.
        if (g.exactUndo && type == 12) type = 9;
        // Stays empty for types without data. The shortening further down cuts at the last comma:
        // 144,60,100 becomes 144,60. A lone byte, as in type 15, has no comma and is kept whole,
        // since substr then runs to the end.
        std::string bytes;
        switch (type) {
        case 1:
        case 2:
        case 16: {
            const int status = type == 16 ? (g.chance(0.8) ? 0xA0 : 0xB0) : 0x90 | g.pick(0, 1);
            // Pads 10 to 22 cover the whole layout of gridDoubleLine and one unmapped pad on each
            // side of it. Type 2 sends value 0, the MIDI form of a release through a note-on.
            bytes = num(status) + "," + num(byte(g, 10, 22)) + "," + num(type == 2 ? 0 : byte(g, 1, 127));
            break;
        }
        case 3:
        case 4: bytes = "144," + num(byte(g, 50, 80)) + ",100"; break;
        case 12: bytes = num(byte(g, 0, 9)) + "," + num(byte(g, 0, 9)); break;
        case 15: bytes = num(byte(g, 0, 3)); break;
        default: break;
        }
        // Now and then too few bytes.
        if (g.hostile && g.chance(0.1) && !bytes.empty()) bytes = bytes.substr(0, bytes.rfind(','));
        return "{\"kind\":42,\"type\":" + num(type) + ",\"bytes\":[" + bytes + "]}";
    };
    t[43] = [num](GeneratorContext& g) {
        static const char* const models[] = {"Launchpad Mk1", "Launchpad Mini", "Launchpad Mk2", "Launchpad Pro",
                                             "Launchpad X", "Launchpad Pro Mk3", "Launchpad Mini Mk3", "Launchpad 99", ""};
        static const char* const ports[] = {"Pads In", "Pads Out", "Synth", "none"};
        // Type 1 takes its name from the models and the other types from the ports, so a port may
        // be offered to a setup of the wrong direction. Indexes 7 and 8 of the models, an unknown
        // one and an empty name, are for hostile runs.
        const int type = g.hostile && g.chance(0.1) ? (g.chance(0.5) ? 0 : 6) : g.pick(1, 5);
        const std::string name = type == 1 ? models[g.pick(0, g.hostile ? 8 : 6)] : ports[g.pick(0, 3)];
        // The index is drawn without regard to the name, so the two often disagree and the handler
        // has to settle on one.
        return "{\"kind\":43,\"setupType\":" + num(type) + ",\"portIndex\":" + num(g.pick(g.hostile ? -2 : 0, 3)) +
               ",\"name\":\"" + name + "\"}";
    };
}

// Attaches the grid double (replacing a model a setup entry chose) with a
// random state: selected and active note sets, held notes, note offsets.
inline std::string gridDoubleLine(GeneratorContext& g) {
    // Draws are independent, so a list may repeat a value, for instance active sets 0 and 0, and a
    // count of 0 gives an empty array.
    auto list = [&](int count, int low, int high) {
        std::string out = "[";
        for (int i = 0; i < count; ++i) out += (i ? "," : "") + std::to_string(g.pick(low, high));
        return out + "]";
    };
    std::string pads = "[";
    // Each pad from 11 to 18 ends with a comma because pad 19 always follows and closes the array.
    // Two pads may get the same note.
    for (int pad = 11; pad <= 18; ++pad) pads += "[" + std::to_string(pad) + "," + std::to_string(g.pick(40, 90)) + ",true],";
    pads += "[19,61,false]]";
    return "{\"op\":\"grid\",\"pads\":" + pads + ",\"setPads\":[[20,0],[21,1]],\"activeSets\":" +
           list(g.pick(0, 2), 0, 1) + ",\"selectedSets\":" + (g.chance(0.3) ? "true" : "false") + ",\"held\":" +
           list(g.pick(0, 2), 40, 90) + ",\"offsets\":" +
           (g.hostile ? list(g.pick(0, 3), -200, 300) : list(g.pick(0, 2), 0, 12)) +
           ",\"midiOutOpen\":" + (g.chance(0.3) ? "true" : "false") +
           ",\"inPorts\":[\"Pads In\"],\"outPorts\":[\"Pads Out\",\"Synth\"]}";
}

// Kind -> generator of one script line.
inline const std::map<int, EntryGenerator>& entryGenerators() {
    // Built once, on the first call, and returned by reference for the rest of the run. The stored
    // lambdas capture helpers such as list and macro by value, since those are locals of the
    // building function and gone when it returns. A reference capture there would dangle.
    static const std::map<int, EntryGenerator> table = [] {
        std::map<int, EntryGenerator> t;
        t[8] = [](GeneratorContext& g) -> std::string {
            const char* const files[] = {"just.scl", "slendro.scl", "missing.scl"};
            auto source = [&] {
                // The third file name, meant to be absent from the folder, can be drawn only in
                // hostile runs.
                const int f = g.pick(0, g.hostile ? 2 : 1);
                return "\"" + g.filesFolder + "/" + files[f] + "\"";
            };
            const int n = g.numScales;
            // Exact sequences stop at case 7, which leaves out removeFiles and undoRemove.
            switch (g.pick(0, g.exactUndo ? 7 : 9)) {
            case 0: {  // move: a permutation, or a damaged one
                std::vector<int> p(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i) p[static_cast<size_t>(i)] = i;
                std::shuffle(p.begin(), p.end(), g.rng);
                // The damage repeats one position and loses another: 2, 0, 1 becomes 0, 0, 1. It
                // needs two scales at least, as p[1] must exist.
                if (g.hostile && n > 1 && g.chance(0.3)) p[0] = p[1];
                std::string out = "{\"kind\":8,\"action\":\"move\",\"positions\":[";
                for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(p[static_cast<size_t>(i)]);
                return out + "]}";
            }
            case 1: {
                // A hostile count of 0 sends empty lists, an insertion that inserts nothing.
                const int count = g.pick(g.hostile ? 0 : 1, 2);
                std::string scales = "[";
                for (int i = 0; i < count; ++i)
                    scales += std::string(i ? "," : "") + "{\"scaleDef\":{\"name\":\"ins" + std::to_string(g.pick(0, 99)) +
                              "\",\"octsize\":" + std::to_string(g.pick(2, 13)) + "}}";
                // Positions are drawn with extra = 1, so a scale can also go in after the last
                // one.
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
                // Without hostile values at least one position is drawn, which needs numScales to
                // be 1 or more: pick(1, 0) would be an illegal range. Repeats are possible, so a
                // removal may name the same scale twice.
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
            // Valid runs pick an existing scale directly and so need a list that is not empty.
            return "{\"kind\":9,\"scale\":" + std::to_string(g.hostile ? g.position() : g.pick(0, g.numScales - 1)) +
                   ",\"whichScale\":" + std::to_string(g.pick(0, 2)) + ",\"force\":" + std::to_string(g.pick(0, 1)) + "}";
        };
        t[10] = [](GeneratorContext& g) {
            return "{\"kind\":10,\"scale\":" + std::to_string(g.position()) + ",\"name\":\"n" +
                   std::to_string(g.pick(0, 999)) + "\"}";
        };
        t[11] = [](GeneratorContext& g) {
            // One entry in five clears the text, so the empty description is met in valid runs
            // too.
            return "{\"kind\":11,\"scale\":" + std::to_string(g.position()) + ",\"description\":\"" +
                   (g.chance(0.2) ? std::string() : "d" + std::to_string(g.pick(0, 999))) + "\"}";
        };
        t[29] = [](GeneratorContext& g) { return "{\"kind\":29,\"scale\":" + std::to_string(g.position()) + "}"; };
        t[41] = [](GeneratorContext& g) {
            return "{\"kind\":41,\"scale\":" + std::to_string(g.position()) + ",\"step\":" +
                   std::to_string(g.hostile && g.chance(0.2) ? -3 : g.pick(0, 12)) + "}";
        };
        // Macro lists and macros: a list (-1 global) and a macro index, now and then one naming nothing.
        auto list = [](GeneratorContext& g) {
            // -1 names the global list and is part of the normal range. With no scales the range
            // shrinks to -1 alone and stays legal. The hostile branch goes through position(), so
            // it still often names a real scale.
            return g.hostile && g.chance(0.1) ? g.position() : g.pick(-1, g.numScales - 1);
        };
        // The context knows nothing of how many macros a list holds, so an index from 0 to 5 can
        // miss even in valid runs. Hostile runs add -1 and 200, which lie outside that range.
        auto macro = [](GeneratorContext& g) {
            if (g.hostile && g.chance(0.1)) return std::to_string(g.chance(0.5) ? -1 : 200);
            return std::to_string(g.pick(0, 5));
        };
        t[24] = [list, macro](GeneratorContext& g) -> std::string {
            const std::string head = "{\"kind\":24,\"scale\":" + std::to_string(list(g));
            const int kinds = g.pick(0, 9);
            switch (g.pick(0, 4)) {
            case 0:
                return head + ",\"action\":\"insertSingle\",\"macro\":" + macro(g) +
                       ",\"newMacroKind\":" + std::to_string(kinds) + "}";
            case 1: {
                std::string indices = "[", macros = "[";
                const int count = g.pick(1, 3);
                for (int i = 0; i < count; ++i) {
                    // Indices and macros grow together in this loop, so an insertCopy entry has as
                    // many of one as of the other.
                    indices += (i ? "," : "") + macro(g);
                    macros += std::string(i ? "," : "") + "{\"type\":" + std::to_string(g.pick(0, 9)) + "}";
                }
                return head + ",\"action\":\"insertCopy\",\"indices\":" + indices + "],\"macros\":" + macros + "]}";
            }
            case 2: {
                std::string indices = "[";
                const int count = g.pick(1, 3);
                for (int i = 0; i < count; ++i) indices += (i ? "," : "") + macro(g);
                // Adds a further index to the list, which may repeat one already there.
                if (g.chance(0.3)) indices += "," + macro(g);
                // Half of the removals carry -1 as the single macro next to the list of indices,
                // the others a drawn index that need not be in the list.
                return head + ",\"action\":\"remove\",\"macro\":" + (g.chance(0.5) ? "-1" : macro(g)) +
                       ",\"indices\":" + indices + "]}";
            }
            case 3:
                return head + ",\"action\":\"paste\",\"macro\":" + macro(g) + ",\"macros\":[{\"type\":" +
                       std::to_string(kinds) + "}]}";
            default:
                return head + ",\"action\":\"" + (g.chance(0.5) ? "none" : "pageScale") + "\"}";
            }
        };
        t[25] = [list, macro](GeneratorContext& g) -> std::string {
            const std::string head = "{\"kind\":25,\"scale\":" + std::to_string(list(g)) + ",\"macro\":" + macro(g);
            // Drawn before the action is known, so it uses up random numbers even for the actions
            // that ignore it. Moving it into the cases would change each sequence that a seed
            // gives.
            const std::string index = std::to_string(g.hostile && g.chance(0.2) ? g.pick(-2, 9) : g.pick(0, 1));
            // Exact sequences end at case 11 and so never draw randomSeed or resetDrift.
            switch (g.pick(0, g.exactUndo ? 11 : 13)) {
            case 0: return head + ",\"action\":\"type\",\"value\":" + std::to_string(g.pick(-1, g.hostile ? 12 : 9)) + "}";
            case 1: return head + ",\"action\":\"op\",\"value\":" + std::to_string(g.pick(0, g.hostile ? 4 : 2)) + "}";
            case 2:
                return head + ",\"action\":\"midi\",\"midiControl\":" + std::to_string(g.pick(0, 8)) +
                       ",\"value\":" + std::to_string(g.pick(g.hostile ? -3 : 0, g.hostile ? 200 : 127)) +
                       ",\"value2\":" + std::to_string(g.chance(0.5) ? -1 : g.pick(0, 2147483647)) + "}";
            case 3:
                return head + ",\"action\":\"insertRatioMod\",\"stepModIndex\":" + index +
                       ",\"ratioMods\":[{\"amountNum\":3,\"amountDen\":2,\"steps\":[" + std::to_string(g.pick(0, 6)) + "]}]}";
            case 4: return head + ",\"action\":\"removeRatioMod\",\"stepModIndex\":" + index + ",\"value\":" + std::to_string(g.pick(-1, 2)) + "}";
            case 5: return head + ",\"action\":\"ratioModRatioIndex\",\"stepModIndex\":" + index + ",\"value\":" + std::to_string(g.pick(0, 6)) + "}";
            case 6: return head + ",\"action\":\"ratioModAmt\",\"stepModIndex\":" + index + ",\"value\":5,\"value2\":4}";
            case 7:
                return head + ",\"action\":\"insertDiscreteRatioMod\",\"stepModIndex\":" + index +
                       ",\"discreteRatioMods\":[{\"discreteStep\":1,\"discreteVals\":[[0,9,8]]}]}";
            // The normal range is 0 to 127, one value for each MIDI key; hostile draws go from -2
            // to 130, just past both ends.
            case 8:
                return head + ",\"action\":\"ratioModDiscreteVal\",\"stepModIndex\":" + index +
                       ",\"discreteValIndex\":" + std::to_string(g.pick(g.hostile ? -2 : 0, g.hostile ? 130 : 127)) +
                       ",\"value\":7,\"value2\":6}";
            case 9: return head + ",\"action\":\"randomRegen\",\"value\":" + std::to_string(g.pick(0, 5)) + ",\"value2\":60}";
            case 10: return head + ",\"action\":\"randomStep\",\"value\":" + std::to_string(g.pick(0, 6)) + "}";
            case 11: return head + ",\"action\":\"parallel\",\"value\":" + std::to_string(g.pick(0, 1)) + "}";
            case 12: return head + ",\"action\":\"randomSeed\"}";
            default: return head + ",\"action\":\"resetDrift\"}";
            }
        };
        // Each entry changes one step to 9/8. Exact sequences leave out the update member, the
        // others set it to 0 or 1.
        t[26] = [](GeneratorContext& g) {
            return "{\"kind\":26,\"scale\":" + std::to_string(g.position()) + ",\"steps\":[[" +
                   std::to_string(g.pick(g.hostile ? -1 : 1, g.hostile ? 40 : 3)) + ",9,8]]" +
                   (g.exactUndo ? "" : ",\"update\":" + std::to_string(g.pick(0, 1))) + "}";
        };
        t[35] = [](GeneratorContext& g) {
            return "{\"kind\":35,\"scale\":" + std::to_string(g.position()) + ",\"scaleObject\":{\"scaleDef\":{\"name\":\"f" +
                   std::to_string(g.pick(0, 99)) + "\",\"octsize\":" + std::to_string(g.pick(2, 13)) + "}}}";
        };
        t[44] = [](GeneratorContext& g) -> std::string {
            const std::string head = "{\"kind\":44,\"scale\":" + std::to_string(g.position());
            switch (g.pick(0, 4)) {
            case 0: return head + ",\"action\":\"enterScaleCreator\"}";
            case 1: return head + ",\"action\":\"exitScaleCreatorOk\"}";
            case 2: return head + ",\"action\":\"exitScaleCreatorCancel\"}";
            case 3: return head + ",\"action\":\"creatorSelect\",\"index\":" + std::to_string(g.pick(g.hostile ? -1 : 0, g.hostile ? 8 : 5)) + "}";
            default: {
                // A normal code is 100000 plus a thousand for each group and a small offset: group
                // 3 and offset 1 give 103001, and the largest is 105002. A hostile draw from -5 to
                // 200000 nearly always falls between or outside these codes.
                const int code = g.hostile && g.chance(0.2) ? g.pick(-5, 200000)
                                                            : 100000 + 1000 * g.pick(0, 5) + g.pick(0, 2);
                return head + ",\"action\":\"paramChange\",\"index\":" + std::to_string(code) + ",\"paramVal1\":" +
                       std::to_string(g.pick(g.hostile ? -3 : 1, 19)) + ",\"paramVal2\":" + std::to_string(g.pick(1, 5)) + "}";
            }
            }
        };
        t[45] = [](GeneratorContext& g) {
            return "{\"kind\":45,\"scale\":" + std::to_string(g.position()) + ",\"modes\":[" + std::to_string(g.pick(0, 2)) +
                   "," + std::to_string(g.pick(0, 2)) + "]}";
        };
        t[46] = [](GeneratorContext& g) {
            return "{\"kind\":46,\"scale\":" + std::to_string(g.position()) + ",\"step\":" + std::to_string(g.pick(-1, 5)) +
                   ",\"enable\":" + std::to_string(g.pick(0, 1)) + "}";
        };
        // macroVals holds a string among its numbers and four values for two macros whenever a
        // list is sent, so the reader has to sort out mixed input even in valid runs.
        t[47] = [list](GeneratorContext& g) {
            // Without a list the entry unloads, which the editor never posts: only an undo does.
            // Its own undo reads the list back through JSON, which keeps settings to the scales there are now.
            std::string json = !g.exactUndo && g.chance(0.3) ? "" :
                ",\"json\":{\"macros\":[{\"type\":" + std::to_string(g.pick(0, 9)) + "},{\"type\":1}],\"macroVals\":[0.3,\"x\",7,0.2]}";
            return "{\"kind\":47,\"type\":" + std::to_string(g.hostile && g.chance(0.2) ? 1 : 2) + ",\"scale\":" +
                   std::to_string(list(g)) + json + "}";
        };
        t[55] = [list, macro](GeneratorContext& g) {
            // The last tag, 9999, is drawn only in hostile runs. A new tag belongs before it, and
            // both index limits below must grow with it.
            static const int tags[] = {659, 660, 663, 664, 665, 666, 668, 669, 673, 686, 688, 689, 690, 691, 692, 701, 9999};
            return "{\"kind\":55,\"scale\":" + std::to_string(list(g)) + ",\"macro\":" + macro(g) + ",\"tag\":" +
                   std::to_string(tags[g.pick(0, g.hostile ? 16 : 15)]) + ",\"paramValue\":" + std::to_string(g.pick(-3, 99)) + "}";
        };
        t[56] = [list, macro](GeneratorContext& g) {
            // The last tag, 690, is one that kind 55 uses in its valid runs; here it is sent with
            // a ratio only in hostile ones. These may also carry a denominator of 0.
            static const int tags[] = {655, 658, 661, 667, 670, 683, 684, 687, 690};
            return "{\"kind\":56,\"scale\":" + std::to_string(list(g)) + ",\"macro\":" + macro(g) + ",\"tag\":" +
                   std::to_string(tags[g.pick(0, g.hostile ? 8 : 7)]) + ",\"paramValueNum\":" +
                   std::to_string(g.pick(g.hostile ? -1 : 1, 9)) + ",\"paramValueDen\":" + std::to_string(g.pick(g.hostile ? 0 : 1, 8)) + "}";
        };
        t[57] = [list, macro](GeneratorContext& g) {
            static const int columns[] = {704, 706, 707};
            // The global table is tag 819 and its column tags lie 7 higher: 704, 706 and 707
            // become 711, 713 and 714. Tag and offset must change together, or the entry names a
            // column of the other table.
            const bool global = !g.exactUndo && g.chance(0.2);
            return "{\"kind\":57,\"tableTag\":" + std::string(global ? "819" : "818") + ",\"columnTag\":" +
                   std::to_string(columns[g.pick(0, 2)] + (global ? 7 : 0)) + ",\"scale\":" + std::to_string(list(g)) +
                   ",\"macro\":" + macro(g) + ",\"changes\":[[" + std::to_string(g.pick(0, g.hostile ? 9999 : 3)) + "," +
                   std::to_string(g.pick(-2, 2)) + "]]}";
        };
        t[58] = [list, macro](GeneratorContext& g) {
            return "{\"kind\":58,\"tableTag\":818,\"scale\":" + std::to_string(list(g)) + ",\"macro\":" + macro(g) + "}";
        };
        // Both helpers write into the same map, where a second assignment to a kind silently
        // replaces the first. The kinds they fill are therefore kept apart from those above and
        // from the plain commands below.
        addScaleSettingGenerators(t);
        addMidiAndGridGenerators(t);
        // Engine commands, and the editor's own kinds, which the engine passes by.
        for (int kind : {27, 28, 30, 31, 32, 36, 37, 39, 40, 48, 49, 50, 51, 52, 54})
            t[kind] = [kind](GeneratorContext&) { return "{\"kind\":" + std::to_string(kind) + "}"; };
        return t;
    }();
    return table;
}

// The kinds the random sequences draw, with their weights (0: left out of that test).
// Undoable sequences leave out what changes state outside the history by design:
// selections (9), harmonic marks (46), bypass (51) and registering again (54).
// 53 belongs to the state loader and is never scripted.
struct DrawnKind {
    // Needs a generator in entryGenerators(), as the tests look one up for each kind they draw.
    int kind;
    // Weights must not be negative, since kindBag turns them into an unsigned repeat count.
    int hostile;
    int undoable;
};

inline const std::vector<DrawnKind>& drawnKinds() {
    // The weights add up to 65 for hostile runs and 56 for undoable ones, so kind 8 with weight 4
    // is drawn about once in 16 or once in 14 entries. Adding a kind makes all the others a little
    // rarer and changes what a seed draws.
    static const std::vector<DrawnKind> kinds = {
        {8, 4, 4}, {9, 1, 0}, {10, 1, 1}, {11, 1, 1}, {12, 1, 1}, {13, 1, 1}, {14, 1, 1}, {15, 1, 1},
        {16, 1, 1}, {17, 1, 1}, {18, 2, 2}, {19, 1, 1}, {20, 2, 2}, {21, 1, 1}, {22, 2, 2}, {23, 2, 2},
        {24, 3, 2}, {25, 3, 2}, {26, 1, 1}, {27, 1, 1}, {28, 1, 1}, {29, 1, 1}, {30, 1, 1}, {31, 1, 1},
        {32, 1, 1}, {35, 1, 1}, {36, 1, 1}, {37, 1, 1}, {39, 1, 1}, {40, 1, 1}, {41, 1, 1}, {44, 2, 2},
        {45, 1, 1}, {46, 1, 0}, {47, 1, 1}, {48, 1, 1}, {49, 1, 1}, {50, 1, 1}, {51, 1, 0}, {52, 1, 1},
        {54, 1, 0}, {55, 2, 1}, {56, 1, 1}, {57, 1, 1}, {58, 1, 1}, {33, 1, 1}, {34, 2, 1}, {38, 1, 1},
        {42, 2, 1}, {43, 1, 1},
    };
    return kinds;
}

// Each kind as often as its weight says, for drawing uniformly.
inline std::vector<int> kindBag(bool undoable) {
    std::vector<int> bag;
    for (const DrawnKind& k : drawnKinds())
        bag.insert(bag.end(), static_cast<size_t>(undoable ? k.undoable : k.hostile), k.kind);
    return bag;
}

// Entries that every handler must refuse: nothing changes and nothing is stored.
inline std::vector<std::string> refusedEntries(int numScales) {
    // As an index, n is the first that names no scale. For insertions it is still a legal place,
    // the end of the list, so the entries that insert use numScales + 1.
    const std::string n = std::to_string(numScales);
    // Each line fails for one reason: a repeated or negative position, an index past the end, two
    // positions for one scale, a file that cannot be read, or a number where the action's name
    // belongs. The list must hold between 1 and 99 scales: position 99 would be a real one in a
    // longer list, and the load into index 0 is meant to fail for its path alone.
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
