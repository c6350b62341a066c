// Process-wide table of (name, value) pairs parsed from enum texts such as
// "kBypass=0, kSendDump, kScale". Each distinct text is parsed once per
// process; a published table is never changed, so lookups need no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class TagDictionary {
public:
    static TagDictionary& instance();

    // Appends one entry per piece of the text. A null text, or a text parsed
    // before, does nothing.
    void parse(const char* text);

    // Value of the first entry named exactly name; -1 when none.
    int32_t indexOf(const char* name) const;
    // Value at a position; -1 outside the table.
    int32_t valueAt(int position) const;
    // Position of the first entry with that value; -1 when none.
    int positionOfValue(int32_t value) const;
    // Name at a position (valid for the life of the process); null outside.
    const char* nameAt(int position) const;
    int size() const;

    TagDictionary() = default;
    TagDictionary(const TagDictionary&) = delete;
    TagDictionary& operator=(const TagDictionary&) = delete;

private:
    struct Table {
        std::vector<std::string> names;
        std::vector<int32_t> values;
    };
    const Table* table() const { return current_.load(std::memory_order_acquire); }

    std::atomic<const Table*> current_{nullptr};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Table>> tables_; // every published table stays alive
    std::set<std::string> parsedTexts_;
};
