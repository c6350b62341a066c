// The real tuning-source bundle through the host interface: created and
// destroyed over and over with a state loaded and its edit log busy (every
// cycle ends cleanly, under AddressSanitizer too, and nothing is published
// after deregistration), and random states read back as the same text.
#include "Libraries/Framework/JsonNode.h"
#include "Libraries/Framework/StateChunk.h"
#include "libsorvane/loader/SorvaneLoader.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>
#include <string>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;

namespace {

// Runs a plugin bundle through its component interface, and watches from outside what it publishes
// in the shared tuning library. The cycle test opens that library directly, loads states from
// cycleState into a fresh component, and asks the library's own functions whether a master is
// still registered once the component is gone. The random test keeps one component and passes
// states through setComponentState and componentState, then parses the text that came back. Both
// tests go through the same order of calls: create, initialize, use, terminate.
std::string cycleState(int cycle) {
    // Cycle 7 gives six scales named "cycle7" with reffreq 307 and octsize 5 to 10, so a name or
    // pitch left over in the library can be traced to its cycle.
    std::string text = "{\"scaleList\":[";
    for (int i = 0; i < 6; ++i) {
        if (i) text += ",";
        text += "{\"scaleDef\":{\"name\":\"cycle" + std::to_string(cycle) + "\",\"octsize\":" + std::to_string(5 + i) +
                ",\"reffreq\":" + std::to_string(300 + cycle) + "}}";
    }
    return text + "],\"macros\":{\"macros\":[{\"type\":0},{\"type\":2}]}}";
}

template <class F>
F libraryEntry(void* library, const char* name) {
    // The cast is unchecked: F must match the real signature of the exported function. The caller
    // asserts that the pointers are not null before it uses them.
    return reinterpret_cast<F>(SorvaneLoader::symbol(library, name));
}

TEST(ZiradeBundle, CreateDestroyCyclesPublishNothingAfterDeregistration) {
    void* library = SorvaneLoader::openFirst();
    ASSERT_NE(library, nullptr) << "SORVANE_LIBRARY_DIR must name the built tuning library";
    auto hasMaster = libraryEntry<bool (*)()>(library, "Sorvane_HasMaster");
    auto scaleName = libraryEntry<const char* (*)()>(library, "Sorvane_GetScaleName");
    auto table = libraryEntry<const double* (*)()>(library, "Sorvane_GetTuningTable");
    ASSERT_TRUE(hasMaster && scaleName && table);

    PluginModule zirade;
    ASSERT_TRUE(zirade.load(SORVANE_ZIRADE_BUNDLE)) << zirade.error();
    TUID cid;
    // TUID is a plain char array, which cannot be assigned, so the class id is copied by bytes.
    std::memcpy(cid, zirade.classes().at(0).info.cid, sizeof(TUID));
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            // The smart pointers live in this inner block. Its closing brace drops the test's
            // references to the component and its processor, so the checks after it run with both
            // released.
            IPtr<IComponent> component = zirade.create<IComponent>(cid);
            ASSERT_TRUE(component);
            ASSERT_EQ(component->initialize(nullptr), kResultOk);
            FUnknownPtr<IAudioProcessor> processor(component);
            ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
            ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
            component->setActive(true);
            // The same text is loaded three times with a block processed after each load, so that
            // updates may still be under way when the component is torn down.
            for (int load = 0; load < 3; ++load) {
                const std::string state = cycleState(cycle);
                IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
                int32 written = 0;
                stream->write(const_cast<char*>(state.data()), static_cast<int32>(state.size()), &written);
                // Writing leaves the position at the end, so without this rewind setState would
                // start reading past the text.
                stream->seek(0, IBStream::kIBSeekSet, nullptr);
                EXPECT_EQ(component->setState(stream), kResultOk);
                // No inputs and one stereo output; the 64 samples match the largest block
                // announced in the ProcessSetup.
                testhost::ProcessDataBuilder buffers({}, {2}, 64);
                processor->process(buffers.data(64));
            }
            // A master must exist here, otherwise the check for none after destruction would prove
            // nothing.
            EXPECT_TRUE(hasMaster());
            component->setActive(false);
            component->terminate();
        }
        // Destroyed: deregistered, and no queued update publishes afterwards.
        EXPECT_FALSE(hasMaster());
        // Cycles 0, 10, 20, 30 and 40 wait 30 ms and the other 45 wait 2 ms. The long waits give a
        // late update time to show, the short ones keep the whole run brief.
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 10 == 0 ? 30 : 2));
        EXPECT_FALSE(hasMaster());
        EXPECT_STRNE(scaleName(), ("cycle" + std::to_string(cycle)).c_str());
        // The loaded states asked for reffreq 300 to 349, so 440 Hz at entry 69 shows that the
        // table no longer comes from them.
        EXPECT_NEAR(table()[69], 440.0, 1e-9);
    }
}

} // namespace

