#include "Libraries/Plugin/JsonNode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/os/NumberText.h"

void JsonTextDeleter::operator()(char* t) const { std::free(t); }

namespace {

JsonNode* newNode() { return static_cast<JsonNode*>(std::calloc(1, sizeof(JsonNode))); }

const char* skip(const char* p) {
    while (p && *p && static_cast<unsigned char>(*p) <= 32) ++p;
    return p;
}

// ---------------------------------------------------------------- parsing

const char* parseValue(JsonNode* node, const char* p, int depth);

const char* parseNumber(JsonNode* node, const char* p) {
    bool negative = false;
    std::string digits;
    std::string fraction;
    std::string exponent;
    bool expNegative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    if (*p == '0') ++p;
    if (*p >= '1' && *p <= '9') {
        while (*p >= '0' && *p <= '9') digits.push_back(*p++);
    }
    if (*p == '.' && p[1] >= '0' && p[1] <= '9') {
        ++p;
        while (*p >= '0' && *p <= '9') fraction.push_back(*p++);
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+') {
            ++p;
        } else if (*p == '-') {
            expNegative = true;
            ++p;
        }
        while (*p >= '0' && *p <= '9') exponent.push_back(*p++);
    }
    std::string clean = digits.empty() ? std::string("0") : digits;
    if (!fraction.empty()) clean += "." + fraction;
    if (!exponent.empty()) clean += std::string(expNegative ? "e-" : "e") + exponent;
    double value = sorvane::numtext::toDouble(clean.c_str());
    if (negative) value = -value;
    node->type = JsonNumber;
    node->valueDouble = value;
    node->valueInt = sorvane::numtext::saturatingInt(value);
    return p;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits at p, which must lie before end; 0 when any is not hex.
unsigned hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        int d = hexDigit(p[i]);
        if (d < 0) return 0;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    return v;
}

void putUtf8(char*& out, unsigned cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// p is at the opening quote. The scan never passes the closing quote or the
// end of the text; a text ending inside an escape is an error.
const char* parseString(JsonNode* node, const char* p) {
    const char* begin = p + 1;
    const char* end = begin;
    while (*end && *end != '"') {
        if (*end == '\\') {
            if (!end[1]) return nullptr;
            end += 2;
        } else {
            ++end;
        }
    }
    const std::size_t length = static_cast<std::size_t>(end - begin);
    char* out = static_cast<char*>(std::malloc(length + 1));
    if (!out) return nullptr;
    char* w = out;
    const char* r = begin;
    while (r < end) {
        if (*r != '\\') {
            *w++ = *r++;
            continue;
        }
        ++r;
        char c = *r++;
        switch (c) {
        case 'b': *w++ = '\b'; break;
        case 'f': *w++ = '\f'; break;
        case 'n': *w++ = '\n'; break;
        case 'r': *w++ = '\r'; break;
        case 't': *w++ = '\t'; break;
        case 'u': {
            if (end - r < 4) {
                std::free(out);
                return nullptr;
            }
            unsigned cp = hex4(r);
            r += 4;
            if (cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) break;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (end - r < 2 || r[0] != '\\' || r[1] != 'u') break;
                if (end - r < 6) {
                    std::free(out);
                    return nullptr;
                }
                unsigned low = hex4(r + 2);
                r += 6;
                if (low < 0xDC00 || low > 0xDFFF) break;
                cp = 0x10000 + (((cp & 0x3FF) << 10) | (low & 0x3FF));
            }
            putUtf8(w, cp);
            break;
        }
        default: *w++ = c; break;
        }
    }
    *w = '\0';
    std::free(node->valueString);
    node->valueString = out;
    node->type = JsonString;
    return *end == '"' ? end + 1 : end;
}

const char* parseArray(JsonNode* node, const char* p, int depth) {
    if (depth >= kJsonMaxDepth) return nullptr;
    node->type = JsonArray;
    p = skip(p + 1);
    if (*p == ']') return p + 1;
    JsonNode* item = newNode();
    if (!item) return nullptr;
    node->child = item;
    p = skip(parseValue(item, skip(p), depth + 1));
    if (!p) return nullptr;
    while (*p == ',') {
        JsonNode* n = newNode();
        if (!n) return nullptr;
        item->next = n;
        n->prev = item;
        item = n;
        p = skip(parseValue(item, skip(p + 1), depth + 1));
        if (!p) return nullptr;
    }
    return *p == ']' ? p + 1 : nullptr;
}

