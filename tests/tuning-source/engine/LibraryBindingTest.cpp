/*
 * Checks how LibraryBinding behaves with no library, with one that exports only some entry points,
 * and with a full one. Values go in through the binding and are mostly read back through a
 * separate RawLibrary handle on the same file, which shows what reached the library and not what
 * the binding remembers. Tests that publish to the full library register an owner first and
 * release it at the end. The last test covers the shared instance, whose expected state depends on
 * an environment variable.
 */
#include "tuning-source/engine/LibraryBinding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

using namespace zirade;

namespace {

// Every wrapper's answer without the entry points behind it.
void expectDefaults(LibraryBinding& b) {
    EXPECT_TRUE(b.canRegisterMaster());
    EXPECT_FALSE(b.hasIPC());
    EXPECT_EQ(b.getNumSvxClients(), 0);
    EXPECT_EQ(b.getNumMidiClients(), 0);
    double hz[128] = {};
    uint32_t bits[64] = {};
    VstTimeInfo info{};
    // Publication without a library is a silent no-op.
    b.registerMaster();
    b.setNoteTunings(hz);
    b.setScaleName("x");
    b.setPeriodRatio(3.0);
    b.setMapSize(7);
    b.setMapStartKey(1);
    b.setRefKey(2);
    b.setMasterBypassed(true);
    b.sendDump();
    b.setNoteFilter(bits);
    b.supplyTimeInfo(&info);
    b.reinitialize();
    b.deregisterMaster();
    // Constructed last and destroyed at the closing brace, so both the start and the end of a
    // publication run without entry points.
    const LibraryBinding::Publication publication(b);
}

TEST(ZiradeLibraryBinding, WithoutLibraryEveryWrapperAnswersItsDefault) {
    LibraryBinding b;
    b.loadFile("/nonexistent/libsorvane.so");
    EXPECT_FALSE(b.isLoaded());
    // Asks for each entry on its own: a failed load must leave all of them unbound, not just make
    // isLoaded() false.
    for (int e = 0; e < LibraryBinding::kNumEntries; ++e) EXPECT_FALSE(b.isBound(LibraryBinding::Entry(e)));
    expectDefaults(b);
    // Every instance counts as master; only the last registered one deregisters.
    int a = 0, c = 0;
    // The two ints only lend their addresses as distinct owner identities.
    EXPECT_TRUE(b.registerInstance(&a));
    EXPECT_TRUE(b.registerInstance(&c));
    EXPECT_TRUE(b.isRegisteredMaster(&a));
    EXPECT_TRUE(b.isRegisteredMaster(&c));
    b.releaseInstance(&a);
    b.releaseInstance(&c);
}

TEST(ZiradeLibraryBinding, PartialLibraryBindsExactlyItsNames) {
    LibraryBinding b;
    b.loadFile(SORVANE_PARTIAL_LIBRARY_FILE);
    ASSERT_TRUE(b.isLoaded());
    const std::set<std::string> exported = {"Sorvane_RegisterMaster", "Sorvane_HasMaster", "Sorvane_GetNumMidiClients",
                                            "Sorvane_SetScaleName", "Sorvane_GetTuningTable"};
    // Compares both ways: a name in the set must be bound, and a name outside it must not be.
    // kEntryNames is indexed by the same number as Entry, so the two orders have to match.
    for (int e = 0; e < LibraryBinding::kNumEntries; ++e)
        EXPECT_EQ(b.isBound(LibraryBinding::Entry(e)), exported.count(LibraryBinding::kEntryNames[e]) == 1)
            << LibraryBinding::kEntryNames[e];

    RawLibrary raw(SORVANE_PARTIAL_LIBRARY_FILE);
    auto lastName = raw.get<const char* (*)()>("PartialLibrary_LastName");
    auto registerCalls = raw.get<int (*)()>("PartialLibrary_RegisterCalls");
    EXPECT_FALSE(b.canRegisterMaster()) << "the stand-in always reports a master";
    EXPECT_EQ(b.getNumMidiClients(), 3);
    // Neither this query nor the svx client count has its entry point in the set, so both fall
    // back to the answers given without a library, while the exported MIDI count above answers 3.
    EXPECT_FALSE(b.hasIPC());
    EXPECT_EQ(b.getNumSvxClients(), 0);
    b.setScaleName("Bohlen-Pierce");
    EXPECT_STREQ(lastName(), "Bohlen-Pierce");
    // The count is compared with an earlier reading, since calls made before this point may
    // already have raised it.
    int calls = registerCalls();
    b.registerMaster();
    EXPECT_EQ(registerCalls(), calls + 1);
    int owner = 0;
    // The library reports a master, so registration is refused and the owner must not be recorded
    // as registered.
    EXPECT_FALSE(b.registerInstance(&owner));
    EXPECT_FALSE(b.isRegisteredMaster(&owner));
}

class ZiradeWithLibrary : public ::testing::Test {
protected:
    // Runs once before the first fixture is constructed, so the segment is chosen before raw_ or
    // binding_ loads the library.
    static void SetUpTestSuite() { usePrivateSegment("zirade"); }
    void SetUp() override {
        binding_.loadFile(SORVANE_LIBRARY_FILE);
        ASSERT_TRUE(binding_.isLoaded());
        ASSERT_TRUE(raw_.ok());
        // Resets what an earlier test left in the library; the tests count on finding no master
        // when they start.
        SORVANE_RAW(raw_, Sorvane_Reinitialize)();
    }
    bool libraryHasMaster() const { return SORVANE_RAW(raw_, Sorvane_HasMaster)(); }

