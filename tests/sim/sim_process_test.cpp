// The simulator as a process: its options, and a server that outlasts its
// clients.
#include <gtest/gtest.h>

#include <future>
#include <regex>
#include <set>
#include <thread>

#include "http/client.h"
#include "ohmlet/version.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using http::HttpFailure;
using http::HttpGet;
using http::HttpGetOptions;
using testing::SimServer;
using testing::TempFile;
using namespace std::chrono_literals;

TEST(OhmletSim, HelpListsEveryOption) {
  const testing::ChildResult result = testing::RunChild({OHMLET_SIM, "--help"});
  EXPECT_EQ(result.exit_code, 0);
  // The list is kept by hand: a new option is checked only once it is added here.
  for (const char* option : {"--port",
                             "--listen",
                             "--clock",
                             "--page",
                             "--content-type",
                             "--status",
                             "--chunked",
                             "--close-delimited",
                             "--log-requests",
                             "--ports",
                             "--dead-every",
                             "--stall",
                             "--stall-after-headers",
                             "--trickle",
                             "--truncate",
                             "--reset",
                             "--garbage",
                             "--flap",
                             "--help",
                             "--version"}) {
    // The blanks on both sides make the match exact, so "--port" is not found in "--ports", nor
    // "--stall" in "--stall-after-headers".
    EXPECT_NE(result.stdout_bytes.find(std::string("  ") + option + " "), std::string::npos)
        << option;
  }
}

TEST(OhmletSim, AnswersVersionAndRefusesAnUnknownOptionInOneLine) {
  const testing::ChildResult version = testing::RunChild({OHMLET_SIM, "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_bytes, "ohmlet-sim " + std::string(kVersion) + "\n");
  // The unknown option ends the run before the simulator listens: nothing
  // on standard output, where the port would be.
  const testing::ChildResult unknown = testing::RunChild({OHMLET_SIM, "--port", "0", "--bogus"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.stdout_bytes, "");
  EXPECT_EQ(unknown.stderr_bytes,
            "ohmlet-sim: unknown option '--bogus' (ohmlet-sim --help lists the options)\n");
  // A bare word is refused too; the port has to come through --port.
  EXPECT_EQ(testing::RunChild({OHMLET_SIM, "8780"}).exit_code, 2);
}

TEST(OhmletSim, RefusesOptionsItDoesNotKnow) {
  // The cases are an unknown name, a missing value, a port one past the highest, a status that is
  // no number, two faults at once, a page that cannot be read, an hour past 23 and a host name
  // where an address is wanted.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--frobnicate"},
                                               {"--port"},
                                               {"--port", "65536"},
                                               {"--status", "abc"},
                                               {"--stall", "--garbage"},
                                               {"--page", "/nonexistent/page"},
                                               {"--clock", "24:00"},
                                               {"--listen", "localhost"}}) {
    std::vector<std::string> argv = {OHMLET_SIM};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ChildOptions options;
    // A simulator that accepted the option would serve on without end. The limit then kills it,
    // exit_code stays -1, and the check for 2 fails.
    options.time_limit = 5000ms;
    const testing::ChildResult result = testing::RunChild(argv, options);
    EXPECT_EQ(result.exit_code, 2) << args[0];
    EXPECT_NE(result.stderr_bytes.find("ohmlet-sim: "), std::string::npos) << args[0];
  }
}

TEST(OhmletSim, AnswersOtherPathsWithNotFound) {
  SimServer server;
  const std::string base = "http://" + server.host();
  EXPECT_EQ(HttpGet(base + "/").reply.status, 404);
  EXPECT_EQ(HttpGet(base + "/Dev_status.cgi?Port=0").reply.status, 200);
  // The Port number in the query does not decide whether the page is found.
  EXPECT_EQ(HttpGet(base + "/Dev_status.cgi?Port=1").reply.status, 200);
}

TEST(OhmletSim, ServesTheLivePageAtTheSetClockOnEveryRequest) {
  // A number on the page: the first "name": NUMBER.
  const auto reading = [](const std::string& page, const std::string& name) {
    std::smatch match;
    // The expectation only records a failure, so the line below still has to cope with an empty
    // match.
    EXPECT_TRUE(std::regex_search(page, match, std::regex("\"" + name + "\": (-?[0-9.]+)")))
        << name;
    // The -1 lets the caller carry on after a miss without reading a group that is not there.
    return match.empty() ? -1.0 : std::stod(match[1].str());
  };
  SimServer server({"--clock", "12:00"});
  const std::string first = HttpGet(server.status_url()).reply.body;
  const std::string second = HttpGet(server.status_url()).reply.body;
  for (const std::string& page : {first, second}) {
    // The remainder by 86400 drops the date and leaves the seconds since midnight, 43200 at 12:00.
    // Both pages must show it, so the clock stands still between requests.
    EXPECT_EQ(static_cast<long long>(reading(page, "Sys_Time")) % 86400, 12 * 3600) << page;
    EXPECT_GT(reading(page, "Out_I"), 20.0) << "midday sun on the charge controller";
  }
  // Comparing doubles exactly is sound here, because equal text on the two pages parses to equal
  // values.
  EXPECT_EQ(reading(first, "SOC"), reading(second, "SOC"));
  EXPECT_EQ(reading(first, "Out_kWh"), reading(second, "Out_kWh"));
}

TEST(OhmletSim, ServesPageFileWithTheGivenContentType) {
  // Declared before the server and so destroyed after it, which keeps the file in place for as
  // long as the simulator runs.
  const TempFile page("page", "{\"devstatus\":{}}");
  SimServer server({"--page", page.path(), "--content-type", "text/plain; charset=latin1"});
  const http::HttpResult result = HttpGet(server.status_url());
  EXPECT_EQ(result.reply.body, "{\"devstatus\":{}}");
  EXPECT_EQ(result.reply.content_type, "text/plain; charset=latin1");
}

TEST(OhmletSim, OutlastsClientsThatLeaveMidReply) {
  const TempFile page("page", "{}");
  SimServer server({"--trickle", "2", "--page", page.path()});
  HttpGetOptions impatient;
  // Shorter than the slowed reply takes, so the client leaves while the simulator is still
  // sending.
  impatient.timeouts.exchange = 40ms;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(HttpGet(server.status_url(), impatient).failure, HttpFailure::kExchangeTimedOut);
  }
  // The same process must answer a client with the usual time limits. Writing to a connection the
  // peer has closed can raise SIGPIPE, which by default would have ended it.
  const http::HttpResult result = HttpGet(server.status_url());
  EXPECT_EQ(result.failure, HttpFailure::kNone);
  EXPECT_EQ(result.reply.body, "{}");
}

