// The exporter's own metrics in-process: the whole text of fresh counters,
// byte for byte, and where each count goes.
#include "exporter/self_metrics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "ohmlet/version.h"
#include "tests/exporter/promtool.h"

namespace ohmlet::exporter {
namespace {

std::string SelfText(const Counters& counters) { return ExpositionText(SelfFamilies(counters)); }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SelfMetrics, FreshCountersGiveEveryHandlerAndCauseAtZero) {
  const Counters counters;
  const std::string text = SelfText(counters);
  std::string expected =
      "# HELP ohmlet_exporter_build_info The exporter's version.\n"
      "# TYPE ohmlet_exporter_build_info gauge\n"
      "ohmlet_exporter_build_info{version=\"" +
      std::string(kVersion) +
      "\"} 1\n"
      "# HELP ohmlet_exporter_requests_total Requests answered, by handler.\n"
      "# TYPE ohmlet_exporter_requests_total counter\n";
  for (const char* handler : {"index", "metrics", "scrape", "other"}) {
    expected += "ohmlet_exporter_requests_total{handler=\"" + std::string(handler) + "\"} 0\n";
  }
  expected +=
      "# HELP ohmlet_exporter_scrapes_total Controllers fetched.\n"
      "# TYPE ohmlet_exporter_scrapes_total counter\n"
      "ohmlet_exporter_scrapes_total 0\n"
      "# HELP ohmlet_exporter_scrape_failures_total Scrapes that gave no status page, by cause.\n"
      "# TYPE ohmlet_exporter_scrape_failures_total counter\n";
  for (const char* cause : {
           "invalid_url",
           "name_not_resolved",
           "resolve_timeout",
           "connect_failed",
           "connect_timeout",
           "send_failed",
           "send_timeout",
           "receive_timeout",
           "exchange_timeout",
           "connection_broken",
           "not_http",
           "too_many_interim_replies",
           "chunk_metadata_too_large",
           "unsupported_coding",
           "bad_content_coding",
           "body_too_large",
           "body_refused",
           "unexpected_error",
           "bad_target",
           "forbidden",
           "busy",
           "status_not_200",
           "not_a_status_page",
           "too_many_samples",
       }) {
    expected += "ohmlet_exporter_scrape_failures_total{cause=\"" + std::string(cause) + "\"} 0\n";
  }
  expected +=
      "# HELP ohmlet_exporter_scrapes_in_flight Controllers being fetched now.\n"
      "# TYPE ohmlet_exporter_scrapes_in_flight gauge\n"
      "ohmlet_exporter_scrapes_in_flight 0\n"
      "# HELP ohmlet_exporter_connections Client connections open now.\n"
      "# TYPE ohmlet_exporter_connections gauge\n"
      "ohmlet_exporter_connections 0\n"
      "# HELP ohmlet_exporter_connections_evicted_total Client connections that waited for a "
      "request and were closed to make room for others.\n"
      "# TYPE ohmlet_exporter_connections_evicted_total counter\n"
      "ohmlet_exporter_connections_evicted_total 0\n"
      "# HELP ohmlet_exporter_memory_bytes Bytes of the memory budget that scrapes hold now.\n"
      "# TYPE ohmlet_exporter_memory_bytes gauge\n"
      "ohmlet_exporter_memory_bytes 0\n";
  EXPECT_EQ(text, expected);
  const testing::ChildResult check = testing::PromtoolCheck(text);
  EXPECT_EQ(check.exit_code, 0) << check.stdout_bytes << check.stderr_bytes;
}

TEST(SelfMetrics, EachCountLandsOnItsOwnLabel) {
  Counters counters;
  counters.Count(Handler::kScrape);
  counters.Count(Handler::kScrape);
  counters.Count(Handler::kOther);
  // A fetch's failure is the cause of the same name.
  counters.Fail(http::HttpFailure::kInvalidUrl);
  counters.Fail(http::HttpFailure::kConnectFailed);
  counters.Fail(http::HttpFailure::kUnexpectedError);
  counters.Fail(Cause::kBadTarget);
  counters.Fail(Cause::kNotStatusPage);
  counters.Fail(Cause::kNotStatusPage);
  counters.scrapes = 12345678901234567890u;
  counters.scrapes_in_flight = 3;
  counters.connections = 7;
  counters.evicted = 5;
  counters.Fail(Cause::kTooManySamples);
  const std::string text = ExpositionText(SelfFamilies(counters, 123456));
  for (const char* line : {
           "ohmlet_exporter_requests_total{handler=\"index\"} 0\n",
           "ohmlet_exporter_requests_total{handler=\"scrape\"} 2\n",
           "ohmlet_exporter_requests_total{handler=\"other\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"invalid_url\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"connect_failed\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"unexpected_error\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"bad_target\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"not_a_status_page\"} 2\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"status_not_200\"} 0\n",
           "\nohmlet_exporter_scrapes_total 12345678901234567890\n",
           "\nohmlet_exporter_scrapes_in_flight 3\n",
           "\nohmlet_exporter_connections 7\n",
           "\nohmlet_exporter_connections_evicted_total 5\n",
           "\nohmlet_exporter_memory_bytes 123456\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"too_many_samples\"} 1\n",
       }) {
    EXPECT_TRUE(Has(text, line)) << line << "\nin\n" << text;
  }
  EXPECT_FALSE(Has(text, "cause=\"none\"")) << text;
}

TEST(SelfMetrics, EveryCauseHasANameOfItsOwnTiedToItsFailure) {
  std::set<std::string_view> names;
  for (std::size_t cause = 0; cause < static_cast<std::size_t>(Cause::kCount); ++cause) {
    const std::string_view name = CauseName(cause);
    EXPECT_NE(name, "unknown") << cause;
    EXPECT_TRUE(names.insert(name).second) << name;
  }
  const struct {
    std::size_t cause;
    std::string_view name;
  } cases[] = {
      {static_cast<std::size_t>(http::HttpFailure::kNone), "none"},
      {static_cast<std::size_t>(http::HttpFailure::kConnectFailed), "connect_failed"},
      {static_cast<std::size_t>(http::HttpFailure::kBodyTooLarge), "body_too_large"},
      {static_cast<std::size_t>(http::HttpFailure::kBodyRefused), "body_refused"},
      {static_cast<std::size_t>(http::HttpFailure::kUnexpectedError), "unexpected_error"},
      {static_cast<std::size_t>(Cause::kBadTarget), "bad_target"},
      {static_cast<std::size_t>(Cause::kTooManySamples), "too_many_samples"},
  };
  for (const auto& c : cases) EXPECT_EQ(CauseName(c.cause), c.name);
}

}  // namespace
}  // namespace ohmlet::exporter
