// The HTTP client against a real server on loopback: the simulator, run as a
// process, in its normal and its fault modes.
#include "http/client.h"

#include <gtest/gtest.h>

#include "tests/support/raw_replies.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sim_server.h"
#include "tests/support/zlib_coding.h"

namespace ohmlet::http {
namespace {

using ohmlet::testing::ChunkedReply;
using ohmlet::testing::kRawPage;
using ohmlet::testing::LengthReply;
using ohmlet::testing::ScriptedServer;
using ohmlet::testing::SimServer;
using ohmlet::testing::TempFile;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both the tests that build a URL by hand and ExpectedRequest use this request target.
// ExpectedRequest spells it out again, so a change here has to be made there too.
constexpr std::string_view kPath = "/Dev_status.cgi?Port=0";

// Builds the full text of one request, which the tests compare byte for byte with what the server
// received. An added header, another order of headers or a second request makes that comparison
// fail. The authority is host and port as they stand in the URL, with brackets around an IPv6
// address.
std::string ExpectedRequest(const std::string& authority) {
  return "GET /Dev_status.cgi?Port=0 HTTP/1.1\r\nHost: " + authority +
         "\r\nConnection: close\r\n\r\n";
}

// Short time-outs, so that the fault cases here end quickly; the program's
// own time-outs are exercised by the process tests of ohmlet.
HttpGetOptions QuickOptions() {
  HttpGetOptions options;
  // Receive bounds a single wait for data, exchange the whole call. The tenfold gap makes a silent
  // server end as kReceiveTimedOut, long before the exchange limit could be the one to report.
  options.timeouts.receive = 300ms;
  options.timeouts.exchange = 3000ms;
  return options;
}

TEST(HttpGet, SendsOnlyTheRequestLineHostAndConnection) {
  SimServer server;
  const HttpResult result = HttpGet(server.status_url());
  // An ASSERT, since the checks of the reply below mean little once the call has failed.
  ASSERT_EQ(result.failure, HttpFailure::kNone);
  EXPECT_EQ(result.reply.status, 200);
  EXPECT_EQ(result.reply.content_type, "application/json");
  EXPECT_NE(result.reply.body.find("\"devstatus\""), std::string::npos);
  EXPECT_EQ(server.requests(), ExpectedRequest("127.0.0.1:" + server.port()));
}

TEST(HttpGet, ReachesHostsByNameAndByIpv6Address) {
  SimServer by_name;
  // The host is written as a name here to show that the Host header repeats the URL's own text,
  // not the loopback address the name resolves to.
  ASSERT_EQ(HttpGet("http://localhost:" + by_name.port() + std::string(kPath)).failure,
            HttpFailure::kNone);
  EXPECT_EQ(by_name.requests(), ExpectedRequest("localhost:" + by_name.port()));

  // With may_fail set, a server that can't listen on ::1 is reported through started() instead of
  // counting as a failure. The check comes after the localhost half, so that half has run before
  // the test can be skipped.
  SimServer v6({}, "::1", /*may_fail=*/true);
  if (!v6.started()) GTEST_SKIP() << "this machine has no IPv6 loopback";
  ASSERT_EQ(HttpGet(v6.status_url()).failure, HttpFailure::kNone);
  // The brackets of the IPv6 address belong in the Host header too. Without them the port could
  // not be told from the last group of the address.
  EXPECT_EQ(v6.requests(), ExpectedRequest("[::1]:" + v6.port()));
}

TEST(HttpGet, ReadsNoBodyOfOtherStatusesAndFollowsNoRedirect) {
  // 302 and 301 stand beside the errors because a redirect is handed to the caller as an ordinary
  // result: the failure is kNone and the status tells the rest.
  for (const char* status : {"404", "500", "301", "302", "204"}) {
    SimServer server({"--status", status});
    const HttpResult result = HttpGet(server.status_url());
    ASSERT_EQ(result.failure, HttpFailure::kNone) << status;
    EXPECT_EQ(result.reply.status, std::stoi(status));
    // The body is empty because the client leaves it out by default, not because the server sends
    // none: the 404 case at the end gets "status 404\n" once the option asks for it.
    EXPECT_EQ(result.reply.body, "") << status;
    // Comparing the full log of the server shows that a redirect caused no second request to it.
    EXPECT_EQ(server.requests(), ExpectedRequest(server.host())) << "one request only";
  }
  SimServer server({"--status", "404"});
  HttpGetOptions options;
  options.read_body_of_any_status = true;
  EXPECT_EQ(HttpGet(server.status_url(), options).reply.body, "status 404\n");
}

TEST(HttpGet, ReportsRepliesThatAreBrokenOrNotHttp) {
  struct Case {
    // Command line options for the simulator. The first one also labels a failed case, so the
    // variants with --chunked or --close-delimited print the same label as the plain one.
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
    // The short time-outs keep a case from hanging if the client waits for more data instead of
    // noticing the break.
    EXPECT_EQ(HttpGet(server.status_url(), QuickOptions()).failure, c.failure) << c.options[0];
  }
}

TEST(HttpGet, RefusesBodiesOverTheLimitInEveryFraming) {
  // Exactly 1000 bytes, so that limits of 999 and 1000 fall on either side of the boundary.
  const TempFile page("page", std::string(1000, 'x'));
  // The empty list leaves the simulator at its default framing, a body with a length. The other
  // two announce no total in advance, so there the limit can only be applied by counting the bytes
  // as they arrive.
  for (const std::vector<std::string>& framing :
       {std::vector<std::string>{}, {"--chunked"}, {"--close-delimited"}}) {
    std::vector<std::string> options = {"--page", page.path()};
    options.insert(options.end(), framing.begin(), framing.end());
    const std::string what = framing.empty() ? "with a length" : framing[0];
    SimServer server(options);
    HttpGetOptions limited;
    // One byte too few: the result has to be a failure of its own, not a body cut to 999 bytes.
    limited.body_limit = 999;
    EXPECT_EQ(HttpGet(server.status_url(), limited).failure, HttpFailure::kBodyTooLarge) << what;
    // The limit is inclusive, so a body of exactly 1000 bytes passes. The same server answers this
    // second call, which means that it also has to survive a client that gave up on the first
    // reply.
    limited.body_limit = 1000;
    const HttpResult result = HttpGet(server.status_url(), limited);
    EXPECT_EQ(result.failure, HttpFailure::kNone) << what;
    EXPECT_EQ(result.reply.body.size(), 1000u) << what;
  }
}

// A reply from the scripted server, and what the call makes of it.
struct RawCase {
  // The rows of the tables fill these fields by position, so their order matters and a new field
  // with a default belongs at the end.
  const char* what;
  std::string reply;
  HttpFailure failure;
  // The defaults describe a plain success, so such a row stops after the failure. A row that
  // expects another status has to give the body as well, mostly "" because the client skips bodies
  // of other statuses.
  int status = 200;
  std::string body = kRawPage;  // when the failure is kNone
};

// Runs each case against a server of its own, so that no reply or connection state carries over.
// The checks are EXPECTs, and one wrong case does not hide those after it.
void RunRawCases(const std::vector<RawCase>& cases) {
  for (const RawCase& c : cases) {
    ScriptedServer server(c.reply);
    const HttpResult result = HttpGet(server.status_url(), QuickOptions());
    EXPECT_EQ(result.failure, c.failure) << c.what << ": " << HttpFailureText(result.failure);
    // When a failure is expected, there is no status or body to compare, and the defaults in the
    // row would be wrong.
    if (c.failure != HttpFailure::kNone) continue;
    EXPECT_EQ(result.reply.status, c.status) << c.what;
    EXPECT_EQ(result.reply.body, c.body) << c.what;
  }
}

// Returns the given number of heads back to back, each only a status line and an empty line.
// Interim("102 Processing", 8) is thus eight complete replies without header fields or bodies.
std::string Interim(const std::string& status_line, int times = 1) {
  std::string out;
  for (int i = 0; i < times; ++i) out += "HTTP/1.1 " + status_line + "\r\n\r\n";
  return out;
}

TEST(HttpGet, SkipsInterimRepliesBeforeTheFinalOne) {
  // Unlike the output of Interim, this head has a header field, so the client must skip up to the
  // empty line and not just past the status line.
  const std::string hints = "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
  // Eight interim replies are accepted and a ninth ends the call, even though a good final reply
  // follows it; that keeps a server from holding the client with interim replies alone. The 404
  // row shows that the final status counts, not the first. In the last row the connection ends
  // with no final reply, which is a broken connection and not an empty success.
  RunRawCases({
      {"100 Continue", Interim("100 Continue") + LengthReply(kRawPage), HttpFailure::kNone},
      {"103 Early Hints", hints + LengthReply(kRawPage), HttpFailure::kNone},
      {"100 then 103, before a chunked reply",
       Interim("100 Continue") + hints + ChunkedReply(kRawPage, "", ""), HttpFailure::kNone},
      {"eight interim replies", Interim("102 Processing", 8) + LengthReply(kRawPage),
       HttpFailure::kNone},
      {"nine are too many", Interim("102 Processing", 9) + LengthReply(kRawPage),
       HttpFailure::kTooManyInterimReplies},
      {"100 then 404", Interim("100 Continue") + LengthReply("gone", "", "HTTP/1.1 404 Not Found"),
       HttpFailure::kNone, 404, ""},
      // Not interim: a switch to another protocol, unasked for, ends HTTP.
      {"101 Switching Protocols", Interim("101 Switching Protocols") + LengthReply(kRawPage),
       HttpFailure::kNone, 101, ""},
      {"an interim reply and then the end", Interim("100 Continue"),
       HttpFailure::kConnectionBroken},
  });
}

TEST(HttpGet, ReadsAStatusLineWithoutReasonAndHeadsEndedByBareLf) {
  using testing::WithBareLf;
  // Holds CR LF, bare LF and a lone CR, and ends in two LFs. The tolerance for line ends must stop
  // at the empty line after the head; if it reached the body, these bytes would change or the
  // length would no longer fit.
  const std::string body_with_line_ends = "{\"a\":\r\n1,\n\"b\":\r2}\n\n";
  // A reply with neither length nor chunking, as in the HTTP/1.0 row, has a body that runs to the
  // end of the connection. In the chunked row written out by hand, the chunk of 5 bytes is {"a":
  // and the chunk of 3 bytes is 1} with its LF, which join to the 8 bytes expected. Rows with an
  // interim reply mix line ends between the two heads, so each head has to be read on its own
  // terms.
  RunRawCases({
      {"no reason phrase", LengthReply(kRawPage, "", "HTTP/1.1 200"), HttpFailure::kNone},
      {"bare LF", WithBareLf(LengthReply(kRawPage)), HttpFailure::kNone},
      {"no reason phrase, bare LF", WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 200")),
       HttpFailure::kNone},
      {"bare LF and CR LF mixed",
       "HTTP/1.1 200\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(kRawPage.size()) + "\n\r\n" + kRawPage,
       HttpFailure::kNone},
      {"bare LF, a body with line ends of its own",
       WithBareLf(LengthReply(body_with_line_ends, "", "HTTP/1.1 200")), HttpFailure::kNone, 200,
       body_with_line_ends},
      {"bare LF, chunked", WithBareLf(ChunkedReply(kRawPage, ";a=b", "X-T: 1\r\n")),
       HttpFailure::kNone},
      {"HTTP/1.0 to the end of the connection", "HTTP/1.0 200\n\n" + kRawPage, HttpFailure::kNone},
      {"100 Continue, then no reason phrase, bare LF",
       "HTTP/1.1 100\n\n" + WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 200")),
       HttpFailure::kNone},
      {"100 Continue, bare LF, then a strict chunked reply",
       "HTTP/1.1 100 Continue\n\n" + ChunkedReply(kRawPage, "", ""), HttpFailure::kNone},
      {"100 Continue, then a chunked reply without reason in bare LF",
       Interim("100 Continue") + WithBareLf("HTTP/1.1 200\r\nTransfer-Encoding: chunked\r\n\r\n") +
           "5\r\n{\"a\":\r\n" + "3\r\n1}\n\r\n0\r\n\r\n",
       HttpFailure::kNone, 200, "{\"a\":1}\n"},
      {"404 without reason", WithBareLf(LengthReply("gone", "", "HTTP/1.1 404")),
       HttpFailure::kNone, 404, ""},
  });
}

TEST(HttpGet, RefusesHeadsThatAreNearMisses) {
  using testing::WithBareLf;
  // These rows mark where the tolerance ends: LF may stand for CR LF but a lone CR may not, and a
  // status code has exactly three digits followed by a space or the line end. The last row is well
  // formed as far as it goes and merely lacks its empty line, so it counts as a broken connection
  // and not as kNotHttp.
  RunRawCases({
      {"a lone CR ending the status line", "HTTP/1.1 200 OK\rContent-Length: 2\r\n\r\n{}",
       HttpFailure::kNotHttp},
      {"a lone CR after a code without reason", "HTTP/1.1 200\rContent-Length: 2\r\n\r\n{}",
       HttpFailure::kNotHttp},
      {"a lone CR ending a header line", "HTTP/1.1 200 OK\nContent-Length: 2\rX: 1\n\n{}",
       HttpFailure::kNotHttp},
      {"a lone CR for the empty line", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r{}",
       HttpFailure::kNotHttp},
      {"a two-digit code", WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 20")),
       HttpFailure::kNotHttp},
      {"a two-digit code, CR LF", LengthReply(kRawPage, "", "HTTP/1.1 20"), HttpFailure::kNotHttp},
      {"a four-digit code", LengthReply(kRawPage, "", "HTTP/1.1 2000"), HttpFailure::kNotHttp},
      {"a four-digit code, bare LF", WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 2000")),
       HttpFailure::kNotHttp},
      {"junk after the code", WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 200OK")),
       HttpFailure::kNotHttp},
      {"a header line without a colon",
       WithBareLf(LengthReply(kRawPage, "X-Without-Colon\r\n", "HTTP/1.1 200")),
       HttpFailure::kNotHttp},
      {"a version the client does not speak", WithBareLf(LengthReply(kRawPage, "", "HTTP/2.0 200")),
       HttpFailure::kNotHttp},
      {"no version", WithBareLf(LengthReply(kRawPage, "", "HTTP 200")), HttpFailure::kNotHttp},
      // The tolerance is the head's: chunk framing keeps its CR LF.
      {"a chunk size line ended by a bare LF",
       WithBareLf(testing::ChunkedHead()) + "5\n{\"a\":\r\n0\r\n\r\n", HttpFailure::kNotHttp},
      {"an interim reply without reason, cut short", "HTTP/1.1 100\n",
       HttpFailure::kConnectionBroken},
  });
}

TEST(HttpGet, BoundsChunkSizeLinesAndTrailers) {
  // The two sizes lie on either side of the client's bound without pinning its exact value: 60,000
  // bytes must pass with the body intact, 70,000 must be refused.
  const std::string big(60'000, 'a');
  const std::string huge(70'000, 'a');
  // Extension, trailer name and trailer value are each tried over the bound, since a check on only
  // one of them would let the others grow.
  RunRawCases({
      {"a trailer field of 60,000 bytes", ChunkedReply(kRawPage, "", "X-T: " + big + "\r\n"),
       HttpFailure::kNone},
      {"a chunk extension of 60,000 bytes", ChunkedReply(kRawPage, ";" + big, ""),
       HttpFailure::kNone},
      {"a trailer field value of 70,000 bytes", ChunkedReply(kRawPage, "", "X-T: " + huge + "\r\n"),
       HttpFailure::kChunkMetadataTooLarge},
      {"a trailer field name of 70,000 bytes", ChunkedReply(kRawPage, "", huge + ": 1\r\n"),
       HttpFailure::kChunkMetadataTooLarge},
      {"a chunk extension of 70,000 bytes", ChunkedReply(kRawPage, ";" + huge, ""),
       HttpFailure::kChunkMetadataTooLarge},
  });
  // These replies go on repeating a piece of chunk metadata after their start. As data keeps
  // arriving, the receive time-out can't end them; the bound on size has to.
  for (const testing::EndlessReply& endless : testing::EndlessChunkMetadata()) {
    ScriptedServer server(endless.start, endless.repeat);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(HttpGet(server.status_url(), QuickOptions()).failure,
              HttpFailure::kChunkMetadataTooLarge)
        << endless.what;
    // Well below the 3000 ms exchange time-out of QuickOptions, so the call has to stop because of
    // the amount read and not because time ran out.
    EXPECT_LT(Clock::now() - start, 2000ms) << endless.what;
  }
}

TEST(HttpGet, DecodesGzipAndDeflateBodies) {
  const TempFile page("page", kRawPage);
  for (const char* coding : {"gzip", "deflate"}) {
    // The third entry is not a framing: --status 200 asks for the usual status and so leaves the
    // default framing, a body with a length, in place.
    for (const char* framing : {"--chunked", "--close-delimited", "--status"}) {
      std::vector<std::string> options = {"--page", page.path(), "--content-encoding", coding};
      options.push_back(framing);
      // --status takes a value, which has to follow it directly; the other two options stand
      // alone.
      if (options.back() == "--status") options.push_back("200");
      SimServer server(options);
      const HttpResult result = HttpGet(server.status_url(), QuickOptions());
      EXPECT_EQ(result.failure, HttpFailure::kNone) << coding << " " << framing;
      EXPECT_EQ(result.reply.body, kRawPage) << coding << " " << framing;
    }
  }
  using testing::Compress;
  // Deflate is met in practice both with and without the zlib wrapper, and the client takes
  // either. The second row needs the two header fields joined into one list, identity dropped, and
  // the name matched without regard to case.
  RunRawCases({
      {"raw deflate",
       LengthReply(Compress(kRawPage, testing::kNoWrapper), "Content-Encoding: deflate\r\n"),
       HttpFailure::kNone},
      {"x-gzip, after identity, over two fields",
       LengthReply(Compress(kRawPage, testing::kGzipWrapper),
                   "Content-Encoding: identity\r\nContent-Encoding: X-Gzip\r\n"),
       HttpFailure::kNone},
  });
}

TEST(HttpGet, RefusesBodiesItCannotDecode) {
  using testing::Compress;
  // The base of several rows below. Cutting off its last 8 bytes removes exactly the gzip trailer,
  // the checksum and the length, so all the compressed data is there and only the check at the end
  // can tell.
  const std::string gzip = Compress(kRawPage, testing::kGzipWrapper);
  // 256 MiB of blanks in a quarter of a megabyte.
  const std::string bomb = Compress(std::string(1 << 20, ' '), testing::kGzipWrapper, 256);
  // kUnsupportedCoding is judged from the header fields, so it applies even to an empty body and
  // to a body that really is compressed twice. kBadContentCoding means that the coding is known
  // but the bytes don't follow it. The last row sets no limit of its own and relies on the default
  // body_limit being below 256 MiB.
  RunRawCases({
      {"an unknown content coding", LengthReply(kRawPage, "Content-Encoding: br\r\n"),
       HttpFailure::kUnsupportedCoding},
      {"an unknown coding on an empty body", LengthReply("", "Content-Encoding: compress\r\n"),
       HttpFailure::kUnsupportedCoding},
      {"two codings",
       LengthReply(Compress(gzip, testing::kGzipWrapper), "Content-Encoding: gzip, gzip\r\n"),
       HttpFailure::kUnsupportedCoding},
      {"a transfer coding other than chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzip,
       HttpFailure::kUnsupportedCoding},
      {"a transfer coding before chunked",
       ChunkedReply(gzip, "", "", "Transfer-Encoding: gzip\r\n"), HttpFailure::kUnsupportedCoding},
      {"gzip that is not gzip", LengthReply(kRawPage, "Content-Encoding: gzip\r\n"),
       HttpFailure::kBadContentCoding},
      {"gzip cut short", LengthReply(gzip.substr(0, gzip.size() - 8), "Content-Encoding: gzip\r\n"),
       HttpFailure::kBadContentCoding},
      {"a gzip bomb", LengthReply(bomb, "Content-Encoding: gzip\r\n"), HttpFailure::kBodyTooLarge},
  });
}

TEST(HttpGet, SendsNothingForAUrlThatDoesNotParse) {
  SimServer server;
  // In turn: a line break that would add a header field, a space that would split the request
  // line, an empty host, and an IPv4 address in the brackets meant for IPv6.
  for (const std::string& url :
       {"http://" + server.host() + "\r\nX-Injected: 1" + std::string(kPath),
        "http://" + server.host() + " " + std::string(kPath), "http://" + std::string(kPath),
        "http://[127.0.0.1]:" + server.port() + std::string(kPath)}) {
    EXPECT_EQ(HttpGet(url).failure, HttpFailure::kInvalidUrl) << url;
  }
  // The server was up and reachable throughout, so an empty log shows that the URLs were refused
  // before anything was sent.
  EXPECT_EQ(server.requests(), "");
}

TEST(HttpGet, ReportsAPortWithNoServerAndANameWithNoAddress) {
  SimServer server;
  // The URL is taken while the server runs, so it names a port that was really in use until Stop.
  const std::string url = server.status_url();
  server.Stop();
  EXPECT_EQ(HttpGet(url).failure, HttpFailure::kConnectFailed);

  // The top-level name .invalid is reserved and never resolves. How quickly the system says so
  // depends on its resolver, hence the two accepted outcomes.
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
  // Several rounds, so that more than one abandoned lookup can still be running when the last call
  // is made.
  for (int i = 0; i < 5; ++i) {
    const HttpFailure failure = HttpGet(url, no_time).failure;
    // A lookup may finish before the zero time-out is noticed, so success is allowed as well;
    // other failures are not.
    EXPECT_TRUE(failure == HttpFailure::kResolveTimedOut || failure == HttpFailure::kNone)
        << HttpFailureText(failure);
  }
  // With the default time-outs the same name must resolve and the request succeed, whatever the
  // earlier lookups left behind.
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
  // The head has arrived complete, so this shows that waiting for the body is timed as well and
  // that silence is not taken for the end of the connection.
  EXPECT_EQ(HttpGet(server.status_url(), QuickOptions()).failure, HttpFailure::kReceiveTimedOut);
}

TEST(HttpGetTimeOut, EachWaitForDataHasAFreshTimeOut) {
  // A reply of some hundred bytes, one every 10 ms: far longer in all than
  // one receive time-out, but never that long silent.
  const TempFile page("page", "{\"devstatus\":{\"ports\":[]}}");
  // At 10 ms a byte, 300 ms cover about 30 bytes. The page alone has 26, so it is the head that
  // takes the reply well past one receive time-out.
  SimServer server({"--trickle", "10", "--page", page.path()});
  HttpGetOptions options;
  options.timeouts.receive = 300ms;
  const Clock::time_point start = Clock::now();
  const HttpResult result = HttpGet(server.status_url(), options);
  EXPECT_EQ(result.failure, HttpFailure::kNone);
  EXPECT_EQ(result.reply.body, "{\"devstatus\":{\"ports\":[]}}");
  // Guards the test itself: if the reply came faster than one time-out, success would prove
  // nothing about the wait starting afresh.
  EXPECT_GT(Clock::now() - start, options.timeouts.receive);
}

TEST(HttpGetTimeOut, TheWholeExchangeIsBounded) {
  // The gaps of 20 ms stay far below the receive time-out, so only the exchange limit can end this
  // call. It does so after about 30 bytes, 600 ms at 20 ms each, which is less than the reply
  // holds.
  SimServer server({"--trickle", "20"});
  HttpGetOptions options;
  options.timeouts.receive = 300ms;
  options.timeouts.exchange = 600ms;
  EXPECT_EQ(HttpGet(server.status_url(), options).failure, HttpFailure::kExchangeTimedOut);
}

}  // namespace
}  // namespace ohmlet::http
