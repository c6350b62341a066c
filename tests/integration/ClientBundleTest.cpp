// The real MIDI client bundle through the host interface: loaded and unloaded
// fifty times with a live instance (clean under AddressSanitizer and
// LeakSanitizer), and a copy of the bundle elsewhere reads its "Default" bank
// from its own Contents/Resources/.
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;
namespace fs = std::filesystem;

namespace {

constexpr ParamID kSysexModeId = 20;
constexpr ParamID kSingleLimitId = 32;

// Creates and runs one instance; answers the host-normalised value of a parameter.
double runInstance(const PluginModule& module, ParamID id) {
    IPtr<IComponent> component = module.create<IComponent>(module.classes().at(0).info.cid);
    EXPECT_TRUE(component);
    if (!component) return -1;
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    FUnknownPtr<IAudioProcessor> processor(component);
    FUnknownPtr<IEditController> controller(component);
    ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
    EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
    component->setActive(true);
    processor->setProcessing(true);
    testhost::ProcessDataBuilder buffers({2}, {2}, 64);
    buffers.inputEvents().addNoteOn(3, 0, 60, 0.8f);
    processor->process(buffers.data(64));
    buffers.clearEventsAndChanges();
    buffers.inputEvents().addNoteOff(5, 0, 60);
    processor->process(buffers.data(64));
    // The state goes out and comes back.
    IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
    EXPECT_EQ(component->getState(stream), kResultOk);
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(component->setState(stream), kResultOk);
    const double value = controller ? controller->getParamNormalized(id) : -1;
    processor->setProcessing(false);
    component->setActive(false);
    component->terminate();
    return value;
}

TEST(ClientBundle, FiftyLoadAndUnloadCyclesWithALiveInstance) {
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        PluginModule client;
        ASSERT_TRUE(client.load(SORVANE_CLIENT_BUNDLE)) << client.error();
        // Every third cycle only reads the class: what the module loads at
        // start must go away with it too.
        if (cycle % 3 == 2)
            EXPECT_EQ(client.classes().size(), 1u);
        else
            EXPECT_DOUBLE_EQ(runInstance(client, kSysexModeId), 0.0);
        client.unload();
    }
}

TEST(ClientBundle, ACopyReadsDefaultFromItsOwnResources) {
    ASSERT_TRUE(std::getenv("HOME"));
    const std::string home = std::getenv("HOME");
    // A first start: the instance reads its bank before it writes "Path",
    // which other tests of this program may have written already.
    const fs::path fresh = fs::path(home) / "first-start";
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* var : kVars) {
        const char* value = std::getenv(var);
        saved.emplace_back(var, value ? value : "");
        const std::string inside = var == std::string("HOME") ? fresh.string() : (fresh / var).string();
        ASSERT_EQ(::setenv(var, inside.c_str(), 1), 0);
    }
    const fs::path copy = fs::path(home) / "elsewhere" / "Sorvane MIDI Client.vst3";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy(SORVANE_CLIENT_BUNDLE, copy, fs::copy_options::recursive);
    fs::create_directories(copy / "Contents" / "Resources");
    {
        // A bank saved with "Scale/Oct" and single-note limit 64.
        std::ofstream bank(copy / "Contents" / "Resources" / "Default");
        bank << "{\"presets\": [{\"parameters\": {\"kSysexMode\": 0.75, \"kSingleLimit\": 0.5}, \"name\": \"None\"}],"
                " \"ab\": [], \"versionNumber\": 110}";
    }
    {
        PluginModule moved;
        ASSERT_TRUE(moved.load(copy.string())) << moved.error();
        EXPECT_NEAR(runInstance(moved, kSysexModeId), 0.75, 1e-6);
        // From then on "Path" names the product's folder, and its bank counts.
        const fs::path product = fresh / "XDG_DOCUMENTS_DIR" / "QuexSound" / "Sorvane MIDI Client";
        fs::create_directories(product);
        std::ofstream(product / "Default")
            << "{\"presets\": [{\"parameters\": {\"kSingleLimit\": 0.5}, \"name\": \"None\"}],"
               " \"ab\": [], \"versionNumber\": 110}";
        EXPECT_NEAR(runInstance(moved, kSingleLimitId), 0.5, 1e-6);
        EXPECT_DOUBLE_EQ(runInstance(moved, kSysexModeId), 0.0);
        moved.unload();
    }
    // The built bundle reads the product's bank too.
    PluginModule original;
    ASSERT_TRUE(original.load(SORVANE_CLIENT_BUNDLE)) << original.error();
    EXPECT_DOUBLE_EQ(runInstance(original, kSysexModeId), 0.0);
    original.unload();
    fs::remove_all(copy.parent_path());
    for (const auto& [var, value] : saved) ::setenv(var.c_str(), value.c_str(), 1);
}

} // namespace