const char* parseMember(JsonNode* item, const char* p, int depth) {
    p = skip(p);
    if (*p != '"') return nullptr;
    p = skip(parseString(item, p));
    if (!p) return nullptr;
    item->key = item->valueString;
    item->valueString = nullptr;
    if (*p != ':') return nullptr;
    return skip(parseValue(item, skip(p + 1), depth + 1));
}

const char* parseObject(JsonNode* node, const char* p, int depth) {
    if (depth >= kJsonMaxDepth) return nullptr;
    node->type = JsonObject;
    p = skip(p + 1);
    if (*p == '}') return p + 1;
    JsonNode* item = newNode();
    if (!item) return nullptr;
    node->child = item;
    p = parseMember(item, p, depth);
    if (!p) return nullptr;
    while (*p == ',') {
        JsonNode* n = newNode();
        if (!n) return nullptr;
        item->next = n;
        n->prev = item;
        item = n;
        p = parseMember(item, p + 1, depth);
        if (!p) return nullptr;
    }
    return *p == '}' ? p + 1 : nullptr;
}

const char* parseValue(JsonNode* node, const char* p, int depth) {
    if (!p) return nullptr;
    if (!std::strncmp(p, "null", 4)) {
        node->type = JsonNull;
        return p + 4;
    }
    if (!std::strncmp(p, "false", 5)) {
        node->type = JsonFalse;
        return p + 5;
    }
    if (!std::strncmp(p, "true", 4)) {
        node->type = JsonTrue;
        node->valueInt = 1;
        return p + 4;
    }
    if (*p == '"') return parseString(node, p);
    if (*p == '-' || (*p >= '0' && *p <= '9')) return parseNumber(node, p);
    if (*p == '[') return parseArray(node, p, depth);
    if (*p == '{') return parseObject(node, p, depth);
    return nullptr;
}

// ---------------------------------------------------------------- printing

constexpr int32_t kMaxBuffer = 1 << 30;

bool ensure(JsonPrintBuffer* b, std::size_t needed) {
    if (!b->buffer && b->length > 0) return false; // an earlier failure
    std::size_t total = static_cast<std::size_t>(b->offset) + needed;
    if (b->buffer && total <= static_cast<std::size_t>(b->length)) return true;
    if (total > static_cast<std::size_t>(kMaxBuffer)) {
        std::free(b->buffer);
        b->buffer = nullptr;
        b->length = 0;
        b->offset = 0;
        return false;
    }
    std::size_t size = 1;
    while (size < total) size <<= 1;
    if (b->buffer && size <= static_cast<std::size_t>(b->length)) return true;
    char* fresh = static_cast<char*>(std::malloc(size));
    if (!fresh) {
        std::free(b->buffer);
        b->buffer = nullptr;
        b->length = 0;
        b->offset = 0;
        return false;
    }
    if (b->buffer) {
        std::memcpy(fresh, b->buffer, static_cast<std::size_t>(b->offset));
        std::free(b->buffer);
    }
    b->buffer = fresh;
    b->length = static_cast<int32_t>(size);
    return true;
}

bool put(JsonPrintBuffer* b, const char* s, std::size_t n) {
    if (!ensure(b, n + 1)) return false;
    std::memcpy(b->buffer + b->offset, s, n);
    b->offset += static_cast<int32_t>(n);
    b->buffer[b->offset] = '\0';
    return true;
}

bool put(JsonPrintBuffer* b, const char* s) { return put(b, s, std::strlen(s)); }

bool putTabs(JsonPrintBuffer* b, int count) {
    for (int i = 0; i < count; ++i) {
        if (!put(b, "\t", 1)) return false;
    }
    return true;
}

bool printNumber(const JsonNode* n, JsonPrintBuffer* b) {
    const double d = n->valueDouble;
    if (!std::isfinite(d)) return put(b, "null");
    if (d == 0) return put(b, "0");
    char text[400]; // "%.0f" of anything below 1e60 fits
    std::to_chars_result r;
    if (std::fabs(static_cast<double>(n->valueInt) - d) <= 0x1p-52 && d <= 2147483647.0 &&
        d >= -2147483648.0) {
        r = std::to_chars(text, text + sizeof text, n->valueInt);
    } else if (std::fabs(std::floor(d) - d) <= 0x1p-52 && std::fabs(d) < 1e60) {
        r = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 0);
    } else if (std::fabs(d) < 1e-6 || std::fabs(d) > 1e9) {
        r = std::to_chars(text, text + sizeof text, d, std::chars_format::scientific, 6);
    } else {
        r = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 10);
    }
    if (r.ec != std::errc()) return false;
    return put(b, text, static_cast<std::size_t>(r.ptr - text));
}

