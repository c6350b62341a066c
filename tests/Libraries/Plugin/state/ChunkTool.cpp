// Writes and loads state chunks of the test plug-in for the python check:
//   chunk_tool write FILE [plain]   bank with a few changed values
//   chunk_tool load FILE            loads a bank, prints program 0's values
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "JsonTestPlug.h"

// Exit codes for the calling script: 0 for success, 1 when writing or loading failed, 2 for wrong
// usage.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s write|load FILE [plain]\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    JsonTestPlug plug;
    if (command == "write") {
        // Level 0 leaves the chunk as plain JSON text.
        if (argc > 3 && std::string(argv[3]) == "plain") plug.setCompressionLevel(0);
        // The bytes C3 A9 are one UTF-8 character, so the name also tests text beyond ASCII.
        plug.setProgramNameAt(0, "Written \xC3\xA9");
        plug.setProgramValue(0, JsonTestPlug::kGain, 0.125f);
        plug.setProgramValue(0, JsonTestPlug::kSwitch, 1.f);
        plug.setProgramValue(1, JsonTestPlug::kMode, 0.5f);
        void* data = nullptr;
        // The plug-in keeps the chunk's memory; it is used before any further getChunk and not
        // freed here.
        const int32_t size = plug.getChunk(&data, false);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(static_cast<const char*>(data), size);
        return out && size > 0 ? 0 : 1;
    }
    if (command == "load") {
        std::ifstream in(argv[2], std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // setChunk returns 0 when it refuses the bytes.
        if (plug.setChunk(bytes.data(), static_cast<int32_t>(bytes.size()), false) == 0) {
            std::fprintf(stderr, "state not loaded\n");
            return 1;
        }
        // Indexed by parameter id, so the order must follow the enum in JsonTestPlug.
        const char* names[] = {"kGain", "kMode", "kSwitch", "kSlot"};
        std::string line = "{\"name\": \"" + plug.programName(0) + "\"";
        for (int i = 0; i < JsonTestPlug::kCount; ++i) {
            char number[64];
            // Nine significant digits are enough to get the same float back.
            std::snprintf(number, sizeof number, "%.9g", static_cast<double>(plug.getParameter(i)));
            line += std::string(", \"") + names[i] + "\": " + number;
        }
        std::printf("%s}\n", line.c_str());
        return 0;
    }
    return 2;
}