namespace {

// Returns the decoded text, or an empty string when either getState or the decoding fails; callers
// must treat empty as failure.
std::string componentState(IComponent* component) {
    IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
    if (component->getState(stream) != kResultOk) return {};
    int64 size = 0;
    stream->seek(0, IBStream::kIBSeekEnd, &size);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    std::vector<char> bytes(static_cast<size_t>(size));
    int32 got = 0;
    stream->read(bytes.data(), static_cast<int32>(size), &got);
    std::string text;
    return StateChunk::decode(bytes.data(), bytes.size(), text) ? text : std::string();
}

// Sends bare JSON text without any chunk around it, while componentState has to decode a
// StateChunk. The tests therefore rely on setState accepting plain text.
bool setComponentState(IComponent* component, const std::string& text) {
    IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
    int32 written = 0;
    stream->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), &written);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    return component->setState(stream) == kResultOk;
}

// Random states through the host interface: what is read back, set again,
// reads back as the same text, and the state's own numbers survive.
TEST(ZiradeBundle, RandomStatesReadBackTheSameText) {
    PluginModule zirade;
    ASSERT_TRUE(zirade.load(SORVANE_ZIRADE_BUNDLE)) << zirade.error();
    TUID cid;
    std::memcpy(cid, zirade.classes().at(0).info.cid, sizeof(TUID));
    IPtr<IComponent> component = zirade.create<IComponent>(cid);
    ASSERT_TRUE(component);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    // The fixed seed repeats the same raw numbers on each run, so a failing round can be run
    // again.
    std::mt19937 random(1234);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string text = "{\"scaleList\":[";
        const int scales = pick(0, 8);
        for (int i = 0; i < scales; ++i) {
            // The picks inside one chain of + may be evaluated in any order, so different
            // compilers can build different texts from the same seed.
            text += std::string(i ? "," : "") + "{\"scaleDef\":{\"name\":\"r" + std::to_string(pick(0, 999)) +
                    "\",\"octsize\":" + std::to_string(pick(1, 60)) + ",\"reffreq\":" + std::to_string(pick(20, 900)) +
                    ",\"refkey\":" + std::to_string(pick(0, 127)) + "}}";
        }
        // The last pick may equal scales, one past the last valid index, to reach the case
        // corrected below.
        const int numbers[] = {pick(0, 5), pick(0, 5), pick(0, 100000), pick(0, 100000), pick(-1, 127), pick(-1, 127),
                               pick(-2, scales)};
        // Same order as numbers: keys[k] names the value numbers[k], both when the text is built
        // and when it is checked.
        const char* keys[] = {"activeScaleMidiControl", "morphScaleMidiControl", "activeScaleMidi", "morphScaleMidi",
                              "activeScaleStepMidi", "morphScaleStepMidi", "refScaleIndex"};
        text += "]";
        for (int k = 0; k < 7; ++k) text += ",\"" + std::string(keys[k]) + "\":" + std::to_string(numbers[k]);
        text += ",\"macros\":{\"macros\":[{\"type\":" + std::to_string(pick(0, 9)) + "}],\"parallel\":" +
                (pick(0, 1) ? "true" : "false") + "}}";

        ASSERT_TRUE(setComponentState(component, text));
        // The first reading is the reference, not the input text, because the component writes the
        // state in its own form. Only a second pass has to reproduce it exactly.
        const std::string first = componentState(component);
        ASSERT_FALSE(first.empty());
        ASSERT_TRUE(setComponentState(component, first));
        EXPECT_EQ(componentState(component), first);
        JsonPtr tree(jsonParse(first.c_str()));
        ASSERT_TRUE(tree);
        EXPECT_EQ(jsonGetArraySize(jsonGetObjectItem(tree.get(), "scaleList")), scales);
        // A reference index past the end of the list loads as none.
        int expected[7];
        std::copy(std::begin(numbers), std::end(numbers), expected);
        // With 3 scales a picked 3 is expected as -1, while 2, -1 and -2 must come back unchanged.
        // With an empty list even 0 becomes -1.
        if (expected[6] >= scales) expected[6] = -1;
        for (int k = 0; k < 7; ++k) EXPECT_EQ(jsonGetObjectItem(tree.get(), keys[k])->valueInt, expected[k]) << keys[k];
    }
    component->terminate();
}

} // namespace
