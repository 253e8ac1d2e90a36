// The hashing pool: Asio's thread pool for the hash, the context's thread
// for the count of checks under way and for the outcome, so that the count
// needs no lock and a check is counted until its outcome is delivered.
#include "exporter/password_pool.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace ohmlet::exporter {

namespace asio = boost::asio;

struct detail::PasswordPoolState {
  explicit PasswordPoolState(asio::io_context& context)
      : context(context), pool(PasswordPool::kThreads) {}

  asio::io_context& context;
  std::size_t at_once = 0;  // on the context's thread only
  asio::thread_pool pool;
};

PasswordPool::PasswordPool(asio::io_context& context)
    : state_(std::make_unique<detail::PasswordPoolState>(context)) {}

PasswordPool::~PasswordPool() { state_->pool.join(); }

void PasswordPool::Check(std::shared_ptr<PasswordCheck> check,
                         std::optional<std::string> authorization,
                         std::function<void(Outcome)> done) {
  detail::PasswordPoolState& state = *state_;
  if (state.at_once >= kMostAtOnce) {
    asio::post(state.context, [done = std::move(done)] { done(Outcome::kBusy); });
    return;
  }
  ++state.at_once;
  // The loop has work while the hash runs: its outcome is still to come.
  asio::post(state.pool,
             [&state, work = asio::make_work_guard(state.context), check = std::move(check),
              authorization = std::move(authorization), done = std::move(done)]() mutable {
               Outcome outcome = Outcome::kBusy;
               try {
                 outcome = check->Slow(authorization) ? Outcome::kPass : Outcome::kRefuse;
               } catch (...) {
                 // No memory for the hash: the client may try again, as when busy.
               }
               asio::post(state.context, [&state, outcome, done = std::move(done)] {
                 --state.at_once;
                 done(outcome);
               });
             });
}

}  // namespace ohmlet::exporter
