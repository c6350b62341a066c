// SORVANE_ASAN is defined when this unit is built with AddressSanitizer, by
// GCC (__SANITIZE_ADDRESS__) or by clang (__has_feature). No threads.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVANE_ASAN 1
#endif
#endif
