// The allow list in-process: which --allow values make entries, and tables
// of entries against hosts and ports as a target gives them.
#include "exporter/allow_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ohmlet::exporter {
namespace {

// Pins down ParseAllowEntry and IsAllowed in-process, through tables of literal cases. The first
// test parses one text per row and checks the fields of the entry it makes, or that it makes none.
// List then turns texts into entries for the two tests after it, which put hosts and ports to
// IsAllowed. An entry is either a name or an address range, told apart by whether its name is
// empty, and it carries a range of ports with both ends included. Each test builds its own tables
// and entries, so they can run in any order.
TEST(AllowList, TakesNamesAddressesAndRangesWithTheirPorts) {
  const struct {
    const char* text;
    bool taken;
    // Empty in a taken row means that an address or a range is expected. Names are expected in
    // lower case: Controller.Example is stored as controller.example.
    const char* name;  // for a name
    int prefix = 0;    // for a range
    bool v6 = false;   // for a range
    // The defaults are the ports of a text that names none, so a row gives ports only where its
    // text narrows them. A single port fills both ends: host:80 gives 80 and 80.
    long first_port = 1;
    long last_port = 65535;
  } cases[] = {
      {"10.0.0.0/8", true, "", 8},
      {"10.0.0.0/0", true, "", 0},
      {"10.0.0.0/08", true, "", 8},
      {"10.0.0.0/-0", true, "", 0},  // the number reader's sign, as before
      {"192.168.1.7", true, "", 32},
      {"fd00::/8", true, "", 8, true},
      {"::1", true, "", 128, true},
      {"::/128", true, "", 128, true},
      {"fe80::1%eth0/64", true, "", 64, true},
      {"Controller.Example", true, "controller.example", 0},
      {"mate3", true, "mate3", 0},
      {"10.0.0.01", true, "10.0.0.01", 0},  // no address, so a name
      // A port or a range of ports after the host part.
      {"host:80", true, "host", 0, false, 80, 80},
      {"Mate3:8080-8090", true, "mate3", 0, false, 8080, 8090},
      {"10.0.0.0/8:80", true, "", 8, false, 80, 80},
      {"192.168.1.7:1-65535", true, "", 32},
      {"10.0.0.1:080", true, "", 32, false, 80, 80},
      {"[fd00::/8]:9000-9100", true, "", 8, true, 9000, 9100},
      {"[::1]:80", true, "", 128, true, 80, 80},
      {"[::1]", true, "", 128, true},
      {"::1:80", true, "", 128, true},  // unbracketed: the whole text is an address
      // A mapped range is the IPv4 range it maps; a wider one stays IPv6.
      {"::ffff:0:0/96", true, "", 0},
      {"::ffff:10.0.0.0/104", true, "", 8},
      {"::ffff:127.0.0.9", true, "", 32},
      {"[::ffff:10.0.0.0/104]:80", true, "", 8, false, 80, 80},
      {"::/0", true, "", 0, true},
      {"::ffff:0:0/95", true, "", 95, true},
      {"10.0.0.0/33", false, ""},
      {"::/129", false, ""},
      {"10.0.0.0/", false, ""},
      {"10.0.0.0/+8", false, ""},
      {"10.0.0.0/8/8", false, ""},
      {"a/b", false, ""},
      {"host/8", false, ""},
      {"host:", false, ""},
      {"host:0", false, ""},
      {"host:65536", false, ""},
      {"host:90-80", false, ""},
      {"host:80-", false, ""},
      {"host:-80", false, ""},
      {"host:80--90", false, ""},
      {"host:8a", false, ""},
      {"host:80:90", false, ""},
      {"[10.0.0.1]:80", false, ""},  // brackets hold IPv6 alone, as in a target
      {"[host]:80", false, ""},
      {"[::1]80", false, ""},
      {"[::1", false, ""},
      {"user@host", false, ""},
      {"a b", false, ""},
      {"h\xC3\xA9te", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    const std::optional<AllowEntry> entry = ParseAllowEntry(c.text);
    // An ASSERT, because a wrong verdict here leaves no entry to compare, or one the row has no
    // expected fields for. It ends the whole test, so later rows go unchecked.
    ASSERT_EQ(entry.has_value(), c.taken) << c.text;
    if (!entry) continue;
    EXPECT_EQ(entry->name, c.name) << c.text;
    // For a name the prefix and family are not compared, so the 0 in those rows is only a
    // placeholder that lets the ports follow it.
    if (entry->name.empty()) {
      EXPECT_EQ(entry->prefix, c.prefix) << c.text;
      EXPECT_EQ(entry->network.v6, c.v6) << c.text;
    }
    EXPECT_EQ(entry->first_port, c.first_port) << c.text;
    EXPECT_EQ(entry->last_port, c.last_port) << c.text;
  }
}

// Parses texts that the caller expects to be good. One that does not parse is recorded as a
// failure and left out, and the test goes on with a shorter list. Mind that an empty list admits
// every host, so refusals that fail later may only follow from that first failure.
std::vector<AllowEntry> List(const std::vector<std::string>& texts) {
  std::vector<AllowEntry> list;
  for (const std::string& text : texts) {
    std::optional<AllowEntry> entry = ParseAllowEntry(text);
    EXPECT_TRUE(entry) << text;
    if (entry) list.push_back(*entry);
  }
  return list;
}

TEST(AllowList, MatchesEachHostByNameOrRangeAlone) {
  const struct {
    std::vector<std::string> allow;
    std::vector<std::string> passes;
    std::vector<std::string> refused;
  } cases[] = {
      {{}, {"10.0.0.1", "anything", "::1"}, {}},
      {{"10.0.0.0/8"},
       {"10.0.0.0", "10.1.2.3", "10.255.255.255", "::ffff:10.1.2.3"},
       {"11.0.0.1", "9.255.255.255", "010.1.2.3", "::10.1.2.3", "::ffff:11.0.0.1", "ten"}},
      {{"192.168.1.0/25"}, {"192.168.1.0", "192.168.1.127"}, {"192.168.1.128", "192.168.2.1"}},
      {{"192.168.1.7"}, {"192.168.1.7"}, {"192.168.1.6", "192.168.1.70"}},
      {{"0.0.0.0/0"}, {"1.2.3.4", "255.255.255.255"}, {"::1", "localhost"}},
      {{"::/0"}, {"::1", "fd00::1", "::10.0.0.1"}, {"10.0.0.1", "::ffff:10.0.0.1", "localhost"}},
      {{"fd00::/8"}, {"fd00::1", "FD12:3456::9"}, {"fe00::1", "fc00::1"}},
      {{"fe80::/10"}, {"fe80::1", "febf::1", "fe80::1%eth0", "fe80::1%25eth0"}, {"fec0::1"}},
      {{"::1"}, {"::1", "0:0:0:0:0:0:0:1", "::1%lo"}, {"::2", "127.0.0.1", "localhost"}},
      // An IPv4-mapped address is its IPv4 address, in the list and in the
      // target, whichever way it is written.
      {{"::ffff:0:0/96"}, {"::ffff:10.0.0.1", "::ffff:a00:1", "10.0.0.1"}, {"::1", "fd00::1"}},
      {{"::ffff:10.0.0.0/104"}, {"10.1.2.3", "::ffff:10.1.2.3"}, {"11.0.0.1", "::ffff:b00:1"}},
      {{"127.0.0.1"},
       {"127.0.0.1", "::ffff:127.0.0.1", "0:0:0:0:0:ffff:7f00:1"},
       {"::ffff:127.0.0.9", "::127.0.0.1", "::ffff:0:127.0.0.1", "localhost"}},
      {{"fd00::/8", "10.0.0.0/8"}, {"::ffff:10.0.0.9"}, {"::ffff:127.0.0.9", "::ffff:fd00:1"}},
      // A name matches that name alone, letter case aside, never a range.
      {{"Controller.Example"},
       {"controller.example", "CONTROLLER.EXAMPLE"},
       {"controller.example.", "other.example", "controller", "10.0.0.1"}},
      {{"localhost"}, {"localhost", "LocalHost"}, {"127.0.0.1", "::1"}},
      {{"10.0.0.01"}, {"10.0.0.01"}, {"10.0.0.1"}},
      {{"10.0.0.0/8", "mate3", "fd00::/8"},
       {"10.9.9.9", "MATE3", "fd00::9"},
       {"11.0.0.1", "mate4", "fe00::1"}},
  };
  for (const auto& c : cases) {
    const std::vector<AllowEntry> list = List(c.allow);
    // Labels a failure with the row's first entry only. The check for an empty list must stay,
    // since front() on an empty vector is undefined.
    const std::string named = c.allow.empty() ? "(empty)" : c.allow.front();
    for (const std::string& host : c.passes) {
      EXPECT_TRUE(IsAllowed(list, host, 80)) << named << " " << host;
    }
    for (const std::string& host : c.refused) {
      EXPECT_FALSE(IsAllowed(list, host, 80)) << named << " " << host;
    }
  }
}

TEST(AllowList, AdmitsTheEntrysPortsAloneAndEveryPortWithoutOne) {
  const std::vector<AllowEntry> list = List({"mate3:80", "10.0.0.0/8:9000-9002", "[fd00::/8]:443",
                                             "controller", "[::ffff:10.9.0.0/112]:22"});
  const struct {
    const char* host;
    long port;
    bool allowed;
  } cases[] = {
      {"mate3", 80, true},
      {"MATE3", 80, true},
      {"mate3", 81, false},
      {"mate3", 8080, false},
      {"10.1.2.3", 9000, true},
      {"10.1.2.3", 9002, true},
      {"10.1.2.3", 8999, false},
      {"10.1.2.3", 9003, false},
      {"::ffff:10.1.2.3", 9001, true},
      {"::ffff:10.1.2.3", 80, false},
      {"fd00::1", 443, true},
      {"fd00::1", 80, false},
      {"controller", 1, true},
      {"controller", 65535, true},
      {"10.9.0.1", 22, true},
      {"10.9.0.1", 23, false},
      // An entry's port never lends itself to another entry's host.
      {"fd00::1", 9000, false},
      {"11.0.0.1", 9000, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllowed(list, c.host, c.port), c.allowed) << c.host << " " << c.port;
  }
}

}  // namespace
}  // namespace ohmlet::exporter
