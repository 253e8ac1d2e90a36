// A GET /metrics's query in-process: the decoding of its components, what
// it asks for, and the budget a scrape gets from Prometheus's time-out.
#include "exporter/query.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "exporter/options.h"
#include "poll/fetch.h"

namespace ohmlet::exporter {
namespace {

using std::chrono::milliseconds;

TEST(Query, DecodesPercentEscapesAndPlus) {
  const struct {
    const char* component;
    std::optional<std::string> decoded;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a+b", "a b"},
      {"+%20+", "   "},
      {"%41%62", "Ab"},
      {"%7e%7E", "~~"},
      {"%2B", "+"},  // an escaped plus stays a plus
      {"%25", "%"},
      {"%2525", "%25"},  // decoded once only
      {"%5B%3A%3A1%5D", "[::1]"},
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%00", std::string(1, '\0')},
      {"%0D%0A", "\r\n"},
      {"%", std::nullopt},
      {"a%", std::nullopt},
      {"%4", std::nullopt},
      {"a%4", std::nullopt},
      {"%4g", std::nullopt},
      {"%g4", std::nullopt},
      {"%%41", std::nullopt},
      {"%+1", std::nullopt},
      {"ok%zzok", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryDecoded(c.component), c.decoded) << c.component;
}

TEST(Query, TakesOneTargetAndNothingElse) {
  using Kind = MetricsRequest::Kind;
  const struct {
    const char* query;
    Kind kind;
    const char* target;
  } cases[] = {
      {"", Kind::kSelf, ""},
      {"foo=bar", Kind::kSelf, ""},
      {"foo=%zz", Kind::kSelf, ""},   // the values of other keys are not read
      {"TARGET=x", Kind::kSelf, ""},  // keys are matched exactly
      {"&&", Kind::kSelf, ""},
      {"target=10.0.0.1", Kind::kScrape, "10.0.0.1"},
      {"target=10.0.0.1:8080&module=x", Kind::kScrape, "10.0.0.1:8080"},
      {"&&target=x&", Kind::kScrape, "x"},
      {"tar%67et=x", Kind::kScrape, "x"},
      {"target=a+b", Kind::kScrape, "a b"},
      {"target==x", Kind::kScrape, "=x"},
      {"target=%5B%3A%3A1%5D:9", Kind::kScrape, "[::1]:9"},
      {"target=", Kind::kScrape, ""},
      {"target", Kind::kScrape, ""},
      {"target=a&target=b", Kind::kBadTarget, ""},
      {"target=a&target=a", Kind::kBadTarget, ""},
      {"target=%zz", Kind::kBadTarget, ""},
      {"target=x&%zz", Kind::kBadTarget, ""},
      {"%zz=1", Kind::kBadTarget, ""},
      {"%zz", Kind::kBadTarget, ""},
  };
  for (const auto& c : cases) {
    const MetricsRequest asked = ReadMetricsQuery(c.query);
    EXPECT_EQ(asked.kind, c.kind) << c.query;
    EXPECT_EQ(asked.target, c.target) << c.query;
  }
  // Every target is kept, in order, for the caller that wants them.
  const Query both = ParseQuery("target=a&x=1&target=b%21");
  EXPECT_TRUE(both.valid);
  EXPECT_EQ(both.targets, (std::vector<std::string>{"a", "b!"}));
}

TEST(ScrapeBudget, KeepsAMarginFromPrometheussTimeoutUpToEightSeconds) {
  const struct {
    const char* header;
    double seconds;
  } cases[] = {
      {"3", 2.5},
      {"2.5", 2.0},
      {"1.5", 1.0},
      {"8.4", 7.9},
      {"8.5", 8.0},
      {"10", 8.0},
      {"1e1", 8.0},
      {"2e0", 1.5},
      {"inf", 8.0},
      // No more than twice the margin: half of it, half kept back.
      {"1", 0.5},
      {"0.5", 0.25},
      {"0.001", 0.0005},
      // Not a positive number, written whole: ohmlet's own bound.
      {"", 8.0},
      {"0", 8.0},
      {"-3", 8.0},
      {"nan", 8.0},
      {"3s", 8.0},
      {" 3", 8.0},
      {"3 ", 8.0},
      {"+3", 8.0},
      {"0x10", 8.0},
      {"1e999", 8.0},
      {"three", 8.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ScrapeBudget(c.header), c.seconds) << c.header;
}

TEST(ScrapeBudget, CutsEveryBoundOfTheFetchToTheBudget) {
  const http::HttpGetOptions poll = poll::PollOptions();
  const struct {
    double budget;
    milliseconds phase;  // resolve, connect, send and each receive
    milliseconds exchange;
  } cases[] = {
      {8.0, poll.timeouts.receive, poll.timeouts.exchange},
      {2.5, poll.timeouts.receive, milliseconds(2500)},
      {1.0, milliseconds(1000), milliseconds(1000)},
      {0.25, milliseconds(250), milliseconds(250)},
      {0.0015, milliseconds(1), milliseconds(1)},
      {0.0, milliseconds(0), milliseconds(0)},
  };
  for (const auto& c : cases) {
    const http::HttpGetOptions options = FetchOptions(c.budget, kDefaultMaxPageBytes);
    EXPECT_EQ(options.timeouts.resolve, std::min(c.phase, poll.timeouts.resolve)) << c.budget;
    EXPECT_EQ(options.timeouts.connect, std::min(c.phase, poll.timeouts.connect)) << c.budget;
    EXPECT_EQ(options.timeouts.send, std::min(c.phase, poll.timeouts.send)) << c.budget;
    EXPECT_EQ(options.timeouts.receive, c.phase) << c.budget;
    EXPECT_EQ(options.timeouts.exchange, c.exchange) << c.budget;
    EXPECT_EQ(options.body_limit, kDefaultMaxPageBytes);
    EXPECT_EQ(options.read_body_of_any_status, poll.read_body_of_any_status);
  }
  // --max-page-bytes sets the body's limit, never past ohmlet's own.
  EXPECT_EQ(FetchOptions(8.0, std::size_t{16} << 20).body_limit, std::size_t{16} << 20);
  EXPECT_EQ(FetchOptions(8.0, std::size_t{1} << 30).body_limit, poll.body_limit);
  // What the process test counts on: a 3 s time-out leaves the fetch 2.5 s.
  EXPECT_EQ(FetchOptions(ScrapeBudget("3"), kDefaultMaxPageBytes).timeouts.exchange,
            milliseconds(2500));
}

}  // namespace
}  // namespace ohmlet::exporter
