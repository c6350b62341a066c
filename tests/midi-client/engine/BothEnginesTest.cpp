// Both engines in one binary: each product's binding of the tuning library is
// its own class, and a tuning published through one is read through the other.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "midi-client/engine/LibraryClient.h"
#include "tuning-source/engine/LibraryBinding.h"

namespace {

static_assert(!std::is_same_v<zirade::LibraryBinding, midiclient::LibraryBinding>);

TEST(BothEngines, EachBindingWorksBesideTheOther) {
    // Without the library (the empty search folders of the test): both answer their defaults.
    EXPECT_FALSE(zirade::LibraryBinding::instance().isLoaded());
    EXPECT_FALSE(midiclient::LibraryBinding::instance().isLoaded());
    EXPECT_TRUE(zirade::LibraryBinding::instance().canRegisterMaster());
    midiclient::LibraryClient* lonely = midiclient::makeLibraryClient();
    EXPECT_DOUBLE_EQ(midiclient::clientNoteToFrequency(lonely, 69, 255), 440.0);
    midiclient::freeLibraryClient(lonely);

    // Both bound to the built library: the master publishes 19-EDO, the client reads it.
    zirade::LibraryBinding master;
    master.loadFile(SORVANE_LIBRARY_FILE);
    midiclient::LibraryBinding clientBinding;
    clientBinding.loadFile(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(master.isLoaded());
    ASSERT_TRUE(clientBinding.isLoaded());
    int owner = 0;
    ASSERT_TRUE(master.registerInstance(&owner));
    double hz[128];
    for (int k = 0; k < 128; ++k) hz[k] = 440.0 * std::pow(2.0, (k - 69) / 19.0);
    master.setNoteTunings(hz);
    master.setScaleName("19-EDO both");

    midiclient::LibraryClient* client = midiclient::makeLibraryClient(clientBinding);
    EXPECT_TRUE(midiclient::clientHasMaster(client));
    for (int k : {0, 60, 69, 127}) EXPECT_DOUBLE_EQ(midiclient::clientNoteToFrequency(client, k, 255), hz[k]) << k;
    EXPECT_STREQ(midiclient::clientGetScaleName(client), "19-EDO both");
    midiclient::freeLibraryClient(client);
    master.releaseInstance(&owner);
}

} // namespace
