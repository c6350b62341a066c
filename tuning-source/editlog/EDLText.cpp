/*
 * Turns numbers, formatted text and table names into text that does not depend on the host's
 * locale.
 */
#include "tuning-source/editlog/EDLText.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <locale>
#include <sstream>

namespace zirade {

namespace edltext {

std::string format(const char* fmt, ...) {
    // Created once and kept for later calls. uselocale switches the calling thread only, and the
    // previous locale is put back below.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = cLocale ? uselocale(cLocale) : static_cast<locale_t>(nullptr);
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The measuring pass uses up its argument list, so the real pass needs its own.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, fmt, args);
    va_end(args);
    if (previous)
        uselocale(previous);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

std::string number(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    // Default precision: 1.0/3 becomes 0.333333.
    out << value;
    return out.str();
}

std::string number(int64_t value) { return std::to_string(value); }

const char* name(const char* const* names, int32_t count, int32_t index) {
    return (index >= 0 && index < count) ? names[index] : "";
}

}  // namespace edltext

} // namespace zirade
