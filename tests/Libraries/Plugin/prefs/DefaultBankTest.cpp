/*
 * Tests the search for the bank a new instance starts with, and what is reported when that bank is
 * unusable. Each test writes files into a folder and points the stored "Path" value or the module
 * folder at it; loadDefaultBank() then applies the bank to a JsonTestPlug, or readDefaultBank()
 * returns its bytes. "Default" is taken whenever it is there, even if it cannot be loaded, and
 * "Factory" is tried only when it is missing. The environment, the alert queue and the module
 * folder belong to the whole process, so the tests restore or empty them.
 */
#include "Libraries/Plugin/DefaultBank.h"
#include "Libraries/Framework/GlobalPreferences.h"
#include "platform/os/ModuleFolder.h"
#include "Libraries/Framework/StateChunk.h"
#include "Libraries/Utils/Alerts.h"
#include "Libraries/Utils/DebugLog.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/Libraries/Plugin/state/JsonTestPlug.h"
#include "tests/Libraries/Plugin/prefs/PrefsFixture.h"

namespace {

namespace fs = std::filesystem;

// Writes the chunk of a plug whose gain in program 0 was set, replacing what is in the file. The
// stream is a temporary, so the file is closed when this returns.
void writeBank(const fs::path& file, float gain) {
    JsonTestPlug source;
    source.setProgramValue(0, JsonTestPlug::kGain, gain);
    auto bytes = source.buildChunk(false);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// The blocks build on each other: the "Factory" of the first, with gain 0.6, stays on disk, so a
// later 0.6 would mean that the search fell through to it.
TEST_F(PrefsTest, DefaultBankSearch) {
    GlobalPreferences prefs(key);
    const fs::path install = root / "install";
    fs::create_directories(install);
    ASSERT_TRUE(writeRegistryValue(key, "Path", install.c_str()));
    const std::string expectedPath = install.string() + "/Default";

    {   // only "Factory": applied, path still names "Default"
        writeBank(install / "Factory", 0.6f);
        JsonTestPlug plug;
        std::string path;
        EXPECT_TRUE(loadDefaultBank(prefs, plug, path));
        EXPECT_EQ(path, expectedPath);
        EXPECT_FLOAT_EQ(plug.programValue(0, JsonTestPlug::kGain), 0.6f);
    }
    {   // "Default" wins
        writeBank(install / "Default", 0.2f);
        JsonTestPlug plug;
        std::string path;
        EXPECT_TRUE(loadDefaultBank(prefs, plug, path));
        EXPECT_FLOAT_EQ(plug.programValue(0, JsonTestPlug::kGain), 0.2f);
    }
    {   // an empty "Default" applies nothing and "Factory" is not tried
        std::ofstream(install / "Default", std::ios::trunc);
        JsonTestPlug plug;
        std::string path;
        EXPECT_FALSE(loadDefaultBank(prefs, plug, path));
        EXPECT_FLOAT_EQ(plug.programValue(0, JsonTestPlug::kGain), plug.defaultValue(JsonTestPlug::kGain));
    }
    {   // a damaged "Default" changes nothing
        std::ofstream(install / "Default", std::ios::trunc) << "ZIP garbage";
        JsonTestPlug plug;
        std::string path;
        EXPECT_FALSE(loadDefaultBank(prefs, plug, path));
        EXPECT_EQ(plug.resets, 0);
    }
}

// A bank that is there but does not load leaves the built-in settings and
// says why: on stderr, in the debug log and in one alert for the editor. A
// FIFO or a device in its place never blocks the instance.
TEST_F(PrefsTest, DefaultBankThatCannotBeLoadedSaysWhy) {
    GlobalPreferences prefs(key);
    const fs::path install = root / "install";
    fs::create_directories(install);
    ASSERT_TRUE(writeRegistryValue(key, "Path", install.c_str()));
    const fs::path bank = install / "Default";
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    // Copied, because setenv() may invalidate the text that getenv() returned; later stateHome is
    // only tested for null.
    const std::string savedState = stateHome ? stateHome : "";
    setenv("SORVANE_DEBUG_LOG", "1", 1);
    // Puts the debug log under root, where each case can delete it.
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* why;
    };
    // Each case makes its own kind of bank at the same path, and why is a part of the message
    // expected for it. The FIFO, the folder and the link share one reason, as do the damaged text
    // and the JSON that is no object.
    const Case cases[] = {
        {"empty", [&] { std::ofstream(bank, std::ios::trunc); }, "it is empty"},
        {"damaged", [&] { std::ofstream(bank, std::ios::trunc) << "ZIP garbage"; }, "damaged"},
        {"JSON but no object", [&] { std::ofstream(bank, std::ios::trunc) << "[1,2,3]"; }, "damaged"},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(bank.c_str(), 0600), 0); }, "not a regular file"},
        {"folder", [&] { fs::create_directory(bank); }, "not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", bank); }, "not a regular file"},
        {"over 64 MiB", [&] {
             std::ofstream(bank) << "{}";
             // One byte more than 64 MiB: 67108864 + 1.
             fs::resize_file(bank, (64u << 20) + 1);  // sparse
         }, "file too large"},
    };
    writeBank(install / "Factory", 0.6f);  // never reached past a "Default" that is there
    for (const Case& c : cases) {
        // Several cases produce the same text, and a repeated alert is not queued twice, so one
        // left from the case before could hide this one.
        Alerts::instance().showPending();  // no presenter: only empties the queue
        // Removes a file, FIFO, folder or link alike, and a link without following it to
        // /dev/zero.
        fs::remove_all(bank);
        // With the old log gone, a match below can only come from this case.
        fs::remove_all(root / "state");
        c.make();
        const size_t alerts = Alerts::instance().count();
        JsonTestPlug plug;
        std::string path;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadDefaultBank(prefs, plug, path)) << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(plug.resets, 0) << c.what;
        // The gain has to be the built-in one, not the 0.6 of "Factory".
        EXPECT_FLOAT_EQ(plug.programValue(0, JsonTestPlug::kGain), plug.defaultValue(JsonTestPlug::kGain)) << c.what;
        const std::string start = "The default bank " + bank.string() + " cannot be loaded: ";
        EXPECT_NE(err.find(start), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << c.what << ": " << err;
        std::ifstream log(debugLogPath());
        std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(logged.find(start), std::string::npos) << c.what << ": " << logged;
        ASSERT_EQ(Alerts::instance().count(), alerts + 1) << c.what;
        const auto last = Alerts::instance().pending().back();
        EXPECT_NE(last.first.find("Default Bank"), std::string::npos) << last.first;
        // rfind() with position 0 looks only at the start, so the alert has to begin with this
        // text, while stderr and the log need only contain it.
        EXPECT_EQ(last.second.rfind(start, 0), 0u) << last.second;
        // A second instance over the same bank queues no second alert.
        JsonTestPlug again;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadDefaultBank(prefs, again, path)) << c.what;
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Alerts::instance().count(), alerts + 1) << c.what;
    }
    // No bank at all is no fault: nothing is said.
    fs::remove_all(bank);
    // Both names have to be gone, as a lone "Factory" would load.
    fs::remove(install / "Factory");
    JsonTestPlug plug;
    std::string path;
    const size_t alerts = Alerts::instance().count();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loadDefaultBank(prefs, plug, path));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Alerts::instance().count(), alerts);
    unsetenv("SORVANE_DEBUG_LOG");
    if (stateHome) setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
}

TEST_F(PrefsTest, WithoutPathTheBundleResourcesStandIn) {
    GlobalPreferences prefs(key);
    const std::string saved = sorvane::module::folder();
    const fs::path bundle = root / "Sorvane Test.vst3" / "Contents";
    fs::create_directories(bundle / "x86_64-linux");
    fs::create_directories(bundle / "Resources");
    writeBank(bundle / "Resources" / "Default", 0.4f);
    // The module lies in Contents/x86_64-linux, and the search goes to the Resources folder beside
    // it. This test writes no "Path" value, which would otherwise name the folder.
    sorvane::module::setFolder((bundle / "x86_64-linux").string());
    EXPECT_EQ(defaultBankFolder(prefs), (bundle / "Resources").string() + "/");
    std::string path;
    std::vector<char> bytes;
    EXPECT_GT(readDefaultBank(prefs, path, bytes), 0u);
    EXPECT_EQ(path, (bundle / "Resources" / "Default").string());
    // The bytes come back as they are in the file, still compressed.
    EXPECT_TRUE(StateChunk::isCompressed(bytes.data(), bytes.size()));
    sorvane::module::setFolder(saved);
}

} // namespace
