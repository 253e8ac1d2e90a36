// The built program as a grapher runs it: argv in, bytes and exit status out.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using testing::ChildOptions;
using testing::ChildResult;
using testing::ChildStdout;
using testing::RunChild;
using testing::SimServer;
using testing::TempFile;

// The arguments are taken by value, so putting the program's path in front leaves the caller's
// list alone. The tests can therefore report args.size() as the number of real arguments.
ChildResult RunOhmlet(std::vector<std::string> args, ChildOptions options = {}) {
  args.insert(args.begin(), OHMLET_BINARY);
  return RunChild(args, options);
}

// The whole help is kept as one string of bytes, with the CRLF line ends written out, since the
// comparison is made on raw standard output.
const std::string kUsage =
    "\r\nOHMLET.EXE v1.0.1 by the ohmlet developers\r\n\r\n"
    "Usage: ohmlet [host/ip] [value1] [value2] {uptime value} {device name}\r\n\r\n"
    "Example: Get data from MATE3 on 192.168.1.50 and output buy and sell amperages\r\n\r\n"
    "\tohmlet 192.168.1.50 Buy_I Sell_I \"a while\" MATE3\r\n\r\n"
    "Example output:\r\n\r\n\t18\r\n\t0\r\n\ta while\r\n\tMATE3\r\n";

TEST(OhmletProcess, WritesTheUsageHelpForFewerThanTwoArguments) {
  // The first element names the vector type, which lets the bare braces of the second be read as a
  // vector too.
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"192.168.1.50"}}) {
    const ChildResult result = RunOhmlet(args);
    EXPECT_EQ(result.stdout_bytes, kUsage);
    // The help counts as normal output: it goes to standard output, with status 0.
    EXPECT_EQ(result.stderr_bytes, "");
    EXPECT_EQ(result.exit_code, 0);
  }
}

// A status page without the fields asked for: both values are "0".
const std::string kPageWithoutFields = "{\"devstatus\":{\"ports\":[]}}";

// The count includes the host. From four arguments on, the fourth is the uptime, but the fifth is
// the device name only when there are exactly five: adding "x" as a sixth turns "Shed" back into
// MATE3. Bytes that are not valid UTF-8, like \xFF, come out as U+FFFD, the bytes EF BF BD. A CRLF
// in an argument gives two blanks, so "a\r\nb" becomes "a  b".
TEST(OhmletProcess, WritesTheReportLinesForEachArgumentCount) {
  const TempFile page("page", kPageWithoutFields);
  // One server does for all rows, since the page stays the same and only the arguments differ.
  SimServer server({"--page", page.path()});
  const std::string h = server.host();
  struct Case {
    std::vector<std::string> args;
    std::string report;
  } cases[] = {
      {{h, "Buy_I"}, "0\r\n0\r\n0\r\nMATE3\r\n"},
      {{h, "Buy_I", "Sell_I"}, "0\r\n0\r\n0\r\nMATE3\r\n"},
      {{h, "Buy_I", "Sell_I", "a while"}, "0\r\n0\r\na while\r\nMATE3\r\n"},
      {{h, "Buy_I", "Sell_I", "a while", "Shed"}, "0\r\n0\r\na while\r\nShed\r\n"},
      {{h, "Buy_I", "Sell_I", "a while", "Shed", "x"}, "0\r\n0\r\na while\r\nMATE3\r\n"},
      {{h, "a", "b", "up", "dev", "6", "7", "8", "9", "10", "11"}, "0\r\n0\r\nup\r\nMATE3\r\n"},
      {{h, "a", "b", "\xC3\xA9t\xC3\xA9", "\xFF"},
       "0\r\n0\r\n\xC3\xA9t\xC3\xA9\r\n\xEF\xBF\xBD\r\n"},
      // A line break inside an argument is written as a blank: always four lines.
      {{h, "a", "b", "a\r\nb", "\nShed\r"}, "0\r\n0\r\na  b\r\n Shed \r\n"},
      {{h, "a", "b", "\r\n\r\n"}, "0\r\n0\r\n    \r\nMATE3\r\n"},
  };
  for (const Case& c : cases) {
    const ChildResult result = RunOhmlet(c.args);
    EXPECT_EQ(result.stdout_bytes, c.report) << c.args.size() << " arguments";
    EXPECT_EQ(result.exit_code, 0);
  }
}

TEST(OhmletProcess, RunsToItsEndWhenStandardOutputIsClosedFullOrWithoutAReader) {
  const TempFile page("page", kPageWithoutFields);
  SimServer server({"--page", page.path()});
  for (const ChildStdout mode :
       {ChildStdout::kClosed, ChildStdout::kFull, ChildStdout::kReaderGone}) {
    // An empty list takes the path that writes the help, and three arguments take the one that
    // fetches and writes the report, so both meet each kind of broken output.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {server.host(), "Buy_I", "Sell_I"}}) {
      ChildOptions options;
      options.stdout_mode = mode;
      const ChildResult result = RunOhmlet(args, options);
      const std::string what = std::to_string(static_cast<int>(mode)) + ", " +
                               std::to_string(args.size()) + " arguments";
      // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process, so
      // the signal is checked apart from the exit status.
      EXPECT_EQ(result.signal, 0) << what;
      EXPECT_EQ(result.exit_code, 0) << what;
      EXPECT_EQ(result.stderr_bytes, "") << what;
    }
  }
}

}  // namespace
}  // namespace ohmlet
