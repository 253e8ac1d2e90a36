// ohmlet-exporter's bounds as a whole, run as a process against the
// simulator: idle and slow clients beyond its descriptors, a connection that
// finds every place at work, pages as large as its limits, allocations that
// fail, a full scrape count, and the request texts and time-outs at the edges
// of what it takes.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/exporter/exporter_child.h"
#include "tests/support/raw_http.h"
#include "tests/support/sanitizer.h"
#include "tests/support/sim_server.h"
#include "tests/support/temp_file.h"

namespace ohmlet {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using std::chrono::milliseconds;
using testing::Exporter;
using testing::Has;
using testing::ReplyBody;
using testing::SimServer;
using testing::StatusLine;
using testing::TempFile;

// The line of a counter or gauge in the exporter's own metrics, such as
// "ohmlet_exporter_scrapes_in_flight 0".
std::string Own(const Exporter& exporter) { return ReplyBody(exporter.Get("/metrics")); }

// The value of a sample without labels in an exposition text; -1 when the
// text has none.
long Value(const std::string& text, const std::string& name) {
  const std::size_t at = text.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stol(text.substr(at + name.size() + 2));
}

// Asks the exporter's own metrics until they hold `line`, for a state the
// exporter reaches on its own; false when it does not within 10 s.
bool AwaitOwn(const Exporter& exporter, const std::string& line) {
  for (int i = 0; i < 1000; ++i) {
    if (Has(Own(exporter), line)) return true;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return false;
}

// Whether the server has closed the socket: a read sees the end at once.
bool ClosedByServer(tcp::socket& socket) {
  char byte;
  boost::system::error_code ec;
  socket.non_blocking(false);
  socket.read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

bool StillOpen(tcp::socket& socket) {
  char byte;
  boost::system::error_code ec;
  socket.non_blocking(true);
  socket.read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::would_block;
}

// A status page of just under `bytes`: one port with one numeric field, then
// `filler` over and over, as the port's fields (`keys`) or inside a list.
std::string PageOf(std::size_t bytes, const std::string& filler, bool keys) {
  std::string page =
      "{\"devstatus\":{\"Sys_Batt_V\":52.1,\"ports\":[{\"Dev\":\"CC\",\"Batt_V\":52.1,";
  page += keys ? "" : "\"Log\":[";
  for (std::size_t i = 0; page.size() + 32 < bytes; ++i) {
    page += keys ? "\"k" + std::to_string(i) + "\":" + filler + "," : filler + ",";
  }
  page += keys ? "\"z\":2}]}}" : "1]}]}}";
  return page;
}

TEST(OhmletExporterLimits, MoreIdleConnectionsThanDescriptorsStillLeaveAScrapeItsPlace) {
  SimServer sim;
  // 64 descriptors: 24 connections, 12 of one address.
  Exporter exporter({}, "ulimit -n 64");
  asio::io_context context;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(exporter.Connect(context, "127.0.0." + std::to_string(2 + i % 4)));
  }
  const std::string reply = exporter.Scrape(sim.host());
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 1\n")) << reply;
  // The oldest waited longest and made room; the newest still waits.
  EXPECT_TRUE(ClosedByServer(idle.front()));
  EXPECT_TRUE(StillOpen(idle.back()));
  const std::string own = Own(exporter);
  EXPECT_FALSE(Has(own, "ohmlet_exporter_connections_evicted_total 0\n")) << own;
  EXPECT_TRUE(Has(own, "ohmlet_exporter_scrape_failures_total{cause=\"busy\"} 0\n")) << own;
}

TEST(OhmletExporterLimits, SlowAndIdleClientsFillingTheTableLockNoScrapeOut) {
  SimServer sim;
  Exporter exporter({}, "ulimit -n 64");
  asio::io_context context;
  std::vector<tcp::socket> clients;
  for (int i = 0; i < 12; ++i) {
    // Connected and silent, a head begun and never ended, and kept alive
    // after an answer and then silent: each from an address of its own kind.
    clients.push_back(exporter.Connect(context, "127.0.0.2"));
    clients.push_back(exporter.Connect(context, "127.0.0.3"));
    asio::write(clients.back(), asio::buffer(std::string("GET /metrics HTTP/1.1\r\nX-Slow: ")));
    clients.push_back(exporter.Connect(context, "127.0.0.4"));
    asio::write(clients.back(), asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
    std::string index;
    asio::read_until(clients.back(), asio::dynamic_buffer(index), "</html>\n");
  }
  for (int round = 0; round < 3; ++round) {
    const std::string reply = exporter.Scrape(sim.host());
    EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 1\n")) << reply;
    const std::string own = exporter.Get("/metrics");
    EXPECT_EQ(StatusLine(own), "HTTP/1.1 200 OK");
    // The table holds 24 at most, 4 of them kept from the waiting.
    const long open = Value(ReplyBody(own), "ohmlet_exporter_connections");
    EXPECT_GE(open, 12) << own;
    EXPECT_LE(open, 24) << own;
  }
}

TEST(OhmletExporterLimits, TurnsAwayAConnectionThatFindsEveryPlaceAtWorkWithAWholeReply) {
  // Under 48 descriptors, with 8 scrapes, the table holds 8 connections and
  // 4 of one client address. Four scrapes of a controller that never answers
  // keep four of one address at work; a fifth of that address finds no
  // waiting connection to close in its place, and is answered at once and
  // closed.
  SimServer stalled({"--stall"});
  Exporter exporter({"--max-scrapes", "8"}, "ulimit -n 48");
  namespace asio = boost::asio;
  asio::io_context context;
  const std::string ask =
      "GET /metrics?target=" + stalled.host() + " HTTP/1.1\r\nConnection: close\r\n\r\n";
  std::vector<asio::ip::tcp::socket> working;
  for (int i = 0; i < 4; ++i) {
    working.push_back(exporter.Connect(context, "127.0.0.2"));
    asio::write(working.back(), asio::buffer(ask));
  }
  for (int i = 0;
       i < 500 && !Has(exporter.Get("/metrics"), "\nohmlet_exporter_scrapes_in_flight 4\n"); ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  asio::ip::tcp::socket fifth = exporter.Connect(context, "127.0.0.2");
  asio::write(fifth, asio::buffer(std::string("GET / HTTP/1.1\r\n\r\n")));
  std::string turned_away;
  boost::system::error_code ec;
  asio::read(fifth, asio::dynamic_buffer(turned_away), ec);
  EXPECT_EQ(turned_away,
            "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
            "Content-Length: 23\r\nConnection: close\r\n\r\ntoo many connections.\r\n");
  for (asio::ip::tcp::socket& socket : working) {
    std::string reply;
    asio::read(socket, asio::dynamic_buffer(reply), ec);
    EXPECT_EQ(ec, asio::error::eof);
    EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 0\n")) << reply;
  }
  const std::string own = ReplyBody(exporter.Get("/metrics"));
  EXPECT_TRUE(Has(own, "\nohmlet_exporter_connections 1\n")) << own;
  EXPECT_TRUE(Has(own, "\nohmlet_exporter_scrapes_in_flight 0\n")) << own;
  EXPECT_TRUE(Has(own, "ohmlet_exporter_scrape_failures_total{cause=\"busy\"} 1\n")) << own;
}

TEST(OhmletExporterLimits, DenseAndManyKeyPagesStayWithinTheMemoryBudget) {
  const TempFile dense("dense", PageOf(std::size_t{1} << 20, "1", false));
  const TempFile keys("keys", PageOf(std::size_t{1} << 20, "1", true));
  const TempFile some_keys("some_keys", PageOf(std::size_t{200} << 10, "1", true));
  SimServer dense_sim({"--page", dense.path()});
  SimServer keys_sim({"--page", keys.path()});
  SimServer some_keys_sim({"--page", some_keys.path()});
  // Room for one 1 MiB page's reading at a time.
  Exporter exporter({"--max-memory", "40M"});
  const struct {
    const SimServer& sim;
    const char* body;  // what a scrape that was let in answers
  } cases[] = {
      {dense_sim, "ohmlet_port_batt_v{port=\"1\",dev=\"CC\",field=\"Batt_V\"} 52.1\n"},
      // More samples than --max-samples: ohmlet_up 0, no partial answer.
      {keys_sim, "\nohmlet_up 0\n"},
      {some_keys_sim, "ohmlet_port_k17000{port=\"1\",dev=\"CC\",field=\"k17000\"} 1\n"},
  };
  // One at a time, each is read whole.
  for (const auto& c : cases) {
    const std::string reply = exporter.Scrape(c.sim.host());
    EXPECT_TRUE(Has(reply, c.body)) << reply.substr(0, 1200);
  }
  // Four of each at once: a scrape that finds too little room is busy.
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 4; ++i) {
    for (const auto& c : cases) {
      replies.push_back(
          std::async(std::launch::async, [&] { return exporter.Scrape(c.sim.host()); }));
    }
  }
  for (std::size_t i = 0; i < replies.size(); ++i) {
    const std::string reply = replies[i].get();
    if (StatusLine(reply) == "HTTP/1.1 503 Service Unavailable") {
      EXPECT_EQ(ReplyBody(reply), "too little memory for this scrape now\n");
    } else {
      EXPECT_TRUE(Has(reply, cases[i % 3].body)) << i << " " << reply.substr(0, 1200);
    }
  }
  const std::string own = Own(exporter);
  EXPECT_TRUE(Has(own, "\nohmlet_exporter_memory_bytes 0\n")) << own;
  EXPECT_TRUE(Has(own, "\nohmlet_exporter_scrapes_in_flight 0\n")) << own;
  EXPECT_FALSE(Has(own, "{cause=\"too_many_samples\"} 0\n")) << own;
  // Nothing was read beyond the budget; the process holds little more.
  std::ifstream status("/proc/" + std::to_string(exporter.pid()) + "/status");
  std::string line;
  long peak_kib = 0;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) peak_kib = std::stol(line.substr(6));
  }
  // The sanitizer's shadow memory and an emulator's own count in the peak.
  if (!testing::kAddressSanitizer && !testing::RunsUnderEmulator()) {
    EXPECT_LT(peak_kib, 40 * 1024 + 24 * 1024);
  }
}

TEST(OhmletExporterLimits, AllocationsThatFailEndTheirScrapesAndLeaveNothingBehind) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "an address space limit means nothing here";
  if (!testing::AddressSpaceLimitHolds()) {
    GTEST_SKIP() << "under the emulator the limit binds the emulator's own mappings";
  }
  const TempFile huge("huge", PageOf(std::size_t{32} << 20, "1", false));
  SimServer huge_sim({"--page", huge.path()});
  SimServer healthy;
  Exporter exporter({"--max-page-bytes", "64M", "--max-memory", "1100M"}, "ulimit -v 350000");
  for (int i = 0; i < 4; ++i) {
    const std::string reply = exporter.Scrape(huge_sim.host());
    EXPECT_TRUE(StatusLine(reply) != "HTTP/1.1 200 OK" || Has(ReplyBody(reply), "\nohmlet_up 0\n"))
        << reply.substr(0, 400);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Has(ReplyBody(exporter.Scrape(healthy.host())), "\nohmlet_up 1\n"));
  }
  const std::string own = Own(exporter);
  EXPECT_FALSE(Has(own, "{cause=\"unexpected_error\"} 0\n")) << own;
  EXPECT_TRUE(Has(own, "\nohmlet_exporter_scrapes_in_flight 0\n")) << own;
  EXPECT_TRUE(Has(own, "\nohmlet_exporter_memory_bytes 0\n")) << own;
}

