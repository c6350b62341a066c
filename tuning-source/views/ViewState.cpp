/*
 * Reads and writes members two levels deep in a JSON tree. The readers go through one lookup that
 * answers null for a missing tree, object or key, which they turn into a fallback or an empty
 * list. Writing starts with write, whose result is then passed to the add functions for members
 * that are not plain numbers.
 */
#include "tuning-source/views/ViewState.h"

#include "Libraries/Framework/JsonNode.h"

namespace zirade::viewstate {

namespace {
const JsonNode* member(const JsonNode* tree, const char* object, const char* key) {
    if (!tree) return nullptr;
    const JsonNode* o = jsonGetObjectItem(tree, object);
    return o ? jsonGetObjectItem(o, key) : nullptr;
}
} // namespace

double number(const JsonNode* tree, const char* object, const char* key, double fallback) {
    const JsonNode* n = member(tree, object, key);
    return n && jsonKind(n) == JsonNumber ? n->valueDouble : fallback;
}

bool flag(const JsonNode* tree, const char* object, const char* key, bool fallback) {
    const JsonNode* n = member(tree, object, key);
    switch (jsonKind(n)) {
    case JsonTrue: return true;
    case JsonFalse: return false;
    // Any nonzero number counts as true, so 0.5 does too.
    case JsonNumber: return n->valueDouble != 0;
    default: return fallback;
    }
}

std::vector<int> intList(const JsonNode* tree, const char* object, const char* key) {
    std::vector<int> out;
    const JsonNode* a = member(tree, object, key);
    if (!a || jsonKind(a) != JsonArray) return out;
    for (int i = 0; i < jsonGetArraySize(a); ++i) {
        const JsonNode* n = jsonGetArrayItem(a, i);
        // The cast cuts off fractions, 2.9 becoming 2. Items of other kinds are skipped, so the
        // result can be shorter than the array and positions may shift.
        if (jsonKind(n) == JsonNumber) out.push_back(int(n->valueDouble));
    }
    return out;
}

bool has(const JsonNode* tree, const char* object) { return tree && jsonGetObjectItem(tree, object); }

JsonNode* write(JsonNode* tree, const char* object, std::initializer_list<std::pair<const char*, double>> numbers) {
    if (!tree) return nullptr;
    JsonNode* o = jsonCreateObject();
    for (const auto& [key, value] : numbers) jsonAddItemToObject(o, key, jsonCreateNumber(value));
    // Replacing an existing object avoids a second member under the same key; its old members are
    // all dropped, not merged.
    if (jsonGetObjectItem(tree, object))
        jsonReplaceItemInObject(tree, object, o);
    else
        jsonAddItemToObject(tree, object, o);
    // The tree owns this object, so callers may add to it but must not free it.
    return o;
}

void addFlag(JsonNode* object, const char* key, bool value) {
    // The null check lets the result of write be passed straight in.
    if (object) jsonAddItemToObject(object, key, jsonCreateBool(value ? 1 : 0));
}

void addIntList(JsonNode* object, const char* key, const std::vector<int>& values) {
    if (!object) return;
    jsonAddItemToObject(object, key, jsonCreateIntArray(values.data(), int(values.size())));
}

} // namespace zirade::viewstate
