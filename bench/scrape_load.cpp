// scrape_load: an open-loop load of scrapes against an exporter, for the
// exporter benchmarks. Each scrape is sent at its own time on a fixed
// schedule (the rate), whether or not the ones before it were answered, and
// its latency runs from that scheduled time, so a server that falls behind
// shows it instead of slowing the load down. Beside the scrapes it can hold
// idle connections, clients that send a request head one byte a second, and
// rude clients that send garbage or leave mid-request, each reconnecting
// when the server lets go of them.
//
// Each scrape is its own connection (Connection: close). The targets file
// has one scrape a line, "KIND PATH"; scrapes go round it in order. A reply
// counts as up when its body has the --up line ("ohmlet_up 1"). At the end
// it writes one row per kind and a line for the schedule and for each kind
// of misbehaving client.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <algorithm>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/options.h"
#include "console/process_boundary.h"

namespace ohmlet::bench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using Clock = std::chrono::steady_clock;
using std::chrono::duration;
using std::chrono::milliseconds;

constexpr std::string_view kUsage =
    R"(Usage: scrape_load --to ADDR:PORT --targets FILE [options]

Sends scrapes to the exporter at ADDR:PORT at a fixed rate, each on its own
connection, going round the targets in FILE (one "KIND PATH" a line), and
writes one row per kind: scrapes sent, answered 200, up, 503, other
statuses, failed (no answer within the time-out), and the latency's p50,
p99 and max from each scrape's scheduled time.

Options:
  --rate R          scrapes a second (default 10)
  --seconds S       for S seconds (default 10)
  --count N         N scrapes in all, in place of --seconds
  --timeout S       give each scrape S seconds from its scheduled time (default 10)
  --up TEXT         the body line that makes a scrape up (default "ohmlet_up 1")
  --label TEXT      the first column of each row (default "exporter")
  --header          write the table's header first
  --idle N          hold N connections that send nothing
  --slow N          hold N connections that send a request head one byte a second
  --rude R          R rude requests a second: garbage, a request cut short, a
                    scrape left before its answer, a 6 KiB request target
  --others-from A.B.C  send the idle, slow and rude clients from the addresses
                    A.B.C.1 to A.B.C.254 in turn (loopback: 127.0.1), the
                    scrapes still from the usual one, as when they come from
                    other hosts than the Prometheus server
  --help            show this text
)";

struct Target {
  std::string kind;
  std::string path;
};

struct Options {
  std::string address;
  unsigned short port = 0;
  std::vector<Target> targets;
  double rate = 10;
  double seconds = 10;
  std::optional<long> count;
  double timeout = 10;
  std::string up = "ohmlet_up 1";
  std::string label = "exporter";
  bool header = false;
  long idle = 0;
  long slow = 0;
  double rude = 0;
  std::string others_from;  // A.B.C, or empty for the usual address
};

// What became of the scrapes of one kind.
struct Tally {
  std::uint64_t sent = 0;
  std::uint64_t answered = 0;  // 200
  std::uint64_t up = 0;
  std::uint64_t busy = 0;  // 503
  std::uint64_t other = 0;
  std::uint64_t failed = 0;
  std::vector<double> latency_ms;
};

// A misbehaving client kind's counts.
struct Misbehaviour {
  std::uint64_t opened = 0;
  std::uint64_t refused = 0;  // connects that failed
  std::uint64_t closed_by_server = 0;
  std::uint64_t open = 0;
};

// A response body that is not kept: it is searched for one line as it
// passes, across the pieces it comes in.
struct ScanBody {
  struct value_type {
    std::string line;  // "\nTEXT\n"
    std::string tail;  // the end of the last piece, shorter than `line`
    bool found = false;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>&, error_code& ec) { ec = {}; }

    template <class Buffers>
    std::size_t put(const Buffers& buffers, error_code& ec) {
      std::size_t taken = 0;
      for (const auto buffer : beast::buffers_range_ref(buffers)) {
        Scan(std::string_view(static_cast<const char*>(buffer.data()), buffer.size()));
        taken += buffer.size();
      }
      ec = {};
      return taken;
    }

    void finish(error_code& ec) { ec = {}; }

