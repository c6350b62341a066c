// Loads and unloads a module 50 times with an instance whose edit-log worker
// runs: no thread of the module outlives the unload.
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

size_t threadCount() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(ModuleUnload, FiftyLoadsLeaveNoThreadRunning) {
    const size_t baseline = threadCount();
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        testhost::PluginModule module;
        ASSERT_TRUE(module.load(EDL_TEST_MODULE)) << module.error();
        auto component = module.create<IComponent>(module.classes().at(0).info.cid);
        ASSERT_TRUE(component);
        auto* app = new testhost::TestHostApplication("Test Host");
        ASSERT_EQ(component->initialize(app), kResultOk);
        EXPECT_GT(threadCount(), baseline);  // the worker runs
        if (round % 2 == 0) {
            // The host ends the instance before unloading.
            component->terminate();
            component = nullptr;
        } else {
            // The host unloads with the instance still alive: the module stops its worker.
            component.take();
        }
        app->release();
        module.unload();
        EXPECT_EQ(threadCount(), baseline);
    }
}

}  // namespace
