// Whether the tests run in the AddressSanitizer build, for the few cases that
// cannot mean there what they mean in a plain build.
#ifndef OHMLET_TESTS_SUPPORT_SANITIZER_H_
#define OHMLET_TESTS_SUPPORT_SANITIZER_H_

namespace ohmlet::testing {

// AddressSanitizer maps terabytes of shadow memory and reports a failed
// allocation instead of throwing std::bad_alloc, so a limit on a child's
// address space tells nothing about the program there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_SANITIZER_H_
