// ohmlet-sim: a stand-in for the controller's web server. It serves the
// status page over HTTP on loopback, live or from a file, and can misbehave
// in the ways a real network does, so that tests, the demo and people
// checking their grapher can see what ohmlet does then.
//
// It serves one connection at a time, on one thread; every network operation
// is asynchronous with an expiry, so no client can hold it for long.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <zlib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/status.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "console/options.h"
#include "console/process_boundary.h"
#include "platform/platform.h"
#include "sim/page.h"

namespace ohmlet::sim {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using beast::error_code;
using std::chrono::milliseconds;

constexpr std::string_view kProgram = "ohmlet-sim";
constexpr unsigned short kDefaultPort = 8780;
constexpr std::string_view kStatusPath = "/Dev_status.cgi";
constexpr std::size_t kRequestHeadLimit = 64 * 1024;
// How long the simulator waits on a client that neither sends nor leaves.
constexpr milliseconds kClientPatience{30000};
// How long a stalled connection is held at most before it is dropped.
constexpr milliseconds kStallLimit{120000};
// Pieces of a chunked body.
constexpr std::size_t kChunkSize = 256;

constexpr std::string_view kUsage =
    R"(Usage: ohmlet-sim [options]

Serves a controller's status page, GET /Dev_status.cgi?Port=0, over HTTP for
ohmlet to fetch. Without options: a live page of a solar-power system on
127.0.0.1:8780, its readings following the time of day. At start it writes the
port it listens on to standard output, on one line.

Options:
  --port N              listen on port N (0: any free port)
  --listen ADDR         listen on address ADDR instead of 127.0.0.1
  --page FILE           serve the bytes of FILE as the page
  --content-type TEXT   the Content-Type of the page (default application/json)
  --content-encoding NAME  send the body with Content-Encoding NAME: gzip and
                        deflate are compressed so, any other name is sent with
                        the body as it stands
  --status N            answer with status N (the body is a short text)
  --chunked             send the body in chunks
  --close-delimited     answer as HTTP/1.0 without a length; the end of the
                        connection ends the body
  --log-requests FILE   append each request's head, exactly as received, to FILE

Faults (at most one; --trickle goes with any of them):
  --stall               read the request, never answer
  --stall-after-headers send the status line and headers, then nothing more
  --trickle MS          send the reply one byte every MS milliseconds
  --truncate            promise more body than is sent, then close
  --reset               send half the body, then reset the connection
  --garbage             answer with bytes that are not HTTP
  --flap                alternate: answer the 1st, 3rd, 5th... connection
                        well and give the others the fault (or --status N);
                        with neither, those take turns at status 503,
                        --garbage, --truncate and --reset
  --help                show this text
  --version             show the version
)";

enum class Fault { kNone, kStall, kStallAfterHeaders, kTruncate, kReset, kGarbage };
enum class Framing { kLength, kChunked, kCloseDelimited };

struct Options {
  std::string listen = "127.0.0.1";
  unsigned short port = kDefaultPort;
  std::optional<std::string> page;  // the file's bytes
  std::string content_type = "application/json";
  std::string content_encoding;  // none when empty
  int status = 200;
  Framing framing = Framing::kLength;
  Fault fault = Fault::kNone;
  milliseconds trickle{0};
  bool flap = false;
  std::optional<std::string> log_path;
};

// Ends the run for a reason found after the command line was read.
[[noreturn]] void Fail(std::string_view message) {
  std::cerr << console::UsageErrorLine(kProgram, message);
  std::exit(2);
}

