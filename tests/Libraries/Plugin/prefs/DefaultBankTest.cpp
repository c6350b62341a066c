#include "Libraries/Plugin/DefaultBank.h"
#include "Libraries/Plugin/GlobalPreferences.h"
#include "platform/os/ModuleFolder.h"
#include "Libraries/Plugin/StateChunk.h"

#include <fstream>
#include <string>

#include "tests/Libraries/Plugin/state/JsonTestPlug.h"
#include "tests/Libraries/Plugin/prefs/PrefsFixture.h"

namespace {

namespace fs = std::filesystem;

void writeBank(const fs::path& file, float gain) {
    JsonTestPlug source;
    source.setProgramValue(0, JsonTestPlug::kGain, gain);
    auto bytes = source.buildChunk(false);
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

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

TEST_F(PrefsTest, WithoutPathTheBundleResourcesStandIn) {
    GlobalPreferences prefs(key);
    const std::string saved = sorvane::module::folder();
    const fs::path bundle = root / "Sorvane Test.vst3" / "Contents";
    fs::create_directories(bundle / "x86_64-linux");
    fs::create_directories(bundle / "Resources");
    writeBank(bundle / "Resources" / "Default", 0.4f);
    sorvane::module::setFolder((bundle / "x86_64-linux").string());
    EXPECT_EQ(defaultBankFolder(prefs), (bundle / "Resources").string() + "/");
    std::string path;
    std::vector<char> bytes;
    EXPECT_GT(readDefaultBank(prefs, path, bytes), 0u);
    EXPECT_EQ(path, (bundle / "Resources" / "Default").string());
    EXPECT_TRUE(StateChunk::isCompressed(bytes.data(), bytes.size()));
    sorvane::module::setFolder(saved);
}

} // namespace
