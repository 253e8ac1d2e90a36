// The usage help's texts, as the program has always written them.
#include "driver/usage.h"

#include "ohmlet/version.h"

namespace ohmlet::driver {

std::vector<std::u16string> UsageTexts() {
  return {
      u"\r\nOHMLET.EXE v" + std::u16string(kVersion16) + u" by the ohmlet developers\r\n\r\n",
      u"Usage: ohmlet [host/ip] [value1] [value2] {uptime value} {device name}\r\n\r\n",
      u"Example: Get data from MATE3 on 192.168.1.50 and output buy and sell amperages\r\n\r\n",
      u"\tohmlet 192.168.1.50 Buy_I Sell_I \"a while\" MATE3\r\n\r\n",
      u"Example output:\r\n\r\n\t18\r\n\t0\r\n\ta while\r\n\tMATE3\r\n",
  };
}

}  // namespace ohmlet::driver
