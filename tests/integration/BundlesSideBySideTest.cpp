// Both product modules in one process: each keeps its own globals.
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;

// Threads still alive at exit hold dynamic TLS blocks of the bundles. The
// sanitizer runtime of GCC before 14 takes a block at 16 bytes past a page
// boundary for one with a glibc 2.19 header, reads a garbage range before it,
// and LeakSanitizer's tracer dies scanning that range after the test passed.
// Without the __tls_get_addr interception the leak check runs whole; the
// blocks themselves stay reachable through the threads' TLS vectors.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

constexpr const char* kZiradeId = "5653455871767A536F7276616E65205A";
constexpr const char* kClientId = "56534558717679536F7276616E65204D";

void expectOwnClass(const PluginModule& m, const char* name, const char* cid) {
    const auto classes = m.classes();
    ASSERT_EQ(classes.size(), 1u) << name;
    EXPECT_STREQ(classes[0].info.name, name);
    EXPECT_EQ(classes[0].cidText(), cid);
}

// Creates, initialises and processes one block; the instance must work. Both
// products are instruments: the MIDI client writes silence whatever its input,
// and the tuning source stays silent until its synthesizer plays.
void expectWorkingInstance(const PluginModule& m, float expected) {
    auto component = m.create<IComponent>(m.classes().at(0).info.cid);
    ASSERT_TRUE(component);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    FUnknownPtr<IAudioProcessor> processor(component);
    ProcessSetup setup{kRealtime, kSample32, 32, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    testhost::ProcessDataBuilder buffers({2}, {2}, 32);
    buffers.input(0, 0)[5] = 0.25f;
    ASSERT_EQ(processor->process(buffers.data(32)), kResultOk);
    EXPECT_FLOAT_EQ(buffers.output(0, 0)[5], expected);
    component->terminate();
}

// Each bundle ships the HTML manual its "Read manual..." opens.
TEST(BundlesSideBySide, EachBundleShipsItsManual) {
    const struct {
        const char* bundle;
        const char* manual;
    } bundles[] = {{SORVANE_ZIRADE_BUNDLE, "QuexSound_Sorvane_Zirade_Manual.html"},
                   {SORVANE_CLIENT_BUNDLE, "QuexSound_Sorvane_MIDI_Client_Manual.html"}};
    for (const auto& b : bundles) {
        const std::filesystem::path manual = std::filesystem::path(b.bundle) / "Contents/Resources" / b.manual;
        ASSERT_TRUE(std::filesystem::is_regular_file(manual)) << manual;
        std::ifstream in(manual);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("<h1>"), std::string::npos) << manual;
    }
}

TEST(BundlesSideBySide, EachModuleKeepsItsOwnFactoryAndClass) {
    // A module loaded second must not bind to the first one's globals, even
    // when the host loads the first with RTLD_GLOBAL.
    for (int run = 0; run < 4; ++run) {
        const bool ziradeFirst = run < 2;
        const bool global = run % 2 == 1;
        SCOPED_TRACE(std::string(ziradeFirst ? "tuning source first" : "MIDI client first") +
                     (global ? ", RTLD_GLOBAL" : ", RTLD_LOCAL"));
        PluginModule zirade, client;
        PluginModule& first = ziradeFirst ? zirade : client;
        PluginModule& second = ziradeFirst ? client : zirade;
        ASSERT_TRUE(first.load(ziradeFirst ? SORVANE_ZIRADE_BUNDLE : SORVANE_CLIENT_BUNDLE, global)) << first.error();
        ASSERT_TRUE(second.load(ziradeFirst ? SORVANE_CLIENT_BUNDLE : SORVANE_ZIRADE_BUNDLE)) << second.error();

        EXPECT_NE(zirade.dlHandle(), client.dlHandle());
        EXPECT_NE(zirade.symbol("GetPluginFactory"), client.symbol("GetPluginFactory"));
        EXPECT_NE(zirade.factory(), client.factory());
        expectOwnClass(zirade, "Sorvane Zirade", kZiradeId);
        expectOwnClass(client, "Sorvane MIDI Client", kClientId);
        expectWorkingInstance(zirade, 0.f);
        expectWorkingInstance(client, 0.f);

        // A class ID of one module is unknown to the other.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(client.factory()->createInstance(zirade.classes()[0].info.cid, IComponent::iid, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);

        // Unloading one leaves the other whole.
        first.unload();
        expectOwnClass(second, ziradeFirst ? "Sorvane MIDI Client" : "Sorvane Zirade",
                       ziradeFirst ? kClientId : kZiradeId);
        expectWorkingInstance(second, 0.f);
    }
}

} // namespace
