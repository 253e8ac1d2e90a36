// The built program fetching from the simulator, as a grapher runs it: the
// request it sends, and the silent end of every fetch that fails.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/raw_replies.h"
#include "tests/support/scripted_server.h"
#include "tests/support/sim_server.h"
#include "tests/support/zlib_coding.h"

namespace ohmlet {
namespace {

using testing::ChildResult;
using testing::ChunkedReply;
using testing::kRawPage;
using testing::LengthReply;
using testing::RunChild;
using testing::ScriptedServer;
using testing::SimServer;
using testing::TempFile;
using namespace std::chrono_literals;

// The ports list is empty, so neither field is found and both of their lines in the report read 0.
const std::string kPageWithoutFields = "{\"devstatus\":{\"ports\":[]}}";

// Asks for two fields; the report gives their values on its first two lines and repeats the last
// two arguments on the third and fourth.
ChildResult RunOhmlet(const std::string& host) {
  return RunChild({OHMLET_BINARY, host, "Buy_I", "Sell_I", "a while", "MATE3"});
}

// A failed fetch also exits with 0, so the empty standard output is what tells it from a run that
// wrote a report.
void ExpectSilentEnd(const ChildResult& result, const std::string& what) {
  EXPECT_EQ(result.stdout_bytes, "") << what;
  EXPECT_EQ(result.stderr_bytes, "") << what;
  EXPECT_EQ(result.exit_code, 0) << what;
  EXPECT_FALSE(result.timed_out) << what;
}

// A fault that the connection itself shows (a status, bytes that are not
// HTTP, an early close or reset, a refusal) ends the run at once, without
// waiting for a time-out to pass.
void ExpectSilentEndBeforeAnyTimeOut(const ChildResult& result, const std::string& what) {
  ExpectSilentEnd(result, what);
  // The limit lies below the two seconds or so that one silent wait lasts, so a run that sat
  // through a time-out fails here.
  EXPECT_LT(result.elapsed, 1500ms) << what;
}

TEST(OhmletFetch, SendsOneExactRequestAndWritesTheReport) {
  const TempFile page("page", kPageWithoutFields);
  SimServer server({"--page", page.path()});
  const ChildResult result = RunOhmlet(server.host());
  EXPECT_EQ(result.stdout_bytes, "0\r\n0\r\na while\r\nMATE3\r\n");
  EXPECT_EQ(result.exit_code, 0);
  // The whole recorded text is compared, so an added header field, another order of fields or a
  // second request would fail the test.
  EXPECT_EQ(server.requests(), "GET /Dev_status.cgi?Port=0 HTTP/1.1\r\nHost: " + server.host() +
                                   "\r\nConnection: close\r\n\r\n");
}

// An empty body in a good reply is not a failed fetch: the report is still written, with 0 for
// both fields. Neither framing announces a length of zero in advance, so the program learns of the
// empty body from the last chunk or the close.
TEST(OhmletFetch, GoesOnWithAnEmptyBody) {
  const TempFile page("page", "");
  for (const char* framing : {"--chunked", "--close-delimited"}) {
    SimServer server({"--page", page.path(), framing});
    EXPECT_EQ(RunOhmlet(server.host()).stdout_bytes, "0\r\n0\r\na while\r\nMATE3\r\n") << framing;
  }
}

TEST(OhmletFetch, EndsSilentlyWhenTheReplyIsNotAWhole200) {
  // Each row is the simulator's option list for one fault. Success codes other than 200 count as
  // faults too, and the cut and reset replies come in two framings because the end of the body is
  // found differently in each.
  const std::vector<std::vector<std::string>> faults = {
      {"--status", "404"}, {"--status", "500"},      {"--status", "301"},
      {"--status", "201"}, {"--status", "204"},      {"--status", "206"},
      {"--garbage"},       {"--truncate"},           {"--truncate", "--chunked"},
      {"--reset"},         {"--reset", "--chunked"},
  };
  for (const std::vector<std::string>& fault : faults) {
    SimServer server(fault);
    ExpectSilentEndBeforeAnyTimeOut(RunOhmlet(server.host()),
                                    fault[0] + (fault.size() > 1 ? " " + fault[1] : ""));
  }
}

TEST(OhmletFetch, EndsSilentlyWhenATrickledReplyBreaksOff) {
  // Every wait for data is short, so only the break ends these.
  const TempFile page("page", kPageWithoutFields);
  for (const char* fault : {"--truncate", "--reset"}) {
    SimServer server({"--trickle", "1", "--page", page.path(), fault});
    ExpectSilentEndBeforeAnyTimeOut(RunOhmlet(server.host()), std::string("trickled ") + fault);
  }
}

TEST(OhmletFetch, EndsSilentlyWhenThereIsNoServerToAsk) {
  SimServer server;
  // The address is taken while the server runs and used after it stops, so the connection meets a
  // port where the simulator no longer listens. The name lookup further down gets no time limit,
  // as its length depends on the system's resolver.
  const std::string host = server.host();
  server.Stop();
  ExpectSilentEndBeforeAnyTimeOut(RunOhmlet(host), "refused");
  ExpectSilentEnd(RunOhmlet("no-such-host.invalid"), "name without address");
}

TEST(OhmletFetch, SendsNoRequestForAHostTextThatMakesNoUrl) {
  SimServer server;
  const std::string host = server.host();
  // Each text but the empty one contains the address of a running server. A program that trimmed
  // the text or cut it at the bad character would therefore reach the server and leave a request
  // on record.
  for (const std::string& bad : {std::string(), host + " ", " " + host, host + "\r\nX-Injected: 1",
                                 host + "\t", host + "\x1B", host + "\xC2\x85"}) {
    ExpectSilentEnd(RunOhmlet(bad), "host text of " + std::to_string(bad.size()) + " bytes");
  }
  // Characters that would end the host early and ask for another page.
  for (const std::string& bad :
       {host + "#x", host + "?x", host + "/../x", host + "/", host + "\\x", "x@" + host}) {
    ExpectSilentEnd(RunOhmlet(bad), bad);
  }
  // Checked once after both loops, since the record gathers whatever any of the runs sent. Silence
  // alone would not prove the point: a request could have been sent and its reply dropped.
  EXPECT_EQ(server.requests(), "");
}

TEST(OhmletFetch, EndsSilentlyForABodyOver64MiB) {
  // One byte over the bound: 64 times 1,048,576 is 67,108,864, and the page has 67,108,865 blanks.
  const TempFile page("page", std::string((std::size_t{64} << 20) + 1, ' '));
  // A length gives the size away in the head, while chunks and a close show it only as the bytes
  // arrive, so the bound has to hold in all three framings.
  for (const std::vector<std::string>& framing :
       {std::vector<std::string>{}, {"--chunked"}, {"--close-delimited"}}) {
    std::vector<std::string> options = {"--page", page.path()};
    options.insert(options.end(), framing.begin(), framing.end());
    SimServer server(options);
    ExpectSilentEnd(RunOhmlet(server.host()), framing.empty() ? "with a length" : framing[0]);
  }
}

// The values 5 and 6 come from the served page. They differ from the 0 of a missing field, so a
// body that was lost or wrongly decoded cannot pass for a good one.
const std::string kRawReport = "5\r\n6\r\na while\r\nMATE3\r\n";

TEST(OhmletFetch, ReadsTheFinalReplyAfterInterimOnesAndDecodesItsBody) {
  using testing::Compress;
  // An interim reply has no body, so the final status line follows its blank line directly.
  // Deflate has two rows because servers send that coding both with the zlib wrapper and without
  // it, and both must decode.
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"100 Continue first", "HTTP/1.1 100 Continue\r\n\r\n" + LengthReply(kRawPage)},
      {"103 Early Hints first",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n" + LengthReply(kRawPage)},
      {"gzip",
       LengthReply(Compress(kRawPage, testing::kGzipWrapper), "Content-Encoding: gzip\r\n")},
      {"deflate",
       LengthReply(Compress(kRawPage, testing::kZlibWrapper), "Content-Encoding: deflate\r\n")},
      {"raw deflate",
       LengthReply(Compress(kRawPage, testing::kNoWrapper), "Content-Encoding: deflate\r\n")},
      {"gzip, chunked, with a trailer",
       ChunkedReply(Compress(kRawPage, testing::kGzipWrapper), ";a=b", "X-Sum: 1\r\n",
                    "Content-Encoding: gzip\r\n")},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.reply);
    const ChildResult result = RunOhmlet(server.host());
    EXPECT_EQ(result.stdout_bytes, kRawReport) << c.what;
    EXPECT_EQ(result.stderr_bytes, "") << c.what;
    EXPECT_EQ(result.exit_code, 0) << c.what;
  }
}