TEST(OhmletExporterLimits, AScrapeBeyondMaxScrapesIsBusyAndTheCountsComeBack) {
  SimServer stalled({"--stall"});
  SimServer healthy;
  Exporter exporter({"--max-scrapes", "2"});
  auto slow = [&] { return exporter.Scrape(stalled.host()); };
  auto first = std::async(std::launch::async, slow);
  auto second = std::async(std::launch::async, slow);
  ASSERT_TRUE(AwaitOwn(exporter, "\nohmlet_exporter_scrapes_in_flight 2\n"));
  const std::string third = exporter.Scrape(healthy.host());
  EXPECT_EQ(StatusLine(third), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(ReplyBody(third), "too many scrapes at once\n");
  EXPECT_TRUE(Has(ReplyBody(first.get()), "\nohmlet_up 0\n"));
  EXPECT_TRUE(Has(ReplyBody(second.get()), "\nohmlet_up 0\n"));
  const std::string own = Own(exporter);
  for (const char* line :
       {"\nohmlet_exporter_scrapes_in_flight 0\n", "\nohmlet_exporter_memory_bytes 0\n",
        "\nohmlet_exporter_connections 1\n", "{cause=\"busy\"} 1\n"}) {
    EXPECT_TRUE(Has(own, line)) << line << "\nin\n" << own;
  }
  EXPECT_TRUE(Has(ReplyBody(exporter.Scrape(healthy.host())), "\nohmlet_up 1\n"));
}

TEST(OhmletExporterLimits, RequestTargetsOfFourToEightKiBAreTooLong) {
  SimServer sim;
  Exporter exporter;
  for (const std::size_t length : {4097u, 6000u, 8000u, 8100u, 8192u}) {
    const std::string reply = exporter.Get("/metrics?target=" + std::string(length - 16, 'a'));
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 414 URI Too Long") << length;
  }
  // The longest that is taken.
  const std::string longest = exporter.Get("/metrics?x=" + std::string(4096 - 11, 'a'));
  EXPECT_EQ(StatusLine(longest), "HTTP/1.1 200 OK");
  EXPECT_EQ(sim.requests(), "");
}

TEST(OhmletExporterLimits, ShortAndEndlessScrapeTimeOutsStillReachTheController) {
  for (const char* timeout : {"0.5", "1e30", "inf"}) {
    SimServer sim;
    Exporter exporter;
    const std::string reply = exporter.Scrape(
        sim.host(), std::string("X-Prometheus-Scrape-Timeout-Seconds: ") + timeout + "\r\n");
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK") << timeout;
    EXPECT_TRUE(Has(sim.requests(), "GET /Dev_status.cgi?Port=0 HTTP/1.1\r\n")) << timeout;
    if (std::string(timeout) != "0.5") {
      EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 1\n")) << timeout << reply;
    }
  }
}

TEST(OhmletExporterLimits, AllowRangesOfAnyPrefixLength) {
  SimServer sim;
  SimServer sim6({}, "::1", true);
  const struct {
    const char* allow;
    bool v6;
    bool allowed;
  } cases[] = {
      {"127.0.0.0/25", false, true}, {"127.0.0.128/25", false, false},
      {"127.0.0.0/31", false, true}, {"127.0.0.2/31", false, false},
      {"127.0.0.1/32", false, true}, {"::/127", true, true},
      {"::2/127", true, false},      {"::1/128", true, true},
  };
  for (const auto& c : cases) {
    if (c.v6 && !sim6.started()) continue;
    Exporter exporter({"--allow", c.allow});
    const std::string reply = exporter.Scrape(c.v6 ? sim6.host() : sim.host());
    if (c.allowed) {
      EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 1\n")) << c.allow << reply;
    } else {
      EXPECT_EQ(StatusLine(reply), "HTTP/1.1 403 Forbidden") << c.allow;
    }
  }
}

}  // namespace
}  // namespace ohmlet