TEST(OhmletSim, FlapsBetweenGoodAndFaultyReplies) {
  const TempFile page("page", "{}");
  struct Reply {
    HttpFailure failure;
    // Compared only when failure is kNone; the 0 in the other entries just fills the place.
    int status;
  };
  const Reply good = {HttpFailure::kNone, 200};
  {
    // Without a fault named, the faulty replies take turns.
    SimServer server({"--flap", "--page", page.path()});
    // Odd requests are good. The even ones go through 503, garbage and two kinds of broken
    // connection, and the tenth is 503 again, which shows that the turn starts over after four
    // faults.
    const Reply expected[] = {
        good, {HttpFailure::kNone, 503},           good, {HttpFailure::kNotHttp, 0},
        good, {HttpFailure::kConnectionBroken, 0}, good, {HttpFailure::kConnectionBroken, 0},
        good, {HttpFailure::kNone, 503},
    };
    int number = 0;
    for (const Reply& reply : expected) {
      const http::HttpResult result = HttpGet(server.status_url());
      ++number;
      EXPECT_EQ(result.failure, reply.failure) << "request " << number;
      if (reply.failure == HttpFailure::kNone) {
        EXPECT_EQ(result.reply.status, reply.status) << "request " << number;
      }
      if (reply.status == 200) {
        EXPECT_EQ(result.reply.body, "{}") << "request " << number;
      }
    }
  }
  {
    // With a status named there is no taking turns: each even request gets the 404.
    SimServer server({"--flap", "--status", "404"});
    for (int number = 1; number <= 4; ++number) {
      EXPECT_EQ(HttpGet(server.status_url()).reply.status, number % 2 == 1 ? 200 : 404);
    }
  }
}

