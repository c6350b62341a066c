/*
 * Copies each accepted drag item into an entry of its own and notes whether private or shared
 * kinds are present, so that callers need not scan the entries.
 */
#include "platform/gui/CDropSource.h"

#include <cstring>

namespace VSTGUI {

bool CDropSource::add(const void* data, long size, long type, const char* name) {
    if (size <= 0 || !data || type < kFilePath || type > kPrivate) return false;
    Entry e;
    e.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    e.type = type;
    if (type == kNamedBinary && name) e.name = name;
    entries.push_back(std::move(e));
    (type == kPrivate ? privateAdded : sharedAdded) = true;
    return true;
}

} // namespace VSTGUI
