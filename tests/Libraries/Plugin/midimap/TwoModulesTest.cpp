// Two modules in one process, each with its own framework: separate maps and
// separate stored values.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Libraries/Framework/GlobalPreferences.h"

namespace {

// Both libraries export the same names; RTLD_LOCAL keeps the symbols of one from being used to
// resolve those of the other. If the load fails, the two function pointers stay null and nothing
// is closed.
struct Module {
    explicit Module(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle) return;
        learn = reinterpret_cast<int (*)(int, int)>(dlsym(handle, "mapModuleLearn"));
        tag = reinterpret_cast<int (*)(int)>(dlsym(handle, "mapModuleTag"));
    }
    ~Module() {
        if (handle) dlclose(handle);
    }
    void* handle;
    int (*learn)(int, int) = nullptr;
    int (*tag)(int) = nullptr;
};

TEST(MIDIMapModules, EachModuleKeepsItsOwnMapAndStoredValue) {
    // The process id keeps two runs at once out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("sorvane_midimap_modules_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    // Set before the modules are loaded, so that both store under the test's folder.
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    {
        Module a(MAP_MODULE_A), b(MAP_MODULE_B);
        ASSERT_TRUE(a.handle && a.learn && a.tag) << dlerror();
        ASSERT_TRUE(b.handle && b.learn && b.tag) << dlerror();
        EXPECT_EQ(a.learn(7, 20), 7);
        EXPECT_EQ(b.learn(9, 21), 9);
        EXPECT_EQ(a.tag(20), 7);
        EXPECT_EQ(a.tag(21), -1);
        EXPECT_EQ(b.tag(21), 9);
        EXPECT_EQ(b.tag(20), -1);
        std::string textA, textB;
        ASSERT_TRUE(readRegistryValue(MAP_MODULE_KEY_A, "MIDIMap", textA));
        ASSERT_TRUE(readRegistryValue(MAP_MODULE_KEY_B, "MIDIMap", textB));
        // Controllers 20 and 21 lie inside the list, so their tags have a comma on both sides, and
        // the search cannot match part of a longer number such as 17.
        EXPECT_NE(textA.find(",7,"), std::string::npos);
        EXPECT_EQ(textA.find(",9,"), std::string::npos);
        EXPECT_NE(textB.find(",9,"), std::string::npos);
        EXPECT_EQ(textB.find(",7,"), std::string::npos);
    }
    // Both modules are closed at the end of the block above, before their folder goes.
    std::filesystem::remove_all(root);
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