TEST(OhmletFetch, WritesTheReportForHeadsThatEmbeddedServersSend) {
  using testing::WithBareLf;
  // The page is the same in each row and only the head varies: a status line that stops right
  // after the code, line ends without a carriage return, and an interim reply in that same form.
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"no reason phrase", LengthReply(kRawPage, "", "HTTP/1.1 200")},
      {"no reason phrase, bare LF", WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 200"))},
      {"100 Continue, then bare LF and chunks",
       "HTTP/1.1 100\n\n" + WithBareLf(ChunkedReply(kRawPage, "", ""))},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.reply);
    const ChildResult result = RunOhmlet(server.host());
    EXPECT_EQ(result.stdout_bytes, kRawReport) << c.what;
    EXPECT_EQ(result.stderr_bytes, "") << c.what;
    EXPECT_EQ(result.exit_code, 0) << c.what;
  }
  // A near miss still ends the run without a report.
  ScriptedServer near_miss(WithBareLf(LengthReply(kRawPage, "", "HTTP/1.1 20")));
  ExpectSilentEndBeforeAnyTimeOut(RunOhmlet(near_miss.host()), "a two-digit code");
}

TEST(OhmletFetch, EndsSilentlyOnRepliesItCannotRead) {
  using testing::Compress;
  // Serves once as a field's value and once as its name, so that neither part of a trailer line
  // can grow without a bound.
  const std::string huge(70'000, 'a');
  const std::string gzip = Compress(kRawPage, testing::kGzipWrapper);
  // 256 MiB of blanks in a quarter of a megabyte.
  const std::string bomb = Compress(std::string(1 << 20, ' '), testing::kGzipWrapper, 256);
  // The bomb decodes to 256 MiB, four times what a body may hold, though its compressed bytes are
  // far below that, so the decoded size must be bounded as well. In the transfer coding row the
  // gzip data is valid, so the coding itself is what gets refused. A 101 ends the run although a
  // whole 200 follows it, unlike the 100 and 103 above.
  struct Case {
    const char* what;
    std::string reply;
  } cases[] = {
      {"a trailer field value of 70,000 bytes",
       ChunkedReply(kRawPage, "", "X-T: " + huge + "\r\n")},
      {"a trailer field name of 70,000 bytes", ChunkedReply(kRawPage, "", huge + ": 1\r\n")},
      {"a gzip bomb", LengthReply(bomb, "Content-Encoding: gzip\r\n")},
      {"an unknown content coding", LengthReply(kRawPage, "Content-Encoding: br\r\n")},
      {"a transfer coding other than chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzip},
      {"gzip that does not decode", LengthReply(kRawPage, "Content-Encoding: gzip\r\n")},
      {"101 Switching Protocols",
       "HTTP/1.1 101 Switching Protocols\r\n\r\n" + LengthReply(kRawPage)},
  };
  for (const Case& c : cases) {
    ScriptedServer server(c.reply);
    ExpectSilentEndBeforeAnyTimeOut(RunOhmlet(server.host()), c.what);
  }
  // Metadata without end is cut off at its bound, long before any time-out;
  // bench/peak_memory_bench.cpp shows the memory such a run takes.
  for (const testing::EndlessReply& endless : testing::EndlessChunkMetadata()) {
    // The server sends the start and then the repeated piece without end, so the run can finish
    // this early only if the program itself stops reading.
    ScriptedServer server(endless.start, endless.repeat);
    ExpectSilentEndBeforeAnyTimeOut(RunOhmlet(server.host()), endless.what);
  }
}

// The time-out cases, one test each so that ctest -j overlaps them. The
// bounds are wide: they tell a time-out from a hang or an early give-up.
TEST(OhmletFetchTimeOut, ServerThatNeverAnswers) {
  SimServer server({"--stall"});
  const ChildResult result = RunOhmlet(server.host());
  ExpectSilentEnd(result, "stall");
  // A run shorter than this gave up before its wait of about two seconds had passed.
  EXPECT_GE(result.elapsed, 1900ms);
  EXPECT_LT(result.elapsed, 6000ms);
}

TEST(OhmletFetchTimeOut, ServerThatStopsAfterTheHeaders) {
  SimServer server({"--stall-after-headers"});
  const ChildResult result = RunOhmlet(server.host());
  ExpectSilentEnd(result, "stall after headers");
  // One wait for the body, not the whole exchange's bound.
  EXPECT_GE(result.elapsed, 1900ms);
  // Tighter than the limit for a server that never answers, so that a run held until the bound on
  // the whole exchange, 7500 ms or more, cannot pass.
  EXPECT_LT(result.elapsed, 3000ms);
}

TEST(OhmletFetchTimeOut, ServerThatTricklesEndsAtTheExchangeBound) {
  // The pauses are shorter than the two seconds of silence that end a run, so the wait for data
  // starts afresh with each piece. What ends this run is the bound on the whole exchange.
  SimServer server({"--trickle", "1000"});
  const ChildResult result = RunOhmlet(server.host());
  ExpectSilentEnd(result, "trickle");
  EXPECT_GE(result.elapsed, 7500ms);
  EXPECT_LT(result.elapsed, 14000ms);
}

TEST(OhmletFetchTimeOut, ReplyThatTricklesFasterThanTheTimeOutArrives) {
  // Over two seconds in all, but never two seconds silent.
  const TempFile page("page", kPageWithoutFields);
  SimServer server({"--trickle", "25", "--page", page.path()});
  const ChildResult result = RunOhmlet(server.host());
  EXPECT_EQ(result.stdout_bytes, "0\r\n0\r\na while\r\nMATE3\r\n");
  // Proves that the reply really outlasted two seconds. Together with the full report it shows
  // that the time-out measures silence, not the length of the exchange.
  EXPECT_GT(result.elapsed, 2000ms);
}

}  // namespace
}  // namespace ohmlet
