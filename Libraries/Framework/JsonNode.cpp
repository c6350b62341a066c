#include "Libraries/Framework/JsonNode.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "platform/os/NumberText.h"

void JsonTextDeleter::operator()(char* t) const { std::free(t); }

namespace {

JsonNode* newNode() {
    auto* n = static_cast<JsonNode*>(std::malloc(sizeof(JsonNode)));
    if (n) *n = JsonNode{};
    return n;
}

// ---------------------------------------------------------------- parse blocks

// blockTexts bits: the text lies in the node's block and is not freed on its own.
constexpr uint32_t kKeyInBlock = 1;
constexpr uint32_t kStringInBlock = 2;

// The head of a block of a parsed tree: the count of its nodes still alive
// and its size. Nodes and their texts follow it; the last node released
// releases the block.
struct alignas(16) ParseBlock {
    std::atomic<uint32_t> live{0};
    uint32_t size = 0;
    ParseBlock* first = nullptr; // the parse's first block
    ParseBlock* next = nullptr;  // the parse's next block
    // In the first block: the parse's root (none for a parse into the
    // caller's node) and whether any node of the parse has been moved,
    // re-keyed or deleted since. While it has not, deleting the root releases
    // the blocks without visiting the nodes.
    JsonNode* root = nullptr;
    std::atomic<bool> changed{false};
};
constexpr std::size_t kBlockHead = sizeof(ParseBlock);
constexpr std::size_t kFirstBlock = 4096;
constexpr std::size_t kLargestBlock = 64 * 1024;

// Released blocks of the largest size, kept (up to 4 MB) for the next parse:
// freed, they would merge into the heap's top and go back to the system, and
// parsing a large state again would fault in fresh pages for every block.
class BlockPool {
public:
    constexpr BlockPool() = default;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool() {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
        while (count_ > 0) std::free(blocks_[--count_]);
    }
    void* take() {
        std::lock_guard<std::mutex> guard(mutex_);
        return count_ > 0 ? blocks_[--count_] : nullptr;
    }
    // False when the block is not kept: the caller frees it.
    bool keep(void* block) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (closed_ || count_ == kKept) return false;
        blocks_[count_++] = block;
        return true;
    }

private:
    static constexpr int kKept = 64;
    std::mutex mutex_;
    void* blocks_[kKept] = {};
    int count_ = 0;
    bool closed_ = false;
};
BlockPool blockPool;

void* takeBlock(std::size_t size) {
    if (size == kLargestBlock)
        if (void* kept = blockPool.take()) return kept;
    return std::malloc(size);
}

void releaseStorage(ParseBlock* block) {
    const bool keepable = block->size == kLargestBlock;
    block->~ParseBlock();
    if (!keepable || !blockPool.keep(block)) std::free(block);
}

// A block whose last node is gone. The first block of a parse counts each
// other block as one more live entry, so it outlives them all: any node of
// the parse can still reach it.
void releaseBlock(ParseBlock* block) {
    ParseBlock* first = block->first;
    releaseStorage(block);
    if (first && first != block && first->live.fetch_sub(1, std::memory_order_acq_rel) == 1) releaseStorage(first);
}

void freeKey(JsonNode* n) {
    if (!(n->type & JsonConstKey) && !(n->blockTexts & kKeyInBlock)) std::free(n->key);
}

void freeValueString(JsonNode* n) {
    if (!(n->blockTexts & kStringInBlock)) std::free(n->valueString);
}

ParseBlock* blockOf(const JsonNode* n) {
    // Through an integer: the block lies before the node, outside the node object.
    return reinterpret_cast<ParseBlock*>(reinterpret_cast<std::uintptr_t>(n) - n->blockOffset);
}

// Marks the parse a node comes from as changed.
void touch(const JsonNode* n) {
    if (n && n->blockOffset) blockOf(n)->first->changed.store(true, std::memory_order_relaxed);
}