    // Both handles open the same file, so what one writes can be read through the other. raw_
    // opens when the fixture is constructed, binding_ only in SetUp().
    LibraryBinding binding_;
    RawLibrary raw_{SORVANE_LIBRARY_FILE};
};

TEST_F(ZiradeWithLibrary, SupersededMasterDoesNotDeregisterItsSuccessor) {
    int a = 0, b = 0;
    EXPECT_TRUE(binding_.canRegisterMaster());
    EXPECT_TRUE(binding_.registerInstance(&a));
    EXPECT_TRUE(libraryHasMaster());
    EXPECT_FALSE(binding_.canRegisterMaster());
    EXPECT_FALSE(binding_.registerInstance(&b)) << "a second instance finds a master";
    EXPECT_TRUE(binding_.isRegisteredMaster(&a));
    EXPECT_FALSE(binding_.isRegisteredMaster(&b));

    // Takes over although a is still registered, where registerInstance() has just refused.
    // Ownership moves to b, and a loses it without having been released.
    binding_.reregisterInstance(&b);
    EXPECT_FALSE(binding_.isRegisteredMaster(&a));
    EXPECT_TRUE(binding_.isRegisteredMaster(&b));
    binding_.releaseInstance(&a);
    EXPECT_TRUE(libraryHasMaster()) << "A's destructor must leave B registered";
    binding_.releaseInstance(&b);
    EXPECT_FALSE(libraryHasMaster());
    EXPECT_TRUE(binding_.canRegisterMaster());
}

TEST_F(ZiradeWithLibrary, WrappersPassTheirValuesThrough) {
    int owner = 0;
    ASSERT_TRUE(binding_.registerInstance(&owner));
    EXPECT_TRUE(binding_.hasIPC());

    double hz[128];
    for (int k = 0; k < 128; ++k) hz[k] = 100.0 + k;
    uint32_t bits[64] = {};
    // Each channel has 128 bits in four 32-bit words: channel 9 starts at word 36, and key 35 is
    // bit 3 of word 37, because 35 = 32 + 3.
    bits[4 * 9 + 1] = 1u << 3;  // channel 9, key 35
    VstTimeInfo info{};
    info.tempo = 133.0;
    info.timeSigNumerator = 5;
    info.flags = kVstTempoValid;
    // Both keys are read before the setters run, so the checks further down can tell that
    // publishing has moved them.
    const int32_t key0 = SORVANE_RAW(raw_, Sorvane_GetNotifyKeyForRetuning)();
    const int32_t dump0 = SORVANE_RAW(raw_, Sorvane_GetNotifyKeyForDump)();

    binding_.setScaleName("Pelog");
    binding_.setPeriodRatio(3.0);
    binding_.setMapSize(13);
    binding_.setMapStartKey(57);
    binding_.setRefKey(62);
    binding_.setNoteFilter(bits);
    binding_.setNoteTunings(hz);
    binding_.supplyTimeInfo(&info);
    binding_.sendDump();

    const double* table = SORVANE_RAW(raw_, Sorvane_GetTuningTable)();
    EXPECT_EQ(table[0], 100.0);
    // Element k holds 100 + k, so the last is 227; checking both ends would show a table that
    // arrived short or shifted.
    EXPECT_EQ(table[127], 227.0);
    EXPECT_STREQ(SORVANE_RAW(raw_, Sorvane_GetScaleName)(), "Pelog");
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetPeriodRatio)(), 3.0);
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetMapSize)(), 13);
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetMapStartKey)(), 57);
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetRefKey)(), 62);
    EXPECT_TRUE(SORVANE_RAW(raw_, Sorvane_ShouldFilterNote)(35, 9));
    // The same key on the neighbouring channel shows that the set bit applies to channel 9 alone.
    EXPECT_FALSE(SORVANE_RAW(raw_, Sorvane_ShouldFilterNote)(35, 8));
    const VstTimeInfo* got = SORVANE_RAW(raw_, Sorvane_GetTimeInfo)(0);
    EXPECT_EQ(std::memcmp(got, &info, sizeof info), 0) << "the whole 88-byte record arrives";
    EXPECT_NE(SORVANE_RAW(raw_, Sorvane_GetNotifyKeyForRetuning)(), key0);
    EXPECT_NE(SORVANE_RAW(raw_, Sorvane_GetNotifyKeyForDump)(), dump0);

    binding_.setMasterBypassed(true);
    EXPECT_TRUE(SORVANE_RAW(raw_, Sorvane_MasterIsBypassed)());
    SORVANE_RAW(raw_, Sorvane_RegisterMidiClient)();
    EXPECT_EQ(binding_.getNumMidiClients(), 1);
    SORVANE_RAW(raw_, Sorvane_DeregisterMidiClient)();
    binding_.releaseInstance(&owner);
}

