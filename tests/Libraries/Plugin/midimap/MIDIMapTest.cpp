// MIDI learn map: learning, applying, the stored text, and who writes the store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Libraries/Framework/GlobalPreferences.h"
#include "Libraries/Plugin/IdleTimer.h"
#include "Libraries/Plugin/MIDIMap.h"
#include "Libraries/Framework/QuexGlobalPreferences.h"
#include "Libraries/Plugin/VstEventList.h"
#include "tests/Libraries/Plugin/base/TestPlug.h"
#include "tests/Libraries/Plugin/support/PrivateRegistryTest.h"
#include "tests/Libraries/Plugin/support/SilentHost.h"

namespace {

// Keeps each automated change in order instead of applying it, so a test can see both the tag and
// the value that the map passed on.
class Recorder : public AudioEffect {
public:
    Recorder() : AudioEffect(silentHost, 1, 40) {}
    void setParameterAutomated(int32_t index, float value) override { calls.emplace_back(index, value); }
    void processReplacing(float**, float**, int32_t) override {}
    std::vector<std::pair<int32_t, float>> calls;
};

// Control changes (status, cc, value) as one event block; other kinds mixed in.
class Events {
public:
    Events(std::initializer_list<std::array<int, 3>> messages) {
        for (auto& m : messages) {
            VstMidiEvent e{};
            e.type = kVstMidiType;
            e.byteSize = sizeof e;
            // The low four bits of the status are the channel: 0xB4 is a control change on the
            // fifth one. Status bytes are over 127, hence the explicit cast to char.
            e.midiData[0] = static_cast<char>(m[0]);
            e.midiData[1] = static_cast<char>(m[1]);
            e.midiData[2] = static_cast<char>(m[2]);
            list.add(reinterpret_cast<VstEvent*>(&e));
        }
    }
    const VstEvents* get() { return list.getEvents(); }

private:
    VstEventList list;
};

std::string stored(const std::string& key) {
    std::string text;
    readRegistryValue(key, "MIDIMap", text);
    return text;
}

// Builds the text of a whole map: 128 numbers, each tag at the place of its controller and -1
// elsewhere, so {{2, 9}} gives [-1,-1,9,-1,...]. The count() test keeps operator[] from adding
// entries.
std::string storedText(std::map<int, int> tags) {
    std::string t = "[";
    for (int i = 0; i < 128; ++i) t += (i ? "," : "") + std::to_string(tags.count(i) ? tags[i] : -1);
    return t + "]";
}

class MIDIMapTest : public PrivateRegistryTest {
protected:
    const std::string key = "Software\\QuexSound\\Sorvane Map Test";
};

TEST_F(MIDIMapTest, LearningMovesControllersAndSetsTheParameter) {
    ASSERT_TRUE(writeRegistryValue(key, "MIDIMap", storedText({{5, 2}, {7, 3}, {9, 3}}).c_str()));
    MIDIMap map(key);
    EXPECT_EQ(map.getTag(5), 2);
    // Tag 3 is on both 7 and 9; the lower controller is reported.
    EXPECT_EQ(map.controllerForTag(3), 7);
    Recorder fx;

    // CC 5 drives tag 2; learning tag 3 on it moves it and clears tag 3's own CCs.
    map.setLearnTag(3);
    EXPECT_TRUE(map.isLearning());
    // The first message does the learning and is also applied with the new tag; the second finds
    // learning over and is an ordinary change. They come on different channels, which the map
    // ignores.
    Events learn{{0xB4, 5, 64}, {0xB0, 5, 127}};
    map.processEvents(learn.get(), &fx);
    EXPECT_FALSE(map.isLearning());
    EXPECT_EQ(map.getTag(5), 3);
    EXPECT_EQ(map.getTag(7), -1);
    EXPECT_EQ(map.getTag(9), -1);
    EXPECT_EQ(map.controllerForTag(2), -1);
    ASSERT_EQ(fx.calls.size(), 2u);
    EXPECT_EQ(fx.calls[0], std::make_pair(3, 0.5f));
    EXPECT_EQ(fx.calls[1], std::make_pair(3, 1.0f));
    // Stored later, by whoever stores changes; never by processEvents.
    EXPECT_TRUE(map.hasUnstoredChange());
    EXPECT_EQ(stored(key), storedText({{5, 2}, {7, 3}, {9, 3}}));
    EXPECT_TRUE(map.storeIfChanged());
    EXPECT_FALSE(map.storeIfChanged());
    EXPECT_EQ(stored(key), storedText({{5, 3}}));
}

// Two straight pieces meet at 64, so the centre gives exactly 0.5 and 127 exactly 1: up to 64 the
// value is v / 128, above it 0.5 + (v - 64) * 0.5 / 63. For 100 that is 0.5 + 36 * 0.5 / 63, about
// 0.786.
TEST_F(MIDIMapTest, ControllerValues) {
    const std::pair<int, float> rows[] = {
        {0, 0.f}, {1, 1.f / 128}, {64, 0.5f}, {65, static_cast<float>(0.5 + 0.5 / 63)}, {127, 1.f}, {100, static_cast<float>(0.5 + 36 * 0.5 / 63)}};
    for (auto [value, want] : rows) EXPECT_EQ(MIDIMap::controllerValue(value), want) << value;
}

TEST_F(MIDIMapTest, UnmappedAndOtherMessagesChangeNothing) {
    ASSERT_TRUE(writeRegistryValue(key, "MIDIMap", storedText({{1, 4}}).c_str()));
    MIDIMap map(key);
    Recorder fx;
    // CC 2 has no tag. The note-on and the pitch bend carry 1 in the byte where a control change
    // has its number, so the status has to be tested too. Only the last message counts: 32 / 128
    // is 0.25.
    Events events{{0xB0, 2, 100}, {0x90, 1, 100}, {0xE0, 1, 64}, {0xB3, 1, 32}};
    map.processEvents(events.get(), &fx);
    ASSERT_EQ(fx.calls.size(), 1u);
    EXPECT_EQ(fx.calls[0], std::make_pair(4, 0.25f));
    EXPECT_FALSE(map.hasUnstoredChange());
    map.processEvents(nullptr, &fx);
}

// Entries are taken by position, and a short list leaves the rest at -1. In the mixed row true
// reads as 1, a string and null as 0, and -5 ends up as -1; text that is not JSON gives an empty
// map.
TEST_F(MIDIMapTest, StoredTextIsReadTolerantly) {
    struct Row {
        std::string text;
        std::map<int, int> want;
    } rows[] = {
        {"[1,2,3,4,5,6,7,8,9,10]", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}}},
        {"not json", {}},
        {"  \n\t[true, \"x\", null, 7, -5]", {{0, 1}, {1, 0}, {2, 0}, {3, 7}}},
        {"", {}},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(writeRegistryValue(key, "MIDIMap", r.text.c_str()));
        MIDIMap map(key);
        for (int cc = 0; cc < 128; ++cc)
            EXPECT_EQ(map.getTag(cc), r.want.count(cc) ? r.want.at(cc) : -1) << r.text << " cc " << cc;
    }
    // 130 numbers: the first 128.
    std::string text = "[";
    for (int i = 0; i < 130; ++i) text += (i ? "," : "") + std::to_string(i + 1);
    ASSERT_TRUE(writeRegistryValue(key, "MIDIMap", (text + "]").c_str()));
    MIDIMap map(key);
    for (int cc = 0; cc < 128; ++cc) EXPECT_EQ(map.getTag(cc), cc + 1);
}

