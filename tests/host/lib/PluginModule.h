// Loads a VST3 module the way a Linux host does: dlopen (RTLD_LOCAL),
// ModuleEntry, GetPluginFactory; and unloads it: factory released,
// ModuleExit, dlclose.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"

#include <string>
#include <vector>

namespace testhost {

struct ClassInfo {
    Steinberg::PClassInfo2 info;      // ASCII form
    Steinberg::PClassInfoW unicode{}; // when the factory has IPluginFactory3
    bool hasUnicode = false;
    std::string cidText() const;      // 32 upper-case hex digits, byte order
};

class PluginModule {
public:
    PluginModule() = default;
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    // A bundle folder (NAME.vst3) or the .so itself. False with error() set.
    // `global` loads with RTLD_GLOBAL, as some hosts do.
    bool load(const std::string& path, bool global = false);
    void unload();
    bool loaded() const { return handle != nullptr; }
    const std::string& error() const { return lastError; }
    const std::string& libraryPath() const { return soPath; }

    void* dlHandle() const { return handle; }
    // Looks up an exported symbol; null when the module does not export it.
    void* symbol(const char* name) const;

    Steinberg::IPluginFactory* factory() const { return pluginFactory.get(); }
    std::vector<ClassInfo> classes() const;

    // Creates an instance of class `cid` and asks for interface T.
    template <class T>
    Steinberg::IPtr<T> create(const Steinberg::TUID cid) const {
        void* obj = nullptr;
        if (!pluginFactory || pluginFactory->createInstance(cid, T::iid, &obj) != Steinberg::kResultOk || !obj)
            return nullptr;
        return Steinberg::owned(static_cast<T*>(obj));
    }

    // The .so inside a bundle: NAME.vst3/Contents/x86_64-linux/NAME.so.
    static std::string bundleLibrary(const std::string& bundle);

private:
    void* handle = nullptr;
    std::string soPath;
    std::string lastError;
    Steinberg::IPtr<Steinberg::IPluginFactory> pluginFactory;
};

} // namespace testhost
