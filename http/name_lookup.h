// The client's name lookup, bounded in time although the system's lookup
// cannot be interrupted, and the time budget of an exchange's phases.
// Included by the client's Asio translation units only.
#ifndef OHMLET_HTTP_NAME_LOOKUP_H_
#define OHMLET_HTTP_NAME_LOOKUP_H_

#include <algorithm>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/client.h"

namespace ohmlet::http::detail {

using Clock = std::chrono::steady_clock;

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

struct Addresses {
  HttpFailure failure = HttpFailure::kNone;
  std::vector<boost::asio::ip::tcp::endpoint> endpoints;
};

// The address of a host that is an IP literal, which needs no lookup (or
// kInvalidUrl for brackets that hold no IPv6 address); nothing for a name.
std::optional<Addresses> LiteralAddress(const HttpUrl& url);

// One lookup, shared by the GET that waits for it and the thread that runs
// it. The GET may give up on it at any time; the thread then drops its
// answer, and touches nothing of the GET's, which may be gone by then.
class LookupTicket {
 public:
  // Hands the answer on: called on the lookup thread, at most once, and never
  // once the ticket is abandoned.
  using Deliver = std::function<void(Addresses)>;

  LookupTicket(std::string host, std::string port, Deliver deliver)
      : host_(std::move(host)), port_(std::move(port)), deliver_(std::move(deliver)) {}

  const std::string& host() const { return host_; }
  const std::string& port() const { return port_; }

  // On the lookup thread: hands the answer on unless the GET gave up.
  void Answer(Addresses addresses);

  // On the GET's side: the answer is no longer wanted. What `deliver` holds
  // is released here, not on the lookup thread.
  void Abandon();

  bool abandoned() const;

 private:
  const std::string host_;
  const std::string port_;
  mutable std::mutex mutex_;
  Deliver deliver_;  // empty once answered or abandoned
};

// Runs the ticket's lookup on one of the lookup threads kept for `context`,
// at most kLookupThreads at once; a ticket beyond them waits in turn. A
// thread ends when no ticket waits, so an idle context holds none.
inline constexpr int kLookupThreads = 32;
void Submit(boost::asio::execution_context& context, std::shared_ptr<LookupTicket> ticket);

}  // namespace ohmlet::http::detail

#endif  // OHMLET_HTTP_NAME_LOOKUP_H_
