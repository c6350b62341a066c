/*
 * Tests how a plug-in's state becomes a JSON chunk and comes back. State goes out through getChunk
 * or buildChunk and in through setChunk, where isPreset chooses between one program and the whole
 * bank with its A/B slots. The accessors of JsonTestPlug set values beforehand and read them
 * afterwards, so stored programs, slots and live parameters can be told apart. Preset identity and
 * calls from several threads have tests of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/Libraries/Plugin/state/JsonTestPlug.h"
#include "Libraries/Framework/StateChunk.h"

namespace {

using P = JsonTestPlug;

// Decodes the chunk first, so the text is the same whether or not it was compressed. A helper that
// returns a value cannot use ASSERT, hence EXPECT.
std::string chunkText(P& plug, bool isPreset) {
    void* data = nullptr;
    int32_t size = plug.getChunk(&data, isPreset);
    std::string text;
    EXPECT_TRUE(StateChunk::decode(data, static_cast<size_t>(size), text));
    return text;
}

bool load(P& plug, const std::string& json, bool isPreset) {
    std::vector<char> bytes(json.begin(), json.end()); // no NUL: the reader adds its own
    // Turns the result into a bool: a refused chunk gives 0, an accepted one its size.
    return plug.setChunk(bytes.data(), static_cast<int32_t>(bytes.size()), isPreset) != 0;
}

// Everything a failed load must leave alone.
std::string snapshot(P& plug) {
    // Joins names, program values, slot values, live parameters and the reset count in a fixed
    // order. With two programs and two slots that is 8 + 8 + 4 values, so a change in any group
    // shows in one string comparison.
    std::string s;
    for (int p = 0; p < plug.getNumPrograms(); ++p) {
        s += plug.programName(p) + ":";
        for (int i = 0; i < P::kCount; ++i) s += std::to_string(plug.programValue(p, i)) + ",";
    }
    for (int k = 0; k < plug.getABSlotCount(); ++k) {
        for (int i = 0; i < P::kCount; ++i) s += std::to_string(plug.slotValue(k, i)) + ",";
    }
    for (int i = 0; i < P::kCount; ++i) s += std::to_string(plug.getParameter(i)) + ";";
    return s + std::to_string(plug.resets);
}

TEST(PlugBaseJSON, ChunkForms) {
    P plug;
    // This flag tells the host to save state as chunks.
    EXPECT_TRUE(plug.getAeffect()->flags & effFlagsProgramChunks);
    plug.setCompressionLevel(0);
    void* data = nullptr;
    int32_t size = plug.getChunk(&data, true);
    const char* text = static_cast<const char*>(data);
    ASSERT_GT(size, 0);
    // The size of a plain chunk includes the terminating NUL.
    EXPECT_EQ(static_cast<size_t>(size), std::strlen(text) + 1);
    // Compared to the last tab: a program without changes is written as the word "default" instead
    // of an object.
    EXPECT_EQ(std::string(text), "{\n\t\"parameters\":\t\"default\",\n\t\"name\":\t\"None\"\n}");

    plug.setCompressionLevel(9);
    size = plug.getChunk(&data, false);
    ASSERT_TRUE(StateChunk::isCompressed(data, static_cast<size_t>(size)));
    // Slots are written without a name, unlike programs.
    EXPECT_EQ(chunkText(plug, false),
              "{\n\t\"presets\":\t[{\n\t\t\t\"parameters\":\t\"default\",\n\t\t\t\"name\":\t\"None\"\n\t\t}, {\n"
              "\t\t\t\"parameters\":\t\"default\",\n\t\t\t\"name\":\t\"None\"\n\t\t}],\n"
              "\t\"ab\":\t[{\n\t\t\t\"parameters\":\t\"default\"\n\t\t}, {\n\t\t\t\"parameters\":\t\"default\"\n\t\t}]\n}");
}

TEST(PlugBaseJSON, OnlyChangedParametersAreWrittenByName) {
    P plug;
    plug.setProgramValue(0, P::kMode, 0.75f);
    plug.setProgramValue(0, P::kGain, plug.defaultValue(P::kGain) + 1e-10f); // below 1e-9
    plug.setProgramValue(0, P::kSwitch, 1.f);
    // Gain is missing because its difference is too small to count. 0.75 and 1 are exact in
    // binary, so their text is short and certain.
    EXPECT_EQ(chunkText(plug, true),
              "{\n\t\"parameters\":\t{\n\t\t\"kMode\":\t0.75,\n\t\t\"kSwitch\":\t1\n\t},\n\t\"name\":\t\"None\"\n}");
}

TEST(PlugBaseJSON, BankRoundTrip) {
    P a;
    a.setProgramNameAt(0, "First");
    a.setProgramNameAt(1, "Second \xC3\xA9");
    a.setProgramValue(0, P::kGain, 0.25f);
    a.setProgramValue(1, P::kSwitch, 1.f);
    a.setSlotValue(1, P::kMode, 0.5f);
    void* data = nullptr;
    int32_t size = a.getChunk(&data, false);
    // The chunk's memory belongs to plug-in a, so the bytes are copied before they go to b.
    std::vector<char> bytes(static_cast<char*>(data), static_cast<char*>(data) + size);

    P b;
    // An accepted chunk returns the full number of bytes passed in.
    ASSERT_EQ(b.setChunk(bytes.data(), size, false), size);
    EXPECT_EQ(b.programName(0), "First");
    EXPECT_EQ(b.programName(1), "Second \xC3\xA9");
    EXPECT_FLOAT_EQ(b.programValue(0, P::kGain), 0.25f);
    EXPECT_FLOAT_EQ(b.programValue(1, P::kSwitch), 1.f);
    EXPECT_FLOAT_EQ(b.slotValue(1, P::kMode), 0.5f);
    // Slot 0 was left alone in a and must arrive as the default, so slots are not mixed up.
    EXPECT_FLOAT_EQ(b.slotValue(0, P::kMode), b.defaultValue(P::kMode));
    EXPECT_FLOAT_EQ(b.getParameter(P::kGain), 0.25f) << "the current program reaches the parameters";
    EXPECT_GT(b.resets, 0);
}

TEST(PlugBaseJSON, FailedChunksChangeNothingAndSayWhy) {
    P plug;
    // The target holds 0.5 and the source 0.9, so even a partly applied chunk would show in the
    // snapshot.
    plug.setProgramValue(0, P::kGain, 0.5f);
    plug.setProgramValue(1, P::kGain, 0.5f);
    P source;
    source.setProgramValue(0, P::kGain, 0.9f);
    std::vector<char> good = source.buildChunk(false);
    // A chunk cut in half, a compressed-looking header with rubbish behind it, text that is no
    // JSON, and JSON that breaks off inside an array.
    std::vector<std::vector<char>> bad = {
        std::vector<char>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        {'Z', 'I', 'P', ' ', 1, 2, 3},
        {'n', 'o', 't', ' ', 'j', 's', 'o', 'n'},
        {'{', '"', 'p', 'r', 'e', 's', 'e', 't', 's', '"', ':', '['},
    };
    // JSON that is not an object is no state either.
    for (const char* notObject : {"[1,2,3]", "5", "\"text\"", "null", "true", "[{\"presets\": []}]"})
        bad.emplace_back(notObject, notObject + std::strlen(notObject));
    const std::string before = snapshot(plug);
    for (auto& b : bad) {
        // The same bytes are tried through both entry points, and the state is compared after each
        // input, so a failure points to its cause.
        EXPECT_EQ(plug.setChunk(b.data(), static_cast<int32_t>(b.size()), false), 0);
        EXPECT_FALSE(plug.applyChunk(b.data(), b.size(), true));
        EXPECT_EQ(snapshot(plug), before);
    }
    // Null data with a positive size is refused, and so are good bytes with size 0.
    EXPECT_EQ(plug.setChunk(nullptr, 10, false), 0);
    EXPECT_EQ(plug.setChunk(good.data(), 0, false), 0);
}

TEST(PlugBaseJSON, ReadingParameters) {
    struct Case { const char* json; float gain; float mode; };
    const float dGain = JsonTestPlug().defaultValue(P::kGain);
    const float dMode = JsonTestPlug().defaultValue(P::kMode);
    // Keys such as "parameters" match in any case, but tag names do not: "kgain" leaves the 0.5 of
    // "kGain" alone. Values are limited to 0 to 1, so 7 becomes 1 and -1e300 becomes 0.
    const std::vector<Case> cases = {
        {R"({"parameters":"default"})", dGain, dMode},
        {R"({"name":"x"})", dGain, dMode},                                   // no "parameters": defaults
        {R"({"parameters":{"kGain":0.5,"kbypass":1,"kgain":0.1}})", 0.5f, dMode}, // case counts
        {R"({"parameters":{"kGUIMode":0.3,"kMode":0.2}})", dGain, 0.2f},    // GUI tags are no parameters
        {R"({"parameters":{"kGain":"0.5","kMode":7}})", dGain, 1.f},        // text skipped, range clamped
        {R"({"PARAMETERS":{"kMode":-1e300}})", dGain, 0.f},
    };
    for (const auto& c : cases) {
        P plug(1, 0);
        // 0.9 is no expected result, so a default found afterwards shows that the load reset the
        // value and did not just leave it.
        plug.setProgramValue(0, P::kGain, 0.9f);
        plug.setProgramValue(0, P::kMode, 0.9f);
        ASSERT_TRUE(load(plug, c.json, true)) << c.json;
        EXPECT_FLOAT_EQ(plug.programValue(0, P::kGain), c.gain) << c.json;
        EXPECT_FLOAT_EQ(plug.programValue(0, P::kMode), c.mode) << c.json;
    }
}

TEST(PlugBaseJSON, BankShapes) {
    {   // two presets into one program: only program 0 changes; no "AB" copies the program into the slots
        P plug(1, 2);
        ASSERT_TRUE(load(plug, R"({"presets":[{"parameters":{"kGain":0.4},"name":"One"},
                                             {"parameters":{"kGain":0.6},"name":"Two"}]})", false));
        EXPECT_EQ(plug.programName(0), "One");
        EXPECT_FLOAT_EQ(plug.programValue(0, P::kGain), 0.4f);
        // Both slots start with other values and must take 0.4 from the loaded program.
        for (int k = 0; k < 2; ++k) EXPECT_FLOAT_EQ(plug.slotValue(k, P::kGain), 0.4f);
    }
    {   // no "presets": top-level parameters set the current program; other slots untouched
        P plug(2, 2);
        // Set beforehand as a marker: without "presets", slot 1 must still hold it after the load.
        plug.setSlotValue(1, P::kSwitch, 1.f);
        ASSERT_TRUE(load(plug, R"({"parameters":{"kMode":0.3},"name":"Top"})", false));
        EXPECT_EQ(plug.programName(0), "Top");
        EXPECT_FLOAT_EQ(plug.programValue(0, P::kMode), 0.3f);
        EXPECT_FLOAT_EQ(plug.slotValue(1, P::kSwitch), 1.f);
    }
    {   // "ab" in any case
        P plug(1, 2);
        // One entry for two slots: slot 0 takes it and slot 1 ends at its default.
        ASSERT_TRUE(load(plug, R"({"presets":[{"parameters":"default"}],"AB":[{"parameters":{"kSlot":1}}]})", false));
        EXPECT_FLOAT_EQ(plug.slotValue(0, P::kSlot), 1.f);
        EXPECT_FLOAT_EQ(plug.slotValue(1, P::kSlot), plug.defaultValue(P::kSlot));
    }
    {   // program form of a bank: first preset, top-level name
        P plug(2, 0);
        ASSERT_TRUE(load(plug, R"({"name":"Top","presets":[{"parameters":{"kGain":0.7},"name":"Inner"},
                                  {"parameters":{"kGain":0.1}}]})", true));
        // The name at the top level wins over "Inner", while the values come from the first
        // preset.
        EXPECT_EQ(plug.programName(0), "Top");
        EXPECT_FLOAT_EQ(plug.programValue(0, P::kGain), 0.7f);
        // The second preset's 0.1 must not reach program 1, since a program load concerns the
        // current program.
        EXPECT_FLOAT_EQ(plug.programValue(1, P::kGain), plug.defaultValue(P::kGain));
    }
    {   // long names are cut to 63 bytes, never inside a character
        P plug(1, 0);
        const std::string longName(100, 'n');
        ASSERT_TRUE(load(plug, R"({"presets":[{"name":")" + longName + R"("}]})", false));
        EXPECT_EQ(plug.programName(0), longName.substr(0, 63));
        std::string accents;
        for (int i = 0; i < 40; ++i) accents += "\xC3\xA9";
        ASSERT_TRUE(load(plug, R"({"presets":[{"name":")" + accents + R"("}]})", false));
        // Each character takes two bytes, so 63 bytes would split the 32nd; the cut falls back to
        // 31 * 2 = 62.
        EXPECT_EQ(plug.programName(0), accents.substr(0, 62));
    }
}

TEST(PlugBaseJSON, PresetIdentity) {
    P plug;
    JsonPtr mine(plug.makePresetJson());
    JsonText text(jsonPrintUnformatted(mine.get()));
    const std::string t = text.get();
    // The unformatted print has no spaces between members, so the three identity fields can be
    // searched as one piece.
    EXPECT_NE(t.find("\"brandname\":\"BrontalAudio\",\"plugname\":\"Json Plug\",\"progname\":\"None\""),
              std::string::npos);
    EXPECT_TRUE(plug.readPresetJson(mine.get()));
    P other;
    other.setProgramNameAt(0, "Else");
    JsonText identity(jsonPrintUnformatted(jsonGetObjectItem(mine.get(), "plug")));
    // Rebuilds a document that holds the identity but no state, to test the comparison alone.
    JsonPtr onlyPlug(jsonParse(("{\"plug\":" + std::string(identity.get()) + "}").c_str()));
    EXPECT_TRUE(plug.readPresetJson(onlyPlug.get()));
    // The stored program name is "None" and this plug-in's is "Else", so the identity does not
    // match.
    EXPECT_FALSE(other.readPresetJson(onlyPlug.get()));
    JsonPtr brand(jsonParse(R"({"BRANDNAME":"BrontalAudio"})"));
    // A brand alone is enough, whatever the program is called, and its key matches in any case.
    EXPECT_TRUE(other.readPresetJson(brand.get()));
    JsonPtr none(jsonParse(R"({"payload":1,"brandname":"brontalaudio"})"));
    // The value, unlike the key, must match in case.
    EXPECT_FALSE(plug.readPresetJson(none.get()));
    EXPECT_FALSE(plug.readPresetJson(nullptr));
}

TEST(PlugBaseJSON, EachThreadKeepsItsOwnChunkBytes) {
    P plug;
    plug.setProgramValue(0, P::kGain, 0.3f);
    // buildChunk returns a vector of its own, which later calls cannot change.
    const std::vector<char> expected = plug.buildChunk(false);
    std::vector<std::thread> threads;
    // Worker threads only count differences, and the test checks the total once at the end.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                void* data = nullptr;
                int32_t size = plug.getChunk(&data, false);
                // Another thread's getChunk must not free these bytes while we copy them.
                std::vector<char> copy(static_cast<char*>(data), static_cast<char*>(data) + size);
                if (copy != expected) ++mismatches;
            }
        });
    }
    // Must come before the total is read and before plug and expected, which the threads use by
    // reference, go out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
