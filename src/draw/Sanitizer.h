#pragma once

// TRISEL_ASAN is defined where the build has AddressSanitizer on (GCC says so with a macro,
// clang with a feature), for code that must take a path the sanitizer can check.
#if defined(__SANITIZE_ADDRESS__)
#define TRISEL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRISEL_ASAN 1
#endif
#endif
