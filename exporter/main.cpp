// ohmlet-exporter: answers Prometheus's scrapes of controllers. GET
// /metrics?target=HOST[:PORT] fetches that controller's status page with
// ohmlet's own fetch and reader and answers with the page's numeric fields in
// the text exposition format; GET /metrics alone gives the exporter's own
// counters.
//
// Every connection is served on a thread of its own, because ohmlet's fetch is
// synchronous: a controller that stalls holds only the scrape that asked for
// it, never another. The threads are bounded in number; a connection or a
// scrape beyond the bound is answered 503 at once. Every network operation
// here is asynchronous on the connection's own io_context with an expiry, so
// that no client can hold a thread for long, and each fetch ends within
// ohmlet's bounds or the scrape's time-out, whichever is shorter.
//
// The one translation unit of the exporter that includes Beast and Asio.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <algorithm>
#include <array>
#include <atomic>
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
#include <charconv>
#include <chrono>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/options.h"
#include "console/process_boundary.h"
#include "exporter/exposition.h"
#include "ohmlet/version.h"
#include "platform/platform.h"
#include "poll/fetch.h"
#include "text/utf.h"

namespace ohmlet::exporter {

using poll::FetchStatusReply;
using poll::StatusTextOf;
using poll::StatusUrlParts;
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beast_http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kProgram = "ohmlet-exporter";
constexpr std::string_view kDefaultListen = "127.0.0.1:9737";
constexpr int kDefaultMaxScrapes = 64;
// A request head (request line and headers) longer than this is refused, and
// so is a request line longer than kRequestLineLimit.
constexpr std::uint32_t kHeadLimit = 8 * 1024;
constexpr std::size_t kRequestLineLimit = 4 * 1024;
// How long a connection may take to send a whole request head, the first one
// or the next on a kept-alive connection; and to take an answer.
constexpr milliseconds kHeadPatience{30000};
constexpr milliseconds kWritePatience{10000};
// ohmlet's bounds for the whole fetch, and what is kept back from the time-out
// a scrape names so that the answer reaches Prometheus in time.
constexpr double kLongestScrapeSeconds = 8.0;
constexpr double kScrapeTimeoutMargin = 0.5;
// A status page is a few kilobytes; a body beyond this is not one, and many
// scrapes at once must not each hold ohmlet's 64 MiB.
constexpr std::size_t kBodyLimit = std::size_t{16} << 20;

constexpr std::string_view kUsage =
    R"(Usage: ohmlet-exporter [options]

Serves Prometheus: GET /metrics?target=HOST[:PORT] fetches that controller's
status page, reads it as ohmlet does, and answers with every numeric field of
every port (and of "devstatus") in the text exposition format, with ohmlet_up,
ohmlet_scrape_duration_seconds, ohmlet_http_status_code and
ohmlet_page_problems. GET /metrics alone gives the exporter's own counters.
At start it writes the address it listens on to standard output, on one line.

Options:
  --listen ADDR:PORT  listen there (default 127.0.0.1:9737; [ADDR] for IPv6;
                      port 0 takes any free port)
  --allow HOST|CIDR   fetch only targets whose host is this name (letter case
                      ignored) or an address in this range, such as
                      192.168.1.0/24 or fd00::/8; repeat it to allow more.
                      A host name is never resolved to match a range. Without
                      it every target is fetched; others are answered 403
  --max-scrapes N     at most N scrapes at once (default 64); more are
                      answered 503
  --help              show this text
  --version           show the version
)";

// Why a scrape gave no page, for the exporter's own counters. The causes from
// the fetch come first, in the order of http::HttpFailure.
enum class Cause : std::size_t {
  kBadTarget = static_cast<std::size_t>(http::HttpFailure::kUnexpectedError) + 1,
  kForbidden,
  kBusy,
  kStatus,
  kNotStatusPage,
  kCount,
};

constexpr std::array<std::string_view, static_cast<std::size_t>(Cause::kCount)> kCauseNames = {
    "none",  // kNone never counts
    "invalid_url",
    "name_not_resolved",
    "resolve_timeout",
    "connect_failed",
    "connect_timeout",
    "send_failed",
    "send_timeout",
    "receive_timeout",
    "exchange_timeout",
    "connection_broken",
    "not_http",
    "too_many_interim_replies",
    "chunk_metadata_too_large",
    "unsupported_coding",
    "bad_content_coding",
    "body_too_large",
    "unexpected_error",
    "bad_target",
    "forbidden",
    "busy",
    "status_not_200",
    "not_a_status_page",
};

enum class Handler : std::size_t { kIndex, kSelf, kScrape, kOther, kCount };
constexpr std::array<std::string_view, static_cast<std::size_t>(Handler::kCount)> kHandlerNames = {
    "index", "metrics", "scrape", "other"};

