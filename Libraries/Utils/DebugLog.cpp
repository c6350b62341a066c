/*
 * Formats a printf-style message in memory and appends it as one line to a file, or does nothing
 * while the switch is off. The environment and the path are looked up again on each call, and the
 * file is opened and closed around each line, so only the "C" locale object is kept between calls.
 */
#include "Libraries/Utils/DebugLog.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Libraries/Utils/FileUtils.h"
#include "platform/os/KnownFolders.h"

bool debugLogEnabled() {
    const char* v = std::getenv("SORVANE_DEBUG_LOG");
    return v && *v && std::strcmp(v, "0") != 0;
}

std::string debugLogPath() { return sorvane::folders::state() + "Sorvane/brontal_log.txt"; }

void debugLog(const char* format, ...) {
    if (!format || !debugLogEnabled()) return;
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);

    va_list args;
    va_start(args, format);
    // Measuring consumes an argument list, so it runs on a copy and leaves args for the pass that
    // fills the buffer.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> line(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    // uselocale affects only the calling thread; its earlier locale comes back before any file
    // work.
    if (previous) uselocale(previous);

    const std::string path = debugLogPath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (FILE* f = openFileUtf8(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, n > 0 ? static_cast<std::size_t>(n) : 0, f);
        std::fwrite("\r\n", 1, 2, f);
        std::fclose(f);
    }
}
