#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zirade {

// Text helpers of the entries' descriptions. Numbers never follow the host's locale.
namespace edltext {

// printf-style formatting in the "C" locale; a trailing line end is dropped
// (the debug log ends every line itself).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A double in the six-significant-digit form of a text stream.
std::string number(double value);
std::string number(int64_t value);
// The name at index, or an empty text outside the list.
const char* name(const char* const* names, int32_t count, int32_t index);

template <class T>
std::string join(const std::vector<T>& values) {
    std::string text;
    for (const auto& v : values) {
        if (!text.empty())
            text += ", ";
        if constexpr (std::is_floating_point_v<T>)
            text += number(static_cast<double>(v));
        else
            text += number(static_cast<int64_t>(v));
    }
    return text;
}

}  // namespace edltext

} // namespace zirade
