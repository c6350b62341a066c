// The probe bundle loaded as a Linux host loads it: class, buses, MIDI echo, log and state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"
#include "pluginterfaces/vst/ivstunits.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;

namespace {

// Narrows each UTF-16 unit to one char, which is faithful only for ASCII text, and stops at the
// terminating zero, so the string must have one.
std::string ascii(const char16* s) {
    std::string out;
    for (; *s; ++s) out += char(*s);
    return out;
}

class ProbeBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side off each other's log. The
        // variable is set before the module loads, so the bundle's code can see it from its first
        // run.
        logPath = ::testing::TempDir() + "probe-log-" + std::to_string(getpid()) + ".txt";
        std::remove(logPath.c_str());
        setenv("SORVANE_PROBE_LOG", logPath.c_str(), 1);
        ASSERT_TRUE(module.load(SORVANE_PROBE_BUNDLE)) << module.error();
        const auto classes = module.classes();
        ASSERT_EQ(classes.size(), 1u);
        std::memcpy(cid, classes[0].info.cid, sizeof cid);
        processor = module.create<IAudioProcessor>(cid);
        ASSERT_TRUE(processor);
        // Both interfaces are queried from the one object behind processor. Each successful query
        // hands over a reference held in a raw pointer, which TearDown must release.
        processor->queryInterface(IComponent::iid, reinterpret_cast<void**>(&component));
        processor->queryInterface(IEditController::iid, reinterpret_cast<void**>(&controller));
        ASSERT_TRUE(component && controller);
        ASSERT_EQ(component->initialize(&app), kResultOk);
    }
    // Runs even when an assertion in SetUp failed, hence the null checks. Every reference has to
    // go before unload, because the code that releases the object lives in the module.
    void TearDown() override {
        if (component) {
            component->terminate();
            component->release();
        }
        if (controller) controller->release();
        processor = nullptr;
        module.unload();
        unsetenv("SORVANE_PROBE_LOG");
        std::remove(logPath.c_str());
    }
    // Reads the file afresh on each call; a file that can't be opened gives an empty string.
    std::string logText() {
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    PluginModule module;
    TUID cid{};
    IPtr<IAudioProcessor> processor;
    IComponent* component = nullptr;
    IEditController* controller = nullptr;
    testhost::TestHostApplication app; // not reference-counted: lives with the fixture
    std::string logPath;
};

TEST_F(ProbeBundle, BusesParametersAndUnits) {
    BusInfo bus{};
    ASSERT_EQ(component->getBusCount(kAudio, kInput), 1);
    ASSERT_EQ(component->getBusCount(kAudio, kOutput), 1);
    ASSERT_EQ(component->getBusInfo(kAudio, kInput, 0, bus), kResultOk);
    EXPECT_EQ(ascii(bus.name), "Stereo In");
    EXPECT_EQ(bus.channelCount, 2);
    ASSERT_EQ(component->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
    EXPECT_EQ(ascii(bus.name), "MIDI In");
    ASSERT_EQ(component->getBusInfo(kEvent, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(ascii(bus.name), "MIDI Out");
    EXPECT_EQ(bus.channelCount, 16);

    EXPECT_EQ(controller->getParameterCount(), 6 + 1 + 1 + 1 + 128);
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(2, info), kResultOk);
    EXPECT_EQ(ascii(info.title), "Steps");
    EXPECT_EQ(info.stepCount, 4); // the module entry was called
    // Four steps mean five values, 0 to 4, so a normalized 0.5 is the middle one, 2.
    EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
    ASSERT_EQ(controller->getParameterInfo(5, info), kResultOk);
    // Automatable (0x1) plus the bypass flag (0x10000).
    EXPECT_EQ(info.flags, 0x10001);
    ASSERT_EQ(controller->getParameterInfo(6, info), kResultOk);
    // Automatable (0x1) plus the program change flag (0x8000); a step count of 2 gives three
    // choices, 0 to 2.
    EXPECT_EQ(info.flags, 0x8001);
    EXPECT_EQ(info.stepCount, 2);

    IUnitInfo* units = nullptr;
    ASSERT_EQ(controller->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&units)), kResultOk);
    EXPECT_EQ(units->getUnitCount(), 4);
    String128 name;
    units->getProgramName(0, 2, name);
    EXPECT_EQ(ascii(name), "Dark");
    units->release();
}

TEST_F(ProbeBundle, EchoesNotesAnOctaveUpAndLogsWhatArrives) {
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    testhost::ProcessDataBuilder builder({2}, {2}, 512, 48000.0);
    builder.inputEvents().addNoteOn(10, 0, 60, 100 / 127.f);
    builder.inputEvents().addNoteOff(300, 0, 60);
    builder.inputChanges().add(0x70697463, 0, 0.75); // pitch bend through the mapping
    ASSERT_EQ(processor->process(builder.data(512)), kResultOk);

    const auto& out = builder.outputEvents().events;
    // Three inputs went in, but the pitch bend came as a parameter change and is not echoed as an
    // event.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type, Event::kNoteOnEvent);
    EXPECT_EQ(out[0].noteOn.pitch, 72);
    EXPECT_EQ(out[0].sampleOffset, 10);
    EXPECT_NEAR(out[0].noteOn.velocity * 127.f, 100.f, 1e-3);
    EXPECT_EQ(out[1].type, Event::kNoteOffEvent);
    EXPECT_EQ(out[1].noteOff.pitch, 72);
    EXPECT_EQ(out[1].sampleOffset, 300);

    // The plugin is still alive here, so its lines must reach the file without waiting for
    // shutdown.
    const std::string log = logText();
    // Bend is 14 bits, low seven first: 0.75 * 16383 is 12287 after truncation, or 0x2FFF, which
    // splits into 7F and 5F. Scaling by 16384 would give 00 60 instead.
    EXPECT_NE(log.find("midi E0 7F 5F delta=0 detune=0 audio"), std::string::npos) << log;
    // The log holds the incoming note, 3C (60), not the echoed 72; velocity 100/127 returns as 64
    // hex, and delta is the sample offset.
    EXPECT_NE(log.find("midi 90 3C 64 delta=10 detune=0 audio"), std::string::npos) << log;
    EXPECT_NE(log.find("midi 80 3C 00 delta=300 detune=0 audio"), std::string::npos) << log;
}

TEST_F(ProbeBundle, StateOfOneInstanceLoadsIntoAnother) {
    testhost::ProcessDataBuilder builder({2}, {2}, 64);
    builder.inputChanges().add(0, 0, 0.25);
    // The parameter change reaches the plugin with this block, so it must run before the state is
    // saved.
    processor->process(builder.data(64));
    IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
    ASSERT_EQ(component->getState(stream), kResultOk);

    IPtr<IAudioProcessor> second = module.create<IAudioProcessor>(cid);
    IEditController* secondController = nullptr;
    second->queryInterface(IEditController::iid, reinterpret_cast<void**>(&secondController));
    ASSERT_TRUE(secondController);
    // Saving left the position at the end of the written data; without the rewind, loading would
    // start there.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(secondController->setState(stream), kResultOk);
    EXPECT_NEAR(secondController->getParamNormalized(0), 0.25, 1e-6);
    // Nothing set this controller directly: its value came from the change passed to process.
    EXPECT_NEAR(controller->getParamNormalized(0), 0.25, 1e-6);
    secondController->release();
}

} // namespace