// A whole number from `low` to `high`, or nothing.
std::optional<long> Number(std::string_view text, long low, long high) {
  const std::string digits(text);
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  if (digits.empty() || *end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The options, or how the run ends at the command line.
struct CommandLine {
  Options options;
  console::ParsedArgs parsed;
};

CommandLine ReadCommandLine(std::span<const std::string> args) {
  CommandLine line;
  Options& options = line.options;
  const auto number = [](auto& into, long low, long high, std::string_view what) {
    return [&into, low, high, what](std::string_view text) -> std::string {
      const std::optional<long> value = Number(text, low, high);
      if (!value) return "bad " + std::string(what) + ": " + std::string(text);
      into = static_cast<std::remove_reference_t<decltype(into)>>(*value);
      return {};
    };
  };
  const auto text = [](std::string& into) {
    return [&into](std::string_view value) -> std::string {
      into = value;
      return {};
    };
  };
  const auto fault = [&options](Fault fault) {
    return [&options, fault](std::string_view) -> std::string {
      if (options.fault != Fault::kNone) return "give at most one fault";
      options.fault = fault;
      return {};
    };
  };
  const auto framing = [&options](Framing framing) {
    return [&options, framing](std::string_view) -> std::string {
      options.framing = framing;
      return {};
    };
  };
  long trickle_ms = 0;
  std::string log_path;
  const console::Option known[] = {
      {"--port", true, number(options.port, 0, 65535, "port")},
      {"--listen", true, text(options.listen)},
      {"--page", true,
       [&options](std::string_view path) -> std::string {
         options.page = ReadFile(std::string(path));
         return options.page ? std::string() : "cannot read " + std::string(path);
       }},
      {"--content-type", true, text(options.content_type)},
      {"--content-encoding", true, text(options.content_encoding)},
      {"--status", true, number(options.status, 100, 999, "status")},
      {"--chunked", false, framing(Framing::kChunked)},
      {"--close-delimited", false, framing(Framing::kCloseDelimited)},
      {"--log-requests", true, text(log_path)},
      {"--stall", false, fault(Fault::kStall)},
      {"--stall-after-headers", false, fault(Fault::kStallAfterHeaders)},
      {"--trickle", true, number(trickle_ms, 1, 600000, "trickle interval")},
      {"--truncate", false, fault(Fault::kTruncate)},
      {"--reset", false, fault(Fault::kReset)},
      {"--garbage", false, fault(Fault::kGarbage)},
      {"--flap", false,
       [&options](std::string_view) -> std::string {
         options.flap = true;
         return {};
       }},
  };
  line.parsed = console::ParseArgs({.name = kProgram, .usage = kUsage}, known, args);
  options.trickle = milliseconds(trickle_ms);
  if (!log_path.empty()) options.log_path = log_path;
  return line;
}

// The body compressed by zlib: `window_bits` picks the wrapper, 15 + 16 for
// gzip and 15 for the zlib stream that HTTP calls deflate.
std::string Compressed(std::string_view body, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    Fail("zlib cannot start");
  }
  std::string out(deflateBound(&stream, body.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) Fail("zlib cannot compress the page");
  return out;
}

// The body in the content coding the options name.
std::string Encoded(const Options& options, std::string_view body) {
  if (options.content_encoding == "gzip") return Compressed(body, 15 + 16);
  if (options.content_encoding == "deflate") return Compressed(body, 15);
  return std::string(body);
}

// A reply as bytes: the head, and the body as framed on the wire.
struct Reply {
  std::string head;
  std::string body;
};

std::string Chunked(std::string_view body, bool complete) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += kChunkSize) {
    const std::string_view piece = body.substr(at, kChunkSize);
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size;
    out += piece;
    out += "\r\n";
  }
  if (complete) {
    out += "0\r\n\r\n";
  } else {
    // Cut inside the last chunk, so the reply ends mid-body.
    out.resize(out.size() - std::min<std::size_t>(out.size(), 3));
  }
  return out;
}

Reply MakeReply(const Options& options, int status, std::string_view content_type,
                std::string_view plain_body, std::string extra_headers) {
  const std::string body = Encoded(options, plain_body);
  if (!options.content_encoding.empty()) {
    extra_headers += "Content-Encoding: " + options.content_encoding + "\r\n";
  }
  const bool truncated = options.fault == Fault::kTruncate;
  Reply reply;
  const auto known = beast::http::obsolete_reason(beast::http::int_to_status(status));
  std::string reason(known.data(), known.size());
  if (reason.starts_with('<')) reason = "Unknown";
  const char* version = options.framing == Framing::kCloseDelimited ? "HTTP/1.0" : "HTTP/1.1";
  reply.head = std::string(version) + " " + std::to_string(status) + " " + reason +
               "\r\nServer: ohmlet-sim\r\nContent-Type: " + std::string(content_type) + "\r\n" +
               extra_headers;
  switch (options.framing) {
    case Framing::kLength: {
      const std::size_t promised = body.size() + (truncated ? 1000 : 0);
      reply.head += "Content-Length: " + std::to_string(promised) + "\r\n";
      reply.body = body;
      break;
    }
    case Framing::kChunked:
      reply.head += "Transfer-Encoding: chunked\r\n";
      reply.body = Chunked(body, !truncated);
      break;
    case Framing::kCloseDelimited:
      // Truncation cannot be seen without a length; the body just ends.
      reply.body = body;
      break;
  }
  reply.head += "Connection: close\r\n\r\n";
  return reply;
}

