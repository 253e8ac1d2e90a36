// ohmlet-exporter as a test's child process, on a free loopback port, and
// the small readings of its replies that the process tests share.
#ifndef OHMLET_TESTS_EXPORTER_EXPORTER_CHILD_H_
#define OHMLET_TESTS_EXPORTER_EXPORTER_CHILD_H_

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/raw_http.h"

#ifndef OHMLET_EXPORTER
#error "OHMLET_EXPORTER must name the exporter's path"
#endif

namespace ohmlet::testing {

// The exporter, stopped when the test's scope ends. `limits` are shell
// commands run before it, such as "ulimit -n 64", for its process alone.
class Exporter {
 public:
  explicit Exporter(std::vector<std::string> options = {}, const std::string& limits = "") {
    std::vector<std::string> argv = CommandToRun({OHMLET_EXPORTER, "--listen", "127.0.0.1:0"});
    if (!limits.empty()) {
      argv.insert(argv.begin(), {"/bin/sh", "-c", limits + " && exec \"$0\" \"$@\""});
    }
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = std::make_unique<BackgroundChild>(argv);
    address_ = child_->ReadLine(std::chrono::seconds(10)).value_or("");
    EXPECT_FALSE(address_.empty()) << "the exporter did not start";
  }

  // The whole reply to a GET of `target`, with the extra header lines given.
  std::string Get(const std::string& target, const std::string& headers = "") const {
    return RawExchange(address_,
                       "GET " + target + " HTTP/1.1\r\nHost: " + address_ +
                           "\r\nConnection: close\r\n" + headers + "\r\n",
                       std::chrono::seconds(20))
        .value_or("(no reply)");
  }

  std::string Scrape(const std::string& target, const std::string& headers = "") const {
    return Get("/metrics?target=" + target, headers);
  }

  // The whole reply to a request head of the test's own.
  std::string Raw(const std::string& head) const {
    return RawExchange(LoopbackAddress(), head, std::chrono::seconds(20)).value_or("(no reply)");
  }

  // Where it listens, as it says; and a loopback address that reaches it.
  const std::string& address() const { return address_; }
  std::string LoopbackAddress() const {
    return address_.starts_with("0.0.0.0:") ? "127.0.0.1" + address_.substr(7) : address_;
  }
  int pid() const { return child_->pid(); }

  // A connection to the exporter from the loopback address `source` (such as
  // "127.0.0.2"), so that a test can be several clients.
  boost::asio::ip::tcp::socket Connect(boost::asio::io_context& context,
                                       const std::string& source = "127.0.0.1") const {
    namespace asio = boost::asio;
    using tcp = asio::ip::tcp;
    const std::string address = LoopbackAddress();
    const std::size_t colon = address.rfind(':');
    const tcp::endpoint endpoint(asio::ip::make_address(address.substr(0, colon)),
                                 static_cast<unsigned short>(std::stoi(address.substr(colon + 1))));
    tcp::socket socket(context, tcp::v4());
    socket.bind(tcp::endpoint(asio::ip::make_address(source), 0));
    socket.connect(endpoint);
    return socket;
  }

 private:
  std::unique_ptr<BackgroundChild> child_;
  std::string address_;
};

inline std::string StatusLine(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n"));
}

inline bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_EXPORTER_EXPORTER_CHILD_H_
