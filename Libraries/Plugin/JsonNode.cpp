/*
 * Reads JSON text into a tree of nodes, edits such trees and prints them back to text. A container
 * holds its children as a doubly linked list, with a tail pointer so that appending need not walk
 * it. The parse functions pass along a position in the text, and null means failure; the print
 * functions write through one growing buffer and answer false on failure. Nodes, keys, strings and
 * printed text come from malloc, so they must be released with free. Two flag bits in a node's
 * type tell jsonDelete which pointers the node does not own.
 */
#include "Libraries/Plugin/JsonNode.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/os/NumberText.h"

// Printed text is grown with realloc, so it has to go back through free and not delete.
void JsonTextDeleter::operator()(char* t) const { std::free(t); }

namespace {

// malloc leaves the memory unset, so a default node is assigned over it before anything reads or
// frees its fields.
JsonNode* newNode() {
    auto* n = static_cast<JsonNode*>(std::malloc(sizeof(JsonNode)));
    if (n) *n = JsonNode{};
    return n;
}

// Steps over bytes 1 to 32. A null position is handed back as null, which lets callers wrap a
// parse call in skip() and test for failure once.
const char* skip(const char* p) {
    while (p && *p && static_cast<unsigned char>(*p) <= 32) ++p;
    return p;
}

// ---------------------------------------------------------------- parsing

const char* parseValue(JsonNode* node, const char* p, int depth);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Grammar: an optional '-', at most one leading '0', digits, a fraction only
// when a digit follows the '.', an exponent whose digits may be missing.
const char* parseNumber(JsonNode* node, const char* p) {
    // The sign is kept apart and applied at the end, so "-0" becomes a negative zero, which
    // printNumber writes back as "-0".
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* begin = p;
    if (*p == '0') ++p;
    if (*p >= '1' && *p <= '9') {
        while (isDigit(*p)) ++p;
    }
    bool whole = true;
    if (*p == '.' && isDigit(p[1])) {
        whole = false;
        p += 2;
        while (isDigit(*p)) ++p;
    }
    // valueEnd closes the text that is converted, while p closes the text that is consumed. For
    // "2e+" the exponent has no digits: p moves past it, but only "2" is converted.
    const char* valueEnd = p;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        const char* digits = q;
        while (isDigit(*q)) ++q;
        if (q > digits) {
            valueEnd = q;
            whole = false;
        }
        p = q;
    }
    double value = 0.0;
    // Fifteen digits also fit an int64_t, so the loop cannot overflow. With no fraction or
    // exponent, only digits lie in this range.
    if (whole && valueEnd - begin <= 15) {
        // Up to 15 digits are exact in a double.
        int64_t v = 0;
        for (const char* d = begin; d < valueEnd; ++d) v = v * 10 + (*d - '0');
        value = static_cast<double>(v);
    } else if (valueEnd > begin) {
        const auto r = std::from_chars(begin, valueEnd, value, std::chars_format::general);
        // from_chars leaves value unchanged when the number is out of range, as for 1e999, so the
        // same text is given to parseDouble instead.
        if (r.ec == std::errc::result_out_of_range) {
            value = sorvane::numtext::parseDouble(std::string_view(begin, static_cast<std::size_t>(valueEnd - begin)));
        } else if (r.ec != std::errc()) {
            value = 0.0;
        }
    }
    if (negative) value = -value;
    node->type = JsonNumber;
    node->valueDouble = value;
    // A plain cast of a double beyond the int range is undefined, so the integer copy is made by
    // the helper.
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
    // The first digit is the highest: "20aC" gives 0x20AC. The text "0000" also gives 0, so
    // callers cannot tell it from bad digits.
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        int d = hexDigit(p[i]);
        if (d < 0) return 0;
        v = (v << 4) | static_cast<unsigned>(d);
    }
    return v;
}

// Writes one code point as one to four bytes and moves out past them; U+20AC becomes E2 82 AC. The
// result is never longer than the escape it came from: six characters give at most three bytes,
// and a surrogate pair of twelve gives four.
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

