// Query decoding and the scrape's budget.
#include "exporter/query.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>

#include "poll/fetch.h"
#include "text/ascii.h"

namespace ohmlet::exporter {

// Takes the raw query of a metrics request to a decision, and sets the time and size limits of a
// fetch. ParseQuery splits at '&' and '=' before anything is decoded, so an escaped "%26" or "%3D"
// stays inside its key or value. A malformed escape only clears a flag there, and ReadMetricsQuery
// turns that flag and the number of targets into a kind. The budget from ScrapeBudget is in the
// range that FetchOptions requires.
std::optional<std::string> QueryDecoded(std::string_view component) {
  std::string out;
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (component[i] == '+') {
      out += ' ';
    } else if (component[i] != '%') {
      out += component[i];
    } else {
      // Both digits must lie inside the component: "%4" has size 2 and is refused, while "%41"
      // gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= component.size()) return std::nullopt;
      const int high = text::HexDigitValue(component[i + 1]);
      const int low = text::HexDigitValue(component[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

Query ParseQuery(std::string_view query) {
  Query parsed;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    const std::optional<std::string> key = QueryDecoded(pair.substr(0, equals));
    if (!key) {
      parsed.valid = false;
    } else if (*key == "target") {
      const std::optional<std::string> value = QueryDecoded(
          equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (value) {
        parsed.targets.push_back(*value);
      } else {
        parsed.valid = false;
      }
    }
  }
  return parsed;
}

MetricsRequest ReadMetricsQuery(std::string_view query) {
  Query parsed = ParseQuery(query);
  // Validity is tested along with emptiness, so that "target=%zz", which yields no target, is a
  // bad request and not the exporter's own metrics.
  if (parsed.valid && parsed.targets.empty()) return {MetricsRequest::Kind::kSelf, {}};
  if (!parsed.valid || parsed.targets.size() != 1) return {MetricsRequest::Kind::kBadTarget, {}};
  return {MetricsRequest::Kind::kScrape, std::move(parsed.targets.front())};
}

double ScrapeBudget(std::string_view timeout_header) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(timeout_header.data(),
                                            timeout_header.data() + timeout_header.size(), seconds);
  // The comparison is written as !(seconds > 0) so that it catches NaN too, and the test of `end`
  // rejects trailing text as in "3s".
  if (timeout_header.empty() || error != std::errc() ||
      end != timeout_header.data() + timeout_header.size() || !(seconds > 0)) {
    return kLongestScrapeSeconds;
  }
  // A short time-out is shared out evenly: half to the fetch, half kept back.
  const double budget =
      seconds > 2 * kScrapeTimeoutMargin ? seconds - kScrapeTimeoutMargin : seconds / 2;
  // "3" gives 2.5, "0.6" gives 0.3, and "10" gives 9.5, which is cut to 8.
  return std::min(budget, kLongestScrapeSeconds);
}

http::HttpGetOptions FetchOptions(double budget_seconds, std::size_t body_limit) {
  http::HttpGetOptions options = poll::PollOptions();
  const std::chrono::milliseconds budget(static_cast<std::int64_t>(budget_seconds * 1000));
  for (std::chrono::milliseconds* phase : {&options.timeouts.resolve, &options.timeouts.connect,
                                           &options.timeouts.send, &options.timeouts.receive}) {
    *phase = std::min(*phase, budget);
  }
  // The phases run one after another and could add up to several budgets, so the whole exchange is
  // bounded as well.
  options.timeouts.exchange = std::min(options.timeouts.exchange, budget);
  // A status page is a few kilobytes; a body beyond the limit is not one,
  // and many scrapes at once must not each hold ohmlet's 64 MiB.
  options.body_limit = std::min(options.body_limit, body_limit);
  return options;
}

}  // namespace ohmlet::exporter