bool printString(const char* text, JsonPrintBuffer* b) {
    if (!put(b, "\"", 1)) return false;
    if (text) {
        const char* run = text;
        for (const char* p = text;; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            bool escape = c != 0 && (c < 32 || c == '"' || c == '\\');
            if (c != 0 && !escape) continue;
            if (p > run && !put(b, run, static_cast<std::size_t>(p - run))) return false;
            if (c == 0) break;
            char esc[8];
            switch (c) {
            case '"': std::memcpy(esc, "\\\"", 3); break;
            case '\\': std::memcpy(esc, "\\\\", 3); break;
            case '\b': std::memcpy(esc, "\\b", 3); break;
            case '\f': std::memcpy(esc, "\\f", 3); break;
            case '\n': std::memcpy(esc, "\\n", 3); break;
            case '\r': std::memcpy(esc, "\\r", 3); break;
            case '\t': std::memcpy(esc, "\\t", 3); break;
            default: {
                static const char hex[] = "0123456789abcdef";
                esc[0] = '\\'; esc[1] = 'u'; esc[2] = '0'; esc[3] = '0';
                esc[4] = hex[c >> 4]; esc[5] = hex[c & 15]; esc[6] = '\0';
                break;
            }
            }
            if (!put(b, esc)) return false;
            run = p + 1;
        }
    }
    return put(b, "\"", 1);
}

bool printValue(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b);

bool printArray(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!put(b, "[", 1)) return false;
    for (const JsonNode* c = n->child; c; c = c->next) {
        if (!printValue(c, depth + 1, fmt, b)) return false;
        if (c->next && !put(b, fmt ? ", " : ",")) return false;
    }
    return put(b, "]", 1);
}

bool printObject(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!n->child) {
        if (!fmt) return put(b, "{}", 2);
        return put(b, "{\n", 2) && putTabs(b, depth > 1 ? depth - 1 : 0) && put(b, "}", 1);
    }
    if (!put(b, fmt ? "{\n" : "{")) return false;
    for (const JsonNode* c = n->child; c; c = c->next) {
        if (fmt && !putTabs(b, depth + 1)) return false;
        if (!printString(c->key ? c->key : "", b)) return false;
        if (!put(b, fmt ? ":\t" : ":")) return false;
        if (!printValue(c, depth + 1, fmt, b)) return false;
        if (c->next && !put(b, ",", 1)) return false;
        if (fmt && !put(b, "\n", 1)) return false;
    }
    if (fmt && !putTabs(b, depth)) return false;
    return put(b, "}", 1);
}

bool printValue(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!n) return false;
    switch (n->type & JsonKindMask) {
    case JsonFalse: return put(b, "false");
    case JsonTrue: return put(b, "true");
    case JsonNull: return put(b, "null");
    case JsonNumber: return printNumber(n, b);
    case JsonString: return printString(n->valueString, b);
    case JsonArray: return printArray(n, depth, fmt, b);
    case JsonObject: return printObject(n, depth, fmt, b);
    default: return false;
    }
}

char* printToNew(const JsonNode* node, bool fmt, int32_t startSize) {
    JsonPrintBuffer b{nullptr, 0, 0};
    if (startSize > 0 && !ensure(&b, static_cast<std::size_t>(startSize))) return nullptr;
    if (!ensure(&b, 1)) return nullptr;
    b.buffer[0] = '\0';
    if (!printValue(node, 0, fmt, &b)) {
        std::free(b.buffer);
        return nullptr;
    }
    return b.buffer;
}

void setKey(JsonNode* item, char* key) {
    if (!(item->type & JsonConstKey)) std::free(item->key);
    item->key = key;
    item->type &= ~JsonConstKey;
}

void append(JsonNode* parent, JsonNode* item) {
    item->next = nullptr;
    if (!parent->child) {
        parent->child = item;
        item->prev = nullptr;
        return;
    }
    JsonNode* c = parent->child;
    while (c->next) c = c->next;
    c->next = item;
    item->prev = c;
}

