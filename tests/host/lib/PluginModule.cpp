/*
 * Keeps at most one shared library open and reads class data through its factory. load() first
 * drops whatever was loaded, resolves a bundle folder to its library, opens it, runs the entry
 * function and takes the factory that classes() then queries. The handle marks the loaded state:
 * symbol() and unload() do nothing without it, and a failed load() leaves it null.
 */
#include "tests/host/lib/PluginModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>

using namespace Steinberg;

namespace testhost {

std::string ClassInfo::cidText() const {
    std::string text;
    char buf[4];
    for (int i = 0; i < 16; ++i) {
        // The cast stops sign extension: as a signed char, byte 0xE6 would widen to FFFFFFE6 and
        // be cut to "FFF" by the buffer.
        std::snprintf(buf, sizeof buf, "%02X", unsigned(static_cast<unsigned char>(info.cid[i])));
        text += buf;
    }
    return text;
}

PluginModule::~PluginModule() { unload(); }

std::string PluginModule::bundleLibrary(const std::string& bundle) {
    std::filesystem::path p(bundle);
    // A trailing slash leaves filename() empty: "a/X.vst3/" becomes "a/X.vst3" here, so stem()
    // yields "X".
    if (p.filename().empty()) p = p.parent_path();
    return (p / "Contents" / "x86_64-linux" / (p.stem().string() + ".so")).string();
}

bool PluginModule::load(const std::string& path, bool global) {
    unload();
    lastError.clear();
    soPath = std::filesystem::is_directory(path) ? bundleLibrary(path) : path;
    handle = dlopen(soPath.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!handle) {
        const char* e = dlerror();
        lastError = e ? e : "dlopen failed";
        return false;
    }
    using EntryFn = bool (*)(void*);
    using FactoryFn = IPluginFactory* (PLUGIN_API*)();
    auto entry = reinterpret_cast<EntryFn>(symbol("ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFn>(symbol("GetPluginFactory"));
    // Checked before the entry function runs, so these failures can close the library without
    // calling ModuleExit.
    if (!entry || !symbol("ModuleExit") || !getFactory) {
        lastError = "module lacks ModuleEntry, ModuleExit or GetPluginFactory";
        dlclose(handle);
        handle = nullptr;
        return false;
    }
    if (!entry(handle)) {
        lastError = "ModuleEntry failed";
        dlclose(handle);
        handle = nullptr;
        return false;
    }
    pluginFactory = owned(getFactory());
    if (!pluginFactory) {
        lastError = "GetPluginFactory returned null";
        // ModuleEntry has succeeded by now, so unload() must pair it with ModuleExit; lastError
        // survives that call.
        unload();
        return false;
    }
    return true;
}

void PluginModule::unload() {
    if (!handle) return;
    // The factory's code lives in the library, so its reference must go before ModuleExit and
    // dlclose.
    pluginFactory = nullptr;
    using ExitFn = bool (*)();
    if (auto exitFn = reinterpret_cast<ExitFn>(symbol("ModuleExit"))) exitFn();
    dlclose(handle);
    handle = nullptr;
}

void* PluginModule::symbol(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

std::vector<ClassInfo> PluginModule::classes() const {
    std::vector<ClassInfo> result;
    if (!pluginFactory) return result;
    FUnknownPtr<IPluginFactory2> f2(pluginFactory.get());
    FUnknownPtr<IPluginFactory3> f3(pluginFactory.get());
    const int32 n = pluginFactory->countClasses();
    for (int32 i = 0; i < n; ++i) {
        ClassInfo c;
        if (f2) {
            // A failing index is skipped, so positions in the result can differ from factory
            // indices.
            if (f2->getClassInfo2(i, &c.info) != kResultOk) continue;
        } else {
            PClassInfo basic;
            if (pluginFactory->getClassInfo(i, &basic) != kResultOk) continue;
            c.info = PClassInfo2(basic.cid, basic.cardinality, basic.category, basic.name, 0, "", "", "", "");
        }
        if (f3) c.hasUnicode = f3->getClassInfoUnicode(i, &c.unicode) == kResultOk;
        result.push_back(c);
    }
    return result;
}

} // namespace testhost
