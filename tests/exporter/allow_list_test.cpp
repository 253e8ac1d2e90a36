// The allow list in-process: which --allow values make entries, and a table
// of entries against hosts as a target gives them.
#include "exporter/allow_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ohmlet::exporter {
namespace {

TEST(AllowList, TakesNamesAddressesAndRanges) {
  const struct {
    const char* text;
    bool taken;
    const char* name;  // for a name
    int prefix;        // for a range
  } cases[] = {
      {"10.0.0.0/8", true, "", 8},
      {"10.0.0.0/0", true, "", 0},
      {"10.0.0.0/08", true, "", 8},
      {"10.0.0.0/-0", true, "", 0},  // the number reader's sign, as before
      {"192.168.1.7", true, "", 32},
      {"fd00::/8", true, "", 8},
      {"::1", true, "", 128},
      {"::/128", true, "", 128},
      {"fe80::1%eth0/64", true, "", 64},
      {"Controller.Example", true, "controller.example", 0},
      {"mate3", true, "mate3", 0},
      {"10.0.0.01", true, "10.0.0.01", 0},  // no address, so a name
      {"10.0.0.0/33", false, "", 0},
      {"::/129", false, "", 0},
      {"10.0.0.0/", false, "", 0},
      {"10.0.0.0/+8", false, "", 0},
      {"10.0.0.0/8/8", false, "", 0},
      {"a/b", false, "", 0},
      {"host/8", false, "", 0},
      {"host:80", false, "", 0},
      {"[::1]", false, "", 0},
      {"user@host", false, "", 0},
      {"a b", false, "", 0},
      {"h\xC3\xA9te", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    const std::optional<AllowEntry> entry = ParseAllowEntry(c.text);
    ASSERT_EQ(entry.has_value(), c.taken) << c.text;
    if (!entry) continue;
    EXPECT_EQ(entry->name, c.name) << c.text;
    if (entry->name.empty()) {
      EXPECT_EQ(entry->prefix, c.prefix) << c.text;
    }
  }
}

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
       {"10.0.0.0", "10.1.2.3", "10.255.255.255"},
       {"11.0.0.1", "9.255.255.255", "010.1.2.3", "::ffff:10.1.2.3", "::10.1.2.3", "ten"}},
      {{"192.168.1.0/25"}, {"192.168.1.0", "192.168.1.127"}, {"192.168.1.128", "192.168.2.1"}},
      {{"192.168.1.7"}, {"192.168.1.7"}, {"192.168.1.6", "192.168.1.70"}},
      {{"0.0.0.0/0"}, {"1.2.3.4", "255.255.255.255"}, {"::1", "localhost"}},
      {{"::/0"}, {"::1", "fd00::1", "::ffff:10.0.0.1"}, {"10.0.0.1", "localhost"}},
      {{"fd00::/8"}, {"fd00::1", "FD12:3456::9"}, {"fe00::1", "fc00::1"}},
      {{"fe80::/10"}, {"fe80::1", "febf::1", "fe80::1%eth0", "fe80::1%25eth0"}, {"fec0::1"}},
      {{"::1"}, {"::1", "0:0:0:0:0:0:0:1", "::1%lo"}, {"::2", "127.0.0.1", "localhost"}},
      // An IPv4-mapped address is IPv6: inside IPv6 ranges only.
      {{"::ffff:0:0/96"}, {"::ffff:10.0.0.1", "::ffff:a00:1"}, {"10.0.0.1"}},
      {{"127.0.0.1"}, {"127.0.0.1"}, {"::ffff:127.0.0.1", "localhost"}},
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
    const std::string named = c.allow.empty() ? "(empty)" : c.allow.front();
    for (const std::string& host : c.passes)
      EXPECT_TRUE(IsAllowed(list, host)) << named << " " << host;
    for (const std::string& host : c.refused) {
      EXPECT_FALSE(IsAllowed(list, host)) << named << " " << host;
    }
  }
}

}  // namespace
}  // namespace ohmlet::exporter
