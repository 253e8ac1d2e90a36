// A scrape's steps: a slot, the fetch on the event loop with its body
// charged to the memory budget as it grows, the reading charged before it
// begins (waiting a moment for room), the families made on the pool, and the
// answer handed back to the loop. Asio's loop and pool only; no Beast here.
#include "exporter/scraper.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <optional>
#include <thread>

#include "exporter/query.h"
#include "exporter/scrape.h"
#include "http/async_get.h"
#include "platform/platform.h"
#include "poll/fetch.h"

namespace ohmlet::exporter {
namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a fetch holds before its body: its buffers and the reply's head.
constexpr std::size_t kFetchBytes = 96 * 1024;
// How long a scrape waits for room in the memory budget before it is busy,
// trying again this often; never past its own time budget.
constexpr milliseconds kMemoryPatience{500};
constexpr milliseconds kMemoryRetry{5};
// A scrape that held this much gives its memory back to the system after.
constexpr std::size_t kLargeScrapeBytes = std::size_t{4} << 20;

// One thread for each of the hardware's, at most 64: reading pages is all
// the pool does, and the packaged unit's TasksMax counts them.
unsigned PoolThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 64u); }

}  // namespace

struct detail::ScraperState {
  ScraperState(asio::io_context& context, const Options& options, const Limits& limits,
               Counters& counters, MemoryBudget& memory)
      : context(context),
        options(options),
        limits(limits),
        counters(counters),
        memory(memory),
        pool(PoolThreads()) {}

  // Gives free memory back once the large scrapes that asked for it are
  // done. Each trim covers the whole process, so asks that come while one
  // runs make one more run after it, not one each.
  void TrimSoon() noexcept {
    if (trim_asks.fetch_add(1) > 0) return;
    try {
      asio::post(pool, [this] {
        do {
          trim_asks = 1;
          platform::ReturnFreeMemory();
        } while (trim_asks.fetch_sub(1) > 1);
      });
    } catch (...) {
      trim_asks = 0;  // no memory even to ask: the next large scrape asks again
    }
  }

  asio::io_context& context;
  const Options& options;
  const Limits& limits;
  Counters& counters;
  MemoryBudget& memory;
  asio::thread_pool pool;
  std::atomic<int> trim_asks{0};
};

namespace {

// One scrape, from its slot to its answer; shared by the steps in flight.
class Scrape : public std::enable_shared_from_this<Scrape> {
 public:
  Scrape(detail::ScraperState& owner, Slot slot, std::u16string host, double budget_seconds,
         std::function<void(Answer)> done)
      : owner_(owner),
        slot_(std::move(slot)),
        charge_(owner.memory),
        host_(std::move(host)),
        budget_seconds_(budget_seconds),
        start_(Clock::now()),
        timer_(owner.context),
        done_(std::move(done)) {}

  void Fetch() {
    WhenMemory(kFetchBytes, [self = shared_from_this()] {
      http::HttpGetOptions fetch =
          FetchOptions(self->budget_seconds_, self->owner_.options.max_page_bytes);
      fetch.admit_body = [self](std::size_t bytes) {
        return self->charge_.Set(kFetchBytes + bytes);
      };
      http::StartHttpGet(self->owner_.context, poll::StatusUrl(self->host_), fetch,
                         [self](http::HttpResult result) { self->Fetched(std::move(result)); });
    });
  }

 private:
  void Fetched(http::HttpResult result) {
    ++owner_.counters.scrapes;
    result_ = std::move(result);
    if (result_.failure == http::HttpFailure::kBodyRefused) {
      owner_.counters.Fail(result_.failure);
      return Finish(PlainAnswer(503, "too little memory for this scrape now\n"));
    }
    const bool page = result_.ok() && result_.reply.status == 200;
    const std::size_t reading =
        kFetchBytes +
        (page ? ReadingBytes(result_.reply.body.size(), owner_.options.max_samples) : 0);
    WhenMemory(reading, [self = shared_from_this()] {
      asio::post(self->owner_.pool, [self] { self->Read(); });
    });
  }

