// ohmlet-exporter run as a process against the simulator: the exposition
// text Prometheus reads, the targets it refuses without a connection, the
// Host headers it serves, scrapes that run side by side, and the requests it
// will not take.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ohmlet/version.h"
#include "tests/exporter/exporter_child.h"
#include "tests/support/child_process.h"
#include "tests/support/raw_http.h"
#include "tests/support/sim_server.h"

namespace ohmlet {
namespace {

using std::chrono::milliseconds;
using testing::ChildResult;
using testing::Exporter;
using testing::Has;
using testing::RawExchange;
using testing::ReplyBody;
using testing::RunChild;
using testing::SimServer;
using testing::StatusLine;
using testing::TempFile;

// promtool's verdict on an exposition text: its exit status and what it said.
ChildResult Promtool(const std::string& exposition) {
  // The text reaches promtool through a file and a shell redirect, since `check metrics` reads
  // standard input. The file has to outlive the call, so `text` is a named local. Both paths go
  // into the shell command unquoted, so neither may hold a space or a character special to the
  // shell.
  const TempFile text("exposition", exposition);
  return RunChild(
      {"/bin/sh", "-c", std::string(OHMLET_PROMTOOL) + " check metrics <" + text.path()});
}

// One scrape is checked from three sides: the samples in the body, promtool's reading of that same
// body, and the request the simulator received for it.
TEST(OhmletExporter, AnswersTheRealisticPageWithEveryNumericFieldOfEveryPort) {
  SimServer sim({"--page", OHMLET_PAGES "/realistic.json"});
  Exporter exporter;
  const std::string reply = exporter.Scrape(sim.host());
  EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Has(reply, "\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"));
  const std::string body = ReplyBody(reply);
  // Each expected text ends in a newline, so a value is matched to its last digit: "18\n" does not
  // accept 18.5. The Batt_V entry is a single string on purpose, since it also requires the TYPE
  // line and the three ports' samples to follow one another with nothing between them.
  for (const char* line : {
           "ohmlet_up 1\n",
           "ohmlet_http_status_code 200\n",
           "ohmlet_page_problems 0\n",
           "# TYPE ohmlet_port_batt_v gauge\n"
           "ohmlet_port_batt_v{port=\"1\",dev=\"INV\",field=\"Batt_V\"} 53.7\n"
           "ohmlet_port_batt_v{port=\"2\",dev=\"CC\",field=\"Batt_V\"} 53.6\n"
           "ohmlet_port_batt_v{port=\"3\",dev=\"BMON\",field=\"Batt_V\"} 53.68\n",
           "ohmlet_port_buy_i{port=\"1\",dev=\"INV\",field=\"Buy_I\"} 18\n",
           "ohmlet_port_shunt_b_i{port=\"3\",dev=\"BMON\",field=\"Shunt_B_I\"} -20.3\n",
           "ohmlet_devstatus_sys_batt_v{field=\"Sys_Batt_V\"} 53.7\n",
           "ohmlet_devstatus_sys_time{field=\"Sys_Time\"} 1797947853\n",
       }) {
    EXPECT_TRUE(Has(body, line)) << line << "\nin\n" << body;
  }
  // Text fields are left out.
  EXPECT_FALSE(Has(body, "ac_mode")) << body;
  // The search is for the lower-case form that metric names take; the field label keeps the page's
  // own letter case.
  EXPECT_FALSE(Has(body, "gateway_type")) << body;
  // The duration differs from run to run, so only the name and the space before its value are
  // checked.
  EXPECT_TRUE(Has(body, "ohmlet_scrape_duration_seconds ")) << body;