// Decodes the escapes of [r, end) into out.
void decodeEscapes(const char* r, const char* end, char*& w) {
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
            unsigned cp = hex4(r);
            r += 4;
            // Nothing is written for zero, which would end the C string early, for digits that are
            // not hex, or for a low surrogate without its high partner.
            if (cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) break;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (end - r < 2 || r[0] != '\\' || r[1] != 'u') break;
                unsigned low = hex4(r + 2);
                r += 6;
                // Both escapes have been consumed by now, so a wrong partner drops the two
                // together.
                if (low < 0xDC00 || low > 0xDFFF) break;
                // Each half gives ten bits: D83D and DE00 give 0x3D and 0x200, which join to
                // 0xF600 and, with 0x10000 added, make U+1F600.
                cp = 0x10000 + (((cp & 0x3FF) << 10) | (low & 0x3FF));
            }
            putUtf8(w, cp);
            break;
        }
        // Other escaped characters stand for themselves, which covers the quote, the backslash and
        // the slash.
        default: *w++ = c; break;
        }
    }
}

// The escapes between begin and end are whole: a \u has its four digits and
// a high surrogate followed by "\u" has its partner's four.
bool escapesComplete(const char* begin, const char* end) {
    for (const char* r = begin; r < end; ++r) {
        if (*r != '\\') continue;
        ++r;
        // The escaped character has been stepped over, so in an escaped backslash followed by a
        // plain u the u is not taken for a code.
        if (*r != 'u') continue;
        if (end - (r + 1) < 4) return false;
        const unsigned cp = hex4(r + 1);
        // Leaves r on the last digit; the loop's own step then moves to the next character.
        r += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && end - (r + 1) >= 2 && r[1] == '\\' && r[2] == 'u') {
            if (end - (r + 3) < 4) return false;
            // From the last digit of the first code, six characters on is the last digit of its
            // partner.
            r += 6;
        }
    }
    return true;
}

// p is at the opening quote. The scan never passes the closing quote or the
// end of the text; a text ending inside an escape is an error.
const char* parseString(JsonNode* node, const char* p) {
    // Works in two passes: the first finds the end and notes whether there are escapes, the second
    // copies or decodes.
    const char* begin = p + 1;
    const char* end = begin;
    bool escaped = false;
    for (;;) {
        const char c = *end;
        if (c == '"' || c == '\0') break;
        if (c == '\\') {
            // Stepping two characters from a final backslash would jump over the closing NUL.
            if (!end[1]) return nullptr;
            escaped = true;
            end += 2;
        } else {
            ++end;
        }
    }
    if (escaped && !escapesComplete(begin, end)) return nullptr;
    const std::size_t length = static_cast<std::size_t>(end - begin);
    // Decoding never lengthens the text, so the raw length plus a NUL is enough in both cases.
    char* out = static_cast<char*>(std::malloc(length + 1));
    if (!out) return nullptr;
    char* w = out;
    if (escaped) {
        decodeEscapes(begin, end, w);
    } else {
        std::memcpy(out, begin, length);
        w = out + length;
    }
    *w = '\0';
    // The node may already hold a string when it comes in through jsonParseValue.
    std::free(node->valueString);
    node->valueString = out;
    node->type = JsonString;
    // At the end of the text the position stays on the NUL, so an enclosing array or object still
    // fails for want of its bracket.
    return *end == '"' ? end + 1 : end;
}

// Appends a fresh node while parsing. It relies on the tail being right and on the item's links
// being null, as newNode() leaves them; append() makes neither assumption.
void linkLast(JsonNode* parent, JsonNode* item) {
    if (!parent->child) {
        parent->child = item;
    } else {
        parent->tail->next = item;
        item->prev = parent->tail;
    }
    parent->tail = item;
}

const char* parseArray(JsonNode* node, const char* p, int depth) {
    // Bounds the recursion. The root is at depth 0, so exactly kJsonMaxDepth containers may be
    // nested in one another.
    if (depth >= kJsonMaxDepth) return nullptr;
    node->type = JsonArray;
    p = skip(p + 1);
    if (*p == ']') return p + 1;
    for (;;) {
        JsonNode* item = newNode();
        if (!item) return nullptr;
        // Linked before it is parsed, so a failure inside the item leaves it in the tree, where
        // deleting the root frees it.
        linkLast(node, item);
        // After a comma a value must follow: in "[1,]" parseValue meets the ']' and fails.
        p = skip(parseValue(item, skip(p), depth + 1));
        if (!p) return nullptr;
        if (*p != ',') break;
        ++p;
    }
    return *p == ']' ? p + 1 : nullptr;
}

