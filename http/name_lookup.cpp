// Name lookups on threads of their own. The system's lookup blocks its thread
// and cannot be interrupted, so a GET waits for it with a timer instead, and
// a lookup that outlives its GET ends on its thread with nothing left to
// tell. The threads of a context share one queue, so that a flood of names
// that never resolve costs a bounded number of threads.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/system/error_code.hpp>
#include <deque>
#include <string>
#include <system_error>
#include <thread>

#include "http/name_lookup.h"

namespace ohmlet::http::detail {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// The system's lookup, on the calling thread.
Addresses LookUp(const std::string& host, const std::string& port) {
  Addresses out;
  // A resolver needs a context, though a lookup made this way never runs it.
  asio::io_context context;
  tcp::resolver resolver(context);
  error_code ec;
  const tcp::resolver::results_type results =
      resolver.resolve(host, port, tcp::resolver::numeric_service, ec);
  for (const auto& entry : results) out.endpoints.push_back(entry.endpoint());
  if (ec || out.endpoints.empty()) {
    out.endpoints.clear();
    out.failure = HttpFailure::kNameNotResolved;
  }
  return out;
}

// The lookup threads of one context and the tickets waiting for them. Each
// thread holds it, so it outlives the context when a lookup does.
class LookupThreads : public std::enable_shared_from_this<LookupThreads> {
 public:
  void Submit(std::shared_ptr<LookupTicket> ticket) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(std::move(ticket));
      if (running_ == kLookupThreads) return;
      ++running_;
    }
    try {
      std::thread([threads = shared_from_this()] { threads->Work(); }).detach();
    } catch (const std::system_error&) {
      // No thread now: the ticket waits for a running one, or its time ends.
      Stopped();
    } catch (...) {
      Stopped();
      throw;
    }
  }

 private:
  void Work() {
    for (;;) {
      std::shared_ptr<LookupTicket> ticket;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_.empty()) {
          --running_;
          return;
        }
        ticket = std::move(waiting_.front());
        waiting_.pop_front();
      }
      if (ticket->abandoned()) continue;
      try {
        Addresses addresses;
        try {
          addresses = LookUp(ticket->host(), ticket->port());
        } catch (...) {
          addresses = {HttpFailure::kUnexpectedError, {}};
        }
        ticket->Answer(std::move(addresses));
      } catch (...) {
        // The answer could not be handed on: its GET runs out of time.
      }
    }
  }

  void Stopped() {
    const std::lock_guard<std::mutex> lock(mutex_);
    --running_;
  }

  std::mutex mutex_;
  std::deque<std::shared_ptr<LookupTicket>> waiting_;
  int running_ = 0;
};

// Keeps a context's lookup threads with the context, found by its type.
class LookupService : public asio::execution_context::service {
 public:
  using key_type = LookupService;

  explicit LookupService(asio::execution_context& context)
      : service(context), threads_(std::make_shared<LookupThreads>()) {}

  LookupThreads& threads() { return *threads_; }

 private:
  void shutdown() override {}

  std::shared_ptr<LookupThreads> threads_;
};

}  // namespace

std::optional<Addresses> LiteralAddress(const HttpUrl& url) {
  const auto port = static_cast<unsigned short>(std::stoi(url.port));
  Addresses out;
  error_code ec;
  // Brackets hold an IPv6 address and nothing else.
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
  if (ec) return std::nullopt;
  out.endpoints.emplace_back(literal, port);
  return out;
}

void LookupTicket::Answer(Addresses addresses) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!deliver_) return;
  const Deliver deliver = std::move(deliver_);
  deliver_ = nullptr;
  deliver(std::move(addresses));
}

void LookupTicket::Abandon() {
  Deliver dropped;
  const std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(deliver_);
}

bool LookupTicket::abandoned() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return !deliver_;
}

void Submit(asio::execution_context& context, std::shared_ptr<LookupTicket> ticket) {
  asio::use_service<LookupService>(context).threads().Submit(std::move(ticket));
}

}  // namespace ohmlet::http::detail
