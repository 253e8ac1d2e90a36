// The exporter's HTTP server: the listener and the accept loop over the
// connections of exporter/connection.h. The one translation unit of the
// exporter that includes Beast, with tls_connection.cpp for TLS; what it
// decides with (routing, limits, the table, the scrapes, the web
// configuration) comes from the rest of exporter/.
//
// Every connection, and every scrape's fetch, is asynchronous on one event
// loop run by one thread: a client or a controller that stalls costs a
// socket and a timer, never a thread. The connection table keeps the
// process's connection limits, closing the connection that has waited
// longest to make room; a client beyond them all is told so and closed.
#include "exporter/server.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/http/string_body.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "exporter/connection.h"
#include "platform/platform.h"

namespace ohmlet::exporter {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beast_http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;
using detail::Connection;
using detail::Shared;
using std::chrono::milliseconds;

// How long the listener rests after an accept failed, so as not to spin.
constexpr milliseconds kAcceptRest{50};

// The whole reply to a connection that finds no room, made once by Beast's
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

// Answers a connection that finds no room without waiting on it: a fresh
// socket's send buffer takes the short reply at once.
void TurnAway(tcp::socket& socket, std::string_view reply) {
  error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(asio::buffer(reply.data(), reply.size()), ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// The listener: accepts connections, lets the table place them, and keeps a
// spare descriptor so that a client met when descriptors run out is told and
// closed rather than left in the backlog.
class Listener {
 public:
  // REQUIRES: `web`, when there is one, outlives the listener.
  Listener(asio::io_context& context, const Options& options, const Limits& limits,
           WebSecuritySource* web)
      : context_(context), web_(web), shared_(context, options, limits, web) {}

  bool Listen(const tcp::endpoint& endpoint) {
    error_code ec;
    acceptor_.open(endpoint.protocol(), ec);
    if (!ec) acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor_.non_blocking(true, ec);
    if (ec) {
      std::cerr << kProgram << ": cannot listen on " << endpoint << ": " << ec.message() << "\n";
      return false;
    }
    spare_.open(tcp::v4(), ec);
    return true;
  }

  tcp::endpoint local_endpoint() const { return acceptor_.local_endpoint(); }

  void Accept() {
    if (accepting_) return;
    acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
      accepting_ = false;
      // A client that left before its accept is no failure of the listener.
      if (ec == asio::error::connection_aborted) return Accept();
      if (ec) return Rest(ec);
      try {
        Admit(std::move(socket));
      } catch (...) {
        // No memory for the connection: the socket closes as it goes.
      }
      Accept();
    });
    accepting_ = true;
  }

  // Accepts again after a rest, as after a failure that left no accept
  // waiting.
  void Rest(error_code ec = {}) {
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space) {
      error_code ignored;
      spare_.close(ignored);
      tcp::socket client(context_);
      acceptor_.accept(client, ignored);
      if (client.is_open()) TurnAway(client, turn_away_);
      spare_.open(tcp::v4(), ignored);
    }
    rest_.expires_after(kAcceptRest);
    rest_.async_wait([this](error_code ec) {
      // A rest cut short by a later one leaves the accept to that one.
      if (ec != asio::error::operation_aborted) Accept();
    });
  }

 private:
  void Admit(tcp::socket socket) {
    error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) return;  // the client has gone already
    // The web configuration in force now serves the connection to its end.
    std::shared_ptr<const WebSecurity> security = web_ ? web_->Current() : nullptr;
    if (security && security->tls) {
      return detail::AdmitTls(shared_, std::move(socket), peer.address().to_string(),
                              std::move(security));
    }
    detail::Admit(shared_, beast::tcp_stream(std::move(socket)), peer.address().to_string(),
                  std::move(security),
                  [this](tcp::socket& refused) { TurnAway(refused, turn_away_); });
  }

  asio::io_context& context_;
  WebSecuritySource* const web_;
  Shared shared_;
  tcp::acceptor acceptor_{context_};
  tcp::socket spare_{context_};
  asio::steady_timer rest_{context_};
  const std::string turn_away_ = TurnAwayReply();
  bool accepting_ = false;
};

}  // namespace

int Serve(const Options& options, std::shared_ptr<const WebSecurity> web_security) {
  std::string why;
  const std::optional<Limits> limits =
      DeriveLimits(platform::RaiseDescriptorLimit(), options.max_scrapes, why);
  if (!limits) {
    std::cerr << kProgram << ": " << why << "\n";
    return 1;
  }
  platform::PrepareServerMemory();
  asio::io_context context(1);
  std::optional<WebSecuritySource> web;
  if (web_security) {
    web.emplace(options.web_config_file, std::move(web_security), context);
    web->ReloadOnHangUp(
        [](const std::string& line) { std::cerr << kProgram << ": " << line << "\n"; });
  }
  Listener listener(context, options, *limits, web ? &*web : nullptr);
  if (!listener.Listen(
          tcp::endpoint(asio::ip::make_address(options.listen_address), options.listen_port))) {
    return 1;
  }
  std::cout << listener.local_endpoint() << std::endl;
  listener.Accept();
  for (;;) {
    try {
      context.run();
      return 1;
    } catch (...) {
      // A step threw out of its handler: what it held is released by
      // scope; the loop goes on, with the listener accepting again.
      listener.Rest();
    }
  }
}

}  // namespace ohmlet::exporter