// One entry of the allow list: a host name, or an address range (a single
// address is a range of its full length).
struct Allowed {
  std::string name;  // lower case; empty for a range
  std::array<unsigned char, 16> network{};
  bool v6 = false;
  int prefix = 0;
};

struct Options {
  std::string listen_address = "127.0.0.1";
  unsigned short listen_port = 9737;
  std::vector<Allowed> allow;
  int max_scrapes = kDefaultMaxScrapes;
};

// The exporter's own counters, shared by every connection's thread.
struct Stats {
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Handler::kCount)> requests{};
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Cause::kCount)> failures{};
  std::atomic<std::uint64_t> scrapes{0};
  std::atomic<int> scrapes_in_flight{0};
  std::atomic<int> connections{0};
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::optional<long> WholeNumber(std::string_view text, long low, long high) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

// An address's bytes, IPv4 in the first four; nothing for a text that is no
// address.
std::optional<Allowed> AddressOf(std::string_view text) {
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(std::string(text), ec);
  if (ec) return std::nullopt;
  Allowed entry;
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::copy(bytes.begin(), bytes.end(), entry.network.begin());
    entry.prefix = 32;
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::copy(bytes.begin(), bytes.end(), entry.network.begin());
    entry.v6 = true;
    entry.prefix = 128;
  }
  return entry;
}

std::optional<Allowed> AllowEntry(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    std::optional<Allowed> entry = AddressOf(text.substr(0, slash));
    if (!entry) return std::nullopt;
    const std::optional<long> prefix = WholeNumber(text.substr(slash + 1), 0, entry->prefix);
    if (!prefix) return std::nullopt;
    entry->prefix = static_cast<int>(*prefix);
    return entry;
  }
  if (std::optional<Allowed> address = AddressOf(text)) return address;
  // A name: what a target's host may be, so checked as one.
  const std::optional<http::HttpUrl> url = StatusUrlParts(text::DecodeUtf8(text));
  if (!url || text.find(':') != std::string_view::npos) return std::nullopt;
  Allowed entry;
  entry.name = Lower(text);
  return entry;
}

bool InRange(const Allowed& range, const Allowed& address) {
  if (range.v6 != address.v6) return false;
  for (int bit = 0; bit < range.prefix; ++bit) {
    const int mask = 0x80 >> (bit % 8);
    if ((range.network[bit / 8] & mask) != (address.network[bit / 8] & mask)) return false;
  }
  return true;
}

// Whether a target's host may be fetched. A name matches only a name: it is
// not resolved here, so what it resolves to later cannot slip past the list.
bool IsAllowed(const Options& options, const std::string& host) {
  if (options.allow.empty()) return true;
  const std::optional<Allowed> address = AddressOf(host);
  const std::string name = Lower(host);
  for (const Allowed& entry : options.allow) {
    if (entry.name.empty() ? address && InRange(entry, *address) : entry.name == name) return true;
  }
  return false;
}

// The options, or how the run ends at the command line.
struct CommandLine {
  Options options;
  console::ParsedArgs parsed;
};

CommandLine ReadCommandLine(std::span<const std::string> args) {
  CommandLine line;
  Options& options = line.options;
  std::string listen(kDefaultListen);
  const console::Option known[] = {
      {"--listen", true,
       [&listen](std::string_view text) -> std::string {
         listen = text;
         return {};
       }},
      {"--allow", true,
       [&options](std::string_view text) -> std::string {
         std::optional<Allowed> entry = AllowEntry(text);
         if (!entry) return "not a host name, address or address range: " + std::string(text);
         options.allow.push_back(std::move(*entry));
         return {};
       }},
      {"--max-scrapes", true,
       [&options](std::string_view text) -> std::string {
         const std::optional<long> number = WholeNumber(text, 1, 100000);
         if (!number) return "not a number from 1 to 100000: " + std::string(text);
         options.max_scrapes = static_cast<int>(*number);
         return {};
       }},
  };
  line.parsed = console::ParseArgs({.name = kProgram, .usage = kUsage}, known, args);
  if (line.parsed.exit_status) return line;
  const std::size_t colon = listen.rfind(':');
  std::string address = colon == std::string::npos ? std::string() : listen.substr(0, colon);
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  const std::optional<long> port =
      colon == std::string::npos
          ? std::nullopt
          : WholeNumber(std::string_view(listen).substr(colon + 1), 0, 65535);
  error_code ec;
  asio::ip::make_address(address, ec);
  if (!port || ec) {
    line.parsed.exit_status = 2;
    line.parsed.err = console::UsageErrorLine(
        kProgram, "--listen needs ADDR:PORT with an IP address, not '" + listen + "'");
    return line;
  }
  options.listen_address = address;
  options.listen_port = static_cast<unsigned short>(*port);
  return line;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A query component with its percent escapes and '+' decoded; nothing when an
// escape is malformed.
std::optional<std::string> QueryDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] != '%') {
      out += text[i];
    } else {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

struct Query {
  bool valid = true;
  std::vector<std::string> targets;
};

Query ParseQuery(std::string_view query) {
  Query parsed;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    const std::optional<std::string> key = QueryDecoded(pair.substr(0, equals));
    if (!key) {
      parsed.valid = false;
    } else if (*key == "target") {
      const std::optional<std::string> value = QueryDecoded(
          equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
      if (value) {
        parsed.targets.push_back(*value);
      } else {
        parsed.valid = false;
      }
    }
  }
  return parsed;
}

// The time a scrape may take: ohmlet's 8 s, or less when Prometheus's header
// says it gives up sooner.
double ScrapeBudget(std::string_view timeout_header) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(timeout_header.data(),
                                            timeout_header.data() + timeout_header.size(), seconds);
  if (timeout_header.empty() || error != std::errc() ||
      end != timeout_header.data() + timeout_header.size() || !(seconds > 0)) {
    return kLongestScrapeSeconds;
  }
  const double budget =
      seconds > 2 * kScrapeTimeoutMargin ? seconds - kScrapeTimeoutMargin : seconds / 2;
  return std::min(budget, kLongestScrapeSeconds);
}

