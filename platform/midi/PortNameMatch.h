// Finding a stored port name among the current ones. ALSA ends its port
// names with " CLIENT:PORT" numbers that change when a device is plugged in
// again or the computer restarts; those numbers do not tell ports apart.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvane::midi {

// The name without a trailing " N:M" (digits on both sides).
std::string_view withoutAlsaNumbers(std::string_view name);

// The index of the name equal to wanted, else of the lowest index whose name
// equals it once the ALSA numbers are removed from both; -1 when none, or
// wanted is empty.
int matchPortName(const std::vector<std::string>& names, std::string_view wanted);

} // namespace sorvane::midi
