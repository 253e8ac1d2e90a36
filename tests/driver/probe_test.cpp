// One run in-process: which texts it writes for which arguments.
#include "driver/probe.h"

#include <gtest/gtest.h>

namespace ohmlet {
namespace {

// A fetcher that serves an empty page and remembers the host it was asked for.
struct RecordingFetcher {
  // The call operator is const and cannot change a member of its own, so it writes through this
  // pointer. The string it points to belongs to the test and has to outlive the fetcher.
  std::u16string* host;
  std::optional<std::u16string> operator()(std::u16string_view asked) const {
    *host = asked;
    // An empty page is still a successful fetch and leads to a report of zeros, whereas nullopt
    // stands for a failed one.
    return u"";
  }
};

// The first entry of an ArgList is the number of arguments as text, and the arguments follow it.
TEST(StartUp, AnswersFewerThanTwoArgumentsWithTheUsageHelp) {
  std::u16string host = u"untouched";
  for (const ArgList& args : {ArgList{u"0"}, ArgList{u"1", u"192.168.1.50"}}) {
    const Output output = StartUp(args, RecordingFetcher{&host});
    EXPECT_EQ(output, UsageTexts());
  }
  // A fetch would have overwritten the marker text, so finding it unchanged shows that the help is
  // given without one.
  EXPECT_EQ(host, u"untouched");
  const Output usage = UsageTexts();
  // ASSERT stops the test here if the count is wrong, before usage[0] is read.
  ASSERT_EQ(usage.size(), 5u);
  EXPECT_EQ(usage[0], u"\r\nOHMLET.EXE v1.0.1 by the ohmlet developers\r\n\r\n");
}

TEST(StartUp, SettlesUptimeAndDeviceNameByTheArgumentCount) {
  struct Case {
    ArgList args;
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
    // The four lines are expected as one single text, not as a text per line.
    EXPECT_EQ(StartUp(c.args, RecordingFetcher{&host}), Output{c.report}) << c.args[0].size();
    EXPECT_EQ(host, u"h");
  }
}

TEST(StartUp, WritesNothingWhenTheFetchFails) {
  const StatusFetcher failing = [](std::u16string_view) { return std::nullopt; };
  EXPECT_TRUE(StartUp({u"3", u"h", u"a", u"b"}, failing).empty());
}

}  // namespace
}  // namespace ohmlet