JsonNode* itemAt(const JsonNode* node, int index) {
    if (!node) return nullptr;
    JsonNode* c = node->child;
    while (c && index > 0) {
        c = c->next;
        --index;
    }
    return c;
}

JsonNode* memberNamed(const JsonNode* object, const char* key) {
    if (!object) return nullptr;
    for (JsonNode* c = object->child; c; c = c->next) {
        if (c->key && !jsonStrCaseCmp(c->key, key)) return c;
    }
    return nullptr;
}

void unlink(JsonNode* parent, JsonNode* c) {
    if (c->prev) c->prev->next = c->next;
    if (c->next) c->next->prev = c->prev;
    if (c == parent->child) parent->child = c->next;
    c->next = c->prev = nullptr;
}

void replace(JsonNode* parent, JsonNode* old, JsonNode* item) {
    item->next = old->next;
    item->prev = old->prev;
    if (item->next) item->next->prev = item;
    if (old == parent->child) {
        parent->child = item;
    } else if (item->prev) {
        item->prev->next = item;
    }
    old->next = old->prev = nullptr;
    jsonDelete(old);
}

} // namespace

// ---------------------------------------------------------------- public

JsonNode* jsonParse(const char* text) {
    if (!text) return nullptr;
    JsonNode* root = newNode();
    if (!root) return nullptr;
    if (!parseValue(root, skip(text), 0)) {
        jsonDelete(root);
        return nullptr;
    }
    return root;
}

const char* jsonParseValue(JsonNode* node, const char* text) {
    if (!node || !text) return nullptr;
    return parseValue(node, text, 0);
}

char* jsonPrint(const JsonNode* node) { return printToNew(node, true, 0); }

char* jsonPrintUnformatted(const JsonNode* node) { return printToNew(node, false, 0); }

char* jsonPrintBuffered(const JsonNode* node, int32_t startSize, bool formatted) {
    return printToNew(node, formatted, startSize);
}

char* jsonPrintValue(const JsonNode* node, int depth, bool formatted, JsonPrintBuffer* buffer) {
    if (!buffer) {
        JsonPrintBuffer b{nullptr, 0, 0};
        if (!ensure(&b, 1)) return nullptr;
        b.buffer[0] = '\0';
        if (!printValue(node, depth, formatted, &b)) {
            std::free(b.buffer);
            return nullptr;
        }
        return b.buffer;
    }
    const int32_t start = buffer->offset;
    if (!printValue(node, depth, formatted, buffer)) return nullptr;
    return buffer->buffer ? buffer->buffer + start : nullptr;
}

void jsonDelete(JsonNode* node) {
    while (node) {
        JsonNode* next = node->next;
        if (!(node->type & JsonIsReference)) {
            jsonDelete(node->child);
            std::free(node->valueString);
        }
        if (!(node->type & JsonConstKey)) std::free(node->key);
        std::free(node);
        node = next;
    }
}

JsonNode* jsonCreateObject() {
    JsonNode* n = newNode();
    if (n) n->type = JsonObject;
    return n;
}

JsonNode* jsonCreateArray() {
    JsonNode* n = newNode();
    if (n) n->type = JsonArray;
    return n;
}

JsonNode* jsonCreateString(const char* text) {
    JsonNode* n = newNode();
    if (!n) return nullptr;
    n->type = JsonString;
    n->valueString = jsonStrDup(text ? text : "");
    if (!n->valueString) {
        std::free(n);
        return nullptr;
    }
    return n;
}

JsonNode* jsonCreateNumber(double value) {
    JsonNode* n = newNode();
    if (!n) return nullptr;
    n->type = JsonNumber;
    n->valueDouble = value;
    n->valueInt = sorvane::numtext::saturatingInt(value);
    return n;
}

JsonNode* jsonCreateBool(int value) {
    JsonNode* n = newNode();
    if (n) n->type = value ? JsonTrue : JsonFalse;
    return n;
}

JsonNode* jsonCreateIntArray(const int* values, int count) {
    JsonNode* a = jsonCreateArray();
    if (!a) return nullptr;
    for (int i = 0; values && i < count; ++i) {
        JsonNode* n = jsonCreateNumber(values[i]);
        if (!n) {
            jsonDelete(a);
            return nullptr;
        }
        append(a, n);
    }
    return a;
}

