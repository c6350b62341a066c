/*
 * Feeds comma-separated tag lists to the one shared TagDictionary and checks that names map to
 * numbers, and numbers back to positions and names. The instance keeps its entries from test to
 * test, so the tests depend on using different names and number ranges: a new test that reuses a
 * name or a value here can change what another one finds.
 */
#include "Libraries/Framework/TagDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(TagDictionary, ParsesRunningValues) {
    auto& d = TagDictionary::instance();
    d.parse("kA, kB=10, kC");
    // White space around a name or number is skipped, and so is text between the number and the
    // comma: tSpaced gets 7 despite "junk", so tAfter gets 8.
    d.parse(" \t tSpaced \n =  7 junk, tAfter");
    // The comma at the end must not leave an entry with an empty name, since the lookup of ""
    // below expects -1.
    d.parse("kGUIMode=500, kGUISetup, kGUIAbout, tBad=x, tBadNext,");
    struct Case { const char* name; int32_t value; };
    const std::vector<Case> cases = {
        {"kA", 0}, {"kB", 10}, {"kC", 11}, {"tSpaced", 7}, {"tAfter", 8},
        {"kGUIMode", 500}, {"kGUISetup", 501}, {"kGUIAbout", 502},
        {"tBad", 503}, {"tBadNext", 504},        // unreadable number keeps the count
        {"ka", -1}, {"k", -1}, {"kAx", -1}, {"", -1}, {nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(d.indexOf(c.name), c.value) << (c.name ? c.name : "null");
}

TEST(TagDictionary, PositionsAndRepeatedParse) {
    auto& d = TagDictionary::instance();
    d.parse("pFirst=900, pSecond");
    const int size = d.size();
    const int pos = d.positionOfValue(901);
    ASSERT_GE(pos, 0);
    EXPECT_STREQ(d.nameAt(pos), "pSecond");
    EXPECT_EQ(d.valueAt(pos), 901);
    const char* name = d.nameAt(pos);

    d.parse("pFirst=900, pSecond"); // a second instance parses the same text
    // The copy has the same characters at another address, so a repeat has to be recognised by its
    // contents for size() to stay put.
    std::string copy = "pFirst=900, pSecond";
    d.parse(copy.c_str());
    d.parse(nullptr);
    EXPECT_EQ(d.size(), size);
    EXPECT_EQ(d.indexOf("pSecond"), 901);

    d.parse("pThird=950");
    EXPECT_EQ(d.nameAt(pos), std::string("pSecond"));
    EXPECT_STREQ(name, "pSecond"); // earlier name pointers stay valid
    for (int bad : {-1, d.size()}) {
        EXPECT_EQ(d.valueAt(bad), -1);
        EXPECT_EQ(d.nameAt(bad), nullptr);
    }
    EXPECT_EQ(d.positionOfValue(-12345), -1);
}

TEST(TagDictionary, LookupsWhileAnotherInstanceParses) {
    auto& d = TagDictionary::instance();
    d.parse("cStable=4000, cStable2");
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> wrong{0};
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                if (d.indexOf("cStable2") != 4001) ++wrong;
                int p = d.positionOfValue(4000);
                if (p < 0 || std::string(d.nameAt(p)) != "cStable") ++wrong;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        // Steps of ten keep the pairs apart: i = 3 gives grow3 = 10030 and growNext3 = 10031, and
        // the last pair ends at 11991.
        std::string text = "grow" + std::to_string(i) + "=" + std::to_string(10000 + i * 10) + ", growNext" +
                           std::to_string(i);
        d.parse(text.c_str());
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(d.indexOf("growNext199"), 10000 + 1990 + 1);
}

} // namespace