TEST_F(MIDIMapTest, UnlearnClearsEveryControllerOfTheTag) {
    ASSERT_TRUE(writeRegistryValue(key, "MIDIMap", storedText({{3, 12}, {9, 12}, {10, 13}}).c_str()));
    MIDIMap map(key);
    // Unlike a learn, this writes the store itself, without a call to storeIfChanged().
    map.unlearn(12);
    EXPECT_EQ(map.getTag(3), -1);
    EXPECT_EQ(map.getTag(9), -1);
    EXPECT_EQ(map.getTag(10), 13);
    EXPECT_EQ(stored(key), storedText({{10, 13}}));
    map.unlearn(40); // nothing mapped: still written
    EXPECT_EQ(stored(key), storedText({{10, 13}}));
}

// Counts store writes by the thread that made them. The observer runs on the writing thread while
// the test reads from its own, so both take the lock.
std::mutex writesMutex;
std::map<std::thread::id, int> writesByThread;

void countWrite(const char*) {
    std::lock_guard lock(writesMutex);
    ++writesByThread[std::this_thread::get_id()];
}

TEST_F(MIDIMapTest, ALearnOnTheAudioThreadIsStoredByTheIdleTimer) {
    QuexGlobalPreferences::setKeyPathForInstance(key);
    MIDIMap& map = MIDIMap::instance();
    MIDIMap::setStoreObserver(countWrite);
    TestPlug plug;
    IdleTimer::addInstance(&plug);

    map.setLearnTag(2);
    std::thread::id audioId;
    // audioId is written inside the thread and read only after join(), which orders the two.
    std::thread audio([&] {
        audioId = std::this_thread::get_id();
        Events events{{0xB0, 21, 127}};
        map.processEvents(events.get(), &plug);
    });
    audio.join();
    const auto learned = std::chrono::steady_clock::now();
    // The two seconds only bound the wait if nothing is stored; the limit that counts is the 100
    // ms below, measured from the join.
    while (map.hasUnstoredChange() && std::chrono::steady_clock::now() - learned < std::chrono::seconds(2))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto took = std::chrono::steady_clock::now() - learned;
    // The timer has to let go of plug before it goes out of scope.
    IdleTimer::removeInstance(&plug);
    MIDIMap::setStoreObserver(nullptr);

    EXPECT_LT(took, std::chrono::milliseconds(100));
    std::lock_guard lock(writesMutex);
    EXPECT_EQ(writesByThread.count(audioId), 0u) << "the audio thread wrote the store";
    int total = 0;
    // One write in all: later idle ticks must not store the same change again.
    for (auto& [id, n] : writesByThread) total += n;
    EXPECT_EQ(total, 1);
    EXPECT_EQ(stored(QuexGlobalPreferences::instance().getKeyPath()), storedText({{21, 2}}));
    EXPECT_EQ(plug.getParameter(2), 1.0f);
}

} // namespace