void jsonAddItemToArray(JsonNode* array, JsonNode* item) {
    if (!array || !item) return;
    append(array, item);
}

void jsonAddItemToObject(JsonNode* object, const char* key, JsonNode* item) {
    if (!object || !item) return;
    char* copy = jsonStrDup(key ? key : "");
    if (!copy) return;
    setKey(item, copy);
    append(object, item);
}

void jsonAddItemToObjectConstKey(JsonNode* object, const char* key, JsonNode* item) {
    if (!object || !item) return;
    if (!(item->type & JsonConstKey)) std::free(item->key);
    item->key = const_cast<char*>(key);
    item->type |= JsonConstKey;
    append(object, item);
}

void jsonAddItemReferenceToObject(JsonNode* object, const char* key, JsonNode* item) {
    if (!object || !item) return;
    JsonNode* ref = newNode();
    if (!ref) return;
    *ref = *item;
    ref->type = (item->type | JsonIsReference) & ~JsonConstKey;
    ref->next = ref->prev = nullptr;
    ref->key = jsonStrDup(key ? key : "");
    if (!ref->key) {
        std::free(ref);
        return;
    }
    append(object, ref);
}

JsonNode* jsonGetObjectItem(const JsonNode* object, const char* key) { return memberNamed(object, key); }

int jsonGetArraySize(const JsonNode* node) {
    int count = 0;
    for (const JsonNode* c = node ? node->child : nullptr; c; c = c->next) ++count;
    return count;
}

JsonNode* jsonGetArrayItem(const JsonNode* node, int index) { return itemAt(node, index); }

JsonNode* jsonDetachItemFromArray(JsonNode* node, int index) {
    JsonNode* c = itemAt(node, index);
    if (c) unlink(node, c);
    return c;
}

void jsonDeleteItemFromArray(JsonNode* node, int index) { jsonDelete(jsonDetachItemFromArray(node, index)); }

JsonNode* jsonDetachItemFromObject(JsonNode* object, const char* key) {
    JsonNode* c = memberNamed(object, key);
    if (c) unlink(object, c);
    return c;
}

void jsonDeleteItemFromObject(JsonNode* object, const char* key) {
    jsonDelete(jsonDetachItemFromObject(object, key));
}

void jsonReplaceItemInArray(JsonNode* node, int index, JsonNode* item) {
    if (!item) return;
    JsonNode* c = itemAt(node, index);
    if (c) replace(node, c, item);
}

void jsonReplaceItemInObject(JsonNode* object, const char* key, JsonNode* item) {
    if (!item) return;
    JsonNode* c = memberNamed(object, key);
    if (!c) return;
    char* copy = jsonStrDup(key ? key : "");
    if (!copy) return;
    setKey(item, copy);
    replace(object, c, item);
}

JsonNode* jsonDuplicate(const JsonNode* node) {
    if (!node) return nullptr;
    JsonNode* copy = newNode();
    if (!copy) return nullptr;
    copy->type = node->type & ~(JsonIsReference | JsonConstKey);
    copy->valueInt = node->valueInt;
    copy->valueDouble = node->valueDouble;
    if (node->valueString && !(copy->valueString = jsonStrDup(node->valueString))) {
        jsonDelete(copy);
        return nullptr;
    }
    if (node->key && !(copy->key = jsonStrDup(node->key))) {
        jsonDelete(copy);
        return nullptr;
    }
    for (const JsonNode* c = node->child; c; c = c->next) {
        JsonNode* cc = jsonDuplicate(c);
        if (!cc) {
            jsonDelete(copy);
            return nullptr;
        }
        append(copy, cc);
    }
    return copy;
}

int jsonStrCaseCmp(const char* a, const char* b) {
    if (!a || !b) return (a == b) ? 0 : 1;
    auto lower = [](char c) {
        unsigned u = static_cast<unsigned char>(c);
        return static_cast<int>((u >= 'A' && u <= 'Z') ? u + 32 : u);
    };
    for (;; ++a, ++b) {
        int ca = lower(*a);
        int cb = lower(*b);
        if (ca != cb) return ca - cb;
        if (!ca) return 0;
    }
}

char* jsonStrDup(const char* text) {
    if (!text) return nullptr;
    std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
