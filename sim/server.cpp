// The connection and the accept loop: the one translation unit of the
// simulator that holds Beast and Asio. It serves one connection at a time,
// on one thread; every network operation is asynchronous with an expiry, so
// no client can hold it for long.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "sim/page.h"
#include "sim/reply.h"
#include "sim/server.h"

namespace ohmlet::sim {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using beast::error_code;
using std::chrono::milliseconds;

constexpr std::size_t kRequestHeadLimit = 64 * 1024;
// How long the simulator waits on a client that neither sends nor leaves.
constexpr milliseconds kClientPatience{30000};
// How long a stalled connection is held at most before it is dropped.
constexpr milliseconds kStallLimit{120000};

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

// Sends a reply and ends the connection as the reply says.
void Send(const Reply& reply, Connection& connection) {
  const auto put = [&](std::string_view bytes) {
    // A stall has no head, a stall after the headers no body.
    if (bytes.empty()) return true;
    return reply.trickle.count() > 0 ? connection.Trickle(bytes, reply.trickle)
                                     : connection.Write(bytes);
  };
  if (!put(reply.head)) return connection.Close();
  switch (reply.ending) {
    case Ending::kHold:
      connection.WaitForClientToLeave();
      break;
    case Ending::kReset:
      put(reply.body);
      connection.Reset();
      break;
    case Ending::kClose:
      put(reply.body);
      connection.Close();
      break;
  }
}

}  // namespace

int Serve(const Options& options) {
  const auto fail = [](const std::string& message) {
    std::cerr << console::UsageErrorLine(kProgram, message);
    return 2;
  };
  asio::io_context context;
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(options.listen, ec);
  if (ec) return fail("not an IP address: " + options.listen);
  tcp::acceptor acceptor(context);
  const tcp::endpoint endpoint(address, options.port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return fail("cannot listen on " + options.listen + " port " + std::to_string(options.port) +
                ": " + ec.message());
  }
  const unsigned short port = acceptor.local_endpoint().port();
  std::cout << port << std::endl;

  std::uint64_t requests = 0;
  for (;;) {
    tcp::socket socket(context);
    acceptor.accept(socket, ec);
    if (ec) continue;
    try {
      Connection connection(context, std::move(socket));
      const std::optional<std::string> head = connection.ReadHead();
      if (!head) {
        connection.Close();
        continue;
      }
      LogRequest(options, *head);
      const Options these = ForRequest(options, ++requests);
      // The live page is made afresh for each request, at its time or at
      // the set clock's time of day on its date.
      const auto now = std::chrono::system_clock::now();
      std::string live;
      const std::string_view page =
          options.page
              ? *options.page
              : (live = StatusPage(options.clock ? AtTimeOfDay(now, *options.clock) : now));
      const Reply reply = ReplyTo(these, *head, page, port);
      // A reply that zlib cannot make ends the run: the next could not be
      // made either.
      if (!reply.failure.empty()) return fail(reply.failure);
      Send(reply, connection);
    } catch (const std::exception& error) {
      std::cerr << "ohmlet-sim: connection dropped: " << error.what() << "\n";
    }
  }
}

}  // namespace ohmlet::sim
