// The client's name lookup, bounded in time although the system's lookup
// cannot be interrupted, and the time budget of an exchange's phases.
// Included by the client's one Asio translation unit only.
#ifndef OHMLET_HTTP_NAME_LOOKUP_H_
#define OHMLET_HTTP_NAME_LOOKUP_H_

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "http/client.h"

namespace ohmlet::http::detail {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Runs the context until a completion handler has set `done`. Handlers run
// here, on the calling thread.
inline void RunUntil(asio::io_context& context, const bool& done) {
  context.restart();
  while (!done && context.run_one() != 0) {
  }
}

// The time a phase may take: its own time-out, cut short by the end of the
// whole exchange.
class Budget {
 public:
  explicit Budget(std::chrono::milliseconds exchange) : end_(Clock::now() + exchange) {}

  struct Slice {
    Clock::duration length;
    bool cut;  // the end of the exchange comes before the phase's time-out
  };

  Slice For(std::chrono::milliseconds phase) const {
    const Clock::duration left = end_ - Clock::now();
    if (left < phase) return {std::max(left, Clock::duration::zero()), true};
    return {phase, false};
  }

 private:
  Clock::time_point end_;
};

// The system's name lookup behind a resolver cannot be interrupted: cancelling
// the resolver only discards its answer once it comes. This bundle lets a
// lookup that ran out of time be dropped without waiting for it.
struct NameLookup {
  asio::io_context context;
  tcp::resolver resolver{context};
  asio::steady_timer timer{context};
};

// Destroying a context waits for the lookup still running inside it, so a
// lookup that ran out of time is destroyed on a thread of its own.
inline void DropUnfinished(std::unique_ptr<NameLookup> lookup) {
  try {
    std::thread([lookup = std::move(lookup)]() mutable { lookup.reset(); }).detach();
  } catch (const std::system_error&) {
    // No thread to wait on it: leave it to the end of the process.
    static_cast<void>(lookup.release());
  }
}

struct Addresses {
  HttpFailure failure = HttpFailure::kNone;
  std::vector<tcp::endpoint> endpoints;
};

inline Addresses Resolve(const HttpUrl& url, const HttpTimeouts& timeouts, const Budget& budget) {
  Addresses out;
  const auto port = static_cast<unsigned short>(std::stoi(url.port));
  // An address needs no lookup. Brackets hold an IPv6 address and nothing else.
  error_code ec;
  if (url.authority.front() == '[') {
    const asio::ip::address_v6 literal = asio::ip::make_address_v6(url.host, ec);
    if (ec) {
      out.failure = HttpFailure::kInvalidUrl;
    } else {
      out.endpoints.emplace_back(literal, port);
    }
    return out;
  }
  const asio::ip::address_v4 literal = asio::ip::make_address_v4(url.host, ec);
  if (!ec) {
    out.endpoints.emplace_back(literal, port);
    return out;
  }

  const Budget::Slice slice = budget.For(timeouts.resolve);
  auto lookup = std::make_unique<NameLookup>();
  bool done = false;
  bool timed_out = false;
  error_code resolve_error;
  lookup->timer.expires_after(slice.length);
  lookup->timer.async_wait([&](error_code timer_error) {
    if (timer_error || done) return;
    timed_out = true;
    done = true;
    lookup->resolver.cancel();
  });
  lookup->resolver.async_resolve(
      url.host, url.port, tcp::resolver::numeric_service,
      [&](error_code result_error, const tcp::resolver::results_type& results) {
        if (done) return;
        done = true;
        resolve_error = result_error;
        for (const auto& entry : results) out.endpoints.push_back(entry.endpoint());
        lookup->timer.cancel();
      });
  RunUntil(lookup->context, done);
  if (timed_out) {
    DropUnfinished(std::move(lookup));
    out.endpoints.clear();
    out.failure = slice.cut ? HttpFailure::kExchangeTimedOut : HttpFailure::kResolveTimedOut;
    return out;
  }
  // Let the cancelled timer's handler run before the lookup goes away.
  lookup->context.restart();
  lookup->context.poll();
  if (resolve_error || out.endpoints.empty()) {
    out.endpoints.clear();
    out.failure = HttpFailure::kNameNotResolved;
  }
  return out;
}

}  // namespace ohmlet::http::detail

#endif  // OHMLET_HTTP_NAME_LOOKUP_H_
