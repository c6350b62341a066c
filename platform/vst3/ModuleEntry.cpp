// The five exported entry points of a plug-in module and its class factory.
#include "platform/vst3/CPluginFactory.h"
#include "platform/vst3/Module.h"
#include "platform/vst3/ModuleThreads.h"
#include "platform/vst3/PluginClassId.h"
#include "platform/vst3/PluginConstants.h"
#include "platform/vst3/PluginInstance.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <atomic>
#include <cstring>

#define SORVANE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;

namespace {

// Hosts may load the module more than once; only the last ModuleExit ends
// the module's threads.
std::atomic<int> entryCount{0};

FUnknown* createInstance(void*) {
    FUnknown* instance = sorvane::createPluginInstance();
    if (!instance) return nullptr;
    // Hand out the audio processor interface, one reference held.
    void* processor = nullptr;
    if (instance->queryInterface(Vst::IAudioProcessor::iid, &processor) != kResultOk || !processor) {
        instance->release();
        return nullptr;
    }
    instance->release();
    return static_cast<Vst::IAudioProcessor*>(processor);
}

const PFactoryInfo& factoryInfo() {
    static const PFactoryInfo info("QuexSound", "", "", PFactoryInfo::kUnicode);
    return info;
}

const PClassInfo2& classInfo() {
    static const PClassInfo2 info = [] {
        char cid[16];
        sorvane::makePluginClassId(sorvane::kPluginConstants.uniqueId(), sorvane::kPluginConstants.name, cid);
        return PClassInfo2(reinterpret_cast<const TUID&>(cid), PClassInfo::kManyInstances, kVstAudioEffectClass,
                           sorvane::kPluginConstants.name, 0, sorvane::kPluginConstants.subCategories, "",
                           sorvane::kPluginConstants.version, "VST 3.6.9");
    }();
    return info;
}

} // namespace

SORVANE_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory() {
    if (!gPluginFactory) {
        auto* factory = new CPluginFactory(factoryInfo());
        factory->registerClass(&classInfo(), createInstance);
        gPluginFactory = factory;
        return factory;
    }
    gPluginFactory->addRef();
    return gPluginFactory;
}

// Linux hosts call ModuleEntry after loading and never InitDll, so it does
// InitDll's work as well.
SORVANE_EXPORT bool ModuleEntry(void* sharedLibraryHandle) {
    ++entryCount;
    sorvane::Module::setHandle(sharedLibraryHandle);
    sorvane::Module::setGuiInstanceHandle(sharedLibraryHandle);
    sorvane::Module::setHostCalledInitDll(true);
    sorvane::Module::recordFolderOf(reinterpret_cast<const void*>(&ModuleEntry));
    return true;
}

SORVANE_EXPORT bool ModuleExit() {
    int count = entryCount.load();
    do {
        if (count <= 0) return false;
    } while (!entryCount.compare_exchange_weak(count, count - 1));
    if (count == 1) sorvane::ModuleThreads::joinAll();
    return true;
}

SORVANE_EXPORT bool InitDll() {
    sorvane::Module::setGuiInstanceHandle(sorvane::Module::handle());
    sorvane::Module::setHostCalledInitDll(true);
    return true;
}

SORVANE_EXPORT bool ExitDll() { return true; }

namespace {
// Load hook: the module folder is known before the host calls anything.
__attribute__((constructor)) void recordModuleFolder() {
    sorvane::Module::recordFolderOf(reinterpret_cast<const void*>(&recordModuleFolder));
}
} // namespace
