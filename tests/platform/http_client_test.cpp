// The HTTP client against a real server on loopback: the simulator, run as a
// process, in its normal and its fault modes.
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include "tests/support/sim_server.h"

namespace ohmlet::platform {
namespace {

using ohmlet::testing::SimServer;
using ohmlet::testing::TempFile;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ExpectedRequest spells this path out again, so the two must change together. Tests that build
// their own URL append it to a host and port.
constexpr std::string_view kPath = "/Dev_status.cgi?Port=0";

// The authority is the host as the URL writes it, with its port and, for IPv6, its brackets. Tests
// compare the result with everything the server recorded, so an added header, another header order
// or a second request fails them.
std::string ExpectedRequest(const std::string& authority) {
  return "GET /Dev_status.cgi?Port=0 HTTP/1.1\r\nHost: " + authority +
         "\r\nConnection: close\r\n\r\n";
}

// Short time-outs, so that the fault cases here end quickly; the program's
// own time-outs are exercised by the process tests of ohmlet.
HttpGetOptions QuickOptions() {
  // Options not set here keep their defaults. The receive time-out is a tenth of the exchange
  // time-out, so a silent server runs into the receive time-out first and the tests can expect
  // exactly that failure.
  HttpGetOptions options;
  options.timeouts.receive = 300ms;
  options.timeouts.exchange = 3000ms;
  return options;
}

TEST(HttpGet, SendsOnlyTheRequestLineHostAndConnection) {
  SimServer server;
  const HttpResult result = HttpGet(server.status_url());
  ASSERT_EQ(result.failure, HttpFailure::kNone);
  EXPECT_EQ(result.reply.status, 200);
  EXPECT_EQ(result.reply.content_type, "application/json");
  EXPECT_NE(result.reply.body.find("\"devstatus\""), std::string::npos);
  EXPECT_EQ(server.requests(), ExpectedRequest("127.0.0.1:" + server.port()));
}

TEST(HttpGet, ReachesHostsByNameAndByIpv6Address) {
  SimServer by_name;
  ASSERT_EQ(HttpGet("http://localhost:" + by_name.port() + std::string(kPath)).failure,
            HttpFailure::kNone);
  // The Host header must carry the name from the URL, not the address it resolved to.
  EXPECT_EQ(by_name.requests(), ExpectedRequest("localhost:" + by_name.port()));

  SimServer v6({}, "::1", /*may_fail=*/true);
  // The skip leaves the test at this point, so the check by name comes first and runs on machines
  // without IPv6 too.
  if (!v6.started()) GTEST_SKIP() << "this machine has no IPv6 loopback";
  ASSERT_EQ(HttpGet(v6.status_url()).failure, HttpFailure::kNone);
  EXPECT_EQ(v6.requests(), ExpectedRequest("[::1]:" + v6.port()));
}

TEST(HttpGet, ReadsNoBodyOfOtherStatusesAndFollowsNoRedirect) {
  for (const char* status : {"404", "500", "301", "302", "204"}) {
    SimServer server({"--status", status});
    const HttpResult result = HttpGet(server.status_url());
    // A status other than 200 is still a completed exchange: failure stays kNone, and a caller has
    // to look at the status as well.
    ASSERT_EQ(result.failure, HttpFailure::kNone) << status;
    EXPECT_EQ(result.reply.status, std::stoi(status));
    EXPECT_EQ(result.reply.body, "") << status;
    // A followed redirect would show up as a second request in the recording.
    EXPECT_EQ(server.requests(), ExpectedRequest(server.host())) << "one request only";
  }
  SimServer server({"--status", "404"});
  HttpGetOptions options;
  options.read_body_of_any_status = true;
  // The same kind of reply now yields its text, which shows that the empty 404 body above was left
  // unread by the client and not missing from the reply.
  EXPECT_EQ(HttpGet(server.status_url(), options).reply.body, "status 404\n");
}

TEST(HttpGet, ReportsRepliesThatAreBrokenOrNotHttp) {
  struct Case {
    std::vector<std::string> options;
    HttpFailure failure;
  } cases[] = {
      {{"--garbage"}, HttpFailure::kNotHttp},
      {{"--truncate"}, HttpFailure::kConnectionBroken},
      {{"--truncate", "--chunked"}, HttpFailure::kConnectionBroken},
      {{"--reset"}, HttpFailure::kConnectionBroken},
      {{"--reset", "--chunked"}, HttpFailure::kConnectionBroken},
      // Without a length only a reset tells a broken body from a whole one.
      {{"--reset", "--close-delimited"}, HttpFailure::kConnectionBroken},
  };
  for (const Case& c : cases) {
    SimServer server(c.options);
    // The label takes the first option, so a case needs at least one.
    EXPECT_EQ(HttpGet(server.status_url(), QuickOptions()).failure, c.failure) << c.options[0];
  }
}

TEST(HttpGet, RefusesBodiesOverTheLimitInEveryFraming) {
  const TempFile page("page", std::string(1000, 'x'));
  for (const std::vector<std::string>& framing :
       {std::vector<std::string>{}, {"--chunked"}, {"--close-delimited"}}) {
    std::vector<std::string> options = {"--page", page.path()};
    options.insert(options.end(), framing.begin(), framing.end());
    const std::string what = framing.empty() ? "with a length" : framing[0];
    SimServer server(options);
    HttpGetOptions limited;
    // The limit is inclusive: the page of 1000 bytes is one too many for 999 and just fits 1000.
    limited.body_limit = 999;
    EXPECT_EQ(HttpGet(server.status_url(), limited).failure, HttpFailure::kBodyTooLarge) << what;
    limited.body_limit = 1000;
    const HttpResult result = HttpGet(server.status_url(), limited);
    EXPECT_EQ(result.failure, HttpFailure::kNone) << what;
    EXPECT_EQ(result.reply.body.size(), 1000u) << what;
  }
}

TEST(HttpGet, SendsNothingForAUrlThatDoesNotParse) {
  SimServer server;
  for (const std::string& url :
       {"http://" + server.host() + "\r\nX-Injected: 1" + std::string(kPath),
        "http://" + server.host() + " " + std::string(kPath), "http://" + std::string(kPath),
        "http://[127.0.0.1]:" + server.port() + std::string(kPath)}) {
    EXPECT_EQ(HttpGet(url).failure, HttpFailure::kInvalidUrl) << url;
  }
  // Three of the four URLs name the running server's port, so a request sent in spite of the bad
  // URL would be recorded here.
  EXPECT_EQ(server.requests(), "");
}

TEST(HttpGet, ReportsAPortWithNoServerAndANameWithNoAddress) {
  SimServer server;
  // The URL is taken while the server runs; after Stop its port has no listener.
  const std::string url = server.status_url();
  server.Stop();
  EXPECT_EQ(HttpGet(url).failure, HttpFailure::kConnectFailed);

  // The .invalid domain is reserved and never resolves. A slow resolver may use up the lookup's
  // time before it says so, hence the two accepted failures.
  const HttpFailure unresolved = HttpGet("http://no-such-host.invalid/").failure;
  EXPECT_TRUE(unresolved == HttpFailure::kNameNotResolved ||
              unresolved == HttpFailure::kResolveTimedOut)
      << HttpFailureText(unresolved);
}

TEST(HttpGet, LeavesALookupThatRanOutOfTimeBehind) {
  // No time at all for the lookup: the call ends at once whatever the
  // system's lookup is still doing, and later calls are not disturbed.
  SimServer server;
  const std::string url = "http://localhost:" + server.port() + std::string(kPath);
  HttpGetOptions no_time;
  no_time.timeouts.resolve = 0ms;
  for (int i = 0; i < 5; ++i) {
    const HttpFailure failure = HttpGet(url, no_time).failure;
    // With a limit of zero the lookup may still finish first, so success is accepted too.
    EXPECT_TRUE(failure == HttpFailure::kResolveTimedOut || failure == HttpFailure::kNone)
        << HttpFailureText(failure);
  }
  EXPECT_EQ(HttpGet(url).failure, HttpFailure::kNone);
}

// Each time-out case is a test of its own, so that ctest -j runs them side by
// side.
TEST(HttpGetTimeOut, ServerThatNeverAnswers) {
  SimServer server({"--stall"});
  EXPECT_EQ(HttpGet(server.status_url(), QuickOptions()).failure, HttpFailure::kReceiveTimedOut);
}

TEST(HttpGetTimeOut, ServerThatStopsAfterTheHeaders) {
  SimServer server({"--stall-after-headers"});
  // The receive time-out covers the wait for the body as well as the wait for the headers.
  EXPECT_EQ(HttpGet(server.status_url(), QuickOptions()).failure, HttpFailure::kReceiveTimedOut);
}

TEST(HttpGetTimeOut, EachWaitForDataHasAFreshTimeOut) {
  // A reply of some hundred bytes, one every 10 ms: far longer in all than
  // one receive time-out, but never that long silent.
  const TempFile page("page", "{\"devstatus\":{\"ports\":[]}}");
  SimServer server({"--trickle", "10", "--page", page.path()});
  HttpGetOptions options;
  options.timeouts.receive = 300ms;
  const Clock::time_point start = Clock::now();
  const HttpResult result = HttpGet(server.status_url(), options);
  EXPECT_EQ(result.failure, HttpFailure::kNone);
  EXPECT_EQ(result.reply.body, "{\"devstatus\":{\"ports\":[]}}");
  // Without this check a reply that came quickly would pass and prove nothing. The 26 bytes of the
  // body alone take about 260 ms, so the headers are needed to get past 300 ms.
  EXPECT_GT(Clock::now() - start, options.timeouts.receive);
}

TEST(HttpGetTimeOut, TheWholeExchangeIsBounded) {
  // A byte every 20 ms keeps each wait far below the 300 ms receive time-out, so only the exchange
  // time-out can end the call, after about 30 bytes (600 / 20).
  SimServer server({"--trickle", "20"});
  HttpGetOptions options;
  options.timeouts.receive = 300ms;
  options.timeouts.exchange = 600ms;
  EXPECT_EQ(HttpGet(server.status_url(), options).failure, HttpFailure::kExchangeTimedOut);
}

}  // namespace
}  // namespace ohmlet::platform
