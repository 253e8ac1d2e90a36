// What a GET /metrics asks for, read from its query, and how long the scrape
// it asks for may take.
#ifndef OHMLET_EXPORTER_QUERY_H_
#define OHMLET_EXPORTER_QUERY_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/client.h"

namespace ohmlet::exporter {

// A query component (a key or a value) with its escapes decoded: "%XX"
// (two hex digits, either letter case) is that byte and '+' is a blank.
// Nothing when a '%' is not followed by two hex digits. The bytes are as
// they come: a decoded NUL or a byte outside ASCII stays in.
std::optional<std::string> QueryDecoded(std::string_view component);

// A query's target parameters.
struct Query {
  // false when a key, or the value of a target, has a malformed escape.
  bool valid = true;
  // The value of every "target" key, decoded, in order; a key without '='
  // has the empty value.
  std::vector<std::string> targets;
};

// Reads a query (what follows the first '?' of a request target): pairs
// joined by '&', each "KEY=VALUE" or "KEY". Keys other than "target" are
// left alone; only their keys need to decode.
Query ParseQuery(std::string_view query);

// What a GET /metrics comes to.
struct MetricsRequest {
  enum class Kind {
    kSelf,       // no target and a valid query: the exporter's own metrics
    kScrape,     // exactly one target, in `target`, and a valid query
    kBadTarget,  // anything else: answered 400 and counted as a failed scrape
  };
  Kind kind = Kind::kSelf;
  std::string target;  // for kScrape: the target, decoded, not yet checked as a host
};

// What a GET /metrics with this query (ParseQuery) asks for.
MetricsRequest ReadMetricsQuery(std::string_view query);

// ohmlet's bound for a whole fetch, which no scrape goes beyond.
inline constexpr double kLongestScrapeSeconds = 8.0;
// What is kept back from the time-out that a scrape names, so that the
// answer reaches Prometheus before it gives up.
inline constexpr double kScrapeTimeoutMargin = 0.5;

// The seconds a scrape may take, from the value of Prometheus's
// X-Prometheus-Scrape-Timeout-Seconds header (empty when it was not sent):
// the value less kScrapeTimeoutMargin, or half the value when it is no more
// than twice the margin; never more than kLongestScrapeSeconds. A value that
// is no positive number written whole in decimal or exponent form ("3",
// "2.5", "1e1", "inf"; not "", "3s", " 3", "+3", "0", "-1", "nan" or one
// beyond a double's range) gives kLongestScrapeSeconds.
double ScrapeBudget(std::string_view timeout_header);

// The bounds of a scrape's fetch: poll::PollOptions with each phase and the
// whole exchange cut to the budget (in whole milliseconds, rounded down),
// and a body of at most `body_limit` bytes (--max-page-bytes).
// REQUIRES: 0 <= budget_seconds <= kLongestScrapeSeconds.
http::HttpGetOptions FetchOptions(double budget_seconds, std::size_t body_limit);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_QUERY_H_