// Deletes the root of a parse no node of which has changed since: its nodes
// are exactly those in its blocks, and only the root's own texts can lie
// outside them.
bool deleteUnchangedParse(JsonNode* root) {
    ParseBlock* first = blockOf(root)->first;
    if (first->root != root || first->changed.load(std::memory_order_relaxed) || root->next || root->prev)
        return false;
    freeValueString(root);
    freeKey(root);
    for (ParseBlock* block = first; block;) {
        ParseBlock* next = block->next;
        releaseStorage(block);
        block = next;
    }
    return true;
}

// The block a node lies in; null when the node had an allocation of its own,
// which is freed here.
ParseBlock* blockOrFree(JsonNode* n) {
    if (!n->blockOffset) {
        std::free(n);
        return nullptr;
    }
    return blockOf(n);
}

// Takes `count` released nodes off a block's live count; the last ones take the block.
void dropLive(ParseBlock* block, uint32_t count) {
    if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) releaseBlock(block);
}

void releaseNode(JsonNode* n) {
    if (ParseBlock* block = blockOrFree(n)) dropLive(block, 1);
}

// Releases the nodes of a deleted tree, counting those of one block together:
// a parsed tree's nodes lie in a few blocks in the order they are visited. A
// block goes only when all its nodes have been released, and a released node
// is never read again.
class NodeReleaser {
public:
    NodeReleaser() = default;
    NodeReleaser(const NodeReleaser&) = delete;
    NodeReleaser& operator=(const NodeReleaser&) = delete;
    ~NodeReleaser() { flush(); }
    void release(JsonNode* n) {
        ParseBlock* block = blockOrFree(n);
        if (!block) return;
        if (block != block_) {
            flush();
            block_ = block;
        }
        ++count_;
    }

private:
    void flush() {
        if (block_) dropLive(block_, count_);
        block_ = nullptr;
        count_ = 0;
    }
    ParseBlock* block_ = nullptr;
    uint32_t count_ = 0;
};

// numtext::saturatingInt, inline for the parser's every number.
int32_t truncatedInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}


// Hands out nodes of one parse, each with room for its texts right after it
// in the same block, from blocks that grow up to 64 KB. A node too large for
// that gets a block of its own. A block's node count is added to its live
// count when the parse leaves it, so a parse pays no atomic operation per node.
class ParseArena {
public:
    ParseArena() = default;
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;
    ~ParseArena() { finish(); }

    // A zeroed node and the place for `texts` bytes of text after it; the
    // caller reports the end of what it wrote with used(). Null when memory runs out.
    JsonNode* node(std::size_t texts, char*& textPlace) {
        const std::size_t need = sizeof(JsonNode) + texts;
        char* at = alignedCursor();
        if (!block_ || at > end_ || static_cast<std::size_t>(end_ - at) < need) {
            if (need > kLargestBlock / 4) return ownBlock(need, textPlace);
            if (!open(need)) return nullptr;
            at = alignedCursor();
        }
        auto* n = new (at) JsonNode{};
        n->blockOffset = static_cast<uint32_t>(at - reinterpret_cast<char*>(block_));
        if (count_++ == 0) chain(block_);
        textPlace = at + sizeof(JsonNode);
        cur_ = textPlace;
        lastOwn_ = nullptr;
        return n;
    }
    // The texts of the last node end at `end`.
    void used(const char* end) {
        if (!lastOwn_) cur_ = const_cast<char*>(end);
    }
    // The parse's root: deleting it may release the blocks at once.
    void setRoot(JsonNode* root) {
        if (first_) first_->root = root;
    }
    // Writes the live count of the block in use; an empty block is freed.
    void finish() {
        if (!block_) return;
        if (count_ == 0) {
            releaseStorage(block_); // never chained: it holds no node
        } else {
            block_->live.fetch_add(count_, std::memory_order_release);
        }
        block_ = nullptr;
        cur_ = end_ = nullptr;
        count_ = 0;
    }

private:
    // Links a block that holds a node into the parse's list.
    void chain(ParseBlock* block) {
        block->first = first_ ? first_ : block;
        if (first_) first_->live.fetch_add(1, std::memory_order_relaxed);
        if (last_) last_->next = block;
        if (!first_) first_ = block;
        last_ = block;
    }
    char* alignedCursor() const {
        const auto a = reinterpret_cast<std::uintptr_t>(cur_);
        constexpr std::uintptr_t kAlign = alignof(JsonNode);
        return reinterpret_cast<char*>((a + kAlign - 1) & ~(kAlign - 1));
    }
    bool open(std::size_t need) {
        finish();
        std::size_t size = nextSize_;
        while (size - kBlockHead < need + alignof(JsonNode)) size *= 2;
        nextSize_ = std::min(nextSize_ * 2, kLargestBlock);
        void* memory = takeBlock(size);
        if (!memory) return false;
        block_ = new (memory) ParseBlock{};
        block_->size = static_cast<uint32_t>(size);
        cur_ = static_cast<char*>(memory) + kBlockHead;
        end_ = static_cast<char*>(memory) + size;
        return true;
    }
    JsonNode* ownBlock(std::size_t need, char*& textPlace) {
        if (need > std::numeric_limits<uint32_t>::max() - kBlockHead) return nullptr;
        void* memory = std::malloc(kBlockHead + need);
        if (!memory) return nullptr;
        auto* block = new (memory) ParseBlock{};
        block->size = static_cast<uint32_t>(kBlockHead + need);
        block->live.store(1, std::memory_order_relaxed);
        chain(block);
        char* at = static_cast<char*>(memory) + kBlockHead;
        auto* n = new (at) JsonNode{};
        n->blockOffset = static_cast<uint32_t>(kBlockHead);
        textPlace = at + sizeof(JsonNode);
        lastOwn_ = block;
        return n;
    }

