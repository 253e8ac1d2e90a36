// What each platform's implementation gives the shared decimal separator
// rule: the separator of the user's numeric locale settings.
#ifndef OHMLET_PLATFORM_LOCALE_SEPARATOR_H_
#define OHMLET_PLATFORM_LOCALE_SEPARATOR_H_

#include <string>

namespace ohmlet::platform::detail {

// The decimal separator of the user's numeric locale settings; a point when
// they cannot be read.
std::u16string LocaleDecimalSeparator();

}  // namespace ohmlet::platform::detail

#endif  // OHMLET_PLATFORM_LOCALE_SEPARATOR_H_
