// The exporter's HTTP server: the router, the connections and the accept
// loop. The one translation unit of the exporter that includes Beast and
// Asio; everything it decides with (options, allow list, query, budget,
// families) comes from the rest of exporter/.
//
// Every connection is served on a thread of its own, because ohmlet's fetch is
// synchronous: a controller that stalls holds only the scrape that asked for
// it, never another. The threads are bounded in number; a connection or a
// scrape beyond the bound is answered 503 at once. Every network operation
// here is asynchronous on the connection's own io_context with an expiry, so
// that no client can hold a thread for long, and each fetch ends within
// ohmlet's bounds or the scrape's time-out, whichever is shorter.
#include "exporter/server.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "exporter/exposition.h"
#include "exporter/host_check.h"
#include "exporter/query.h"
#include "exporter/scrape.h"
#include "exporter/self_metrics.h"
#include "exporter/target.h"
#include "poll/fetch.h"

namespace ohmlet::exporter {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beast_http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A request head (request line and headers) longer than this is refused, and
// so is a request line longer than kRequestLineLimit.
constexpr std::uint32_t kHeadLimit = 8 * 1024;
constexpr std::size_t kRequestLineLimit = 4 * 1024;
// How long a connection may take to send a whole request head, the first one
// or the next on a kept-alive connection; and to take an answer.
constexpr milliseconds kHeadPatience{30000};
constexpr milliseconds kWritePatience{10000};

struct Answer {
  beast_http::status status = beast_http::status::ok;
  std::string_view content_type = "text/plain; charset=utf-8";
  std::string body;
  bool allow_header = false;
};

Answer Plain(beast_http::status status, std::string body) {
  return {status, "text/plain; charset=utf-8", std::move(body), false};
}

Answer Exposition(std::span<const Family> families) {
  return {beast_http::status::ok, kExpositionContentType, ExpositionText(families), false};
}

constexpr std::string_view kIndexPage = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>ohmlet-exporter</title></head>
<body>
<h1>ohmlet-exporter</h1>
<p>Scrape a controller: <a href="/metrics?target=192.168.1.50">/metrics?target=192.168.1.50</a>
(HOST or HOST:PORT, as ohmlet's first argument).</p>
<p>The exporter's own counters: <a href="/metrics">/metrics</a>.</p>
</body>
</html>
)";

class Server {
 public:
  explicit Server(Options options)
      : options_(std::move(options)),
        host_rule_(MakeHostRule(ParseIpAddress(options_.listen_address).value_or(IpAddress{}),
                                options_.web_hosts)) {}

  Answer Handle(const beast_http::request<beast_http::empty_body>& request) {
    std::vector<std::string_view> hosts;
    for (auto [at, end] = request.equal_range(beast_http::field::host); at != end; ++at) {
      hosts.emplace_back(at->value().data(), at->value().size());
    }
    switch (CheckHost(host_rule_, hosts)) {
      case HostVerdict::kServe:
        break;
      case HostVerdict::kMalformed:
        return Plain(beast_http::status::bad_request, "give one Host header, host[:port]\n");
      case HostVerdict::kMisdirected:
        return Plain(beast_http::status::misdirected_request,
                     "this exporter does not serve that Host; see --web.host\n");
    }
    const std::string_view target(request.target().data(), request.target().size());
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (path == "/") {
      counters_.Count(Handler::kIndex);
      return {beast_http::status::ok, "text/html; charset=utf-8", std::string(kIndexPage), false};
    }
    if (path != "/metrics") {
      counters_.Count(Handler::kOther);
      return Plain(beast_http::status::not_found, "not found; try /metrics?target=HOST\n");
    }
    const MetricsRequest asked = ReadMetricsQuery(query);
    if (asked.kind == MetricsRequest::Kind::kSelf) {
      counters_.Count(Handler::kSelf);
      return Exposition(SelfFamilies(counters_));
    }
    counters_.Count(Handler::kScrape);
    if (asked.kind == MetricsRequest::Kind::kBadTarget) {
      counters_.Fail(Cause::kBadTarget);
      return Plain(beast_http::status::bad_request, "give one target=HOST[:PORT]\n");
    }
    const auto timeout = request.find("X-Prometheus-Scrape-Timeout-Seconds");
    return Scrape(asked.target,
                  timeout == request.end()
                      ? std::string_view()
                      : std::string_view(timeout->value().data(), timeout->value().size()));
  }