    ParseBlock* block_ = nullptr;
    ParseBlock* lastOwn_ = nullptr;
    ParseBlock* first_ = nullptr;
    ParseBlock* last_ = nullptr;
    char* cur_ = nullptr;
    char* end_ = nullptr;
    uint32_t count_ = 0;
    std::size_t nextSize_ = kFirstBlock;
};

const char* skip(const char* p) {
    while (p && *p && static_cast<unsigned char>(*p) <= 32) ++p;
    return p;
}

// ---------------------------------------------------------------- parsing

const char* parseValue(JsonNode* node, const char* p, int depth, ParseArena& arena);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Grammar: an optional '-', at most one leading '0', digits, a fraction only
// when a digit follows the '.', an exponent whose digits may be missing.
const char* parseNumber(JsonNode* node, const char* p) {
    // Exact powers of ten: a quotient of two exact doubles is rounded once,
    // as the full conversion rounds.
    static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* begin = p;
    // The digits read so far; meaningful while there are at most 15 of them.
    uint64_t mantissa = 0;
    if (*p == '0') ++p;
    if (*p >= '1' && *p <= '9') {
        while (isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    }
    const long wholeDigits = p - begin;
    bool whole = true;
    long fractionDigits = 0;
    if (*p == '.' && isDigit(p[1])) {
        whole = false;
        const char* fraction = ++p;
        while (isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        fractionDigits = p - fraction;
    }
    const char* valueEnd = p;
    bool exponent = false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        const char* digits = q;
        while (isDigit(*q)) ++q;
        if (q > digits) {
            valueEnd = q;
            whole = false;
            exponent = true;
        }
        p = q;
    }
    double value = 0.0;
    if (whole && valueEnd - begin <= 15) {
        // Up to 15 digits are exact in a double.
        value = static_cast<double>(mantissa);
    } else if (!exponent && wholeDigits + fractionDigits <= 15) {
        value = static_cast<double>(mantissa) / kPowersOfTen[fractionDigits];
    } else if (valueEnd > begin) {
        const auto r = std::from_chars(begin, valueEnd, value, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            value = sorvane::numtext::parseDouble(std::string_view(begin, static_cast<std::size_t>(valueEnd - begin)));
        } else if (r.ec != std::errc()) {
            value = 0.0;
        }
    }
    if (negative) value = -value;
    node->type = JsonNumber;
    node->valueDouble = value;
    node->valueInt = truncatedInt(value);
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
            if (cp == 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) break;
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (end - r < 2 || r[0] != '\\' || r[1] != 'u') break;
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
}

// The escapes between begin and end are whole: a \u has its four digits and
// a high surrogate followed by "\u" has its partner's four.
bool escapesComplete(const char* begin, const char* end) {
    for (const char* r = begin; r < end; ++r) {
        if (*r != '\\') continue;
        ++r;
        if (*r != 'u') continue;
        if (end - (r + 1) < 4) return false;
        const unsigned cp = hex4(r + 1);
        r += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && end - (r + 1) >= 2 && r[1] == '\\' && r[2] == 'u') {
            if (end - (r + 3) < 4) return false;
            r += 6;
        }
    }
    return true;
}

