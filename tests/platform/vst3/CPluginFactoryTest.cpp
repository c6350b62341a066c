/*
 * Tests the factory through which a VST3 host lists the plug-in classes and creates instances.
 * Counted stands in for a plug-in object and keeps both its own reference count and a total of
 * living objects, so a leaked or doubly released reference becomes visible. The fixture holds one
 * reference to a fresh factory, and its TearDown gives that up and then expects no Counted left.
 * The tests cover creation, failing creators, class information, the host context, interface
 * queries and the global factory pointer.
 */
#include "platform/vst3/CPluginFactory.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

using namespace Steinberg;

namespace {

// An object that counts how many of it are alive and offers IComponent only.
struct Counted : public FUnknown {
    // Shared by the objects of this type and set to 0 in SetUp, so one test's leak does not spoil
    // the count of the next.
    static inline int alive = 0;
    Counted() { ++alive; }
    virtual ~Counted() { --alive; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        // The same pointer is handed out for both ids, although the type has no IComponent
        // methods; callers here use it as FUnknown.
        if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid)) {
            addRef();
            *obj = this;
            return kResultOk;
        }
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
    // A new object starts with one reference, which belongs to whoever created it.
    int refs = 1;
};

FUnknown* createCounted(void*) { return new Counted; }
FUnknown* createNothing(void*) { return nullptr; }
FUnknown* createThrowing(void*) { throw std::runtime_error("constructor failed"); }

const TUID kCid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Differs from kCid in the last byte alone, so a comparison that stopped early would take it for
// the same class.
const TUID kOtherCid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        Counted::alive = 0;
        factory = new CPluginFactory(PFactoryInfo("QuexSound", "", "", PFactoryInfo::kUnicode));
    }
    void TearDown() override {
        // The pointer is null when a test has already given up the factory itself. The count is
        // checked afterwards, so references the factory held are gone by then.
        if (factory) factory->release();
        EXPECT_EQ(Counted::alive, 0);
    }
    void registerWith(CPluginFactory::CreateFunction create) {
        PClassInfo2 info(kCid, PClassInfo::kManyInstances, "Audio Module Class", "Name", 0, "Instrument", "", "1.10",
                         "VST 3.6.9");
        ASSERT_TRUE(factory->registerClass(&info, create));
    }
    CPluginFactory* factory = nullptr;
};

TEST_F(FactoryTest, CreateInstanceMatchesClassAndInterface) {
    registerWith(createCounted);
    struct Case {
        const char* label;
        const TUID* cid;
        const FUID* iid;
        tresult result;
        bool object;
    };
    const Case cases[] = {
        {"match", &kCid, &Vst::IComponent::iid, kResultOk, true},
        {"wrong class", &kOtherCid, &Vst::IComponent::iid, kNoInterface, false},
        {"interface not offered", &kCid, &Vst::IAudioProcessor::iid, kNoInterface, false},
    };
    for (const auto& c : cases) {
        // A non-null start value shows that a failed call really sets the pointer to null.
        void* obj = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->createInstance(*c.cid, c.iid->toTUID(), &obj), c.result) << c.label;
        EXPECT_EQ(obj != nullptr, c.object) << c.label;
        if (obj) {
            auto* u = static_cast<FUnknown*>(obj);
            // The object starts at 1 and its queryInterface makes that 2, so the factory has to
            // drop the creator's reference for this release to reach 0.
            EXPECT_EQ(u->release(), 0u) << c.label << ": one reference held";
        }
        // For the interface that is not offered the creator has already run, so the factory must
        // also destroy the object it cannot hand out.
        EXPECT_EQ(Counted::alive, 0) << c.label;
    }
}

