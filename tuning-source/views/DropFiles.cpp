/*
 * Filters the file items of a drag by extension: filesWith walks the items and keeps each file
 * path that hasAnyExtension, through hasExtension, accepts.
 */
#include "tuning-source/views/DropFiles.h"

#include <strings.h>

#include "platform/gui/CDragContainer.h"

namespace zirade::dropfiles {

bool hasExtension(const std::string& path, const char* ext) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("/\\");
    // A dot in a folder name is no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    // The extension is given without its dot, as the comparison starts behind it: "song.tar.GZ"
    // matches "gz" but not "tar.gz".
    return strcasecmp(path.c_str() + dot + 1, ext) == 0;
}

bool hasAnyExtension(const std::string& path, std::initializer_list<const char*> exts) {
    for (const char* e : exts)
        if (hasExtension(path, e)) return true;
    return false;
}

std::vector<std::string> filesWith(VSTGUI::CDragContainer* drag, std::initializer_list<const char*> exts) {
    std::vector<std::string> out;
    // A null drag gives an empty list, the same result as a drag with no match.
    if (!drag) return out;
    for (long i = 0; i < drag->getCount(); ++i)
        if (drag->getType(i) == VSTGUI::CDropSource::kFilePath) {
            std::string path = drag->getText(i);
            if (hasAnyExtension(path, exts)) out.push_back(std::move(path));
        }
    return out;
}

} // namespace zirade::dropfiles
