#include "tests/tuning-source/model/scale/ScaleTestSupport.h"

#include "Libraries/Framework/LockedAccessPtr.h"

#include <thread>

using namespace zirade;

namespace {

// An editor thread and a reader thread share a scale only through its lock.
TEST(ScaleLock, EditsAndReadsThroughProxies) {
    LockedAccessPtr<Scale> scale(makeScale());
    std::thread editor([&] {
        for (int i = 0; i < 300; ++i) {
            auto s = scale.lock();
            s->setStepRatio(i % 11, 1 + (i % 7) / 8.0, 1, true);
            s->setSize(5 + i % 20);
            s->setRefKey(40 + i % 40, true);
        }
    });
    int bad = 0;
    for (int i = 0; i < 300; ++i) {
        auto s = scale.lock();
        auto fresh = reference::frequencies(s->scaleDef);
        if (reference::maxRelativeError(s->frequencies(), fresh) > 1e-12)
            ++bad;
        // nested access on the same thread (recursive lock)
        auto again = scale.lock();
        (void)again->getSize();
    }
    editor.join();
    EXPECT_EQ(bad, 0);
    Scale* raw = scale.release();
    EXPECT_FALSE(scale.isSet());
    delete raw;
}

// Two threads, each on its own scale, read generator values outside the
// table: no storage is shared between them (checked under ThreadSanitizer).
TEST(ScaleLock, OutOfRangeCreatorValuesShareNothing) {
    FakeCreators creators;
    auto a = makeScale(nullptr, &creators);
    auto b = makeScale(nullptr, &creators);
    auto reader = [](Scale& s, int& zeros) {
        for (int i = 0; i < 2000; ++i) {
            std::lock_guard<Scale> lock(s);
            zeros += s.creatorParamValue(9, i % 4).intValue == 0;
        }
    };
    int za = 0, zb = 0;
    std::thread t([&] { reader(*a, za); });
    reader(*b, zb);
    t.join();
    EXPECT_EQ(za, 2000);
    EXPECT_EQ(zb, 2000);
}

} // namespace