// A publication holds the retuning key odd from its start to its end, also
// across the setters inside it and a nested one; it has moved on after.
TEST_F(ZiradeWithLibrary, PublicationHoldsTheRetuningKeyOddUntilItEnds) {
    int owner = 0;
    ASSERT_TRUE(binding_.registerInstance(&owner));
    // Keeps the function pointer, so each key() call reads the current value from the library.
    auto key = SORVANE_RAW(raw_, Sorvane_GetNotifyKeyForRetuning);
    const int32_t before = key();
    EXPECT_EQ(before & 1, 0);
    double hz[128];
    for (int k = 0; k < 128; ++k) hz[k] = 200.0 + k;
    {
        const LibraryBinding::Publication publication(binding_);
        EXPECT_EQ(key() & 1, 1);
        binding_.setScaleName("inside");
        EXPECT_EQ(key() & 1, 1) << "a setter inside does not close the publication";
        {
            const LibraryBinding::Publication nested(binding_);
            binding_.setNoteTunings(hz);
        }
        EXPECT_EQ(key() & 1, 1) << "the nested end does not close the outer one";
    }
    const int32_t after = key();
    EXPECT_EQ(after & 1, 0);
    // An even key alone would also fit a publication that never happened, hence the comparison
    // with the earlier value.
    EXPECT_NE(after, before);
    EXPECT_EQ(SORVANE_RAW(raw_, Sorvane_GetTuningTable)()[0], 200.0);
    binding_.releaseInstance(&owner);
}

// The module's own binding, found along the search folders.
TEST(ProcessBinding, FollowsTheSearchFolders) {
    const char* expect = std::getenv("SORVANE_EXPECT_LIBRARY");
    LibraryBinding& b = LibraryBinding::instance();
    EXPECT_EQ(&b, &LibraryBinding::instance());
    // With the variable unset or holding another value, the search must find nothing and the
    // wrappers must give their defaults.
    if (!expect || std::string(expect) != "installed") {
        EXPECT_FALSE(b.isLoaded());
        expectDefaults(b);
        return;
    }
    removeSegmentAtExit();
    ASSERT_TRUE(b.isLoaded());
    EXPECT_TRUE(b.hasIPC());
    // Shares one library instance with anything else that loads the same file.
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    // Resets the shared state first, so that the registration below does not meet a master left by
    // another user of the library.
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    int owner = 0;
    ASSERT_TRUE(b.registerInstance(&owner));
    EXPECT_TRUE(SORVANE_RAW(raw, Sorvane_HasMaster)());
    b.releaseInstance(&owner);
    EXPECT_FALSE(SORVANE_RAW(raw, Sorvane_HasMaster)());
}

}  // namespace
