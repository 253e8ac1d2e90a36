// ohmlet-scripted-server: a test's HTTP server that answers every request
// with bytes given to it, exactly as they are, and then, if asked, with one
// piece of text over and over without end. It serves replies no well-behaved
// server sends: interim replies, trailers, codings, endless chunk lines.
//   ohmlet-scripted-server --reply FILE [--then-repeat TEXT] [--log-requests FILE]
// It listens on a free loopback port and writes the port to standard output.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// An endless reply is given up on after this long, should the client never go.
constexpr std::chrono::seconds kRepeatLimit{60};
constexpr std::size_t kRepeatPiece = 64 * 1024;

struct Options {
  std::string reply;
  std::string repeat;
  std::string log_path;
};

int Usage() {
  std::cerr << "usage: ohmlet-scripted-server --reply FILE [--then-repeat TEXT] "
               "[--log-requests FILE]\n";
  return 2;
}

void Serve(tcp::socket& socket, const Options& options) {
  asio::streambuf head;
  error_code ec;
  asio::read_until(socket, head, "\r\n\r\n", ec);
  if (ec) return;
  if (!options.log_path.empty()) {
    std::ofstream(options.log_path, std::ios::binary | std::ios::app) << &head;
  }
  asio::write(socket, asio::buffer(options.reply), ec);
  if (ec || options.repeat.empty()) return;
  std::string piece;
  while (piece.size() < kRepeatPiece) piece += options.repeat;
  const auto end = std::chrono::steady_clock::now() + kRepeatLimit;
  while (!ec && std::chrono::steady_clock::now() < end) {
    asio::write(socket, asio::buffer(piece), ec);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A client that leaves while we write must not end the server.
  ohmlet::platform::StartProcess();
  Options options;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--reply") {
      std::ifstream file(args[i + 1], std::ios::binary);
      std::ostringstream bytes;
      bytes << file.rdbuf();
      options.reply = bytes.str();
    } else if (args[i] == "--then-repeat") {
      options.repeat = args[i + 1];
    } else if (args[i] == "--log-requests") {
      options.log_path = args[i + 1];
    } else {
      return Usage();
    }
  }
  if (args.size() % 2 != 0) return Usage();

  asio::io_context context;
  tcp::acceptor acceptor(context, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
  std::cout << acceptor.local_endpoint().port() << std::endl;
  for (;;) {
    tcp::socket socket(context);
    error_code ec;
    acceptor.accept(socket, ec);
    if (ec) continue;
    Serve(socket, options);
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }
}
