// JSON tree: a doubly linked tree of nodes, a recursive-descent parser and a
// printer with formatted and unformatted layouts. No global state: separate
// trees may be used on separate threads at once.
//
// Nodes and texts live on the C heap (malloc/free). A parsed tree takes its
// nodes, keys and string texts from a few shared blocks instead of one
// allocation each; a block is released with the last node in it, whichever
// tree or thread that node has moved to. Change a node's key or text through
// the functions below, never by freeing it. Texts returned by the printers
// belong to the caller, who frees them with free() (or JsonText).
//
// Numbers print so that they read back as the same double: whole numbers
// below 2^53 as integers, everything else in the shortest form that round-
// trips. Negative zero prints as -0; NaN and infinities print as null.
#pragma once

#include <cstdint>
#include <memory>

enum JsonKind : int32_t {
    JsonFalse = 0,
    JsonTrue = 1,
    JsonNull = 2,
    JsonNumber = 3,
    JsonString = 4,
    JsonArray = 5,
    JsonObject = 6,
};

// Flags above the kind byte.
constexpr int32_t JsonIsReference = 0x100; // shares child and valueString; owns neither
constexpr int32_t JsonConstKey = 0x200;    // key is not owned
constexpr int32_t JsonKindMask = 0xFF;

// Nesting deeper than this is a parse error.
constexpr int kJsonMaxDepth = 512;

struct JsonNode {
    JsonNode* next;
    JsonNode* prev;
    JsonNode* child;
    JsonNode* tail; // last child, so that appending takes constant time
    int32_t type;
    uint32_t blockOffset; // internal: where the node lies in its parse block; 0 for a node of its own
    char* valueString;
    int32_t valueInt;
    uint32_t blockTexts; // internal: which of key and valueString lie in that block
    double valueDouble;
    char* key;
};

// Growing byte buffer used by the buffered printer.
struct JsonPrintBuffer {
    char* buffer;
    int32_t length;
    int32_t offset;
};

JsonNode* jsonParse(const char* text);
const char* jsonParseValue(JsonNode* node, const char* text);

char* jsonPrint(const JsonNode* node);
char* jsonPrintUnformatted(const JsonNode* node);
char* jsonPrintBuffered(const JsonNode* node, int32_t startSize, bool formatted = true);
// With a print buffer: answers the place in the buffer where this value
// begins. Without: a new heap text.
char* jsonPrintValue(const JsonNode* node, int depth, bool formatted, JsonPrintBuffer* buffer);

void jsonDelete(JsonNode* node);

JsonNode* jsonCreateObject();
JsonNode* jsonCreateArray();
JsonNode* jsonCreateString(const char* text);
JsonNode* jsonCreateNumber(double value);
JsonNode* jsonCreateBool(int value);
JsonNode* jsonCreateIntArray(const int* values, int count);

void jsonAddItemToArray(JsonNode* array, JsonNode* item);
void jsonAddItemToObject(JsonNode* object, const char* key, JsonNode* item);
void jsonAddItemToObjectConstKey(JsonNode* object, const char* key, JsonNode* item);
void jsonAddItemReferenceToObject(JsonNode* object, const char* key, JsonNode* item);

JsonNode* jsonGetObjectItem(const JsonNode* object, const char* key);
int jsonGetArraySize(const JsonNode* node);
JsonNode* jsonGetArrayItem(const JsonNode* node, int index);

JsonNode* jsonDetachItemFromArray(JsonNode* node, int index);
void jsonDeleteItemFromArray(JsonNode* node, int index);
JsonNode* jsonDetachItemFromObject(JsonNode* object, const char* key);
void jsonDeleteItemFromObject(JsonNode* object, const char* key);
void jsonReplaceItemInArray(JsonNode* node, int index, JsonNode* item);
void jsonReplaceItemInObject(JsonNode* object, const char* key, JsonNode* item);

JsonNode* jsonDuplicate(const JsonNode* node);

int jsonStrCaseCmp(const char* a, const char* b);
char* jsonStrDup(const char* text);

inline int jsonKind(const JsonNode* node) { return node ? (node->type & JsonKindMask) : -1; }

// RAII holders.
struct JsonNodeDeleter {
    void operator()(JsonNode* n) const { jsonDelete(n); }
};
struct JsonTextDeleter {
    void operator()(char* t) const;
};
using JsonPtr = std::unique_ptr<JsonNode, JsonNodeDeleter>;
using JsonText = std::unique_ptr<char, JsonTextDeleter>;
