// The decimal separator rule, the same on every platform: the user's choice
// in the environment first, their locale settings otherwise.
#include <cstdlib>
#include <string_view>

#include "platform/locale_separator.h"
#include "platform/platform.h"

namespace ohmlet::platform {

std::u16string DecimalSeparator() {
  // A grapher that reads only a point (as MRTG does) needs it whatever the
  // regional settings say; any value but "1" leaves them in force, so that a
  // "0" or an empty value never changes a report.
  const char* asked = std::getenv(kDecimalPointVariable);
  if (asked != nullptr && std::string_view(asked) == "1") return u".";
  return detail::LocaleDecimalSeparator();
}

}  // namespace ohmlet::platform