  // Counts a connection in; false when there are too many already.
  bool EnterConnection() {
    if (counters_.connections.fetch_add(1) >= MaxConnections()) {
      counters_.connections.fetch_sub(1);
      counters_.Fail(Cause::kBusy);
      return false;
    }
    return true;
  }
  void LeaveConnection() { counters_.connections.fetch_sub(1); }

 private:
  // Kept-alive connections wait between scrapes; they may outnumber the
  // scrapes running.
  int MaxConnections() const { return options_.max_scrapes * 4; }

  Answer Scrape(const std::string& target, std::string_view timeout_header) {
    const TargetVerdict verdict = JudgeTarget(target, options_.allow);
    if (verdict.kind == TargetVerdict::Kind::kBadTarget) {
      counters_.Fail(Cause::kBadTarget);
      return Plain(beast_http::status::bad_request,
                   "the target is no host or host:port that ohmlet would fetch\n");
    }
    if (verdict.kind == TargetVerdict::Kind::kForbidden) {
      counters_.Fail(Cause::kForbidden);
      return Plain(beast_http::status::forbidden,
                   "this target is not in the exporter's --allow list\n");
    }
    const std::u16string& host = verdict.host;
    if (counters_.scrapes_in_flight.fetch_add(1) >= options_.max_scrapes) {
      counters_.scrapes_in_flight.fetch_sub(1);
      counters_.Fail(Cause::kBusy);
      return Plain(beast_http::status::service_unavailable, "too many scrapes at once\n");
    }
    const Clock::time_point start = Clock::now();
    const http::HttpResult result =
        poll::FetchStatusReply(host, FetchOptions(ScrapeBudget(timeout_header)));
    std::optional<PageReading> reading;
    if (const std::optional<std::u16string> status_text = poll::StatusTextOf(result)) {
      reading = ReadPage(*status_text);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    counters_.scrapes_in_flight.fetch_sub(1);
    ++counters_.scrapes;
    if (!result.ok()) {
      counters_.Fail(result.failure);
    } else if (result.reply.status != 200) {
      counters_.Fail(Cause::kStatus);
    } else if (!reading->status_page) {
      counters_.Fail(Cause::kNotStatusPage);
    }
    // A failed fetch is an answer too, as ohmlet_up 0: Prometheus keeps the
    // scrape's own up for the exporter.
    return Exposition(
        ScrapeFamilies(result.ok() ? result.reply.status : 0, std::move(reading), seconds));
  }

  const Options options_;
  const HostRule host_rule_;
  Counters counters_;
};

// One client connection, on its own thread and io_context.
class Connection {
 public:
  explicit Connection(Server& server) : server_(server) {}

  tcp::socket& socket() { return stream_.socket(); }

  void Serve() {
    for (;;) {
      beast_http::request_parser<beast_http::empty_body> parser;
      parser.header_limit(kHeadLimit);
      stream_.expires_after(kHeadPatience);
      bool done = false;
      error_code ec;
      beast_http::async_read(stream_, buffer_, parser, [&](error_code result, std::size_t) {
        ec = result;
        done = true;
      });
      Run(done);
      if (ec == beast_http::error::header_limit) {
        Refuse(LongRequestLine(parser) ? beast_http::status::uri_too_long
                                       : beast_http::status::request_header_fields_too_large);
        return;
      }
      if (ec == beast_http::error::end_of_stream || ec == beast::error::timeout ||
          ec == asio::error::eof || ec == asio::error::connection_reset) {
        return;
      }
      if (ec) {
        Refuse(beast_http::status::bad_request);
        return;
      }
      const beast_http::request<beast_http::empty_body>& request = parser.get();
      if (request.target().size() > kRequestLineLimit) {
        Refuse(beast_http::status::uri_too_long);
        return;
      }
      Answer answer;
      if (request.method() != beast_http::verb::get && request.method() != beast_http::verb::head) {
        answer = Plain(beast_http::status::method_not_allowed, "GET or HEAD only\n");
        answer.allow_header = true;
      } else {
        answer = server_.Handle(request);
      }
      if (!Write(std::move(answer), request.keep_alive(),
                 request.method() == beast_http::verb::head) ||
          !request.keep_alive()) {
        return;
      }
    }
  }