  // promtool reads it all. Its style checks flag only names that the page's
  // own field names make ("Shunt_B_I" reads to it as a unit, bytes); the
  // exporter's own names pass them.
  const ChildResult check = Promtool(body);
  // promtool exits with 3 when the text parses but its style checks complain, and with 1 when it
  // cannot be parsed. Status 3 is let through here, and the loop below then decides whether every
  // complaint is an expected one.
  EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3) << check.stderr_bytes;
  std::string complaints = check.stdout_bytes + check.stderr_bytes;
  // Walks the output line by line. For "ab\ncd" the first pass takes "ab" and moves to 3; the
  // second finds no newline, and `substr` cuts the oversized count down to the rest, "cd". With no
  // output the body never runs, which is the case for exit status 0 without remarks. A blank line
  // would fail the check.
  for (std::size_t at = 0; at < complaints.size();) {
    const std::size_t end = complaints.find('\n', at);
    const std::string complaint = complaints.substr(at, end - at);
    EXPECT_TRUE(complaint.starts_with("ohmlet_port_shunt_") &&
                Has(complaint, "should not contain abbreviated units"))
        << complaint;
    // The last line may lack a newline. Adding 1 to `npos` would wrap to 0 and start the walk
    // again without end, so that case jumps to the end instead.
    at = end == std::string::npos ? complaints.size() : end + 1;
  }
  // The 32 characters run up to and including "HTTP/", which fixes the method, path and query but
  // leaves the protocol version and the headers open.
  EXPECT_EQ(sim.requests().substr(0, 32), "GET /Dev_status.cgi?Port=0 HTTP/");
}

TEST(OhmletExporter, ReadsLenientAndLatin1PagesByOhmletsRules) {
  // A comment, unquoted keys, single quotes, a missing comma; a Boolean.
  const TempFile lenient("lenient",
                         "/* status */ {devstatus: {ports: [{Port: 1 Dev: 'CC', Out_I: 46.6,"
                         " Float: true, Note: \"x\"}], Temp_C: 25}}");
  // Latin-1: "Température" as a field name and "Régulateur" as the device.
  const TempFile latin1("latin1",
                        "{\"devstatus\":{\"ports\":[{\"Dev\":\"R\xE9gulateur\","
                        "\"Temp\xE9rature\":21.5}]}}");
  // The page files are declared before the simulators that are given their paths, so they are
  // removed only after the simulators are gone.
  SimServer lenient_sim({"--page", lenient.path()});
  // The charset parameter gives the page's encoding: a lone E9 byte followed by an ASCII letter is
  // not valid UTF-8, so these bytes read as "é" only under ISO-8859-1.
  SimServer latin1_sim(
      {"--page", latin1.path(), "--content-type", "application/json; charset=ISO-8859-1"});
  Exporter exporter;

  const std::string lenient_body = ReplyBody(exporter.Scrape(lenient_sim.host()));
  // The missing comma after `Port: 1` must cost neither field: the port number and the device both
  // show up as labels. The Boolean is exported as 1.
  for (const char* line : {
           "ohmlet_up 1\n",
           "ohmlet_port_out_i{port=\"1\",dev=\"CC\",field=\"Out_I\"} 46.6\n",
           "ohmlet_port_float{port=\"1\",dev=\"CC\",field=\"Float\"} 1\n",
           "ohmlet_devstatus_temp_c{field=\"Temp_C\"} 25\n",
       }) {
    EXPECT_TRUE(Has(lenient_body, line)) << line << "\nin\n" << lenient_body;
  }
  EXPECT_EQ(Promtool(lenient_body).exit_code, 0) << lenient_body;

  const std::string latin1_body = ReplyBody(exporter.Scrape(latin1_sim.host()));
  // The E9 byte comes out as the UTF-8 pair C3 A9 in both labels, while the metric name gets one
  // underscore for the whole character. The page gives no Port, and the sample is still expected
  // under port="1". When changing these words, mind that a \x escape takes in every hex digit that
  // follows it; here "g" and "r" end it.
  EXPECT_TRUE(Has(latin1_body,
                  "ohmlet_port_temp_rature{port=\"1\",dev=\"R\xC3\xA9gulateur\","
                  "field=\"Temp\xC3\xA9rature\"} 21.5\n"))
      << latin1_body;
  EXPECT_EQ(Promtool(latin1_body).exit_code, 0) << latin1_body;
}