   private:
    void Scan(std::string_view piece) {
      if (body_.found) return;
      const std::size_t keep = body_.line.size() - 1;
      // The line may straddle the border between the last piece and this one.
      std::string border = body_.tail;
      border.append(piece.substr(0, keep));
      if (border.find(body_.line) != std::string::npos ||
          piece.find(body_.line) != std::string_view::npos) {
        body_.found = true;
        return;
      }
      if (piece.size() >= keep) {
        body_.tail.assign(piece.substr(piece.size() - keep));
      } else {
        body_.tail.append(piece);
        if (body_.tail.size() > keep) body_.tail.erase(0, body_.tail.size() - keep);
      }
    }

    value_type& body_;
  };
};

double Percentile(std::vector<double>& values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(std::ceil(share * static_cast<double>(values.size())));
  return values[std::min(values.size() - 1, at == 0 ? 0 : at - 1)];
}

std::string Duration(double ms) {
  char text[32];
  if (ms >= 1000) {
    std::snprintf(text, sizeof text, "%.2fs", ms / 1000);
  } else if (ms >= 100) {
    std::snprintf(text, sizeof text, "%.0fms", ms);
  } else {
    std::snprintf(text, sizeof text, "%.1fms", ms);
  }
  return text;
}

// The whole run: the schedule, the scrapes in flight and the misbehaving
// clients, on one event loop.
class Load {
 public:
  Load(asio::io_context& context, Options options)
      : context_(context),
        options_(std::move(options)),
        endpoint_(asio::ip::make_address(options_.address), options_.port),
        timer_(context) {
    total_ = options_.count ? *options_.count
                            : static_cast<long>(std::llround(options_.rate * options_.seconds));
  }

  void Start() {
    for (long i = 0; i < options_.idle; ++i) Idle(milliseconds(i / 4));
    for (long i = 0; i < options_.slow; ++i)
      Slow(milliseconds(i * 1000 / std::max(1L, options_.slow)));
    // The scrapes begin once the idle connections have had time to open.
    const auto settle =
        milliseconds(options_.idle / 4 + (options_.idle + options_.slow > 0 ? 2000 : 0));
    start_ = Clock::now() + settle;
    if (options_.rude > 0) Rude(0);
    Tick();
  }

  void Report() {
    if (options_.header) {
      std::printf("%-18s %-8s %7s %7s %7s %7s %6s %6s %9s %9s %9s\n", "exporter", "kind", "sent",
                  "200", "up", "503", "other", "failed", "p50", "p99", "max");
    }
    for (auto& [kind, tally] : tallies_) {
      std::printf("%-18s %-8s %7llu %7llu %7llu %7llu %6llu %6llu %9s %9s %9s\n",
                  options_.label.c_str(), kind.c_str(), static_cast<unsigned long long>(tally.sent),
                  static_cast<unsigned long long>(tally.answered),
                  static_cast<unsigned long long>(tally.up),
                  static_cast<unsigned long long>(tally.busy),
                  static_cast<unsigned long long>(tally.other),
                  static_cast<unsigned long long>(tally.failed),
                  Duration(Percentile(tally.latency_ms, 0.50)).c_str(),
                  Duration(Percentile(tally.latency_ms, 0.99)).c_str(),
                  Duration(Percentile(tally.latency_ms, 1.0)).c_str());
    }
    std::printf("%-18s schedule: %ld scrapes at %g/s, sent late by p99 %s, max %s\n",
                options_.label.c_str(), total_, options_.rate,
                Duration(Percentile(lag_ms_, 0.99)).c_str(),
                Duration(Percentile(lag_ms_, 1.0)).c_str());
    const auto misbehaving = [&](const char* what, long wanted, const Misbehaviour& counts) {
      if (wanted == 0) return;
      std::printf(
          "%-18s %s clients: %ld wanted, %llu connections opened, %llu refused, %llu closed by "
          "the exporter, %llu open at the end\n",
          options_.label.c_str(), what, wanted, static_cast<unsigned long long>(counts.opened),
          static_cast<unsigned long long>(counts.refused),
          static_cast<unsigned long long>(counts.closed_by_server),
          static_cast<unsigned long long>(counts.open));
    };
    misbehaving("idle", options_.idle, idle_);
    misbehaving("slow", options_.slow, slow_);
    if (options_.rude > 0) {
      std::printf("%-18s rude requests: %llu sent\n", options_.label.c_str(),
                  static_cast<unsigned long long>(rude_sent_));
    }
    std::fflush(stdout);
  }

