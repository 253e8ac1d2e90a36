// The asynchronous GET against real servers on loopback: many GETs on one
// event loop, healthy and stalled peers side by side, a loop run by several
// threads, and a caller's budget refusing a body.
#include "http/async_get.h"

#include <gtest/gtest.h>

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/raw_replies.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sim_server.h"
#include "tests/support/zlib_coding.h"

namespace ohmlet::http {
namespace {

using ohmlet::testing::kRawPage;
using ohmlet::testing::LengthReply;
using ohmlet::testing::ScriptedServer;
using ohmlet::testing::SimServer;
using ohmlet::testing::TempFile;
using namespace std::chrono_literals;

// One GET to start, and what it must end with.
struct Case {
  std::string url;
  HttpGetOptions options;
  HttpFailure failure;
  int status = 200;
};

// What came back for each case, in the order the results came.
struct Outcome {
  std::vector<int> calls;  // how often each case's `done` was called
  std::vector<int> order;  // the cases, as their results came
  std::vector<HttpResult> results;
  bool called_while_starting = false;
};

// Starts every case on one context at once, then runs the context on
// `threads` threads until every GET has ended.
Outcome RunAll(const std::vector<Case>& cases, int threads) {
  Outcome out;
  out.calls.assign(cases.size(), 0);
  out.results.resize(cases.size());
  std::mutex mutex;
  bool starting = true;
  boost::asio::io_context context(threads);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    StartHttpGet(context, cases[i].url, cases[i].options, [&, i](HttpResult result) {
      const std::lock_guard<std::mutex> lock(mutex);
      out.called_while_starting |= starting;
      ++out.calls[i];
      out.order.push_back(static_cast<int>(i));
      out.results[i] = std::move(result);
    });
  }
  {
    const std::lock_guard<std::mutex> lock(mutex);
    starting = false;
  }
  std::vector<std::thread> runners;
  for (int t = 1; t < threads; ++t) runners.emplace_back([&] { context.run(); });
  context.run();
  for (std::thread& runner : runners) runner.join();
  return out;
}

void ExpectEach(const std::vector<Case>& cases, const Outcome& out) {
  EXPECT_FALSE(out.called_while_starting);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string what = cases[i].url + " (case " + std::to_string(i) + ")";
    ASSERT_EQ(out.calls[i], 1) << what;
    EXPECT_EQ(out.results[i].failure, cases[i].failure)
        << what << ": " << HttpFailureText(out.results[i].failure);
    if (cases[i].failure == HttpFailure::kNone) {
      EXPECT_EQ(out.results[i].reply.status, cases[i].status) << what;
    }
  }
}

HttpGetOptions Receive(std::chrono::milliseconds receive) {
  HttpGetOptions options;
  options.timeouts.receive = receive;
  return options;
}

// A simulator that stalls holds its first connection and answers none, and
// the connections after it wait in its queue: peers that took the
// connection and never answer.
TEST(StartHttpGet, HealthyPeersAreAnsweredWhileStalledOnesWaitOnOneThread) {
  SimServer stalled({"--stall"});
  SimServer healthy;
  const TempFile page("page", kRawPage);
  SimServer gzip({"--page", page.path(), "--content-encoding", "gzip", "--chunked"});
  SimServer refusing;
  const std::string refused = refusing.status_url();
  refusing.Stop();

  std::vector<Case> cases;
  // The stalled ones first, so that the healthy ones start behind them.
  for (int i = 0; i < 8; ++i) {
    cases.push_back({stalled.status_url(), Receive(2000ms), HttpFailure::kReceiveTimedOut});
  }
  for (int i = 0; i < 8; ++i) {
    cases.push_back({healthy.status_url(), {}, HttpFailure::kNone});
    cases.push_back({gzip.status_url(), {}, HttpFailure::kNone});
  }
  cases.push_back({refused, {}, HttpFailure::kConnectFailed});
  cases.push_back({"http://" + healthy.host() + " /", {}, HttpFailure::kInvalidUrl});

  const Outcome out = RunAll(cases, 1);
  ExpectEach(cases, out);
  // Every stalled GET ended after every other one.
  ASSERT_EQ(out.order.size(), cases.size());
  for (std::size_t at = 0; at < out.order.size(); ++at) {
    EXPECT_EQ(out.order[at] < 8, at >= cases.size() - 8) << "result " << at;
  }
  for (std::size_t i = 9; i < 24; i += 2) EXPECT_EQ(out.results[i].reply.body, kRawPage);
}

