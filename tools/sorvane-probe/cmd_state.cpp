// state FILE [--zip|--plain OUT]: prints the JSON text of a state or preset
// file; with --zip or --plain writes it again in that form to OUT.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Libraries/Framework/JsonNode.h"
#include "tools/sorvane-probe/ProbeCommands.h"
#include "Libraries/Framework/StateChunk.h"

namespace {

int runState(const std::vector<std::string>& args) {
    // Two arguments are refused as well: a form without OUT has nowhere to write.
    if (args.empty() || (args.size() != 1 && args.size() != 3)) {
        std::fprintf(stderr, "usage: sorvane-probe state FILE [--zip|--plain OUT]\n");
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", args[0].c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    if (!StateChunk::decode(bytes.data(), bytes.size(), text)) {
        std::fprintf(stderr, "%s: damaged compressed state\n", args[0].c_str());
        return 1;
    }
    // The tree only proves that the text is JSON. What is printed or written is the decoded text
    // itself, so key order and number spelling stay as they were.
    JsonPtr tree(jsonParse(text.c_str()));
    if (!tree) {
        std::fprintf(stderr, "%s: not JSON\n", args[0].c_str());
        return 1;
    }
    if (args.size() == 1) {
        std::printf("%s\n", text.c_str());
        return 0;
    }
    // The form word is checked before OUT is opened, so a wrong one does not truncate an existing
    // file.
    if (args[1] != "--zip" && args[1] != "--plain") {
        std::fprintf(stderr, "usage: sorvane-probe state FILE [--zip|--plain OUT]\n");
        return 2;
    }
    const std::vector<char> out = StateChunk::make(text, args[1] == "--zip" ? 9 : 0);
    std::ofstream file(args[2], std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // If OUT could not be opened, the stream is already in a failed state, the write does nothing
    // and the exit code is 1.
    return file ? 0 : 1;
}

} // namespace

SORVANE_PROBE_COMMAND("state", "FILE [--zip|--plain OUT]   print or convert a state or preset file", runState);