 private:
  Clock::time_point Scheduled(long index) const {
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        duration<double>(static_cast<double>(index) / options_.rate));
  }

  // Sends every scrape whose time has come, then waits for the next.
  void Tick() {
    const auto now = Clock::now();
    while (next_ < total_ && Scheduled(next_) <= now) Scrape(next_++, now);
    if (next_ < total_) {
      timer_.expires_at(Scheduled(next_));
      timer_.async_wait([this](error_code) { Tick(); });
      return;
    }
    finishing_ = true;
    Finish();
  }

  // Ends the run once the last scrape is done.
  void Finish() {
    if (finishing_ && in_flight_ == 0) context_.stop();
  }

  struct Exchange {
    explicit Exchange(asio::io_context& context) : stream(context) {}
    beast::tcp_stream stream;
    beast::flat_buffer buffer;
    http::response_parser<ScanBody> parser;
    std::string request;
  };

  void Scrape(long index, Clock::time_point now) {
    const Target& target =
        options_.targets[static_cast<std::size_t>(index) % options_.targets.size()];
    const Clock::time_point scheduled = Scheduled(index);
    lag_ms_.push_back(duration<double, std::milli>(now - scheduled).count());
    Tally& tally = tallies_[target.kind];
    ++tally.sent;
    ++in_flight_;
    auto exchange = std::make_shared<Exchange>(context_);
    exchange->parser.body_limit(boost::none);
    exchange->parser.get().body().line = "\n" + options_.up + "\n";
    exchange->request = "GET " + target.path + " HTTP/1.1\r\nHost: " + options_.address + ":" +
                        std::to_string(options_.port) +
                        "\r\nUser-Agent: scrape_load\r\nAccept: text/plain\r\n"
                        "X-Prometheus-Scrape-Timeout-Seconds: " +
                        std::to_string(options_.timeout) + "\r\nConnection: close\r\n\r\n";
    const auto deadline =
        scheduled + std::chrono::duration_cast<Clock::duration>(duration<double>(options_.timeout));
    const auto done = [this, &tally, scheduled, exchange](bool answered) {
      tally.latency_ms.push_back(duration<double, std::milli>(Clock::now() - scheduled).count());
      if (!answered) {
        ++tally.failed;
      } else {
        const unsigned status = exchange->parser.get().result_int();
        if (status == 200) ++tally.answered;
        if (status == 503) ++tally.busy;
        if (status != 200 && status != 503) ++tally.other;
        if (status == 200 && exchange->parser.get().body().found) ++tally.up;
      }
      --in_flight_;
      Finish();
    };
    exchange->stream.expires_at(deadline);
    exchange->stream.async_connect(endpoint_, [this, exchange, deadline, done](error_code ec) {
      if (ec) return done(false);
      exchange->stream.expires_at(deadline);
      asio::async_write(exchange->stream, asio::buffer(exchange->request),
                        [exchange, deadline, done](error_code ec, std::size_t) {
                          if (ec) return done(false);
                          exchange->stream.expires_at(deadline);
                          http::async_read(exchange->stream, exchange->buffer, exchange->parser,
                                           [exchange, done](error_code ec, std::size_t) {
                                             done(!ec && exchange->parser.is_done());
                                           });
                        });
    });
  }

  // A misbehaving client's connection: open, then `act` on it; when the
  // server closes it (or the connect fails), the client comes back a second
  // later, for as long as the run lasts.
  struct Held {
    explicit Held(asio::io_context& context) : socket(context), timer(context) {}
    tcp::socket socket;
    asio::steady_timer timer;
    char discard[512];
    std::string head;
    std::size_t sent = 0;
  };

  void Hold(Misbehaviour& counts, milliseconds after, bool trickle) {
    auto held = std::make_shared<Held>(context_);
    held->timer.expires_after(after);
    held->timer.async_wait([this, held, &counts, trickle](error_code) {
      if (finishing_) return;
      FromOther(held->socket);
      held->socket.async_connect(endpoint_, [this, held, &counts, trickle](error_code ec) {
        if (ec) {
          ++counts.refused;
          return Hold(counts, milliseconds(1000), trickle);
        }
        ++counts.opened;
        ++counts.open;
        // Any byte or the end from the server: either way it has let go of
        // this client, which reconnects.
        held->socket.async_read_some(asio::buffer(held->discard),
                                     [this, held, &counts, trickle](error_code, std::size_t) {
                                       ++counts.closed_by_server;
                                       --counts.open;
                                       error_code ignored;
                                       held->timer.cancel();
                                       held->socket.close(ignored);
                                       Hold(counts, milliseconds(1000), trickle);
                                     });
        if (trickle) {
          held->head = "GET " + options_.targets.front().path +
                       " HTTP/1.1\r\nHost: " + options_.address +
                       "\r\nUser-Agent: scrape_load\r\n\r\n";
          TrickleByte(held);
        }
      });
    });
  }

  void TrickleByte(const std::shared_ptr<Held>& held) {
    if (held->sent >= held->head.size() || !held->socket.is_open()) return;
    asio::async_write(held->socket, asio::buffer(held->head.data() + held->sent, 1),
                      [this, held](error_code ec, std::size_t) {
                        if (ec) return;
                        ++held->sent;
                        held->timer.expires_after(milliseconds(1000));
                        held->timer.async_wait([this, held](error_code ec) {
                          if (!ec) TrickleByte(held);
                        });
                      });
  }

  // Binds a misbehaving client's socket to the next of the --others-from
  // addresses; a failure leaves it to connect from the usual one.
  void FromOther(tcp::socket& socket) {
    if (options_.others_from.empty()) return;
    error_code ec;
    const auto address = asio::ip::make_address_v4(
        options_.others_from + "." + std::to_string(1 + others_++ % 254), ec);
    if (ec) return;
    socket.open(tcp::v4(), ec);
    if (!ec) socket.bind(tcp::endpoint(address, 0), ec);
  }

  void Idle(milliseconds after) { Hold(idle_, after, false); }
  void Slow(milliseconds after) { Hold(slow_, after, true); }

  // One rude request, then the next of their kinds at the rude rate.
  void Rude(std::uint64_t number) {
    if (finishing_) return;
    const std::string target = options_.targets[number % options_.targets.size()].path;
    std::string bytes;
    bool leave = true;  // at once, without reading
    switch (number % 4) {
      case 0:
        bytes = std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) +
                std::string(200, '\xa5');
        break;
      case 1:
        bytes = "GET " + target.substr(0, target.size() / 2);
        break;
      case 2:
        bytes = "GET " + target + " HTTP/1.1\r\nHost: " + options_.address + "\r\n\r\n";
        break;
      default:
        bytes = "GET /metrics?target=" + std::string(6 * 1024, 'a') +
                " HTTP/1.1\r\nHost: " + options_.address + "\r\nConnection: close\r\n\r\n";
        leave = false;
        break;
    }
    ++rude_sent_;
    auto held = std::make_shared<Held>(context_);
    held->head = std::move(bytes);
    FromOther(held->socket);
    held->socket.async_connect(endpoint_, [held, leave](error_code ec) {
      if (ec) return;
      asio::async_write(held->socket, asio::buffer(held->head),
                        [held, leave](error_code ec, std::size_t) {
                          if (ec || leave) {
                            error_code ignored;
                            held->socket.close(ignored);
                            return;
                          }
                          held->timer.expires_after(milliseconds(5000));
                          held->timer.async_wait([held](error_code) {
                            error_code ignored;
                            held->socket.close(ignored);
                          });
                          ReadToEnd(held);
                        });
    });
    rude_timer_.expires_after(
        std::chrono::duration_cast<Clock::duration>(duration<double>(1.0 / options_.rude)));
    rude_timer_.async_wait([this, number](error_code ec) {
      if (!ec) Rude(number + 1);
    });
  }

  static void ReadToEnd(const std::shared_ptr<Held>& held) {
    held->socket.async_read_some(asio::buffer(held->discard), [held](error_code ec, std::size_t) {
      if (ec) {
        held->timer.cancel();
        return;
      }
      ReadToEnd(held);
    });
  }

  asio::io_context& context_;
  const Options options_;
  const tcp::endpoint endpoint_;
  asio::steady_timer timer_;
  asio::steady_timer rude_timer_{context_};
  Clock::time_point start_;
  long total_ = 0;
  long next_ = 0;
  long in_flight_ = 0;
  bool finishing_ = false;
  std::map<std::string, Tally> tallies_;
  std::vector<double> lag_ms_;
  Misbehaviour idle_;
  Misbehaviour slow_;
  std::uint64_t rude_sent_ = 0;
  std::uint64_t others_ = 0;
};