TEST(OhmletExporter, AFailedTargetIsAnAnswerWithUpZero) {
  // Starting a simulator and stopping it again yields an address on which nothing listens, so the
  // connection is refused at once. The address is read while the simulator still runs.
  SimServer gone;
  const std::string refused = gone.host();
  gone.Stop();
  SimServer not_found({"--status", "404"});
  const TempFile html("html", "<html><body>login</body></html>");
  SimServer not_a_page({"--page", html.path(), "--content-type", "text/html"});
  Exporter exporter;
  // The status code is the target's, with 0 where no HTTP reply came at all. The third case pairs
  // 200 with `ohmlet_up 0`: a good status is not enough, the body must also be a status page.
  const struct {
    std::string target;
    const char* status_code;
  } cases[] = {{refused, "0"}, {not_found.host(), "404"}, {not_a_page.host(), "200"}};
  for (const auto& c : cases) {
    const std::string reply = exporter.Scrape(c.target);
    // This 200 is the exporter's own. A target's failure is reported in the samples, so Prometheus
    // stores `ohmlet_up 0` rather than losing the scrape.
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK") << c.target;
    const std::string body = ReplyBody(reply);
    // The leading newline ties the match to the start of a line, so HELP or TYPE text that
    // mentions the name cannot satisfy it.
    EXPECT_TRUE(Has(body, "\nohmlet_up 0\n")) << body;
    EXPECT_TRUE(Has(body, std::string("\nohmlet_http_status_code ") + c.status_code + "\n"))
        << body;
    EXPECT_EQ(Promtool(body).exit_code, 0) << body;
  }
  // The exporter's own counters name each cause.
  const std::string own = ReplyBody(exporter.Get("/metrics"));
  // The totals follow from the loop above: three scrapes, one for each cause. The request for the
  // exporter's own metrics names no target and is not counted as a scrape. A case added to the
  // table changes these numbers.
  for (const char* line : {
           "ohmlet_exporter_scrapes_total 3\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"connect_failed\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"status_not_200\"} 1\n",
           "ohmlet_exporter_scrape_failures_total{cause=\"not_a_status_page\"} 1\n",
           "ohmlet_exporter_requests_total{handler=\"scrape\"} 3\n",
       }) {
    EXPECT_TRUE(Has(own, line)) << line << "\nin\n" << own;
  }
  EXPECT_EQ(Promtool(own).exit_code, 0) << own;
}

