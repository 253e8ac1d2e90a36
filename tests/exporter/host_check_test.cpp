// The Host header check in-process: which Host headers a loopback listener
// and one elsewhere serve, with and without --web.host names.
#include "exporter/host_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ohmlet::exporter {
namespace {

// Builds a rule from a listen address and --web.host names, then checks the verdict CheckHost
// gives on a request's Host fields. Rule passes each name through ParseWebHost before
// MakeHostRule, so the rule holds the lower-case form; value() means that each case must use an
// address and names that parse. The second test looks at ParseWebHost alone, at what it returns
// and what it refuses.
HostRule Rule(const char* listen, const std::vector<std::string>& web_hosts) {
  std::vector<std::string> names;
  for (const std::string& name : web_hosts) names.push_back(ParseWebHost(name).value());
  return MakeHostRule(ParseIpAddress(listen).value(), names);
}

TEST(HostCheck, ServesTheHostsItKnowsAsItsOwn) {
  // kMalformed is expected where the fields are not one host with an optional port, kMisdirected
  // where they are but the rule does not know the host.
  constexpr HostVerdict kServe = HostVerdict::kServe;
  constexpr HostVerdict k400 = HostVerdict::kMalformed;
  constexpr HostVerdict k421 = HostVerdict::kMisdirected;
  const struct {
    const char* listen;
    std::vector<std::string> web_hosts;
    // An empty list is a request without the header and is served, while a list with one empty
    // string is a header without a value and is malformed.
    std::vector<std::string_view> host;  // the Host fields
    HostVerdict verdict;
  } cases[] = {
      // A loopback listener: loopback addresses and localhost, any port.
      {"127.0.0.1", {}, {"127.0.0.1:9737"}, kServe},
      {"127.0.0.1", {}, {"127.0.0.1"}, kServe},
      {"127.0.0.1", {}, {"127.8.9.10:1"}, kServe},
      {"127.0.0.1", {}, {"[::1]:9737"}, kServe},
      {"127.0.0.1", {}, {"[::ffff:127.0.0.1]:9737"}, kServe},
      {"127.0.0.1", {}, {"localhost:9737"}, kServe},
      {"127.0.0.1", {}, {"LocalHost"}, kServe},
      {"127.0.0.1", {}, {"localhost:"}, kServe},
      {"::1", {}, {"localhost:9737"}, kServe},
      {"::ffff:127.0.0.1", {}, {"[::1]"}, kServe},
      {"127.0.0.1", {}, {}, kServe},  // HTTP/1.0 sends none
      {"127.0.0.1", {}, {"rebound.example:9737"}, k421},
      {"127.0.0.1", {}, {"localhost.example"}, k421},
      {"127.0.0.1", {}, {"localhost."}, k421},
      {"127.0.0.1", {}, {"sub.localhost"}, k421},
      {"127.0.0.1", {}, {"10.0.0.5:9737"}, k421},
      {"127.0.0.1", {}, {"0.0.0.0:9737"}, k421},
      {"127.0.0.1", {}, {"[fd00::1]:9737"}, k421},
      {"127.0.0.1", {}, {"[::ffff:10.0.0.5]"}, k421},
      {"127.0.0.1", {}, {"2130706433"}, k421},  // no address to us: a name
      {"127.0.0.1", {}, {"localhost", "localhost"}, k400},
      {"127.0.0.1", {}, {""}, k400},
      {"127.0.0.1", {}, {"localhost:80x"}, k400},
      {"127.0.0.1", {}, {"local host"}, k400},
      {"127.0.0.1", {}, {"[127.0.0.1]"}, k400},
      {"127.0.0.1", {}, {"[::1"}, k400},
      {"127.0.0.1", {}, {"[::1]x"}, k400},
      {"127.0.0.1", {}, {"::1"}, k400},
      {"127.0.0.1", {}, {"user@localhost"}, k400},
      // --web.host names pass there too, letter case aside.
      {"127.0.0.1", {"Exporter.Example"}, {"exporter.EXAMPLE:443"}, kServe},
      {"127.0.0.1", {"exporter.example"}, {"other.example"}, k421},
      {"127.0.0.1", {"10.0.0.5"}, {"10.0.0.5:9737"}, kServe},
      // Elsewhere without --web.host: every request, as before.
      {"0.0.0.0", {}, {"rebound.example"}, kServe},
      {"192.168.1.10", {}, {"anything at all"}, kServe},
      {"::", {}, {"a", "b"}, kServe},
      // Elsewhere with names: those, addresses and localhost.
      {"0.0.0.0", {"exporter.lan"}, {"EXPORTER.lan:9737"}, kServe},
      {"0.0.0.0", {"exporter.lan"}, {"192.168.1.10:9737"}, kServe},
      {"0.0.0.0", {"exporter.lan"}, {"[fd00::10]:9737"}, kServe},
      {"0.0.0.0", {"exporter.lan"}, {"localhost:9737"}, kServe},
      {"0.0.0.0", {"exporter.lan"}, {}, kServe},
      {"0.0.0.0", {"exporter.lan"}, {"rebound.example:9737"}, k421},
      {"0.0.0.0", {"exporter.lan"}, {"exporter.lan.example"}, k421},
      {"0.0.0.0", {"exporter.lan"}, {"exporter.lan", "exporter.lan"}, k400},
  };
  for (const auto& c : cases) {
    // The rule is made anew for each case, so no case depends on another. The message asks empty()
    // first because front() on an empty vector is undefined.
    EXPECT_EQ(CheckHost(Rule(c.listen, c.web_hosts), c.host), c.verdict)
        << c.listen << " " << (c.host.empty() ? "(no Host)" : c.host.front());
  }
}

TEST(HostCheck, TakesHostNamesForWebHost) {
  // The lower-case result is what lets a Host match whatever its letter case.
  EXPECT_EQ(ParseWebHost("Exporter.Example"), "exporter.example");
  EXPECT_EQ(ParseWebHost("10.0.0.5"), "10.0.0.5");
  EXPECT_EQ(ParseWebHost("my_host-1"), "my_host-1");
  // A name stands alone here, without port, brackets, user or path. An IPv4 address passes as a
  // name, but a bracketed IPv6 address does not. The bytes C3 A9 are an e with an acute accent in
  // UTF-8, so letters beyond ASCII are refused.
  for (const char* text : {"", "host:80", "[::1]", "a b", "user@host", "h\xC3\xA9te", "a/b"}) {
    EXPECT_FALSE(ParseWebHost(text)) << text;
  }
}

}  // namespace
}  // namespace ohmlet::exporter
