// What the exporter answers each request with, apart from the network: the
// answers themselves, and the routing of a request to the index page, the
// exporter's own counters, a scrape, or a refusal.
#ifndef OHMLET_EXPORTER_ROUTER_H_
#define OHMLET_EXPORTER_ROUTER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/budget.h"
#include "exporter/exposition.h"
#include "exporter/options.h"
#include "exporter/self_metrics.h"

namespace ohmlet::exporter {

// One answer: a status, a Content-Type and a body, either a short text or an
// exposition text written piece by piece from its families as it goes out.
struct Answer {
  int status = 200;
  std::string_view content_type = "text/plain; charset=utf-8";
  std::string text;  // the body, unless families is set
  std::shared_ptr<const std::vector<Family>> families;
  std::uint64_t families_size = 0;  // ExpositionSize(*families)
  bool allow_header = false;        // an Allow: GET, HEAD header, for 405
  bool challenge = false;           // a WWW-Authenticate header, for 401
  MemoryCharge charge;              // what the families hold of the memory budget
  std::shared_ptr<void> after;      // let go with the answer, for work that waits for its end
};

// A short text answer.
Answer PlainAnswer(int status, std::string text);
// The exposition text of small families, such as the exporter's own.
Answer ExpositionAnswer(std::span<const Family> families);
// Families to write piece by piece, holding `charge` until written.
Answer ExpositionAnswer(std::vector<Family> families, MemoryCharge charge);

// A GET or HEAD request as the router reads it.
struct Request {
  std::string_view target;          // the request target, as it came
  std::string_view scrape_timeout;  // X-Prometheus-Scrape-Timeout-Seconds; empty when absent
};

// What a request comes to: an answer at once, or a scrape of `host`, a
// target that JudgeTarget lets be fetched, with the time-out header it came
// with.
struct Routed {
  std::optional<Answer> answer;
  std::u16string host;
  std::string scrape_timeout;
};

// Routes a request and counts it in `counters` by handler (and a refused
// target by its cause): "/" the index page, "/metrics" alone the counters
// (with `memory_in_use`), "/metrics" with one target a scrape; 400 for a bad
// target, 403 for one outside the allow list, 404 for any other path.
Routed Route(const Request& request, const Options& options, Counters& counters,
             std::size_t memory_in_use);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_ROUTER_H_
