// The hashing pool with a real event loop: each check's outcome comes back
// on the loop's thread, and a check beyond the bound is busy at once.
#include "exporter/password_pool.h"

#include <gtest/gtest.h>

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/password.h"

namespace ohmlet::exporter {
namespace {

using Outcome = PasswordPool::Outcome;

// "Basic " and base 64 of alice:wonderland and of alice:wrong.
constexpr const char* kRight = "Basic YWxpY2U6d29uZGVybGFuZA==";
constexpr const char* kWrong = "Basic YWxpY2U6d3Jvbmc=";

std::shared_ptr<PasswordCheck> Alice() {
  return std::make_shared<PasswordCheck>(std::vector<User>{
      {"alice",
       platform::HashPassword("wonderland", "$2b$04$" + std::string(22, 'a')).value_or("")}});
}

TEST(PasswordPool, GivesEachOutcomeOnTheLoopsThread) {
  boost::asio::io_context context;
  PasswordPool pool(context);
  const std::shared_ptr<PasswordCheck> check = Alice();
  std::vector<std::pair<std::string, Outcome>> outcomes;
  const std::thread::id loop = std::this_thread::get_id();
  bool on_loop = true;
  for (const std::optional<std::string>& header :
       {std::optional<std::string>(kRight), std::optional<std::string>(kWrong),
        std::optional<std::string>()}) {
    pool.Check(check, header, [&, header](Outcome outcome) {
      on_loop = on_loop && std::this_thread::get_id() == loop;
      outcomes.emplace_back(header.value_or("(none)"), outcome);
    });
  }
  while (outcomes.size() < 3 && context.run_one() != 0) {
  }
  EXPECT_TRUE(on_loop);
  ASSERT_EQ(outcomes.size(), 3u);
  for (const auto& [header, outcome] : outcomes) {
    EXPECT_EQ(outcome, header == kRight ? Outcome::kPass : Outcome::kRefuse) << header;
  }
  // The pair that passed now passes without the pool.
  EXPECT_EQ(check->Quick(kRight), PasswordCheck::Verdict::kPass);
}

TEST(PasswordPool, IsBusyBeyondItsBoundUntilOutcomesAreDelivered) {
  boost::asio::io_context context;
  PasswordPool pool(context);
  const std::shared_ptr<PasswordCheck> check = Alice();
  std::vector<Outcome> outcomes;
  // The count falls only as outcomes are delivered on the loop, which does
  // not run yet: the checks past the bound are busy whatever the pool does.
  for (std::size_t i = 0; i < PasswordPool::kMostAtOnce + 2; ++i) {
    pool.Check(check, kWrong, [&](Outcome outcome) { outcomes.push_back(outcome); });
  }
  while (outcomes.size() < PasswordPool::kMostAtOnce + 2 && context.run_one() != 0) {
  }
  ASSERT_EQ(outcomes.size(), PasswordPool::kMostAtOnce + 2);
  std::size_t busy = 0;
  for (const Outcome outcome : outcomes) {
    if (outcome == Outcome::kBusy) {
      ++busy;
    } else {
      EXPECT_EQ(outcome, Outcome::kRefuse);
    }
  }
  EXPECT_EQ(busy, 2u);

  // Once they are delivered, there is room again.
  context.restart();
  std::optional<Outcome> again;
  pool.Check(check, kRight, [&](Outcome outcome) { again = outcome; });
  while (!again && context.run_one() != 0) {
  }
  EXPECT_EQ(again, Outcome::kPass);
}

}  // namespace
}  // namespace ohmlet::exporter
