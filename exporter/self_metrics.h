// The exporter's own metrics, answered to GET /metrics without a target:
// requests by handler, scrapes, failed scrapes by cause, scrapes in flight,
// open connections, connections closed to make room and the memory that
// scrapes hold.
#ifndef OHMLET_EXPORTER_SELF_METRICS_H_
#define OHMLET_EXPORTER_SELF_METRICS_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exporter/exposition.h"
#include "http/client.h"

namespace ohmlet::exporter {

// Why a scrape gave no page. The causes from the fetch come first, as
// http::HttpFailure numbers them, so that a failure is its own cause; each
// has its name from a switch over the failures, so that a failure added to
// the client cannot go without one or shift the others.
enum class Cause : std::size_t {
  kBadTarget = static_cast<std::size_t>(http::HttpFailure::kUnexpectedError) + 1,
  kForbidden,       // the target's host is not in the allow list
  kBusy,            // too many scrapes, or too little memory, at once
  kStatus,          // the reply's status was not 200
  kNotStatusPage,   //
  kTooManySamples,  // the page gives more samples than --max-samples
  kCount,
};

// The label a cause is counted under, such as "connect_failed" or "busy";
// "none" for the number of http::HttpFailure::kNone.
// REQUIRES: cause < Cause::kCount.
std::string_view CauseName(std::size_t cause);

// Which part of the exporter answered a request.
enum class Handler : std::size_t {
  kIndex,   // GET /
  kSelf,    // GET /metrics without a target
  kScrape,  // GET /metrics with one or more targets, or a query that does not decode
  kOther,   // any other path
  kCount,
};

// The exporter's counters, shared by every connection's thread.
struct Counters {
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Handler::kCount)> requests{};
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Cause::kCount)> failures{};
  std::atomic<std::uint64_t> scrapes{0};  // fetches finished
  std::atomic<int> scrapes_in_flight{0};
  std::atomic<int> connections{0};
  std::atomic<std::uint64_t> evicted{0};  // waiting connections closed to make room

  void Count(Handler handler) { ++requests[static_cast<std::size_t>(handler)]; }
  void Fail(Cause cause) { ++failures[static_cast<std::size_t>(cause)]; }
  // REQUIRES: failure is not http::HttpFailure::kNone.
  void Fail(http::HttpFailure failure) { ++failures[static_cast<std::size_t>(failure)]; }
};

// The counters as families: ohmlet_exporter_build_info (a gauge of 1 with
// the version as a label), ohmlet_exporter_requests_total by handler,
// ohmlet_exporter_scrapes_total, ohmlet_exporter_scrape_failures_total by
// every cause (0 included), ohmlet_exporter_scrapes_in_flight,
// ohmlet_exporter_connections, ohmlet_exporter_connections_evicted_total and
// ohmlet_exporter_memory_bytes (`memory_in_use`: what scrapes hold of the
// memory budget). Each counter is read once, on its own.
std::vector<Family> SelfFamilies(const Counters& counters, std::size_t memory_in_use = 0);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_SELF_METRICS_H_