// The end of the string text that starts at begin: its closing quote or the
// end of the text. The scan never passes either; a text ending inside an
// escape is an error (null).
const char* stringEnd(const char* begin, bool& escaped) {
    // The bytes that stop the scan: the quote, the backslash and the NUL.
    static constexpr auto kStops = [] {
        std::array<bool, 256> stops{};
        stops['"'] = stops['\\'] = stops[0] = true;
        return stops;
    }();
    const char* end = begin;
    escaped = false;
    for (;;) {
        while (!kStops[static_cast<unsigned char>(*end)]) ++end;
        const char c = *end;
        if (c == '"' || c == '\0') break;
        if (c == '\\') {
            if (!end[1]) return nullptr;
            escaped = true;
            end += 2;
        } else {
            ++end;
        }
    }
    if (escaped && !escapesComplete(begin, end)) return nullptr;
    return end;
}

// Writes [begin, end) with its escapes decoded and a closing NUL at out (at
// most end - begin + 1 bytes); answers the byte after the NUL.
inline char* copyText(const char* begin, const char* end, bool escaped, char* out) {
    char* w = out;
    if (escaped) {
        decodeEscapes(begin, end, w);
    } else if (end - begin <= 16) {
        // Keys and short texts: a call to memcpy costs more than the copy.
        while (begin < end) *w++ = *begin++;
    } else {
        std::memcpy(out, begin, static_cast<std::size_t>(end - begin));
        w = out + (end - begin);
    }
    *w = '\0';
    return w + 1;
}

// Past the closing quote, or at the end of the text when there is none.
const char* afterString(const char* end) { return *end == '"' ? end + 1 : end; }

// p is at the opening quote. The text gets a heap allocation of its own: only
// a node the parse did not make (the root's, the caller's) takes this path.
const char* parseString(JsonNode* node, const char* p) {
    bool escaped = false;
    const char* end = stringEnd(p + 1, escaped);
    if (!end) return nullptr;
    char* out = static_cast<char*>(std::malloc(static_cast<std::size_t>(end - (p + 1)) + 1));
    if (!out) return nullptr;
    copyText(p + 1, end, escaped, out);
    freeValueString(node);
    node->valueString = out;
    node->blockTexts &= ~kStringInBlock;
    node->type = JsonString;
    return afterString(end);
}

void linkLast(JsonNode* parent, JsonNode* item) {
    if (!parent->child) {
        parent->child = item;
    } else {
        parent->tail->next = item;
        item->prev = parent->tail;
    }
    parent->tail = item;
}

// A new last child of parent for the value at p: an array element (no key) or
// an object member with the key text [keyBegin, keyEnd). Key and string
// value are copied next to the node, in its block.
const char* parseItem(JsonNode* parent, const char* keyBegin, const char* keyEnd, bool keyEscaped, const char* p,
                      int depth, ParseArena& arena) {
    std::size_t texts = keyBegin ? static_cast<std::size_t>(keyEnd - keyBegin) + 1 : 0;
    const char* valueEnd = nullptr;
    bool valueEscaped = false;
    if (*p == '"') {
        valueEnd = stringEnd(p + 1, valueEscaped);
        if (!valueEnd) return nullptr;
        texts += static_cast<std::size_t>(valueEnd - (p + 1)) + 1;
    }
    char* place = nullptr;
    JsonNode* item = arena.node(texts, place);
    if (!item) return nullptr;
    linkLast(parent, item);
    if (keyBegin) {
        item->key = place;
        item->blockTexts |= kKeyInBlock;
        place = copyText(keyBegin, keyEnd, keyEscaped, place);
    }
    if (valueEnd) {
        item->valueString = place;
        item->blockTexts |= kStringInBlock;
        item->type = JsonString;
        arena.used(copyText(p + 1, valueEnd, valueEscaped, place));
        return afterString(valueEnd);
    }
    arena.used(place);
    return parseValue(item, p, depth + 1, arena);
}