TEST_F(FactoryTest, FailingCreatorsReportNoInstance) {
    for (auto create : {createNothing, createThrowing}) {
        // Both rounds register the same class id, so the first creator has to go or it could
        // answer in place of the second.
        factory->removeAllClasses();
        registerWith(create);
        void* obj = reinterpret_cast<void*>(1);
        // An exception must not cross into the host, which calls through a binary interface; it
        // gives the same result as a creator returning null.
        EXPECT_EQ(factory->createInstance(kCid, Vst::IComponent::iid, &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
    }
    EXPECT_EQ(factory->createInstance(kCid, Vst::IComponent::iid, nullptr), kInvalidArgument);
}

TEST_F(FactoryTest, ClassInfoInEveryFormAndOutOfRange) {
    registerWith(createCounted);
    ASSERT_EQ(factory->countClasses(), 1);
    PClassInfo basic;
    PClassInfo2 info2;
    PClassInfoW wide;
    ASSERT_EQ(factory->getClassInfo(0, &basic), kResultOk);
    ASSERT_EQ(factory->getClassInfo2(0, &info2), kResultOk);
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    // A class id is 16 raw bytes without a terminator, so it is compared by length and not as
    // text.
    EXPECT_EQ(std::memcmp(basic.cid, kCid, 16), 0);
    EXPECT_STREQ(basic.name, "Name");
    EXPECT_STREQ(info2.subCategories, "Instrument");
    EXPECT_STREQ(info2.sdkVersion, "VST 3.6.9");
    EXPECT_EQ(std::u16string(wide.version), u"1.10");
    EXPECT_EQ(std::u16string(wide.name), u"Name");
    // With one class registered, index 1 is the first one past the end and -1 the first one before
    // the start.
    for (int32 index : {-1, 1}) {
        EXPECT_EQ(factory->getClassInfo(index, &basic), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &wide), kInvalidArgument);
    }
    EXPECT_TRUE(factory->isClassRegistered(FUID::fromTUID(kCid)));
    EXPECT_FALSE(factory->isClassRegistered(FUID::fromTUID(kOtherCid)));
}

TEST_F(FactoryTest, HoldsTheHostContextUntilReplacedOrDestroyed) {
    auto* first = new Counted;
    auto* second = new Counted;
    EXPECT_EQ(factory->setHostContext(first), kResultOk);
    // The test's own reference and the factory's make 2. Setting another context drops the first
    // back to 1 and raises the second to 2.
    EXPECT_EQ(first->refs, 2);
    factory->setHostContext(second);
    EXPECT_EQ(first->refs, 1);
    EXPECT_EQ(second->refs, 2);
    factory->release();
    // TearDown would otherwise release the destroyed factory a second time.
    factory = nullptr;
    EXPECT_EQ(second->refs, 1);
    first->release();
    second->release();
}

TEST_F(FactoryTest, AnswersItsThreeFactoryInterfaces) {
    for (const FUID* iid : {&FUnknown::iid, &IPluginFactory::iid, &IPluginFactory2::iid, &IPluginFactory3::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(factory->queryInterface(iid->toTUID(), &obj), kResultOk);
        // A void pointer keeps no type, so the address has to be that of the IPluginFactory3 part
        // for the cast to be valid, whichever id was asked for.
        EXPECT_EQ(static_cast<IPluginFactory3*>(obj), static_cast<IPluginFactory3*>(factory));
        // Gives back the reference a successful query adds; otherwise the factory would outlive
        // the release in TearDown.
        factory->release();
    }
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->queryInterface(Vst::IComponent::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST(PluginFactoryGlobal, ClearedWhenTheLastReferenceGoes) {
    auto* f = new CPluginFactory(PFactoryInfo());
    // The global is assigned as a plain pointer and adds no reference. The count goes from 1 to 2
    // with addRef, then to 1 and 0, and the pointer is cleared at 0, not at the first release.
    gPluginFactory = f;
    f->addRef();
    EXPECT_EQ(f->release(), 1u);
    EXPECT_EQ(gPluginFactory, f);
    EXPECT_EQ(f->release(), 0u);
    EXPECT_EQ(gPluginFactory, nullptr);
}

} // namespace