  // On the pool: the page read, its families made and written into the answer.
  void Read() {
    Answer answer;
    try {
      answer = Families();
    } catch (...) {
      // A failure inside one scrape ends that one alone.
      owner_.counters.Fail(http::HttpFailure::kUnexpectedError);
      try {
        answer = ExpositionAnswer(ScrapeFamilies(0, std::nullopt, Seconds()), MemoryCharge());
      } catch (...) {
        answer = Answer();
        answer.status = 500;
      }
    }
    asio::post(owner_.context, [self = shared_from_this(), answer = std::move(answer)]() mutable {
      self->Finish(std::move(answer));
    });
  }

  Answer Families() {
    const bool large = charge_.bytes() >= kLargeScrapeBytes;
    std::optional<PageReading> reading;
    if (std::optional<std::u16string> text = poll::StatusTextOf(result_)) {
      result_.reply.body = std::string();
      reading = ReadPage(*text, owner_.options.max_samples);
    }
    if (!result_.ok()) {
      owner_.counters.Fail(result_.failure);
    } else if (result_.reply.status != 200) {
      owner_.counters.Fail(Cause::kStatus);
    } else if (!reading->status_page) {
      owner_.counters.Fail(Cause::kNotStatusPage);
    } else if (reading->too_many_samples) {
      owner_.counters.Fail(Cause::kTooManySamples);
    }
    // The tree and text are gone: the families alone stay charged, and only
    // as much as they hold, never more than was granted.
    charge_.Set(std::min(charge_.bytes(), reading ? reading->family_bytes : 0));
    if (large) owner_.TrimSoon();
    Answer answer = ExpositionAnswer(
        ScrapeFamilies(result_.ok() ? result_.reply.status : 0, std::move(reading), Seconds()),
        std::move(charge_));
    // The families too go back to the system once the answer is gone.
    if (large)
      answer.after = std::shared_ptr<void>(nullptr, [&owner = owner_](void*) { owner.TrimSoon(); });
    return answer;
  }

  // Runs `then` once the charge can be `bytes`; when the budget has no room
  // within kMemoryPatience, or within the scrape's own budget, the scrape
  // ends as busy.
  template <typename Then>
  void WhenMemory(std::size_t bytes, Then then) {
    if (charge_.Set(bytes)) return then();
    const Clock::time_point give_up = std::min(
        start_ + kMemoryPatience, start_ + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(budget_seconds_)));
    if (Clock::now() + kMemoryRetry >= give_up) {
      owner_.counters.Fail(Cause::kBusy);
      return Finish(PlainAnswer(503, "too little memory for this scrape now\n"));
    }
    timer_.expires_after(kMemoryRetry);
    timer_.async_wait([self = shared_from_this(), bytes, then](boost::system::error_code) mutable {
      self->WhenMemory(bytes, std::move(then));
    });
  }

  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  void Finish(Answer answer) {
    slot_.reset();
    if (done_) std::exchange(done_, nullptr)(std::move(answer));
  }

  detail::ScraperState& owner_;
  std::optional<Slot> slot_;
  MemoryCharge charge_;
  std::u16string host_;
  double budget_seconds_;
  Clock::time_point start_;
  asio::steady_timer timer_;
  http::HttpResult result_;
  std::function<void(Answer)> done_;
};

}  // namespace

Scraper::Scraper(asio::io_context& context, const Options& options, const Limits& limits,
                 Counters& counters, MemoryBudget& memory)
    : impl_(std::make_unique<detail::ScraperState>(context, options, limits, counters, memory)) {}

Scraper::~Scraper() { impl_->pool.join(); }

void Scraper::Start(std::u16string host, std::string_view scrape_timeout,
                    std::function<void(Answer)> done) {
  std::optional<Slot> slot = Slot::Take(impl_->counters.scrapes_in_flight, impl_->limits.scrapes);
  if (!slot) {
    impl_->counters.Fail(Cause::kBusy);
    asio::post(impl_->context,
               [done = std::move(done)] { done(PlainAnswer(503, "too many scrapes at once\n")); });
    return;
  }
  std::make_shared<Scrape>(*impl_, std::move(*slot), std::move(host), ScrapeBudget(scrape_timeout),
                           std::move(done))
      ->Fetch();
}

}  // namespace ohmlet::exporter