const char* parseArray(JsonNode* node, const char* p, int depth, ParseArena& arena) {
    if (depth >= kJsonMaxDepth) return nullptr;
    node->type = JsonArray;
    p = skip(p + 1);
    if (*p == ']') return p + 1;
    for (;;) {
        p = skip(parseItem(node, nullptr, nullptr, false, skip(p), depth, arena));
        if (!p) return nullptr;
        if (*p != ',') break;
        ++p;
    }
    return *p == ']' ? p + 1 : nullptr;
}

const char* parseObject(JsonNode* node, const char* p, int depth, ParseArena& arena) {
    if (depth >= kJsonMaxDepth) return nullptr;
    node->type = JsonObject;
    p = skip(p + 1);
    if (*p == '}') return p + 1;
    for (;;) {
        p = skip(p);
        if (*p != '"') return nullptr;
        bool keyEscaped = false;
        const char* keyBegin = p + 1;
        const char* keyEnd = stringEnd(keyBegin, keyEscaped);
        if (!keyEnd) return nullptr;
        p = skip(afterString(keyEnd));
        if (*p != ':') return nullptr;
        p = skip(parseItem(node, keyBegin, keyEnd, keyEscaped, skip(p + 1), depth, arena));
        if (!p) return nullptr;
        if (*p != ',') break;
        ++p;
    }
    return *p == '}' ? p + 1 : nullptr;
}

