// The controller simulator as a test's HTTP server: started as a process on
// a free loopback port, stopped when the test's scope ends. Each instance
// logs the request heads it receives to a file of its own.
#ifndef OHMLET_TESTS_SUPPORT_SIM_SERVER_H_
#define OHMLET_TESTS_SUPPORT_SIM_SERVER_H_

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_file.h"

#ifndef OHMLET_SIM
#error "OHMLET_SIM must name the simulator's path"
#endif

namespace ohmlet::testing {

class SimServer {
 public:
  // Starts the simulator with the given options on a free port; `listen` is
  // the address it listens on. A start that fails is a test failure unless
  // `may_fail` is set; started() tells.
  explicit SimServer(std::vector<std::string> options = {}, std::string listen = "127.0.0.1",
                     bool may_fail = false)
      : listen_(std::move(listen)), log_("requests") {
    std::vector<std::string> argv = {OHMLET_SIM, "--port",         "0",        "--listen",
                                     listen_,    "--log-requests", log_.path()};
    argv.insert(argv.end(), options.begin(), options.end());
    child_ = std::make_unique<testing::BackgroundChild>(argv);
    const std::optional<std::string> line = child_->ReadLine(std::chrono::seconds(10));
    if (line && !line->empty()) port_ = *line;
    EXPECT_TRUE(may_fail || started()) << "the simulator did not start";
  }

  bool started() const { return !port_.empty(); }

  // host:port as ohmlet's first argument takes it.
  std::string host() const {
    return (listen_.find(':') != std::string::npos ? "[" + listen_ + "]" : listen_) + ":" + port_;
  }
  std::string port() const { return port_; }
  std::string status_url() const { return "http://" + host() + "/Dev_status.cgi?Port=0"; }

  // Every request head received so far, in order, exactly as it came.
  std::string requests() const { return ReadFile(log_.path()); }

  // The simulator's process id.
  int pid() const { return child_->pid(); }

  // Stops the simulator; its port then refuses connections.
  void Stop() { child_->Stop(); }

 private:
  std::string listen_;
  TempFile log_;
  std::string port_;
  std::unique_ptr<testing::BackgroundChild> child_;
};

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_SIM_SERVER_H_