const char* parseMember(JsonNode* item, const char* p, int depth) {
    p = skip(p);
    if (*p != '"') return nullptr;
    p = skip(parseString(item, p));
    if (!p) return nullptr;
    // The key was read as a string value and its ownership moves to key. Clearing valueString is
    // essential, because parsing a string value next would free it.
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
    for (;;) {
        JsonNode* item = newNode();
        if (!item) return nullptr;
        linkLast(node, item);
        // A comma must be followed by another quoted key, so "{"a":1,}" fails in parseMember.
        p = parseMember(item, p, depth);
        if (!p) return nullptr;
        if (*p != ',') break;
        ++p;
    }
    return *p == '}' ? p + 1 : nullptr;
}

// Chooses the parser by the first character, so leading blanks must be skipped beforehand. The
// null test lets a failed step pass straight through.
const char* parseValue(JsonNode* node, const char* p, int depth) {
    if (!p) return nullptr;
    switch (*p) {
    case '"': return parseString(node, p);
    case '[': return parseArray(node, p, depth);
    case '{': return parseObject(node, p, depth);
    case 'n':
        // strncmp stops at a NUL, so text that ends early is not read past its end.
        if (!std::strncmp(p, "null", 4)) {
            node->type = JsonNull;
            return p + 4;
        }
        return nullptr;
    case 'f':
        if (!std::strncmp(p, "false", 5)) {
            node->type = JsonFalse;
            return p + 5;
        }
        return nullptr;
    case 't':
        if (!std::strncmp(p, "true", 4)) {
            node->type = JsonTrue;
            node->valueInt = 1;
            return p + 4;
        }
        return nullptr;
    default:
        if (*p == '-' || isDigit(*p)) return parseNumber(node, p);
        return nullptr;
    }
}

// ---------------------------------------------------------------- printing

constexpr int32_t kMaxBuffer = 1 << 30;

// Frees the text and zeroes the record, so a failed growth leaves no stale pointer or length. Text
// printed into the buffer earlier is lost as well.
void dropBuffer(JsonPrintBuffer* b) {
    std::free(b->buffer);
    b->buffer = nullptr;
    b->length = 0;
    b->offset = 0;
}

// Grows the buffer to the next power of two at or above offset + needed.
bool grow(JsonPrintBuffer* b, std::size_t needed) {
    const std::size_t total = static_cast<std::size_t>(b->offset) + needed;
    // The cap is itself a power of two, so the rounded size never passes 2^30 and fits the int32_t
    // length.
    if (total > static_cast<std::size_t>(kMaxBuffer)) {
        dropBuffer(b);
        return false;
    }
    // With offset 10 and 30 more bytes needed, the total is 40 and the size becomes 64.
    std::size_t size = 1;
    while (size < total) size <<= 1;
    if (b->buffer && size <= static_cast<std::size_t>(b->length)) return true;
    char* fresh = static_cast<char*>(std::realloc(b->buffer, size));
    // A failed realloc leaves the old block allocated, so it is freed here.
    if (!fresh) {
        dropBuffer(b);
        return false;
    }
    b->buffer = fresh;
    b->length = static_cast<int32_t>(size);
    return true;
}

// Room for needed bytes and a closing NUL.
inline bool ensure(JsonPrintBuffer* b, std::size_t needed) {
    // The strict comparison keeps one byte free for the NUL: with length 64 and offset 60, three
    // more bytes fit, but four make it grow to 128.
    if (b->buffer && static_cast<std::size_t>(b->offset) + needed < static_cast<std::size_t>(b->length)) return true;
    return grow(b, needed + 1);
}

// Valid only until the next ensure() or grow(), since realloc may move the block.
inline char* at(JsonPrintBuffer* b) { return b->buffer + b->offset; }

inline bool put(JsonPrintBuffer* b, const char* s, std::size_t n) {
    if (!ensure(b, n)) return false;
    std::memcpy(at(b), s, n);
    b->offset += static_cast<int32_t>(n);
    return true;
}

inline bool putChar(JsonPrintBuffer* b, char c) {
    if (!ensure(b, 1)) return false;
    b->buffer[b->offset++] = c;
    return true;
}

bool putTabs(JsonPrintBuffer* b, int count) {
    if (count <= 0) return true;
    if (!ensure(b, static_cast<std::size_t>(count))) return false;
    std::memset(at(b), '\t', static_cast<std::size_t>(count));
    b->offset += count;
    return true;
}

