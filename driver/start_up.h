// ohmlet's start-up: one run of the program, from the argument list to the
// texts it writes, and the process boundary around it.
#ifndef OHMLET_DRIVER_START_UP_H_
#define OHMLET_DRIVER_START_UP_H_

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/cmd_line_parser.h"
#include "poll/lookup.h"

namespace ohmlet::driver {

// The texts a run hands to WriteStdOut, one element per call, in call order.
// Empty when the run ends silently.
using Output = std::vector<std::u16string>;

// Fetches a host's status page: the body of a 200 reply as text, or nothing
// when the fetch failed and the run must end without output.
using StatusFetcher = std::function<std::optional<std::u16string>(std::u16string_view host)>;

// One whole run for an argument list: what it writes. `fetch_status` is
// called with element 1 once there are at least two arguments; Double field
// values are written with `decimal_separator`, asked for only then.
Output StartUp(const console::ArgList& arg_list, const StatusFetcher& fetch_status,
               const poll::LazySeparator& decimal_separator = u".");

// The program's start: reads the process's command line, runs, writes, and
// ends the process with exit status 0. Never returns. Whatever is thrown on
// the way, of any type and by any part (the fetch, the reader, the lookup, an
// allocation), ends the run as a failed fetch does: nothing more is written,
// nothing goes to standard error, and the exit status is 0.
[[noreturn]] void Main(int argc, const char* const* argv);

// Main with the fetch given, for tests of the run as a whole.
[[noreturn]] void Main(int argc, const char* const* argv, const StatusFetcher& fetch_status);

}  // namespace ohmlet::driver

#endif  // OHMLET_DRIVER_START_UP_H_
