/*
 * Flattens either a list of outside paths or a drag source's entries into one vector of items and
 * copies the bytes, so a drag does not depend on its source staying alive. The index getters all
 * read that vector and answer an index outside 0..count-1 with a neutral value.
 */
#include "platform/gui/CDragContainer.h"

namespace VSTGUI {

CDragContainer::CDragContainer(const std::vector<std::string>& paths) {
    for (const auto& p : paths) items.push_back({p, CDropSource::kFilePath, {}});
}

CDragContainer::CDragContainer(const CDropSource& source) {
    for (const auto& e : source.all())
        items.push_back({std::string(e.data.begin(), e.data.end()), e.type, e.name});
}

long CDragContainer::getType(long index) const {
    return index >= 0 && index < getCount() ? items[size_t(index)].type : long(kError);
}

const void* CDragContainer::getItem(long index, long& size, long& type) const {
    if (index < 0 || index >= getCount()) {
        size = 0;
        type = kError;
        return nullptr;
    }
    const Item& it = items[size_t(index)];
    size = long(it.bytes.size());
    type = it.type;
    // The pointer belongs to the container, which must outlive its use.
    return it.bytes.c_str();
}

std::string CDragContainer::getText(long index) const {
    return index >= 0 && index < getCount() ? items[size_t(index)].bytes : std::string();
}

const std::string& CDragContainer::getName(long index) const {
    // Static, because the returned reference has to outlive the call.
    static const std::string none;
    return index >= 0 && index < getCount() ? items[size_t(index)].name : none;
}

std::vector<std::string> CDragContainer::filePaths() const {
    std::vector<std::string> out;
    for (const auto& it : items)
        if (it.type == CDropSource::kFilePath) out.push_back(it.bytes);
    return out;
}

} // namespace VSTGUI
