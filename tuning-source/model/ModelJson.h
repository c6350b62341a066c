// Small readers and writers over JsonNode used by the scale and macro JSON.
#pragma once

#include "Libraries/Framework/JsonNode.h"

#include <climits>
#include <cmath>
#include <string>

namespace zirade {

namespace modeljson {

// Yields null both for a missing key and for an object argument that is not a JSON object. The
// getters below pass that null on to the value readers, which is how one fallback covers a missing
// key and a wrong type alike.
inline const JsonNode* item(const JsonNode* object, const char* key) {
    return jsonKind(object) == JsonObject ? jsonGetObjectItem(object, key) : nullptr;
}

inline bool isNumber(const JsonNode* n) { return jsonKind(n) == JsonNumber; }

// A finite number, else the fallback.
inline double toDouble(const JsonNode* n, double fallback) {
    if (!isNumber(n) || !std::isfinite(n->valueDouble))
        return fallback;
    return n->valueDouble;
}

// Truncated toward zero and kept within the int range.
inline int toInt(const JsonNode* n, int fallback) {
    if (!isNumber(n) || std::isnan(n->valueDouble))
        return fallback;
    double v = std::trunc(n->valueDouble);
    // The bounds are tested before the cast, since casting a double outside the int range is
    // undefined. For example, 3e9 becomes INT_MAX and -2.7 becomes -2.
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);
}

// Present and not false (or a zero number).
inline bool toTruth(const JsonNode* n, bool fallback) {
    switch (jsonKind(n)) {
    case -1: return fallback;
    case JsonFalse: case JsonNull: return false;
    case JsonNumber: return n->valueDouble != 0.0;
    // Strings, arrays and objects count as true, even when empty.
    default: return true;
    }
}

inline double getDouble(const JsonNode* o, const char* key, double fallback) { return toDouble(item(o, key), fallback); }
inline int getInt(const JsonNode* o, const char* key, int fallback) { return toInt(item(o, key), fallback); }
inline bool getTruth(const JsonNode* o, const char* key, bool fallback) { return toTruth(item(o, key), fallback); }
inline bool getString(const JsonNode* o, const char* key, std::string& out) {
    const JsonNode* n = item(o, key);
    // On false, out keeps its value, so a caller can preset a default.
    if (jsonKind(n) != JsonString || !n->valueString)
        return false;
    out = n->valueString;
    return true;
}

inline void addNumber(JsonNode* o, const char* key, double v) { jsonAddItemToObject(o, key, jsonCreateNumber(v)); }
inline void addTrue(JsonNode* o, const char* key) { jsonAddItemToObject(o, key, jsonCreateBool(1)); }
inline void addString(JsonNode* o, const char* key, const std::string& s) {
    // The text passes as a C string, so it ends at the first null byte within s.
    jsonAddItemToObject(o, key, jsonCreateString(s.c_str()));
}

} // namespace modeljson

} // namespace zirade
