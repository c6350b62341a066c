/*
 * Turns comma-separated enum text into a growing list of names and numbers that can be searched
 * while it grows. A parse copies the current table, appends to the copy and publishes it through
 * one atomic pointer. Older tables are kept, so entries keep their positions and names handed out
 * earlier stay valid.
 */
#include "Libraries/Framework/TagDictionary.h"

#include <cstring>

#include "platform/os/NumberText.h"

TagDictionary& TagDictionary::instance() {
    static TagDictionary dictionary;
    return dictionary;
}

void TagDictionary::parse(const char* text) {
    if (!text) return;
    std::lock_guard lock(mutex_);
    // The text is recorded before it is parsed, so a repeat leaves without copying the table.
    if (!parsedTexts_.insert(text).second) return;

    auto next = std::make_unique<Table>();
    if (const Table* old = table()) *next = *old;

    int32_t running = 0;
    const char* piece = text;
    for (;;) {
        const char* comma = std::strchr(piece, ',');
        const char* end = comma ? comma : piece + std::strlen(piece);
        // The search ends at this piece's comma, so the '=' of a later piece is not taken.
        const char* eq = static_cast<const char*>(std::memchr(piece, '=', static_cast<std::size_t>(end - piece)));
        if (eq) {
            std::string number(eq + 1, end);
            int32_t v = 0;
            // A number restarts the count for the names that follow: "a=5, b, c=2, d" gives 5, 6,
            // 2, 3. If the number does not parse, the count runs on.
            if (sorvane::numtext::parseInt(number.c_str(), v)) running = v;
            end = eq;
        }
        const char* p = piece;
        while (p < end && static_cast<unsigned char>(*p) <= 32) ++p;
        const char* nameEnd = p;
        while (nameEnd < end && static_cast<unsigned char>(*nameEnd) > 32) ++nameEnd;
        if (nameEnd > p) {
            next->names.emplace_back(p, nameEnd);
            next->values.push_back(running);
            ++running;
        }
        if (!comma || !comma[1]) break;
        piece = comma + 1;
    }
    // Stored only after the last change to the table; the release pairs with the acquire load in
    // table().
    current_.store(next.get(), std::memory_order_release);
    tables_.push_back(std::move(next));
}

int32_t TagDictionary::indexOf(const char* name) const {
    const Table* t = table();
    if (!t || !name) return -1;
    for (std::size_t i = 0; i < t->names.size(); ++i) {
        if (t->names[i] == name) return t->values[i];
    }
    return -1;
}

int32_t TagDictionary::valueAt(int position) const {
    const Table* t = table();
    if (!t || position < 0 || position >= static_cast<int>(t->values.size())) return -1;
    return t->values[static_cast<std::size_t>(position)];
}

int TagDictionary::positionOfValue(int32_t value) const {
    const Table* t = table();
    if (!t) return -1;
    for (std::size_t i = 0; i < t->values.size(); ++i) {
        if (t->values[i] == value) return static_cast<int>(i);
    }
    return -1;
}

const char* TagDictionary::nameAt(int position) const {
    const Table* t = table();
    if (!t || position < 0 || position >= static_cast<int>(t->names.size())) return nullptr;
    return t->names[static_cast<std::size_t>(position)].c_str();
}

int TagDictionary::size() const {
    const Table* t = table();
    return t ? static_cast<int>(t->names.size()) : 0;
}