// The reply to a request head.
Reply Answer(const Options& options, std::string_view head, unsigned short port) {
  const std::string_view request_line = head.substr(0, head.find("\r\n"));
  const std::size_t first_blank = request_line.find(' ');
  const std::size_t second_blank = request_line.find(' ', first_blank + 1);
  if (first_blank == std::string_view::npos || second_blank == std::string_view::npos) {
    return MakeReply(options, 400, "text/plain", "bad request\n", "");
  }
  const std::string_view method = request_line.substr(0, first_blank);
  const std::string_view target =
      request_line.substr(first_blank + 1, second_blank - first_blank - 1);
  const std::string_view path = target.substr(0, target.find('?'));
  if (path != kStatusPath) return MakeReply(options, 404, "text/plain", "not found\n", "");
  if (method != "GET") return MakeReply(options, 405, "text/plain", "GET only\n", "Allow: GET\r\n");
  if (options.status != 200) {
    std::string extra;
    if (options.status >= 300 && options.status < 400) {
      extra = "Location: http://127.0.0.1:" + std::to_string(port) + std::string(kStatusPath) +
              "?Port=0&moved=1\r\n";
    }
    return MakeReply(options, options.status, "text/plain",
                     "status " + std::to_string(options.status) + "\n", extra);
  }
  const std::string page =
      options.page ? *options.page : StatusPage(std::chrono::system_clock::now());
  return MakeReply(options, 200, options.content_type, page, "");
}

// One client connection, with every wait bounded.
class Connection {
 public:
  Connection(asio::io_context& context, tcp::socket socket)
      : context_(context), stream_(std::move(socket)) {
    // Each write goes out at once, so a trickle is one byte per packet.
    error_code ignored;
    stream_.socket().set_option(tcp::no_delay(true), ignored);
  }

  // The request head up to its blank line; nothing if the client leaves,
  // stays silent too long or sends too much.
  std::optional<std::string> ReadHead() {
    std::string head;
    while (head.find("\r\n\r\n") == std::string::npos) {
      if (head.size() > kRequestHeadLimit) return std::nullopt;
      char piece[4096];
      const std::size_t got = ReadSome(piece, sizeof piece, kClientPatience);
      if (got == 0) return std::nullopt;
      head.append(piece, got);
    }
    return head.substr(0, head.find("\r\n\r\n") + 4);
  }

  // False once the client has gone.
  bool Write(std::string_view bytes) {
    stream_.expires_after(kClientPatience);
    bool done = false;
    error_code ec;
    asio::async_write(stream_, asio::buffer(bytes.data(), bytes.size()),
                      [&](error_code result, std::size_t) {
                        ec = result;
                        done = true;
                      });
    Run(done);
    return !ec;
  }

  bool Trickle(std::string_view bytes, milliseconds interval) {
    for (const char byte : bytes) {
      if (!Write(std::string_view(&byte, 1))) return false;
      std::this_thread::sleep_for(interval);
    }
    return true;
  }

  // Holds the connection open, discarding what comes, until the client
  // leaves (or the stall limit passes).
  void WaitForClientToLeave() {
    const auto end = std::chrono::steady_clock::now() + kStallLimit;
    char piece[4096];
    while (std::chrono::steady_clock::now() < end) {
      if (ReadSome(piece, sizeof piece, kStallLimit) == 0) return;
    }
  }

  // Ends the connection with a reset instead of an orderly close.
  void Reset() {
    error_code ignored;
    stream_.socket().set_option(asio::socket_base::linger(true, 0), ignored);
    stream_.socket().close(ignored);
  }

  void Close() {
    error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.socket().close(ignored);
  }

