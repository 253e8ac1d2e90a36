// The ports and their connections: the one translation unit of the
// simulator that holds Beast and Asio. Each port serves one connection at a
// time; all of them run on one thread.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// What the ports share: the event loop, the count of requests that --flap
// goes by, and why the run ended when a reply could not be made.
struct Shared {
  asio::io_context& context;
  std::uint64_t requests = 0;
  std::optional<std::string> failure{};
};

void LogRequest(const Options& options, std::string_view head) {
  if (!options.log_path) return;
  std::ofstream log(*options.log_path, std::ios::binary | std::ios::app);
  log << head;
}

// One port: it accepts a connection, answers it, ends it, then accepts the
// next, as a controller's own small web server does. Every operation is
// asynchronous with an expiry, so that many ports share one thread and no
// client holds any of them for long.
class Port {
 public:
  Port(Shared& shared, tcp::acceptor acceptor, Options options)
      : shared_(shared),
        options_(std::move(options)),
        port_(acceptor.local_endpoint().port()),
        acceptor_(std::move(acceptor)),
        timer_(shared.context) {}

  void Accept() {
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
      if (ec) {
        // Out of descriptors, say: try again soon, without taking the
        // thread from the other ports meanwhile.
        timer_.expires_after(milliseconds(10));
        timer_.async_wait([this](error_code) { Accept(); });
        return;
      }
      stream_.emplace(std::move(socket));
      // Each write goes out at once, so a trickle is one byte per packet.
      error_code ignored;
      stream_->socket().set_option(tcp::no_delay(true), ignored);
      ReadHead();
    });
  }

 private:
  // The request head up to its blank line; the connection ends if the
  // client leaves, stays silent too long or sends too much.
  void ReadHead() {
    if (bytes_.size() > kRequestHeadLimit) return Close();
    ReadSome(kClientPatience, [this] {
      const std::size_t end = bytes_.find("\r\n\r\n");
      if (end == std::string::npos) return ReadHead();
      bytes_.resize(end + 4);
      Answer();
    });
  }

  void Answer() {
    try {
      LogRequest(options_, bytes_);
      const Options these = ForRequest(options_, ++shared_.requests);
      // The live page is made afresh for each request, at its time or at
      // the set clock's time of day on its date.
      const auto now = std::chrono::system_clock::now();
      std::string live;
      const std::string_view page =
          options_.page
              ? *options_.page
              : (live = StatusPage(options_.clock ? AtTimeOfDay(now, *options_.clock) : now));
      reply_ = ReplyTo(these, bytes_, page, port_);
    } catch (const std::exception& error) {
      std::cerr << "ohmlet-sim: connection dropped: " << error.what() << "\n";
      return Close();
    }
    // A reply that zlib cannot make ends the run: the next could not be
    // made either.
    if (!reply_.failure.empty()) {
      shared_.failure = reply_.failure;
      shared_.context.stop();
      return;
    }
    // A stall has no head, a stall after the headers no body.
    Put(reply_.head, [this](bool sent) {
      if (!sent) return Close();
      switch (reply_.ending) {
        case Ending::kHold:
          hold_until_ = std::chrono::steady_clock::now() + kStallLimit;
          return Hold();
        case Ending::kReset:
          return Put(reply_.body, [this](bool) { Reset(); });
        case Ending::kClose:
          return Put(reply_.body, [this](bool) { Close(); });
      }
    });
  }

  // Sends `bytes`, at once or one byte every trickle interval, then calls
  // `then` with false if the client has gone.
  void Put(std::string_view bytes, std::function<void(bool)> then) {
    if (bytes.empty()) return then(true);
    if (reply_.trickle.count() == 0) return Write(bytes, std::move(then));
    Write(bytes.substr(0, 1), [this, bytes, then = std::move(then)](bool sent) mutable {
      if (!sent) return then(false);
      timer_.expires_after(reply_.trickle);
      timer_.async_wait([this, bytes, then = std::move(then)](error_code) mutable {
        Put(bytes.substr(1), std::move(then));
      });
    });
  }

  void Write(std::string_view bytes, std::function<void(bool)> then) {
    stream_->expires_after(kClientPatience);
    asio::async_write(*stream_, asio::buffer(bytes.data(), bytes.size()),
                      [then = std::move(then)](error_code ec, std::size_t) { then(!ec); });
  }

  // Holds the connection open, discarding what comes, until the client
  // leaves (or the stall limit passes).
  void Hold() {
    if (std::chrono::steady_clock::now() >= hold_until_) return Close();
    bytes_.clear();
    ReadSome(kStallLimit, [this] { Hold(); });
  }

  // Appends what comes to bytes_, then calls `then`; the connection ends
  // instead when the client leaves or stays silent past `patience`.
  void ReadSome(milliseconds patience, std::function<void()> then) {
    const std::size_t had = bytes_.size();
    bytes_.resize(had + kPiece);
    stream_->expires_after(patience);
    stream_->async_read_some(asio::buffer(bytes_.data() + had, kPiece),
                             [this, had, then = std::move(then)](error_code ec, std::size_t got) {
                               bytes_.resize(had + got);
                               if (ec) return Close();
                               then();
                             });
  }

  // Ends the connection with a reset instead of an orderly close.
  void Reset() {
    error_code ignored;
    stream_->socket().set_option(asio::socket_base::linger(true, 0), ignored);
    End();
  }

  void Close() {
    error_code ignored;
    stream_->socket().shutdown(tcp::socket::shutdown_send, ignored);
    End();
  }

  // Lets go of the connection and of what it held, and takes the next.
  void End() {
    error_code ignored;
    stream_->socket().close(ignored);
    stream_.reset();
    bytes_ = std::string();
    reply_ = Reply();
    Accept();
  }

  static constexpr std::size_t kPiece = 4096;

  Shared& shared_;
  const Options options_;
  const unsigned short port_;
  tcp::acceptor acceptor_;
  asio::steady_timer timer_;
  std::optional<beast::tcp_stream> stream_;
  // The request head as it comes, then what a held connection discards.
  std::string bytes_;
  Reply reply_;
  std::chrono::steady_clock::time_point hold_until_;
};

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
  std::vector<tcp::acceptor> acceptors;
  for (int i = 0; i < options.ports; ++i) {
    const auto port = static_cast<unsigned short>(options.port == 0 ? 0 : options.port + i);
    tcp::acceptor& acceptor = acceptors.emplace_back(context);
    const tcp::endpoint endpoint(address, port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      return fail("cannot listen on " + options.listen + " port " + std::to_string(port) + ": " +
                  ec.message());
    }
  }
  std::string listing;
  for (const tcp::acceptor& acceptor : acceptors) {
    listing += std::to_string(acceptor.local_endpoint().port()) + "\n";
  }
  std::cout << listing << std::flush;

  Shared shared{.context = context};
  std::vector<std::unique_ptr<Port>> ports;
  for (std::size_t i = 0; i < acceptors.size(); ++i) {
    ports.push_back(std::make_unique<Port>(shared, std::move(acceptors[i]),
                                           ForPort(options, static_cast<int>(i) + 1)));
    ports.back()->Accept();
  }
  context.run();
  return fail(shared.failure.value_or("the event loop ended"));
}

}  // namespace ohmlet::sim
