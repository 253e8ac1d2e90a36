// A scrape's target judged in-process: the hosts ohmlet's fetch would not
// send to, the allow list's verdict with ports and mapped addresses, and the
// host text handed to the fetch.
#include "exporter/target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ohmlet::exporter {
namespace {

using Kind = TargetVerdict::Kind;

std::vector<AllowEntry> List(const std::vector<std::string>& texts) {
  std::vector<AllowEntry> list;
  for (const std::string& text : texts) list.push_back(ParseAllowEntry(text).value());
  return list;
}

TEST(JudgeTarget, RefusesWhatTheFetchWouldNotSendAndWhatTheListKeepsOut) {
  const struct {
    std::vector<std::string> allow;
    std::string target;
    Kind kind;
  } cases[] = {
      // ohmlet's host rules, with any list.
      {{}, "192.168.1.50", Kind::kFetch},
      {{}, "mate3.lan:8080", Kind::kFetch},
      {{}, "[fd00::1]:80", Kind::kFetch},
      {{}, "[::ffff:127.0.0.9]:9000", Kind::kFetch},
      {{}, "[fe80::1%25eth0]", Kind::kFetch},
      {{}, "[127.0.0.8]:9000", Kind::kBadTarget},
      {{"127.0.0.0/8"}, "[127.0.0.8]:9000", Kind::kBadTarget},
      {{}, "[localhost]", Kind::kBadTarget},
      {{}, "[]:80", Kind::kBadTarget},
      {{}, "[fd00::1", Kind::kBadTarget},
      {{}, "[fd00::1]x", Kind::kBadTarget},
      {{}, "host/other", Kind::kBadTarget},
      {{}, "host\\x", Kind::kBadTarget},
      {{}, "user@host", Kind::kBadTarget},
      {{}, "host:0", Kind::kBadTarget},
      {{}, "host:65536", Kind::kBadTarget},
      {{}, "h\xC3\xA9te", Kind::kBadTarget},
      {{}, "host\r\nX: 1", Kind::kBadTarget},
      {{}, std::string("host\0", 5), Kind::kBadTarget},
      {{}, "", Kind::kBadTarget},
      // The list, by host and port; a target without a port is on 80.
      {{"10.0.0.0/8"}, "10.1.2.3:9000", Kind::kFetch},
      {{"10.0.0.0/8:80"}, "10.1.2.3", Kind::kFetch},
      {{"10.0.0.0/8:80"}, "10.1.2.3:80", Kind::kFetch},
      {{"10.0.0.0/8:80"}, "10.1.2.3:0080", Kind::kFetch},
      {{"10.0.0.0/8:80"}, "10.1.2.3:81", Kind::kForbidden},
      {{"mate3:8080-8081"}, "MATE3:8081", Kind::kFetch},
      {{"mate3:8080-8081"}, "mate3", Kind::kForbidden},
      {{"[fd00::/8]:443"}, "[fd00::5]:443", Kind::kFetch},
      {{"[fd00::/8]:443"}, "[fd00::5]", Kind::kForbidden},
      // A mapped target is its IPv4 address, whichever form the list has.
      {{"::/0"}, "[::ffff:127.0.0.9]:9000", Kind::kForbidden},
      {{"::/0"}, "127.0.0.9:9000", Kind::kForbidden},
      {{"::/0"}, "[::1]:9000", Kind::kFetch},
      {{"::ffff:0:0/96"}, "[::ffff:127.0.0.9]:9000", Kind::kFetch},
      {{"::ffff:0:0/96"}, "127.0.0.9:9000", Kind::kFetch},
      {{"127.0.0.9"}, "[::ffff:127.0.0.9]:9000", Kind::kFetch},
      {{"127.0.0.9"}, "[::ffff:7f00:9]", Kind::kFetch},
      {{"127.0.0.1"}, "[::ffff:127.0.0.9]:9000", Kind::kForbidden},
      {{"127.0.0.9:80"}, "[::ffff:127.0.0.9]:9000", Kind::kForbidden},
      {{"10.0.0.0/8"}, "[::ffff:127.0.0.9]", Kind::kForbidden},
      {{"localhost"}, "[::ffff:127.0.0.1]", Kind::kForbidden},
  };
  for (const auto& c : cases) {
    const std::string named = c.allow.empty() ? "(every target)" : c.allow.front();
    const TargetVerdict verdict = JudgeTarget(c.target, List(c.allow));
    EXPECT_EQ(verdict.kind, c.kind) << named << " " << c.target;
    // The fetch is given the target as it came, and nothing else is.
    EXPECT_EQ(verdict.host, verdict.kind == Kind::kFetch
                                ? std::u16string(c.target.begin(), c.target.end())
                                : std::u16string())
        << c.target;
  }
}

}  // namespace
}  // namespace ohmlet::exporter
