// The slow half of basic authentication kept off the server's event loop:
// bcrypt hashes run on a small pool of threads of their own, so that they
// hold back neither the loop nor the reading of pages, and only so many wait
// at once, so that a client that sends guesses cannot queue work without
// end. A pair verified before never comes here (PasswordCheck::Quick).
#ifndef OHMLET_EXPORTER_PASSWORD_POOL_H_
#define OHMLET_EXPORTER_PASSWORD_POOL_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "exporter/basic_auth.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace ohmlet::exporter {

namespace detail {
struct PasswordPoolState;
}  // namespace detail

class PasswordPool {
 public:
  // The threads that hash, and how many checks may be under way or waiting
  // at once.
  static constexpr unsigned kThreads = 2;
  static constexpr std::size_t kMostAtOnce = 64;

  enum class Outcome { kPass, kRefuse, kBusy };

  // REQUIRES: `context` outlives the pool and is run by one thread.
  explicit PasswordPool(boost::asio::io_context& context);
  // Waits for the hashes under way; their outcomes are not delivered.
  ~PasswordPool();
  PasswordPool(const PasswordPool&) = delete;
  PasswordPool& operator=(const PasswordPool&) = delete;

  // Runs check->Slow(authorization) on the pool and calls `done` once,
  // later, on the context's thread, with its outcome; kBusy without a hash
  // when kMostAtOnce checks are under way already. `check` is held until
  // then. Called on the context's thread.
  void Check(std::shared_ptr<PasswordCheck> check, std::optional<std::string> authorization,
             std::function<void(Outcome)> done);

 private:
  std::unique_ptr<detail::PasswordPoolState> state_;
};

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_PASSWORD_POOL_H_
