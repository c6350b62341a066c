// Class factory of a VST3 module: describes its registered classes and creates
// their instances.
#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <vector>

namespace Steinberg {

// Has to be created with new, because release() deletes the object when the count reaches zero.
class CPluginFactory : public IPluginFactory3 {
public:
    using CreateFunction = FUnknown* (*)(void* context);

    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    // The three overloads return false on a null info or create and otherwise append, without
    // looking for a duplicate id. context is handed back to create unchanged, so what it points to
    // must last as long as create needs it.
    bool registerClass(const PClassInfo* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, CreateFunction create, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, CreateFunction create, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;
    void removeAllClasses();

    // FUnknown
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override;
    uint32 PLUGIN_API release() override;

    // IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override;
    int32 PLUGIN_API countClasses() override;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override;

    // IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override;

    // IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override;
    tresult PLUGIN_API setHostContext(FUnknown* context) override;

    // Borrowed: no reference is added, so the factory vouches for the pointer only until the next
    // setHostContext or its own end.
    FUnknown* hostContext() const { return host; }

private:
    // Keeps the wide form because the two narrower ones can be derived from it.
    struct ClassEntry {
        PClassInfoW info;
        CreateFunction create;
        void* context;
    };

    const ClassEntry* entry(int32 index) const;

    // Starts at 1, the reference of whoever created the factory.
    int32 refCount = 1;
    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
    // Holds one counted reference, released on replacement or destruction.
    FUnknown* host = nullptr;
};

// The module's factory, or null before the first GetPluginFactory and after
// the last reference is released.
extern IPluginFactory* gPluginFactory;

} // namespace Steinberg
