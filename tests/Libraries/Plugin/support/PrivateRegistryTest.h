// A test fixture whose registry root is a temporary folder of its own
// (XDG_CONFIG_HOME), removed after each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("sorvane_registry_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    }
    void TearDown() override {
        std::filesystem::remove_all(root);
        unsetenv("XDG_CONFIG_HOME");
    }
    std::filesystem::path root;
};
