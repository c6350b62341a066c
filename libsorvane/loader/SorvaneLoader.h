// Finds and opens libsorvane.so the same way for both plug-ins, so that they
// share one loaded instance in a process.
#pragma once

#include <cstddef>

class SorvaneLoader {
public:
    static constexpr const char* kFileName = "libsorvane.so";
    static constexpr size_t kMaxPath = 4096;
    static constexpr int kNumFolders = 4;

    // The folders searched, in order: $SORVANE_LIBRARY_DIR, ~/.local/lib/Sorvane,
    // /usr/local/lib/Sorvane, /usr/lib/Sorvane. An unset or unfitting one is left empty.
    static void searchFolders(char folders[kNumFolders][kMaxPath]);

    // dir + "/libsorvane.so" into out. False, with out empty, when dir is empty
    // or the whole path does not fit: a path is never cut.
    static bool buildPath(const char* dir, char* out, size_t cap);

    // Opens the first library found along the search folders; null when none loads.
    static void* openFirst();
    // Opens one file (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE); null when it fails.
    static void* openFile(const char* path);
    static void* symbol(void* handle, const char* name);
    static void close(void* handle);
};
