// A drag as the views see it over them: items, each with its kind (the
// CDropSource types: 0 file path, 1 text, 2 named binary, 3 private) and its
// bytes. Files dropped from other programs arrive as file items; a drag from
// this process carries its source's items as they are.
// UI thread only, alive for the duration of one drag.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/CDropSource.h"

namespace VSTGUI {

class CDragContainer {
public:
    enum { kError = -2, kUnknown = -1 };

    CDragContainer() = default;
    // Files from outside the process.
    explicit CDragContainer(const std::vector<std::string>& paths);
    // A drag started in this process.
    explicit CDragContainer(const CDropSource& source);

    long getCount() const { return long(items.size()); }
    // kError for an index out of range.
    long getType(long index) const;
    // The item's bytes (a path or text is not NUL-terminated in size; the
    // pointer is, for convenience) or null out of range.
    const void* getItem(long index, long& size, long& type) const;
    // The item as text (a file's path), empty out of range.
    std::string getText(long index) const;
    // The named binary item's file name.
    const std::string& getName(long index) const;
    // The file items' paths, in item order.
    std::vector<std::string> filePaths() const;

    // Iteration as the views use it.
    const void* first(long& size, long& type) {
        iterator = 0;
        return next(size, type);
    }
    const void* next(long& size, long& type) { return getItem(iterator++, size, type); }

private:
    struct Item {
        std::string bytes;
        long type;
        std::string name;
    };
    std::vector<Item> items;
    long iterator = 0;
};

} // namespace VSTGUI