TEST(OhmletExporter, RefusesTargetsOutsideTheAllowListWithoutAConnection) {
  SimServer sim;
  // None of the three entries covers the simulator: the range is another network, the name is not
  // "localhost", and ::1 is the IPv6 loopback address, not 127.0.0.1.
  Exporter narrow({"--allow", "10.0.0.0/8", "--allow", "controller.example", "--allow", "::1"});
  Exporter wide({"--allow", "127.0.0.0/8"});
  Exporter by_name({"--allow", "LocalHost"});
  EXPECT_EQ(StatusLine(narrow.Scrape(sim.host())), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(StatusLine(narrow.Scrape("localhost:" + sim.port())), "HTTP/1.1 403 Forbidden");
  // This has to stand before the scrapes that follow, because those are admitted and do reach the
  // simulator.
  EXPECT_EQ(sim.requests(), "");
  EXPECT_TRUE(Has(ReplyBody(wide.Scrape(sim.host())), "\nohmlet_up 1\n"));
  // A name is matched as a name, letter case aside, and never by a range.
  EXPECT_TRUE(Has(ReplyBody(by_name.Scrape("localhost:" + sim.port())), "\nohmlet_up 1\n"));
  EXPECT_EQ(StatusLine(wide.Scrape("localhost:" + sim.port())), "HTTP/1.1 403 Forbidden");
}

TEST(OhmletExporter, JudgesMappedAddressesAsIpv4AndAdmitsTheEntrysPortsAlone) {
  SimServer sim;
  const long port = std::stol(sim.port());
  const std::string p = sim.port();
  // The neighbouring ports test the edges of an entry. With the simulator on 40000, an entry for
  // 40001 or for 40001-40009 must refuse it, and one for 39999-40001 must admit it.
  const std::string below = std::to_string(port - 1);
  const std::string above = std::to_string(port + 1);
  // An IPv6 address needs the brackets so that its own colons are not taken for the one before the
  // port.
  const std::string mapped = "[::ffff:127.0.0.1]:" + p;
  // `::/0` takes in no IPv4 address, not even one written in mapped form, although its bits lie
  // inside that range. Where the entry has a port, the address or name fits and the port alone
  // causes the refusal. The last three are 400 and not 403, because brackets may hold only an IPv6
  // address. That holds with no list, and also with a list that would admit 127.0.0.1.
  const struct {
    std::string allow;  // empty for no --allow
    std::string target;
    const char* status;
  } refused[] = {
      {"::/0", mapped, "403 Forbidden"},
      {"::/0", "127.0.0.1:" + p, "403 Forbidden"},
      {"::ffff:127.0.0.2", mapped, "403 Forbidden"},
      {"127.0.0.2", mapped, "403 Forbidden"},
      {"[::1]:" + p, "127.0.0.1:" + p, "403 Forbidden"},
      {"127.0.0.1:" + above, "127.0.0.1:" + p, "403 Forbidden"},
      {"127.0.0.1:" + above, "[::ffff:127.0.0.1]:" + p, "403 Forbidden"},
      {"127.0.0.0/8:" + above + "-" + std::to_string(port + 9), "127.0.0.1:" + p, "403 Forbidden"},
      {"localhost:" + p, "localhost:" + above, "403 Forbidden"},
      {"localhost:" + p, "localhost", "403 Forbidden"},  // port 80
      {"", "[127.0.0.1]:" + p, "400 Bad Request"},
      {"127.0.0.0/8", "[127.0.0.1]:" + p, "400 Bad Request"},
      {"", "[localhost]:" + p, "400 Bad Request"},
  };
  for (const auto& c : refused) {
    // The list is given on the command line, so each case needs an exporter of its own. An empty
    // `allow` leaves the option out altogether, which differs from passing it an empty value.
    Exporter exporter(c.allow.empty() ? std::vector<std::string>{}
                                      : std::vector<std::string>{"--allow", c.allow});
    EXPECT_EQ(StatusLine(exporter.Scrape(c.target)), std::string("HTTP/1.1 ") + c.status)
        << c.allow << " " << c.target;
  }
  // One check covers all the refused cases, and it must come before the admitted ones fill the
  // simulator's log.
  EXPECT_EQ(sim.requests(), "");

  const struct {
    std::string allow;
    std::string target;
  } admitted[] = {
      {"::ffff:0:0/96", "127.0.0.1:" + p},
      {"::ffff:127.0.0.0/104", "127.0.0.1:" + p},
      {"127.0.0.1:" + p, "127.0.0.1:" + p},
      {"127.0.0.0/8:" + below + "-" + above, "127.0.0.1:" + p},
      {"LocalHost:" + p, "LOCALHOST:" + p},
      {"127.0.0.1", "127.0.0.1:" + p},
  };
  for (const auto& c : admitted) {
    Exporter exporter({"--allow", c.allow});
    EXPECT_TRUE(Has(ReplyBody(exporter.Scrape(c.target)), "\nohmlet_up 1\n"))
        << c.allow << " " << c.target;
  }
  // The mapped form passes where its IPv4 address does, and reaches it
  // through an IPv6 socket, where the machine has IPv6.
  const SimServer v6({}, "::1", /*may_fail=*/true);
  for (const std::string& allow :
       std::vector<std::string>{"127.0.0.1", "::ffff:0:0/96", "127.0.0.0/8:" + p}) {
    Exporter exporter({"--allow", allow});
    const std::string reply = exporter.Scrape(mapped);
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 200 OK") << allow;
    // `v6` is never scraped; whether it could start on ::1 tells if this machine has IPv6. Without
    // IPv6 the connection may fail, so only the 200 above is required, which shows that the list
    // let the target through.
    if (v6.started()) {
      EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 1\n")) << allow << "\n" << reply;
    }
  }
}

TEST(OhmletExporter, ServesOnlyTheHostsItKnowsAsItsOwn) {
  SimServer sim;
  Exporter loopback;
  Exporter named({"--web.host", "Exporter.Example"});
  // This holds the request line only. Each case adds its own Host line, and `close` ends the head
  // with the blank line, so `close` must come last.
  const std::string scrape = "GET /metrics?target=" + sim.host() + " HTTP/1.1\r\n";
  const std::string close = "Connection: close\r\n\r\n";
  const std::string port = loopback.address().substr(loopback.address().rfind(':'));
  // The port in the Host header is not held against the listener's: it may be absent, or be 443 as
  // it would be behind a proxy. The HTTP/1.0 request needs no Host header, and no Connection
  // header either, since that version closes by default.
  const struct {
    const Exporter* exporter;
    std::string head;
    const char* status;
  } cases[] = {
      {&loopback, scrape + "Host: 127.0.0.1" + port + "\r\n" + close, "200 OK"},
      {&loopback, scrape + "Host: localhost" + port + "\r\n" + close, "200 OK"},
      {&loopback, scrape + "Host: LocalHost\r\n" + close, "200 OK"},
      {&loopback, scrape + "Host: [::1]" + port + "\r\n" + close, "200 OK"},
      {&loopback, "GET /metrics?target=" + sim.host() + " HTTP/1.0\r\n\r\n", "200 OK"},
      {&named, scrape + "Host: exporter.EXAMPLE:443\r\n" + close, "200 OK"},
  };
  for (const auto& c : cases) {
    const std::string reply = c.exporter->Raw(c.head);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 " + std::string(c.status))) << c.head << reply;
    EXPECT_TRUE(Has(ReplyBody(reply), "\nohmlet_up 1\n")) << c.head << reply;
  }
  // The simulator's log grows with each request it receives. Its length after the accepted cases
  // is the mark that the refused ones must not move.
  const std::size_t served = sim.requests().size();
  // A rebound name, an address that is not loopback, and heads that give no
  // one host: refused before anything is fetched, on every path.
  const struct {
    const Exporter* exporter;
    std::string head;
    const char* status;
  } refused[] = {
      {&loopback, scrape + "Host: rebound.example" + port + "\r\n" + close,
       "421 Misdirected Request"},
      {&loopback, scrape + "Host: 10.0.0.5" + port + "\r\n" + close, "421 Misdirected Request"},
      {&loopback, scrape + "Host: exporter.example\r\n" + close, "421 Misdirected Request"},
      {&named, scrape + "Host: rebound.example\r\n" + close, "421 Misdirected Request"},
      {&loopback, "GET / HTTP/1.1\r\nHost: rebound.example\r\n" + close, "421 Misdirected Request"},
      {&loopback, "GET /metrics HTTP/1.1\r\nHost: rebound.example\r\n" + close,
       "421 Misdirected Request"},
      {&loopback, scrape + "Host: localhost\r\nHost: localhost\r\n" + close, "400 Bad Request"},
      {&loopback, scrape + "Host: local host\r\n" + close, "400 Bad Request"},
  };
  // 421 answers a single, well-formed host that this exporter does not serve; `exporter.example`
  // is among them for `loopback`, since only `named` was given that name. 400 answers a head from
  // which no one host can be read, even where two Host lines agree.
  for (const auto& c : refused) {
    EXPECT_EQ(StatusLine(c.exporter->Raw(c.head)), "HTTP/1.1 " + std::string(c.status)) << c.head;
  }
  EXPECT_EQ(sim.requests().size(), served);
}

TEST(OhmletExporter, WarnsAtStartOfAListenerOnTheNetworkThatAnyoneMayUse) {
  SimServer sim;
  // On the network with --web.host: its names and addresses are served.
  Exporter network({"--listen", "0.0.0.0:0", "--web.host", "exporter.example"});
  const std::string scrape = "GET /metrics?target=" + sim.host() + " HTTP/1.1\r\n";
  EXPECT_TRUE(Has(network.Raw(scrape + "Host: exporter.example\r\nConnection: close\r\n\r\n"),
                  "\nohmlet_up 1\n"));
  // A numeric Host is served here without being listed, while an exporter on loopback answers 421
  // to 10.0.0.5. DNS rebinding works through a name, and the next check shows that an unlisted
  // name is still refused.
  EXPECT_TRUE(Has(network.Raw(scrape + "Host: 192.0.2.7:9737\r\nConnection: close\r\n\r\n"),
                  "\nohmlet_up 1\n"));
  EXPECT_EQ(StatusLine(network.Raw(scrape + "Host: rebound.example\r\nConnection: close\r\n\r\n")),
            "HTTP/1.1 421 Misdirected Request");
  // A second exporter on its port cannot listen, but says first what it
  // would have been.
  const std::string taken = network.address();
  // The taken port makes this exporter exit by itself. On a free one it would go on serving, and
  // `RunChild` would have no exit status to return. `network` must therefore still be running
  // here.
  const ChildResult open = RunChild({OHMLET_EXPORTER, "--listen", taken});
  EXPECT_EQ(open.exit_code, 1);
  EXPECT_TRUE(open.stderr_bytes.starts_with(
      "ohmlet-exporter: warning: listening on 0.0.0.0 with no --allow list and no "
      "authentication: anyone who reaches this port can make the exporter fetch any host and "
      "port it reaches\n"))
      << open.stderr_bytes;
  // With a list given, the listen error is the very first thing on standard error, which shows
  // that no warning came before it.
  const ChildResult allowed =
      RunChild({OHMLET_EXPORTER, "--listen", taken, "--allow", "10.0.0.0/8"});
  EXPECT_EQ(allowed.exit_code, 1);
  EXPECT_TRUE(allowed.stderr_bytes.starts_with("ohmlet-exporter: cannot listen on "))
      << allowed.stderr_bytes;
}

TEST(OhmletExporter, RefusesMalformedTargetsWithNothingSent) {
  SimServer sim;
  Exporter exporter;
  const std::string host = sim.host();
  // The percent-encoded entries show that the target is judged after decoding: %2F, %3F, %23, %5C
  // and %40 become "/", "?", "#", "\" and "@", and a plus sign becomes a space. %0D%0A would start
  // a new header line in the request sent on. 99999 is above the highest port, 65535, and a
  // repeated target is refused even though both values agree.
  for (const std::string& query : std::vector<std::string>{
           "target=" + host + "/other",
           "target=" + host + "%2Fother",
           "target=" + host + "%3Fx",
           "target=" + host + "%23x",
           "target=" + host + "%5Cx",
           "target=user%40" + host,
           "target=" + host + "%0D%0AX-Injected:%201",
           "target=" + host + "+x",
           "target=127.0.0.1:99999",
           "target=",
           "target=%zz",
           "target=" + host + "&target=" + host,
           "target=%5B127.0.0.1%5D:" + sim.port(),
       }) {
    const std::string reply = exporter.Get("/metrics?" + query);
    EXPECT_EQ(StatusLine(reply), "HTTP/1.1 400 Bad Request") << query;
  }
  EXPECT_EQ(sim.requests(), "");
  const std::string own = ReplyBody(exporter.Get("/metrics"));
  // One failure for each of the 13 queries above, so the number changes with the list. An empty
  // target counts as a bad one and is not taken for a request for the exporter's own metrics.
  EXPECT_TRUE(Has(own, "ohmlet_exporter_scrape_failures_total{cause=\"bad_target\"} 13\n")) << own;
}

TEST(OhmletExporter, SlowTargetsDelayNoOtherScrapeAndEndWithinTheirBounds) {
  SimServer stalled({"--stall"});
  SimServer trickling({"--trickle", "100"});
  SimServer healthy;
  Exporter exporter;
  using Clock = std::chrono::steady_clock;
  // Both slow scrapes are timed from this one instant, so their times also include the start of
  // their threads.
  const Clock::time_point start = Clock::now();
  // Prometheus gives up on these after 3 s: the exporter answers before.
  auto scrape_slowly = [&](const SimServer& sim) {
    // `launch::async` forces a thread at once. A deferred task would not start until `get()`, and
    // the wait for the simulators' requests below would run out. The captures are references, so
    // the simulators and the exporter must outlive the futures.
    return std::async(std::launch::async, [&] {
      const std::string reply =
          exporter.Scrape(sim.host(), "X-Prometheus-Scrape-Timeout-Seconds: 3\r\n");
      // The time is taken in the scrape's own thread as soon as the reply is in, so what the test
      // does meanwhile does not add to it.
      return std::make_pair(reply, Clock::now() - start);
    });
  };
  auto stall = scrape_slowly(stalled);
  auto trickle = scrape_slowly(trickling);
  // Both are under way once their simulators have the requests.
  while ((stalled.requests().empty() || trickling.requests().empty()) &&
         Clock::now() - start < std::chrono::seconds(5)) {
    // The loop gives up after 5 s, so a scrape that never arrives fails the checks below instead
    // of hanging the test.
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_TRUE(Has(ReplyBody(exporter.Scrape(healthy.host())), "\nohmlet_up 1\n"));
  // A wait of zero only asks for the state: `timeout` means the slow scrape is still running
  // although the healthy one is done. This has to be asked before `get()`, which blocks until the
  // result is there.
  EXPECT_EQ(stall.wait_for(milliseconds(0)), std::future_status::timeout)
      << "the healthy scrape waited for a slow one";
  EXPECT_EQ(trickle.wait_for(milliseconds(0)), std::future_status::timeout)
      << "the healthy scrape waited for a slow one";

  // The stalled reply ends at ohmlet's 2 s for one wait; the trickling one,
  // never waiting that long, at the 3 s less the margin kept for the answer.
  const auto [stall_reply, stall_elapsed] = stall.get();
  const auto [trickle_reply, trickle_elapsed] = trickle.get();
  EXPECT_TRUE(Has(ReplyBody(stall_reply), "\nohmlet_up 0\n")) << stall_reply;
  EXPECT_TRUE(Has(ReplyBody(trickle_reply), "\nohmlet_up 0\n")) << trickle_reply;
  // The two windows meet at 2400 ms without overlapping, so each scrape can pass only if it was
  // ended by its own limit. The upper bound of 3000 ms is the timeout announced in the request
  // header: an answer after that would be lost to Prometheus.
  EXPECT_GE(stall_elapsed, milliseconds(1900));
  EXPECT_LT(stall_elapsed, milliseconds(2400));
  EXPECT_GE(trickle_elapsed, milliseconds(2400));
  EXPECT_LT(trickle_elapsed, milliseconds(3000));
  const std::string own = ReplyBody(exporter.Get("/metrics"));
  // The cause labels confirm what the times suggest: one scrape ended on a single wait, the other
  // on the limit for the whole exchange.
  EXPECT_TRUE(Has(own, "{cause=\"receive_timeout\"} 1\n")) << own;
  EXPECT_TRUE(Has(own, "{cause=\"exchange_timeout\"} 1\n")) << own;
}

TEST(OhmletExporter, RefusesOversizedRequestsAndGoesOnServing) {
  SimServer sim;
  Exporter exporter;
  const std::string long_line = exporter.Get("/metrics?target=" + std::string(10000, 'a'));
  EXPECT_EQ(StatusLine(long_line), "HTTP/1.1 414 URI Too Long");
  // The request line is short this time, so the headers alone are too large: two fields of 6000
  // bytes, some 12000 together. The added text supplies its own line ends, between the fields and
  // after the last.
  const std::string long_headers =
      exporter.Get("/metrics", "X-Filler: " + std::string(6000, 'b') +
                                   "\r\nX-More: " + std::string(6000, 'c') + "\r\n");
  EXPECT_EQ(StatusLine(long_headers), "HTTP/1.1 431 Request Header Fields Too Large");
  EXPECT_EQ(sim.requests(), "");
  // The same process has to answer a normal scrape after both refusals.
  EXPECT_TRUE(Has(ReplyBody(exporter.Scrape(sim.host())), "\nohmlet_up 1\n"));
}

TEST(OhmletExporter, ServesAnIndexPageAndRefusesOtherPathsAndMethods) {
  Exporter exporter;
  const std::string index = exporter.Get("/");
  EXPECT_EQ(StatusLine(index), "HTTP/1.1 200 OK");
  EXPECT_TRUE(Has(index, "Content-Type: text/html; charset=utf-8\r\n"));
  EXPECT_TRUE(Has(index, "<a href=\"/metrics\">")) << index;
  EXPECT_EQ(StatusLine(exporter.Get("/other")), "HTTP/1.1 404 Not Found");
  // The head is written out by hand to send another method. It has no Host line, and the answer
  // expected is still 405, for the method. If the exchange fails, the empty string makes the
  // status check fail in the ordinary way.
  const std::string post =
      RawExchange(exporter.address(), "POST /metrics HTTP/1.1\r\nConnection: close\r\n\r\n",
                  std::chrono::seconds(10))
          .value_or("");
  EXPECT_EQ(StatusLine(post), "HTTP/1.1 405 Method Not Allowed");
  // HTTP requires a 405 answer to list the methods that are allowed.
  EXPECT_TRUE(Has(post, "\r\nAllow: GET, HEAD\r\n"));
}

TEST(OhmletExporter, FollowsTheToolsOptionConventions) {
  // Text that was asked for goes to standard output with status 0. A usage error goes to standard
  // error with status 2, distinct from the 1 of an exporter that cannot listen.
  const ChildResult help = RunChild({OHMLET_EXPORTER, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.stdout_bytes.starts_with("Usage: ohmlet-exporter [options]\n"));
  const ChildResult version = RunChild({OHMLET_EXPORTER, "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.stdout_bytes, "ohmlet-exporter " + std::string(kVersion) + "\n");
  const ChildResult unknown = RunChild({OHMLET_EXPORTER, "--frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.stderr_bytes,
            "ohmlet-exporter: unknown option '--frobnicate' (ohmlet-exporter --help lists the "
            "options)\n");
  // Each case breaks one rule: an IPv4 prefix ends at 32, a range needs an address before its
  // slash, and brackets hold only IPv6. Port 0 is refused in an allow entry, though `--listen`
  // takes it to mean any free port. `--web.host` takes a host without a port, while `--listen`
  // needs both an address and a port. The last case leaves out the option's value.
  for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
           {"--allow", "10.0.0.0/33"},
           {"--allow", "a/b"},
           {"--allow", "host:0"},
           {"--allow", "[10.0.0.1]:80"},
           {"--web.host", "host:80"},
           {"--listen", "127.0.0.1"},
           {"--listen", "nowhere:80"},
           {"--max-scrapes", "0"},
           {"--allow"},
       }) {
    std::vector<std::string> command = {OHMLET_EXPORTER};
    command.insert(command.end(), argv.begin(), argv.end());
    const ChildResult result = RunChild(command);
    EXPECT_EQ(result.exit_code, 2) << argv.front();
    // The first part of the message differs from case to case, so only the hint that is common to
    // them is checked.
    EXPECT_TRUE(Has(result.stderr_bytes, "--help lists the options")) << result.stderr_bytes;
  }
}

}  // namespace
}  // namespace ohmlet