TEST(StartHttpGet, ALoopRunByFourThreadsEndsEveryGetOnce) {
  SimServer healthy;
  SimServer missing({"--status", "404"});
  SimServer garbage({"--garbage"});
  SimServer stalled({"--stall"});
  const TempFile page("page", kRawPage);
  SimServer deflate({"--page", page.path(), "--content-encoding", "deflate"});
  const std::string by_name = "http://localhost:" + healthy.port() + "/Dev_status.cgi?Port=0";

  std::vector<Case> cases;
  for (int i = 0; i < 12; ++i) {
    cases.push_back({healthy.status_url(), {}, HttpFailure::kNone});
    cases.push_back({by_name, {}, HttpFailure::kNone});
    cases.push_back({deflate.status_url(), {}, HttpFailure::kNone});
    cases.push_back({missing.status_url(), {}, HttpFailure::kNone, 404});
    cases.push_back({garbage.status_url(), Receive(2000ms), HttpFailure::kNotHttp});
    cases.push_back({stalled.status_url(), Receive(300ms), HttpFailure::kReceiveTimedOut});
  }
  const Outcome out = RunAll(cases, 4);
  ExpectEach(cases, out);
  for (std::size_t i = 0; i < cases.size(); i += 6) {
    EXPECT_EQ(out.results[i + 2].reply.body, kRawPage);
    EXPECT_NE(out.results[i + 1].reply.body.find("\"devstatus\""), std::string::npos);
  }
}

// Run by silent_dns.sh, where DNS never answers: the lookup of a name hangs
// in the system's resolver until it gives up, 4 s later.
TEST(StartHttpGet, ALookupThatHangsHoldsBackNoOtherGet) {
  if (std::getenv("OHMLET_SILENT_DNS") == nullptr) GTEST_SKIP() << "run by silent_dns.sh only";
  // The threads there are before any lookup: this one, and under an emulator
  // the emulator's own.
  const auto tasks_before = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator());
  // The port the resolver asks, open and silent.
  boost::asio::io_context dns_context;
  const boost::asio::ip::udp::socket dns(dns_context,
                                         {boost::asio::ip::make_address_v4("127.0.0.1"), 53});
  SimServer healthy;
  const std::string hanging = "http://controller.invalid:" + healthy.port() + "/";
  // More names than there are lookup threads: those beyond wait their turn
  // and run out of time as the others do.
  constexpr int kNames = 40;
  std::vector<Case> cases;
  for (int i = 0; i < kNames; ++i) cases.push_back({hanging, {}, HttpFailure::kResolveTimedOut});
  for (int i = 0; i < 8; ++i) cases.push_back({healthy.status_url(), {}, HttpFailure::kNone});
  const Outcome out = RunAll(cases, 1);
  ExpectEach(cases, out);
  ASSERT_EQ(out.order.size(), cases.size());
  for (std::size_t at = 0; at < out.order.size(); ++at) {
    EXPECT_EQ(out.order[at] < kNames, at >= cases.size() - kNames) << "result " << at;
  }
  // The lookups still hang, each on its thread: 32 at most, beside those
  // there were before.
  const auto tasks = std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                   std::filesystem::directory_iterator());
  EXPECT_LE(tasks, tasks_before + 32);
  // The lookups left behind end while this one waits, their GETs and their
  // loop long gone; this one, given the time, gets the resolver's verdict.
  HttpGetOptions patient;
  patient.timeouts.resolve = 7000ms;
  EXPECT_EQ(HttpGet(hanging, patient).failure, HttpFailure::kNameNotResolved);
}

// The caller's budget, asked as the body grows.
TEST(HttpGet, ABudgetThatRefusesTheBodyEndsTheGetThere) {
  using testing::Compress;
  const std::string big(100'000, 'x');
  // 256 MiB of blanks in a quarter of a megabyte.
  const std::string bomb = Compress(std::string(1 << 20, ' '), testing::kGzipWrapper, 256);
  const std::string endless_head = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
  struct BudgetCase {
    const char* what;
    std::string reply;
    std::string then_repeat;
    std::size_t budget;
    HttpFailure failure;
  } cases[] = {
      {"a length within the budget", LengthReply(kRawPage), "", 1 << 20, HttpFailure::kNone},
      {"a length beyond it, refused before its body", LengthReply(big), "", 99'999,
       HttpFailure::kBodyRefused},
      {"chunked within it", testing::ChunkedReply(big, "", ""), "", 1 << 20, HttpFailure::kNone},
      {"an endless body", endless_head, "x", 1 << 20, HttpFailure::kBodyRefused},
      {"a gzip bomb", LengthReply(bomb, "Content-Encoding: gzip\r\n"), "", 1 << 20,
       HttpFailure::kBodyRefused},
  };
  for (const BudgetCase& c : cases) {
    ScriptedServer server(c.reply, c.then_repeat);
    std::vector<std::size_t> asked;
    bool refused = false;
    bool asked_after_refusal = false;
    HttpGetOptions options;
    options.admit_body = [&](std::size_t size) {
      asked_after_refusal |= refused;
      asked.push_back(size);
      refused = size > c.budget;
      return !refused;
    };
    const HttpResult result = HttpGet(server.status_url(), options);
    EXPECT_EQ(result.failure, c.failure) << c.what << ": " << HttpFailureText(result.failure);
    EXPECT_FALSE(asked_after_refusal) << c.what;
    ASSERT_FALSE(asked.empty()) << c.what;
    for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_GT(asked[i], asked[i - 1]) << c.what;
    if (c.failure == HttpFailure::kNone) {
      // What was granted covers what was kept.
      EXPECT_GE(asked.back(), result.reply.body.size()) << c.what;
      EXPECT_LE(asked.back(), 2 * result.reply.body.size()) << c.what;
    } else {
      EXPECT_TRUE(refused) << c.what;
    }
  }
}

}  // namespace
}  // namespace ohmlet::http
