#pragma once
// Whether this build runs under the address sanitizer, however the compiler says so.
#if defined(__SANITIZE_ADDRESS__)
#define FR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FR_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef FR_ADDRESS_SANITIZER
#define FR_ADDRESS_SANITIZER 0
#endif

namespace fr {
inline constexpr bool kAddressSanitizer = FR_ADDRESS_SANITIZER != 0;
} // namespace fr