std::optional<double> Number(std::string_view text, double low, double high) {
  std::istringstream in{std::string(text)};
  double value = 0;
  if (!(in >> value) || !in.eof() || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::vector<Target>> ReadTargets(const std::string& path) {
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::vector<Target> targets;
  std::string kind;
  std::string target;
  while (file >> kind >> target) targets.push_back({kind, target});
  if (targets.empty()) return std::nullopt;
  return targets;
}

int Run(const std::vector<std::string>& args) {
  Options options;
  const auto number = [](auto& into, double low, double high) {
    return [&into, low, high](std::string_view text) -> std::string {
      const std::optional<double> value = Number(text, low, high);
      if (!value) return "bad number: " + std::string(text);
      into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
      return {};
    };
  };
  long count = 0;
  const console::Option known[] = {
      {"--to", true,
       [&options](std::string_view text) -> std::string {
         const std::size_t colon = text.rfind(':');
         const std::optional<double> port = colon == std::string_view::npos
                                                ? std::nullopt
                                                : Number(text.substr(colon + 1), 1, 65535);
         if (!port) return "--to needs ADDR:PORT";
         options.address = text.substr(0, colon);
         options.port = static_cast<unsigned short>(*port);
         return {};
       }},
      {"--targets", true,
       [&options](std::string_view path) -> std::string {
         std::optional<std::vector<Target>> targets = ReadTargets(std::string(path));
         if (!targets) return "no targets in " + std::string(path);
         options.targets = std::move(*targets);
         return {};
       }},
      {"--rate", true, number(options.rate, 0.001, 1e6)},
      {"--seconds", true, number(options.seconds, 0, 1e6)},
      {"--count", true, number(count, 1, 1e9)},
      {"--timeout", true, number(options.timeout, 0.001, 3600)},
      {"--up", true,
       [&options](std::string_view text) -> std::string {
         options.up = text;
         return {};
       }},
      {"--label", true,
       [&options](std::string_view text) -> std::string {
         options.label = text;
         return {};
       }},
      {"--header", false,
       [&options](std::string_view) -> std::string {
         options.header = true;
         return {};
       }},
      {"--idle", true, number(options.idle, 0, 1e6)},
      {"--slow", true, number(options.slow, 0, 1e6)},
      {"--rude", true, number(options.rude, 0, 1e5)},
      {"--others-from", true,
       [&options](std::string_view text) -> std::string {
         error_code ec;
         asio::ip::make_address_v4(std::string(text) + ".1", ec);
         if (ec) return "--others-from needs A.B.C: " + std::string(text);
         options.others_from = text;
         return {};
       }},
  };
  const console::ParsedArgs parsed =
      console::ParseArgs({.name = "scrape_load", .usage = kUsage}, known, args);
  if (parsed.exit_status) return console::EndAtCommandLine(parsed);
  if (options.address.empty() || options.targets.empty()) {
    std::cerr << console::UsageErrorLine("scrape_load", "--to and --targets are needed");
    return 2;
  }
  if (count > 0) options.count = count;
  asio::io_context context;
  Load load(context, std::move(options));
  load.Start();
  context.run();
  load.Report();
  return 0;
}

}  // namespace
}  // namespace ohmlet::bench

int main(int argc, char** argv) {
  return ohmlet::console::RunAtBoundary(
      "scrape_load", [&] { return ohmlet::bench::Run(ohmlet::console::ArgsOf(argc, argv)); });
}
