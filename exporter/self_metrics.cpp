// The exporter's own families, written by the same writer as a scrape's.
#include "exporter/self_metrics.h"

#include <string>
#include <string_view>

#include "ohmlet/version.h"

namespace ohmlet::exporter {
namespace {

// Beside http::HttpFailureText, and like it a switch with no default, so
// that the compiler names a failure left without its label.
std::string_view FailureName(http::HttpFailure failure) {
  using http::HttpFailure;
  switch (failure) {
    case HttpFailure::kNone:
      return "none";
    case HttpFailure::kInvalidUrl:
      return "invalid_url";
    case HttpFailure::kNameNotResolved:
      return "name_not_resolved";
    case HttpFailure::kResolveTimedOut:
      return "resolve_timeout";
    case HttpFailure::kConnectFailed:
      return "connect_failed";
    case HttpFailure::kConnectTimedOut:
      return "connect_timeout";
    case HttpFailure::kSendFailed:
      return "send_failed";
    case HttpFailure::kSendTimedOut:
      return "send_timeout";
    case HttpFailure::kReceiveTimedOut:
      return "receive_timeout";
    case HttpFailure::kExchangeTimedOut:
      return "exchange_timeout";
    case HttpFailure::kConnectionBroken:
      return "connection_broken";
    case HttpFailure::kNotHttp:
      return "not_http";
    case HttpFailure::kTooManyInterimReplies:
      return "too_many_interim_replies";
    case HttpFailure::kChunkMetadataTooLarge:
      return "chunk_metadata_too_large";
    case HttpFailure::kUnsupportedCoding:
      return "unsupported_coding";
    case HttpFailure::kBadContentCoding:
      return "bad_content_coding";
    case HttpFailure::kBodyTooLarge:
      return "body_too_large";
    case HttpFailure::kBodyRefused:
      return "body_refused";
    case HttpFailure::kUnexpectedError:
      return "unexpected_error";
  }
  // Reached only by a number that is no enumerator, which a cast such as the one in CauseName can
  // produce.
  return "unknown";
}

std::string_view OwnCauseName(Cause cause) {
  switch (cause) {
    case Cause::kBadTarget:
      return "bad_target";
    case Cause::kForbidden:
      return "forbidden";
    case Cause::kBusy:
      return "busy";
    case Cause::kStatus:
      return "status_not_200";
    case Cause::kNotStatusPage:
      return "not_a_status_page";
    case Cause::kTooManySamples:
      return "too_many_samples";
    // The number of causes, not a cause. It is listed so that the switch stays complete without a
    // default, and it falls through to "unknown".
    case Cause::kCount:
      break;
  }
  return "unknown";
}

// Indexed by the Handler's number, so the order must follow the enum: kSelf is 1 and reads
// "metrics". Two names swapped would still compile and put the counts under the wrong labels.
constexpr std::array<std::string_view, static_cast<std::size_t>(Handler::kCount)> kHandlerNames = {
    "index", "metrics", "scrape", "other"};

// A name left out would leave an empty one at the end.
static_assert(!kHandlerNames.back().empty());

}  // namespace

std::string_view CauseName(std::size_t cause) {
  constexpr auto kFirstOwn = static_cast<std::size_t>(Cause::kBadTarget);
  // Both enums share one numbering that splits at kBadTarget, which is kUnexpectedError plus one.
  // The number just below the split gives "unexpected_error", the split itself "bad_target", and
  // two above it "busy".
  return cause < kFirstOwn ? FailureName(static_cast<http::HttpFailure>(cause))
                           : OwnCauseName(static_cast<Cause>(cause));
}

// The counters are loaded one after another while other threads may raise them, so the families
// are no snapshot: a failure counted between two loads can show without its scrape.
std::vector<Family> SelfFamilies(const Counters& counters, std::size_t memory_in_use) {
  std::vector<Family> families;
  Family build{"ohmlet_exporter_build_info", "The exporter's version.", MetricType::kGauge, {}};
  // The sample's value is a constant 1; what it tells is in the version label.
  build.samples.push_back({{{"version", std::string(kVersion)}}, "1"});
  families.push_back(std::move(build));

  Family requests{
      "ohmlet_exporter_requests_total", "Requests answered, by handler.", MetricType::kCounter, {}};
  // One sample for each handler, also for one that has answered nothing yet, so that a series does
  // not first appear with its first request.
  for (std::size_t i = 0; i < kHandlerNames.size(); ++i) {
    requests.samples.push_back({{{"handler", std::string(kHandlerNames[i])}},
                                std::to_string(counters.requests[i].load())});
  }
  families.push_back(std::move(requests));

  // Raised when a fetch ends, whether it failed or not. A scrape turned away for want of a slot,
  // or of memory before its fetch, counts only as a failure under "busy", so the failures can
  // outnumber the scrapes.
  families.push_back(SingleSample("ohmlet_exporter_scrapes_total", "Controllers fetched.",
                                  MetricType::kCounter, std::to_string(counters.scrapes.load())));

  Family failures{"ohmlet_exporter_scrape_failures_total",
                  "Scrapes that gave no status page, by cause.",
                  MetricType::kCounter,
                  {}};
  // Slot 0 is passed over, so the label "none" gets no sample. The array's size comes from
  // Cause::kCount, so a cause added to the enum is written here with no change to the loop.
  for (std::size_t i = 1; i < counters.failures.size(); ++i) {
    failures.samples.push_back(
        {{{"cause", std::string(CauseName(i))}}, std::to_string(counters.failures[i].load())});
  }
  families.push_back(std::move(failures));

  // A scrape keeps its slot until its answer is ready, so this covers the wait for memory and the
  // reading on the pool as well as the fetch.
  families.push_back(SingleSample("ohmlet_exporter_scrapes_in_flight",
                                  "Controllers being fetched now.", MetricType::kGauge,
                                  std::to_string(counters.scrapes_in_flight.load())));
  families.push_back(SingleSample("ohmlet_exporter_connections", "Client connections open now.",
                                  MetricType::kGauge, std::to_string(counters.connections.load())));
  families.push_back(SingleSample(
      "ohmlet_exporter_connections_evicted_total",
      "Client connections that waited for a request and were closed to make room for others.",
      MetricType::kCounter, std::to_string(counters.evicted.load())));
  // Passed in by the caller, because the memory budget keeps this number and Counters does not;
  // left out, it reads 0.
  families.push_back(SingleSample("ohmlet_exporter_memory_bytes",
                                  "Bytes of the memory budget that scrapes hold now.",
                                  MetricType::kGauge, std::to_string(memory_in_use)));
  return families;
}

}  // namespace ohmlet::exporter
