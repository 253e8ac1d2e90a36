// RawExchange over Asio, every step asynchronous so the time limit holds.
#include "tests/support/raw_http.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <functional>

namespace ohmlet::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

std::optional<std::string> RawExchange(const std::string& address, const std::string& request,
                                       std::chrono::milliseconds time_limit) {
  const std::size_t colon = address.rfind(':');
  asio::io_context context;
  tcp::socket socket(context);
  const tcp::endpoint endpoint(asio::ip::make_address(address.substr(0, colon)),
                               static_cast<unsigned short>(std::stoi(address.substr(colon + 1))));
  std::string reply;
  bool whole = false;
  bool failed = false;
  char piece[4096];
  std::function<void()> read_more = [&]() {
    socket.async_read_some(asio::buffer(piece), [&](boost::system::error_code ec, std::size_t n) {
      reply.append(piece, n);
      if (ec == asio::error::eof || ec == asio::error::connection_reset) {
        whole = true;
      } else if (ec) {
        failed = true;
      } else {
        read_more();
      }
    });
  };
  socket.async_connect(endpoint, [&](boost::system::error_code ec) {
    if (ec) {
      failed = true;
      return;
    }
    // The reply is read while the request goes out: a server may answer and
    // close before it has taken all of a long request.
    read_more();
    asio::async_write(socket, asio::buffer(request), [](boost::system::error_code, std::size_t) {});
  });
  context.run_for(time_limit);
  if (failed || !whole) return std::nullopt;
  return reply;
}

std::string ReplyBody(const std::string& reply) {
  const std::size_t end = reply.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : reply.substr(end + 4);
}

}  // namespace ohmlet::testing
