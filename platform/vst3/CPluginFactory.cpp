/*
 * Keeps a module's classes in one list in wide-character form and answers the host's queries from
 * it, narrowing the text for the two older description forms. Registration appends, so a class's
 * index is its registration order. The host reads descriptions by index, then passes a class id to
 * createInstance, which runs the registered function and asks the new object for the wanted
 * interface. The list has no lock, so registering or clearing must not overlap with queries.
 */
#include "platform/vst3/CPluginFactory.h"

#include "pluginterfaces/base/funknown.h"

#include <atomic>
#include <cstring>

namespace Steinberg {

// Holds no reference: the destructor of the factory it names clears it, so a later
// GetPluginFactory builds a fresh one.
IPluginFactory* gPluginFactory = nullptr;

namespace {

// Stops at N - 1 characters to leave room for the terminator, so "abcdef" goes into an array of 4
// as "abc". A code unit from 128 up becomes '?', and a surrogate pair therefore gives two.
template <size_t N>
void copyAscii(char8 (&dst)[N], const char16* src) {
    size_t i = 0;
    for (; i + 1 < N && src[i]; ++i) dst[i] = src[i] < 128 ? static_cast<char8>(src[i]) : '?';
    dst[i] = 0;
}

// The cast to unsigned char keeps byte 0xE9 as 0x00E9 where char is signed; without it the sign
// would spread to 0xFFE9. Each byte becomes one unit, so UTF-8 sequences are not decoded.
template <size_t N>
void copyWide(char16 (&dst)[N], const char8* src) {
    size_t i = 0;
    for (; i + 1 < N && src[i]; ++i) dst[i] = static_cast<unsigned char>(src[i]);
    dst[i] = 0;
}

template <size_t N>
void copyText(char8 (&dst)[N], const char8* src) {
    size_t i = 0;
    for (; i + 1 < N && src[i]; ++i) dst[i] = src[i];
    dst[i] = 0;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info) {}

CPluginFactory::~CPluginFactory() {
    if (gPluginFactory == this) gPluginFactory = nullptr;
    if (host) host->release();
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction create, void* context) {
    if (!info || !create) return false;
    PClassInfo2 info2(info->cid, info->cardinality, info->category, info->name, 0, "", "", "", "");
    return registerClass(&info2, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context) {
    if (!info || !create) return false;
    ClassEntry e{};
    std::memcpy(e.info.cid, info->cid, sizeof(TUID));
    e.info.cardinality = info->cardinality;
    copyText(e.info.category, info->category);
    copyWide(e.info.name, info->name);
    e.info.classFlags = info->classFlags;
    copyText(e.info.subCategories, info->subCategories);
    copyWide(e.info.vendor, info->vendor);
    copyWide(e.info.version, info->version);
    copyWide(e.info.sdkVersion, info->sdkVersion);
    e.create = create;
    e.context = context;
    classes.push_back(e);
    return true;
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction create, void* context) {
    if (!info || !create) return false;
    classes.push_back(ClassEntry{*info, create, context});
    return true;
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const {
    for (const auto& c : classes)
        if (FUnknownPrivate::iidEqual(c.info.cid, cid.toTUID())) return true;
    return false;
}

void CPluginFactory::removeAllClasses() { classes.clear(); }

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) || FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid)) {
        // One pointer serves all four ids because the factory interfaces form a single inheritance
        // chain. The caller owns the reference added here.
        addRef();
        *obj = static_cast<IPluginFactory3*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API CPluginFactory::addRef() {
    return ++std::atomic_ref<int32>(refCount);
}

uint32 PLUGIN_API CPluginFactory::release() {
    // The result of this thread's own decrement decides: rereading refCount could see another
    // thread's change, or memory already freed.
    const int32 left = --std::atomic_ref<int32>(refCount);
    if (left == 0) {
        delete this;
        return 0;
    }
    return left;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info) {
    if (!info) return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

const CPluginFactory::ClassEntry* CPluginFactory::entry(int32 index) const {
    // Tests the sign before the cast, which would turn -1 into a huge index. The returned pointer
    // stays valid until classes is next changed.
    if (index < 0 || index >= static_cast<int32>(classes.size())) return nullptr;
    return &classes[static_cast<size_t>(index)];
}

// The members PClassInfo and PClassInfo2 share, from the stored wide form.
template <typename Info>
static void copyBaseInfo(Info* info, const PClassInfoW& from) {
    // A class id is 16 raw bytes that may include zeros, so it cannot go through copyText.
    std::memcpy(info->cid, from.cid, sizeof(TUID));
    info->cardinality = from.cardinality;
    copyText(info->category, from.category);
    copyAscii(info->name, from.name);
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info) {
    const ClassEntry* e = entry(index);
    if (!info) return kInvalidArgument;
    if (!e) return kInvalidArgument;
    *info = PClassInfo();
    copyBaseInfo(info, e->info);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
    const ClassEntry* e = entry(index);
    if (!info) return kInvalidArgument;
    if (!e) return kInvalidArgument;
    *info = PClassInfo2();
    copyBaseInfo(info, e->info);
    info->classFlags = e->info.classFlags;
    copyText(info->subCategories, e->info.subCategories);
    copyAscii(info->vendor, e->info.vendor);
    copyAscii(info->version, e->info.version);
    copyAscii(info->sdkVersion, e->info.sdkVersion);
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
    const ClassEntry* e = entry(index);
    if (!info) return kInvalidArgument;
    if (!e) return kInvalidArgument;
    std::memcpy(info, &e->info, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString iid, void** obj) {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid) return kInvalidArgument;
    for (const auto& c : classes) {
        // cid is typed as a string but is compared as 16 raw bytes. When two entries share an id,
        // the first registered one is used.
        if (!FUnknownPrivate::iidEqual(c.info.cid, cid)) continue;
        FUnknown* instance = nullptr;
        try {
            instance = c.create(c.context);
        } catch (...) {
            // A failing constructor must not unwind into the host.
            instance = nullptr;
        }
        if (!instance) return kNoInterface;
        const tresult result = instance->queryInterface(iid, obj);
        // A successful queryInterface took its own reference, so this drops the one that came from
        // create. After a failed query it gives up the factory's hold on the unwanted object.
        instance->release();
        if (result != kResultOk) {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* context) {
    // Adding before releasing keeps the object alive when the host passes the same context again.
    // Null just clears the stored one.
    if (context) context->addRef();
    if (host) host->release();
    host = context;
    return kResultOk;
}

} // namespace Steinberg
