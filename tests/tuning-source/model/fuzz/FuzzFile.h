// Writes fuzz input to a scratch file of the given name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

// The directory is made once per process, keeping parallel fuzzers apart; if that fails, /tmp
// itself is used.
inline std::string fuzzScratchPath(const std::string& name) {
    static const std::string dir = [] {
        char templ[] = "/tmp/sorvane-fuzz-XXXXXX";
        const char* d = mkdtemp(templ);
        return std::string(d ? d : "/tmp");
    }();
    return dir + "/" + name;
}

// Empty input still creates or truncates the file. A failed open is ignored.
inline void fuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}
