// The items of a drag out of a view: file paths, text, named binary blocks
// (written to files only when another program takes them) and private blocks
// that never leave the process. Each item owns a copy of its bytes.
// UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace VSTGUI {

class CDropSource {
public:
    enum Type : long { kFilePath = 0, kText = 1, kNamedBinary = 2, kPrivate = 3 };
    struct Entry {
        std::vector<uint8_t> data;
        long type = kFilePath;
        std::string name; // kNamedBinary only
    };

    // False (nothing added) when size is not positive or the type unknown.
    bool add(const void* data, long size, long type, const char* name = nullptr);
    // A file path item.
    bool add(const std::string& path) { return add(path.data(), long(path.size()), kFilePath); }

    size_t count() const { return entries.size(); }
    const std::vector<Entry>& all() const { return entries; }
    bool hasPrivate() const { return privateAdded; }
    bool hasShared() const { return sharedAdded; }

private:
    std::vector<Entry> entries;
    bool privateAdded = false;
    bool sharedAdded = false;
};

} // namespace VSTGUI
