// Loads a product bundle through the test host, as a Linux host does.
#include "tests/host/lib/HostObjects.h"
#include "tests/host/lib/PluginModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <unistd.h>

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;
using testhost::PluginModule;

namespace {

// The table holds what a host should see of each bundle, and the ProductModule tests run once per
// row: SetUp loads the bundle, then the test reads its factory, creates its object or plays a
// block through it. The expected behaviour differs between rows just in whether a note makes
// sound. The remaining tests check the tools that the host tests rest on, namely loading and
// unloading a module, the run loop, the parameter queues and the host application. Objects are
// reference counted throughout, so the order in which pointers are dropped at the end of a test is
// part of the test.
struct ProductCase {
    // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
    // underscores, as GoogleTest requires.
    const char* label;
    const char* bundle;
    const char* name;
    // The 16 bytes of the class ID as 32 hex digits, in the form cidText() returns.
    const char* cid;
    bool plays;  // both are instruments: the tuning source's synthesizer plays, the MIDI client is silent
};

const ProductCase kProducts[] = {
    {"Zirade", SORVANE_ZIRADE_BUNDLE, "Sorvane Zirade", "5653455871767A536F7276616E65205A", true},
    {"MidiClient", SORVANE_CLIENT_BUNDLE, "Sorvane MIDI Client", "56534558717679536F7276616E65204D", false},
};

class ProductModule : public ::testing::TestWithParam<ProductCase> {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests use module without
    // checking it again.
    void SetUp() override { ASSERT_TRUE(module.load(GetParam().bundle)) << module.error(); }
    // A fixture member outlives the locals of the test body, so interface pointers held there are
    // released while the library is still loaded.
    PluginModule module;
};

// Keeps the low byte of each unit, so it is right for ASCII text alone. The string must end in a
// zero.
std::string ascii(const char16* s) {
    std::string out;
    for (; *s; ++s) out += char(*s);
    return out;
}

TEST_P(ProductModule, DescribesExactlyOneClass) {
    const auto classes = module.classes();
    ASSERT_EQ(classes.size(), 1u);
    const auto& c = classes[0];
    EXPECT_EQ(c.cidText(), GetParam().cid);
    EXPECT_STREQ(c.info.name, GetParam().name);
    EXPECT_STREQ(c.info.category, "Audio Module Class");
    EXPECT_STREQ(c.info.subCategories, "Instrument");
    EXPECT_STREQ(c.info.version, "1.10");
    EXPECT_STREQ(c.info.sdkVersion, "VST 3.6.9");
    EXPECT_STREQ(c.info.vendor, "");
    EXPECT_EQ(c.info.cardinality, PClassInfo::kManyInstances);
    EXPECT_EQ(c.info.classFlags, 0u);
    ASSERT_TRUE(c.hasUnicode);
    EXPECT_EQ(ascii(c.unicode.name), GetParam().name);
    // Compared as 16 raw bytes: a class ID may contain zeros, at which a string comparison would
    // stop.
    EXPECT_EQ(std::memcmp(c.unicode.cid, c.info.cid, sizeof(TUID)), 0);

    PFactoryInfo info;
    ASSERT_EQ(module.factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "QuexSound");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

TEST_P(ProductModule, GetPluginFactoryReturnsTheSameObjectWithOneMoreReference) {
    using FactoryFn = IPluginFactory* (PLUGIN_API*)();
    auto get = reinterpret_cast<FactoryFn>(module.symbol("GetPluginFactory"));
    ASSERT_NE(get, nullptr);
    IPluginFactory* a = get();
    // addRef() is called for the number it returns and undone at once. If the count is n after the
    // first get(), this reads n + 1. The second get() makes it n + 1 and the next reading n + 2,
    // hence the difference of one.
    const uint32 countA = a->addRef();
    a->release();
    IPluginFactory* b = get();
    const uint32 countB = b->addRef();
    b->release();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, module.factory());
    EXPECT_EQ(countB, countA + 1);
    // Gives back the two references that came from get(). The module keeps its own for factory().
    b->release();
    a->release();
}

TEST_P(ProductModule, CreatesOneObjectBehindEveryRole) {
    const auto cls = module.classes().at(0);
    auto processor = module.create<IAudioProcessor>(cls.info.cid);
    ASSERT_TRUE(processor);
    FUnknownPtr<IComponent> component(processor);
    FUnknownPtr<IEditController> controller(processor);
    ASSERT_TRUE(component);
    ASSERT_TRUE(controller);
    // Two interfaces belong to the same object when asking both for FUnknown gives the same
    // pointer. Comparing the interface pointers themselves would prove nothing, as they may point
    // at different bases.
    FUnknownPtr<FUnknown> u1(processor), u2(controller);
    EXPECT_EQ(u1.get(), u2.get());

    // Wrong class or interface: nothing is handed out.
    TUID other;
    std::memcpy(other, cls.info.cid, sizeof(TUID));
    // One changed bit is enough for an unknown class, since the factory holds a single one.
    other[15] ^= 1;
    // Starts as a value other than null, so the check below shows that createInstance() itself
    // cleared it on failure.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.factory()->createInstance(other, IAudioProcessor::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(module.factory()->createInstance(cls.info.cid, IPluginFactory::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_P(ProductModule, RunsAsAHostDrivesIt) {
    auto component = module.create<IComponent>(module.classes().at(0).info.cid);
    ASSERT_TRUE(component);
    // Starts with one reference that belongs to the test. It is released at the very end, after
    // the plug-in that was given this host is gone.
    auto* app = new testhost::TestHostApplication("Test Host");
    ASSERT_EQ(component->initialize(app), kResultOk);
    EXPECT_EQ(component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    BusInfo bus{};
    ASSERT_EQ(component->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
    EXPECT_EQ(bus.channelCount, 2);

    FUnknownPtr<IAudioProcessor> processor(component);
    ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    component->setActive(true);
    processor->setProcessing(true);

    testhost::ProcessDataBuilder buffers({2}, {2}, 64);
    // The inputs carry a ramp with opposite signs on the two channels. An input passed through
    // would break the silence of the one product and the equal channels of the other.
    for (int i = 0; i < 64; ++i) {
        buffers.input(0, 0)[i] = float(i) / 64.0f;
        buffers.input(0, 1)[i] = -float(i) / 64.0f;
    }
    buffers.inputEvents().addNoteOn(0, 0, 60, 0.8f);
    ASSERT_EQ(processor->process(buffers.data(64)), kResultOk);
    if (!GetParam().plays) {
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(buffers.output(0, 0)[i], 0.f);
            EXPECT_EQ(buffers.output(0, 1)[i], 0.f);
        }
    } else {
        // An instrument: its synthesizer plays the note, the same on both channels; inputs are not read.
        float peak = 0.f;
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(buffers.output(0, 0)[i], buffers.output(0, 1)[i]);
            EXPECT_LE(std::fabs(buffers.output(0, 0)[i]), 1.f);
            peak = std::max(peak, std::fabs(buffers.output(0, 0)[i]));
        }
        EXPECT_GT(peak, 0.f);
    }

    // Stops in the reverse order of the start: processing first, then the active state, then
    // terminate().
    processor->setProcessing(false);
    component->setActive(false);
    EXPECT_EQ(component->terminate(), kResultOk);
    // Both pointers refer to one object, so it is destroyed when the second is cleared, and that
    // has to come before the host application is released.
    component = nullptr;
    processor = nullptr;
    app->release();
}

INSTANTIATE_TEST_SUITE_P(Bundles, ProductModule, ::testing::ValuesIn(kProducts),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(PluginModule, ReloadsAfterModuleExit) {
    PluginModule module;
    ASSERT_TRUE(module.load(SORVANE_ZIRADE_BUNDLE)) << module.error();
    module.unload();
    EXPECT_FALSE(module.loaded());
    // Loading again in the same process shows that the module's exit left nothing behind that
    // blocks a new start. The class count then shows that the factory is filled once, not twice.
    ASSERT_TRUE(module.load(SORVANE_ZIRADE_BUNDLE)) << module.error();
    EXPECT_EQ(module.classes().size(), 1u);
}

TEST(PluginModule, ReportsWhatIsMissing) {
    PluginModule module;
    EXPECT_FALSE(module.load("/nonexistent/Nothing.vst3"));
    EXPECT_FALSE(module.error().empty());
    // The library takes its name from the bundle without the extension. The slash at the end is
    // dropped and the space is kept.
    EXPECT_EQ(PluginModule::bundleLibrary("/a/B c.vst3/"), "/a/B c.vst3/Contents/x86_64-linux/B c.so");
}

// The run loop calls readable descriptors' handlers and due timers only when
// pumped, and never a handler that was unregistered.
class CountingHandlers : public Linux::IEventHandler, public Linux::ITimerHandler {
public:
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override {
        char c;
        // Taking the byte out matters: while it stays in the pipe the descriptor remains readable,
        // and the handler would be called again at the next pump.
        if (read(fd, &c, 1) == 1) ++reads;
    }
    void PLUGIN_API onTimer() override { ++ticks; }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    // The handler lives on the test's stack, so the counts are fixed and release() does not delete
    // it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int reads = 0;
    int ticks = 0;
};

TEST(TestPlugFrame, RunLoopRunsOnlyWhenPumped) {
    auto* frame = new testhost::TestPlugFrame;
    FUnknownPtr<Linux::IRunLoop> loop(static_cast<IPlugFrame*>(frame));
    ASSERT_TRUE(loop);
    CountingHandlers h;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(loop->registerEventHandler(&h, fds[0]), kResultOk);
    ASSERT_EQ(loop->registerTimer(&h, 5), kResultOk);
    // An interval of zero is refused, and the 5 ms timer registered just before stays in place, as
    // the ticks below show.
    EXPECT_EQ(loop->registerTimer(&h, 0), kInvalidArgument);

    // The pipe is still empty and the 5 ms have hardly begun, so there is nothing to call.
    EXPECT_EQ(frame->pump(), 0);
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // A loaded machine may delay ticks: pump until two came, within a bound.
    for (int i = 0; i < 200 && (h.ticks < 2 || h.reads < 1); ++i)
        frame->pumpFor(std::chrono::milliseconds(10));
    // One byte was written, so exactly one read is due. The number of ticks depends on the
    // machine's load, so it has just a lower bound.
    EXPECT_EQ(h.reads, 1);
    EXPECT_GE(h.ticks, 2);

    ASSERT_EQ(loop->unregisterTimer(&h), kResultOk);
    ASSERT_EQ(loop->unregisterEventHandler(&h), kResultOk);
    EXPECT_EQ(loop->unregisterTimer(&h), kInvalidArgument);
    const int ticks = h.ticks;
    // Makes the descriptor readable again. Without this byte, an unchanged read count would not
    // show that the handler is gone. The 15 ms that follow do the same for the timer, being three
    // of its periods.
    ASSERT_EQ(write(fds[1], "y", 1), 1);
    frame->pumpFor(std::chrono::milliseconds(15));
    EXPECT_EQ(h.ticks, ticks);
    EXPECT_EQ(h.reads, 1);
    close(fds[0]);
    close(fds[1]);
    // The run loop's reference is dropped before the test gives up its own reference to the frame.
    loop = nullptr;
    frame->release();
}

TEST(HostParameterChanges, KeepsOneQueuePerParameterInOffsetOrder) {
    auto* changes = new testhost::HostParameterChanges;
    changes->add(7, 32, 0.5);
    changes->add(3, 0, 0.1);
    changes->add(7, 0, 0.25);
    changes->add(7, 32, 0.75); // same offset: replaces
    ASSERT_EQ(changes->getParameterCount(), 2);
    // Queues stand in the order in which their parameters were first added, so 7 comes before 3.
    // Its three additions leave two points: 0.25 at offset 0, sorted to the front though added
    // later, and 0.75 at 32 in place of 0.5.
    IParamValueQueue* q = changes->getParameterData(0);
    ASSERT_EQ(q->getParameterId(), 7u);
    ASSERT_EQ(q->getPointCount(), 2);
    int32 offset;
    ParamValue value;
    ASSERT_EQ(q->getPoint(0, offset, value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_DOUBLE_EQ(value, 0.25);
    ASSERT_EQ(q->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(offset, 32);
    EXPECT_DOUBLE_EQ(value, 0.75);
    // An index equal to the count is already past the end. The point query answers with an error,
    // the queue query below with null.
    EXPECT_EQ(q->getPoint(2, offset, value), kInvalidArgument);
    EXPECT_EQ(changes->getParameterData(2), nullptr);
    changes->release();
}

} // namespace

namespace {

TEST(TestHostApplication, NameIsSettableAndCutToFit) {
    auto* app = new testhost::TestHostApplication;
    FUnknownPtr<IHostApplication> host(static_cast<FUnknown*>(app));
    ASSERT_TRUE(host);
    String128 name;
    struct Case {
        std::string set;
        std::u16string got;
    };
    // String128 has 128 units and the last is kept for the closing zero, so 200 letters come back
    // as 127. An empty name is returned as it is, with no default put in its place.
    const Case cases[] = {
        {"Ableton Live 11", u"Ableton Live 11"},
        {"", u""},
        {std::string(200, 'x'), std::u16string(127, u'x')},
    };
    for (const auto& c : cases) {
        app->setName(c.set);
        ASSERT_EQ(host->getName(name), kResultOk);
        EXPECT_EQ(std::u16string(name), c.got);
    }
    // The host also makes the messages plug-ins send each other.
    void* obj = nullptr;
    TUID cid, iid;
    // createInstance() takes its IDs as writable arrays, so the constant interface ID is copied
    // into locals first.
    std::memcpy(cid, IMessage::iid.toTUID(), sizeof(TUID));
    std::memcpy(iid, IMessage::iid.toTUID(), sizeof(TUID));
    ASSERT_EQ(host->createInstance(cid, iid, &obj), kResultOk);
    // The message arrives with one reference for the caller, who has to release it.
    static_cast<IMessage*>(obj)->release();
    host = nullptr;
    app->release();
}

} // namespace
