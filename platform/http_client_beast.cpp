// HttpGet over Boost.Beast and Asio: the one translation unit that includes
// them. Every operation is asynchronous on an io_context that this thread
// runs, because only asynchronous operations can be timed out: the stream's
// expiry is set again before the connect, the write and each single read, and
// never further out than the end of the whole exchange.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <memory>
#include <thread>

#include "platform/http_client.h"

namespace ohmlet::platform {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using beast::error_code;

// Each read asks for at most this much; the parser copies it into the body.
constexpr std::size_t kReadPiece = 64 * 1024;
// A status line and headers longer than this are not a reply we can use.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;

// Runs the context until a completion handler has set `done`. Handlers run
// here, on the calling thread.
void RunUntil(asio::io_context& context, const bool& done) {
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
void DropUnfinished(std::unique_ptr<NameLookup> lookup) {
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

Addresses Resolve(const HttpUrl& url, const HttpTimeouts& timeouts, const Budget& budget) {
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

// One exchange on one connection.
class Exchange {
 public:
  Exchange(const HttpUrl& url, const HttpGetOptions& options, const Budget& budget)
      : url_(url), options_(options), budget_(budget) {}

  HttpResult Run(const std::vector<tcp::endpoint>& endpoints) {
    HttpResult result;
    result.failure = Connect(endpoints);
    if (result.failure == HttpFailure::kNone) result.failure = Send();
    if (result.failure == HttpFailure::kNone) result.failure = Receive(result.reply);
    error_code ignored;
    stream_.socket().close(ignored);
    return result;
  }

 private:
  // Sets the stream's expiry for one operation; false when no time is left.
  bool Expire(std::chrono::milliseconds phase) {
    const Budget::Slice slice = budget_.For(phase);
    cut_ = slice.cut;
    if (slice.length <= Clock::duration::zero()) return false;
    stream_.expires_after(slice.length);
    return true;
  }

  HttpFailure TimedOut(HttpFailure phase_failure) const {
    return cut_ ? HttpFailure::kExchangeTimedOut : phase_failure;
  }

  HttpFailure Connect(const std::vector<tcp::endpoint>& endpoints) {
    if (!Expire(options_.timeouts.connect)) return HttpFailure::kExchangeTimedOut;
    bool done = false;
    error_code ec;
    stream_.async_connect(endpoints, [&](error_code result, const tcp::endpoint&) {
      ec = result;
      done = true;
    });
    RunUntil(context_, done);
    if (ec == beast::error::timeout) return TimedOut(HttpFailure::kConnectTimedOut);
    if (ec) return HttpFailure::kConnectFailed;
    return HttpFailure::kNone;
  }

  HttpFailure Send() {
    http::request<http::empty_body> request(http::verb::get, url_.target, 11);
    request.set(http::field::host, url_.authority);
    request.set(http::field::connection, "close");
    if (!Expire(options_.timeouts.send)) return HttpFailure::kExchangeTimedOut;
    bool done = false;
    error_code ec;
    http::async_write(stream_, request, [&](error_code result, std::size_t) {
      ec = result;
      done = true;
    });
    RunUntil(context_, done);
    if (ec == beast::error::timeout) return TimedOut(HttpFailure::kSendTimedOut);
    if (ec) return HttpFailure::kSendFailed;
    return HttpFailure::kNone;
  }

  // Reads piece by piece and hands each piece to the parser, so that every
  // single wait for data has its own time-out.
  HttpFailure Receive(HttpReply& reply) {
    http::response_parser<http::string_body> parser;
    parser.header_limit(kHeaderLimit);
    parser.body_limit(options_.body_limit);
    beast::flat_buffer buffer;
    bool header_seen = false;
    for (;;) {
      while (buffer.size() > 0 && !parser.is_done()) {
        error_code ec;
        const std::size_t used = parser.put(buffer.data(), ec);
        buffer.consume(used);
        if (ec == http::error::need_more) break;
        if (ec) return ParseFailure(ec);
        if (used == 0) break;  // the parser waits for more than is here
        if (!header_seen && parser.is_header_done()) {
          header_seen = true;
          if (!TakeHeader(parser, reply)) return HttpFailure::kNone;
        }
      }
      if (parser.is_done()) break;

      if (!Expire(options_.timeouts.receive)) return HttpFailure::kExchangeTimedOut;
      bool done = false;
      error_code ec;
      std::size_t got = 0;
      stream_.async_read_some(buffer.prepare(kReadPiece), [&](error_code result, std::size_t n) {
        ec = result;
        got = n;
        done = true;
      });
      RunUntil(context_, done);
      buffer.commit(got);
      if (ec == asio::error::eof) {
        // The end of the connection ends a body that has neither a length
        // nor chunks; for any other reply it comes too early.
        error_code eof_error;
        parser.put_eof(eof_error);
        if (eof_error) return HttpFailure::kConnectionBroken;
        break;
      }
      if (ec == beast::error::timeout) return TimedOut(HttpFailure::kReceiveTimedOut);
      if (ec && got == 0) return HttpFailure::kConnectionBroken;
    }
    reply.body = std::move(parser.get().body());
    return HttpFailure::kNone;
  }

  // Notes the status and content type; false when the body is not wanted.
  bool TakeHeader(const http::response_parser<http::string_body>& parser, HttpReply& reply) const {
    const auto& header = parser.get();
    reply.status = static_cast<int>(header.result_int());
    const auto content_type = header.find(http::field::content_type);
    if (content_type != header.end()) reply.content_type = std::string(content_type->value());
    return reply.status == 200 || options_.read_body_of_any_status;
  }

  static HttpFailure ParseFailure(error_code ec) {
    if (ec == http::error::body_limit) return HttpFailure::kBodyTooLarge;
    if (ec == http::error::partial_message) return HttpFailure::kConnectionBroken;
    return HttpFailure::kNotHttp;
  }

  const HttpUrl& url_;
  const HttpGetOptions& options_;
  const Budget& budget_;
  asio::io_context context_;
  beast::tcp_stream stream_{context_};
  bool cut_ = false;
};

}  // namespace

HttpResult HttpGet(std::string_view url, const HttpGetOptions& options) {
  HttpResult result;
  const std::optional<HttpUrl> parsed = ParseHttpUrl(url);
  if (!parsed) {
    result.failure = HttpFailure::kInvalidUrl;
    return result;
  }
  try {
    const Budget budget(options.timeouts.exchange);
    const Addresses addresses = Resolve(*parsed, options.timeouts, budget);
    if (addresses.failure != HttpFailure::kNone) {
      result.failure = addresses.failure;
      return result;
    }
    Exchange exchange(*parsed, options, budget);
    return exchange.Run(addresses.endpoints);
  } catch (const boost::system::system_error&) {
    // The system refused a socket or timer outright.
    result = {};
    result.failure = HttpFailure::kConnectFailed;
    return result;
  }
}

}  // namespace ohmlet::platform
