// ohmlet-scripted-server as a test's HTTP server: started as a process on a
// free loopback port with the reply it is to send, stopped when the test's
// scope ends. It answers every request with those bytes as they stand, and,
// when given a text to repeat, with that text over and over after them.
#ifndef OHMLET_TESTS_SUPPORT_SCRIPTED_SERVER_H_
#define OHMLET_TESTS_SUPPORT_SCRIPTED_SERVER_H_

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_file.h"

#ifndef OHMLET_SCRIPTED_SERVER
#error "OHMLET_SCRIPTED_SERVER must name the scripted server's path"
#endif

namespace ohmlet::testing {

class ScriptedServer {
 public:
  // Starts the server; throws std::runtime_error when it does not start.
  explicit ScriptedServer(const std::string& reply, const std::string& then_repeat = "")
      : reply_("reply", reply), log_("requests") {
    std::vector<std::string> argv = {OHMLET_SCRIPTED_SERVER, "--reply", reply_.path(),
                                     "--log-requests", log_.path()};
    if (!then_repeat.empty()) argv.insert(argv.end(), {"--then-repeat", then_repeat});
    child_ = std::make_unique<testing::BackgroundChild>(argv);
    const std::optional<std::string> line = child_->ReadLine(std::chrono::seconds(10));
    if (!line || line->empty()) throw std::runtime_error("the scripted server did not start");
    host_ = "127.0.0.1:" + *line;
  }

  // host:port as ohmlet's first argument takes it.
  const std::string& host() const { return host_; }
  std::string status_url() const { return "http://" + host_ + "/Dev_status.cgi?Port=0"; }

  // Every request head received so far, in order, exactly as it came.
  std::string requests() const { return ReadFile(log_.path()); }

 private:
  TempFile reply_;
  TempFile log_;
  std::string host_;
  std::unique_ptr<testing::BackgroundChild> child_;
};

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_SCRIPTED_SERVER_H_