// Shortest text that reads back as the same double; whole numbers below 2^53
// as plain integers.
bool printNumber(const JsonNode* n, JsonPrintBuffer* b) {
    const double d = n->valueDouble;
    // JSON has no notation for infinity or NaN, so null is printed and the number does not survive
    // a round trip.
    if (!std::isfinite(d)) return put(b, "null", 4);
    constexpr std::size_t kLongest = 32; // "-2.2250738585072014e-308" and the like
    // Room is reserved for the longest case and the digits are written in place; the offset then
    // advances only by what was used.
    if (!ensure(b, kLongest)) return false;
    char* out = at(b);
    std::to_chars_result r;
    // Zero is handled apart because the integer branch would lose the sign of -0.0.
    if (d == 0) {
        r.ptr = out;
        if (std::signbit(d)) *r.ptr++ = '-';
        *r.ptr++ = '0';
    } else if (std::fabs(d) < 0x1p53 && d == std::trunc(d)) {
        // Printed as an integer, 1e15 comes out in plain digits; to_chars on the double would
        // choose the shorter "1e+15".
        r = std::to_chars(out, out + kLongest, static_cast<int64_t>(d));
    } else {
        r = std::to_chars(out, out + kLongest, d);
        if (r.ec != std::errc()) return false;
    }
    b->offset += static_cast<int32_t>(r.ptr - out);
    return true;
}

// Bytes 1..31, the double quote and the backslash need escapes.
constexpr bool needsEscape(unsigned char c) { return c < 32 || c == '"' || c == '\\'; }

bool printString(const char* text, JsonPrintBuffer* b) {
    if (!putChar(b, '"')) return false;
    if (text) {
        // Plain bytes are gathered into runs and copied together. Each escape first flushes the
        // run before it and then starts a new one behind it. Bytes of 128 and above count as
        // plain, so UTF-8 goes out unchanged.
        const char* run = text;
        for (const char* p = text;; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c != 0 && !needsEscape(c)) continue;
            if (p > run && !put(b, run, static_cast<std::size_t>(p - run))) return false;
            if (c == 0) break;
            char esc[6] = {'\\', 0, 0, 0, 0, 0};
            std::size_t length = 2;
            switch (c) {
            case '"': esc[1] = '"'; break;
            case '\\': esc[1] = '\\'; break;
            case '\b': esc[1] = 'b'; break;
            case '\f': esc[1] = 'f'; break;
            case '\n': esc[1] = 'n'; break;
            case '\r': esc[1] = 'r'; break;
            case '\t': esc[1] = 't'; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                esc[1] = 'u'; esc[2] = '0'; esc[3] = '0';
                esc[4] = hex[c >> 4]; esc[5] = hex[c & 15];
                length = 6;
                break;
            }
            }
            if (!put(b, esc, length)) return false;
            run = p + 1;
        }
    }
    return putChar(b, '"');
}

bool printValue(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b);

// Arrays stay on one line in both styles; formatting only adds a blank after the comma. Objects
// inside still break lines, indented by the depth passed down.
bool printArray(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!putChar(b, '[')) return false;
    for (const JsonNode* c = n->child; c; c = c->next) {
        if (!printValue(c, depth + 1, fmt, b)) return false;
        if (c->next && !(fmt ? put(b, ", ", 2) : putChar(b, ','))) return false;
    }
    return putChar(b, ']');
}

bool printObject(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!n->child) {
        if (!fmt) return put(b, "{}", 2);
        return put(b, "{\n", 2) && putTabs(b, depth > 1 ? depth - 1 : 0) && putChar(b, '}');
    }
    if (!(fmt ? put(b, "{\n", 2) : putChar(b, '{'))) return false;
    for (const JsonNode* c = n->child; c; c = c->next) {
        // Members sit one tab deeper than the closing brace. At depth 0 a formatted member line is
        // a tab, the key, a colon, a tab and the value.
        if (fmt && !putTabs(b, depth + 1)) return false;
        if (!printString(c->key ? c->key : "", b)) return false;
        if (!(fmt ? put(b, ":\t", 2) : putChar(b, ':'))) return false;
        if (!printValue(c, depth + 1, fmt, b)) return false;
        if (c->next && !putChar(b, ',')) return false;
        if (fmt && !putChar(b, '\n')) return false;
    }
    if (fmt && !putTabs(b, depth)) return false;
    return putChar(b, '}');
}

