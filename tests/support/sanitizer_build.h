// Whether this test binary is built with AddressSanitizer or
// ThreadSanitizer, which make the code under test many times slower and
// change how its memory looks from outside. Any test may use it.
#pragma once

namespace lumivex::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif
#else
inline constexpr bool kSanitizerBuild = false;
#endif

}  // namespace lumivex::test
