// The scrapes themselves, asynchronous: a scrape's fetch runs on the server's
// event loop (a stalled controller costs a socket and a timer, no thread),
// and the reading of its page and the making of its families on a small pool
// of threads, so that a large page stalls no other connection. Each scrape
// holds its slot and its part of the memory budget through guards.
#ifndef OHMLET_EXPORTER_SCRAPER_H_
#define OHMLET_EXPORTER_SCRAPER_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "exporter/budget.h"
#include "exporter/options.h"
#include "exporter/router.h"
#include "exporter/self_metrics.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace ohmlet::exporter {

namespace detail {
struct ScraperState;
}  // namespace detail

class Scraper {
 public:
  // REQUIRES: every argument outlives the scraper; `context` is run by one
  // thread.
  Scraper(boost::asio::io_context& context, const Options& options, const Limits& limits,
          Counters& counters, MemoryBudget& memory);
  ~Scraper();
  Scraper(const Scraper&) = delete;
  Scraper& operator=(const Scraper&) = delete;

  // Scrapes `host` (checked and allowed: Routed::host) within the budget of
  // the time-out header, and calls `done` once, later, on the context's
  // thread, with the answer: 200 with the page's families, or ohmlet_up 0
  // when the controller failed or the page gave more than --max-samples;
  // 503 when too many scrapes run or the memory budget cannot take this one
  // within a moment. A failure inside the scrape (a lack of memory) is
  // ohmlet_up 0 with the cause unexpected_error, or a 500.
  void Start(std::u16string host, std::string_view scrape_timeout,
             std::function<void(Answer)> done);

 private:
  std::unique_ptr<detail::ScraperState> impl_;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_SCRAPER_H_