const char* parseValue(JsonNode* node, const char* p, int depth, ParseArena& arena) {
    if (!p) return nullptr;
    switch (*p) {
    case '"': return parseString(node, p);
    case '[': return parseArray(node, p, depth, arena);
    case '{': return parseObject(node, p, depth, arena);
    case 'n':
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

void dropBuffer(JsonPrintBuffer* b) {
    std::free(b->buffer);
    b->buffer = nullptr;
    b->length = 0;
    b->offset = 0;
}

// Grows the buffer to the next power of two at or above offset + needed.
bool grow(JsonPrintBuffer* b, std::size_t needed) {
    const std::size_t total = static_cast<std::size_t>(b->offset) + needed;
    if (total > static_cast<std::size_t>(kMaxBuffer)) {
        dropBuffer(b);
        return false;
    }
    std::size_t size = 1;
    while (size < total) size <<= 1;
    if (b->buffer && size <= static_cast<std::size_t>(b->length)) return true;
    char* fresh = static_cast<char*>(std::realloc(b->buffer, size));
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
    if (b->buffer && static_cast<std::size_t>(b->offset) + needed < static_cast<std::size_t>(b->length)) return true;
    return grow(b, needed + 1);
}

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
    if (!std::isfinite(d)) return put(b, "null", 4);
    constexpr std::size_t kLongest = 32; // "-2.2250738585072014e-308" and the like
    if (!ensure(b, kLongest)) return false;
    char* out = at(b);
    std::to_chars_result r;
    if (d == 0) {
        r.ptr = out;
        if (std::signbit(d)) *r.ptr++ = '-';
        *r.ptr++ = '0';
    } else if (std::fabs(d) < 0x1p53 && d == std::trunc(d)) {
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
    if (startSize > 0 && !grow(&b, static_cast<std::size_t>(startSize))) return nullptr;
    if (!printTerminated(node, depth, fmt, &b)) {
        std::free(b.buffer);
        return nullptr;
    }
    return b.buffer;
}

void setKey(JsonNode* item, char* key) {
    touch(item);
    freeKey(item);
    item->key = key;
    item->type &= ~JsonConstKey;
    item->blockTexts &= ~kKeyInBlock;
}

// The last child. The tail is trusted only while it ends the chain, so a list
// linked by hand still appends correctly.
JsonNode* lastChild(JsonNode* parent) {
    JsonNode* c = parent->tail ? parent->tail : parent->child;
    if (!c) return nullptr;
    while (c->next) c = c->next;
    return c;
}

void append(JsonNode* parent, JsonNode* item) {
    touch(parent);
    touch(item);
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
    touch(parent);
    touch(c);
    if (c->prev) c->prev->next = c->next;
    if (c->next) c->next->prev = c->prev;
    if (c == parent->child) parent->child = c->next;
    if (c == parent->tail) parent->tail = c->prev;
    if (!parent->child) parent->tail = nullptr;
    c->next = c->prev = nullptr;
}

void replace(JsonNode* parent, JsonNode* old, JsonNode* item) {
    touch(parent);
    touch(item);
    item->next = old->next;
    item->prev = old->prev;
    if (item->next) item->next->prev = item;
    if (old == parent->child) {
        parent->child = item;
    } else if (item->prev) {
        item->prev->next = item;
    }
    if (old == parent->tail) parent->tail = item;
    old->next = old->prev = nullptr;
    jsonDelete(old);
}

} // namespace

// ---------------------------------------------------------------- public

JsonNode* jsonParse(const char* text) {
    if (!text) return nullptr;
    ParseArena arena;
    char* texts = nullptr;
    JsonNode* root = arena.node(0, texts);
    if (!root) return nullptr;
    arena.used(texts);
    const bool parsed = parseValue(root, skip(text), 0, arena) != nullptr;
    arena.setRoot(root);
    arena.finish();
    if (!parsed) {
        jsonDelete(root);
        return nullptr;
    }
    return root;
}

const char* jsonParseValue(JsonNode* node, const char* text) {
    if (!node || !text) return nullptr;
    touch(node);
    ParseArena arena;
    return parseValue(node, text, 0, arena);
}

char* jsonPrint(const JsonNode* node) { return printToNew(node, true, 0); }

char* jsonPrintUnformatted(const JsonNode* node) { return printToNew(node, false, 0); }

char* jsonPrintBuffered(const JsonNode* node, int32_t startSize, bool formatted) {
    return printToNew(node, formatted, startSize);
}

char* jsonPrintValue(const JsonNode* node, int depth, bool formatted, JsonPrintBuffer* buffer) {
    if (!buffer) return printToNew(node, formatted, 0, depth);
    const int32_t start = buffer->offset;
    if (!printTerminated(node, depth, formatted, buffer)) return nullptr;
    return buffer->buffer + start;
}

namespace {

void deleteChain(JsonNode* node, NodeReleaser& releaser) {
    while (node) {
        JsonNode* next = node->next;
        if (!(node->type & JsonIsReference)) {
            deleteChain(node->child, releaser);
            freeValueString(node);
        }
        freeKey(node);
        releaser.release(node);
        node = next;
    }
}

} // namespace

void jsonDelete(JsonNode* node) {
    if (!node) return;
    if (node->blockOffset) {
        if (deleteUnchangedParse(node)) return;
        touch(node);
    }
    NodeReleaser releaser;
    deleteChain(node, releaser);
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
    touch(item);
    freeKey(item);
    item->key = const_cast<char*>(key);
    item->type |= JsonConstKey;
    item->blockTexts &= ~kKeyInBlock;
    append(object, item);
}

void jsonAddItemReferenceToObject(JsonNode* object, const char* key, JsonNode* item) {
    if (!object || !item) return;
    JsonNode* ref = newNode();
    if (!ref) return;
    *ref = *item;
    ref->type = (item->type | JsonIsReference) & ~JsonConstKey;
    ref->next = ref->prev = nullptr;
    ref->blockOffset = 0;
    ref->blockTexts = 0;
    ref->key = jsonStrDup(key ? key : "");
    if (!ref->key) {
        releaseNode(ref);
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
