// The exporter's own families, written by the same writer as a scrape's.
#include "exporter/self_metrics.h"

#include <string>
#include <string_view>

#include "ohmlet/version.h"

namespace ohmlet::exporter {
namespace {

constexpr std::array<std::string_view, static_cast<std::size_t>(Cause::kCount)> kCauseNames = {
    "none",  // kNone never counts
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
};

constexpr std::array<std::string_view, static_cast<std::size_t>(Handler::kCount)> kHandlerNames = {
    "index", "metrics", "scrape", "other"};

// A name left out would leave an empty one at the end.
static_assert(!kCauseNames.back().empty() && !kHandlerNames.back().empty());

}  // namespace

std::vector<Family> SelfFamilies(const Counters& counters) {
  std::vector<Family> families;
  Family build{"ohmlet_exporter_build_info", "The exporter's version.", MetricType::kGauge, {}};
  build.samples.push_back({{{"version", std::string(kVersion)}}, "1"});
  families.push_back(std::move(build));

  Family requests{
      "ohmlet_exporter_requests_total", "Requests answered, by handler.", MetricType::kCounter, {}};
  for (std::size_t i = 0; i < kHandlerNames.size(); ++i) {
    requests.samples.push_back({{{"handler", std::string(kHandlerNames[i])}},
                                std::to_string(counters.requests[i].load())});
  }
  families.push_back(std::move(requests));

  families.push_back(SingleSample("ohmlet_exporter_scrapes_total", "Controllers fetched.",
                                  MetricType::kCounter, std::to_string(counters.scrapes.load())));

  Family failures{"ohmlet_exporter_scrape_failures_total",
                  "Scrapes that gave no status page, by cause.",
                  MetricType::kCounter,
                  {}};
  for (std::size_t i = 1; i < kCauseNames.size(); ++i) {
    failures.samples.push_back(
        {{{"cause", std::string(kCauseNames[i])}}, std::to_string(counters.failures[i].load())});
  }
  families.push_back(std::move(failures));

  families.push_back(SingleSample("ohmlet_exporter_scrapes_in_flight",
                                  "Controllers being fetched now.", MetricType::kGauge,
                                  std::to_string(counters.scrapes_in_flight.load())));
  families.push_back(SingleSample("ohmlet_exporter_connections", "Client connections open now.",
                                  MetricType::kGauge, std::to_string(counters.connections.load())));
  return families;
}

}  // namespace ohmlet::exporter