TEST(OhmletSim, ServesManyConnectionsInSequence) {
  SimServer server;
  for (int i = 0; i < 50; ++i) {
    const http::HttpResult result = HttpGet(server.status_url());
    // Ends the test at the first failure, since the count below means nothing unless all 50
    // requests were made.
    ASSERT_EQ(result.failure, HttpFailure::kNone) << "request " << i;
    EXPECT_EQ(result.reply.status, 200);
  }
  const std::string requests = server.requests();
  std::size_t count = 0;
  for (std::size_t at = requests.find("GET "); at != std::string::npos;
       at = requests.find("GET ", at + 1)) {
    ++count;
  }
  // An exact count: a request that was sent twice or left out of the log would show here.
  EXPECT_EQ(count, 50u);
}

TEST(OhmletSim, ServesAFleetOfPortsWhileItsDeadOnesHoldTheirRequests) {
  const TempFile log("requests", "");
  // Port 0 lets the system choose free ports, so the test has to learn them from the lines the
  // simulator prints, one for each port.
  testing::BackgroundChild sim({OHMLET_SIM, "--port", "0", "--ports", "6", "--dead-every", "3",
                                "--log-requests", log.path()});
  std::vector<std::string> ports;
  for (int i = 0; i < 6; ++i) {
    const std::optional<std::string> line = sim.ReadLine(10s);
    ASSERT_TRUE(line && std::regex_match(*line, std::regex("[1-9][0-9]*"))) << "port " << i + 1;
    ports.push_back(*line);
  }
  EXPECT_EQ(std::set<std::string>(ports.begin(), ports.end()).size(), 6u);
  const auto url = [&](int number) {
    return "http://127.0.0.1:" + ports[number - 1] + "/Dev_status.cgi?Port=0";
  };
  // The 3rd and 6th ports are dead: each takes its request and holds it...
  HttpGetOptions patient;
  // Long enough that the clients on the dead ports are still waiting when the simulator is stopped
  // at the end. It also bounds the wait if an assertion leaves early, because the futures are
  // destroyed before sim and block until their requests finish.
  patient.timeouts.receive = 20s;
  patient.timeouts.exchange = 20s;
  std::vector<std::future<http::HttpResult>> dead;
  for (const int number : {3, 6}) {
    // The number is captured by value because the loop variable is gone before the thread may read
    // it; url and patient outlive the futures.
    dead.push_back(
        std::async(std::launch::async, [&, number] { return HttpGet(url(number), patient); }));
  }
  // Counts the blank lines that end request heads, so a head that is only partly written to the
  // log is not counted yet.
  const auto heads = [&] {
    const std::string requests = testing::ReadFile(log.path());
    std::size_t count = 0;
    for (std::size_t at = requests.find("\r\n\r\n"); at != std::string::npos;
         at = requests.find("\r\n\r\n", at + 1)) {
      ++count;
    }
    return count;
  };
  // Waits at most about 10 seconds for both heads. This has to come before the live ports are
  // asked, as their requests go into the same log and would spoil the count of 2.
  for (int wait = 0; wait < 1000 && heads() < 2; ++wait) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(heads(), 2u);
  // ...while the others answer, each more than once.
  HttpGetOptions impatient;
  // Well below the 20 seconds of the held requests, so a live port that waited for a dead one
  // would fail here.
  impatient.timeouts.receive = 5s;
  for (int round = 0; round < 2; ++round) {
    for (const int number : {1, 2, 4, 5}) {
      const http::HttpResult result = HttpGet(url(number), impatient);
      EXPECT_EQ(result.failure, HttpFailure::kNone) << "port " << number;
      EXPECT_EQ(result.reply.status, 200) << "port " << number;
      EXPECT_NE(result.reply.body.find("\"devstatus\""), std::string::npos) << "port " << number;
    }
  }
  // Has to come before get(): killing the simulator breaks the held connections, while otherwise
  // the clients would wait for their own time limit and report another failure.
  sim.Stop();
  for (auto& result : dead) EXPECT_EQ(result.get().failure, HttpFailure::kConnectionBroken);
}

}  // namespace
}  // namespace ohmlet
