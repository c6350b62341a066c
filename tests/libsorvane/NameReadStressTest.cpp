// One thread renames the scale and claims and drops the master role while
// others read the name, register clients and ask for a master, with the
// segment watcher running: every name read is one that was written, whole and
// terminated within 255 bytes; no data race (run under ThreadSanitizer too).
#include "libsorvane/sorvane_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/libsorvane/support/SorvaneTestSupport.h"

namespace {

// Names of many lengths, the longest cut by the library to 255 bytes.
std::string nameFor(int i) {
    return std::string(1 + (i * 37) % 300, char('a' + i % 26));
}

// Whole and terminated within 255 bytes, and one of the names written.
bool isWrittenName(const char* got, const std::set<std::string>& written) {
    size_t n = strnlen(got, 256);
    return n < 256 && written.count(std::string(got, n)) == 1;
}

TEST(NameReadStress, ReadersSeeWholeNamesWhileTheMasterRenames) {
    constexpr int kNames = 1000;
    usePrivateSegment("names");
    RawLibrary raw(SORVANE_LIBRARY_FILE);
    ASSERT_TRUE(raw.ok());
    auto setName = SORVANE_RAW(raw, Sorvane_SetScaleName);
    auto getName = SORVANE_RAW(raw, Sorvane_GetScaleName);
    auto hasMaster = SORVANE_RAW(raw, Sorvane_HasMaster);
    auto registerMaster = SORVANE_RAW(raw, Sorvane_RegisterMaster);
    auto deregisterMaster = SORVANE_RAW(raw, Sorvane_DeregisterMaster);
    auto registerClient = SORVANE_RAW(raw, Sorvane_RegisterMidiClient);
    auto deregisterClient = SORVANE_RAW(raw, Sorvane_DeregisterMidiClient);
    SORVANE_RAW(raw, Sorvane_Reinitialize)();
    ASSERT_TRUE(registerMaster(nullptr));

    std::vector<std::string> names;
    std::set<std::string> written = {"12-TET"};
    for (int i = 0; i < kNames; ++i) {
        names.push_back(nameFor(i));
        written.insert(names.back().substr(0, 255));
    }
    std::atomic<bool> done{false};
    std::atomic<int> badNames{0}, lostClaims{0};

    // A rename every few hundred microseconds: faster than any scale automation.
    std::thread master([&] {
        for (int i = 0; i < kNames; ++i) {
            if (i % 100 == 50) {
                deregisterMaster();
                if (!registerMaster(nullptr)) lostClaims.fetch_add(1);
            }
            setName(names[i].c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        done.store(true);
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done.load()) {
                if (!isWrittenName(getName(), written)) badNames.fetch_add(1);
                registerClient();
                (void)hasMaster();
                deregisterClient();
            }
        });
    master.join();
    for (auto& t : readers) t.join();
    EXPECT_EQ(badNames.load(), 0);
    EXPECT_EQ(lostClaims.load(), 0) << "this process's own claims";
    EXPECT_EQ(std::string(getName()), names.back().substr(0, 255));
    EXPECT_EQ(SORVANE_RAW(raw, Sorvane_GetNumMidiClients)(), 0);
    deregisterMaster();
}

}  // namespace