 private:
  // Whether a head that was too long was so already in its request line: the
  // parser takes the request line whole, before any header, so it has a
  // target once that line fitted.
  static bool LongRequestLine(const beast_http::request_parser<beast_http::empty_body>& parser) {
    return parser.get().target().empty();
  }

  void Refuse(beast_http::status status) {
    Write(Plain(status, std::string(beast_http::obsolete_reason(status)) + "\n"), false, false);
  }

  bool Write(Answer answer, bool keep_alive, bool head_only) {
    beast_http::response<beast_http::string_body> response(answer.status, 11);
    response.set(beast_http::field::server, beast::string_view(kProgram.data(), kProgram.size()));
    response.set(beast_http::field::content_type,
                 beast::string_view(answer.content_type.data(), answer.content_type.size()));
    if (answer.allow_header) response.set(beast_http::field::allow, "GET, HEAD");
    response.body() = std::move(answer.body);
    response.keep_alive(keep_alive);
    response.prepare_payload();
    beast_http::response_serializer<beast_http::string_body> serializer(response);
    stream_.expires_after(kWritePatience);
    bool done = false;
    error_code ec;
    auto finished = [&](error_code result, std::size_t) {
      ec = result;
      done = true;
    };
    if (head_only) {
      beast_http::async_write_header(stream_, serializer, finished);
    } else {
      beast_http::async_write(stream_, serializer, finished);
    }
    Run(done);
    return !ec;
  }

  void Run(const bool& done) {
    context_.restart();
    while (!done && context_.run_one() != 0) {
    }
  }

  Server& server_;
  asio::io_context context_;
  beast::tcp_stream stream_{context_};
  beast::flat_buffer buffer_{kHeadLimit + 4096};
};

// The whole reply to a connection beyond the bound, made once by Beast's
// writer like every other answer, so that its length is computed.
std::string TurnAwayReply() {
  beast_http::response<beast_http::string_body> response(beast_http::status::service_unavailable,
                                                         11);
  response.set(beast_http::field::content_type, "text/plain");
  response.body() = "too many connections.\r\n";
  response.prepare_payload();
  response.keep_alive(false);
  std::ostringstream bytes;
  bytes << response;
  return std::move(bytes).str();
}

// Answers a connection beyond the bound without a thread: a fresh socket's
// send buffer takes the short reply at once, and nothing waits on the client.
void TurnAway(tcp::socket& socket, std::string_view reply) {
  error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(reply.data(), reply.size()), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

}  // namespace

int Serve(const Options& options) {
  asio::io_context context;
  tcp::acceptor acceptor(context);
  const tcp::endpoint endpoint(asio::ip::make_address(options.listen_address), options.listen_port);
  error_code ec;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << kProgram << ": cannot listen on " << endpoint << ": " << ec.message() << "\n";
    return 1;
  }
  std::cout << acceptor.local_endpoint() << std::endl;

  const std::string turn_away = TurnAwayReply();
  Server server(options);
  for (;;) {
    auto connection = std::make_unique<Connection>(server);
    acceptor.accept(connection->socket(), ec);
    if (ec) {
      // Out of descriptors, most likely: give the running connections a
      // moment to end rather than spin.
      std::this_thread::sleep_for(milliseconds(10));
      continue;
    }
    if (!server.EnterConnection()) {
      TurnAway(connection->socket(), turn_away);
      continue;
    }
    try {
      std::thread([connection = std::move(connection), &server]() {
        try {
          connection->Serve();
        } catch (...) {
          // A lack of memory inside one connection ends that connection only.
        }
        server.LeaveConnection();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to be had: the connection is closed as it goes.
      server.LeaveConnection();
    }
  }
}

}  // namespace ohmlet::exporter
