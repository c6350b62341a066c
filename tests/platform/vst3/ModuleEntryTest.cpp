// The entry points as one module holds them, with constants of this test.
#include "platform/vst3/CPluginFactory.h"
#include "platform/vst3/Module.h"
#include "platform/vst3/ModuleThreads.h"
#include "platform/vst3/PluginConstants.h"
#include "platform/vst3/PluginInstance.h"
#include "platform/vst3/SingleComponentEffect.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

using namespace Steinberg;

extern "C" {
IPluginFactory* PLUGIN_API GetPluginFactory();
bool ModuleEntry(void*);
bool ModuleExit();
bool InitDll();
bool ExitDll();
}

namespace sorvane {
const PluginConstants kPluginConstants = {"Probe", "Abcd", "2.5", "Fx|Delay"};
}

namespace {

enum class Make { Effect, Nothing, Throw, NoProcessor };
// Selects what createPluginInstance does. That function takes no arguments, so the choice travels
// through this variable, and a test that changes it puts Effect back at the end.
Make make = Make::Effect;
// Destructor count shared by Effect and Plain; reset before each case.
int destroyed = 0;

struct Effect : Vst::SingleComponentEffect {
    ~Effect() override { ++destroyed; }
};

// An object that refuses every interface query, so the factory gets something real that is no
// audio processor.
struct Plain : FUnknown {
    virtual ~Plain() { ++destroyed; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return uint32(++refs); }
    uint32 PLUGIN_API release() override {
        if (--refs == 0) {
            delete this;
            return 0;
        }
        return uint32(refs);
    }
    // Starts at 1: the creator hands its own reference over, and the object dies only if the
    // receiver releases it.
    int refs = 1;
};

} // namespace

FUnknown* sorvane::createPluginInstance() {
    switch (make) {
    // Effect reaches FUnknown through several interfaces, so the cast names one path to it.
    case Make::Effect: return static_cast<Vst::IAudioProcessor*>(new Effect);
    case Make::Nothing: return nullptr;
    case Make::Throw: throw std::bad_alloc();
    case Make::NoProcessor: return new Plain;
    }
    return nullptr;
}

namespace {

TEST(ModuleEntry, DoesInitDllsWorkAndOnlyTheLastExitJoinsThreads) {
    // The load hook already knows the folder of the file holding the code.
    const std::filesystem::path folder = sorvane::Module::folder();
    EXPECT_TRUE(folder.is_absolute()) << folder;
    std::error_code ec;
    // Compares file identity, not spelling, so two different paths to one folder pass. With the
    // error code argument a failure gives false instead of an exception.
    EXPECT_TRUE(std::filesystem::equivalent(folder, std::filesystem::canonical("/proc/self/exe").parent_path(), ec))
        << folder;
    // Expects a process in which ModuleEntry has not run yet.
    EXPECT_FALSE(sorvane::Module::hostCalledInitDll());
    EXPECT_EQ(sorvane::Module::guiInstanceHandle(), nullptr);

    int token;
    ASSERT_TRUE(ModuleEntry(&token));
    EXPECT_TRUE(sorvane::Module::hostCalledInitDll());
    EXPECT_EQ(sorvane::Module::guiInstanceHandle(), &token);
    EXPECT_EQ(sorvane::Module::handle(), &token);

    std::atomic<bool> stop{false}, ended{false};
    sorvane::ModuleThreads::spawn([&] {
        while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Lingers after the stop flag is seen, so that ended can be true after ModuleExit only if
        // the exit waited for the thread itself and not merely for the joiner.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ended.store(true);
    });
    // The joiner just asks the thread to stop; waiting for a spawned thread is left to
    // ModuleThreads.
    sorvane::ModuleThreads::addJoiner([&] { stop.store(true); });

    // Entries are counted: two entries, so the first exit leaves one open and the threads running,
    // and the second exit joins them.
    ASSERT_TRUE(ModuleEntry(&token)); // loaded a second time
    EXPECT_TRUE(ModuleExit());
    EXPECT_FALSE(stop.load()) << "threads stay while the module is still in use";
    EXPECT_EQ(sorvane::ModuleThreads::runningCount(), 1u);

    EXPECT_TRUE(ModuleExit());
    EXPECT_TRUE(ended.load()) << "the last ModuleExit returns after every thread ended";
    EXPECT_FALSE(ModuleExit()) << "no ModuleEntry left to match";

    EXPECT_TRUE(InitDll());
    EXPECT_TRUE(ExitDll());
}

TEST(ModuleEntry, FactoryIsBuiltOnceFromTheModuleConstants) {
    IPluginFactory* f = GetPluginFactory();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(GetPluginFactory(), f);
    // Two calls returned the same object with two references, so one release leaves 1.
    EXPECT_EQ(f->release(), 1u);

    PClassInfo2 info;
    ASSERT_EQ(f->countClasses(), 1);
    // The smart pointer adds a reference and drops it at the end of the statement, so the count is
    // still 1 before the last release below.
    ASSERT_EQ(FUnknownPtr<IPluginFactory2>(f)->getClassInfo2(0, &info), kResultOk);
    const TUID expected = {0x56, 0x53, 0x45, 0x41, 0x62, 0x63, 0x64, 0x50, 0x72, 0x6F, 0x62, 0x65, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(info.cid, expected, 16), 0);
    EXPECT_STREQ(info.name, "Probe");
    EXPECT_STREQ(info.version, "2.5");
    EXPECT_STREQ(info.subCategories, "Fx|Delay");

    // The last release ends the factory; the next call builds a new one.
    EXPECT_EQ(f->release(), 0u);
    EXPECT_EQ(gPluginFactory, nullptr);
    IPluginFactory* again = GetPluginFactory();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->countClasses(), 1);
    again->release();
}

TEST(ModuleEntry, InstanceCreatorHandsOutTheAudioProcessorOrNothing) {
    IPluginFactory* f = GetPluginFactory();
    PClassInfo info;
    ASSERT_EQ(f->getClassInfo(0, &info), kResultOk);
    struct Case {
        Make make;
        tresult result;
    };
    // A creator that throws must look to the host like one that returns null: the exception may
    // not leave createInstance.
    for (const Case c : {Case{Make::Effect, kResultOk}, Case{Make::Nothing, kNoInterface},
                         Case{Make::Throw, kNoInterface}, Case{Make::NoProcessor, kNoInterface}}) {
        make = c.make;
        destroyed = 0;
        void* obj = nullptr;
        EXPECT_EQ(f->createInstance(info.cid, Vst::IComponent::iid, &obj), c.result) << int(c.make);
        if (obj) {
            EXPECT_EQ(static_cast<Vst::IComponent*>(obj)->release(), 0u) << "one reference held";
        }
        // Effect dies at the release above, and Plain is destroyed inside the failed
        // createInstance. The two remaining cases create no object, hence 0.
        EXPECT_EQ(destroyed, c.make == Make::Nothing || c.make == Make::Throw ? 0 : 1) << int(c.make);
    }
    make = Make::Effect;
    f->release();
}

} // namespace