 private:
  std::size_t ReadSome(char* into, std::size_t size, milliseconds patience) {
    stream_.expires_after(patience);
    bool done = false;
    error_code ec;
    std::size_t got = 0;
    stream_.async_read_some(asio::buffer(into, size), [&](error_code result, std::size_t n) {
      ec = result;
      got = n;
      done = true;
    });
    Run(done);
    return ec ? 0 : got;
  }

  void Run(const bool& done) {
    context_.restart();
    while (!done && context_.run_one() != 0) {
    }
  }

  asio::io_context& context_;
  beast::tcp_stream stream_;
};

void LogRequest(const Options& options, std::string_view head) {
  if (!options.log_path) return;
  std::ofstream log(*options.log_path, std::ios::binary | std::ios::app);
  log << head;
}

// How the request with this number (from 1) is answered: under --flap every
// second one is answered well and the others misbehave, in turn when no
// fault was named.
Options ForRequest(const Options& options, std::uint64_t number) {
  if (!options.flap) return options;
  Options these = options;
  if (number % 2 == 1) {
    these.fault = Fault::kNone;
    these.status = 200;
    return these;
  }
  if (options.fault != Fault::kNone || options.status != 200) return these;
  switch (number / 2 % 4) {
    case 1:
      these.status = 503;
      break;
    case 2:
      these.fault = Fault::kGarbage;
      break;
    case 3:
      these.fault = Fault::kTruncate;
      break;
    default:
      these.fault = Fault::kReset;
      break;
  }
  return these;
}

// Answers one request; `requests` counts the requests answered so far.
void Serve(const Options& all, Connection& connection, unsigned short port,
           std::uint64_t& requests) {
  const std::optional<std::string> head = connection.ReadHead();
  if (!head) return connection.Close();
  LogRequest(all, *head);
  const Options options = ForRequest(all, ++requests);

  switch (options.fault) {
    case Fault::kStall:
      return connection.WaitForClientToLeave();
    case Fault::kGarbage:
      connection.Write("SSH-2.0-not-http\r\n\x01\x02\xFF\xFE garbage, not HTTP\r\n\r\n");
      return connection.Close();
    default:
      break;
  }

  const Reply reply = Answer(options, *head, port);
  auto send = [&](std::string_view bytes) {
    return options.trickle.count() > 0 ? connection.Trickle(bytes, options.trickle)
                                       : connection.Write(bytes);
  };
  if (!send(reply.head)) return connection.Close();
  switch (options.fault) {
    case Fault::kStallAfterHeaders:
      return connection.WaitForClientToLeave();
    case Fault::kReset:
      send(std::string_view(reply.body).substr(0, reply.body.size() / 2));
      return connection.Reset();
    default:
      send(reply.body);
      return connection.Close();
  }
}

int Run(const Options& options) {
  asio::io_context context;
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(options.listen, ec);
  if (ec) Fail("not an IP address: " + options.listen);
  tcp::acceptor acceptor(context);
  const tcp::endpoint endpoint(address, options.port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    Fail("cannot listen on " + options.listen + " port " + std::to_string(options.port) + ": " +
         ec.message());
  const unsigned short port = acceptor.local_endpoint().port();
  std::cout << port << std::endl;

  std::uint64_t requests = 0;
  for (;;) {
    tcp::socket socket(context);
    acceptor.accept(socket, ec);
    if (ec) continue;
    try {
      Connection connection(context, std::move(socket));
      Serve(options, connection, port, requests);
    } catch (const std::exception& error) {
      std::cerr << "ohmlet-sim: connection dropped: " << error.what() << "\n";
    }
  }
}

}  // namespace
}  // namespace ohmlet::sim

int main(int argc, char** argv) {
  // Anything thrown outside a connection ends the simulator.
  return ohmlet::console::RunAtBoundary("ohmlet-sim", [&] {
    // A client that leaves while we write must not end the simulator.
    ohmlet::platform::StartProcess();
    const auto [options, parsed] =
        ohmlet::sim::ReadCommandLine(ohmlet::console::ArgsOf(argc, argv));
    if (parsed.exit_status) return ohmlet::console::EndAtCommandLine(parsed);
    return ohmlet::sim::Run(options);
  });
}