http::HttpGetOptions FetchOptions(double budget_seconds) {
  http::HttpGetOptions options = poll::PollOptions();
  const milliseconds budget(static_cast<std::int64_t>(budget_seconds * 1000));
  for (milliseconds* phase : {&options.timeouts.resolve, &options.timeouts.connect,
                              &options.timeouts.send, &options.timeouts.receive}) {
    *phase = std::min(*phase, budget);
  }
  options.timeouts.exchange = std::min(options.timeouts.exchange, budget);
  options.body_limit = kBodyLimit;
  return options;
}

struct Answer {
  beast_http::status status = beast_http::status::ok;
  std::string_view content_type = "text/plain; charset=utf-8";
  std::string body;
  bool allow_header = false;
};

Answer Plain(beast_http::status status, std::string body) {
  return {status, "text/plain; charset=utf-8", std::move(body), false};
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
  explicit Server(Options options) : options_(std::move(options)) {}

  Answer Handle(const beast_http::request<beast_http::empty_body>& request) {
    const std::string_view target(request.target().data(), request.target().size());
    const std::size_t question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (path == "/") {
      Count(Handler::kIndex);
      return {beast_http::status::ok, "text/html; charset=utf-8", std::string(kIndexPage), false};
    }
    if (path != "/metrics") {
      Count(Handler::kOther);
      return Plain(beast_http::status::not_found, "not found; try /metrics?target=HOST\n");
    }
    const Query parsed = ParseQuery(query);
    if (parsed.valid && parsed.targets.empty()) {
      Count(Handler::kSelf);
      return {beast_http::status::ok, kExpositionContentType, SelfMetrics(), false};
    }
    Count(Handler::kScrape);
    if (!parsed.valid || parsed.targets.size() != 1) {
      Fail(Cause::kBadTarget);
      return Plain(beast_http::status::bad_request, "give one target=HOST[:PORT]\n");
    }
    const auto timeout = request.find("X-Prometheus-Scrape-Timeout-Seconds");
    return Scrape(parsed.targets.front(),
                  timeout == request.end()
                      ? std::string_view()
                      : std::string_view(timeout->value().data(), timeout->value().size()));
  }

  // Counts a connection in; false when there are too many already.
  bool EnterConnection() {
    if (stats_.connections.fetch_add(1) >= MaxConnections()) {
      stats_.connections.fetch_sub(1);
      Fail(Cause::kBusy);
      return false;
    }
    return true;
  }
  void LeaveConnection() { stats_.connections.fetch_sub(1); }

 private:
  // Kept-alive connections wait between scrapes; they may outnumber the
  // scrapes running.
  int MaxConnections() const { return options_.max_scrapes * 4; }

  void Count(Handler handler) { ++stats_.requests[static_cast<std::size_t>(handler)]; }
  void Fail(Cause cause) { ++stats_.failures[static_cast<std::size_t>(cause)]; }
  void Fail(http::HttpFailure failure) { ++stats_.failures[static_cast<std::size_t>(failure)]; }

  Answer Scrape(const std::string& target, std::string_view timeout_header) {
    const std::u16string host = text::DecodeUtf8(target);
    const std::optional<http::HttpUrl> url = StatusUrlParts(host);
    if (!url) {
      Fail(Cause::kBadTarget);
      return Plain(beast_http::status::bad_request,
                   "the target is no host or host:port that ohmlet would fetch\n");
    }
    if (!IsAllowed(options_, url->host)) {
      Fail(Cause::kForbidden);
      return Plain(beast_http::status::forbidden,
                   "this target is not in the exporter's --allow list\n");
    }
    if (stats_.scrapes_in_flight.fetch_add(1) >= options_.max_scrapes) {
      stats_.scrapes_in_flight.fetch_sub(1);
      Fail(Cause::kBusy);
      return Plain(beast_http::status::service_unavailable, "too many scrapes at once\n");
    }
    const Clock::time_point start = Clock::now();
    const http::HttpResult result =
        FetchStatusReply(host, FetchOptions(ScrapeBudget(timeout_header)));
    std::optional<PageReading> reading;
    if (const std::optional<std::u16string> status_text = StatusTextOf(result)) {
      reading = ReadPage(*status_text);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stats_.scrapes_in_flight.fetch_sub(1);
    ++stats_.scrapes;
    if (!result.ok()) {
      Fail(result.failure);
    } else if (result.reply.status != 200) {
      Fail(Cause::kStatus);
    } else if (!reading->status_page) {
      Fail(Cause::kNotStatusPage);
    }
    // A failed fetch is an answer too, as ohmlet_up 0: Prometheus keeps the
    // scrape's own up for the exporter.
    return {
        beast_http::status::ok, kExpositionContentType,
        ScrapeText(result.ok() ? result.reply.status : 0, reading ? &*reading : nullptr, seconds),
        false};
  }

  std::string SelfMetrics() const {
    std::string text =
        "# HELP ohmlet_exporter_build_info The exporter's version.\n"
        "# TYPE ohmlet_exporter_build_info gauge\n"
        "ohmlet_exporter_build_info{version=\"" +
        std::string(kVersion) +
        "\"} 1\n"
        "# HELP ohmlet_exporter_requests_total Requests answered, by handler.\n"
        "# TYPE ohmlet_exporter_requests_total counter\n";
    for (std::size_t i = 0; i < kHandlerNames.size(); ++i) {
      text += "ohmlet_exporter_requests_total{handler=\"" + std::string(kHandlerNames[i]) + "\"} " +
              std::to_string(stats_.requests[i].load()) + '\n';
    }
    text +=
        "# HELP ohmlet_exporter_scrapes_total Controllers fetched.\n"
        "# TYPE ohmlet_exporter_scrapes_total counter\n"
        "ohmlet_exporter_scrapes_total " +
        std::to_string(stats_.scrapes.load()) +
        "\n# HELP ohmlet_exporter_scrape_failures_total Scrapes that gave no status page, by "
        "cause.\n"
        "# TYPE ohmlet_exporter_scrape_failures_total counter\n";
    for (std::size_t i = 1; i < kCauseNames.size(); ++i) {
      text += "ohmlet_exporter_scrape_failures_total{cause=\"" + std::string(kCauseNames[i]) +
              "\"} " + std::to_string(stats_.failures[i].load()) + '\n';
    }
    text +=
        "# HELP ohmlet_exporter_scrapes_in_flight Controllers being fetched now.\n"
        "# TYPE ohmlet_exporter_scrapes_in_flight gauge\n"
        "ohmlet_exporter_scrapes_in_flight " +
        std::to_string(stats_.scrapes_in_flight.load()) +
        "\n# HELP ohmlet_exporter_connections Client connections open now.\n"
        "# TYPE ohmlet_exporter_connections gauge\n"
        "ohmlet_exporter_connections " +
        std::to_string(stats_.connections.load()) + '\n';
    return text;
  }

  const Options options_;
  Stats stats_;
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

// Answers a connection beyond the bound without a thread: a fresh socket's
// send buffer takes the short reply at once, and nothing waits on the client.
void TurnAway(tcp::socket& socket) {
  constexpr std::string_view kBusy =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 23\r\n"
      "Connection: close\r\n\r\ntoo many connections.\r\n";
  error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(kBusy.data(), kBusy.size()), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

int Run(const Options& options) {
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
      TurnAway(connection->socket());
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

}  // namespace
}  // namespace ohmlet::exporter

int main(int argc, char** argv) {
  // Anything thrown outside a connection ends the exporter.
  return ohmlet::console::RunAtBoundary("ohmlet-exporter", [&] {
    // A client that leaves while we write must not end the exporter.
    ohmlet::platform::StartProcess();
    const auto [options, parsed] =
        ohmlet::exporter::ReadCommandLine(ohmlet::console::ArgsOf(argc, argv));
    if (parsed.exit_status) return ohmlet::console::EndAtCommandLine(parsed);
    return ohmlet::exporter::Run(options);
  });
}
