// Parses arbitrary text, prints what parsed and parses the print again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Libraries/Framework/JsonNode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    JsonPtr tree(jsonParse(text.c_str()));
    if (!tree) return 0;
    for (bool formatted : {true, false}) {
        JsonText printed(formatted ? jsonPrint(tree.get()) : jsonPrintUnformatted(tree.get()));
        if (!printed) continue;
        JsonPtr again(jsonParse(printed.get()));
        if (!again) std::abort(); // whatever we print must parse
        // and read back to the same tree, numbers bit for bit
        JsonText reprinted(formatted ? jsonPrint(again.get()) : jsonPrintUnformatted(again.get()));
        if (!reprinted || std::strcmp(reprinted.get(), printed.get()) != 0) std::abort();
    }
    JsonPtr copy(jsonDuplicate(tree.get()));
    jsonGetObjectItem(copy.get(), "name");
    jsonDeleteItemFromArray(copy.get(), 0);
    return 0;
}