bool printValue(const JsonNode* n, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!n) return false;
    // The mask removes the ownership flags, so a reference node prints like the node it was made
    // from. An unknown kind makes the whole print fail.
    switch (n->type & JsonKindMask) {
    case JsonFalse: return put(b, "false", 5);
    case JsonTrue: return put(b, "true", 4);
    case JsonNull: return put(b, "null", 4);
    case JsonNumber: return printNumber(n, b);
    case JsonString: return printString(n->valueString, b);
    case JsonArray: return printArray(n, depth, fmt, b);
    case JsonObject: return printObject(n, depth, fmt, b);
    default: return false;
    }
}

// Prints at the buffer's offset and closes the text with a NUL that the
// offset does not count.
bool printTerminated(const JsonNode* node, int depth, bool fmt, JsonPrintBuffer* b) {
    if (!printValue(node, depth, fmt, b) || !ensure(b, 0)) return false;
    b->buffer[b->offset] = '\0';
    return true;
}

char* printToNew(const JsonNode* node, bool fmt, int32_t startSize, int depth = 0) {
    JsonPrintBuffer b{nullptr, 0, 0};
    // A start size only saves later reallocations; with 0 the first write allocates.
    if (startSize > 0 && !grow(&b, static_cast<std::size_t>(startSize))) return nullptr;
    if (!printTerminated(node, depth, fmt, &b)) {
        // Printing can fail with the buffer still allocated, for example on an unknown kind. After
        // a failed growth the pointer is already null and free does nothing.
        std::free(b.buffer);
        return nullptr;
    }
    return b.buffer;
}

// Takes ownership of key. The old key is freed unless it was a borrowed constant, and the flag is
// cleared so that jsonDelete will free the new one.
void setKey(JsonNode* item, char* key) {
    if (!(item->type & JsonConstKey)) std::free(item->key);
    item->key = key;
    item->type &= ~JsonConstKey;
}

// The last child. The tail is trusted only while it ends the chain, so a list
// linked by hand still appends correctly.
JsonNode* lastChild(JsonNode* parent) {
    JsonNode* c = parent->tail ? parent->tail : parent->child;
    if (!c) return nullptr;
    while (c->next) c = c->next;
    return c;
}

// The item's old links are overwritten, so it must not still belong to another list.
void append(JsonNode* parent, JsonNode* item) {
    item->next = nullptr;
    JsonNode* last = lastChild(parent);
    if (!last) {
        parent->child = item;
        item->prev = nullptr;
    } else {
        last->next = item;
        item->prev = last;
    }
    parent->tail = item;
}

// Walks from the first child; an index past the end gives null, and a negative one gives the first
// child.
JsonNode* itemAt(const JsonNode* node, int index) {
    if (!node) return nullptr;
    JsonNode* c = node->child;
    while (c && index > 0) {
        c = c->next;
        --index;
    }
    return c;
}

// The first match wins when keys repeat or differ only in ASCII case; children without a key are
// passed over.
JsonNode* memberNamed(const JsonNode* object, const char* key) {
    if (!object) return nullptr;
    for (JsonNode* c = object->child; c; c = c->next) {
        if (c->key && !jsonStrCaseCmp(c->key, key)) return c;
    }
    return nullptr;
}

void unlink(JsonNode* parent, JsonNode* c) {
    // c must be a child of parent. Its neighbours are joined first, then the parent's two end
    // pointers are corrected.
    if (c->prev) c->prev->next = c->next;
    if (c->next) c->next->prev = c->prev;
    if (c == parent->child) parent->child = c->next;
    if (c == parent->tail) parent->tail = c->prev;
    if (!parent->child) parent->tail = nullptr;
    // jsonDelete follows next, so a detached node must not keep a link to its former siblings.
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
    if (old == parent->tail) parent->tail = item;
    // Without this, deleting the old node would also free the siblings that follow it, which are
    // still in the list.
    old->next = old->prev = nullptr;
    jsonDelete(old);
}

} // namespace

// ---------------------------------------------------------------- public

