// One run in-process: which texts it writes for which arguments.
#include "driver/start_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ohmlet::driver {
namespace {

// A fetcher that serves an empty page and remembers the host it was asked for.
struct RecordingFetcher {
  std::u16string* host;
  std::optional<std::u16string> operator()(std::u16string_view asked) const {
    *host = asked;
    return u"";
  }
};

TEST(StartUp, AnswersFewerThanTwoArgumentsWithTheFiveUsageTexts) {
  const Output usage = {
      u"\r\nOHMLET.EXE v1.0.1 by the ohmlet developers\r\n\r\n",
      u"Usage: ohmlet [host/ip] [value1] [value2] {uptime value} {device name}\r\n\r\n",
      u"Example: Get data from MATE3 on 192.168.1.50 and output buy and sell amperages\r\n\r\n",
      u"\tohmlet 192.168.1.50 Buy_I Sell_I \"a while\" MATE3\r\n\r\n",
      u"Example output:\r\n\r\n\t18\r\n\t0\r\n\ta while\r\n\tMATE3\r\n",
  };
  std::u16string host = u"untouched";
  for (const console::ArgList& args :
       {console::ArgList{u"0"}, console::ArgList{u"1", u"192.168.1.50"}}) {
    EXPECT_EQ(StartUp(args, RecordingFetcher{&host}), usage) << args[0].size();
  }
  EXPECT_EQ(host, u"untouched");
}

TEST(StartUp, SettlesUptimeAndDeviceNameByTheArgumentCount) {
  struct Case {
    console::ArgList args;
    std::u16string report;
  } cases[] = {
      {{u"2", u"h", u"a"}, u"0\r\n0\r\n0\r\nMATE3\r\n"},
      {{u"3", u"h", u"a", u"b"}, u"0\r\n0\r\n0\r\nMATE3\r\n"},
      {{u"4", u"h", u"a", u"b", u"a while"}, u"0\r\n0\r\na while\r\nMATE3\r\n"},
      {{u"5", u"h", u"a", u"b", u"up", u"dev"}, u"0\r\n0\r\nup\r\ndev\r\n"},
      {{u"6", u"h", u"a", u"b", u"up", u"dev", u"x"}, u"0\r\n0\r\nup\r\nMATE3\r\n"},
  };
  for (const Case& c : cases) {
    std::u16string host;
    EXPECT_EQ(StartUp(c.args, RecordingFetcher{&host}), Output{c.report}) << c.args[0].size();
    EXPECT_EQ(host, u"h");
  }
}

TEST(StartUp, WritesLineBreaksInUptimeAndDeviceNameAsBlanks) {
  std::u16string host;
  EXPECT_EQ(StartUp({u"5", u"h", u"a", u"b", u"a\r\nb", u"\nMATE3\r"}, RecordingFetcher{&host}),
            Output{u"0\r\n0\r\na  b\r\n MATE3 \r\n"});
}

TEST(StartUp, WritesNothingWhenTheFetchFails) {
  const StatusFetcher failing = [](std::u16string_view) { return std::nullopt; };
  EXPECT_TRUE(StartUp({u"3", u"h", u"a", u"b"}, failing).empty());
}

struct NotAnException {};

// Main ends the process, so each run is a death test's child: whatever the
// run throws, it ends with status 0 and nothing on standard error (and
// nothing on standard output, since the throw comes before the report).
TEST(MainDeathTest, EndsAsAFailedFetchWhateverIsThrown) {
  // A cross build's run under an emulator asks for the "fast" style through
  // the environment: "threadsafe" starts this executable anew, which the
  // emulated program cannot.
  if (std::getenv("GTEST_DEATH_TEST_STYLE") == nullptr) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
  const std::vector<std::pair<const char*, StatusFetcher>> throwers = {
      {"std::bad_alloc",
       [](std::u16string_view) -> std::optional<std::u16string> { throw std::bad_alloc(); }},
      {"std::length_error",
       [](std::u16string_view) -> std::optional<std::u16string> {
         throw std::length_error("fields");
       }},
      {"int", [](std::u16string_view) -> std::optional<std::u16string> { throw 13; }},
      {"no exception type",
       [](std::u16string_view) -> std::optional<std::u16string> { throw NotAnException(); }},
  };
  const char* const argv[] = {"ohmlet", "h", "Buy_I", "Sell_I", nullptr};
  for (const auto& [what, fetch] : throwers) {
    EXPECT_EXIT(Main(4, argv, fetch), ::testing::ExitedWithCode(0), "^$") << what;
  }
}

}  // namespace
}  // namespace ohmlet::driver
