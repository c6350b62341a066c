// The real tuning-source bundle created and destroyed over and over with a
// state loaded and its edit log busy: every cycle ends cleanly (run it under
// AddressSanitizer too) and nothing is published after deregistration.
#include "libsorvane/loader/SorvaneLoader.h"
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;

namespace {

std::string cycleState(int cycle) {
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
    std::memcpy(cid, zirade.classes().at(0).info.cid, sizeof(TUID));
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        {
            IPtr<IComponent> component = zirade.create<IComponent>(cid);
            ASSERT_TRUE(component);
            ASSERT_EQ(component->initialize(nullptr), kResultOk);
            FUnknownPtr<IAudioProcessor> processor(component);
            ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
            ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
            component->setActive(true);
            for (int load = 0; load < 3; ++load) {
                const std::string state = cycleState(cycle);
                IPtr<testhost::MemoryStream> stream = owned(new testhost::MemoryStream);
                int32 written = 0;
                stream->write(const_cast<char*>(state.data()), static_cast<int32>(state.size()), &written);
                stream->seek(0, IBStream::kIBSeekSet, nullptr);
                EXPECT_EQ(component->setState(stream), kResultOk);
                testhost::ProcessDataBuilder buffers({}, {2}, 64);
                processor->process(buffers.data(64));
            }
            EXPECT_TRUE(hasMaster());
            component->setActive(false);
            component->terminate();
        }
        // Destroyed: deregistered, and no queued update publishes afterwards.
        EXPECT_FALSE(hasMaster());
        std::this_thread::sleep_for(std::chrono::milliseconds(cycle % 10 == 0 ? 30 : 2));
        EXPECT_FALSE(hasMaster());
        EXPECT_STRNE(scaleName(), ("cycle" + std::to_string(cycle)).c_str());
        EXPECT_NEAR(table()[69], 440.0, 1e-9);
    }
}

} // namespace