JsonNode* jsonParse(const char* text) {
    if (!text) return nullptr;
    JsonNode* root = newNode();
    if (!root) return nullptr;
    // Only the first value is parsed; text behind it is not examined.
    if (!parseValue(root, skip(text), 0)) {
        jsonDelete(root);
        return nullptr;
    }
    return root;
}

const char* jsonParseValue(JsonNode* node, const char* text) {
    if (!node || !text) return nullptr;
    // The text must start right at the value, as blanks are not skipped here. The answer is the
    // position after the value, so a caller can read on from there. On failure the node may hold
    // partial content and remains the caller's to delete.
    return parseValue(node, text, 0);
}

char* jsonPrint(const JsonNode* node) { return printToNew(node, true, 0); }

char* jsonPrintUnformatted(const JsonNode* node) { return printToNew(node, false, 0); }

char* jsonPrintBuffered(const JsonNode* node, int32_t startSize, bool formatted) {
    return printToNew(node, formatted, startSize);
}

char* jsonPrintValue(const JsonNode* node, int depth, bool formatted, JsonPrintBuffer* buffer) {
    if (!buffer) return printToNew(node, formatted, 0, depth);
    // The start is kept as an offset, because printing may move the buffer; the pointer is formed
    // afterwards.
    const int32_t start = buffer->offset;
    if (!printTerminated(node, depth, formatted, buffer)) return nullptr;
    return buffer->buffer + start;
}

void jsonDelete(JsonNode* node) {
    // Frees the node and the siblings after it, so a single child must be unlinked first. Siblings
    // are handled by the loop and only children by recursion, so a long list does not deepen the
    // stack.
    while (node) {
        JsonNode* next = node->next;
        // A reference borrows its children and string from another node, but its key is its own
        // unless the constant flag is set.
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
    // The text is copied and null becomes an empty string, so a string node made here has a
    // valueString.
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
    // A null array gives an empty JSON array, whatever the count.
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
    // Copied before setKey() frees the item's old key, which may be the very text passed in. If
    // the copy fails, the item is not attached and still belongs to the caller.
    char* copy = jsonStrDup(key ? key : "");
    if (!copy) return;
    setKey(item, copy);
    append(object, item);
}

void jsonAddItemToObjectConstKey(JsonNode* object, const char* key, JsonNode* item) {
    if (!object || !item) return;
    if (!(item->type & JsonConstKey)) std::free(item->key);
    // The key is stored without a copy, so it must stay valid as long as the item uses it; the
    // flag keeps it from being freed.
    item->key = const_cast<char*>(key);
    item->type |= JsonConstKey;
    append(object, item);
}

void jsonAddItemReferenceToObject(JsonNode* object, const char* key, JsonNode* item) {
    if (!object || !item) return;
    JsonNode* ref = newNode();
    if (!ref) return;
    *ref = *item;
    // The copied node shares the original's children and string, so the original must outlive it.
    // The constant flag is cleared because the reference gets its own copy of the key.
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

// The detached node passes to the caller, who must delete it or attach it elsewhere.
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
    // The old item is freed and the new one takes its place. With no item at that index nothing is
    // taken over, and the new item remains the caller's.
    if (c) replace(node, c, item);
}

void jsonReplaceItemInObject(JsonNode* object, const char* key, JsonNode* item) {
    if (!item) return;
    JsonNode* c = memberNamed(object, key);
    if (!c) return;
    // The copy is made before replace() frees the old member, since key may point into that
    // member.
    char* copy = jsonStrDup(key ? key : "");
    if (!copy) return;
    setKey(item, copy);
    replace(object, c, item);
}

JsonNode* jsonDuplicate(const JsonNode* node) {
    if (!node) return nullptr;
    JsonNode* copy = newNode();
    if (!copy) return nullptr;
    // The copy owns what it holds, so both ownership flags are dropped, and a reference turns into
    // a full copy.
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
    // Children are copied recursively, but the siblings of the starting node are not. If one copy
    // fails, the part built so far is deleted.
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
    // Two null pointers compare equal; a null against a text gives 1, whichever side it is on.
    if (!a || !b) return (a == b) ? 0 : 1;
    auto lower = [](char c) {
        // Going through unsigned char keeps bytes above 127 positive; only A to Z are folded, so
        // "Gain" equals "gain" while accented letters must match exactly.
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

// Uses malloc, so the copy can be released by the same free calls as the other node memory.
char* jsonStrDup(const char* text) {
    if (!text) return nullptr;
    std::size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
