// Hands arbitrary bytes to setChunk, as a host restoring a state would.
#include <cstdint>
#include <vector>

#include "tests/Libraries/Plugin/state/JsonTestPlug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static JsonTestPlug plug;
    std::vector<char> bytes(data, data + size);
    const bool isPreset = size > 0 && (data[0] & 1);
    plug.setChunk(bytes.data(), static_cast<int32_t>(bytes.size()), isPreset);
    void* out = nullptr;
    plug.getChunk(&out, isPreset);
    return 0;
}
